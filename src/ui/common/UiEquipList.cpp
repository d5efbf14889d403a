/*
 * Lists a character's equipped items in a window with a separate title window, both sharing one
 * block, and slides an explanation panel in and out. The list's tick works out which page the
 * character's state calls for, rebuilds the rows when that changed and sets the row table; text
 * and draw messages then read those rows. Queries turn the selected row number into a slot through
 * a fixed table and ask the character for the item. The list's unlink detaches the title before it
 * releases the block. The panel works on a record of the caller's, whose flags tell the window's
 * tick which way to move.
 */
#include "ui/common/UiEquipList.h"

#include <algorithm>
#include <cstdio>

#include "base/Log.h"
#include "database/paths/DbLookups.h"
#include "database/state/DbChara.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "runtime/speed/FrameRateSource.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiText.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndList.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

constexpr const char* kEquipListWindowName = "EquipListWindow";
constexpr int32_t kListFrameType = 6;
constexpr int32_t kTitleFrameType = 4;
constexpr int32_t kEquipListTextColour = 7;
constexpr int32_t kTitleColour = 13;
// While this flag is clear, a character that can transform gets neither the transformed page nor
// the transformation row.
constexpr int32_t kTransformFlag = 24;  // system flag
constexpr int32_t kTransformRowText = 135;  // menu texts
constexpr int32_t kTransformHelpText = 136;
constexpr int32_t kTitleText = 57;  // page 0; 58 on page 1
constexpr int32_t kTransformIcon = 193;
constexpr int32_t kTransformMark = 512;  // UI sprite
constexpr float kRowHeight = 32.0f;
constexpr int32_t kPageRows = 6;

// What a query reports for a row: kind is a kEquipRow value, slot the index for
// dbCharaGetEquipItem, or -1 for a row without a slot. The tab and value are passed out to the
// caller untouched.
struct RowSpec {
  int32_t kind, slot, tab, value;
};
// Must stay in the order buildRows adds its rows, since queries go by row number and not by the
// kind stored in the built row.
constexpr RowSpec kPage0[kPageRows] = {{1, 0, 1, 1}, {1, 1, 2, 0}, {1, 2, 3, 0},
                                       {1, 3, 4, 2}, {1, 4, 5, 3}, {2, -1, -1, 0}};

// Page 1 is regular enough to compute: row 0 gives slot 5 and row 5 gives slot 10, as in
// buildRows. The row is not clamped on that page, so callers keep it within 0 to 5.
RowSpec rowSpec(int32_t page, int32_t row) {
  if (page == 1) return {kEquipRowSlot, row + 5, 6, 4};
  return kPage0[std::clamp(row, 0, kPageRows - 1)];
}

// A window whose user data was set to null gives no block, and its procedure then ignores whatever
// message arrives.
EquipListResource* blockOf(const WndObject* win) { return static_cast<EquipListResource*>(uiCommonData(win)); }

bool transformRowShown(const EquipListResource* r) {
  return uiEquipListShowsTransformRow(r->character, r->page, r->options);
}

// Works from the character's state and not from the built rows, because creation needs the height
// before any row exists. Page 1 has six slots; page 0 has five and perhaps the transformation row.
int32_t rowCountOf(const EquipListResource* r) { return r->page == 1 || transformRowShown(r) ? 6 : 5; }

// Both heights leave 40 beyond the 32-pixel rows: 232 - 6 * 32 and 200 - 5 * 32.
float listHeight(const EquipListResource* r) { return rowCountOf(r) == 6 ? 232.0f : 200.0f; }

void buildRows(EquipListResource* r) {
  // The lines are members of the rows, so the list must let go of them before the rows are
  // overwritten.
  wndClearLines(r->list);
  for (EquipListRow& row : r->rows) row = EquipListRow{};
  r->rowCount = 0;
  // The line's own text stays empty because uiEquipListComposeRow supplies the name when the text
  // is composed. At most six rows are added, within kEquipListMaxRows.
  auto add = [&](int32_t kind, const stItem* item) {
    EquipListRow& row = r->rows[r->rowCount++];
    row.kind = kind;
    row.item = item;
    wndAddLine(r->list, &row.line, 0.0f, 0.0f, "", kEquipListTextColour, &row);
  };
  if (r->page == 0) {
    // An empty slot still takes a row; skipping it would shift the later rows away from their
    // entries in kPage0.
    for (int32_t slot = 0; slot < 5; ++slot) add(kEquipRowSlot, dbCharaGetEquipItem(r->character, slot));
    if (transformRowShown(r)) add(kEquipRowTransform, nullptr);
  } else {
    for (int32_t slot = 5; slot <= 10; ++slot) add(kEquipRowSlot, dbCharaGetEquipItem(r->character, slot));
  }
}

