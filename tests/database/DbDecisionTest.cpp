// Decision rules over a live save image: the rule walk with go-on and return results, rules of
// several records, the avatar walk, every condition kind, the item filter, dungeon-state bits and
// modifiers, Bond grades and roster lookups. Tables come from the table writer.

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "DbTableWriter.h"
#include "LogCapture.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbDecision.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"

namespace {

using qvtools::DbRecordDraft;
using qvtools::dbDraft;
using Cond = std::array<int32_t, 5>;

// Values run in the order kind, A, B, C, D, the same order rule() writes them to the record. Kind
// 0 holds without reading state.
constexpr Cond kTrue = {0, 0, 0, 0, 0};
// Builds a condition of kind 1, which compares a game variable with value. Mode 0 asks for
// equality, -1 for at most and 1 for at least: with variable 1 at 5, value 6 passes under -1 and
// fails under 1.
Cond varIs(int32_t var, int32_t value, int32_t mode = 0) { return {1, var, value, mode, 0}; }

// Drafts one decision record. The trigger triple is the context a walk is asked for. Result kind 0
// marks a record without a result, so the rule continues in the following record and ends at the
// first one that has a result kind. The same layout also serves the avatar decision table in
// SetUp.
DbRecordDraft rule(std::array<int32_t, 3> trigger, std::vector<Cond> conds, int32_t result,
                   std::array<int32_t, 4> args = {}) {
  DbRecordDraft d = dbDraft(kDbDecision);
  d.set("trigger", trigger[0]).set("key", trigger[1]).set("key2", trigger[2]).set("resultKind", result);
  // Condition i goes to element i of the five condition fields. The tests pass at most four per
  // record, and a rule that needs more continues in a second record.
  for (uint32_t i = 0; i < conds.size(); ++i) {
    d.set("condKind", conds[i][0], i).set("condA", conds[i][1], i).set("condB", conds[i][2], i);
    d.set("condC", conds[i][3], i).set("condD", conds[i][4], i);
  }
  // Arguments the caller leaves out are zero through the default initialiser, so {0, 3, 7} is
  // stored as 0, 3, 7, 0.
  for (uint32_t i = 0; i < 4; ++i) d.set("result", args[i], i);
  return d;
}

// A walkable array over drafted records, for tables built inside one test.
struct RuleArray {
  // The pointers are taken only after the drafts have reached their final place, because they
  // address bytes held by those drafts. The drafts must not be changed or moved afterwards, and
  // the array has to outlive the walks and the positions they return.
  explicit RuleArray(std::vector<DbRecordDraft> records) : drafts(std::move(records)) {
    for (const DbRecordDraft& d : drafts) pointers.push_back(reinterpret_cast<const stDecision*>(d.bytes().data()));
  }
  // A DbRule is a position in the pointer array, not a record address. That is why tests can
  // compare a result with begin() + 1 and hand it back as the place to resume from.
  DbRule begin() const { return pointers.data(); }
  DbRule end() const { return pointers.data() + pointers.size(); }
  std::vector<DbRecordDraft> drafts;
  std::vector<const stDecision*> pointers;
};

// Answers and recordings for the hook lambdas, which capture nothing and so need state at
// namespace scope. SetUp empties them, because they would otherwise carry over from one test to
// the next.
std::set<int32_t> gPlans, gSeen;
std::vector<std::pair<int32_t, bool>> gShop;
std::vector<int32_t> gMissionsAvailable;

// Brings up the memory pools, the core with its save image and a small set of tables, and installs
// hooks that answer from the globals above. Tests change state through the database functions, run
// a walk or a check, and compare both the returned position and the state left behind. Positions
// in the loaded decision table matter: the tests name them through at().
class Decisions : public ::testing::Test {
 protected:
  // The order is fixed by dependence: memory before the core, state hooks before dbCoreCreate, and
  // the tables written and finished before they are bound.
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    gPlans.clear();
    gSeen.clear();
    gShop.clear();
    gMissionsAvailable.clear();
    // Starts from the hooks now in place and replaces one member, so the other character hooks
    // keep their current values.
    DbCharaHooks chara = dbCharaHooks();
    chara.planDone = [](int32_t plan) { return gPlans.count(plan) != 0; };
    dbSetCharaHooks(chara);
    DbDecisionHooks hooks;
    hooks.avtMsgSeen = [](int32_t id) { return gSeen.count(id) != 0; };
    hooks.setShopItem = [](int32_t item, bool on) { gShop.push_back({item, on}); };
    // Writes at most n ids but returns the full count, so a caller can pass a null buffer just to
    // learn how many there are. With {12} and no buffer it returns 1 and writes nothing.
    hooks.listAvailableMissions = [](int32_t* out, int32_t n) {
      for (int32_t i = 0; out != nullptr && i < n && i < static_cast<int32_t>(gMissionsAvailable.size()); ++i)
        out[i] = gMissionsAvailable[static_cast<size_t>(i)];
      return static_cast<int32_t>(gMissionsAvailable.size());
    };
    dbSetDecisionHooks(hooks);

