// The mission board over five missions: 1 a defeat errand worth 10 points with two rewards, 2 and 3
// with a time limit of one report (3 may not be given up), 4 a plain one, 5 with a name longer than
// the failure banner holds. Rank records at 10 and 20 points make reporting mission 1 a rank up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "../../ui/common/MenuFixture.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbInventory.h"
#include "database/state/DbMissions.h"
#include "database/state/DbProgress.h"
#include "database/tables/DbField.h"
#include "game/core/GameWndRes.h"
#include "game/menu/MenuMain.h"
#include "game/menu/MenuMissionBoard.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiMenuCommand.h"
#include "sources/ctrl/PadSample.h"
#include "sources/kernel/Kernel.h"
#include "ui/core/WndSystemWork.h"
#include "ui/pass/WndList.h"
#include "ui/text/WndText.h"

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
    for (int32_t id = 1; id <= 5; ++id) {
      // Mission 4's name is UTF-8 with two-byte characters.
      const std::string name = id == 5 ? std::string(40, 'W') : id == 4 ? "\xC3\x89t\xC3\xA9" "4" : "Errand" + std::to_string(id);
      qvtools::DbRecordDraft m = qvtools::dbDraft(kDbMission).set("id", id).set("category", 1).setText("name", name);
      m.set("timeLimit", id == 2 || id == 3 ? 1 : -1).set("goalType", 1).set("goalTarget", 101, 0).set("goalCount", 1, 0);
      m.setText("description", "Defeat the wolf " + std::to_string(id) + ".").setText("clearedText", "Well done.");
      if (id == 1) m.set("rewardItem", 1, 0).set("rewardCount", 2, 0).set("rewardItem", 2, 1).set("rewardCount", 1, 1);
      if (id == 3) m.set("noGiveUp", 1);
      missions.push_back(m.set("guildPoints", id == 1 ? 10 : 0));
    }
    records(kDbMission, missions);
    std::vector<qvtools::DbRecordDraft> items;
    for (int32_t id = 0; id <= 2; ++id)
      items.push_back(qvtools::dbDraft(kDbItem).set("id", id).set("flags", 1).set("stackMax", 99).set("price", 25).setText("name", id == 1 ? "Herb" : "Tonic"));
    records(kDbItem, items);
    // The wolf (101) drops item 1 and is met in twelve dungeon groups: caves 1..12 stand in slot 0 of
    // groups 0..11, cave 13 in slot 3 of group 0. Cave 1's first treasure box holds item 1.
    records(kDbCharaMonster, {qvtools::dbDraft(kDbCharaMonster).set("charaId", 101).set("dropItem", 1, 0).setText("name", "Wolf")});
    std::vector<qvtools::DbRecordDraft> caves;
    for (int32_t id = 1; id <= 13; ++id) {
      qvtools::DbRecordDraft cave = qvtools::dbDraft(kDbDungeon).set("id", id).setText("name", "Cave" + std::to_string(id));
      cave.set("groupA", id == 13 ? 0 : id - 1).set("groupB", id == 13 ? 3 : 0).set("enc0Monster", 101, 0).set("enc0Min", 1, 0).set("enc0Max", 1, 0);
      if (id == 1) cave.set("treasureObject", 1001, 0);
      // Cave 2 yields item 2 only in its second table of found items, chosen by plan 7 (kind 31).
      if (id == 2) cave.setBytes(5216 + 480, {2, 0, 0, 0});
      caves.push_back(cave);
    }
    records(kDbDungeon, caves);
    records(kDbPlan, {qvtools::dbDraft(kDbPlan), qvtools::dbDraft(kDbPlan).set("id", 7).set("kind", 31).set("target", 2, 0)});
    records(kDbTreasure, {qvtools::dbDraft(kDbTreasure).set("key", 1001).set("dropItem", 1, 0)});
    records(kDbAbility, {qvtools::dbDraft(kDbAbility).set("id", 1).setText("name", "Keen Eye")});
    records(kDbBossPowerUp, {qvtools::dbDraft(kDbBossPowerUp).set("threshold", 10).set("abilityKey", 1),
                             qvtools::dbDraft(kDbBossPowerUp).set("threshold", 20).set("abilityKey", 1)});
    strings(kDbStrMenu, {{82, "Mission list"}, {89, "Take "}, {90, "?"}, {98, "Report "}, {99, "?"}, {92, "Give up "}, {93, "?"}, {110, "Rank up"},
                         {94, "Not "}, {95, "!"}, {102, "received."}, {402, "By number"}, {403, "By time"},
                         {112, "Shop"}, {113, "Dungeons"}, {114, "Missions"}, {115, "cr"}, {123, "Where "}, {124, " is met"}});
    strings(kDbStrSystem, {{1, "Yes"}, {2, "No"}});
    bindTables();
    savedInput_ = wndGetDefaultInput();
    wndSetDefaultInput(boardInput);
    for (int32_t id = 1; id <= 5; ++id) ASSERT_TRUE(dbOpenMission(id));
    menuMissionBoardSetSortType(0);
  }
  void TearDown() override {
    wndSetDefaultInput(savedInput_);
    MenuTest::TearDown();
  }
  // A frame after the board's picture files were answered (there are none: they fail and the board
  // goes on without them).
  template <typename Step>
  void tick(Step step) {
    files_.completeAll();
    frame(step);
  }
  template <typename Step>
  void run(int32_t n, Step step) {
    for (int32_t i = 0; i < n; ++i) tick(step);
  }
  template <typename Step>
  void tap(uint32_t buttons, Step step) {
    pad_.setButtons(buttons);
    tick(step);
    pad_.setButtons(0);
    tick(step);
  }
  // Answers the open question with yes.
  template <typename Step>
  void yes(Step step) {
    run(20, step);
    tap(kPadUp, step);
    tap(padDecideMask, step);
    run(2, step);
  }
  // Frames until `done` holds, at most n; false when it never did.
  template <typename Step, typename Done>
  bool until(int32_t n, Step step, Done done) {
    for (int32_t i = 0; i < n; ++i) {
      if (done()) return true;
      tick(step);
    }
    return done();
  }
  void openDungeons() {
    for (uint32_t i = 0; i < dbGetDungeonNum(); ++i) ASSERT_TRUE(dbSetDungeonOpen(dbGetDungeon(i), true));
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

// The list's head: its own window on the list's band, in the heads' colour.
TEST_F(MissionBoardTest, TheListWritesItsHeadInTheHeadsColour) {
  WndObject* board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardTake);
  ASSERT_NE(board, nullptr);
  auto poll = [&] { menuMissionBoardIsOpen(board); };
  run(3, poll);
  const WndObject* head = nullptr;
  for (const WndObject* w = wndGetFirstWindow(); w != nullptr; w = w->next)
    if (w->head.text != nullptr && std::string(w->head.text).find("Mission list") != std::string::npos) head = w;
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(head->head.colourIndex, 13);
  float x = 0, y = 0;
  wndGetPos(head, &x, &y);
  EXPECT_FLOAT_EQ(x, 22.0f);
  EXPECT_FLOAT_EQ(y, 82.0f);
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

// The decide that answers "no" is spent on the answer: the board does not ask again with it, whether
// the press is a one-frame tap or held down.
TEST_F(MissionBoardTest, ANoToTheTakeQuestionIsNotAskedAgainByTheSamePress) {
  WndObject* board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardTake);
  ASSERT_NE(board, nullptr);
  auto poll = [&] { menuMissionBoardIsOpen(board); };
  run(3, poll);
  for (int32_t held : {1, 12}) {
    SCOPED_TRACE(held);
    tap(padDecideMask, poll);
    ASSERT_NE(missionBoardQuestion(board), nullptr);
    run(20, poll);
    pad_.setButtons(padDecideMask);
    run(held, poll);
    pad_.setButtons(0);
    run(30, poll);
    EXPECT_EQ(missionBoardQuestion(board), nullptr);
    EXPECT_EQ(missionBoardMessage(board), nullptr);
    EXPECT_EQ(dbGetActiveMission(), 0);
  }
  menuMissionBoardClose(board);
}

