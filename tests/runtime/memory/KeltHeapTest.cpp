#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "HeapTestSupport.h"
#include "LogCapture.h"
#include "runtime/memory/Kelt.h"

namespace {

using heaptest::Area;
using heaptest::heapConsistent;

constexpr uint32_t kG = 16;  // granule of most test heaps

struct KeltHeapTest : ::testing::Test {
  Area area{64 * 1024};
  KeltHeap* heap = nullptr;
  qvtest::LogCapture log;

  void build(int mode, size_t granule = kG) {
    ASSERT_GT(keltInit(mode, area.data(), area.bytes(), granule, "test"), 0u);
    heap = area.heap();
  }
  const uint8_t* tags() {
    KeltInfo info{};
    keltGetInfo(heap, &info);
    return info.tagsStart;
  }
  uint32_t granuleOf(const void* p) {
    KeltInfo info{};
    keltGetInfo(heap, &info);
    return static_cast<uint32_t>((static_cast<const uint8_t*>(p) - info.dataStart) / info.granuleSize);
  }
  uint8_t* address(void* block) {
    auto* p = static_cast<uint8_t*>(keltLock(heap, block));
    keltUnlock(heap, block);
    return p;
  }
  std::vector<uint8_t> snapshotTags() {
    KeltInfo info{};
    keltGetInfo(heap, &info);
    return {info.tagsStart, info.tagsStart + info.granuleCount};
  }
  void TearDown() override {
    if (heap) keltTerm(heap);
  }
};

TEST_F(KeltHeapTest, InitRoundsTheGranuleAndRefusesAreasTooSmall) {
  struct Case {
    size_t granule;
    uint32_t expected;
  };
  for (const Case& c : {Case{0, 16}, Case{1, 16}, Case{17, 32}, Case{256, 256}, Case{300, 512}}) {
    Area a(8192);
    const size_t bytes = keltInit(kKeltModePointer, a.data(), a.bytes(), c.granule, "g");
    EXPECT_EQ(keltGetGranuleSize(a.heap()), c.expected) << c.granule;
    EXPECT_EQ(bytes, size_t(keltGetGranuleCount(a.heap())) * c.expected);
    KeltInfo info{};
    keltGetInfo(a.heap(), &info);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(info.dataStart) % c.expected, 0u);
    EXPECT_LE(info.dataEnd, static_cast<uint8_t*>(a.data()) + a.bytes());
    keltTerm(a.heap());
  }
  Area tiny(200);
  EXPECT_EQ(keltInit(kKeltModePointer, tiny.data(), tiny.bytes(), 256, "tiny"), 0u);
  EXPECT_EQ(keltInit(kKeltModePointer, nullptr, 4096, 16, "null"), 0u);
  EXPECT_EQ(keltInit(kKeltModePointer, static_cast<uint8_t*>(area.data()) + 1, 4096, 16, "odd"), 0u);
}

TEST_F(KeltHeapTest, SizesAreWrittenInOctalAtBothEnds) {
  build(kKeltModePointer);
  auto* a = static_cast<uint8_t*>(keltAlloc(heap, 0, 2, 8 * kG));   // 8 granules: octal 10
  auto* b = static_cast<uint8_t*>(keltAlloc(heap, 0, 2, 64 * kG));  // 64 granules: octal 100
  auto* c = static_cast<uint8_t*>(keltAlloc(heap, 0, 2, 1));        // 1 granule
  ASSERT_TRUE(a && b && c);
  const uint8_t* t = tags();
  const uint32_t ga = granuleOf(a), gb = granuleOf(b), gc = granuleOf(c);
  EXPECT_EQ(t[ga], 0xA9);  // fixed and locked, digit 1 with continuation
  EXPECT_EQ(t[ga + 1], 0x00);
  EXPECT_EQ(t[ga + 6], 0x00);
  EXPECT_EQ(t[ga + 7], 0x09);
  EXPECT_EQ(t[gb], 0xA9);
  EXPECT_EQ(t[gb + 1], 0x08);
  EXPECT_EQ(t[gb + 2], 0x00);
  EXPECT_EQ(t[gb + 61], 0x00);
  EXPECT_EQ(t[gb + 62], 0x08);
  EXPECT_EQ(t[gb + 63], 0x09);
  EXPECT_EQ(t[gc], 0xA1);
  EXPECT_EQ(keltGetBlockSize(heap, c), kG);
  EXPECT_EQ(keltAlloc(heap, 0, 2, 0), nullptr);
  EXPECT_TRUE(heapConsistent(heap));
}

TEST_F(KeltHeapTest, SearchDirectionDecidesWhereBlocksGo) {
  build(kKeltModePointer);
  KeltInfo info{};
  keltGetInfo(heap, &info);
  auto* low = static_cast<uint8_t*>(keltAlloc(heap, kKeltLow, 2, 100));
  auto* high = static_cast<uint8_t*>(keltAlloc(heap, kKeltHigh, 2, 100));
  auto* low2 = static_cast<uint8_t*>(keltAlloc(heap, 0, 2, 100));
  auto* high2 = static_cast<uint8_t*>(keltAlloc(heap, kKeltHigh, 2, 100));
  EXPECT_EQ(low, info.dataStart);
  EXPECT_EQ(low2, low + 7 * kG);
  EXPECT_EQ(high, info.dataEnd - 7 * kG);
  EXPECT_EQ(high2, high - 7 * kG);
  // Both ends: the low walk looks first, and the block goes to the top of the free block it found.
  auto* both = static_cast<uint8_t*>(keltAlloc(heap, kKeltLow | kKeltHigh, 2, kG));
  EXPECT_EQ(both, high2 - kG);
  EXPECT_TRUE(heapConsistent(heap));
}

