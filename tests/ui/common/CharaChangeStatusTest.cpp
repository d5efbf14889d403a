// The status change panel: the composed markup of a row (arrow, colours, positions), unchanged and
// missing after values, the window's size and list position by flags, the equipment mode's preview
// through the database, and the name plate that hangs above the list.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CharaWindowFixture.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/tables/DbTables.h"
#include "ui/common/UiCharaChangeStatus.h"
#include "ui/common/UiCommon.h"
#include "ui/core/Wnd.h"

namespace {

using charatest::kPotion;
using charatest::kRing;
using charatest::kRingHp;
using charatest::kSword;
using charatest::kSwordAttack;

// The panel is judged mainly by the markup it composes, which can be read straight after creation
// without running a frame. Level windows take their numbers from caller-supplied before and after
// blocks, while equipment windows work them out from a unit and an item. The tests search that
// text for exact row fragments or count position tags: "@" marks a before value, and x 125 or 320
// marks an after value in the left or right column. Frames are stepped where the window's
// rectangle, the plate's appearance or closing is under test.
class ChangeStatus : public charatest::CharaWindowTest {
 protected:
  // The buffer starts zeroed, so a window that composes nothing, such as a null one, yields an
  // empty string.
  static std::string compose(const WndObject* w) {
    char out[kWndMarkupSize] = {};
    uiCharaChangeStatusCompose(w, out, sizeof out);
    return out;
  }
  static int count(const std::string& s, const std::string& what) {
    int n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
  }
  static float height(const WndObject* w) {
    WndRect r{};
    EXPECT_TRUE(wndGetRect(w, &r));
    return r.y1 - r.y0;
  }
  // The second position tag follows the first number directly, so a match also proves that no
  // arrow or colour tag lies between them. Numbers are right-aligned to six places: 120 becomes
  // three spaces and "120".
  static std::string unchangedHp(int32_t hp) {
    char row[96];
    std::snprintf(row, sizeof row, "#FontPos[@,10]%6d#FontPos[125,10]%6d", hp, hp);
    return row;
  }
  // Both blocks start at zero in each test, since the fixture is built anew for each one.
  int32_t before_[kUiStatusParamCount] = {};
  int32_t after_[kUiStatusParamCount] = {};
};

TEST_F(ChangeStatus, ARiseShowsTheUpArrowAndTheNewValueInTheRiseColour) {
  // Equal values everywhere make each row unchanged, so the two edits below are the sole source of
  // arrows and colours.
  for (int32_t k = 0; k < kUiStatusParamCount; ++k) before_[k] = after_[k] = 30;
  before_[0] = 120;
  after_[0] = 135;
  after_[3] = 20;  // attack falls
  WndObject* w = uiCharaLevelChangeStatusCreate(before_, after_, 110, 316, 0);
  ASSERT_NE(w, nullptr);
  const std::string text = compose(w);
  // x0 = -3 + 8, y0 = 0 + 10; the arrow at x0 + 95, the value after at x0 + 120.
  const std::string hp =
      "#FontPos[5,10]#Icon[60]#FontPos[5,10]#Icon[71]#FontPos[@,10]   120"
      "#FontPos[100,10]#Icon[241]#FontColor[10]#FontPos[125,10]   135#FontColorB";
  // rfind with position 0 can match just at the start, so this asks whether the text begins with
  // the colour tag and the HP row.
  EXPECT_EQ(text.rfind("#FontColor[9]" + hp, 0), 0u) << text;
  // Rows are 31 apart, which puts the second one at 10 + 31 = 41.
  EXPECT_NE(text.find("#FontPos[@,41]    30#FontPos[100,41]#Icon[242]#FontColor[11]#FontPos[125,41]    20"
                      "#FontColorB"),
            std::string::npos)
      << "attack falls: down arrow in the fall colour";
  // The right column starts at 200 and keeps the left one's spacing: the after value is at 200 +
  // 120 = 320. Ending on the next row's position shows that nothing follows the number.
  EXPECT_NE(text.find("#FontPos[200,10]#Icon[61]#FontPos[200,10]#Icon[72]#FontPos[@,10]    30#FontPos[320,10]    30"
                      "#FontPos[200,41]"),
            std::string::npos)
      << "SP unchanged: the value after without an arrow, in the value colour";
  // One colour reset for each changed value, HP and attack; unchanged rows add none.
  EXPECT_EQ(count(text, "#FontColorB"), 2);
  EXPECT_EQ(count(text, "#FontPos[@,"), 10) << "five rows per column without resistances";

  // The window procedure adds the same markup after what the text already holds.
  char markup[kWndMarkupSize] = "head";
  uiCharaChangeStatusProc(w, kWndMsgComposeText, 0, reinterpret_cast<intptr_t>(markup));
  EXPECT_EQ("head" + text, std::string(markup));
}

TEST_F(ChangeStatus, EqualOrMissingAfterValues) {
  for (int32_t k = 0; k < kUiStatusParamCount; ++k) before_[k] = after_[k] = 7 * k;
  WndObject* w = uiCharaLevelChangeStatusCreate(before_, after_, 0, 0, 0);
  std::string text = compose(w);
  EXPECT_EQ(count(text, "#Icon[241]") + count(text, "#Icon[242]") + count(text, "#FontColorB"), 0);
  // Five after values in the left column and five in the right make the ten.
  EXPECT_EQ(count(text, "#FontPos[125,") + count(text, "#FontPos[320,"), 10) << "every after value shown";

  uiCharaChangeStatusSetAfter(w, nullptr);
  text = compose(w);
  EXPECT_EQ(count(text, "#FontPos[125,") + count(text, "#FontPos[320,"), 0) << "before values only";
  EXPECT_EQ(count(text, "#FontPos[@,"), 10);

  WndObject* empty = uiCharaLevelChangeStatusCreate(nullptr, nullptr, 0, 0, 0);
  // A zero padded to six places is five spaces and "0", so this pattern finds zero values and not
  // numbers such as 30.
  EXPECT_EQ(count(compose(empty), "     0"), 10) << "no before block reads as zeros";
}

TEST_F(ChangeStatus, FlagsSizeTheWindowAndMoveTheList) {
  // The plate adds 33 to both the height and the list's top: 193 + 33 = 226 and 10 + 33 = 43.
  // Resistances add two rows to each column, 2 x 31 = 62, giving 255. With both flags the height
  // is 193 + 33 + 62 = 288.
  const struct {
    uint32_t flags;
    float height;
    int32_t rows;
    int32_t top;
  } cases[] = {
      {0, 193, 10, 10},
      {kUiStatusNamePlate, 226, 10, 43},
      {kUiStatusResistRows, 255, 14, 10},
      {kUiStatusNamePlate | kUiStatusResistRows, 288, 14, 43},
  };
  for (const auto& c : cases) {
    WndObject* w = uiCharaLevelChangeStatusCreate(before_, nullptr, 110, 316, c.flags | kUiStatusNoTransition);
    frame();
    EXPECT_FLOAT_EQ(height(w), c.height) << c.flags;
    const std::string text = compose(w);
    EXPECT_EQ(count(text, "#FontPos[@,"), c.rows) << c.flags;
    // The first row must come straight after the 13 characters of the opening colour tag, so its
    // position is the first thing in the list.
    EXPECT_EQ(text.find("#FontPos[5," + std::to_string(c.top) + "]"), std::string("#FontColor[9]").size())
        << c.flags;
    if (c.rows == 14) {
      // Resistances: single icons in rows 6 and 7 of both columns, seven rows per column.
      const std::string y = std::to_string(c.top + 6 * 31);
      EXPECT_NE(text.find("#FontPos[5," + y + "]#Icon[85]#FontPos[@," + y + "]"), std::string::npos) << text;
      EXPECT_NE(text.find("#FontPos[200," + y + "]#Icon[86]#FontPos[@," + y + "]"), std::string::npos) << text;
    }
    // In level mode the flag just makes room for a plate; no plate window is created for it.
    EXPECT_EQ(uiCharaChangeStatusGetNamePlate(w), nullptr) << "the level window has no plate";
    uiCharaChangeStatusClose(w);
  }
}

TEST_F(ChangeStatus, EquipmentModeTriesTheItemOnWithoutKeepingIt) {
  stChara* mayWear = put(0, 1);
  stChara* mayNot = put(1, 3);
  const int32_t attack = dbCharaGetAttack(mayWear);
  // Each case without after values has its own reason: the flag forbids them, the unit may not
  // wear the sword, a potion is not equipment, or the item number is 0.
  const struct {
    stChara* unit;
    int32_t item;
    uint32_t flags;
    bool after;
  } cases[] = {
      {mayWear, kSword, 0, true},
      {mayWear, kSword, kUiStatusNeverAfter, false},
      {mayNot, kSword, 0, false},
      {mayWear, kPotion, 0, false},
      {mayWear, 0, 0, false},
  };
  for (const auto& c : cases) {
    WndObject* w = uiCharaEquipChangeStatusCreate(c.unit, item(c.item), 0, 0, c.flags);
    const std::string text = compose(w);
    EXPECT_EQ(count(text, "#FontPos[125,") + count(text, "#FontPos[320,") > 0, c.after)
        << "item " << c.item << " flags " << c.flags;
    if (c.after) {
      char attackRow[160];
      std::snprintf(attackRow, sizeof attackRow, "#FontPos[@,41]%6d#FontPos[100,41]#Icon[241]#FontColor[10]"
                    "#FontPos[125,41]%6d#FontColorB", attack, attack + kSwordAttack);
      EXPECT_NE(text.find(attackRow), std::string::npos) << text;
      EXPECT_NE(text.find(unchangedHp(dbCharaGetMaxHp(mayWear))), std::string::npos) << "HP unchanged";
    }
    uiCharaChangeStatusClose(w);
  }
  // Checked after all the cases: a sword left on would also raise the before values of later
  // previews.
  EXPECT_EQ(dbCharaGetEquipId(mayWear, 0), 0u) << "the preview leaves the equipment as it was";
  EXPECT_EQ(dbCharaGetAttack(mayWear), attack);

  // Another unit and item through the setters: the ring raises HP for anyone.
  WndObject* w = uiCharaEquipChangeStatusCreate(mayWear, item(kSword), 0, 0, 0);
  // Both setters act on the open window, and the next compose already uses the new unit and item
  // without a frame between.
  uiCharaChangeStatusSetChara(w, mayNot);
  uiCharaChangeStatusSetItem(w, item(kRing));
  const int32_t hp = dbCharaGetMaxHp(mayNot);
  char hpRow[160];
  std::snprintf(hpRow, sizeof hpRow, "#FontPos[@,10]%6d#FontPos[100,10]#Icon[241]#FontColor[10]#FontPos[125,10]%6d",
                hp, hp + kRingHp);
  EXPECT_NE(compose(w).find(hpRow), std::string::npos) << compose(w);
  // No unit: the first player character's table record, which has no equipment to change.
  uiCharaChangeStatusSetChara(w, nullptr);
  EXPECT_NE(compose(w).find(unchangedHp(dbCharaGetMaxHp(dbGetCharaPlayer(0)))), std::string::npos);
}

TEST_F(ChangeStatus, TheNamePlateAppearsAboveTheListAndGoesWithThePanel) {
  stChara* who = put(0, 2);
  WndObject* w = uiCharaEquipChangeStatusCreate(who, item(kSword), 100, 50, kUiStatusNamePlate);
  WndObject* plate = uiCharaChangeStatusGetNamePlate(w);
  ASSERT_NE(plate, nullptr);
  EXPECT_STREQ(plate->name, "SimpleCharaNameWindow");
  EXPECT_EQ(w->next, plate) << "drawn right above the panel";
  WndRect r{};
  ASSERT_TRUE(wndGetRect(plate, &r));
  // The plate sits 5 in from the panel's corner on both axes: 100 + 5 and 50 + 5.
  EXPECT_FLOAT_EQ(r.x0, 105.0f);
  EXPECT_FLOAT_EQ(r.y0, 55.0f);
  EXPECT_FLOAT_EQ(wndGetAlpha(plate), 0.0f) << "created invisible";
  // Shown with the panel's first full draw, once its opening has run.
  for (int i = 0; i < 30 && wndGetAlpha(plate) == 0.0f; ++i) frame();
  // The loop stops at the first alpha that is not zero, so finding 1 here means the plate appears
  // at once instead of fading in.
  EXPECT_FLOAT_EQ(wndGetAlpha(plate), 1.0f);
  EXPECT_EQ(compose(w).find("#FontPos[5,43]"), std::string("#FontColor[9]").size());

  EXPECT_EQ(uiCharaChangeStatusClose(w), nullptr);
  frame();
  // The panel's data goes before its window does, so code holding the handle during the closing
  // frames must expect null here. The plate is closed by the panel, not by the caller.
  EXPECT_EQ(uiCharaChangeStatusGetData(w), nullptr) << "released when the close starts";
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_FALSE(wndIsAlive(plate));
  EXPECT_FALSE(wndIsAlive(w));
}

TEST_F(ChangeStatus, HelpersAndDeadHandles) {
  int32_t block[kUiStatusParamCount];
  // Each value names its own index, so 112 shows that the tail begins at entry 12. The head covers
  // indices 0 to 11 and the tail 0 to 9, which is entries 12 to 21; an index past either range
  // reads as 0.
  for (int32_t k = 0; k < kUiStatusParamCount; ++k) block[k] = 100 + k;
  EXPECT_EQ(uiCharaStatusParamHead(block, 11), 111);
  EXPECT_EQ(uiCharaStatusParamHead(block, 12), 0);
  EXPECT_EQ(uiCharaStatusParamTail(block, 0), 112);
  EXPECT_EQ(uiCharaStatusParamTail(block, 9), 121);
  EXPECT_EQ(uiCharaStatusParamTail(block, 10), 0);
  EXPECT_EQ(uiCharaStatusParamTail(nullptr, 1), 0);
  // The sign alone picks the arrow, and no change gives icon 0, which means no arrow.
  EXPECT_EQ(uiCharaStatusArrowIcon(3), 241u);
  EXPECT_EQ(uiCharaStatusArrowIcon(-1), 242u);
  EXPECT_EQ(uiCharaStatusArrowIcon(0), 0u);

  uiCharaChangeStatusSetChara(nullptr, nullptr);
  uiCharaChangeStatusSetItem(nullptr, nullptr);
  uiCharaChangeStatusSetAfter(nullptr, nullptr);
  EXPECT_EQ(uiCharaChangeStatusClose(nullptr), nullptr);
  EXPECT_EQ(compose(nullptr), "");
}

}  // namespace
