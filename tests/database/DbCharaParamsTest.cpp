// Parameter calculation and effect sums: one table of records and their outcomes, then the base
// block, previews, free capacity and the effect table against the single effect sum.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "DbCharaFixture.h"
#include "database/state/DbCharaParams.h"

namespace {

using namespace qvtest;
using CharaParams = DbCharaWorld;

// Each case builds one record, and its parameter is read twice, alone and from the block of all
// 22, so the two ways of calculating must agree on every row.
TEST_F(CharaParams, ParameterTable) {
  struct Case {
    const char* what;
    // Runs inside the loop after the shared state is reset, and gets the fixture so that a case
    // can set finished plans or class bonuses for itself.
    std::function<stChara(CharaParams&)> make;
    int32_t param;
    int32_t expected;
  };
  // Takes the record by value and returns the changed copy, so it can wrap player() or monster()
  // in one expression.
  auto attack = [](stChara c, int32_t v) {
    setParam(c, kParamAttack, v);
    return c;
  };
  const Case cases[] = {
      {"player HP doubled caps at 99,999",
       [](CharaParams&) {
         stChara c = player(1, 60000);
         dbCharaSetDoubleHp(&c, true);
         return c;
       },
       kParamMaxHp, 99999},
      {"monster HP doubled has no cap",
       [](CharaParams&) {
         stChara c = monster(40, 60000);
         dbCharaSetDoubleHp(&c, true);
         return c;
       },
       kParamMaxHp, 120000},
      {"monster attack with plan 1 done at 50 percent",
       [&](CharaParams& w) {
         // Plan 1 raises the value by its percentage, 1000 + 50% = 1500, and plan 2 lowers it to
         // 500. With both done the result is 1500 and not 1000, so they don't cancel out.
         w.plansDone = {1};
         return attack(monster(40), 1000);
       },
       kParamAttack, 1500},
      {"monster attack with plan 2 done at 50 percent",
       [&](CharaParams& w) {
         w.plansDone = {2};
         return attack(monster(40), 1000);
       },
       kParamAttack, 500},
      {"both plans done: plan 1 wins",
       [&](CharaParams& w) {
         w.plansDone = {1, 2};
         return attack(monster(40), 1000);
       },
       kParamAttack, 1500},
      {"plans never touch players",
       [&](CharaParams& w) {
         w.plansDone = {1};
         return attack(player(1), 1000);
       },
       kParamAttack, 1000},
      {"equipment adds its values",
       [&](CharaParams&) {
         stChara c = attack(player(1), 1000);
         equip(c, 0, kSword);
         return c;
       },
       kParamAttack, 1100},
      {"transformation gear below effect 112 of 1 adds plainly",
       [&](CharaParams&) {
         stChara c = attack(player(3), 1000);
         equip(c, 5, kTransGear);
         dbCharaSetTransformed(&c, true);
         setU16(c, dbchara::kEffects, 112);
         // Effects are stored as 16-bit pairs of id and value, so -50 goes in as its unsigned bit
         // pattern. The gear's 10 is still added whole: a negative percentage doesn't shrink it.
         setU16(c, dbchara::kEffects + 2, static_cast<uint16_t>(-50));
         return c;
       },
       kParamAttack, 1010},
      {"transformation gear scaled by effect 112 of 50",
       [&](CharaParams&) {
         // The percentage applies to the gear's own value and not to the total: 10 + 50% = 15, so
         // 1000 becomes 1015.
         stChara c = attack(player(3), 1000);
         equip(c, 5, kTransGear);
         dbCharaSetTransformed(&c, true);
         setU16(c, dbchara::kEffects, 112);
         setU16(c, dbchara::kEffects + 2, 50);
         return c;
       },
       kParamAttack, 1015},
      {"transformation gear only while transformed",
       [&](CharaParams&) {
         stChara c = attack(player(3), 1000);
         equip(c, 5, kTransGear);
         return c;
       },
       kParamAttack, 1000},
      {"resistance summing to 150 reads 100",
       [](CharaParams&) {
         stChara c = monster(40);
         // Resistances are held within -100..100 on both sides, so they are an exception to the
         // rule that raises negative values to 0. The upper limit holds for this monster too,
         // although its other stats have none.
         setParam(c, kParamResist0 + 2, 150);
         return c;
       },
       kParamResist0 + 2, 100},
      {"resistance summing to -130 reads -100",
       [](CharaParams&) {
         stChara c = player(1);
         setParam(c, kParamResist0 + 9, -130);
         return c;
       },
       kParamResist0 + 9, -100},
      {"player stat cap 9,999", [&](CharaParams&) { return attack(player(1), 12000); }, kParamAttack, 9999},
      {"monster stats have no upper cap", [&](CharaParams&) { return attack(monster(40), 12000); }, kParamAttack, 12000},
      {"negative values rise to 0", [&](CharaParams&) { return attack(monster(40), -5); }, kParamAttack, 0},
      {"player move caps at 10",
       [](CharaParams&) {
         stChara c = player(1);
         setParam(c, kParamMove, 14);
         return c;
       },
       kParamMove, 10},
      {"parameter 1 ignores items, class and bonus",
       [](CharaParams& w) {
         // The ring's 50 and the class's 7 would make 77 if they counted. The result stays at the
         // record's own 20.
         stChara c = player(1);
         setParam(c, kParamCapacity, 20);
         equip(c, 4, kCapacityRing);
         setU16(c, dbchara::kClassId, 5);
         w.setClassBonus(kParamCapacity, 7);
         return c;
       },
       kParamCapacity, 20},
      {"parameter 1 caps at 999 for players",
       [](CharaParams&) {
         stChara c = player(1);
         setParam(c, kParamCapacity, 5000);
         return c;
       },
       kParamCapacity, 999},
      {"class and bonus values",
       [&](CharaParams& w) {
         // Three sources add up: 100 from the record, 30 from the class and 4 from the bonus
         // block.
         stChara c = attack(player(1), 100);
         setU16(c, dbchara::kClassId, 5);
         w.setClassBonus(kParamAttack, 30);
         setU32(c, dbchara::kBonusParams + 4 * kParamAttack, 4);
         return c;
       },
       kParamAttack, 134},
      {"character 1 link bonus at level 120 is 248",
       [&](CharaParams&) {
         stChara c = attack(player(1), 100);
         setU32(c, dbchara::kFlags, kCharaPlayer | kCharaLink);
         setU32(c, dbchara::kLink, 1);
         setU16(c, dbchara::kLevel, 120);
         return c;
       },
       kParamAttack, 348},
      {"character 1 link bonus grows by effect 111",
       [&](CharaParams&) {
         // Effect 111 scales the link bonus alone: half of 248 is 124, and the base of 100 is not
         // scaled.
         stChara c = attack(player(1), 100);
         setU32(c, dbchara::kFlags, kCharaPlayer | kCharaLink);
         setU32(c, dbchara::kLink, 1);
         setU16(c, dbchara::kLevel, 120);
         setU16(c, dbchara::kEffects, 111);
         setU16(c, dbchara::kEffects + 2, 50);
         return c;
       },
       kParamAttack, 100 + 248 + 124},
      {"character 6 link bonus at level 120 is 290",
       [&](CharaParams&) {
         stChara c = attack(player(6), 100);
         setU32(c, dbchara::kFlags, kCharaPlayer | kCharaLink);
         setU32(c, dbchara::kLink, 9);
         setU16(c, dbchara::kLevel, 120);
         return c;
       },
       kParamAttack, 390},
      {"a linked form takes no class value",
       [&](CharaParams& w) {
         // The level is 0 here, so the link bonus is 50 and the sum 150. At level 120 the same
         // character gets 290, which is 2 more per level. The class's 1000 would stand out if it
         // were added.
         stChara c = attack(player(6), 100);
         setU32(c, dbchara::kFlags, kCharaPlayer | kCharaLink);
         setU32(c, dbchara::kLink, 9);
         setU16(c, dbchara::kClassId, 5);
         w.setClassBonus(kParamAttack, 1000);
         return c;
       },
       kParamAttack, 150},
      {"the link bonus skips parameter 9",
       [](CharaParams&) {
         stChara c = player(6);
         setParam(c, kParam9, 100);
         setU32(c, dbchara::kFlags, kCharaPlayer | kCharaLink);
         setU32(c, dbchara::kLink, 1);
         return c;
       },
       kParam9, 100},
      {"aura adds level + 20",
       [&](CharaParams&) {
         // At level 30 the aura is worth 30 + 20 = 50, on top of the base of 100.
         stChara c = attack(player(2), 100);
         setU16(c, dbchara::kLevel, 30);
         dbCharaSetAura(&c, true);
         return c;
       },
       kParamAttack, 150},
  };
  for (const Case& k : cases) {
    plansDone.clear();
    // Bytes 16 to 103 hold the 22 class bonuses of 4 bytes each. Without clearing them and the
    // finished plans, one case's settings would change the results of the cases after it.
    std::fill(classRecord_.begin() + 16, classRecord_.begin() + 104, 0);
    stChara c = k.make(*this);
    EXPECT_EQ(dbCharaGetParam(&c, k.param), k.expected) << k.what;
    int32_t block[22] = {};
    dbCharaGetParams(&c, block);
    EXPECT_EQ(block[k.param], k.expected) << k.what << " (block)";
  }
  // A null record and index 22, one past the last parameter, both read as 0.
  EXPECT_EQ(dbCharaGetParam(nullptr, 0), 0);
  stChara c = player(1);
  EXPECT_EQ(dbCharaGetParam(&c, 22), 0);
}

// The base block gives 20 + 7 + 3 = 30 for the capacity, while the single getter returns the
// record's own 20. Attack stays 100 despite the sword and the aura, and max HP stays 60,000, where
// the full calculation doubles it to 120,000 and caps it at 99,999.
TEST_F(CharaParams, TheBaseBlockAddsClassAndBonusButNoEquipmentAuraOrDoubling) {
  stChara c = player(1, 60000);
  setParam(c, kParamCapacity, 20);
  setU16(c, dbchara::kClassId, 5);
  setClassBonus(kParamCapacity, 7);
  setU32(c, dbchara::kBonusParams + 4 * kParamCapacity, 3);
  setParam(c, kParamAttack, 100);
  equip(c, 0, kSword);
  dbCharaSetDoubleHp(&c, true);
  dbCharaSetAura(&c, true);
  int32_t base[22] = {};
  dbCharaGetBaseParams(&c, base);
  EXPECT_EQ(base[kParamCapacity], 30);
  EXPECT_EQ(dbCharaGetParam1(&c), 20);
  EXPECT_EQ(base[kParamAttack], 100);
  EXPECT_EQ(base[kParamMaxHp], 60000);
  EXPECT_EQ(dbCharaGetMaxHp(&c), 99999);
}

TEST_F(CharaParams, ThePreviewLeavesSlotHpAndSpAsTheyWere) {
  stChara c = player(1, 1000, 100);
  setParam(c, kParamAttack, 100);
  equip(c, 3, kHelmet);
  // With the helmet the maximum is 1500, so 1300 HP is valid. Previewing slot 3 empty lowers the
  // maximum to 1000, and a preview that cut HP to it would lose 300. The byte comparison at the
  // end catches that as well as a slot left changed.
  dbCharaSetHp(&c, 1300);
  sceneMode = 7;
  const stChara before = c;
  EXPECT_EQ(dbCharaPreviewParam(&c, 0, dbSearchItem(kSword), kParamAttack), 200);
  EXPECT_EQ(dbCharaPreviewParam(&c, 3, nullptr, kParamMaxHp), 1000);
  int32_t block[22] = {};
  dbCharaPreviewParams(&c, 0, dbSearchItem(kSword), block);
  EXPECT_EQ(block[kParamAttack], 200);
  EXPECT_EQ(std::memcmp(before.raw, c.raw, sizeof(c.raw)), 0);
}

TEST_F(CharaParams, EffectTableClampsWhileTheSingleSumDoesNot) {
  stChara c = player(2);
  equip(c, 1, kCharmA);
  equip(c, 2, kCharmB);
  int32_t table[dbchara::kEffectTableSize] = {};
  dbCharaGetAbilityTable(&c, table, true);
  // An effect's entry sits one past its id, and entry 0 stays 0. The two charms give 80 + 60 =
  // 140, which the table cuts to 100 while the single sum returns it whole.
  EXPECT_EQ(table[5 + 1], 100);
  EXPECT_EQ(dbCharaGetAbility(&c, 5), 140);
  EXPECT_EQ(dbCharaGetAbility(&c, 129), 0);
  EXPECT_EQ(table[0], 0);

  // Sources: innate block (ids above 128 skipped), category ability, skill set or learnable list.
  setU16(c, dbchara::kEffects, 7);
  setU16(c, dbchara::kEffects + 2, 2);
  setU16(c, dbchara::kEffects + 4, 300);
  setU16(c, dbchara::kEffects + 6, 9);
  setU16(c, dbchara::kCategory, 3);  // ability 3: effect 7 +4
  setU32(c, dbchara::kLearnable, 90);
  setU32(c, dbchara::kLearnable + 4, 5);  // learned from level 5
  // The innate 2 and the category ability's 4 make 6. Ability 90 on the learnable list would add
  // 1, but the level is still 0 and it needs 5.
  EXPECT_EQ(dbCharaGetAbility(&c, 7), 6);
  setU16(c, dbchara::kLevel, 5);
  EXPECT_EQ(dbCharaGetAbility(&c, 7), 7) << "the learnable list without a skill set";
  // The set holds 32 ability ids of 4 bytes from byte 208, and their count follows at 336, since
  // 208 + 32 * 4 = 336.
  std::vector<uint8_t> set(340, 0);
  dbPutU32(set.data(), 208, 80);
  dbPutU32(set.data(), 212, 90);
  dbPutU32(set.data(), 336, 2);
  skillSets[2] = set;
  // Ability 90 is on both lists now. The sum is 2 + 4 + 1 = 7, and it would be 8 if the learnable
  // list were still counted.
  EXPECT_EQ(dbCharaGetAbility(&c, 7), 7) << "the skill set's abilities replace the learnable list";
  EXPECT_EQ(dbCharaGetAbility(&c, 2), 3);
  // The map holds its own copy of the set, so the count is changed there and not in the local
  // vector. Taken as it stands, 1000 would lead the read far past the 340 bytes.
  dbPutU32(skillSets[2].data(), 336, 1000);
  EXPECT_EQ(dbCharaGetAbility(&c, 2), 3) << "a count past the set is cut to its 32 entries";
  dbCharaGetAbilityTable(&c, table, false);
  EXPECT_EQ(table[2 + 1], 0) << "without the skill set";
  // Leaving out the skill set doesn't bring the learnable list back: 2 + 4 = 6, without ability
  // 90's 1.
  EXPECT_EQ(table[7 + 1], 6);

  stChara boss = monster(1019);
  bossPowerUps = 1;
  EXPECT_EQ(dbCharaGetAbility(&boss, 9), 11);
  bossPowerUps = 50;
  EXPECT_EQ(dbCharaGetAbility(&boss, 9), 33) << "the count is cut to the records there are";
}

TEST_F(CharaParams, FreeCapacitySubtractsTheSlotCostsOfSetSkills) {
  // The world's party holds a pointer to this record, so the later transformation of owner is seen
  // without adding it again.
  stChara owner = player(3);
  setU32(owner, dbchara::kSkills, 5);
  party[3] = &owner;
  stChara c = player(2);
  setParam(c, kParamCapacity, 20);
  setU16(c, dbchara::kSkillSlots, 3);
  // A slot is a pair of 16-bit values, the owner's id and a position in that owner's skill list.
  // Positions count from 1, so position 1 finds the first entry, skill 5.
  setU16(c, dbchara::kSkillSlots + 2, 1);     // kind 1 slot 0: skill 5 of character 3, cost 5
  setU16(c, dbchara::kSkillSlots + 6, 1);     // kind 1 slot 1: no owner, costs the first record's 1
  setU16(c, dbchara::kSkillSlots + 8, 3);
  setU16(c, dbchara::kSkillSlots + 10, 91);   // position past the list: nothing
  // The twelve other slots are empty and each cost the first record's 1.
  EXPECT_EQ(dbCharaGetFreeCapacity(&c), 20 - 5 - 1 - 12);
  dbCharaSetTransformed(&owner, true);
  EXPECT_EQ(dbCharaGetFreeCapacity(&c), 20 - 6 - 1 - 12) << "a transformed owner's skill counts as its variant";
  // The costs are now 6 + 1 + 12 = 19 against a capacity of 3, and the result stops at 0 where the
  // difference would be -16.
  setParam(c, kParamCapacity, 3);
  EXPECT_EQ(dbCharaGetFreeCapacity(&c), 0);
}

}  // namespace
