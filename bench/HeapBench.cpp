#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "runtime/memory/Kelt.h"

// The Kelt heap against the process heap on the same pattern, side by side in one run: a set of live
// blocks of mixed sizes, and at each step a block picked at random is freed and a new one of another
// size takes its place. The live-block count is swept (the argument), so a search whose cost grows
// with the number of blocks shows as a ratio that grows with it. The heap is built like the game's
// "memInterface" heap (6 MiB in 256-byte granules), where the most frequent blocks live.
namespace {

constexpr std::array<size_t, 16> kSizes = {24, 64, 200, 48, 1024, 16, 512, 96,
                                           3000, 32, 128, 8, 700, 40, 256, 80};
constexpr size_t kHeapBytes = 6 << 20;
constexpr size_t kGranule = 256;
constexpr size_t kSteps = 1 << 16;  // length of the pre-drawn pattern, replayed round and round

// Which slot is freed and what size replaces it, drawn once so both heaps see the same pattern.
struct Pattern {
  std::vector<uint32_t> slot;
  std::vector<uint32_t> size;
  Pattern(size_t live, uint32_t seed) : slot(kSteps), size(kSteps) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < kSteps; ++i) {
      slot[i] = static_cast<uint32_t>(rng() % live);
      size[i] = static_cast<uint32_t>(kSizes[rng() % kSizes.size()]);
    }
  }
};

struct KeltArena {
  std::vector<uint64_t> area = std::vector<uint64_t>(kHeapBytes / 8);
  KeltHeap* heap = static_cast<KeltHeap*>(static_cast<void*>(area.data()));
  std::vector<void*> live;
  explicit KeltArena(size_t count) : live(count) {
    keltInit(kKeltModePointer, area.data(), kHeapBytes, kGranule, "bench");
    for (size_t i = 0; i < count; ++i) live[i] = keltAlloc(heap, 0, 2, kSizes[i % kSizes.size()]);
  }
  ~KeltArena() {
    for (void* p : live)
      if (p) keltFree(heap, p);
    keltTerm(heap);
  }
  void step(const Pattern& pattern, size_t i) {
    void*& slot = live[pattern.slot[i]];
    keltFree(heap, slot);
    slot = keltAlloc(heap, 0, 2, pattern.size[i]);
    static_cast<uint8_t*>(slot)[0] = static_cast<uint8_t>(i);
  }
};

struct MallocArena {
  std::vector<void*> live;
  explicit MallocArena(size_t count) : live(count) {
    for (size_t i = 0; i < count; ++i) live[i] = std::malloc(kSizes[i % kSizes.size()]);
  }
  ~MallocArena() {
    for (void* p : live) std::free(p);
  }
  void step(const Pattern& pattern, size_t i) {
    void*& slot = live[pattern.slot[i]];
    std::free(slot);
    slot = std::malloc(pattern.size[i]);
    static_cast<uint8_t*>(slot)[0] = static_cast<uint8_t>(i);
  }
};

// Both heaps in the same run, timed batch by batch in turn; the ratio is Kelt time over malloc time.
// Besides the totals, the fastest batch of each: on a machine busy with other work the totals take in
// whatever preempts the run, the fastest batches hardly do.
template <typename KeltPattern, typename MallocPattern>
void timeSideBySide(benchmark::State& state, size_t live, KeltPattern keltStep, MallocPattern mallocStep) {
  using Clock = std::chrono::steady_clock;
  constexpr size_t kBatch = 4096;
  double keltNs = 0, mallocNs = 0, keltBest = 1e300, mallocBest = 1e300;
  size_t i = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (size_t k = 0; k < kBatch; ++k) keltStep((i + k) % kSteps);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    for (size_t k = 0; k < kBatch; ++k) mallocStep((i + k) % kSteps);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    i += kBatch;
    const double k = std::chrono::duration<double, std::nano>(t1 - t0).count();
    const double m = std::chrono::duration<double, std::nano>(t2 - t1).count();
    keltNs += k;
    mallocNs += m;
    keltBest = std::min(keltBest, k / kBatch);
    mallocBest = std::min(mallocBest, m / kBatch);
  }
  const double pairs = static_cast<double>(i);
  state.counters["kelt_ns_per_pair"] = keltNs / pairs;
  state.counters["malloc_ns_per_pair"] = mallocNs / pairs;
  const double ratio = mallocNs > 0 ? keltNs / mallocNs : 0;
  state.counters["kelt_over_malloc"] = ratio;
  const double bestRatio = mallocBest > 0 ? keltBest / mallocBest : 0;
  state.counters["kelt_over_malloc_fastest_batch"] = bestRatio;
  char label[160];
  std::snprintf(label, sizeof(label),
                "%zu live: kelt %.1f ns, malloc %.1f ns a pair, ratio %.2f; fastest batches %.1f / %.1f ns, ratio %.2f",
                live, keltNs / pairs, mallocNs / pairs, ratio, keltBest, mallocBest, bestRatio);
  state.SetLabel(label);
}

void BM_KeltVsMalloc(benchmark::State& state) {
  const auto live = static_cast<size_t>(state.range(0));
  const Pattern pattern(live, 2024);
  KeltArena kelt(live);
  MallocArena libc(live);
  timeSideBySide(
      state, live, [&](size_t i) { kelt.step(pattern, i); }, [&](size_t i) { libc.step(pattern, i); });
}

// The same steps with nothing left to chance: every block has one size and a random one is freed and
// made again, so each free finds allocated neighbours and each allocation an exact fit at the low
// search position. Against BM_KeltVsMalloc/16 this parts what the heap's own steps cost from what
// first-fit's decisions on random data (exact fit or split, merge or not, how far to look) add.
void BM_KeltVsMallocOneSize(benchmark::State& state) {
  constexpr size_t kLive = 16;
  Pattern pattern(kLive, 2024);
  std::fill(pattern.size.begin(), pattern.size.end(), 100u);
  KeltArena kelt(0);
  MallocArena libc(0);
  for (size_t i = 0; i < kLive; ++i) {
    kelt.live.push_back(keltAlloc(kelt.heap, 0, 2, 100));
    libc.live.push_back(std::malloc(100));
  }
  // Never freed, so that no block of the set borders the free rest of the heap.
  if (!keltAlloc(kelt.heap, 0, 2, 100)) state.SkipWithError("no room for the guard block");
  timeSideBySide(
      state, kLive, [&](size_t i) { kelt.step(pattern, i); }, [&](size_t i) { libc.step(pattern, i); });
}

}  // namespace

BENCHMARK(BM_KeltVsMalloc)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK(BM_KeltVsMallocOneSize);
