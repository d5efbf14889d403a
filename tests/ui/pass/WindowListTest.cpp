// Lists and paged texts: geometry (rows, auto height, digit count), the input step with its moves,
// wraps and pages, finishing, sorting lines, the saved position, and the list draw stages.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../UiFixture.h"
#include "graphics/prim/Prim.h"
#include "sources/ctrl/MouseState.h"
#include "ui/common/UiCommon.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

using uitest::messages;
using uitest::messagesOf;

// Bits that scriptedInput hands to the input step. They sit in a global because the input function
// is a plain function pointer that receives only the window. Nothing resets them between calls, so
// a test that calls wndInput directly sets them first.
uint32_t g_bits = 0;
uint32_t scriptedInput(WndObject*) { return g_bits; }

std::vector<int32_t>& windowListSounds() {
  static std::vector<int32_t> list;
  return list;
}
// Keeps the sound's id and drops the second argument, so tests can check both which sounds were
// asked for and how many.
int32_t soundHook(int32_t id, int32_t) {
  windowListSounds().push_back(id);
  return 1;
}

struct Prims {
  std::vector<std::vector<PrimVertex>> quads;
};
// The user pointer is the fixture's own Prims, so the recording ends with the test. Vertices are
// copied out of the call.
void windowListRecordSink(const WndTextPrim& p, void* user) {
  static_cast<Prims*>(user)->quads.emplace_back(p.vertices, p.vertices + p.vertexCount);
}

// Rows of 26 pixels (cell 24, no gap), frame type 2 (borders 8 all round).
constexpr float kRow = 26.0f;
// Top and bottom border together, 8 + 8. A list of four rows is therefore 16 + 4 * 26 = 120 high.
constexpr float kBorders = 16.0f;

class WndListTest : public uitest::WndTest {
 protected:
  void SetUp() override {
    WndTest::SetUp();
    // The mouse state is shared by the whole process; a fresh one keeps an earlier test's pointer
    // out of this one.
    mouseState() = MouseState();
    windowListSounds().clear();
    wndSetSoundHook(soundHook);
    wndSetTextPrimSink(windowListRecordSink, &prims_);
  }
  void TearDown() override {
    // The sink holds the address of prims_, so it is taken off before the fixture is destroyed.
    wndSetTextPrimSink(nullptr, nullptr);
    WndTest::TearDown();
  }

  // A list of `items` lines, `rows` rows high, opened and settled.
  WndObject* list(int32_t items, int32_t rows, uint32_t style = 0) {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "list";
    desc.style = kWndStyleList | style;
    desc.frameType = 2;
    desc.x = 100;
    desc.y = 50;
    desc.w = 300;
    desc.h = kBorders + kRow * static_cast<float>(rows);
    desc.proc = uitest::recordingProc;
    desc.transProc = wndTransNone;
    WndObject* win = wndCreate(&desc);
    wndSetFont(win, 0, 24, 24);
    // Windows made earlier in the test still link their lines and texts: keep those alive.
    keptLines_.push_back(std::move(lines_));
    // Moving a vector hands over its buffer, so the line addresses and even the characters of
    // short strings, which live inside the string objects, stay where the older windows point.
    keptTexts_.push_back(std::move(texts_));
    // Sized once before linking: growing the vector later would move lines that the window already
    // links.
    lines_.assign(static_cast<size_t>(items), WndTextLine());
    texts_.clear();
    for (int32_t i = 0; i < items; ++i) texts_.push_back("item " + std::to_string(i));
    // A second loop, because push_back above may reallocate texts_ and move short strings, which
    // would leave c_str() pointers taken earlier dangling.
    for (int32_t i = 0; i < items; ++i) wndAddLineText(win, &lines_[i], texts_[i].c_str(), 0, nullptr);
    // One full frame counts the lines, lays out the rows and makes the window ready for input; a
    // window that has just been created refuses it.
    frame();
    return win;
  }
  void frame() {
    wndTickAll();
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
  }
  // One frame's input with the given bits; the frame's bits are cleared first.
  int32_t input(WndObject* win, uint32_t bits) {
    // A window takes input once per frame. Clearing the frame bits lets a test call this
    // repeatedly without running a frame in between.
    win->state &= ~kWndStateFrameBits;
    // Afterwards the recorded messages are those of this one call.
    messages().clear();
    g_bits = bits;
    return wndInput(win, scriptedInput);
  }
  // In a settled list selected equals top plus row, so the three values also check one another.
  static void expectPosition(const WndObject* win, int32_t selected, int32_t top, int32_t row) {
    EXPECT_EQ(win->list.selected, selected);
    EXPECT_EQ(win->list.topItem, top);
    EXPECT_EQ(win->list.cursorRow, row);
  }
  // The bits message 8 carried.
  static int32_t inputBits(const WndObject* win) {
    // Returns the bits of the first input message for this window, or -1 if none was sent.
    for (const auto& m : messages())
      if (m.win == win && m.msg == kWndMsgInput) return m.a;
    return -1;
  }

