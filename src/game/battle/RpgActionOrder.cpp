/*
 * Keeps the battle's action order in per-unit wait counters: the lowest order key acts first, and
 * time passes by lowering the counters. A turn opens with rpgUnitBtlTurnStart, gathers action cost
 * through rpgUnitPaySkill or rpgUnitDefend, and closes with rpgUnitBtlTurnEnd, which turns the
 * cost into the next wait. rpgCoreNextActor answers a unit that is ready, or else lets time pass
 * until one is. While fever runs, enemies are held back and party members take turns on small rank
 * numbers. The cost helpers at the end derive prices from abilities.
 */
#include "game/battle/RpgActionOrder.h"

#include <algorithm>
#include <cstdint>

#include "database/state/DbActionResult.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSkills.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RpgBattleList.h"
#include "game/rpg/RpgUnit.h"

namespace {

RpgActionOrderHooks g_raoHooks;

constexpr int32_t kRaoMaxUnits = 68;

struct RaoEntry {
  int32_t position;
  RpgUnit* unit;
};

int32_t raoAbility(RpgUnit* u, int32_t n) { return dbCharaGetAbility(rpgUnitGetRecord(u), n); }

bool raoLiving(RpgUnit* u) {
  const stChara* r = rpgUnitGetRecord(u);
  return r != nullptr && !dbCharaIsDead(r);
}

bool raoPlayer(RpgUnit* u) { return dbCharaIsPlayer(rpgUnitGetRecord(u)); }

// Lower key first, then higher speed, then the earlier place in the battle list. No two entries of
// a list share a place, so the order is fully determined even though std::sort is not stable.
bool raoBefore(const RaoEntry& a, const RaoEntry& b) {
  const int32_t ka = rpgUnitOrderKey(a.unit);
  const int32_t kb = rpgUnitOrderKey(b.unit);
  if (ka != kb) return ka < kb;
  const int32_t sa = dbCharaGetSpeed(rpgUnitGetRecord(a.unit));
  const int32_t sb = dbCharaGetSpeed(rpgUnitGetRecord(b.unit));
  if (sa != sb) return sa > sb;
  return a.position < b.position;
}

// The living units of the battle list with their places; returns how many.
int32_t raoCollectLiving(RaoEntry* out) {
  int32_t n = 0;
  int32_t position = 0;
  rpgBattleListForEach([&](RpgUnit* u) {
    if (raoLiving(u) && n < kRaoMaxUnits) out[n++] = RaoEntry{position, u};
    // Dead units take up a place too, so the tie-break between the living does not shift when
    // somebody falls.
    ++position;
  });
  return n;
}

// Fever-gauge cost of a fever skill for a player.
int32_t raoFeverCost(RpgUnit* u) {
  // Ability 103 acts as a percentage of the full price: 50 gives 625, while 0 or less leaves 1250.
  const int32_t a103 = raoAbility(u, 103);
  return a103 > 0 ? 1250 * a103 / 100 : 1250;
}

bool raoAttackKind(const stSkill* s) { return dbSkillGetAttackKind(s) <= 3; }

void raoShowCost(RpgUnit* u) {
  // The hook receives the turn's running total, so callers put their cost into actionCost first.
  if (g_raoHooks.showActionCost != nullptr) g_raoHooks.showActionCost(u, u->actionCost);
}

}  // namespace

void rpgActionOrderSetHooks(const RpgActionOrderHooks& hooks) { g_raoHooks = hooks; }
const RpgActionOrderHooks& rpgActionOrderGetHooks() { return g_raoHooks; }

// The counter as the order sees it. During fever a unit that is not of the party kind gets
// kRpgFeverEnemyHold on top; the stored counter itself stays unchanged.
int32_t rpgUnitOrderKey(RpgUnit* unit) {
  if (unit == nullptr) return 0;
  const bool held = unit->kind != kRpgUnitParty && rpgBattleFeverActive();
  return unit->waitCounter + (held ? kRpgFeverEnemyHold : 0);
}

