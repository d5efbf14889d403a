// The battle item list: which carried slots become rows (unknown ids skipped, later slots moving up),
// the fixed three-row height, the row and empty-list texts, the cursor bar, the monster-library record
// and the two windows' lifetimes.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "DbWindowFixture.h"
#include "database/state/DbChara.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTableDefs.h"
#include "ui/common/UiBattleItemList.h"
#include "ui/common/UiCommon.h"
#include "ui/pass/WndList.h"

namespace {

using qvtools::dbDraft;

// Characters are built by writing counts and item ids straight into raw records, and small item,
// monster and text tables are loaded for the list to look things up in. Creating a list filters
// the slots through the item table and packs what is left into entries, which become its rows. The
// tests compare those entries with the composed text, the window rectangle and the drawn cursor
// bar. The item ids leave a gap at 12 and end far below 7000, which gives two kinds of unknown
// item.
enum : int32_t { kBattleItemListPotion = 10, kEther = 11, kHole = 12, kElixir = 13, kPastIndex = 7000 };
// Both monsters are loaded with the same slots, and the first alone carries the library flag.
enum : int32_t { kLibraryMonster = 101, kUnlistedMonster = 102 };

// The count comes first, so {2, kEther} means two of item 11.
struct Slot {
  int32_t count, id;
};

stChara unitWith(const std::vector<Slot>& slots, uint32_t flags = 0, int32_t id = 0) {
  stChara c{};
  dbPutU32(&c, dbchara::kFlags, flags);
  dbPutU16(&c, dbchara::kId, static_cast<uint16_t>(id));
  dbPutU16(&c, dbchara::kCategory, 3);
  // The record starts zeroed and the copy stops one byte short of the field, so the name always
  // keeps a terminator.
  std::strncpy(reinterpret_cast<char*>(c.raw + dbchara::kName), "Slime", dbchara::kNameSize - 1);
  for (uint32_t s = 0; s < slots.size(); ++s) {
    // Counts and ids sit in two parallel arrays of 4-byte values. A negative number is stored as
    // its bit pattern, which lets the tests hand the list a count of -1 or an id of -5.
    dbPutU32(&c, dbchara::kDropRate + 4 * s, static_cast<uint32_t>(slots[s].count));
    dbPutU32(&c, dbchara::kDropItem + 4 * s, static_cast<uint32_t>(slots[s].id));
  }
  return c;
}

class BattleItemList : public commontest::DbWindowTest {
 protected:
  void SetUp() override {
    DbWindowTest::SetUp();
    auto item = [](int32_t id, const char* name, int32_t category) {
      return dbDraft(kDbItem).set("id", id).setText("name", name).set("category", category);
    };
    load(kDbItem, {item(0, "", 0), item(kBattleItemListPotion, "Potion", 2), item(kEther, "Ether", 5), item(kElixir, "Elixir", 60)});
    auto monster = [](int32_t id, bool library) {
      auto d = dbDraft(kDbCharaMonster).set("charaId", id).set("flags", library ? int64_t{kCharaLibrary} : 0);
      // Slot 1 names an item but has a count of 0, so it tests that the id alone does not make a
      // slot carried.
      const int32_t counts[3] = {1, 0, 4}, ids[3] = {kBattleItemListPotion, kEther, kElixir};
      for (uint32_t j = 0; j < 3; ++j) d.set("dropRate", counts[j], j).set("dropItem", ids[j], j);
      return d;
    };
    load(kDbCharaMonster, {monster(kLibraryMonster, true), monster(kUnlistedMonster, false)});
    // Text 426 is the line an empty list shows in place of rows.
    strings(kDbStrMenu, {{426, "Carries nothing"}});
    finish();
  }
  static BattleItemListData* block(const WndObject* list) {
    return static_cast<BattleItemListData*>(uiCommonData(list));
  }
  // Frames with the list's input until its opening has run.
  void open(WndObject* list) {
    for (int i = 0; i < 30; ++i) frame([&] { uiBattleItemListInput(list); });
  }
  // The three sprites are gathered by number, not in drawing order, so the first piece is the left
  // end of the bar and the last is the right end.
  std::vector<spritetest::Drawn> bar() const {
    std::vector<spritetest::Drawn> pieces;
    for (int32_t n : {500, 501, 502})
      for (const spritetest::Drawn& d : of(n)) pieces.push_back(d);
    return pieces;
  }
};

TEST_F(BattleItemList, ShownSlotsArePackedInSlotOrderAndTheListStaysThreeRowsHigh) {
  struct Case {
    std::vector<Slot> slots;
    std::vector<int32_t> want;
  };
  // In the third case the first slot has an unknown id and the second no count, so the ether from
  // slot 2 becomes entry 0. In the last case id 0 gives no row although the item table has an
  // entry for it.
  const Case cases[] = {
      {{{1, kBattleItemListPotion}, {1, kEther}, {1, kElixir}}, {kBattleItemListPotion, kEther, kElixir}},
      {{{1, kBattleItemListPotion}, {1, kHole}, {1, kEther}}, {kBattleItemListPotion, kEther}},      // not in the table
      {{{1, kPastIndex}, {0, kBattleItemListPotion}, {2, kEther}}, {kEther}},           // past the index; no count
      {{{-1, kBattleItemListPotion}, {1, -5}, {3, kElixir}}, {kElixir}},                // negative count and id
      {{{1, 0}, {0, 0}, {0, 0}}, {}},
  };
  for (const Case& c : cases) {
    const stChara unit = unitWith(c.slots);
    WndObject* list = uiBattleItemListCreate(&unit);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(block(list)->itemCount, c.want.size());
    EXPECT_EQ(wndCountLines(list, nullptr), static_cast<int32_t>(c.want.size()));
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(block(list)->entries[i].itemId, c.want[i]) << i;
    WndRect r{};
    ASSERT_TRUE(wndGetRect(list, &r));
    EXPECT_FLOAT_EQ(r.x0, 300.0f);
    EXPECT_FLOAT_EQ(r.x1, 660.0f);
    EXPECT_FLOAT_EQ(r.y0, 182.0f);
    // Rows are 32 apart, so three take 96 of the 136. The height is the same for the empty list.
    EXPECT_FLOAT_EQ(r.y1, 318.0f) << "136 high whatever the count";
    EXPECT_FLOAT_EQ(uiBattleItemListHeight(list), 136.0f);
    EXPECT_FALSE(uiBattleItemListHasMore(list));
    EXPECT_EQ(uiBattleItemListClose(list), nullptr);
    // Closing takes some frames, so the count is checked after the windows have had time to go.
    // Zero also covers the header, a window of its own.
    for (int i = 0; i < 60; ++i) frame();
    EXPECT_EQ(wndCountWindows(), 0) << "the header goes with the list";
  }
}

TEST_F(BattleItemList, RowsShowIconAndNameAndAnEmptyListSaysSoWithoutACursorBar) {
  // The unknown item sits in the first slot, so the potion from slot 1 has to appear in row 0 and
  // the elixir from slot 2 in row 1.
  const stChara carrying = unitWith({{1, kHole}, {2, kBattleItemListPotion}, {1, kElixir}});
  WndObject* list = uiBattleItemListCreate(&carrying);
  ASSERT_NE(list, nullptr);
  open(list);
  const std::string rows = composed(list);
  // The icon follows the item's category: category 2 shows icon 141 and category 60 shows icon
  // 139. The second row's text starts at 44, which is 12 + 32.
  EXPECT_NE(rows.find("#FontPos[4,12]#Icon[141]#FontColor[7]Potion"), std::string::npos) << rows;
  EXPECT_NE(rows.find("#FontPos[4,44]#Icon[139]#FontColor[7]Elixir"), std::string::npos) << rows;
  EXPECT_EQ(rows.find("Carries nothing"), std::string::npos);
  EXPECT_EQ(uiBattleItemListItemIcon(list, 0), 141);
  EXPECT_STREQ(uiBattleItemListItemName(list, 1), "Elixir");
  // An index past the last row gives a single space and icon 0, so a caller gets a printable text
  // and not a null pointer.
  EXPECT_STREQ(uiBattleItemListItemName(list, 2), " ");
  EXPECT_EQ(uiBattleItemListItemIcon(list, 2), 0);
  EXPECT_NE(composed(block(list)->header).find("#FontPos[16,1]#Icon[33]Slime"), std::string::npos);

  // The cursor bar: on the selected row, as wide as the list, only on a frame whose input ran.
  struct Case {
    int32_t index;
    bool input;
    float top;
  };
  // The bar for row 0 starts 32 below the list's top edge, 182 + 32 = 214, and row 1 follows at
  // 246. The last case keeps row 1 selected but leaves out the input, so no bar may appear.
  for (const Case c : {Case{0, true, 214.0f}, Case{1, true, 246.0f}, Case{1, false, 0.0f}}) {
    wndListSetIndex(list, c.index);
    // Sprites from earlier frames are dropped so that the bar found below belongs to this frame.
    drawn().clear();
    frame([&] {
      if (c.input) {
        EXPECT_FALSE(uiBattleItemListInput(list));
      }
    });
    const auto pieces = bar();
    if (!c.input) {
      EXPECT_TRUE(pieces.empty());
      continue;
    }
    ASSERT_EQ(pieces.size(), 3u) << c.index;
    EXPECT_FLOAT_EQ(pieces[0].left(), 300.0f);
    EXPECT_FLOAT_EQ(pieces[2].right(), 660.0f);
    EXPECT_FLOAT_EQ(pieces[0].top(), c.top) << c.index;
  }
  uiBattleItemListClose(list);

  // One slot has no count and the other an unknown item, so neither makes a row.
  const stChara empty = unitWith({{0, kBattleItemListPotion}, {1, kHole}});
  list = uiBattleItemListCreate(&empty);
  ASSERT_NE(list, nullptr);
  open(list);
  const std::string none = composed(list);
  EXPECT_NE(none.find("#FontPos[4,12]#FontColor[7]Carries nothing"), std::string::npos) << none;
  drawn().clear();
  // The input does run here, so it is the empty list that keeps the bar away and not a skipped
  // input.
  frame([&] { uiBattleItemListInput(list); });
  EXPECT_TRUE(bar().empty()) << "nothing to point at";
}

TEST_F(BattleItemList, OpeningRecordsTheCarriedSlotsOfALibraryMonsterOnly) {
  // A player shares its ids with monsters; nothing is recorded for it.
  const stChara player = unitWith({{1, kBattleItemListPotion}}, kCharaPlayer, kLibraryMonster);
  // Recording happens on creation, so the list can be closed at once without running a frame. The
  // player is given the library monster's id, which would show up as an entry if the player flag
  // were ignored.
  uiBattleItemListClose(uiBattleItemListCreate(&player));
  EXPECT_EQ(dbSearchMonsterEntry(kLibraryMonster), nullptr);

  uiBattleItemListClose(uiBattleItemListCreate(dbSearchCharaMonster(kUnlistedMonster)));
  EXPECT_EQ(dbSearchMonsterEntry(kUnlistedMonster), nullptr) << "not in the library";

  // Slots 0 and 2 carry something (slot 1 has no count): bits 0x4 and 0x10, with the new mark.
  uiBattleItemListClose(uiBattleItemListCreate(dbSearchCharaMonster(kLibraryMonster)));
  const uint8_t* e = dbSearchMonsterEntry(kLibraryMonster);
  ASSERT_NE(e, nullptr);
  // Each slot has its own bit, starting at 0x4 and doubling, so the bit 0x8 of the uncounted slot
  // 1 must stay clear.
  EXPECT_EQ(dbU16(e, 2), 0x4u | 0x10u | kMonsterNew);
}

TEST_F(BattleItemList, EitherWindowMayGoFirstAndAFullPoolLeavesNothingBehind) {
  const stChara unit = unitWith({{1, kBattleItemListPotion}});
  // The header destroyed on its own: the list must not reach for it when it closes.
  WndObject* list = uiBattleItemListCreate(&unit);
  ASSERT_NE(list, nullptr);
  // Destroying the header has to clear the list's pointer to it. The frame and the destroy after
  // it then run the list without a header.
  wndDestroy(block(list)->header);
  EXPECT_EQ(block(list)->header, nullptr);
  frame();
  wndDestroy(list);
  EXPECT_EQ(wndCountWindows(), 0);

  list = uiBattleItemListCreate(&unit);
  // This closes both windows without going through the list's own close function, and the pair
  // still has to come down completely.
  wndCloseAll();
  for (int i = 0; i < 60; ++i) frame();
  EXPECT_EQ(wndCountWindows(), 0);

  // Room for the list but not for its header.
  std::vector<WndObject*> filler;
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "filler";
  while (wndCountWindows() < kWndPoolSize - 1) filler.push_back(wndCreate(&desc));
  // The list takes the last free place and its header finds none, so creation has to undo the list
  // and return null.
  EXPECT_EQ(uiBattleItemListCreate(&unit), nullptr);
  EXPECT_EQ(wndCountWindows(), kWndPoolSize - 1) << "the list made first is gone again";
  for (WndObject* w : filler) wndDestroy(w);

  // A null list is accepted throughout: closing gives null, input false, the height 0, and the
  // item getters the same answers as for an index out of range.
  EXPECT_EQ(uiBattleItemListClose(nullptr), nullptr);
  EXPECT_FALSE(uiBattleItemListInput(nullptr));
  EXPECT_FLOAT_EQ(uiBattleItemListHeight(nullptr), 0.0f);
  EXPECT_STREQ(uiBattleItemListItemName(nullptr, 0), " ");
  EXPECT_EQ(uiBattleItemListItemIcon(nullptr, 0), 0);
}

}  // namespace
