// Experience and levels, monster scaling, class changes, the link transformation and drops, on a live
// save image over small tables.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "DbTableWriter.h"
#include "FakeDbFiles.h"
#include "FakeRandom.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbSkills.h"
#include "database/state/DbState.h"
#include "database/state/DbUnlocks.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/memory/MlMemory.h"

namespace {

using namespace dbchara;

// A character's level table field is one higher than the table it selects, so the drafts below
// write 1 for table 0 and 2 for table 1.
constexpr int32_t kHero = 3;  // class 5, level table 0
constexpr int32_t kRival = 4;
constexpr int32_t kLinker = 6;  // class 60 at class level 2
constexpr int32_t kLent = 7;    // class 70, level table 1
constexpr int32_t kClass = 5;
constexpr int32_t kHeartyClass = 9;  // the hero's too; its ability adds 7 to maximum HP
constexpr int32_t kRivalClass = 8;
constexpr int32_t kLinkerClass = 60;
constexpr int32_t kLentClass = 70;
constexpr int32_t kMonster = 50;  // in the monster library; drops 500 (30%), 501 (rate 0), 502 (80%)

// What the hooks answer during a test. The lambdas installed in SetUp capture nothing, so they
// read this through gFakes, and a test changes the answer by writing there.
struct Fakes {
  std::set<int32_t> plansDone;
  int32_t sceneMode = 0;
};
Fakes gFakes;

// Runs each test on a new core and save image over hand-built tables. Roster record 0 holds the
// hero with 1 HP. The numbers in the expectations come from the records written in SetUp, so
// changing one there shifts results in several tests.
class Growth : public ::testing::Test {
 protected:
  // The order matters: memory comes before the core, the tables are filled and finished before
  // they are bound, and the roster is filled last because put() looks its characters up in the
  // bound tables.
  void SetUp() override {
    ASSERT_EQ(mlMemory::Setup(16u << 20, 256, 8u << 20, 256), 0);
    // Test state outlives a fixture object, so plans and the scene mode left by an earlier test
    // are dropped here.
    gFakes = Fakes{};
    dbHookMissingReset();
    dbStateRegisterHooks();
    ASSERT_TRUE(dbCoreCreate());

    // Base parameter 0 is maximum HP and 3 is attack. The levelTable argument is the stored value,
    // one above the table's number.
    auto player = [](int32_t id, int32_t classId, int32_t levelTable, int32_t level, int32_t hp) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbCharaPlayer);
      d.set("flags", 4).set("charaId", id).set("classId", classId).set("levelTable", levelTable).set("level", level);
      return d.set("baseParam", hp, 0).set("baseParam", 10, 2).set("baseParam", 20, 3);
    };
    qvtools::DbRecordDraft linker = player(kLinker, kLinkerClass, 1, 3, 200);
    linker.set("skillId", 30, 0).set("skillId", 31, 1).set("skillId", 32, 2).set("learnAbility", 80, 0);
    // Attack is overwritten with 5, unlike the 20 of the other players, so a linked character 6
    // showing 5 must have taken it from character 7.
    qvtools::DbRecordDraft lent = player(kLent, kLentClass, 2, 1, 50).set("baseParam", 5, 3);
    lent.set("skillId", 20, 0).set("learnAbility", 81, 0);
    load(kDbCharaPlayer, {player(kHero, kClass, 1, 1, 100), player(kRival, kRivalClass, 1, 1, 100), linker, lent});
    qvtools::DbRecordDraft monster = qvtools::dbDraft(kDbCharaMonster);
    monster.set("flags", 1 << 9).set("charaId", kMonster).set("level", 5).set("baseParam", 100, 0);
    // The chance of 50 decides whether the monster drops at all, and the three rates then decide
    // item by item.
    monster.set("dropChance", 50).set("dropRate", 30, 0).set("dropRate", 0, 1).set("dropRate", 80, 2);
    load(kDbCharaMonster, {monster.set("dropItem", 500, 0).set("dropItem", 501, 1).set("dropItem", 502, 2)});

