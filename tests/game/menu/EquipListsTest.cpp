// The equipment screen's skill and class lists over a small save image: which classes a character
// lists, which skill slots are locked, which candidates are taken by another slot, the class change
// and its question, and the category tabs.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../ui/common/MenuFixture.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "game/menu/MenuEquip.h"
#include "game/menu/MenuEquipLists.h"
#include "runtime/trophy/Trophy.h"
#include "sources/ctrl/PadSample.h"
#include "ui/common/UiKeyAssign.h"
#include "ui/core/WndRes.h"
#include "ui/pass/WndList.h"

namespace {

constexpr int32_t kHero = 1;
constexpr int32_t kOtherClass = 41;  // a class of character 2
constexpr int32_t kUnownedClass = 42;
constexpr int32_t kRing = 5;  // carries ability 90

class EquipListsTest : public menutest::MenuTest {
 protected:
  void SetUp() override {
    MenuTest::SetUp();
    std::vector<qvtools::DbRecordDraft> players, headers, skills, abilities;
    for (int32_t id = 1; id <= 2; ++id)
      players.push_back(qvtools::dbDraft(kDbCharaPlayer).set("flags", 4).set("charaId", id).set("classId", 1));
    records(kDbCharaPlayer, players);
    // Classes 1..40 and 42 belong to the hero, 41 to character 2; class 1 grants skill 41 and ability 91.
    for (int32_t c = 1; c <= kUnownedClass; ++c) {
      headers.push_back(qvtools::dbDraft(kDbClassHeader)
                            .set("id", c)
                            .set("charaKey", c == kOtherClass ? 2 : kHero)
                            .set("skillId", c == 1 ? 41 : 0)
                            .set("abilityKey", c == 1 ? 91 : 0)
                            .setText("name", "Class" + std::to_string(c)));
    }
    records(kDbClassHeader, headers);
    for (int32_t id = 40; id <= 42; ++id) skills.push_back(qvtools::dbDraft(kDbSkill).set("id", id).set("cost", id));
    records(kDbSkill, skills);
    // Ability 90 raises the maximum HP by 100.
    for (int32_t id = 90; id <= 92; ++id) abilities.push_back(qvtools::dbDraft(kDbAbility).set("id", id));
    abilities[0].set("effectId", 117, 0).set("effectValue", 100, 0);
    records(kDbAbility, abilities);
    records(kDbItem, {qvtools::dbDraft(kDbItem).set("id", 0),
                      qvtools::dbDraft(kDbItem).set("id", kRing).set("slotKind", 0).set("abilityKey", 90)});
    auto entry = [](int64_t skill, int64_t ability) {
      return qvtools::dbClassParamDraft().set("skillId", skill).set("abilityKey", ability).set("skillSlots", 2);
    };
    // Class 1's levels grant skills 40 and 42 and ability 92 (level 3 repeats skill 40).
    classParams(1, {entry(40, 0), entry(42, 92), entry(40, 0)});
    classParams(2, {entry(0, 0), entry(0, 0)});
    // Class 3 (level 1) grants skill 41 and ability 90 at level 1, ability 91 only at level 2; character
    // 2's class 41 grants ability 91 at once.
    classParams(3, {entry(41, 90), entry(0, 91)});
    classParams(kOtherClass, {entry(0, 91)});
    strings(kDbStrMenu, {{43, "MAX"}});
    bindTables();
    for (int32_t c = 1; c <= kOtherClass; ++c) dbCreateClassRecord(c);
    dbAddClassLevels(1, 2);
    hero_ = dbGetRosterRecord(0);
    dbCharaCopyRecord(hero_, dbSearchCharaPlayer(kHero));
    uint8_t* set = dbCharaGetSkillSet(hero_);
    ASSERT_NE(set, nullptr);
    dbImageSetU32(set, dbskillset::kSlotCount, 2);
    ASSERT_TRUE(dbCharaSetSkillSetPair(hero_, 0, 40, 0));
    ASSERT_TRUE(dbCharaSetSkillSetPair(hero_, 1, 0, 92));
  }
  void classParams(int32_t classId, const std::vector<qvtools::DbRecordDraft>& entries) {
    tables_.push_back(qvtools::writeDbTable(dbClassParamLayout(), entries));
    ASSERT_TRUE(set_.addClassParam(classId, tables_.back().data(), tables_.back().size()));
  }
  stChara* hero_ = nullptr;
};

TEST_F(EquipListsTest, TheClassListHoldsTheCharactersOwnedClassesUpToThirtyTwo) {
  int32_t ids[64];
  const int32_t n = menuEquipCollectClasses(hero_, ids, 64);
  // 40 owned classes of the hero; 41 is another character's and 42 has no record.
  ASSERT_EQ(n, 40);
  for (int32_t i = 0; i < n; ++i) EXPECT_EQ(ids[i], i + 1);

  WndObject* list = menuEquipClassListCreate(hero_, 5);
  ASSERT_NE(list, nullptr);
  frame();
  EXPECT_EQ(menuEquipClassListGetCount(list), kMenuEquipClassRows);
  EXPECT_EQ(menuEquipClassListGetClass(list), 5);
  WndRect r{};
  ASSERT_TRUE(wndGetRect(list, &r));
  EXPECT_FLOAT_EQ(r.y1 - r.y0, 10 * 32.0f + 40.0f);
  menuEquipClassListClose(list);
  EXPECT_EQ(menuEquipClassListGetClass(nullptr), 0);
}

TEST_F(EquipListsTest, SlotsBeyondTheSlotCountAreLockedAndCannotBeSet) {
  MenuEquipRow rows[kMenuEquipSlotRows];
  menuEquipCollectSlots(hero_, nullptr, rows);
  ASSERT_NE(rows[0].skill, nullptr);
  EXPECT_EQ(dbSkillGetId(rows[0].skill), 40);
  ASSERT_NE(rows[1].ability, nullptr);
  EXPECT_EQ(dbItemGetId(rows[1].ability), 92);
  for (int32_t i = 2; i < 5; ++i) EXPECT_EQ(rows[i].locked, 1) << i;
  // Row 5 is the class's own skill and ability.
  ASSERT_NE(rows[5].skill, nullptr);
  EXPECT_EQ(dbSkillGetId(rows[5].skill), 41);
  ASSERT_NE(rows[5].ability, nullptr);
  EXPECT_EQ(dbItemGetId(rows[5].ability), 91);

  EXPECT_FALSE(menuEquipSetSkillSlot(hero_, 2, dbSearchSkill(42), nullptr));
  ASSERT_TRUE(menuEquipSetSkillSlot(hero_, 1, dbSearchSkill(42), nullptr));
  const uint8_t* set = dbCharaGetSkillSet(hero_);
  EXPECT_EQ(dbImageGetU32(set, dbskillset::kPairs + 8), 42u);
  EXPECT_EQ(dbImageGetU32(set, dbskillset::kPairs + 12), 0u);

  WndObject* list = menuEquipSkillListCreate(hero_, 3);
  ASSERT_NE(list, nullptr);
  frame();
  EXPECT_EQ(menuEquipSkillListGetIndex(list), 3);
  EXPECT_FALSE(menuEquipSkillListIsUsable(list));
  EXPECT_FALSE(menuEquipSkillListIsEditable(list));
  wndListSetIndex(list, 5);
  EXPECT_TRUE(menuEquipSkillListIsUsable(list));
  EXPECT_FALSE(menuEquipSkillListIsEditable(list));  // the class's row is shown, not chosen
  wndListSetIndex(list, 0);
  EXPECT_TRUE(menuEquipSkillListIsEditable(list));
  menuEquipSkillListClose(list);
}

// Candidates come from every class the hero owns, each up to its own level, not only the current one.
TEST_F(EquipListsTest, CandidatesComeFromEveryOwnedClassAndMarkWhatAnotherSlotHolds) {
  MenuEquipRow rows[8];
  // Slot 0 holds skill 40: an empty first row, then class 1's skills 40 (used) and 42, class 3's skill
  // 41, class 1's ability 92 (used by slot 1) and class 3's ability 90; each once although class 1's
  // level 3 grants 40 again. Ability 91 (class 3's level 2, another character's class) is not learned.
  const int32_t n = menuEquipCollectCandidates(hero_, 40, 0, rows, 8);
  ASSERT_EQ(n, 6);
  EXPECT_EQ(rows[0].skill, nullptr);
  EXPECT_EQ(rows[0].ability, nullptr);
  EXPECT_EQ(dbSkillGetId(rows[1].skill), 40);
  EXPECT_EQ(rows[1].used, 1);
  EXPECT_EQ(dbSkillGetId(rows[2].skill), 42);
  EXPECT_EQ(rows[2].used, 0);
  EXPECT_EQ(dbSkillGetId(rows[3].skill), 41);
  EXPECT_EQ(dbItemGetId(rows[4].ability), 92);
  EXPECT_EQ(rows[4].used, 1);
  EXPECT_EQ(dbItemGetId(rows[5].ability), 90);
  EXPECT_EQ(rows[5].used, 0);
  // An empty slot gets no empty row; the fill stops at the room given.
  EXPECT_EQ(menuEquipCollectCandidates(hero_, 0, 0, rows, 2), 2);
  EXPECT_EQ(dbSkillGetId(rows[0].skill), 40);
  // Class 3's next level teaches ability 91 too.
  dbAddClassLevels(3, 1);
  EXPECT_EQ(menuEquipCollectCandidates(hero_, 40, 0, rows, 8), 7);
  EXPECT_EQ(dbItemGetId(rows[6].ability), 91);

  WndObject* list = menuEquipCandidateCreate(hero_, 40, 0);
  ASSERT_NE(list, nullptr);
  frame();
  ASSERT_EQ(menuEquipCandidateGetCount(list), 7);
  // The cursor starts on the slot's own skill, which another slot cannot take again.
  EXPECT_EQ(dbSkillGetId(menuEquipCandidateGetSkill(list)), 40);
  EXPECT_FALSE(menuEquipCandidateIsUsable(list));
  wndListSetIndex(list, 2);
  EXPECT_TRUE(menuEquipCandidateIsUsable(list));
  menuEquipCandidateClose(list);
}

// A preview copy wearing an item re-applies its own copy of the skill set: the unit's set keeps what it held.
TEST_F(EquipListsTest, AnItemPreviewFillsTheCopysSkillSetAndLeavesTheUnitsAlone) {
  const uint8_t* own = dbCharaGetSkillSet(hero_);
  uint8_t before[kMenuStatusPaneSkillSetSize], copySet[kMenuStatusPaneSkillSetSize];
  std::memcpy(before, own, sizeof before);
  std::memcpy(copySet, own, sizeof copySet);
  stChara copy = *hero_;
  ASSERT_TRUE(dbCharaEquipItem(&copy, 0, dbSearchItem(kRing), copySet));
  EXPECT_EQ(std::memcmp(own, before, sizeof before), 0);
  bool ringAbility = false;
  for (uint32_t i = 0; i < dbImageGetU32(copySet, dbskillset::kAbilityCount); ++i)
    ringAbility = ringAbility || dbImageGetU32(copySet, dbskillset::kAbilityKeys + 4 * i) == 90u;
  EXPECT_TRUE(ringAbility);
  EXPECT_EQ(dbCharaGetMaxHp(&copy), dbCharaGetMaxHp(hero_) + 100);
  EXPECT_EQ(dbCharaGetEquipId(hero_, 0), 0u);
}

// The pane holds copies: its values follow the skill set handed in, a caller's later change of its copy
// does not reach it, and a missing unit or set clears. The compact layout sits lower, without a class part.
TEST_F(EquipListsTest, ThePaneHoldsCopiesWithTheirSkillSetsInTheFullOrCompactLayout) {
  uint8_t set[kMenuStatusPaneSkillSetSize];
  std::memcpy(set, dbCharaGetSkillSet(hero_), sizeof set);
  const uint32_t n = dbImageGetU32(set, dbskillset::kAbilityCount);
  ASSERT_LT(n, 32u);
  dbImageSetU32(set, dbskillset::kAbilityKeys + 4 * n, 90);
  dbImageSetU32(set, dbskillset::kAbilityCount, n + 1);
  const int32_t maxHp = dbCharaGetMaxHp(hero_);

  WndObject* pane = menuStatusPaneCreate(hero_, set, 0.0f, 0.0f, 0);
  ASSERT_NE(pane, nullptr);
  const stChara* shown = menuStatusPaneGetChara(pane);
  ASSERT_NE(shown, nullptr);
  EXPECT_NE(shown, hero_);
  EXPECT_EQ(dbCharaGetMaxHp(shown), maxHp + 100);
  EXPECT_EQ(dbCharaGetMaxHp(hero_), maxHp);

  stChara copy = *hero_;
  menuStatusPaneSetCompare(pane, &copy, dbCharaGetSkillSet(hero_));
  ASSERT_NE(menuStatusPaneGetCompare(pane), nullptr);
  uint8_t scratch[kMenuStatusPaneSkillSetSize];
  std::memcpy(scratch, set, sizeof scratch);
  ASSERT_TRUE(dbCharaChangeClass(&copy, scratch, 2));
  EXPECT_EQ(dbCharaGetClassId(menuStatusPaneGetCompare(pane)), 1);
  menuStatusPaneSetCompare(pane, &copy, nullptr);
  EXPECT_EQ(menuStatusPaneGetCompare(pane), nullptr);

  struct Case {
    int32_t layout;
    float status[2], params[2], resist[2];
    bool classPart;
  };
  for (const Case& c : {Case{0, {42, 144}, {42, 332}, {238, 332}, true}, Case{1, {52, 274}, {52, 384}, {248, 384}, false}}) {
    WndObject* p = menuStatusPaneCreate(hero_, set, 10.0f, 20.0f, c.layout);
    ASSERT_NE(p, nullptr);
    const float* want[3] = {c.status, c.params, c.resist};
    const int32_t parts[3] = {kMenuStatusPaneStatus, kMenuStatusPaneParams, kMenuStatusPaneResist};
    for (int32_t i = 0; i < 3; ++i) {
      float x = 0.0f, y = 0.0f;
      ASSERT_NE(menuStatusPanePart(p, parts[i]), nullptr);
      wndGetPos(menuStatusPanePart(p, parts[i]), &x, &y);
      EXPECT_FLOAT_EQ(x, want[i][0]) << c.layout << " part " << parts[i];
      EXPECT_FLOAT_EQ(y, want[i][1]) << c.layout << " part " << parts[i];
    }
    EXPECT_EQ(menuStatusPanePart(p, kMenuStatusPaneClass) != nullptr, c.classPart) << c.layout;
    wndClose(p);
  }

  // The party screen's compact pane, at its place, keeps its parameter rows above the key guide's band.
  {
    WndObject* p = menuStatusPaneCreate(hero_, set, 0.0f, 0.0f, 1);
    ASSERT_NE(p, nullptr);
    for (const int32_t part : {kMenuStatusPaneParams, kMenuStatusPaneResist}) {
      float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
      wndGetPos(menuStatusPanePart(p, part), &x, &y);
      wndGetSize(menuStatusPanePart(p, part), &w, &h);
      EXPECT_LE(y + h, kKeyAssignBandTop) << "part " << part;
    }
    wndClose(p);
  }

  menuStatusPaneSetChara(pane, nullptr, set);
  EXPECT_EQ(menuStatusPaneGetChara(pane), nullptr);
  frame();  // nothing to draw without a unit
  wndClose(pane);
}

// Every parameter and resistance row is named by its icon at the row's left: the parameter part's badge
// with its word over it in two columns 94 apart, the resistance part's element, 32 pixels a row.
TEST_F(EquipListsTest, ThePanesParameterAndResistanceRowsCarryTheirIcons) {
  const std::vector<int32_t> icons = {62, 63, 64, 65, 66, 67, 69, 70, 73, 74, 75, 76, 77, 78, 80, 81, 83, 84, 85, 86};
  for (int32_t n : icons)
    *wndResIconRec(n) = WndIconRes{fakeTexture(32, 32), static_cast<float>(n), 0.0f, static_cast<float>(n) + 0.5f, 1.0f, 32.0f, 32.0f, {}};
  WndObject* pane = menuStatusPaneCreate(hero_, dbCharaGetSkillSet(hero_), 0.0f, 0.0f, 0);
  ASSERT_NE(pane, nullptr);
  frame();
  float px = 0.0f, py = 0.0f, rx = 0.0f, ry = 0.0f;
  wndGetPos(menuStatusPanePart(pane, kMenuStatusPaneParams), &px, &py);
  wndGetPos(menuStatusPanePart(pane, kMenuStatusPaneResist), &rx, &ry);
  struct Want {
    int32_t icon;
    float x, y;
  };
  for (const Want& w : {Want{62, px + 1, py}, Want{73, px + 1, py}, Want{63, px + 95, py}, Want{74, px + 95, py},
                        Want{69, px + 1, py + 96}, Want{80, px + 1, py + 96}, Want{70, px + 95, py + 96},
                        Want{81, px + 95, py + 96}, Want{83, rx + 1, ry}, Want{86, rx + 1, ry + 96}}) {
    int32_t found = 0;
    for (const spritetest::Drawn& d : drawn()) {
      if (!d.isSprite || d.slot() != w.icon) continue;
      ++found;
      EXPECT_FLOAT_EQ(d.x, w.x) << "icon " << w.icon;
      EXPECT_FLOAT_EQ(d.y, w.y) << "icon " << w.icon;
    }
    EXPECT_EQ(found, 1) << "icon " << w.icon;
  }
  wndClose(pane);
  for (int32_t n : icons) *wndResIconRec(n) = WndIconRes{};
}

// Only a class change that happens unlocks its achievement (27).
TEST_F(EquipListsTest, AClassChangeNeedsAClassOfTheCharacter) {
  trophyCreate(160, 0);
  EXPECT_FALSE(menuEquipChangeClass(hero_, kOtherClass));
  EXPECT_EQ(dbCharaGetClassId(hero_), 1);
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 0);
  ASSERT_TRUE(menuEquipChangeClass(hero_, 2));
  EXPECT_EQ(dbCharaGetClassId(hero_), 2);
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 1);
  EXPECT_FALSE(menuEquipChangeClass(nullptr, 2));
  EXPECT_EQ(trophyGet()->GetQueuedCount(), 1);
  trophyDestroy();
}

