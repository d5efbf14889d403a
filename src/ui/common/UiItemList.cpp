// The item list window: an invisible anchor that owns the block and, from its first tick, the
// background, empty message, list, tab row and explanation bar; per-frame input with tab switching;
// the queries owners read the current item through.

#include <algorithm>

#include "database/state/DbInventory.h"
#include "database/state/DbProgress.h"
#include "database/state/DbRecordRules.h"
#include "database/tables/DbTables.h"
#include "runtime/pad/Pad.h"
#include "ui/common/UiCategoryIconSelect.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiItemList.h"
#include "ui/common/UiNamePlate.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/UiMouse.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"
#include "ui/text/WndText.h"

namespace {

constexpr uint32_t kBackgroundStyle = kWndStyleScrollBar;
constexpr uint32_t kItemListListStyle = kWndStyleList | kWndStyleCursorSprite;
constexpr int32_t kItemListBackgroundFrame = 6;
constexpr int32_t kChildFrame = 4;
constexpr int32_t kItemListHeaderColour = 13;
constexpr int32_t kItemListTextColour = 7;
constexpr int32_t kItemListFontSlot = 0;
constexpr int32_t kCellW = 18;
constexpr int32_t kCellH = 22;
constexpr int32_t kItemListRowHeight = 30;
constexpr float kMouseRowOffset = -4.0f;
constexpr int32_t kItemListEmptyText = 158;
constexpr float kExpX = 480.0f;
constexpr float kExpY = 488.0f;
constexpr uint32_t kExpFlags = 2;
constexpr uint32_t kExpFlagsAlt = 14;
constexpr uint32_t kNextTab = 0x200;
constexpr uint32_t kPreviousTab = 0x100;
constexpr uint32_t kPageButton = 0x8000;
constexpr uint32_t kLeftArrowClick = 0x80;
constexpr uint32_t kRightArrowClick = 0x20;
constexpr int32_t kTabSound = 4;
constexpr int32_t kDefaultSortKey = 12;
constexpr uint32_t kNoBlockFlags = 2;

// The anchor and its children carry the same block; a child that has been detached gives null.
ItemListResource* itemListDataOf(const WndObject* win) { return static_cast<ItemListResource*>(uiCommonData(win)); }

// These kinds open at once, while makeChild gives the others a stretch from the top edge.
bool instantKind(int32_t kind) { return kind == kItemListEquip || kind == kItemListEquipShop; }
// Decides both whether makeTabRow adds icons and whether input switches tabs, so the two agree.
// Other kinds can still have a tab row, but without icons.
bool hasTabInput(int32_t kind) {
  return kind == kItemListItemsMenu || kind == kItemListShopBuy || kind == kItemListShopSell;
}
bool usesShopStock(int32_t kind) { return kind == kItemListShopBuy || kind == kItemListEquipShop; }
// A list without tabs uses category 0.
int32_t currentCategory(const ItemListResource& d) { return d.tabCount > 0 ? d.tabs[d.currentTab] : 0; }
// Lookups that miss return the record of id 0, so a null test alone would not catch an empty
// result.
bool isValid(const stItem* item) { return item != nullptr && dbItemGetId(item) != 0; }

// The item under the cursor, or the owner's n-th item while no row is selected. Only the owner's
// reads clear the tab-changed bit; the list's own (bar, marks) leave it for the owner to see.
const stItem* itemAt(const ItemListResource& d, bool* fromRow) {
  // Selection counts from 1, and 0 means none. It is held to the row count because the list can
  // briefly point past a shortened table: selection 8 with five rows reads rows[4].
  const int32_t selection = d.list != nullptr ? std::min(wndListGetSelection(d.list), d.rowCount) : 0;
  if (fromRow != nullptr) *fromRow = selection > 0;
  const stItem* item = nullptr;
  if (selection > 0) {
    item = d.rows[selection - 1].item;
  } else {
    // This also covers the time before the list is built: the saved state's index lets an owner
    // read an item early. Without a saved state it is the first one.
    const int32_t n = d.listState != nullptr ? wndListStateIndex(d.listState) : 0;
    item = uiItemListNthItem(currentCategory(d), d.listKind, d.slotFilter, nullptr, n, d.chara, d.sortKey,
                             d.displayFlags);
  }
  return item != nullptr ? item : dbGetItem(0);
}

// Shop stock and inventory keep separate marks, so the list kind picks which one goes.
void clearNewMark(const stItem* item, int32_t kind) {
  if (!isValid(item)) return;
  if (usesShopStock(kind)) {
    dbClearShopItemNewMark(dbItemGetId(item));
  } else {
    dbClearItemNewMark(dbItemGetId(item));
  }
}

// A child closed on its own (or by a close-all) lets go of its slot, so the anchor never touches a
// window that is gone.
void forgetChild(ItemListResource* d, const WndObject* child) {
  // Covers the windows from makeChild; the tab row and explanation bar are closed through
  // functions of their own.
  if (d == nullptr) return;
  if (d->list == child) d->list = nullptr;
  if (d->background == child) d->background = nullptr;
  if (d->emptyMessage == child) d->emptyMessage = nullptr;
}

int32_t emptyMessageProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  // Both messages may arrive. After the first the user data is null, and forgetChild returns at
  // once.
  if (msg == kWndMsgClosing || msg == kWndMsgUnlinked) {
    forgetChild(itemListDataOf(win), win);
    wndSetUserData(win, nullptr);
  }
  return 0;
}

