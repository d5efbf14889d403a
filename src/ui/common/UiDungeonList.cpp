/*
 * Shows an area's open dungeons as a list whose rows carry name plates instead of text. An
 * invisible anchor, a background and a list share one data block, which the anchor owns and which
 * also holds the row lines linked into the list. The anchor's first tick builds both children;
 * after that, drawing the list marks and positions rows, and the list's next tick turns those
 * marks into plates. Changing the area rewrites rows in place, and the plates pick up the new
 * dungeons on a later tick. Closing has to take the cursor, plates, lines and children away before
 * the block goes.
 */
#include "ui/common/UiDungeonList.h"

#include <algorithm>

#include "database/state/DbDungeon.h"
#include "database/tables/DbTables.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiNamePlate.h"
#include "ui/common/UiSortList.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/text/WndText.h"

namespace {

constexpr uint32_t kListStyle = kWndStyleList | kWndStyleScrollBar | kWndStyleCursorSprite;
constexpr int32_t kBackgroundFrame = 5;
constexpr int32_t kListFrame = 4;
constexpr int32_t kPlateFrame = 4;
constexpr float kPlateHeight = 39.0f;
constexpr int32_t kDungeonListTextColour = 7;
constexpr int32_t kFontSlot = 0;
constexpr float kRowCellHeight = 34.0f;
constexpr float kScrollBarRoom = 10.0f;
constexpr float kLeftColumn = 36.0f;
constexpr int32_t kEmptyText = 187;
constexpr uint32_t kPlateIconFlags = kUiNameDungeonEffect | kUiNameGrade;
constexpr float kCursorDx = -24.0f;
constexpr float kCursorDy = 22.0f;
// Set when the list asks for a row to be drawn and cleared by the list's tick, so on a tick it
// means the row was drawn since the previous one.
constexpr uint32_t kRowPlaced = 0x1;

// One set for all dungeon lists; each hook is tested for null before it is called.
UiListCursorHooks g_cursorHooks;

// Works for the anchor and for both children, because makeChild hands them the same block. The
// release functions clear a child's user pointer before closing it, so the window procedures must
// expect null here.
DungeonListResource* dungeonListDataOf(const WndObject* win) { return static_cast<DungeonListResource*>(uiCommonData(win)); }

DungeonListRow* rowOf(const WndTextLine* line) {
  return line != nullptr ? static_cast<DungeonListRow*>(line->user) : nullptr;
}

uint32_t plateFlags(const DungeonListResource& d) {
  return (d.options & kDungeonListPlateIcons) != 0 ? kPlateIconFlags : 0;
}

// Forgets the plate before closing it, so calling this again for the same row, as a line removal
// message may do, finds nothing left to close.
void closePlate(DungeonListRow* row) {
  if (row == nullptr || row->plate == nullptr) return;
  WndObject* plate = row->plate;
  row->plate = nullptr;
  uiSimpleNameClose(plate);
}

// Does nothing while a cursor exists, so it can be called every tick. Without a create hook, or
// when that hook returns null, cursorActive stays false and nothing is updated or drawn.
void startCursor(DungeonListResource* d) {
  if (d->cursor == nullptr && g_cursorHooks.create != nullptr) d->cursor = g_cursorHooks.create();
  d->cursorActive = d->cursor != nullptr;
}

void releaseCursor(DungeonListResource* d) {
  if (d->cursor != nullptr && g_cursorHooks.release != nullptr) g_cursorHooks.release(d->cursor);
  d->cursor = nullptr;
  d->cursorActive = false;
}

// Rows for the current area in place: rows below the row count are reused, further ones get a line,
// and rows past the new count lose their plate and line.
void buildRows(DungeonListResource* d) {
  WndObject* list = d->list;
  if (list == nullptr) return;
  d->dungeonCount = uiDungeonListCollect(d->area, d->options, d->dungeons, kDungeonListMaxRows);
  for (int32_t i = 0; i < d->dungeonCount; ++i) {
    DungeonListRow& row = d->rows[i];
    // Rows already linked keep their line and plate; only the dungeon is swapped, and the list's
    // tick passes it to the plate. Going from 5 dungeons to 3 rewrites rows 0 to 2 here and drops
    // rows 3 and 4 in the second loop.
    if (i < d->rowCount) {
      row.dungeon = d->dungeons[i];
      continue;
    }
    row.flags = 0;
    row.plate = nullptr;
    row.dungeon = d->dungeons[i];
    // The list links to the line stored inside the block's row array, so the row must neither move
    // nor be freed while it is linked.
    wndAddLine(list, &row.line, 0.0f, 0.0f, "", kDungeonListTextColour, &row);
  }
  for (int32_t i = d->dungeonCount; i < d->rowCount; ++i) {
    DungeonListRow& row = d->rows[i];
    closePlate(&row);
    wndLineUnlink(&row.line);
    // Reset only after the unlink, because the reset also wipes the line that the list was still
    // linked to.
    row = DungeonListRow();
  }
  d->rowCount = d->dungeonCount;
  wndInvalidate(list);
}

// An empty list hides the cursor, keeps no cursor position and says so on the background.
void showState(DungeonListResource* d) {
  if (d->list == nullptr) return;
  const bool empty = d->rowCount == 0;
  if (empty || (d->options & kDungeonListHideCursor) != 0) {
    wndHideCursor(d->list);
  } else {
    wndShowCursor(d->list);
  }
  if (empty || (d->options & kDungeonListKeepCursorPos) == 0) {
    wndSetNoCursorPos(d->list);
  } else {
    wndClearNoCursorPos(d->list);
  }
  if (d->background != nullptr) wndSetText(d->background, empty ? dbGetStrMenu(kEmptyText) : "", 0.0f, 0.0f, nullptr);
}

// Clears d->list first, so a closing message that reaches listProc during this call no longer
// matches the window and does not start a second release. Plates are closed while rowCount still
// tells how many rows are in use.
void releaseList(DungeonListResource* d) {
  WndObject* list = d->list;
  if (list == nullptr) return;
  d->list = nullptr;
  for (int32_t i = 0; i < d->rowCount; ++i) closePlate(&d->rows[i]);
  wndClearLines(list);
  d->rowCount = 0;
  wndSetUserData(list, nullptr);
  wndClose(list);
}

void releaseBackground(DungeonListResource* d) {
  WndObject* bg = d->background;
  if (bg == nullptr) return;
  d->background = nullptr;
  wndSetUserData(bg, nullptr);
  wndClose(bg);
}

// The list shows no text of its own: each visible row is covered by its dungeon's name plate, made on
// the tick after the row was first drawn and closed on the tick after it was last drawn.
int32_t listProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  DungeonListResource* d = dungeonListDataOf(win);
  switch (msg) {
    case kWndMsgClosing:
    case kWndMsgUnlinked:
      if (d != nullptr && d->list == win) releaseList(d);
      break;
    case kWndMsgRow: {
      auto* rec = reinterpret_cast<WndRowDraw*>(b);
      // Rows count from 1, as in wndGetLine, so zero or less names no dungeon.
      if (rec == nullptr || rec->row <= 0) break;
      WndTextLine* line = wndGetLine(win, rec->row);
      rec->line = line;
      DungeonListRow* row = rowOf(line);
      if (row == nullptr) break;
      row->flags |= kRowPlaced;
      // The row position is relative to the list's client area; adding the client origin gives the
      // position at which the tick places the plate, a separate window.
      line->x = rec->x + wndGetClientX(win);
      line->y = rec->y + wndGetClientY(win);
      break;
    }
    case kWndMsgComposeText:
      if (wndComposeRow() == 0) {
        if (auto* buf = reinterpret_cast<char*>(b)) uiCopyText(buf, kWndMarkupSize, "#FontPos[0,0]");
      }
      break;
    case kWndMsgLayoutBegin:
      // The item count follows the linked lines, so lines added or unlinked by buildRows count
      // from the next layout.
      wndSetItemCount(win, wndCountLines(win, nullptr));
      break;
    case kWndMsgLineRemove:
      closePlate(rowOf(reinterpret_cast<WndTextLine*>(b)));
      break;
    case kWndMsgTick: {
      if (d == nullptr) break;
      for (WndTextLine* line = wndGetLine(win, 1); line != nullptr; line = wndLineNext(line)) {
        DungeonListRow* row = rowOf(line);
        if (row == nullptr) continue;
        // Not drawn since the last tick, for example after being scrolled out of view: the plate
        // goes, and a new one is made once the row is drawn again.
        if ((row->flags & kRowPlaced) == 0) {
          closePlate(row);
          continue;
        }
        if (row->plate == nullptr) {
          row->plate = uiSimpleDungeonNameCreate(line->x, line->y, wndGetClientW(win), kPlateHeight, row->dungeon,
                                                 plateFlags(*d), kPlateFrame);
          if (row->plate != nullptr) wndPlaceAfter(row->plate, win);
        }
        if (row->plate != nullptr) {
          // Position and dungeon are renewed on every tick, which lets an existing plate follow
          // scrolling and a change of area.
          wndSetPos(row->plate, line->x, line->y, false);
          uiSimpleNameSetDungeon(row->plate, row->dungeon, plateFlags(*d));
        }
        // Cleared so that the row must be drawn again before the next tick to keep its plate.
        row->flags = 0;
      }
      break;
    }
    case kWndMsgDrawLast:
      if (d != nullptr && d->cursorActive && d->rowCount > 0 && wndIsInputTaken(win) &&
          g_cursorHooks.draw != nullptr) {
        float x = 0.0f, y = 0.0f;
        wndListGetCursorPos(win, &x, &y);
        // The offsets shift the animation left and down: a list cursor at (100, 50) is drawn at
        // (76, 72).
        g_cursorHooks.draw(d->cursor, x + kCursorDx, y + kCursorDy, wndGetAlpha(win));
      }
      break;
    default:
      break;
  }
  return 0;
}