    std::vector<qvtools::DbRecordDraft> skills;
    // The returned reference points into the vector and may dangle after the next push_back, so it
    // is used within the same statement.
    auto skill = [&](int32_t id) -> qvtools::DbRecordDraft& {
      skills.push_back(qvtools::dbDraft(kDbSkill));
      return skills.back().set("id", id);
    };
    skill(0);
    for (int32_t id : {11, 12, 32}) skill(id);
    // Character 7's level skills. With character 6 at level 3, the link takes those for levels 1
    // and 2 and leaves the one for level 50.
    skill(20).set("owner", kLent).set("learnLevel", 1);
    skill(21).set("owner", kLent).set("learnLevel", 2);
    skill(22).set("owner", kLent).set("learnLevel", 50);
    // The two form skills differ by link value: linking with 7 keeps skill 30 and drops 31, whose
    // link is 8. Skill 32 has no link and is dropped too.
    skill(30).set("attackKind", 9).set("link", kLent);
    skill(31).set("attackKind", 9).set("link", 8);
    load(kDbSkill, skills);
    auto ability = [](int32_t id, int32_t effect, int32_t value) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbAbility);
      return d.set("id", id).set("effectId", effect, 0).set("effectValue", value, 0);
    };
    // Ability 90 carries the effect that raises maximum HP by 7. The others serve as ids to be
    // granted or learned.
    load(kDbAbility, {ability(0, 0, 0), ability(80, 1, 1), ability(81, 1, 1), ability(90, 117, 7), ability(91, 1, 1),
                      ability(92, 1, 1)});
    // The charaKey ties a class to its character. A class change is refused when it names someone
    // else or when there is no header.
    auto header = [](int32_t id, int32_t chara) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbClassHeader);
      return d.set("id", id).set("charaKey", chara);
    };
    load(kDbClassHeader, {header(kClass, kHero), header(kRivalClass, kRival), header(kHeartyClass, kHero).set("abilityKey", 90),
                          header(kLinkerClass, kLinker), header(kLentClass, kLent)});

    // Level table 0: thresholds 100, 300, 600, 1000, each level +10 maximum HP and +1 attack.
    levels(0, {{100, 10}, {300, 10}, {600, 10}, {1000, 10}}, 1);
    // Each entry belongs to the step out of its level, so a character at level 3 has gained
    // entries 1 and 2, here 1 + 2 = 3 HP.
    levels(1, {{10, 1}, {20, 2}, {30, 3}}, 0);
    levels(2, {{100, 0}, {100, 0}, {200, 0}}, 0);  // two equal thresholds
    // Class 5 grants skills 11 and 12 and abilities 91 and 92 over its levels 1..4 (0 and -1 are none).
    auto entry = [](int64_t skillId, int64_t ability, int32_t hp) {
      return qvtools::dbClassParamDraft().set("skillId", skillId).set("abilityKey", ability).set("param", hp, 0);
    };
    // The first entry is class level 1, so skill 11 comes with level 1 and skill 12 with level 4.
    classParams(kClass, {entry(11, 91, 0), entry(0, 0, 0), entry(-1, 0, 0), entry(12, 92, 0)});
    classParams(kLinkerClass, {entry(0, 0, 0), entry(0, 0, 0), entry(0, 0, 0)});
    // The 100 HP of class level 3 act as a guard: reading one entry too many would turn the
    // expected 65 into 165.
    classParams(kLentClass, {entry(0, 0, 4), entry(0, 0, 8), entry(0, 0, 100)});
    set_.finish();
    dbTablesBind(&set_);

    // Starts from the hooks already registered and replaces planDone alone, so the remaining ones
    // stay in force.
    DbCharaHooks chara = dbCharaHooks();
    chara.planDone = [](int32_t id) { return gFakes.plansDone.count(id) != 0; };
    dbSetCharaHooks(chara);
    dbSetSceneModeSource([] { return gFakes.sceneMode; });
    // Class 60 needs a record in the save image to hold its level. One added level brings it to
    // class level 2, which decides how many of class 70's entries the link adds.
    dbCreateClassRecord(kLinkerClass);
    dbAddClassLevels(kLinkerClass, 1);

    hero_ = put(0, kHero);
    // With 1 HP left, a refill by a level-up or class change shows clearly in the result.
    dbCharaSetHp(hero_, 1);
  }
  // Undoes SetUp while the fixture's members still exist. The tables are unbound before set_ goes
  // away, and the hooks are emptied so that the next test starts without this one's lambdas.
  void TearDown() override {
    dbSetSceneModeSource(nullptr);
    dbTablesBind(nullptr);
    dbCoreDestroy();
    files_.completeAll();
    dbSetStateOps({});
    dbSetCharaHooks({});
    dbSetStateHooks({});
    mlMemory::Release();
  }

  // Adds the records as part 0 of a table. The serialized bytes are held in blobs_, because the
  // set is given a pointer into them.
  void load(int32_t table, const std::vector<qvtools::DbRecordDraft>& records) {
    blobs_.push_back(qvtools::writeDbTable(table, records));
    ASSERT_TRUE(set_.addTablePart(table, 0, blobs_.back().data(), blobs_.back().size()));
  }
  // One step of a level table: the total experience that ends the level, and the maximum HP gained
  // by passing it.
  struct Level {
    int64_t exp;
    int32_t hp;
  };
  // Every entry of the table gets the same attack gain, in parameter 3. Thresholds are running
  // totals, not amounts per level.
  void levels(int32_t table, const std::vector<Level>& entries, int32_t attack) {
    std::vector<qvtools::DbRecordDraft> drafts;
    for (const Level& l : entries) drafts.push_back(qvtools::dbLevelDraft(static_cast<uint32_t>(l.exp)).set("param", l.hp, 0).set("param", attack, 3));
    blobs_.push_back(qvtools::writeDbTable(dbLevelEntryLayout(), drafts));
    ASSERT_TRUE(set_.addLevelUp(table, blobs_.back().data(), blobs_.back().size()));
  }
  void classParams(int32_t classId, const std::vector<qvtools::DbRecordDraft>& entries) {
    blobs_.push_back(qvtools::writeDbTable(dbClassParamLayout(), entries));
    ASSERT_TRUE(set_.addClassParam(classId, blobs_.back().data(), blobs_.back().size()));
  }
  // Overwrites a roster record with a copy of the table character and applies its skill set.
  // Calling it again on the same index resets the character, which the tests with several cases
  // rely on.
  stChara* put(int32_t index, int32_t id) {
    stChara* c = dbGetRosterRecord(index);
    dbCharaCopyRecord(c, dbSearchCharaPlayer(id));
    dbCharaApplySkillSet(c, dbCharaGetSkillSet(c));
    return c;
  }
  static int32_t base(const stChara* c, int32_t k) { return dbI32(c, kBaseParams + 4u * k); }
  // Collects the ids of the skill list in order. Entries are 8 bytes with the id in the first
  // word, and empty ones are skipped, so a gap in the list does not show in the result.
  static std::vector<uint32_t> skillList(const stChara* c) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < kDbSkillListSize; ++i) {
      if (dbU32(c, kSkills + 8 * i) != 0) out.push_back(dbU32(c, kSkills + 8 * i));
    }
    return out;
  }
  // A private copy, so a test can rewrite level, rates or rewards without touching the bound
  // table.
  static stChara monsterCopy() {
    stChara m{};
    dbCharaCopyRecord(&m, dbSearchCharaMonster(kMonster));
    return m;
  }

  qvtest::FakeDbFiles files_;
  // Declared before set_ and therefore destroyed after it. When the outer vector grows it moves
  // the inner ones, whose buffers keep their addresses, so pointers handed to the set stay valid.
  std::vector<std::vector<uint8_t>> blobs_;
  DbTableSet set_;
  stChara* hero_ = nullptr;
};

