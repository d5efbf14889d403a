/*
 * Checks the questions battle code asks about units and skills: facing, combo partners, gauge
 * share, last survivor, SP cost and the effect of an item. The first three tests call plain
 * functions on numbers or a bare skill record. The rest place units through the shared kit and
 * change HP, SP or abilities between calls, so the same question gets a different answer as the
 * battle state changes.
 */
#include <gtest/gtest.h>

#include "BattleTestKit.h"
#include "database/state/DbActionResult.h"
#include "database/state/DbInventory.h"
#include "game/battle/RpgBattleQueries.h"

namespace {

using qvtest::BattleKit;
using qvtest::makeSkill;

class Queries : public BattleKit {};

// Equal yaws mean the attacker looks the same way as the target and so stands behind it. The
// difference is wrapped to a full turn first: 0.1 against 2 pi - 0.1 is only 0.2 apart, and 5 pi
// counts as pi. A quarter of pi already counts as the side.
TEST(BattleFacing, YawsGiveFrontSideOrBack) {
  constexpr float kPi = 3.14159265f;
  struct Case {
    float attacker, target;
    int32_t relation;
  };
  const Case cases[] = {
      {0.0f, 0.0f, kRpgFacingBack},         {kPi, 0.0f, kRpgFacingFront},       {kPi / 2, 0.0f, kRpgFacingSide},
      {kPi / 4, 0.0f, kRpgFacingSide},      {0.0f, kPi / 2, kRpgFacingSide},   {0.1f, 2 * kPi - 0.1f, kRpgFacingBack},
      {5.0f * kPi, 0.0f, kRpgFacingFront},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rpgFacingFromYaws(c.attacker, c.target), c.relation) << c.attacker << " against " << c.target;
  }
}

TEST(BattlePartnerIds, OneRecordHoldsBothLayouts) {
  stSkill skill{};
  // Writes 11 to 18 into consecutive 16-bit fields. With true, every second field is read, giving
  // four ids; with false, all eight are.
  for (uint32_t i = 0; i < 8; ++i) dbPutU16(&skill, 244 + 2 * i, static_cast<uint16_t>(11 + i));
  int32_t ids[kRpgComboIdSlots] = {};
  ASSERT_EQ(rpgSkillComboIds(&skill, true, ids), 4);
  EXPECT_EQ(ids[0], 11);
  EXPECT_EQ(ids[1], 13);
  EXPECT_EQ(ids[2], 15);
  EXPECT_EQ(ids[3], 17);
  ASSERT_EQ(rpgSkillComboIds(&skill, false, ids), 8);
  for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(ids[i], 11 + i);
}

// One point of 5000 is 0.02 percent and shows as 1; 50 is exactly 1, and 51 is 1.02, shown as 2. A
// maximum of 0 gives 0 instead of dividing.
TEST(BattleGauge, TheGaugeFieldIsTheShareRoundedUp) {
  EXPECT_EQ(rpgGaugePercent(0, 5000), 0);
  EXPECT_EQ(rpgGaugePercent(1, 5000), 1);
  EXPECT_EQ(rpgGaugePercent(50, 5000), 1);
  EXPECT_EQ(rpgGaugePercent(51, 5000), 2);
  EXPECT_EQ(rpgGaugePercent(500, 5000), 10);
  EXPECT_EQ(rpgGaugePercent(5, 0), 0);
}

TEST_F(Queries, EnemyPartnersAreFoundOnceEachAndAllMustLive) {
  stSkill skill = makeSkill({4, 0});
  // The same id is listed twice, so two separate units with id 30 are needed; one unit cannot fill
  // both places.
  dbPutU16(&skill, 244, 30);
  dbPutU16(&skill, 246, 30);
  RpgUnit* user = add({false, false, 50, 50, 10, 0, 40});
  RpgUnit* first = add({false, false, 50, 50, 10, 0, 30});
  RpgUnit* found[4] = {};
  EXPECT_EQ(rpgCoreFindSkillTargets(user, &skill, found, 4), 0);  // two listed, one present
  RpgUnit* second = add({false, false, 50, 50, 10, 0, 30});
  EXPECT_EQ(rpgCoreFindSkillTargets(user, &skill, found, 4), 2);
  EXPECT_EQ(found[0], first);
  EXPECT_EQ(found[1], second);
  // One dead partner empties the whole result, although the first still lives.
  dbCharaSetHp(rec(second), 0);
  EXPECT_EQ(rpgCoreFindSkillTargets(user, &skill, found, 4), 0);
  RpgComboStrength strength;
  EXPECT_EQ(rpgCoreGetComboStrength(rec(user), &skill, &strength), 1);
}

