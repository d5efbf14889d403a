// The equipment screen's and the shop's rules over a small save image: an item put into a slot trades
// places with the one it replaces in the inventory, a purchase from the shop's mode pays and equips,
// the comparison pane colours a better value 10 and a worse one 11, and the shop's quantity stays
// within what can be paid for and held, and a sale within the money limit.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../../ui/common/MenuFixture.h"
#include "LogCapture.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbProgress.h"
#include "game/core/GameWindowHooks.h"
#include "game/menu/MenuEquip.h"
#include "game/menu/MenuShop.h"
#include "sources/ctrl/MouseState.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiBgWindow.h"
#include "ui/common/UiEquipList.h"
#include "ui/common/UiItemList.h"
#include "ui/common/UiMenuFrame.h"
#include "ui/pass/WndList.h"
#include "ui/text/WndText.h"

namespace {

constexpr int32_t kSwordA = 10;  // attack +5, max HP +50
constexpr int32_t kSwordB = 11;  // attack +20
constexpr int32_t kSwordC = 12;  // attack +1, dear
int32_t g_equipSceneMode = 7;
int32_t equipSceneMode() { return g_equipSceneMode; }

class EquipScreenTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    std::vector<qvtools::DbRecordDraft> players, items;
    for (int32_t id = 1; id <= 4; ++id)
      players.push_back(qvtools::dbDraft(kDbCharaPlayer).set("flags", 4).set("charaId", id));
    records(kDbCharaPlayer, players);
    items.push_back(qvtools::dbDraft(kDbItem).set("id", 0));
    auto sword = [](int32_t id, int32_t attack, int32_t price) {
      return qvtools::dbDraft(kDbItem).set("id", id).set("slotKind", 0).set("category", 1).set("stackMax", 5)
          .set("price", price).set("sellPrice", price / 2).set("param", attack, 3).setText("name", "Sword" + std::to_string(id));
    };
    items.push_back(sword(kSwordA, 5, 40).set("param", 50, 0));
    items.push_back(sword(kSwordB, 20, 30));
    items.push_back(sword(kSwordC, 1, 1000).set("sellPrice", 3000000000LL));  // wraps a 32-bit total
    records(kDbItem, items);
    // Skill 40 without power and with twelve status effects, 41 with power.
    qvtools::DbRecordDraft plain = qvtools::dbDraft(kDbSkill).set("id", 40).set("hitCount", 2);
    for (uint32_t slot = 0; slot < 12; ++slot) plain.set("statusCount", 1, slot);
    records(kDbSkill, {plain, qvtools::dbDraft(kDbSkill).set("id", 41).set("power", 150).set("statusCount", 1, 3)});
    std::vector<std::pair<int32_t, std::string>> labels;
    for (int32_t id = 69; id <= 76; ++id) labels.push_back({id, "L" + std::to_string(id)});
    strings(kDbStrMenu, labels);
    strings(kDbStrSystem, {{46, "Money"}, {10, "cr"}, {12, " G"}});
    strings(kDbStrShop, {{1, "Buy"}, {2, "Sell"}, {3, "Buy and equip"}, {4, "Equip"}, {5, "Leave"}, {19, "Total"}});
    bindTables();
    dbSetSceneModeSource(equipSceneMode);
    g_equipSceneMode = 7;
    hero_ = dbGetRosterRecord(0);
    dbPutU32(hero_, dbchara::kFlags, kCharaPlayer);
    dbPutU16(hero_, dbchara::kId, 1);
    dbPutU32(hero_, dbchara::kBaseParams, 100);
    dbPutU32(hero_, dbchara::kBaseParams + 8, 50);
    dbPutU32(hero_, dbchara::kBaseParams + 12, 10);
    dbPutU32(hero_, dbchara::kWeaponMask, 0x1);
    ASSERT_TRUE(dbCharaSetEquip(hero_, 0, kSwordA, true));
    dbPutU32(hero_, dbchara::kHp, 150);
    ASSERT_TRUE(dbAddItem(kSwordB, 1, true));
  }
  // The shop on the window system, driven by pad taps alone (the default window input gives nothing).
  void openShopByPad() {
    savedInput_ = wndGetDefaultInput();
    wndSetDefaultInput([](WndObject*) -> uint32_t { return 0; });
    shop_ = ShopMainWindow();
    ASSERT_NE(shop_, nullptr);
    shopOpen_ = true;
    for (int32_t i = 0; i < 30; ++i) frame([this] { pollShop(); });
  }
  void pollShop() {
    if (shopOpen_) shopOpen_ = ShopMainWindowIsOpen(shop_);
  }
  void tap(uint32_t buttons) {
    pad_.setButtons(buttons);
    frame([this] { pollShop(); });
    pad_.setButtons(0);
    for (int32_t i = 0; i < 20; ++i) frame([this] { pollShop(); });
  }
  void closeShop() {
    ShopMainWindowClose(shop_);
    for (int32_t i = 0; i < 30; ++i) frame();
    wndSetDefaultInput(savedInput_);
  }
  WndObject* shop_ = nullptr;
  bool shopOpen_ = false;
  WndInputFn savedInput_ = nullptr;
  void TearDown() override {
    dbSetSceneModeSource(nullptr);
    MenuTest::TearDown();
  }
  stChara* hero_ = nullptr;
};

