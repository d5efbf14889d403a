// The skill list, skill slots, skill-set application with its bonus and HP rescaling, costs and
// usability, listings and the recovery effect, on a live save image over small tables.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbSkills.h"
#include "database/state/DbState.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"

namespace {

namespace ss = dbskillset;

constexpr int32_t kSkillsHero = 3;     // class 5
constexpr int32_t kPartner = 4;  // class 5
constexpr int32_t kSkillsClass = 5;
constexpr int32_t kLinked = 8;  // a player whose class grants a linked form
constexpr int32_t kLinkedClass = 6;
constexpr int32_t kMaxHpAbility = 70;  // effect 117 +100: maximum HP +100
constexpr int32_t kEquipAbility = 71;
constexpr int32_t kHeaderAbility = 72;
constexpr int32_t kHeaderSkill = 300;
constexpr int32_t kClassSkill = 301;
constexpr int32_t kWeaponSkill = 302;
constexpr int32_t kSkillsSword = 7;  // carries the weapon skill and ability 71
// Skills 1..60 are plain attacks; 100.. carry kinds for the cost, list and recovery cases.
constexpr int32_t kMagic = 100;     // attack kind 1, cost 20
constexpr int32_t kTransform = 101; // attack kind 9
constexpr int32_t kFever = 102;     // group 0 type 6: special
constexpr int32_t kSkillsHeal = 103;      // type 12 kind 4: 50 percent of maximum HP
constexpr int32_t kRevive = 104;    // type 12 kind 5: 30 HP
constexpr int32_t kMapMark = 105;   // type 12 kind 7
constexpr int32_t kCouple = 106;    // group 2 type 7
constexpr int32_t kLevel5 = 110;    // the hero's, learned at level 5
constexpr int32_t kLevel9 = 111;    // the hero's, learned at level 9
constexpr int32_t kOther = 112;     // another character's
constexpr int32_t kSkillsPotion = 9;      // item using kSkillsHeal
constexpr int32_t kCircle = 120;     // a circle of radius 5
constexpr int32_t kHealCircle = 121; // type 12, a circle of radius 3
constexpr int32_t kZeroCircle = 122; // the circle mark with radius 0
constexpr int32_t kSkillsCombo = 123;      // type 9 with the hero and the partner

// What the replaced hooks answer from: the class entry for level 1, and the ids of the plans that
// count as done.
struct SkillsFakes {
  DbClassParamEntry entry{};
  std::set<int32_t> plansDone;
};
// The hook lambdas capture nothing, so they reach the test's data through this global. SetUp puts
// it back to its start values.
SkillsFakes gSkillsFakes;

// The hero and the partner are copied straight into the first two roster records. Most tests then
// change raw fields of a record or of its skill set, call dbCharaApplySkillSet, and read the lists
// and bonuses it worked out.
class CharaSkills : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    gSkillsFakes = SkillsFakes{};
    // The 3 at byte 96 of the class entry is the slot count a skill set starts from before any
    // plan adds to it.
    dbPutU32(gSkillsFakes.entry.raw, 96, 3);
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());

    std::vector<qvtools::DbRecordDraft> players;
    for (int32_t id : {kSkillsHero, kPartner, kLinked}) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbCharaPlayer);
      d.set("flags", 4).set("charaId", id).set("classId", id == kLinked ? kLinkedClass : kSkillsClass)
          .set("baseParam", 100, 0).set("baseParam", 100, 2).set("level", 5);
      // Only the linked player's record carries the sword. The hero starts without a weapon, so a
      // test that needs the weapon skill either equips the sword or links the hero to this record.
      if (id == kLinked) d.set("equipment", kSkillsSword, 0);
      players.push_back(d);
    }
    load(kDbCharaPlayer, players);
    qvtools::DbRecordDraft item0 = qvtools::dbDraft(kDbItem), sword = qvtools::dbDraft(kDbItem),
                           potion = qvtools::dbDraft(kDbItem);
    load(kDbItem, {item0.set("id", 0), sword.set("id", kSkillsSword).set("skillId", kWeaponSkill).set("abilityKey", kEquipAbility),
                   potion.set("id", kSkillsPotion).set("skillId", kSkillsHeal)});
    // Fills the first effect of an ability, an effect number and its amount; the other effects
    // keep what the draft gives them.
    auto ability = [](int32_t id, int32_t effect, int32_t value) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbAbility);
      d.set("id", id).set("effectId", effect, 0).set("effectValue", value, 0);
      return d;
    };
    load(kDbAbility, {ability(0, 0, 0), ability(kMaxHpAbility, 117, 100), ability(kEquipAbility, 126, 7),
                      ability(kHeaderAbility, 127, 3)});
    std::vector<qvtools::DbRecordDraft> skills;
    // The reference points into the vector and is good only until the next push_back. Each use
    // below finishes its chain of set calls before another skill is added.
    auto skill = [&](int32_t id) -> qvtools::DbRecordDraft& {
      skills.push_back(qvtools::dbDraft(kDbSkill));
      return skills.back().set("id", id);
    };
    skill(0);
    // The cost of 1 matters for the listings: the basic list takes a plain skill that costs
    // something and leaves out skill 300, which has no cost.
    for (int32_t id = 1; id <= 60; ++id) skill(id).set("cost", 1);
    for (int32_t id : {kHeaderSkill, kClassSkill, kWeaponSkill}) skill(id);
    skill(kMagic).set("attackKind", 1).set("cost", 20);
    skill(kTransform).set("attackKind", 9);
    skill(kFever).set("type", 6).set("attackKind", 2);
    // The top bit of hpAmount marks a percentage, so 0x8000 | 50 is 50 percent of the maximum. The
    // revival skill has no such bit, and its 30 means 30 HP.
    skill(kSkillsHeal).set("type", 12).set("attackKind", 4).set("hpAmount", 0x8000 | 50);
    skill(kRevive).set("type", 12).set("attackKind", 5).set("hpAmount", 30);
    skill(kMapMark).set("type", 12).set("attackKind", 7).set("hpAmount", 30);
    skill(kCouple).set("group", 2).set("type", 7);
    skill(kLevel5).set("owner", kSkillsHero).set("learnLevel", 5);
    skill(kLevel9).set("owner", kSkillsHero).set("learnLevel", 9);
    skill(kOther).set("owner", kPartner).set("learnLevel", 1);
    // The top bit marks a circle and the rest is the radius in tenths: 50 is 5.0 and 30 is 3.0.
    // The third circle skill has the mark alone, with no radius.
    skill(kCircle).set("scope", 0x8000 | 50);
    skill(kHealCircle).set("type", 12).set("scope", 0x8000 | 30);
    skill(kZeroCircle).set("scope", 0x8000);
    // The partner stands in entry 2 and not in entry 1, so the member check has to look through
    // the entries past the second to find it.
    skill(kSkillsCombo).set("group", 2).set("type", 9).set("comboChara", kSkillsHero, 0).set("comboChara", kPartner, 2);
    load(kDbSkill, skills);
    qvtools::DbRecordDraft header = qvtools::dbDraft(kDbClassHeader);
    header.set("id", kSkillsClass).set("skillId", kHeaderSkill).set("abilityKey", kHeaderAbility);
    qvtools::DbRecordDraft linkedHeader = qvtools::dbDraft(kDbClassHeader);
    linkedHeader.set("id", kLinkedClass).set("skillId", 50).set("classSkill", 51);
    load(kDbClassHeader, {header.set("classSkill", kClassSkill), linkedHeader});
    // The linked form's grants: entry 0 from level 1 (skills 40, 41 and the HP ability), entry 1 from 10.
    qvtools::DbRecordDraft trans = qvtools::dbDraft(kDbVornakTransSkill);
    trans.set("key", kLinked).set("threshold", 1, 0).set("threshold", 10, 1);
    // Ids are written as four bytes, lowest first. The skills of entry 0 start at byte 8 and its
    // abilities at byte 24; the skills of entry 1 start at byte 44.
    trans.setBytes(8, {40, 0, 0, 0, 41, 0, 0, 0}).setBytes(24, {kMaxHpAbility, 0, 0, 0});
    trans.setBytes(40 + 4, {42, 0, 0, 0});
    load(kDbVornakTransSkill, {trans});
    // Plans 100..102 add a slot to the hero when done; plan 103 is another character's.
    std::vector<qvtools::DbRecordDraft> plans;
    for (int32_t id : {100, 101, 102, 103}) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbPlan);
      d.set("id", id).set("kind", 7).set("target", id == 103 ? kPartner : kSkillsHero, 0);
      plans.push_back(d);
    }
    load(kDbPlan, plans);
    set_.finish();
    dbTablesBind(&set_);

    // Starts from the registered hooks and replaces one of them, so the others keep working; the
    // level-skill test calls learnLevelSkills through this same table.
    DbStateOps ops = dbStateOps();
    // Answers for level 1 of any class and gives null for other levels.
    ops.classLevelEntry = [](int32_t, int32_t level) -> const DbClassParamEntry* {
      return level == 1 ? &gSkillsFakes.entry : nullptr;
    };
    dbSetStateOps(ops);
    DbCharaHooks chara = dbCharaHooks();
    chara.planDone = [](int32_t id) { return gSkillsFakes.plansDone.count(id) != 0; };
    dbSetCharaHooks(chara);

    hero_ = put(0, kSkillsHero);
    partner_ = put(1, kPartner);
  }
  // The tables go before the core, and the heap last. The replaced hooks read this file's global,
  // so they are emptied before another fixture runs.
  void TearDown() override {
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetCharaHooks({});
    dbSetStateHooks({});
    mlMemory::Release();
  }

  void load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records) {
    // As the records are kept in tables_, their bytes outlive the set_ that is built on them;
    // members are destroyed in the reverse of their order.
    tables_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, tables_.back().data(), tables_.back().size()));
  }
  // Copies the player's record over a roster record and returns that live record, so a write
  // through the pointer changes the state the functions under test work on.
  stChara* put(int32_t index, int32_t id) {
    stChara* c = dbGetRosterRecord(index);
    dbCharaCopyRecord(c, dbSearchCharaPlayer(id));
    return c;
  }
  // Writes a list entry directly, without dbCharaLearnSkill, so no skill set is applied as a side
  // effect. An entry is 8 bytes, the id and then the use count: entry 1 has its id at byte 8 and
  // its count at byte 12.
  static void know(stChara* c, int32_t i, uint32_t id, int32_t uses = 0) {
    dbPutU32(c, dbchara::kSkills + 8u * i, id);
    dbPutU32(c, dbchara::kSkills + 8u * i + 4, static_cast<uint32_t>(uses));
  }
  // Reads as many ids as the set's own count says, but at most 32, so a wrong count fails a
  // comparison instead of reading past the list.
  static std::vector<uint32_t> listed(const uint8_t* set, uint32_t at, uint32_t countAt) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < dbImageGetU32(set, countAt) && i < 32; ++i) out.push_back(dbImageGetU32(set, at + 4 * i));
    return out;
  }
  static const stSkill* sk(int32_t id) { return dbSearchSkill(id); }
  // Skill sets are found by character id and not by roster index: the hero is roster record 0 but
  // has set 3.
  uint8_t* heroSet() { return dbGetSkillSet(kSkillsHero); }

  qvtest::FakeDbFiles files_;
  std::vector<std::vector<uint8_t>> tables_;
  DbTableSet set_;
  stChara* hero_ = nullptr;
  stChara* partner_ = nullptr;
};

