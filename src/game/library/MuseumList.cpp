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
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"

namespace {

struct MuseumListData {
  MuseumListRow* rows;
  int32_t rowCount;
  int32_t filled;
  int32_t visible;
  float rowOffsets[kMuseumVisibleRows];
  WndObject* caption;
  char captionText[kMuseumRowText + 32];
};

MuseumListData* museumData(const WndObject* w) { return static_cast<MuseumListData*>(uiCommonData(w)); }

constexpr float kMuseumBoxHeight = 30.0f;  // rows stand 32 apart; their frames must not overlap

void museumCloseBoxes(MuseumListData* d) {
  for (int32_t i = 0; d->rows != nullptr && i < d->filled; ++i) d->rows[i].box = uiSimpleTextBoxClose(d->rows[i].box);
}

// Each row in view sits on its own frame: rows that scrolled in get one, rows that left lose theirs, and
// every frame follows the list's position and fade.
void museumTickBoxes(WndObject* win, MuseumListData* d) {
  if (d->rows == nullptr || d->filled == 0) return;
  WndListState s{};
  wndListGetState(win, &s);
  // The rows the list laid out last; a scroll shows in the frames on the next tick.
  const int32_t top = std::clamp(s.topItem, 0, std::max(0, d->filled - 1));
  const float x = wndGetClientX(win), y = wndGetClientY(win), w = wndGetClientW(win) - 10.0f;
  const float alpha = wndGetAlpha(win);
  for (int32_t i = 0; i < d->filled; ++i) {
    MuseumListRow& r = d->rows[i];
    const int32_t slot = i - top;
    if (slot < 0 || slot >= std::max(s.visibleRows, 1)) {
      r.box = uiSimpleTextBoxClose(r.box);
      continue;
    }
    const float by = y + 16.0f + 32.0f * static_cast<float>(slot) + 16.0f - kMuseumBoxHeight * 0.5f;
    if (r.box == nullptr) {
      r.box = uiSimpleTextBoxCreate("", 4, x, by, w, kMuseumBoxHeight, 0.0f, 4.0f, 0, kUiTextBoxNoTransition);
      // The list's own text and cursor stay above the frames.
      if (r.box != nullptr) wndPlaceAfter(win, r.box);
    }
    if (r.box == nullptr) continue;
    wndSetPos(r.box, x, by, false);
    wndSetAlpha(r.box, alpha);
  }
}

void museumFreeRows(MuseumListData* d) {
  if (d->rows == nullptr) return;
  museumCloseBoxes(d);
  for (int32_t i = 0; i < d->filled; ++i) wndLineUnlink(&d->rows[i].line);
  uiFreeData(d->rows);
  d->rows = nullptr;
  d->rowCount = 0;
  d->filled = 0;
}

int32_t museumListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  MuseumListData* d = museumData(win);
  if (msg == kWndMsgUnlinked || msg == kWndMsgClosing) {
    if (d != nullptr) {
      museumFreeRows(d);
      if (d->caption != nullptr) d->caption = wndClose(d->caption);
    }
    uiCommonRelease(win);
    return 0;
  }
  if (msg == kWndMsgTick && d != nullptr) museumTickBoxes(win, d);
  if (msg == kWndMsgDrawLast && d != nullptr && d->filled > 0 && wndListIsActive(win)) {
    WndListState s{};
    wndListGetState(win, &s);
    const int32_t row = std::clamp(s.cursorRow, 0, kMuseumVisibleRows - 1);
    uiDrawBar3Std(wndGetClientX(win), wndGetClientY(win) + 16.0f + d->rowOffsets[row], wndGetDrawDepth(win),
                  wndGetAlpha(win), wndGetClientW(win) - 10.0f);
  }
  return wndDefProc(win, msg, a, b);
}

}  // namespace

