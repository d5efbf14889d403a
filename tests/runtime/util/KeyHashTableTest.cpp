/*
 * Checks a hash table that copies fixed-size items into a prime number of slots. A key's home slot
 * is the key modulo the capacity, and a collision moves on to the next slot. A removed slot stays
 * marked as deleted, so searches continue past it while inserts may take it. The tests choose
 * small capacities and colliding keys so that each item's slot can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "runtime/util/KeyHashTable.h"

namespace {

struct Item {
  uint32_t a;
  uint16_t b;
  uint8_t pad[2];
};

// The second field is derived from the first, so a test can tell that the whole item was copied.
Item item(uint32_t a) { return Item{a, static_cast<uint16_t>(a * 3), {}}; }

// A missing item reads as 0xDEAD, which makes a failed lookup a mismatch instead of a crash.
uint32_t valueAt(const void* p) { return p ? static_cast<const Item*>(p)->a : 0xDEADu; }

TEST(KeyHashTableTest, CapacityIsTheNextPrime) {
  const struct {
    uint32_t asked, slots;
  } cases[] = {{0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 5}, {24, 29}, {100, 101}, {7919, 7919}};
  for (const auto& c : cases) {
    KeyHashTable t;
    ASSERT_EQ(t.Create(sizeof(Item), c.asked), 0);
    EXPECT_EQ(t.GetCapacity(), c.slots) << "capacity " << c.asked;
    for (uint32_t i = 0; i < t.GetCapacity(); ++i) {
      EXPECT_FALSE(t.IsUsedAt(static_cast<int32_t>(i)));
      EXPECT_EQ(t.GetKeyAt(static_cast<int32_t>(i)), 0u);
    }
  }
}

TEST(KeyHashTableTest, CollidingKeysProbeAndDeletedSlotsAreReused) {
  KeyHashTable t;
  ASSERT_EQ(t.Create(sizeof(Item), 5), 0);
  // 1, 6 and 11 share home slot 1 and land in slots 1, 2, 3.
  for (uint32_t k : {1u, 6u, 11u}) {
    Item it = item(k);
    ASSERT_EQ(t.Insert(k, &it), 0);
  }
  EXPECT_EQ(t.GetCount(), 3u);
  EXPECT_EQ(t.GetKeyAt(2), 6u);
  for (uint32_t k : {1u, 6u, 11u}) EXPECT_EQ(valueAt(t.Find(k)), k);
  // 16 % 5 is 1, so the search passes slots 1, 2 and 3 and stops at slot 4, which is still free.
  EXPECT_EQ(t.Find(16), nullptr);

  EXPECT_EQ(t.Remove(6), 1);
  EXPECT_EQ(t.Remove(6), -1);
  EXPECT_EQ(t.Find(6), nullptr);
  EXPECT_EQ(valueAt(t.Find(11)), 11u) << "probing must pass the deleted slot";
  EXPECT_EQ(t.GetCount(), 2u);

  Item it16 = item(16);
  EXPECT_EQ(t.Insert(16, &it16), 0);
  EXPECT_EQ(t.GetKeyAt(2), 16u) << "the deleted slot is taken by the next insert that probes it";
  EXPECT_EQ(valueAt(t.Find(16)), 16u);

  // A key stored behind a deleted slot is not seen by Insert: it goes in a second time.
  EXPECT_EQ(t.Remove(1), 1);
  Item again = item(111);
  // Home slot 1 has just been deleted and is taken at once, before the search reaches the first 11
  // in slot 3.
  EXPECT_EQ(t.Insert(11, &again), 0);
  EXPECT_EQ(t.GetKeyAt(1), 11u);
}

TEST(KeyHashTableTest, PresentKeyAndFullTable) {
  KeyHashTable t;
  ASSERT_EQ(t.Create(sizeof(Item), 2), 0);
  Item first = item(10), second = item(20), other = item(99);
  ASSERT_EQ(t.Insert(4, &first), 0);
  // 1 means the key is already present; the stored item is kept and the new one dropped.
  EXPECT_EQ(t.Insert(4, &other), 1);
  EXPECT_EQ(valueAt(t.Find(4)), 10u);
  EXPECT_EQ(static_cast<Item*>(t.Find(4))->b, 30u);

  ASSERT_EQ(t.Insert(7, &second), 0);
  EXPECT_EQ(t.Insert(9, &other), -1);
  EXPECT_EQ(t.Find(9), nullptr) << "a full table has no free slot to stop at";
  EXPECT_EQ(t.Remove(9), -1);
  EXPECT_EQ(t.GetCount(), 2u);
}

TEST(KeyHashTableTest, SlotAccessByIndex) {
  KeyHashTable t;
  ASSERT_EQ(t.Create(sizeof(Item), 7), 0);
  for (uint32_t k : {5u, 2u, 9u}) {  // 9 % 7 == 2 collides with 2 and goes to slot 3
    Item it = item(k);
    ASSERT_EQ(t.Insert(k, &it), 0);
  }
  // GetNth counts only used slots, in slot order: 2, 3 and 5 hold the keys 2, 9 and 5. GetAt takes
  // the slot number itself.
  EXPECT_EQ(valueAt(t.GetNth(0)), 2u);
  EXPECT_EQ(valueAt(t.GetNth(1)), 9u);
  EXPECT_EQ(valueAt(t.GetNth(2)), 5u);
  EXPECT_EQ(t.GetNth(3), nullptr);
  EXPECT_EQ(valueAt(t.GetAt(3)), 9u);
  EXPECT_EQ(t.GetAt(0), nullptr);

  for (int32_t bad : {-1, 7, 1000}) {
    EXPECT_EQ(t.GetAt(bad), nullptr);
    EXPECT_EQ(t.GetKeyAt(bad), 0u);
    EXPECT_FALSE(t.IsUsedAt(bad));
    EXPECT_EQ(t.RemoveAt(bad), -1);
  }

  EXPECT_EQ(t.RemoveAt(2), 1);
  EXPECT_FALSE(t.IsUsedAt(2));
  // Key 9 has home slot 2, so the search must go on past the slot just deleted.
  EXPECT_EQ(valueAt(t.Find(9)), 9u);
  EXPECT_EQ(t.GetCount(), 2u);
  EXPECT_EQ(t.RemoveAt(0), 1);  // a free slot: marked deleted, nothing counted off
  EXPECT_EQ(t.RemoveAt(2), 1);  // already deleted
  EXPECT_EQ(t.GetCount(), 2u);
}

TEST(KeyHashTableTest, UncreatedOrFreedTableRefusesEverything) {
  KeyHashTable t;
  Item it = item(1);
  EXPECT_EQ(t.Insert(1, &it), -1);
  EXPECT_EQ(t.Find(1), nullptr);
  EXPECT_EQ(t.Remove(1), -1);
  EXPECT_EQ(t.GetNth(0), nullptr);

  ASSERT_EQ(t.Create(sizeof(Item), 3), 0);
  ASSERT_EQ(t.Insert(1, &it), 0);
  t.Free();
  EXPECT_EQ(t.GetCapacity(), 0u);
  EXPECT_EQ(t.Find(1), nullptr);
  EXPECT_EQ(t.Insert(1, &it), -1);

  EXPECT_EQ(t.Create(0xFFFFFFF0u, 1000), -1) << "a size that cannot be allocated";
}

}  // namespace
