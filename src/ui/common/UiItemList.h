#pragma once
// The item list window: a scrolling list of items, one name plate per visible row, with optional
// category tabs above it, header texts, an empty-list message and an explanation bar at the bottom
// of the screen. Used by the items menu, the equipment screen, the shop and the battle item command.
//
// The window returned by the create calls is an invisible anchor that owns the block; on its first
// tick it builds its children (background with the headers and scroll bar, empty message, list, tab
// row, explanation bar) and keeps them in step every frame after. Owners call uiItemListWindowInput
// once per frame, read the item under the cursor, and close the anchor.
//
// The contents (list kinds, tabs, filters, rows and plates, headers, "new" marks) are the second half
// of this header.

#include <cstdint>

#include "database/tables/DbRecords.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kItemListMaxRows = 3000;
constexpr int32_t kItemListMaxTabs = 9;

// List kinds.
constexpr int32_t kItemListInventory = 0;   // one tab, the given category
constexpr int32_t kItemListItemsMenu = 1;   // tabs 0..8
constexpr int32_t kItemListShopBuy = 2;     // tabs 0..6, shop stock
constexpr int32_t kItemListShopSell = 3;    // tabs 0..7
constexpr int32_t kItemListBattle = 4;      // one tab, usable single-target items
constexpr int32_t kItemListEquip = 5;       // one tab, what the character can put in the slot
constexpr int32_t kItemListEquipShop = 6;   // as kind 5 over the shop stock

// Display flags.
constexpr uint32_t kItemListShowHeaders = 0x2;
constexpr uint32_t kItemListHeaderTabName = 0x4;
constexpr uint32_t kItemListShowTabs = 0x8;
constexpr uint32_t kItemListShowCount = 0x10;
constexpr uint32_t kItemListPlate8 = 0x20;
constexpr uint32_t kItemListShowPrice = 0x40;
constexpr uint32_t kItemListShowExp = 0x80;
constexpr uint32_t kItemListExpFlags14 = 0x100;
constexpr uint32_t kItemListShowNewMark = 0x200;
constexpr uint32_t kItemListPlate20 = 0x800;
constexpr uint32_t kItemListNoAttackKind8 = 0x1000;

// State bits.
constexpr uint32_t kItemListBuilt = 0x1;
constexpr uint32_t kItemListTabChanged = 0x4;

// Row flags.
constexpr uint32_t kItemListRowPlaced = 0x1;
constexpr uint32_t kItemListRowSelected = 0x2;

struct ItemListRow {
  uint32_t flags;
  WndObject* plate;  // while the row is on screen
  const stItem* item;
  WndTextLine line;  // user pointer = this row
};

struct ItemListResource {
  float width, height;  // of the background
  uint32_t state;
  uint32_t displayFlags;
  int32_t listKind;
  int32_t reservedFilter;  // kept with the slot filter; nothing reads it
  int32_t slotFilter;      // equipment slot kind, kinds 5 and 6
  const stChara* chara;    // kinds 5 and 6; may be null
  float offsetX, offsetY;  // of the background from the anchor's client origin
  int32_t sortKey;
  int32_t rowCount;  // rows holding a list line
  WndObject* list;
  WndObject* background;
  WndObject* emptyMessage;
  WndObject* expBar;
  WndObject* tabRow;
  WndListState* listState;  // the owner's saved list position, or null
  ItemListRow rows[kItemListMaxRows];
  int32_t tabs[kItemListMaxTabs];
  int32_t currentTab;
  int32_t tabCount;
};

// Window ----------------------------------------------------------------------------------------------------
// Null (nothing left allocated) when the block or the anchor cannot be had. The tab category is the
// single tab of kinds 0, 5 and 6.
WndObject* uiItemListWindowCreate(float x, float y, float width, float height, int32_t tabCategory, int32_t listKind,
                                  uint32_t displayFlags, int32_t reservedFilter, int32_t slotFilter,
                                  WndListState* listState, const stChara* chara, float offsetX, float offsetY,
                                  int32_t sortKey);
