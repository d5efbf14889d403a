/*
 * Shows a list whose rows are separate windows that slide in, with an animated cursor in a further
 * window on top. Added items wait in a fixed array until the list's tick turns them into text
 * lines. Layout then reports each visible row, which stores its position and sets state bits, and
 * the next tick uses those bits to create, move or close the row's window before clearing them.
 * The list and the cursor window share one data block, which the list frees when it is unlinked.
 * The owner polls menuSelectListGetResult for input and the choice.
 */
#include "game/menu/MenuSelectList.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/text/WndText.h"

namespace {

// How far right the row under the cursor moves, unless kMenuSelectNoShift is set.
constexpr float kMslShift = 36.0f;
// Distance to the left of its target at which a row window starts its slide.
constexpr float kMslItemSlide = 160.0f;

struct MenuSelectItemData {
  const char* text;
  int32_t tag;
  // Where the window belongs; its tick and its transition both place it from here, so moving it
  // means changing these.
  float targetX;
  float targetY;
  int32_t value;
};

MenuSelectListData* mslData(const WndObject* win) {
  return win != nullptr ? static_cast<MenuSelectListData*>(wndGetUserData(win)) : nullptr;
}
MenuSelectItemData* msiData(const WndObject* win) {
  return win != nullptr ? static_cast<MenuSelectItemData*>(wndGetUserData(win)) : nullptr;
}

// Items still waiting to be added do not count, so the number matches the lines handed to the
// list.
int32_t mslLineCount(const MenuSelectListData* d) {
  int32_t n = 0;
  for (int32_t i = 0; i < d->count; ++i) n += (d->items[i].state & kMenuSelectItemToAdd) == 0 ? 1 : 0;
  return n;
}

MenuSelectListItem* mslItemOf(WndTextLine* line) {
  return line != nullptr ? static_cast<MenuSelectListItem*>(line->user) : nullptr;
}

// The order matters: lines are added first, then the initial index is applied, then the row
// windows follow the bits left by the last layout.
void mslTick(WndObject* win, MenuSelectListData* d) {
  for (int32_t i = 0; i < d->count; ++i) {
    MenuSelectListItem& item = d->items[i];
    if ((item.state & kMenuSelectItemToAdd) == 0) continue;
    wndAddLine(win, &item.line, 0.0f, 0.0f, "", 7, &item);
    item.state &= ~kMenuSelectItemToAdd;
  }
  // The index has to wait until its line exists. With no items, 0 equals 0 and the request is used
  // up, so add the items before the next tick.
  if ((d->flags & kMenuSelectInitialPending) != 0 && mslLineCount(d) == d->count) {
    wndListSetIndex(win, d->initial);
    d->flags &= ~kMenuSelectInitialPending;
  }
  for (int32_t i = 0; i < d->count; ++i) {
    MenuSelectListItem& item = d->items[i];
    // Set by the row message. An item without the bit was not laid out, so its window is closed
    // below and made anew when the row comes back.
    if ((item.state & kMenuSelectItemLaidOut) != 0) {
      if (item.window == nullptr) {
        item.window = menuSelectItemCreate(item.text, item.line.x, item.line.y, item.value, 0);
        if (item.window != nullptr) {
          wndPlaceAfter(item.window, win);
          if (MenuSelectItemData* w = msiData(item.window)) w->targetX = item.line.x + d->itemOffsetX;
        }
      }
      if (MenuSelectItemData* w = msiData(item.window)) {
        const bool shifted = (item.state & kMenuSelectItemAtCursor) != 0 && (d->flags & kMenuSelectNoShift) == 0;
        // Covers a quarter of the remaining way per tick. For a base of 100 and the cursor on the
        // row, the goal is 136 and x goes 100, 109, 115.75. Vertical moves are not eased, so rows
        // stay with the scroll.
        w->targetX += (item.line.x + d->itemOffsetX + (shifted ? kMslShift : 0.0f) - w->targetX) * 0.25f;
        w->targetY = item.line.y;
      }
    } else {
      item.window = menuSelectItemClose(item.window);
    }
    // Cleared so that the next layout must report the row again to keep its window.
    item.state &= ~(kMenuSelectItemLaidOut | kMenuSelectItemAtCursor);
  }
}

// Item windows go first and their handles become null, so a line removal after that closes nothing
// twice. The lines sit inside the items and are cleared before the block is freed.
void mslRelease(WndObject* win) {
  MenuSelectListData* d = mslData(win);
  if (d == nullptr) return;
  for (MenuSelectListItem& item : d->items) item.window = menuSelectItemClose(item.window);
  menuSelectCursorRelease(&d->cursor);
  wndClearLines(win);
  wndSetUserData(win, nullptr);
  uiFreeData(d);
}

}  // namespace