    // Context (5, 1, 0): two go-on rules, a failing rule, a two-record rule returning kind 2, and a
    // last rule returning kind 1.
    load(kDbDecision, {
        rule({5, 1, 0}, {kTrue}, 16, {0, 10, 1}),             // 0: game flag 10 on
        rule({5, 1, 0}, {{2, 10, 1, 0, 0}}, 15, {0, 3, 7}),   // 1: with flag 10 set, variable 3 = 7
        rule({5, 1, 0}, {varIs(3, 8, 1)}, 2, {99}),           // 2: fails (variable 3 is below 8)
        rule({5, 1, 0}, {varIs(3, 7)}, 0),                    // 3, 4: a rule of two records
        rule({9, 9, 9}, {kTrue}, 2, {42}),
        rule({5, 1, 0}, {kTrue}, 1, {43}),                    // 5: the last rule
    });
    auto avatar = [](int32_t id) {
      DbRecordDraft d = dbDraft(kDbAvatar);
      d.set("id", id);
      return d;
    };
    // Avatar records for ids 0 and 1; the decision rules loaded next carry 1 as their first result
    // argument.
    load(kDbAvatar, {avatar(0), avatar(1)});
    // The first two rules share one context and differ only in their message number, 500 or 501,
    // so marking a message as seen decides which of them answers. The third uses trigger kind 4,
    // which dbRunAvtDec turns down.
    load(kDbAvtDec, {rule({2, 7, 0}, {kTrue}, 10, {1, 500}), rule({2, 7, 0}, {kTrue}, 10, {1, 501}),
                     rule({4, 7, 0}, {kTrue}, 10, {1, 0})});
    auto item = [](int32_t id) {
      DbRecordDraft d = dbDraft(kDbItem);
      d.set("id", id).set("stackMax", 99).set("slotKind", 0).set("category", 3);
      return d;
    };
    // Item 5 is the one the condition test holds; item 9 is left out so that a missing record can
    // be checked.
    load(kDbItem, {item(0), item(5)});
    auto player = [](int32_t id) {
      DbRecordDraft d = dbDraft(kDbCharaPlayer);
      d.set("flags", 4).set("charaId", id).set("baseParam", 100, 0);
      return d;
    };
    // Only these three characters can join in the tests; id 9 stands for a character that is not
    // in the table.
    load(kDbCharaPlayer, {player(1), player(2), player(3)});
    auto dungeon = [](int32_t id) {
      DbRecordDraft d = dbDraft(kDbDungeon);
      d.set("id", id).set("area", 1);
      return d;
    };
    // Ids 55 and 77 are absent on purpose: tests use them for results and modifiers aimed at a
    // dungeon without a record.
    load(kDbDungeon, {dungeon(0), dungeon(3), dungeon(4)});
    DbRecordDraft mission = dbDraft(kDbMission);
    mission.set("id", 12);
    load(kDbMission, {dbDraft(kDbMission), mission});
    // The set is finished after the last part is added and only then bound, since the lookups in
    // the tests read through the bound set.
    set_.finish();
    dbTablesBind(&set_);
  }
  // Takes things down in reverse: hooks and tables are detached while the core still exists, then
  // the core goes, and the memory it was created on is released last. Unbinding matters because
  // set_ is a member and dies with the fixture.
  void TearDown() override {
    dbSetDecisionHooks({});
    dbSetCharaHooks({});
    dbTablesBind(nullptr);
    dbCoreDestroy();
    dbSetStateOps({});
    dbSetStateHooks({});
    mlMemory::Release();
  }
  // Writes the records as a table and adds it as part 0. The bytes stay in tables_ for the life of
  // the fixture; when the outer vector grows, the inner vectors are moved and their buffers stay
  // put, so addresses already given to set_ remain valid.
  void load(int32_t table, const std::vector<DbRecordDraft>& records) {
    tables_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }
  // Position in the decision table counted in records, not rules: the two-record rule fills 3 and
  // 4, so the last rule is at 5.
  static DbRule at(int32_t position) { return dbGetDecisionBegin() + position; }

  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
};

