// The rule hooks that dbStateRegisterHooks fills, each reached through the call that uses it: the
// mission conditions, the area-entry result, the area news of the unlock lists and the pending test
// of rule avatars, all walking loaded tables; and the state lists found by id.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "DbTableWriter.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbDecision.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbMissions.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "database/state/DbUnlocks.h"
#include "database/state/DbWorldRecords.h"
#include "database/tables/DbField.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"

namespace {

using qvtools::DbRecordDraft;
using qvtools::dbDraft;

constexpr int32_t kArea = 6;
constexpr int32_t kQuietArea = 7;
constexpr int32_t kRuleAvatar = 1;     // walks its rules (symbol kind 0)
constexpr int32_t kMessageAvatar = 3;  // symbol kind 12
constexpr int32_t kOtherAvatar = 4;
constexpr int32_t kMessage = 5;
constexpr int32_t kEvent = 4006;

// A rule of one record whose conditions (all of kind 0) hold.
DbRecordDraft rule(int32_t kind, int32_t key, int32_t result, std::array<int32_t, 4> args = {}) {
  // Every rule gets key2 = 0, and the tests pass 0 as the third argument of dbRunDecision. The
  // third argument of set picks an element of a repeated field, so args[i] lands in result element
  // i, and arguments left out are stored as 0.
  DbRecordDraft d = dbDraft(kDbDecision);
  d.set("trigger", kind).set("key", key).set("key2", 0).set("resultKind", result);
  for (uint32_t i = 0; i < 4; ++i) d.set("result", args[i], i);
  return d;
}

// Packs the five words back to back, 5 * 4 = 20 bytes, which fills the block exactly; a longer
// condition needs a larger block as well as a larger loop bound.
bool condition(std::array<int32_t, 5> c) {
  uint8_t block[20] = {};
  for (uint32_t i = 0; i < 5; ++i) dbPutU32(block, 4 * i, static_cast<uint32_t>(c[i]));
  return dbCheckCondition(block);
}

// Builds the memory, core, hooks and tables afresh for each test, so a mission opened or an event
// flag set in one test is not there in the next. A fatal failure during SetUp makes gtest skip the
// test body.
class StateHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    // Decisions: context (6, 1) opens area 6 with value 7, context (6, 2) closes it with 0.
    load(kDbDecision, {rule(6, 1, DBT_DECRES_AREA_ENTRY, {kArea, 1, 7}), rule(6, 2, DBT_DECRES_AREA_ENTRY, {kArea, 0, 0})});
    // Avatar rules: area 6 has a messenger with an event still to give; area 7 one with message 5;
    // rule avatar 1 leads to avatar 4 placed with event 4006.
    load(kDbAvtDec, {rule(2, kArea, DBT_DECRES_AVATAR, {kMessageAvatar, 0, 0, 1}),
                     rule(2, kQuietArea, DBT_DECRES_AVATAR, {kMessageAvatar, kMessage, 0, 0}),
                     rule(4, kRuleAvatar, DBT_DECRES_AVATAR, {kOtherAvatar, 0, 0, kEvent})});
    auto avatar = [](int32_t id, int32_t kind) {
      DbRecordDraft d = dbDraft(kDbAvatar);
      d.set("id", id).set("symbolKind", kind);
      return d;
    };
    load(kDbAvatar, {avatar(0, 0), avatar(kRuleAvatar, 0), avatar(kMessageAvatar, 12), avatar(kOtherAvatar, 6)});
    DbRecordDraft message = dbDraft(kDbAvtMsg);
    load(kDbAvtMsg, {dbDraft(kDbAvtMsg), message.set("id", kMessage)});
    DbRecordDraft area = dbDraft(kDbArea), quiet = dbDraft(kDbArea);
    load(kDbArea, {dbDraft(kDbArea), area.set("id", kArea), quiet.set("id", kQuietArea)});
    DbRecordDraft video = dbDraft(kDbVideo);
    load(kDbVideo, {dbDraft(kDbVideo), video.set("id", 9).set("order", 1)});
    std::vector<DbRecordDraft> missions = {dbDraft(kDbMission)};
    for (int32_t id : {12, 13}) {
      missions.push_back(dbDraft(kDbMission));
      // The timeLimit is set on the draft already in the vector, so both missions reach load with
      // their own id, 12 and 13, after the blank record.
      missions.back().set("id", id).set("timeLimit", -1);
    }
    load(kDbMission, missions);
    // Statuses: slot 1 (one icon whatever the sign), slot 5 raised, slot 6 lowered, slot 7 with a count of 0.
    DbRecordDraft skill = dbDraft(kDbSkill);
    skill.set("id", 15).set("statusCount", 60, 1).set("statusCount", 20, 5).set("statusCount", -10, 6);
    load(kDbSkill, {dbDraft(kDbSkill), skill});
    // Binding comes after finish, and finish after the last load, so the lookups in the tests see
    // the complete set.
    set_.finish();
    dbTablesBind(&set_);
  }
  void TearDown() override {
    // The bound pointer refers to a member of this fixture, which is destroyed after TearDown, so
    // it is dropped here first. The empty ops and hooks undo the registration of SetUp, and the
    // memory goes last, after the core created on top of it.
    dbTablesBind(nullptr);
    dbCoreDestroy();
    dbSetStateOps({});
    dbSetStateHooks({});
    mlMemory::Release();
  }
  void load(int32_t table, const std::vector<DbRecordDraft>& records) {
    // Growing tables_ moves the inner vectors, and a moved vector keeps its heap buffer, so the
    // addresses passed to addTablePart for earlier tables stay valid.
    tables_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }

  // Declared before set_, so it is destroyed after it and the table bytes outlive the set they
  // were handed to.
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
};

