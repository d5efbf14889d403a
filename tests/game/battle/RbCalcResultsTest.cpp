/*
 * Checks what follows once a hit is calculated: hit points, status slots, reinforcements, escape
 * and rewards. Some tests take a single result from rbCalcTarget, or fill one in by hand, and hand
 * it to rbCalcApply, which is the step that changes the unit's record. The endure test goes
 * through a whole action instead, from begin to end, and reads the hit points afterwards. The
 * calculation block made by the kit holds the queue of reinforcements and the reward totals, so
 * these build up across calls within one test.
 */
#include <gtest/gtest.h>

#include "BattleTestKit.h"
#include "database/state/DbChara.h"
#include "FakeRandom.h"
#include "database/state/DbActionResult.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/RpgBattleQueries.h"
#include "game/rpg/BattleParam.h"

namespace {

using qvtest::BattleKit;
using qvtest::FakeRandom;
using qvtest::makeSkill;
using qvtest::SkillSpec;

class Results : public BattleKit {
 protected:
  // Monster 31 is the partner that the reinforcement test's caller names. It has to be drafted
  // here because the kit binds the tables right after this call.
  void draftRecords() override { db->monster(31, 40); }
};

TEST_F(Results, EndureKeepsOneHpOnceAndTheSecondFallIsFinal) {
  RpgUnit* member = hero();
  // A second hero keeps the member from being the last of its side.
  hero();
  setAbility(member, 62, 1);
  RpgUnit* brute = slime();
  setParam(brute, kParamAttack, 1000);
  const stSkill attack = makeSkill({});
  FakeRandom random({0});
  // An attack of 1000 far exceeds the 100 hit points. The first fall is stopped at 1 and marks the
  // unit's endure word; the mark outlasts the action, so the second fall goes to 0.
  for (int32_t round = 0; round < 2; ++round) {
    rbCalcBeginAction(brute, &attack);
    rbCalcAddTargetFacing(member, kRpgFacingFront);
    rbCalcEndAction();
    EXPECT_EQ(dbCharaGetHp(rec(member)), round == 0 ? 1 : 0) << "round " << round;
    EXPECT_EQ(member->moduleWords[kRbEndureWord], kRbEndureUsed);
  }
}

TEST_F(Results, RevivalSetsTheRevivedFlagAndSpecialNineDoublesTheMaximum) {
  RpgUnit* healer = hero();
  RpgUnit* fallen = add({true, true, 0, 100});
  SkillSpec revive;
  revive.type = 5;
  revive.kind = 5;
  stSkill reviveSkill = makeSkill(revive);
  // The top bit makes the value a percentage: 50 percent of a maximum of 100 restores 50.
  dbPutU16(&reviveSkill, 50, 0x8000 | 50);  // half the maximum
  RbCalcResult r;
  ASSERT_TRUE(rbCalcTarget(healer, fallen, 0, &reviveSkill, 0, &r, false));
  EXPECT_NE(r.flags & kRbRevived, 0u);
  EXPECT_EQ(r.amounts[0], 50);

  RpgUnit* member = add({true, true, 40, 100});
  SkillSpec special;
  special.kind = 6;
  special.id = 7010;  // special number 9
  const stSkill doubling = makeSkill(special);
  ASSERT_TRUE(rbCalcTarget(healer, member, 0, &doubling, 0, &r, false));
  EXPECT_EQ(r.special, 9);
  // The result only names the special; applying it doubles the maximum from 100 to 200 and also
  // fills the hit points from 40 to 200.
  ASSERT_TRUE(rbCalcApply(member, &r));
  EXPECT_TRUE(dbCharaIsDoubleHp(rec(member)));
  EXPECT_EQ(dbCharaGetMaxHp(rec(member)), 200);
  EXPECT_EQ(dbCharaGetHp(rec(member)), 200);
}

TEST_F(Results, ReinforcementsStopAfterFiveWavesAndSixAWave) {
  RpgUnit* caller = slime();
  dbPutU16(rec(caller), dbchara::kPartner, 31);
  for (int32_t wave = 0; wave < kRbReinforcementWaves; ++wave) {
    for (int32_t i = 0; i < kRbReinforcementMax; ++i) EXPECT_TRUE(rbCalcQueueReinforcement(caller));
    EXPECT_FALSE(rbCalcQueueReinforcement(caller));
    EXPECT_EQ(rbCalcGetReinforcementId(0), 31);
    rbCalcNextWave();
    EXPECT_EQ(rbCalcGetReinforcementCount(), 0);
  }
  // The queue is empty again, but the five waves are used up, so even the first request of a sixth
  // is refused.
  EXPECT_FALSE(rbCalcQueueReinforcement(caller));
  EXPECT_FALSE(rbCalcQueueReinforcement(hero()));
}

TEST_F(Results, TheEscapeChanceStaysWithinFourAndNinetyFive) {
  RpgUnit* runner = hero();
  RpgUnit* chaser = slime();
  struct Case {
    int32_t speed, chaserSpeed, ability52, chance;
  };
  // The chance is the speed difference plus ability 52, held between 4 and 95: 60 - 10 + 30 = 80,
  // while 300 - 0 + 50 = 350 becomes 95 and 0 - 300 becomes 4.
  const Case cases[] = {{10, 10, 0, 4}, {60, 10, 0, 50}, {60, 10, 30, 80}, {300, 0, 50, 95}, {0, 300, 0, 4}};
  for (const Case& c : cases) {
    setParam(runner, kParamSpeed, c.speed);
    setParam(chaser, kParamSpeed, c.chaserSpeed);
    setAbility(runner, 52, c.ability52);
    EXPECT_EQ(rbCalcEscapeChance(runner), c.chance) << "speed " << c.speed << " ability 52 " << c.ability52;
  }
  setParam(runner, kParamSpeed, 300);
  setParam(chaser, kParamSpeed, 0);
  setAbility(runner, 52, 50);
  // At a chance of 95 a roll of 94 escapes and a roll of 95 does not. Ability 68 below goes past
  // the upper limit to 100.
  FakeRandom random({94, 95});
  EXPECT_TRUE(rbCalcTryEscape(runner));
  EXPECT_FALSE(rbCalcTryEscape(runner));
  setAbility(runner, 68, 1);
  EXPECT_EQ(rbCalcEscapeChance(runner), 100);
}

TEST_F(Results, ADefeatedMonsterPaysItsRewardsWithTheKillersBonus) {
  RpgUnit* a = slime();
  RpgUnit* b = slime();
  for (RpgUnit* u : {a, b}) {
    dbPutU32(rec(u), dbchara::kReward1, 7);
    dbPutU32(rec(u), dbchara::kReward3, 30);
    dbCharaSetHp(rec(u), 0);
  }
  RpgUnit* killer = hero();
  setAbility(killer, 39, 50);
  // The first defeat names no killer and pays 30 money. The second is credited to the hero, whose
  // ability 39 of 50 adds half: 45. Experience gets no such bonus and is 7 + 7.
  ASSERT_TRUE(rbCalcTallyDefeat(a, nullptr));
  ASSERT_TRUE(rbCalcTallyDefeat(b, rec(killer)));
  const RbBattleRewards* r = rbCalcGetRewards(killer);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->experience, 14u);
  EXPECT_EQ(r->money, 30u + 45u);
  EXPECT_EQ(r->grade, 1);
}

TEST_F(Results, StatusWordsSetOrClearTheTargetsSlots) {
  RpgUnit* u = hero();
  setStatus(u, 3, 5, 2);
  RbCalcResult r{};
  // The low byte of a status word is a signed count: 0xEC is 236 - 256 = -20. A count of 0 is
  // stored as -1.
  r.status[0] = kRbStatusInflict;          // indefinite
  r.status[6] = kRbStatusInflict | 0xEC;   // -20
  r.status[3] = kRbStatusCure;
  ASSERT_TRUE(rbCalcApply(u, &r));
  DbStatusPair pair;
  dbCharaGetStatus(rec(u), 0, &pair);
  EXPECT_EQ(pair.count, -1);
  dbCharaGetStatus(rec(u), 6, &pair);
  EXPECT_EQ(pair.count, -20);
  EXPECT_FALSE(dbCharaHasStatus(rec(u), 3));
  // A missed result is still accepted by rbCalcApply, but its status words are passed over, so
  // slot 3 stays cured.
  r.flags = kRbMiss;
  r.status[3] = kRbStatusInflict | 4;
  ASSERT_TRUE(rbCalcApply(u, &r));
  EXPECT_FALSE(dbCharaHasStatus(rec(u), 3));
}

}  // namespace