TEST_F(Decisions, GoOnRulesApplyInOrderThenAReturnRuleStopsTheWalk) {
  // Rule 0 sets flag 10, which lets rule 1 set variable 3 to 7. Rule 2 wants at least 8 and fails.
  // The rule at 3 wants exactly 7, passes, and continues into record 4, whose result kind 2 ends
  // the walk.
  const DbRule got = dbRunDecision(5, 1, 0);
  EXPECT_EQ(dbGetGameFlag(10), 1) << "the first go-on rule";
  EXPECT_EQ(dbGetGameVar(3), 7) << "the second, which needs the first one's flag";
  ASSERT_EQ(got, at(4)) << "the result record of the two-record rule, not the failing rule before it";
  const uint8_t* result = dbDecisionGetResult(got);
  EXPECT_EQ(dbDecisionResultKind(result), 2);
  EXPECT_EQ(dbDecisionResultArg(result, 0), 42);
  // A record holds four result arguments, 0 to 3, so index 4 is out of range and reads as 0.
  EXPECT_EQ(dbDecisionResultArg(result, 4), 0);

  // Resuming starts behind the given record. Passing the record that was returned is what keeps
  // the same rule from answering twice.
  const DbRule last = dbRunDecisionFrom(5, 1, 0, got);
  ASSERT_EQ(last, at(5));
  EXPECT_EQ(dbDecisionResultArg(dbDecisionGetResult(last), 0), 43);
  EXPECT_EQ(dbRunDecisionFrom(5, 1, 0, last), nullptr) << "after the last rule";
  EXPECT_EQ(dbDecisionNextRule(at(3)), at(5)) << "from inside a rule";
  EXPECT_EQ(dbDecisionNextRule(at(5)), nullptr);
  EXPECT_EQ(dbDecisionGetResult(at(3)), nullptr) << "a record without a result";
  EXPECT_EQ(dbRunDecision(5, 2, 0), nullptr) << "no rule answers this context";
  EXPECT_EQ(dbRunDecision(9, 9, 9), nullptr) << "the trigger of a rule's second record is never matched";
}

TEST_F(Decisions, ATwoRecordRuleNeedsAllEightConditions) {
  std::vector<Cond> first, second;
  // Variables 20 to 23 go to the first record and 24 to 27 to the second, so the loop below
  // reaches conditions in both.
  for (int32_t i = 0; i < 4; ++i) first.push_back(varIs(20 + i, 1));
  for (int32_t i = 4; i < 8; ++i) second.push_back(varIs(20 + i, 1));
  // The second record has trigger {0, 0, 0}, which differs from the context asked for; the rule
  // still answers, because only a rule's first record is matched against the context.
  const RuleArray rules({rule({7, 1, 2}, first, 0), rule({0, 0, 0}, second, 3, {5})});
  for (int32_t i = 0; i < 8; ++i) dbSetGameVar(20 + i, 1);
  EXPECT_EQ(dbRunDecisionIn(rules.begin(), rules.end(), 7, 1, 2, nullptr), rules.begin() + 1);
  // Switches off one variable at a time and restores it before the next round, so a failure points
  // to exactly one condition.
  for (int32_t off = 0; off < 8; ++off) {
    dbSetGameVar(20 + off, 0);
    EXPECT_EQ(dbRunDecisionIn(rules.begin(), rules.end(), 7, 1, 2, nullptr), nullptr) << "condition " << off << " false";
    dbSetGameVar(20 + off, 1);
  }
}

