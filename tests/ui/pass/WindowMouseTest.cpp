// The mouse on windows: rows under the pointer, hover and click on a list, the scroll-bar thumb grab,
// drags, the slider and the fixed hit areas.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../UiFixture.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/MouseState.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

// Drives the mouse code through a list window by writing the global mouse record by hand. The
// fixture resets that record around each test, builds a list that has already run one tick, update
// and draw pass, and then sets the pointer for one pretend frame at a time. Tests either call a
// uiMouse hit function directly and read its result, or go through wndInput and check the list's
// cursor, its page and the messages sent. Click, move and hold are separate flags, so they must be
// set afresh for each pretend frame; a drag lives on in the shared record between calls.
uint32_t noInput(WndObject*) { return 0; }

// Frame type 2: borders of 8; the list's client area starts at (108, 58); rows are 26 high.
constexpr float kClientX = 108.0f;
constexpr float kClientY = 58.0f;
constexpr float kWindowMouseRow = 26.0f;

class WndMouseTest : public uitest::WndTest {
 protected:
  void SetUp() override {
    WndTest::SetUp();
    mouseState() = MouseState();
    uiMouseReset();
  }
  void TearDown() override {
    mouseState() = MouseState();
    WndTest::TearDown();
  }

  // The height is 26 a row plus the two 8-pixel borders, so 4 rows give 16 + 104 = 120. The window
  // skips its opening transition and runs one full frame here, so a test starts with the list laid
  // out and ready for input.
  WndObject* list(int32_t items, int32_t rows, uint32_t style = 0) {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "list";
    desc.style = kWndStyleList | kWndStyleCounted | style;
    desc.frameType = 2;
    desc.x = 100;
    desc.y = 50;
    desc.w = 300;
    desc.h = 16.0f + kWindowMouseRow * static_cast<float>(rows);
    desc.proc = uitest::recordingProc;
    desc.transProc = wndTransNone;
    WndObject* win = wndCreate(&desc);
    wndSetFont(win, 0, 24, 24);
    wndSetItemCount(win, items);
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    return win;
  }
  // The pointer for the next frame: where it is, whether it moved, and the left button.
  static void pointer(float x, float y, bool moved, bool click, bool held) {
    MouseState& m = mouseState();
    m.x = x;
    m.y = y;
    m.moved = moved ? 1 : 0;
    // The click flag marks the frame of the press, the down flag lasts as long as the button is
    // held. Up is just the opposite of held, so it is also set on frames where nothing was
    // released.
    m.click[kMouseButtonLeft] = click ? 1 : 0;
    m.down[kMouseButtonLeft] = held ? 1 : 0;
    m.up[kMouseButtonLeft] = held ? 0 : 1;
  }
  // The centre of a row: row 2 gives 58 + 52 + 13 = 123.
  static float rowY(int32_t row) { return kClientY + kWindowMouseRow * static_cast<float>(row) + kWindowMouseRow / 2.0f; }
  static int32_t input(WndObject* win) {
    // Stands in for the end of a frame: tests call this several times without the draw pass that
    // would otherwise clear the per-frame bits.
    win->state &= ~kWndStateFrameBits;
    return wndInput(win, noInput);
  }
};

TEST_F(WndMouseTest, RowUnderThePointer) {
  WndObject* win = list(10, 4);
  struct Case {
    float x, y;
    int32_t row;
  };
  // A row owns its top edge, so y 84 is already row 1, while the bottom of the last row, 58 + 104
  // = 162, is outside. A miss is told by row -1, not by the return value, which stays true.
  const Case cases[] = {
      {200, rowY(0), 0},       {200, rowY(3), 3},          {200, kClientY + kWindowMouseRow, 1},
      {kClientX, rowY(1), -1},  // the left edge is outside
      {200, kClientY + 4 * kWindowMouseRow, -1},
      {-1, -1, -1},  // no pointer
  };
  for (const Case& c : cases) {
    pointer(c.x, c.y, true, false, false);
    // Starts at a value no case expects, so a call that leaves the row unwritten shows up.
    int32_t row = 7;
    EXPECT_TRUE(uiMouseHitListRow(win, &row, false));
    EXPECT_EQ(row, c.row) << c.x << "," << c.y;
  }
  pointer(200, rowY(1), false, false, false);
  int32_t row = 7;
  // With the last argument true, a pointer that has not moved is refused and the row is set to -1.
  EXPECT_FALSE(uiMouseHitListRow(win, &row, true));
  EXPECT_EQ(row, -1);
  EXPECT_FALSE(uiMouseHitListRow(create("plain"), &row, false));

  // Offsets, width and a row table move the hit area.
  wndSetMouseOffsetY(win, 100.0f);
  // The offset shifts the hit area down by 100, so row 0 now answers at y 171 instead of 71.
  pointer(200, rowY(0) + 100.0f, true, false, false);
  uiMouseHitListRow(win, &row, false);
  EXPECT_EQ(row, 0);
  static const float table[4] = {0.0f, 40.0f, 80.0f, 120.0f};
  wndSetMouseRowTable(win, table);
  // The table gives the row tops, and 85 lies between 80 and 120, so row 2. Even rows of 26 would
  // have given row 3, which shows that the table is used.
  pointer(200, kClientY + 100.0f + 85.0f, true, false, false);
  uiMouseHitListRow(win, &row, false);
  EXPECT_EQ(row, 2);
}