TEST_F(MissionBoardTest, AReportPaysItsRewardsFailsTwoMissionsUnderTheBannerThenShowsTheNewRank) {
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
  // The rewards are named first and handed over once the message closes.
  ASSERT_NE(missionBoardMessage(board), nullptr);
  const std::string rewards = missionBoardMessageText(board);
  EXPECT_NE(rewards.find("Herbx2\n"), std::string::npos) << rewards;
  EXPECT_NE(rewards.find("Tonic\n\nreceived."), std::string::npos) << rewards;
  EXPECT_EQ(dbGetItemCount(1), 0);
  run(2, poll);
  tap(padDecideMask, poll);
  run(2, poll);
  EXPECT_EQ(dbGetItemCount(1), 2);
  EXPECT_EQ(dbGetItemCount(2), 1);
  EXPECT_TRUE(dbIsMissionReported(1));
  EXPECT_EQ(dbGetActiveMission(), 0);
  // Each expired mission gets its banner before it is marked; the rank waits for the last.
  std::vector<int32_t> bannered;
  ASSERT_TRUE(until(2000, poll, [&] {
    if (missionBoardBannerGlyphs(board) > 0) {
      EXPECT_EQ(missionBoardRankWindow(board), nullptr) << "no rank window during the animation";
      const std::string name = std::string(missionBoardBannerGlyph(board, 1)) + missionBoardBannerGlyph(board, 7);
      const int32_t id = name == "E2" ? 2 : name == "E3" ? 3 : 0;
      if (bannered.empty() || bannered.back() != id) bannered.push_back(id);
      // The rows left are 2 to 5, 3 to 5 once 2 is marked: the expiring one heads the list.
      EXPECT_EQ(missionBoardBannerY(board), 16.0f + 102.0f) << "over the cursor row, mission " << id;
      EXPECT_EQ(dbGetMissionFlags(id) & kMissionFailed, 0u) << "marked only after its banner";
    }
    return missionBoardRankWindow(board) != nullptr;
  }));
  std::sort(bannered.begin(), bannered.end());
  EXPECT_EQ(bannered, (std::vector<int32_t>{2, 3}));
  for (int32_t id : {2, 3}) EXPECT_EQ(dbGetMissionFlags(id) & 0xc0u, 0xc0u) << "mission " << id;
  EXPECT_EQ(dbGetMissionFlags(4) & 0xc0u, 0u);
  EXPECT_NE(std::string(missionBoardRankText(board)).find("Keen Eye"), std::string::npos) << missionBoardRankText(board);
  // Its rows stand 7 apart; the letters are not spread.
  EXPECT_EQ(missionBoardRankWindow(board)->text.letterGap, 0.0f);
  EXPECT_EQ(missionBoardRankWindow(board)->text.lineGap, 7.0f);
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
  ASSERT_TRUE(until(1000, poll, [&] { return dbGetActiveMission() == 0; }));
  EXPECT_TRUE(dbIsMissionFailed(4));
  EXPECT_EQ(missionBoardRankWindow(board), nullptr) << "no points changed: no rank window";
  menuMissionBoardClose(board);
}