TEST_F(Decisions, AFailingRuleIsSkippedWholeAndTheWalkGoesOn) {
  // The failing rule's second record matches the context on its own; it must not be taken as a rule.
  const RuleArray rules({rule({7, 1, 0}, {kTrue}, 0), rule({7, 1, 0}, {varIs(30, 1)}, 0),
                         rule({7, 1, 0}, {kTrue}, 4, {1}), rule({7, 1, 0}, {kTrue}, 4, {2})});
  // The first rule spans records 0 to 2, since 0 and 1 have no result kind. Variable 30 is unset,
  // so record 1 fails, and the walk must jump past record 2 to the rule at 3.
  const DbRule got = dbRunDecisionIn(rules.begin(), rules.end(), 7, 1, 0, nullptr);
  ASSERT_EQ(got, rules.begin() + 3);
  EXPECT_EQ(dbRunDecisionIn(rules.begin(), rules.end(), 7, 1, 0, got), nullptr);

  const RuleArray unfinished({rule({7, 1, 0}, {kTrue}, 4), rule({7, 1, 0}, {kTrue}, 0)});
  // Starting at the second record leaves a run that reaches the end of the table with no result
  // kind, although its condition holds.
  EXPECT_EQ(dbRunDecisionIn(unfinished.begin() + 1, unfinished.end(), 7, 1, 0, nullptr), nullptr)
      << "a run without a result record fails";
  EXPECT_EQ(dbRunDecisionIn(unfinished.begin(), unfinished.begin(), 7, 1, 0, nullptr), nullptr) << "empty table";
}

TEST_F(Decisions, StateResultsAreAppliedAndSomeStopTheWalk) {
  qvtest::LogCapture log;
  // Kept so that the day can be checked as a difference, without relying on the day a new save
  // starts with.
  const int32_t day = dbGetDay();
  // Kinds 7, 13, 15 and 16 change state and let the walk go on; 18 and 19 change state and stop
  // it. For 15 and 16 the first argument picks the target: 0 for a variable or game flag, 1 for a
  // variable bit or event flag.
  const RuleArray rules({
      rule({1, 0, 0}, {kTrue}, 7, {5, 0}),          // shop item 5 on
      rule({1, 0, 0}, {kTrue}, 7, {6, 1}),          // shop item 6 off
      rule({1, 0, 0}, {kTrue}, 13, {3, 1, 77}),     // open dungeon 3 with event 77
      rule({1, 0, 0}, {kTrue}, 13, {55, 1, 1}),     // no such dungeon: nothing, go on
      rule({1, 0, 0}, {kTrue}, 16, {1, 4, 1}),      // event flag 4
      rule({1, 0, 0}, {kTrue}, 15, {1, 6, 3, 1}),   // bit 3 of variable 6
      rule({1, 0, 0}, {kTrue}, 18, {4, 40}),        // gimmick bit 40 does not exist: stops anyway
      rule({1, 0, 0}, {kTrue}, 18, {4, 5}),
      rule({1, 0, 0}, {kTrue}, 19),
  });
  // One call applies the first six rules and returns at the seventh, so the checks that follow
  // cover results gathered in a single walk.
  DbRule got = dbRunDecisionIn(rules.begin(), rules.end(), 1, 0, 0, nullptr);
  EXPECT_EQ(got, rules.begin() + 6);
  EXPECT_EQ(gShop, (std::vector<std::pair<int32_t, bool>>{{5, true}, {6, false}}));
  EXPECT_TRUE(dbIsDungeonOpen(dbSearchDungeon(3)));
  EXPECT_EQ(dbTakeDungeonEvent(dbSearchDungeon(3)), 77);
  EXPECT_TRUE(log.contains("decision: dungeon 55 has no record", qv::LogLevel::Warn));
  EXPECT_EQ(dbGetEventFlag(4), 1);
  EXPECT_EQ(dbGetGameVarBit(6, 3), 1);
  // Offset 8344 is the word holding state bits 32 to 63, where gimmick bits live. It must still be
  // zero, as gimmick 40 lies outside the 32 available.
  EXPECT_EQ(dbU32(dbFindDungeonState(4)->raw, 8344), 0u);

  got = dbRunDecisionIn(rules.begin(), rules.end(), 1, 0, 0, got);
  EXPECT_EQ(got, rules.begin() + 7);
  // Gimmick bit n is state bit 32 + n, so gimmick 5 shows up as bit 37.
  EXPECT_TRUE(dbDungeonStateTestBit(dbFindDungeonState(4), 32 + 5));
  EXPECT_EQ(dbGetDay(), day) << "the repeat rule is not reached yet";
  EXPECT_EQ(dbRunDecisionIn(rules.begin(), rules.end(), 1, 0, 0, got), rules.begin() + 8);
  EXPECT_EQ(dbGetDay(), day + 1);
}

