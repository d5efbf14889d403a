// Item, skill and dungeon record rules: equipment and use tests, skill icons, names and kinds, combo
// members and the enemy list of a dungeon, over small tables written by the table writer.

#include <gtest/gtest.h>

#include <vector>

#include "DbTableWriter.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbChara.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbState.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"

namespace {

using qvtools::DbRecordDraft;
using qvtools::dbDraft;

// Read by the captureless lambdas that SetUp installs as scene and battle sources, so a test
// changes what the rules see by assigning here. SetUp sets both back for each test.
int32_t gScene = 7;
bool gBattle = false;

// Each field has a default, so a case names only what differs. Designated initialisers must follow
// the order of declaration, so moving a field here can stop the tables below from compiling.
struct SkillSpec {
  int32_t id = 1, group = 0, type = 0, attackKind = 0, element = 0, attribute = 0, iconClass = 0;
  int32_t targetType = 0, hp = 0, sp = 0, scope = 0, range = 0;
};

DbRecordDraft skillDraft(const SkillSpec& s) {
  DbRecordDraft d = dbDraft(kDbSkill);
  d.set("id", s.id).set("group", s.group).set("type", s.type).set("attackKind", s.attackKind);
  d.set("element", s.element).set("attribute", s.attribute).set("iconClass", s.iconClass);
  d.set("targetType", s.targetType).set("hpAmount", s.hp).set("spAmount", s.sp).set("scope", s.scope);
  d.set("range", s.range);
  return d;
}
// The result points into the draft's own bytes, so the draft has to outlive it. A temporary draft
// will do only within the one full expression that makes it.
const stSkill* asSkill(const DbRecordDraft& d) { return reinterpret_cast<const stSkill*>(d.bytes().data()); }

enum : int32_t {
  kHeal = 10,       // target type 1, HP 50
  kHealNothing = 11,  // target type 1, nothing restored
  kWholeParty = 12,   // target type 3
  kCombo = 13,        // type 9: characters 1 and 2
  kGridSkill = 14,    // scope 3
};

class RecordRules : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());
    gScene = 7;
    gBattle = false;
    dbSetSceneModeSource([] { return gScene; });
    dbSetBattleActiveSource([] { return gBattle; });

    DbRecordDraft combo = skillDraft({.id = kCombo, .type = 9});
    // Slots 0 and 2 are named and slot 1 stays 0, so the member check has to skip gaps.
    combo.set("comboChara", 1, 0).set("comboChara", 2, 2);
    load(kDbSkill, {skillDraft({.id = 0}), skillDraft({.id = kHeal, .targetType = 1, .hp = 50}),
                    skillDraft({.id = kHealNothing, .targetType = 1}), skillDraft({.id = kWholeParty, .targetType = 3}),
                    combo, skillDraft({.id = kGridSkill, .scope = 3})});
    DbRecordDraft scope = dbDraft(kDbSkillScope);
    scope.set("id", 3).set("row", 0b101, 7);
    load(kDbSkillScope, {dbDraft(kDbSkillScope), scope});

    auto item = [](int32_t id, int32_t flags, int32_t skill) {
      DbRecordDraft d = dbDraft(kDbItem);
      d.set("id", id).set("flags", flags).set("skillId", skill).set("slotKind", 11);
      return d;
    };
    // Flags 1 allow use, 0x11 adds the blocking bit 4, and 0 lacks the use bit although the skill
    // is the same as item 1's. Item 5 points at skill 999, which the skill table does not hold.
    load(kDbItem, {item(0, 0, 0), item(1, 1, kHeal), item(2, 1, kHealNothing), item(3, 1, kWholeParty),
                   item(4, 0x11, kHeal), item(5, 1, 999), item(6, 0, kHeal)});

    auto player = [](int32_t id) {
      DbRecordDraft d = dbDraft(kDbCharaPlayer);
      d.set("flags", 4).set("charaId", id).set("baseParam", 100, 0).set("baseParam", 50, 1);
      return d;
    };
    load(kDbCharaPlayer, {player(1), player(2), player(3)});
    auto monster = [](int32_t id) {
      DbRecordDraft d = dbDraft(kDbCharaMonster);
      d.set("charaId", id);
      return d;
    };
    load(kDbCharaMonster, {monster(0), monster(50), monster(51), monster(52)});

    // Encounter 0: 50, 51, 50; encounter 1 is skipped (its first slot has no count); encounter 2: 52
    // after an unknown monster 77 in slot 1.
    DbRecordDraft dungeon = dbDraft(kDbDungeon);
    dungeon.set("id", 3);
    // The monster and count fields have separate names per slot, built from s, while the encounter
    // is the index within each field.
    auto slot = [&](int32_t enc, int32_t s, int32_t monsterId, int32_t count) {
      const std::string n = std::to_string(s);
      dungeon.set(("enc" + n + "Monster").c_str(), monsterId, enc).set(("enc" + n + "Max").c_str(), count, enc);
    };
    // Slot 2 stays empty, and that gap must not end the search: the second 50 sits behind it in
    // slot 3, where the test with too little room depends on it.
    slot(0, 0, 50, 1); slot(0, 1, 51, 2); slot(0, 3, 50, 1);
    slot(1, 0, 52, 0); slot(1, 1, 52, 1);
    slot(2, 0, 52, 1); slot(2, 1, 77, 1);
    load(kDbDungeon, {dbDraft(kDbDungeon), dungeon});
    set_.finish();
    dbTablesBind(&set_);
  }
  // Takes down in roughly the reverse order of SetUp: the sources and tables are detached while
  // the core still exists, and memory is released last.
  void TearDown() override {
    dbSetBattleActiveSource(nullptr);
    dbSetSceneModeSource(nullptr);
    dbTablesBind(nullptr);
    dbCoreDestroy();
    dbSetStateOps({});
    dbSetStateHooks({});
    mlMemory::Release();
  }
  void load(int32_t table, const std::vector<DbRecordDraft>& records) {
    tables_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }
  static const stItem* item(int32_t id) { return dbSearchItem(id); }

  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
};

