// The item list window over a small database: what it answers before its children exist, the rows
// each list kind shows (and the n-th item lookup agreeing with them), tabs by button, repeat and
// click, the empty tab, the plates that follow the visible rows, the "new" marks it clears and the
// header texts.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../UiFixture.h"
#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "FakePad.h"
#include "GstWriter.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbProgress.h"
#include "database/state/DbState.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "sources/ctrl/MouseState.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiCategoryIconSelect.h"
#include "ui/common/UiCommon.h"
#include "ui/common/UiItemList.h"
#include "ui/common/UiSortList.h"
#include "ui/common/UiUnderExp.h"
#include "ui/core/Wnd.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

// A plain hook function has no object to write to, so the ids it gets are kept here. SetUp empties
// the list, and tests empty it again just before the step whose sounds they count.
std::vector<int32_t> g_itemListSounds;
int32_t itemListRecordSound(int32_t id, int32_t) {
  g_itemListSounds.push_back(id);
  return 0;
}

// The game's pad mapping for lists, as much of it as the tests press.
uint32_t padToList(WndObject*) {
  const PadState* pad = padGet(0);
  uint32_t bits = 0;
  // A held direction and a fresh press set separate bits. Only up and down are mapped: L and R
  // reach the list through the uiItemListWindowInput call in frame(), not through the window's own
  // input.
  if (padGetRepeat(pad, kPadDown) != 0) bits |= kWndInDown;
  if (padGetTrigger(pad, kPadDown) != 0) bits |= kWndInDownFirst;
  if (padGetRepeat(pad, kPadUp) != 0) bits |= kWndInUp;
  if (padGetTrigger(pad, kPadUp) != 0) bits |= kWndInUpFirst;
  return bits;
}

// The attack-kind rule is left out, so a menu opened with these flags lists item 2 as well. The
// first test adds that flag by hand.
constexpr uint32_t kMenuFlags = kItemListShowHeaders | kItemListHeaderTabName | kItemListShowTabs |
                                kItemListShowCount | kItemListShowExp | kItemListShowNewMark;
constexpr int32_t kUsable = 1;
// This is the id of a skill record. The 8 of its name is that record's attackKind, set in SetUp.
constexpr int32_t kAttackKind8Skill = 7;

