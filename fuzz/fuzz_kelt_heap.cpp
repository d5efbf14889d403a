// The Kelt heap driven by arbitrary operation sequences: allocations from either end or both, with
// and without over-alignment, frees, resizes, compaction and locks, on small pointer and handle heaps.
// After every step the free-space index must agree with a full walk of the tags, every allocation must
// land where a first-fit walk over the blocks puts it, and no block may overwrite another.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "runtime/memory/Kelt.h"

// Runs a heap inside a local buffer and keeps its own record of it in a list of live blocks, each
// filled with one byte value. Before an allocation, expected predicts the address from the heap's
// current blocks, so it has to run before keltAlloc changes them. Blocks are checked for their
// fill before they are freed or resized, and once more at the end. Then the rest is freed, and the
// free bytes must equal the whole data area.
#define FUZZ_CHECK(cond)                                                \
  do {                                                                  \
    if (!(cond)) {                                                      \
      std::fprintf(stderr, "fuzz_kelt_heap:%d: %s\n", __LINE__, #cond); \
      std::abort();                                                     \
    }                                                                   \
  } while (0)

namespace {

void quiet(qv::LogLevel, const char*, void*) {}

// Position and size are both in granules, counted from the start of the data area.
struct Block {
  uint32_t pos, granules;
  bool free;
};

// Where a walk over the blocks would put a block of `bytes`: 0 when nothing fits.
uintptr_t expected(KeltHeap* heap, uint32_t flags, size_t alignment, size_t bytes) {
  KeltInfo info{};
  keltGetInfo(heap, &info);
  std::vector<Block> blocks;
  // pos is the walk's cursor, with 0 both starting and ending it; at is the start of the current
  // block, summed from the sizes seen so far.
  uint32_t pos = 0, at = 0;
  do {
    int kind;
    uint32_t n;
    pos = keltWalkBlocks(heap, pos, &kind, nullptr, &n);
    blocks.push_back({at, n, kind == kKeltKindFree});
    at += n;
  } while (pos != 0);
  const size_t gs = info.granuleSize;
  const auto base = reinterpret_cast<uintptr_t>(info.dataStart);
  // Rounds up to whole granules: 100 bytes at 16 a granule take (100 + 15) / 16 = 7.
  const uint32_t g = static_cast<uint32_t>((bytes + gs - 1) / gs);
  // Granules to skip at the block's start to reach the alignment, which must be a power of two for
  // the mask. With granules of 16 and alignment 64, an address ending in 0x30 is 48 past a
  // boundary and needs (64 - 48) / 16 = 1.
  auto gap = [&](const Block& b) -> uint32_t {
    if (alignment <= gs) return 0;
    const uintptr_t mis = (base + b.pos * gs) & (alignment - 1);
    return mis ? static_cast<uint32_t>((alignment - mis) / gs) : 0;
  };
  // The gap at the low end decides for placement at the top too: if the first aligned address
  // leaves room, rounding down from the top can't fall below it.
  auto fits = [&](const Block& b) { return b.free && b.granules >= g + gap(b); };
  // Places the block at the end and rounds down: an end of 0x200 with 3 granules of 16 gives
  // 0x1D0, and alignment 64 moves it to 0x1C0, leaving one granule free above.
  auto top = [&](const Block& b) {
    uintptr_t a = base + (b.pos + b.granules - g) * gs;
    if (alignment > gs) a -= a & (alignment - 1);
    return a;
  };
  const bool low = flags & kKeltLow, high = flags & kKeltHigh;
  if (high && !low) {
    for (size_t i = blocks.size(); i-- > 0;)
      if (fits(blocks[i])) return top(blocks[i]);
    return 0;
  }
  // No direction flag counts as low: the first fit from the bottom, placed at the block's low end.
  if (!high) {
    for (const Block& b : blocks)
      if (fits(b)) return base + (b.pos + gap(b)) * gs;
    return 0;
  }
  size_t lo = 0, hi = blocks.size();
  while (lo < blocks.size() && blocks[lo].pos < info.lowSearch) ++lo;
  while (hi > 0 && blocks[hi - 1].pos >= info.highSearch) --hi;
  // With both flags the search closes in from the two ends in turn, within the heap's search
  // limits, and places the block at the top of whichever fits. The break keeps a last single block
  // from being tried twice.
  while (lo < hi) {
    if (fits(blocks[lo])) return top(blocks[lo]);
    if (++lo >= hi) break;
    if (fits(blocks[hi - 1])) return top(blocks[hi - 1]);
    --hi;
  }
  return 0;
}

struct Live {
  void* block;
  size_t bytes;
  uint8_t fill;
};

// A block may be a handle, so its address comes from a lock, released at once. Callers fetch it
// again for each check instead of keeping it.
uint8_t* addressOf(KeltHeap* heap, void* block) {
  auto* p = static_cast<uint8_t*>(keltLock(heap, block));
  keltUnlock(heap, block);
  return p;
}

bool intact(KeltHeap* heap, const Live& l) {
  const uint8_t* p = addressOf(heap, l.block);
  for (size_t i = 0; i < l.bytes; ++i)
    if (p[i] != l.fill) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::logSetSink(&quiet, nullptr);
  FuzzedDataProvider in(data, size);
  const int mode = in.ConsumeBool() ? kKeltModeHandle : kKeltModePointer;
  const size_t granule = size_t(16) << in.ConsumeIntegralInRange<int>(0, 2);
  const size_t areaBytes = in.ConsumeIntegralInRange<size_t>(256, 1 << 15);
  // 64-bit elements align the area and round it up to whole words; the heap is told the unrounded
  // size.
  std::vector<uint64_t> area((areaBytes + 7) / 8);
  auto* heap = reinterpret_cast<KeltHeap*>(area.data());
  if (keltInit(mode, area.data(), areaBytes, granule, "fuzz") == 0) return 0;
  std::vector<Live> live;
  uint8_t fill = 1;
  for (int step = 0; step < 300 && in.remaining_bytes() > 0; ++step) {
    const int op = in.ConsumeIntegralInRange<int>(0, 9);
    // With nothing live any operation becomes an allocation, since live.size() - 1 below would
    // wrap. Otherwise 0 to 4 allocate, 5 to 7 free, 8 resizes and 9 compacts.
    if (op < 5 || live.empty()) {
      static constexpr uint32_t kDirections[] = {0, kKeltLow, kKeltHigh, kKeltLow | kKeltHigh};
      uint32_t flags = kDirections[in.ConsumeIntegralInRange<int>(0, 3)];
      if (in.ConsumeBool()) flags |= kKeltMovable;
      if (in.ConsumeIntegralInRange<int>(0, 7) == 0) flags |= kKeltZeroFill;
      const size_t alignment = in.ConsumeIntegralInRange<int>(0, 5) == 0
                                   ? size_t(32) << in.ConsumeIntegralInRange<int>(0, 3)
                                   : 2;
      const size_t bytes = in.ConsumeIntegralInRange<size_t>(1, areaBytes / 2);
      const uintptr_t want = expected(heap, flags, alignment, bytes);
      void* b = keltAlloc(heap, flags, alignment, bytes);
      // A failed allocation counts as address 0, so the heap must also fail exactly when the
      // prediction finds no room.
      FUZZ_CHECK((b ? reinterpret_cast<uintptr_t>(addressOf(heap, b)) : 0) == want);
      if (b) {
        uint8_t* p = addressOf(heap, b);
        if (flags & kKeltZeroFill)
          for (size_t i = 0; i < bytes; ++i) FUZZ_CHECK(p[i] == 0);
        std::memset(p, fill, bytes);
        live.push_back({b, bytes, fill++});
      }
    } else {
      const size_t i = in.ConsumeIntegralInRange<size_t>(0, live.size() - 1);
      FUZZ_CHECK(intact(heap, live[i]));
      if (op < 8) {
        FUZZ_CHECK(keltFree(heap, live[i].block) == nullptr);
        FUZZ_CHECK(keltFree(heap, live[i].block) == live[i].block);  // a second free is refused
        // The order of live doesn't matter, so the last entry fills the hole.
        live[i] = live.back();
        live.pop_back();
      } else if (op == 8) {
        const uint32_t flags = (in.ConsumeBool() ? kKeltAlwaysMove : 0) | (in.ConsumeBool() ? kKeltHigh : 0);
        const size_t bytes = in.ConsumeIntegralInRange<size_t>(1, areaBytes / 2);
        if (void* r = keltRealloc(heap, live[i].block, flags, 2, bytes)) {
          // Content survives up to the smaller size: from 100 to 40 bytes, 40 are compared; from
          // 40 to 100, also 40. The refill then covers the new size.
          const size_t keep = bytes < live[i].bytes ? bytes : live[i].bytes;
          uint8_t* p = addressOf(heap, r);
          for (size_t k = 0; k < keep; ++k) FUZZ_CHECK(p[k] == live[i].fill);
          std::memset(p, live[i].fill, bytes);
          live[i] = {r, bytes, live[i].fill};
        } else {
          // A refused resize must leave the old block valid and unchanged, so its entry stays as
          // it is.
          FUZZ_CHECK(intact(heap, live[i]));
        }
      } else {
        keltCompact(heap);
      }
    }
    FUZZ_CHECK(keltCheckIndex(heap));
  }
  for (const Live& l : live) {
    FUZZ_CHECK(intact(heap, l));
    FUZZ_CHECK(keltFree(heap, l.block) == nullptr);
  }
  FUZZ_CHECK(keltGetFreeBytes(heap) == keltGetDataSize(heap));
  FUZZ_CHECK(keltCheckIndex(heap));
  keltTerm(heap);
  return 0;
}
