// The hit passes of an action: hit checks, amounts, statuses, multipliers, criticals, facing and
// caps per target, and the side's combo and chain damage.

#include "game/battle/RbCalc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbPlayStats.h"
#include "database/state/DbProgress.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbField.h"
#include "game/battle/RbCalcInternal.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/RpgBattleList.h"
#include "game/battle/RpgBattleQueries.h"
#include "game/rpg/BattleParam.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/util/Random.h"

namespace {

// Works out what an action does to its targets, pass by pass, in one shared block.
// rbCalcBeginAction resets the block, then targets and assists are added. rbCalcHitRound runs
// rbCalcTarget on the targets and updates combo, chain damage and the attacker's own healing.
// rbCalcRunAction repeats this, applies the passes and sums their results; rbCalcEndAction runs
// what is left, grants SP and money and empties the target list. The order of random draws
// matters: an added or moved roll shifts those after it.
RbCalcWork* g_rbcWork = nullptr;
RbCalcPassObserver g_rbcObserver = nullptr;
void* g_rbcObserverContext = nullptr;

// The ability table of a record, read by effect id.
struct RbcAbilities {
  // Effect id n is stored at index n + 1, so direct writes to the table must add the 1; ids out of
  // range read as 0.
  int32_t table[dbchara::kEffectTableSize] = {};
  int32_t operator()(int32_t n) const { return n >= 0 && n <= dbchara::kMaxEffectId ? table[n + 1] : 0; }
};

float rbcStatusPercent(const stChara* c, int32_t slot) {
  DbStatusPair pair;
  dbCharaGetStatus(c, slot, &pair);
  return 1.0f + static_cast<float>(pair.count) / 100.0f;
}

// x (1 + ability / 100), only for a positive ability.
float rbcBoost(float amount, int32_t ability) {
  return ability > 0 ? amount * (1.0f + static_cast<float>(ability) / 100.0f) : amount;
}

// 1 - r / 100, or 1 when resistance piercing holds for a non-negative r; 0 outside 0..2.
float rbcResistFactor(int32_t r, bool pierce) {
  // A resistance of 30 gives 0.7 and a weakness of -50 gives 1.5. Piercing ignores only the
  // resistance, so a weakness still counts.
  if (pierce && r >= 0) return 1.0f;
  const float f = 1.0f - static_cast<float>(r) / 100.0f;
  return f < 0.0f || f > 2.0f ? 0.0f : f;
}

// A float amount truncated toward 0 into the i32 range (NaN as 0).
int32_t rbcTruncate(float v) {
  if (!(v == v)) return 0;
  // 2147483520 is the largest float below 2^31. The i32 maximum itself would round up to 2^31 as a
  // float and make the cast undefined.
  return static_cast<int32_t>(std::clamp(v, -2147483520.0f, 2147483520.0f));
}

// A float percentage truncated into 0..100 (NaN as 0).
int32_t rbcPercent(float c) { return c >= 100.0f ? 100 : c > 0.0f ? static_cast<int32_t>(c) : 0; }

// A percentage roll. It draws even at chance 0: a skipped draw would shift every later number of the
// battle.
bool rbcRoll(int32_t chance) { return static_cast<int32_t>(randGet() % 100u) < chance; }

// The value is kept as one byte, so -1 becomes 0xFF; the limits of -100 and 100 used for the later
// slots fit into it.
uint32_t rbcInflictWord(int32_t value) { return kRbStatusInflict | (static_cast<uint32_t>(value) & 0xFFu); }

bool rbcGroup2Plain(const stSkill* s) { return dbSkillGetGroup(s) == 2 && dbSkillGetType(s) != 7; }

// Value and chance form pairs of 8 bytes from offset 60: for slot 3 the value is at 84 and the
// chance at 88.
int32_t rbcStatusValue(const stSkill* s, int32_t k) { return dbI32(s, 60u + 8u * static_cast<uint32_t>(k)); }
int32_t rbcStatusChance(const stSkill* s, int32_t k) { return dbI32(s, 64u + 8u * static_cast<uint32_t>(k)); }

// Status effects of the first pass.
void rbcStatuses(const RbcAbilities& a, const stChara* D, const RbcAbilities& d,
                 const stSkill* skill, int32_t kind, bool pierce, RbCalcResult* result) {
  int32_t pick = -1;
  // A normal attack can add a random status: ability 91 is the chance, halved by ability 92, and
  // one of slots 0, 1, 2 and 4 is drawn with a quarter each. Slot 3 is left out.
  if (rbCalcIsNormalAttack(skill)) {
    int32_t chance = a(91);
    if (a(92) != 0) chance /= 2;
    if (rbcRoll(chance)) {
      static constexpr int32_t kPicks[4] = {0, 1, 2, 4};
      pick = kPicks[(randGet() % 100u) / 25u];
    }
  }
  static constexpr uint32_t kResisted[3] = {kRbResisted0, kRbResisted1, kRbResisted2};
  for (int32_t k = 0; k < 3; ++k) {
    int32_t v = rbcStatusValue(skill, k);
    const int32_t c = rbcStatusChance(skill, k);
    const int32_t inflict = a(47 + k);
    // For slots 0 to 2 a negative value inflicts and a positive one cures. An attack whose skill
    // leaves the slot at 0 can still inflict through ability 47, 48 or 49, which also adds to the
    // chance.
    if (v == 0 && (kind == 0 || kind == 1) && inflict != 0) v -= 1;
    const bool forced = pick == k;
    if (forced) v = -1;
    if (v > 0) {
      if (dbCharaHasStatus(D, k) && rbcRoll(std::clamp(c, 0, 100))) result->status[k] |= kRbStatusCure;
    } else if (v < 0) {
      int32_t chance = c + inflict;
      if (a(92) != 0) chance /= 2;
      // Once the random pick has drawn a status, every inflicted status of the three is certain.
      chance = pick >= 0 ? 100 : std::clamp(chance, 0, 100);
      if (rbcRoll(chance)) {
        if (d(20 + k) != 0) {
          result->flags |= kResisted[k];
        } else {
          result->status[k] = rbcInflictWord(v);
        }
      }
    }
  }
  {
    // Slot 3 has the signs the other way round: positive inflicts and negative cures. No ability
    // of the target resists it here.
    const int32_t v = rbcStatusValue(skill, 3);
    const int32_t c = std::clamp(rbcStatusChance(skill, 3), 0, 100);
    if (v > 0 && rbcRoll(c)) result->status[3] = rbcInflictWord(v);
    if (v < 0 && dbCharaHasStatus(D, 3) && rbcRoll(c)) result->status[3] |= kRbStatusCure;
  }
  {
    int32_t v = rbcStatusValue(skill, 4);
    int32_t chance = rbcStatusChance(skill, 4);
    if (pick == 4) {
      v = -1;
      chance = 100;
    } else {
      if (v < 0 && a(92) != 0) chance /= 2;
      chance = std::clamp(chance, 0, 100);
    }
    if (v < 0 && rbcRoll(chance)) {
      if (d(23) != 0) {
        result->flags |= kRbResisted4;
      } else {
        result->status[4] = rbcInflictWord(v);
      }
    }
    if (v > 0 && dbCharaHasStatus(D, 4) && rbcRoll(chance)) result->status[4] |= kRbStatusCure;
  }
  for (int32_t k = 5; k < dbresult::kStatusSlots; ++k) {
    // From slot 5 on the value is a signed amount and 0 means a cure. Abilities 24 and 25 of the
    // target block raises and reductions, unless the attacker pierces. A negative chance cannot
    // pass the roll.
    if (!rbcRoll(std::min(rbcStatusChance(skill, k), 100))) continue;
    const int32_t v = std::clamp(rbcStatusValue(skill, k), -100, 100);
    if (v == 0) {
      if (dbCharaHasStatus(D, k)) result->status[k] |= kRbStatusCure;
    } else if (v > 0 && d(24) != 0 && !pierce) {
      result->flags |= kRbRaiseBlocked;
    } else if (v < 0 && d(25) != 0 && !pierce) {
      result->flags |= kRbLowerBlocked;
    } else {
      result->status[k] = rbcInflictWord(v);
    }
  }
  // These slots take effect elsewhere: status 20 reduces damage to 0 and status 21 triples the
  // damage its holder deals, both in rbCalcTarget.
  const int32_t special = dbSkillGetSpecialNo(skill);
  if (special == 2) result->status[19] = rbcInflictWord(1);
  if (special == 5) result->status[20] = rbcInflictWord(1);
  if (special == 7) result->status[21] = rbcInflictWord(1);
  if (special == 9) {
    // Fills up to twice the maximum: with 300 of 1000 HP the gain is 1700. The 64-bit arithmetic
    // keeps the doubling from overflowing before the cap.
    const int64_t gain = 2 * static_cast<int64_t>(dbCharaGetMaxHp(D)) - dbCharaGetHp(D);
    if (gain > 0) {
      rbHpChange(result) = static_cast<int32_t>(std::min<int64_t>(rbHpChange(result) + gain, kRbSumCap));
      result->flags |= kRbHealed;
    }
  }
  result->special = special;
  if (d(71) == 0) {
    // The wait value follows the HP and SP amounts in the skill record.
    rbWaitChange(result) = dbI16(skill, 54) + std::max(a(72), 0);
  }
}

// Recovery of skill types 12 and 5, in floats truncated once at the end. An ability raises the
// amount only when positive.
void rbcRecovery(const RbcAbilities& a, const stChara* D, const stSkill* skill, int32_t kind, RbCalcResult* result) {
  const int32_t type = dbSkillGetType(skill);
  if (type != 12 && type != 5) return;
  const float maxHp = static_cast<float>(dbCharaGetMaxHp(D));
  const float hp = static_cast<float>(dbCharaGetHp(D));
  float h = static_cast<float>(dbSkillGetHpAmount(skill));
  // A rate is a percentage of the maximum: 30 of 2000 HP is 600, an ability of 20 raises it to
  // 720, and with 500 HP missing 500 is healed. The boost comes before the limit, so it cannot
  // overfill.
  if (dbSkillIsHpRate(skill)) h = h * maxHp / 100.0f;
  h = rbcBoost(h, type == 5 && kind == 4 ? a(95) : type == 12 ? a(96) : 0);
  h = std::min(h, maxHp - hp);
  if (dbCharaGetHp(D) == 0 && h > 0.0f) result->flags |= kRbRevived;
  result->flags |= kRbHealed;
  rbHpChange(result) += rbcTruncate(h);
  const float maxSp = static_cast<float>(dbCharaGetMaxSp(D));
  float s = static_cast<float>(dbSkillGetSpAmount(skill));
  if (dbSkillIsSpRate(skill)) s = s * maxSp / 100.0f;
  if (type == 12) s = rbcBoost(s, a(97));
  result->flags |= kRbSpChanged;
  rbSpChange(result) += rbcTruncate(std::min(s, maxSp - static_cast<float>(dbCharaGetSp(D))));
}

}  // namespace