using U = std::vector<uint32_t>;

// Skill list -------------------------------------------------------------------------------------------

TEST_F(CharaSkills, LearningStoresOnceAndReappliesOnlyWhenAskedAndNotAlreadyKnown) {
  know(hero_, 0, 1);
  EXPECT_TRUE(dbCharaLearnSkill(hero_, sk(2), true));
  // Positions count from 1. Skill 2 went into the first free entry, index 1, and so has position
  // 2; position 0 is the answer for skill id 0.
  EXPECT_EQ(dbCharaGetSkillPos(hero_, 2), 2);
  EXPECT_EQ(listed(heroSet(), ss::kSkillIds, ss::kSkillCount), (U{1, 2, kHeaderSkill})) << "re-applied";

  // Setting the count to 0 by hand makes a re-application visible, since it would fill the count
  // again.
  dbImageSetU32(heroSet(), ss::kSkillCount, 0);
  EXPECT_FALSE(dbCharaLearnSkill(hero_, sk(2), true)) << "already known";
  EXPECT_EQ(dbImageGetU32(heroSet(), ss::kSkillCount), 0u) << "no re-application for a known skill";
  EXPECT_FALSE(dbCharaLearnSkill(hero_, sk(0), true));

  // Fills the list to its end with ids 1 to 60 and then 260 upwards. None of them is kMagic, so
  // the refusal below comes from the full list and not from a skill already known.
  for (int32_t i = 0; i < kDbSkillListSize; ++i) know(hero_, i, static_cast<uint32_t>(i + 1 <= 60 ? i + 1 : 200 + i));
  EXPECT_FALSE(dbCharaLearnSkill(hero_, sk(kMagic), true)) << "full list";
  EXPECT_EQ(dbImageGetU32(heroSet(), ss::kSkillCount), 32u) << "a full list still re-applies";
  EXPECT_EQ(dbCharaGetSkillPos(hero_, kMagic), kDbSkillAbsent);
  EXPECT_EQ(dbCharaGetSkillPos(hero_, 0), 0);
}