TEST_F(EquipScreenTest, EquippingBOverAReturnsAToTheInventoryAndClampsHp) {
  ASSERT_EQ(dbCharaGetMaxHp(hero_), 150);
  ASSERT_TRUE(menuEquipPutItem(hero_, 0, dbSearchItem(kSwordB)));
  EXPECT_EQ(dbCharaGetEquipId(hero_, 0), static_cast<uint32_t>(kSwordB));
  EXPECT_EQ(dbGetItemCount(kSwordA), 1);
  EXPECT_FALSE(dbIsItemNew(dbSearchItem(kSwordA)));
  EXPECT_EQ(dbGetItemCount(kSwordB), 0);
  EXPECT_EQ(dbCharaGetAttack(hero_), 30);
  EXPECT_EQ(dbCharaGetHp(hero_), 100);
}

TEST_F(EquipScreenTest, AnEmptySlotGivesNothingBackAndAMissingItemChangesNothing) {
  dbPutU32(hero_, dbchara::kEquip, 0);
  const int32_t entries = dbGetInventoryCount();
  ASSERT_TRUE(menuEquipPutItem(hero_, 0, dbSearchItem(kSwordB)));
  EXPECT_EQ(dbGetInventoryCount(), entries - 1);  // B's entry went, nothing came back
  EXPECT_FALSE(menuEquipPutItem(hero_, 0, dbSearchItemRaw(0)));
  EXPECT_FALSE(menuEquipPutItem(hero_, 11, dbSearchItem(kSwordA)));
  EXPECT_FALSE(menuEquipPutItem(nullptr, 0, dbSearchItem(kSwordA)));
  EXPECT_EQ(dbCharaGetEquipId(hero_, 0), static_cast<uint32_t>(kSwordB));
}

TEST_F(EquipScreenTest, APurchasePaysOnceAndEquipsButAShortPurseChangesNothing) {
  dbAddMoney(100);
  ASSERT_TRUE(menuEquipBuyAndEquip(hero_, dbSearchItem(kSwordB)));
  EXPECT_EQ(dbGetMoney(), 70);
  EXPECT_EQ(dbCharaGetEquipId(hero_, 0), static_cast<uint32_t>(kSwordB));
  EXPECT_EQ(dbGetItemCount(kSwordB), 1);  // the one held before stays
  EXPECT_EQ(dbGetItemCount(kSwordA), 1);

  EXPECT_FALSE(menuEquipBuyAndEquip(hero_, dbSearchItem(kSwordC)));
  EXPECT_EQ(dbGetMoney(), 70);
  EXPECT_EQ(dbCharaGetEquipId(hero_, 0), static_cast<uint32_t>(kSwordB));
  EXPECT_EQ(dbGetItemCount(kSwordC), 0);
}

