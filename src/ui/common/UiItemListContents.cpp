// What the item lists hold: list kinds with their sources and tests, category tabs, rows with their
// name plates, headers, and the "new" marks the list clears.

#include <array>

#include "database/state/DbChara.h"
#include "database/state/DbInventory.h"
#include "database/state/DbProgress.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiItemList.h"
#include "ui/common/UiNamePlate.h"
#include "ui/common/UiSortList.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/text/WndText.h"

namespace {

// Number of entries in the category tables. The mask, the icon and the name of a tab are all found
// from the same category number, so a new category needs an entry in each.
constexpr int32_t kTabCategories = 9;
// Indexed by category, one bit each except the last: category 8 gathers three bits (0x200, 0x400
// and 0x800) under one tab.
constexpr uint32_t kTabMasks[kTabCategories] = {0x40, 0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x100, 0xE00};
constexpr int32_t kFirstTabIcon = 205;
constexpr int32_t kFirstTabName = 296;
constexpr int32_t kExcludedAttackKind = 8;
constexpr int32_t kAttackKindSystemFlag = 40;
constexpr int32_t kRowColour = 7;
constexpr float kItemListContentsPlateHeight = 39.0f;
constexpr int32_t kItemListContentsPlateFrame = 4;
constexpr int32_t kShopCountHeader = 15;
constexpr int32_t kShopPriceHeader = 16;
constexpr float kHeaderY = -23.0f;
constexpr float kCountHeaderX = 257.0f;
constexpr float kPriceHeaderX = 331.0f;

// Plate flags.
constexpr uint32_t kPlateIcon = 0x1;
constexpr uint32_t kPlateNew = 0x2;
constexpr uint32_t kPlateCount = 0x4;
constexpr uint32_t kPlate8 = 0x8;
constexpr uint32_t kPlate20 = 0x20;
constexpr uint32_t kPlateBuyPrice = 0x400;
constexpr uint32_t kPlateSellPrice = 0x800;
// The items menu and the equipment list use fixed plate flags, whatever the display flags say.
// Both values include the icon and count bits (0x1 and 0x4).
constexpr uint32_t kPlateItemsMenu = 0x100205;
constexpr uint32_t kPlateEquip = 0x200005;

// One source buffer, filled and walked before anything else can ask for it (main thread only).
std::array<const stItem*, kItemListMaxRows>& sourceBuffer() {
  // Each fetch overwrites the last one, so nothing may keep a pointer into the array. The item
  // pointers taken out of it do not depend on it.
  static std::array<const stItem*, kItemListMaxRows> buffer;
  return buffer;
}

bool itemListContentsUsesShopStock(int32_t kind) { return kind == kItemListShopBuy || kind == kItemListEquipShop; }
bool itemListContentsIsValid(const stItem* item) { return item != nullptr && dbItemGetId(item) != 0; }

// The source records of the tab, sorted by the key; their number.
int32_t fetchSorted(int32_t tabCategory, int32_t kind, int32_t sortKey, const stItem** out) {
  // An unknown category gives a mask with every bit set, which reaches the shop call as -1.
  const uint32_t mask = uiItemTabMask(tabCategory);
  const int32_t count = itemListContentsUsesShopStock(kind) ? dbListShopItems(out, kItemListMaxRows, static_cast<int32_t>(mask))
                                            : dbListInventoryItems(out, kItemListMaxRows, mask);
  // The sort takes count - 1, so 5 records pass 4. Lists of 0 or 1 records need no order and skip
  // the call.
  if (count >= 2) uiSortOrderItem(sortKey, out, count - 1);
  return count;
}

// Either source is enough: the display flag turns the rule on for one list, the system flag for
// every list that asks.
bool attackKindRuleOn(uint32_t displayFlags) {
  return (displayFlags & kItemListNoAttackKind8) != 0 || dbGetSystemFlag(kAttackKindSystemFlag) != 0;
}

// A null character fits nothing, so without one the equipment kinds show no item at all.
bool fitsCharacter(const stItem* item, const stChara* chara, int32_t slotFilter) {
  return chara != nullptr && dbCharaCanEquip(chara, item) &&
         dbItemGetSlotKind(item) == static_cast<uint32_t>(slotFilter);
}

ItemListResource* listBlock(const WndObject* list) { return static_cast<ItemListResource*>(uiCommonData(list)); }

ItemListRow* itemListContentsRowOf(const WndTextLine* line) {
  return line != nullptr ? static_cast<ItemListRow*>(line->user) : nullptr;
}

void closePlate(ItemListRow* row) {
  if (row == nullptr || row->plate == nullptr) return;
  WndObject* plate = row->plate;
  // The pointer is cleared before the close call, so code running inside that call cannot find a
  // half-closed plate here. A repeated call does nothing.
  row->plate = nullptr;
  uiSimpleNameClose(plate);
}

}  // namespace

