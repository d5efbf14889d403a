/*
 * Checks the hit calculation: the hit roll, the random damage factor, the multipliers and caps,
 * and the running of an action over several passes and targets. Single hits go straight through
 * rbCalcTarget. Whole actions are opened with rbCalcBeginAction, given their targets, run pass by
 * pass or in one go, and closed with rbCalcEndAction; the combo carries on from one action to the
 * next. A scripted random source fixes the draws, which a landing hit takes in the order hit roll,
 * damage factor, critical roll. The last part runs the same calculation on skills from the sample
 * database.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "BattleTestKit.h"
#include "DbTableWriter.h"
#include "FakeRandom.h"
#include "SampleDatabase.h"
#include "database/core/DbTableSet.h"
#include "database/state/DbActionResult.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/RpgBattleQueries.h"

namespace {

using qvtest::BattleKit;
using qvtest::FakeRandom;
using qvtest::makeSkill;

// A hero (attack 100, with an ally so that it is not the last of its side) against a slime with no
// defence: a plain hit of factor 0.9 is 450.
class Calc : public BattleKit {
 protected:
  void SetUp() override {
    BattleKit::SetUp();
    attacker = hero();
    hero();
    setParam(attacker, kParamAttack, 100);
    target = slime();
    setParam(target, kParamSpeed, 10);
  }
  // One target, one pass; returns its result.
  RbCalcResult hit(const stSkill& skill, int32_t facing = kRpgFacingFront) {
    // This works outside an action, so no combo builds up and the same slime can be hit repeatedly
    // with unchanged numbers. The result is returned without being applied.
    RbCalcResult r;
    EXPECT_TRUE(rbCalcTarget(attacker, target, facing, &skill, 0, &r, false));
    return r;
  }
  RpgUnit* attacker = nullptr;
  RpgUnit* target = nullptr;
  const stSkill attack = makeSkill({});
};

TEST_F(Calc, TheHitRollMissesOnlyAboveTheChance) {
  struct Case {
    int32_t accuracy;
    int32_t speedStatus;
    uint32_t roll;
    bool hits;
  };
  // The target's speed is 10, so a speed status of -100 takes it down to 0.
  const Case cases[] = {
      {0, 0, 0, true},       // chance 0 still hits on a roll of 0
      {0, 0, 1, false},
      {0, -100, 99, true},   // speed lowered to 0 and no accuracy: nothing to divide by, every roll hits
      {400, 0, 99, true},    // chance above 100 is 100
  };
  for (const Case& c : cases) {
    setParam(attacker, kParamAccuracy2, c.accuracy);
    setStatus(target, 9, c.speedStatus);
    // A miss uses only the first draw. The closing 99 keeps a landing hit from being critical as
    // long as the chance is low.
    FakeRandom random({c.roll, 0, 99});
    const RbCalcResult r = hit(attack);
    EXPECT_EQ((r.flags & kRbMiss) == 0, c.hits) << "accuracy " << c.accuracy << " roll " << c.roll;
  }
}

TEST_F(Calc, TheDamageFactorLiesBetweenNinetyAndNinetyTwoPercent) {
  EXPECT_FLOAT_EQ(rbCalcRandomFactor(0), 0.9f);
  EXPECT_FLOAT_EQ(rbCalcRandomFactor(1999), 0.91999f);
  EXPECT_FLOAT_EQ(rbCalcRandomFactor(2000), 0.9f);
  // The roll is taken modulo 2000 as an unsigned number: 4294967295 leaves 1295. Each unit adds
  // 0.00001 to 0.9.
  EXPECT_FLOAT_EQ(rbCalcRandomFactor(0xFFFFFFFFu), 0.9f + 1295 * 0.00001f);
  FakeRandom random({0, 1999, 99});
  // The damage before the factor is 500, and 500 * 0.91999 = 459.995 is cut to 459, not rounded.
  EXPECT_EQ(hit(attack).amounts[0], -459);
  random.script({0, 0, 99});
  EXPECT_EQ(hit(attack).amounts[0], -450);
}

TEST_F(Calc, FacingCriticalsAndGuardMultiplyInTurn) {
  struct Case {
    int32_t facing;
    bool critical;
    bool guard;
    int32_t damage;
  };
  // Starting from 450, the side gives x 1.2 = 540 and the back x 1.4 = 630. A critical multiplies
  // that by 1.5 to 945, and guarding halves it: 450 to 225, 630 to 315.
  const Case cases[] = {
      {kRpgFacingFront, false, false, 450}, {kRpgFacingSide, false, false, 540}, {kRpgFacingBack, false, false, 630},
      {kRpgFacingBack, true, false, 945},   {kRpgFacingFront, false, true, 225}, {kRpgFacingBack, false, true, 315},
  };
  for (const Case& c : cases) {
    // Accuracy 400 makes the critical chance 100; without it the chance is 0.
    setParam(attacker, kParamAccuracy2, c.critical ? 400 : 0);
    dbCharaSetDefending(rec(target), c.guard);
    // The critical roll is 0 throughout. Unlike the hit roll, a critical chance of 0 fails even on
    // a roll of 0.
    FakeRandom random({0, 0, 0});
    const RbCalcResult r = hit(attack, c.facing);
    EXPECT_EQ(-r.amounts[0], c.damage) << "facing " << c.facing << " critical " << c.critical << " guard " << c.guard;
    EXPECT_EQ((r.flags & kRbCritical) != 0, c.critical);
  }
}

TEST_F(Calc, OneHitStopsAt9999UnlessAbility33) {
  setParam(attacker, kParamAttack, 9999);
  FakeRandom random({0, 0, 99});
  EXPECT_EQ(hit(attack).amounts[0], -9999);
  setAbility(attacker, 33, 1);
  // Without the cap, 9999 * 5 * 0.9 = 44995.5 is cut to 44995.
  EXPECT_EQ(hit(attack).amounts[0], -44995);
}

TEST_F(Calc, AlternativeHitsRunOnlyAgainstAnEnemyBoss) {
  // Two hits of power 100, then one alternative hit of power 300.
  const stSkill skill = makeSkill({0, 0, 0, 0, 0, 2, 100, 1, 300});
  RpgUnit* boss = slime();
  dbPutU16(rec(boss), dbchara::kBossRank, 1);
  RpgUnit* bossAlly = add({true, true, 100, 100});
  dbPutU16(rec(bossAlly), dbchara::kBossRank, 1);
  struct Case {
    RpgUnit* target;
    int32_t passes;
  };
  // Boss rank alone is not enough: the party member with the same rank still gets 2 passes, and
  // only the enemy boss gets 2 + 1 = 3.
  const Case cases[] = {{target, 2}, {bossAlly, 2}, {boss, 3}};
  FakeRandom random({0});
  for (const Case& c : cases) {
    rbCalcBeginAction(attacker, &skill);
    rbCalcAddTarget(c.target);
    int32_t passes = 0;
    while (rbCalcHitRound()) ++passes;
    EXPECT_EQ(passes, c.passes);
    EXPECT_EQ(rbCalcUsesAltHits(), c.passes == 3);
    rbCalcEndAction();
  }
}

TEST_F(Calc, TheComboRunsOnWhileOneSideActsAndRestartsWithTheOther) {
  FakeRandom random({0});
  RpgUnit* ally = hero();
  setParam(ally, kParamAttack, 100);
  const int32_t expected[][2] = {{1, 450}, {2, 452}};
  RpgUnit* actors[] = {attacker, ally};
  for (int32_t i = 0; i < 2; ++i) {
    rbCalcBeginAction(actors[i], &attack);
    rbCalcAddTargetFacing(target, kRpgFacingFront);
    // The first actor's 450 damage far exceeds the slime's 50 hit points, so they are restored to
    // give the second actor a living target.
    dbCharaSetHp(rec(target), 50);
    rbCalcRunAction();
    // The second actor's hit has one before it: 450 * 1.005 = 452.25, cut to 452.
    EXPECT_EQ(-rbCalcGetResult(0)->amounts[0], expected[i][1]);  // x (1 + 0.005 per earlier hit)
    rbCalcEndAction();
    EXPECT_EQ(rbCalcGetCombo(), expected[i][0]);
  }
  // The slime is on the other side, so beginning its action is enough to clear the combo and the
  // chain damage, before anything is hit.
  rbCalcBeginAction(target, &attack);
  EXPECT_EQ(rbCalcGetCombo(), 0);
  EXPECT_EQ(rbCalcGetChainDamage(), 0);
}

TEST_F(Calc, AMissLandsNoHitForTheCombo) {
  FakeRandom random({1});  // chance 0: every roll of 1 misses
  rbCalcBeginAction(attacker, &attack);
  rbCalcAddTargetFacing(target, kRpgFacingFront);
  ASSERT_TRUE(rbCalcHitRound());
  EXPECT_NE(rbCalcGetResult(0)->flags & kRbMiss, 0u);
  EXPECT_EQ(rbCalcTakeRoundHits(), 0);
  EXPECT_EQ(rbCalcGetCombo(), 0);
  // The miss has used up the skill's single pass.
  EXPECT_FALSE(rbCalcHitRound());
}

TEST_F(Calc, APassThatDealsNothingDoesNotCountTheEarlierPassesAgain) {
  // The power of 300 is shared among the three hits, so each one does the 450 of a plain attack.
  const stSkill triple = makeSkill({0, 0, 0, 0, 0, 3, 300});
  // With 5000 hit points the target outlives the three passes.
  setParam(target, kParamMaxHp, 5000);
  dbCharaSetHp(rec(target), 5000);
  FakeRandom random({0, 0, 99, 1, 0, 0, 99});  // hit, miss, hit
  rbCalcBeginAction(attacker, &triple);
  rbCalcAddTargetFacing(target, kRpgFacingFront);
  rbCalcRunAction();
  // 450 from the first pass and 450 * 1.005, cut to 452, from the third make 902. Counting the
  // first pass again during the miss would give 1352.
  EXPECT_EQ(rbCalcGetChainDamage(), 902);  // the second hit lands with a combo of 1
  EXPECT_EQ(rbCalcGetActionDamage(), 902);
  EXPECT_EQ(rbCalcGetResult(0)->amounts[0], -902);
}

TEST_F(Calc, ACombinationSkillWithoutPartnersDealsNothing) {
  // Group 3 type 9 names partner 77, who is not in the party; the hit count of 0 must not divide.
  stSkill skill = makeSkill({3, 9, 0, 0, 0, 0, 100});
  dbPutU16(&skill, 244, 77);
  FakeRandom random({0, 0, 99});
  const RbCalcResult r = hit(skill);
  // The hit roll of 0 lands, so the result still carries the damage flag, with an amount of 0.
  EXPECT_NE(r.flags & kRbDamage, 0u);
  EXPECT_EQ(r.amounts[0], 0);
}

TEST_F(Calc, TheCoreMakesAndFreesTheBlockWithTheBattle) {
  // The kit's SetUp has already made a block, and a second one is refused, so it is freed before
  // the hook is tried. The test ends with no block, which the kit's TearDown then meets when it
  // calls rbCalcDestroy again.
  rbCalcDestroy();
  const RpgCoreHooks& hooks = rpgCoreGetHooks();
  ASSERT_NE(hooks.rbCalcCreate, nullptr);
  hooks.rbCalcCreate();
  EXPECT_NE(rbCalcGetWork(), nullptr);
  EXPECT_FALSE(rbCalcCreate());  // one block a battle
  hooks.rbCalcDestroy();
  EXPECT_EQ(rbCalcGetWork(), nullptr);
}

TEST_F(Calc, TheFifteenthTargetIsRefused) {
  rbCalcBeginAction(attacker, &attack);
  // The same unit may be added repeatedly, and each time takes a place of its own. The places run
  // from 0 to 13, so index 14 and index -1 both give null.
  for (int32_t i = 0; i < kRbCalcTargetMax; ++i) EXPECT_TRUE(rbCalcAddTargetFacing(target, 0));
  EXPECT_FALSE(rbCalcAddTargetFacing(target, 0));
  EXPECT_EQ(rbCalcGetResult(kRbCalcTargetMax), nullptr);
  EXPECT_EQ(rbCalcGetTarget(-1), nullptr);
}

// The sample database's status skills, as its skill table holds them, do what their names say: every
// draw at 0 lets each chance land, so the result shows exactly the statuses the skill applies.
class SampleStatusSkills : public Calc {
 protected:
  void SetUp() override {
    Calc::SetUp();
    for (auto& [path, bytes] : qvtools::sampleDatabaseFiles()) {
      if (path != "database/" + qvtools::dbTablePartName(kDbSkill, 0)) continue;
      // The table set hands out raw record pointers, and the list of files is gone after the loop,
      // so the bytes are moved into a member first.
      file_ = std::move(bytes);
      ASSERT_TRUE(set_.addTablePart(kDbSkill, 0, file_.data(), file_.size()));
    }
    set_.finish();
  }
  // Copies the record with this id out of set_, which is separate from the tables the kit bound.
  // An id that is not found leaves the copy zeroed and fails the check below.
  stSkill skill(int32_t id) const {
    stSkill s{};
    for (const uint8_t* r : set_.tables[kDbSkill].records)
      if (dbU16(r, 0) == id) std::memcpy(s.raw, r, sizeof(s.raw));
    EXPECT_EQ(dbU16(&s, 0), id) << "skill " << id << " in the sample";
    return s;
  }
  std::vector<uint8_t> file_;
  DbTableSet set_;
};

TEST_F(SampleStatusSkills, EachInflictsItsOwnAilmentAndNothingElse) {
  struct Case {
    int32_t id;
    const char* name;
    int32_t slot;
  };
  const Case cases[] = {{15, "Venom Edge poisons", 0}, {16, "Lull", 4}, {21, "Venom Bump poisons", 0}};
  // Results are not applied to the slime, so one skill's status does not carry over into the next
  // case.
  for (const Case& c : cases) {
    FakeRandom random({0});
    const stSkill s = skill(c.id);
    const RbCalcResult r = hit(s);
    for (int32_t k = 0; k < 22; ++k) {
      EXPECT_EQ((r.status[k] & kRbStatusInflict) != 0, k == c.slot) << c.name << ", slot " << k;
      if (k == c.slot) {
        // The low byte is read as signed, so -1 is the byte 0xFF.
        EXPECT_EQ(static_cast<int8_t>(r.status[k] & 0xFFu), -1) << c.name << ": harmful";
      }
    }
  }
}

}  // namespace