using U = std::vector<uint32_t>;

// Experience and levels --------------------------------------------------------------------------------

TEST_F(Growth, ExperienceOverSeveralThresholdsRaisesSeveralLevelsEachRefillingHp) {
  EXPECT_EQ(dbCharaGetNextLevelExp(hero_), 100u);
  // 650 passes 100, 300 and 600, so level 1 becomes 4. Maximum HP grows to 100 + 3 x 10 = 130 and
  // attack to 20 + 3 x 1 = 23.
  EXPECT_EQ(dbCharaAddExp(hero_, 650), 3);
  EXPECT_EQ(dbCharaGetLevel(hero_), 4);
  EXPECT_EQ(dbCharaGetExp(hero_), 650u);
  EXPECT_EQ(base(hero_, 0), 130);
  EXPECT_EQ(base(hero_, 3), 23);
  EXPECT_EQ(dbCharaGetHp(hero_), 130) << "refilled to the maximum after the last step";
  EXPECT_EQ(dbCharaGetNextLevelExp(hero_), 1000u);
  EXPECT_FLOAT_EQ(dbCharaGetLevelProgress(hero_), 0.125f);  // (650 - 600) / (1000 - 600)
  EXPECT_FALSE(dbCharaIsMaxLevel(hero_));
  // Four thresholds separate five levels, so the top level is one more than the number of entries.
  EXPECT_EQ(dbCharaGetMaxLevel(hero_), 5);
}

TEST_F(Growth, ExperienceStopsAtTheLastThresholdAndTheTopLevelGainsNothing) {
  dbPutU16(hero_, kLevel, 4);
  // 995 + 50 would be 1045. The total is held at 1000, which is enough for the last level.
  dbPutU32(hero_, kExp, 995);
  EXPECT_EQ(dbCharaAddExp(hero_, 50), 1);
  EXPECT_EQ(dbCharaGetExp(hero_), 1000u) << "capped exactly at the last threshold";
  EXPECT_EQ(dbCharaGetLevel(hero_), 5);
  EXPECT_TRUE(dbCharaIsMaxLevel(hero_));
  EXPECT_EQ(dbCharaGetNextLevelExp(hero_), 0u);
  EXPECT_FLOAT_EQ(dbCharaGetLevelProgress(hero_), 1.0f);

  // At the top level an addition returns 0 and leaves the total where it is, so experience does
  // not pile up past the table.
  EXPECT_EQ(dbCharaAddExp(hero_, 5000), 0);
  EXPECT_EQ(dbCharaGetExp(hero_), 1000u);
  EXPECT_EQ(dbCharaGetLevel(hero_), 5);
  EXPECT_EQ(dbCharaLevelUp(hero_, 3), 0);
}