// The mask covers player ids 1 to 32, id n at bit n - 1: 0b10 admits player 2 and not player 1.
// Ids 0 and 33 have no bit and are refused even when the mask is 0.
TEST(ItemEquip, MaskZeroMeansEveryPlayerIdAndSlotKindMustBeEquipment) {
  DbRecordDraft any = dbDraft(kDbItem);
  any.set("id", 1).set("slotKind", 0);
  const auto* anyItem = reinterpret_cast<const stItem*>(any.bytes().data());
  EXPECT_TRUE(dbItemIsEquipFor(anyItem, 1));
  EXPECT_TRUE(dbItemIsEquipFor(anyItem, 32));
  EXPECT_FALSE(dbItemIsEquipFor(anyItem, 0));
  EXPECT_FALSE(dbItemIsEquipFor(anyItem, 33));

  DbRecordDraft two = dbDraft(kDbItem);
  two.set("slotKind", 10).set("charaMask", 0b10);
  const auto* twoItem = reinterpret_cast<const stItem*>(two.bytes().data());
  EXPECT_TRUE(dbItemIsEquipFor(twoItem, 2));
  EXPECT_FALSE(dbItemIsEquipFor(twoItem, 1));
  two.set("slotKind", 11);
  EXPECT_FALSE(dbItemIsEquipFor(twoItem, 2)) << "slot kind 11 is no equipment";
  EXPECT_FALSE(dbItemIsEquipFor(nullptr, 2));
}

TEST(ItemCollection, ModelByCategory) {
  // Categories 1 and 32 both give 90001. For 33 and 43 without a model the result is 90000 plus
  // the category. A model of its own wins for 43 and 51, yet the 9 is ignored for 32 and the 77
  // for 52.
  struct Case { int32_t category, model, expected; } cases[] = {
      {0, 0, 0}, {1, 0, 90001}, {32, 9, 90001}, {33, 0, 90033}, {43, 0, 90043}, {43, 1234, 1234}, {51, 77, 77}, {52, 77, 90052},
  };
  for (const Case& c : cases) {
    DbRecordDraft d = dbDraft(kDbItem);
    d.set("category", c.category).set("modelId", c.model);
    EXPECT_EQ(dbItemGetCollectionModel(reinterpret_cast<const stItem*>(d.bytes().data())), c.expected)
        << "category " << c.category << " model " << c.model;
  }
}

