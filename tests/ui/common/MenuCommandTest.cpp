// The command wheel: where opening puts the cursor, moving with new presses (wrapping) and auto-repeat
// (stopping), mouse hover and clicks over the plates' hit areas, the command limit and the layout of
// a full wheel, opening and closing speeds, drawing, availability over system flags and help texts.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "LogCapture.h"
#include "MenuFixture.h"
#include "database/state/DbMissions.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTableDefs.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiMenuCommand.h"
#include "ui/common/UiUnderExp.h"

namespace {

using menutest::rate;
using menutest::sounds;

class MenuCommand : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    strings(kDbStrSystemHelp, {{1, "Help one"}, {7, "Help four"}, {13, "Help twelve"}});
    // Mission 1 of kind 1 and mission 2 of kind 0, both closed.
    std::vector<qvtools::DbRecordDraft> missions;
    for (int32_t id : {1, 2})
      missions.push_back(qvtools::dbDraft(kDbMission).set("id", id).set("kind", id == 1 ? 1 : 0).set("timeLimit", -1));
    records(kDbMission, missions);
    bindTables();
  }
  void TearDown() override {
    uiMenuCommandSetHooks({});
    MenuTest::TearDown();
  }
  // A wheel with these commands, opened on `at` and rotated fully in.
  WndObject* wheel(const std::vector<int32_t>& ids, int32_t at = 0) {
    WndObject* w = uiMenuCommandCreate();
    EXPECT_NE(w, nullptr);
    uiMenuCommandClear(w);
    for (int32_t id : ids) EXPECT_TRUE(uiMenuCommandAdd(w, id));
    uiMenuCommandOpen(w, at, true);
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_EQ(uiMenuCommandGetResource(w)->progress, 1.0f);
    sounds().clear();
    return w;
  }
  // One frame with the buttons newly pressed (or held from before), polling the wheel; its answer.
  bool step(WndObject* w, uint32_t buttons) {
    pad_.setButtons(buttons);
    bool decided = false;
    frame([&] { decided = uiMenuCommandInput(w); });
    return decided;
  }
  static void centreOf(const WndObject* w, int32_t i, float* x, float* y) {
    uiMenuCommandCentre(uiMenuCommandGetResource(w)->angles[i], x, y);
  }
  static void pointer(float x, float y, bool moved, bool click) {
    mouseState().x = x;
    mouseState().y = y;
    mouseState().moved = moved ? 1 : 0;
    mouseState().click[0] = click ? 1 : 0;
  }
};

TEST_F(MenuCommand, OpeningPutsTheCursorOnTheGivenCommandOrTheFirst) {
  struct Case {
    int32_t id;
    int32_t index;
  };
  WndObject* w = uiMenuCommandCreate();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(uiMenuCommandGetIndex(w), -1);
  for (int32_t id : {6, 9, 12}) uiMenuCommandAdd(w, id);
  for (const Case c : {Case{0, 0}, Case{99, 0}, Case{12, 2}, Case{9, 1}}) {
    ASSERT_TRUE(uiMenuCommandOpen(w, c.id, true));
    EXPECT_EQ(uiMenuCommandGetIndex(w), c.index) << c.id;
  }
  EXPECT_EQ(uiMenuCommandGetCurrent(w), 9);
  EXPECT_EQ(uiMenuCommandFindIndex(w, 12), 2);
  EXPECT_EQ(uiMenuCommandFindIndex(w, 5), 0);
  EXPECT_FALSE(uiMenuCommandOpen(nullptr, 0, true));
  EXPECT_FALSE(uiMenuCommandInput(nullptr));
  EXPECT_EQ(uiMenuCommandGetCurrent(nullptr), 0);
}

TEST_F(MenuCommand, ASingleCommandMovesNowhereAndPlaysNothing) {
  WndObject* w = wheel({6});
  for (uint32_t b : {kPadUp, 0u, kPadDown, 0u}) step(w, b);
  for (int i = 0; i < 40; ++i) step(w, kPadDown);  // held: auto-repeat
  EXPECT_EQ(uiMenuCommandGetIndex(w), 0);
  EXPECT_TRUE(sounds().empty());
}