// ---- Shared with the results ----

RbCalcWork* rbCalcWorkOrNull() { return g_rbcWork; }

int32_t rbCalcPlanValue(int32_t id) {
  if (!dbIsPlanDone(id)) return 0;
  const stPlan* plan = dbSearchPlan(id);
  return plan != nullptr ? dbI32(plan, 40) : 0;
}

// The inputs are 64-bit so that the sum is capped before it is narrowed and cannot wrap round.
uint32_t rbCalcCapSum(uint64_t a, uint64_t b) { return static_cast<uint32_t>(std::min<uint64_t>(a + b, kRbSumCap)); }

// ---- Result attacker ----

void rbResultSetAttacker(RbCalcResult* r, RpgUnit* unit) {
  if (r != nullptr) r->attacker = rpgBattleUnitHandle(unit);
}

RpgUnit* rbResultGetAttacker(const RbCalcResult* r) {
  return r != nullptr ? rpgBattleUnitFromHandle(r->attacker) : nullptr;
}

// ---- Life ----

bool rbCalcCreate() {
  if (g_rbcWork != nullptr) return false;
  void* memory = mlMemory::AllocInterface(sizeof(RbCalcWork), "memRpgCalc");
  if (memory == nullptr) {
    QV_LOG_ERROR("battle calc: the calculation block cannot be allocated");
    return false;
  }
  // No constructor runs on this memory, so the zero fill is the starting state: members added to
  // RbCalcWork must be valid as all-zero bytes.
  std::memset(memory, 0, sizeof(RbCalcWork));
  g_rbcWork = static_cast<RbCalcWork*>(memory);
  g_rbcWork->rewards.startBestCombo = static_cast<uint32_t>(std::min<uint64_t>(dbGetStat(DbStat::MaxHits), UINT32_MAX));
  g_rbcWork->rewards.startBestDamage = static_cast<uint32_t>(std::min<uint64_t>(dbGetStat(DbStat::MaxDamage), UINT32_MAX));
  return true;
}