TEST_F(CharaSkills, ForgettingClearsEveryCopyAndUseCountsSkipTheUnkeptMarker) {
  // Skill 5 is in the list twice, in entries 0 and 2, and skill 6 has a use count of -1, which
  // marks a count that is not kept.
  know(hero_, 0, 5);
  know(hero_, 1, 6, -1);
  know(hero_, 2, 5, 4);
  EXPECT_TRUE(dbCharaCountSkillUse(hero_, sk(5)));
  EXPECT_TRUE(dbCharaCountSkillUse(hero_, sk(6)));
  EXPECT_FALSE(dbCharaCountSkillUse(hero_, sk(7)));
  // Entry 0 went from 0 to 1. The -1 of entry 1 must stay: adding to it would give 0 and turn it
  // into an ordinary count.
  EXPECT_EQ(dbI32(hero_, dbchara::kSkills + 4), 1);
  EXPECT_EQ(dbI32(hero_, dbchara::kSkills + 12), -1);
  // Both copies have to go, or the search right after would still find the one in entry 2.
  EXPECT_TRUE(dbCharaForgetSkill(hero_, sk(5), false));
  EXPECT_FALSE(dbCharaHasSkill(hero_, sk(5)));
  EXPECT_TRUE(dbCharaHasSkill(hero_, sk(6)));
  EXPECT_FALSE(dbCharaForgetSkill(hero_, sk(0), false));
}

TEST_F(CharaSkills, LevelSkillsLearnTheOwnersSkillsUpToItsLevel) {
  const stSkill* out[4] = {};
  // One skill out of the whole table fits: the hero is level 5, kLevel5 is learned at 5 and
  // kLevel9 at 9. kOther needs only level 1 but belongs to the partner, and skills without an
  // owner are not taken.
  EXPECT_EQ(dbCharaLearnLevelSkills(hero_, out, 4, false), 1);
  EXPECT_EQ(dbSkillGetId(out[0]), kLevel5);
  EXPECT_FALSE(dbCharaHasSkill(hero_, sk(kLevel9)));
  EXPECT_FALSE(dbCharaHasSkill(hero_, sk(kOther)));
  EXPECT_EQ(dbCharaLearnLevelSkills(hero_, out, 4, false), 0) << "nothing new";
  // Only the stored level is raised here; the skill is learned by the hook call that follows.
  dbPutU16(hero_, dbchara::kLevel, 9);
  dbStateOps().learnLevelSkills(hero_, false);  // the registered hook
  EXPECT_TRUE(dbCharaHasSkill(hero_, sk(kLevel9)));
}