TEST_F(Growth, TheExperienceBonusEffectScalesTheAmount) {
  struct Case {
    int16_t bonus;
    uint32_t amount;
    uint32_t expected;
  };
  // The bonus is a percentage added to 100, and the result is cut to a whole number: 101 x 150 /
  // 100 = 151.5 gives 151, and 5 x 110 / 100 = 5.5 gives 5. A bonus of -100 or below gives 0
  // instead of a negative amount.
  for (const Case& k : {Case{-100, 101, 0}, Case{50, 101, 151}, Case{-250, 80, 0}, Case{10, 5, 5}}) {
    // Both fields are reset because the case with 151 points passes the threshold of 100 and
    // leaves the hero at level 2.
    dbPutU32(hero_, kExp, 0);
    dbPutU16(hero_, kLevel, 1);
    // An effect is a 16-bit id followed by its 16-bit value. Negative bonuses are stored through
    // the cast and have to be read back as signed.
    dbPutU16(hero_, kEffects, 33);
    dbPutU16(hero_, kEffects + 2, static_cast<uint16_t>(k.bonus));
    dbCharaAddExp(hero_, k.amount);
    EXPECT_EQ(dbCharaGetExp(hero_), k.expected) << "bonus " << k.bonus << " amount " << k.amount;
  }
}

TEST_F(Growth, LevelUpTakesStepsUntilTheTableEndsAndRaisesExperienceToEachThreshold) {
  // Two steps from level 1 lead to level 3. Experience is lifted from 0 to 300, the threshold that
  // level needs, and maximum HP to 100 + 2 x 10.
  EXPECT_EQ(dbCharaLevelUp(hero_, 2), 2);
  EXPECT_EQ(dbCharaGetLevel(hero_), 3);
  EXPECT_EQ(dbCharaGetExp(hero_), 300u);
  EXPECT_EQ(dbCharaGetHp(hero_), 120);
  EXPECT_EQ(dbCharaLevelUp(hero_, 10), 2) << "the last step reaches the top level and stops";
  EXPECT_EQ(dbCharaGetLevel(hero_), 5);
  // A null result means that no step was taken.
  EXPECT_EQ(dbCharaLevelUpOnce(hero_), nullptr);
  EXPECT_EQ(dbCharaGetLevel(hero_), 5);

  // The cast lets the leveling functions be called on a record of the bound table itself. They
  // have to recognize it and refuse, since a write would alter the data that characters are copied
  // from.
  stChara* table = const_cast<stChara*>(dbSearchCharaPlayer(kHero));
  std::vector<uint8_t> before(table->raw, table->raw + sizeof(stChara));
  EXPECT_EQ(dbCharaLevelUp(table, 2), 0);
  EXPECT_EQ(dbCharaAddExp(table, 500), 0);
  EXPECT_EQ(dbCharaLevelUpOnce(table), nullptr);
  EXPECT_EQ(std::memcmp(before.data(), table->raw, sizeof(stChara)), 0) << "table records are read-only";
  EXPECT_FALSE(dbCharaIsMaxLevel(table));
}

TEST_F(Growth, EqualThresholdsGiveAWholeOrEmptyProgressInsteadOfDividingByZero) {
  // At level 2 both ends of the level are 100, so the span to divide by is 0. Progress is then 1
  // once the total reaches the threshold and 0 below it, as with 40.
  hero_->raw[kLevelTable] = 3;  // table 2: 100, 100, 200
  dbPutU16(hero_, kLevel, 2);
  dbPutU32(hero_, kExp, 100);
  EXPECT_FLOAT_EQ(dbCharaGetLevelProgress(hero_), 1.0f);
  dbPutU32(hero_, kExp, 40);
  EXPECT_FLOAT_EQ(dbCharaGetLevelProgress(hero_), 0.0f);
  // Level 1 starts from 0 and its span is 100, so the same 40 points now read as 0.4.
  dbPutU16(hero_, kLevel, 1);
  EXPECT_FLOAT_EQ(dbCharaGetLevelProgress(hero_), 0.4f);
  // One amount passes both equal thresholds.
  EXPECT_EQ(dbCharaAddExp(hero_, 60), 2);
  EXPECT_EQ(dbCharaGetLevel(hero_), 3);
}

TEST_F(Growth, MonstersHaveNoExperienceButTheirOwnLevel) {
  stChara m = monsterCopy();
  EXPECT_EQ(dbCharaGetNextLevelExp(&m), 0u);
  EXPECT_FLOAT_EQ(dbCharaGetLevelProgress(&m), 1.0f);
  // Without a level table the monster's current level, 5 from its record, also counts as its
  // maximum.
  EXPECT_EQ(dbCharaGetMaxLevel(&m), 5);
  EXPECT_TRUE(dbCharaIsMaxLevel(&m));

  // Their experience word is the borrowed player id: leveling never writes it.
  dbPutU32(&m, kExp, kLent);
  dbPutU16(&m, kLevel, 1);
  EXPECT_EQ(dbCharaAddExp(&m, 5000), 0);
  // Explicit level-ups work on a monster although experience does not: two steps lead from 1 to 3
  // while the id in the experience word stays.
  EXPECT_EQ(dbCharaLevelUp(&m, 2), 2);
  EXPECT_EQ(dbCharaGetLevel(&m), 3);
  EXPECT_EQ(dbCharaGetBorrowedId(&m), static_cast<uint32_t>(kLent));
}