TEST_F(EquipScreenTest, ThePaneColoursABetterValueTenAndAWorseOneEleven) {
  struct Case {
    int32_t item;
    const char* attack;  // the attack entry of the left column's first row
  };
  for (const Case& c : {Case{kSwordB, "#FontPos[30,-3]#FontColor[10]  30"}, Case{kSwordC, "#FontPos[30,-3]#FontColor[11]  11"},
                        Case{kSwordA, "#FontPos[30,-3]#FontColor[9]  15"}}) {
    stChara copy = *hero_;
    ASSERT_TRUE(dbCharaSetEquip(&copy, 0, static_cast<uint32_t>(c.item), true));
    char out[1024];
    menuStatusPaneComposeParams(hero_, &copy, out, sizeof(out));
    EXPECT_NE(std::string(out).find(c.attack), std::string::npos) << c.item << ": " << out;
  }
  char status[1024];
  stChara copy = *hero_;
  ASSERT_TRUE(dbCharaSetEquip(&copy, 0, kSwordB, true));
  menuStatusPaneComposeStatus(hero_, &copy, status, sizeof(status));
  EXPECT_NE(std::string(status).find("#FontColor[11]  100#FontColor[17]/#FontColor[11]  100"), std::string::npos) << status;
  char plain[1024];
  menuStatusPaneComposeParams(hero_, nullptr, plain, sizeof(plain));
  EXPECT_EQ(std::string(plain).find("#FontColor[10]"), std::string::npos) << plain;
}

// Leaving the screen: every member that can transform is back in its normal form.
TEST_F(EquipScreenTest, LeavingReturnsTransformedMembersToTheirNormalForm) {
  stChara* second = dbGetRosterRecord(1);
  dbPutU32(second, dbchara::kFlags, kCharaPlayer);
  dbPutU16(second, dbchara::kId, 2);
  ASSERT_TRUE(dbCharaSetTransformed(second, true));
  ASSERT_GE(dbGetPartyNum(), 2);
  menuEquipResetForms();
  EXPECT_FALSE(dbCharaIsTransformed(second));
}

// The labels move by language while the values stay at x 76; without power the status icons start a
// row higher, and only the first ten show.
TEST_F(EquipScreenTest, TheSkillDetailPlacesLabelsByLanguageAndShowsTenStatusIcons) {
  DbStateHooks hooks = dbStateHooks();
  hooks.statusIcon = [](int32_t slot, int32_t count) { return count != 0 ? 300 + slot : 0; };
  dbSetStateHooks(hooks);
  char out[4096];
  menuEquipDetailCompose(hero_, dbSearchSkill(40), 1, out, sizeof(out));
  const std::string english(out);
  const int32_t offsets[8] = {18, 18, 18, 0, 0, 15, 18, 0};
  for (int32_t i = 0; i < 8; ++i) {
    const std::string label = "#FontPos[" + std::to_string(offsets[i] - 10) + "," + std::to_string(32 * i + 3) + "]L" +
                              std::to_string(69 + i);
    EXPECT_NE(english.find(label), std::string::npos) << label << "\n" << english;
  }
  EXPECT_NE(english.find("#FontPos[76,163]2"), std::string::npos) << english;
  EXPECT_EQ(english.find("#FontPos[76,195]"), std::string::npos) << english;  // no power line
  EXPECT_NE(english.find("#FontPos[71,195]#Icon["), std::string::npos) << english;
  EXPECT_NE(english.find("#FontPos[199,227]#Icon["), std::string::npos) << english;  // the tenth
  EXPECT_EQ(english.find("#FontPos[71,259]"), std::string::npos) << english;         // no eleventh
  menuEquipDetailCompose(hero_, dbSearchSkill(40), 0, out, sizeof(out));
  EXPECT_NE(std::string(out).find("#FontPos[6,3]L69"), std::string::npos) << out;

  menuEquipDetailCompose(hero_, dbSearchSkill(41), 1, out, sizeof(out));
  EXPECT_NE(std::string(out).find("#FontPos[76,195]150"), std::string::npos) << out;
  EXPECT_NE(std::string(out).find("#FontPos[71,227]#Icon["), std::string::npos) << out;
  menuEquipDetailCompose(hero_, nullptr, 1, out, sizeof(out));  // an ability row: the labels only
  EXPECT_EQ(std::string(out).find("#FontPos[76,"), std::string::npos) << out;
}

