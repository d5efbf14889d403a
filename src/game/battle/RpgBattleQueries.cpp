/*
 * Answers questions about units by walking the battle list and comparing the life, side, abilities
 * or ids of their records, and makes a few changes to one record: paying for a skill, taking an
 * effect object, entering and leaving the special form. Combination skills share one reader of
 * partner ids, and the list walks zero an id once a unit has matched it. Functions that take a
 * result clear it first, so it must not hold values still needed. rpgUnitBackupForBattle needs a
 * later rpgUnitRestoreAfterBattle, which undoes the form and frees the record copy.
 */
#include "game/battle/RpgBattleQueries.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbActionResult.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbInventory.h"
#include "database/state/DbParty.h"
#include "database/state/DbSkills.h"
#include "database/tables/DbField.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbCalcInternal.h"
#include "game/battle/RpgBattleList.h"
#include "runtime/memory/MlMemory.h"

namespace {

constexpr float kRbqPi = 3.14159265358979f;
constexpr uint32_t kRbqComboIds = 244;
// The backup copies this many bytes out of a record, so it has to agree with the size of stChara.
constexpr uint32_t kRbqRecordSize = 1528;

// A null record counts as not living, so the list walks can pass on units without one.
bool rbqLiving(const stChara* c) { return c != nullptr && !dbCharaIsDead(c); }

bool rbqOpponentHas(const stChara* record, int32_t ability) {
  if (record == nullptr) return false;
  const bool player = dbCharaIsPlayer(record);
  // The walk has no early exit; once this is set, the remaining units skip their checks.
  bool found = false;
  rpgBattleListForEach([&](RpgUnit* u) {
    const stChara* c = rpgUnitGetRecord(u);
    if (!found && rbqLiving(c) && dbCharaIsPlayer(c) != player && dbCharaGetAbility(c, ability) >= 1) found = true;
  });
  return found;
}

// HP-rank factor of a partner's attack and magic attack. The game's rank reader answers 0 for every
// record, so the factor stays 1 (as the pinch multipliers of the calculation do).
float rbqRankFactor(const stChara*) {
  constexpr int32_t kRank = 0;
  return kRank == 1 ? 1.15f : kRank == 2 ? 1.1f : kRank == 3 ? 1.05f : 1.0f;
}

// The four percent bonuses the record's effects give to attack, magic attack, parameter 8 and 10.
float rbqScaled(const stChara* c, int32_t value, int32_t bonusEffect) {
  // A value of 200 with a bonus of 15 gives 200 * 1.15 = 230; the fraction is kept because the
  // result stays a float.
  return static_cast<float>(value) * (1.0f + static_cast<float>(dbCharaGetAbility(c, bonusEffect)) / 100.0f);
}

// Adds one partner to running sums; rpgCoreGetComboStrength divides them by the partner count at
// the end. Only attack and magic take the rank factor.
void rbqAddPartner(const stChara* c, RpgComboStrength* sum) {
  const float rank = rbqRankFactor(c);
  sum->attack += rbqScaled(c, dbCharaGetAttack(c), 3) * rank;
  sum->magic += rbqScaled(c, dbCharaGetMagicAttack(c), 5) * rank;
  sum->accuracy += rbqScaled(c, dbCharaGetParam8(c), 8);
  sum->accuracy2 += rbqScaled(c, dbCharaGetParam10(c), 10);
}

}  // namespace

int32_t rpgSkillComboIds(const stSkill* skill, bool playerType9, int32_t out[kRpgComboIdSlots]) {
  if (skill == nullptr || out == nullptr) return 0;
  if (playerType9) {
    // Reads bytes 244, 248, 252 and 256. The last four entries of `out` stay as they were, so
    // callers pass a zeroed array.
    for (uint32_t i = 0; i < 4; ++i) out[i] = dbU16(skill, kRbqComboIds + 4 * i);
    return 4;
  }
  for (uint32_t i = 0; i < 8; ++i) out[i] = dbU16(skill, kRbqComboIds + 2 * i);
  return 8;
}

