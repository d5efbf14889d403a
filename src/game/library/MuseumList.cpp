/*
 * Builds a list from an outer window that takes input and position, a frame box with caption and
 * scroll bar, and an inner list that holds the lines and the selection. A caller creates it,
 * allocates the rows, fills them in order and then lays it out. While it runs, the inner list
 * marks the rows it draws, and its tick gives marked rows a text box and closes the boxes of the
 * others. The help hook at the end is independent of the list and opens a help window for one
 * category.
 */
#include "game/library/MuseumList.h"

#include <algorithm>
#include <cstdio>

#include "base/Log.h"
#include "database/state/DbUnlocks.h"
#include "game/core/GameCore.h"
#include "game/library/HelpWnd.h"
#include "game/library/GalleryModel.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiSimpleTextBox.h"
#include "ui/common/UiText.h"
#include "ui/common/UiTransitions.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

// Set while a row is drawn and cleared by the tick, so it means that the row was drawn since the
// last tick.
constexpr uint8_t kMuseumRowVisible = 0x1;
constexpr uint8_t kMuseumRowSelected = 0x2;
constexpr int32_t kMuseumInnerFrame = 4;
// Larger than the row pitch, so each box reaches 43 - 32 = 11 units into the row below.
constexpr float kMuseumRowBoxHeight = 43.0f;
constexpr float kMuseumRowPitch = 32.0f;

struct MuseumListData {
  WndObject* inner;  // "uiMuseumListInside"
  WndObject* box;    // the frame box with the caption and the scroll bar
  // One block for all rows. The lines linked into the inner list lie inside it, so it must not be
  // freed or moved while they are linked.
  MuseumListRow* rows;
  int32_t rowCount;
  // Also the next index that museumListSetRow accepts. Loops over the rows stop here and not at
  // rowCount, since the rows beyond have no linked line.
  int32_t filled;
  int32_t visible;
  float boxX, boxY;  // where the box stood last tick: a move carries the list along
  char caption[kMuseumRowText + 16];
};

MuseumListData* museumData(const WndObject* w) { return static_cast<MuseumListData*>(uiCommonData(w)); }

// The user pointer is the row given to wndAddLine by museumListSetRow, so the cast holds only for
// lines added there.
MuseumListRow* museumRowOf(WndTextLine* line) {
  return line != nullptr ? static_cast<MuseumListRow*>(line->user) : nullptr;
}

int32_t museumLineCount(const WndObject* inner) { return wndCountLines(inner, nullptr); }