// With money for three and room for five, right asks for three and the purchase of three goes through;
// with the stack limit owned (carried plus worn) the quantity stays 1 and the purchase is refused.
TEST_F(EquipScreenTest, TheShopQuantityStopsAtWhatTheMoneyPaysAndTheStackHolds) {
  dbAddMoney(90);  // three of B at 30
  const stItem* b = dbSearchItem(kSwordB);
  WndObject* q = shopQuantityCreate(b, true);
  ASSERT_NE(q, nullptr);
  EXPECT_TRUE(shopQuantityInput(q, 0, kPadRight));
  EXPECT_EQ(shopQuantityGet(q), 3);
  EXPECT_FALSE(shopQuantityInput(q, kPadUp, 0));
  EXPECT_TRUE(shopQuantityInput(q, kPadDown, 0));
  EXPECT_TRUE(shopQuantityInput(q, 0, kPadRight));
  EXPECT_TRUE(dbCanBuyItem(b, 3));
  EXPECT_TRUE(dbBuyItem(b, 3));
  EXPECT_EQ(dbGetMoney(), 0);
  EXPECT_EQ(dbGetItemCount(kSwordB), 4);
  shopQuantityClose(q);

  // A is worn once; four more carried make the stack limit of five.
  dbAddMoney(1000);
  ASSERT_TRUE(dbAddItem(kSwordA, 4, true));
  const stItem* a = dbSearchItem(kSwordA);
  q = shopQuantityCreate(a, true);
  EXPECT_FALSE(shopQuantityInput(q, kPadUp, kPadRight));
  EXPECT_EQ(shopQuantityGet(q), 1);
  EXPECT_FALSE(dbCanBuyItem(a, 1));
  shopQuantityClose(q);
}

// The quantity window's total ends as far inside the window's right edge as its label starts from the
// left, short figure or long; a figure too long for that still starts clear of its label.
TEST_F(EquipScreenTest, TheShopTotalStandsRightAlignedInsideItsWindow) {
  float borders[4] = {};
  ASSERT_TRUE(wndGetFrameBorder(5, borders));
  ASSERT_TRUE(wndSetFrameBorder(5, 16.0f, 16.0f, 16.0f, 16.0f));  // the window's rim, as the game's art has it
  dbAddMoney(5000);
  ASSERT_TRUE(dbAddItem(kSwordC, 1, true));  // room for four more, and one to sell
  struct Case {
    int32_t item;
    bool buying, more;
    const char* figure;
    bool fits;
  };
  for (const Case& c : {Case{kSwordB, true, false, "30 G", true}, Case{kSwordC, true, true, "4000 G", true},
                        Case{kSwordC, false, false, "3000000000 G", false}}) {
    SCOPED_TRACE(c.figure);
    WndObject* q = shopQuantityCreate(dbSearchItem(c.item), c.buying);
    ASSERT_NE(q, nullptr);
    if (c.more) shopQuantityInput(q, 0, kPadRight);  // as many as the money pays for
    std::string markup(kWndMarkupSize, '\0');
    wndSendMessage(q, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(markup.data()));
    markup.resize(std::strlen(markup.c_str()));
    // The total is what follows the last position tag, on row 96.
    const size_t tag = markup.rfind("#FontPos[");
    ASSERT_NE(tag, std::string::npos) << markup;
    int x = 0, y = 0;
    ASSERT_EQ(std::sscanf(markup.c_str() + tag, "#FontPos[%d,%d]", &x, &y), 2) << markup;
    EXPECT_EQ(y, 96) << markup;
    const std::string shown = markup.substr(markup.find(']', tag) + 1);
    EXPECT_NE(shown.find(c.figure), std::string::npos) << markup;
    EXPECT_NE(markup.find("#FontPos[16,96]Total"), std::string::npos) << markup;
    EXPECT_GT(static_cast<float>(x), 16.0f + wndTextWidth(q, "Total")) << markup;
    if (c.fits) {
      EXPECT_NEAR(static_cast<float>(x) + wndTextWidth(q, shown.c_str()), wndGetClientW(q) - 16.0f, 1.0f) << markup;
    }
    shopQuantityClose(q);
  }
  wndSetFrameBorderV(5, borders);
}