// Releases the list's lines while their rows (in the block) still exist; the row procedure closes
// each row's plate as its line goes.
void releaseList(ItemListResource* d) {
  WndObject* list = d->list;
  if (list == nullptr) return;
  // Cleared before anything is closed: if the close sends a message back to itemListListProc, its
  // test against d->list fails and the release does not run twice.
  d->list = nullptr;
  wndClearLines(list);
  d->rowCount = 0;
  wndSetUserData(list, nullptr);
  wndClose(list);
}

int32_t itemListListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  if (msg == kWndMsgClosing || msg == kWndMsgUnlinked) {
    ItemListResource* d = itemListDataOf(win);
    // Also keeps a list that is no longer the block's current one from releasing the current one's
    // rows.
    if (d != nullptr && d->list == win) releaseList(d);
    return 0;
  }
  return uiItemListRowProc(win, msg, a, b);
}

int32_t itemListBackgroundProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  if (msg == kWndMsgClosing || msg == kWndMsgUnlinked) {
    forgetChild(itemListDataOf(win), win);
    wndSetUserData(win, nullptr);
    return 0;
  }
  return uiItemListHeaderProc(win, msg, a, b);
}

WndObject* makeChild(ItemListResource* d, const char* name, uint32_t style, int32_t frame, float x, float y, float w,
                     float h, WndProc proc) {
  return wndCreateBox(name, style, frame, x, y, w, h, proc,
                      instantKind(d->listKind) ? wndTransNone : wndTransStretchYTop, d);
}

// The row is placed by the background's rectangle, so without a background there is none. The
// cursor is set after the icons are added, as it refers to one of them.
void makeTabRow(ItemListResource* d) {
  if (d->background == nullptr) return;
  WndRect r{};
  wndGetRect(d->background, &r);
  d->tabRow = uiCategoryIconSelectCreate(r.x0, r.y0, r.x1 - r.x0, 0);
  if (d->tabRow == nullptr || !hasTabInput(d->listKind)) return;
  for (int32_t i = 0; i < d->tabCount; ++i) uiCategoryIconSelectAdd(d->tabRow, static_cast<uint32_t>(uiItemTabIcon(d->tabs[i])));
  uiCategoryIconSelectSetCursor(d->tabRow, static_cast<uint32_t>(d->currentTab));
}

// Needs the rows in place, because its first subject comes from itemAt.
void makeExpBar(ItemListResource* d) {
  const uint32_t flags = (d->displayFlags & kItemListExpFlags14) != 0 ? kExpFlagsAlt : kExpFlags;
  d->expBar = uiUnderExpCreate("", itemAt(*d, nullptr), flags, d->offsetX + kExpX,
                               d->offsetY + kExpY);
}