// Tabs ----------------------------------------------------------------------------------------------------------

int32_t uiItemListMakeTabs(int32_t listKind, int32_t* tabs, int32_t givenCategory) {
  int32_t count = 1;
  switch (listKind) {
    case kItemListItemsMenu: count = 9; break;
    case kItemListShopBuy: count = 7; break;
    case kItemListShopSell: count = 8; break;
    default: break;
  }
  // A null array is allowed and only asks for the count.
  if (tabs == nullptr) return count;
  if (count == 1) {
    // With a single tab the caller's category is used, except in battle, which uses category 0.
    // With several tabs, index and category are the same number.
    tabs[0] = listKind == kItemListBattle ? 0 : givenCategory;
  } else {
    for (int32_t i = 0; i < count; ++i) tabs[i] = i;
  }
  return count;
}

uint32_t uiItemTabMask(int32_t category) {
  return category >= 0 && category < kTabCategories ? kTabMasks[category] : 0xFFFFFFFFu;
}
// Category 0 and everything out of range share entry 0. Category 3 gives icon 208 and name 299;
// category 12 gives icon 205 and name 296, although its mask is all ones.
int32_t uiItemTabKind(int32_t category) { return category >= 1 && category < kTabCategories ? category : 0; }
int32_t uiItemTabIcon(int32_t category) { return kFirstTabIcon + uiItemTabKind(category); }
const char* uiItemTabName(int32_t category) { return dbGetStrSystem(kFirstTabName + uiItemTabKind(category)); }

// Row tests ------------------------------------------------------------------------------------------------------

bool uiItemListShows(const stItem* item, int32_t listKind, uint32_t displayFlags, const stChara* chara,
                     int32_t slotFilter) {
  if (!itemListContentsIsValid(item)) return false;
  switch (listKind) {
    case kItemListInventory:
    case kItemListItemsMenu:
      // The skill is looked up only while the rule is on; otherwise every valid record passes.
      return !attackKindRuleOn(displayFlags) || dbSkillGetAttackKind(dbItemGetSkill(item)) != kExcludedAttackKind;
    case kItemListShopBuy:
      return dbItemGetPrice(item) != 0;
    case kItemListShopSell:
      return dbItemGetSellPrice(item) != 0;
    case kItemListBattle:
      // Items that target everyone are left out even when they are usable.
      return dbItemIsUsable(item) && !dbItemTargetsAll(item);
    case kItemListEquip:
      return fitsCharacter(item, chara, slotFilter);
    case kItemListEquipShop:
      return dbItemGetPrice(item) != 0 && fitsCharacter(item, chara, slotFilter);
    default:
      // An unknown kind still gets one tab from uiItemListMakeTabs, but its list stays empty.
      return false;
  }
}

const stItem* uiItemListNthItem(int32_t tabCategory, int32_t listKind, int32_t slotFilter, const void** extra,
                                int32_t n, const stChara* chara, int32_t sortKey, uint32_t displayFlags) {
  if (extra != nullptr) *extra = nullptr;
  // Before the list exists the equipment lists look with the party's first character.
  if ((listKind == kItemListEquip || listKind == kItemListEquipShop) && chara == nullptr) chara = dbGetCharaPlayer(0);
  // Uses the same fetch, order and test as uiItemListBuildRows, so with equal arguments n matches
  // the row index of the built list.
  const stItem** source = sourceBuffer().data();
  const int32_t count = fetchSorted(tabCategory, listKind, sortKey, source);
  int32_t seen = 0;
  // A negative n skips the loop and ends at the empty record.
  for (int32_t i = 0; i < count && n >= 0; ++i) {
    if (!uiItemListShows(source[i], listKind, displayFlags, chara, slotFilter)) continue;
    // Only shown items are counted. For n = 1 and records A (hidden), B, C: B compares 0 with 1
    // and raises seen to 1, then C compares 1 with 1 and is returned.
    if (seen++ == n) return source[i];
  }
  return dbGetItem(0);
}

// Rows --------------------------------------------------------------------------------------------------------