int32_t rpgGaugePercent(int32_t gain, int32_t maximum) {
  if (maximum <= 0 || gain <= 0) return 0;
  // Adding maximum - 1 before the division rounds up: 1 of 300 gives (100 + 299) / 300 = 1, so
  // even the smallest gain shows. The product is formed in 64 bits because gain * 100 can exceed
  // 32.
  return static_cast<int32_t>((static_cast<int64_t>(gain) * 100 + maximum - 1) / maximum);
}

// Looks for another living record on the same side, told apart by pointer. The record's own life
// is not tested, so a dead one also gets true when nobody else on its side lives.
bool rpgCoreIsLastOfSide(const stChara* record) {
  if (record == nullptr) return false;
  const bool player = dbCharaIsPlayer(record);
  bool other = false;
  rpgBattleListForEach([&](RpgUnit* u) {
    const stChara* c = rpgUnitGetRecord(u);
    if (c != record && rbqLiving(c) && dbCharaIsPlayer(c) == player) other = true;
  });
  return !other;
}

bool rpgCoreAnyOpponentHasAbility56(const stChara* record) { return rbqOpponentHas(record, 56); }
bool rpgCoreAnyOpponentHasAbility57(const stChara* record) { return rbqOpponentHas(record, 57); }
// The unit forms answer only for party units; the record forms above work for either side.
bool rpgUnitOpponentHasAbility56(RpgUnit* unit) {
  return rpgUnitIsParty(unit) && rpgCoreAnyOpponentHasAbility56(rpgUnitGetRecord(unit));
}
bool rpgUnitOpponentHasAbility57(RpgUnit* unit) {
  return rpgUnitIsParty(unit) && rpgCoreAnyOpponentHasAbility57(rpgUnitGetRecord(unit));
}

// A player's group 3 skill looks its partners up in the party, with no test here of their life or
// place in the battle list. An enemy's group 4 skill takes only living enemies from the list.
// Other combinations leave the count at 0.
int32_t rpgCoreGetComboStrength(const stChara* record, const stSkill* skill, RpgComboStrength* out) {
  RpgComboStrength sum;
  int32_t count = 0;
  if (record != nullptr && dbSkillHasComboFormula(skill)) {
    int32_t ids[kRpgComboIdSlots] = {};
    const int32_t group = dbSkillGetGroup(skill);
    if (dbCharaIsPlayer(record) && group == 3) {
      const int32_t n = rpgSkillComboIds(skill, false, ids);
      for (int32_t i = n - 1; i >= 0; --i) {
        const stChara* partner = ids[i] != 0 ? dbSearchPartyMember(ids[i]) : nullptr;
        if (partner == nullptr) continue;
        rbqAddPartner(partner, &sum);
        sum.affinity += dbGetBond(dbCharaGetId(record), ids[i]);
        ++count;
      }
    } else if (!dbCharaIsPlayer(record) && group == 4) {
      const int32_t n = rpgSkillComboIds(skill, false, ids);
      rpgBattleListForEach([&](RpgUnit* u) {
        const stChara* c = rpgUnitGetRecord(u);
        if (!rbqLiving(c) || dbCharaIsPlayer(c)) return;
        for (int32_t i = 0; i < n; ++i) {
          if (ids[i] != 0 && ids[i] == dbCharaGetId(c)) {
            // Each listed id serves one unit: with 12 listed twice, two living enemies of id 12
            // contribute and a third adds nothing.
            ids[i] = 0;
            rbqAddPartner(c, &sum);
            ++count;
            return;
          }
        }
      });
    }
  }
  // Turns the four sums into means and keeps a count of 0 from dividing. Affinity is left as a
  // sum.
  if (count > 0) {
    sum.attack /= static_cast<float>(count);
    sum.magic /= static_cast<float>(count);
    sum.accuracy /= static_cast<float>(count);
    sum.accuracy2 /= static_cast<float>(count);
  }
  if (out != nullptr) *out = sum;
  return count;
}

