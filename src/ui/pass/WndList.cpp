// List geometry and the list position: rows from the font cell and the client height, auto height
// from the base height, clamping after every change, the saved position record, line sorting and
// the mouse hit-area fields.

#include <algorithm>
#include <cstring>

#include "ui/core/Wnd.h"
#include "ui/core/WndSystemWork.h"
#include "ui/pass/WndList.h"

namespace {

bool isList(const WndObject* win) { return win != nullptr && (win->style & kWndStyleList) != 0; }

// Gives 0 for an empty list, 1 for 7 and 3 for 120. The result stops at 4, so 12345 also gives 4.
int32_t digitsOf(int32_t n) {
  if (n <= 0) return 0;
  int32_t d = 1;
  while (n >= 10 && d < 4) {
    n /= 10;
    ++d;
  }
  return d;
}

// These values are indexes into the window's mouseArea array, so their numbers matter, not just
// their order here.
enum MouseField { kMouseWidth = 0, kMouseHeight = 1, kMouseOffsetX = 2, kMouseOffsetY = 3, kMouseStepX = 4 };

void setMouseField(WndObject* win, int32_t field, float v) {
  if (win != nullptr) win->mouseArea[field] = v;
}

}  // namespace

// Works in dependency order: item count, row height, frame height, visible rows, then the
// position. It can be called again at any time, and the setters below rely on it to bring a rough
// position back into range.
bool wndListLayout(WndObject* win) {
  if (!isList(win)) return false;
  WndListState& L = win->list;
  WndFrameParams& f = win->frame;
  const float* b = wndFrameBorders(f.frameType);
  // Counted windows keep the number given to wndSetItemCount; for the others the added lines are
  // the count.
  if ((win->style & kWndStyleCounted) == 0) L.itemCount = wndCountLines(win, nullptr);
  L.itemCount = std::max(L.itemCount, 0);
  // The fraction is dropped, so a sum of 20.5 gives rows of 20. All later row arithmetic uses this
  // whole number.
  L.rowHeight = static_cast<int32_t>(win->text.cellHeight * win->head.scale + win->text.lineGap + 2.0f);
  const int32_t borders = static_cast<int32_t>(b[1]) + static_cast<int32_t>(b[3]);
  if ((win->style & kWndStyleAutoHeight) != 0) {
    int32_t rows = L.requestedRows;
    if (rows == 0) {
      rows = L.itemCount;
    } else if (rows < 0) {
      // A base height of 120 with borders of 20 and rows of 20 gives 5 rows. A list of 3 items
      // then shrinks to 3, and a result below 1 also falls back to the item count.
      rows = L.rowHeight > 0 ? (static_cast<int32_t>(f.baseHeight) - borders) / L.rowHeight : 0;
      if (rows < 1 || rows > L.itemCount) rows = L.itemCount;
    }
    f.h = b[1] + b[3] + static_cast<float>(rows * L.rowHeight);
  }
  // Measured from the final frame height, so it must follow the auto height step.
  const int32_t fit = L.rowHeight > 0 ? (static_cast<int32_t>(f.h) - borders) / L.rowHeight : 0;
  L.visibleRows = std::max(0, std::min(L.itemCount, fit));
  // With no visible row the upper bound would be -1, and std::clamp needs its low bound not to
  // exceed its high one.
  if (L.visibleRows == 0) {
    L.cursorRow = 0;
  } else {
    L.cursorRow = std::clamp(L.cursorRow, 0, L.visibleRows - 1);
  }
  // Keeps the last page full: with 10 items and 4 visible rows, a top item of 8 is pulled back to
  // 6.
  L.topItem = std::clamp(L.topItem, 0, std::max(0, L.itemCount - L.visibleRows));
  // The rule the whole list keeps: selected is always the cursor row plus the top item. Change
  // those two and derive this one, not the other way round.
  L.selected = L.cursorRow + L.topItem;
  L.digitCount = digitsOf(L.itemCount);
  win->state |= kWndStateTextDirty;
  return true;
}

