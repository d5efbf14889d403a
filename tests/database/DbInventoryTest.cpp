// Money, day and mission counters, guild points, fever gauge, shares and the inventory with its stack
// limits, new marks and shop purchases, on a live save image over a small item table.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbChara.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/trophy/Trophy.h"

namespace {

// Item ids of the table; 8 is a hole in the id index.
enum : int32_t {
  kInventoryPotion = 5,   // stack 99, price 10
  kFree = 6,     // stack 99, price 0
  kRare = 7,     // stack 3, price 50
  kHole = 8,
  // Unlike the hole, this item has a record, and its limit of 0 means that none can be held.
  kNoStack = 9,  // stack 0 in the table
};

// Ids passed to the plan opener, in call order. The opener captures nothing and therefore writes
// to this global, which SetUp empties.
std::vector<int32_t> gOpened;

// Runs each test on a new save image with five items, one player character and two missions. Tests
// often write the image directly to reach states that the functions would refuse or clamp.
class Inventory : public ::testing::Test {
 protected:
  // The core has to exist before its save image can be fetched, and the tables are filled and
  // finished before they are bound.
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    image_ = dbGetSaveImage();
    ASSERT_NE(image_, nullptr);
    auto item = [](int32_t id, int32_t stack, int32_t price) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbItem);
      d.set("id", id).set("stackMax", stack).set("price", price);
      return d;
    };
    load(kDbItem, {item(0, 0, 0), item(kInventoryPotion, 99, 10), item(kFree, 99, 0), item(kRare, 3, 50), item(kNoStack, 0, 5)});
    qvtools::DbRecordDraft hero = qvtools::dbDraft(kDbCharaPlayer);
    hero.set("flags", 4).set("charaId", 1);
    load(kDbCharaPlayer, {hero});
    // A new day clears the marks of missions with a record.
    load(kDbMission, {qvtools::dbDraft(kDbMission).set("id", 12), qvtools::dbDraft(kDbMission).set("id", 40)});
    set_.finish();
    dbTablesBind(&set_);
    gOpened.clear();
    dbSetPlanItemOpener([](int32_t id) { gOpened.push_back(id); });
  }
  // Unbinds the tables and destroys the core before the memory is released, and clears the opener
  // and hooks so that nothing carries over to the next test.
  void TearDown() override {
    dbSetPlanItemOpener(nullptr);
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetStateHooks({});
    mlMemory::Release();
  }

  // The bytes stay in tables_, which is declared before set_ and so outlives it, because the set
  // is given a pointer to them.
  void load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records) {
    tables_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }
  // Roster record `index` becomes character `id` with `itemId` in its first `copies` slots.
  stChara* equip(int32_t index, int32_t id, int32_t itemId, int32_t copies, bool away = false) {
    // Writes the roster record directly, so the equipment does not pass through the inventory and
    // may exceed an item's stack limit.
    stChara* c = dbGetRosterRecord(index);
    dbPutU32(c, dbchara::kFlags, kCharaPlayer | (away ? kCharaAway : 0u));
    dbPutU16(c, dbchara::kId, static_cast<uint16_t>(id));
    for (int32_t s = 0; s < copies; ++s) dbPutU32(c, dbchara::kEquip + 4u * s, static_cast<uint32_t>(itemId));
    return c;
  }

  qvtest::FakeDbFiles files_;
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
  uint8_t* image_ = nullptr;
};