// Units whose key is already 0 are ready; raoBefore chooses among them and no counter changes.
// Otherwise the smallest key is taken off the counters: 300, 450 and 500 become 0, 150 and 200. On
// that second path a tie goes to the earlier place in the list, without looking at speed. Null
// when nobody lives.
RpgUnit* rpgCoreNextActor() {
  RaoEntry ready[kRaoMaxUnits];
  int32_t n = 0;
  int32_t position = 0;
  bool anyLiving = false;
  int32_t smallest = 0;
  RpgUnit* first = nullptr;
  rpgBattleListForEach([&](RpgUnit* u) {
    const int32_t at = position++;
    if (!raoLiving(u)) return;
    const int32_t key = rpgUnitOrderKey(u);
    if (key == 0 && n < kRaoMaxUnits) ready[n++] = RaoEntry{at, u};
    if (!anyLiving || key < smallest) {
      smallest = key;
      first = u;
    }
    anyLiving = true;
  });
  if (n > 0) {
    std::sort(ready, ready + n, raoBefore);
    return ready[0].unit;
  }
  if (!anyLiving) return nullptr;
  const bool fever = rpgBattleFeverActive();
  rpgBattleListForEach([&](RpgUnit* u) {
    stChara* r = rpgUnitGetRecord(u);
    // During fever, time passes for players only.
    if (r == nullptr || (fever && !dbCharaIsPlayer(r))) return;
    if (!dbCharaIsDead(r)) {
      u->waitCounter -= smallest;
    } else if (dbCharaIsPlayer(r) && dbCharaGetAbility(r, 63) != 0) {
      // A fallen player with ability 63 waits for its revival on the same clock; rbTurnFindReviver
      // accepts it once this counter is below 1.
      u->reviveCounter -= smallest;
    }
  });
  return first;
}

bool rpgCoreGetActionOrder(RpgUnit* out[kRpgActionOrderSlots]) {
  return rpgCoreGetActionOrderN(out, kRpgActionOrderSlots);
}

// Reads the order without moving it on. Slots beyond the living units are set to null, and the
// answer tells whether anybody lives, even when out is null.
bool rpgCoreGetActionOrderN(RpgUnit** out, int32_t count) {
  RaoEntry living[kRaoMaxUnits];
  const int32_t n = raoCollectLiving(living);
  if (out != nullptr && count > 0) std::fill(out, out + count, nullptr);
  if (n == 0) return false;
  std::sort(living, living + n, raoBefore);
  if (out != nullptr) {
    for (int32_t i = 0; i < n && i < count; ++i) out[i] = living[i].unit;
  }
  return true;
}

// Packs the counters for fever. Living players get 0, 1, 2 and so on in their present order;
// enemies move up together until the lowest has at least 5, which keeps the gaps between them.
// Enemies at 2 and 7 become 5 and 10, while a lowest of 5 or more is left alone.
void rpgCoreNormalizeWaitCounters() {
  RaoEntry living[kRaoMaxUnits];
  const int32_t n = raoCollectLiving(living);
  bool anyEnemy = false;
  int32_t smallestEnemy = 0;
  for (int32_t i = 0; i < n; ++i) {
    if (raoPlayer(living[i].unit)) continue;
    if (!anyEnemy || living[i].unit->waitCounter < smallestEnemy) smallestEnemy = living[i].unit->waitCounter;
    anyEnemy = true;
  }
  std::sort(living, living + n, raoBefore);
  const int32_t lift = anyEnemy && smallestEnemy < 5 ? 5 - smallestEnemy : 0;
  int32_t rank = 0;
  for (int32_t i = 0; i < n; ++i) {
    RpgUnit* u = living[i].unit;
    if (raoPlayer(u)) {
      u->waitCounter = rank++;
    } else {
      u->waitCounter += lift;
    }
  }
}

void rpgCoreActNext(RpgUnit* unit, RpgUnit* excluded) {
  rpgBattleListForEach([&](RpgUnit* u) {
    if (u == excluded || !raoLiving(u)) return;
    // The chosen unit gets 1 and the other living ones go up by 2, so one that stood at 0 now has
    // 2 and comes after it. The excluded unit keeps its counter.
    u->waitCounter = u == unit ? 1 : u->waitCounter + 2;
  });
  if (rpgBattleFeverActive()) rpgCoreNormalizeWaitCounters();
}