TEST_F(StateHooks, MissionConditionsReadTheMissionStatesAndTheAvailableList) {
  const std::array<int32_t, 5> onlyTwelve = {15, 3, 1, 0, 12};  // exactly one available, and it is 12
  // The third word is the count to match: this one holds with one mission available, and the same
  // words with 2 hold once mission 13 is open too.
  const std::array<int32_t, 5> oneAvailable = {5, 11, 1, 0, 0};
  const std::array<int32_t, 5> twelveReported = {15, 1, 1, 0, 12};
  EXPECT_FALSE(condition(onlyTwelve));
  ASSERT_TRUE(dbOpenMission(12));
  EXPECT_TRUE(condition(onlyTwelve));
  EXPECT_TRUE(condition(oneAvailable));
  ASSERT_TRUE(dbOpenMission(13));
  EXPECT_FALSE(condition(onlyTwelve)) << "two are available";
  EXPECT_TRUE(condition({5, 11, 2, 0, 0}));

  EXPECT_FALSE(condition(twelveReported));
  uint8_t* state = dbGetMissionState(12);
  // Ors the bit into the first word so that the other flags survive. The condition below turns
  // true only because the pointer leads to the live state.
  dbPutU32(state, 0, dbU32(state, 0) | kMissionReported);
  EXPECT_TRUE(condition(twelveReported));
  EXPECT_FALSE(condition({15, 1, 1, 0, 14})) << "no mission 14";
  EXPECT_TRUE(condition({15, 0, 0, 0, 12})) << "12 has a state but is not the active mission";
  ASSERT_TRUE(dbTakeMission(13));
  EXPECT_TRUE(condition({15, 0, 1, 0, 13})) << "13 is the active mission";
}

TEST_F(StateHooks, TheProgramsRegistrationGivesASkillItsStatusIcons) {
  ASSERT_NE(dbStateHooks().statusIcon, nullptr);
  const stSkill* skill = dbSearchSkill(15);
  ASSERT_NE(skill, nullptr);
  // Slots 0 and 7 have a count of 0 and give icon 0. Slot 5 holds 20 and slot 6 holds -10, so the
  // two cover both signs.
  EXPECT_EQ(dbSkillGetStatusIcon(skill, 0), 0) << "no status in slot 0";
  EXPECT_EQ(dbSkillGetStatusIcon(skill, 1), 104);
  EXPECT_EQ(dbSkillGetStatusIcon(skill, 5), 108) << "raised";
  EXPECT_EQ(dbSkillGetStatusIcon(skill, 6), 123) << "lowered";
  EXPECT_EQ(dbSkillGetStatusIcon(skill, 7), 0);
}