TEST_F(KeltHeapTest, OverAlignedBlocksAndBadAlignment) {
  build(kKeltModePointer);
  keltAlloc(heap, 0, 2, kG);  // puts the next free granule off any large alignment
  for (uint32_t flags : {kKeltLow, kKeltHigh}) {
    auto* p = static_cast<uint8_t*>(keltAlloc(heap, flags, 256, 40));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 256, 0u);
    EXPECT_EQ(tags()[granuleOf(p)] & 0xF0, 0xB0);
  }
  EXPECT_EQ(keltAlloc(heap, 0, 24, 40), nullptr);
  EXPECT_TRUE(log.contains("power of two", qv::LogLevel::Warn));
  EXPECT_TRUE(heapConsistent(heap));
}

TEST_F(KeltHeapTest, ZeroFillClearsReusedMemory) {
  build(kKeltModePointer);
  auto* p = static_cast<uint8_t*>(keltAlloc(heap, 0, 2, 200));
  std::memset(p, 0xEE, 200);
  keltFree(heap, p);
  auto* q = static_cast<uint8_t*>(keltAlloc(heap, kKeltZeroFill, 2, 200));
  ASSERT_EQ(q, p);
  EXPECT_EQ(std::vector<uint8_t>(q, q + 208), std::vector<uint8_t>(208, 0));
}

// Blocks of several pages, reused after the whole heap was dirtied, through every way a block can be
// zero-filled: the short and the general allocation, growth in place and growth by moving.
TEST(KeltHeapZeroFill, LargeBlocksComeBackZeroOnEveryPath) {
  enum Path { ShortLow, ShortHigh, OverAligned, GrowInPlace, GrowByMoving };
  struct Case {
    const char* name;
    Path path;
  };
  const Case cases[] = {{"short way, low end", ShortLow},
                        {"short way, high end", ShortHigh},
                        {"general way (over-aligned)", OverAligned},
                        {"grown in place", GrowInPlace},
                        {"grown by moving", GrowByMoving}};
  constexpr size_t kBytes = 20 * 4096 + 100;  // whole pages and partial ones, wherever it lands
  constexpr size_t kKept = 1000;             // what a grown block held before
  for (const Case& c : cases) {
    Area area(512 * 1024);
    ASSERT_GT(keltInit(kKeltModePointer, area.data(), area.bytes(), kG, "zero"), 0u) << c.name;
    KeltHeap* heap = area.heap();
    void* all = keltAlloc(heap, 0, 2, keltGetFreeBytes(heap));
    ASSERT_NE(all, nullptr) << c.name;
    std::memset(all, 0xEE, keltGetBlockSize(heap, all));
    keltFree(heap, all);

    uint8_t* block = nullptr;
    size_t zeroFrom = 0;
    switch (c.path) {
      case ShortLow: block = static_cast<uint8_t*>(keltAlloc(heap, kKeltZeroFill, 2, kBytes)); break;
      case ShortHigh: block = static_cast<uint8_t*>(keltAlloc(heap, kKeltZeroFill | kKeltHigh, 2, kBytes)); break;
      case OverAligned: block = static_cast<uint8_t*>(keltAlloc(heap, kKeltZeroFill, 4096, kBytes)); break;
      case GrowInPlace:
      case GrowByMoving: {
        auto* small = static_cast<uint8_t*>(keltAlloc(heap, 0, 2, kKept));
        ASSERT_NE(small, nullptr) << c.name;
        std::memset(small, 0x5A, kKept);
        void* wall = c.path == GrowByMoving ? keltAlloc(heap, 0, 2, kG) : nullptr;
        zeroFrom = keltGetBlockSize(heap, small);  // only the grown part is zeroed
        block = static_cast<uint8_t*>(keltRealloc(heap, small, kKeltZeroFill, 2, kBytes));
        ASSERT_NE(block, nullptr) << c.name;
        EXPECT_EQ(block == small, c.path == GrowInPlace) << c.name;
        EXPECT_EQ(std::vector<uint8_t>(block, block + kKept), std::vector<uint8_t>(kKept, 0x5A)) << c.name;
        if (wall) keltFree(heap, wall);
        break;
      }
    }
    ASSERT_NE(block, nullptr) << c.name;
    const size_t size = keltGetBlockSize(heap, block);
    ASSERT_GE(size, kBytes) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(block + zeroFrom, block + size), std::vector<uint8_t>(size - zeroFrom, 0))
        << c.name;
    EXPECT_TRUE(heapConsistent(heap)) << c.name;
    keltTerm(heap);
  }
}

TEST_F(KeltHeapTest, FreeMergesNeighboursAndRefusesWhatItDoesNotHold) {
  build(kKeltModePointer);
  void* a = keltAlloc(heap, 0, 2, kG);
  void* b = keltAlloc(heap, 0, 2, 2 * kG);
  void* c = keltAlloc(heap, 0, 2, 3 * kG);
  const size_t freeBefore = keltGetFreeBytes(heap);
  EXPECT_EQ(keltFree(heap, a), nullptr);
  EXPECT_EQ(keltFree(heap, c), nullptr);
  EXPECT_EQ(keltFree(heap, b), nullptr);
  EXPECT_EQ(keltGetFreeBytes(heap), freeBefore + 6 * kG);
  EXPECT_EQ(heaptest::freeBlockCount(heap), 1u);  // all three merged with the rest

  const std::vector<uint8_t> before = snapshotTags();
  log.clear();
  int onStack = 0;
  EXPECT_EQ(keltFree(heap, b), b);  // double free: the pointer comes back
  EXPECT_TRUE(log.contains("double free", qv::LogLevel::Warn));
  EXPECT_EQ(keltFree(heap, &onStack), &onStack);  // another heap's block
  EXPECT_EQ(snapshotTags(), before);
  EXPECT_EQ(keltGetFreeBytes(heap), keltGetDataSize(heap));

  void* d = keltAlloc(heap, 0, 2, 4 * kG);
  void* inside = static_cast<uint8_t*>(d) + kG;
  EXPECT_EQ(keltFree(heap, inside), inside);
  EXPECT_EQ(keltFree(heap, static_cast<uint8_t*>(d) + 1), static_cast<uint8_t*>(d) + 1);
  EXPECT_EQ(keltGetBlockSize(heap, d), 4 * kG);
  EXPECT_EQ(keltFree(heap, d), nullptr);
  EXPECT_TRUE(heapConsistent(heap));
}

