// The mission board over four missions: 1 a defeat errand worth 10 points, 2 and 3 with a time limit
// of one report, 4 a plain one. Rank records at 10 and 20 points make reporting mission 1 a rank up.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../ui/common/MenuFixture.h"
#include "database/state/DbMissions.h"
#include "database/tables/DbField.h"
#include "game/menu/MenuMissionBoard.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiMenuCommand.h"
#include "sources/ctrl/PadSample.h"
#include "ui/pass/WndList.h"

namespace {

uint32_t boardInput(WndObject*) {
  const PadState* pad = padGet(0);
  uint32_t bits = 0;
  if (padGetRepeat(pad, kPadDown) != 0) bits |= kWndInDown;
  if (padGetTrigger(pad, kPadDown) != 0) bits |= kWndInDownFirst;
  return bits;
}

class MissionBoardTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    std::vector<qvtools::DbRecordDraft> missions{qvtools::dbDraft(kDbMission)};
    for (int32_t id = 1; id <= 4; ++id) {
      qvtools::DbRecordDraft m = qvtools::dbDraft(kDbMission).set("id", id).set("category", 1).setText("name", "Errand" + std::to_string(id));
      m.set("timeLimit", id == 2 || id == 3 ? 1 : -1).set("goalType", 1).set("goalTarget", 101, 0).set("goalCount", 1, 0);
      missions.push_back(m.set("guildPoints", id == 1 ? 10 : 0));
    }
    records(kDbMission, missions);
    records(kDbBossPowerUp, {qvtools::dbDraft(kDbBossPowerUp).set("threshold", 10).set("abilityKey", 1),
                             qvtools::dbDraft(kDbBossPowerUp).set("threshold", 20).set("abilityKey", 1)});
    strings(kDbStrMenu, {{89, "Take "}, {90, "?"}, {98, "Report "}, {99, "?"}, {92, "Give up "}, {93, "?"}, {110, "Rank up"}});
    strings(kDbStrSystem, {{1, "Yes"}, {2, "No"}});
    bindTables();
    savedInput_ = wndGetDefaultInput();
    wndSetDefaultInput(boardInput);
    for (int32_t id = 1; id <= 4; ++id) ASSERT_TRUE(dbOpenMission(id));
    menuMissionBoardSetSortType(0);
  }
  void TearDown() override {
    wndSetDefaultInput(savedInput_);
    MenuTest::TearDown();
  }
  template <typename Step>
  void run(int32_t n, Step step) {
    for (int32_t i = 0; i < n; ++i) frame(step);
  }
  template <typename Step>
  void tap(uint32_t buttons, Step step) {
    pad_.setButtons(buttons);
    frame(step);
    pad_.setButtons(0);
    frame(step);
  }
  // Answers the open question with yes.
  template <typename Step>
  void yes(Step step) {
    run(20, step);
    tap(kPadUp, step);
    tap(padDecideMask, step);
    run(2, step);
  }
  WndInputFn savedInput_ = nullptr;
};

TEST_F(MissionBoardTest, WithAMissionActiveTakingRefusesEveryDecision) {
  ASSERT_TRUE(dbTakeMission(4));
  WndObject* board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardTake);
  ASSERT_NE(board, nullptr);
  auto poll = [&] { menuMissionBoardIsOpen(board); };
  run(3, poll);
  EXPECT_EQ(menuMissionBoardSortType(), 1) << "a stored 0 is read as 1";
  ASSERT_GT(missionBoardRowCount(board), 0);
  for (int32_t i = 0; i < 3; ++i) {
    menutest::sounds().clear();
    tap(padDecideMask, poll);
    EXPECT_EQ(menutest::sounds(), std::vector<int32_t>{6});
    EXPECT_EQ(missionBoardQuestion(board), nullptr);
    tap(kPadDown, poll);
  }
  EXPECT_EQ(dbGetActiveMission(), 4);
  menuMissionBoardClose(board);
}

TEST_F(MissionBoardTest, TakingAMissionMakesItActive) {
  WndObject* board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardTake);
  ASSERT_NE(board, nullptr);
  auto poll = [&] { menuMissionBoardIsOpen(board); };
  run(3, poll);
  const int32_t id = missionBoardCurrent(board);
  ASSERT_NE(id, 0);
  tap(padDecideMask, poll);
  ASSERT_NE(missionBoardQuestion(board), nullptr);
  EXPECT_EQ(std::string(missionBoardMessageText(board)).rfind("Take ", 0), 0u);
  yes(poll);
  EXPECT_EQ(dbGetActiveMission(), id);
  EXPECT_EQ(missionBoardCurrent(board), id) << "the cursor stays on the mission taken";
  menuMissionBoardClose(board);
}