TEST_F(MissionBoardTest, LeavingClearsTheNewMarksOfTheMissionsShown) {
  for (int32_t id = 1; id <= 5; ++id) ASSERT_NE(dbGetMissionFlags(id) & kMissionNew, 0u);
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
  for (int32_t id = 1; id <= 5; ++id)
    EXPECT_EQ(dbGetMissionFlags(id) & kMissionNew, id == shown ? 0u : kMissionNew) << "mission " << id;
}

// The cursor bar (UI bar 500..502) lies under the cursor row and follows it down by one row; each
// row's text line stands in the middle of its bar.
TEST_F(MissionBoardTest, TheCursorBarFollowsTheCursorRow) {
  ASSERT_TRUE(wndResRegister());  // the list frame's borders place its text
  WndObject* board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardView);
  ASSERT_NE(board, nullptr);
  auto poll = [&] { menuMissionBoardIsOpen(board); };
  run(30, poll);
  const auto barTop = [&]() -> float {
    const std::vector<spritetest::Drawn> left = of(500), middle = of(501), right = of(502);
    EXPECT_EQ(left.size(), 1u);
    EXPECT_EQ(middle.size(), 1u);
    EXPECT_EQ(right.size(), 1u);
    return left.empty() ? -1.0f : left[0].top();
  };
  const float first = barTop();
  WndObject* list = missionBoardListWindow(board);
  ASSERT_NE(list, nullptr);
  // The rows' text lines stand 32 apart, and the middle of the first one's letter cell (the middle of
  // its icons, and where the letters' cell stands) is the middle of the bar under it.
  wndInvalidate(list);
  wndTextUpdate(list, 60.0f);
  const std::string rows = wndGetWork()->markup;
  int32_t firstY = 0, secondY = 0;
  const size_t at = rows.find("#FontPos[4,");
  ASSERT_NE(at, std::string::npos) << rows;
  ASSERT_EQ(std::sscanf(rows.c_str() + at, "#FontPos[4,%d]", &firstY), 1) << rows;
  const size_t next = rows.find("#FontPos[4,", at + 1);
  ASSERT_NE(next, std::string::npos) << rows;
  ASSERT_EQ(std::sscanf(rows.c_str() + next, "#FontPos[4,%d]", &secondY), 1) << rows;
  EXPECT_EQ(secondY - firstY, 32);
  const float cellMiddle = wndGetClientY(list) + static_cast<float>(firstY) + list->text.cellHeight / 2.0f;
  EXPECT_NEAR(cellMiddle, first + 16.0f, 0.5f) << "the letters' cell against the bar's middle";
  EXPECT_EQ(list->text.letterGap, 0.0f) << "a name's letters stand as the font sets them";
  EXPECT_EQ(list->text.lineGap, 7.0f);
  tap(kPadDown, poll);
  run(30, poll);
  EXPECT_FLOAT_EQ(barTop(), first + 32.0f);
  tap(padCancelMask, poll);
  run(3, poll);
  menuMissionBoardClose(board);
  run(1, [] {});
}