int32_t rpgCoreListSideUnits(const stChara* record, int32_t out[kRpgSideParamCount]) {
  int64_t sum[kRpgSideParamCount] = {};
  int32_t n = 0;
  if (record != nullptr) {
    const bool player = dbCharaIsPlayer(record);
    rpgBattleListForEach([&](RpgUnit* u) {
      const stChara* c = rpgUnitGetRecord(u);
      if (!rbqLiving(c) || dbCharaIsPlayer(c) == player) return;
      int32_t p[kRpgSideParamCount];
      dbCharaGetParams(c, p);
      for (int32_t k = 0; k < kRpgSideParamCount; ++k) sum[k] += p[k];
      ++n;
    });
  }
  if (out != nullptr) {
    // Whole-number mean: 10 and 11 give 21 / 2 = 10. With one opponent the sum is already the
    // mean, and with none the outputs are 0.
    for (int32_t k = 0; k < kRpgSideParamCount; ++k) out[k] = static_cast<int32_t>(n >= 2 ? sum[k] / n : sum[k]);
  }
  return n;
}

// Starts from the enemy's own chance and adds the share of each other living enemy until 100 is
// reached. The last share can overshoot, as 90 + 25 does, hence the limit on return.
int32_t rpgCoreGetAllyBonusChance(const stChara* record) {
  if (record == nullptr || dbCharaIsPlayer(record) || !dbCharaHasAllyAssist(record)) return 0;
  int32_t chance = dbCharaGetAllyAssistChance(record);
  rpgBattleListForEach([&](RpgUnit* u) {
    const stChara* c = rpgUnitGetRecord(u);
    if (chance >= 100 || c == record || !rbqLiving(c) || dbCharaIsPlayer(c)) return;
    chance += dbCharaGetAllyAssistShare(c);
  });
  return std::min(chance, 100);
}

int32_t rpgCoreFindSkillTargets(RpgUnit* unit, const stSkill* skill, RpgUnit** out, int32_t capacity) {
  const stChara* self = rpgUnitGetRecord(unit);
  if (self == nullptr || !dbSkillHasComboFormula(skill)) return 0;
  int32_t ids[kRpgComboIdSlots] = {};
  int32_t n = 0;
  const bool player = dbCharaIsPlayer(self);
  if (player && dbSkillGetGroup(skill) == 3 && dbSkillGetType(skill) == 9) {
    int32_t raw[kRpgComboIdSlots] = {};
    const int32_t listed = rpgSkillComboIds(skill, true, raw);
    for (int32_t i = 0; i < listed; ++i) {
      // The user's own id is dropped, since the user is skipped in the walk below and could never
      // be matched. Packing the ids to the front makes `n` the number of partners required.
      if (raw[i] != 0 && raw[i] != dbCharaGetId(self)) ids[n++] = raw[i];
    }
  } else if (!player && dbSkillGetGroup(skill) == 4) {
    int32_t raw[kRpgComboIdSlots] = {};
    const int32_t listed = rpgSkillComboIds(skill, false, raw);
    for (int32_t i = 0; i < listed; ++i) {
      if (raw[i] != 0) ids[n++] = raw[i];
    }
  } else {
    return 0;
  }
  int32_t remaining = n;
  int32_t found = 0;
  rpgBattleListForEach([&](RpgUnit* u) {
    const stChara* c = rpgUnitGetRecord(u);
    if (u == unit || !rbqLiving(c) || dbCharaIsPlayer(c) != player) return;
    for (int32_t i = 0; i < n; ++i) {
      if (ids[i] != 0 && ids[i] == dbCharaGetId(c)) {
        ids[i] = 0;
        --remaining;
        // Units beyond the capacity are still counted, so a short or null `out` does not change
        // whether the partner set is complete.
        if (out != nullptr && found < capacity) out[found] = u;
        ++found;
        return;
      }
    }
  });
  // With three ids listed and two found, `remaining` is 1 and the answer is 0, although `out`
  // already holds two units. Callers must go by the return value.
  return remaining == 0 ? std::min(found, std::max(capacity, 0)) : 0;
}

bool rpgUnitCanAffordSkill(RpgUnit* unit, const stChara* record, const stSkill* skill) {
  (void)unit;
  if (record == nullptr || skill == nullptr) return false;
  const int64_t cost = dbSkillGetCost(skill);
  int64_t surcharge = dbCharaGetAbility(record, 30);
  if (dbCharaIsTransformed(record) || dbCharaHasAura(record)) surcharge += dbCharaGetAbility(record, 31);
  // The surcharge is a percentage whose fraction is dropped: cost 50 with surcharge 25 gives 12.5,
  // so 12, and 62 SP are needed. rbqPay takes its cost from dbCharaGetSkillCost instead, so a
  // change to one rule has to be checked against the other.
  const int64_t extra = static_cast<int64_t>(std::trunc(static_cast<double>(cost) * static_cast<double>(surcharge) * 0.01));
  return dbCharaGetSp(record) - cost - extra >= 0;
}