TEST_F(Decisions, AvatarWalkPassesOverSeenMessages) {
  EXPECT_EQ(dbRunAvtDec(4, 7, 0), nullptr) << "kind 4 only through the walk itself";
  // A null start means from the beginning of the table. This entry point accepts kind 4, so it
  // finds the third record that the call above does not return.
  EXPECT_EQ(dbRunAvtDecFrom(4, 7, 0, nullptr), dbGetAvtDecBegin() + 2);
  EXPECT_EQ(dbRunAvtDec(2, 7, 0), dbGetAvtDecBegin());
  EXPECT_EQ(dbRunAvtDec(2, 0, 0), dbGetAvtDecBegin()) << "an area query with key 0 takes any key";
  EXPECT_EQ(dbRunAvtDec(2, 8, 0), nullptr);
  gSeen.insert(500);
  // With message 500 seen, the first rule still matches its context but is passed over, and the
  // second one answers.
  EXPECT_EQ(dbRunAvtDec(2, 7, 0), dbGetAvtDecBegin() + 1);
  gSeen.insert(501);
  EXPECT_EQ(dbRunAvtDec(2, 7, 0), nullptr);
  EXPECT_EQ(dbAvtDecNextRule(dbGetAvtDecBegin() + 1), dbGetAvtDecBegin() + 2);
}

TEST_F(Decisions, ConditionKinds) {
  // The state below is what the case table is written against: variable 1 is 5, two of item 5 are
  // held, and characters 1 and 2 have joined while 3 has not.
  dbSetGameVar(1, 5);
  dbAddMoney(300);
  ASSERT_TRUE(dbAddItem(5, 2, true));
  ASSERT_TRUE(dbAddPartyMember(1));
  ASSERT_TRUE(dbAddPartyMember(2));
  dbSetBondByIndex(dbBondPairIndex(1, 2), 150);
  const int32_t day = dbGetDay();
  // Shares are numbered from 0, so share 2 is the third value, 30, and 5 is the first number out
  // of range.
  dbSetShares(10, 20, 30, 20, 20);
  gPlans.insert(8);
  gMissionsAvailable = {12};
  // Each row lists kind, A, B, C, D. What the last four mean depends on the kind: kind 9 takes two
  // characters and a value, while kind 15 names its mission in D. For kind 2 a nonzero C turns the
  // comparison into not equal.
  struct Case { Cond c; bool expected; const char* what; } cases[] = {
      {kTrue, true, "always"},
      {{1, 1, 5, 0, 0}, true, "variable equal"},
      {{1, 1, 6, -1, 0}, true, "variable at most"},
      {{1, 1, 6, 1, 0}, false, "variable at least"},
      {{2, 9, 1, 1, 0}, true, "flag clear differs from 1"},
      {{2, 9, 1, 0, 0}, false, "flag clear is not 1"},
      {{5, 7, day, 0, 0}, true, "the day"},
      {{5, 7, day + 1, 0, 0}, false, "not yet the next day"},
      {{5, 12, 12, 0, 0}, true, "an unknown counter compares its own number"},
      {{5, 11, 1, 0, 0}, true, "one mission available"},
      {{6, 0, 300, 0, 0}, true, "money"},
      {{7, 5, 2, 0, 0}, true, "two held"},
      {{7, 9, 0, 0, 0}, false, "an item without a record"},
      {{8, 2, 30, 0, 0}, true, "share 2"},
      {{8, 5, 0, 0, 0}, false, "share 5 does not exist"},
      {{9, 1, 2, 150, 0}, true, "Bond of 1 and 2"},
      {{9, 1, 3, 0, 0}, false, "character 3 has no roster record"},
      {{10, 0, -1, 0, 0}, true, "0 <= 0"},
      {{10, 5, -1, 0, 0}, true, "0 <= 5"},
      {{10, -1, -1, 0, 0}, false, "0 <= -1"},
      {{11, 0, 0, 0, 0}, false, "kind 11 is not a condition"},
      {{13, 8, 0, 0, 0}, true, "plan 8 done"},
      {{13, 0, 0, 0, 0}, false, "plan 0"},
      {{14, 600, 0, 0, 0}, true, "message not seen"},
      {{15, 3, 1, 0, 12}, true, "mission 12 is the only one available"},
      {{15, 3, 1, 0, 13}, false, "mission 13 has no record"},
      {{15, 4, 0, 0, 12}, false, "sub-kind 4"},
  };
  // The check reads five consecutive 32-bit values, which is how a Cond is stored, so a row can be
  // passed without building a record.
  for (const Case& c : cases) EXPECT_EQ(dbCheckCondition(reinterpret_cast<const uint8_t*>(c.c.data())), c.expected) << c.what;
  EXPECT_FALSE(dbCheckCondition(nullptr));
}

