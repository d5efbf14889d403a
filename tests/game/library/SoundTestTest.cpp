// The sound test on a museum table of 30 tracks with every third one locked: twelve rows show and the
// list scrolls to the rest, a locked track is refused, an unlocked one is played, cancel finishes.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../ui/UiFixture.h"
#include "FakeDb.h"
#include "FakePad.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTableDefs.h"
#include "game/core/GameCoreHooks.h"
#include "game/core/GameWindowHooks.h"
#include "database/state/DbUnlocks.h"
#include "game/library/MuseumList.h"
#include "game/library/SoundTest.h"
#include "game/world/SlgBase.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/PadSample.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

// Runs the sound test window on a small database, window system and pad of its own, and reads the
// outcome from the list rows, the sounds recorded here and the answer of IsOpen. A test opens the
// window into win_ and moves it on with tick or press; TearDown closes it. The museum flags set in
// SetUp decide which tracks are locked. The last test leaves the window out and drives a help hook
// through the same frame steps.
std::vector<int32_t> gSoundTestSounds;

class SoundTestScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // The memory pools come first because what follows is built on them; TearDown releases them
    // last.
    ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 8u << 20, 256), 0);
    windows_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(windows_->ok());
    db_ = std::make_unique<qvtest::FakeDb>();
    for (int t = 1; t <= 30; ++t) db_->draft(kDbMuseum).set("flag", t).setText("text", "Track");
    db_->string(kDbStrSystem, 306, "Not yet heard");
    db_->draft(kDbHelp).setText("title", "Music").set("key", 1).set("category", 15).set("pagePicture", 1, 0).setText("pageText", "One", 0);
    ASSERT_TRUE(db_->bind());
    // Tracks 3, 6, 9 and so on up to 30 are locked, which leaves 20 that can be played.
    for (int t = 1; t <= 30; ++t) dbSetMuseumFlag(t, t % 3 != 0 ? 1 : 0);
    ASSERT_TRUE(padInit(0, 32));
    frameRateSetSource([] { return 60.0f; });
    wndSetDefaultInput(gameCoreWindowPadCallback);
    gSoundTestSounds.clear();
    // The hook is a lambda without captures, so the sounds have to be recorded in a variable at
    // namespace scope.
    wndSetSoundHook([](int32_t id, int32_t) {
      gSoundTestSounds.push_back(id);
      return 0;
    });
  }
  // Undoes SetUp from the end: the window is closed while its database and window system still
  // exist, and the memory goes last.
  void TearDown() override {
    if (win_ != nullptr) uiSoundTestClose(win_);
    wndSetSoundHook(nullptr);
    frameRateSetSource(nullptr);
    wndSetDefaultInput(nullptr);
    padTerm();
    db_.reset();
    windows_.reset();
    mlMemory::Release();
  }
  // The pad is updated before the window is polled, so a press counts in the same frame. The
  // result is the window's answer from that poll, before the windows are updated and drawn.
  bool tick(uint32_t buttons = 0) {
    pad_.setButtons(buttons);
    padUpdateAll(60.0f, 0);
    const bool running = uiSoundTestIsOpen(win_);
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    return running;
  }
  bool press(uint32_t buttons) {
    const bool a = tick(buttons);
    // The release frame must run even when the window closed on the press. With the operands
    // swapped, a false first answer would skip it and leave the button down.
    return tick() && a;
  }
  int32_t lastSound() const { return gSoundTestSounds.empty() ? -1 : gSoundTestSounds.back(); }

  std::unique_ptr<uitest::WindowSystem> windows_;
  std::unique_ptr<qvtest::FakeDb> db_;
  qvtest::FakePad pad_;
  WndObject* win_ = nullptr;
};

