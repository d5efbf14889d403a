/*
 * Shows the items of one unit in a headered list whose two windows, list and header plate, share
 * one BattleItemListData block. Creation records the items as seen, packs the usable slots into
 * entries, makes the windows and links a row to each entry. After that the window procedures write
 * the text as markup whenever they are asked to compose it, reading the block and the database
 * records it points to. The rows live inside the block, so it has to last as long as the list.
 */
#include "ui/common/UiBattleItemList.h"

#include <algorithm>
#include <cstdio>

#include "database/paths/DbLookups.h"
#include "database/state/DbChara.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbField.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiHeaderedList.h"
#include "ui/common/UiText.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/sprite/UiDraw.h"
#include "ui/text/WndText.h"

namespace {

constexpr float kX = 300.0f;
constexpr float kWidth = 360.0f;
constexpr float kCentreY = 250.0f;
constexpr float kBattleItemListRowPitch = kUiHeaderedRowPitch;
constexpr float kFrameRoom = kUiHeaderedFrameRoom;
constexpr int32_t kBattleItemListTextColour = 7;
constexpr int32_t kHeaderColour = 13;
constexpr int32_t kNoItemsText = 426;  // menu text
// The seen bits of the monster library for carried slots 0, 1 and 2.
constexpr uint32_t kSlotSeenBit[kBattleItemSlots] = {0x4, 0x8, 0x10};
const char kNoName[] = " ";

BattleItemListData* dataOf(const WndObject* win) { return static_cast<BattleItemListData*>(uiCommonData(win)); }

// Depends on the number of slots, not of items, so the window is equally tall for one item or
// three. Creation and uiBattleItemListHeight both use it and so agree.
float listHeight(const BattleItemListData& d) { return kBattleItemListRowPitch * static_cast<float>(d.slotCount) + kFrameRoom; }

// The index counts packed entries, not carried slots. The negative test comes first because the
// cast would turn -1 into a huge number.
const stItem* itemAt(const WndObject* list, int32_t index) {
  const BattleItemListData* d = dataOf(list);
  if (d == nullptr || index < 0 || static_cast<uint32_t>(index) >= d->itemCount) return nullptr;
  return d->entries[index].item;
}

// Ids the item table does not hold are skipped. Ids past the table's index answer with the empty
// first record rather than null, so the record's own id is checked as well.
const stItem* carriedItem(int32_t id) {
  const stItem* item = dbSearchItem(id);
  return item != nullptr && dbItemGetId(item) == id ? item : nullptr;
}

void recordSeen(const stChara* unit) {
  // The library lists monsters; a player's id would name some other monster there.
  if (dbCharaIsPlayer(unit)) return;
  uint32_t bits = 0;
  for (uint32_t s = 0; s < kBattleItemSlots; ++s) {
    const auto slot = static_cast<int32_t>(s);
    // Filled slots 0 and 2 give 0x4 | 0x10 = 0x14. The item table is not consulted here, and the
    // monster is recorded even when no bit is set.
    if (uiCharaCarriedCount(unit, slot) != 0 && uiCharaCarriedItemId(unit, slot) != 0) bits |= kSlotSeenBit[s];
  }
  dbAddMonsterSeen(dbCharaGetId(unit), bits);
}

// Packs the usable slots: if slot 1 is empty, slots 0 and 2 become entries 0 and 1 and itemCount
// is 2. An entry's index is therefore not its slot number.
void fillEntries(BattleItemListData& d) {
  d.itemCount = 0;
  for (uint32_t s = 0; s < kBattleItemSlots; ++s) {
    const auto slot = static_cast<int32_t>(s);
    const int32_t count = uiCharaCarriedCount(d.unit, slot);
    const int32_t id = uiCharaCarriedItemId(d.unit, slot);
    if (count <= 0 || id <= 0) continue;
    const stItem* item = carriedItem(id);
    if (item == nullptr) continue;
    BattleItemEntry& e = d.entries[d.itemCount++];
    e.owner = &d;
    e.itemId = id;
    e.item = item;
  }
  d.slotCount = kBattleItemSlots;
}

// The old rows are unlinked first because the row structs sit in the entries and are used again.
// Each row's user pointer is its entry, which composeList reads back.
void fillList(BattleItemListData& d) {
  wndClearLines(d.list);
  for (uint32_t i = 0; i < d.itemCount; ++i) {
    BattleItemEntry& e = d.entries[i];
    wndAddLine(d.list, &e.row, 0.0f, 0.0f, "", kBattleItemListTextColour, &e);
  }
}

// Our own markup: position, icon and colour of a row.
void appendTags(char* buf, int32_t x, int32_t y, const int32_t* icon, int32_t colour) {
  // Large enough for the longest result: with every number at full length the tags take 72
  // characters and the terminator.
  char tags[96];
  // A null icon leaves the tag out altogether, whereas an icon number of 0 still writes one.
  if (icon != nullptr)
    std::snprintf(tags, sizeof tags, "#FontPos[%d,%d]#Icon[%u]#FontColor[%u]", x, y, static_cast<unsigned>(*icon),
                  static_cast<unsigned>(colour));
  else
    std::snprintf(tags, sizeof tags, "#FontPos[%d,%d]#FontColor[%u]", x, y, static_cast<unsigned>(colour));
  uiAppendRaw(buf, kWndMarkupSize, tags);
}

void composeList(WndObject* win, const BattleItemListData& d, char* buf) {
  const int32_t row = wndComposeRow();
  if (row == 0) {
    // Row 0 is the list's own text and is used just for the notice of an empty list, placed where
    // the first item would stand.
    if (d.itemCount != 0) return;
    appendTags(buf, 4, static_cast<int32_t>(d.rowY[0] - 4.0f), nullptr, kBattleItemListTextColour);
    // Game text goes in as it stands (a name is an argument, never a format).
    uiAppendRaw(buf, kWndMarkupSize, dbGetStrMenu(kNoItemsText));
    return;
  }
  WndListState state;
  wndListGetState(win, &state);
  // Turns the 1-based row into a visible line. With topItem 1, row 3 gives index 1, the second
  // line, and row 1 gives -1 and is skipped as scrolled off.
  const int32_t index = row - state.topItem - 1;
  if (index < 0 || static_cast<uint32_t>(index) >= d.rowCount) return;
  const WndTextLine* line = wndComposeLine();
  const auto* e = line != nullptr ? static_cast<const BattleItemEntry*>(line->user) : nullptr;
  const stItem* item = e != nullptr ? e->item : nullptr;
  const int32_t icon = item != nullptr ? dbGetItemCategoryIcon(dbItemGetCategory(item)) : 0;
  appendTags(buf, 4, static_cast<int32_t>(d.rowY[index] - 4.0f), &icon, kBattleItemListTextColour);
  const char* name = item != nullptr ? dbItemGetName(item) : nullptr;
  uiAppendRaw(buf, kWndMarkupSize, name != nullptr ? name : kNoName);
}

void drawCursorBar(WndObject* win, const BattleItemListData& d) {
  uiHeaderedListDrawCursorBar(win, d.rowY, static_cast<int32_t>(d.rowCount), static_cast<int32_t>(d.itemCount),
                              d.itemCount > d.slotCount);
}

}  // namespace