TEST_F(Inventory, TheStackLimitCountsEquippedCopiesAndARemovalMovesTheLastEntryIntoItsPlace) {
  // The potion takes entry 0 and the rare item entry 1. The removal further down depends on this
  // order.
  ASSERT_TRUE(dbAddItem(kInventoryPotion, 95, true));
  ASSERT_TRUE(dbAddItem(kRare, 1, true));
  equip(0, 1, kInventoryPotion, 2);
  equip(1, 1, kInventoryPotion, 3, true);  // away: not counted
  EXPECT_EQ(dbCountEquipped(kInventoryPotion), 2);

  // The limit of 99 less 2 equipped copies leaves 97, so only 2 of the 10 are stored. The call
  // still succeeds, and the entry reports itself as capped.
  EXPECT_TRUE(dbAddItem(kInventoryPotion, 10, true));
  int32_t count = 0;
  bool isNew = false, capped = false;
  ASSERT_TRUE(dbGetInventoryEntry(kInventoryPotion, &count, &isNew, &capped));
  EXPECT_EQ(count, 97);
  EXPECT_TRUE(capped);
  EXPECT_TRUE(isNew) << "a new entry keeps its mark until it is viewed";
  EXPECT_EQ(gOpened, (std::vector<int32_t>{kInventoryPotion, kRare, kInventoryPotion})) << "every addition opens the item's plans";

  // Taking all 97 frees entry 0, and the rare item moves there from entry 1. Inventory order is
  // therefore not stable across removals.
  EXPECT_TRUE(dbAddItem(kInventoryPotion, -97, true));
  EXPECT_EQ(dbGetInventoryCount(), 1);
  EXPECT_EQ(dbGetInventoryIdAt(0), kRare);
  EXPECT_EQ(dbGetInventoryCountAt(0), 1);
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kInventory + 4), 0u) << "the freed last place is zeroed";
  EXPECT_FALSE(dbGetInventoryEntry(kInventoryPotion, &count, &isNew, &capped));
  // A failed lookup also resets the count, which still held 97 from the earlier call.
  EXPECT_EQ(count, 0);

  EXPECT_FALSE(dbAddItem(kInventoryPotion, -1, true)) << "removing an item not held creates nothing";
  EXPECT_EQ(dbGetInventoryCount(), 1);
  EXPECT_EQ(dbGetInventoryIdAt(1), 0) << "beyond the count";

  EXPECT_TRUE(dbClearItemNewMark(kRare));
  EXPECT_FALSE(dbGetInventoryNewAt(0));
  EXPECT_FALSE(dbIsItemNew(dbSearchItem(kRare)));
  EXPECT_TRUE(dbClearItemNewMark(kInventoryPotion)) << "a known item not held is still a success";
  EXPECT_FALSE(dbClearItemNewMark(kHole));
}

TEST_F(Inventory, BadIdsAndRecordsAreRefusedOrFallBackToTheDefaultLimit) {
  struct Case {
    int32_t id;
    int32_t amount;
    bool validRequired;
    bool ok;
    int32_t stored;
  } cases[] = {
      {0, 1, false, false, 0},
      {-3, 1, false, false, 0},
      {65536, 1, false, false, 0},
      {kHole, 1, true, false, 0},        // index hole: no record
      {kHole, 300, false, true, 255},    // without a record the limit is 255
      {70, 1, true, false, 0},           // unknown id
      {kNoStack, 1, true, false, 0},     // a stack limit of 0 holds nothing
      {kRare, 10, true, true, 3},
      {kRare, 0, true, false, 0},        // a new entry needs a positive amount
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.id << " amount " << c.amount);
    // Each case starts with an empty inventory, so the expected entry count is 1 or 0.
    dbClearSaveData();
    EXPECT_EQ(dbAddItem(c.id, c.amount, c.validRequired), c.ok);
    EXPECT_EQ(dbGetItemCount(c.id), c.stored);
    EXPECT_EQ(dbGetInventoryCount(), c.stored > 0 ? 1 : 0);
  }
}

TEST_F(Inventory, MoreCopiesEquippedThanTheLimitLeaveNothingInTheBag) {
  // Four equipped copies against a limit of 3 leave room for -1.
  equip(0, 1, kRare, 4);
  EXPECT_FALSE(dbAddItem(kRare, 1, true)) << "no room: nothing is created";
  EXPECT_EQ(dbGetInventoryCount(), 0);
  // Builds the entry by hand, since dbAddItem would refuse it: a 16-bit id, then the count in the
  // byte at offset 2.
  dbImageSetU16(image_, dbimg::kInventoryCount, 1);
  dbImageSetU16(image_, dbimg::kInventory, kRare);
  image_[dbimg::kInventory + 2] = 2;
  // Clamping to -1 removes the entry. Stored in a byte, -1 would have read as 255.
  EXPECT_TRUE(dbAddItem(kRare, 1, true));
  EXPECT_EQ(dbGetInventoryCount(), 0) << "a held entry over a negative limit is emptied, never stored as a wrapped count";
}