// The list's cursor stands on the selected row's box.
void expectCursorOnSelection(WndObject* list) {
  WndObject* inner = museumListInner(list);
  // An assertion that fails here leaves only this helper; the calling test goes on.
  ASSERT_NE(inner, nullptr);
  const MuseumListRow* row = museumListSelectedRow(list);
  ASSERT_NE(row, nullptr);
  ASSERT_NE(row->box, nullptr);
  // The cursor sprite stands on the cursor row of the list's own rows.
  const float cy = wndGetClientY(inner) + static_cast<float>(inner->list.cursorRow * wndListGetRowHeight(inner));
  float bx = 0.0f, by = 0.0f;
  wndGetPos(row->box, &bx, &by);
  EXPECT_FLOAT_EQ(cy, by) << "track " << row->id;
}

TEST_F(SoundTestScreen, ThirtyTracksShowTwelveRowsAndLockedOnesAreRefused) {
  win_ = uiSoundTest();
  ASSERT_NE(win_, nullptr);
  for (int i = 0; i < 20; ++i) tick();  // the list unfolds
  WndObject* list = uiSoundTestGetList(win_);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(museumListRowCount(list), 30);
  EXPECT_EQ(museumListVisibleRows(list), 12);
  ASSERT_NE(museumListSelectedRow(list), nullptr);
  EXPECT_EQ(museumListSelectedRow(list)->id, 1);
  expectCursorOnSelection(list);

  press(padDecideMask);
  EXPECT_EQ(lastSound(), 0);
  press(kPadDown);
  press(kPadDown);  // track 3: locked
  // A locked row can hold the cursor, but its id is -1 instead of the track number.
  EXPECT_EQ(museumListSelectedRow(list)->id, -1);
  expectCursorOnSelection(list);
  press(padDecideMask);
  EXPECT_EQ(lastSound(), 6);
  EXPECT_EQ(museumListRowBox(list, 2)->head.colourIndex, 12) << "a locked track's own colour";

  // Each row in view has its own frame, and only those.
  for (int32_t i = 0; i < 30; ++i) EXPECT_EQ(museumListRowBox(list, i) != nullptr, i < 12) << "row " << i;
  // The cursor is on row 2, so 17 steps bring it to row 19, track 20. Twelve rows ending there
  // start at row 8. Track 20 is unlocked, as 20 is no multiple of 3, so its id can be read.
  for (int i = 0; i < 17; ++i) press(kPadDown);  // past the twelfth row: the list scrolls
  EXPECT_EQ(museumListSelectedRow(list)->id, 20);
  tick();
  for (int32_t i = 0; i < 30; ++i) EXPECT_EQ(museumListRowBox(list, i) != nullptr, i >= 8 && i < 20) << "row " << i;
  expectCursorOnSelection(list);
  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f, wx = 0.0f, wy = 0.0f;
  wndGetPos(museumListRowBox(list, 8), &x0, &y0);
  wndGetPos(museumListRowBox(list, 9), &x1, &y1);
  EXPECT_FLOAT_EQ(y1 - y0, 32.0f) << "rows stand on the 32-pixel table";
  wndGetPos(list, &wx, &wy);
  // The list is moved by 10 pixels sideways; its row boxes are windows of their own and have to
  // follow within the next frames.
  wndSetPos(list, wx + 10.0f, wy, false);
  tick();
  tick();
  float moved = 0.0f;
  wndGetPos(museumListRowBox(list, 8), &moved, &y1);
  EXPECT_FLOAT_EQ(moved - x0, 10.0f) << "the box and its rows move with the window";

  EXPECT_FALSE(press(padCancelMask));
  EXPECT_EQ(lastSound(), 2);
}