// Monster scaling --------------------------------------------------------------------------------------

TEST_F(Growth, ScalingAddsOneLevelPerStepUpToTheCapWithGrowthAndRewards) {
  // Levels gained are value / step in whole numbers, limited by the cap. The last case gains 20:
  // level 5 + 20, 100 + 20 x 7 = 240 HP, first reward 100 + 50 x 20 / 100 = 110 and second 200 +
  // 10 x 20 / 100 = 202. The division by 100 comes after the multiplication, so small gains
  // vanish, as 10 x 3 / 100 does.
  struct Case {
    int32_t step, cap, value;
    int32_t level, hp;
    uint32_t reward1, reward2, reward3;
  };
  // Growth: 7 HP per level; rewards 100/200/300 growing 50%, 10% and 0% per level.
  for (const Case& k : {Case{10, 20, 35, 8, 121, 101, 200, 300},   // 3 levels: 100 + 50 x 3 / 100
                        Case{10, 6, 35, 6, 107, 100, 200, 300},    // capped at one level
                        Case{10, 5, 35, 5, 100, 100, 200, 300},    // cap equal to the level: nothing
                        Case{10, 20, 9, 5, 100, 100, 200, 300},    // less than a step
                        Case{0, 20, 35, 5, 100, 100, 200, 300},    // no step: no scaling, no crash
                        Case{1, 99, 20, 25, 240, 110, 202, 300}}) {
    stChara m = monsterCopy();
    dbPutU16(&m, kLevelStep, static_cast<uint16_t>(k.step));
    dbPutU16(&m, kLevelCap, static_cast<uint16_t>(k.cap));
    dbPutU32(&m, kGrowth, 7);
    // Each reward is a value word followed by its growth word 4 bytes later. The third gets no
    // growth here and must stay at 300.
    dbPutU32(&m, kReward1, 100);
    dbPutU32(&m, kReward1 + 4, 50);
    dbPutU32(&m, kReward2, 200);
    dbPutU32(&m, kReward2 + 4, 10);
    dbPutU32(&m, kReward3, 300);
    dbCharaScaleLevel(&m, k.value);
    SCOPED_TRACE(testing::Message() << "step " << k.step << " cap " << k.cap << " value " << k.value);
    EXPECT_EQ(dbCharaGetLevel(&m), k.level);
    EXPECT_EQ(base(&m, 0), k.hp);
    EXPECT_EQ(dbCharaGetReward(&m, 1), k.reward1);
    EXPECT_EQ(dbCharaGetReward(&m, 2), k.reward2);
    EXPECT_EQ(dbCharaGetReward(&m, 3), k.reward3);
  }
}

TEST_F(Growth, TheDayZeroBossGainsAttackParametersWhenScaled) {
  stChara m = monsterCopy();
  // The special treatment hangs on this id. A value of 10 with a step of 10 gives one level, after
  // which parameters 3 to 8 hold 800.
  dbPutU16(&m, kId, 1019);
  dbPutU16(&m, kLevelStep, 10);
  dbPutU16(&m, kLevelCap, 99);
  dbCharaScaleLevel(&m, 10);
  for (int32_t k = 3; k <= 8; ++k) EXPECT_EQ(base(&m, k), 800) << k;
  // Parameters 2 and 9 lie just outside the raised range and show where it ends.
  EXPECT_EQ(base(&m, 2), 0);
  EXPECT_EQ(base(&m, 9), 0);
}

// Classes ----------------------------------------------------------------------------------------------

TEST_F(Growth, AClassOfAnotherCharacterOrWithoutAHeaderIsRefusedAndChangesNothing) {
  // The whole record is compared afterwards, so a refused change may not leave even a partial
  // write. Class 8 belongs to character 4, class 77 has no header, and 0 is no class.
  std::vector<uint8_t> before(hero_->raw, hero_->raw + sizeof(stChara));
  EXPECT_FALSE(dbCharaChangeClass(hero_, nullptr, kRivalClass));
  EXPECT_FALSE(dbCharaChangeClass(hero_, nullptr, 77));
  EXPECT_FALSE(dbCharaChangeClass(hero_, nullptr, 0));
  EXPECT_EQ(std::memcmp(before.data(), hero_->raw, sizeof(stChara)), 0);
  EXPECT_EQ(dbCharaGetClassHeader(hero_), dbSearchClassHeader(kClass));
}

