/*
 * Runs a library screen that shows play records as a scrolling list of labels and values. One
 * state block belongs to the screen and moves on with input messages; a second belongs to the list
 * window and is refreshed on ticks. Both hang on their window as user data, and that window's
 * procedure frees them. The screen opens the list on its first input step and then hands input
 * down to it. The list rewrites its row texts and lays them in text boxes over an inner list that
 * handles scrolling and selection. Polling MenuLibPlayDataMainWindowIsOpen drives the screen, and
 * MenuLibPlayDataMainWindowClose takes it down.
 */
#include "game/library/LibPlayData.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "game/library/LibraryMain.h"
#include "database/core/DbCore.h"
#include "database/state/DbInventory.h"
#include "database/state/DbMissions.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiSimpleTextBox.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

constexpr float kPdRowHeight = 32.0f;
constexpr float kPdRowBoxHeight = 39.0f;

// The inner list is given the address of line and of the row itself, so rows must stay in place
// until wndClearLines has run. The box is null while the row is out of view.
struct LibPlayDataRow {
  int32_t flags;
  char text[kLibPlayDataRowText];
  WndObject* box;
  WndTextLine line;
  int32_t number;
};

// Zeroed on allocation: until pdCreateChildren has finished, rowCount is 0, so row loops do
// nothing and row getters return null.
struct LibPlayDataListData {
  int32_t flags;  // bit 0: children made, bit 1: ignore input
  WndObject* owner;
  int32_t initialRow;
  int32_t rowCount;
  WndObject* list;
  WndObject* background;
  LibPlayDataRow rows[kLibPlayDataRows];
};

// The state runs 0 (open the list), 1 (take input), 2 (close and finish); pdStep does one of these
// per input message.
struct LibPlayDataMainState {
  int32_t state;
  WndObject* screen;
  WndObject* owner;
  WndObject* frame;
  WndObject* underExp;
  WndObject* keyGuide;
  WndObject* list;
};

// The cast is unchecked, so pass the screen window here and the list window or its children to
// pdList. Null comes back once teardown has cleared the user data, which callers use as their
// guard.
LibPlayDataMainState* pdState(const WndObject* w) {
  return w != nullptr ? static_cast<LibPlayDataMainState*>(wndGetUserData(w)) : nullptr;
}
LibPlayDataListData* pdList(const WndObject* w) {
  return w != nullptr ? static_cast<LibPlayDataListData*>(wndGetUserData(w)) : nullptr;
}

// Accepts only "%u"/"%d" with an optional zero flag and width, so a translated text can never make
// the formatter read an argument it was not given.
bool pdTimeFormatIsSafe(const char* f) {
  // Exactly three conversions must be found, one each for hours, minutes and seconds:
  // "%u:%02u:%02u" passes, "%u:%02u" counts two and is refused. "%%" is plain text and not
  // counted.
  int32_t conversions = 0;
  for (const char* p = f; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    if (*p == '0') ++p;
    while (*p >= '0' && *p <= '9') ++p;
    // This also refuses a text that ends inside a conversion, such as "%02": the terminator is
    // neither u nor d, so the loop stops before stepping past the end.
    if (*p != 'u' && *p != 'd') return false;
    ++conversions;
  }
  return conversions == 3;
}

struct PdRowDef {
  int32_t label;
  int32_t kind;  // 0 time, 1 32-bit, 2 64-bit
};
// The position in this table is the row number that pdValue switches on, so reordering or
// inserting an entry means renumbering the cases there too.
constexpr PdRowDef kPdRows[kLibPlayDataRows] = {
    {189, 0}, {215, 1}, {216, 1}, {190, 2}, {191, 1}, {192, 2}, {193, 2}, {194, 1},
    {195, 1}, {196, 1}, {197, 1}, {200, 1}, {201, 1}, {208, 2}, {209, 2}, {210, 1},
};

// Row 0 has no case because its time is formatted from dbGetPlayTime; it and unknown rows give 0.
// Casts to uint32_t keep the low 32 bits, while the money and damage totals pass through at full
// width.
uint64_t pdValue(int32_t row) {
  switch (row) {
    case 1:
      return static_cast<uint32_t>(dbCountReportedMissions());
    case 2:
      return static_cast<uint32_t>(dbGetDay());
    case 3:
      return static_cast<uint32_t>(dbGetStat(DbStat::CycleCount));
    case 4:
      // Without a save image the count reads as 0.
      return dbGetSaveImage() != nullptr ? dbImageGetU32(dbGetSaveImage(), dbimg::kSaveCount) : 0;
    case 5:
      return dbGetStat(DbStat::MoneyEarned);
    case 6:
      return dbGetStat(DbStat::MoneySpent);
    case 7:
      return static_cast<uint32_t>(dbGetStat(DbStat::BattleCount));
    case 8:
      return static_cast<uint32_t>(dbGetStat(DbStat::DefeatTotal));
    case 9:
      return static_cast<uint32_t>(dbGetStat(DbStat::EscapeCount));
    case 10:
      return static_cast<uint32_t>(dbGetStat(DbStat::PartyKnockOuts));
    case 11:
      return static_cast<uint32_t>(dbGetStat(DbStat::MaxDamage));
    case 12:
      return static_cast<uint32_t>(dbGetStat(DbStat::MaxHits));
    case 13:
      return dbGetStat(DbStat::DamageDealt);
    case 14:
      return dbGetStat(DbStat::DamageTaken);
    case 15:
      return static_cast<uint32_t>(dbGetStat(DbStat::PartyMarkCountA));
    default:
      return 0;
  }
}