TEST_F(StateHooks, AnAreaEntryResultOpensOrClosesTheAreaAndStoresItsValue) {
  const stArea* area = dbSearchArea(kArea);
  EXPECT_EQ(dbRunDecision(6, 1, 0), nullptr) << "the result goes on";
  EXPECT_TRUE(dbIsAreaOpen(area));
  EXPECT_TRUE(dbIsAreaNew(area));
  EXPECT_EQ(dbTakeAreaPending(area), 7);
  // Runs on the area that the first rule has just opened, so the closed state checked next comes
  // from this rule's second argument, 0, and not from the starting state.
  EXPECT_EQ(dbRunDecision(6, 2, 0), nullptr);
  EXPECT_FALSE(dbIsAreaOpen(area));
  EXPECT_EQ(dbTakeAreaPending(area), 0);
}

TEST_F(StateHooks, AreaNewsWalksTheLoadedAvatarRulesAndPassesOverSeenMessages) {
  const stArea* area = dbSearchArea(kArea);
  const stArea* quiet = dbSearchArea(kQuietArea);
  ASSERT_TRUE(dbSetAreaOpen(area, true));
  ASSERT_TRUE(dbSetAreaOpen(quiet, true));
  // The two areas differ only in their rule arguments: area 6 has {3, 0, 0, 1}, an event and no
  // message, while area 7 has {3, 5, 0, 0}, a message and no event. Each query must therefore
  // answer true for one area and false for the other.
  EXPECT_TRUE(dbAreaHasNews(area)) << "a messenger of the area has an event to give";
  EXPECT_FALSE(dbAreaHasAvatarNews(area));
  EXPECT_FALSE(dbAreaHasNews(quiet));
  EXPECT_TRUE(dbAreaHasAvatarNews(quiet)) << "its messenger carries an unseen message";
  ASSERT_TRUE(dbSetAvtMsgSeen(kMessage));
  EXPECT_FALSE(dbAreaHasAvatarNews(quiet)) << "the rule of a seen message is passed over";
}

TEST_F(StateHooks, ARuleAvatarIsPendingThroughTheLoadedAvatarRules) {
  DbAvatarPlacement p;
  p.avatar = dbSearchAvatar(kRuleAvatar);
  EXPECT_TRUE(dbAvatarHasPending(&p)) << "its rule places avatar 4 with event 4006 unplayed";
  // Nothing else changes between the two checks, so the flag of event 4006, the fourth argument of
  // the rule, alone decides the answer.
  dbSetEventFlag(kEvent, 1);
  EXPECT_FALSE(dbAvatarHasPending(&p));
}

TEST_F(StateHooks, StateListsAreFoundByTheLow16BitsOfAnId) {
  ASSERT_TRUE(dbSetAreaOpen(dbSearchArea(kArea), true));
  ASSERT_TRUE(dbSetAvatarOpen(dbSearchAvatar(kMessageAvatar), true));
  ASSERT_TRUE(dbSetVideoUnlocked(dbSearchVideo(9), true));
  struct Case {
    uint8_t* (*find)(int32_t);
    int32_t id;
    // Byte offset of the 16-bit id within a state entry: 2 for areas and avatars, 0 for videos.
    uint32_t idAt;
  };
  for (const Case& c : {Case{dbFindAreaState, kArea, 2}, Case{dbFindAvatarState, kMessageAvatar, 2},
                        Case{dbFindVideoState, 9, 0}}) {
    const uint8_t* state = c.find(c.id);
    ASSERT_NE(state, nullptr) << c.id;
    EXPECT_EQ(dbU16(state, c.idAt), static_cast<uint32_t>(c.id));
    // For the area, 6 + 0x10000 is 65542, whose low 16 bits are 6 again, so the same entry must
    // come back.
    EXPECT_EQ(c.find(c.id + 0x10000), state);
    // Area 7 and avatar 4 are in the loaded tables but were not opened here, so a null result
    // shows that the search goes through the state lists and not the tables.
    EXPECT_EQ(c.find(c.id + 1), nullptr);
  }
}

}  // namespace