TEST_F(MissionBoardTest, AMissionThatMayNotBeGivenUpIsRefusedWithItsMessage) {
  ASSERT_TRUE(dbTakeMission(3));
  WndObject* board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardGiveUp);
  ASSERT_NE(board, nullptr);
  auto poll = [&] { menuMissionBoardIsOpen(board); };
  run(3, poll);
  ASSERT_EQ(missionBoardCurrent(board), 3);
  menutest::sounds().clear();
  tap(padDecideMask, poll);
  EXPECT_EQ(missionBoardQuestion(board), nullptr);
  ASSERT_NE(missionBoardMessage(board), nullptr);
  EXPECT_EQ(std::string(missionBoardMessageText(board)).rfind("Not ", 0), 0u) << missionBoardMessageText(board);
  EXPECT_EQ(menutest::sounds(), std::vector<int32_t>{6});
  run(2, poll);
  tap(padDecideMask, poll);
  EXPECT_EQ(missionBoardMessage(board), nullptr);
  EXPECT_EQ(dbGetActiveMission(), 3);
  menuMissionBoardClose(board);
}

TEST_F(MissionBoardTest, TheDetailPaneShowsStarsTargetsAndTheClearedText) {
  const std::pair<int32_t, int32_t> kStars[] = {{0, 1}, {10, 1}, {11, 2}, {20, 2}, {30, 3}, {40, 4}, {41, 5}, {900, 5}};
  for (const auto& [points, stars] : kStars) EXPECT_EQ(missionBoardStarCount(points), stars) << points << " points";
  ASSERT_TRUE(dbTakeMission(1));
  WndObject* board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardView);
  ASSERT_NE(board, nullptr);
  auto poll = [&] { menuMissionBoardIsOpen(board); };
  run(3, poll);
  ASSERT_EQ(missionBoardCurrent(board), 1);
  std::string pane = missionBoardDetailText(board);
  EXPECT_NE(pane.find("Defeat the wolf 1."), std::string::npos) << pane;
  EXPECT_NE(pane.find(" 0/ 1"), std::string::npos) << "defeated / required" << pane;
  EXPECT_EQ(pane.find("Well done."), std::string::npos) << pane;
  EXPECT_EQ(pane.find("#Icon[307]"), std::string::npos) << "the target is not met yet";
  EXPECT_EQ(missionBoardDetailStars(board), 1);
  menuMissionBoardClose(board);
  dbPutU32(dbGetMissionState(1), 4, 1);
  ASSERT_TRUE(dbSetMissionAchieved(1));
  ASSERT_TRUE(dbReportMission(1));
  board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardView);
  run(3, poll);
  ASSERT_NE(missionBoardDetailText(board), nullptr);
  for (int32_t i = 0; i < missionBoardRowCount(board) && missionBoardCurrent(board) != 1; ++i) tap(kPadDown, poll);
  ASSERT_EQ(missionBoardCurrent(board), 1);
  pane = missionBoardDetailText(board);
  EXPECT_NE(pane.find("Well done."), std::string::npos) << pane;
  EXPECT_EQ(pane.find(" 0/ 1"), std::string::npos) << "no targets once cleared" << pane;
  menuMissionBoardClose(board);
}

