// Dungeon states on a live save image over a small dungeon table: creation by query, the 60-state
// limit, flags and bit sets, links, modifiers and the dungeon-entry record.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "FakeRandom.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/trophy/Trophy.h"
#include "runtime/util/CrtRandom.h"

namespace {

using qvtools::DbRecordDraft;
using qvtools::dbDraft;

constexpr int32_t kPotion = 5;
constexpr int32_t kFirstFiller = 100;  // dungeons 100..160 exist only to fill the state list

// The map key holds key and key2 only; firstRule checks the kind separately.
std::map<std::pair<int32_t, int32_t>, int32_t> gRules;  // (kind, key, key2) -> first result kind
int32_t firstRule(int32_t kind, int32_t key, int32_t key2) {
  (void)kind;
  auto it = gRules.find({key, key2});
  return kind == (key2 == 0 ? 5 : 6) && it != gRules.end() ? it->second : 0;
}

// Runs dungeon functions on a real save image. The states live in that image and are made on
// demand, so the order of queries inside a test decides which states exist and in what order they
// are listed. The links, areas and plans loaded here are shaped for particular tests.
class Dungeons : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    // Direct address of the save image, used to set bytes the tests have no function for, such as
    // plan states. It is usable only until dbCoreDestroy.
    image_ = dbGetSaveImage();
    ASSERT_NE(image_, nullptr);

    auto dungeon = [](int32_t id, int32_t area, std::vector<int32_t> links) {
      DbRecordDraft d = dbDraft(kDbDungeon);
      d.set("id", id).set("area", area);
      for (uint32_t i = 0; i < links.size(); ++i) d.set("link", links[i], i);
      return d;
    };
    // Dungeon 1 links to 2, and 2 links back to 1 and to itself. Dungeons 4, 5 and 6 form a ring.
    // These shapes make a search by links end by itself or run forever. Dungeon 2 has area 0 for
    // the area rule.
    std::vector<DbRecordDraft> dungeons = {dungeon(0, 0, {}),      dungeon(1, 3, {2}), dungeon(2, 0, {1, 2}),
                                           dungeon(3, 3, {}),       dungeon(4, 1, {5}), dungeon(5, 1, {6}),
                                           dungeon(6, 1, {4}),      dungeon(28, 1, {}), dungeon(38, 1, {}),
                                           dungeon(66, 1, {})};
    // A reference into the vector, so its edits must be finished before the filler loop below,
    // where push_back may move the elements.
    DbRecordDraft& entered = dungeons[3];
    // Three kinds of box: object 7 has a treasure record, 8 is flagged as opened by the entry
    // test, and 999 has no record.
    entered.set("treasureObject", 7, 0).set("treasureObject", 8, 1).set("treasureObject", 999, 2);
    // Slot 1 has a monster without the flag, slot 4 has both, and slot 6 has the flag without a
    // monster. This separates marking groups by flag from filling them by monster.
    entered.set("enc0Monster", 50, 1).set("enc0Monster", 51, 4).set("enc0Flags", 1, 4).set("enc0Flags", 1, 6);
    // Gives 61 ids, one more than the 60 states the list can hold.
    for (int32_t id = kFirstFiller; id <= kFirstFiller + 60; ++id) dungeons.push_back(dungeon(id, 2, {}));
    load(kDbDungeon, dungeons);