TEST_F(WndMouseTest, HoveringAnotherRowMovesTheCursorAndClickingTheCursorRowDecides) {
  WndObject* win = list(10, 4);
  std::vector<int32_t> played;
  // The hook is a lambda without captures and cannot see the local vector, so a static pointer
  // leads it there.
  static std::vector<int32_t>* sink = nullptr;
  sink = &played;
  wndSetSoundHook([](int32_t id, int32_t) {
    sink->push_back(id);
    return 1;
  });
  pointer(200, rowY(2), true, false, false);
  uitest::messages().clear();
  input(win);
  EXPECT_EQ(win->list.cursorRow, 2);
  EXPECT_EQ(win->list.selected, 2);
  // One hover move plays sound 3 once; it is not yet a list click.
  EXPECT_EQ(played, std::vector<int32_t>{3});
  EXPECT_EQ(mouseState().listClick, 0);

  // A still pointer over another row does nothing.
  wndListSetIndex(win, 0);
  // Row 3 is under the pointer, but without a move the cursor stays where the index call put it.
  pointer(200, rowY(3), false, false, false);
  input(win);
  EXPECT_EQ(win->list.selected, 0);

  // A click on the cursor row is a decide, and the pad reports it as the decide button.
  PadState pad;
  EXPECT_EQ(padGetTrigger(&pad, padDecideMask), 0u);
  // The cursor is on row 0 again, so this press hits the cursor row. The pointer has not moved: a
  // click needs no hover first.
  pointer(200, rowY(0), false, true, true);
  uitest::messages().clear();
  input(win);
  EXPECT_TRUE(wndIsFinished(win));
  // The finished message comes before the input message.
  EXPECT_EQ(uitest::messagesOf(win), (std::vector<uint32_t>{kWndMsgFinished, kWndMsgInput}));
  EXPECT_EQ(padGetTrigger(&pad, padDecideMask), padDecideMask);
  EXPECT_EQ(padGetTrigger(&pad, padCancelMask), 0u);
}

TEST_F(WndMouseTest, HoverDropsThePadMovesOfThatFrame) {
  WndObject* win = list(10, 4);
  pointer(200, rowY(1), true, false, false);
  win->state &= ~kWndStateFrameBits;
  uitest::messages().clear();
  // The pad source asks for down and decide at once. Hover alone gives row 1; hover plus the pad's
  // down would give row 2. The decide bit still gets through as the message argument.
  wndInput(win, [](WndObject*) -> uint32_t { return kWndInDown | kWndInDownFirst | kWndInDecide; });
  EXPECT_EQ(win->list.selected, 1);
  ASSERT_EQ(uitest::messages().size(), 1u);
  EXPECT_EQ(uitest::messages()[0].a, static_cast<int32_t>(kWndInDecide));
}

TEST_F(WndMouseTest, AGrabbedThumbStopsRowHoverAndDraggingPages) {
  WndObject* win = list(20, 4, kWndStyleScrollBar);
  // The built-in bar: x from 400 - 14 - 8 = 378, track from y 59, 102 long; thumb 102 x 4 / 20 long.
  const float barX = 380.0f;
  // The thumb is 20.4 long and spans 59 to 79.4 with the list at its top, so y 62 grabs it. The
  // result 0 means no paging; the grab shows in dragActive.
  pointer(barX, 62.0f, true, true, true);
  EXPECT_EQ(uiMouseScrollBarHit(win), 0);
  EXPECT_EQ(mouseState().dragActive, 1);

  // Over a row but still near the bar, the thumb stays held: the row does not take the cursor, and
  // the drag below the thumb pages down.
  pointer(372.0f, rowY(2), true, false, true);
  int32_t row = 0;
  EXPECT_FALSE(uiMouseHitListRow(win, &row, false));
  input(win);
  EXPECT_EQ(win->list.cursorRow, 0);
  EXPECT_EQ(win->list.topItem, 4);

  // Leaving the bar's grown area ends the grab; then rows answer again.
  pointer(200, rowY(2), true, false, true);
  input(win);
  EXPECT_EQ(mouseState().dragActive, 0);
  EXPECT_EQ(win->list.cursorRow, 0);
  pointer(200, rowY(2), true, false, false);
  input(win);
  EXPECT_EQ(win->list.cursorRow, 2);
}