  std::vector<WndTextLine> lines_;
  std::vector<std::string> texts_;
  std::vector<std::vector<WndTextLine>> keptLines_;
  std::vector<std::vector<std::string>> keptTexts_;
  Prims prims_;
};

TEST_F(WndListTest, LayoutCountsLinesAndFitsRowsToTheHeight) {
  WndObject* win = list(10, 4);
  EXPECT_EQ(win->list.itemCount, 10);
  EXPECT_EQ(win->list.rowHeight, 26);
  // The height of 120 less the borders leaves 104, which is exactly four rows of 26.
  EXPECT_EQ(win->list.visibleRows, 4);
  EXPECT_EQ(win->list.digitCount, 2);
  expectPosition(win, 0, 0, 0);
  // Fewer items than rows: only the items show.
  EXPECT_EQ(list(2, 4)->list.visibleRows, 2);
}

// The common windows' input step reports a changed selection once, on the frame it changes.
TEST_F(WndListTest, CommonInputReportsTheFrameTheSelectionChanges) {
  WndObject* win = list(10, 4);
  int32_t selected = -1;
  win->state &= ~kWndStateFrameBits;
  g_bits = kWndInDown | kWndInDownFirst;
  // Either window may be null. The step returns true and writes the new index only when the
  // selection changes; otherwise the caller's value stays as it was, as the -1 below shows.
  EXPECT_TRUE(uiCommonInput(nullptr, win, scriptedInput, &selected));
  EXPECT_EQ(selected, 1);
  win->state &= ~kWndStateFrameBits;
  g_bits = 0;
  selected = -1;
  EXPECT_FALSE(uiCommonInput(win, nullptr, scriptedInput, &selected));
  EXPECT_EQ(selected, -1);
  EXPECT_FALSE(uiCommonInput(nullptr, nullptr, scriptedInput, &selected));
}

TEST_F(WndListTest, UpFirstPressAtTheTopWrapsToTheLastItemWithOneSound) {
  WndObject* win = list(10, 4);
  // Both bits are set, as on the frame a key goes down; the wrap depends on the first-press bit.
  // Item 9 then sits in the last row, because the top stops at 10 - 4 = 6.
  input(win, kWndInUp | kWndInUpFirst);
  expectPosition(win, 9, 6, 3);
  EXPECT_EQ(windowListSounds(), std::vector<int32_t>{3});
  EXPECT_NE(wndTestState(win, kWndStateCursorMoved), 0u);
  EXPECT_NE(wndTestState(win, kWndStateScrolled), 0u);
  // The step uses up the navigation bits, so the procedure does not see a move that has already
  // been made.
  EXPECT_EQ(inputBits(win) & static_cast<int32_t>(kWndInNavigation), 0);

  WndObject* noWrap = list(10, 4, kWndStyleNoWrap);
  // The sound of the first window is still in the list and would spoil the check for silence.
  windowListSounds().clear();
  input(noWrap, kWndInUp | kWndInUpFirst);
  expectPosition(noWrap, 0, 0, 0);
  EXPECT_TRUE(windowListSounds().empty());
}