bool rpgUnitAddWaitCounter(RpgUnit* unit, int32_t delta) {
  if (rpgUnitGetRecord(unit) == nullptr) return false;
  // Added in 64 bits so that a large delta cannot wrap before the clamp. A counter of 100 with a
  // delta of -300 ends at 0.
  const int64_t next = static_cast<int64_t>(unit->waitCounter) + delta;
  unit->waitCounter = static_cast<int32_t>(std::clamp<int64_t>(next, 0, kRpgWaitCounterMax));
  return true;
}

bool rpgUnitBtlTurnStart(RpgUnit* unit, RbCalcResult* result) {
  dbClearActionResult(result);
  stChara* r = rpgUnitGetRecord(unit);
  if (r == nullptr) return false;
  unit->actionCost = unit->costCarry = unit->turnWord = unit->attacksThisTurn = 0;
  unit->turnSelection = -1;
  // Without a result only the per-turn fields above are reset; the defending mark, HP and SP stay
  // as they are.
  if (result == nullptr) return true;
  dbCharaSetDefending(r, false);
  const int32_t maxHp = dbCharaGetMaxHp(r);
  const int32_t maxSp = dbCharaGetMaxSp(r);
  int64_t hp = 0;
  int64_t sp = 0;
  if (dbCharaHasStatus(r, 0)) {
    result->flags |= kRbDamage;
    // With 1600 maximum HP the status in slot 0 takes 100 and the one in slot 3 gives 66, together
    // -34. The parts are summed in hp and written once below, so gains and losses offset each
    // other before death is checked.
    hp -= maxHp / 16;
  }
  if (dbCharaHasStatus(r, 1)) {
    // The skipped turn is not free: rpgUnitBtlTurnEnd later turns these 500 into the wait before
    // the next one.
    unit->actionCost += 500;
    result->flags |= kRbTurnSkipped;
  }
  if (dbCharaHasStatus(r, 3)) {
    result->flags |= kRbHealed;
    hp += maxHp / 24;
  }
  if (const int32_t a43 = dbCharaGetAbility(r, 43); a43 != 0) {
    const int64_t a = static_cast<int64_t>(maxHp) * a43 / 100;
    if (a > 0) result->flags |= kRbHealed;
    if (a < 0) result->flags |= kRbDamage;
    hp += a;
  }
  if (const int32_t a44 = dbCharaGetAbility(r, 44); a44 != 0) {
    const int64_t a = static_cast<int64_t>(maxSp) * a44 / 100;
    if (a > 0) result->flags |= kRbSpChanged;
    if (a < 0) result->flags |= kRbSpLost;
    sp += a;
  }
  if (hp != 0) {
    const int32_t before = dbCharaGetHp(r);
    const int64_t wanted = std::clamp<int64_t>(before + hp, 0, maxHp);
    dbCharaSetHp(r, static_cast<int32_t>(wanted));
    // The result carries the whole sum, not the clamped one: a loss of 100 at 50 HP is reported as
    // 100, while damageTotal below counts only the HP really lost.
    rbHpChange(result) = static_cast<int32_t>(hp);
    const int64_t lost = before - dbCharaGetHp(r);
    if (lost > 0) unit->damageTotal = static_cast<uint32_t>(std::min<int64_t>(unit->damageTotal + lost, UINT32_MAX));
    if (dbCharaIsDead(r)) {
      rbCalcTallyDefeat(unit, nullptr);
      dbCharaClearStatus(r);
      dbCharaSetDoubleHp(r, false);
      unit->noLodLock = 0;
      rpgUnitSetNoLod(unit, false);
      dbCharaSetPaidBoost(r, false);
    }
  }
  if (sp != 0) {
    dbCharaSetSp(r, static_cast<int32_t>(std::clamp<int64_t>(dbCharaGetSp(r) + sp, 0, maxSp)));
    rbSpChange(result) = static_cast<int32_t>(sp);
  }
  std::fill(unit->turnScratch, unit->turnScratch + 5, 0);
  const int32_t partnerId = dbCharaGetPartnerId(r);
  if (partnerId != 0) {
    stChara* partner = dbSearchPartyMember(partnerId);
    if (partner != nullptr && !dbCharaIsDead(partner)) {
      // The living partner gets a tenth of its own maximum HP with the fraction dropped, so 255
      // gives 25.
      dbCharaSetHp(partner, dbCharaGetHp(partner) + static_cast<int32_t>(dbCharaGetMaxHp(partner) * 0.1));
      dbCharaSetSp(partner, dbCharaGetSp(partner) + 10);
    }
  }
  dbActionResultNormalize(result);
  return true;
}