void uiItemListAddRow(WndObject* list, ItemListRow* row, const stItem* item) {
  if (row == nullptr) return;
  row->flags = 0;
  // The old pointer is overwritten, not closed, so the row must hold no plate when it gets here.
  row->plate = nullptr;
  row->item = item;
  // The line is part of the row and points back to it, so the row must stay at its address while
  // the list holds the line. The text is empty because the plate shows the name.
  wndAddLine(list, &row->line, 0.0f, 0.0f, "", kRowColour, row);
}

int32_t uiItemListBuildRows(int32_t tabCategory, int32_t listKind, WndObject* list, ItemListRow* rows) {
  ItemListResource* d = listBlock(list);
  if (d == nullptr || rows == nullptr) return 0;
  const stItem** source = sourceBuffer().data();
  const int32_t count = fetchSorted(tabCategory, listKind, d->sortKey, source);
  int32_t filled = 0;
  for (int32_t i = 0; i < count && filled < kItemListMaxRows; ++i) {
    if (!uiItemListShows(source[i], listKind, d->displayFlags, d->chara, d->slotFilter)) continue;
    ItemListRow* row = &rows[filled];
    // A reused row keeps its line and plate; the next tick that finds it drawn hands the new item
    // to the plate. With rowCount 5 and 3 shown items, rows 0 to 2 change, 3 is returned and
    // rowCount stays 5, leaving two rows to the caller. With 7 items, rows 5 and 6 get new lines.
    if (filled < d->rowCount) {
      row->item = source[i];
    } else {
      uiItemListAddRow(list, row, source[i]);
      // Raised together with each new line, so the count always covers the rows that have one.
      d->rowCount = filled + 1;
    }
    ++filled;
  }
  return filled;
}

int32_t uiItemListFirstBuild(int32_t tabCategory, int32_t listKind, WndObject* list, ItemListRow* rows) {
  ItemListResource* d = listBlock(list);
  if (d == nullptr) return 0;
  wndClearLines(list);
  wndListSetIndex(list, 0);
  // Must be 0 before the build: a stale count would make the builder treat rows as already having
  // lines, and none would be added for them.
  d->rowCount = 0;
  return uiItemListBuildRows(tabCategory, listKind, list, rows);
}

void uiItemListCloseRowPlates(WndObject* list) {
  // Lines are numbered from 1. Rows and lines stay, so a row that is drawn again gets a new plate
  // on the next tick.
  for (WndTextLine* line = list != nullptr ? wndGetLine(list, 1) : nullptr; line != nullptr; line = wndLineNext(line))
    closePlate(itemListContentsRowOf(line));
}

void uiItemListClearNewMark(WndObject* win, int32_t listKind) {
  const stItem* item = uiItemListWindowGetItem(win, nullptr, nullptr);
  if (!itemListContentsIsValid(item)) return;
  // Stock and inventory keep separate marks, so the kind passed in must match the list from which
  // the item was read.
  if (itemListContentsUsesShopStock(listKind)) {
    dbClearShopItemNewMark(dbItemGetId(item));
  } else {
    dbClearItemNewMark(dbItemGetId(item));
  }
}

uint32_t uiItemListPlateFlags(int32_t listKind, uint32_t displayFlags) {
  if (listKind == kItemListItemsMenu) return kPlateItemsMenu;
  if (listKind == kItemListEquip) return kPlateEquip;
  // Display flags 0x250 (new mark, price, count) on the shop's buying list give 0x1 + 0x4 + 0x2 +
  // 0x400 = 0x407. The price flag adds nothing for kinds without a shop.
  uint32_t flags = (displayFlags & kItemListShowCount) != 0 ? kPlateIcon | kPlateCount : kPlateIcon;
  if ((displayFlags & kItemListShowNewMark) != 0) flags |= kPlateNew;
  if ((displayFlags & kItemListShowPrice) != 0) {
    if (itemListContentsUsesShopStock(listKind)) flags |= kPlateBuyPrice;
    if (listKind == kItemListShopSell) flags |= kPlateSellPrice;
  }
  if ((displayFlags & kItemListPlate20) != 0) flags |= kPlate20;
  if ((displayFlags & kItemListPlate8) != 0) flags |= kPlate8;
  return flags;
}

// Procedures ----------------------------------------------------------------------------------------------------