void rbCalcDestroy() {
  if (g_rbcWork == nullptr) return;
  mlMemory::FreeInterface(g_rbcWork);
  g_rbcWork = nullptr;
}

RbCalcWork* rbCalcGetWork() { return g_rbcWork; }

// ---- An action ----

void rbCalcBeginAction(RpgUnit* attacker, const stSkill* skill) {
  RbCalcWork* w = g_rbcWork;
  if (w == nullptr) return;
  const bool party = rpgUnitIsParty(attacker);
  // Combo and chain damage survive from action to action while the same side keeps acting, and
  // start again when the side changes.
  if (!w->hasPreviousSide || party != w->previousSideParty) {
    w->combo = 0;
    w->chainDamage = 0;
  }
  w->hasPreviousSide = true;
  w->previousSideParty = party;
  w->attacker = attacker;
  w->skill = skill;
  w->flags = 0;
  w->targetCount = 0;
  w->pass = 0;
  w->hitsLanded = 0;
  w->passHits = 0;
  w->actionDamage = 0;
  w->previousChain = 0;
  w->attackerSpGain = 0;
  std::fill(w->targetSpGain, w->targetSpGain + kRbCalcTargetMax, 0);
  w->groupBoost = 0;
  w->assistBonus = 0;
  w->assistCount = 0;
  std::fill(w->assistIds, w->assistIds + kRbCalcAssistMax, 0);
  std::memset(w->results, 0, sizeof w->results);
  std::memset(w->totals, 0, sizeof w->totals);
  dbClearActionResult(&w->selfResult);
  dbClearActionResult(&w->selfTotal);
}