TEST_F(Inventory, AFullInventoryRefusesOnlyNewIds) {
  dbImageSetU16(image_, dbimg::kInventoryCount, 3000);
  for (int32_t i = 0; i < 3000; ++i) {
    // Entries are 4 bytes. The filler ids run from 1001 to 3999, so they collide with neither the
    // potion nor the rare item that is refused below.
    dbImageSetU16(image_, dbimg::kInventory + 4u * i, static_cast<uint16_t>(i == 0 ? kInventoryPotion : 1000 + i));
    image_[dbimg::kInventory + 4u * i + 2] = 1;
  }
  EXPECT_FALSE(dbAddItem(kRare, 1, true));
  // The full list does not matter for an id that already has an entry: 1 + 4 = 5.
  EXPECT_TRUE(dbAddItem(kInventoryPotion, 4, true));
  EXPECT_EQ(dbGetItemCount(kInventoryPotion), 5);
  EXPECT_EQ(dbGetInventoryCount(), 3000);
}

TEST_F(Inventory, BuyingChecksLimitPriceAndMoneyAndPays) {
  // Enough for two rare items at 50 but not three. Three would still fit the stack limit, so it is
  // the price of 150 that refuses them.
  dbAddMoney(120);
  EXPECT_TRUE(dbCanBuyItem(dbSearchItem(kRare), 2));
  EXPECT_FALSE(dbCanBuyItem(dbSearchItem(kRare), 3)) << "120 pays for two";
  EXPECT_FALSE(dbCanBuyItem(dbSearchItem(kFree), 1)) << "price 0 is never for sale";
  EXPECT_FALSE(dbCanBuyItem(nullptr, 1));
  ASSERT_TRUE(dbAddItem(kRare, 2, true));
  equip(0, 1, kRare, 1);
  // Money is made plentiful so that the next refusal can come from the limit alone: 2 held and 1
  // equipped reach 3.
  dbAddMoney(10000);
  EXPECT_FALSE(dbCanBuyItem(dbSearchItem(kRare), 1)) << "held plus equipped is at the limit";

  EXPECT_TRUE(dbBuyItem(dbSearchItem(kInventoryPotion), 4));
  EXPECT_EQ(dbGetItemCount(kInventoryPotion), 4);
  EXPECT_EQ(dbGetMoney(), 10120 - 40);
  // One purchase is counted although four pieces were bought, while both spending totals grow by 4
  // x 10.
  EXPECT_EQ(dbGetStat(DbStat::ShopPurchases), 1u);
  EXPECT_EQ(dbGetStat(DbStat::ShopSpent), 40u);
  EXPECT_EQ(dbGetStat(DbStat::MoneySpent), 40u);
}

TEST_F(Inventory, MoneyClampsAndItsTotalsSaturate) {
  // The totals take the full amount even where the money itself is clamped: spending 5 of 3 counts
  // 5, and earning 200,000,000 counts in full while money stops at 99,999,999. The magnitude of
  // INT32_MIN does not fit in 32 bits, so it has to be widened before the sign is turned.
  struct Case {
    int32_t start;
    int32_t amount;
    int32_t money;
    uint64_t earned;
    uint64_t spent;
  } cases[] = {
      {3, -5, 0, 0, 5},
      {0, 200000000, 99999999, 200000000, 0},
      {99999990, 5, 99999995, 5, 0},
      {7, 0, 7, 0, 0},
      {0, INT32_MIN, 0, 0, 2147483648u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " + " << c.amount);
    dbClearSaveData();
    // The start is written straight into the image, so it does not count as earned.
    dbImageSetI32(image_, dbimg::kMoney, c.start);
    dbAddMoney(c.amount);
    EXPECT_EQ(dbGetMoney(), c.money);
    EXPECT_EQ(dbGetStat(DbStat::MoneyEarned), c.earned);
    EXPECT_EQ(dbGetStat(DbStat::MoneySpent), c.spent);
    // The highest amount is updated only when money is added or taken. Adding 0 to 7 leaves it at
    // 0.
    EXPECT_EQ(dbGetStat(DbStat::MaxMoney), c.amount != 0 ? static_cast<uint64_t>(c.money) : 0u);
  }
  dbImageSetI32(image_, dbimg::kMoney, 50);
  // The preview is neither clamped nor stored, and its 64-bit result holds a sum that would
  // overflow 32 bits.
  EXPECT_EQ(dbPreviewMoney(INT32_MAX), 50 + static_cast<int64_t>(INT32_MAX));
  EXPECT_EQ(dbGetMoney(), 50);
}

