/*
 * Runs a full-screen window that owns a scrolling list of plans and toggles the plan under the
 * cursor. Polling menuPlanIsOpen hands the screen its input, and the input message advances
 * mpStep: the first step builds the list, later ones handle cancel, decide and cursor movement,
 * and the last closes the list and marks the window finished. The list has a data block of its
 * own, composes its rows as markup and draws the cursor bar and marks over them. Both blocks hang
 * on their windows as user data and are freed by the window procedures.
 */
#include "game/menu/MenuPlan.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/Log.h"
#include "database/paths/DbLookups.h"
#include "database/state/DbProgress.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "middleware/sound/MmPlay.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/common/UiText.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

// stPlan fields.
constexpr uint32_t kMpSortKey = 4;
constexpr uint32_t kMpItem = 10;
constexpr uint32_t kMpSwitchable = 29;
// Only the value 1 hides a plan, whereas any nonzero value at kMpSwitchable makes it switchable.
constexpr uint32_t kMpHidden = 31;
constexpr float kMpRowHeight = 32.0f;

// Owned by the list window. The text lines and the entries they refer to lie inside this block, so
// the lines must be cleared before it is freed.
struct MenuPlanListData {
  // Indexed by visible slot, not by entry: 16, 48, 80 and so on to 304.
  float rowOffsets[kMenuPlanVisibleRows];
  int32_t rowCount;
  MenuPlanEntry entries[kMenuPlanEntries];
  WndTextLine lines[kMenuPlanEntries];
  int32_t entryCount;
  int32_t visibleRows;
  WndObject* list;
  WndObject* header;
};

struct MenuPlanData {
  // 0 builds the list, 1 runs it, any other value closes it and reports the end.
  int32_t state;
  WndObject* screen;
  WndObject* mainWindow;
  // Borrowed handles, copied from the opener: the screen changes these windows but does not close
  // them.
  MenuFrameSet frames;
  WndObject* list;
  // Last mode shown by mpGuide; it starts at -1 so that the first call fills the key guide.
  int32_t guideMode;
};

MenuPlanData* mpData(const WndObject* win) {
  return win != nullptr ? static_cast<MenuPlanData*>(wndGetUserData(win)) : nullptr;
}
MenuPlanListData* mpListData(const WndObject* win) {
  return win != nullptr ? static_cast<MenuPlanListData*>(wndGetUserData(win)) : nullptr;
}

// The list's selection counts from 1. With three entries, selection 0 gives the first and 5 gives
// the last; an empty list answers null before the clamp, whose upper bound would otherwise be -1.
const MenuPlanEntry* mpCurrent(const MenuPlanListData* d) {
  if (d == nullptr || d->entryCount <= 0) return nullptr;
  const int32_t i = std::clamp(wndListGetSelection(d->list) - 1, 0, d->entryCount - 1);
  return &d->entries[i];
}

int32_t mpHeaderProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  if (msg == kWndMsgComposeText && b != 0) {
    char line[32];
    wndSprintf(line, "#FontPos[%d,%d]", 16, 1);
    auto* markup = reinterpret_cast<char*>(b);
    uiCopyText(markup, kWndMarkupSize, "");
    uiAppendRaw(markup, kWndMarkupSize, line);
    uiAppendText(markup, kWndMarkupSize, dbGetStrMenu(77));
  }
  (void)win;
  return 0;
}

