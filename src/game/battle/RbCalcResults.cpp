// What the results of an action do to the units, the battle's statistics and rewards, the
// reinforcement queue and the escape roll.

#include <algorithm>
#include <cmath>

#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbInventory.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbTables.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbCalcInternal.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/RpgBattleList.h"
#include "game/battle/RpgBattleQueries.h"
#include "game/rpg/BattleParam.h"
#include "runtime/util/Random.h"

// Writes computed results into the units and gathers in the shared calculation block what the
// battle owes for them. A result passes through rbCalcApply in a fixed order: gauge and SP gains,
// special effect, SP, wait and HP, then either the defeat path or the statuses. A defeat adds to
// the block's reward sums and drop lists, which rbCalcGetRewards later grades and raises by the
// plan bonuses. The queue of reinforcements and the escape roll stand apart from that path. The
// per-unit drop records are indexed by pool index, and the bound 68 checked here is repeated as a
// literal below.
static_assert(sizeof(RbCalcWork::unitDrops) / sizeof(RbUnitDrops) == 68, "one drop record per pooled unit");

namespace {

RbCalcHooks g_rbrHooks;

// Gives -1 for a unit that is not a target of the running action; the loop condition also covers a
// null block, so callers need no check of their own.
int32_t rbrTargetIndex(const RbCalcWork* w, const RpgUnit* unit) {
  for (int32_t i = 0; w != nullptr && i < w->targetCount; ++i) {
    if (w->targets[i] == unit) return i;
  }
  return -1;
}

bool rbrGroup2Plain(const stSkill* s) { return s != nullptr && dbSkillGetGroup(s) == 2 && dbSkillGetType(s) != 7; }

// Runs once per damaging result, so a pass that hits three targets pays the attacker three times.
// SP gains are only summed in the block, for rbCalcEndAction to pay, while the fever gauge is
// raised at once.
void rbrFeverFromDamage(RbCalcWork* w, RpgUnit* unit, stChara* T, stChara* A) {
  const stSkill* skill = w != nullptr ? w->skill : nullptr;
  const bool fever = rpgBattleFeverActive();
  int32_t gain = 0;
  if (dbCharaIsPlayer(A)) {
    int32_t g = 0;
    if (rbCalcIsNormalAttack(skill)) {
      g = dbCharaGetAbility(A, 86) + 3;
    } else if (!rbrGroup2Plain(skill)) {
      g = dbCharaGetAbility(A, 88);
    }
    // Ability 32 only raises a gain that already exists; a group 2 skill of a type other than 7
    // leaves g at 0 and gets nothing from it.
    if (g > 0) g += dbCharaGetAbility(A, 32);
    if (w != nullptr) w->attackerSpGain += g;
    if (!fever && !dbSkillIsSpecial(skill)) {
      if (dbCharaGetAbility(A, 103) != 0) {
        gain = dbCharaGetAbility(A, 101) + 50;
        // Five draws out of a hundred add 250 to the gauge gain, and only for an attacker with
        // ability 103.
        if ((randGet() & 0xFFFFu) % 100u < 5u) gain += 250;
      } else {
        gain = dbCharaGetAbility(A, 101) + 25;
      }
    }
  } else if (dbCharaIsPlayer(T)) {
    const int32_t i = rbrTargetIndex(w, unit);
    if (i >= 0) w->targetSpGain[i] += dbCharaGetAbility(T, 87) + dbCharaGetAbility(T, 32) + 1;
    if (!fever) gain = dbCharaGetAbility(T, 102);
  }
  const int32_t plan19 = rbCalcPlanValue(19);
  // The plan is a percentage of the gain so far, rounded down: a gain of 35 with a plan value of
  // 20 becomes 35 + 7 = 42. During fever the gain is still 0 here, so nothing is added.
  if (plan19 != 0) gain += plan19 * gain / 100;
  if (gain > 0) dbAddFeverGauge(gain);
}

// Runs before the result's HP change is written, so these effects see the target as it was before
// the hit. Special 9 is not handled here but with the healing in rbCalcApply.
void rbrSpecial(int32_t special, RpgUnit* unit, stChara* T, RpgUnit* attacker, stChara* A) {
  switch (special) {
    case 3: rpgCoreActNext(unit, attacker); break;
    case 4: rpgUnitAddWaitCounter(unit, 250); break;
    case 6:
      if (g_rbrHooks.defend != nullptr) g_rbrHooks.defend(unit);
      break;
    case 8:
      if (A != nullptr) {
        dbCharaSetPaidBoost(A, true);
        // The money stops at 0 when the price is more than is held.
        dbAddMoney(-dbCharaGetPaidBoostPrice(A));
      }
      break;
    case 10:
      if (A != nullptr) {
        const int32_t need = dbGetFeverGaugeMax() - dbGetFeverGauge();
        const int32_t sp = dbCharaGetSp(A);
        if (sp >= 1 && need >= 1) {
          // One SP buys two points of gauge, and an odd need rounds the price up. With 10 SP and 5
          // missing, the gauge gains 5 and 3 SP are paid, leaving 7; with 2 SP and 5 missing, the
          // gauge gains 4 and the SP drop to 0.
          if (need < 2 * sp) {
            dbAddFeverGauge(need);
            dbCharaSetSp(A, sp - (need + 1) / 2);
          } else {
            dbAddFeverGauge(2 * sp);
            dbCharaSetSp(A, 0);
          }
        }
      }
      break;
    case 12: dbCharaSetBattleState21(T, false); break;
    default: break;
  }
}

void rbrCountDamage(bool targetIsPlayer, int64_t size) {
  if (rpgBattleFlag(kBattleFlagUncounted)) return;
  dbAddStat(targetIsPlayer ? DbStat::DamageTaken : DbStat::DamageDealt, size);
}

}  // namespace