TEST_F(Growth, AClassChangeKeepsTheHpShareRoundedUpInADungeonAndRefillsOutside) {
  // In scene mode 7 the share of HP is kept: 1 of 3 becomes 10 / 3 = 3.33, rounded up to 4, while
  // 0 stays 0 and a full 3 becomes a full 10. In mode 1 HP is refilled and the status is cleared.
  struct Case {
    int32_t sceneMode, hp;
    int32_t expected;
    bool statusKept;
  };
  // Maximum HP 3 rises to 10 with the new class's ability.
  for (const Case& k : {Case{7, 1, 4, true}, Case{7, 0, 0, true}, Case{7, 3, 10, true}, Case{1, 1, 10, false},
                        Case{1, 0, 10, false}}) {
    // The previous case left the hero in the new class, so each case starts from a new copy.
    hero_ = put(0, kHero);
    dbPutU32(hero_, kBaseParams, 3);
    dbCharaSetHp(hero_, k.hp);
    dbCharaSetStatusCount(hero_, 2, -1);
    gFakes.sceneMode = k.sceneMode;
    SCOPED_TRACE(testing::Message() << "scene " << k.sceneMode << " hp " << k.hp);
    ASSERT_TRUE(dbCharaChangeClass(hero_, nullptr, kHeartyClass));
    EXPECT_EQ(dbCharaGetClassId(hero_), kHeartyClass);
    EXPECT_EQ(dbCharaGetMaxHp(hero_), 10);
    EXPECT_EQ(dbCharaGetHp(hero_), k.expected);
    EXPECT_EQ(dbCharaHasStatus(hero_, 2), k.statusKept);
  }
}

TEST_F(Growth, TheRegisteredClassChangeIsTheRealOne) {
  ASSERT_NE(dbStateOps().changeClass, nullptr);
  dbStateOps().changeClass(hero_, dbCharaGetSkillSet(hero_), kHeartyClass);
  EXPECT_EQ(dbCharaGetClassId(hero_), kHeartyClass);
  // The refusal has to hold through the registered operation too, and the unchanged class id is
  // what proves it here.
  dbStateOps().changeClass(hero_, nullptr, kRivalClass);
  EXPECT_EQ(dbCharaGetClassId(hero_), kHeartyClass);
}

TEST_F(Growth, ClassGrantsAreListedForTheLevelsAboveTheLowerOneOnly) {
  // The range excludes from and includes to, so 1 to 4 lists what levels 2, 3 and 4 grant and
  // leaves out level 1. An equal or reversed range is empty, and n limits the entries written, as
  // the case with n = 1 shows.
  struct Case {
    int32_t from, to, n;
    U skills, abilities;
  };
  for (const Case& k : {Case{0, 4, 8, {11, 12}, {91, 92}}, Case{1, 4, 8, {12}, {92}}, Case{0, 4, 1, {11}, {91}},
                        Case{3, 3, 8, {}, {}}, Case{4, 1, 8, {}, {}},
                        Case{2, 40, 8, {12}, {92}}}) {  // levels past the class's last are not the last again
    const stSkill* skills[8] = {};
    const stAbility* abilities[8] = {};
    const int32_t ns = dbCharaListClassSkills(hero_, k.from, k.to, skills, k.n);
    const int32_t na = dbCharaListClassAbilities(hero_, k.from, k.to, abilities, k.n);
    U gotSkills, gotAbilities;
    for (int32_t i = 0; i < ns; ++i) gotSkills.push_back(dbSkillGetId(skills[i]));
    for (int32_t i = 0; i < na; ++i) gotAbilities.push_back(static_cast<uint32_t>(dbItemGetId(abilities[i])));
    EXPECT_EQ(gotSkills, k.skills) << k.from << ".." << k.to;
    EXPECT_EQ(gotAbilities, k.abilities) << k.from << ".." << k.to;
  }
  const stSkill* out[4] = {};
  // With class id 0 there is neither a class header nor a class record, and the listing returns 0
  // rather than failing.
  dbPutU16(hero_, kClassId, 0);
  EXPECT_EQ(dbCharaListClassSkills(hero_, 0, 4, out, 4), 0) << "no header";
  EXPECT_EQ(dbCharaGetClassRecord(hero_), nullptr);
}

// Link transformation ----------------------------------------------------------------------------------