TEST_F(EquipScreenTest, ASaleNeverTakesTheMoneyAboveItsLimitAndNeedsTheItemsHeld) {
  dbAddMoney(kDbMoneyMax - 10);
  const stItem* b = dbSearchItem(kSwordB);
  ASSERT_TRUE(dbAddItem(kSwordB, 2, true));  // three held
  const uint64_t sales = dbGetStat(DbStat::ShopSales);
  EXPECT_FALSE(shopSell(b, 4));
  EXPECT_FALSE(shopSell(b, 0));
  EXPECT_EQ(dbGetItemCount(kSwordB), 3);
  ASSERT_TRUE(shopSell(b, 3));
  EXPECT_EQ(dbGetMoney(), kDbMoneyMax);
  EXPECT_EQ(dbGetItemCount(kSwordB), 0);
  EXPECT_EQ(dbGetStat(DbStat::ShopSales), sales + 1);
  dbAddMoney(-kDbMoneyMax);
  ASSERT_TRUE(dbAddItem(kSwordC, 1, true));
  ASSERT_TRUE(shopSell(dbSearchItem(kSwordC), 1));
  EXPECT_EQ(dbGetMoney(), kDbMoneyMax);
  WndObject* q = shopQuantityCreate(b, false);
  EXPECT_FALSE(shopQuantityInput(q, 0, kPadRight));  // nothing held: 1 stays
  EXPECT_EQ(shopQuantityGet(q), 1);
  shopQuantityClose(q);
}

// The shop's sell command end to end on the window system: the list, the quantity window's right,
// the sale logged into money and inventory, and cancel back out until the shop reports finished.
TEST_F(EquipScreenTest, TheShopSellsTheChosenQuantityAndFinishesOnCancel) {
  ASSERT_TRUE(dbAddItem(kSwordB, 2, true));  // three held, 15 each
  openShopByPad();
  tap(kPadDown);
  tap(padDecideMask);
  for (int32_t i = 0; i < 30; ++i) frame([this] { pollShop(); });
  tap(kPadR);  // the weapons tab
  tap(padDecideMask);  // B
  tap(kPadRight);
  tap(padDecideMask);
  EXPECT_EQ(dbGetItemCount(kSwordB), 0);
  EXPECT_EQ(dbGetMoney(), 45);
  tap(padCancelMask);
  tap(padCancelMask);
  tap(padCancelMask);
  EXPECT_FALSE(shopOpen_);
  closeShop();
}

// Buy and equip from the shop: a declined question leaves money, inventory and equipment alone and
// the item list open; a yes pays once, counts one purchase and puts the sword on.
TEST_F(EquipScreenTest, BuyAndEquipChangesNothingWhenDeclinedAndPaysOnceWhenAccepted) {
  qvtest::LogCapture log;
  dbAddMoney(100);
  ASSERT_TRUE(dbSetShopItem(kSwordB, true));
  const int32_t heldB = dbGetItemCount(kSwordB);
  const uint64_t purchases = dbGetStat(DbStat::ShopPurchases);
  openShopByPad();
  tap(kPadDown);
  tap(kPadDown);
  tap(padDecideMask);  // buy and equip
  for (int32_t i = 0; i < 30; ++i) frame([this] { pollShop(); });
  ASSERT_TRUE(log.contains("equipment: open (mode 2, character 1)"));
  tap(padDecideMask);  // the weapon slot
  tap(padDecideMask);  // sword B
  tap(padDecideMask);  // the cursor starts on no
  EXPECT_TRUE(log.contains("equipment: purchase of item 11 declined"));
  EXPECT_EQ(dbGetMoney(), 100);
  EXPECT_EQ(dbGetItemCount(kSwordB), heldB);
  EXPECT_EQ(dbCharaGetEquipId(hero_, 0), static_cast<uint32_t>(kSwordA));
  EXPECT_EQ(dbGetStat(DbStat::ShopPurchases), purchases);

  tap(padDecideMask);  // still on sword B: asked again
  tap(kPadUp);
  tap(padDecideMask);  // yes
  EXPECT_EQ(dbGetMoney(), 70);
  EXPECT_EQ(dbCharaGetEquipId(hero_, 0), static_cast<uint32_t>(kSwordB));
  EXPECT_EQ(dbGetItemCount(kSwordB), heldB);  // bought and put on at once
  EXPECT_EQ(dbGetItemCount(kSwordA), 1);
  EXPECT_EQ(dbGetStat(DbStat::ShopPurchases), purchases + 1);
  for (int32_t i = 0; i < 4; ++i) tap(padCancelMask);
  EXPECT_FALSE(shopOpen_);
  closeShop();
}