    DbRecordDraft potion = dbDraft(kDbItem);
    potion.set("id", kPotion).set("stackMax", 99);
    load(kDbItem, {dbDraft(kDbItem), potion});
    DbRecordDraft chest = dbDraft(kDbTreasure);
    // A chance of 100 with equal minimum and maximum makes the drop two potions.
    chest.set("key", 7).set("dropItem", kPotion, 0).set("dropChance", 100, 0).set("dropMin", 2, 0).set("dropMax", 2, 0);
    load(kDbTreasure, {dbDraft(kDbTreasure), chest});
    auto plan = [](int32_t id, int32_t kind, std::vector<int32_t> targets) {
      DbRecordDraft p = dbDraft(kDbPlan);
      p.set("id", id).set("kind", kind);
      for (uint32_t i = 0; i < targets.size(); ++i) p.set("target", targets[i], i);
      return p;
    };
    // Plan 4 names dungeon 3 behind a zero target, and plan 5 names it in its fourth target, so a
    // search that stops at a zero or checks only the first target would miss it.
    load(kDbPlan, {plan(0, 0, {}), plan(4, 31, {0, 3}), plan(5, 32, {9, 0, 0, 3}), plan(6, 31, {4})});
    set_.finish();
    dbTablesBind(&set_);
    gRules.clear();
  }
  // Detaches the hooks and tables before the core is destroyed, lets the fake files finish once it
  // is gone, and releases memory last, because what came before was set up on it.
  void TearDown() override {
    dbSetDungeonHooks({});
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetStateHooks({});
    mlMemory::Release();
  }

  // The written bytes are kept in tables_ until the fixture ends, and growth of the outer vector
  // leaves their buffers in place.
  void load(int32_t table, const std::vector<DbRecordDraft>& records) {
    tables_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }
  static const stDungeon* d(int32_t id) { return dbSearchDungeon(id); }
  // Creates filler states until the list holds n in total, counting states a test has made before.
  // With dungeon 3 already present and n at 60 it adds 59. A failed assertion returns from here,
  // which also ends the loop if no more states can be made.
  void fillStates(int32_t n) {
    for (int32_t id = kFirstFiller; dbGetDungeonStateCount() < n; ++id) ASSERT_NE(dbGetDungeonState(id), nullptr);
  }

  // Being a member, it exists before SetUp starts the core and outlives the core's destruction in
  // TearDown.
  qvtest::FakeDbFiles files_;
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
  uint8_t* image_ = nullptr;
};

TEST_F(Dungeons, TheFirstQueryCreatesAStateWithIdAndAreaOnly) {
  // Asking whether a dungeon is open is enough to append its state, which the count on the next
  // line confirms.
  EXPECT_FALSE(dbIsDungeonOpen(d(3)));
  ASSERT_EQ(dbGetDungeonStateCount(), 1);
  const DungeonState* s = dbGetDungeonStateAt(0);
  EXPECT_EQ(dbDungeonStateGetId(s), 3);
  EXPECT_EQ(dbImageGetU16(s->raw, dbdungeon::kArea), 3);
  // The flags, id and area are three 16-bit words, so the part that must still be zero starts at
  // byte 6.
  std::vector<uint8_t> rest(s->raw + 6, s->raw + sizeof s->raw);
  EXPECT_EQ(rest, std::vector<uint8_t>(rest.size(), 0)) << "nothing but the flags, id and area words";
  EXPECT_EQ(dbGetDungeonState(3), s) << "found again, not appended";
  EXPECT_EQ(dbGetDungeonStateCount(), 1);

  EXPECT_EQ(dbDungeonStateGetArea(dbGetDungeonState(2)), 5) << "area 0 counts as 5";
  EXPECT_EQ(dbGetDungeonState(77), nullptr) << "no table record";
  EXPECT_EQ(dbGetDungeonState(0), nullptr);
  EXPECT_FALSE(dbTestDungeonFlags(d(28), 0xFFFF));
  EXPECT_FALSE(dbSetDungeonMark8(d(66), true));
  EXPECT_EQ(dbFindDungeonState(28), nullptr) << "neither the flag test nor a refused mark creates a state";
  EXPECT_EQ(dbFindDungeonState(66), nullptr);
  // The two states are those of dungeons 3 and 2; the lookups for 77 and 0 and the calls for 28
  // and 66 added none.
  EXPECT_EQ(dbGetDungeonStateCount(), 2);
}