// Frees take a different way while they merge often than while they seldom do: the same heap goes
// from one to the other and back, and every merge, free count and later placement stays right.
TEST_F(KeltHeapTest, FreesMergeAlikeWhetherTheyMergeOftenOrSeldom) {
  build(kKeltModePointer);
  constexpr size_t kBlocks = 600;
  std::vector<uint8_t*> blocks;
  for (size_t i = 0; i < kBlocks; ++i) blocks.push_back(static_cast<uint8_t*>(keltAlloc(heap, 0, 2, kG)));
  ASSERT_NE(blocks.back(), nullptr);
  const size_t freeAtStart = keltGetFreeBytes(heap);
  auto check = [&](size_t expectedFreeBlocks) {
    EXPECT_TRUE(heapConsistent(heap));
    EXPECT_TRUE(keltCheckIndex(heap));
    EXPECT_EQ(heaptest::freeBlockCount(heap), expectedFreeBlocks);
  };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    // Seldom: every third block, each between allocated ones; refilled lowest first.
    for (size_t i = 0; i < kBlocks; i += 3) EXPECT_EQ(keltFree(heap, blocks[i]), nullptr);
    check(kBlocks / 3 + 1);
    for (size_t i = 0; i < kBlocks; i += 3) EXPECT_EQ(keltAlloc(heap, 0, 2, kG), blocks[i]);
    // Often: runs of three freed ends first, so that every third free joins both neighbours; each run
    // then takes one three-granule block, placed at its bottom.
    for (size_t i = 0; i + 3 < kBlocks; i += 4) {
      EXPECT_EQ(keltFree(heap, blocks[i]), nullptr);
      EXPECT_EQ(keltFree(heap, blocks[i + 2]), nullptr);
      EXPECT_EQ(keltFree(heap, blocks[i + 1]), nullptr);
    }
    check(kBlocks / 4 + 1);
    EXPECT_EQ(keltGetFreeBytes(heap), freeAtStart + 3 * (kBlocks / 4) * kG);
    for (size_t i = 0; i + 3 < kBlocks; i += 4) {
      uint8_t* run = static_cast<uint8_t*>(keltAlloc(heap, 0, 2, 3 * kG));
      ASSERT_EQ(run, blocks[i]);
      EXPECT_EQ(keltFree(heap, run), nullptr);
      for (size_t k = 0; k < 3; ++k) EXPECT_EQ(keltAlloc(heap, 0, 2, kG), blocks[i + k]);
    }
    check(1);
    EXPECT_EQ(keltGetFreeBytes(heap), freeAtStart);
  }
}

TEST_F(KeltHeapTest, ResizeInPlaceOrByMoving) {
  build(kKeltModePointer);
  auto* a = static_cast<uint8_t*>(keltAlloc(heap, 0, 2, 2 * kG));
  std::memset(a, 0x5A, 2 * kG);
  // Grows in place into the free space behind it; the grown part is zeroed on request.
  auto* grown = static_cast<uint8_t*>(keltRealloc(heap, a, kKeltZeroFill, 2, 5 * kG));
  ASSERT_EQ(grown, a);
  EXPECT_EQ(keltGetBlockSize(heap, a), 5 * kG);
  EXPECT_EQ(a[2 * kG - 1], 0x5A);
  EXPECT_EQ(a[2 * kG], 0);
  // Shrinks in place; the tail becomes free and merges with what follows.
  ASSERT_EQ(keltRealloc(heap, a, 0, 2, kG), a);
  EXPECT_EQ(heaptest::freeBlockCount(heap), 1u);
  // 0 bytes keeps the size.
  ASSERT_EQ(keltRealloc(heap, a, 0, 2, 0), a);
  EXPECT_EQ(keltGetBlockSize(heap, a), kG);

  // A neighbour in the way forces a move; the contents come along and the old place is freed.
  void* wall = keltAlloc(heap, 0, 2, kG);
  std::memset(a, 0x33, kG);
  auto* moved = static_cast<uint8_t*>(keltRealloc(heap, a, kKeltZeroFill, 2, 3 * kG));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(moved, a);
  EXPECT_EQ(moved[kG - 1], 0x33);
  EXPECT_EQ(moved[kG], 0);
  EXPECT_EQ(keltGetBlockSize(heap, a), 0u);
  // The always-move flag moves even when the block could stay.
  auto* forced = static_cast<uint8_t*>(keltRealloc(heap, moved, kKeltAlwaysMove | kKeltHigh, 2, kG));
  EXPECT_NE(forced, moved);
  EXPECT_EQ(forced[0], 0x33);
  // A null block allocates.
  EXPECT_NE(keltRealloc(heap, nullptr, 0, 2, kG), nullptr);
  keltFree(heap, wall);
  EXPECT_TRUE(heapConsistent(heap));
}