// Tab 0 (usable, category 43): ids 1..10, the second of them with an attack-kind-8 skill; ids 41 and
// 42 have no sell price. Tab 1 (no slot kind, category 5): ids 11..13. Tab 8: id 21 (category 46)
// and id 20 (category 47, never listed). Tabs 2..7 hold nothing.
class ItemListFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    mouseState() = MouseState();
    g_itemListSounds.clear();
    system_ = std::make_unique<uitest::WindowSystem>(true);
    ASSERT_TRUE(system_->ok());
    wndSetSoundHook(itemListRecordSound);
    wndSetDefaultInput(padToList);
    ASSERT_TRUE(padInit(0, 32));
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    std::vector<qvtools::DbRecordDraft> items, skills;
    // Record 0 is the empty item. Lookups that find nothing answer with it, so tests compare with
    // dbGetItem(0) or expect id 0.
    items.push_back(qvtools::dbDraft(kDbItem).set("id", 0));
    // Each item gets a buying price of 10, so only the selling price can keep one out of the
    // shop's sell list. A sell value of 0 does that for ids 41 and 42.
    auto item = [&](int32_t id, int32_t category, int32_t sell = 5) {
      items.push_back(qvtools::dbDraft(kDbItem)
                          .set("id", id)
                          .set("flags", kUsable)
                          .set("category", category)
                          .set("stackMax", 99)
                          .set("price", 10)
                          .set("sellPrice", sell)
                          .set("skillId", id == 2 ? kAttackKind8Skill : 0));
    };
    for (int32_t id = 1; id <= 10; ++id) item(id, 43);
    for (int32_t id = 11; id <= 13; ++id) item(id, 5);
    item(20, 47);
    item(21, 46);
    item(41, 43, 0);
    item(42, 43, 0);
    // Items without a skill carry skillId 0, and this record gives that id something to point to.
    skills.push_back(qvtools::dbDraft(kDbSkill).set("id", 0));
    skills.push_back(qvtools::dbDraft(kDbSkill).set("id", kAttackKind8Skill).set("attackKind", 8));
    load(kDbItem, items);
    load(kDbSkill, skills);
    std::vector<std::pair<int32_t, std::string>> system;
    // Nine names for tabs 0 to 8 at text ids 296 to 304, so tab 7 reads text 303, "Tab7".
    for (int32_t i = 0; i < 9; ++i) system.push_back({296 + i, "Tab" + std::to_string(i)});
    strings(kDbStrSystem, system);
    strings(kDbStrMenu, {{158, "Nothing to show"}});
    strings(kDbStrShop, {{15, "Held"}, {16, "Price"}});
    // The set is finished after the last table and text have gone in, and only then bound for the
    // lookups.
    set_.finish();
    dbTablesBind(&set_);
    // The same rate as the 60.0f that frame() passes on, so code asking for the frame rate and
    // code handed it agree.
    frameRateSetSource([] { return 60.0f; });
  }
  void TearDown() override {
    frameRateSetSource(nullptr);
    // Windows go while the tables are still bound, because their rows hold item records. The
    // tables are unbound next, before the core and the fixture's members go.
    wndDestroyAll();
    wndSetSoundHook(nullptr);
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetStateHooks({});
    padTerm();
    system_.reset();
  }

  void load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records) {
    // The bytes stay in tables_, so the pointer given to set_ is good for the life of the fixture.
    // When the outer vector grows it moves the inner ones, and their buffers stay at the same
    // address.
    tables_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }
  void strings(int32_t file, const std::vector<std::pair<int32_t, std::string>>& texts) {
    qvtools::GstDocument doc;
    for (const auto& [id, text] : texts) doc.entries.push_back({"s" + std::to_string(id), id, text});
    tables_.push_back(qvtools::writeGst(doc));
    ASSERT_TRUE(set_.addStrings(file, tables_.back().data(), tables_.back().size()));
  }
  void holdAll() {
    // One of each item, including 20, which no list may show. Tab 0 then has twelve rows: ids 1 to
    // 10, 41 and 42.
    for (int32_t id : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20, 21, 41, 42}) ASSERT_TRUE(dbAddItem(id, 1, true));
  }
  // One frame; the owner's input runs between the ticks and the update, as a screen's task does.
  bool frame(WndObject* list = nullptr, uint32_t buttons = 0, int32_t* tab = nullptr) {
    // Buttons are set before the pad update so that a press counts in this same frame. A frame
    // with the default 0 releases them, which is why tests put one between two presses of the same
    // button.
    pad_.setButtons(buttons);
    padUpdateAll(60.0f, 0);
    wndTickAll();
    // With no list given, the owner's input is skipped and L, R and tab clicks do nothing. A null
    // tab is fine: the list still changes tab, and the caller just isn't told which one it is now.
    const bool changed = list != nullptr && uiItemListWindowInput(list, tab, 1);
    wndUpdateAll(60.0f);
    wndDrawAll(60.0f);
    return changed;
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Frames until the children have opened and the visible rows have their plates.
  void settle(const WndObject* anchor) {
    // The first frame creates the children. Before it the window has no list, and the loop below
    // could not ask whether one is steady.
    frame();
    // The limit of 60 frames lets a list that never settles fail the assertion below instead of
    // hanging the test.
    for (int i = 0; i < 60 && !wndIsSteady(block(anchor)->list); ++i) frame();
    ASSERT_TRUE(wndIsSteady(block(anchor)->list));
    frame();
  }
  static ItemListResource* block(const WndObject* list) { return static_cast<ItemListResource*>(uiCommonData(list)); }
  static std::vector<int32_t> rowIds(const WndObject* list) {
    std::vector<int32_t> ids;
    const ItemListResource* d = block(list);
    // A list without its block gives no ids, the same answer as a list with no rows.
    for (int32_t i = 0; d != nullptr && i < d->rowCount; ++i) ids.push_back(dbItemGetId(d->rows[i].item));
    return ids;
  }
  static int32_t countWindows(const char* name) {
    int32_t n = 0;
    for (int32_t i = 0; i < wndCountWindows(); ++i) n += std::string(wndGetName(wndGetWindowAt(i))) == name;
    return n;
  }
  static std::string headText(const WndObject* win) {
    return win != nullptr && win->head.text != nullptr ? win->head.text : "";
  }
  static std::string composed(WndObject* win) {
    std::vector<char> markup(kWndMarkupSize, '\0');
    // The window is asked for its text directly, with the buffer's address passed as the message's
    // integer argument. Tests can thus read the markup without drawing a frame, and see a changed
    // flag at once.
    wndSendMessage(win, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(markup.data()));
    return markup.data();
  }
  // Sorting by item id makes the expected rows plain ascending ids. A state passed in brings a
  // saved cursor position with it.
  WndObject* itemsMenu(uint32_t flags = kMenuFlags, WndListState* state = nullptr) {
    return uiItemListWindowCreate(40, 60, 442, 360, 0, kItemListItemsMenu, flags, 0, 0, state, nullptr, 0, 0,
                                  kSortItemId);
  }

  qvtest::FakeDbFiles files_;
  qvtest::FakePad pad_;
  // Declared before set_ and so destroyed after it: the bytes outlive the set that was built from
  // them.
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
  std::unique_ptr<uitest::WindowSystem> system_;
};

