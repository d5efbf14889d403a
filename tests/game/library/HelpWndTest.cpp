// The help browser on a small help table: paging an entry from the list, the last-page answer the
// event scenes wait on, the way back to the list with the caller's banner and key guide made again,
// and topic mode unlocking its entry even when the unlock list is full.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../../ui/UiFixture.h"
#include "FakeDb.h"
#include "FakePad.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbTableDefs.h"
#include "game/library/HelpWnd.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "game/core/GameWindowHooks.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

class HelpBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 8u << 20, 256), 0);
    windows_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(windows_->ok());
    db_ = std::make_unique<qvtest::FakeDb>();
    // Entry 1: three pages; entry 2: one; entries 3..130 one page each, to fill the unlock list.
    auto& h1 = db_->draft(kDbHelp);
    h1.setText("title", "Moving").set("key", 1).set("category", 1);
    for (int p = 0; p < 3; ++p) h1.set("pagePicture", p + 1, static_cast<uint32_t>(p)).setText("pageText", "Page", static_cast<uint32_t>(p));
    for (int key = 2; key <= 130; ++key) {
      auto& h = db_->draft(kDbHelp);
      h.setText("title", "More").set("key", key).set("category", 2).set("pagePicture", 1, 0).setText("pageText", "One", 0);
    }
    ASSERT_TRUE(db_->bind());
    ASSERT_TRUE(padInit(0, 32));
    frameRateSetSource([] { return 60.0f; });
    wndSetDefaultInput(gameCoreWindowPadCallback);
  }
  void TearDown() override {
    if (frame_ != nullptr) frame_ = uiHelpWndClose(frame_);
    frameRateSetSource(nullptr);
    wndSetDefaultInput(nullptr);
    padTerm();
    db_.reset();
    windows_.reset();
    mlMemory::Release();
  }
  bool tick(uint32_t buttons = 0) {
    pad_.setButtons(buttons);
    padUpdateAll(60.0f, 0);
    const bool running = uiHelpWndIsOpen(frame_);
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    return running;
  }
  bool press(uint32_t buttons) {
    const bool a = tick(buttons);
    return tick() && a;
  }
  WndObject* page() { return uiHelpWndGetTopicWindow(frame_); }
  // The list unfolds before it takes input.
  void settle() {
    for (int i = 0; i < 15; ++i) tick();
  }

  std::unique_ptr<uitest::WindowSystem> windows_;
  std::unique_ptr<qvtest::FakeDb> db_;
  qvtest::FakePad pad_;
  WndObject* frame_ = nullptr;
};

TEST_F(HelpBrowser, PagesOfAListEntryTurnToTheLastAndNoFurther) {
  ASSERT_TRUE(dbSetHelpOpen(1, true));
  ASSERT_TRUE(dbSetHelpOpen(2, true));
  frame_ = uiHelpWndOpenList(0);
  ASSERT_NE(frame_, nullptr);
  settle();
  press(padDecideMask);
  ASSERT_NE(page(), nullptr);
  EXPECT_FALSE(dbIsHelpNew(1));  // opened from the list: no longer new
  struct Step {
    uint32_t button;
    int32_t page;
    bool finished;
  };
  const Step steps[] = {
      {0, 0, false},                // starts on page 0
      {kPadLeft, 0, false},         // nothing before page 0
      {padDecideMask, 1, false},    //
      {padDecideMask, 2, true},     // the last page
      {padDecideMask, 2, true},     // decide there does nothing
      {kPadRight, 2, true},         // nor does right
      {kPadLeft, 1, false},         // left goes back once the arrows were used
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.page);
    if (s.button != 0) press(s.button);
    EXPECT_EQ(uiHelpPageGetIndex(page()), s.page);
    EXPECT_EQ(uiHelpTopicIsFinished(page()), s.finished);
  }
  EXPECT_EQ(uiHelpPageGetCount(page()), 3);
}

TEST_F(HelpBrowser, RowsStandOnTheTableAndTheCursorBarUnderTheSelectedOne) {
  for (int key : {1, 2, 3}) ASSERT_TRUE(dbSetHelpOpen(key, true));
  frame_ = uiHelpWndOpenList(0);
  ASSERT_NE(frame_, nullptr);
  settle();
  char row[256];
  ASSERT_TRUE(uiHelpListRowMarkup(frame_, 0, row, sizeof row));
  EXPECT_STREQ(row, "#FontPos[4,12]#FontColor[7]Moving");
  ASSERT_TRUE(uiHelpListRowMarkup(frame_, 1, row, sizeof row));
  EXPECT_STREQ(row, "#FontPos[4,44]#FontColor[7]More") << "32 pixels below the first";
  EXPECT_FALSE(uiHelpListRowMarkup(frame_, 3, row, sizeof row)) << "three entries";
  WndObject* list = uiHelpWndGetList(frame_);
  float lx = 0.0f, ly = 0.0f, x = 0.0f, y = 0.0f, w = 0.0f;
  wndGetPos(list, &lx, &ly);
  ASSERT_TRUE(uiHelpListCursorBar(frame_, &x, &y, &w));
  EXPECT_FLOAT_EQ(x, lx);
  EXPECT_FLOAT_EQ(y, ly + 32.0f) << "under the first row's text (16 + its offset 16)";
  EXPECT_FLOAT_EQ(w, 406.0f);
  press(kPadDown);
  press(kPadDown);
  ASSERT_EQ(uiHelpWndGetListIndex(frame_), 2);
  ASSERT_TRUE(uiHelpListCursorBar(frame_, &x, &y, &w));
  EXPECT_FLOAT_EQ(y, ly + 32.0f + 64.0f) << "two rows down";
}