int32_t backgroundProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  if (msg == kWndMsgClosing || msg == kWndMsgUnlinked) {
    DungeonListResource* d = dungeonListDataOf(win);
    if (d != nullptr && d->background == win) d->background = nullptr;
    wndSetUserData(win, nullptr);
  }
  return 0;
}

WndObject* makeChild(DungeonListResource* d, const char* name, uint32_t style, int32_t frame, float x, float y,
                     float w, float h, WndProc proc) {
  return wndCreateBox(name, style, frame, x, y, w, h, proc, wndTransStretchYTop, d);
}

// The anchor has no size of its own, so it gives only the position, and the size comes from the
// block. If the background cannot be made, the list falls back to that whole area.
void buildChildren(WndObject* anchor, DungeonListResource* d) {
  const float ax = wndGetClientX(anchor), ay = wndGetClientY(anchor);
  d->background =
      makeChild(d, "DungeonListWindowBG", 0, kBackgroundFrame, ax, ay, d->width, d->height, backgroundProc);
  float cx = ax, cy = ay, cw = d->width, ch = d->height;
  if (d->background != nullptr) {
    wndSetEdging(d->background, true);
    wndSetFont(d->background, kFontSlot, 18, 22);
    wndSetTextColour(d->background, kDungeonListTextColour);
    wndSetText(d->background, "", 0.0f, 0.0f, nullptr);
    cx = wndGetClientX(d->background);
    cy = wndGetClientY(d->background);
    cw = wndGetClientW(d->background);
    ch = wndGetClientH(d->background);
  }
  // With a client width of 300 the list is 290 wide; with the left column it starts 36 further
  // right and is 254 wide.
  float lx = cx, lw = cw - kScrollBarRoom;
  if ((d->options & kDungeonListLeftColumn) != 0) {
    lx += kLeftColumn;
    lw -= kLeftColumn;
  }
  d->list = makeChild(d, "DungeonListWindowList", kListStyle, kListFrame, lx, cy, lw, ch, listProc);
  if (d->list != nullptr) {
    wndSetText(d->list, "", 0.0f, 0.0f, nullptr);
    float cellW = 18.0f, cellH = 0.0f;
    wndGetFontSlotCell(kFontSlot, &cellW, &cellH);
    wndSetFontF(d->list, kFontSlot, cellW, kRowCellHeight);
    wndSetTextColour(d->list, kDungeonListTextColour);
    wndClearLines(d->list);
    wndListSetIndex(d->list, 0);
    // At zero, buildRows treats every dungeon as new and adds a line for it.
    d->rowCount = 0;
    buildRows(d);
    // The saved position is applied only after the rows exist, replacing the index 0 set above.
    if (d->listState != nullptr) wndListSetState(d->list, d->listState);
    if (d->background != nullptr) wndLinkScrollBar(d->background, d->list);
  }
  showState(d);
  startCursor(d);
  // Set even if a child could not be made, so building is tried only once.
  d->state |= kDungeonListBuilt;
}