int32_t rpgUnitCounterFromCost(RpgUnit* unit, int32_t cost, bool capAt1000) {
  int64_t c = cost;
  // The part above 750 counts double: 800 becomes 850 and 1000 becomes 1250, or 1000 with the cap.
  // Ability 61 is applied after the cap, so at +20 a capped 1000 still grows to 1200.
  if (c > 750) c = 2 * c - 750;
  if (capAt1000 && c > 1000) c = 1000;
  const int32_t a61 = raoAbility(unit, 61);
  if (a61 != 0) c = c * (a61 + 100) / 100;
  // Ability 61 below -100 would make the counter negative: held as rpgUnitAddWaitCounter holds it.
  return static_cast<int32_t>(std::clamp<int64_t>(c, 0, kRpgWaitCounterMax));
}

bool rpgUnitBtlTurnEnd(RpgUnit* unit, RbCalcResult* result, bool capAt1000) {
  dbClearActionResult(result);
  stChara* r = rpgUnitGetRecord(unit);
  if (r == nullptr) return false;
  if (result != nullptr) {
    const bool a93 = dbCharaGetAbility(r, 93) != 0;
    for (int32_t k = 0; k < dbchara::kStatusSlots; ++k) {
      DbStatusPair pair;
      dbCharaGetStatus(r, k, &pair);
      if (pair.count == 0) continue;
      pair.turns += 1;
      // Ability 93 ends a status with a negative count at its first turn end, without a roll. A
      // status that goes on has its raised turn number stored, which the next roll then sees.
      if ((a93 && pair.count < 0) || dbStatusRollEnd(k, &pair)) {
        result->status[k] |= kRbStatusEnded;
        dbCharaSetStatusCount(r, k, 0);
        dbCharaSetStatusValue(r, k, 0);
      } else {
        dbCharaSetStatusValue(r, k, pair.turns);
      }
    }
    dbActionResultNormalize(result);
  }
  if (rpgBattleFeverActive() && unit->kind == kRpgUnitParty) {
    rpgCoreNormalizeWaitCounters();
    // With four players alive the ranking has just handed out 0 to 3, so 4 puts this unit behind
    // its companions and still ahead of the enemies, which start at 5 or more.
    unit->waitCounter = 4;
  } else {
    unit->waitCounter = rpgUnitCounterFromCost(unit, unit->actionCost, capAt1000);
  }
  unit->actionCost = unit->costCarry = 0;
  dbCharaSetPaidBoost(r, false);
  if (unit->turnsTaken != UINT32_MAX) ++unit->turnsTaken;
  return true;
}