TEST_F(Dungeons, OpeningSetsTheNewMarksOnceAndClosingKeepsThem) {
  // First opening sets four flag bits at once, giving 0x000F.
  ASSERT_TRUE(dbSetDungeonOpen(d(3), true));
  EXPECT_EQ(dbDungeonStateGetFlags(dbFindDungeonState(3)), 0x000F);
  EXPECT_TRUE(dbClearDungeonNew(d(3)));
  EXPECT_TRUE(dbSetDungeonOpen(d(3), true));
  EXPECT_FALSE(dbIsDungeonNew(d(3))) << "opening an open dungeon marks nothing again";
  EXPECT_TRUE(dbSetDungeonOpen(d(3), false));
  // Clearing the new mark and closing have removed the two low bits; 0x000C shows that the other
  // two survive both.
  EXPECT_EQ(dbDungeonStateGetFlags(dbFindDungeonState(3)), 0x000C);
  EXPECT_FALSE(dbSetDungeonOpen(d(0), true)) << "id 0";
  EXPECT_FALSE(dbSetDungeonOpen(nullptr, true));

  // The same mark was refused for dungeon 66 in the test above, so whether it can be set depends
  // on the dungeon. Flag mask 0x100 is bit 8.
  EXPECT_TRUE(dbSetDungeonMark8(d(28), true));
  EXPECT_TRUE(dbTestDungeonFlags(d(28), 0x100));
  EXPECT_TRUE(dbSetDungeonMark5(d(28), true));
  EXPECT_FALSE(dbIsDungeonNotMark5(d(28)));
  EXPECT_TRUE(dbSetDungeonVisitMark(d(28), true));
  dbResetVisitMarks();
  EXPECT_FALSE(dbIsDungeonVisitMark(d(28)));
  // Set on 4 alone, the mark reaches 5 and 6 through the links, and the ring back to 4 must not
  // keep it going.
  EXPECT_TRUE(dbSetDungeonMark6(d(4), true));
  for (int32_t id : {4, 5, 6}) EXPECT_TRUE(dbIsDungeonFlag6(d(id))) << "linked dungeon " << id;
}

TEST_F(Dungeons, WithSixtyStatesOnlyANewStateIsRefused) {
  // Dungeon 3 must get its state before the list is filled, since the test is about an existing
  // state still being changeable at the limit.
  ASSERT_TRUE(dbSetDungeonOpen(d(3), true));
  fillStates(60);
  EXPECT_TRUE(dbSetDungeonOpen(d(3), false)) << "this dungeon already has a state";
  EXPECT_TRUE(dbSetDungeonOpen(d(3), true));
  EXPECT_TRUE(dbIsDungeonOpen(d(3)));
  EXPECT_FALSE(dbSetDungeonOpen(d(28), true)) << "a new state is needed";
  EXPECT_EQ(dbGetDungeonState(28), nullptr);
  EXPECT_FALSE(dbIsDungeonOpen(d(28)));
  EXPECT_EQ(dbGetDungeonStateCount(), 60);
  // The count is also checked in the image itself, as that is the value a save would carry.
  EXPECT_EQ(dbImageGetU32(image_, dbimg::kDungeonCount), 60u);
}

TEST_F(Dungeons, ClearingTheNewsMarkUnlocksItsAchievementEvenWhenAlreadyClear) {
  trophyCreate(160, 0);
  // The new state has no news mark, yet clearing it below still succeeds and queues the
  // achievement.
  ASSERT_NE(dbGetDungeonState(28), nullptr);
  EXPECT_TRUE(dbClearDungeonNewsMark(d(28)));
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 1);
  EXPECT_FALSE(dbClearDungeonNewsMark(d(38))) << "no state";
  EXPECT_EQ(dbFindDungeonState(38), nullptr);
  ASSERT_TRUE(dbSetDungeonOpen(d(3), true));
  EXPECT_TRUE(dbClearDungeonNewsMark(d(3)));
  EXPECT_FALSE(dbIsDungeonNewsMark(d(3)));
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 1) << "dungeon 3 has no achievement and 38 no state";
  trophyDestroy();
}