void closeExpBar(ItemListResource* d) {
  if (d->expBar != nullptr) d->expBar = uiUnderExpClose(d->expBar);
}

// The message window stays open throughout and is shown or blanked by its text alone, so switching
// between empty and filled creates no windows. keepInStep repeats this at each tick.
void showEmpty(ItemListResource* d, bool empty) {
  if (empty) {
    wndSetNoCursorPos(d->background);
    wndHideCursor(d->list);
    if (d->emptyMessage != nullptr) wndSetText(d->emptyMessage, dbGetStrMenu(kItemListEmptyText), 0.0f, 0.0f, nullptr);
  } else {
    wndClearNoCursorPos(d->background);
    wndShowCursor(d->list);
    if (d->emptyMessage != nullptr) wndSetText(d->emptyMessage, "", 0.0f, 0.0f, nullptr);
  }
}

// Runs once. The background comes first because the message and list take their place from its
// content area; if it cannot be made they use the requested rectangle.
void buildChildren(WndObject* anchor, ItemListResource* d) {
  const float bx = wndGetClientX(anchor) + d->offsetX;
  const float by = wndGetClientY(anchor) + d->offsetY;
  d->background = makeChild(d, "ItemListWindowBG", kBackgroundStyle, kItemListBackgroundFrame, bx, by, d->width, d->height,
                            itemListBackgroundProc);
  float cx = bx, cy = by, cw = d->width, ch = d->height;
  if (d->background != nullptr) {
    wndSetEdging(d->background, false);
    wndSetFont(d->background, kItemListFontSlot, kCellW, kCellH);
    wndSetTextColour(d->background, kItemListHeaderColour);
    wndSetText(d->background, "", 0.0f, 0.0f, nullptr);
    cx = wndGetContentX(d->background);
    cy = wndGetContentY(d->background);
    cw = wndGetClientW(d->background);
    ch = wndGetClientH(d->background);
  }
  d->emptyMessage = makeChild(d, "ItemListWindowNonMessage", 0, kChildFrame, cx, cy, cw, ch, emptyMessageProc);
  if (d->emptyMessage != nullptr) {
    wndSetNoCursorPos(d->emptyMessage);
    wndHideCursor(d->emptyMessage);
    wndSetFont(d->emptyMessage, kItemListFontSlot, kCellW, kCellH);
    wndSetTextColour(d->emptyMessage, kItemListTextColour);
    wndSetText(d->emptyMessage, "", 0.0f, 0.0f, nullptr);
  }
  d->list = makeChild(d, "ItemListWindowList", kItemListListStyle, kChildFrame, cx, cy, cw, ch, itemListListProc);
  if (d->list != nullptr) {
    wndSetMouseOffsetY(d->list, kMouseRowOffset);
    wndSetNoCursorPos(d->list);
    wndShowCursor(d->list);
    // The font's own cell width, a row height of 30.
    float cellW = static_cast<float>(kCellW), cellH = 0.0f;
    wndGetFontSlotCell(kItemListFontSlot, &cellW, &cellH);
    wndSetFontF(d->list, kItemListFontSlot, cellW, static_cast<float>(kItemListRowHeight));
    wndSetTextColour(d->list, kItemListTextColour);
    wndSetText(d->list, "", 0.0f, 0.0f, nullptr);
    uiItemListFirstBuild(currentCategory(*d), d->listKind, d->list, d->rows);
    // Applied after the first build, so the saved cursor meets a list that already has its rows.
    if (d->listState != nullptr) wndListSetState(d->list, d->listState);
    // The background has the scroll bar style and the list has not, so the bar must be linked to
    // the list it stands for.
    if (d->background != nullptr) wndLinkScrollBar(d->background, d->list);
  }
  if ((d->displayFlags & kItemListShowTabs) != 0) makeTabRow(d);
  if (d->list != nullptr) {
    // An empty list gets the message and no explanation bar; keepInStep adds the bar once rows
    // appear.
    if (d->rowCount == 0) {
      showEmpty(d, true);
    } else if ((d->displayFlags & kItemListShowExp) != 0) {
      makeExpBar(d);
    }
  }
  // Set even when a child could not be made, so a failed creation is not tried again at each tick.
  // A ready window can therefore still lack its list.
  d->state |= kItemListBuilt;
}