TEST_F(MissionBoardTest, AReportThatRunsTwoMissionsOutOfTimeFailsBothThenShowsTheNewRank) {
  ASSERT_TRUE(dbTakeMission(1));
  dbPutU32(dbGetMissionState(1), 4, 1);  // one of the one monster to defeat
  ASSERT_TRUE(dbCheckMissionGoal(1, -1));
  ASSERT_TRUE(dbSetMissionAchieved(1));
  WndObject* board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardReport);
  ASSERT_NE(board, nullptr);
  auto poll = [&] { menuMissionBoardIsOpen(board); };
  run(3, poll);
  ASSERT_EQ(missionBoardCurrent(board), 1) << "the active mission leads the list";
  tap(padDecideMask, poll);
  ASSERT_NE(missionBoardQuestion(board), nullptr);
  yes(poll);
  EXPECT_TRUE(dbIsMissionReported(1));
  EXPECT_EQ(dbGetActiveMission(), 0);
  for (int32_t id : {2, 3}) EXPECT_EQ(dbGetMissionFlags(id) & 0xc0u, 0xc0u) << "mission " << id;
  EXPECT_EQ(dbGetMissionFlags(4) & 0xc0u, 0u);
  ASSERT_NE(missionBoardRankWindow(board), nullptr);
  tap(padDecideMask, poll);
  EXPECT_EQ(missionBoardRankWindow(board), nullptr);
  menuMissionBoardClose(board);
}

TEST_F(MissionBoardTest, GivingUpFailsTheMissionAndLeavesNoneActive) {
  ASSERT_TRUE(dbTakeMission(4));
  WndObject* board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardGiveUp);
  ASSERT_NE(board, nullptr);
  auto poll = [&] { menuMissionBoardIsOpen(board); };
  run(3, poll);
  ASSERT_EQ(missionBoardCurrent(board), 4);
  tap(padDecideMask, poll);
  yes(poll);
  EXPECT_EQ(dbGetActiveMission(), 0);
  EXPECT_TRUE(dbIsMissionFailed(4));
  EXPECT_EQ(missionBoardRankWindow(board), nullptr) << "no points changed: no rank window";
  menuMissionBoardClose(board);
}

TEST_F(MissionBoardTest, LeavingClearsTheNewMarksOfTheMissionsShown) {
  for (int32_t id = 1; id <= 4; ++id) ASSERT_NE(dbGetMissionFlags(id) & kMissionNew, 0u);
  WndObject* board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardView);
  ASSERT_NE(board, nullptr);
  auto poll = [&] { menuMissionBoardIsOpen(board); };
  run(3, poll);
  const int32_t shown = missionBoardCurrent(board);
  tap(padCancelMask, poll);
  run(3, poll);
  EXPECT_FALSE(menuMissionBoardIsOpen(board));
  menuMissionBoardClose(board);
  run(1, [] {});
  for (int32_t id = 1; id <= 4; ++id)
    EXPECT_EQ(dbGetMissionFlags(id) & kMissionNew, id == shown ? 0u : kMissionNew) << "mission " << id;
}

TEST_F(MissionBoardTest, TheCounterReturnsFromTheBoardToTheCommandThatOpenedIt) {
  WndObject* base = menuMissionBaseOpen();
  ASSERT_NE(base, nullptr);
  bool open = true;
  auto poll = [&] {
    if (open) open = menuMissionBaseIsOpen(base);
  };
  run(30, poll);
  ASSERT_EQ(missionBaseStep(base), 2);
  ASSERT_NE(missionBaseWheel(base), nullptr);
  EXPECT_EQ(uiMenuCommandGetCurrent(missionBaseWheel(base)), 26);
  tap(kPadDown, poll);
  run(20, poll);
  ASSERT_EQ(uiMenuCommandGetCurrent(missionBaseWheel(base)), 27);
  tap(padDecideMask, poll);
  run(3, poll);
  ASSERT_NE(missionBaseBoard(base), nullptr);
  EXPECT_EQ(missionBaseWheel(base), nullptr) << "the wheel closes while the board runs";
  tap(padCancelMask, poll);
  run(30, poll);
  EXPECT_TRUE(open);
  EXPECT_EQ(missionBaseBoard(base), nullptr);
  ASSERT_NE(missionBaseWheel(base), nullptr);
  EXPECT_EQ(uiMenuCommandGetCurrent(missionBaseWheel(base)), 27);
  tap(padCancelMask, poll);
  run(5, poll);
  EXPECT_FALSE(open);
  menuMissionBaseClose(base);
}

}  // namespace