using ItemList = ItemListFixture;

TEST_F(ItemList, BeforeTheFirstTickItAnswersFromTheSourceAndAgreesWithTheRowsAfter) {
  holdAll();
  // Item 2 is left out with the attack-kind rule on, by the rows and by the lookup alike.
  struct Case {
    uint32_t flags;
    int32_t index, want;
  };
  // With item 2 left out the rows run 1, 3, 4, 5, 6, so index 1 is item 3 and index 4 is item 6.
  // With it in, index 4 is item 5.
  for (const Case& c : {Case{kMenuFlags, 0, 1}, Case{kMenuFlags, 1, 2}, Case{kMenuFlags, 4, 5},
                        Case{kMenuFlags | kItemListNoAttackKind8, 1, 3},
                        Case{kMenuFlags | kItemListNoAttackKind8, 4, 6}}) {
    WndListState state;
    wndListStateInit(&state);
    state.selected = state.cursorRow = c.index;  // as saved with the cursor on that row
    WndObject* list = itemsMenu(c.flags, &state);
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(uiItemListWindowIsReady(list));
    EXPECT_EQ(uiItemListWindowGetCount(list), 0);
    EXPECT_EQ(uiItemListWindowGetList(list), nullptr);
    // No rows exist yet, as the count of 0 shows, so this answer has to come from the inventory
    // itself with the same filter and order. The same check after the frame reads the built rows.
    EXPECT_EQ(dbItemGetId(uiItemListWindowGetCurrent(list)), c.want) << c.flags << " " << c.index;
    frame();
    EXPECT_TRUE(uiItemListWindowIsReady(list));
    // Tab 0 has twelve held items, and the attack-kind rule takes away one.
    EXPECT_EQ(uiItemListWindowGetCount(list), (c.flags & kItemListNoAttackKind8) != 0 ? 11 : 12);
    EXPECT_EQ(dbItemGetId(uiItemListWindowGetCurrent(list)), c.want) << "the row the owner's state puts the cursor on";
    uiItemListWindowClose(list);
    frames(20);
  }
  // Without window or block: the empty record, never null.
  const void* extra = &extra;
  EXPECT_EQ(uiItemListWindowGetItem(nullptr, nullptr, &extra), dbGetItem(0));
  EXPECT_EQ(extra, nullptr);
  // This lookup answers null where uiItemListWindowGetItem gives record 0, so callers of the two
  // need different tests for "no item".
  EXPECT_EQ(uiItemListWindowGetValidItem(nullptr, nullptr), nullptr);
  EXPECT_EQ(uiItemListWindowGetFlags(nullptr), 2u);
  EXPECT_FALSE(uiItemListWindowInput(nullptr, nullptr, 1));
  EXPECT_EQ(uiItemListWindowClose(nullptr), nullptr);
}