void pdCloseRowBoxes(LibPlayDataListData* d) {
  for (LibPlayDataRow& r : d->rows) r.box = uiSimpleTextBoxClose(r.box);
}

// The inner list draws no text of its own: each row in view stands in its own text box, made when it
// scrolls in, closed when it leaves, and kept on the row's place, live text and the list's fade.
void pdTickRowBoxes(WndObject* w, LibPlayDataListData* d) {
  WndListState s{};
  wndListGetState(w, &s);
  const int32_t top = std::max(0, s.topItem);
  const float x = wndGetClientX(w), y = wndGetClientY(w), width = wndGetClientW(w);
  // Rows out of view are passed on too, since this call is what closes their boxes. With top 3,
  // row 5 gets slot 2 and stands two row heights below the client top; row 2 gets slot -1 and
  // counts as hidden.
  for (int32_t i = 0; i < d->rowCount; ++i) {
    LibPlayDataRow& r = d->rows[i];
    const int32_t slot = i - top;
    r.box = uiListRowTextBoxTick(w, r.box, r.text, slot >= 0 && slot < s.visibleRows, x,
                                 y + static_cast<float>(slot * s.rowHeight), width, kPdRowBoxHeight, 0.0f, nullptr);
  }
}

// Supplies the row count at layout and a bare position mark as text; once teardown has cleared the
// user data it ignores messages.
int32_t pdInnerProc(WndObject* w, uint32_t msg, int32_t, intptr_t b) {
  LibPlayDataListData* d = pdList(w);
  if (d == nullptr) return 0;
  if (msg == kWndMsgComposeText && b != 0) {
    uiAppendRaw(reinterpret_cast<char*>(b), kWndMarkupSize, "#FontPos[0,0]");
  } else if (msg == kWndMsgLayoutBegin) {
    wndSetItemCount(w, d->rowCount);
  }
  return 0;
}

// Called from the tick while bit 0 is clear. The bit is set last, so libPlayDataListInput turns
// input away until both windows and the rows exist.
void pdCreateChildren(WndObject* win, LibPlayDataListData* d) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "MenuLibPlayDataListWindowBG";
  desc.style = 8;
  desc.frameType = 6;
  desc.x = wndGetContentX(win);
  desc.y = wndGetContentY(win);
  desc.w = 492.0f;
  // Its foot would run under the key guide's band: the list shows fewer rows and scrolls instead.
  desc.h = uiKeyAssignFitAbove(desc.y, 425.0f);
  desc.proc = [](WndObject*, uint32_t, int32_t, intptr_t) -> int32_t { return 0; };
  desc.transProc = wndDefTransition;
  d->background = wndCreate(&desc);
  if (d->background == nullptr) return;
  wndSetUserData(d->background, d);
  wndSetTextColour(d->background, 13);
  wndSetFont(d->background, 0, 18, 22);
  wndSetText(d->background, dbGetStrMenu(20), 0.0f, -24.0f, nullptr);
  // The descriptor is reused: what is not set again here, such as the transition, carries over
  // from the background.
  desc.name = "MenuLibPlayDataListWindowList";
  desc.style = 0x12;
  desc.frameType = 4;
  desc.x = wndGetContentX(d->background);
  desc.y = wndGetContentY(d->background);
  desc.w = wndGetClientW(d->background);
  // The list starts at the content origin, below the head band, which lies lower than the client top:
  // it keeps to the client area from there, so its last row stays inside the table and above the
  // key guide.
  desc.h = wndGetClientH(d->background) - (wndGetContentY(d->background) - wndGetClientY(d->background));
  desc.proc = pdInnerProc;
  d->list = wndCreate(&desc);
  if (d->list == nullptr) return;
  wndSetUserData(d->list, d);
  wndSetNoCursorPos(d->list);
  wndShowCursor(d->list);
  wndSetFont(d->list, 0, 0, 30);
  wndSetTextColour(d->list, 7);
  wndLinkScrollBar(d->background, d->list);
  wndSetMouseHeight(d->list, kPdRowHeight);
  wndSetMouseOffsetY(d->list, -4.0f);
  wndSetText(d->list, "", 0.0f, 0.0f, nullptr);
  for (int32_t i = 0; i < kLibPlayDataRows; ++i) {
    LibPlayDataRow& r = d->rows[i];
    r.number = i;
    libPlayDataFormatRow(i, r.text, sizeof r.text);
    // The line is added with empty text because the visible text stands in the row's box; the line
    // still gives the list something to scroll and select.
    wndAddLine(d->list, &r.line, 0.0f, 0.0f, "", 7, &r);
  }
  d->rowCount = kLibPlayDataRows;
  wndListSetIndex(d->list, 0);
  d->flags |= 1;
}