// Replaces the whole set, so a hook left empty in the new one is switched off.
void rbCalcSetHooks(const RbCalcHooks& hooks) { g_rbrHooks = hooks; }

// False only without a unit record or a result; a miss counts as applied and changes nothing, not
// even through its special.
bool rbCalcApply(RpgUnit* unit, RbCalcResult* result) {
  stChara* T = rpgUnitGetRecord(unit);
  if (T == nullptr || result == nullptr) return false;
  if ((result->flags & kRbMiss) != 0) return true;
  RbCalcWork* w = rbCalcWorkOrNull();
  RpgUnit* attacker = rbResultGetAttacker(result);
  stChara* A = rpgUnitGetRecord(attacker);
  const int32_t hpChange = rbHpChange(result);
  if (A != nullptr && hpChange < 0) rbrFeverFromDamage(w, unit, T, A);
  rbrSpecial(result->special, unit, T, attacker, A);

  if (rbSpChange(result) != 0) dbCharaSetSp(T, static_cast<int32_t>(std::clamp<int64_t>(
                                                   static_cast<int64_t>(dbCharaGetSp(T)) + rbSpChange(result), 0, INT32_MAX)));
  if (rbWaitChange(result) != 0) rpgUnitAddWaitCounter(unit, rbWaitChange(result));

  // Taken before the HP are written, so that only the result that brings the unit down runs the
  // defeat path, and later passes on a dead unit do not tally it again.
  const bool wasDead = dbCharaIsDead(T);
  if (hpChange != 0) {
    if (hpChange > 0 && result->special == 9) dbCharaSetDoubleHp(T, true);
    // Added in 64 bits, so a large change cannot wrap, and damage beyond the remaining HP stops at
    // 0.
    dbCharaSetHp(T, static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(dbCharaGetHp(T)) + hpChange, 0, INT32_MAX)));
    if (hpChange < 0) {
      const int64_t size = -static_cast<int64_t>(hpChange);
      rbrCountDamage(dbCharaIsPlayer(T), size);
      // Counts the full size of the hit, not the HP really lost: 500 damage on a unit with 100 HP
      // adds 500. The grade in rbCalcGetRewards is built on this total, which holds at the 32-bit
      // maximum.
      unit->damageTotal = static_cast<uint32_t>(std::min<int64_t>(unit->damageTotal + size, UINT32_MAX));
    }
  }
  int32_t& endure = unit->moduleWords[kRbEndureWord];
  // A first lethal result on a unit with ability 62 marks the endure as pending. While that bit
  // stands, each further result that is not a miss also leaves the unit at 1 HP, so the later
  // passes of the same action cannot kill it.
  if (!wasDead && dbCharaIsDead(T) && dbCharaGetAbility(T, 62) != 0 && (endure & kRbEndureUsed) == 0) {
    endure |= kRbEndurePending;
  }
  if ((endure & kRbEndurePending) != 0) dbCharaSetHp(T, 1);

  // Must follow the endure step, or a unit held at 1 HP would be tallied as defeated. The early
  // return keeps the result's statuses off a unit that has just fallen.
  if (!wasDead && dbCharaIsDead(T)) {
    if (dbCharaIsPlayer(T) && !rpgBattleFlag(kBattleFlagUncounted)) dbAddStat(DbStat::PartyKnockOuts, 1);
    // Skills of this kind earn no SP per hit in rbrFeverFromDamage; the attacker gets 30 for the
    // kill instead.
    if (dbCharaIsPlayer(A) && w != nullptr && rbrGroup2Plain(w->skill)) w->attackerSpGain += 30;
    const int32_t a63 = dbCharaGetAbility(T, 63);
    if (dbCharaIsPlayer(T) && a63 != 0) unit->reviveCounter = a63;
    rbCalcTallyDefeat(unit, A);
    dbCharaClearStatus(T);
    dbCharaSetDoubleHp(T, false);
    dbCharaSetPaidBoost(T, false);
    return true;
  }
  for (int32_t k = 0; k < dbresult::kStatusSlots; ++k) {
    const uint32_t word = result->status[k];
    // Cure is tested first and wins if a word carries both bits.
    if ((word & kRbStatusCure) != 0) {
      dbCharaSetStatusCount(T, k, 0);
      dbCharaSetStatusValue(T, k, 0);
    } else if ((word & kRbStatusInflict) != 0) {
      // The low byte is a signed count, and 0 is stored as -1: 0x80000003 sets a count of 3,
      // 0x80000000 sets -1.
      const int32_t low = static_cast<int8_t>(word & 0xFFu);
      dbCharaSetStatusCount(T, k, low != 0 ? low : -1);
      dbCharaSetStatusValue(T, k, 0);
    }
  }
  return true;
}