// Runs at each tick but rebuilds only on a page change. The rows keep the item pointers of the
// last build; uiEquipListWindowSetChara is the way to renew them on the same page.
void refreshPage(EquipListResource* r) {
  const int32_t page = uiEquipListPageOf(r->character);
  if (page == r->page) return;
  r->page = page;
  buildRows(r);
}

// Row tops run 16, 48, 80 and so on. The array lies in the block, so the block has to live as long
// as the list uses the table.
void setRowTable(EquipListResource* r) {
  r->rowOffsetCount = r->rowCount;
  for (int32_t i = 0; i < r->rowCount; ++i) r->rowOffsets[i] = 16.0f + kRowHeight * static_cast<float>(i);
  wndListSetRowTable(r->list, r->rowOffsets, r->rowOffsetCount);
}

void drawList(WndObject* win, const EquipListResource* r) {
  float x = 0, y = 0, w = 0, h = 0;
  wndGetPos(win, &x, &y);
  wndGetSize(win, &w, &h);
  // The height is taken anew at each draw, so the window follows a change of page without a
  // separate resize; the width stays as it was.
  h = listHeight(r);
  wndSetSize(win, w, h);
  const float a = wndGetAlpha(win);
  if (wndListIsActive(win) && r->rowOffsetCount > 0) {
    // An index past the table, such as 5 when five rows are left, falls back to the last row.
    const int32_t index = std::clamp(wndListGetIndex(win), 0, r->rowOffsetCount - 1);
    // For row 0 this is y + 16 + 16 = y + 32, the same height as its icon below.
    uiDrawBar3Std(x + 32.0f, y + 16.0f + r->rowOffsets[index], 0.0f, a, w - 35.0f);
  }
  const float rows = static_cast<float>(r->rowCount);
  uiDrawFrame9(x, y + 24.0f, 0.0f, a, 34.0f, kRowHeight * rows + 16.0f);
  // One strip more than there are rows, so the last row gets a lower edge too: six rows take seven
  // strips.
  for (int32_t i = 0; i <= r->rowCount; ++i) uiDrawStrip8(x + 1.0f, y + 32.0f + kRowHeight * i, 0.0f, a, 33.0f);
  for (int32_t i = 0; i < r->rowCount; ++i) {
    const EquipListRow& row = r->rows[i];
    // The transformation row carries a null item, so its icon is chosen before any item lookup.
    const int32_t icon = row.kind == kEquipRowTransform ? kTransformIcon
                                                          : dbGetItemCategoryIcon(dbItemGetCategory(row.item));
    uiDrawIcon(icon, x + 1.0f, y + 32.0f + kRowHeight * i, 0.0f, a, 1.0f);
  }
  // h is the height from listHeight: with six rows the mark sits at y + 200, 8 below the top of
  // the last row at y + 192.
  if (transformRowShown(r)) uiDrawSpriteA(kTransformMark, x + w - 32.0f, y + h - 32.0f, 0.0f, a);
}

// Attaches no user data. Callers do that afterwards, and a message arriving before then finds no
// block and is ignored.
WndObject* createWindow(const char* name, uint32_t style, int32_t frameType, float x, float y, float w, float h,
                        WndProc proc) {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = name;
  desc.style = style;
  desc.frameType = frameType;
  desc.x = x;
  desc.y = y;
  desc.w = w;
  desc.h = h;
  desc.proc = proc;
  desc.transProc = wndTransNone;
  return wndCreate(&desc);
}

}  // namespace

// Needs the flag, the ability and the transformed state together; a null character is caught first
// and gets page 0.
int32_t uiEquipListPageOf(const stChara* c) {
  return c != nullptr && dbGetSystemFlag(kTransformFlag) != 0 && dbCharaCanTransform(c) && dbCharaIsTransformed(c)
             ? 1
             : 0;
}

// Asks whether the character can transform, not whether it is transformed: the page argument
// already rules the row out on the transformed page.
bool uiEquipListShowsTransformRow(const stChara* c, int32_t page, uint32_t options) {
  return page == 0 && (options & kEquipListTransformRow) != 0 && c != nullptr && dbCharaCanTransform(c) &&
         dbGetSystemFlag(kTransformFlag) != 0;
}

