/*
 * Tests the heap wrappers CLibKelt and CLibKeltNamed: a named block carries its name in a trailer
 * at the end of its rounded size, and a plain block has none. The fixture creates a small
 * pointer-mode heap through a CLibKeltNamed, and the tests allocate, resize and free on it,
 * reading names back through the trailer. Later tests chain two allocators so that the second
 * serves what the first cannot, and check who may destroy a heap that two allocators share.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "HeapTestSupport.h"
#include "LogCapture.h"
#include "runtime/memory/LibKelt.h"

namespace {

using heaptest::Area;

constexpr size_t kLibKeltG = 256;

struct LibKeltTest : ::testing::Test {
  Area area{64 * 1024};
  CLibKeltNamed alloc;
  qvtest::LogCapture log;

  void SetUp() override {
    ASSERT_GT(alloc.Create(kKeltModePointer, area.data(), area.bytes(), kLibKeltG, "memInterface"), 0u);
  }

  // Unlock follows ReadTrailer whether or not a trailer was found. "<plain>" stands for a block
  // without one.
  std::string nameOf(void* block) {
    KeltNameTrailer t;
    const bool named = alloc.ReadTrailer(block, &t);
    alloc.Unlock(block);
    return named ? std::string(t.name) : std::string("<plain>");
  }
};

TEST_F(LibKeltTest, NamedBlocksCarryTheirNameAtTheEnd) {
  auto* p = static_cast<uint8_t*>(alloc.AllocNamed(kKeltFixed | kKeltZeroFill, 100, "memGameCore"));
  ASSERT_NE(p, nullptr);
  // The trailer sits at the end of the rounded block, not behind the requested 100 bytes, so the
  // caller may use 256 - 20 = 236 bytes. The base class query below counts the trailer as well.
  EXPECT_EQ(alloc.GetSize(p), kLibKeltG - 20);  // "memGameCore": 11 characters + 9
  EXPECT_EQ(alloc.CLibKelt::GetSize(p), kLibKeltG);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p + kLibKeltG - 20)), "memGameCore");
  uint32_t length;
  std::memcpy(&length, p + kLibKeltG - 4, 4);
  // The stored length includes the terminator: 11 characters + 1.
  EXPECT_EQ(length, 12u);
  EXPECT_EQ(nameOf(p), "memGameCore");

  void* plain = alloc.AllocNamed(0, 100, nullptr);
  EXPECT_EQ(alloc.GetSize(plain), kLibKeltG);
  EXPECT_EQ(nameOf(plain), "<plain>");

  std::vector<std::string> names;
  uint32_t pos = 0;
  do {
    const char* name = nullptr;
    pos = alloc.WalkNamed(pos, nullptr, nullptr, nullptr, &name);
    names.emplace_back(name);
  } while (pos != 0);
  // Blocks without a trailer are listed as "unknown" and free memory as "free", so the walk has a
  // name to give in each of the three cases.
  EXPECT_EQ(names, (std::vector<std::string>{"memGameCore", "unknown", "free"}));
}

TEST_F(LibKeltTest, ResizeKeepsOrReplacesTheName) {
  // [hole 2][block 1][wall 1]: growing to three granules moves the block down into the hole, and the
  // zero-fill of the grown part runs over where the old name was.
  void* hole = alloc.Alloc(0, 2 * kLibKeltG);
  auto* block = static_cast<uint8_t*>(alloc.AllocNamed(0, 100, "memGameCore"));
  void* wall = alloc.Alloc(0, kLibKeltG);
  // The old trailer starts 512 + 236 = 748 bytes from the start of the hole, and the new one will
  // start at 768 - 20 = 748, the same place. The name therefore has to be saved before the block
  // is moved and zero-filled.
  alloc.Free(hole);
  std::memset(block, 0x42, 100);

  // 600 bytes + 20 for the trailer make 620, which rounds up to 768, three granules. A null name
  // means that the block keeps the one it has.
  auto* grown = static_cast<uint8_t*>(alloc.ReallocNamed(block, kKeltFixed | kKeltZeroFill, 600, nullptr));
  ASSERT_NE(grown, nullptr);
  EXPECT_LT(grown, block);
  EXPECT_EQ(nameOf(grown), "memGameCore");
  EXPECT_EQ(alloc.GetSize(grown), 3 * kLibKeltG - 20);
  EXPECT_EQ(std::vector<uint8_t>(grown, grown + 100), std::vector<uint8_t>(100, 0x42));
  EXPECT_EQ(grown[300], 0);

  void* shrunk = alloc.ReallocNamed(grown, 0, 50, nullptr);  // in place
  EXPECT_EQ(shrunk, grown);
  EXPECT_EQ(nameOf(shrunk), "memGameCore");
  // The new name is 24 characters long, so the trailer grows to 33 bytes; 50 + 33 still fit into
  // one granule.
  void* renamed = alloc.ReallocNamed(shrunk, 0, 50, "UI_AnswerCheckWindowData");
  EXPECT_EQ(nameOf(renamed), "UI_AnswerCheckWindowData");
  void* same = alloc.ReallocNamed(renamed, 0, 0, nullptr);  // 0 bytes keeps what the caller had
  // The caller had 256 - 33 = 223 bytes, and adding the trailer again gives exactly one granule.
  // Counting the trailer twice would push the block into a second one.
  EXPECT_EQ(alloc.GetSize(same), kLibKeltG - 33);

  void* plain = alloc.Alloc(0, 10);
  // Without an old name and without a new one the block stays plain, and its size is the full 768
  // bytes.
  void* plainGrown = alloc.ReallocNamed(plain, 0, 700, nullptr);
  EXPECT_EQ(nameOf(plainGrown), "<plain>");
  EXPECT_EQ(alloc.GetSize(plainGrown), 3 * kLibKeltG);
  alloc.Free(wall);
}

TEST_F(LibKeltTest, PlainBlockInTheMemoryOfAFreedNamedOneIsNotNamed) {
  struct Case {
    const char* what;
    void* (*make)(CLibKeltNamed&);
  };
  const Case cases[] = {
      {"allocation", [](CLibKeltNamed& a) { return a.Alloc(0, 2 * kLibKeltG - 1); }},
      {"allocation from the top", [](CLibKeltNamed& a) { return a.AllocHigh(kLibKeltG); }},
      {"growth into the old place", [](CLibKeltNamed& a) { return a.Realloc(a.Alloc(0, 10), 0, 2 * kLibKeltG); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two named blocks at either end, so the plain block comes to end where one of the old names lies.
    void* low = alloc.AllocNamed(0, 2 * kLibKeltG - 40, "memGameCore");
    void* high = alloc.AllocNamedHigh(100, "memGameCore");
    alloc.Free(low);
    alloc.Free(high);
    void* plain = c.make(alloc);
    ASSERT_TRUE(plain == low || plain == high);
    EXPECT_EQ(nameOf(plain), "<plain>");
    // Equal sizes mean that no leftover trailer was subtracted.
    EXPECT_EQ(alloc.GetSize(plain), alloc.CLibKelt::GetSize(plain));
    alloc.Free(plain);
  }
  // Resizing a plain block keeps the caller's bytes, the last ones included.
  auto* p = static_cast<uint8_t*>(alloc.Alloc(0, kLibKeltG));
  std::memset(p, 0x5A, kLibKeltG);
  // 100 bytes still need one granule, so the block stays where it is. Clearing its tail to get rid
  // of an old name would be right for a new block but would destroy the caller's data here.
  ASSERT_EQ(alloc.Realloc(p, kKeltFixed, 100), p);
  EXPECT_EQ(std::vector<uint8_t>(p, p + kLibKeltG), std::vector<uint8_t>(kLibKeltG, 0x5A));
  alloc.Free(p);
}

TEST_F(LibKeltTest, FreeAndSizesRefuseWhatTheHeapDoesNotHold) {
  void* a = alloc.AllocNamed(0, 100, "a");
  void* b = alloc.Alloc(0, 100);
  EXPECT_EQ(alloc.Free(a), 0);
  // Free returns 0 on success and another value when it refuses, as it also does for a foreign
  // pointer and for null.
  EXPECT_NE(alloc.Free(a), 0);  // a pointer into a free block
  EXPECT_TRUE(log.contains("double free", qv::LogLevel::Warn));
  int local = 0;
  EXPECT_NE(alloc.Free(&local), 0);
  EXPECT_NE(alloc.Free(nullptr), 0);
  EXPECT_EQ(alloc.GetSize(&local), 0u);
  EXPECT_EQ(alloc.GetSize(b), kLibKeltG);
  // Sizes whose trailer or rounding would overflow are refused, not wrapped.
  EXPECT_EQ(alloc.AllocNamed(0, SIZE_MAX - 4, "x"), nullptr);
  EXPECT_EQ(alloc.Alloc(0, SIZE_MAX), nullptr);
  // The trailer for "x" takes 10 bytes, so the sum would wrap around to 5 and look like a tiny
  // request. A refused resize leaves the old block as it was.
  EXPECT_EQ(alloc.ReallocNamed(b, 0, SIZE_MAX - 4, "x"), nullptr);
  EXPECT_EQ(alloc.GetSize(b), kLibKeltG);
}

TEST_F(LibKeltTest, ChainServesWhatTheFirstHeapCannot) {
  Area smallArea(4 * 1024), nextArea(16 * 1024);
  CLibKelt first, second;
  ASSERT_GT(first.Create(kKeltModePointer, smallArea.data(), smallArea.bytes(), kLibKeltG, "first"), 0u);
  ASSERT_GT(second.Create(kKeltModePointer, nextArea.data(), nextArea.bytes(), kLibKeltG, "second"), 0u);
  ASSERT_TRUE(first.SetNext(&second));
  EXPECT_FALSE(first.SetNext(&alloc));    // one next allocator only
  EXPECT_FALSE(second.SetNext(&first));   // would loop

  const size_t firstBytes = keltGetDataSize(first.heap());
  void* inFirst = first.AllocNamed(0, 100, "one");
  void* big = first.AllocNamed(0, firstBytes, "big");  // cannot fit the first heap
  ASSERT_NE(big, nullptr);
  // The trailer for "big" needs 12 bytes more than firstBytes, which costs a whole extra granule.
  // A plain CLibKelt counts the trailer in GetSize, and the query on the first allocator finds the
  // block in the second heap.
  EXPECT_EQ(keltGetBlockSize(second.heap(), big), firstBytes + kLibKeltG);
  EXPECT_EQ(first.GetSize(big), firstBytes + kLibKeltG);

  // Growing beyond the first heap moves the block into the next one, contents and all.
  std::memset(inFirst, 0x21, 100);
  // The name moves along with the contents, and the old place in the first heap is given back, as
  // its free byte count shows below.
  auto* moved = static_cast<uint8_t*>(first.ReallocNamed(inFirst, 0, 2 * firstBytes, nullptr));
  ASSERT_NE(moved, nullptr);
  EXPECT_NE(keltGetBlockSize(second.heap(), moved), 0u);
  EXPECT_EQ(moved[99], 0x21);
  KeltNameTrailer t;
  EXPECT_TRUE(first.ReadTrailer(moved, &t));
  EXPECT_STREQ(t.name, "one");
  EXPECT_EQ(keltGetFreeBytes(first.heap()), firstBytes);

  // Both blocks lie in the second heap, yet they can be freed through the first allocator, which
  // passes the call along the chain.
  EXPECT_EQ(first.Free(big), 0);
  EXPECT_EQ(first.Free(moved), 0);
  EXPECT_EQ(keltGetFreeBytes(second.heap()), keltGetDataSize(second.heap()));
}

TEST_F(LibKeltTest, CreateAttachAndDestroyFollowOwnership) {
  // An allocator that already has a heap refuses another one and keeps the first, as the calls
  // below rely on it.
  EXPECT_EQ(alloc.Create(kKeltModePointer, area.data(), area.bytes(), kLibKeltG, "again"), 0u);
  CLibKelt user;
  EXPECT_TRUE(user.Attach(alloc.heap()));
  EXPECT_FALSE(user.Attach(alloc.heap()));
  void* p = user.Alloc(0, 10);
  // Both allocators work on one heap, so each knows the blocks the other has made.
  EXPECT_EQ(alloc.GetSize(p), kLibKeltG);
  EXPECT_EQ(user.Destroy(), nullptr);  // not its heap to destroy
  EXPECT_TRUE(user.Detach());
  EXPECT_FALSE(user.Detach());
  EXPECT_EQ(user.Alloc(0, 10), nullptr);
  // Destroy hands back the memory that was given to Create. The block p is still allocated at this
  // point and does not prevent it.
  EXPECT_EQ(alloc.Destroy(), area.data());
  EXPECT_EQ(alloc.heap(), nullptr);
}

}  // namespace