bool rbCalcAddTargetFacing(RpgUnit* unit, int32_t facing) {
  RbCalcWork* w = g_rbcWork;
  if (w == nullptr || unit == nullptr || w->targetCount >= kRbCalcTargetMax) return false;
  w->targets[w->targetCount] = unit;
  w->facing[w->targetCount] = std::clamp(facing, kRpgFacingFront, kRpgFacingBack);
  // One boss among the targets is enough to add the second set of hits, for all targets of the
  // action.
  if (rpgUnitIsEnemy(unit) && rpgUnitIsBoss(unit)) w->flags |= kRbCalcAltHits;
  ++w->targetCount;
  return true;
}

bool rbCalcAddTarget(RpgUnit* unit) {
  RbCalcWork* w = g_rbcWork;
  if (w == nullptr) return false;
  // The facing is taken relative to the stored attacker, so rbCalcBeginAction has to come first.
  return rbCalcAddTargetFacing(unit, rpgUnitGetFacingRelation(w->attacker, unit));
}

void rbCalcSetAssists(int32_t count, const int32_t* ids) {
  RbCalcWork* w = g_rbcWork;
  if (w == nullptr || ids == nullptr || count <= 0) return;
  const int32_t attackerId = dbCharaGetId(rpgUnitGetRecord(w->attacker));
  const int32_t n = std::min(count, kRbCalcAssistMax);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t b = dbGetBond(attackerId, ids[i]);
    // Because 1 is taken off, the steps start at 101, 201 and so on: a bond of 100 adds nothing,
    // 101 adds 5 percent, 250 adds 10, and 401 or more adds 20. The bonuses of several assistants
    // add up.
    const int32_t c = (b - (b > 1 ? 1 : 0)) / 100;
    w->assistBonus += std::min(c, 4) * 5;
    w->assistIds[i] = ids[i];
  }
  w->assistCount = n;
  w->flags |= kRbCalcAssists;
}

void rbCalcSetGroupBoost(int32_t perMille) {
  if (g_rbcWork != nullptr) g_rbcWork->groupBoost = perMille;
}

int32_t rbCalcPassLimit() {
  const RbCalcWork* w = g_rbcWork;
  if (w == nullptr) return 0;
  int32_t limit = dbSkillGetHitCount(w->skill);
  // The second hits follow the ordinary ones: with 3 and 2 the limit is 5, and rbCalcHitRound
  // treats passes 4 and 5 as alternative.
  if ((w->flags & kRbCalcAltHits) != 0) limit += dbSkillGetHitCount2(w->skill);
  return limit;
}

bool rbCalcHitRound() {
  RbCalcWork* w = g_rbcWork;
  if (w == nullptr) return false;
  if (++w->pass > rbCalcPassLimit()) return false;
  const int32_t hits = dbSkillGetHitCount(w->skill);
  // The combo rises only after this loop, so all targets of a pass are calculated with the same
  // combo bonus, whatever their order.
  for (int32_t i = w->targetCount - 1; i >= 0; --i) {
    rbCalcTarget(w->attacker, w->targets[i], w->facing[i], w->skill, w->combo, &w->results[i], w->pass > hits);
  }
  const int32_t kind = dbSkillGetAttackKind(w->skill);
  const int32_t before = w->combo;
  for (int32_t i = 0; i < w->targetCount; ++i) {
    // Misses and attack kinds above 3 do not count: three targets with one miss raise the combo by
    // 2.
    if ((w->results[i].flags & kRbMiss) == 0 && kind <= 3) ++w->combo;
  }
  if (w->combo == before) {
    w->passHits = 0;
  } else {
    w->passHits = w->combo;
    w->hitsLanded += w->combo - before;
  }
  for (int32_t i = 0; i < w->targetCount; ++i) {
    // Damage is stored as a negative HP change, so subtracting it makes the chain total grow.
    if ((w->results[i].flags & kRbDamage) != 0) w->chainDamage -= rbHpChange(&w->results[i]);
  }
  int64_t d = w->chainDamage - w->previousChain;
  int64_t m = 0;
  if (d != 0) {
    // A pass that deals nothing keeps the mark: clearing it would count the earlier passes again.
    w->actionDamage += d;
    w->previousChain = w->chainDamage;
    if (kind == 1 || kind == 3 || rbCalcIsCostSkill(w->skill)) m = d;
  }
  stChara* A = rpgUnitGetRecord(w->attacker);
  if (rpgUnitIsParty(w->attacker)) {
    if (w->combo > w->bestCombo) {
      w->bestCombo = std::min(w->combo, 99999);
      dbAddStat(DbStat::MaxHits, w->bestCombo);
    }
    if (w->chainDamage > 0 && w->chainDamage > w->bestDamage) {
      w->bestDamage = static_cast<int32_t>(std::min<int64_t>(w->chainDamage, kRbSumCap));
      dbAddStat(DbStat::MaxDamage, w->bestDamage);
    }
  }
  dbClearActionResult(&w->selfResult);
  const int32_t a82 = dbCharaGetAbility(A, 82);
  // Ability 82 heals the attacker by a percentage of d, and ability 83 adds a share of m for cost
  // or special skills. With d 1500 and ability 82 at 5 the heal is 75; a tiny positive share still
  // gives 1. Missing HP is the upper limit.
  int64_t l = d * (a82 >= 1 ? a82 : 0);
  if (rbCalcIsCostSkill(w->skill) || dbSkillIsSpecial(w->skill)) {
    const int64_t extra = m * dbCharaGetAbility(A, 83);
    if (extra > 0) l += extra;
  }
  if (l > 0) {
    l = l > 99 ? l / 100 : 1;
    const int64_t heal = std::min<int64_t>(dbCharaGetMaxHp(A) - dbCharaGetHp(A), l);
    if (heal > 0) {
      w->selfResult.flags |= kRbHealed;
      rbHpChange(&w->selfResult) = static_cast<int32_t>(heal);
    }
  }
  return true;
}