// The inner list: every visible row is drawn by a text box of its own laid over the row; the list
// itself shows only its cursor sprite at the selection.
int32_t museumListInsideProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  switch (msg) {
    case kWndMsgComposeText:
      if (auto* buf = reinterpret_cast<char*>(b); buf != nullptr && buf[0] == '\0')
        uiCopyText(buf, kWndMarkupSize, "#FontPos[0,0]");
      break;
    case kWndMsgLayoutBegin:
      wndSetItemCount(win, museumLineCount(win));
      break;
    case kWndMsgRow: {
      auto* rec = reinterpret_cast<WndRowDraw*>(b);
      // Lines count from 1, while museumListSetRow counts its rows from 0.
      if (rec == nullptr || rec->row <= 0) break;
      WndTextLine* line = wndGetLine(win, rec->row);
      rec->line = line;
      MuseumListRow* r = museumRowOf(line);
      if (r == nullptr) break;
      r->flags = kMuseumRowVisible | (rec->row == wndListGetSelection(win) ? kMuseumRowSelected : 0);
      // The place is left in the line for the tick, which puts the row's box there.
      line->x = wndGetClientX(win) + rec->x;
      line->y = wndGetClientY(win) + rec->y;
      break;
    }
    case kWndMsgLineRemove:
      // The box is a window of its own and would stay on screen after its line has gone.
      if (MuseumListRow* r = museumRowOf(reinterpret_cast<WndTextLine*>(b)); r != nullptr)
        r->box = uiSimpleTextBoxClose(r->box);
      break;
    case kWndMsgTick: {
      const int32_t count = museumLineCount(win);
      const float width = wndGetClientW(win);
      const float alpha = wndGetAlpha(win);
      for (int32_t n = 1; n <= count; ++n) {
        WndTextLine* line = wndGetLine(win, n);
        MuseumListRow* r = museumRowOf(line);
        if (r == nullptr) continue;
        // Not drawn since the last tick, so the row has scrolled out of view. Its box is closed
        // and made again when the row returns, which keeps the number of boxes down to the rows on
        // view.
        if ((r->flags & kMuseumRowVisible) == 0) {
          r->box = uiSimpleTextBoxClose(r->box);
          continue;
        }
        if (r->box == nullptr) {
          r->box = uiSimpleTextBoxCreate(r->text, 4, line->x, line->y, width, kMuseumRowBoxHeight, 0.0f, 4.0f, 0,
                                         kUiTextBoxNoTransition);
          // Font, colour and order are set once, when the box is made.
          if (r->box != nullptr) {
            wndSetText(r->box, uiSimpleTextBoxGetText(r->box), -3.0f, 0.0f, nullptr);
            wndSetFont(r->box, 0, 18, 22);
            wndSetTextColour(r->box, line->colourIndex);  // a locked entry's own colour
            wndSetTextSpacing(r->box, 0.0f, 0.0f);
            wndPlaceAfter(r->box, win);
          }
        }
        // Repeated every tick, so a fade, a scroll or a changed r->text also reaches a box that
        // already exists.
        if (r->box != nullptr) {
          wndSetAlpha(r->box, alpha);
          wndSetPos(r->box, line->x, line->y, false);
          uiSimpleTextBoxSetText(r->box, r->text);
          wndInvalidate(r->box);
        }
        // The next tick must see only marks made in between; otherwise a row that scrolled out
        // would keep its box.
        r->flags = 0;
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

// The inner list goes before the box it stands in. Closing uses wndClose, while unlinking and a
// failed creation destroy the windows directly.
void museumCloseChildren(MuseumListData* d, bool destroy) {
  for (WndObject** w : {&d->inner, &d->box}) {
    if (*w == nullptr) continue;
    if (destroy) {
      *w = wndDestroy(*w);
    } else {
      wndClose(*w);
      *w = nullptr;
    }
  }
}

// Each line is unlinked before the block is freed, or the inner list would keep pointers into
// freed memory. The counts go back to 0, so filling can start again at row 0.
void museumFreeRows(MuseumListData* d) {
  if (d->rows == nullptr) return;
  for (int32_t i = 0; i < d->filled; ++i) {
    d->rows[i].box = uiSimpleTextBoxClose(d->rows[i].box);
    wndLineUnlink(&d->rows[i].line);
  }
  uiFreeData(d->rows);
  d->rows = nullptr;
  d->rowCount = 0;
  d->filled = 0;
}

// The box follows the window; the list stands inside the box and moves with it.
void museumFollow(WndObject* win, MuseumListData* d) {
  const float alpha = wndGetAlpha(win);
  const float cx = wndGetClientX(win), cy = wndGetClientY(win);
  bool moved = false;
  if (d->box != nullptr) {
    wndSetAlpha(d->box, alpha);
    float bx = 0.0f, by = 0.0f;
    wndGetPos(d->box, &bx, &by);
    // Compared with the window's place and with the last one noted, so both a moved window and a
    // box moved by other code are caught.
    if (bx != cx || by != cy || bx != d->boxX || by != d->boxY) {
      wndSetPos(d->box, cx, cy, false);
      d->boxX = cx;
      d->boxY = cy;
      moved = true;
    }
  }
  if (d->inner != nullptr) {
    wndSetAlpha(d->inner, alpha);
    // The list is placed from the box's client area, so this has to follow the box's own move.
    if (moved && d->box != nullptr) wndSetPos(d->inner, wndGetClientX(d->box), wndGetClientY(d->box) + 10.0f, false);
  }
}

int32_t museumListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  MuseumListData* d = museumData(win);
  switch (msg) {
    case kWndMsgInput:
      if (d != nullptr && d->inner != nullptr) {
        // The inner list does the moving, and its selection is copied to the outer window's value,
        // where it can be read without knowing the inner list.
        wndInput(d->inner, wndGetDefaultInput());
        wndSetValue(win, wndListGetSelection(d->inner));
      }
      return 0;
    case kWndMsgTick:
      if (d != nullptr) museumFollow(win, d);
      break;
    case kWndMsgClosing:
      if (d != nullptr) {
        // Only the row boxes go now. The row block stays until kWndMsgUnlinked, because its lines
        // are still linked into a list that is only being closed.
        for (int32_t i = 0; d->rows != nullptr && i < d->filled; ++i) d->rows[i].box = uiSimpleTextBoxClose(d->rows[i].box);
        museumCloseChildren(d, false);
      }
      break;
    case kWndMsgUnlinked:
      if (d != nullptr) {
        // Rows come first, so their lines are unlinked before the windows are destroyed.
        museumFreeRows(d);
        museumCloseChildren(d, true);
      }
      uiCommonRelease(win);
      return 0;
    default:
      break;
  }
  return wndDefProc(win, msg, a, b);
}

}  // namespace

// Returns null only when the block or the outer window cannot be made. If just the box or the
// inner list fails, the caller still gets a window, and adding rows to it is refused.
WndObject* uiMuseumWndList(float x, float y, const char* caption) {
  auto* d = static_cast<MuseumListData*>(uiAllocData(sizeof(MuseumListData), "UI_MUSEUM_WND_LIST"));
  if (d == nullptr) return nullptr;
  d->visible = 1;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "uiMuseumWndList";
  desc.frameType = 4;
  desc.x = x;
  desc.y = y;
  desc.proc = museumListProc;
  desc.transProc = wndTransNone;
  WndObject* win = uiCommonCreate(&desc, d, 0);
  if (win == nullptr) return nullptr;
  wndSetPlainText(win);
  // The frame box: the caption above it and the list's scroll bar on it.
  d->box = uiSimpleTextBoxCreate("", 6, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 8, 0);
  if (d->box != nullptr) {
    // Copied into the list's own block, so the caller's string need not outlive the call; a null
    // caption counts as empty.
    galleryCopyText(d->caption, sizeof d->caption, caption != nullptr ? caption : "");
    uiSimpleTextBoxSetText(d->box, d->caption);
    // The caption is moved up by 24 units, out of the box, which is why clipping is turned off
    // below.
    wndSetText(d->box, uiSimpleTextBoxGetText(d->box), 0.0f, -24.0f, nullptr);
    wndSetTextColour(d->box, 13);
    wndSetFont(d->box, 0, 18, 22);
    wndSetEdging(d->box, false);
    wndSetTextClip(d->box, false);
    wndPlaceAfter(d->box, win);
    float bw = 0.0f, bh = 0.0f;
    wndGetFrameBorderSize(kMuseumInnerFrame, &bw, &bh);
    // Reset, so that nothing from the outer window's description carries over.
    wndDescInit(&desc);
    desc.name = "uiMuseumListInside";
    desc.style = kWndStyleCounted | kWndStyleCursorSprite | kWndStyleList;
    desc.frameType = kMuseumInnerFrame;
    desc.x = wndGetClientX(d->box);
    desc.y = wndGetClientY(d->box) + 2.0f;
    desc.w = bw;
    desc.h = bh;
    desc.proc = museumListInsideProc;
    desc.transProc = uiFramedTransition;
    d->inner = wndCreate(&desc);
  }
  if (d->box == nullptr || d->inner == nullptr) {
    QV_LOG_WARN("museum list: its box or list cannot be made; it stays empty");
    museumCloseChildren(d, true);
    return win;
  }
  wndSetNoCursorPos(d->inner);
  wndShowCursor(d->inner);
  wndSetFontFit(d->inner, 0, 30.0f);
  wndSetTextSpacing(d->inner, 0.0f, 0.0f);
  wndSetText(d->inner, "", 0.0f, 0.0f, nullptr);
  wndLinkScrollBar(d->box, d->inner);
  wndPlaceAfter(d->inner, d->box);
  return win;
}

// A count of 0 or less leaves the old rows in place, but by the time an allocation fails they have
// already been freed.
bool museumListAllocRows(WndObject* list, int32_t n) {
  MuseumListData* d = museumData(list);
  if (d == nullptr || n <= 0) return false;
  museumFreeRows(d);
  d->rows = static_cast<MuseumListRow*>(uiAllocData(sizeof(MuseumListRow) * static_cast<size_t>(n),
                                                    "UI_MUSEUM_LIST_LETTER"));
  if (d->rows == nullptr) return false;
  d->rowCount = n;
  return true;
}

int32_t museumListRowCount(WndObject* list) {
  const MuseumListData* d = museumData(list);
  return d != nullptr ? d->filled : 0;
}

// Rows have to come in order. With three allocated, i = 0 is taken, i = 2 straight after it is
// refused because filled is 1, and i = 3 is refused as past the end.
bool museumListSetRow(WndObject* list, int32_t i, const char* text, int32_t id, int32_t colour, const void* record) {
  MuseumListData* d = museumData(list);
  if (d == nullptr || d->inner == nullptr || d->rows == nullptr || i != d->filled || i >= d->rowCount) return false;
  MuseumListRow& r = d->rows[i];
  galleryCopyText(r.text, sizeof r.text, text);
  // An empty text becomes a single space, so the row's box is never given an empty one.
  if (r.text[0] == '\0') galleryCopyText(r.text, sizeof r.text, " ");
  r.id = id;
  // Only the pointer is kept, so the record must live as long as anything reads it through the
  // row.
  r.record = record;
  r.flags = 0;
  // The row's box shows its text: the list's own line stays empty.
  wndAddLine(d->inner, &r.line, 0.0f, 0.0f, "", colour, &r);
  ++d->filled;
  return true;
}

// Belongs after the last museumListSetRow, since every size follows from the number of filled
// rows. It also puts the list back to index 0.
void museumListLayout(WndObject* list, const MuseumListSize& size) {
  MuseumListData* d = museumData(list);
  if (d == nullptr || d->inner == nullptr || d->box == nullptr) return;
  d->visible = std::clamp(d->filled, 1, kMuseumVisibleRows);
  // An empty list keeps its one row's room but marks nothing: neither the cursor nor the box's bar,
  // which would light a row that holds no entry.
  if (d->filled == 0) {
    wndHideCursor(d->inner);
    wndSetNoCursorPos(d->box);
  } else {
    wndClearNoCursorPos(d->box);
  }
  // Five visible rows give 5 * 32 = 160 units. The inner list gets exactly that height, the box
  // the same plus its border and the extra height.
  const float rows = static_cast<float>(d->visible) * kMuseumRowPitch;
  wndListSetVisibleRows(d->inner, d->visible);
  wndSetSize(d->inner, size.listWidth, rows);
  float bw = 0.0f, bh = 0.0f;
  wndGetFrameBorderSize(6, &bw, &bh);
  const float boxW = bw + size.boxWidth;
  wndSetSize(d->box, boxW, bh + rows + size.boxExtraHeight);
  // Centres the box on the 960 wide screen and cuts to a whole number: a box 501 wide gives 229.5
  // and stands at 229.
  const float x0 = static_cast<float>(static_cast<int32_t>((960.0f - boxW) / 2.0f));
  float x = 0.0f, y = 0.0f;
  wndGetPos(list, &x, &y);
  wndSetPos(list, x0 + size.windowShiftX, y, false);
  wndSetPos(d->box, x0, y, false);
  // Noted so that museumFollow does not take this placement for a move made elsewhere.
  d->boxX = x0;
  d->boxY = y;
  wndSetPos(d->inner, wndGetClientX(d->box), wndGetClientY(d->box), false);
  wndListSetIndex(d->inner, 0);
}

WndObject* museumListInner(WndObject* list) {
  const MuseumListData* d = museumData(list);
  return d != nullptr ? d->inner : nullptr;
}

WndObject* museumListBox(WndObject* list) {
  const MuseumListData* d = museumData(list);
  return d != nullptr ? d->box : nullptr;
}

// Null for an empty list, where the selection stands for no entry.
MuseumListRow* museumListSelectedRow(WndObject* list) {
  MuseumListData* d = museumData(list);
  if (d == nullptr || d->inner == nullptr || d->filled == 0) return nullptr;
  WndTextLine* line = wndGetLine(d->inner, wndListGetSelection(d->inner));
  return museumRowOf(line);
}

// Also null for a row scrolled out of view, since the tick closes those boxes.
WndObject* museumListRowBox(WndObject* list, int32_t i) {
  const MuseumListData* d = museumData(list);
  return d != nullptr && d->rows != nullptr && i >= 0 && i < d->filled ? d->rows[i].box : nullptr;
}

int32_t museumListVisibleRows(WndObject* list) {
  const MuseumListData* d = museumData(list);
  return d != nullptr ? d->visible : 0;
}

// To be called once per frame. True means that the help window is up, including the call that
// opens it, so the caller can hold back its own input. Bit 0 of the flags switches the hook on,
// and bit 1 is only passed on to the help window.
bool museumHelpHookRun(MuseumHelpHook* hook) {
  if (hook == nullptr || (hook->flags & 1u) == 0 || !dbIsHelpCategoryOpen(hook->category)) return false;
  if (hook->help != nullptr) {
    if (uiHelpWndIsOpen(hook->help)) return true;
    // The call that ends the help returns without reading the key, so one press cannot close the
    // window and open it again in the same call.
    hook->help = uiHelpWndClose(hook->help);
    return false;
  }
  const bool pressed = hook->helpKey != nullptr ? hook->helpKey() : gameCoreNoOp();
  if (!pressed) return false;
  hook->help = uiHelpWndOpenCategory(hook->category, (hook->flags & 2u) != 0);
  if (hook->help == nullptr) return false;
  wndPlaySystemSound(0);
  return true;
}

// Lets an owner go away while the help is still up; the pointer takes the close result, so a later
// run does not use the old window.
void museumHelpHookClose(MuseumHelpHook* hook) {
  if (hook != nullptr && hook->help != nullptr) hook->help = uiHelpWndClose(hook->help);
}