TEST_F(KeltHeapTest, SpaceFreedByShrinkingAFullHeapCanBeUsedFromEitherEnd) {
  build(kKeltModePointer);
  const uint32_t n = keltGetGranuleCount(heap);
  for (uint32_t flags : {kKeltLow, kKeltHigh}) {
    void* whole = keltAlloc(heap, 0, 2, size_t(n) * kG);
    ASSERT_NE(whole, nullptr);
    ASSERT_EQ(keltRealloc(heap, whole, 0, 2, size_t(n / 2) * kG), whole);
    void* other = keltAlloc(heap, flags, 2, size_t(n - n / 2) * kG);
    EXPECT_NE(other, nullptr) << flags;
    keltFree(heap, other);
    keltFree(heap, whole);
  }
  EXPECT_TRUE(heapConsistent(heap));
}

TEST_F(KeltHeapTest, FailedMoveLeavesTheOldBlockAsItWas) {
  build(kKeltModePointer);
  const uint32_t n = keltGetGranuleCount(heap);
  void* hole = keltAlloc(heap, 0, 2, 3 * kG);
  auto* a = static_cast<uint8_t*>(keltAlloc(heap, 0, 2, 4 * kG));
  void* wall = keltAlloc(heap, 0, 2, kG);
  ASSERT_NE(keltAlloc(heap, 0, 2, size_t(n - 8) * kG), nullptr);  // the rest of the heap
  keltFree(heap, hole);
  std::memset(a, 0x77, 4 * kG);
  const std::vector<uint8_t> before = snapshotTags();
  KeltInfo infoBefore{};
  keltGetInfo(heap, &infoBefore);

  EXPECT_EQ(keltRealloc(heap, a, 0, 2, 8 * kG), nullptr);  // 3 + 4 granules free around it: too few
  EXPECT_EQ(keltRealloc(heap, a, kKeltAlwaysMove, 2, 100 * kG), nullptr);
  EXPECT_EQ(snapshotTags(), before);
  KeltInfo infoAfter{};
  keltGetInfo(heap, &infoAfter);
  EXPECT_EQ(infoAfter.lowSearch, infoBefore.lowSearch);
  EXPECT_EQ(infoAfter.highSearch, infoBefore.highSearch);
  EXPECT_EQ(keltGetFreeBytes(heap), 3 * kG);
  EXPECT_EQ(keltGetBlockSize(heap, a), 4 * kG);
  EXPECT_EQ(a[4 * kG - 1], 0x77);
  // A move that fits the merged space slides the block down over its old place.
  auto* slid = static_cast<uint8_t*>(keltRealloc(heap, a, kKeltAlwaysMove, 2, 7 * kG));
  ASSERT_NE(slid, nullptr);
  EXPECT_LT(slid, a);
  EXPECT_EQ(std::vector<uint8_t>(slid, slid + 4 * kG), std::vector<uint8_t>(4 * kG, 0x77));
  keltFree(heap, wall);
  EXPECT_TRUE(heapConsistent(heap));
}

TEST_F(KeltHeapTest, HandlesLocksAndCounts) {
  build(kKeltModeHandle);
  KeltInfo info{};
  keltGetInfo(heap, &info);
  void* h = keltAlloc(heap, kKeltMovable, 2, 40);
  ASSERT_NE(h, nullptr);
  EXPECT_FALSE(h >= info.dataStart && h < info.dataEnd);  // a handle, not an address
  EXPECT_EQ(tags()[0] & 0xF0, 0xC0);
  EXPECT_EQ(keltGetBlockSize(heap, h), 3 * kG);
  EXPECT_EQ(keltIsAllocated(heap, h), 3 * kG);

  auto* p = static_cast<uint8_t*>(keltLock(heap, h));
  EXPECT_EQ(p, info.dataStart);
  EXPECT_EQ(tags()[0] & 0xF0, 0xE0);
  EXPECT_EQ(keltGetHandle(heap, p), h);
  EXPECT_EQ(keltIsAllocated(heap, p + 5), 1u);
  EXPECT_EQ(keltUnlock(heap, h), 0u);
  EXPECT_EQ(tags()[0] & 0xF0, 0xC0);
  EXPECT_EQ(keltUnlock(heap, h), 0u);  // never below 0

  for (int i = 0; i < 300; ++i) keltLock(heap, h);
  EXPECT_EQ(keltUnlock(heap, h), 254u);  // saturated at 255

  void* fixed = keltAlloc(heap, kKeltFixed, 2, 10);
  EXPECT_EQ(tags()[granuleOf(fixed)] & 0xF0, 0xA0);
  EXPECT_EQ(keltLock(heap, fixed), fixed);

  EXPECT_EQ(keltFree(heap, h), nullptr);
  EXPECT_EQ(keltUnlock(heap, h), 256u);  // the handle owns no block any more
  EXPECT_EQ(keltLock(heap, h), nullptr);
  EXPECT_EQ(keltFree(heap, h), h);
  EXPECT_EQ(keltIsAllocated(heap, h), 0u);
}

TEST_F(KeltHeapTest, PointerHeapTreatsHandleRequestsAsFixed) {
  build(kKeltModePointer);
  KeltInfo info{};
  keltGetInfo(heap, &info);
  void* p = keltAlloc(heap, kKeltMovable, 2, 10);
  EXPECT_EQ(p, info.dataStart);
  EXPECT_EQ(tags()[0] & 0xF0, 0xA0);
  EXPECT_EQ(keltLock(heap, p), p);
  EXPECT_EQ(keltUnlock(heap, p), 0u);
  EXPECT_EQ(keltGetHandle(heap, p), p);
  EXPECT_EQ(info.handleTableStart, nullptr);
}