// Needs no fixture: the filter looks only at the item record handed to it.
TEST(ItemFilter, EachBitSelectsItsItems) {
  // The last column is the exact set of filter bits expected. Slot kinds 5 and 10 share bit 5. In
  // slot kind 11 the category bits also need flag 1, while flag 0x10 gives bit 7 by itself, so
  // category 51 with flags 0x11 yields bits 11 and 7.
  struct Case { int32_t slotKind, category, flags; uint32_t bits; } cases[] = {
      {0, 1, 0, 1u << 0},  {0, 33, 0, 0},         {1, 0, 0, 1u << 1},         {4, 0, 0, 1u << 4},
      {5, 0, 0, 1u << 5},  {10, 0, 0, 1u << 5},   {11, 43, 1, 1u << 6},       {11, 43, 0, 0},
      {11, 0, 0x10, 1u << 7}, {11, 45, 1, 1u << 8}, {11, 46, 1, 1u << 9},     {11, 47, 1, 1u << 10},
      {11, 51, 0x11, (1u << 11) | (1u << 7)},
  };
  for (const Case& c : cases) {
    DbRecordDraft d = dbDraft(kDbItem);
    d.set("slotKind", c.slotKind).set("category", c.category).set("flags", c.flags);
    const auto* item = reinterpret_cast<const stItem*>(d.bytes().data());
    for (int32_t bit = 0; bit < 12; ++bit)
      EXPECT_EQ(dbItemIsFilterKind(item, bit), (c.bits >> bit & 1u) != 0)
          << "slot kind " << c.slotKind << " category " << c.category << " bit " << bit;
    // The full mask matches exactly when the item has some bit. The complement must not match: for
    // bit 5 the mask is 0xFDF, which leaves out the item's only bit.
    EXPECT_EQ(dbItemMatchesFilter(item, 0xFFF), c.bits != 0);
    EXPECT_EQ(dbItemMatchesFilter(item, ~c.bits & 0xFFF), false);
  }
  EXPECT_FALSE(dbItemMatchesFilter(nullptr, 0xFFF));
}

TEST_F(Decisions, ModifiersEndEachOtherAndNameThemselves) {
  const stDungeon* d = dbSearchDungeon(3);
  ASSERT_TRUE(dbApplyModifierC(d, 1.5f, 4));
  ASSERT_TRUE(dbApplyModifierB(d, 2));
  EXPECT_EQ(dbGetModifierCVisits(d), 0u) << "B ends C";
  EXPECT_EQ(dbGetModifierMode(d, DbModifier::B), 1u);
  // Flag 6 has to be set before A is applied, because it makes the mode 2 where it would otherwise
  // be 1.
  ASSERT_TRUE(dbSetDungeonFlag6(d, true));
  ASSERT_TRUE(dbApplyModifierA(d, 3));
  EXPECT_EQ(dbGetModifierMode(d, DbModifier::A), 2u) << "flag 6 set";
  EXPECT_EQ(dbGetModifierMode(d, DbModifier::B), 0u);
  EXPECT_EQ(dbGetModifierVisits(d, DbModifier::B), 0u);
  EXPECT_EQ(dbGetModifierVisits(d, DbModifier::A), 3u);
  // Applying A with zero visits clears it, which leaves the dungeon with no modifier for the query
  // below to report.
  ASSERT_TRUE(dbApplyModifierA(d, 0));
  EXPECT_EQ(dbGetModifierMode(d, DbModifier::A), 0u);

  DbDungeonModifier m;
  EXPECT_FALSE(dbDungeonGetModifier(d, &m));
  ASSERT_TRUE(dbApplyModifierE(d, 0.5f, 2));
  ASSERT_TRUE(dbDungeonGetModifier(d, &m));
  EXPECT_EQ(m.kind, 5);
  EXPECT_FLOAT_EQ(m.rate, 0.5f);
  EXPECT_EQ(m.active, 2);
  EXPECT_EQ(dbModifierTextId(&m), 280);
  EXPECT_EQ(dbModifierIcon(&m), 290);
  // Zero visits means D does not take force, so E keeps its two visits; the next call, with one
  // visit, does replace E.
  ASSERT_TRUE(dbApplyModifierD(d, 2.0f, 0));
  EXPECT_EQ(dbGetModifierEVisits(d), 2u) << "no visits: nothing ends";
  ASSERT_TRUE(dbApplyModifierD(d, 2.0f, 1));
  ASSERT_TRUE(dbDungeonGetModifier(d, &m));
  EXPECT_EQ(m.kind, 4);
  EXPECT_EQ(dbModifierTextId(&m), 277);
  EXPECT_EQ(dbModifierIcon(&m), 287);
  // Built by hand to reach text and icon choices the calls above do not: the kind 3 modifier with
  // rate 1 has no text, shown as -1, but still has an icon.
  const DbDungeonModifier plan1{1, 0.0f, 2, 1}, even{3, 1.0f, 0, 1};
  EXPECT_EQ(dbModifierTextId(&plan1), 272);
  EXPECT_EQ(dbModifierIcon(&plan1), 282);
  EXPECT_EQ(dbModifierTextId(&even), -1);
  EXPECT_EQ(dbModifierIcon(&even), 280);
  EXPECT_FALSE(dbApplyModifierA(dbSearchDungeon(77), 1)) << "no record, no state";
}