void rbCalcSetPassObserver(RbCalcPassObserver observer, void* context) {
  g_rbcObserver = observer;
  g_rbcObserverContext = context;
}

void rbCalcRunAction() {
  RbCalcWork* w = g_rbcWork;
  if (w == nullptr) return;
  std::memset(w->results, 0, sizeof w->results);
  std::memset(w->totals, 0, sizeof w->totals);
  const int32_t limit = rbCalcPassLimit();
  while (w->pass < limit) {
    if (!rbCalcHitRound()) break;
    // The observer runs when the pass has been calculated but not yet applied, so it sees the new
    // results before rbCalcApplyPass.
    if (g_rbcObserver != nullptr) g_rbcObserver(g_rbcObserverContext);
    rbCalcApplyPass();
    for (int32_t i = 0; i < w->targetCount; ++i) dbActionResultCombine(&w->totals[i], &w->results[i], &w->totals[i]);
    dbActionResultCombine(&w->selfTotal, &w->selfResult, &w->selfTotal);
  }
  // The getters read results, so the sums replace the last pass and callers see the action as a
  // whole.
  for (int32_t i = 0; i < w->targetCount; ++i) w->results[i] = w->totals[i];
  w->selfResult = w->selfTotal;
}

bool rbCalcEndAction() {
  RbCalcWork* w = g_rbcWork;
  if (w == nullptr) return false;
  // The return value tells whether the caller had already run all passes; if not, they are run
  // here before anything is granted.
  const bool ranAll = w->pass >= rbCalcPassLimit();
  if (!ranAll) rbCalcRunAction();
  stChara* A = rpgUnitGetRecord(w->attacker);
  auto gainSp = [](stChara* c, int32_t gain) {
    if (c != nullptr && gain > 0) dbCharaSetSp(c, static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(dbCharaGetSp(c)) + gain, INT32_MAX)));
  };
  gainSp(A, w->attackerSpGain);
  for (int32_t i = 0; i < w->targetCount; ++i) gainSp(rpgUnitGetRecord(w->targets[i]), w->targetSpGain[i]);
  const int32_t a104 = dbCharaGetAbility(A, 104);
  if (a104 > 0 && w->hitsLanded > 0) {
    w->rewards.money = rbCalcCapSum(w->rewards.money, static_cast<uint64_t>(a104) * static_cast<uint64_t>(w->hitsLanded));
  }
  for (int32_t i = 0; i < w->targetCount; ++i) {
    int32_t& word = w->targets[i]->moduleWords[kRbEndureWord];
    if ((word & kRbEndurePending) != 0) word = (word & ~kRbEndurePending) | kRbEndureUsed;
  }
  // With the count at 0 rbCalcGetTarget and rbCalcGetResult answer null, so results have to be
  // read before the action is ended.
  w->targetCount = 0;
  w->pass = 0;
  return ranAll;
}

// Ranges from 0.9 at draw 0 to 0.91999 at draw 1999.
float rbCalcRandomFactor(uint32_t draw) { return 0.9f + static_cast<float>(draw % 2000u) * 0.00001f; }