TEST_F(KeltHeapTest, CompactionSlidesUnlockedBlocksAndHandlesFollow) {
  build(kKeltModeHandle);
  // [a1][b2][c3][d1][e4][f1][rest] with b locked and f fixed; freeing a and c leaves two holes.
  const uint32_t sizes[] = {1, 2, 3, 1, 4};
  std::vector<void*> h;
  for (uint32_t i = 0; i < 5; ++i) {
    h.push_back(keltAlloc(heap, kKeltMovable, 2, sizes[i] * kG));
    std::memset(address(h[i]), 0x10 + i, sizes[i] * kG);
  }
  auto* fixed = static_cast<uint8_t*>(keltAlloc(heap, kKeltFixed, 2, kG));
  uint8_t* lockedAt = static_cast<uint8_t*>(keltLock(heap, h[1]));
  keltFree(heap, h[0]);
  keltFree(heap, h[2]);
  const size_t freeBytes = keltGetFreeBytes(heap);

  EXPECT_EQ(keltCompact(heap), 0);
  EXPECT_TRUE(heapConsistent(heap));
  EXPECT_EQ(keltGetFreeBytes(heap), freeBytes);
  EXPECT_EQ(keltLock(heap, h[1]), lockedAt);  // locked: stays
  keltUnlock(heap, h[1]);
  keltUnlock(heap, h[1]);
  for (uint32_t i : {1u, 3u, 4u}) {
    auto* p = address(h[i]);
    EXPECT_EQ(std::vector<uint8_t>(p, p + sizes[i] * kG), std::vector<uint8_t>(sizes[i] * kG, 0x10 + i))
        << "block " << i;
  }
  // d filled the one-granule hole below b, e the four granules that c and d's old place left.
  KeltInfo info{};
  keltGetInfo(heap, &info);
  EXPECT_EQ(address(h[3]), info.dataStart);
  EXPECT_EQ(address(h[4]), info.dataStart + 3 * kG);
  EXPECT_EQ(keltGetBlockSize(heap, fixed), kG);  // fixed: never moves
  EXPECT_EQ(heaptest::freeBlockCount(heap), 2u);  // the hole behind e (below f) and the rest
  EXPECT_EQ(keltCompactStep(heap), 0);
}

TEST_F(KeltHeapTest, WalksCoverTheHeapAndEndTheirLock) {
  build(kKeltModeHandle);
  void* a = keltAlloc(heap, kKeltMovable, 2, kG);
  void* b = keltAlloc(heap, kKeltMovable, 2, 2 * kG);
  void* c = keltAlloc(heap, kKeltFixed, 2, kG);
  keltLock(heap, b);
  struct Seen {
    int kind;
    void* address;
    uint32_t granules;
  };
  std::vector<Seen> seen;
  uint32_t pos = 0;
  do {
    Seen s{};
    pos = keltWalkBlocks(heap, pos, &s.kind, &s.address, &s.granules);
    seen.push_back(s);
  } while (pos != 0);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].kind, kKeltKindUnlocked);
  EXPECT_EQ(seen[0].address, a);
  EXPECT_EQ(seen[1].kind, kKeltKindLocked);
  EXPECT_EQ(seen[1].address, b);
  EXPECT_EQ(seen[2].address, c);
  EXPECT_EQ(seen[3].kind, kKeltKindFree);
  EXPECT_EQ(seen[3].granules, keltGetGranuleCount(heap) - 4);

  int kind;
  void* addr;
  uint32_t granules;
  ASSERT_TRUE(keltGetBlockInfo(heap, 2, &kind, &addr, &granules));
  EXPECT_EQ(kind, kKeltKindLocked);
  EXPECT_EQ(addr, c);
  EXPECT_FALSE(keltGetBlockInfo(heap, 4, &kind, &addr, &granules));

  // Runs join a block with the next one of the same kind: b and c are both locked.
  std::vector<std::pair<int, uint32_t>> runs;
  pos = 0;
  do {
    pos = keltWalkRuns(heap, pos, &kind, &granules);
    runs.push_back({kind, granules});
  } while (pos != 0);
  const std::vector<std::pair<int, uint32_t>> expected = {
      {kKeltKindUnlocked, 1}, {kKeltKindLocked, 3}, {kKeltKindFree, keltGetGranuleCount(heap) - 4}};
  EXPECT_EQ(runs, expected);

  // A walk continued without being started is refused, not trusted.
  EXPECT_EQ(keltWalkBlocks(heap, 1, &kind, &addr, &granules), 0u);
  EXPECT_TRUE(log.contains("without being started", qv::LogLevel::Warn));
}

struct OomRecord {
  std::vector<int> reasons;
  int answer = 0;
  int vetoBefore = 0;
  void* toFree = nullptr;
};

int oomCallback(KeltHeap* heap, int reason, const KeltOomInfo*, void* user) {
  auto* r = static_cast<OomRecord*>(user);
  r->reasons.push_back(reason);
  if (reason == kKeltOomBeforeAlloc) return r->vetoBefore;
  if ((reason == kKeltOomNoMemory || reason == kKeltOomFragmented) && r->toFree) {
    keltFree(heap, r->toFree);  // re-enters the heap from inside the allocation
    r->toFree = nullptr;
    return 0;
  }
  return r->answer;
}