// The counts are consecutive 4-byte integers, so slot 2 is read 8 bytes past the first. A null
// unit or a slot outside 0 to 2 gives 0, which callers take for an empty slot.
int32_t uiCharaCarriedCount(const stChara* unit, int32_t slot) {
  if (unit == nullptr || slot < 0 || slot >= static_cast<int32_t>(kBattleItemSlots)) return 0;
  return dbI32(unit, dbchara::kDropRate + 4u * static_cast<uint32_t>(slot));
}

int32_t uiCharaCarriedItemId(const stChara* unit, int32_t slot) {
  if (unit == nullptr || slot < 0 || slot >= static_cast<int32_t>(kBattleItemSlots)) return 0;
  return dbI32(unit, dbchara::kDropItem + 4u * static_cast<uint32_t>(slot));
}

int32_t uiBattleItemListProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  BattleItemListData* d = dataOf(win);
  // Messages that come while no block is attached are ignored, so the cases below can use it
  // freely.
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgDrawAfterBack:
      drawCursorBar(win, *d);
      break;
    case kWndMsgComposeText:
      if (auto* buf = reinterpret_cast<char*>(b)) composeList(win, *d, buf);
      break;
    case kWndMsgUnlinked:
      uiHeaderedListUnlinked(win, &d->list, &d->header);
      break;
    case kWndMsgTick:
      wndInvalidate(win);
      break;
    default:
      break;
  }
  return 0;
}