// The list shows no text of its own: each visible row is covered by its item's name plate, made on
// the tick after the row was first drawn and closed on the tick after it was last drawn.
int32_t uiItemListRowProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  switch (msg) {
    case kWndMsgRow: {
      auto* rec = reinterpret_cast<WndRowDraw*>(b);
      // Row numbers start at 1, so 0 and below carry no line.
      if (rec == nullptr || rec->row <= 0) break;
      WndTextLine* line = wndGetLine(win, rec->row);
      rec->line = line;
      ItemListRow* row = itemListContentsRowOf(line);
      if (row == nullptr) break;
      // Drawing only leaves a note and a position; plates are created and closed in the tick,
      // which reads this flag and clears it again.
      row->flags |= kItemListRowPlaced;
      if (rec->row == wndListGetSelection(win)) row->flags |= kItemListRowSelected;
      // Adding the client origin turns the row's place inside the list into the coordinates the
      // plate is positioned with.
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
      // The count is taken from the lines at every layout, so added or removed rows need no
      // separate update.
      wndSetItemCount(win, wndCountLines(win, nullptr));
      break;
    case kWndMsgLineRemove:
      // The row's storage outlives its line, and uiItemListAddRow would later drop the pointer, so
      // the plate has to be closed here.
      closePlate(itemListContentsRowOf(reinterpret_cast<WndTextLine*>(b)));
      break;
    case kWndMsgTick: {
      const ItemListResource* d = listBlock(win);
      if (d == nullptr) break;
      const uint32_t plateFlags = uiItemListPlateFlags(d->listKind, d->displayFlags);
      for (WndTextLine* line = wndGetLine(win, 1); line != nullptr; line = wndLineNext(line)) {
        ItemListRow* row = itemListContentsRowOf(line);
        if (row == nullptr) continue;
        // Not drawn since the previous tick: the row has scrolled out of view or the list is not
        // being drawn.
        if ((row->flags & kItemListRowPlaced) == 0) {
          closePlate(row);
          continue;
        }
        // If creation fails the pointer stays null, and the next tick after a draw tries again.
        if (row->plate == nullptr) {
          row->plate = uiSimpleItemNameCreate(line->x, line->y, wndGetClientW(win), kItemListContentsPlateHeight, row->item,
                                              plateFlags, kItemListContentsPlateFrame);
          if (row->plate != nullptr) wndPlaceAfter(row->plate, win);
        }
        if (row->plate != nullptr) {
          // Done for existing plates too, because scrolling moves the row and a rebuild may have
          // given it another item.
          wndSetPos(row->plate, line->x, line->y, false);
          uiSimpleNameSetItem(row->plate, row->item);
          wndInvalidate(row->plate);
        }
        // The row must be drawn again to keep its plate. Without this reset, rows that scrolled
        // away would stay marked and their plates would remain on screen.
        row->flags = 0;
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

int32_t uiItemListHeaderProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  if (msg != kWndMsgComposeText) return 0;
  const ItemListResource* d = listBlock(win);
  auto* buf = reinterpret_cast<char*>(b);
  // Returning early leaves the buffer as it was; the parts below only append to it.
  if (d == nullptr || buf == nullptr || (d->displayFlags & kItemListShowHeaders) == 0) return 0;
  char tag[48];
  if ((d->displayFlags & kItemListHeaderTabName) != 0) {
    wndSprintf(tag, "#FontPos[%d,%d]", 0, static_cast<int32_t>(kHeaderY));
    uiAppendRaw(buf, kWndMarkupSize, tag);
    // Without tabs the name falls back to category 0. Otherwise currentTab must be a valid index
    // into tabs, as it is not checked here.
    const int32_t tab = d->tabCount > 0 ? d->tabs[d->currentTab] : 0;
    uiAppendText(buf, kWndMarkupSize, uiItemTabName(tab));
  }
  if ((d->displayFlags & kItemListShowCount) != 0) {
    wndSprintf(tag, "#FontPos[%d,%d]", static_cast<int32_t>(kCountHeaderX), static_cast<int32_t>(kHeaderY));
    uiAppendRaw(buf, kWndMarkupSize, tag);
    uiAppendText(buf, kWndMarkupSize, dbGetStrShop(kShopCountHeader));
  }
  // The same three kinds for which uiItemListPlateFlags adds a price, so the heading appears only
  // above plates that show one.
  if ((d->displayFlags & kItemListShowPrice) != 0 &&
      (d->listKind == kItemListShopBuy || d->listKind == kItemListShopSell || d->listKind == kItemListEquipShop)) {
    wndSprintf(tag, "#FontPos[%d,%d]", static_cast<int32_t>(kPriceHeaderX), static_cast<int32_t>(kHeaderY));
    uiAppendRaw(buf, kWndMarkupSize, tag);
    uiAppendText(buf, kWndMarkupSize, dbGetStrShop(kShopPriceHeader));
  }
  return 0;
}