// The program's registration has the music the game plays unlock its track here.
TEST_F(SoundTestScreen, ATrackTheGamePlaysIsListedFromThenOn) {
  const GameCoreSceneHooks savedCore = gameCoreGetSceneHooks();
  const SlgBaseHooks savedSlg = slgBaseGetHooks();
  // Registration changes global hooks. They start out empty here, so the one found afterwards
  // comes from soundTestRegister, and the saved ones return before the first assertion can end the
  // test.
  gameCoreSetSceneHooks(GameCoreSceneHooks{});
  soundTestRegister();
  const auto heard = gameCoreGetSceneHooks().bgmHeard;
  gameCoreSetSceneHooks(savedCore);
  slgBaseSetHooks(savedSlg);
  ASSERT_NE(heard, nullptr);
  heard(3);
  win_ = uiSoundTest();
  ASSERT_NE(win_, nullptr);
  for (int i = 0; i < 20; ++i) tick();
  WndObject* list = uiSoundTestGetList(win_);
  ASSERT_NE(list, nullptr);
  press(kPadDown);
  press(kPadDown);
  ASSERT_NE(museumListSelectedRow(list), nullptr);
  // A locked track would show -1 here, and its box would have colour 12 instead of 7.
  EXPECT_EQ(museumListSelectedRow(list)->id, 3) << "track 3 was locked until played";
  EXPECT_EQ(museumListRowBox(list, 2)->head.colourIndex, 7);
}

TEST_F(SoundTestScreen, AnEmptyMuseumShowsOneRowWithoutSelection) {
  for (int t = 1; t <= 30; ++t) dbSetMuseumFlag(t, 0);
  // The old database is destroyed before the new one is built, so the two never exist side by
  // side.
  db_.reset();
  db_ = std::make_unique<qvtest::FakeDb>();
  ASSERT_TRUE(db_->bind());
  win_ = uiSoundTest();
  ASSERT_NE(win_, nullptr);
  tick();
  WndObject* list = uiSoundTestGetList(win_);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(museumListVisibleRows(list), 1);
  EXPECT_EQ(museumListSelectedRow(list), nullptr);
  gSoundTestSounds.clear();
  // Deciding on the placeholder neither closes the window nor plays even the refusal sound.
  EXPECT_TRUE(press(padDecideMask));
  EXPECT_TRUE(gSoundTestSounds.empty());
}

TEST_F(SoundTestScreen, TheHelpHookRunsOnlyForAnOpenCategoryAndDropsAClosedBrowser) {
  // The third value holds switches: 3 has bit 0 set, while 2 in the disabled hook lacks it. The
  // last one is the question whether help is asked for.
  MuseumHelpHook hook{nullptr, 15, 3u, [] { return true; }};
  EXPECT_FALSE(museumHelpHookRun(&hook)) << "the category has nothing open";
  EXPECT_EQ(hook.help, nullptr);
  // Key 1 is the help page of category 15 drafted in SetUp, so the category now has something to
  // show.
  ASSERT_TRUE(dbSetHelpOpen(1, true));
  MuseumHelpHook disabled{nullptr, 15, 2u, [] { return true; }};
  EXPECT_FALSE(museumHelpHookRun(&disabled));
  EXPECT_EQ(disabled.help, nullptr);
  MuseumHelpHook game{nullptr, 15, 3u, nullptr};  // the game's help key question answers no
  EXPECT_FALSE(museumHelpHookRun(&game));
  EXPECT_EQ(game.help, nullptr);

  EXPECT_TRUE(museumHelpHookRun(&hook));
  ASSERT_NE(hook.help, nullptr);
  EXPECT_EQ(lastSound(), 0);
  bool active = true;
  for (int i = 0; i < 120 && active; ++i) {
    // Cancel is pressed on even frames and released on odd ones, as a held button would count as
    // one press only. The limit of 120 frames ends the loop if the browser never finishes.
    pad_.setButtons(i % 2 == 0 ? padCancelMask : 0);
    padUpdateAll(60.0f, 0);
    wndTickAll();
    active = museumHelpHookRun(&hook);
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  pad_.setButtons(0);
  EXPECT_FALSE(active);
  EXPECT_EQ(hook.help, nullptr) << "a browser that finished is closed";
}

}  // namespace