// A click on the cursor row decides as the pad does: on the slot list it opens the slot's items, on the
// item list it puts the item on.
TEST_F(EquipScreenTest, AClickOnTheCursorRowOpensTheSlotAndPutsTheItemOn) {
  qvtest::LogCapture log;
  savedInput_ = wndGetDefaultInput();
  wndSetDefaultInput([](WndObject*) -> uint32_t { return 0; });
  WndObject* screen = menuEquipOpen(0, 1, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  bool open = true;
  const auto poll = [&] {
    if (open) open = menuEquipIsOpen(screen);
  };
  const auto run = [&](int32_t n) {
    for (int32_t i = 0; i < n; ++i) frame(poll);
  };
  const auto clickCursorRow = [&](WndObject* list) {
    ASSERT_NE(list, nullptr);
    // The cursor row's mouse area (the list shows no cursor position of its own).
    const float* area = list->mouseArea;
    const float h = area[1] > 0.0f ? area[1] : static_cast<float>(list->list.rowHeight);
    const float* table = wndGetMouseRowTable(list);
    const int32_t row = list->list.cursorRow;
    MouseState& m = mouseState();
    m.x = wndGetClientX(list) + area[2] + 20.0f;
    m.y = wndGetClientY(list) + area[3] + (table != nullptr ? table[row] : h * static_cast<float>(row)) + h / 2.0f;
    m.click[kMouseButtonLeft] = 1;
    m.down[kMouseButtonLeft] = 1;
    frame(poll);
    m.down[kMouseButtonLeft] = 0;
  };
  run(40);
  pad_.setButtons(padDecideMask);  // into the equipment tab's slots
  frame(poll);
  pad_.setButtons(0);
  run(30);
  const MenuEquipData* d = menuEquipGetData(screen);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->equipList, nullptr);
  clickCursorRow(uiEquipListWindowGetList(d->equipList));
  run(30);
  EXPECT_TRUE(log.contains("equipment: 1 items for slot 0")) << "the weapon slot's items";
  ASSERT_NE(d->itemList, nullptr);
  clickCursorRow(uiItemListWindowGetList(d->itemList));
  run(30);
  EXPECT_TRUE(log.contains("equipment: character 1 slot 0 item 10 -> 11"));
  EXPECT_EQ(dbCharaGetEquipId(hero_, 0), static_cast<uint32_t>(kSwordB));
  mouseState() = MouseState();
  menuEquipClose(screen);
  run(30);
  wndSetDefaultInput(savedInput_);
}

// Switching a member's form on the slot list, or cancelling back to the normal form, moves the list's
// cursor and gives the list its input on that same frame: its cursor bar, drawn only while the list
// takes input, stands on the new row without a frame's gap.
TEST_F(EquipScreenTest, SwitchingTheFormKeepsTheSlotListsCursorBarOnTheNewRowThatFrame) {
  stChara* second = dbGetRosterRecord(1);
  dbPutU32(second, dbchara::kFlags, kCharaPlayer);
  dbPutU16(second, dbchara::kId, 2);
  ASSERT_TRUE(dbCharaCanTransform(second));
  dbSetSystemFlag(24, 1);  // forms are open
  qvtest::LogCapture log;
  savedInput_ = wndGetDefaultInput();
  wndSetDefaultInput(gameCoreWindowPadCallback);
  WndObject* screen = menuEquipOpen(0, 2, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  bool open = true;
  const auto poll = [&] {
    if (open) open = menuEquipIsOpen(screen);
  };
  const auto press = [&](uint32_t buttons) {
    pad_.setButtons(buttons);
    frame(poll);
    pad_.setButtons(0);
  };
  for (int32_t i = 0; i < 40; ++i) frame(poll);
  press(padDecideMask);  // into the equipment tab's slots
  for (int32_t i = 0; i < 30; ++i) frame(poll);
  const MenuEquipData* d = menuEquipGetData(screen);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->equipList, nullptr);
  uiEquipListWindowSetIndex(d->equipList, 5);  // the form row
  for (int32_t i = 0; i < 5; ++i) frame(poll);
  // The bar's left piece, 32 right of the list (at 330).
  const auto barTop = [this]() -> float {
    for (const spritetest::Drawn& b : of(500))
      if (b.left() > 360.0f && b.left() < 364.0f) return b.top();
    return -1.0f;
  };
  const float formRow = barTop();
  ASSERT_GT(formRow, 0.0f) << "the bar on the form row";
  press(padDecideMask);
  ASSERT_TRUE(dbCharaIsTransformed(second));
  const float firstRow = barTop();
  EXPECT_GT(firstRow, 0.0f) << "the bar drawn on the frame of the switch";
  EXPECT_LT(firstRow, formRow) << "on the first row of the form's slots";
  for (int32_t i = 0; i < 5; ++i) frame(poll);
  press(padCancelMask);
  ASSERT_FALSE(dbCharaIsTransformed(second));
  EXPECT_FLOAT_EQ(barTop(), formRow) << "back on the form row on the frame of the return";
  wndSetDefaultInput(savedInput_);
  menuEquipClose(screen);
  for (int32_t i = 0; i < 30; ++i) frame();
}