TEST_F(Inventory, DayAndMissionCountersClampAndANewDayEndsTheActiveMission) {
  // The day already stands at its maximum, which shows that advancing still does its other work
  // when the number cannot rise.
  dbImageSetI32(image_, dbimg::kDay, 999999);
  dbAddMissionCount(5);
  dbImageSetI32(image_, dbimg::kActiveMission, 12);
  // Each mission has a 16-byte state, with its flags in the first word and its progress in the
  // second.
  const size_t active = dbimg::kMissionStates + 16u * 12;
  dbImageSetU32(image_, active, 0x7Fu);  // open, expired, achieved, reported, failed ...
  dbImageSetU32(image_, active + 4, 3);
  const size_t other = dbimg::kMissionStates + 16u * 40;
  dbImageSetU32(image_, other, 0x47u);
  dbImageSetU32(image_, other + 4, 2);

  dbAdvanceDay();
  EXPECT_EQ(dbGetDay(), 999999);
  EXPECT_EQ(dbGetMissionCount(), 5);
  EXPECT_EQ(dbGetMissionCountSinceDay(), 0);
  EXPECT_EQ(dbImageGetI32(image_, dbimg::kActiveMission), 0);
  // The active mission loses 0x10 as well as 0x04 and 0x40, so 0x7F becomes 0x2B. The other
  // mission loses just the last two, and 0x47 becomes 0x03.
  EXPECT_EQ(dbImageGetU32(image_, active), 0x7Fu & ~(0x10u | 0x04u | 0x40u));
  EXPECT_EQ(dbImageGetU32(image_, active + 4), 0u);
  EXPECT_EQ(dbImageGetU32(image_, other), 0x03u) << "expired and failed marks end with the day";
  EXPECT_EQ(dbImageGetU32(image_, other + 4), 2u) << "only the active mission loses its progress";

  dbAddMissionCount(-10);
  EXPECT_EQ(dbGetMissionCount(), 0);
  // The count since the day began has the same upper limit as the total.
  dbAddMissionCount(2000000);
  EXPECT_EQ(dbGetMissionCount(), 999999);
  EXPECT_EQ(dbGetMissionCountSinceDay(), 999999);
}

TEST_F(Inventory, GuildRankCountsTheMonsterLibraryAndReportsRanksGained) {
  // Three library entries: no drops seen (1), drop 0 seen (2), drops 0..2 seen (4).
  dbImageSetU32(image_, dbimg::kMonsterCount, 3);
  const uint16_t flags[3] = {0x1, 0x4, 0x1C};
  // Library entries are 8 bytes and start after the 4-byte count, with the flags at offset 2. An
  // entry is worth 1 point plus 1 for each drop seen, so these give 1 + 2 + 4 = 7.
  for (int32_t i = 0; i < 3; ++i) dbImageSetU16(image_, dbimg::kMonsterCount + 4 + 8u * i + 2, flags[i]);
  EXPECT_EQ(dbGetGuildPointsTotal(), 7);

  trophyCreate(160, 0);
  // A rank takes 100 points, and the library counts towards it: 193 + 7 = 200 is rank 2, up from
  // rank 0 with 7 points.
  EXPECT_EQ(dbAddGuildPoints(193), 2);
  EXPECT_EQ(dbGetGuildRank(), 2);
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 0);
  // 2,593 + 7 = 2,600 points make rank 26, so 24 ranks are gained at once and one trophy is
  // queued.
  EXPECT_EQ(dbAddGuildPoints(2400), 24);
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 1) << "rank 26 is above 24";
  trophyDestroy();
  // The stored points stop at 0. The library's 7 remain but do not reach rank 1, so all 26 ranks
  // are lost.
  EXPECT_EQ(dbAddGuildPoints(-100000), -26);
  EXPECT_EQ(dbGetGuildPoints(), 0);
  EXPECT_EQ(dbAddGuildPoints(200000000), 1000000) << "99,999,999 points and the library's 7";
  EXPECT_EQ(dbGetGuildPoints(), 99999999);
}

