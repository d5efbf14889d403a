/*
 * Runs CLibDolfAm, a registry that allocates blocks through a CLibKelt allocator and keeps them in
 * a table by name and key, against real heaps built in test memory. The fixture builds one
 * pointer-mode heap per test, and each test puts its own registry on it, registers blocks and then
 * compares the registry's answers with what the heap itself reports. The registry's table is a
 * block in that same heap, so it shows up in heap walks and in the free byte counts. The last test
 * repeats the idea on a handle-mode heap, where blocks may move and have to be locked before use.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "HeapTestSupport.h"
#include "LogCapture.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/LibKelt.h"

namespace {

using heaptest::Area;

// Heap blocks come in multiples of this size. Figures below such as 1022 entries depend on it:
// 8,192 bytes are 32 granules.
constexpr size_t kLibDolfG = 256;

struct LibDolfTest : ::testing::Test {
  // Declared before the allocator so that it is destroyed after it: the heap lives inside this
  // memory.
  Area area{512 * 1024};
  CLibKeltNamed alloc;
  qvtest::LogCapture log;

  void SetUp() override {
    ASSERT_GT(alloc.Create(kKeltModePointer, area.data(), area.bytes(), kLibDolfG, "memInterface"), 0u);
  }
  // The heap reports size 0 for a block it does not hold. An address that has been handed out
  // again counts as allocated, so check a freed block before allocating anything else.
  bool allocated(void* block) { return keltGetBlockSize(alloc.heap(), block) != 0; }
};

TEST_F(LibDolfTest, TableHoldsWhatItsRoundedBlockFitsBeforeGrowing) {
  // Also over a plain allocator, whose size query counts the name trailer: the entries must not run
  // into the table's own trailer.
  Area plainArea(512 * 1024);
  CLibKelt plain;
  ASSERT_GT(plain.Create(kKeltModePointer, plainArea.data(), plainArea.bytes(), kLibDolfG, "plain"), 0u);
  for (CLibKelt* a : {static_cast<CLibKelt*>(&alloc), &plain}) {
    CLibDolfAm reg;
    // With 8 bytes an entry and a 16-byte trailer for "libDolf", 1000 entries need 8,016 bytes.
    // The rounded block leaves 8,192 - 16 = 8,176 bytes, which is room for 1022 entries.
    ASSERT_EQ(reg.Init(a, CLibDolfAm::kAnyNames, 1000), 1022u);  // 8,016 bytes round up to 8,192
    std::vector<void*> blocks;
    for (uint32_t i = 0; i < 1022; ++i) blocks.push_back(reg.Register("obj", i, kKeltFixed, 16));
    EXPECT_EQ(reg.capacity(), 1022u);
    uint32_t pos = 0;
    const char* firstName = nullptr;
    // Position 0 starts a walk, and a returned 0 marks its end. The table was allocated before the
    // objects and comes first.
    pos = a->WalkNamed(pos, nullptr, nullptr, nullptr, &firstName);
    EXPECT_STREQ(firstName, "libDolf");
    while (pos) pos = a->WalkNamed(pos, nullptr, nullptr, nullptr, nullptr);

    // Entry 1023 is the first that does not fit, so the table has to grow here, and the lookups
    // below must still find the blocks registered before that.
    blocks.push_back(reg.Register("obj", 1022, kKeltFixed, 16));
    ASSERT_NE(blocks.back(), nullptr);
    EXPECT_GT(reg.capacity(), 1022u);
    EXPECT_EQ(reg.count(), 1023u);
    for (uint32_t i = 0; i < blocks.size(); i += 100) EXPECT_EQ(reg.FindByKey(i), blocks[i]) << i;
    EXPECT_EQ(reg.FindByKey(1022), blocks.back());
  }
}

TEST_F(LibDolfTest, ModesDecideWhichDuplicatesAreRefused) {
  struct Reg {
    const char* name;
    uint32_t key;
    bool accepted;
  };
  struct Case {
    int mode;
    std::vector<Reg> regs;
  };
  // "ab" is accepted beside "a" because whole names are compared, not prefixes. Under
  // kUniqueNamesPerKey a name may come back as long as its key differs.
  const Case cases[] = {
      {CLibDolfAm::kAnyNames, {{"a", 1, true}, {"a", 1, true}, {"b", 1, true}}},
      {CLibDolfAm::kUniqueNames, {{"a", 1, true}, {"a", 2, false}, {"ab", 2, true}}},
      {CLibDolfAm::kUniqueNamesPerKey, {{"a", 1, true}, {"a", 1, false}, {"a", 2, true}}},
  };
  for (const Case& c : cases) {
    CLibDolfAm reg;
    ASSERT_GT(reg.Init(&alloc, c.mode, 4), 0u);
    for (const Reg& r : c.regs)
      EXPECT_EQ(reg.Register(r.name, r.key, 0, 32) != nullptr, r.accepted)
          << c.mode << " " << r.name << r.key;
  }
  CLibDolfAm reg;
  reg.Init(&alloc, CLibDolfAm::kAnyNames, 4);
  void* first = reg.Register("same", 1, 0, 8);
  void* second = reg.Register("same", 2, 0, 8);
  // With two entries of the same name, which one is returned is left open; adding the key settles
  // it.
  void* found = reg.FindByName("same");
  EXPECT_TRUE(found == first || found == second);
  EXPECT_EQ(reg.FindByNameAndKey("same", 2), second);
  // A lookup needs the exact name: a shorter prefix and a different letter case both miss.
  EXPECT_EQ(reg.FindByName("sam"), nullptr);
  EXPECT_EQ(reg.FindByName("samE"), nullptr);
}

TEST_F(LibDolfTest, FreeMovesTheLastEntryIntoTheGap) {
  CLibDolfAm reg;
  reg.Init(&alloc, CLibDolfAm::kAnyNames, 8);
  void* b0 = reg.Register("b0", 1, 0, 8);
  reg.Register("b1", 1, 0, 8);
  void* b2 = reg.Register("b2", 1, 0, 8);
  // The slot address is kept to show later which entry sits there. A lookup that finds an entry is
  // paired with ReleaseEntry; the one that returns null further down is not.
  DolfEntry* firstSlot = reg.FindEntry(b0);
  ASSERT_NE(firstSlot, nullptr);
  reg.ReleaseEntry();

  reg.Free(b0);
  EXPECT_FALSE(allocated(b0));
  EXPECT_EQ(reg.count(), 2u);
  // The entries were b0, b1, b2. Removing b0 puts b2, the last one, into slot 0, so entry order is
  // not kept and an entry pointer may describe another block after a Free.
  EXPECT_EQ(reg.FindEntry(b2), firstSlot);
  reg.ReleaseEntry();
  EXPECT_EQ(reg.FindEntry(b0), nullptr);

  // It shares the name "b1" with a registered block but was not registered itself. Free goes by
  // the pointer, so it leaves this block alone.
  void* outsider = alloc.AllocNamed(0, 8, "b1");
  reg.Free(outsider);
  EXPECT_TRUE(allocated(outsider));

  DolfEntryInfo popped;
  // Popping drops the entry and hands the block over to the caller, who now has to free it.
  ASSERT_TRUE(reg.PopEntry(&popped));
  EXPECT_EQ(reg.count(), 1u);
  EXPECT_TRUE(allocated(popped.block));  // popped, not freed
}

TEST_F(LibDolfTest, GroupsAreFreedByKey) {
  CLibDolfAm reg;
  reg.Init(&alloc, CLibDolfAm::kAnyNames, 4);
  std::vector<void*> group, others;
  for (int i = 0; i < 8; ++i) {
    // The keys run 9, 7, 7, 9, 7, 7, 9, 7. The last entry belongs to the dropped group too, so a
    // removal that fills the gap from the end, as Free does, must also look at the entry it moved
    // in.
    void* b = reg.Register(i % 3 == 0 ? "keep" : "drop", i % 3 == 0 ? 9 : 7, 0, 40);
    (i % 3 == 0 ? others : group).push_back(b);
  }
  const size_t freeBefore = keltGetFreeBytes(alloc.heap());
  // An unknown key is no error and changes nothing.
  reg.UnregisterByKey(42);
  EXPECT_EQ(reg.count(), 8u);
  EXPECT_EQ(keltGetFreeBytes(alloc.heap()), freeBefore);

  reg.UnregisterByKey(7);
  EXPECT_EQ(reg.count(), others.size());
  for (void* b : group) EXPECT_FALSE(allocated(b));
  for (void* b : others) EXPECT_TRUE(allocated(b));
  EXPECT_EQ(reg.FindByKey(7), nullptr);
  EXPECT_NE(reg.FindByKey(9), nullptr);
}

TEST_F(LibDolfTest, FreeByNameFollowsTheMode) {
  struct Case {
    int mode;
    bool byKey;
    size_t remaining;
  };
  // Registrations x/1, x/2, y/1 (and x/1 again where the mode allows).
  const Case cases[] = {
      {CLibDolfAm::kAnyNames, false, 1},          {CLibDolfAm::kAnyNames, true, 2},
      {CLibDolfAm::kUniqueNamesPerKey, false, 1}, {CLibDolfAm::kUniqueNamesPerKey, true, 2},
      {CLibDolfAm::kUniqueNames, false, 1},       {CLibDolfAm::kUniqueNames, true, 1},
  };
  for (const Case& c : cases) {
    CLibDolfAm reg;
    reg.Init(&alloc, c.mode, 4);
    reg.Register("x", 1, 0, 8);
    reg.Register("x", 2, 0, 8);
    reg.Register("y", 1, 0, 8);
    // Under kAnyNames this makes four entries: by name three x go and one entry stays, by name and
    // key two x/1 go and two stay. kUniqueNamesPerKey refuses this call and holds three.
    // kUniqueNames has already refused x/2 and holds two, so either way of freeing leaves just y.
    reg.Register("x", 1, 0, 8);
    if (c.byKey)
      reg.FreeByNameAndKey("x", 1);
    else
      reg.FreeByName("x");
    EXPECT_EQ(reg.count(), c.remaining) << c.mode << " " << c.byKey;
    EXPECT_NE(reg.FindByName("y"), nullptr);
  }
}

TEST_F(LibDolfTest, DestructionFreesEveryBlockAndTheTable) {
  const size_t all = keltGetDataSize(alloc.heap());
  {
    CLibDolfAm reg;
    reg.Init(&alloc, CLibDolfAm::kAnyNames, 2);
    for (int i = 0; i < 10; ++i) reg.Register("leak?", i, 0, 300);  // grows the table on the way
    EXPECT_LT(keltGetFreeBytes(alloc.heap()), all);
  }
  // The heap was empty before the registry came, so a full match means that the table's block went
  // back along with the registered ones.
  EXPECT_EQ(keltGetFreeBytes(alloc.heap()), all);
}

TEST_F(LibDolfTest, WalkDescribesNamedAndRegisteredBlocks) {
  CLibDolfAm reg;
  reg.Init(&alloc, CLibDolfAm::kAnyNames, 4);
  void* registered = reg.Register("ISM2RUNTIME[hero]", 77, 0, 64);
  void* loose = alloc.AllocNamed(0, 64, "loose");
  ASSERT_TRUE(registered && loose);
  // The free rest of the heap counts as a block here, as it does in the walk below.
  EXPECT_EQ(reg.CountHeapBlocks(), 4u);  // table, two blocks, free rest

  struct Seen {
    void* address;
    bool named, registered;
    uint32_t key;
    std::string name;
  };
  std::vector<Seen> seen;
  uint32_t pos = 0;
  do {
    char buffer[32] = {};
    DolfWalkInfo info;
    // The caller supplies the buffer for the name. It is zeroed on each round, so a block without
    // a name yields an empty string.
    info.nameBuffer = buffer;
    info.nameBufferSize = sizeof(buffer);
    int kind;
    pos = reg.WalkInfo(pos, &kind, nullptr, nullptr, &info);
    seen.push_back({info.address, info.named, info.registered, info.key, buffer});
  } while (pos != 0);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].name, "libDolf");
  // The table has a name like other blocks but no entry in itself.
  EXPECT_FALSE(seen[0].registered);
  EXPECT_EQ(seen[1].address, registered);
  EXPECT_TRUE(seen[1].named && seen[1].registered);
  EXPECT_EQ(seen[1].key, 77u);
  EXPECT_EQ(seen[1].name, "ISM2RUNTIME[hero]");
  EXPECT_TRUE(seen[2].named);
  EXPECT_FALSE(seen[2].registered);
  EXPECT_FALSE(seen[3].named);

  char tiny[4] = {};
  DolfWalkInfo info;
  // "ISM2RUNTIME[hero]" needs 18 bytes with its terminator and "libDolf" needs 8, so neither fits
  // into 4. A name that is too long is left out whole, not cut short.
  info.nameBuffer = tiny;
  info.nameBufferSize = sizeof(tiny);
  pos = reg.WalkInfo(0, nullptr, nullptr, nullptr, &info);
  pos = reg.WalkInfo(pos, nullptr, nullptr, nullptr, &info);
  while (pos) pos = reg.WalkInfo(pos, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(tiny[0], 0);  // name does not fit: not copied
}

TEST(LibDolfHandleHeapTest, RegisteredBlocksSurviveCompaction) {
  Area area(64 * 1024);
  CLibKeltNamed alloc;
  ASSERT_GT(alloc.Create(kKeltModeHandle, area.data(), area.bytes(), 64, "handles"), 0u);
  CLibDolfAm reg;
  ASSERT_GT(reg.Init(&alloc, CLibDolfAm::kAnyNames, 4), 0u);
  std::vector<void*> blocks;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "obj" + std::to_string(i);
    blocks.push_back(reg.Register(name.c_str(), i % 2, kKeltMovable, 50 + 40 * i));
    ASSERT_NE(blocks.back(), nullptr);
    // On a handle heap Register returns a handle, so the address has to come from Lock. Each block
    // gets its own letter, which would expose contents mixed up by a later move.
    std::memset(alloc.Lock(blocks.back()), 'A' + i, 50 + 40 * i);
    alloc.Unlock(blocks.back());
  }
  // Frees the blocks with even numbers, which leaves holes between the odd ones for the compaction
  // to close.
  reg.UnregisterByKey(0);
  const size_t freeBefore = keltGetFreeBytes(alloc.heap());
  keltCompact(alloc.heap());
  EXPECT_EQ(heaptest::freeBlockCount(alloc.heap()), 1u);
  EXPECT_EQ(keltGetFreeBytes(alloc.heap()), freeBefore);
  for (int i = 1; i < 12; i += 2) {
    const std::string name = "obj" + std::to_string(i);
    void* h = reg.FindByName(name.c_str());
    // Compaction may change a block's address but not its handle, so the registry's entries stay
    // valid without an update.
    ASSERT_EQ(h, blocks[i]) << name;
    auto* p = static_cast<uint8_t*>(alloc.Lock(h));
    EXPECT_EQ(std::vector<uint8_t>(p, p + 50 + 40 * i), std::vector<uint8_t>(50 + 40 * i, 'A' + i)) << name;
    alloc.Unlock(h);
  }
  EXPECT_EQ(reg.FindByKey(0), nullptr);
  EXPECT_NE(reg.Register("late", 3, kKeltMovable, 100), nullptr);
}

}  // namespace