// Appends one row's markup. Row 0 stands for the empty list's message and adds nothing when there
// are entries; real rows count from 1.
void mpComposeRow(const MenuPlanListData* d, int32_t row, char* markup) {
  char line[96];
  if (row <= 0) {
    if (d->entryCount > 0) return;
    wndSprintf(line, "#FontPos[%d,%d]#FontColor[%u]", 24, static_cast<int32_t>(d->rowOffsets[0] - 4.0f), 7u);
    uiAppendRaw(markup, kWndMarkupSize, line);
    uiAppendText(markup, kWndMarkupSize, dbGetStrMenu(78));
    return;
  }
  if (row > d->entryCount) return;
  const MenuPlanEntry& e = d->entries[row - 1];
  // Turns the row into a slot on screen by subtracting the first visible entry. With selection 15
  // and index 4 the top entry is 10, so row 12 lands in slot 1 and its text at y 48 - 4 = 44.
  const int32_t slot = std::clamp(row - 1 - (wndListGetSelection(d->list) - 1 - wndListGetIndex(d->list)), 0,
                                  kMenuPlanVisibleRows - 1);
  // A plan without a linked item takes a fixed icon and the name from its own record.
  const int32_t icon = e.item != nullptr ? dbGetItemCategoryIcon(dbItemGetCategory(e.item)) : 186;
  const char* name = e.item != nullptr ? dbItemGetName(e.item) : dbRecordText(e.plan, 0);
  wndSprintf(line, "#FontPos[%d,%d]#Icon[%u]#FontColor[%u]", 4, static_cast<int32_t>(d->rowOffsets[slot] - 4.0f),
             static_cast<unsigned>(icon), 7u);
  uiAppendRaw(markup, kWndMarkupSize, line);
  uiAppendText(markup, kWndMarkupSize, name != nullptr && name[0] != '\0' ? name : " ");
}

void mpDraw(WndObject* win, const MenuPlanListData* d) {
  WndRect r{};
  if (!wndGetRect(win, &r)) return;
  const float a = wndGetAlpha(win);
  if (d->entryCount > 0) {
    const int32_t cursorRow = std::clamp(wndListGetIndex(win), 0, kMenuPlanVisibleRows - 1);
    const float w = r.x1 - r.x0;
    // When the entries exceed the visible rows, the bar is 10 pixels narrower.
    const float width = d->entryCount > d->visibleRows ? w - 10.0f : w;
    uiDrawBar3Std(r.x0, r.y0 + 16.0f + d->rowOffsets[cursorRow], 0.0f, a, width);
  }
  // The same top entry as mpComposeRow uses; the two must agree or the marks would stand beside
  // the wrong names.
  const int32_t top = std::max(wndListGetSelection(win) - 1 - wndListGetIndex(win), 0);
  for (int32_t slot = 0; slot < kMenuPlanVisibleRows && top + slot < d->entryCount; ++slot) {
    const MenuPlanEntry& e = d->entries[top + slot];
    // Read through the pointer at each draw, so a changed state byte shows without collecting the
    // list again.
    const bool done = e.state != nullptr && (*e.state & 0x2) != 0;
    const int32_t mark = menuPlanIsSwitchable(e.plan) ? (done ? 514 : 515) : 516;
    uiDrawSpriteA(mark, r.x0 + 316.0f, r.y0 + 16.0f + d->rowOffsets[slot], 0.0f, a);
  }
}