WndObject* uiEquipListWindowCreate(const stChara* character, const void* owner, float x, float y, float width,
                                   float, uint32_t options, WndListState* listState) {
  auto* r = static_cast<EquipListResource*>(uiAllocData(sizeof(EquipListResource), "Resource"));
  if (r == nullptr) {
    QV_LOG_WARN("equipment list: no room for its block");
    return nullptr;
  }
  r->character = character;
  r->owner = owner;
  r->options = options;
  // Set before the windows are made, since listHeight reads the character, page and options from
  // the block.
  r->page = uiEquipListPageOf(character);
  r->list = createWindow(kEquipListWindowName, kWndStyleList | kWndStyleCursorSprite, kListFrameType, x, y, width,
                         listHeight(r), uiEquipListProc);
  // The title stays null when either window fails, so the one test below covers both.
  r->title = r->list != nullptr ? createWindow(kEquipListWindowName, 0, kTitleFrameType, x, y, 0.0f, 0.0f, uiEquipListTitleProc)
                                : nullptr;
  if (r->title == nullptr) {
    QV_LOG_WARN("equipment list: a window cannot be made (window pool full)");
    wndDestroy(r->list);  // holds no block yet
    uiFreeData(r);
    return nullptr;
  }
  WndObject* list = r->list;
  // Attached once both windows exist, which is what lets the failure path above free the block
  // itself.
  wndSetUserData(list, r);
  wndSetNoCursorPos(list);
  wndShowCursor(list);
  wndSetTextColour(list, kEquipListTextColour);
  wndSetFont(list, 0, 18, 22);
  wndSetEdging(list, true);
  wndSetMouseHeight(list, 32.0f);
  wndSetMouseOffsetY(list, 8.0f);
  WndObject* title = r->title;
  wndSetUserData(title, r);
  wndSetNoCursorPos(title);
  wndHideCursor(title);
  wndSetTextColour(title, kTitleColour);
  wndSetFont(title, 0, 18, 22);
  // The order matters: the table takes its length from the built rows, and the saved cursor is
  // applied to a list that already has them.
  buildRows(r);
  setRowTable(r);
  if (listState != nullptr) {
    wndListSetState(list, listState);
    r->listState = listState;
  }
  return list;
}

// The title and block are not touched here; uiEquipListProc lets go of both when the list is
// unlinked.
WndObject* uiEquipListWindowClose(WndObject* list) { return uiCommonClose(list); }

// Rebuilds even when the page stays the same, because the new character's items differ. The page
// is set first, as buildRows picks the slots by it.
void uiEquipListWindowSetChara(WndObject* list, const stChara* character, const void* owner) {
  EquipListResource* r = blockOf(list);
  if (r == nullptr) return;
  r->character = character;
  r->owner = owner;
  r->page = uiEquipListPageOf(character);
  buildRows(r);
  setRowTable(r);
  wndInvalidate(list);
}

// Compares the index before and after, so input that leaves the cursor on its row gives false.
bool uiEquipListWindowInput(WndObject* list) {
  if (blockOf(list) == nullptr) return false;
  const int32_t before = wndListGetIndex(list);
  wndInput(list, nullptr);
  return wndListGetIndex(list) != before;
}

const stItem* uiEquipListWindowGetItem(WndObject* list, int32_t* rowKind, int32_t* slotKind, int32_t* tab,
                                       int32_t* rowValue, WndListState* state) {
  const EquipListResource* r = blockOf(list);
  // Without a block the outputs still get defined values: kind 0, slot -1, tab 1 and value 0.
  RowSpec spec{0, -1, 1, 0};
  // Selection counts from 1 and rowSpec from 0: selection 3 on page 0 becomes row 2, which is slot
  // 2 and tab 3. No selection is clamped to the first row.
  if (r != nullptr) spec = rowSpec(r->page, std::clamp(wndListGetSelection(list) - 1, 0, kPageRows - 1));
  if (rowKind != nullptr) *rowKind = spec.kind;
  if (slotKind != nullptr) *slotKind = spec.slot;
  if (tab != nullptr) *tab = spec.tab;
  if (rowValue != nullptr) *rowValue = spec.value;
  if (r == nullptr) return nullptr;
  // Comes before the slot test so that the transformation row reports its position too.
  if (state != nullptr) wndListGetState(list, state);
  if (spec.slot < 0 || r->character == nullptr) return nullptr;
  return dbCharaGetEquipItem(r->character, spec.slot);
}

void uiEquipListWindowSetIndex(WndObject* list, int32_t n) { wndListSetIndex(list, n); }

// Either window will do, as the title carries the same block.
WndObject* uiEquipListWindowGetList(const WndObject* win) {
  const EquipListResource* r = blockOf(win);
  return r != nullptr ? r->list : nullptr;
}