TEST_F(RecordRules, ItemUseDependsOnSceneBattleTargetAndAmounts) {
  struct Case { int32_t id; bool outside, inBattle; const char* what; } cases[] = {
      {1, true, true, "healing item"},
      {2, false, true, "restores nothing: not outside battle"},
      {3, true, false, "whole party: outside battle only"},
      {4, false, false, "flag bit 4 blocks"},
      {5, false, false, "skill without a record"},
      {6, false, false, "flag bit 0 clear"},
  };
  for (const Case& c : cases) {
    gBattle = false;
    EXPECT_EQ(dbItemIsUsable(item(c.id)), c.outside) << c.what;
    gBattle = true;
    EXPECT_EQ(dbItemIsUsable(item(c.id)), c.inBattle) << c.what;
  }
  gBattle = false;
  // Scene 7 is the one in which the items above work; at 6 even item 1, usable both ways before,
  // is refused.
  gScene = 6;
  for (int32_t id : {1, 2, 3}) EXPECT_FALSE(dbItemIsUsable(item(id))) << "outside the dungeon scene, item " << id;
  EXPECT_TRUE(dbItemTargetsAll(item(3)));
  EXPECT_FALSE(dbItemTargetsAll(item(1)));
  EXPECT_FALSE(dbItemTargetsAll(item(4)));
}

TEST(SkillIcons, IconAndNameTables) {
  // Several results are a base plus the field: element icon 82 + element, so 4 gives 86, and type
  // name 165 + type, so 12 gives 177. Values past the end fall back: element 7 gives 82, type 13
  // gives -1, attribute 6 gives 53 like attribute 0, and icon class 5 gives 204 like class 4.
  struct Case { SkillSpec s; int32_t icon, elementIcon, classIcon, typeName, kindName, attrName; } cases[] = {
      {{.id = 0}, 139, 82, 139, 165, 179, 53},
      {{.attackKind = 1, .element = 7}, 92, 82, 139, 165, 180, 53},
      {{.attackKind = 3, .element = 4, .iconClass = 4}, 96, 86, 204, 165, 180, 53},
      {{.group = 3, .attackKind = 1, .element = 2, .iconClass = 5}, 94, 84, 204, 165, 182, 53},
      {{.group = 3, .type = 12, .attackKind = 2, .element = 3, .attribute = 5, .iconClass = 1}, 90, 85, 201, 177, 181, 58},
      {{.type = 13, .attackKind = 4, .attribute = 6}, 97, 82, 139, -1, 183, 53},
      {{.attackKind = 10}, 97, 82, 139, 165, 189, 53},
      {{.attackKind = 12}, 97, 82, 139, 165, 178, 53},
      {{.attackKind = 0xFF}, 97, 82, 139, 165, 178, 53},
  };
  for (const Case& c : cases) {
    const DbRecordDraft d = skillDraft(c.s);
    const stSkill* s = asSkill(d);
    SCOPED_TRACE(testing::Message() << "attack kind " << c.s.attackKind << " element " << c.s.element);
    // The icon combines two fields: attack kinds 1 and 3 give 92 + element, so kind 3 with element
    // 4 gives 96, while kind 2 with element 3 gives 90, kind 4 gives 97 and kind 0 gives 139.
    EXPECT_EQ(dbSkillGetIcon(s), c.icon);
    EXPECT_EQ(dbSkillGetElementIcon(s), c.elementIcon);
    EXPECT_EQ(dbSkillGetIconClassIcon(s), c.classIcon);
    EXPECT_EQ(dbSkillGetTypeNameId(s), c.typeName);
    // The group matters too: attack kind 1 reads 180 in group 0 but 182 in group 3. Kinds 12 and
    // 0xFF share the fallback 178.
    EXPECT_EQ(dbSkillGetAttackKindNameId(s), c.kindName);
    EXPECT_EQ(dbSkillGetAttributeNameId(s), c.attrName);
  }
  EXPECT_EQ(dbSkillGetIconClassIcon(nullptr), 139);
  EXPECT_EQ(dbSkillGetTypeName(nullptr), nullptr);
}