TEST_F(EquipListsTest, TheClassPartShowsTheComparedClassAndMaxAtItsLastLevel) {
  char out[512];
  // Class 1 stands at its last level (3 of 3).
  menuStatusPaneComposeClass(hero_, nullptr, out, sizeof out);
  EXPECT_NE(std::string(out).find("Class1"), std::string::npos) << out;
  EXPECT_NE(std::string(out).find("#FontPos[158,27]       MAX"), std::string::npos) << out;
  stChara copy;
  std::memcpy(&copy, hero_, sizeof copy);
  ASSERT_TRUE(dbCharaChangeClass(&copy, nullptr, 2));
  menuStatusPaneComposeClass(hero_, &copy, out, sizeof out);
  EXPECT_NE(std::string(out).find("Class2"), std::string::npos) << out;
  EXPECT_EQ(std::string(out).find("MAX"), std::string::npos) << out;
  EXPECT_EQ(dbCharaGetClassId(hero_), 1);  // the copy changed, not the hero
}

TEST(EquipClassQuestion, OnlyASingleStringConversionIsTakenFromTheTable) {
  struct Case {
    const char* format;
    const char* expected;
  } cases[] = {
      {"Become a %s?", "Become a Knight?"},
      {"100%% %s", "100% Knight"},
      {"%s and %s", "Knight"},
      {"%d %s", "Knight"},
      {"%n", "Knight"},
      {"trailing %", "Knight"},
      {nullptr, "Knight"},
  };
  for (const Case& c : cases) {
    char out[64];
    menuEquipClassQuestion(c.format, "Knight", out, sizeof out);
    EXPECT_STREQ(out, c.expected) << (c.format != nullptr ? c.format : "null");
  }
}

