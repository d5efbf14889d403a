// The equipment slot list over a small item table: the page and transformation row a character gets,
// the switch to the transformed form's page while the list is open, what the selected row tells its
// owner and the explanation bar, row texts, the cursor bar, and the explanation panel's slides.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MenuFixture.h"
#include "database/state/DbChara.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbRecords.h"
#include "database/tables/DbTables.h"
#include "ui/common/UiEquipList.h"
#include "ui/common/UiUnderExp.h"
#include "ui/pass/WndList.h"

namespace {

// These tests open the equipment slot list for a character held by the fixture and check its rows,
// texts and selection, the explanation bar fed from it, and the explanation panel's slides. SetUp
// writes the items and strings and binds them before it equips hero_. The list keeps reading that
// character while it is open, so a change made directly to hero_ shows after the next frame(); a
// new index is likewise read back after a frame. Whether the transformation row appears depends on
// an option, system flag 24 and the character.
constexpr int32_t kEquipListSword = 11, kWing = 12;

class EquipList : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    // Item 0 is the empty item: slots with nothing in them resolve to it, and its name is what
    // their rows display.
    records(kDbItem, {qvtools::dbDraft(kDbItem).set("id", 0).setText("name", "(nothing)").set("category", 0),
                      qvtools::dbDraft(kDbItem).set("id", kEquipListSword).setText("name", "Sword").set("category", 3),
                      qvtools::dbDraft(kDbItem).set("id", kWing).setText("name", "Wing").set("category", 9)});
    strings(kDbStrMenu, {{57, "Equipment"}, {58, "Transformed"}, {135, "Transform"}, {136, "Change form"}});
    bindTables();
    hero_ = chara(3);
    // Slot 0 is the first row of the normal page and slot 5 the first row of the transformed page,
    // so each page starts with a known item.
    dbCharaSetEquip(&hero_, 0, kEquipListSword, false);
    dbCharaSetEquip(&hero_, 5, kWing, false);
  }
  static stChara chara(int32_t id) {
    // Starts from zeros, so the equipment slots hold item 0 until a test sets them. Only the
    // player flag and the id are written; id 3 can transform and id 1 cannot.
    stChara c{};
    dbPutU32(&c, dbchara::kFlags, kCharaPlayer);
    dbPutU16(&c, dbchara::kId, static_cast<uint16_t>(id));
    return c;
  }
  static const EquipListResource& res(const WndObject* list) { return *uiEquipListWindowGetResource(list); }
  static std::string composeTitle(WndObject* list) {
    std::vector<char> markup(kWndMarkupSize, '\0');
    // The title is a window of its own, so its text is requested by sending it the compose message
    // with the buffer as the last argument.
    wndSendMessage(res(list).title, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(markup.data()));
    return markup.data();
  }
  // Rows are counted from 1 here but from 0 in the resource: row 6 is rows[5].
  static std::string row(const WndObject* list, int32_t n) {
    char buf[256] = "";
    uiEquipListComposeRow(&res(list), n, buf, sizeof buf);
    return buf;
  }
  // Valid only for a window made by uiUnderExpCreate, whose user data has this type.
  static const UnderExpResource* bar(const WndObject* w) { return static_cast<const UnderExpResource*>(wndGetUserData(w)); }
  static float height(const WndObject* win) {
    float w = 0, h = 0;
    wndGetSize(win, &w, &h);
    return h;
  }
  stChara hero_{};
};