TEST_F(KeltHeapTest, OutOfMemoryCallbackVetoesRetriesAndGivesUp) {
  build(kKeltModePointer);
  const uint32_t n = keltGetGranuleCount(heap);
  OomRecord rec;
  ASSERT_TRUE(keltSetOutOfMemoryCallback(oomCallback, heap, &rec));
  EXPECT_EQ(rec.reasons, std::vector<int>{kKeltOomAttach});

  rec.reasons.clear();
  rec.vetoBefore = 1;
  EXPECT_EQ(keltAlloc(heap, 0, 2, kG), nullptr);
  EXPECT_EQ(rec.reasons, std::vector<int>{kKeltOomBeforeAlloc});
  rec.vetoBefore = 0;

  void* a = keltAlloc(heap, 0, 2, size_t(n - 2) * kG);
  void* b = keltAlloc(heap, 0, 2, kG);
  ASSERT_TRUE(a && b);
  // One granule free, two wanted: plain out of memory; the callback frees b and the retry succeeds.
  rec.reasons.clear();
  rec.toFree = b;
  EXPECT_NE(keltAlloc(heap, 0, 2, 2 * kG), nullptr);
  EXPECT_EQ(rec.reasons, (std::vector<int>{kKeltOomBeforeAlloc, kKeltOomNoMemory}));

  // Enough free granules but split: reported as fragmentation; a non-zero answer gives up.
  keltFree(heap, a);
  void* parts[3];
  for (void*& p : parts) p = keltAlloc(heap, 0, 2, kG);
  keltFree(heap, parts[1]);
  ASSERT_NE(keltAlloc(heap, 0, 2, size_t(keltGetFreeBytes(heap)) - 2 * kG), nullptr);
  rec.reasons.clear();
  rec.answer = 1;
  EXPECT_EQ(keltAlloc(heap, 0, 2, 2 * kG), nullptr);
  EXPECT_EQ(rec.reasons, (std::vector<int>{kKeltOomBeforeAlloc, kKeltOomFragmented}));

  // A callback answering 0 forever is asked at most 100 times.
  rec.reasons.clear();
  rec.answer = 0;
  EXPECT_EQ(keltAlloc(heap, 0, 2, 2 * kG), nullptr);
  EXPECT_EQ(rec.reasons.size(), 101u);

  // Detach may be refused by the old callback.
  rec.answer = 1;
  EXPECT_FALSE(keltSetOutOfMemoryCallback(nullptr, heap, nullptr));
  rec.answer = 0;
  EXPECT_TRUE(keltSetOutOfMemoryCallback(nullptr, heap, nullptr));
  EXPECT_FALSE(keltSetOutOfMemoryCallback(oomCallback, nullptr, &rec));
}