// Compares the display flags and row count with the parts that exist, then makes or closes the tab
// row and bar to match. Other code changes the state and leaves these parts to the next tick.
void keepInStep(ItemListResource* d) {
  wndInvalidate(d->list);
  wndInvalidate(d->background);
  wndInvalidate(d->emptyMessage);
  if ((d->displayFlags & kItemListShowTabs) == 0) {
    if (d->tabRow != nullptr) d->tabRow = uiCategoryIconSelectClose(d->tabRow);
  } else if (d->tabRow == nullptr) {
    makeTabRow(d);
  }
  if (d->list == nullptr) return;
  showEmpty(d, d->rowCount == 0);
  if ((d->displayFlags & kItemListShowExp) != 0 && d->rowCount > 0) {
    if (d->expBar == nullptr) makeExpBar(d);
  } else {
    closeExpBar(d);
  }
}

// The current tab's rows again, in place; the cursor keeps its row number (the list clamps it).
void rebuildTab(ItemListResource* d) {
  WndObject* list = d->list;
  if (list == nullptr) return;
  // Read before the rows change, since the rebuild may disturb it.
  const int32_t selection = wndListGetSelection(list);
  const int32_t filled = uiItemListBuildRows(currentCategory(*d), d->listKind, list, d->rows);
  // Clears the rows the new tab does not fill: going from 12 rows to 9 empties rows 9, 10 and 11.
  // The old rowCount is the upper bound, so it is updated after the loop.
  for (int32_t i = filled; i < d->rowCount; ++i) {
    ItemListRow& row = d->rows[i];
    if (row.plate != nullptr) {
      WndObject* plate = row.plate;
      // Cleared before the close, so the row never names a plate that is going away.
      row.plate = nullptr;
      uiSimpleNameClose(plate);
    }
    // The list still links to this line, so it must be taken out before the line is overwritten
    // below.
    wndLineUnlink(&row.line);
    row.flags = 0;
    row.item = nullptr;
    row.line = WndTextLine();
  }
  d->rowCount = filled;
  wndInvalidate(list);
  // Turns the selection, which counts from 1, back into an index: selection 4 returns as index 3.
  wndListSetIndex(list, selection - 1);
}

// Brings the bar and the tab cursor in line after a change, so it has to follow rebuildTab. It
// does not create a missing bar; the next tick does that.
void refresh(ItemListResource* d) {
  if (d->expBar != nullptr) {
    if (d->rowCount == 0) {
      closeExpBar(d);
    } else {
      uiUnderExpSetSubject(d->expBar, "", itemAt(*d, nullptr));
    }
  }
  uiCategoryIconSelectSetCursor(d->tabRow, static_cast<uint32_t>(d->currentTab));
}

void switchTab(ItemListResource* d, int32_t tab) {
  wndPlaySystemSound(kTabSound);
  // Set before the rebuild, which takes its category from the current tab. The changed bit stays
  // set until an owner reads an item from a selected row.
  d->currentTab = tab;
  d->state |= kItemListTabChanged;
  rebuildTab(d);
  // The rebuild invalidates the list alone, so the background needs its own redraw.
  wndInvalidate(d->background);
}