bool rbCalcTarget(RpgUnit* attackerUnit, RpgUnit* targetUnit, int32_t facing, const stSkill* skill, int32_t combo,
                  RbCalcResult* result, bool alternative) {
  dbClearActionResult(result);
  stChara* A = rpgUnitGetRecord(attackerUnit);
  stChara* D = rpgUnitGetRecord(targetUnit);
  if (A == nullptr || D == nullptr || result == nullptr || skill == nullptr) return false;
  rbResultSetAttacker(result, attackerUnit);
  const bool fever = rpgBattleFeverActive();
  const bool aPlayer = dbCharaIsPlayer(A);
  const bool dPlayer = dbCharaIsPlayer(D);

  float atk = static_cast<float>(dbCharaGetAttack(A));
  float mag = static_cast<float>(dbCharaGetMagicAttack(A));
  float aAcc8 = static_cast<float>(dbCharaGetParam8(A));
  float aAcc10 = static_cast<float>(dbCharaGetParam10(A));
  if (fever && aPlayer) {
    atk *= 1.1f;
    mag *= 1.1f;
    aAcc8 *= 1.1f;
    aAcc10 *= 1.1f;
  }
  // The factors multiply: an attack of 1000 becomes 1452 with the fever bonus (1.1), a status
  // count of 20 (1.2) and the last-of-side bonus (1.1).
  atk *= rbcStatusPercent(A, 5);
  mag *= rbcStatusPercent(A, 7);
  aAcc8 *= rbcStatusPercent(A, 10);
  aAcc10 *= rbcStatusPercent(A, 12);
  if (aPlayer && rpgCoreIsLastOfSide(A)) {
    atk *= 1.1f;
    mag *= 1.1f;
  }

  float def = static_cast<float>(dbCharaGetDefense(D));
  float mdef = static_cast<float>(dbCharaGetMagicDefense(D));
  float dAcc8 = static_cast<float>(dbCharaGetParam8(D));
  float speed = static_cast<float>(dbCharaGetSpeed(D));
  float dAcc10 = static_cast<float>(dbCharaGetParam10(D));
  if (fever && dPlayer) {
    def *= 1.1f;
    mdef *= 1.1f;
    dAcc8 *= 1.1f;
    speed *= 1.1f;
    dAcc10 *= 1.1f;
  }
  def *= rbcStatusPercent(D, 6);
  mdef *= rbcStatusPercent(D, 8);
  speed *= rbcStatusPercent(D, 9);
  dAcc8 *= rbcStatusPercent(D, 10);
  dAcc10 *= rbcStatusPercent(D, 12);
  if (dPlayer && rpgCoreIsLastOfSide(D)) {
    def *= 1.1f;
    mdef *= 1.1f;
  }

  int32_t kind = dbSkillGetAttackKind(skill);
  // From here on kinds 2 and 3 are calculated as 0 and 1, with attack against defence or magic
  // attack against magic defence.
  if (kind == 2) kind = 0;
  if (kind == 3) kind = 1;

  if (kind == 0 || kind == 1) {
    int32_t chance = 100;
    if (!rpgBattleFlag(kBattleFlagHitCheckOff)) {
      // A divisor at or below 0 (speed lowered to nothing) cannot be evaded.
      const float divisor = aAcc10 * 0.5f + speed;
      if (divisor > 0.0f) {
        const float bonus = facing == 1 ? 15.0f : facing == 2 ? 25.0f : 0.0f;
        // With parameter 10 at 100, parameter 8 at 50 and a target speed of 100, this is 150 / 150
        // x 70 = 70, plus 15 for facing 1 = 85. A finished plan 6 adds its value for the party
        // only.
        float c = (aAcc10 + aAcc8) / divisor * 70.0f + bonus;
        if (rpgUnitIsParty(attackerUnit)) c += static_cast<float>(rbCalcPlanValue(6));
        chance = rbcPercent(c);
      }
    }
    // Drawn even when the check is off and the chance is 100, so that setting does not shift later
    // draws.
    const int32_t roll = static_cast<int32_t>((randGet() & 0xFFFFu) % 100u);
    // The roll must exceed the chance to miss: at 85 only 86 to 99 miss, and at 0 a roll of 0
    // still hits.
    if (roll > chance) {
      result->flags |= kRbMiss;
      return true;
    }
  }

  RbcAbilities a;
  RbcAbilities d;
  // The attacker's table has to be read first, because its ability 26 decides how the target's
  // table is fetched.
  dbCharaGetAbilityTable(A, a.table, true);
  dbCharaGetAbilityTable(D, d.table, a(26) == 0);
  bool pierce = a(26) != 0;

  const int32_t hits = alternative ? dbSkillGetHitCount2(skill) : dbSkillGetHitCount(skill);
  const int32_t power = alternative ? dbSkillGetPower2(skill) : dbSkillGetPower(skill);
  if (alternative && kind >= 1) kind = 1;
  float f = 0.0f;
  // Power is a percentage shared among the hits: 300 over 3 hits gives 1.0 each, while a hit count
  // of 0 keeps the full 3.0.
  if (power != 0) f = hits == 0 ? static_cast<float>(power) / 100.0f : static_cast<float>(power) / static_cast<float>(hits) / 100.0f;

  const int32_t element = dbSkillGetElement(skill);
  const int32_t resist = element <= 4 ? dbCharaGetResist(D, element) : 0;
  const float e = rbcResistFactor(resist, pierce);
  result->elementFactor = e;
  result->element = element;

  float amount = 0.0f;
  switch (kind) {
    case 0:
    case 1: {
      const float offence = kind == 0 ? atk : mag;
      const float guard = kind == 0 ? def : mdef;
      if (dbSkillHasComboFormula(skill)) {
        RpgComboStrength cs;
        const int32_t partners = rpgCoreGetComboStrength(A, skill, &cs);
        const int32_t ordinaryHits = dbSkillGetHitCount(skill);
        // No hit count leaves the combination term out rather than dividing by 0.
        const float term = ordinaryHits != 0 ? static_cast<float>(cs.affinity) / static_cast<float>(ordinaryHits * 100) : 0.0f;
        const float strength = kind == 0 ? cs.attack : cs.magic;
        amount = (term + f) * (strength * 5.0f * e - guard * 3.0f) * rbCalcRandomFactor(randGet());
        if (partners == 0) amount = 0.0f;
      } else {
        // The element scales the offence but not the guard. Offence 1000, guard 500, e 1 and f 1
        // give (5000 - 1500) x 0.9 = 3150 at the lowest draw. A strong guard can make the amount
        // negative, which ends as 0 damage.
        amount = rbCalcRandomFactor(randGet()) * ((offence * 5.0f * e - guard * 3.0f) * f);
      }
      if (d(kind == 0 ? 55 : 56) != 0) amount = 0.0f;
      break;
    }
    case 4:
      // Kind 4 works only on the living and kind 5 only on the dead; the wrong sort of target is a
      // miss, without statuses.
      if (dbCharaIsDead(D)) {
        result->flags |= kRbMiss;
        return true;
      }
      rbcRecovery(a, D, skill, kind, result);
      break;
    case 5:
      if (!dbCharaIsDead(D)) {
        result->flags |= kRbMiss;
        return true;
      }
      rbcRecovery(a, D, skill, kind, result);
      break;
    case 7:
    case 8:
      result->flags |= kRbMiss;
      return true;
    default:
      break;
  }

  // When both sides have ability 26, piercing ends for the statuses and the resistances below; the
  // element factor was already calculated with it.
  if (a(26) != 0 && d(26) != 0) {
    result->flags |= kRbPierceCancelled;
    pierce = false;
    a.table[27] = 0;
  }
  const RbCalcWork* w = g_rbcWork;
  // Statuses are rolled in the first pass only, so a skill with many hits does not multiply its
  // chances. An attack that misses in that pass inflicts none.
  const bool firstPass = w == nullptr || w->pass <= 1;
  if (firstPass) rbcStatuses(a, D, d, skill, kind, pierce, result);
  if (kind != 0 && kind != 1) return true;

  const int32_t cut = d(kind == 0 ? 2 : 3);
  amount *= rbcResistFactor(cut, pierce || a(27) != 0);
  const bool group2Plain = rbcGroup2Plain(skill);
  if (group2Plain) {
    amount *= 1.0f + static_cast<float>(w != nullptr ? w->groupBoost : 0) * 0.001f;
    if (w != nullptr && (w->flags & kRbCalcAssists) != 0) amount *= 1.0f + static_cast<float>(w->assistBonus) / 100.0f;
  }
  if (attackerUnit->attacksThisTurn == 1) amount = rbcBoost(amount, a(66));
  if (element != 0) amount = rbcBoost(amount, a(65));
  if (e > 0.0f) amount = rbcBoost(amount, a(74));
  if (fever && aPlayer) amount = rbcBoost(amount, a(75));
  if (!group2Plain) amount = rbcBoost(amount, a(80));
  if (kind == 1 && (rbCalcIsCostSkill(skill) || dbSkillIsSpecial(skill))) amount = rbcBoost(amount, a(81));
  const int32_t category = dbSkillGetAttribute(skill);
  // Categories 1 to 5 use resistance slots 5 to 9, after the slots 0 to 4 of the elements.
  if (category >= 1 && category <= 5) amount *= rbcResistFactor(dbCharaGetResist(D, 4 + category), pierce);
  // Half a percent per combo hit: a combo of 40 gives 1.2. Ability 73 multiplies by a further 1.4
  // at that combo, 1.68 in all.
  amount *= 1.0f + static_cast<float>(combo) * 0.005f;
  if (a(73) > 0) amount *= 1.0f + static_cast<float>(combo) * 0.01f;
  if (dbCharaHasStatus(A, 21)) amount *= 3.0f;
  if (dbCharaHasPaidBoost(A)) amount *= 1.0f + static_cast<float>(dbCharaGetPaidBoostPercent(A)) / 100.0f;
  // The target's ability 54 cancels damage above a combo limit: at 10, a combo of 10 still hurts
  // and 11 does not.
  if (d(54) > 0 && d(54) < combo) amount = 0.0f;

  // With attacker parameters 10 and 8 at 100 and 50 and both of the target's at 50, the base is 25
  // + 10 - 20 = 15. A negative base becomes 0 before the abilities are added, so it does not eat
  // into ability 50.
  int32_t critical = rbcPercent(aAcc10 * 0.25f + aAcc8 / 5.0f - (dAcc10 / 5.0f + dAcc8 / 5.0f));
  critical = std::clamp(critical + a(50) - d(51), 0, 100);
  if (static_cast<int32_t>((randGet() & 0xFFFFu) % 100u) < critical) {
    result->flags |= kRbCritical;
    amount *= a(78) >= 1 ? 1.5f + static_cast<float>(a(78)) / 100.0f : 1.5f;
  }

  if (dbCharaHasStatus(D, 20)) {
    amount = 0.0f;
  } else {
    if (d(67) == 0) {
      if (facing == kRpgFacingSide) {
        amount *= 1.2f;
      } else if (facing == kRpgFacingBack) {
        amount = rbcBoost(amount * 1.4f, a(77));
      } else {
        amount = rbcBoost(amount, a(76));
      }
    }
    // Defending halves the damage unless the attacker has ability 79. A negative ability 82 of the
    // target lowers it further: -20 gives a factor of 0.3.
    if (dbCharaIsDefending(D) && a(79) == 0) amount *= d(82) < 0 ? 0.5f + static_cast<float>(d(82)) / 100.0f : 0.5f;
  }

  // Truncated and capped; extreme values that overflowed to infinity reach the cap, and NaN (infinity
  // times a factor of 0) counts as 0.
  const int64_t cap = a(33) != 0 ? kRbSumCap : kRbHitCap;
  int32_t hit = 0;
  // Anything below 1, including negative amounts, becomes 0, yet the result still carries the
  // damage flag as a hit.
  if (amount >= 1.0f) hit = static_cast<int32_t>(amount >= static_cast<float>(cap) ? cap : static_cast<int64_t>(amount));
  if (rpgBattleFlag(kBattleFlagNoDamage)) hit = 0;
  result->flags |= kRbDamage;
  // Subtracted rather than assigned, since special 9 in rbcStatuses may already have put a heal
  // here.
  rbHpChange(result) -= hit;
  return true;
}