TEST_F(Inventory, TheFeverGaugeNeverReadsAboveItsMaximum) {
  dbImageSetU16(image_, dbimg::kFeverGauge, 6000);
  EXPECT_EQ(dbGetFeverGauge(), 5000);
  EXPECT_EQ(dbImageGetU16(image_, dbimg::kFeverGauge), 5000u) << "written back";
  dbImageSetU16(image_, dbimg::kFeverGauge, 60000);
  // Starting from the stored 60000 the gauge would still be above its maximum after the
  // subtraction. Clamping first gives 5000 - 1000 = 4000.
  dbAddFeverGauge(-1000);
  EXPECT_EQ(dbGetFeverGauge(), 4000) << "a stored excess counts as the maximum before adding";
  dbAddFeverGauge(-5000);
  EXPECT_EQ(dbGetFeverGauge(), 0);
  dbAddFeverGauge(1250);
  EXPECT_FLOAT_EQ(dbGetFeverGaugeRate(), 0.25f);
  dbSetFeverActive(0x100);
  EXPECT_FALSE(dbIsFeverActive()) << "only the low byte is kept";
  dbSetFeverActive(1);
  EXPECT_TRUE(dbIsFeverActive());
}

TEST_F(Inventory, SharesNormaliseToOneHundredAndTransfersStayInRange) {
  // Share 0 absorbs the difference to 100. Five times 30 is 50 too many: share 0 gives up its 30
  // and share 1 the remaining 20. Five times 10 is 50 short, and share 0 receives it all.
  struct Case {
    int32_t in[5];
    int32_t out[5];
  } cases[] = {
      {{30, 30, 30, 30, 30}, {0, 10, 30, 30, 30}},
      {{10, 10, 10, 10, 10}, {60, 10, 10, 10, 10}},
      {{0, 0, 0, 0, 0}, {100, 0, 0, 0, 0}},
      {{95, 90, 0, 0, 0}, {10, 90, 0, 0, 0}},
      {{-20, 0, 0, 0, 0}, {100, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in[0] << "," << c.in[1] << "," << c.in[2]);
    EXPECT_TRUE(dbSetShares(c.in[0], c.in[1], c.in[2], c.in[3], c.in[4]));
    int32_t s[5] = {};
    EXPECT_TRUE(dbGetShares(&s[0], &s[1], &s[2], &s[3], &s[4]));
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(s[i], c.out[i]) << "share " << i;
  }
  dbSetShares(60, 10, 10, 10, 10);
  // Equal indices, an index past the last share and an amount of 0 after truncation are each
  // refused.
  EXPECT_FALSE(dbTransferShare(1, 1, 5));
  EXPECT_FALSE(dbTransferShare(5, 0, 5));
  EXPECT_FALSE(dbTransferShare(1, 0, 256)) << "the amount's low byte is 0";
  // The first index receives and the second gives. Share 0 has 60, so 60 of the requested 200 move
  // to share 1.
  EXPECT_TRUE(dbTransferShare(1, 0, 200));
  EXPECT_EQ(dbGetShare(0), 0);
  EXPECT_EQ(dbGetShare(1), 70);
  EXPECT_TRUE(dbTransferShare(0, 2, 3));
  float f[5] = {};
  dbGetShareFractions(&f[0], &f[1], &f[2], &f[3], &f[4]);
  EXPECT_FLOAT_EQ(f[0], 0.03f);
  EXPECT_FLOAT_EQ(f[2], 0.07f);
  EXPECT_EQ(dbGetShare(5), 0);
}

TEST_F(Inventory, TheLifecycleReachesTheInventoryThroughItsStateOps) {
  // The operation is installed while the fixture registers its hooks, so other state code can add
  // items without calling the inventory directly.
  ASSERT_NE(dbStateOps().addItem, nullptr);
  EXPECT_TRUE(dbStateOps().addItem(kInventoryPotion, 3, true));
  EXPECT_EQ(dbGetItemCount(kInventoryPotion), 3);
}

}  // namespace
