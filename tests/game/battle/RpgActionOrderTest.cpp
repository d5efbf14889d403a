/*
 * Checks how a battle decides who acts next, using wait counters that count down to zero. A turn
 * runs up an action cost, turn end turns that cost into the unit's next counter, and choosing the
 * next actor lowers the counters until somebody is ready. The tests build units through the shared
 * kit, set counters, speeds and abilities by hand, then compare the chosen actor, the order
 * preview and the counters left behind. Fever, forced turns, dead units and status effects at turn
 * start are covered as exceptions to that cycle.
 */
#include <gtest/gtest.h>

#include <vector>

#include "BattleTestKit.h"
#include "database/state/DbActionResult.h"
#include "database/state/DbInventory.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/hud/BattleHud.h"

namespace {

using qvtest::BattleKit;

class ActionOrder : public BattleKit {};

// Cost above 750 counts double: 900 becomes 750 + 2 * 150 = 1050, or 1000 when capped. Ability 61
// is a percentage on top, so 500 with 20 gives 600.
TEST_F(ActionOrder, TurnEndTurnsTheCostIntoTheNextCounter) {
  struct Case {
    int32_t cost;
    bool cap;
    int32_t ability61;
    int32_t counter;
  };
  const Case cases[] = {
      {750, false, 0, 750},  {751, false, 0, 752}, {900, false, 0, 1050}, {900, true, 0, 1000},
      {500, false, 20, 600}, {500, false, -20, 400},
      // Ability 61 below -100 and costs past the ceiling are held within 0..2000, as added counters are.
      {500, false, -150, 0}, {1500, false, 0, 2000},
  };
  RpgUnit* u = hero();
  for (const Case& c : cases) {
    setAbility(u, 61, c.ability61);
    // Turn end clears the cost, so each case has to set it again on the shared unit.
    u->actionCost = c.cost;
    ASSERT_TRUE(rpgUnitBtlTurnEnd(u, nullptr, c.cap));
    EXPECT_EQ(u->waitCounter, c.counter) << "cost " << c.cost << " ability 61 " << c.ability61;
    EXPECT_EQ(u->actionCost, 0);
  }
  EXPECT_EQ(u->turnsTaken, 8u);
}

// In the formula below, i is the rank after sorting by speed, not the index in the array: the
// slime at index 1 has rank 0, the hero at index 0 rank 1.
TEST_F(ActionOrder, InitialCountersGoBySpeedAndEqualSpeedsByBattleListPlace) {
  RpgUnit* line[] = {hero(0, 10), slime(0, 30), hero(0, 10), slime(0, 10)};
  rpgWorldInitialWaitCounters(line, 4, 0);
  EXPECT_EQ(line[1]->waitCounter, 1);             // the fastest
  EXPECT_EQ(line[0]->waitCounter, 20 + 10 + 1);   // then equal speeds in list order: 20 i + (30 - 10) / 2 + 1
  EXPECT_EQ(line[2]->waitCounter, 40 + 10 + 1);
  EXPECT_EQ(line[3]->waitCounter, 60 + 10 + 1);
}

// The enemy plates look eleven units into the order, one further than the order window: with four
// heroes ahead of seven slimes, the seventh slime, eleventh in the order, still gets a plate.
TEST_F(ActionOrder, TheEnemyPlatesReadElevenUnitsOfTheOrder) {
  for (int32_t i = 0; i < 4; ++i) hero(i);
  std::vector<RpgUnit*> slimes;
  for (int32_t i = 0; i < 7; ++i) slimes.push_back(slime(10 + i));
  // A twelfth living unit, last in the order, so the count of eleven below comes from the
  // preview's limit and not from running out of units.
  hero(100);
  RpgUnit* window[kRpgActionOrderSlots] = {};
  ASSERT_TRUE(rpgCoreGetActionOrder(window));
  EXPECT_EQ(window[kRpgActionOrderSlots - 1], slimes[5]) << "the window stops at ten";
  RpgUnit* preview[kBiPlatePreview] = {};
  ASSERT_EQ(biEnemyReadPreview(preview), 11);
  EXPECT_EQ(preview[10], slimes[6]);
  BattleEnemyStatusWork plates{};
  EXPECT_EQ(biEnemyCollect(&plates, preview, 11), 7);
}

TEST_F(ActionOrder, NobodyReadyTakesTheSmallestCounterOffEveryLivingUnit) {
  RpgUnit* a = hero(300);
  RpgUnit* b = slime(120);
  RpgUnit* c = slime(120);
  // A dead unit with a revive counter: its wait counter stays at 500 while the revive counter
  // drops by the same 120 as the living units' counters, from 400 to 280.
  RpgUnit* dead = add({true, true, 0, 100, 10, 500});
  setAbility(dead, 63, 3);
  dead->reviveCounter = 400;
  EXPECT_EQ(rpgCoreNextActor(), b);  // the first in list order with the smallest key
  EXPECT_EQ(a->waitCounter, 180);
  EXPECT_EQ(b->waitCounter, 0);
  EXPECT_EQ(c->waitCounter, 0);
  EXPECT_EQ(dead->waitCounter, 500);
  EXPECT_EQ(dead->reviveCounter, 280);
}

TEST_F(ActionOrder, ReadyUnitsGoByKeyThenSpeedThenListPlace) {
  RpgUnit* slow = hero(0, 5);
  RpgUnit* fastA = slime(0, 20);
  RpgUnit* fastB = slime(0, 20);
  // The highest speed here, but a counter of 3 keeps it behind the units already at 0.
  hero(3, 99);
  EXPECT_EQ(rpgCoreNextActor(), fastA);
  RpgUnit* order[kRpgActionOrderSlots];
  ASSERT_TRUE(rpgCoreGetActionOrder(order));
  EXPECT_EQ(order[0], fastA);
  EXPECT_EQ(order[1], fastB);
  EXPECT_EQ(order[2], slow);
  // The array starts uninitialised, so the null must have been written by the call: slots past the
  // last unit are cleared.
  EXPECT_EQ(order[4], nullptr);
}

TEST_F(ActionOrder, ThePreviewShowsTenUnitsAndChangesNoCounter) {
  for (int32_t i = 0; i < 12; ++i) slime(100 + i);
  RpgUnit* order[kRpgActionOrderSlots];
  ASSERT_TRUE(rpgCoreGetActionOrder(order));
  for (int32_t i = 0; i < kRpgActionOrderSlots; ++i) EXPECT_EQ(order[i]->waitCounter, 100 + i);
  // A second call would start from lower counters if the first had advanced them.
  rpgCoreGetActionOrder(order);
  EXPECT_EQ(order[0]->waitCounter, 100);
}

TEST_F(ActionOrder, NobodyLivingGivesNoActorAndNoOrder) {
  // Its counter is 0, so only its 0 HP keeps it from being picked.
  add({true, true, 0, 100, 10, 0});
  RpgUnit* order[kRpgActionOrderSlots];
  EXPECT_EQ(rpgCoreNextActor(), nullptr);
  EXPECT_FALSE(rpgCoreGetActionOrder(order));
}

TEST_F(ActionOrder, InFeverThePartyIsRenumberedAndTheActorWaitsFour) {
  dbSetFeverActive(1);
  RpgUnit* a = hero(30);
  RpgUnit* b = hero(10);
  RpgUnit* c = hero(20);
  RpgUnit* enemy = slime(0);
  // Enemies are held back by 2000: the party comes first even when an enemy is at 0.
  EXPECT_EQ(rpgCoreNextActor(), b);
  // Outside fever a cost of 400 would become a counter of 400; here the actor gets 4, behind the
  // others, who are numbered from 1 in their existing order.
  b->actionCost = 400;
  ASSERT_TRUE(rpgUnitBtlTurnEnd(b, nullptr, false));
  EXPECT_EQ(c->waitCounter, 1);
  EXPECT_EQ(a->waitCounter, 2);
  EXPECT_EQ(b->waitCounter, 4);
  EXPECT_GE(enemy->waitCounter, 5);
}

TEST_F(ActionOrder, ActNextGivesTheUnitOneAndEveryOtherLivingUnitTwoMore) {
  RpgUnit* a = hero(50);
  RpgUnit* b = slime(60);
  RpgUnit* excluded = slime(70);
  rpgCoreActNext(b, excluded);
  EXPECT_EQ(a->waitCounter, 52);
  EXPECT_EQ(b->waitCounter, 1);
  EXPECT_EQ(excluded->waitCounter, 70);
}

TEST_F(ActionOrder, TurnStartTicksPoisonRegenerationAndTheSkippedTurn) {
  RpgUnit* small = add({true, true, 15, 15});
  setStatus(small, 0, -1);
  RbCalcResult r;
  ASSERT_TRUE(rpgUnitBtlTurnStart(small, &r));
  EXPECT_EQ(dbCharaGetHp(rec(small)), 15);  // 15 / 16 takes nothing

  // The loss is a sixteenth of maximum HP, not of current HP: 96 / 16 = 6 takes 80 to 74, where 80
  // / 16 would take only 5.
  RpgUnit* u = add({true, true, 80, 96});
  setStatus(u, 0, -1);
  setStatus(u, 1, -1);
  dbCharaSetDefending(rec(u), true);
  ASSERT_TRUE(rpgUnitBtlTurnStart(u, &r));
  EXPECT_EQ(dbCharaGetHp(rec(u)), 74);
  EXPECT_EQ(r.amounts[0], -6);
  EXPECT_NE(r.flags & kRbDamage, 0u);
  EXPECT_NE(r.flags & kRbTurnSkipped, 0u);
  EXPECT_EQ(u->actionCost, 500);
  EXPECT_FALSE(dbCharaIsDefending(rec(u)));
  EXPECT_EQ(u->damageTotal, 6u);
}

TEST_F(ActionOrder, CostRulesFollowTheAbilities) {
  RpgUnit* u = hero();
  EXPECT_EQ(rpgUnitCostRate(u, false), 100);
  // The rate is 100 plus ability 69, with a floor of 0: 100 - 30 = 70, while 100 - 150 is held at
  // 0.
  setAbility(u, 69, -30);
  EXPECT_EQ(rpgUnitCostRate(u, false), 70);
  setAbility(u, 69, -150);  // would be a negative cost
  EXPECT_EQ(rpgUnitCostRate(u, false), 0);
  setAbility(u, 79, 1, 1);
  const stSkill attack = qvtest::makeSkill({});
  const stSkill group2 = qvtest::makeSkill({2, 3});
  EXPECT_EQ(rpgUnitSkillCostByAbility79(u, &attack), 600);
  EXPECT_EQ(rpgUnitSkillCostByAbility79(u, &group2), 400);
  // Abilities 60 and 61 are not set in this test, so the cost is the plain 400 and the 500 passes
  // through unscaled.
  EXPECT_EQ(rpgUnitCostByAbility60(u), 400);
  EXPECT_EQ(rpgUnitScaleByAbility61(u, 500), 500);
}

TEST_F(ActionOrder, APlainAttackCostsTheRateAndCountsAsAnAttack) {
  RpgUnit* u = hero();
  const stSkill attack = qvtest::makeSkill({});
  RbCalcResult r;
  ASSERT_TRUE(rpgUnitPaySkill(u, &attack, &r));
  EXPECT_EQ(u->actionCost, 100);
  EXPECT_EQ(u->attacksThisTurn, 1);
  ASSERT_TRUE(rpgUnitDefend(u, &r));
  // Defending replaces the attack's cost of 100 instead of adding to it.
  EXPECT_EQ(u->actionCost, kRpgDefendCost);
  EXPECT_TRUE(dbCharaIsDefending(rec(u)));
  EXPECT_FALSE(rpgUnitAddWaitCounter(nullptr, 5));
}

}  // namespace