// The targets come first, from last to first, then the attacker's own result. Of that one only a
// gain of HP is used; it does not go through rbCalcApply, so its special and statuses have no
// effect here.
void rbCalcApplyPass() {
  RbCalcWork* w = rbCalcWorkOrNull();
  if (w == nullptr) return;
  for (int32_t i = w->targetCount - 1; i >= 0; --i) rbCalcApply(w->targets[i], &w->results[i]);
  stChara* A = rpgUnitGetRecord(w->attacker);
  if (A != nullptr && w->selfResult.flags != 0 && rbHpChange(&w->selfResult) > 0) {
    dbCharaSetHp(A, dbCharaGetHp(A) + rbHpChange(&w->selfResult));
  }
}

// The HP must already be 0 when this is called, since a living enemy is refused. A player's unit
// returns true without adding any reward.
bool rbCalcTallyDefeat(RpgUnit* unit, const stChara* killer) {
  const stChara* c = rpgUnitGetRecord(unit);
  if (c == nullptr) return false;
  if (dbCharaIsPlayer(c)) return true;
  RbCalcWork* w = rbCalcWorkOrNull();
  if (w == nullptr || !dbCharaIsDead(c)) return false;
  RbBattleRewards& r = w->rewards;
  r.experience = rbCalcCapSum(r.experience, dbCharaGetReward(c, 1));
  r.classExperience = rbCalcCapSum(r.classExperience, dbCharaGetReward(c, 2));
  double k = 1.0;
  if (killer != nullptr) k = std::max(0.0, 1.0 + dbCharaGetAbility(killer, 39) / 100.0);
  // Ability 39 is a percentage on the money: a reward of 120 with 50 gives 180, and anything below
  // -100 gives 0 rather than a loss.
  r.money = rbCalcCapSum(r.money, static_cast<uint64_t>(std::trunc(static_cast<double>(dbCharaGetReward(c, 3)) * k)));
  float luck = killer != nullptr ? std::max(-1.0f, static_cast<float>(dbCharaGetAbility(killer, 38)) / 100.0f) : 0.0f;
  const int32_t plan11 = rbCalcPlanValue(11);
  // Both bonuses add up before the rate is formed: ability 38 at 30 and a plan value of 20 give a
  // rate of 1.5. The floor of -1 keeps the rate from going below 0.
  if (plan11 != 0) luck = std::max(-1.0f, luck + static_cast<float>(plan11) / 100.0f);
  RbUnitDrops* drops = unit->poolIndex >= 0 && unit->poolIndex < 68 ? &w->unitDrops[unit->poolIndex] : nullptr;
  uint32_t* ids = drops != nullptr ? drops->ids : nullptr;
  int32_t* count = drops != nullptr ? &drops->count : nullptr;
  // Emptied first, so the record holds only this defeat's drops and nothing from an earlier one at
  // the same pool index.
  if (drops != nullptr) *drops = RbUnitDrops{};
  // The listed rates (1) stand for the dungeon's drop rate, which the dungeon records do not carry.
  r.drop = dbCharaRollDrops(c, 1.0f + luck, r.dropList, kRbDropListSize, ids, count);
  const int32_t a58 = dbCharaGetAbility(killer, 58);
  if (a58 > 0 && static_cast<int32_t>(randGet() % 100u) < a58) {
    // With all four ids taken, the bonus drop still goes to the battle's list but is left out of
    // the unit's own record.
    const bool room = count != nullptr && *count < kRbUnitDropIds;
    r.drop = dbCharaPickBonusDrop(c, r.dropList, kRbDropListSize, room ? ids : nullptr, room ? count : nullptr);
  }
  return true;
}

