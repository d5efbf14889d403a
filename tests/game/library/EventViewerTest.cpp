// The event viewer with a fake replay: the listed events, the new mark dropped when one is replayed,
// the fade to black that gives way to the replay with the list and the room hidden, the archive's
// frame closed during the replay and made again (title 17) afterwards, and an empty list
// that decides nothing and lights no row.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../../ui/UiFixture.h"
#include "FakeDb.h"
#include "FakePad.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "game/core/GameWindowHooks.h"
#include "game/library/EventViewer.h"
#include "game/library/MuseumList.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiBgWindow.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

std::vector<int32_t> gReplays;
bool gReplayRunning = false;
std::vector<const WndObject*> gBars;  // the windows that drew a list's cursor bar

// The museum list's box (frame type 6) draws the bar of the list linked to it.
uint8_t recordBar(WndObject* win, float, float, float, float, float, float) {
  gBars.push_back(win);
  return 1;
}

class EventViewerScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(4u << 20, 256, 8u << 20, 256), 0);
    windows_ = std::make_unique<uitest::WindowSystem>(false);
    ASSERT_TRUE(windows_->ok());
    db_ = std::make_unique<qvtest::FakeDb>();
    db_->draft(kDbVideo).set("id", 1).set("order", 1).set("eventId", 100).setText("title", "First");
    db_->draft(kDbVideo).set("id", 2).set("order", 2).set("eventId", 200).setText("title", "Second");
    ASSERT_TRUE(db_->bind());
    ASSERT_TRUE(padInit(0, 32));
    frameRateSetSource([] { return 60.0f; });
    wndSetDefaultInput(gameCoreWindowPadCallback);
    gReplays.clear();
    gReplayRunning = false;
    gBars.clear();
    ASSERT_TRUE(wndResSetCursorDraw(6 - 4, recordBar));
    EventViewerHooks hooks;
    hooks.startReplay = [](int32_t id) {
      gReplays.push_back(id);
      gReplayRunning = true;
      return true;
    };
    hooks.eventRunning = [] { return gReplayRunning; };
    eventViewerSetHooks(hooks);
  }
  void TearDown() override {
    if (win_ != nullptr) uiEventViewerClose(win_);
    eventViewerSetHooks(EventViewerHooks{});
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
    const bool running = uiEventViewerIsOpen(win_);
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    return running;
  }
  bool press(uint32_t buttons) {
    const bool a = tick(buttons);
    return tick() && a;
  }

  std::unique_ptr<uitest::WindowSystem> windows_;
  std::unique_ptr<qvtest::FakeDb> db_;
  qvtest::FakePad pad_;
  WndObject* win_ = nullptr;
};

TEST_F(EventViewerScreen, AReplayDropsTheNewMarkAndGivesTheFrameBack) {
  const stVideo* second = dbSearchVideo(2);
  ASSERT_TRUE(dbSetVideoUnlocked(dbSearchVideo(1), true));
  ASSERT_TRUE(dbSetVideoUnlocked(second, true));
  ASSERT_TRUE(dbIsVideoNew(second));
  WndObject* menu = uiMenuFrameCreate(0, 1);
  WndObject* guide = ifKeyAssignCreate(0.0f, 0.0f, true);
  // The viewer's room, faded in.
  WndObject* room = uiBgWindowCreate(7, 0.0f, 0.0f);
  ASSERT_NE(room, nullptr);
  auto* roomData = static_cast<UiBgWindowData*>(uiCommonData(room));
  roomData->alpha = 1.0f;
  roomData->fadedIn = 1;
  win_ = uiEventViewer(&menu, &guide, room);
  ASSERT_NE(win_, nullptr);
  EXPECT_EQ(uiMenuFrameGetTitle(menu), 17);
  for (int i = 0; i < 20; ++i) tick();  // the list unfolds
  WndObject* list = uiEventViewerGetList(win_);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(museumListRowCount(list), 2);
  EXPECT_NE(std::count(gBars.begin(), gBars.end(), museumListBox(list)), 0) << "the bar lies on the selected row";
  press(kPadDown);
  ASSERT_EQ(museumListSelectedRow(list)->id, 200);
  EXPECT_NE(std::string(museumListSelectedRow(list)->text).find("#Icon[296]"), std::string::npos);
  {
    // The list's cursor marks the selected row itself, not the one below it.
    WndObject* inner = museumListInner(list);
    const float cy = wndGetClientY(inner) + static_cast<float>(inner->list.cursorRow * wndListGetRowHeight(inner));
    float bx = 0.0f, by = 0.0f;
    ASSERT_NE(museumListRowBox(list, 1), nullptr);
    wndGetPos(museumListRowBox(list, 1), &bx, &by);
    EXPECT_FLOAT_EQ(cy, by);
  }

  press(padDecideMask);
  ASSERT_EQ(gReplays, std::vector<int32_t>{200});
  EXPECT_FALSE(dbIsVideoNew(second));
  EXPECT_EQ(std::string(museumListSelectedRow(list)->text).find("#Icon[296]"), std::string::npos);
  EXPECT_EQ(menu, nullptr);
  EXPECT_EQ(guide, nullptr);
  // The screen goes black over 0.3 s after an 11-tick hold; the next frame the list and the room are
  // hidden and the black goes, so that the replay shows.
  int blackAt = -1;
  for (int i = 0; i < 60; ++i) {
    EXPECT_TRUE(tick());
    const float cover = uiEventViewerCoverLevel(win_);
    if (blackAt < 0 && cover >= 1.0f) blackAt = i;
    if (blackAt >= 0 && i > blackAt) {
      EXPECT_EQ(cover, 0.0f) << "frame " << i;
    }
  }
  EXPECT_GT(blackAt, 20);
  EXPECT_LT(blackAt, 35);
  EXPECT_FLOAT_EQ(wndGetAlpha(list), 0.0f);
  EXPECT_FLOAT_EQ(roomData->alpha, 0.0f) << "the room does not cover the replay";

  gReplayRunning = false;
  EXPECT_TRUE(tick());
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(uiMenuFrameGetTitle(menu), 17);
  EXPECT_FLOAT_EQ(wndGetAlpha(list), 1.0f);
  EXPECT_FLOAT_EQ(roomData->alpha, 1.0f);
  EXPECT_EQ(guide, nullptr);  // the archive makes its own again
  EXPECT_TRUE(tick());
  EXPECT_FALSE(press(padCancelMask));
  menu = uiMenuFrameClose(menu);
  wndDestroy(room);
}

TEST_F(EventViewerScreen, WithNothingUnlockedDecideDoesNothingAndCancelLeaves) {
  win_ = uiEventViewer(nullptr, nullptr, nullptr);
  ASSERT_NE(win_, nullptr);
  tick();
  WndObject* list = uiEventViewerGetList(win_);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(museumListVisibleRows(list), 1);
  for (int i = 0; i < 20; ++i) tick();
  EXPECT_TRUE(gBars.empty()) << "no bar on the empty row";
  EXPECT_TRUE(press(padDecideMask));
  EXPECT_TRUE(gReplays.empty());
  EXPECT_FALSE(press(padCancelMask));
}

}  // namespace
