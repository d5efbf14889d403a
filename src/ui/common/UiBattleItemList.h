#pragma once
// The battle item list: the items a battle unit carries (one per carried-item slot of its record) in a
// short list with each item's category icon, under a plate with the unit's category icon and name.
// The battle opens it while the player inspects a unit and closes it on decide or cancel; opening it
// also records the unit's carried items as seen in the monster library.

#include <cstdint>

#include "ui/core/WndTypes.h"

struct stChara;
struct stItem;
struct BattleItemListData;

constexpr uint32_t kBattleItemSlots = 3;

struct BattleItemEntry {
  BattleItemListData* owner;
  int32_t itemId;
  const stItem* item;
  WndTextLine row;  // user pointer: the entry
};

struct BattleItemListData {
  const stChara* unit;
  float rowY[kBattleItemSlots];  // row tops inside the list: 16, 48, 80
  uint32_t rowCount;
  BattleItemEntry entries[kBattleItemSlots];  // the shown items in slot order, packed
  uint32_t itemCount;
  uint32_t slotCount;
  WndObject* list;
  WndObject* header;
};

// The list window (the handle the owner keeps), or null when a window cannot be made.
WndObject* uiBattleItemListCreate(const stChara* unit);
// Always null; the header plate goes with the list.
WndObject* uiBattleItemListClose(WndObject* list);
// Runs the list's input for a frame (the cursor bar shows only on a frame whose input ran); always
// false, the list decides nothing.
bool uiBattleItemListInput(WndObject* list);
float uiBattleItemListHeight(const WndObject* list);  // 0 for a null list
// The shown item at index: its category icon (0 without item) and its name (" " without item).
int32_t uiBattleItemListItemIcon(const WndObject* list, int32_t index);
const char* uiBattleItemListItemName(const WndObject* list, int32_t index);
// More items than rows (the list then scrolls and its cursor bar leaves room for the scroll bar).
bool uiBattleItemListHasMore(const WndObject* list);

// The carried-item slots of a unit record: the counts come first, then the item ids.
int32_t uiCharaCarriedCount(const stChara* unit, int32_t slot);
int32_t uiCharaCarriedItemId(const stChara* unit, int32_t slot);

int32_t uiBattleItemListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t uiBattleItemListHeaderProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