TEST_F(HelpBrowser, CancelOnAPageReturnsToTheListWithTheCallersWindows) {
  for (int key : {1, 2, 3}) ASSERT_TRUE(dbSetHelpOpen(key, true));
  WndObject* banner = uiMenuFrameCreate(0, 1);
  WndObject* guide = ifKeyAssignCreate(0.0f, 0.0f, true);
  ASSERT_NE(banner, nullptr);
  frame_ = uiHelpWndOpenFromMenu(&banner, &guide);
  settle();
  EXPECT_EQ(uiMenuFrameGetTitle(banner), 14);
  press(kPadDown);
  ASSERT_EQ(uiHelpWndGetListIndex(frame_), 1);
  press(padDecideMask);
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(banner, nullptr);  // closed while the page shows
  EXPECT_EQ(guide, nullptr);
  EXPECT_TRUE(press(padCancelMask));
  EXPECT_EQ(page(), nullptr);
  EXPECT_EQ(uiHelpWndGetListIndex(frame_), 1);
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(uiMenuFrameGetTitle(banner), 14);
  EXPECT_NE(guide, nullptr);
  // Cancel on the list ends the browser.
  press(padCancelMask);
  EXPECT_FALSE(tick());
  wndDestroy(banner);
  wndDestroy(guide);
}

TEST_F(HelpBrowser, ListOpenersWithoutSlotsNeverTouchMissingWindows) {
  ASSERT_TRUE(dbSetHelpOpen(2, true));
  frame_ = uiHelpWndOpenCategory(2, true);
  settle();
  press(padDecideMask);
  ASSERT_NE(page(), nullptr);
  EXPECT_TRUE(press(padCancelMask));
  EXPECT_NE(uiHelpWndGetList(frame_), nullptr);
}

TEST_F(HelpBrowser, AListForACategoryStartsOnItsFirstUnreadEntryElseOnItsFirst) {
  struct Case {
    int32_t category;
    std::vector<int> read;
    int32_t row;  // entries 1 (category 1), 2, 3 and 4 (category 2) are listed in key order
  };
  const Case cases[] = {
      {2, {}, 1},         // all unread: the category's first
      {2, {2, 3}, 3},     // the first unread one
      {2, {2, 3, 4}, 1},  // all read: the category's first
      {1, {}, 0},
      {7, {}, 0},  // nothing of the category: the list's top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    for (int key : {1, 2, 3, 4}) ASSERT_TRUE(dbSetHelpOpen(key, true));
    for (int key : c.read) ASSERT_TRUE(dbClearHelpNewMark(key));
    frame_ = uiHelpWndOpenList(c.category);
    tick();
    EXPECT_EQ(uiHelpWndGetListIndex(frame_), c.row);
    frame_ = uiHelpWndClose(frame_);
    for (int key : {1, 2, 3, 4}) dbSetHelpOpen(key, false);
  }
  // Decide opens the entry under that cursor.
  for (int key : {1, 2, 3}) ASSERT_TRUE(dbSetHelpOpen(key, true));
  ASSERT_TRUE(dbClearHelpNewMark(2));
  frame_ = uiHelpWndOpenCategory(2, true);
  settle();
  press(padDecideMask);
  ASSERT_NE(page(), nullptr);
  EXPECT_FALSE(dbIsHelpNew(3));
}

TEST_F(HelpBrowser, TopicModeUnlocksItsEntryEvenWithAFullUnlockList) {
  frame_ = uiHelpWndOpenTopic(2);
  settle();
  EXPECT_TRUE(dbIsHelpOpen(2));
  EXPECT_TRUE(dbIsHelpNew(2));
  EXPECT_NE(dbGetSystemFlag(22), 0);
  ASSERT_NE(page(), nullptr);
  EXPECT_TRUE(uiHelpTopicIsFinished(page()));  // one page: the first is the last
  frame_ = uiHelpWndClose(frame_);

  for (int key = 3; key <= 130; ++key) dbSetHelpOpen(key, true);
  int32_t count = 0;
  ASSERT_TRUE(dbGetHelpOpenCount(&count));
  ASSERT_EQ(count, 128);
  frame_ = uiHelpWndOpenTopic(1);  // not among the unlocked keys, and there is no room for it
  settle();
  ASSERT_NE(page(), nullptr);
  EXPECT_EQ(uiHelpPageGetCount(page()), 3);
  // Cancel ends topic mode.
  press(padCancelMask);
  EXPECT_FALSE(tick());
}

TEST_F(HelpBrowser, AnEmptyListRefusesDecideAndAMissingTopicFinishes) {
  frame_ = uiHelpWndOpenList(0);
  settle();
  EXPECT_TRUE(press(padDecideMask));
  EXPECT_EQ(page(), nullptr);
  frame_ = uiHelpWndClose(frame_);
  frame_ = uiHelpWndOpenTopic(999);
  settle();
  EXPECT_FALSE(tick());
}

}  // namespace