WndObject* findWindow(const char* name) {
  for (int32_t i = 0; i < wndCountWindows(); ++i) {
    WndObject* w = wndGetWindowAt(i);
    if (std::strcmp(wndGetName(w), name) == 0) return w;
  }
  return nullptr;
}

// The shop stands on menu background 1 and shows the money once while the player buys: on the menu
// frame's money plate, with no money window of its own beside it; the item's picture has no frame.
TEST_F(EquipScreenTest, TheShopOpensOnMenuBackgroundOneAndShowsTheMoneyOnceWhileBuying) {
  qvtest::LogCapture log;
  dbAddMoney(250);
  ASSERT_TRUE(dbSetShopItem(kSwordB, true));
  openShopByPad();
  const WndObject* backdrop = findWindow("UiBgWindow");
  ASSERT_NE(backdrop, nullptr);
  const auto* bg = static_cast<const UiBgWindowData*>(wndGetUserData(backdrop));
  ASSERT_NE(bg, nullptr);
  EXPECT_EQ(bg->background, 1);
  EXPECT_TRUE(log.contains("shop: open"));
  tap(padDecideMask);  // buy
  for (int32_t i = 0; i < 20; ++i) frame([this] { pollShop(); });
  ASSERT_NE(findWindow("ItemListWindow"), nullptr) << "buying";
  EXPECT_EQ(findWindow("ShopUiMoneyWindow"), nullptr);
  const auto* shop = static_cast<const ShopData*>(wndGetUserData(shop_));
  ASSERT_NE(shop, nullptr);
  const auto* menu = static_cast<const MenuFrameResource*>(wndGetUserData(shop->menuFrame));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->plateFlags, kMenuFramePlateMoney);
  EXPECT_NE(menu->plates[2], nullptr);
  // The item's picture beside the list stands without a frame of its own.
  ASSERT_NE(shop->picture, nullptr);
  EXPECT_EQ(wndGetFrameType(shop->picture), 0);
  for (int32_t i = 0; i < 4; ++i) tap(padCancelMask);
  closeShop();
}

// The money line follows the money; the command list is built on its first tick and answers the value
// of the row under its cursor.
TEST_F(EquipScreenTest, TheMoneyWindowShowsTheMoneyAndTheCommandListAnswersItsRow) {
  dbAddMoney(12345);
  char line[128];
  shopMoneyCompose(line, sizeof line);
  EXPECT_STREQ(line, "#FontPos[28,-2]Money     12345 cr");
  WndObject* money = shopMoneyWindowCreate(40.0f, 40.0f);
  ASSERT_NE(money, nullptr);
  WndObject* menu = ShopMenuWindow(100.0f, 100.0f);
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(ShopMenuWindowGetValue(menu), -1);
  for (int32_t i = 0; i < 20; ++i) frame();
  EXPECT_EQ(ShopMenuWindowGetValue(menu), 0);
  shopMoneyWindowClose(money);
  ShopMenuWindowClose(menu);
  for (int32_t i = 0; i < 20; ++i) frame();
  EXPECT_EQ(ShopMenuWindowGetValue(nullptr), -1);
}

}  // namespace