TEST_F(EquipList, ATransformingCharacterSwitchesToTheSecondPageOnTheNextTick) {
  dbSetSystemFlag(24, 1);
  WndObject* list = uiEquipListWindowCreate(&hero_, nullptr, 100, 80, 400, 999, kEquipListTransformRow, nullptr);
  ASSERT_NE(list, nullptr);
  frame();
  EXPECT_EQ(res(list).page, 0);
  EXPECT_EQ(res(list).rowCount, 6) << "five slots and the transformation row";
  EXPECT_EQ(res(list).rows[5].kind, kEquipRowTransform);
  // The height follows the rows, not the 999 passed in: five rows need 200 and each further row
  // adds 32.
  EXPECT_EQ(height(list), 232.0f);
  EXPECT_EQ(composeTitle(list), "#FontPos[16,1]Equipment");
  EXPECT_EQ(row(list, 1), "#FontPos[26,12]Sword");
  EXPECT_EQ(row(list, 2), "#FontPos[26,44](nothing)") << "an empty slot shows the empty item's name";
  // Text lines are 32 apart starting at 12, so the sixth is at 12 + 5 * 32 = 172.
  EXPECT_EQ(row(list, 6), "#FontPos[26,172]Transform");

  // The list is not told about the change; its own tick has to notice it and rebuild the page.
  dbCharaSetTransformed(&hero_, true);
  frame();
  EXPECT_EQ(res(list).page, 1);
  EXPECT_EQ(res(list).rowCount, 6);
  for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(res(list).rows[i].kind, kEquipRowSlot) << i;
  EXPECT_EQ(dbItemGetId(res(list).rows[0].item), kWing) << "slot 5 first";
  EXPECT_EQ(dbItemGetId(res(list).rows[1].item), 0) << "an empty slot holds the empty item";
  EXPECT_EQ(height(list), 232.0f);
  EXPECT_EQ(composeTitle(list), "#FontPos[16,1]Transformed");
  EXPECT_EQ(res(list).rowOffsetCount, 6);
  EXPECT_EQ(res(list).rowOffsets[5], 16.0f + 32.0f * 5);

  int32_t kind = 0, slot = 0, tab = 0, value = 0;
  uiEquipListWindowSetIndex(list, 3);
  frame();
  uiEquipListWindowGetItem(list, &kind, &slot, &tab, &value, nullptr);
  EXPECT_EQ(kind, kEquipRowSlot);
  // The second page starts at slot 5, so index 3 is slot 5 + 3 = 8. The value is the index plus
  // one, here 4.
  EXPECT_EQ(slot, 8);
  EXPECT_EQ(tab, 6);
  EXPECT_EQ(value, 4);
}

TEST_F(EquipList, TheTransformationRowNeedsTheOptionTheFlagAndACharacterThatCanTransform) {
  struct Case {
    const char* what;
    int32_t id;
    uint32_t options;
    int32_t flag;
    int32_t rows;
  };
  const Case cases[] = {
      {"all given", 3, kEquipListTransformRow, 1, 6},
      {"without the option", 3, 0, 1, 5},
      {"without system flag 24", 3, kEquipListTransformRow, 0, 5},
      {"a character that cannot transform", 1, kEquipListTransformRow, 1, 5},
  };
  for (const Case& c : cases) {
    // Declared inside the loop and used by the list through its address, so the list is closed and
    // given a frame before this character goes out of scope.
    dbSetSystemFlag(24, c.flag);
    stChara who = chara(c.id);
    WndObject* list = uiEquipListWindowCreate(&who, nullptr, 0, 0, 400, 0, c.options, nullptr);
    ASSERT_NE(list, nullptr) << c.what;
    frame();
    EXPECT_EQ(res(list).rowCount, c.rows) << c.what;
    EXPECT_EQ(height(list), c.rows == 6 ? 232.0f : 200.0f) << c.what;
    EXPECT_EQ(of(512).size(), c.rows == 6 ? 1u : 0u) << c.what << ": the transformation mark";
    uiEquipListWindowClose(list);
    frame();
  }
}

