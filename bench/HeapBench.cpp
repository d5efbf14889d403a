#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "runtime/memory/Kelt.h"

// Allocate/free pairs of mixed sizes over a window of live blocks, so both allocators work with a
// fragmented heap rather than handing the same block back and forth.
namespace {

constexpr std::array<size_t, 16> kSizes = {24, 64, 200, 48, 1024, 16, 512, 96,
                                           3000, 32, 128, 8, 700, 40, 256, 80};
constexpr size_t kWindow = 64;
constexpr size_t kHeapBytes = 16 << 20;

struct KeltArena {
  std::vector<uint64_t> area = std::vector<uint64_t>(kHeapBytes / 8);
  KeltHeap* heap = static_cast<KeltHeap*>(static_cast<void*>(area.data()));
  std::array<void*, kWindow> live{};
  KeltArena() { keltInit(kKeltModePointer, area.data(), kHeapBytes, 16, "bench"); }
  ~KeltArena() {
    for (void* p : live)
      if (p) keltFree(heap, p);
    keltTerm(heap);
  }
  void step(size_t i) {
    void*& slot = live[i % kWindow];
    if (slot) keltFree(heap, slot);
    slot = keltAlloc(heap, 0, 2, kSizes[i % kSizes.size()]);
    static_cast<uint8_t*>(slot)[0] = static_cast<uint8_t>(i);
  }
};

struct MallocArena {
  std::array<void*, kWindow> live{};
  ~MallocArena() {
    for (void* p : live) std::free(p);
  }
  void step(size_t i) {
    void*& slot = live[i % kWindow];
    std::free(slot);
    slot = std::malloc(kSizes[i % kSizes.size()]);
    static_cast<uint8_t*>(slot)[0] = static_cast<uint8_t>(i);
  }
};

template <typename Arena>
void runPairs(benchmark::State& state) {
  Arena arena;
  size_t i = 0;
  for (auto _ : state) {
    arena.step(i++);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_KeltAllocFree(benchmark::State& state) { runPairs<KeltArena>(state); }
void BM_MallocAllocFree(benchmark::State& state) { runPairs<MallocArena>(state); }

// Both allocators in the same run, timed batch by batch; the ratio is Kelt time over malloc time.
void BM_KeltVsMalloc(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr size_t kBatch = 4096;
  KeltArena kelt;
  MallocArena libc;
  double keltNs = 0, mallocNs = 0;
  size_t i = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (size_t k = 0; k < kBatch; ++k) kelt.step(i + k);
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    for (size_t k = 0; k < kBatch; ++k) libc.step(i + k);
    benchmark::ClobberMemory();
    const auto t2 = Clock::now();
    i += kBatch;
    keltNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    mallocNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  const double pairs = static_cast<double>(i);
  state.counters["kelt_ns_per_pair"] = keltNs / pairs;
  state.counters["malloc_ns_per_pair"] = mallocNs / pairs;
  const double ratio = mallocNs > 0 ? keltNs / mallocNs : 0;
  state.counters["kelt_over_malloc"] = ratio;
  char label[64];
  std::snprintf(label, sizeof(label), "kelt/malloc time ratio %.2f", ratio);
  state.SetLabel(label);
}

}  // namespace

BENCHMARK(BM_KeltAllocFree);
BENCHMARK(BM_MallocAllocFree);
BENCHMARK(BM_KeltVsMalloc);