int32_t pdListProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  LibPlayDataListData* d = pdList(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      if ((d->flags & 1) == 0) pdCreateChildren(win, d);
      // Waits for the inner list to exist, then clears the request so that later ticks leave the
      // player's selection alone.
      if (d->initialRow != 0 && d->list != nullptr) {
        wndListSetIndex(d->list, d->initialRow);
        d->initialRow = 0;
      }
      // The values are live: the play time moves while the screen is open.
      for (int32_t i = 0; i < d->rowCount; ++i) libPlayDataFormatRow(i, d->rows[i].text, sizeof d->rows[i].text);
      if (d->list != nullptr) {
        pdTickRowBoxes(d->list, d);
        wndInvalidate(d->list);
      }
      break;
    case kWndMsgValueChanged:
    case kWndMsgUserDataChanged:
      wndInvalidate(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Order matters: the boxes, the children's user data and the list's lines all refer to this
      // block, so they are let go before it is freed. Clearing the window's own pointer makes a
      // second closing message stop at the null check instead of freeing twice.
      pdCloseRowBoxes(d);
      if (d->list != nullptr) {
        wndSetUserData(d->list, nullptr);
        wndClearLines(d->list);
      }
      wndClose(d->list);
      if (d->background != nullptr) wndSetUserData(d->background, nullptr);
      wndClose(d->background);
      wndSetUserData(win, nullptr);
      uiFreeData(d);
      break;
    default:
      break;
  }
  return 0;
}

// Returns 1 when the screen is done, otherwise 0. The opening work waits for the first input
// message, not for window creation.
int32_t pdStep(LibPlayDataMainState* d) {
  switch (d->state) {
    case 0:
      uiMenuFrameSetTitle(d->frame, 13, false);
      uiMenuFrameSetMode(d->frame, 1, false);
      d->list = MenuLibPlayDataListWindow(234.0f, 83.0f, nullptr, 0);
      ifKeyAssignClear(d->keyGuide);
      ifKeyAssignSetHelp(d->keyGuide, 5);
      QV_LOG_INFO("play data: opened");
      d->state = 1;
      break;
    case 1:
      // Cancel is tested before the list gets its input, so the closing press does not reach the
      // list. The list itself is closed on the following step.
      if (padGetTrigger(padGet(0), padCancelMask) != 0) {
        wndPlaySystemSound(2);
        d->state = 2;
        break;
      }
      libPlayDataListInput(d->list);
      break;
    default:
      // Keeping the result of wndClose replaces the old handle, which pdMainProc would otherwise
      // close a second time.
      d->list = wndClose(d->list);
      QV_LOG_INFO("play data: closed");
      return 1;
  }
  return 0;
}