TEST(SkillKinds, KindsGroupsScopeWordsAndSpecialNumbers) {
  // 0x8064 is the circle flag 0x8000 plus 100 tenths, radius 10; it counts as circle 10 with range
  // 0 and no longer with range 5. The special number also depends on the attack kind: skill 7014
  // gives 2 with kind 6 and 0 with kind 5.
  struct Case { SkillSpec s; bool damage, special, scope1, circle10; int32_t aiClass, specialNo; } cases[] = {
      {{.attackKind = 3, .targetType = 2}, true, false, false, false, 0, 0},
      {{.type = 6, .attackKind = 4, .targetType = 1}, false, true, false, false, 1, 0},
      {{.group = 3, .type = 10, .scope = 1}, true, true, true, false, 3, 0},
      {{.group = 1, .type = 9, .scope = 0x8064}, true, false, false, true, 3, 0},
      {{.scope = 0x8064, .range = 5}, true, false, false, false, 3, 0},
      {{.type = 5, .attackKind = 9}, false, false, false, false, 2, 0},
      {{.type = 5, .targetType = 2}, true, false, false, false, 3, 0},
      {{.id = 7014, .attackKind = 6}, false, false, false, false, 3, 2},
      {{.id = 7014, .attackKind = 5}, false, false, false, false, 3, 0},
      {{.id = 7015, .attackKind = 6}, false, false, false, false, 3, 3},
      {{.id = 7013, .attackKind = 6}, false, false, false, false, 3, 12},
      {{.id = 7018, .attackKind = 6}, false, false, false, false, 3, 0},
  };
  for (const Case& c : cases) {
    const DbRecordDraft d = skillDraft(c.s);
    const stSkill* s = asSkill(d);
    SCOPED_TRACE(testing::Message() << "skill " << c.s.id << " group " << c.s.group << " type " << c.s.type
                                    << " attack kind " << c.s.attackKind);
    EXPECT_EQ(dbSkillIsDamageKind(s), c.damage);
    EXPECT_EQ(dbSkillIsSpecialPaid(s), c.special);
    EXPECT_EQ(dbSkillIsScope1(s), c.scope1);
    EXPECT_EQ(dbSkillIsCircle10(s), c.circle10);
    EXPECT_EQ(dbSkillGetAiTargetClass(s), c.aiClass);
    EXPECT_EQ(dbSkillGetSpecialNo(s), c.specialNo);
    EXPECT_EQ(dbSkillIsSpecialNo3(s), c.specialNo == 3);
  }
  EXPECT_FALSE(dbSkillIsDamageKind(nullptr));

  DbRecordDraft g2 = skillDraft({.group = 2});
  // Codes are two bits each from the low end: 0b11100100 gives 0, 1, 2, 3 for codes 0 to 3, and
  // bit 14 is the low bit of code 7. There are eight, so code 8 gives 0.
  g2.set("group2Codes", 0b11'10'01'00 | (1u << 14)).set("group2Flag", 1);
  const int32_t codes[8] = {0, 1, 2, 3, 0, 0, 0, 1};
  for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(dbSkillGetGroup2Code(asSkill(g2), k), codes[k]) << "code " << k;
  EXPECT_EQ(dbSkillGetGroup2Code(asSkill(g2), 8), 0);
  EXPECT_TRUE(dbSkillIsGroup2Flagged(asSkill(g2)));
  EXPECT_EQ(dbSkillGetGroup2Value(0), 6);
  EXPECT_EQ(dbSkillGetGroup2Value(1), 3);
  EXPECT_EQ(dbSkillGetGroup2Value(2), 5);
  EXPECT_EQ(dbSkillGetGroup2Value(3), 0);
  g2.set("group", 1);
  EXPECT_EQ(dbSkillGetGroup2Code(asSkill(g2), 1), 0) << "codes are read for group 2 only";
  EXPECT_FALSE(dbSkillIsGroup2Flagged(asSkill(g2)));
}

TEST_F(RecordRules, SkillScopeIsACircleAGridOrNone) {
  DbSkillArea area;
  const DbRecordDraft circle = skillDraft({.scope = 0x8000 | 25});
  ASSERT_TRUE(dbSkillGetScope(asSkill(circle), &area));
  EXPECT_EQ(area.kind, DbSkillAreaKind::Circle);
  EXPECT_FLOAT_EQ(area.radius, 2.5f);
  EXPECT_FALSE(dbSkillAreaIsArenaWide(&area));
  // The circle of 10 stands for the whole arena.
  ASSERT_TRUE(dbSkillGetScope(asSkill(skillDraft({.scope = 0x8064})), &area));
  EXPECT_FLOAT_EQ(area.radius, 10.0f);
  EXPECT_TRUE(dbSkillAreaIsArenaWide(&area));
  EXPECT_FALSE(dbSkillAreaIsArenaWide(nullptr));

  ASSERT_TRUE(dbSkillGetScope(dbSearchSkill(kGridSkill), &area));
  EXPECT_FALSE(dbSkillAreaIsArenaWide(&area));
  EXPECT_EQ(area.kind, DbSkillAreaKind::Grid);
  // Adding up every cell shows that just two are set, so the two checks below account for the
  // entire grid.
  int32_t set = 0;
  for (auto& row : area.grid)
    for (uint8_t cell : row) set += cell;
  EXPECT_EQ(set, 2);
  EXPECT_EQ(area.grid[7][0], 1);
  EXPECT_EQ(area.grid[7][2], 1);

  // A circle of radius 0, a scope id without a record and 0 itself all leave no area, yet the call
  // succeeds and reports kind None. That holds for 0 although the scope table has a record 0.
  for (int32_t word : {0x8000, 9, 0}) {
    ASSERT_TRUE(dbSkillGetScope(asSkill(skillDraft({.scope = word})), &area));
    EXPECT_EQ(area.kind, DbSkillAreaKind::None) << "scope word " << word;
  }
}

TEST_F(RecordRules, ComboMembersMustBeListedPresentTransformedAndPaid) {
  const stSkill* combo = dbSearchSkill(kCombo);
  // Order and extra ids do not matter: 2, 1, 3 contains both members, while 1, 3 lacks character
  // 2.
  const int32_t both[] = {2, 1, 3}, one[] = {1, 3};
  EXPECT_TRUE(dbSkillComboMembersIn(combo, both, 3));
  EXPECT_FALSE(dbSkillComboMembersIn(combo, one, 2));
  EXPECT_FALSE(dbSkillComboMembersIn(combo, both, 0));
  EXPECT_TRUE(dbSkillComboMembersIn(dbSearchSkill(kHeal), one, 0)) << "not a combo skill";
  DbRecordDraft empty = skillDraft({.type = 9});
  EXPECT_FALSE(dbSkillComboMembersIn(asSkill(empty), both, 3)) << "a combo naming nobody";

  ASSERT_TRUE(dbAddPartyMember(1));
  EXPECT_FALSE(dbSkillComboMembersReady(combo, both, 3, false, 0)) << "character 2 is not in the party";
  ASSERT_TRUE(dbAddPartyMember(2));
  EXPECT_TRUE(dbSkillComboMembersReady(combo, both, 3, false, 0));
  EXPECT_FALSE(dbSkillComboMembersReady(combo, both, 3, true, 0)) << "nobody is transformed";
  // Gives both members 10 in the word that the last argument is held against: an amount of 10 is
  // still covered, 11 is not.
  for (int32_t id : {1, 2}) dbPutU32(dbSearchPartyMember(id), 84, 10);
  EXPECT_TRUE(dbSkillComboMembersReady(combo, both, 3, false, 10));
  EXPECT_FALSE(dbSkillComboMembersReady(combo, both, 3, false, 11));
}

TEST_F(RecordRules, EnemyListStopsWithNothingWhenAValidSlotFindsItFull) {
  const stDungeon* d = dbSearchDungeon(3);
  // This counts slots, not monsters: the two encounters have five filled slots but give 12, which
  // is an upper bound for the list.
  EXPECT_EQ(dbDungeonCountEnemySlots(d, 0), 12) << "encounters 0 and 2";
  const stChara* out[12] = {};
  ASSERT_EQ(dbDungeonListEnemies(d, out, 12, 0), 3);
  EXPECT_EQ(out[0], dbSearchCharaMonster(50));
  EXPECT_EQ(out[1], dbSearchCharaMonster(51));
  EXPECT_EQ(out[2], dbSearchCharaMonster(52));
  EXPECT_EQ(dbDungeonListEnemies(d, out, 3, 0), 3) << "exactly enough room";
  // With room for two, 50 and 51 fill the list. Slot 3 then holds 50 again, and the check for room
  // comes before the check for a repeat, so the result is 0. With room for three the repeat is
  // skipped and 52 takes the last place; the unknown 77 behind it is passed over without needing
  // room.
  EXPECT_EQ(dbDungeonListEnemies(d, out, 2, 0), 0) << "monster 50 comes again with the list full";
  EXPECT_EQ(dbDungeonCountEnemySlots(d, 1), 0);
  EXPECT_EQ(dbDungeonListEnemies(d, out, 3, 1), 0);
  EXPECT_EQ(dbDungeonListEnemies(nullptr, out, 3, 0), 0);
}

}  // namespace