// Skill set --------------------------------------------------------------------------------------------

TEST_F(CharaSkills, ApplicationCollectsListHeaderPairsEquipmentAndStopsAtTheSlotCount) {
  know(hero_, 0, 1);
  know(hero_, 1, 2);
  dbPutU32(hero_, dbchara::kEquip, kSkillsSword);
  uint8_t* set = heroSet();
  // Three slots: the fourth pair is not in force.
  const uint32_t pairs[4][2] = {{10, kMaxHpAbility}, {0, 0}, {11, 0}, {12, kMaxHpAbility}};
  for (uint32_t i = 0; i < 4; ++i) {
    dbImageSetU32(set, ss::kPairs + 8 * i, pairs[i][0]);
    dbImageSetU32(set, ss::kPairs + 8 * i + 4, pairs[i][1]);
  }
  dbCharaApplySkillSet(hero_, set);
  EXPECT_EQ(dbImageGetU32(set, ss::kSlotCount), 3u);
  // The order is fixed: the known skills, the class header's skill, then the skills of the pairs
  // in force. The abilities likewise come from the class, the pairs and then the equipment.
  EXPECT_EQ(listed(set, ss::kSkillIds, ss::kSkillCount), (U{1, 2, kHeaderSkill, 10, 11}));
  EXPECT_EQ(listed(set, ss::kAbilityKeys, ss::kAbilityCount), (U{kHeaderAbility, kMaxHpAbility, kEquipAbility}));
  EXPECT_EQ(dbImageGetU32(set, ss::kWeaponSkill), static_cast<uint32_t>(kWeaponSkill));
  EXPECT_EQ(dbImageGetU32(set, ss::kClassSkill), static_cast<uint32_t>(kClassSkill));
  // An effect's amount lands in a bonus parameter of its own: 126 in number 7 and 127 in number 8.
  // Effect 117 raises maximum HP from 100 to 200.
  EXPECT_EQ(dbI32(hero_, dbchara::kBonusParams + 4 * 7), 7) << "effect 126 from the sword's ability";
  EXPECT_EQ(dbI32(hero_, dbchara::kBonusParams + 4 * 8), 3) << "effect 127 from the class ability";
  EXPECT_EQ(dbCharaGetMaxHp(hero_), 200);

  // Without a class header nothing is granted.
  dbPutU16(hero_, dbchara::kClassId, 9);
  dbCharaApplySkillSet(hero_, set);
  EXPECT_EQ(dbImageGetU32(set, ss::kSkillCount), 0u);
  EXPECT_EQ(dbImageGetU32(set, ss::kClassSkill), 0u);
}

TEST_F(CharaSkills, SlotCountGrowsWithDoneSlotPlansOfTheCharacterUpToFive) {
  const struct {
    std::set<int32_t> done;
    uint32_t slots;
  } cases[] = {{{}, 3}, {{100}, 4}, {{100, 101}, 5}, {{100, 101, 102}, 5}, {{103}, 3}};
  for (const auto& c : cases) {
    gSkillsFakes.plansDone = c.done;
    dbCharaApplySkillSet(hero_, heroSet());
    EXPECT_EQ(dbImageGetU32(heroSet(), ss::kSlotCount), c.slots) << c.done.size();
  }
}

TEST_F(CharaSkills, HpKeepsItsShareWhenTheMaximumChanges) {
  const struct {
    int32_t hp;
    bool withAbilityBefore, withAbilityAfter;
    int32_t maxAfter, hpAfter;
  } cases[] = {
      {30, false, true, 200, 60},   // 30 of 100 -> 60 of 200
      {100, false, true, 200, 200},
      {1, true, false, 100, 1},     // 1 of 200 -> still standing at 1 of 100
      {0, false, true, 200, 0},     // the fallen stay down
      {150, true, false, 100, 75},
  };
  for (const auto& c : cases) {
    uint8_t* set = heroSet();
    dbImageSetU32(set, ss::kPairs, 0);
    dbImageSetU32(set, ss::kPairs + 4, c.withAbilityBefore ? kMaxHpAbility : 0);
    // The first application only sets the starting maximum, and it has to come before the HP is
    // written. The second one, after the pair has changed, is the step under test.
    dbCharaApplySkillSet(hero_, set);
    dbCharaSetHp(hero_, c.hp);
    dbImageSetU32(set, ss::kPairs + 4, c.withAbilityAfter ? kMaxHpAbility : 0);
    dbCharaApplySkillSet(hero_, set);
    EXPECT_EQ(dbCharaGetMaxHp(hero_), c.maxAfter);
    EXPECT_EQ(dbCharaGetHp(hero_), c.hpAfter) << "from " << c.hp;
  }
}