TEST_F(MissionBoardTest, TheSortOrderIsKeptInTheSaveAndCancelChangesNothing) {
  WndObject* board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardView);
  ASSERT_NE(board, nullptr);
  auto poll = [&] { menuMissionBoardIsOpen(board); };
  run(3, poll);
  EXPECT_EQ(dbGetMenuMemory(0), 1u) << "the board stores 1 over a new game's 0";
  tap(kPadStart, poll);
  ASSERT_NE(missionBoardSortList(board), nullptr);
  run(10, poll);
  tap(padCancelMask, poll);
  EXPECT_EQ(missionBoardSortList(board), nullptr);
  EXPECT_EQ(dbGetMenuMemory(0), 1u);
  EXPECT_TRUE(menuMissionBoardIsOpen(board)) << "cancel leaves only the pop-up";
  run(20, poll);
  tap(kPadStart, poll);
  run(10, poll);
  tap(kPadDown, poll);
  run(3, poll);
  tap(padDecideMask, poll);
  EXPECT_EQ(missionBoardSortList(board), nullptr);
  EXPECT_EQ(dbGetMenuMemory(0), 2u);
  EXPECT_EQ(menuMissionBoardSortType(), 2);
  menuMissionBoardClose(board);
}

// The worst case of the window pool: the banner's 37 glyph windows over the camp menu's.
TEST_F(MissionBoardTest, TheLongestBannerFitsOverTheCampMenu) {
  WndObject* menu = MenuMainWindow(0);
  ASSERT_NE(menu, nullptr);
  bool menuOpen = true;
  auto menuPoll = [&] {
    if (menuOpen) menuOpen = MenuMainWindowIsOpen(menu);
  };
  run(40, menuPoll);
  ASSERT_TRUE(dbTakeMission(5));
  WndObject* board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardGiveUp);
  ASSERT_NE(board, nullptr);
  auto poll = [&] { menuMissionBoardIsOpen(board); };
  run(3, poll);
  ASSERT_EQ(missionBoardCurrent(board), 5);
  tap(padDecideMask, poll);
  yes(poll);
  ASSERT_TRUE(until(600, poll, [&] { return missionBoardBannerGlyphs(board) > 0; }));
  EXPECT_EQ(missionBoardBannerGlyphs(board), kMissionBannerGlyphs) << "the icon and 36 of the 40 characters";
  EXPECT_EQ(missionBoardBannerWindows(board), kMissionBannerGlyphs) << "every glyph has its window";
  EXPECT_STREQ(missionBoardBannerGlyph(board, 0), "#Icon[329]") << "type 1's icon";
  ASSERT_TRUE(until(2000, poll, [&] { return dbGetActiveMission() == 0; }));
  EXPECT_TRUE(dbIsMissionFailed(5));
  menuMissionBoardClose(board);
  MenuMainWindowClose(menu);
}