TEST_F(Dungeons, BitSetsStayInsideTheirOwnWords) {
  // The sets are 16-bit words, so 15 is the last index. It gives 0x8000 in the word check below,
  // just as group 14 gives 0x4000 and bit 3 of C gives 0x0008.
  EXPECT_TRUE(dbSetBitSetA(d(3), 15));
  EXPECT_TRUE(dbTestBitSetA(d(3), 15));
  EXPECT_FALSE(dbSetBitSetA(d(3), 16)) << "bit 16 of A would be bit 0 of B";
  EXPECT_FALSE(dbTestBitSetB(d(3), 0));
  EXPECT_TRUE(dbSetBitSetC(d(3), 3, true));
  EXPECT_TRUE(dbSetEnemyGroup(d(3), 14, true));
  EXPECT_FALSE(dbSetEnemyGroup(d(3), 15, true)) << "bit 15 is the ready mark";
  EXPECT_FALSE(dbAreEnemyGroupsReady(d(3)));
  const DungeonState* s = dbFindDungeonState(3);
  EXPECT_EQ(dbImageGetU16(s->raw, dbdungeon::kBitSetA), 0x8000);
  EXPECT_EQ(dbImageGetU16(s->raw, dbdungeon::kBitSetB), 0);
  EXPECT_EQ(dbImageGetU16(s->raw, dbdungeon::kEnemyGroups), 0x4000);
  EXPECT_EQ(dbImageGetU16(s->raw, dbdungeon::kBitSetC), 0x0008);
  EXPECT_EQ(dbImageGetU16(s->raw, dbdungeon::kEvent), 0);

  EXPECT_TRUE(dbSetDungeonEvent(d(3), 42));
  // Taking the event also resets it, so the second call returns 0.
  EXPECT_EQ(dbTakeDungeonEvent(d(3)), 42);
  EXPECT_EQ(dbTakeDungeonEvent(d(3)), 0);
  EXPECT_TRUE(dbMarkEnemyGroupsFromTable(d(3)));
  EXPECT_TRUE(dbTestEnemyGroup(d(3), 4)) << "an enemy whose slot flags have bit 0";
  EXPECT_FALSE(dbTestEnemyGroup(d(3), 1)) << "an enemy without the flag";
  EXPECT_FALSE(dbTestEnemyGroup(d(3), 6)) << "a flag without an enemy";
}

TEST_F(Dungeons, ModifierDOverridesCAndReadsOneAfterThreeTicks) {
  // Dungeon 2 gets a state first, because the modifier set on dungeon 1 is expected to reach a
  // linked dungeon that has one.
  ASSERT_NE(dbGetDungeonState(2), nullptr);
  ASSERT_TRUE(dbSetModifierC(d(1), 0.5f, 2));
  EXPECT_FLOAT_EQ(dbGetModifierCRate(d(1)), 0.5f);
  EXPECT_EQ(dbGetModifierCVisits(d(2)), 2u) << "a linked dungeon with a state";

  // Setting D ends C: its visits drop to 0 and its rate reads as the neutral 1.0.
  ASSERT_TRUE(dbSetModifierD(d(1), 1.5f, 3));
  EXPECT_EQ(dbGetModifierCVisits(d(1)), 0u);
  EXPECT_FLOAT_EQ(dbGetModifierCRate(d(1)), 1.0f) << "no visits left";
  EXPECT_EQ(dbGetModifierDVisits(d(1)), 3u);
  EXPECT_FLOAT_EQ(dbGetModifierDRate(d(1)), 1.5f);
  // Two ticks take the visits from 3 to 1, so the rate still applies; the third brings them to 0
  // and the rate back to 1.0.
  for (int32_t i = 0; i < 2; ++i) dbTickDungeonModifiers(1);
  EXPECT_FLOAT_EQ(dbGetModifierDRate(d(1)), 1.5f);
  dbTickDungeonModifiers(1);
  EXPECT_EQ(dbGetModifierDVisits(d(1)), 0u);
  EXPECT_FLOAT_EQ(dbGetModifierDRate(d(1)), 1.0f);
  dbTickDungeonModifiers(5);
  EXPECT_EQ(dbGetModifierDVisits(d(1)), 0u) << "never below 0";

  ASSERT_TRUE(dbSetModifierE(d(3), 2.0f, 0));
  EXPECT_FLOAT_EQ(dbGetModifierERate(d(3)), 1.0f) << "a rate without visits is not in force";
  EXPECT_FLOAT_EQ(dbGetModifierERate(nullptr), 1.0f);
  // Works only because SetUp registered the state hooks. Without flag 6 on the dungeon, A gets
  // mode 1.
  ASSERT_TRUE(dbSetModifierA(d(3), 4)) << "through the decision rules' operation";
  EXPECT_EQ(dbGetModifierVisits(d(3), DbModifier::A), 4u);
  EXPECT_EQ(dbGetModifierMode(d(3), DbModifier::A), 1u);
}