TEST_F(CharaSkills, FortySkillsFillTheThirtyTwoEntriesAndNothingBeyond) {
  // Skills 1 to 40 are eight more than the set can hold. The first 32 are kept in list order, so
  // the class skill 300 finds no room either.
  for (int32_t i = 0; i < 40; ++i) know(hero_, i, static_cast<uint32_t>(i + 1));
  uint8_t* set = heroSet();
  dbImageSetU32(set, ss::kPairs + 4, kMaxHpAbility);
  uint8_t* next = dbGetSkillSet(kSkillsHero + 1);
  // A copy of the next character's set. Writing past the end of the hero's set would change these
  // bytes.
  std::vector<uint8_t> nextBefore(next, next + 340);
  dbCharaApplySkillSet(hero_, set);
  EXPECT_EQ(dbImageGetU32(set, ss::kSkillCount), 32u);
  const U ids = listed(set, ss::kSkillIds, ss::kSkillCount);
  ASSERT_EQ(ids.size(), 32u);
  EXPECT_EQ(ids.front(), 1u);
  EXPECT_EQ(ids.back(), 32u);
  EXPECT_EQ(listed(set, ss::kAbilityKeys, ss::kAbilityCount), (U{kHeaderAbility, kMaxHpAbility}))
      << "the ability keys after the skill ids are intact";
  EXPECT_EQ(std::vector<uint8_t>(next, next + 340), nextBefore) << "the next character's set is untouched";
  // The menu gets room for 40 skills and still returns 32, as it lists from the set and not from
  // the longer skill list.
  const stSkill* menu[40] = {};
  EXPECT_EQ(dbCharaListSkills(hero_, menu, 40), 32);
}

TEST_F(CharaSkills, SetPairAppliesAndWeaponAndClassSkillsReadTheSet) {
  dbPutU32(hero_, dbchara::kEquip, kSkillsSword);
  // Setting the pair also applies the set, so the maximum is 200 without a further call. Pair
  // index 8 is outside the set and changes nothing.
  EXPECT_TRUE(dbCharaSetSkillSetPair(hero_, 0, 0, kMaxHpAbility));
  EXPECT_EQ(dbCharaGetMaxHp(hero_), 200);
  EXPECT_FALSE(dbCharaSetSkillSetPair(hero_, 8, 0, 0));
  EXPECT_EQ(dbSkillGetId(dbCharaGetClassSkill(hero_)), kClassSkill);
  EXPECT_EQ(dbSkillGetId(dbCharaGetWeaponSkillStep(hero_, 0)), kWeaponSkill);
  // The step is added to the weapon skill's id: 302 - 302 is 0, which names no skill, while step 0
  // gives skill 302 itself.
  EXPECT_EQ(dbCharaGetWeaponSkillStep(hero_, -kWeaponSkill), nullptr);
  const stAbility* abilities[8] = {};
  // One ability each from the class header, the pair and the sword.
  EXPECT_EQ(dbCharaListAbilities(hero_, abilities, 8), 3);
  // A record of zeros belongs to no character that has a skill set, so the answer is null.
  stChara monster{};
  EXPECT_EQ(dbCharaGetSkillSet(&monster), nullptr);
}

TEST_F(CharaSkills, ALinkedFormTakesItsHeaderAndLevelGrantsInsteadOfThePairs) {
  uint8_t* set = heroSet();
  // This pair would add skill 10. It must stay out of the list while the link is set and come back
  // once the link is gone.
  dbImageSetU32(set, ss::kPairs, 10);
  dbPutU32(hero_, dbchara::kLink, kLinked);
  dbCharaApplySkillSet(hero_, set);
  // At level 5 only entry 0, from level 1, is reached. It gives 40 and 41 after the linked class's
  // own skill 50.
  EXPECT_EQ(listed(set, ss::kSkillIds, ss::kSkillCount), (U{50, 40, 41}));
  EXPECT_EQ(listed(set, ss::kAbilityKeys, ss::kAbilityCount), (U{kMaxHpAbility}));
  EXPECT_EQ(dbImageGetU32(set, ss::kClassSkill), 51u);
  EXPECT_EQ(dbImageGetU32(set, ss::kWeaponSkill), static_cast<uint32_t>(kWeaponSkill)) << "the linked record's weapon";
  dbPutU16(hero_, dbchara::kLevel, 10);
  dbCharaApplySkillSet(hero_, set);
  // From level 10 entry 1 replaces entry 0 and does not add to it: 42 is there, 40 and 41 are
  // gone.
  EXPECT_EQ(listed(set, ss::kSkillIds, ss::kSkillCount), (U{50, 42}));
  dbPutU32(hero_, dbchara::kLink, 1);  // 0 and 1 name no link
  dbCharaApplySkillSet(hero_, set);
  EXPECT_EQ(listed(set, ss::kSkillIds, ss::kSkillCount), (U{kHeaderSkill, 10}));
}