// The banner steps through the name by the text language's encoding: UTF-8 in language 2, where a
// double-byte reading would cut "\xC3\x89" apart.
TEST_F(MissionBoardTest, TheBannerStepsCharactersByTheActiveEncoding) {
  const int32_t language = kernelGetLanguage();
  kernelSetLanguage(2);
  ASSERT_TRUE(dbTakeMission(4));
  WndObject* board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardGiveUp);
  ASSERT_NE(board, nullptr);
  auto poll = [&] { menuMissionBoardIsOpen(board); };
  run(3, poll);
  tap(padDecideMask, poll);
  yes(poll);
  const bool shown = until(600, poll, [&] { return missionBoardBannerGlyphs(board) > 0; });
  kernelSetLanguage(language);
  ASSERT_TRUE(shown);
  EXPECT_EQ(missionBoardBannerGlyphs(board), 1 + 4);
  EXPECT_STREQ(missionBoardBannerGlyph(board, 1), "\xC3\x89");
  EXPECT_STREQ(missionBoardBannerGlyph(board, 4), "4");
  menuMissionBoardClose(board);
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

namespace {

// The acquisition rows of an item: the shop and its price, each dungeon group whose treasure or enemies
// yield it (with the members that do) followed by the ways and the monsters that drop it, then the
// missions whose rewards hold it. Of a monster: the groups where it is met.
TEST_F(MissionBoardTest, TheAcquisitionRowsNameTheShopTheDungeonGroupsAndTheMissions) {
  openDungeons();
  ASSERT_TRUE(dbSetShopItem(1, true));
  MissionAcquireRow rows[64];
  const int32_t n = missionAcquireCollect(kMissionAcquireItem, 1, rows, 64);
  ASSERT_EQ(n, 3 + 4 + 11 * 3 + 2);
  struct Want {
    int32_t kind;
    const char* text;
    uint8_t members;
  };
  const Want head[] = {{1, nullptr, 0}, {6, nullptr, 0}, {2, nullptr, 0}, {4, "Cave1", 0x9}, {7, nullptr, 0x1},
                       {8, nullptr, 0x9}, {9, "Wolf", 0x9}, {4, "Cave2", 0x1}, {8, nullptr, 0x1}, {9, "Wolf", 0x1}};
  for (size_t i = 0; i < std::size(head); ++i) {
    EXPECT_EQ(rows[i].kind, head[i].kind) << i;
    EXPECT_EQ(rows[i].members, head[i].members) << i;
    if (head[i].text != nullptr) {
      EXPECT_STREQ(rows[i].text, head[i].text) << i;
    }
  }
  EXPECT_EQ(rows[1].value, 25) << "the price";
  EXPECT_EQ(rows[n - 2].kind, 3);
  EXPECT_EQ(rows[n - 1].kind, 5);
  EXPECT_STREQ(rows[n - 1].text, "Errand1");
  // Item 2 is only a reward until plan 7 switches cave 2 to the table that holds it; the fill stops
  // at the room given.
  EXPECT_EQ(missionAcquireCollect(kMissionAcquireItem, 2, rows, 64), 2);
  dbSetPlanDone(7, 1);
  ASSERT_EQ(missionAcquireCollect(kMissionAcquireItem, 2, rows, 64), 5);
  EXPECT_STREQ(rows[1].text, "Cave2");
  EXPECT_EQ(rows[2].kind, 7);
  EXPECT_EQ(rows[2].members, 0x1);
  EXPECT_EQ(missionAcquireCollect(kMissionAcquireItem, 1, rows, 5), 5);

  ASSERT_EQ(missionAcquireCollect(kMissionAcquireMonster, 101, rows, 64), 13);
  EXPECT_EQ(rows[0].kind, 2);
  EXPECT_EQ(rows[1].kind, 4);
  EXPECT_EQ(rows[1].members, 0x9);
  // Closed dungeons are not known: nothing is met anywhere.
  for (uint32_t i = 0; i < dbGetDungeonNum(); ++i) dbSetDungeonOpen(dbGetDungeon(i), false);
  EXPECT_EQ(missionAcquireCollect(kMissionAcquireMonster, 101, rows, 64), 0);
}

// Pad 0x1000 on a mission with a monster target puts the cursor on its first target; decide opens the
// acquisition window (members as icons 328 + slot), whose 13 rows scroll and wrap; 0x1000 closes it and
// cancel leaves the inspection. A cleared mission cannot be inspected.
TEST_F(MissionBoardTest, InspectingATargetOpensItsAcquisitionWindowWhichScrolls) {
  openDungeons();
  WndObject* board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardView);
  ASSERT_NE(board, nullptr);
  auto poll = [&] { menuMissionBoardIsOpen(board); };
  run(3, poll);
  ASSERT_NE(missionBoardCurrent(board), 0);
  EXPECT_EQ(missionBoardTargetCursor(board), -1);
  // A mission with targets to inspect puts entry 82 (inspect) into the key guide.
  EXPECT_EQ(missionBoardGuideIds(board), (std::vector<int32_t>{29, 82, 5}));
  menutest::sounds().clear();
  tap(0x1000, poll);
  EXPECT_EQ(missionBoardTargetCursor(board), 0);
  tap(padDecideMask, poll);
  WndObject* acquire = missionBoardAcquireWindow(board);
  ASSERT_NE(acquire, nullptr);
  EXPECT_EQ(menutest::sounds(), (std::vector<int32_t>{0, 0}));
  ASSERT_EQ(missionAcquireRowCount(acquire), 13);
  const std::string text = missionAcquireText(acquire);
  EXPECT_NE(text.find("Cave1"), std::string::npos) << text;
  EXPECT_NE(text.find("#Icon[331]"), std::string::npos) << "cave 13 in slot 3" << text;
  menutest::sounds().clear();
  tap(kPadDown, poll);
  EXPECT_EQ(missionAcquireTop(acquire), 1);
  tap(kPadUp, poll);
  tap(kPadUp, poll);
  EXPECT_EQ(missionAcquireTop(acquire), 3) << "a press wraps to the last page";
  EXPECT_EQ(menutest::sounds(), (std::vector<int32_t>{3, 3, 3}));
  menutest::sounds().clear();
  tap(0x1000, poll);
  EXPECT_EQ(missionBoardAcquireWindow(board), nullptr);
  EXPECT_EQ(missionBoardTargetCursor(board), 0);
  tap(padCancelMask, poll);
  EXPECT_EQ(missionBoardTargetCursor(board), -1);
  EXPECT_EQ(menutest::sounds(), (std::vector<int32_t>{2, 2}));
  EXPECT_TRUE(menuMissionBoardIsOpen(board));
  menuMissionBoardClose(board);