TEST_F(MenuCommand, ANewPressWrapsAndAutoRepeatStopsAtTheEnd) {
  WndObject* w = wheel({6, 7, 8});
  step(w, kPadUp);
  EXPECT_EQ(uiMenuCommandGetIndex(w), 2) << "a new press of up on the first wraps to the last";
  EXPECT_EQ(sounds(), std::vector<int32_t>{3});
  step(w, 0);
  step(w, kPadDown);
  EXPECT_EQ(uiMenuCommandGetIndex(w), 0) << "and down on the last wraps to the first";
  step(w, 0);
  sounds().clear();
  // Holding down walks by auto-repeat and stops on the last command.
  for (int i = 0; i < 60; ++i) step(w, kPadDown);
  EXPECT_EQ(uiMenuCommandGetIndex(w), 2);
  EXPECT_EQ(sounds().size(), 2u) << "one sound per move, none while held at the end";
  step(w, 0);
  for (int i = 0; i < 60; ++i) step(w, kPadUp);
  EXPECT_EQ(uiMenuCommandGetIndex(w), 0);
}

TEST_F(MenuCommand, TheDecideButtonDecidesOnTheCommandUnderTheCursor) {
  WndObject* w = wheel({6, 7, 8}, 7);
  EXPECT_FALSE(step(w, 0));
  EXPECT_TRUE(step(w, padDecideMask));
  EXPECT_EQ(uiMenuCommandGetCurrent(w), 7);
  EXPECT_FALSE(step(w, padCancelMask)) << "cancel is the owner's";
}

TEST_F(MenuCommand, AClickOnAPlateMovesTheCursorThereBeforeItDecides) {
  WndObject* w = wheel({6, 7, 8});
  float x = 0, y = 0;
  centreOf(w, 2, &x, &y);
  // Hovering a plate without moving the pointer leaves the cursor.
  pointer(x, y, false, false);
  EXPECT_FALSE(step(w, 0));
  EXPECT_EQ(uiMenuCommandGetIndex(w), 0);
  // A click on the third plate while the cursor is on the first runs the third.
  pointer(x, y, false, true);
  EXPECT_TRUE(step(w, 0));
  EXPECT_EQ(uiMenuCommandGetCurrent(w), 8);
  EXPECT_EQ(sounds(), std::vector<int32_t>{3});
  // Moving over the second plate moves the cursor without deciding.
  centreOf(w, 1, &x, &y);
  pointer(x, y, true, false);
  EXPECT_FALSE(step(w, 0));
  EXPECT_EQ(uiMenuCommandGetIndex(w), 1);
}

TEST_F(MenuCommand, APlateIsHitOverItsSmallSizeTenPixelsInAtTopAndBottom) {
  WndObject* w = wheel({6, 7, 8}, 7);  // the middle plate is the large, selected one
  float cx = 0, cy = 0;
  centreOf(w, 1, &cx, &cy);
  struct Case {
    float dx, dy;
    bool hit;
  };
  const Case cases[] = {
      {0, -17.5f, true}, {0, -18.5f, false}, {0, 17.5f, true},   {0, 18.5f, false},
      {-103, 0, true},   {-104.5f, 0, false}, {103, 0, true},    {105, 0, false},
  };
  for (const Case& c : cases) {
    step(w, 0);
    pointer(cx + c.dx, cy + c.dy, false, true);
    EXPECT_EQ(step(w, 0), c.hit) << c.dx << "," << c.dy;
  }
}

TEST_F(MenuCommand, ASeventeenthCommandIsRefusedAndAFullWheelStaysOnTheArc) {
  qvtest::LogCapture log;
  WndObject* w = uiMenuCommandCreate();
  uiMenuCommandClear(w);
  for (int32_t i = 0; i < kMenuCommandMax; ++i) ASSERT_TRUE(uiMenuCommandAdd(w, i + 1));
  EXPECT_FALSE(uiMenuCommandAdd(w, 17));
  EXPECT_TRUE(log.contains("not added"));
  EXPECT_EQ(uiMenuCommandGetResource(w)->count, kMenuCommandMax);
  uiMenuCommandOpen(w, 0, false);
  for (int i = 0; i < 20; ++i) frame();
  float previous = -10.0f;
  for (int32_t i = 0; i < kMenuCommandMax; ++i) {
    const float a = uiMenuCommandGetResource(w)->angles[i];
    ASSERT_TRUE(std::isfinite(a)) << i;
    EXPECT_GT(a, previous) << "top to bottom in order, " << i;
    previous = a;
    float x = 0, y = 0;
    uiMenuCommandCentre(a, &x, &y);
    EXPECT_GE(y, 252.0f - 210.5f);
    EXPECT_LE(y, 252.0f + 210.5f);
  }
}