TEST_F(Queries, ADeadPlayerPartnerGivesNoPartner) {
  stSkill skill = makeSkill({3, 9});
  dbPutU16(&skill, 244, 60);
  RpgUnit* user = add({true, true, 100, 100, 10, 0, 50});
  RpgUnit* partner = add({true, true, 0, 100, 10, 0, 60});
  RpgUnit* found[4] = {};
  EXPECT_EQ(rpgCoreFindSkillTargets(user, &skill, found, 4), 0);
  dbCharaSetHp(rec(partner), 10);
  EXPECT_EQ(rpgCoreFindSkillTargets(user, &skill, found, 4), 1);
}

TEST_F(Queries, TheLastOfASideAndTheOpponentsAbilities) {
  RpgUnit* a = hero();
  RpgUnit* b = hero();
  RpgUnit* enemy = slime();
  EXPECT_FALSE(rpgCoreIsLastOfSide(rec(a)));
  dbCharaSetHp(rec(b), 0);
  EXPECT_TRUE(rpgCoreIsLastOfSide(rec(a)));
  // The enemy is alone on its side, so it counts as the last from the start.
  EXPECT_TRUE(rpgCoreIsLastOfSide(rec(enemy)));
  EXPECT_FALSE(rpgUnitOpponentHasAbility56(a));
  setAbility(enemy, 56, 1);
  EXPECT_TRUE(rpgUnitOpponentHasAbility56(a));
  EXPECT_FALSE(rpgUnitOpponentHasAbility56(enemy));  // asked only for party units
}

TEST_F(Queries, SpExactlyCoveringCostAndSurchargeIsEnough) {
  RpgUnit* u = hero();
  setParam(u, kParamMaxSp, 100);
  setAbility(u, 30, 50);
  const stSkill skill = makeSkill({0, 0, 0, 0, 0, 1, 100, 0, 0, 20});
  // Cost and surcharge together come to 30 SP: exactly 30 is enough, 29 is not.
  dbCharaSetSp(rec(u), 30);
  EXPECT_TRUE(rpgUnitCanAffordSkill(u, rec(u), &skill));
  dbCharaSetSp(rec(u), 29);
  EXPECT_FALSE(rpgUnitCanAffordSkill(u, rec(u), &skill));
}

TEST_F(Queries, AGaugeEffectAtAFullGaugeGainsNothing) {
  RpgUnit* u = hero();
  const RpgEffectObject gauge{0, 4};
  RbCalcResult r;
  ASSERT_TRUE(rpgUnitApplyEffect(u, &gauge, &r));
  // The effect adds 500 of 5000, which the result reports as a change of 10 percent.
  EXPECT_EQ(dbGetFeverGauge(), 500);
  EXPECT_EQ(rbGaugeChange(&r), 10);
  // 500 + 5000 would overshoot; the gauge stops at 5000, leaving the next effect no room.
  dbAddFeverGauge(5000);
  ASSERT_TRUE(rpgUnitApplyEffect(u, &gauge, &r));
  EXPECT_EQ(dbGetFeverGauge(), 5000);
  EXPECT_EQ(rbGaugeChange(&r), 0);
  const RpgEffectObject heal{0, 0};
  dbCharaSetHp(rec(u), 95);
  ASSERT_TRUE(rpgUnitApplyEffect(u, &heal, &r));
  // The result records the HP actually gained, not the effect's nominal amount.
  EXPECT_EQ(r.amounts[0], 5);  // 15 would pass the maximum
  EXPECT_EQ(dbCharaGetHp(rec(u)), 100);
}

}  // namespace