TEST_F(Decisions, DungeonStateBitsBondGradesAndRosterLookups) {
  DungeonState* s = dbGetDungeonState(3);
  ASSERT_NE(s, nullptr);
  // 0x80000005 has bits 0, 2 and 31 set, which gives the count of 3 and covers both ends of the
  // first word.
  dbPutU32(s->raw, 8340, 0x80000005u);
  EXPECT_EQ(dbDungeonStateCountBits(s), 3);
  EXPECT_TRUE(dbDungeonStateTestBit(s, 31));
  EXPECT_FALSE(dbDungeonStateTestBit(s, 64));
  // Gimmick 31 is the highest one and lands on bit 63, the last bit of the set; 32 would fall
  // outside it and is refused.
  EXPECT_TRUE(dbDungeonStateSetGimmick(s, 31, true));
  EXPECT_FALSE(dbDungeonStateSetGimmick(s, 32, true));
  EXPECT_TRUE(dbDungeonStateTestBit(s, 63));
  uint32_t words[2] = {};
  // Bit 33 is bit 1 of the second word, hence the value 2.
  dbBitSet(words, 33, true);
  EXPECT_EQ(words[1], 2u);
  EXPECT_TRUE(dbBitTest(words, 33));
  EXPECT_FALSE(dbBitTest(words, -1));

  // The pairs sit on both sides of the steps: a grade includes its upper bound, so 100 is still
  // grade 1 and 101 is grade 2. From 401 on the grade stays at 5 in these samples.
  const int32_t grades[][2] = {{0, 1}, {1, 1}, {100, 1}, {101, 2}, {200, 2}, {201, 3}, {400, 4}, {401, 5}, {1000, 5}};
  for (const auto& g : grades) EXPECT_EQ(dbBondGrade(g[0]), g[1]) << "value " << g[0];

  ASSERT_TRUE(dbAddPartyMember(2));
  ASSERT_TRUE(dbAddPartyMember(3));
  dbSetBondByIndex(dbBondPairIndex(2, 3), 50);
  dbClearBond();
  EXPECT_EQ(dbGetBond(2, 3), 0);
  // Character 3 leaves the party but keeps a roster record. The image lookup skips such a record,
  // while dbFindRosterRecord agrees with the search that ignores presence.
  dbRemovePartyMember(3);
  const uint8_t* image = dbGetSaveImage();
  EXPECT_EQ(dbImageFindRosterRecord(image, 3), nullptr) << "away";
  EXPECT_EQ(dbImageFindRosterRecord(image, 2), dbSearchPartyMember(2));
  EXPECT_EQ(dbImageFindRosterRecord(image, 0), nullptr);
  EXPECT_EQ(dbFindRosterRecord(3), dbSearchRosterRecord(3)) << "away or not";
  EXPECT_EQ(dbFindRosterRecord(9), nullptr);
}

}  // namespace