TEST_F(EquipList, TheTransformationRowReturnsNoItemAndExplainsItself) {
  dbSetSystemFlag(24, 1);
  WndObject* list = uiEquipListWindowCreate(&hero_, nullptr, 0, 0, 400, 0, kEquipListTransformRow, nullptr);
  WndObject* exp = uiUnderExpCreate("", nullptr, 0, 480, 500);
  frame();
  uiEquipListWindowSetIndex(list, 5);
  frame();
  // The starting values differ from the expected ones, so the checks show that the slot, tab and
  // value outputs were really written.
  int32_t kind = 0, slot = 0, tab = 0, value = 7;
  WndListState state;
  EXPECT_EQ(uiEquipListWindowGetItem(list, &kind, &slot, &tab, &value, &state), nullptr);
  EXPECT_EQ(kind, kEquipRowTransform);
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(tab, -1);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(wndListStateIndex(&state), 5);
  // For the transformation row the bar gets plain text, string 136. For a slot row, further down,
  // it gets the item as its subject.
  uiEquipListWindowUpdateExp(list, exp);
  EXPECT_EQ(bar(exp)->text, std::string("Change form"));

  uiEquipListWindowSetIndex(list, 0);
  frame();
  const stItem* sword = uiEquipListWindowGetItem(list, &kind, &slot, &tab, &value, nullptr);
  EXPECT_EQ(dbItemGetId(sword), kEquipListSword);
  EXPECT_EQ(slot, 0);
  EXPECT_EQ(tab, 1);
  EXPECT_EQ(value, 1);
  uiEquipListWindowUpdateExp(list, exp);
  EXPECT_EQ(bar(exp)->subject, sword);

  // A null list still writes defaults: the slot is -1, but the tab is 1 and not the -1 of the
  // transformation row.
  EXPECT_EQ(uiEquipListWindowGetItem(nullptr, &kind, &slot, &tab, &value, nullptr), nullptr);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(slot, -1);
  EXPECT_EQ(tab, 1);
  EXPECT_EQ(value, 0);
}

TEST_F(EquipList, ClosingTheListClosesItsTitle) {
  WndObject* list = uiEquipListWindowCreate(&hero_, nullptr, 0, 0, 400, 0, 0, nullptr);
  ASSERT_NE(list, nullptr);
  // Taken before the close, because the resource that holds the pointer goes away with the list.
  WndObject* title = res(list).title;
  EXPECT_EQ(uiEquipListWindowGetList(list), list);
  EXPECT_EQ(uiEquipListWindowClose(list), nullptr);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FALSE(wndIsAlive(list));
  EXPECT_FALSE(wndIsAlive(title));
  // The title closed first (close-all) leaves the list whole.
  WndObject* again = uiEquipListWindowCreate(&hero_, nullptr, 0, 0, 400, 0, 0, nullptr);
  // The list must clear its pointer when the title dies first, otherwise its own close would act
  // on a dead window.
  wndDestroy(uiEquipListWindowGetResource(again)->title);
  frame();
  EXPECT_EQ(uiEquipListWindowGetResource(again)->title, nullptr);
  uiEquipListWindowClose(again);
  frame();
}

TEST_F(EquipList, TheExplanationPanelSlidesUpAndAwayAgain) {
  // The panel struct belongs to the caller and can be used again: hiding or destroying clears the
  // window pointer, after which it can be shown anew.
  ExplanationPanel panel;
  ASSERT_TRUE(uiExplanationShow(&panel));
  ASSERT_NE(panel.window, nullptr);
  float x = 0, y = 0;
  wndGetPos(panel.window, &x, &y);
  EXPECT_EQ(x, -6.0f);
  EXPECT_EQ(y, 970.0f);
  uiExplanationSetText(&panel, "Fine steel");
  EXPECT_STREQ(panel.window->head.text, "Fine steel");
  // A null item empties the text, so no earlier explanation is left standing.
  uiExplanationSetItem(&panel, nullptr);
  EXPECT_STREQ(panel.window->head.text, "");
  for (int i = 0; i < 13; ++i) frame();  // the start, then 12 frames
  wndGetPos(panel.window, &x, &y);
  EXPECT_EQ(y, 598.0f);
  EXPECT_EQ(panel.flags & kExplanationShowing, 0u);
  uiExplanationHide(&panel);
  // Hiding takes the same 13 frames as showing. The window is destroyed only after the slide, and
  // the flags drop to 0 with it.
  for (int i = 0; i < 13; ++i) frame();
  EXPECT_EQ(panel.window, nullptr) << "hidden: the window is gone";
  EXPECT_EQ(panel.flags, 0u);
  // Destroyed at once, also while showing.
  ASSERT_TRUE(uiExplanationShow(&panel));
  // Kept aside because destroying the panel sets its window pointer to null. Unlike hiding, this
  // needs no frames.
  WndObject* win = panel.window;
  uiExplanationDestroy(&panel);
  EXPECT_FALSE(wndIsAlive(win));
  EXPECT_EQ(panel.window, nullptr);
}

}  // namespace