TEST_F(ItemList, EachKindListsOnlyWhatItShowsAndCategory47NeverAppears) {
  holdAll();
  struct Case {
    int32_t kind, tab;
    std::vector<int32_t> want;
  };
  const std::vector<int32_t> tab0 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 41, 42};
  // Items 20 and 21 are both held, but only 21 may show up on tab 8. Tab 99 is out of range and
  // filters nothing, which leaves all held items except 20. The sell list loses 41 and 42 because
  // their selling price is 0.
  for (const Case& c : {Case{kItemListItemsMenu, 8, {21}}, Case{kItemListInventory, 8, {21}},
                        Case{kItemListInventory, 99, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 21, 41, 42}},
                        Case{kItemListShopSell, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                        Case{kItemListInventory, 0, tab0}, Case{kItemListEquip, 0, {}}}) {
    WndObject* list = uiItemListWindowCreate(40, 60, 442, 360, c.tab, c.kind, 0, 0, 0, nullptr, nullptr, 0, 0,
                                             kSortItemId);
    frame();
    if (c.kind == kItemListItemsMenu || c.kind == kItemListShopSell) {
      // The tab is written straight into the block and the same sort key set again. No frame runs
      // before the rows are compared, so the list has to be right as soon as that call returns.
      block(list)->currentTab = c.tab;
      uiItemListWindowSetSortKey(list, kSortItemId);
    }
    EXPECT_EQ(rowIds(list), c.want) << c.kind << " tab " << c.tab;
    EXPECT_EQ(uiItemListWindowGetCount(list), static_cast<int32_t>(c.want.size()));
    uiItemListWindowClose(list);
    frames(20);
  }
  // Before the list exists the equipment shop's lookup applies the rows' tests too: with no one to
  // fit, a priced item in stock is not the answer.
  for (int32_t id : {1, 3}) ASSERT_TRUE(dbSetShopItem(id, true));
  // The case rests on there being no character to fit the equipment to. With one present, item 1
  // or 3 might be a proper answer.
  ASSERT_EQ(dbGetCharaPlayer(0), nullptr);
  WndObject* equipShop = uiItemListWindowCreate(40, 60, 442, 360, 0, kItemListEquipShop, 0, 0, 0, nullptr, nullptr,
                                                0, 0, kSortItemId);
  EXPECT_EQ(dbItemGetId(uiItemListWindowGetCurrent(equipShop)), 0);
  frame();
  EXPECT_EQ(uiItemListWindowGetCount(equipShop), 0);
  WndObject* buy = uiItemListWindowCreateShopBuy(40, 60);
  // Asked before the shop's first frame, so this too is the lookup without rows. It shows that the
  // stock is there and that the equipment shop's 0 came from its own filter.
  EXPECT_EQ(dbItemGetId(uiItemListWindowGetCurrent(buy)), 1) << "the plain shop lists it";
  uiItemListWindowClose(equipShop);
  uiItemListWindowClose(buy);
  // Out-of-range categories take every mask bit and category 0's icon and name.
  EXPECT_EQ(uiItemTabMask(99), 0xFFFFFFFFu);
  EXPECT_EQ(uiItemTabIcon(-1), 205);
  EXPECT_EQ(uiItemTabIcon(8), 213);
  // 12 lies past the last category, 8, and falls back to category 0. 7 is in range and gets its
  // own name.
  EXPECT_STREQ(uiItemTabName(12), "Tab0");
  EXPECT_STREQ(uiItemTabName(7), "Tab7");
}

