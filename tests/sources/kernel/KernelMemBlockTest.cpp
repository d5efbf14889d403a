/*
 * Exercises the kernel's memory blocks through their ids: allocation, base lookup, freeing, id
 * reuse and refused requests. The tests share one kernel, so the ones that allocate free their
 * blocks again, or let kernelTerm do it, and compare ids with each other instead of with fixed
 * numbers. The hook test swaps in recording hooks, runs kernelInit and kernelTerm, and reads back
 * the order of the calls. The last test covers the free-memory query.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sources/kernel/Kernel.h"

namespace {

int32_t allocate(uint32_t size = 64) { return kernelAllocMemBlock("block", 0x0C20D060, size, nullptr); }

TEST(KernelMemBlock, FreedIdsComeBackLastInFirstOut) {
  std::vector<int32_t> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(allocate());
  for (int32_t id : ids) ASSERT_GE(id, 0);

  // Slot 3 is freed before slot 5, so the next two allocations must return ids[5] and then ids[3].
  EXPECT_EQ(kernelFreeMemBlock(ids[3]), 0);
  EXPECT_EQ(kernelFreeMemBlock(ids[5]), 0);
  // The value 1 is a marker that must survive the call: a failed lookup leaves the caller's
  // pointer as it was.
  void* base = reinterpret_cast<void*>(1);
  EXPECT_EQ(kernelGetMemBlockBase(ids[3], &base), -1);
  EXPECT_EQ(base, reinterpret_cast<void*>(1));

  EXPECT_EQ(allocate(), ids[5]);
  EXPECT_EQ(allocate(), ids[3]);
  // The two allocations above took the freed ids back, so the list names six live blocks again and
  // this loop frees each one once.
  for (int32_t id : ids) kernelFreeMemBlock(id);
}

TEST(KernelMemBlock, BlocksAreUsableAndDistinct) {
  const int32_t a = allocate(16);
  // Size 0 is a valid request: its id can be looked up, and its base differs from that of the
  // first block.
  const int32_t b = allocate(0);
  void* baseA = nullptr;
  void* baseB = nullptr;
  ASSERT_EQ(kernelGetMemBlockBase(a, &baseA), 0);
  ASSERT_EQ(kernelGetMemBlockBase(b, &baseB), 0);
  ASSERT_NE(baseA, nullptr);
  EXPECT_NE(baseA, baseB);
  // Fills all 16 bytes with a non-zero pattern, so that stale contents would show in the block
  // allocated after the free.
  std::memset(baseA, 0xAB, 16);
  EXPECT_EQ(kernelGetMemBlockBase(a, nullptr), -1);
  kernelFreeMemBlock(a);
  // A new block reads zero, even where a freed one was written.
  const int32_t c = allocate(16);
  void* baseC = nullptr;
  ASSERT_EQ(kernelGetMemBlockBase(c, &baseC), 0);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(baseC), static_cast<uint8_t*>(baseC) + 16),
            std::vector<uint8_t>(16, 0));
  kernelFreeMemBlock(c);
  kernelFreeMemBlock(b);
}

TEST(KernelMemBlock, BadRequestsAreRefused) {
  const int options = 1;
  EXPECT_EQ(kernelAllocMemBlock("opts", 0, 16, &options), -1);
  EXPECT_EQ(kernelAllocMemBlock("huge", 0, 0xFFFFFFFFu, nullptr), -1);
  void* base = nullptr;
  EXPECT_EQ(kernelGetMemBlockBase(-1, &base), -1);
  EXPECT_EQ(kernelGetMemBlockBase(1 << 24, &base), -1);
  EXPECT_EQ(kernelFreeMemBlock(1 << 24), -1);
}

TEST(KernelMemBlock, FreeingTwiceDoesNotHandTheIdOutTwice) {
  const int32_t id = allocate();
  ASSERT_EQ(kernelFreeMemBlock(id), 0);
  // The second free reports success but must not put the id on the free list again. If it did,
  // both allocations below would return the same id and two owners would share one block.
  EXPECT_EQ(kernelFreeMemBlock(id), 0);
  const int32_t first = allocate();
  const int32_t second = allocate();
  EXPECT_EQ(first, id);
  EXPECT_NE(second, id);
  kernelFreeMemBlock(first);
  kernelFreeMemBlock(second);
}

// The hook lambdas capture nothing, so they record into a variable at namespace scope. The entries
// point to string literals, which live as long as the program.
std::vector<const char*> gCalls;

TEST(KernelMemBlock, InitAndTermRunTheHooksAndTermFreesEveryBlock) {
  KernelHooks hooks;
  hooks.userHeapInit = [] { gCalls.push_back("heapInit"); };
  hooks.addonSlotsClear = [] { gCalls.push_back("addonClear"); };
  hooks.inputTerm = [] { gCalls.push_back("inputTerm"); };
  hooks.userHeapTerm = [] { gCalls.push_back("heapTerm"); };
  kernelSetHooks(hooks);
  gCalls.clear();
  kernelInit();
  const int32_t id = allocate();
  ASSERT_GE(id, 0);
  kernelTerm();
  // Default hooks go back in before the assertions, because a failed ASSERT returns from the test
  // and would leave the recording hooks installed for later ones.
  kernelSetHooks(KernelHooks{});

  const std::vector<const char*> expected = {"heapInit", "addonClear", "inputTerm", "heapTerm"};
  ASSERT_EQ(gCalls.size(), expected.size());
  // Compares the texts, since equal literals need not share an address.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_STREQ(gCalls[i], expected[i]);
  void* base = nullptr;
  EXPECT_EQ(kernelGetMemBlockBase(id, &base), -1);
  // The locks outlive kernelTerm.
  KernelLockGuard guard(KernelLock::File);
}

TEST(KernelMemory, FreeMemoryIsCappedAndKeepsTheSizeWord) {
  // The caller fills in the size word. The other words start at zero, so a value above zero below
  // proves that the call wrote them.
  KernelFreeMemoryInfo info{sizeof(KernelFreeMemoryInfo), 0, 0, 0};
  ASSERT_EQ(kernelGetFreeMemory(&info), 0);
  EXPECT_EQ(info.size, sizeof(KernelFreeMemoryInfo));
  for (uint32_t word : {info.availableMain, info.availableVideo, info.availablePhysical}) {
    EXPECT_GT(word, 0u);
    EXPECT_LE(word, 0x80000000u);
  }
  EXPECT_EQ(kernelGetFreeMemory(nullptr), -1);
}

}  // namespace