// Up to six commands stand 60 pixels apart, centred on y 252; with more they stand closer, so the
// lowest plate, even the larger one under the cursor (64 high), ends above the explanation strip,
// which starts at y 456.
TEST_F(MenuCommand, TheColumnKeepsSixtyPixelsApartUpToSixCommandsAndAboveTheStripWithMore) {
  float y0 = 0, y5 = 0;
  uiMenuCommandCentre(uiMenuCommandTargetAngle(0, 6), nullptr, &y0);
  uiMenuCommandCentre(uiMenuCommandTargetAngle(5, 6), nullptr, &y5);
  EXPECT_NEAR(y0, 102.0f, 1e-3f);
  EXPECT_NEAR(y5, 402.0f, 1e-3f);
  for (int32_t n = 7; n <= kMenuCommandMax; ++n) {
    float first = 0, last = 0, second = 0;
    uiMenuCommandCentre(uiMenuCommandTargetAngle(0, n), nullptr, &first);
    uiMenuCommandCentre(uiMenuCommandTargetAngle(1, n), nullptr, &second);
    uiMenuCommandCentre(uiMenuCommandTargetAngle(n - 1, n), nullptr, &last);
    EXPECT_LE(last + 32.0f, 456.0f) << n << " commands: the lowest plate above the strip";
    EXPECT_NEAR(first + last, 504.0f, 1e-3f) << n << " commands: centred on y 252";
    EXPECT_LT(second - first, 60.0f) << n;
  }
}

TEST_F(MenuCommand, ClosingTakesHalfAsManyFramesAsOpening) {
  WndObject* w = uiMenuCommandCreate();
  uiMenuCommandClear(w);
  uiMenuCommandAdd(w, 6);
  uiMenuCommandOpen(w, 0, false);
  int opening = 0;
  while (uiMenuCommandGetResource(w)->progress < 1.0f && opening < 100) {
    frame();
    ++opening;
  }
  // Rotating in from below: the command comes up to its place.
  EXPECT_EQ(opening, 20);
  uiMenuCommandCloseAnim(w, true);
  int closing = 0;
  while (wndIsAlive(w) && closing < 100) {
    frame();
    ++closing;
  }
  EXPECT_EQ(closing, 10);
}

TEST_F(MenuCommand, PlatesLabelsAndIconsFollowTheCursor) {
  WndObject* w = wheel({2, 21}, 21);
  frame();
  float cx = 0, cy = 0;
  centreOf(w, 1, &cx, &cy);  // command 21: sprite index 24, selected
  ASSERT_EQ(of(235).size(), 1u);
  EXPECT_NEAR(of(235)[0].left(), cx - 116.0f, 1e-3f);
  EXPECT_NEAR(of(235)[0].top(), cy - 32.0f, 1e-3f);
  ASSERT_EQ(of(330 + 24).size(), 1u);
  EXPECT_NEAR(of(330 + 24)[0].left(), cx - 116.0f + 60.0f, 1e-3f);
  ASSERT_EQ(of(388 + 24).size(), 1u);
  EXPECT_NEAR(of(388 + 24)[0].top(), cy - 32.0f + 9.0f, 1e-3f);
  centreOf(w, 0, &cx, &cy);  // command 2: sprite index 1, not selected
  ASSERT_EQ(of(236).size(), 1u);
  EXPECT_NEAR(of(236)[0].left(), cx - 104.0f, 1e-3f);
  EXPECT_NEAR(of(359 + 1)[0].left(), cx - 104.0f + 43.0f, 1e-3f);
  EXPECT_NEAR(of(417 + 1)[0].top(), cy - 28.0f + 6.0f, 1e-3f);

  struct Case {
    int32_t id, sprite, help;
  };
  for (const Case c : {Case{1, 0, 1}, Case{4, 3, 7}, Case{7, 6, 6}, Case{18, 17, 19}, Case{19, 25, 20},
                       Case{20, 26, 21}, Case{21, 24, 22}, Case{22, 27, 23}, Case{23, 18, 24}, Case{28, 23, 29},
                       Case{0, 0, 0}, Case{29, 0, 0}}) {
    EXPECT_EQ(uiMenuCommandSpriteIndex(c.id), c.sprite) << c.id;
    EXPECT_EQ(uiMenuCommandHelpId(c.id), c.help) << c.id;
  }
}