  // Once cleared, mission 1 has no targets to inspect.
  ASSERT_TRUE(dbTakeMission(1));
  dbPutU32(dbGetMissionState(1), 4, 1);
  ASSERT_TRUE(dbSetMissionAchieved(1));
  ASSERT_TRUE(dbReportMission(1));
  board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardView);
  run(3, poll);
  for (int32_t i = 0; i < missionBoardRowCount(board) && missionBoardCurrent(board) != 1; ++i) tap(kPadDown, poll);
  ASSERT_EQ(missionBoardCurrent(board), 1);
  EXPECT_EQ(missionBoardGuideIds(board), (std::vector<int32_t>{29, 5}));
  tap(0x1000, poll);
  EXPECT_EQ(missionBoardTargetCursor(board), -1);
  menuMissionBoardClose(board);

  // Taking, the guide offers decide first.
  board = menuMissionBoardOpen(nullptr, MenuFrameSet{}, kMissionBoardTake);
  run(3, poll);
  for (int32_t i = 0; i < missionBoardRowCount(board) && missionBoardCurrent(board) != 2; ++i) tap(kPadDown, poll);
  ASSERT_EQ(missionBoardCurrent(board), 2);
  EXPECT_EQ(missionBoardGuideIds(board), (std::vector<int32_t>{0, 29, 82, 5}));
  menuMissionBoardClose(board);
}

}  // namespace