// ---- Getters ----

int32_t rbCalcGetTargetCount() { return g_rbcWork != nullptr ? g_rbcWork->targetCount : 0; }
RpgUnit* rbCalcGetTarget(int32_t i) {
  return g_rbcWork != nullptr && i >= 0 && i < g_rbcWork->targetCount ? g_rbcWork->targets[i] : nullptr;
}
RbCalcResult* rbCalcGetResult(int32_t i) {
  return g_rbcWork != nullptr && i >= 0 && i < g_rbcWork->targetCount ? &g_rbcWork->results[i] : nullptr;
}
RpgUnit* rbCalcGetAttacker() { return g_rbcWork != nullptr ? g_rbcWork->attacker : nullptr; }
bool rbCalcAttackerIsParty() { return g_rbcWork != nullptr && rpgUnitIsParty(g_rbcWork->attacker); }
// Null when the attacker gained nothing, which is told by the flags and not by the amount.
RbCalcResult* rbCalcGetSelfResult() {
  return g_rbcWork != nullptr && g_rbcWork->selfResult.flags != 0 ? &g_rbcWork->selfResult : nullptr;
}
bool rbCalcUsesAltHits() { return g_rbcWork != nullptr && (g_rbcWork->flags & kRbCalcAltHits) != 0; }
// Reading clears the value, so the hits of one pass are reported only once.
int32_t rbCalcTakeRoundHits() {
  if (g_rbcWork == nullptr) return 0;
  const int32_t hits = g_rbcWork->passHits;
  g_rbcWork->passHits = 0;
  return hits;
}
int64_t rbCalcGetChainDamage() {
  return g_rbcWork != nullptr ? std::clamp<int64_t>(g_rbcWork->chainDamage, -kRbSumCap, kRbSumCap) : 0;
}
int32_t rbCalcGetBestCombo() { return g_rbcWork != nullptr ? g_rbcWork->bestCombo : 0; }
int32_t rbCalcGetBestDamage() { return g_rbcWork != nullptr ? g_rbcWork->bestDamage : 0; }
int32_t rbCalcGetCombo() { return g_rbcWork != nullptr ? g_rbcWork->combo : 0; }
// Changes the combo alone; chain damage and the best combo stay as they are.
void rbCalcSetCombo(int32_t combo) {
  if (g_rbcWork != nullptr) g_rbcWork->combo = combo;
}
int64_t rbCalcGetActionDamage() { return g_rbcWork != nullptr ? g_rbcWork->actionDamage : 0; }

// Normal attacks and cost skills share group 0 and both exclude types 6 and 12; only the cost,
// zero or positive, separates them.
bool rbCalcIsNormalAttack(const stSkill* skill) {
  const int32_t type = dbSkillGetType(skill);
  return skill != nullptr && dbSkillGetGroup(skill) == 0 && dbSkillGetCost(skill) == 0 && type != 6 && type != 12;
}

bool rbCalcIsCostSkill(const stSkill* skill) {
  const int32_t type = dbSkillGetType(skill);
  return skill != nullptr && dbSkillGetGroup(skill) == 0 && dbSkillGetCost(skill) > 0 && type != 6 && type != 12;
}