TEST_F(ItemList, TabsWrapOnAPressStopAtTheEndsOnRepeatAndOnlyKindsOneToThreeHaveThem) {
  holdAll();
  WndObject* list = itemsMenu();
  frame();
  // No tab has this number, so an 8 afterwards must have been written by the input call.
  int32_t tab = -1;
  EXPECT_TRUE(frame(list, kPadL, &tab));
  EXPECT_EQ(tab, 8) << "a first press wraps";
  EXPECT_EQ(g_itemListSounds, (std::vector<int32_t>{4}));
  // Every output may be null: the call then only tells whether the row has a layout.
  EXPECT_EQ(uiCategoryIconSelectGetLayout(block(list)->tabRow, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            true);
  EXPECT_EQ(static_cast<const CategoryIconSelectData*>(uiCommonData(block(list)->tabRow))->cursor, 8u);
  EXPECT_NE(uiItemListWindowGetFlags(list) & kItemListTabChanged, 0u);
  // Called only for its side effect: looking up the current item drops the tab-changed flag. An
  // owner that needs the flag must read it first.
  uiItemListWindowGetCurrent(list);
  EXPECT_EQ(uiItemListWindowGetFlags(list) & kItemListTabChanged, 0u) << "reading a row's item clears it";
  // L is let go for a frame here, and the held R that follows starts as a fresh press.
  frame(list);
  // Held R: the press wraps to 0, the repeats walk to 8 and stop there.
  g_itemListSounds.clear();
  // Starting from tab 8, the press wraps to 0 and repeats step through 1 to 8. That makes 1 + 8 =
  // 9 sounds, and the rest of the 200 frames must add none.
  for (int i = 0; i < 200; ++i) frame(list, kPadR, &tab);
  EXPECT_EQ(tab, 8);
  EXPECT_EQ(g_itemListSounds.size(), 9u) << "one press and eight repeats, none at the end";
  frame(list);
  uiItemListWindowClose(list);

  for (int32_t kind : {kItemListBattle, kItemListEquip, kItemListEquipShop, kItemListInventory}) {
    WndObject* other = uiItemListWindowCreate(40, 60, 442, 360, 0, kind, kMenuFlags, 0, 0, nullptr, nullptr, 0, 0,
                                              kSortItemId);
    frame();
    g_itemListSounds.clear();
    // The first kind enters with tab still at 8 from the steps above, so the 0 expected below
    // shows that the current tab is written even when the call returns false.
    EXPECT_FALSE(frame(other, kPadR, &tab)) << kind;
    EXPECT_EQ(tab, 0);
    EXPECT_TRUE(g_itemListSounds.empty());
    EXPECT_EQ(static_cast<const CategoryIconSelectData*>(uiCommonData(block(other)->tabRow))->count, 0u)
        << "a single tab gets an empty row";
    uiItemListWindowClose(other);
    frames(20);
  }
}

TEST_F(ItemList, ATabClickJumpsThereTheCurrentTabIsNoClickAndArrowsStepWithTheirBounce) {
  holdAll();
  WndObject* list = itemsMenu();
  settle(list);
  ItemListResource* d = block(list);
  auto row = [&] { return static_cast<const CategoryIconSelectData*>(uiCommonData(d->tabRow)); };
  auto click = [&](float x, float y) {
    mouseState().x = x;
    mouseState().y = y;
    // The click is up for exactly one frame. Left set, the next frame would count it as another
    // click.
    mouseState().click[kMouseButtonLeft] = 1;
    int32_t tab = -1;
    const bool changed = frame(list, 0, &tab);
    mouseState().click[kMouseButtonLeft] = 0;
    // Turns "nothing changed" into -1, so one comparison covers both the result and the tab.
    return changed ? tab : -1;
  };
  for (int i = 0; i < 10; ++i) frame(list);  // the opening bounce is over
  CategoryIconLayout l;
  ASSERT_TRUE(uiCategoryIconSelectGetLayout(d->tabRow, &l));
  ASSERT_EQ(l.count, 9);
  const float y = l.y - 10.0f;
  // The first tab begins 16 pixels right of the left arrow's edge. The arrow click further down,
  // at +8, falls in the middle of that gap.
  const float firstTab = l.leftArrowX + 16.0f;
  g_itemListSounds.clear();
  // The current tab is drawn 40 wide, so +20 hits its middle.
  EXPECT_EQ(click(firstTab + 20.0f, y), -1) << "the current tab";
  EXPECT_TRUE(g_itemListSounds.empty());
  // Tab 3 sits after the current (40) and two others (33 each).
  EXPECT_EQ(click(firstTab + 40.0f + 66.0f + 16.0f, y), 3);
  EXPECT_EQ(g_itemListSounds, (std::vector<int32_t>{4}));
  EXPECT_EQ(row()->cursor, 3u);
  // 180 is the arrow's angle at rest, and a value below it means that the arrow is bouncing.
  EXPECT_FLOAT_EQ(row()->rightAngle, 180.0f) << "a jump bounces no arrow";
  // Read again because the wide current tab is now tab 3, and the positions from before the jump
  // need not hold.
  ASSERT_TRUE(uiCategoryIconSelectGetLayout(d->tabRow, &l));
  EXPECT_EQ(click(l.rightArrowX + 10.0f, y), 4);
  EXPECT_LT(row()->rightAngle, 180.0f);
  EXPECT_EQ(click(l.leftArrowX + 8.0f, y), 3);
  EXPECT_LT(row()->leftAngle, 180.0f);
  uiItemListWindowClose(list);
}

TEST_F(ItemList, AnEmptyTabShowsTheMessageHidesTheCursorAndDropsTheBar) {
  holdAll();
  WndObject* list = itemsMenu();
  settle(list);
  ItemListResource* d = block(list);
  ASSERT_NE(d->expBar, nullptr);
  EXPECT_EQ(headText(d->emptyMessage), "");
  // Tab 1 holds 11..13, tab 2 nothing.
  frame(list, kPadR);
  // R is released for a frame. Without it the second R would be the same held press and the list
  // might stay on tab 1.
  frame(list);
  frame(list, kPadR);
  EXPECT_EQ(uiItemListWindowGetCount(list), 0);
  EXPECT_EQ(d->expBar, nullptr) << "closed at once when the rows go";
  // The bar goes in the same frame as the rows, but the message and the hidden cursor are only
  // checked after one more frame.
  frame(list);
  EXPECT_EQ(headText(d->emptyMessage), "Nothing to show");
  EXPECT_NE(d->list->style & kWndStyleCursorHidden, 0u);
  EXPECT_NE(d->background->style & kWndStyleNoCursorPos, 0u);
  EXPECT_EQ(uiItemListWindowGetValidItem(list, nullptr), nullptr);
  // Back to a tab with items: the bar returns.
  frame(list, kPadL);
  frame(list);
  EXPECT_EQ(uiItemListWindowGetCount(list), 3);
  EXPECT_NE(d->expBar, nullptr);
  EXPECT_EQ(headText(d->emptyMessage), "");
  EXPECT_EQ(d->list->style & kWndStyleCursorHidden, 0u);
  uiItemListWindowClose(list);
}

TEST_F(ItemList, SwitchingFromTenRowsToThreeReleasesSevenRowsAndTheirPlates) {
  for (int32_t id = 1; id <= 13; ++id) {
    // Item 2 is skipped and 41 added below, so tab 0 has nine rows plus one, and ids 11 to 13 fill
    // tab 1.
    if (id != 2) {
      ASSERT_TRUE(dbAddItem(id, 1, true));
    }
  }
  ASSERT_TRUE(dbAddItem(41, 1, true));  // tab 0: ten rows
  WndObject* list = itemsMenu();
  settle(list);
  ItemListResource* d = block(list);
  ASSERT_EQ(d->rowCount, 10);
  // Only visible rows have plates, so the count of ten plates below holds only if all ten rows
  // fit.
  ASSERT_GE(d->list->list.visibleRows, 10) << "all ten on screen";
  EXPECT_EQ(countWindows("SimpleItemNameWindow"), 10);
  // The cursor on row 5 keeps its row number; on the shorter tab the list clamps it.
  wndListSetIndex(d->list, 4);
  frame(list);
  frame(list, kPadR);
  EXPECT_EQ(d->rowCount, 3);
  EXPECT_EQ(wndCountLines(d->list, nullptr), 3);
  // The selection counts from 1 while the index set above counts from 0: index 4 is row 5, and
  // with three rows left it is pulled back to row 3, the last.
  EXPECT_EQ(wndListGetSelection(d->list), 3);
  // The row slots past rowCount remain readable, but must not keep a pointer to a plate that is
  // closing.
  for (int32_t i = 3; i < 10; ++i) EXPECT_EQ(d->rows[i].plate, nullptr) << i;
  // Released plates take a few frames to leave the window system, so the windows are counted only
  // after these.
  frames(2);
  EXPECT_EQ(countWindows("SimpleItemNameWindow"), 3);
  EXPECT_EQ(rowIds(list), (std::vector<int32_t>{11, 12, 13}));
  // And back: seven lines are added again, the same row objects reused.
  frame(list, kPadL);
  frames(2);
  EXPECT_EQ(d->rowCount, 10);
  EXPECT_EQ(wndCountLines(d->list, nullptr), 10);
  EXPECT_EQ(countWindows("SimpleItemNameWindow"), 10);
  // The list pointer is saved here because closing frees the block, and d must not be used after
  // that.
  WndObject* lines = d->list;
  EXPECT_EQ(uiItemListWindowClose(list), nullptr);
  // The list still shows its closing transition after the block is gone: it holds none of its lines.
  EXPECT_EQ(wndGetLine(lines, 1), nullptr);
  // The list outlives the block for its closing transition, so its user data has to be cut or it
  // would lead to freed memory.
  EXPECT_EQ(wndGetUserData(lines), nullptr);
  frames(30);
  EXPECT_EQ(countWindows("SimpleItemNameWindow"), 0);
  EXPECT_EQ(wndCountWindows(), 0) << "the anchor took every child with it";
}

TEST_F(ItemList, LeavingANewItemClearsItsMarkNotTheOneArrivedAt) {
  holdAll();
  WndObject* list = itemsMenu();
  settle(list);
  ASSERT_EQ(dbItemGetId(uiItemListWindowGetCurrent(list)), 1);
  ASSERT_TRUE(dbIsItemNew(dbSearchItem(1)));
  // The tab stays the same, yet the call returns true: a cursor move counts as a change too.
  EXPECT_TRUE(frame(list, kPadDown));
  EXPECT_EQ(dbItemGetId(uiItemListWindowGetCurrent(list)), 2);
  EXPECT_FALSE(dbIsItemNew(dbSearchItem(1))) << "the item left";
  EXPECT_TRUE(dbIsItemNew(dbSearchItem(2))) << "the item arrived at";
  frame(list);
  // A tab change leaves the item too; the cursor keeps its row, and the item there keeps its mark.
  frame(list, kPadR);
  // The cursor was on the second row of tab 0, item 2. On tab 1 the second row of 11, 12, 13 is
  // item 12.
  EXPECT_FALSE(dbIsItemNew(dbSearchItem(2)));
  ASSERT_EQ(dbItemGetId(uiItemListWindowGetCurrent(list)), 12);
  EXPECT_TRUE(dbIsItemNew(dbSearchItem(12)));
  frame(list);
  // Closing clears the item under the cursor only.
  uiItemListWindowClose(list);
  EXPECT_FALSE(dbIsItemNew(dbSearchItem(12)));
  EXPECT_TRUE(dbIsItemNew(dbSearchItem(11)));
  EXPECT_TRUE(dbIsItemNew(dbSearchItem(13)));
  frames(20);

  // The shop clears the shop's mark, not the inventory's.
  for (int32_t id : {1, 3, 4}) ASSERT_TRUE(dbSetShopItem(id, true));
  // The shop's rows are items 1, 3 and 4, so one step down leaves 1 and arrives at 3.
  WndObject* shop = uiItemListWindowCreateShopBuy(40, 60);
  settle(shop);
  ASSERT_EQ(dbItemGetId(uiItemListWindowGetCurrent(shop)), 1);
  frame(shop, kPadDown);
  EXPECT_FALSE(dbIsShopItemNew(1));
  EXPECT_TRUE(dbIsShopItemNew(3));
  // Item 3 was never under the cursor in the inventory list above, so its inventory mark must
  // still be set. Item 1 would prove nothing here, since it lost that mark earlier.
  EXPECT_TRUE(dbIsItemNew(dbSearchItem(3)));
  uiItemListWindowClose(shop);
}

TEST_F(ItemList, HeadersAndPlateFlagsFollowTheDisplayFlags) {
  holdAll();
  WndObject* sell = uiItemListWindowCreateShopSell(40, 60);
  frame();
  EXPECT_EQ(composed(block(sell)->background), "#FontPos[0,-23]Tab0#FontPos[257,-23]Held#FontPos[331,-23]Price");
  // The flags are changed in the block and the text composed again with no frame between, so the
  // headers must be built from the flags as they are at that moment.
  block(sell)->displayFlags = kItemListShowHeaders | kItemListShowPrice;
  EXPECT_EQ(composed(block(sell)->background), "#FontPos[331,-23]Price");
  block(sell)->displayFlags = kItemListHeaderTabName;
  EXPECT_EQ(composed(block(sell)->background), "") << "no headers without flag 2";
  uiItemListWindowClose(sell);

  struct Case {
    int32_t kind;
    uint32_t flags, want;
  };
  // The same display flag can mean different plate flags by kind: 0x40 gives 0x800 when selling
  // and 0x400 in the equipment shop. Bit 0 is set in every expected value, even where the display
  // flags are 0.
  for (const Case& c : {Case{kItemListItemsMenu, 0, 0x100205}, Case{kItemListEquip, 0x1FF, 0x200005},
                        Case{kItemListShopBuy, 0x1FF, 0x1 | 0x4 | 0x400 | 0x8}, Case{kItemListShopBuy, 0x200, 0x3},
                        Case{kItemListShopSell, 0x40, 0x1 | 0x800}, Case{kItemListEquipShop, 0x40, 0x1 | 0x400},
                        Case{kItemListBattle, 0x97, 0x5}, Case{kItemListInventory, 0x800, 0x21}}) {
    EXPECT_EQ(uiItemListPlateFlags(c.kind, c.flags), c.want) << c.kind << " " << c.flags;
  }
}

}  // namespace