TEST_F(CharaSkills, LearnableAbilitiesNeedTheirLevelAndEvent) {
  // Each entry is an ability, a level and an event flag. At level 5 only the first counts: the
  // second needs level 9, a level of 0 is not taken, and the fourth waits for event 20.
  const uint32_t entries[4][3] = {{kMaxHpAbility, 3, 0}, {kEquipAbility, 9, 0}, {kHeaderAbility, 0, 0}, {kEquipAbility, 1, 20}};
  for (uint32_t i = 0; i < 4; ++i) {
    for (uint32_t k = 0; k < 3; ++k) dbPutU32(hero_, dbchara::kLearnable + 12 * i + 4 * k, entries[i][k]);
  }
  EXPECT_EQ(dbCharaGetLearnedAbilityNum(hero_), 1);
  dbSetEventFlag(20, 1);
  EXPECT_EQ(dbCharaGetLearnedAbilityNum(hero_), 2);
  // The index counts the learned abilities and not the stored entries, so 1 gives the fourth
  // entry, and 2 is past the end.
  EXPECT_EQ(dbItemGetId(dbCharaGetLearnedAbility(hero_, 1)), kEquipAbility);
  EXPECT_EQ(dbCharaGetLearnedAbility(hero_, 2), nullptr);
  dbCharaApplySkillSet(hero_, heroSet());
  // Learned abilities come first in the set, before the one from the class header.
  EXPECT_EQ(listed(heroSet(), ss::kAbilityKeys, ss::kAbilityCount), (U{kMaxHpAbility, kEquipAbility, kHeaderAbility}));
}

// Listings ---------------------------------------------------------------------------------------------

TEST_F(CharaSkills, TheBattleMenuShowsTransformAndFeverSkillsOnlyWhenTheirFlagsAreSet) {
  know(hero_, 0, 1);
  know(hero_, 1, kTransform);
  know(hero_, 2, kFever);
  dbCharaApplySkillSet(hero_, heroSet());
  // Reads the menu again at each call, so the same set can be compared before and after a flag
  // changes; the set itself is applied only once.
  auto menu = [&] {
    const stSkill* out[8] = {};
    std::vector<int32_t> ids;
    for (int32_t i = 0, n = dbCharaListSkills(hero_, out, 8); i < n; ++i) ids.push_back(dbSkillGetId(out[i]));
    return ids;
  };
  using I = std::vector<int32_t>;
  // The transform and fever skills are in the applied set already. They are left out when the menu
  // is listed, which is why setting the flags is enough to show them.
  EXPECT_EQ(menu(), (I{1, kHeaderSkill}));
  dbSetSystemFlag(24, 1);
  dbSetSystemFlag(28, 1);
  EXPECT_EQ(menu(), (I{1, kTransform, kFever, kHeaderSkill}));
  // The block belongs to the character and takes away the transform skill only; the fever skill
  // stays.
  dbCharaSetTransformBlocked(hero_, true);
  EXPECT_EQ(menu(), (I{1, kFever, kHeaderSkill}));
  const stSkill* by[8] = {};
  EXPECT_EQ(dbCharaListSkillsBy(hero_, kDbListSpecial, by, 8), 1);
  // Skill 1 and the transform skill make the 2. Skill 300 has no cost and the fever skill counts
  // as special.
  EXPECT_EQ(dbCharaListSkillsBy(hero_, kDbListBasic, by, 8), 2) << "a costed basic skill and the transform kind";
}

TEST_F(CharaSkills, ACoupleSlotPointsAtThePartnersListAndSplittingClearsOnlyThose) {
  // Entry 3 of the partner's list is position 4, which is the number the hero's slot must store.
  know(partner_, 3, kCouple);
  know(hero_, 0, 1);
  dbPutU16(hero_, dbchara::kPartner, kPartner);
  const DbSkillRef partnerSkill{partner_, sk(kCouple)};
  const DbSkillRef ownSkill{hero_, sk(1)};
  ASSERT_TRUE(dbCharaSetSkillSlot(hero_, 0, 5, &partnerSkill));
  ASSERT_TRUE(dbCharaSetSkillSlot(hero_, 1, 5, &ownSkill));
  // A slot is 4 bytes: the owner's character id and then the position in the owner's list, two
  // bytes each. The skill is looked up through the owner, so a slot can point into another
  // character's list.
  EXPECT_EQ(dbU16(hero_, dbchara::kSkillSlots + 4 * 12), kPartner);
  EXPECT_EQ(dbU16(hero_, dbchara::kSkillSlots + 4 * 12 + 2), 4);
  DbSkillRef got;
  EXPECT_TRUE(dbCharaGetSkillSlot(hero_, 0, 5, &got, false));
  EXPECT_EQ(got.owner, partner_);
  EXPECT_EQ(dbSkillGetId(got.skill), kCouple);
  const DbSkillRef unknown{partner_, sk(2)};
  EXPECT_FALSE(dbCharaSetSkillSlot(hero_, 2, 5, &unknown)) << "not in the owner's list";
  // Slot number 3 and set number 6 are outside their ranges. The skill itself is known, so only
  // the numbers can be the cause.
  EXPECT_FALSE(dbCharaSetSkillSlot(hero_, 3, 5, &ownSkill));
  EXPECT_FALSE(dbCharaSetSkillSlot(hero_, 0, 6, &ownSkill));

  DbCharaSkillPair pairs[4];
  EXPECT_EQ(dbCharaListComboSkills(hero_, kDbListGroup2 | 3u, pairs, 4), 1);
  EXPECT_EQ(pairs[0].chara, partner_);
  EXPECT_EQ(dbCharaCountComboSkills(hero_, kDbListGroup2 | 3u), 1);

  // Compares the owner in each slot with the record's own id, clearing slot 0, which names the
  // partner, and leaving slot 1.
  EXPECT_TRUE(dbCharaClearForeignPairSlots(hero_));
  EXPECT_TRUE(dbCharaGetSkillSlot(hero_, 0, 5, &got, false));
  EXPECT_EQ(got.owner, hero_) << "an emptied slot";
  EXPECT_EQ(dbU16(hero_, dbchara::kSkillSlots + 4 * 13), kSkillsHero) << "the record's own slot stays";
}