TEST_F(Growth, CharacterSixLinkedWithSevenTakesItsGrownParametersAndSkillsAndRestoreBringsBackItsOwn) {
  stChara* six = put(1, kLinker);
  dbPutU32(six, kLink, kLent);
  dbCharaSetHp(six, 100);  // half of 200
  // The backup is taken after the link value was written, so it still contains 7. The 0 read after
  // the restore therefore does not come from the backup.
  const stChara backup = *six;

  ASSERT_TRUE(dbCharaLinkTransform(six));
  // Character 7's 50 HP, its level entries for levels 1..2 (+1, +2) and its class entries for
  // character 6's class level 2 (+4, +8).
  EXPECT_EQ(base(six, 0), 65);
  // Attack is character 7's 5. Its level table and class entries add none, and nothing of
  // character 6's 20 remains.
  EXPECT_EQ(base(six, 3), 5);
  EXPECT_EQ(skillList(six), (U{20, 21, 30})) << "7's list, its level skills up to level 3, 6's own form skill";
  EXPECT_EQ(dbU32(six, kLearnable), 81u);
  EXPECT_EQ(dbCharaGetId(six), kLinker);
  EXPECT_TRUE(dbCharaGetFlags(six) & kCharaLink);
  // 65 x 100 / 200 = 32.5 is cut to 32, unlike a class change, which rounds up.
  EXPECT_EQ(dbCharaGetHp(six), 32) << "half of the new maximum";
  EXPECT_FALSE(dbCharaLinkTransform(six)) << "already linked";

  ASSERT_TRUE(dbCharaLinkRestore(six, &backup));
  EXPECT_EQ(base(six, 0), 200);
  EXPECT_EQ(base(six, 3), 20);
  EXPECT_EQ(skillList(six), (U{30, 31, 32}));
  EXPECT_EQ(dbU32(six, kLearnable), 80u);
  EXPECT_EQ(dbCharaGetLinkValue(six), 0u);
  EXPECT_FALSE(dbCharaGetFlags(six) & kCharaLink);
  // 32 x 200 / 65 = 98.46 is cut to 98, so linking and restoring costs 2 of the original 100 HP.
  EXPECT_EQ(dbCharaGetHp(six), 98) << "32 of 65 kept as a share";
  EXPECT_FALSE(dbCharaLinkRestore(six, &backup)) << "no longer linked";
}

TEST_F(Growth, OnlyCharactersOneAndSixInALinkFormTransform) {
  struct Case {
    int32_t id;
    uint32_t link;
    bool transforms;
  };
  // Character 6 is refused with link values 0, 2 and 11, and the hero even with 7. The accepted
  // pairs borrow no other character's parameters.
  for (const Case& k : {Case{kLinker, 2, false}, Case{kLinker, 0, false}, Case{kLinker, 11, false}, Case{kHero, 7, false},
                        Case{1, 1, true}, Case{1, 8, true}, Case{kLinker, 1, true}}) {
    // Just the id is replaced afterwards, so the cases for character 1 still have character 6's
    // 200 HP, which the check below expects unchanged.
    stChara* c = put(2, kLinker);
    dbPutU16(c, kId, static_cast<uint16_t>(k.id));
    dbPutU32(c, kLink, k.link);
    const stChara before = *c;
    EXPECT_EQ(dbCharaLinkTransform(c), k.transforms) << k.id << " link " << k.link;
    if (!k.transforms) {
      EXPECT_EQ(std::memcmp(before.raw, c->raw, sizeof(stChara)), 0) << k.id << " link " << k.link;
    } else {
      // Character 1 and link value 1 borrow nothing.
      EXPECT_EQ(base(c, 0), 200);
      // These forms can also be restored without a backup.
      EXPECT_TRUE(dbCharaLinkRestore(c, nullptr));
    }
  }
}

// Drops ------------------------------------------------------------------------------------------------

TEST_F(Growth, WithPlanEighteenEveryDropWithARateIsCertainButAZeroChanceStillDropsNothing) {
  gFakes.plansDone.insert(18);
  // A roll of 99 would lose against the chance of 50 and the rates of 30 and 80, so the drops
  // below come from the plan.
  qvtest::FakeRandom random({99});
  stChara m = monsterCopy();
  DbSpoil spoils[4] = {};
  uint32_t ids[3] = {};
  int32_t n = -1;
  // The return value is the number of spoils entries in use, and n is the number of items dropped
  // by this call.
  EXPECT_EQ(dbCharaRollDrops(&m, 1.0f, spoils, 4, ids, &n), 2);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ids[0], 500u);
  EXPECT_EQ(ids[1], 502u) << "the zero-rate drop never comes";
  EXPECT_EQ(spoils[1].itemId, 502u);
  EXPECT_EQ(spoils[1].count, 1u);

  // The plan does not override a chance of 0. The spoils keep their two entries, while n goes back
  // to 0.
  dbPutU32(&m, kDropChance, 0);
  EXPECT_EQ(dbCharaRollDrops(&m, 1.0f, spoils, 4, ids, &n), 2);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(spoils[0].count, 1u);
}