TEST_F(WndMouseTest, ScrollBarClicksAndTheWheelPage) {
  WndObject* win = list(20, 4, kWndStyleScrollBar);
  wndListSetIndex(win, 8);  // thumb around y 59 + 102 / 20 * 5
  const float barX = 380.0f;
  // With index 8 in 4 rows the top item is 5, so the thumb spans about 84.5 to 104.9. A click
  // above it answers 1 and one below it answers 2.
  pointer(barX, 60.0f, true, true, true);
  EXPECT_EQ(uiMouseScrollBarHit(win), 1);
  pointer(barX, 150.0f, true, true, true);
  EXPECT_EQ(uiMouseScrollBarHit(win), 2);
  // x 393 is 15 from the bar's left edge and misses it on the right.
  pointer(barX + 13.0f, 150.0f, true, true, true);
  EXPECT_EQ(uiMouseScrollBarHit(win), 0);
  pointer(200, 100, false, false, false);
  // A wheel step of -1 gives the same answer as a click above the thumb, with the pointer away
  // from the bar.
  mouseState().wheelSteps = -1;
  EXPECT_EQ(uiMouseScrollBarHit(win), 1);
  // A line-scrolling list turns the wheel into line moves.
  WndObject* lines = list(20, 4, kWndStyleNoPageKeys);
  mouseState().wheelSteps = 1;
  EXPECT_EQ(uiMouseListInput(lines, nullptr, 0), kWndInLineDown);
  EXPECT_EQ(uiMouseListInput(win, nullptr, 0), kWndInPageDown);
}

TEST_F(WndMouseTest, DragClampsTheDeviceDeltas) {
  MouseState& m = mouseState();
  float dx = 1, dy = 1;
  m.click[kMouseButtonLeft] = 1;
  // The press itself reports button 1 with no movement; dx starts at 1 to prove that it is
  // written.
  EXPECT_EQ(uiMouseDrag(&dx, &dy), 1);
  EXPECT_EQ(dx, 0.0f);
  m.click[kMouseButtonLeft] = 0;
  m.rawLeftDown = 1;
  // Both axes are cut to -25..25 on their own: 26 becomes 25, while 25 and smaller moves pass
  // unchanged.
  const float moves[][2] = {{40, -40}, {10, -3}, {25, -25}, {26, -26}};
  const float expected[][2] = {{25, -25}, {10, -3}, {25, -25}, {25, -25}};
  for (int i = 0; i < 4; ++i) {
    m.rawMotionX = moves[i][0];
    m.rawMotionY = moves[i][1];
    EXPECT_EQ(uiMouseDrag(&dx, &dy), 1);
    EXPECT_EQ(dx, expected[i][0]);
    EXPECT_EQ(dy, expected[i][1]);
  }
  m.rawLeftDown = 0;
  EXPECT_EQ(uiMouseDrag(&dx, &dy), 0);
  m.click[kMouseButtonRight] = 1;
  EXPECT_EQ(uiMouseDrag(&dx, &dy), 2);
}

TEST_F(WndMouseTest, DragAfter5StartsAtSixPixels) {
  float dx = 0, dy = 0;
  pointer(100, 100, false, true, true);
  EXPECT_FALSE(uiMouseDragAfter5(&dx, &dy));
  // Five pixels on both axes is not enough.
  pointer(105, 95, true, false, true);
  EXPECT_FALSE(uiMouseDragAfter5(&dx, &dy));
  EXPECT_EQ(dx, 0.0f);
  // Six pixels on one axis starts the drag. The reported delta runs from the last frame, 105 to
  // 106, and not from the press, so dx is 1 and not 6.
  pointer(106, 95, true, false, true);
  EXPECT_TRUE(uiMouseDragAfter5(&dx, &dy));
  EXPECT_EQ(dx, 1.0f);
  EXPECT_EQ(dy, 0.0f);
  // Coming back to the start column keeps the drag going: the threshold counts for the start
  // alone, and dx is 100 - 106.
  pointer(100, 95, true, false, true);
  EXPECT_TRUE(uiMouseDragAfter5(&dx, &dy));
  EXPECT_EQ(dx, -6.0f);
  pointer(100, 95, false, false, false);
  EXPECT_FALSE(uiMouseDragAfter5(&dx, &dy));
}