// The block is released last because the three steps before it still read it and the list's lines
// live in it.
void dungeonListTearDown(WndObject* anchor) {
  DungeonListResource* d = dungeonListDataOf(anchor);
  if (d == nullptr) return;
  releaseCursor(d);
  releaseList(d);
  releaseBackground(d);
  uiCommonRelease(anchor);
}

}  // namespace

void uiListCursorSetHooks(const UiListCursorHooks& hooks) { g_cursorHooks = hooks; }

int32_t uiDungeonListCollect(const stArea* area, uint32_t options, const stDungeon** out, int32_t capacity) {
  if (out == nullptr || capacity <= 0) return 0;
  if (area == nullptr && (options & kDungeonListNeedsArea) != 0) return 0;
  const int32_t areaId = area != nullptr ? dbAreaGetId(area) : 0;
  const int32_t n = dbListOpenDungeons(areaId, out, std::min(capacity, kDungeonListMaxRows));
  // Fewer than two entries need no sorting, and the test also keeps n - 1 from becoming -1.
  if (n > 1) uiSortOrderDungeon(kSortDungeon, out, n - 1);
  return n;
}

WndObject* uiDungeonListWindowCreate(const stArea* area, float x, float y, float width, float height,
                                     uint32_t options, WndListState* listState) {
  // Only the owner's values are filled in below. The first tick reads state, list, cursor and
  // rowCount as zero or null, so it relies on the block arriving cleared.
  auto* d = static_cast<DungeonListResource*>(uiAllocData(sizeof(DungeonListResource), "UI_DungeonListWindowData"));
  if (d == nullptr) return nullptr;
  d->width = width;
  d->height = height;
  d->options = options;
  d->area = area;
  d->listState = listState;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "DungeonListWindow";
  desc.style = 0;
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.w = desc.h = 0.0f;
  desc.proc = uiDungeonListWindowProc;
  desc.transProc = wndTransNone;
  return uiCommonCreate(&desc, d, 0);
}