WndObject* mpCreateList() {
  auto* d = static_cast<MenuPlanListData*>(uiAllocData(sizeof(MenuPlanListData), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->entryCount = menuPlanListCollect(d->entries, kMenuPlanEntries);
  QV_LOG_INFO("plans: %d listed", d->entryCount);
  d->visibleRows = kMenuPlanVisibleRows;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "---";
  desc.style = 26;
  desc.frameType = 6;
  desc.x = 286.0f;
  desc.y = 70.0f;
  desc.w = 406.0f;
  desc.h = kMenuPlanVisibleRows * kMpRowHeight + 40.0f;
  desc.proc = menuPlanListProc;
  desc.transProc = wndDefTransition;
  WndObject* list = wndCreate(&desc);
  if (list == nullptr) {
    uiFreeData(d);
    return nullptr;
  }
  d->list = list;
  wndSetUserData(list, d);
  wndSetNoCursorPos(list);
  wndShowCursor(list);
  wndSetTextColour(list, 7);
  wndSetFont(list, 0, 18, 22);
  wndSetTextSpacing(list, 0.0f, 7.0f);
  wndSetEdging(list, true);
  wndSetMouseHeight(list, kMpRowHeight);
  wndSetMouseOffsetY(list, 8.0f);
  // The description is reused, so the header keeps the list's position, width and transition and
  // differs only in the fields set here.
  desc.name = "---";
  desc.style = 0;
  desc.frameType = 4;
  desc.h = 40.0f;
  desc.proc = mpHeaderProc;
  d->header = wndCreate(&desc);
  if (d->header != nullptr) {
    wndSetTextColour(d->header, 13);
    wndSetFont(d->header, 0, 18, 22);
    wndSetNoCursorPos(d->header);
    wndHideCursor(d->header);
    wndSetText(d->header, "", 0.0f, 0.0f, nullptr);
  }
  for (int32_t i = 0; i < kMenuPlanVisibleRows; ++i) d->rowOffsets[i] = 16.0f + kMpRowHeight * static_cast<float>(i);
  d->rowCount = kMenuPlanVisibleRows;
  wndListSetVisibleRows(list, kMenuPlanVisibleRows);
  wndListSetRowTable(list, d->rowOffsets, kMenuPlanVisibleRows);
  wndSetText(list, "", 0.0f, 0.0f, nullptr);
  // Each line carries its entry as user pointer; both stay put because the arrays are part of the
  // block.
  for (int32_t i = 0; i < d->entryCount; ++i) wndAddLine(list, &d->lines[i], 0.0f, 0.0f, "", 7, &d->entries[i]);
  wndListSetIndex(list, 0);
  return list;
}

// Does nothing while the mode is unchanged, so the guide is not cleared and refilled every frame.
// Mode 0, for a switchable plan, shows one more help entry than mode 1.
void mpGuide(MenuPlanData* d, int32_t mode) {
  if (mode == d->guideMode) return;
  d->guideMode = mode;
  ifKeyAssignClear(d->frames.keyGuide);
  if (mode == 0) ifKeyAssignSetHelp(d->frames.keyGuide, 83);
  ifKeyAssignSetHelp(d->frames.keyGuide, 5);
}

// One step per input message; answers 1 once the list is closed, which makes the window procedure
// finish the screen.
int32_t mpStep(MenuPlanData* d) {
  switch (d->state) {
    case 0:
      uiMenuFrameSetTitle(d->frames.frame, 8, false);
      uiMenuFrameSetMode(d->frames.frame, 1, false);
      d->list = mpCreateList();
      d->state = 1;
      break;
    case 1: {
      const MenuPlanEntry* e = mpCurrent(mpListData(d->list));
      const bool switchable = e != nullptr && e->plan != nullptr && e->id > 0 && menuPlanIsSwitchable(e->plan);
      const PadState* pad = padGet(0);
      // Cancel is tested first and leaves the step, so a decide pressed in the same frame toggles
      // nothing. The list closes on the next step.
      if (padGetTrigger(pad, padCancelMask) != 0) {
        wndPlaySystemSound(2);
        d->state = 2;
        break;
      }
      // Acts on the entry that was under the cursor before this frame's movement, which is applied
      // further down.
      if (switchable && (padGetTrigger(pad, padDecideMask) != 0 || uiMouseClickedCursorRow(d->list))) {
        mmSePlayUnique(1, 11);
        dbSetPlanDone(e->id, dbIsPlanDone(e->id) ? 0 : 1);
        QV_LOG_INFO("plans: plan %d %s", e->id, dbIsPlanDone(e->id) ? "done" : "withdrawn");
      }
      wndInput(d->list, wndGetDefaultInput());
      mpGuide(d, switchable ? 0 : 1);
      // Fetched again because the input may have moved the cursor; the explanation then belongs to
      // the new row.
      e = mpCurrent(mpListData(d->list));
      const char* text = e != nullptr && e->item != nullptr ? dbItemGetText(e->item) : " ";
      uiUnderExpSetSubject(d->frames.underExp, text != nullptr ? text : " ", nullptr);
      break;
    }
    default:
      d->list = wndClose(d->list);
      return 1;
  }
  return 0;
}

}  // namespace

uint16_t menuPlanSortKey(const stPlan* plan) {
  const uint16_t key = dbU16(plan, kMpSortKey);
  return key != 0 ? key : dbPlanGetId(plan);
}

bool menuPlanIsSwitchable(const stPlan* plan) { return plan != nullptr && dbU8(plan, kMpSwitchable) != 0; }

// The capacity cuts the list in id order, before sorting, so a small one keeps the lowest ids
// rather than the lowest keys. The exchange loops then sort upwards: keys 3, 1, 2 become 1, 3, 2
// after the second outer pass and 1, 2, 3 after the third.
int32_t menuPlanListCollect(MenuPlanEntry* out, int32_t capacity) {
  if (out == nullptr) return 0;
  capacity = std::min(capacity, kMenuPlanEntries);
  int32_t n = 0;
  for (int32_t id = 1; id < dbimg::kPlanCount && n < capacity; ++id) {
    if (!dbIsPlanOpen(id)) continue;
    const stPlan* plan = dbSearchPlan(id);
    if (plan == nullptr || dbU8(plan, kMpHidden) == 1) continue;
    const int32_t item = dbU16(plan, kMpItem);
    out[n++] = MenuPlanEntry{id, plan, item != 0 ? dbSearchItem(item) : nullptr, dbGetPlanStateByte(id)};
  }
  // The game's own exchange order, kept so equal keys come out as they always have.
  for (int32_t j = 0; j < n; ++j)
    for (int32_t k = 0; k < n; ++k)
      if (menuPlanSortKey(out[j].plan) <= menuPlanSortKey(out[k].plan)) std::swap(out[j], out[k]);
  return n;
}

WndObject* menuPlanOpen(WndObject* mainWindow, const MenuFrameSet& frames) {
  auto* d = static_cast<MenuPlanData*>(mlMemory::AllocInterfaceHigh(sizeof(MenuPlanData), "Resource"));
  if (d == nullptr) return nullptr;
  std::memset(static_cast<void*>(d), 0, sizeof(*d));
  d->guideMode = -1;
  d->mainWindow = mainWindow;
  d->frames = frames;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "MenuStatusMainWindow";
  desc.frameType = 0;
  desc.w = wndScaleScreenW(1.0f);
  desc.h = wndScaleScreenH(1.0f);
  desc.proc = menuPlanWindowProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  if (win == nullptr) {
    // This block comes from mlMemory and must go back there; the list's block uses the uiAllocData
    // and uiFreeData pair instead.
    mlMemory::FreeInterface(d);
    return nullptr;
  }
  d->screen = win;
  wndSetUserData(win, d);
  wndSetPlainText(win);
  return win;
}

// Must be polled every frame while the screen runs, since the input passed here is what drives it.
bool menuPlanIsOpen(WndObject* screen) {
  if (screen == nullptr) return false;
  wndInput(screen, wndGetDefaultInput());
  return mpData(screen) != nullptr && !wndIsFinished(screen);
}

WndObject* menuPlanClose(WndObject* screen) {
  if (screen != nullptr) wndClose(screen);
  return nullptr;
}

WndObject* menuPlanGetList(const WndObject* screen) {
  const MenuPlanData* d = mpData(screen);
  return d != nullptr ? d->list : nullptr;
}

int32_t menuPlanListGetCurrent(const WndObject* list) {
  const MenuPlanEntry* e = mpCurrent(mpListData(list));
  return e != nullptr ? e->id : 0;
}

int32_t menuPlanListCount(const WndObject* list) {
  const MenuPlanListData* d = mpListData(list);
  return d != nullptr ? d->entryCount : 0;
}

int32_t menuPlanWindowProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  MenuPlanData* d = mpData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgInput:
      if (mpStep(d) != 0) wndSetFinished(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      wndClose(d->list);
      // Detached before the block is freed, so that if both closing messages arrive the second
      // finds null and leaves at the top.
      wndSetUserData(win, nullptr);
      mlMemory::FreeInterface(d);
      break;
    default:
      break;
  }
  return 0;
}

int32_t menuPlanListProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  MenuPlanListData* d = mpListData(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgComposeText:
      if (b != 0) mpComposeRow(d, wndComposeRow(), reinterpret_cast<char*>(b));
      break;
    case kWndMsgLayoutBegin:
      wndSetItemCount(win, d->entryCount);
      break;
    case kWndMsgDrawAfterBack:
      mpDraw(win, d);
      break;
    case kWndMsgTick:
      // The markup holds positions that depend on the scroll, so the window is invalidated on
      // every tick.
      wndInvalidate(win);
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      wndClose(d->header);
      // The lines are stored in the block, so they leave the window before it is freed.
      wndClearLines(win);
      wndSetUserData(win, nullptr);
      uiFreeData(d);
      break;
    default:
      break;
  }
  return 0;
}