TEST_F(WndMouseTest, SliderGrabsItsKnobAndRefusesZeroSteps) {
  // Width 120 over 10 steps: 10 pixels a step; the knob of 3 steps at position 2 spans 130..160.
  pointer(120, 105, true, true, true);
  EXPECT_EQ(uiMouseSlider(120, 100, 100, 10, 3, 2), 1);
  pointer(170, 105, true, true, true);
  EXPECT_EQ(uiMouseSlider(120, 100, 100, 10, 3, 2), 2);
  // On the knob a press gives no step but takes hold of it.
  pointer(140, 105, true, true, true);
  EXPECT_EQ(uiMouseSlider(120, 100, 100, 10, 3, 2), 0);
  EXPECT_EQ(mouseState().dragActive, 1);
  pointer(155, 105, true, false, true);
  EXPECT_EQ(uiMouseSlider(120, 100, 100, 10, 3, 2), 2);
  // One pixel on, the step already reported is not repeated, even though the caller still passes
  // position 2. Going back to 135 then reports a step the other way.
  pointer(156, 105, true, false, true);
  EXPECT_EQ(uiMouseSlider(120, 100, 100, 10, 3, 2), 0);
  pointer(135, 105, true, false, true);
  EXPECT_EQ(uiMouseSlider(120, 100, 100, 10, 3, 2), 1);
  pointer(135, 105, true, false, false);
  EXPECT_EQ(uiMouseSlider(120, 100, 100, 10, 3, 2), 0);
  EXPECT_EQ(mouseState().dragActive, 0);

  pointer(110, 105, true, true, true);
  // Zero steps have no step width, so the press is refused and no drag begins.
  EXPECT_EQ(uiMouseSlider(120, 100, 100, 0, 3, 0), 0);
  EXPECT_EQ(mouseState().dragActive, 0);
}

TEST_F(WndMouseTest, FixedAreasUseOpenIntervals) {
  int32_t col = 0, row = 0, tab = 0;
  // The middle of a cell: 2.5 columns and 1.5 rows into the grid give column 2, row 1.
  pointer(374.0f + 558.0f / 7.0f * 2.5f, 234.0f + 238.0f / 3.0f * 1.5f, true, true, true);
  EXPECT_TRUE(uiMouseHitGrid7x3(&col, &row));
  EXPECT_EQ(col, 2);
  EXPECT_EQ(row, 1);
  // A point exactly between two columns belongs to neither, and the column is set to -1.
  pointer(374.0f + 558.0f / 7.0f, 300, true, true, true);  // on a border
  EXPECT_FALSE(uiMouseHitGrid7x3(&col, &row));
  EXPECT_EQ(col, -1);
  pointer(300, 450, true, true, true);
  EXPECT_TRUE(uiMouseHitTabs5(&tab));
  EXPECT_EQ(tab, 1);
  pointer(294, 450, true, true, true);
  EXPECT_FALSE(uiMouseHitTabs5(&tab));
  // A press with the pointer at -1, -1 counts as no pointer at all.
  pointer(-1, -1, false, true, true);
  EXPECT_FALSE(uiMouseHitTabs5(&tab));
  EXPECT_EQ(tab, -1);

  pointer(880, 310, true, true, true);
  EXPECT_EQ(uiMouseArrowsLR(nullptr, 0, 62, 884, 306), 0x200u);
  WndObject* win = create("w", 0, 100, 100, 200, 100);
  pointer(200, 126, true, true, true);
  EXPECT_EQ(uiMouseWindowArrows(win, 0), 0x10u);
  UiMouseTabs tabs;
  tabs.count = 3;
  tabs.clicked = 0;
  // Five pixels into the second tab, which starts at 100 + 16 + 40 = 156.
  pointer(100 + 16 + 40 + 5, 90, true, true, true);
  uiMouseHitTabRow(100, 300, 100, &tabs);
  EXPECT_EQ(tabs.clicked, 1);
  // Left of the first tab the row answers through its bits instead of a tab number.
  pointer(105, 90, true, true, true);
  uiMouseHitTabRow(100, 300, 100, &tabs);
  EXPECT_EQ(tabs.bits, 0x80u);
}

}  // namespace