TEST_F(Dungeons, ADungeonIsKnownThroughLinksAndACycleEndsTheSearch) {
  EXPECT_FALSE(dbIsDungeonKnown(d(4))) << "4 -> 5 -> 6 -> 4, none open";
  EXPECT_FALSE(dbIsDungeonKnown(d(2))) << "2 links to itself";
  // Opening 6 makes 4 known by way of 5, which itself stays closed and without a state.
  ASSERT_TRUE(dbSetDungeonOpen(d(6), true));
  EXPECT_TRUE(dbIsDungeonKnown(d(4))) << "two links away";
  EXPECT_TRUE(dbIsDungeonKnown(d(6)));
  EXPECT_FALSE(dbIsDungeonKnown(d(77)));
  EXPECT_EQ(dbFindDungeonState(5), nullptr) << "the search creates no state for the dungeons it passes";
}

TEST_F(Dungeons, NewsComesFromTheEventOrTheFirstRules) {
  // No rule hook is installed yet and no event is set, so neither source can give news.
  EXPECT_FALSE(dbDungeonHasNews(d(4)));
  DbDungeonHooks hooks;
  hooks.firstRuleResult = firstRule;
  dbSetDungeonHooks(hooks);
  EXPECT_FALSE(dbDungeonHasNews(d(4)));
  // Dungeon 6 is reached from 4 through 5. Its key2 is not 0, so firstRule answers this entry only
  // for kind 6.
  gRules[{6, 10}] = 5;  // a map rule of linked dungeon 6, key 10
  EXPECT_TRUE(dbDungeonHasNews(d(4)));
  gRules.clear();
  // With key2 at 0 this entry belongs to kind 5, asked about dungeon 4 itself. Result kind 3 is
  // not news, while 5 is.
  gRules[{4, 0}] = 3;
  EXPECT_FALSE(dbDungeonHasNews(d(4))) << "result kind 3 is no news";
  gRules[{4, 0}] = 5;
  EXPECT_TRUE(dbDungeonHasNews(d(4)));
  gRules.clear();
  // The rules are empty again, so the stored event alone must count as news.
  dbSetDungeonEvent(d(4), 9);
  EXPECT_TRUE(dbDungeonHasNews(d(4)));
}

TEST_F(Dungeons, OpenListsCountsAndCarriedOutDungeonPlans) {
  // The order 1, 3, 4, 2 is deliberate: the list below returns dungeons in the order their states
  // were made, not by id.
  for (int32_t id : {1, 3, 4, 2}) ASSERT_TRUE(dbSetDungeonOpen(d(id), true));
  // Gives dungeon 28 a state that is closed, so the count for area 1 must find dungeon 4 only.
  ASSERT_TRUE(dbSetDungeonOpen(d(28), false));
  // Area 0 counts open dungeons of whatever area. Dungeon 2 has area 0 in its record and is
  // therefore counted under 5.
  const struct {
    int32_t area, count;
  } cases[] = {{0, 4}, {3, 2}, {5, 1}, {1, 1}, {2, 0}};
  for (const auto& c : cases) EXPECT_EQ(dbCountOpenDungeons(c.area), c.count) << "area " << c.area;
  const stDungeon* out[4] = {};
  ASSERT_EQ(dbListOpenDungeons(0, out, 3), 3) << "stops when the buffer is full";
  EXPECT_EQ(dbDungeonGetId(out[0]), 1);
  EXPECT_EQ(dbDungeonGetId(out[2]), 4);

  // Two bits here and three in the next line add up to the expected 5; the top bit is included to
  // cover the whole word.
  dbImageSetU32(dbFindDungeonState(1)->raw, dbdungeon::kCollectionBits, 0x80000001u);
  dbImageSetU32(dbFindDungeonState(3)->raw, dbdungeon::kCollectionBits, 0x7u);
  EXPECT_EQ(dbCountDungeonBits(), 5);

  EXPECT_FALSE(dbIsDungeonPlan31Done(d(3)));
  // Plan states take one byte per plan id. Bit 0x02 means carried out and 0x01 open, so plan 4
  // counts as done and plan 5 does not yet.
  image_[dbimg::kPlanStates + 4] = 0x02;
  image_[dbimg::kPlanStates + 5] = 0x01;  // open, not carried out
  EXPECT_TRUE(dbIsDungeonPlan31Done(d(3)));
  EXPECT_FALSE(dbIsDungeonPlan32Done(d(3)));
  EXPECT_FALSE(dbIsDungeonPlan31Done(d(0))) << "a zero target names nothing";
  EXPECT_EQ(dbDungeonGetEnemyId(d(3), 1, 3), 50) << "variant 0 while no kind-32 plan is done";
  // Carrying out plan 5 switches dungeon 3 to variant 1. The same enemy query then finds nothing,
  // since the table fills only the first variant.
  image_[dbimg::kPlanStates + 5] = 0x03;
  EXPECT_TRUE(dbIsDungeonPlan32Done(d(3)));
  EXPECT_EQ(dbDungeonGetEnemyId(d(3), 1, 3), 0) << "the current variant is now 1, which has no enemies";
}