int32_t uiBattleItemListHeaderProc(WndObject* win, uint32_t msg, int32_t, intptr_t b) {
  BattleItemListData* d = dataOf(win);
  if (d == nullptr) return 0;
  switch (msg) {
    case kWndMsgComposeText:
      if (auto* buf = reinterpret_cast<char*>(b)) {
        char tags[64];
        std::snprintf(tags, sizeof tags, "#FontPos[%d,%d]#Icon[%u]", 16, 1,
                      static_cast<unsigned>(dbCharaGetCategoryIcon(d->unit)));
        uiAppendRaw(buf, kWndMarkupSize, tags);
        // The name is appended on its own, so its length is not bound by the small tag buffer and
        // a percent sign in it is not read as a format.
        uiAppendRaw(buf, kWndMarkupSize, dbCharaGetName(d->unit));
      }
      break;
    case kWndMsgUnlinked:
      // Closed on its own (a close-all): the list must not reach for it later.
      uiHeaderedListHeaderUnlinked(win, &d->header);
      break;
    case kWndMsgTick:
      wndInvalidate(win);
      break;
    default:
      break;
  }
  return 0;
}

WndObject* uiBattleItemListCreate(const stChara* unit) {
  auto* d = static_cast<BattleItemListData*>(uiAllocData(sizeof(BattleItemListData), "Resource"));
  if (d == nullptr) return nullptr;
  recordSeen(unit);
  // The pointer is kept and the header reads the unit's name and icon through it at each compose,
  // so the unit's record has to outlive the list.
  d->unit = unit;
  // Comes before the windows are made because the height is worked out from slotCount, which is
  // set here.
  fillEntries(*d);
  const float height = listHeight(*d);
  UiHeaderedListDesc desc;
  desc.x = kX;
  desc.centreY = kCentreY;
  desc.width = kWidth;
  desc.height = height;
  desc.listProc = uiBattleItemListProc;
  desc.headerProc = uiBattleItemListHeaderProc;
  desc.textColour = kBattleItemListTextColour;
  desc.headerColour = kHeaderColour;
  WndObject* header = nullptr;
  WndObject* list = uiHeaderedListCreate(desc, d, &header);
  if (list == nullptr) return nullptr;
  d->list = list;
  d->header = header;
  // Counts the visible lines, not the items. composeList checks its index against it before
  // reading rowY.
  d->rowCount = d->slotCount;
  uiHeaderedListSetRows(list, d->rowY, static_cast<int32_t>(d->rowCount));
  fillList(*d);
  // The layout has to follow fillList, so that the list counts the new rows before the cursor is
  // put on the first one.
  wndListLayout(list);
  wndListSetIndex(list, 0);
  return list;
}

WndObject* uiBattleItemListClose(WndObject* list) { return uiCommonClose(list); }

bool uiBattleItemListInput(WndObject* list) {
  if (dataOf(list) != nullptr) wndInput(list, nullptr);
  return false;
}

float uiBattleItemListHeight(const WndObject* list) {
  const BattleItemListData* d = dataOf(list);
  return d != nullptr ? listHeight(*d) : 0.0f;
}

int32_t uiBattleItemListItemIcon(const WndObject* list, int32_t index) {
  const stItem* item = itemAt(list, index);
  return item != nullptr ? dbGetItemCategoryIcon(dbItemGetCategory(item)) : 0;
}

const char* uiBattleItemListItemName(const WndObject* list, int32_t index) {
  const char* name = dbItemGetName(itemAt(list, index));
  return name != nullptr ? name : kNoName;
}

bool uiBattleItemListHasMore(const WndObject* list) {
  const BattleItemListData* d = dataOf(list);
  return d != nullptr && d->itemCount > d->slotCount;
}