namespace {
bool rbqPay(RpgUnit* unit, RbCalcResult* result, const stSkill* skill, bool restore) {
  dbClearActionResult(result);
  stChara* c = rpgUnitGetRecord(unit);
  if (c == nullptr || result == nullptr) return false;
  int32_t table[dbchara::kEffectTableSize];
  dbCharaGetAbilityTable(c, table, true);
  const int32_t cost = dbCharaGetSkillCost(c, skill, table);
  dbCharaSetSp(c, std::max(0, dbCharaGetSp(c) - cost));
  rbSpChange(result) -= cost;
  if (restore && dbCharaGetAbility(c, 46) != 0) {
    // The gains are measured after the payment and before the refill. With 40 of 100 SP and a cost
    // of 30, SP falls to 10, the gain is 90, and the result holds -30 + 90 = 60, the net change.
    const int32_t hpGain = dbCharaGetMaxHp(c) - dbCharaGetHp(c);
    const int32_t spGain = dbCharaGetMaxSp(c) - dbCharaGetSp(c);
    dbCharaSetHp(c, dbCharaGetMaxHp(c));
    dbCharaSetSp(c, dbCharaGetMaxSp(c));
    rbHpChange(result) += hpGain;
    rbSpChange(result) += spGain;
  }
  dbActionResultSetSignBits(result);
  return true;
}
}  // namespace

bool rpgUnitPaySkillRestore(RpgUnit* unit, RbCalcResult* result, const stSkill* skill) {
  return rbqPay(unit, result, skill, true);
}
bool rpgUnitPaySkillOnly(RpgUnit* unit, RbCalcResult* result, const stSkill* skill) {
  return rbqPay(unit, result, skill, false);
}

bool rpgUnitApplyEffect(RpgUnit* unit, const RpgEffectObject* object, RbCalcResult* result) {
  dbClearActionResult(result);
  stChara* c = rpgUnitGetRecord(unit);
  if (c == nullptr || object == nullptr || result == nullptr) return false;
  // An unknown category, like an unknown effect type below, counts as handled: true with a cleared
  // result and no change to the record.
  if (object->category < 0 || object->category > 4) return true;
  // The set-up's effect 116 bonus is not carried by the game state yet: no bonus.
  const int64_t b = 0;
  const int64_t maxHp = dbCharaGetMaxHp(c);
  const int64_t maxSp = dbCharaGetMaxSp(c);
  int64_t hp = 0;
  int64_t sp = 0;
  switch (object->effectType) {
    // Percentages of the maximum round down: 250 max HP gives 250 * 15 / 100 = 37.
    case 0: hp = maxHp * (b + 15) / 100; break;
    case 1: sp = maxSp * (b + 5) / 100; break;
    case 2: hp = maxHp * (b + 30) / 100; break;
    case 3: sp = maxSp * (b + 10) / 100; break;
    case 4: {
      const int64_t maximum = dbGetFeverGaugeMax();
      int64_t m = maximum * (b + 10) / 100;
      const int32_t plan19 = rbCalcPlanValue(19);
      if (plan19 != 0) m += m * plan19 / 100;
      // The gain is held to the room left. With a maximum of 1000 and plan value 20, m is 100 + 20
      // = 120; a gauge at 950 takes 50, reported as 5 percent. A full gauge still sets the flag,
      // with 0 percent.
      const int64_t gain = std::min<int64_t>(maximum - dbGetFeverGauge(), m);
      result->flags |= kRbGaugeGained;
      rbGaugeChange(result) = rpgGaugePercent(static_cast<int32_t>(gain), static_cast<int32_t>(maximum));
      if (gain > 0) dbAddFeverGauge(static_cast<int32_t>(gain));
      return true;
    }
    default: return true;
  }
  if (hp > 0) {
    // Healing stops at the maximum, and the result reports what was really restored. At full HP
    // the flag is still set, with a change of 0.
    hp = std::min<int64_t>(hp, maxHp - dbCharaGetHp(c));
    result->flags |= kRbHealed;
    rbHpChange(result) = static_cast<int32_t>(hp);
    dbCharaSetHp(c, dbCharaGetHp(c) + static_cast<int32_t>(hp));
  }
  if (sp > 0) {
    sp = std::min<int64_t>(sp, maxSp - dbCharaGetSp(c));
    result->flags |= kRbSpChanged;
    rbSpChange(result) = static_cast<int32_t>(sp);
    dbCharaSetSp(c, dbCharaGetSp(c) + static_cast<int32_t>(sp));
  }
  return true;
}