WndObject* uiMuseumWndList(float x, float y, const char* caption) {
  auto* d = static_cast<MuseumListData*>(uiAllocData(sizeof(MuseumListData), "UI_MUSEUM_WND_LIST"));
  if (d == nullptr) return nullptr;
  for (int32_t i = 0; i < kMuseumVisibleRows; ++i) d->rowOffsets[i] = 16.0f + 32.0f * static_cast<float>(i);
  d->visible = 1;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "uiMuseumWndList";
  desc.style = 26;
  desc.frameType = 6;
  desc.x = x;
  desc.y = y;
  desc.w = 396.0f;
  desc.h = 72.0f;
  desc.proc = museumListProc;
  desc.transProc = wndTransNone;
  WndObject* list = uiCommonCreate(&desc, d, 0);
  if (list == nullptr) return nullptr;
  wndSetNoCursorPos(list);
  wndShowCursor(list);
  wndSetTextColour(list, 7);
  wndSetFont(list, 0, 18, 22);
  wndSetTextSpacing(list, 0.0f, 7.0f);
  wndSetEdging(list, true);
  wndListSetRowTable(list, d->rowOffsets, kMuseumVisibleRows);
  if (caption != nullptr && caption[0] != '\0') {
    wndDescInit(&desc);
    desc.name = "---";
    desc.frameType = 4;
    desc.x = x;
    desc.y = y - 24.0f;
    desc.transProc = wndTransNone;
    d->caption = wndCreate(&desc);
    if (d->caption != nullptr) {
      char text[kMuseumRowText];
      galleryCopyText(text, sizeof text, caption);
      std::snprintf(d->captionText, sizeof d->captionText, "#FontPos[%d,%d]%s", 16, 1, text);
      wndSetNoCursorPos(d->caption);
      wndHideCursor(d->caption);
      wndSetTextColour(d->caption, 13);
      wndSetFont(d->caption, 0, 18, 22);
      wndSetTextString(d->caption, d->captionText);
      wndPlaceAfter(d->caption, list);
    }
  }
  return list;
}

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

bool museumListSetRow(WndObject* list, int32_t i, const char* text, int32_t id, int32_t colour, const void* record) {
  MuseumListData* d = museumData(list);
  if (d == nullptr || d->rows == nullptr || i != d->filled || i >= d->rowCount) return false;
  MuseumListRow& r = d->rows[i];
  galleryCopyText(r.text, sizeof r.text, text);
  if (r.text[0] == '\0') galleryCopyText(r.text, sizeof r.text, " ");
  r.id = id;
  r.record = record;
  wndAddLineText(list, &r.line, r.text, colour, &r);
  ++d->filled;
  return true;
}

void museumListLayout(WndObject* list) {
  MuseumListData* d = museumData(list);
  if (d == nullptr) return;
  d->visible = std::clamp(d->filled, 1, kMuseumVisibleRows);
  if (d->filled == 0) wndHideCursor(list);
  const float w = 396.0f;
  wndSetSize(list, w, static_cast<float>(d->visible * 32 + 40));
  float x = 0.0f, y = 0.0f;
  wndGetPos(list, &x, &y);
  x = static_cast<float>(static_cast<int32_t>((960.0f - w) / 2.0f));
  wndSetPos(list, x, y, false);
  if (d->caption != nullptr) wndSetPos(d->caption, x, y - 24.0f, false);
  wndListSetIndex(list, 0);
}

MuseumListRow* museumListSelectedRow(WndObject* list) {
  MuseumListData* d = museumData(list);
  if (d == nullptr || d->filled == 0) return nullptr;
  const int32_t i = std::clamp(wndListGetIndex(list), 0, d->filled - 1);
  return &d->rows[i];
}

WndObject* museumListRowBox(WndObject* list, int32_t i) {
  const MuseumListData* d = museumData(list);
  return d != nullptr && d->rows != nullptr && i >= 0 && i < d->filled ? d->rows[i].box : nullptr;
}

int32_t museumListVisibleRows(WndObject* list) {
  const MuseumListData* d = museumData(list);
  return d != nullptr ? d->visible : 0;
}

bool museumHelpHookRun(MuseumHelpHook* hook) {
  if (hook == nullptr || (hook->flags & 1u) == 0 || !dbIsHelpCategoryOpen(hook->category)) return false;
  if (hook->help != nullptr) {
    if (uiHelpWndIsOpen(hook->help)) return true;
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

void museumHelpHookClose(MuseumHelpHook* hook) {
  if (hook != nullptr && hook->help != nullptr) hook->help = uiHelpWndClose(hook->help);
}