WndObject* menuSelectListCreate(float x, float y, float w, float h, float itemOffsetX, uint32_t flags) {
  auto* d = static_cast<MenuSelectListData*>(uiAllocData(sizeof(MenuSelectListData), "UI_MenuSelectListWindowData"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->flags = flags;
  d->itemOffsetX = itemOffsetX;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "MenuSelectListWindow";
  desc.style = kWndStyleList;
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  desc.proc = menuSelectListProc;
  desc.transProc = wndTransFade;
  d->list = wndCreate(&desc);
  if (d->list == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  wndSetUserData(d->list, d);
  wndSetNoCursorPos(d->list);
  wndHideCursor(d->list);
  wndSetFont(d->list, 0, 18, 37);
  wndSetText(d->list, "", 0.0f, 0.0f, nullptr);
  desc = WndCreateDesc{};
  desc.name = "MenuSelectListCursorWindow";
  desc.frameType = 0;
  desc.w = wndScaleScreenW(1.0f);
  desc.h = wndScaleScreenH(1.0f);
  desc.proc = menuSelectListCursorProc;
  desc.transProc = wndTransNone;
  // The list still works without this window, so a failure here is accepted and later uses check
  // for null.
  d->cursorWindow = wndCreate(&desc);
  if (d->cursorWindow != nullptr) {
    // Both windows point to the same block, but the list owns it.
    wndSetUserData(d->cursorWindow, d);
    wndSetTextString(d->cursorWindow, "");
    wndPlaceAfter(d->cursorWindow, d->list);
  }
  menuSelectCursorInit(&d->cursor);
  return d->list;
}

// Keeps the text pointer, not a copy. It is read whenever the row's window is created, also after
// scrolling back, so the string must live as long as the list.
bool menuSelectListAddItem(WndObject* list, const char* text, int32_t value) {
  MenuSelectListData* d = mslData(list);
  if (d == nullptr || d->count >= kMenuSelectItems) return false;
  MenuSelectListItem& item = d->items[d->count++];
  item = MenuSelectListItem{};
  item.state = kMenuSelectItemToAdd;
  item.text = text;
  item.value = value;
  return true;
}

void menuSelectListSetInitial(WndObject* list, int32_t index) {
  if (MenuSelectListData* d = mslData(list)) {
    d->initial = index;
    d->flags |= kMenuSelectInitialPending;
  }
}

void menuSelectListSetFlags(WndObject* list, uint32_t bits) {
  if (MenuSelectListData* d = mslData(list)) d->flags |= bits;
}

void menuSelectListClearFlags(WndObject* list, uint32_t bits) {
  if (MenuSelectListData* d = mslData(list)) d->flags &= ~bits;
}

// To be called once per frame, as it also passes input to both windows. A decide counts only when
// the cursor did not move; selection 3 of 5 lines gives the value of items[2]. Without a
// selectable line the answer is still true, with value -1.
bool menuSelectListGetResult(WndObject* list, int32_t* value) {
  MenuSelectListData* d = mslData(list);
  if (d == nullptr) return false;
  wndInput(list, wndGetDefaultInput());
  if (d->cursorWindow != nullptr) wndInput(d->cursorWindow, wndGetDefaultInput());
  if (wndIsCursorMoved(list) || padGetTrigger(padGet(0), padDecideMask) == 0) return false;
  const int32_t lines = mslLineCount(d);
  const int32_t n = std::min(lines, wndListGetSelection(list));
  if (value != nullptr) *value = n > 0 ? d->items[n - 1].value : -1;
  return true;
}

// Counts from 0, so selection 3 gives 2. An empty list also gives 0; -1 means there is no list
// data.
int32_t menuSelectListGetIndex(const WndObject* list) {
  const MenuSelectListData* d = mslData(list);
  if (d == nullptr) return -1;
  return std::min(mslLineCount(d), std::max(wndListGetSelection(list) - 1, 0));
}

int32_t menuSelectListClose(WndObject* list) {
  if (list != nullptr) wndClose(list);
  return 0;
}

const MenuSelectListData* menuSelectListGetData(const WndObject* list) { return mslData(list); }

int32_t menuSelectListProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  MenuSelectListData* d = mslData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      mslTick(win, d);
      break;
    case kWndMsgRow: {
      auto* rec = reinterpret_cast<WndRowDraw*>(b);
      if (rec == nullptr || rec->row <= 0) break;
      WndTextLine* line = wndGetLine(win, rec->row);
      MenuSelectListItem* item = mslItemOf(line);
      if (item == nullptr) break;
      // The row's position is relative to the client area; adding the client origin gives the
      // coordinates in which the separate item window is placed.
      line->x = rec->x + wndGetClientX(win);
      line->y = rec->y + wndGetClientY(win);
      item->state |= kMenuSelectItemLaidOut;
      if (rec->row == wndListGetSelection(win)) item->state |= kMenuSelectItemAtCursor;
      break;
    }
    case kWndMsgLayoutBegin:
      wndSetItemCount(win, mslLineCount(d));
      break;
    case kWndMsgLineRemove:
      if (MenuSelectListItem* item = mslItemOf(reinterpret_cast<WndTextLine*>(b))) item->window = menuSelectItemClose(item->window);
      break;
    case kWndMsgComposeText:
      if (b != 0 && reinterpret_cast<char*>(b)[0] == '\0') uiAppendRaw(reinterpret_cast<char*>(b), kWndMarkupSize, "#FontPos[0,0]");
      break;
    case kWndMsgClosing:
      if (d->cursorWindow != nullptr) {
        // Detached first so that the cursor window can no longer reach the block. The block itself
        // stays until the unlinked message, as the row windows still need it.
        wndSetUserData(d->cursorWindow, nullptr);
        d->cursorWindow = wndClose(d->cursorWindow);
      }
      break;
    case kWndMsgUnlinked:
      mslRelease(win);
      break;
    default:
      break;
  }
  return 0;
}

int32_t menuSelectListCursorProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MenuSelectListData* d = mslData(win);
  if (d == nullptr) return 0;
  if (msg == kWndMsgTick) {
    // The shared animation may not have been loaded when the list was created, so each tick tries
    // again until the cursor is active.
    if (!d->cursor.active) menuSelectCursorInit(&d->cursor);
    menuSelectCursorUpdate(&d->cursor, frameRateGet());
  } else if (msg == kWndMsgDrawAfterBack && wndIsInputTaken(win)) {
    const int32_t n = wndListGetSelection(d->list);
    // The selection can be 0 or lack a window before the first layout; then no cursor is drawn.
    if (n >= 1 && n <= d->count) {
      WndObject* item = d->items[n - 1].window;
      float x = 0.0f, y = 0.0f;
      if (item != nullptr && wndGetPos(item, &x, &y))
        menuSelectCursorDraw(&d->cursor, x + 50.0f, y + 20.0f, 0.0f, wndGetAlpha(item));
    }
  }
  return 0;
}

