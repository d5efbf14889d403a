/*
 * Tests the process-wide memory set-up: mlMemory builds an interface heap and a resource heap,
 * each with its own registry, and the free functions and hooks allocate from them. That state is
 * global, so the fixture sets it up before each test and releases it afterwards, while the set-up
 * failure test does both by itself. Further tests cover the report of live blocks by name, the
 * kernel hooks that build and remove the user heap, and the aligned allocation wrappers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/LibKelt.h"
#include "runtime/memory/MemReport.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/memory/UserHeap.h"
#include "sources/kernel/Kernel.h"

namespace {

constexpr size_t kMlMemoryG = 256;

struct MlMemoryTest : ::testing::Test {
  qvtest::LogCapture log;
  // The sizes come as pairs of bytes and granule, first for the interface heap and then for the
  // resource heap. Each heap must have room for a registry table of 8,192 bytes.
  void SetUp() override { ASSERT_EQ(mlMemory::Setup(256 * 1024, kMlMemoryG, 512 * 1024, kMlMemoryG), 0); }
  // Runs after a failed assertion as well, so one failing test does not leave the heaps set up for
  // the next.
  void TearDown() override { mlMemory::Release(); }

  static std::string nameOf(CLibKelt* allocator, void* block) {
    KeltNameTrailer t;
    const bool named = allocator->ReadTrailer(block, &t);
    allocator->Unlock(block);
    return named ? t.name : "<plain>";
  }
};

TEST_F(MlMemoryTest, InterfaceBlocksAreNamedZeroFilledAndFreedByPointer) {
  CLibKeltNamed* heap = mlMemory::GetInterfaceAllocator();
  EXPECT_STREQ(keltGetName(heap->heap()), "memInterface");
  EXPECT_STREQ(keltGetName(mlMemory::GetResourceAllocator()->heap()), "memResource");

  // Dirty the memory first, so zero-filling has something to clear.
  auto* dirty = static_cast<uint8_t*>(heap->Alloc(0, 4 * kMlMemoryG));
  std::memset(dirty, 0xFF, 4 * kMlMemoryG);
  heap->Free(dirty);

  const size_t freeBefore = mlMemory::GetInterfaceFree();
  auto* core = static_cast<uint8_t*>(mlMemory::AllocInterface(100, "memGameCore"));
  ASSERT_NE(core, nullptr);
  // 100 bytes + 20 for the trailer take one granule, of which 256 - 20 = 236 are the caller's. The
  // zero-fill check below covers these 236 bytes, not just the 100 asked for.
  EXPECT_EQ(mlGetInterfaceHeap()->GetSize(core), 236u);
  EXPECT_EQ(mlMemory::GetInterfaceFree(), freeBefore - kMlMemoryG);
  EXPECT_EQ(std::vector<uint8_t>(core, core + 236), std::vector<uint8_t>(236, 0));
  EXPECT_EQ(nameOf(heap, core), "memGameCore");

  // 900 bytes + 33 for the trailer make 933, which rounds up to four granules. As the first block
  // taken from the top, it ends exactly at the end of the heap's data.
  auto* top = static_cast<uint8_t*>(mlMemory::AllocInterfaceHigh(900, "UI_AnswerCheckWindowData"));
  auto* below = static_cast<uint8_t*>(mlMemory::AllocInterfaceHigh(100, "memGameCore"));
  auto* next = static_cast<uint8_t*>(mlMemory::AllocInterface(100, "memGameCore"));
  EXPECT_EQ(next, core + kMlMemoryG);  // bottom up
  EXPECT_EQ(below, top - kMlMemoryG);  // top down
  KeltInfo info{};
  keltGetInfo(heap->heap(), &info);
  EXPECT_EQ(top + 4 * kMlMemoryG, info.dataEnd);
  EXPECT_EQ(std::vector<uint8_t>(top, top + 900), std::vector<uint8_t>(900, 0));

  void* resource = mlMemory::AllocResource(100, "tex");
  // A block has to go back to the heap it came from: the wrong heap refuses it and leaves it
  // intact, so the right one can still free it on the next line.
  EXPECT_NE(mlMemory::FreeInterface(resource), 0);  // not this heap's block
  EXPECT_EQ(mlMemory::FreeResource(resource), 0);
  for (void* b : {static_cast<void*>(core), static_cast<void*>(top), static_cast<void*>(below),
                  static_cast<void*>(next)})
    EXPECT_EQ(mlMemory::FreeInterface(b), 0);
  EXPECT_NE(mlMemory::FreeInterface(core), 0);
  // What remains in use is the registry's table, 32 * 256 = 8,192 bytes.
  EXPECT_EQ(mlMemory::GetInterfaceFree() + 32 * kMlMemoryG, mlMemory::GetInterfaceSize());  // only the registry
}

TEST_F(MlMemoryTest, ExhaustedHeapReturnsNullWithAReason) {
  const size_t freeBefore = mlMemory::GetInterfaceFree();
  struct Case {
    size_t bytes;
    const char* reason;
  };
  // The first size is a valid number that fails once the trailer and the table are counted. The
  // other two overflow when the 20 bytes of the trailer are added: SIZE_MAX - 10 would wrap around
  // to 9.
  for (const Case& c : {Case{mlMemory::GetInterfaceSize(), "no room"}, Case{SIZE_MAX, "too large"},
                        Case{SIZE_MAX - 10, "too large"}}) {
    // Cleared for each size, so that a message from the case before cannot satisfy the check.
    log.clear();
    EXPECT_EQ(mlMemory::AllocInterface(c.bytes, "memGameCore"), nullptr) << c.bytes;
    EXPECT_EQ(mlMemory::AllocInterfaceHigh(c.bytes, "memGameCore"), nullptr) << c.bytes;
    EXPECT_TRUE(log.contains(c.reason, qv::LogLevel::Warn)) << c.bytes;
  }

  // Filling the heap block by block ends in null, and everything comes back afterwards.
  std::vector<void*> blocks;
  while (void* b = mlMemory::AllocInterface(100, "filler")) blocks.push_back(b);
  // 100 bytes + 15 for the trailer of "filler" take one granule each, so the number of blocks
  // equals the number of free granules.
  EXPECT_EQ(blocks.size(), freeBefore / kMlMemoryG);
  // Allocating from the top draws on the same free memory, so even a single byte fails now.
  EXPECT_EQ(mlMemory::AllocInterfaceHigh(1, "late"), nullptr);
  for (void* b : blocks) EXPECT_EQ(mlMemory::FreeInterface(b), 0);
  EXPECT_EQ(mlMemory::GetInterfaceFree(), freeBefore);
}

TEST_F(MlMemoryTest, RegistriesStartWithRoomForAThousandEntries) {
  for (CLibDolfAm* reg : {mlMemory::GetInterfaceRegistry(), mlMemory::GetResourceRegistry()}) {
    ASSERT_NE(reg, nullptr);
    // 1000 entries are asked for, and rounding the table up to whole granules makes room for 22
    // more.
    EXPECT_EQ(reg->capacity(), 1022u);
    EXPECT_EQ(reg->mode(), CLibDolfAm::kAnyNames);
  }
}

TEST_F(MlMemoryTest, LiveBlockReportGroupsByName) {
  CLibKeltNamed* heap = mlMemory::GetInterfaceAllocator();
  for (int i = 0; i < 3; ++i) mlMemory::AllocInterface(100, "memGameCore");
  mlMemory::AllocInterfaceHigh(900, "UI_AnswerCheckWindowData");
  // Has no name, so the report puts it under "unknown".
  heap->Alloc(0, 10);
  void* gone = mlMemory::AllocInterface(100, "freedAgain");
  mlMemory::FreeInterface(gone);

  const std::vector<MemTagUsage> usage = memCollectLiveBlocks(*heap);
  auto find = [&](const std::string& name) -> const MemTagUsage* {
    for (const MemTagUsage& u : usage)
      if (u.name == name) return &u;
    return nullptr;
  };
  // Four names: the registry's table, memGameCore, the window data and "unknown". The freed block
  // must not add a fifth.
  ASSERT_EQ(usage.size(), 4u);
  EXPECT_EQ(usage[0].name, "libDolf");  // largest first
  EXPECT_EQ(usage[0].bytes, 32 * kMlMemoryG);
  ASSERT_NE(find("memGameCore"), nullptr);
  // Blocks of the same name are added up, and their bytes count as whole granules including the
  // trailer, not as the 100 bytes requested.
  EXPECT_EQ(find("memGameCore")->blocks, 3u);
  EXPECT_EQ(find("memGameCore")->bytes, 3 * kMlMemoryG);
  ASSERT_NE(find("UI_AnswerCheckWindowData"), nullptr);
  EXPECT_EQ(find("UI_AnswerCheckWindowData")->bytes, 4 * kMlMemoryG);
  ASSERT_NE(find("unknown"), nullptr);
  EXPECT_EQ(find("freedAgain"), nullptr);

  memLogLiveBlocks(*heap, "memInterface", qv::LogLevel::Warn);
  // Counts blocks, not names: 1 table + 3 + 1 + 1 = 6.
  EXPECT_TRUE(log.contains("memInterface: 6 live blocks", qv::LogLevel::Warn));
  EXPECT_TRUE(log.contains("memGameCore", qv::LogLevel::Warn));
}

TEST_F(MlMemoryTest, HooksAllocateNamedBlocksOnTheResourceHeap) {
  CLibKelt* resource = customGetResourceAllocator();
  ASSERT_EQ(resource, mlGetResourceHeap());
  struct Case {
    std::function<void*()> alloc;
    const char* name;
  };
  // A null name makes the hook use its own name for the block, so memory from such callers can
  // still be told apart in a report.
  const Case cases[] = {
      {[] { return customIsm2Alloc(64, nullptr); }, "customIsm2Alloc"},
      {[] { return customIsm2Alloc(64, "ISM2RUNTIME[hero]"); }, "ISM2RUNTIME[hero]"},
      {[] { return customIsm2Align(1024, 64, nullptr); }, "customIsm2Align"},
      {[] { return ssaAlloc(64); }, "ssaAlloc"},
      {[] { return mlAllocResource(64, "res"); }, "res"},
  };
  const size_t freeBefore = mlMemory::GetResourceFree();
  for (const Case& c : cases) {
    void* b = c.alloc();
    ASSERT_NE(b, nullptr) << c.name;
    EXPECT_EQ(nameOf(resource, b), c.name);
    if (std::string(c.name) == "customIsm2Align") {
      // 1024 is more than the granule of 256, so the alignment has to be arranged for and does not
      // follow from the block size. The trailer is still found through the aligned pointer.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 1024, 0u);
      customIsm2Free(b);
    } else {
      EXPECT_EQ(ssaFree(b), 0);
    }
  }
  // Holds only if an aligned block gives back everything it took, including what the alignment may
  // have cost.
  EXPECT_EQ(mlMemory::GetResourceFree(), freeBefore);
}

TEST(MlMemorySetupTest, FailuresLeaveNothingSetUp) {
  qvtest::LogCapture log;
  ASSERT_EQ(mlSetup(64 * 1024, 256, 64 * 1024, 256), 0);
  // The arguments are the same that have just worked, so the refusal comes from the existing
  // set-up.
  EXPECT_EQ(mlMemory::Setup(64 * 1024, 256, 64 * 1024, 256), -1);  // already set up
  mlMemory::Release();
  EXPECT_FALSE(mlMemory::IsSetUp());
  // After Release the calls fail through their results, null and non-zero, and do not need a heap
  // to do so.
  EXPECT_EQ(mlMemory::AllocInterface(10, "x"), nullptr);
  EXPECT_NE(mlMemory::FreeInterface(&log), 0);

  // The resource heap cannot hold its registry table: the whole set-up fails and is undone.
  EXPECT_EQ(mlMemory::Setup(64 * 1024, 256, 4 * 1024, 256), -1);
  EXPECT_FALSE(mlMemory::IsSetUp());
  // The interface heap was large enough by itself, but a half-finished set-up must not stay
  // visible.
  EXPECT_EQ(mlMemory::GetInterfaceAllocator(), nullptr);
  EXPECT_EQ(mlMemory::Setup(size_t(1) << 33, 256, 4 * 1024, 256), -1);
  // Succeeds only if the failed attempts before it left nothing behind that counts as already set
  // up.
  EXPECT_EQ(mlMemory::Setup(64 * 1024, 256, 64 * 1024, 256), 0);
  mlMemory::Release();
}

TEST(UserHeapTest, KernelHooksBuildAndRemoveTheHeap) {
  KernelHooks hooks;
  memoryRegisterKernelHooks(hooks);
  ASSERT_NE(hooks.userHeapInit, nullptr);
  ASSERT_NE(hooks.userHeapTerm, nullptr);
  // Registering only fills in the hooks; the heap is there once userHeapInit has been called.
  hooks.userHeapInit();
  KeltHeap* heap = userHeapGet();
  ASSERT_NE(heap, nullptr);
  EXPECT_STREQ(keltGetName(heap), "malloc");
  EXPECT_EQ(keltGetGranuleSize(heap), 128u);
  // The bounds are 23 and 24 MiB. The exact size is left open, so the check does not depend on how
  // much the heap keeps for itself.
  EXPECT_GT(userHeapGetDataSize(), 0x1700000u);
  EXPECT_LT(userHeapGetDataSize(), 0x1800000u);
  EXPECT_EQ(userHeapGetUsedBytes(), 0u);
  hooks.userHeapTerm();
  EXPECT_EQ(userHeapGet(), nullptr);
}

TEST(UserHeapTest, ProcessHeapWrappersKeepAlignmentAndContents) {
  auto* p = static_cast<uint8_t*>(userMemalign(256, 1000));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 256, 0u);
  std::memset(p, 0x6B, 1000);
  // Takes the size before the alignment, while userMemalign takes the alignment first. The block
  // grows from 1,000 to 4,000 bytes and its alignment rises from 256 to 4096, so the contents may
  // have to be copied to a new place.
  auto* q = static_cast<uint8_t*>(userReallocalign(p, 4000, 4096));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(q) % 4096, 0u);
  EXPECT_EQ(std::vector<uint8_t>(q, q + 1000), std::vector<uint8_t>(1000, 0x6B));
  userFreeAligned(q);
  // 24 is not a power of two, so the request is refused with null.
  EXPECT_EQ(userMemalign(24, 10), nullptr);
  auto* z = static_cast<uint8_t*>(userCalloc(10, 10));
  EXPECT_EQ(std::vector<uint8_t>(z, z + 100), std::vector<uint8_t>(100, 0));
  // Blocks from userCalloc and userRealloc go back through userFree, aligned ones through
  // userFreeAligned; the two must not be mixed.
  userFree(userRealloc(z, 500));
}

}  // namespace