void itemListTearDown(WndObject* anchor) {
  ItemListResource* d = itemListDataOf(anchor);
  if (d == nullptr) return;
  // Leaving the window counts as leaving the item. This comes first because itemAt needs the list
  // and rows that the next steps release.
  clearNewMark(itemAt(*d, nullptr), d->listKind);
  uiItemListCloseRowPlates(d->list);
  releaseList(d);
  for (WndObject** child : {&d->background, &d->emptyMessage}) {
    if (WndObject* win = *child) {
      *child = nullptr;
      // With the slot cleared and the window detached, the child's closing message has nothing
      // left to change in the block.
      wndSetUserData(win, nullptr);
      wndClose(win);
    }
  }
  closeExpBar(d);
  if (d->tabRow != nullptr) d->tabRow = uiCategoryIconSelectClose(d->tabRow);
  // The block goes last, after each part that points into it has been closed or detached.
  uiCommonRelease(anchor);
}

}  // namespace

// Creation and queries -------------------------------------------------------------------------------------------

WndObject* uiItemListWindowCreate(float x, float y, float width, float height, int32_t tabCategory, int32_t listKind,
                                  uint32_t displayFlags, int32_t reservedFilter, int32_t slotFilter,
                                  WndListState* listState, const stChara* chara, float offsetX, float offsetY,
                                  int32_t sortKey) {
  // Fills the block and makes a zero-sized anchor. The list stays null until the anchor's
  // procedure builds the children, and queries made before then go by listState.
  auto* d = static_cast<ItemListResource*>(uiAllocData(sizeof(ItemListResource), "Resource"));
  if (d == nullptr) return nullptr;
  d->width = width;
  d->height = height;
  d->displayFlags = displayFlags;
  d->listKind = listKind;
  d->reservedFilter = reservedFilter;
  d->slotFilter = slotFilter;
  d->chara = chara;
  d->offsetX = offsetX;
  d->offsetY = offsetY;
  d->sortKey = sortKey;
  d->listState = listState;
  d->tabCount = uiItemListMakeTabs(listKind, d->tabs, tabCategory);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "ItemListWindow";
  desc.style = 0;
  desc.frameType = 0;
  desc.x = x;
  desc.y = y;
  desc.w = desc.h = 0.0f;
  desc.proc = uiItemListWindowProc;
  desc.transProc = wndTransNone;
  // The block is not freed here on failure, as uiCommonCreate does that itself.
  return uiCommonCreate(&desc, d, 0);
}

WndObject* uiItemListWindowCreateBattle(WndListState* listState, float x, float y, float offsetX, float offsetY) {
  return uiItemListWindowCreate(x, y, 339, 328, 0, kItemListBattle, 0x97, 0, 0, listState, nullptr, offsetX, offsetY,
                                kDefaultSortKey);
}
// Both shop lists pass no saved state, so they open without a remembered position and early
// queries use index 0.
WndObject* uiItemListWindowCreateShopBuy(float x, float y) {
  return uiItemListWindowCreate(x, y, 442, 360, 0, kItemListShopBuy, 0x1FF, 0, 0, nullptr, nullptr, 0, 0,
                                kDefaultSortKey);
}
WndObject* uiItemListWindowCreateShopSell(float x, float y) {
  return uiItemListWindowCreate(x, y, 442, 360, 0, kItemListShopSell, 0x1FF, 0, 0, nullptr, nullptr, 0, 0,
                                kDefaultSortKey);
}

WndObject* uiItemListWindowClose(WndObject* win) { return uiCommonClose(win); }

bool uiItemListWindowIsReady(const WndObject* win) {
  const ItemListResource* d = itemListDataOf(win);
  return d != nullptr && (d->state & kItemListBuilt) != 0;
}

const stItem* uiItemListWindowGetItem(WndObject* win, WndListState* stateOut, const void** extra) {
  if (extra != nullptr) *extra = nullptr;
  ItemListResource* d = itemListDataOf(win);
  if (d == nullptr) return dbGetItem(0);
  bool fromRow = false;
  const stItem* item = itemAt(*d, &fromRow);
  // A read through the saved index does not count as seeing the new tab, so the bit survives until
  // a real row is read.
  if (fromRow) d->state &= ~kItemListTabChanged;
  if (d->list != nullptr && stateOut != nullptr) wndListGetState(d->list, stateOut);
  return item;
}