WndObject* uiItemListWindowCreateBattle(WndListState* listState, float x, float y, float offsetX, float offsetY);
WndObject* uiItemListWindowCreateShopBuy(float x, float y);
WndObject* uiItemListWindowCreateShopSell(float x, float y);
// Always null; the anchor closes its children and frees the block.
WndObject* uiItemListWindowClose(WndObject* win);
// True once the children are built (the first tick).
bool uiItemListWindowIsReady(const WndObject* win);
// Once per frame. With listInput 1 the list moves its cursor itself; shoulder buttons, arrow and tab
// clicks change the tab (kinds 1 to 3). The current tab's category goes to tabOut. True when anything
// changed this frame.
bool uiItemListWindowInput(WndObject* win, int32_t* tabOut, int32_t listInput);
// The item of the selected row, or before the list has a selected row the n-th item of the current
// tab, n from the owner's list state. stateOut gets the list's position; extra is always null. The
// empty item record (never null) without window or block.
const stItem* uiItemListWindowGetItem(WndObject* win, WndListState* stateOut, const void** extra);
const stItem* uiItemListWindowGetCurrent(WndObject* win);
// The item when its record is valid (id not 0), else null.
const stItem* uiItemListWindowGetValidItem(WndObject* win, WndListState* stateOut);
// Rows of the list; 0 before the list exists.
int32_t uiItemListWindowGetCount(const WndObject* win);
WndObject* uiItemListWindowGetList(const WndObject* win);
// Both rebuild the current tab and refresh the bar and the tab row; nothing before the list exists.
void uiItemListWindowSetSlotFilter(WndObject* win, int32_t reservedFilter, int32_t slotFilter);
void uiItemListWindowSetSortKey(WndObject* win, int32_t sortKey);
// Points the explanation bar at the current item (null when the list is missing or empty).
void uiItemListWindowUpdateExp(WndObject* win, WndObject* bar);
void uiItemListWindowSetListState(WndObject* win, WndListState* listState);
// The state word; 2 without window or block.
uint32_t uiItemListWindowGetFlags(const WndObject* win);
// 1 clears the list's no-cursor-position style, anything else sets it.
void uiItemListWindowShowCursorPos(WndObject* win, int32_t flag);
// -1 missing or not usable now, 1 targets all, else 0.
int32_t uiItemListUseTarget(const stItem* item);

int32_t uiItemListWindowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);

// Contents --------------------------------------------------------------------------------------------------
// Fills tabs (room for 9) for the list kind; the count, 1 to 9.
int32_t uiItemListMakeTabs(int32_t listKind, int32_t* tabs, int32_t givenCategory);
// Categories outside 0..8 take mask -1 and category 0's icon and name.
uint32_t uiItemTabMask(int32_t category);
int32_t uiItemTabKind(int32_t category);
int32_t uiItemTabIcon(int32_t category);
const char* uiItemTabName(int32_t category);
// Rows for the tab over the block the list carries: rows below the row count are reused, further ones
// get new lines. The number of rows filled; the caller releases the rest.
int32_t uiItemListBuildRows(int32_t tabCategory, int32_t listKind, WndObject* list, ItemListRow* rows);
// Removes every line, puts the list at index 0 and the row count at 0, then builds.
int32_t uiItemListFirstBuild(int32_t tabCategory, int32_t listKind, WndObject* list, ItemListRow* rows);
// The n-th (0-based) item of the tab that the list would show, or the empty item record. Kinds 5 and
// 6 without a character look with the first player character. extra is set to null.
const stItem* uiItemListNthItem(int32_t tabCategory, int32_t listKind, int32_t slotFilter, const void** extra,
                                int32_t n, const stChara* chara, int32_t sortKey, uint32_t displayFlags);
void uiItemListAddRow(WndObject* list, ItemListRow* row, const stItem* item);
void uiItemListCloseRowPlates(WndObject* list);
// The current item loses its "new" mark (shop stock for kinds 2 and 6, inventory otherwise).
void uiItemListClearNewMark(WndObject* win, int32_t listKind);
// The flags the rows' name plates are made with.
uint32_t uiItemListPlateFlags(int32_t listKind, uint32_t displayFlags);
// Whether the list kind shows the record (the row builder's test).
bool uiItemListShows(const stItem* item, int32_t listKind, uint32_t displayFlags, const stChara* chara,
                     int32_t slotFilter);

int32_t uiItemListRowProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiItemListHeaderProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