// Costs and checks -------------------------------------------------------------------------------------

TEST_F(CharaSkills, CostsFollowTheRateDoublingAndFreeTransformRules) {
  const struct {
    int32_t skill;
    int32_t e29, e30, e80, e110;
    bool transformed, freeTransform;
    int32_t cost;
  } cases[] = {
      {kMagic, 50, 0, 0, 0, false, false, 30},
      {kMagic, 50, 0, 1, 0, false, false, 60},
      {kMagic, 50, 50, 0, 0, false, false, 30},  // effect 30 only while transformed
      {kMagic, 50, 50, 0, 0, true, false, 40},
      {kTransform, 0, 0, 0, 0, false, false, 200},
      {kTransform, 0, 0, 0, 0, false, true, 0},
      {kTransform, 0, 0, 0, 1, false, false, 0},
  };
  for (const auto& c : cases) {
    int32_t t[dbchara::kEffectTableSize] = {};
    // The amount of effect n lies at index n + 1 of the table.
    t[29 + 1] = c.e29;
    t[30 + 1] = c.e30;
    t[80 + 1] = c.e80;
    t[110 + 1] = c.e110;
    dbCharaSetTransformed(hero_, c.transformed);
    dbCharaSetFreeTransformSkills(hero_, c.freeTransform);
    EXPECT_EQ(dbCharaGetSkillCost(hero_, sk(c.skill), t), c.cost) << c.skill << " " << c.e29 << " " << c.e80;
  }
}

TEST_F(CharaSkills, FeverSkillsNeedFeverAndAFullEnoughGauge) {
  int32_t t[dbchara::kEffectTableSize] = {};
  dbCharaSetSp(hero_, 100);
  EXPECT_TRUE(dbCharaCanUseSkill(hero_, sk(kMagic), t, false));
  EXPECT_FALSE(dbCharaCanUseSkill(hero_, sk(kFever), t, false)) << "outside fever";
  dbSetFeverActive(1);
  // The fever skill needs 1250 of the gauge. 1249 is refused and one more point is enough.
  dbAddFeverGauge(1249);
  EXPECT_FALSE(dbCharaCanUseSkill(hero_, sk(kFever), t, false));
  dbAddFeverGauge(1);
  EXPECT_TRUE(dbCharaCanUseSkill(hero_, sk(kFever), t, false));
  // Effect 103 acts as a percentage of the special cost: 1250 * 200 / 100 = 2500, more than the
  // 1250 in the gauge, so the same skill is refused again.
  t[103 + 1] = 200;
  EXPECT_EQ(dbCharaGetSpecialCost(hero_, sk(kFever), t), 2500);
  EXPECT_FALSE(dbCharaCanUseSkill(hero_, sk(kFever), t, false));
  // One SP less than the cost of 20. The last argument decides whether the cost is held against
  // the current SP or against the maximum.
  dbCharaSetSp(hero_, 19);
  EXPECT_FALSE(dbCharaCanUseSkill(hero_, sk(kMagic), t, false));
  EXPECT_TRUE(dbCharaCanUseSkill(hero_, sk(kMagic), t, true)) << "against the maximum";
}

// Recovery ---------------------------------------------------------------------------------------------

TEST_F(CharaSkills, RecoveryHealsUpToTheMaximumAndOnlyTestsWithoutAResult) {
  // The result is handled as raw bytes and read at fixed offsets, so the buffer is aligned for the
  // cast below.
  alignas(8) uint8_t result[216];
  auto* r = reinterpret_cast<RbCalcResult*>(result);
  dbCharaSetHp(hero_, 90);
  EXPECT_TRUE(dbItemCanApplyRecovery(dbSearchItem(kSkillsPotion), hero_));
  EXPECT_EQ(dbCharaGetHp(hero_), 90) << "a test changes nothing";
  // Filled with a pattern so that a field the function leaves out cannot pass as 0.
  std::memset(result, 0xAB, sizeof result);
  EXPECT_TRUE(dbItemApplyRecovery(dbSearchItem(kSkillsPotion), hero_, r));
  // 50 percent of 100 is 50, but from 90 only 10 are missing. HP stops at the maximum, and the
  // result reports the 10 that were really added.
  EXPECT_EQ(dbCharaGetHp(hero_), 100);
  EXPECT_EQ(dbU32(result, 0), 0x80u);
  EXPECT_EQ(dbI32(result, 4), 10);
  EXPECT_EQ(dbI32(result, 12), 0);
  EXPECT_FALSE(dbItemApplyRecovery(dbSearchItem(kSkillsPotion), hero_, r)) << "nothing to heal";

  EXPECT_FALSE(dbApplyRecoveryEffect(sk(kRevive), nullptr, hero_, r)) << "revives only the fallen";
  // With HP at 0 the two kinds change places: the healing skill is refused and the revival works,
  // giving its fixed 30 HP.
  dbCharaSetHp(hero_, 0);
  EXPECT_FALSE(dbApplyRecoveryEffect(sk(kSkillsHeal), nullptr, hero_, r)) << "heals only the living";
  EXPECT_TRUE(dbApplyRecoveryEffect(sk(kRevive), nullptr, hero_, r));
  EXPECT_EQ(dbCharaGetHp(hero_), 30);
  EXPECT_FALSE(dbApplyRecoveryEffect(sk(kMapMark), nullptr, hero_, r)) << "the map kinds do nothing";
  EXPECT_EQ(dbCharaGetHp(hero_), 30);
  EXPECT_FALSE(dbApplyRecoveryEffect(sk(kSkillsHeal), nullptr, nullptr, r));
}

}  // namespace