// Refuses once five waves have been started or six monsters wait; rbCalcNextWave empties the queue
// and counts the wave.
bool rbCalcQueueReinforcement(RpgUnit* unit) {
  RbCalcWork* w = rbCalcWorkOrNull();
  const stChara* c = rpgUnitGetRecord(unit);
  if (w == nullptr || c == nullptr || !rpgUnitIsEnemy(unit)) return false;
  if (w->waveCount >= kRbReinforcementWaves || w->reinforcementCount >= kRbReinforcementMax) return false;
  const int32_t id = dbCharaGetQueuedMonsterId(c);
  const stChara* monster = id != 0 ? dbSearchCharaMonster(id) : nullptr;
  if (monster == nullptr) return false;
  w->reinforcements[w->reinforcementCount++] = monster;
  return true;
}

int32_t rbCalcGetReinforcementCount() {
  const RbCalcWork* w = rbCalcWorkOrNull();
  return w != nullptr ? w->reinforcementCount : 0;
}

int32_t rbCalcGetReinforcementId(int32_t i) {
  const RbCalcWork* w = rbCalcWorkOrNull();
  if (w == nullptr || i < 0 || i >= w->reinforcementCount) return 0;
  return dbCharaGetId(w->reinforcements[i]);
}

void rbCalcNextWave() {
  RbCalcWork* w = rbCalcWorkOrNull();
  if (w == nullptr) return;
  ++w->waveCount;
  w->reinforcementCount = 0;
  std::fill(w->reinforcements, w->reinforcements + kRbReinforcementMax, nullptr);
}