// Only marks the layout dirty; visible rows and position keep their old values until the next
// wndListLayout. Going from 10 items to 7 returns 3.
int32_t wndSetItemCount(WndObject* win, int32_t n) {
  if (win == nullptr) return 0;
  const int32_t old = win->list.itemCount;
  win->list.itemCount = std::max(n, 0);
  if (old != win->list.itemCount) win->state |= kWndStateLayoutDirty;
  return old - n;
}

void wndListStateInit(WndListState* state) {
  if (state == nullptr) return;
  *state = WndListState();
  // A negative request means as many rows as fit the base height, so this is the default for auto
  // height lists.
  state->requestedRows = -1;
}

void wndListGetState(const WndObject* win, WndListState* out) {
  if (win == nullptr || out == nullptr) return;
  *out = win->list;
  // The table belongs to the window's owner, so a saved record must not carry a pointer that could
  // outlive it.
  out->rowTable = nullptr;
  out->rowTableCount = 0;
}

void wndListSetState(WndObject* win, const WndListState* state) {
  if (win == nullptr || state == nullptr) return;
  // Saved before the whole record is overwritten, then put back, because a record from
  // wndListGetState holds no table.
  const float* table = win->list.rowTable;
  const int32_t count = win->list.rowTableCount;
  win->list = *state;
  win->list.rowTable = table;
  win->list.rowTableCount = count;
  // Puts the drawn cursor straight on its row, so smooth scrolling doesn't glide there from an old
  // place. It uses the record's own row height, as the new layout comes after.
  if (state->selected != 0)
    win->list.cursorY = static_cast<float>(win->list.rowHeight) * static_cast<float>(win->list.cursorRow);
  wndListLayout(win);
}

int32_t wndListStateIndex(const WndListState* state) { return state != nullptr ? state->selected : 0; }

int32_t wndListGetIndex(const WndObject* win) { return isList(win) ? win->list.selected : 0; }

// The answer counts from 1, which leaves 0 free to mean that no row is visible.
int32_t wndListGetSelection(const WndObject* win) {
  if (win == nullptr || win->list.visibleRows == 0) return 0;
  return win->list.selected + 1;
}

bool wndListSetIndex(WndObject* win, int32_t n) {
  // Lays out first, so that the item count and visible rows used below are current.
  if (!wndListLayout(win)) return false;
  WndListState& L = win->list;
  const int32_t b = std::clamp(n, 0, L.itemCount);
  // Scrolls no further than needed. With 4 visible rows and the top at 0, item 7 lands on the last
  // row with top item 4, while an item already in view only moves the cursor.
  if (b < L.topItem) {
    L.topItem = b;
    L.cursorRow = 0;
  } else if (b > L.topItem + L.visibleRows - 1) {
    // With no visible rows this gives -1, which the layout call below sets back to 0.
    L.cursorRow = L.visibleRows - 1;
    L.topItem = b - L.visibleRows + 1;
  } else {
    L.cursorRow = b - L.topItem;
  }
  // An index of the item count is clamped to the last item here.
  const bool ok = wndListLayout(win);
  win->state |= kWndStateTextDirty;
  return ok;
}

void wndListSetIndexQuiet(WndObject* win, int32_t n) { wndListSetIndex(win, n); }

bool wndListToTop(WndObject* win) { return isList(win) && wndListSetIndex(win, 0); }

// Passes the item count itself, one past the last index, and relies on wndListSetIndex to bring it
// back to the last item.
bool wndListToBottom(WndObject* win) { return isList(win) && wndListSetIndex(win, win->list.itemCount); }

bool wndListIsAtTop(const WndObject* win) {
  return isList(win) && win->list.selected == 0 && win->list.visibleRows > 0;
}

// An empty list is not at its bottom, since selected is 0 and the count would have to be 1.
bool wndListIsAtBottom(const WndObject* win) {
  return isList(win) && win->list.itemCount == win->list.selected + 1;
}