namespace {

// Range and area ---------------------------------------------------------------------------------------

TEST_F(CharaSkills, AreaCirclesGrowByTheirEffectOnlyWhenPositive) {
  // Writes two effects into the hero's record, each as a 16-bit number and a 16-bit amount. An
  // amount of -4 is stored as 65532 and has to be read back as signed to be left out.
  auto setEffects = [&](int32_t healExtra, int32_t otherExtra) {
    dbPutU16(hero_, dbchara::kEffects, 98);
    dbPutU16(hero_, dbchara::kEffects + 2, static_cast<uint16_t>(healExtra));
    dbPutU16(hero_, dbchara::kEffects + 4, 99);
    dbPutU16(hero_, dbchara::kEffects + 6, static_cast<uint16_t>(otherExtra));
  };
  struct Case {
    int32_t skill, heal, other;
    DbSkillAreaKind kind;
    float radius;
  };
  // Radius plus a positive effect: 5 + 3 = 8 for an ordinary skill and 3 + 2 = 5 for a type 12
  // skill. With -4 the circle stays at 5, and a skill without a radius gets none from the effect.
  const Case cases[] = {
      {kCircle, 2, 3, DbSkillAreaKind::Circle, 8.0f},      // effect 99 for other types
      {kHealCircle, 2, 3, DbSkillAreaKind::Circle, 5.0f},  // effect 98 for type 12
      {kCircle, 2, -4, DbSkillAreaKind::Circle, 5.0f},     // a negative effect is not taken
      {kHealCircle, 0, 3, DbSkillAreaKind::Circle, 3.0f},
      {kZeroCircle, 2, 3, DbSkillAreaKind::None, 0.0f},    // no radius to grow
      {kMagic, 2, 3, DbSkillAreaKind::None, 0.0f},
  };
  for (const Case& c : cases) {
    setEffects(c.heal, c.other);
    DbSkillArea area;
    // Set to -1 beforehand, so the rows without an area show that the function writes 0 itself. It
    // returns true for them as well; only a missing output makes it fail.
    area.radius = -1.0f;
    ASSERT_TRUE(dbCharaGetSkillArea(hero_, sk(c.skill), &area)) << c.skill;
    EXPECT_EQ(area.kind, c.kind) << c.skill;
    EXPECT_FLOAT_EQ(area.radius, c.radius) << c.skill << " " << c.heal << " " << c.other;
  }
  EXPECT_FALSE(dbCharaGetSkillArea(hero_, sk(kCircle), nullptr));
}

TEST_F(CharaSkills, ComboMembersMustAllStandInTheFormationInTheRecordsFormAndWithTheSp) {
  const stSkill* combo = sk(kSkillsCombo);
  // The hero is placed first and alone, so the refusal that follows can come only from the
  // partner.
  ASSERT_TRUE(dbSetFormationSlot(kSkillsHero, 0));
  EXPECT_FALSE(dbCharaComboMembersReady(hero_, combo, 0)) << "the partner is not placed";
  EXPECT_TRUE(dbCharaComboMembersReady(hero_, sk(kMagic), 0)) << "other types are always ready";
  ASSERT_TRUE(dbSetFormationSlot(kPartner, 1));
  EXPECT_TRUE(dbCharaComboMembersReady(hero_, combo, 0));

  dbCharaSetSp(hero_, 40);
  dbCharaSetSp(partner_, 20);
  // The cost is held against each member's own SP and not their sum: at 20 both can pay, at 21 the
  // partner cannot, although the hero has 40.
  EXPECT_TRUE(dbCharaComboMembersReady(hero_, combo, 20));
  EXPECT_FALSE(dbCharaComboMembersReady(hero_, combo, 21)) << "the partner holds 20 SP";

  // Sets the transformed bit and keeps the other flags. The two members now differ in form, so the
  // skill is refused whichever of them asks.
  dbPutU32(hero_, dbchara::kFlags, dbCharaGetFlags(hero_) | kCharaTransformed);
  EXPECT_FALSE(dbCharaComboMembersReady(hero_, combo, 0)) << "the partner is not transformed";
  EXPECT_FALSE(dbCharaComboMembersReady(partner_, combo, 0)) << "the hero is";
}

}  // namespace