TEST_F(EquipListsTest, TabsWrapOnAPressStopOnARepeatAndFollowAClick) {
  WndObject* tabs = menuEquipTabCreate();
  ASSERT_NE(tabs, nullptr);
  for (int32_t key : {kMenuEquipTabEquip, kMenuEquipTabSkill, kMenuEquipTabClass}) menuEquipTabAdd(tabs, key);
  menuEquipTabSelect(tabs, kMenuEquipTabEquip);
  bool changed = false;
  auto press = [&](uint32_t buttons) {
    pad_.setButtons(buttons);
    frame([&] { changed = menuEquipTabInput(tabs); });
    pad_.setButtons(0);
    frame();
  };
  press(kPadLeft);
  EXPECT_TRUE(changed);
  EXPECT_EQ(menuEquipTabGetCurrent(tabs), kMenuEquipTabClass);
  press(kPadRight);
  EXPECT_EQ(menuEquipTabGetCurrent(tabs), kMenuEquipTabEquip);
  EXPECT_EQ(menuEquipTabHit(177.0f, 95.0f, 20.0f), 1);
  EXPECT_EQ(menuEquipTabHit(142.0f, 90.0f, 20.0f), -1);
  EXPECT_EQ(menuEquipTabHit(247.0f, 110.5f, 20.0f), -1);
  menuEquipTabSelect(tabs, 7);  // absent: the first tab
  EXPECT_EQ(menuEquipTabGetCurrent(tabs), kMenuEquipTabEquip);
  menuEquipTabClose(tabs);
  EXPECT_EQ(menuEquipTabGetCurrent(nullptr), 0);
  EXPECT_FALSE(menuEquipTabInput(nullptr));
}

}  // namespace