void uiEquipListWindowUpdateExp(WndObject* list, WndObject* bar) {
  const EquipListResource* r = blockOf(list);
  if (r == nullptr || r->character == nullptr) return;
  int32_t kind = 0, slot = -1;
  uiEquipListWindowGetItem(list, &kind, &slot, nullptr, nullptr, nullptr);
  // This row's slot is -1, so it must return before the slot is used to fetch an equipment id.
  if (kind == kEquipRowTransform) {
    uiUnderExpSetSubject(bar, dbGetStrMenu(kTransformHelpText), nullptr);
    return;
  }
  const uint32_t id = dbCharaGetEquipId(r->character, slot);
  // The id is unsigned but the search takes a signed one, so 0 and values above the signed range
  // skip the search and leave the bar without an item.
  const stItem* item = id != 0 && id <= 0x7FFFFFFFu ? dbSearchItem(static_cast<int32_t>(id)) : nullptr;
  uiUnderExpSetSubject(bar, "", item);
}

const EquipListResource* uiEquipListWindowGetResource(const WndObject* list) { return blockOf(list); }

void uiEquipListComposeRow(const EquipListResource* r, int32_t n, char* buf, size_t size) {
  if (r == nullptr || n <= 0 || buf == nullptr) return;
  const char* text = " ";
  if (n <= r->rowCount) {
    const EquipListRow& row = r->rows[n - 1];
    if (row.kind == kEquipRowSlot) {
      text = dbItemGetName(row.item);
    } else if (row.kind == kEquipRowTransform) {
      text = dbGetStrMenu(kTransformRowText);
    }
  }
  char pos[48];
  // Row 1 lands at y 12 and row 2 at 44, in step with the 32-pixel rows. A row beyond the built
  // ones gets this position and a single space.
  std::snprintf(pos, sizeof pos, "#FontPos[%d,%d]", 26, 32 * n - 20);
  uiAppendRaw(buf, size, pos);
  uiAppendText(buf, size, text != nullptr ? text : "");
}

int32_t uiEquipListProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  EquipListResource* r = blockOf(win);
  if (r == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      refreshPage(r);
      // Repeated after a possible rebuild so that the table's length follows the row count, for
      // example down from 6 to 5 on leaving page 1.
      setRowTable(r);
      wndInvalidate(win);
      break;
    case kWndMsgComposeText:
      // b is the address of the text buffer, taken to hold kWndMarkupSize bytes.
      if (b != 0 && wndComposeRow() > 0) uiEquipListComposeRow(r, wndComposeRow(), reinterpret_cast<char*>(b), kWndMarkupSize);
      break;
    case kWndMsgDrawAfterBack:
      drawList(win, r);
      break;
    case kWndMsgUnlinked:
      // The title goes with the list, and lets go of the block first.
      if (WndObject* title = r->title) {
        r->title = nullptr;
        wndSetUserData(title, nullptr);
        wndClose(title);
      }
      // Last, because the title pointer above is read from the block that this releases.
      uiCommonRelease(win);
      break;
    default:
      break;
  }
  return 0;
}

int32_t uiEquipListTitleProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  EquipListResource* r = blockOf(win);
  if (r == nullptr) return 0;
  switch (msg) {
    case kWndMsgComposeText:
      if (b != 0) {
        char* buf = reinterpret_cast<char*>(b);
        uiAppendRaw(buf, kWndMarkupSize, "#FontPos[16,1]");
        uiAppendText(buf, kWndMarkupSize, dbGetStrMenu(kTitleText + (r->page == 1 ? 1 : 0)));
      }
      break;
    case kWndMsgTick:
      // The list's tick may have changed the page, and the title text depends on it.
      wndInvalidate(win);
      break;
    // Whichever message comes first detaches the window; the other then finds no block and returns
    // at the top.
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Closed on its own (close-all): the list must not close it again.
      r->title = nullptr;
      wndSetUserData(win, nullptr);
      break;
    default:
      break;
  }
  return 0;
}

// The explanation panel ---------------------------------------------------------------------------------