WndObject* uiDungeonListWindowClose(WndObject* win) { return uiCommonClose(win); }

const stDungeon* uiDungeonListWindowGetDungeon(WndObject* win, WndListState* stateOut) {
  DungeonListResource* d = dungeonListDataOf(win);
  if (d == nullptr) return nullptr;
  if (d->list != nullptr && stateOut != nullptr) wndListGetState(d->list, stateOut);
  // Selections count from 1 with 0 for none, so selection 3 reads rows[2]. The clamp keeps the
  // index within the rows in use.
  const int32_t selection = d->list != nullptr ? std::min(wndListGetSelection(d->list), d->rowCount) : 0;
  if (selection > 0) return d->rows[selection - 1].dungeon;
  const stDungeon* found[kDungeonListMaxRows] = {};
  const int32_t n = uiDungeonListCollect(d->area, d->options, found, kDungeonListMaxRows);
  const int32_t index = d->listState != nullptr ? wndListStateIndex(d->listState) : 0;
  return index >= 0 && index < n ? found[index] : nullptr;
}

// Before the first tick only the area is stored, and buildChildren reads it later.
void uiDungeonListWindowSetArea(WndObject* win, const stArea* area) {
  DungeonListResource* d = dungeonListDataOf(win);
  if (d == nullptr) return;
  d->area = area;
  if (d->list == nullptr) return;
  const int32_t selection = wndListGetSelection(d->list);
  buildRows(d);
  // The selection counts from 1 but the index from 0, so selection 4 is restored as index 3.
  wndListSetIndex(d->list, selection - 1);
  showState(d);
}

// The pointer is kept, not the contents, and is read again later, so the state must stay valid
// while the window holds it.
void uiDungeonListWindowSetListState(WndObject* win, WndListState* listState) {
  DungeonListResource* d = dungeonListDataOf(win);
  if (d == nullptr) return;
  d->listState = listState;
  if (d->list != nullptr && listState != nullptr) wndListSetState(d->list, listState);
}

bool uiDungeonListWindowInput(WndObject* win) {
  DungeonListResource* d = dungeonListDataOf(win);
  if (d == nullptr || d->list == nullptr) return false;
  return uiCommonInput(win, d->list, nullptr, nullptr);
}

int32_t uiDungeonListWindowGetCount(const WndObject* win) {
  const DungeonListResource* d = dungeonListDataOf(win);
  return d != nullptr && d->list != nullptr ? d->rowCount : 0;
}

WndObject* uiDungeonListWindowGetList(const WndObject* win) {
  const DungeonListResource* d = dungeonListDataOf(win);
  return d != nullptr ? d->list : nullptr;
}

WndObject* uiDungeonListWindowGetBackground(const WndObject* win) {
  const DungeonListResource* d = dungeonListDataOf(win);
  return d != nullptr ? d->background : nullptr;
}

int32_t uiDungeonListWindowProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  DungeonListResource* d = dungeonListDataOf(win);
  switch (msg) {
    case kWndMsgTick:
      if (d == nullptr) break;
      if ((d->state & kDungeonListBuilt) == 0) buildChildren(win, d);
      // Tried again on each tick without a cursor, so hooks registered after the window opened
      // still take effect.
      if (!d->cursorActive) startCursor(d);
      if (d->cursorActive && g_cursorHooks.update != nullptr) g_cursorHooks.update(d->cursor, frameRateGet());
      // Rows have to be drawn again between ticks, since a row left unmarked loses its plate.
      wndInvalidate(d->list);
      wndInvalidate(d->background);
      break;
    case kWndMsgClosing:
    case kWndMsgUnlinked:
      dungeonListTearDown(win);
      break;
    default:
      break;
  }
  return 0;
}