TEST_F(MenuCommand, CommandFourIsAvailableWhenAnyOfEightToFourteenIs) {
  EXPECT_FALSE(uiMenuCommandIsUnlocked(4));
  EXPECT_TRUE(uiMenuCommandIsUnlocked(5)) << "its commands 15 to 18 always are";
  for (int32_t id : {0, 6, 7, 15, 28}) EXPECT_TRUE(uiMenuCommandIsUnlocked(id)) << id;
  struct Case {
    int32_t flag, id;
  };
  for (const Case c : {Case{0, 1}, Case{8, 2}, Case{7, 3}, Case{13, 8}, Case{17, 9}, Case{21, 10}, Case{19, 11},
                       Case{20, 12}, Case{14, 13}, Case{22, 14}}) {
    EXPECT_FALSE(uiMenuCommandIsUnlocked(c.id)) << c.id;
    dbSetSystemFlag(c.flag, 1);
    EXPECT_TRUE(uiMenuCommandIsUnlocked(c.id)) << c.id;
    EXPECT_EQ(uiMenuCommandIsUnlocked(4), c.id >= 8) << "with command " << c.id;
    dbSetSystemFlag(c.flag, 0);
  }
}

// The mission counter's commands carry the board's badges straight from the game data: a new mission
// on offer (icon 296), one of kind 1 (303), the active mission achieved (301).
TEST_F(MenuCommand, TheMissionCommandsBadgesFollowTheGameData) {
  TextureRecord* sheet = fakeTexture(128, 128);
  wndGetWork()->registry.textures[0] = sheet;
  // Each badge icon is as wide as its number less 290, which tells them apart when drawn.
  for (int32_t icon : {296, 303, 301})
    ASSERT_TRUE(wndResRegisterIcon(icon, 0, 0, 0, static_cast<float>(icon - 290), 1));
  const auto badges = [sheet] {
    std::vector<int32_t> icons;
    for (const spritetest::Drawn& d : drawn())
      if (d.isSprite && d.sprite.texture == sheet) icons.push_back(290 + static_cast<int32_t>(d.sprite.width + 0.5f));
    return icons;
  };
  qvtest::LogCapture log;
  wheel({26, 27});
  frame();
  EXPECT_TRUE(badges().empty());
  ASSERT_TRUE(dbOpenMission(2));
  frame();
  EXPECT_EQ(badges(), std::vector<int32_t>{296});
  ASSERT_TRUE(dbOpenMission(1));
  frame();
  EXPECT_EQ(badges(), (std::vector<int32_t>{296, 303, 303}));
  EXPECT_FALSE(log.contains("not available yet"));
}

TEST_F(MenuCommand, TheHelpBarShowsTheCurrentCommandsText) {
  WndObject* w = wheel({1, 4, 12}, 12);
  WndObject* bar = uiUnderExpCreate("", nullptr, 0, 480, 500);
  ASSERT_NE(bar, nullptr);
  frame();  // the bar makes its page windows
  uiMenuCommandShowDetail(w, bar);
  std::vector<char> markup(kWndMarkupSize, '\0');
  wndSendMessage(uiUnderExpGetMessageWindow(bar), kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(markup.data()));
  EXPECT_STREQ(markup.data(), "Help twelve");
  uiMenuCommandShowDetail(w, nullptr);
  uiMenuCommandShowDetail(nullptr, bar);
}

}  // namespace