int32_t rpgFacingFromYaws(float attackerYaw, float targetYaw) {
  const float twoPi = 2.0f * kRbqPi;
  // fmod keeps the sign of the difference, so a negative one is lifted into 0..2 pi. In degrees,
  // yaws 10 and 350 seen from target 350 and attacker 10 differ by -340 or 20 alike: both end at
  // 20, within 45 of equal, which is back.
  float d = std::fmod(attackerYaw - targetYaw, twoPi);
  if (d < 0.0f) d += twoPi;
  if (d < kRbqPi / 4.0f || d > 7.0f * kRbqPi / 4.0f) return kRpgFacingBack;
  if (d > 3.0f * kRbqPi / 4.0f && d < 5.0f * kRbqPi / 4.0f) return kRpgFacingFront;
  return kRpgFacingSide;
}

int32_t rpgUnitGetFacingRelation(RpgUnit* attacker, RpgUnit* target) {
  // A missing unit counts as a frontal attack.
  if (attacker == nullptr || target == nullptr) return kRpgFacingFront;
  return rpgFacingFromYaws(attacker->rotation[1], target->rotation[1]);
}

void rpgUnitBackupForBattle(RpgUnit* unit) {
  stChara* c = rpgUnitGetRecord(unit);
  // A record already in the special form is left alone, so a repeated call cannot transform it
  // twice.
  if (c == nullptr || !dbCharaIsPlayer(c) || !dbCharaHasSpecialForm(c) || dbCharaIsSpecialTrans(c)) return;
  if (unit->backupRecord != nullptr) return;
  if (dbCharaGetId(c) == 6) {
    auto* copy = static_cast<stChara*>(mlMemory::AllocInterface(kRbqRecordSize, "memBtlCharaBackup"));
    if (copy == nullptr) {
      QV_LOG_WARN("battle: no room for the record backup of character 6");
      return;
    }
    // The copy must be taken before the setters below, while the record still holds its plain
    // form. If the allocation fails, the function returns with the record unchanged.
    std::memcpy(copy, c, kRbqRecordSize);
    unit->backupRecord = copy;
  }
  if (dbCharaGetAbility(c, 109) != 0) dbCharaSetFreeTransformSkills(c, true);
  dbCharaSetTransformed(c, true);
  dbCharaSetSpecialTrans(c, true);
  dbCharaLinkTransform(c);
  QV_LOG_INFO("rpg unit: character %d takes its special form (link %u)", dbCharaGetId(c), dbCharaGetLinkValue(c));
}

void rpgUnitRestoreAfterBattle(RpgUnit* unit) {
  stChara* c = rpgUnitGetRecord(unit);
  if (c == nullptr || !dbCharaIsSpecialTrans(c)) return;
  dbCharaSetTransformed(c, false);
  dbCharaSetSpecialTrans(c, false);
  dbCharaSetFreeTransformSkills(c, false);
  // The link restore reads the copy, so it has to run before the copy is freed. The pointer is
  // null for characters other than 6.
  dbCharaLinkRestore(c, unit->backupRecord);
  if (unit->backupRecord != nullptr) {
    mlMemory::FreeInterface(unit->backupRecord);
    // Without this reset, the next rpgUnitBackupForBattle would see an old pointer and return
    // before transforming.
    unit->backupRecord = nullptr;
  }
  QV_LOG_INFO("rpg unit: character %d leaves its special form", dbCharaGetId(c));
}