// The window starts 160 pixels left of its target, where the transition picks it up. The block is
// freed here only if the window cannot be made; afterwards it belongs to the window.
WndObject* menuSelectItemCreate(const char* text, float x, float y, int32_t value, int32_t tag) {
  auto* d = static_cast<MenuSelectItemData*>(uiAllocData(sizeof(MenuSelectItemData), "UI_MenuSelectWindowData"));
  if (d == nullptr) return nullptr;
  *d = MenuSelectItemData{text, tag, x, y, value};
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "MenuSelectWindow";
  desc.frameType = 0;
  desc.x = x - kMslItemSlide;
  desc.y = y;
  desc.style = kWndStyleAutoWidth | kWndStyleAutoHeight;
  desc.proc = menuSelectItemProc;
  desc.transProc = menuSelectItemTransition;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  wndSetUserData(win, d);
  wndSetTextColour(win, 7);
  wndSetFont(win, 0, 20, 24);
  wndSetEdging(win, true);
  wndSetText(win, text != nullptr ? text : "", 70.0f, 10.0f, nullptr);
  return win;
}

void menuSelectItemSetText(WndObject* item, const char* text, int32_t tag) {
  MenuSelectItemData* d = msiData(item);
  if (d == nullptr) return;
  d->text = text;
  d->tag = tag;
  wndSetText(item, text != nullptr ? text : "", 70.0f, 10.0f, nullptr);
}

void menuSelectItemSetPos(WndObject* item, float x, float y) {
  MenuSelectItemData* d = msiData(item);
  if (d == nullptr) return;
  // Without new targets the next tick would put the window back at its old place.
  d->targetX = x;
  d->targetY = y;
  wndSetPos(item, x, y, false);
}

WndObject* menuSelectItemClose(WndObject* item) {
  if (item != nullptr) wndClose(item);
  return nullptr;
}

int32_t menuSelectItemProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MenuSelectItemData* d = msiData(win);
  if (d == nullptr) return 0;
  if (msg == kWndMsgTick) {
    wndSetPos(win, d->targetX, d->targetY, false);
    wndSetAlpha(win, 1.0f);
  } else if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    uiCommonRelease(win);
  }
  return 0;
}

// Phases 0 and 1 only answer whether they are done. In the others position and alpha follow the
// rate: at 0.25 the window stands 120 pixels left of its target with alpha 0.25, at 1 it is in
// place and opaque.
int32_t menuSelectItemTransition(WndObject* win, int32_t phase) {
  if (phase == 0 || phase == 1) return wndIsTransitionDone(win, phase) ? 1 : 0;
  const float rate = wndGetTransitionRate(win, phase);
  MenuSelectItemData* d = msiData(win);
  if (d != nullptr) {
    wndSetPos(win, d->targetX - (1.0f - rate) * kMslItemSlide, d->targetY, false);
    wndSetAlpha(win, rate);
  }
  return 0;
}