int32_t pdMainProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  LibPlayDataMainState* d = pdState(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgInput:
      // Finishing only marks the window; the state block lives on until the window is closed.
      if (pdStep(d) != 0) wndSetFinished(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Covers a screen closed from outside while its list is still open. The block came from
      // AllocInterfaceHigh, so it goes back through FreeInterface, unlike the list's block, which
      // uses uiAllocData and uiFreeData.
      wndClose(d->list);
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

// A missing or refused format falls back to the built-in one: 12, 5 and 9 then give "12:05:09". A
// null buffer or zero size writes nothing.
void libPlayDataFormatTime(const char* format, uint32_t h, uint32_t m, uint32_t s, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  const char* f = format != nullptr && pdTimeFormatIsSafe(format) ? format : "%u:%02u:%02u";
  wndSnprintf(buffer, static_cast<int32_t>(size), f, h, m, s);
}

// Writes the label, a position mark and the value right-aligned in 21 columns, so "12:05:09" gets
// 13 leading blanks. A bad row number leaves the buffer untouched.
void libPlayDataFormatRow(int32_t row, char* buffer, size_t size) {
  if (row < 0 || row >= kLibPlayDataRows || buffer == nullptr || size == 0) return;
  const char* label = dbGetStrMenu(kPdRows[row].label);
  if (label == nullptr) label = "";
  const auto n = static_cast<int32_t>(size);
  switch (kPdRows[row].kind) {
    case 0: {
      uint32_t h = 0, m = 0, s = 0;
      dbGetPlayTime(&h, &m, &s, nullptr, nullptr, nullptr);
      char time[kLibPlayDataRowText];
      libPlayDataFormatTime(dbGetStrSystem(45), h, m, s, time, sizeof time);
      wndSnprintf(buffer, n, "%s#FontPos[%d,@]%21s", label, kLibPlayDataValueX, time);
      break;
    }
    case 1:
      wndSnprintf(buffer, n, "%s#FontPos[%d,@]%21u", label, kLibPlayDataValueX, static_cast<uint32_t>(pdValue(row)));
      break;
    default: {
      char value[32];
      // The largest 64-bit value has 20 digits, so it fits the 21 columns, and the 32-byte buffer
      // has room for the terminator.
      std::snprintf(value, sizeof value, "%21llu", static_cast<unsigned long long>(pdValue(row)));
      wndSnprintf(buffer, n, "%s#FontPos[%d,@]%s", label, kLibPlayDataValueX, value);
      break;
    }
  }
}

// Returns a window that is still empty; its children appear on its first tick. The user data is
// attached after creation, so messages sent during wndCreate find none and are ignored. If
// creation fails, the block is freed here.
WndObject* MenuLibPlayDataListWindow(float x, float y, WndObject* owner, int32_t initialRow) {
  auto* d = static_cast<LibPlayDataListData*>(uiAllocData(sizeof(LibPlayDataListData), "UI_MenuLibPlayDataListWindowData"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "MenuLibPlayDataListWindow";
  desc.x = x;
  desc.y = y;
  desc.proc = pdListProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  d->owner = owner;
  if (initialRow != 0) d->initialRow = initialRow;
  wndSetUserData(win, d);
  return win;
}

// True only when the input moved the selection; false as well while the children are not ready.
bool libPlayDataListInput(WndObject* list) {
  LibPlayDataListData* d = pdList(list);
  if (d == nullptr || (d->flags & 1) == 0 || (d->flags & 2) != 0 || d->list == nullptr) return false;
  const int32_t before = wndListGetSelection(d->list);
  wndInput(d->list, wndGetDefaultInput());
  return wndListGetSelection(d->list) != before;
}

// On success the window's procedure owns the block and frees it at closing; on failure it is freed
// here and null is returned.
WndObject* MenuLibPlayDataMainWindow(WndObject* owner, WndObject* frame, WndObject* underExp, WndObject* keyGuide) {
  auto* d = static_cast<LibPlayDataMainState*>(mlMemory::AllocInterfaceHigh(sizeof(LibPlayDataMainState), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->owner = owner;
  d->frame = frame;
  d->underExp = underExp;
  d->keyGuide = keyGuide;
  WndObject* win = libraryScreenWindow("MenuLibPlayDataMainWindow", pdMainProc, d);
  if (win == nullptr) {
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  d->screen = win;
  return win;
}

// Not a plain query: each call feeds input and so advances the screen by a step. Call it once per
// frame. The user data is checked after the input, in case that step tore the screen down.
bool MenuLibPlayDataMainWindowIsOpen(WndObject* screen) {
  if (screen == nullptr) return false;
  wndInput(screen, wndGetDefaultInput());
  return pdState(screen) != nullptr && !wndIsFinished(screen);
}

// Returns null so the caller can overwrite its handle in the same statement.
WndObject* MenuLibPlayDataMainWindowClose(WndObject* screen) {
  if (screen != nullptr) wndClose(screen);
  return nullptr;
}

WndObject* libPlayDataGetList(const WndObject* screen) {
  const LibPlayDataMainState* d = pdState(screen);
  return d != nullptr ? d->list : nullptr;
}

// Takes the list window that libPlayDataGetList returns, not the screen.
WndObject* libPlayDataGetInnerList(const WndObject* list) {
  const LibPlayDataListData* d = pdList(list);
  return d != nullptr ? d->list : nullptr;
}

// Null also for a valid row that is scrolled out of view.
WndObject* libPlayDataGetRowBox(const WndObject* list, int32_t row) {
  const LibPlayDataListData* d = pdList(list);
  if (d == nullptr || row < 0 || row >= d->rowCount) return nullptr;
  return d->rows[row].box;
}

// Points into the live row buffer: ticks rewrite it, and it goes away with the list window, so
// copy it to keep it.
const char* libPlayDataGetRowText(const WndObject* list, int32_t row) {
  const LibPlayDataListData* d = pdList(list);
  if (d == nullptr || row < 0 || row >= d->rowCount) return nullptr;
  return d->rows[row].text;
}