TEST_F(Growth, DropsRollAgainstTheRateFactorAndCountIntoTheSpoils) {
  stChara m = monsterCopy();
  // First roll 49 < 50 x 1; drop 0: 30 > 29; drop 2: 80 > 80 fails.
  qvtest::FakeRandom random({49, 29, 80});
  // Both items are already listed, so no new entry is needed. Item 500 stands at 99, where its
  // count stops.
  DbSpoil spoils[3] = {{502, 3}, {500, 99}, {0, 0}};
  uint32_t ids[3] = {};
  int32_t n = 0;
  const uint64_t defeats = dbGetStat(DbStat::DefeatTotal);
  EXPECT_EQ(dbCharaRollDrops(&m, 1.0f, spoils, 3, ids, &n), 2);
  ASSERT_EQ(n, 1);
  EXPECT_EQ(ids[0], 500u) << "reported although its count is full";
  EXPECT_EQ(spoils[1].count, 99u);
  EXPECT_EQ(spoils[0].count, 3u);
  EXPECT_EQ(dbGetStat(DbStat::DefeatTotal), defeats + 1);
  const uint8_t* entry = dbSearchMonsterEntry(kMonster);
  ASSERT_NE(entry, nullptr);
  // Bits 2 to 4 of the flags mark drops 0 to 2 as seen. Item 502 failed its roll, so bit 4 stays
  // clear.
  EXPECT_EQ(dbU16(entry, 2) & 0x1cu, 0x4u) << "drop 0 seen";

  // A factor of 0 (and anything not a number) drops nothing; one above 100 is held at 100.
  random.script({0});
  EXPECT_EQ(dbCharaRollDrops(&m, 0.0f, spoils, 3, ids, &n), 2);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(dbCharaRollDrops(&m, std::nanf(""), spoils, 3, ids, &n), 2);
  EXPECT_EQ(n, 0);
  // At factor 1 a roll of 99 would lose against 50, 30 and 80. Both items drop because the factor
  // raises the rates as well as the chance. Item 502 goes from 3 to 4, and 500 stays at 99.
  random.script({99, 99, 99});
  EXPECT_EQ(dbCharaRollDrops(&m, 1e9f, spoils, 3, ids, &n), 2);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(spoils[0].count, 4u);
}

TEST_F(Growth, NewDropsTakeFreeEntriesOnlyWhileCapacityLasts) {
  gFakes.plansDone.insert(18);
  qvtest::FakeRandom random({0});
  stChara m = monsterCopy();
  DbSpoil spoils[3] = {{7, 1}, {0, 0}, {9, 9}};  // entry 2 lies past the capacity given
  uint32_t ids[3] = {};
  int32_t n = 0;
  // Item 500 takes the free entry 1. Item 502 finds none within the capacity of 2 and is not
  // reported either, and the entry behind it must stay untouched.
  EXPECT_EQ(dbCharaRollDrops(&m, 1.0f, spoils, 2, ids, &n), 2);
  EXPECT_EQ(n, 1) << "the list filled after the first drop";
  EXPECT_EQ(spoils[1].itemId, 500u);
  EXPECT_EQ(spoils[2].itemId, 9u);
  EXPECT_EQ(spoils[2].count, 9u);
  // Without a spoils list nothing is rolled into it and 0 comes back. The id list and its counter
  // may be null as well.
  EXPECT_EQ(dbCharaRollDrops(&m, 1.0f, nullptr, 8, nullptr, nullptr), 0);
}

TEST_F(Growth, TheBonusDropPicksAmongTheDroppableItems) {
  stChara m = monsterCopy();
  qvtest::FakeRandom random({1});  // second of the two candidates 500 and 502
  DbSpoil spoils[3] = {{500, 2}, {0, 0}, {0, 0}};
  uint32_t ids[4] = {11, 0, 0, 0};
  // Here n is read as well as written: the bonus id is appended after the ids already reported,
  // whereas dbCharaRollDrops starts its list anew.
  int32_t n = 1;
  EXPECT_EQ(dbCharaPickBonusDrop(&m, spoils, 3, ids, &n), 2);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ids[1], 502u);
  EXPECT_EQ(spoils[1].itemId, 502u);
  EXPECT_EQ(spoils[1].count, 1u);
  random.script({2});  // 2 % 2: the first, already listed
  EXPECT_EQ(dbCharaPickBonusDrop(&m, spoils, 3, ids, &n), 2);
  EXPECT_EQ(spoils[0].count, 3u);
  EXPECT_EQ(ids[2], 500u);

  // A full list, or a monster with nothing droppable, gives nothing.
  DbSpoil full[2] = {{1, 1}, {2, 1}};
  EXPECT_EQ(dbCharaPickBonusDrop(&m, full, 2, ids, &n), 2);
  EXPECT_EQ(n, 3);
  // With every rate at 0 there are no candidates to pick from, so the spoils and n stay as they
  // were.
  for (int32_t i = 0; i < 3; ++i) dbPutU32(&m, kDropRate + 4u * i, 0);
  EXPECT_EQ(dbCharaPickBonusDrop(&m, spoils, 3, ids, &n), 2);
  EXPECT_EQ(n, 3);
}

}  // namespace