// Charges a skill in up to three currencies: SP, action cost (e), which delays the next turn, and,
// for a player during fever, the fever gauge (f). Action cost adds up over the skills paid in one
// turn.
bool rpgUnitPaySkill(RpgUnit* unit, const stSkill* skill, RbCalcResult* result) {
  dbClearActionResult(result);
  stChara* r = rpgUnitGetRecord(unit);
  if (r == nullptr || skill == nullptr) return false;
  int32_t table[dbchara::kEffectTableSize];
  dbCharaGetAbilityTable(r, table, true);
  const int32_t cost = dbCharaGetSkillCost(r, skill, table);
  // SP stops at 0, but the result reports the full price: 5 SP against a price of 8 leaves 0 and
  // reports -8.
  dbCharaSetSp(r, std::max(0, dbCharaGetSp(r) - cost));
  if (cost != 0 && result != nullptr) {
    result->flags |= kRbSpLost;
    rbSpChange(result) -= cost;
  }
  const bool player = dbCharaIsPlayer(r);
  const int32_t group = dbSkillGetGroup(skill);
  const int32_t type = dbSkillGetType(skill);
  int32_t e = 0;
  int32_t f = 0;
  if (!player) {
    e = f = std::min<int32_t>(static_cast<int32_t>(dbSkillGetPayValue(skill)), 1000);
  } else if (type == 12) {
    e = f = rpgUnitCostByAbility60(unit);
  } else if (group == 2 && type != 7) {
    // Such a skill costs a player SP alone. It leaves before action cost and gauge are touched,
    // yet the use and the attack still count.
    if (result != nullptr) dbActionResultNormalize(result);
    dbCharaCountSkillUse(r, skill);
    if (raoAttackKind(skill)) ++unit->attacksThisTurn;
    return true;
  } else if (dbSkillIsSpecial(skill)) {
    // Only in this branch do the two prices differ: the gauge pays the fever price, while the
    // delay is that of an ordinary skill.
    f = raoFeverCost(unit);
    e = rpgUnitSkillCostByAbility79(unit, skill);
    if (f == 0) f = e;
  } else if (dbSkillGetCost(skill) > 0 || dbSkillGetSpecialNo(skill) == 10) {
    e = f = rpgUnitSkillCostByAbility79(unit, skill);
  } else {
    e = f = rpgUnitCostRate(unit, false);
  }
  unit->actionCost += e;
  unit->costCarry = 0;
  if (player) {
    raoShowCost(unit);
    if (rpgBattleFeverActive()) dbAddFeverGauge(-f);
  }
  if (result != nullptr) dbActionResultNormalize(result);
  dbCharaCountSkillUse(r, skill);
  if (raoAttackKind(skill)) ++unit->attacksThisTurn;
  return true;
}

bool rpgUnitDefend(RpgUnit* unit, RbCalcResult* result) {
  dbClearActionResult(result);
  stChara* r = rpgUnitGetRecord(unit);
  if (r == nullptr) return false;
  // Replaces whatever cost the turn has gathered instead of adding to it. The defending mark set
  // below is taken off by the unit's next rpgUnitBtlTurnStart that is given a result.
  unit->actionCost = kRpgDefendCost;
  if (unit->kind == kRpgUnitParty) {
    raoShowCost(unit);
    if (rpgBattleFeverActive()) dbAddFeverGauge(-kRpgDefendCost);
  }
  dbCharaSetDefending(r, true);
  return true;
}

int32_t rpgUnitCostByAbility59(RpgUnit* unit) { return raoAbility(unit, 59) != 0 ? 100 : 200; }

// Only a negative ability 69 counts, as a discount. With -30 the rate is 70, a positive ability 79
// raises it to 105, and halving for a player in fever gives 52.
int32_t rpgUnitCostRate(RpgUnit* unit, bool halveInFever) {
  int32_t rate = 100;
  const int32_t a69 = raoAbility(unit, 69);
  if (a69 < 0) rate = 100 + a69;
  if (raoAbility(unit, 79) > 0) rate = rate * 150 / 100;
  if (halveInFever && rpgBattleFeverActive() && raoPlayer(unit)) rate >>= 1;
  // Ability 69 below -100 would make a negative cost.
  return std::clamp(rate, 0, kRpgWaitCounterMax);
}

int32_t rpgUnitSkillCostByAbility79(RpgUnit* unit, const stSkill* skill) {
  // Ability 79 raises the price from 400 to 600 for attack kinds only. Group 2 stays at 400 unless
  // the skill is of type 7.
  if (raoAbility(unit, 79) <= 0 || !raoAttackKind(skill)) return 400;
  const int32_t group = dbSkillGetGroup(skill);
  return group != 2 || dbSkillGetType(skill) == 7 ? 600 : 400;
}

int32_t rpgUnitCostByAbility60(RpgUnit* unit) { return raoAbility(unit, 60) != 0 ? 200 : 400; }

int32_t rpgUnitScaleByAbility61(RpgUnit* unit, int32_t value) {
  const int32_t a61 = raoAbility(unit, 61);
  // Without the ability the value comes back untouched, not even clamped. With -25, 400 becomes
  // 300.
  if (a61 == 0) return value;
  const int64_t v = static_cast<int64_t>(value) * (100 + a61) / 100;
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, kRpgWaitCounterMax));
}