const stItem* uiItemListWindowGetCurrent(WndObject* win) { return uiItemListWindowGetItem(win, nullptr, nullptr); }

// Turns the empty record into null for callers that test the pointer alone.
const stItem* uiItemListWindowGetValidItem(WndObject* win, WndListState* stateOut) {
  const stItem* item = uiItemListWindowGetItem(win, stateOut, nullptr);
  return isValid(item) ? item : nullptr;
}

int32_t uiItemListWindowGetCount(const WndObject* win) {
  const ItemListResource* d = itemListDataOf(win);
  return d != nullptr && d->list != nullptr ? d->rowCount : 0;
}

WndObject* uiItemListWindowGetList(const WndObject* win) {
  const ItemListResource* d = itemListDataOf(win);
  return d != nullptr ? d->list : nullptr;
}

void uiItemListWindowSetSlotFilter(WndObject* win, int32_t reservedFilter, int32_t slotFilter) {
  ItemListResource* d = itemListDataOf(win);
  // A filter given before the list exists is ignored, not kept for the first build, so wait for
  // uiItemListWindowIsReady.
  if (d == nullptr || d->list == nullptr) return;
  d->reservedFilter = reservedFilter;
  d->slotFilter = slotFilter;
  rebuildTab(d);
  refresh(d);
}

void uiItemListWindowSetSortKey(WndObject* win, int32_t sortKey) {
  ItemListResource* d = itemListDataOf(win);
  if (d == nullptr || d->list == nullptr) return;
  // Stored before the rebuild so that the new order applies at once. As with the filter, a key
  // given before the list exists is dropped.
  d->sortKey = sortKey;
  rebuildTab(d);
  refresh(d);
}

void uiItemListWindowUpdateExp(WndObject* win, WndObject* bar) {
  if (win == nullptr || bar == nullptr) return;
  const ItemListResource* d = itemListDataOf(win);
  // Checked here because itemAt would fall back to the saved index when there are no rows, and the
  // bar would describe an item that is not listed.
  const bool rows = d != nullptr && d->list != nullptr && d->rowCount > 0;
  uiUnderExpSetSubject(bar, "", rows ? itemAt(*d, nullptr) : nullptr);
}

void uiItemListWindowSetListState(WndObject* win, WndListState* listState) {
  ItemListResource* d = itemListDataOf(win);
  if (d == nullptr) return;
  // Before the list exists the state is only stored, and buildChildren applies it. The pointer is
  // kept, so the caller's state must outlive its use here.
  if (d->list != nullptr && listState != nullptr) wndListSetState(d->list, listState);
  d->listState = listState;
}

uint32_t uiItemListWindowGetFlags(const WndObject* win) {
  const ItemListResource* d = itemListDataOf(win);
  return d != nullptr ? d->state : kNoBlockFlags;
}

// Only 1 shows the position; other values suppress it.
void uiItemListWindowShowCursorPos(WndObject* win, int32_t flag) {
  ItemListResource* d = itemListDataOf(win);
  if (d == nullptr || d->list == nullptr) return;
  if (flag == 1) {
    wndClearNoCursorPos(d->list);
  } else {
    wndSetNoCursorPos(d->list);
  }
}

// Three answers: -1 for no item or one that cannot be used, 1 when it targets all, 0 otherwise.
int32_t uiItemListUseTarget(const stItem* item) {
  if (item == nullptr || !dbItemIsUsable(item)) return -1;
  return dbItemTargetsAll(item) ? 1 : 0;
}

// Input ------------------------------------------------------------------------------------------------------------