TEST_F(Dungeons, EnteringRecordsTheVisitAndFillsTheTreasureBoxes) {
  // Object 8 is the dungeon's second box; flagged like this, it counts as opened when the entry is
  // recorded.
  dbSetObjectFlag(8, 1);
  uint8_t* entry = image_ + dbimg::kDungeonEntry;
  // Fills the old entry with a nonzero pattern, so that a field left untouched by the recording
  // would show up in the checks.
  std::memset(entry, 0xAB, dbdungeon::kEntrySize);
  qvtest::FakeRandom random({0, 0});
  crtSrand(77);
  // Repeats the draw that decides whether A starts on entry: more than 500 out of 0 to 999.
  // Seeding again with the same number makes the recording see the same draw.
  const bool modeA = crtRand() % 1000 > 500;
  crtSrand(77);

  ASSERT_TRUE(dbRecordDungeonEntry(2, d(3), -9));
  EXPECT_EQ(dbGetDungeonEntryKind(), 2);
  EXPECT_EQ(dbGetEnteredDungeonId(), 3);
  EXPECT_EQ(dbGetDungeonEntryValue(), -9);
  EXPECT_FALSE(dbGetDungeonEntryFlag());
  float x = 1, y = 1, z = 1, dir = 1;
  dbGetDungeonEntrance(&x, &y, &z, &dir);
  EXPECT_EQ(x + y + z + dir, 0.0f) << "the old entry is cleared";

  // The words at 0, 4, 8 and 12 are checked for the object, 1 for a filled box, the item and its
  // amount.
  const uint8_t* box = dbGetTreasureEntry(0);
  EXPECT_EQ(dbU32(box, 0), 7u);
  EXPECT_EQ(dbU32(box, 4), 1u);
  EXPECT_EQ(dbU32(box, 8), static_cast<uint32_t>(kPotion));
  EXPECT_EQ(dbU32(box, 12), 2u);
  EXPECT_EQ(dbU32(dbGetTreasureEntry(1), 0), 0u) << "an opened box is left empty";
  EXPECT_EQ(dbU32(dbGetTreasureEntry(1), 4), 0u);
  EXPECT_EQ(dbU32(dbGetTreasureEntry(2), 0), 999u) << "no treasure record: the first (empty) one rolls";
  EXPECT_EQ(dbU32(dbGetTreasureEntry(2), 4), 0u);
  EXPECT_EQ(dbGetTreasureEntry(10), nullptr);

  const DungeonState* s = dbFindDungeonState(3);
  ASSERT_NE(s, nullptr);
  // 0x0012 is bits 1 and 4, the slots with a monster; 0x8000 is the ready mark. Slot 1 is included
  // here although it lacks the flag that dbMarkEnemyGroupsFromTable asks for.
  EXPECT_EQ(dbImageGetU16(s->raw, dbdungeon::kEnemyGroups), 0x8000 | 0x0012) << "groups with an enemy";
  EXPECT_EQ(dbGetModifierMode(d(3), DbModifier::A), modeA ? 1u : 0u);

  // Clears group 1 as a change made during a visit. The ready mark keeps the second entry from
  // filling the groups again, so only bit 4 remains.
  dbSetEnemyGroup(d(3), 1, false);
  ASSERT_TRUE(dbRecordDungeonEntry(2, d(3), 0));
  EXPECT_EQ(dbImageGetU16(s->raw, dbdungeon::kEnemyGroups), 0x8000 | 0x0010) << "initialised once";

  dbSetDungeonEntrance(1.0f, 2.0f, 3.0f, 0.5f);
  dbSetDungeonEntryFlag(true);
  dbGetDungeonEntrance(&x, &y, &z, &dir);
  EXPECT_EQ(y, 2.0f);
  EXPECT_EQ(dir, 0.5f);
  EXPECT_TRUE(dbGetDungeonEntryFlag());
}

}  // namespace