namespace {

constexpr float kPanelShownY = 598.0f;
// Counted in the units of uiFrameStep, which slide adds to the time.
constexpr float kPanelDuration = 12.0f;

// Serves as the creation height and as the target of hiding, so a panel is removed where a new one
// starts.
float hiddenY() { return wndScaleScreenW(1.0f) + 10.0f; }

// A text set before uiExplanationShow has made the window is dropped, not remembered.
void setPanelText(ExplanationPanel* panel, const char* text) {
  if (panel == nullptr || panel->window == nullptr) return;
  wndSetText(panel->window, text != nullptr ? text : "", 94.0f, 0.0f, nullptr);
  wndInvalidate(panel->window);
}

// One step of the slide towards target; true when it has arrived.
bool slide(ExplanationPanel* panel, float target) {
  TweenCurve& t = panel->tween;
  // The first call only arms the curve, from wherever the window stands, so a panel turned round
  // halfway does not jump. The target is read here alone; later calls go on with the stored end.
  if ((panel->flags & kExplanationSliding) == 0) {
    float x = 0.0f, y = 0.0f;
    wndGetPos(panel->window, &x, &y);
    t = TweenCurve{};
    t.type = kTweenEaseOut;
    t.start = y;
    t.end = target;
    t.duration = kPanelDuration;
    panel->flags |= kExplanationSliding;
    return false;
  }
  // Both comparisons fail for a NaN, which is then left alone; the duration test below fails for
  // it too, and the slide ends.
  if (t.time >= -10000.0f && t.time <= 10000.0f) t.time += uiFrameStep();
  float x = 0.0f, y = 0.0f;
  wndGetPos(panel->window, &x, &y);
  // Placed before the arrival test so that the final step moves the window as well.
  wndSetPos(panel->window, x, tweenGetValue(t), false);
  if (t.time < t.duration) return false;
  panel->flags &= ~kExplanationSliding;
  return true;
}

// Clearing the flag makes the next slide arm itself again. Without it, hiding during a show would
// run on to the old target.
void resetTween(ExplanationPanel* panel) {
  panel->tween = TweenCurve{};
  panel->flags &= ~kExplanationSliding;
}

}  // namespace

// Only requests the movement, which the window's tick carries out. A window that already exists is
// reused and slides from its present position.
bool uiExplanationShow(ExplanationPanel* panel) {
  if (panel == nullptr) return false;
  if (panel->window == nullptr) {
    WndObject* win = createWindow("uiExplanationWindow", 0, 4, -6.0f, hiddenY(), 1292.0f, 130.0f, uiExplanationProc);
    if (win == nullptr) {
      QV_LOG_WARN("explanation panel: the window cannot be made");
      return false;
    }
    panel->window = win;
    // The window keeps the record's address, so the record must not move or go away while the
    // window lives.
    wndSetUserData(win, panel);
  }
  // Showing and hiding exclude each other; the tick tests showing first, so a leftover bit would
  // block the hide.
  panel->flags = (panel->flags | kExplanationShowing) & ~kExplanationHiding;
  resetTween(panel);
  return true;
}

// The window stays until its tick has finished the slide and calls uiExplanationDestroy.
void uiExplanationHide(ExplanationPanel* panel) {
  if (panel == nullptr) return;
  panel->flags = (panel->flags | kExplanationHiding) & ~kExplanationShowing;
  resetTween(panel);
}

void uiExplanationDestroy(ExplanationPanel* panel) {
  if (panel == nullptr) return;
  // Record and window let go of each other before the destroy, so the window's procedure can no
  // longer reach the record.
  if (WndObject* win = panel->window) {
    panel->window = nullptr;
    wndSetUserData(win, nullptr);
    wndDestroy(win);
  }
  *panel = ExplanationPanel{};
}

void uiExplanationSetText(ExplanationPanel* panel, const char* text) { setPanelText(panel, text); }

void uiExplanationSetItem(ExplanationPanel* panel, const stItem* item) {
  setPanelText(panel, item != nullptr ? dbItemGetText(item) : nullptr);
}

void uiExplanationSetSkill(ExplanationPanel* panel, const stSkill* skill) {
  setPanelText(panel, skill != nullptr ? dbSkillGetText(skill) : nullptr);
}

int32_t uiExplanationProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  auto* panel = static_cast<ExplanationPanel*>(uiCommonData(win));
  if (panel == nullptr) return 0;
  switch (msg) {
    case kWndMsgTick:
      if ((panel->flags & kExplanationShowing) != 0) {
        if (slide(panel, kPanelShownY)) panel->flags &= ~kExplanationShowing;
      } else if ((panel->flags & kExplanationHiding) != 0) {
        // The window is destroyed inside its own tick here, so nothing after this may use it.
        if (slide(panel, hiddenY())) uiExplanationDestroy(panel);
      }
      break;
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      // Closed by someone else: the caller's record must not keep the window.
      panel->window = nullptr;
      panel->flags = 0;
      wndSetUserData(win, nullptr);
      break;
    default:
      break;
  }
  return 0;
}