TEST_F(KeltHeapTest, ThreadsShareOneHeapSafely) {
  build(kKeltModeHandle);
  std::vector<std::thread> threads;
  std::atomic<int> corrupted{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 rng(t);
      std::vector<std::pair<void*, uint8_t>> mine;
      for (int i = 0; i < 2000; ++i) {
        if (mine.size() < 20 && rng() % 3) {
          const uint8_t v = static_cast<uint8_t>(t * 50 + i);
          if (void* b = keltAlloc(heap, rng() % 2 ? kKeltMovable : 0, 2, 1 + rng() % 300)) {
            std::memset(keltLock(heap, b), v, 1);
            keltUnlock(heap, b);
            mine.push_back({b, v});
          }
        } else if (!mine.empty()) {
          const auto [b, v] = mine.back();
          mine.pop_back();
          if (*static_cast<uint8_t*>(keltLock(heap, b)) != v) ++corrupted;
          keltUnlock(heap, b);
          keltFree(heap, b);
        }
        if (i % 100 == 0) keltCompact(heap);
      }
      for (auto& [b, v] : mine) keltFree(heap, b);
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(corrupted.load(), 0);
  EXPECT_EQ(keltGetFreeBytes(heap), keltGetDataSize(heap));
  EXPECT_TRUE(heapConsistent(heap));
}

// Random allocations, resizes, frees and compactions against a model of what each block holds.
TEST_F(KeltHeapTest, RandomOperationsKeepTagsAndContentsIntact) {
  for (int mode : {kKeltModePointer, kKeltModeHandle}) {
    SCOPED_TRACE(mode);
    if (heap) keltTerm(heap);
    build(mode);
    std::mt19937 rng(1234 + mode);
    std::map<void*, std::pair<size_t, uint8_t>> live;  // block -> bytes, fill byte
    auto check = [&](void* block) {
      const auto& [bytes, fill] = live[block];
      auto* p = static_cast<uint8_t*>(keltLock(heap, block));
      const bool ok = std::all_of(p, p + bytes, [&](uint8_t v) { return v == fill; });
      keltUnlock(heap, block);
      return ok;
    };
    auto fill = [&](void* block, size_t bytes) {
      const uint8_t value = static_cast<uint8_t>(rng());
      std::memset(keltLock(heap, block), value, bytes);
      keltUnlock(heap, block);
      live[block] = {bytes, value};
    };
    for (int step = 0; step < 3000; ++step) {
      const int op = static_cast<int>(rng() % 10);
      const size_t bytes = 1 + rng() % (rng() % 4 == 0 ? 2000 : 100);
      uint32_t flags = (rng() % 2 ? kKeltMovable : 0) | (rng() % 3 == 0 ? kKeltHigh : 0);
      if (rng() % 5 == 0) flags |= kKeltLow;
      const size_t alignment = rng() % 8 == 0 ? 64 : 2;
      if (op < 5 || live.empty()) {
        if (void* b = keltAlloc(heap, flags, alignment, bytes)) fill(b, bytes);
      } else {
        auto it = live.begin();
        std::advance(it, rng() % live.size());
        void* block = it->first;
        ASSERT_TRUE(check(block)) << "step " << step;
        if (op < 8) {
          ASSERT_EQ(keltFree(heap, block), nullptr);
          live.erase(block);
        } else if (op == 8) {
          const size_t keep = std::min(bytes, it->second.first);
          const uint8_t value = it->second.second;
          const uint32_t move = rng() % 4 == 0 ? kKeltAlwaysMove : 0;
          void* r = keltRealloc(heap, block, flags | move, alignment, bytes);
          if (r) {
            auto* p = static_cast<uint8_t*>(keltLock(heap, r));
            ASSERT_TRUE(std::all_of(p, p + keep, [&](uint8_t v) { return v == value; })) << "step " << step;
            keltUnlock(heap, r);
            live.erase(block);
            fill(r, bytes);
          } else {
            ASSERT_TRUE(check(block));
          }
        } else {
          keltCompact(heap);
        }
      }
      if (step % 50 == 0) {
        ASSERT_TRUE(heapConsistent(heap)) << "step " << step;
      }
    }
    for (auto& [block, content] : live) ASSERT_TRUE(check(block));
    for (auto& [block, content] : live) keltFree(heap, block);
    EXPECT_EQ(keltGetFreeBytes(heap), keltGetDataSize(heap));
    EXPECT_EQ(heaptest::freeBlockCount(heap), 1u);
  }
}

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

// Where a first-fit walk over the blocks would put a new block, worked out from the heap's own walk:
// the lowest free block that fits (bottom placement), the highest (top placement), or, for both ends,
// whichever the two walks from the search positions reach first, one block each in turn.
struct WalkModel {
  struct Block {
    uint32_t pos, granules;
    bool free;
    uintptr_t address;
  };
  std::vector<Block> blocks;
  KeltInfo info{};

  explicit WalkModel(KeltHeap* heap) {
    keltGetInfo(heap, &info);
    uint32_t pos = 0, at = 0;
    do {
      int kind;
      uint32_t n;
      pos = keltWalkBlocks(heap, pos, &kind, nullptr, &n);
      blocks.push_back({at, n, kind == kKeltKindFree, reinterpret_cast<uintptr_t>(info.dataStart) + at * info.granuleSize});
      at += n;
    } while (pos != 0);
  }
  uint32_t gap(const Block& b, size_t alignment) const {
    if (alignment <= info.granuleSize) return 0;
    const uintptr_t mis = b.address & (alignment - 1);
    return mis ? static_cast<uint32_t>((alignment - mis) / info.granuleSize) : 0;
  }
  bool fits(const Block& b, uint32_t g, size_t alignment) const {
    return b.free && b.granules >= g + gap(b, alignment);
  }
  uintptr_t top(const Block& b, uint32_t g, size_t alignment) const {
    uintptr_t at = b.address + (b.granules - g) * info.granuleSize;
    if (alignment > info.granuleSize) at -= at & (alignment - 1);
    return at;
  }
  // 0 when nothing fits.
  uintptr_t expect(uint32_t flags, size_t alignment, size_t bytes) const {
    const uint32_t g = static_cast<uint32_t>((bytes + info.granuleSize - 1) / info.granuleSize);
    const bool low = flags & kKeltLow, high = flags & kKeltHigh;
    if (high && !low) {
      for (size_t i = blocks.size(); i-- > 0;)
        if (fits(blocks[i], g, alignment)) return top(blocks[i], g, alignment);
      return 0;
    }
    if (!high) {
      for (const Block& b : blocks)
        if (fits(b, g, alignment)) return b.address + gap(b, alignment) * info.granuleSize;
      return 0;
    }
    size_t lo = 0, hi = blocks.size();
    while (lo < blocks.size() && blocks[lo].pos < info.lowSearch) ++lo;
    while (hi > 0 && blocks[hi - 1].pos >= info.highSearch) --hi;
    while (lo < hi) {
      if (fits(blocks[lo], g, alignment)) return top(blocks[lo], g, alignment);
      if (++lo >= hi) break;
      if (fits(blocks[hi - 1], g, alignment)) return top(blocks[hi - 1], g, alignment);
      --hi;
    }
    return 0;
  }
};

// A long random run over both heap kinds: every allocation lands exactly where a walk over the
// blocks says it must, and the free-space index agrees with a full walk of the tags throughout.
TEST_F(KeltHeapTest, IndexedSearchPlacesBlocksAsAWalkWouldOverALongRandomRun) {
  // Large heaps, and heaps of a dozen or a few dozen granules whose blocks reach both ends of the tags.
  struct Run {
    int mode;
    size_t areaBytes;
    int steps;
    size_t maxLive;
  };
  for (const Run& run : {Run{kKeltModePointer, 1 << 20, 30000, 2000}, Run{kKeltModeHandle, 1 << 20, 30000, 2000},
                         Run{kKeltModePointer, 450, 3000, 4}, Run{kKeltModeHandle, 700, 3000, 4},
                         Run{kKeltModePointer, 1024, 3000, 6}}) {
    SCOPED_TRACE(testing::Message() << "mode " << run.mode << ", " << run.areaBytes << " bytes");
    Area big(run.areaBytes);
    KeltHeap* h = big.heap();
    ASSERT_GT(keltInit(run.mode, big.data(), big.bytes(), kG, "index"), 0u);
    std::mt19937 rng(77 + run.mode);
    std::vector<void*> live;
    size_t target = 0;
    for (int step = 0; step < run.steps; ++step) {
      if (step % 3000 == 0) target = 1 + rng() % run.maxLive;  // fill up and drain in waves
      const bool grow = live.size() < target ? rng() % 4 != 0 : rng() % 4 == 0;
      if (grow || live.empty()) {
        static constexpr uint32_t kDirections[] = {0, kKeltLow, kKeltHigh, kKeltLow | kKeltHigh};
        const uint32_t flags = kDirections[rng() % 4] | (rng() % 2 ? kKeltMovable : 0);
        const size_t alignment = rng() % 6 == 0 ? (size_t(32) << (rng() % 4)) : 2;
        const size_t bytes = 1 + rng() % (rng() % 8 == 0 ? std::min<size_t>(4000, run.areaBytes / 2) : 200);
        const uintptr_t expected = WalkModel(h).expect(flags, alignment, bytes);
        void* b = keltAlloc(h, flags, alignment, bytes);
        uintptr_t got = 0;
        if (b) {
          got = reinterpret_cast<uintptr_t>(keltLock(h, b));
          keltUnlock(h, b);
          live.push_back(b);
        }
        ASSERT_EQ(got, expected) << "step " << step << " flags " << flags << " alignment " << alignment
                                 << " bytes " << bytes;
      } else {
        const size_t i = rng() % live.size();
        void* block = live[i];
        const int op = static_cast<int>(rng() % 10);
        if (op < 7) {
          ASSERT_EQ(keltFree(h, block), nullptr);
          live[i] = live.back();
          live.pop_back();
        } else if (op < 9) {
          const uint32_t move = rng() % 3 == 0 ? kKeltAlwaysMove : 0;
          const uint32_t high = rng() % 2 ? kKeltHigh : 0;
          if (void* r = keltRealloc(h, block, move | high, 2, 1 + rng() % 600)) live[i] = r;
        } else {
          keltCompact(h);
        }
      }
      if (step % 250 == 0 || run.areaBytes < 4096) {
        ASSERT_TRUE(keltCheckIndex(h)) << "step " << step << ": " << joined(log.lines());
        ASSERT_TRUE(heapConsistent(h)) << "step " << step;
      }
    }
    for (void* b : live) ASSERT_EQ(keltFree(h, b), nullptr);
    EXPECT_TRUE(keltCheckIndex(h)) << joined(log.lines());
    EXPECT_EQ(heaptest::freeBlockCount(h), 1u);
    keltTerm(h);
  }
}

// Fixed blocks from the low end with granule alignment, freed by pointer: the requests most blocks make,
// in heaps so tight that blocks reach both ends of the tags and cross the 64-granule words of the index
// (heaps of exactly 64 and 128 granules among them). Every allocation lands where a walk says, and the
// index agrees with the tags after every step.
TEST_F(KeltHeapTest, CommonRequestsLandAsAWalkWouldInTightHeaps) {
  for (uint32_t granules : {20u, 64u, 128u, 150u}) {
    SCOPED_TRACE(testing::Message() << granules << " granules");
    // The smallest area that holds the granules (8 bytes more add one granule at most).
    auto holds = [&](size_t bytes) {
      Area probe(bytes);
      const size_t got = keltInit(kKeltModePointer, probe.data(), probe.bytes(), kG, "tight");
      if (got) keltTerm(probe.heap());
      return got / kG >= granules;
    };
    size_t bytes = granules * (kG + 1);
    while (!holds(bytes)) bytes += 8;
    Area tight(bytes);
    KeltHeap* h = tight.heap();
    ASSERT_EQ(keltInit(kKeltModePointer, tight.data(), tight.bytes(), kG, "tight"), granules * kG);
    std::mt19937 rng(granules);
    std::vector<void*> live;
    size_t target = 0;
    for (int step = 0; step < 6000; ++step) {
      if (step % 500 == 0) target = 1 + rng() % granules;
      if (live.size() < target ? rng() % 4 != 0 : rng() % 4 == 0) {
        // Mostly one granule; now and then more than eight, whose sizes take two digits.
        const size_t bytes = 1 + rng() % (kG * (rng() % 8 == 0 ? 12 : 3));
        const uint32_t flags = rng() % 2 ? kKeltFixed | kKeltLow : 0;
        const uintptr_t expected = WalkModel(h).expect(flags, 2, bytes);
        void* b = keltAlloc(h, flags, 2, bytes);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(b), expected) << "step " << step << ", " << bytes << " bytes";
        if (b) live.push_back(b);
      } else if (!live.empty()) {
        const size_t i = rng() % live.size();
        ASSERT_EQ(keltFree(h, live[i]), nullptr) << "step " << step;
        live[i] = live.back();
        live.pop_back();
      }
      ASSERT_TRUE(keltCheckIndex(h)) << "step " << step << ": " << joined(log.lines());
      ASSERT_TRUE(heapConsistent(h)) << "step " << step;
    }
    keltTerm(h);
  }
}

TEST_F(KeltHeapTest, IndexCheckNoticesTagsThatDisagreeWithIt) {
  build(kKeltModePointer);
  void* a = keltAlloc(heap, 0, 2, 100);
  void* b = keltAlloc(heap, 0, 2, 100);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(keltFree(heap, a), nullptr);
  EXPECT_TRUE(keltCheckIndex(heap));
  // Mark the freed block allocated behind the index's back.
  uint8_t* first = const_cast<uint8_t*>(tags()) + granuleOf(a);
  const uint8_t saved = *first;
  *first |= kKeltTagAllocated;
  EXPECT_FALSE(keltCheckIndex(heap));
  EXPECT_TRUE(log.contains("is in the index")) << joined(log.lines());
  *first = saved;
  EXPECT_TRUE(keltCheckIndex(heap));
}

}  // namespace