bool wndListIsActive(const WndObject* win) {
  return isList(win) && (win->style & kWndStyleCursorSprite) != 0 && (win->style & kWndStyleCursorHidden) == 0 &&
         (win->state & kWndStateInputBlocked) == 0 && (win->state & kWndStateInputTaken) != 0;
}

// Only stores the request. The next wndListLayout applies it, and only for windows with the auto
// height style.
void wndListSetVisibleRows(WndObject* win, int32_t n) {
  if (!isList(win)) return;
  win->list.requestedRows = n;
  win->state |= kWndStateTextDirty;
}

// Keeps the pointer, so the table must stay alive while it is set. A null table forces the count
// to 0, which updateCursorY checks before reading.
void wndListSetRowTable(WndObject* win, const float* table, int32_t count) {
  if (!isList(win)) return;
  win->list.rowTable = table;
  win->list.rowTableCount = table != nullptr ? std::max(count, 0) : 0;
}

int32_t wndListGetRowHeight(const WndObject* win) { return isList(win) ? win->list.rowHeight : 0; }
int32_t wndListGetCount(const WndObject* win) { return isList(win) ? win->list.itemCount : 0; }

void wndListGetCursorPos(const WndObject* win, float* x, float* y) {
  // Leaves the outputs untouched, so callers should set them beforehand.
  if (!isList(win) || (win->style & kWndStyleNoCursorPos) != 0) return;
  if (x != nullptr) *x = wndGetClientX(win) + win->head.x;
  if (y != nullptr)
    *y = wndGetClientY(win) + win->head.y +
         static_cast<float>(win->list.rowHeight) * static_cast<float>(win->list.cursorRow);
}

void wndListGetCursorPosI(const WndObject* win, int32_t* x, int32_t* y) {
  // Repeats the check of the float version; without it a refused call would write zeros to the
  // caller's outputs.
  if (!isList(win) || (win->style & kWndStyleNoCursorPos) != 0) return;
  float fx = 0.0f, fy = 0.0f;
  wndListGetCursorPos(win, &fx, &fy);
  if (x != nullptr) *x = static_cast<int32_t>(fx);
  if (y != nullptr) *y = static_cast<int32_t>(fy);
}

void wndLinkScrollBar(WndObject* bar, WndObject* list) {
  if (bar == nullptr) return;
  bar->frame.linkedList = list;
  // A null list just unlinks the bar and leaves the mouse offset as it was.
  if (list == nullptr) return;
  const WndScrollRes* barPart = wndResScrollRec(static_cast<int32_t>(bar->frame.frameType) - kWndFirstCustomFrame);
  const WndScrollRes* listPart =
      wndResScrollRec(static_cast<int32_t>(list->frame.frameType) - kWndFirstCustomFrame);
  if (barPart == nullptr || listPart == nullptr || barPart->texture == nullptr || listPart->texture == nullptr) return;
  const auto barX = [](const WndObject* w) {
    return w->frame.x + w->frame.w - wndGetScrollBarWidth(static_cast<int32_t>(w->frame.frameType)) +
           wndResScrollRec(static_cast<int32_t>(w->frame.frameType) - kWndFirstCustomFrame)->metrics[6];
  };
  // The distance from the list's own bar position to the linked one. If both bars have the same
  // metrics, a right edge at 320 against 250 gives 70.
  list->scrollBarMouseX = barX(bar) - barX(list);
}

// Sorting ------------------------------------------------------------------------------------------------------

int32_t wndCompareLineText(const WndTextLine* a, const WndTextLine* b) {
  if (a == nullptr || b == nullptr || a->text == nullptr) return 0;
  // A line without text sorts after every line with text.
  if (b->text == nullptr) return -1;
  // Signed bytes put values from 0x80 up before ASCII. A prefix sorts first: "ab" against "abc"
  // gives 0 minus 'c', which is negative.
  const auto* p = reinterpret_cast<const signed char*>(a->text);
  const auto* q = reinterpret_cast<const signed char*>(b->text);
  while (*p != 0 && *p == *q) {
    ++p;
    ++q;
  }
  return static_cast<int32_t>(*p) - static_cast<int32_t>(*q);
}

