#pragma once
// Lists (style 0x2) and paged texts (style 0x1): the per-frame input step owners call for their
// window, the list geometry (rows, row height, auto height, digit count), cursor moves, wrapping,
// paging and scrolling, the list position record owners save and restore, the list's draw stages
// (cursor bar, rows, scroll bar, cursor sprite) and the mouse hit-area fields. Main thread only;
// every call takes a null window and does nothing (or answers neutrally).

#include <cstdint>

#include "ui/core/WndTypes.h"

// A window's input word for this frame.
using WndInputFn = uint32_t (*)(WndObject* win);

// Input bits.
constexpr uint32_t kWndInDecide = 0x1;
constexpr uint32_t kWndInSkipHeld = 0x2;
constexpr uint32_t kWndInFinish = 0x4;  // comes with decide
constexpr uint32_t kWndInScrollUpHeld = 0x8;
constexpr uint32_t kWndInScrollDownHeld = 0x10;
constexpr uint32_t kWndInUp = 0x100;  // first press and repeat
constexpr uint32_t kWndInDown = 0x200;
constexpr uint32_t kWndInLeft = 0x400;
constexpr uint32_t kWndInRight = 0x800;
constexpr uint32_t kWndInPageUp = 0x1000;
constexpr uint32_t kWndInPageDown = 0x2000;
constexpr uint32_t kWndInUpFirst = 0x4000;
constexpr uint32_t kWndInDownFirst = 0x8000;
constexpr uint32_t kWndInDecideMark = 0x10000;
constexpr uint32_t kWndInCancel = 0x20000;
constexpr uint32_t kWndInLineUp = 0x40000;  // wheel
constexpr uint32_t kWndInLineDown = 0x80000;
// What a list move consumes, so that the procedure sees only what was not used.
constexpr uint32_t kWndInNavigation = 0x000fff00;

// Input ---------------------------------------------------------------------------------------------------
// The window's input step for this frame: reads fn (the default input when null), lets the mouse
// rewrite the bits, moves a list or pages a text, and reports through message 8 (a = the bits left,
// b = fn), whose result it returns. Nothing happens (0) for a window that is locked, in transition,
// created this frame or already served this frame.
int32_t wndInput(WndObject* win, WndInputFn fn);
void wndSetDefaultInput(WndInputFn fn);
WndInputFn wndGetDefaultInput();

// Layout and position ---------------------------------------------------------------------------------------
// Recomputes item count (unless counted), row height, auto height, visible rows and digit count,
// and clamps the position; false for non-lists.
bool wndListLayout(WndObject* win);
// Counted mode (style 0x100000): sets the item count; old - n. State 0x200 when it changed.
int32_t wndSetItemCount(WndObject* win, int32_t n);
void wndListStateInit(WndListState* state);
// The copy has no row table.
void wndListGetState(const WndObject* win, WndListState* out);
// Keeps the window's own row table; re-lays the list out.
void wndListSetState(WndObject* win, const WndListState* state);
int32_t wndListStateIndex(const WndListState* state);
int32_t wndListGetIndex(const WndObject* win);
// Selected index + 1, 0 when no row is visible.
int32_t wndListGetSelection(const WndObject* win);
// Moves the selection to item n, clamped to the items; false for non-lists.
bool wndListSetIndex(WndObject* win, int32_t n);
void wndListSetIndexQuiet(WndObject* win, int32_t n);
bool wndListToTop(WndObject* win);
bool wndListToBottom(WndObject* win);
bool wndListIsAtTop(const WndObject* win);
bool wndListIsAtBottom(const WndObject* win);
// The cursor sprite would be drawn: style 0x10, not hidden, input taken and not blocked.
bool wndListIsActive(const WndObject* win);
// 0 all items, > 0 that many, < 0 as many as fit the base height.
void wndListSetVisibleRows(WndObject* win, int32_t n);
// Cursor y of each row (not copied).
void wndListSetRowTable(WndObject* win, const float* table, int32_t count);
int32_t wndListGetRowHeight(const WndObject* win);
int32_t wndListGetCount(const WndObject* win);
// Screen position of the cursor row's text; nothing for non-lists or style 0x800.
void wndListGetCursorPos(const WndObject* win, float* x, float* y);
void wndListGetCursorPosI(const WndObject* win, int32_t* x, int32_t* y);
// The bar window draws the list's scroll bar and cursor bar.
void wndLinkScrollBar(WndObject* bar, WndObject* list);

// Line order: negative = a first. Null compares texts byte by byte (signed).
using WndLineCompareFn = int32_t (*)(const WndTextLine* a, const WndTextLine* b);
// Stable sort of the added lines; the line count. Fewer than two lines change nothing.
int32_t wndSortLines(WndObject* win, WndLineCompareFn compare);
int32_t wndCompareLineText(const WndTextLine* a, const WndTextLine* b);

// Mouse hit area ------------------------------------------------------------------------------------------
// Per visible row: decides whether the pointer hits it, and may advance the row's x and y.
using WndMouseRowHitFn = bool (*)(int32_t row, float px, float py, float w, float h, float* rowX, float* rowY,
                                  void* arg);
void wndSetMouseOffsetX(WndObject* win, float v);
void wndSetMouseOffsetY(WndObject* win, float v);
void wndSetMouseWidth(WndObject* win, float v);
void wndSetMouseHeight(WndObject* win, float v);
void wndSetMouseRowStepX(WndObject* win, float v);
void wndSetScrollBarMouseOffset(WndObject* win, float v);
void wndSetMouseRowHitFunc(WndObject* win, WndMouseRowHitFn fn, void* arg);
// Row offsets (y from the first row's top) for the mouse; clears the callback. Not copied.
void wndSetMouseRowTable(WndObject* win, const float* table);
WndMouseRowHitFn wndGetMouseRowHitFunc(const WndObject* win);
const float* wndGetMouseRowTable(const WndObject* win);

// Draw stages (run by the draw pass in this order around the letters and the frame edges) --------------
void wndDrawCursorBar(WndObject* win, float fps);
void wndDrawRows(WndObject* win);
// The visible rows of a list as its row messages would get them, for a procedure that draws behind
// its letters (an earlier draw stage) what belongs to each row. No call for an empty list.
void wndForEachVisibleRow(WndObject* win, void (*fn)(const WndRowDraw& row, void* user), void* user);
void wndDrawScrollBar(WndObject* win);
void wndDrawListCursor(WndObject* win, float fps);