bool uiItemListWindowInput(WndObject* win, int32_t* tabOut, int32_t listInput) {
  ItemListResource* d = itemListDataOf(win);
  if (d == nullptr || d->list == nullptr) return false;
  // Taken before the input can move the cursor or switch the tab, because the mark to clear at the
  // end belongs to the item being left.
  const stItem* before = itemAt(*d, nullptr);
  if (listInput == 1) wndInput(d->list, nullptr);
  // The list's input may run owner code; the anchor may have lost its list.
  d = itemListDataOf(win);
  if (d == nullptr || d->list == nullptr) return false;

  UiMouseTabs tabs;
  if (d->tabRow != nullptr) {
    CategoryIconLayout layout;
    uiCategoryIconSelectGetLayout(d->tabRow, &layout);
    tabs.clicked = layout.cursor;
    tabs.count = layout.count;
    uiMouseHitTabRow(layout.leftArrowX, layout.rightArrowX, layout.y, &tabs);
  }
  // A click on the tab already current is no click.
  const int32_t clicked = tabs.clicked >= 0 && tabs.clicked < d->tabCount && tabs.clicked != d->currentTab
                              ? tabs.clicked
                              : -1;
  const PadState* pad = padGet(0);
  bool changed = false;
  bool itemChanged = false;
  // One action per call: a cursor move wins over the page button, and that over the tabs. A tab
  // press in the same frame as a cursor move is not acted on.
  if (wndIsCursorMoved(d->list)) {
    changed = itemChanged = true;
  } else if (padGetTrigger(pad, kPageButton) != 0 && uiUnderExpHasPages(d->expBar)) {
    uiUnderExpInput(d->expBar);
    changed = true;
  } else if (hasTabInput(d->listKind) && d->tabCount > 0) {
    const int32_t last = d->tabCount - 1;
    const int32_t old = d->currentTab;
    if (padGetTrigger(pad, kNextTab) != 0 || (tabs.bits & kRightArrowClick) != 0 || clicked >= 0) {
      // A click jumps straight to its tab, and a press goes on by one and wraps: with three tabs,
      // tab 2 leads to 0.
      switchTab(d, clicked >= 0 ? clicked : (old < last ? old + 1 : 0));
      changed = itemChanged = true;
      // Not done for a click, nor with a single tab, where wrapping lands on the same one.
      if (d->currentTab != old && clicked < 0) uiCategoryIconSelectReset(d->tabRow, false);
    } else if (padGetTrigger(pad, kPreviousTab) != 0 || (tabs.bits & kLeftArrowClick) != 0) {
      switchTab(d, old > 0 ? old - 1 : last);
      changed = itemChanged = true;
      if (d->currentTab != old) uiCategoryIconSelectReset(d->tabRow, true);
    } else if (padGetRepeat(pad, kNextTab) != 0) {
      if (old < last) {
        switchTab(d, old + 1);
        changed = itemChanged = true;
        uiCategoryIconSelectReset(d->tabRow, false);
      }
    } else if (padGetRepeat(pad, kPreviousTab) != 0) {
      if (old > 0) {
        switchTab(d, old - 1);
        changed = itemChanged = true;
        uiCategoryIconSelectReset(d->tabRow, true);
      }
    }
  }
  // Gives the category of the tab after any switch, not its position in the row.
  if (tabOut != nullptr) *tabOut = currentCategory(*d);
  if (changed) refresh(d);
  // The item left behind has been seen; the one arrived at keeps its mark until it is left.
  if (itemChanged) clearNewMark(before, d->listKind);
  return changed;
}

// Anchor procedure -----------------------------------------------------------------------------------------------

int32_t uiItemListWindowProc(WndObject* win, uint32_t msg, int32_t, intptr_t) {
  switch (msg) {
    // Both messages share a path, so the build happens at whichever first finds the block; later
    // ones only keep the parts in step.
    case kWndMsgCreated:
    case kWndMsgTick: {
      ItemListResource* d = itemListDataOf(win);
      if (d == nullptr) break;
      if ((d->state & kItemListBuilt) == 0) {
        buildChildren(win, d);
      } else {
        keepInStep(d);
      }
      break;
    }
    case kWndMsgValueChanged:
    case kWndMsgUserDataChanged:
      wndInvalidate(win);
      break;
    case kWndMsgClosing:
    case kWndMsgUnlinked:
      itemListTearDown(win);
      break;
    default:
      break;
  }
  return 0;
}