const RbBattleRewards* rbCalcGetRewards(RpgUnit* unit) {
  RbCalcWork* w = rbCalcWorkOrNull();
  if (w == nullptr || unit == nullptr) return nullptr;
  RbBattleRewards& r = w->rewards;
  // A grade other than 0 marks the rewards as closed. Further calls return them unchanged, so the
  // bonuses are not added twice, and a defeat tallied after the first call gets none.
  if (r.grade != 0) return &r;
  int64_t damage = 0;
  int64_t hp = 0;
  if (!rpgBattleFlag(kBattleFlagUncounted)) {
    rpgBattleListForEach([&](RpgUnit* u) {
      const stChara* c = rpgUnitGetRecord(u);
      if (c == nullptr || dbCharaIsDead(c) || !dbCharaIsPlayer(c)) return;
      damage += u->damageTotal;
      hp += dbCharaGetMaxHp(c);
    });
  }
  // Only living party units count. With 1000 maximum HP among them, 499 damage gives grade 1 and
  // 500 gives grade 2; with nobody counted, or in an uncounted battle, 0 < 0 fails and the grade
  // is 2.
  r.grade = 2 * damage < hp ? 1 : 2;
  const int64_t expBonus = rbCalcPlanValue(3) + rbCalcPlanValue(16);
  // The two plans add up as percentages: 1000 experience with a sum of 15 becomes 1150. A negative
  // sum adds nothing instead of taking away.
  r.experience = rbCalcCapSum(r.experience, static_cast<uint64_t>(std::max<int64_t>(0, r.experience * expBonus / 100)));
  const int64_t moneyBonus = rbCalcPlanValue(4) + rbCalcPlanValue(17);
  r.money = rbCalcCapSum(r.money, static_cast<uint64_t>(std::max<int64_t>(0, r.money * moneyBonus / 100)));
  return &r;
}

const RbUnitDrops* rbCalcGetUnitDrops(const RpgUnit* unit) {
  RbCalcWork* w = rbCalcWorkOrNull();
  if (w == nullptr || unit == nullptr || unit->poolIndex < 0 || unit->poolIndex >= 68) return nullptr;
  return &w->unitDrops[unit->poolIndex];
}

int32_t rbCalcEscapeChance(RpgUnit* unit) {
  const stChara* c = rpgUnitGetRecord(unit);
  if (c == nullptr) return 0;
  if (rpgBattleFlag(kBattleFlagScenario) || dbCharaGetAbility(c, 68) != 0) return 100;
  int32_t params[kRpgSideParamCount];
  const int32_t n = rpgCoreListSideUnits(c, params);
  const int32_t meanSpeed = n > 0 ? params[kParamSpeed] : 0;
  const int32_t meanP10 = n > 0 ? params[kParamAccuracy2] : 0;
  int64_t a = dbCharaGetParam10(c) / 2 + dbCharaGetSpeed(c) - meanSpeed - meanP10 / 5;
  // The difference is held to 0..90 before ability 52 is added, so a very slow unit still gets the
  // ability's full worth. With param 10 at 40, speed 60 and means of 50 and 30, it is 20 + 60 - 50
  // - 6 = 24, and an ability of 10 makes 34.
  a = std::clamp<int64_t>(a, 0, 90);
  return static_cast<int32_t>(std::clamp<int64_t>(a + dbCharaGetAbility(c, 52), 4, 95));
}

bool rbCalcTryEscape(RpgUnit* unit) {
  const stChara* c = rpgUnitGetRecord(unit);
  if (c == nullptr) return false;
  const int32_t chance = rbCalcEscapeChance(unit);
  // An automatic escape uses no random draw and is not added to the escape count.
  if (chance >= 100) return true;
  // The draw runs from 0 to 99, so a chance of 34 succeeds on 0 to 33.
  const bool escaped = static_cast<int32_t>((randGet() & 0xFFFFu) % 100u) < chance;
  if (escaped && dbCharaIsPlayer(c) && !rpgBattleFlag(kBattleFlagUncounted)) dbAddStat(DbStat::EscapeCount, 1);
  return escaped;
}