TEST_F(WndListTest, DownFirstPressAtTheBottomWrapsButAHeldDownStops) {
  WndObject* win = list(10, 4);
  ASSERT_TRUE(wndListToBottom(win));
  expectPosition(win, 9, 6, 3);
  // Held without the first-press bit: the list stays at its end and the bit is passed on to the
  // procedure.
  input(win, kWndInDown);
  expectPosition(win, 9, 6, 3);
  EXPECT_EQ(inputBits(win) & static_cast<int32_t>(kWndInDown), static_cast<int32_t>(kWndInDown));
  input(win, kWndInDown | kWndInDownFirst);
  expectPosition(win, 0, 0, 0);
}

TEST_F(WndListTest, MovesOnePerCall) {
  struct Case {
    const char* name;
    int32_t top, row;  // the position before the call
    uint32_t bits;
    int32_t selected, newTop, newRow;
  };
  // Ten items in four rows, so the top runs from 0 to 6. Paging up from top 6, row 2 moves the top
  // by four to 2 and keeps the row, which selects 4. The wheel moves the top by one and puts the
  // cursor on the edge row it scrolls towards: down from top 1 gives top 2, row 3, item 5. With up
  // and down together, up wins.
  const Case cases[] = {
      {"down inside the view", 0, 0, kWndInDown, 1, 0, 1},
      {"down scrolls at the last row", 0, 3, kWndInDown, 4, 1, 3},
      {"up scrolls at the first row", 4, 0, kWndInUp, 3, 3, 0},
      {"page up from the middle", 6, 2, kWndInPageUp, 4, 2, 2},
      {"page up at the top goes to row 0", 0, 2, kWndInPageUp, 0, 0, 0},
      {"wheel up", 2, 3, kWndInLineUp, 1, 1, 0},
      {"wheel down", 1, 0, kWndInLineDown, 5, 2, 3},
      {"up and down together move once", 0, 1, kWndInUp | kWndInDown, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WndObject* win = list(10, 4);
    // The position is written straight into the list. The three fields go together, since selected
    // has to stay top plus row.
    win->list.topItem = c.top;
    win->list.cursorRow = c.row;
    win->list.selected = c.top + c.row;
    input(win, c.bits);
    expectPosition(win, c.selected, c.newTop, c.newRow);
  }
}

TEST_F(WndListTest, PageDownPagesThenStopsOnTheLastRow) {
  WndObject* win = list(10, 4);
  // The first page moves the top from 0 to 4; the second would reach 8 and is held at 6; the third
  // cannot scroll, so the cursor drops to row 3, the last item.
  const int32_t tops[] = {4, 6, 6};
  const int32_t rows[] = {0, 0, 3};
  for (int i = 0; i < 3; ++i) {
    input(win, kWndInPageDown);
    EXPECT_EQ(win->list.topItem, tops[i]) << i;
    EXPECT_EQ(win->list.cursorRow, rows[i]) << i;
  }
  // Without page keys the bits go to the procedure untouched.
  WndObject* plain = list(10, 4, kWndStyleNoPageKeys);
  input(plain, kWndInPageDown);
  expectPosition(plain, 0, 0, 0);
  // Compared whole, not masked, so a bit added or removed on the way fails as well.
  EXPECT_EQ(inputBits(plain), static_cast<int32_t>(kWndInPageDown));
}

TEST_F(WndListTest, HeldUpAtTheTopIsLeftForTheProcedure) {
  WndObject* win = list(10, 4);
  input(win, kWndInUp);
  expectPosition(win, 0, 0, 0);
  EXPECT_EQ(inputBits(win), static_cast<int32_t>(kWndInUp));
  EXPECT_TRUE(windowListSounds().empty());
}

TEST_F(WndListTest, FinishWithoutAMoveSends18Before8AndWithAMoveOnly8) {
  WndObject* win = list(10, 4);
  input(win, kWndInDecide | kWndInFinish | kWndInDecideMark);
  EXPECT_EQ(messagesOf(win), (std::vector<uint32_t>{kWndMsgFinished, kWndMsgInput}));
  EXPECT_TRUE(wndIsFinished(win));

  WndObject* moved = list(10, 4);
  // The cursor moves in this call, so the finish is not acted on and the window stays open for a
  // later one.
  input(moved, kWndInDown | kWndInFinish | kWndInDecide);
  EXPECT_EQ(messagesOf(moved), std::vector<uint32_t>{kWndMsgInput});
  EXPECT_FALSE(wndIsFinished(moved));
}

TEST_F(WndListTest, InputIsRefusedWhenServedLockedNewOrInTransition) {
  WndObject* win = list(10, 4);
  EXPECT_EQ(input(win, 0), 0);
  messages().clear();
  g_bits = kWndInDown;
  // The frame bits are left set on purpose here, unlike in input(), so the window still counts as
  // served.
  wndInput(win, scriptedInput);  // second call this frame
  EXPECT_TRUE(messagesOf(win).empty());

  wndLockInput(win);
  // input() clears the frame bits, so the lock alone is what refuses this call.
  input(win, kWndInDown);
  EXPECT_TRUE(messagesOf(win).empty());
  wndUnlockInput(win);

  // No frame has run for this window since it was created.
  WndObject* fresh = create("fresh", kWndStyleList);
  messages().clear();
  EXPECT_EQ(wndInput(fresh, scriptedInput), 0);
  EXPECT_TRUE(messagesOf(fresh).empty());

  // Null takes the default input function; without one nothing happens.
  win->state &= ~kWndStateFrameBits;
  messages().clear();
  EXPECT_EQ(wndInput(win, nullptr), 0);
  EXPECT_TRUE(messagesOf(win).empty());
  wndSetDefaultInput(scriptedInput);
  g_bits = kWndInDown;
  win->state &= ~kWndStateFrameBits;
  wndInput(win, nullptr);
  // The refused calls above also carried a down bit. Had one of them been acted on, the selection
  // would now be past 1.
  EXPECT_EQ(win->list.selected, 1);
}

TEST_F(WndListTest, AutoHeightFitsTheBaseHeight) {
  struct Case {
    int32_t items, rows;
    float height;
  };
  // The base height is the limit: (200 - 16) / 26 is a little over 7, so seven rows fit and the
  // window becomes 16 + 7 * 26 = 198. Three items need only 16 + 78 = 94.
  for (const Case& c : {Case{7, 7, 198.0f}, Case{12, 7, 198.0f}, Case{3, 3, 94.0f}}) {
    SCOPED_TRACE(c.items);
    WndObject* win = list(c.items, 0, kWndStyleAutoHeight);
    win->frame.baseHeight = 200.0f;
    ASSERT_TRUE(wndListLayout(win));
    EXPECT_EQ(win->list.visibleRows, c.rows);
    EXPECT_FLOAT_EQ(win->frame.h, c.height);
  }
  WndObject* three = list(9, 0, kWndStyleAutoHeight);
  // A row count set by hand holds the height to three rows although there are nine items.
  wndListSetVisibleRows(three, 3);
  wndListLayout(three);
  EXPECT_FLOAT_EQ(three->frame.h, kBorders + 3 * kRow);
}

TEST_F(WndListTest, DigitCountFollowsTheItemCountUpToFour) {
  WndObject* win = create("counted", kWndStyleList | kWndStyleCounted);
  // The pairs sit on both sides of the steps, such as 9 and 10. From 10000 on the count stays at
  // four digits.
  const int32_t counts[][2] = {{0, 0}, {9, 1}, {10, 2}, {999, 3}, {9999, 4}, {10000, 4}, {123456, 4}};
  for (const auto& c : counts) {
    wndSetItemCount(win, c[0]);
    wndListLayout(win);
    EXPECT_EQ(win->list.digitCount, c[1]) << c[0];
  }
}

TEST_F(WndListTest, SetIndexClampsAndSavedPositionsComeBack) {
  WndObject* win = list(10, 4);
  // Indexes outside the list are clamped to the first or last item, not refused.
  wndListSetIndex(win, -3);
  expectPosition(win, 0, 0, 0);
  wndListSetIndex(win, 50);
  expectPosition(win, 9, 6, 3);
  EXPECT_TRUE(wndListIsAtBottom(win));
  // The list scrolls only as far as needed. The view showed items 6 to 9, so item 5 becomes its
  // first row.
  wndListSetIndex(win, 5);
  expectPosition(win, 5, 5, 0);
  // Selections count from 1 here, which leaves 0 for a list without items.
  EXPECT_EQ(wndListGetSelection(win), 6);

  WndListState saved;
  wndListGetState(win, &saved);
  wndListToTop(win);
  EXPECT_TRUE(wndListIsAtTop(win));
  wndListSetState(win, &saved);
  expectPosition(win, 5, 5, 0);

  // A saved index 0 keeps the cursor y it was saved with.
  WndListState zero;
  wndListStateInit(&zero);
  zero.cursorY = 13.0f;
  wndListSetState(win, &zero);
  EXPECT_FLOAT_EQ(win->list.cursorY, 13.0f);

  // Removing items re-clamps the position.
  wndListSetIndex(win, 9);
  // The last line is unlinked by hand on both sides. The next layout finds nine items, so the
  // selection drops to 8 and the top to 9 - 4 = 5.
  lines_[9].prev->next = nullptr;
  lines_[9].prev = nullptr;
  wndListLayout(win);
  expectPosition(win, 8, 5, 3);
}

TEST_F(WndListTest, SortingLinesIsStable) {
  WndObject* win = create("sort", kWndStyleList);
  WndTextLine* l = stableLines(3);
  const char* texts[] = {"b", "a", "a"};
  for (int i = 0; i < 3; ++i) wndAddLineText(win, &l[i], texts[i], 0, nullptr);
  // A null comparison sorts by text, and the result is the number of lines. The two equal lines
  // keep the order in which they were added.
  EXPECT_EQ(wndSortLines(win, nullptr), 3);
  EXPECT_EQ(wndGetLine(win, 1), &l[1]);
  EXPECT_EQ(wndGetLine(win, 2), &l[2]);
  EXPECT_EQ(wndGetLine(win, 3), &l[0]);
  EXPECT_EQ(l[0].next, nullptr);
  EXPECT_EQ(l[2].prev, &l[1]);
  // The sort has to mend both directions of the links: the first line points back to the window's
  // head and the last one ends with null.
  EXPECT_EQ(l[1].prev, &win->head);
  EXPECT_NE(wndTestState(win, kWndStateRebuild), 0u);

  // Bytes compare signed: a high byte sorts before plain letters; lines without text go last.
  WndObject* other = create("signed", kWndStyleList);
  WndTextLine* m = stableLines(3);
  // As a signed char the first byte is 0xe3 - 256 = -29, below 'z' at 122.
  const char* high = "\xe3\x81\x82";
  wndAddLineText(other, &m[0], nullptr, 0, nullptr);
  wndAddLineText(other, &m[1], "z", 0, nullptr);
  wndAddLineText(other, &m[2], high, 0, nullptr);
  wndSortLines(other, nullptr);
  EXPECT_EQ(wndGetLine(other, 1), &m[2]);
  EXPECT_EQ(wndGetLine(other, 3), &m[0]);

  WndObject* one = create("one", kWndStyleList);
  WndTextLine& only = stableLines(1)[0];
  wndAddLineText(one, &only, "x", 0, nullptr);
  // The state is set to one known bit, so the check below shows that a single line is counted but
  // nothing is marked for a rebuild.
  one->state = kWndStateLinked;
  EXPECT_EQ(wndSortLines(one, nullptr), 1);
  EXPECT_EQ(one->state, kWndStateLinked);
}

TEST_F(WndListTest, RowsAreSentForTheVisibleItemsAndAnEmptyListSendsItsHeadRow) {
  WndObject* win = list(10, 4);
  // Item 7 lies below the first view, so the top becomes 4 and the rows show items 4 to 7.
  wndListSetIndex(win, 7);
  // The record is rewritten for every row: keep a copy of each.
  static std::vector<WndRowDraw> rows;
  // The list is static so that the lambda needs no capture and can serve as a plain procedure
  // pointer. It outlives the test, hence the clear.
  rows.clear();
  win->proc = [](WndObject* w, uint32_t msg, int32_t a, intptr_t b) {
    if (msg == kWndMsgRow) rows.push_back(*reinterpret_cast<const WndRowDraw*>(b));
    // Passing the message on keeps the shared message record complete for the sequence check
    // below.
    return uitest::recordingProc(w, msg, a, b);
  };
  messages().clear();
  wndDrawRows(win);
  std::vector<uint32_t> seq;
  for (const auto& m : messages()) seq.push_back(m.msg);
  // 3 opens the rows and carries their number, 4 is sent once per row, and 5 closes them.
  EXPECT_EQ(seq, (std::vector<uint32_t>{3, 4, 4, 4, 4, 5}));
  EXPECT_EQ(messages()[0].a, 4);
  ASSERT_EQ(rows.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(rows[i].row, 5 + i);
    EXPECT_EQ(rows[i].slot, i);
    EXPECT_EQ(rows[i].line, &lines_[4 + i]);
    EXPECT_FLOAT_EQ(rows[i].y - rows[0].y, kRow * static_cast<float>(i));
  }

  WndObject* empty = list(0, 4);
  messages().clear();
  wndDrawRows(empty);
  ASSERT_EQ(messages().size(), 3u);
  EXPECT_EQ(messages()[0].a, 0);
  // Only one row was sent, so nothing has overwritten the record since and it can still be read
  // after the call.
  const auto* head = reinterpret_cast<const WndRowDraw*>(messages()[1].b);
  EXPECT_EQ(head->row, 0);
  EXPECT_EQ(head->line, &empty->head);
  EXPECT_EQ(wndListGetSelection(empty), 0);
}

TEST_F(WndListTest, CursorBarFollowsTheCursorRowAndDimsWithoutInput) {
  WndObject* win = list(10, 4);
  wndListSetIndex(win, 2);
  // Even with no bits, the call marks the window as having taken input; the bar is drawn in full
  // strength only with that mark.
  input(win, 0);
  prims_.quads.clear();
  wndDrawCursorBar(win, 60.0f);
  ASSERT_EQ(prims_.quads.size(), 1u);
  // Refers into the recorded quads and is not to be used after the clear below.
  const std::vector<PrimVertex>& bar = prims_.quads[0];
  EXPECT_FLOAT_EQ(bar[0].x, wndGetClientX(win));
  EXPECT_FLOAT_EQ(bar[0].y, wndGetClientY(win) + 2 * kRow);
  EXPECT_FLOAT_EQ(bar[2].y - bar[0].y, kRow);
  EXPECT_NEAR(bar[0].r, 64.0f / 255.0f, 1e-6);
  EXPECT_FLOAT_EQ(bar[0].a, 1.0f);

  win->state &= ~kWndStateInputTaken;
  prims_.quads.clear();
  wndDrawCursorBar(win, 60.0f);
  ASSERT_EQ(prims_.quads.size(), 1u);
  EXPECT_FLOAT_EQ(prims_.quads[0][0].r, 0.1f);
  EXPECT_FLOAT_EQ(prims_.quads[0][0].a, 0.3f);

  // A linked bar window draws the list's bar across its own width.
  WndObject* bar2 = create("bar", 0, 90, 40, 400, 200);
  // The bar window supplies the horizontal extent, 90 to 90 + 400, and the list supplies the
  // height of the cursor row.
  wndLinkScrollBar(bar2, win);
  prims_.quads.clear();
  wndDrawCursorBar(bar2, 60.0f);
  ASSERT_EQ(prims_.quads.size(), 1u);
  EXPECT_FLOAT_EQ(prims_.quads[0][0].x, 90.0f);
  EXPECT_FLOAT_EQ(prims_.quads[0][1].x, 490.0f);
  EXPECT_FLOAT_EQ(prims_.quads[0][0].y, wndGetClientY(win) + 2 * kRow);
}

TEST_F(WndListTest, ScrollBarThumbMarksTheViewAndNoRowsDoNotDivideByZero) {
  WndObject* win = list(10, 4, kWndStyleScrollBar);
  wndListSetIndex(win, 9);
  prims_.quads.clear();
  wndDrawScrollBar(win);
  ASSERT_EQ(prims_.quads.size(), 3u);
  // The track leaves one pixel free inside each border: 120 - 16 - 2 = 102.
  const float track = win->frame.h - kBorders - 2.0f;
  const std::vector<PrimVertex>& thumb = prims_.quads[2];
  // The top item is 6 of 10, so the thumb starts 61.2 pixels down the track. Its height uses whole
  // pages, 10 / 4 = 2, which gives 51 pixels, not 40.8.
  EXPECT_FLOAT_EQ(thumb[0].y, win->frame.y + 8.0f + 1.0f + track / 10.0f * 6.0f);
  EXPECT_FLOAT_EQ(thumb[2].y - thumb[0].y, track / 2.0f);  // 10 items in whole pages of 4: 2
  EXPECT_FLOAT_EQ(thumb[0].r, 0.6f);

  // All items visible: no bar.
  WndObject* all = list(3, 4, kWndStyleScrollBar);
  prims_.quads.clear();
  wndDrawScrollBar(all);
  EXPECT_TRUE(prims_.quads.empty());

  // Items but no room for a row.
  WndObject* squashed = list(5, 0, kWndStyleScrollBar);
  // With no visible rows there is no page size to divide by. The bar is still drawn, with a thumb
  // two pixels high.
  ASSERT_EQ(squashed->list.visibleRows, 0);
  prims_.quads.clear();
  wndDrawScrollBar(squashed);
  ASSERT_EQ(prims_.quads.size(), 3u);
  EXPECT_FLOAT_EQ(prims_.quads[2][2].y - prims_.quads[2][0].y, 2.0f);
}

TEST_F(WndListTest, DrawPassRunsTheListStagesInOrder) {
  WndObject* win = list(10, 4, kWndStyleScrollBar);
  wndListSetIndex(win, 1);
  win->state &= ~kWndStateFrameBits;
  g_bits = 0;
  wndTickAll();
  wndUpdateAll(60.0f);
  // Input comes after the update and before the draw. The messages are cleared only afterwards, so
  // the sequence below starts with the drawing.
  wndInput(win, scriptedInput);
  messages().clear();
  prims_.quads.clear();
  wndDrawAll(60.0f);
  std::vector<uint32_t> draw;
  for (uint32_t m : messagesOf(win))
    if (m <= kWndMsgDrawBeforeBack) draw.push_back(m);
  // Back stage first (2, 7, 0), then 6, the rows between 3 and 5, and 1 at the very end. The order
  // of the stages is not the order of their numbers.
  EXPECT_EQ(draw, (std::vector<uint32_t>{2, 7, 0, 6, 3, 4, 4, 4, 4, 5, 1}));
  // Back, cursor bar, soft edges (4), scroll bar (3).
  ASSERT_EQ(prims_.quads.size(), 9u);
  EXPECT_FLOAT_EQ(prims_.quads[1][0].y, wndGetClientY(win) + kRow);
}

TEST_F(WndListTest, PageModeAdvancesOnFinishAndOnARequest) {
  WndObject* win = create("page", kWndStylePage, 0, 0, 300, 100);
  win->transProc = wndTransNone;
  WndTextLine* pages = stableLines(2);
  wndAddLineText(win, &pages[0], "one", 0, nullptr);
  wndAddLineText(win, &pages[1], "two", 0, nullptr);
  frame();
  ASSERT_EQ(win->pageCount, 2);
  // Pages count from 1, so page 2 is the last.
  ASSERT_EQ(win->page, 1);
  // On a page that is not the last, a finish turns the page and reports that instead of finishing
  // the window.
  input(win, kWndInFinish | kWndInDecide);
  EXPECT_EQ(messagesOf(win), (std::vector<uint32_t>{kWndMsgPageAdvanced, kWndMsgInput}));
  EXPECT_EQ(win->page, 2);
  frame();
  // A request set in the state acts like the finish bit without any key. On the last page it
  // finishes the window, and it is cleared once served.
  win->state |= kWndStatePageRequest;
  input(win, 0);
  EXPECT_EQ(messagesOf(win), (std::vector<uint32_t>{kWndMsgFinished, kWndMsgInput}));
  EXPECT_TRUE(wndIsFinished(win));
  EXPECT_EQ(wndTestState(win, kWndStatePageRequest), 0u);
}

TEST_F(WndListTest, PageModeShowsThePageAtOnceWhileLettersAppear) {
  for (const bool skipStyle : {false, true}) {
    SCOPED_TRACE(skipStyle);
    WndObject* win = create("page", kWndStylePage | (skipStyle ? kWndStyleSkipAdvances : 0u), 0, 0, 300, 100);
    win->transProc = wndTransNone;
    WndTextLine* pages = stableLines(2);
    wndAddLineText(win, &pages[0], "one", 0, nullptr);
    wndAddLineText(win, &pages[1], "two", 0, nullptr);
    frame();
    win->text.letterClock = 5;  // letters still to come
    // While letters are still to come, the press only completes the text: the page stays and no
    // finish is sent. With the skip style the page request is left set for a later step.
    input(win, kWndInDecide | kWndInFinish);
    EXPECT_EQ(messagesOf(win), std::vector<uint32_t>{kWndMsgInput});
    EXPECT_EQ(win->page, 1);
    EXPECT_TRUE(wndIsTextSkipped(win));
    EXPECT_EQ(wndTestState(win, kWndStatePageRequest) != 0, skipStyle);
    // Skip held shows the page at once only with the style.
    input(win, kWndInSkipHeld);
    // Without the style this has to be false even though the press above had set the mark, so the
    // mark must not carry over to the next input call.
    EXPECT_EQ(wndIsTextSkipped(win), skipStyle);
  }
}

// Letters that wait longer than the frame counter can hold in total (a damaged text's waits) keep the
// count of frames to come at its largest instead of wrapping it to a finished-looking number.
TEST_F(WndListTest, LetterWaitsPastTheCountersRangeSaturate) {
  WndObject* win = create("long waits", 0, 0, 0, 300, 100);
  win->transProc = wndTransNone;
  WndTextLine* line = stableLines(1);
  wndAddLineText(win, &line[0], "abc", 0, nullptr);
  frame();
  // Without letters the loop below would do nothing and the test would check no sum.
  ASSERT_NE(win->text.letters.first, nullptr);
  // One wait still fits into 32 bits, but two already come to 4.0e9, past the limit of about
  // 2.147e9.
  for (WndLetter* l = win->text.letters.first; l != nullptr; l = l->next) l->startTime = 2.0e9f;
  wndUpdateLetters(win, 0.0f);
  EXPECT_EQ(win->text.letterClock, INT32_MAX);
}

TEST_F(WndListTest, HeldUpAndDownScrollTallPageText) {
  struct Case {
    uint32_t style;
    float lowest;  // the scroll offset -30, less one line of 24 unless the style stops at the text
  };
  for (const Case& c : {Case{0, -54.0f}, Case{kWndStyleScrollStop, -30.0f}}) {
    WndObject* win = create("page", kWndStylePage | kWndStyleScrollBar | c.style, 0, 0, 300, 100);
    win->transProc = wndTransNone;
    wndSetFont(win, 0, 24, 24);
    frame();
    // Set by hand after the frame, in place of the value from the layout, so the test needs no
    // text that is really too tall.
    win->text.scrollOffset = -30.0f;
    win->text.letterClock = 0;
    input(win, kWndInScrollDownHeld);
    EXPECT_FLOAT_EQ(win->text.scrollPos, -4.0f);
    // One call moves the text by 4. Twenty-one calls would make 84, more than either limit, so the
    // clamp decides where it stops.
    for (int i = 0; i < 20; ++i) input(win, kWndInScrollDownHeld);
    EXPECT_FLOAT_EQ(win->text.scrollPos, c.lowest);
    // Eighty pixels back is more than the 54 at most to cover, so this also checks the stop at the
    // top.
    for (int i = 0; i < 20; ++i) input(win, kWndInScrollUpHeld);
    EXPECT_FLOAT_EQ(win->text.scrollPos, 0.0f);
  }
}

}  // namespace