// An insertion sort on the linked list. Lines are relinked, not copied, so pointers to them stay
// valid, but the time grows with the square of the count.
int32_t wndSortLines(WndObject* win, WndLineCompareFn compare) {
  if (win == nullptr) return 0;
  const int32_t count = wndCountLines(win, nullptr);
  if (count < 2) return count;
  if (compare == nullptr) compare = wndCompareLineText;
  // Take the lines off the window and put each back in place: before the first line when it
  // compares below it, else after the last line that does not compare above it.
  WndTextLine* rest = win->head.next;
  win->head.next = nullptr;
  WndTextLine* first = nullptr;
  while (rest != nullptr) {
    WndTextLine* line = rest;
    rest = rest->next;
    line->prev = line->next = nullptr;
    // Only a strictly smaller line goes to the front. Together with the <= in the walk below, this
    // keeps equal lines in their old order.
    if (first == nullptr || compare(line, first) < 0) {
      line->next = first;
      if (first != nullptr) first->prev = line;
      first = line;
      continue;
    }
    WndTextLine* at = first;
    while (at->next != nullptr && compare(at->next, line) <= 0) at = at->next;
    line->next = at->next;
    line->prev = at;
    if (at->next != nullptr) at->next->prev = line;
    at->next = line;
  }
  win->head.next = first;
  // The head inside the window is the first line's predecessor, so the back link must be restored
  // along with head.next.
  first->prev = &win->head;
  win->state |= kWndStateRebuild;
  win->pending |= kWndStateRebuild;
  return count;
}

// Mouse hit area -----------------------------------------------------------------------------------------------

void wndSetMouseWidth(WndObject* win, float v) { setMouseField(win, kMouseWidth, v); }
void wndSetMouseHeight(WndObject* win, float v) { setMouseField(win, kMouseHeight, v); }
void wndSetMouseOffsetX(WndObject* win, float v) { setMouseField(win, kMouseOffsetX, v); }
void wndSetMouseOffsetY(WndObject* win, float v) { setMouseField(win, kMouseOffsetY, v); }
void wndSetMouseRowStepX(WndObject* win, float v) { setMouseField(win, kMouseStepX, v); }

void wndSetScrollBarMouseOffset(WndObject* win, float v) {
  if (win != nullptr) win->scrollBarMouseX = v;
}

void wndSetMouseRowHitFunc(WndObject* win, WndMouseRowHitFn fn, void* arg) {
  if (win == nullptr) return;
  static_assert(sizeof(void*) == sizeof(WndMouseRowHitFn));
  // Copies the pointer's bytes, since a function pointer can't be portably cast to an object
  // pointer. The assertion guarantees the sizes match.
  std::memcpy(&win->rowHitFn, &fn, sizeof fn);
  win->rowHitArg = arg;
}

// The table shares rowHitArg with the callback's argument, and a null rowHitFn marks it as a
// table. Both fields must therefore change together.
void wndSetMouseRowTable(WndObject* win, const float* table) {
  if (win == nullptr) return;
  win->rowHitFn = nullptr;
  win->rowHitArg = const_cast<float*>(table);
}

WndMouseRowHitFn wndGetMouseRowHitFunc(const WndObject* win) {
  WndMouseRowHitFn fn = nullptr;
  if (win != nullptr) std::memcpy(&fn, &win->rowHitFn, sizeof fn);
  return fn;
}

const float* wndGetMouseRowTable(const WndObject* win) {
  // While a callback is set, rowHitArg is its argument and must not be read as floats.
  if (win == nullptr || win->rowHitFn != nullptr) return nullptr;
  return static_cast<const float*>(win->rowHitArg);
}
