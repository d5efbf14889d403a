#pragma once
// What the battle asks of the units: who else lives on a side, which opponents have certain
// abilities, which partners a combination skill finds and how strong they are together, whether SP
// suffices, effect objects, how two units face each other and the special transformation of
// characters 1 and 6. Everything walks the battle list and works on the units' records.
//
// A unit is on the player side when its record is a player record, else on the enemy side; it
// lives while its record is not dead.

#include <cstdint>

#include "database/tables/DbRecords.h"

struct RpgUnit;
struct RbCalcResult;

constexpr int32_t kRpgComboIdSlots = 8;
constexpr int32_t kRpgSideParamCount = 22;

// Facing relations of an attack.
constexpr int32_t kRpgFacingFront = 0;
constexpr int32_t kRpgFacingSide = 1;
constexpr int32_t kRpgFacingBack = 2;

// Combined strength of the partners of a combination skill.
struct RpgComboStrength {
  float attack = 0.0f;
  float magic = 0.0f;
  float accuracy = 0.0f;   // parameter 8
  float accuracy2 = 0.0f;  // parameter 10
  int32_t affinity = 0;    // summed pair affinity of the user and each partner
};

// An effect object on the field: its category (0..4 take effect) and effect type (0..4).
struct RpgEffectObject {
  int32_t category = 0;
  int32_t effectType = 0;
};

bool rpgCoreIsLastOfSide(const stChara* record);
bool rpgCoreAnyOpponentHasAbility56(const stChara* record);
bool rpgCoreAnyOpponentHasAbility57(const stChara* record);
bool rpgUnitOpponentHasAbility56(RpgUnit* unit);
bool rpgUnitOpponentHasAbility57(RpgUnit* unit);
// Partner count; 0 when none contributed (the outputs then mean nothing). Null outputs are skipped.
int32_t rpgCoreGetComboStrength(const stChara* record, const stSkill* skill, RpgComboStrength* out);
// The mean of the 22 parameters of the living opponents into `out`; returns their number.
int32_t rpgCoreListSideUnits(const stChara* record, int32_t out[kRpgSideParamCount]);
int32_t rpgCoreGetAllyBonusChance(const stChara* record);
// Partners of a combination skill present in the battle; the count only when every listed partner
// was found, else 0.
int32_t rpgCoreFindSkillTargets(RpgUnit* unit, const stSkill* skill, RpgUnit** out, int32_t capacity);
bool rpgUnitCanAffordSkill(RpgUnit* unit, const stChara* record, const stSkill* skill);
bool rpgUnitPaySkillRestore(RpgUnit* unit, RbCalcResult* result, const stSkill* skill);
bool rpgUnitPaySkillOnly(RpgUnit* unit, RbCalcResult* result, const stSkill* skill);
bool rpgUnitApplyEffect(RpgUnit* unit, const RpgEffectObject* object, RbCalcResult* result);
// 0 front (they face each other), 1 side, 2 back (both face the same way).
int32_t rpgUnitGetFacingRelation(RpgUnit* attacker, RpgUnit* target);
// The same from two yaws.
int32_t rpgFacingFromYaws(float attackerYaw, float targetYaw);
void rpgUnitBackupForBattle(RpgUnit* unit);
void rpgUnitRestoreAfterBattle(RpgUnit* unit);

// The combination partner ids of a skill record, as stored: eight u16 from byte 244 (enemy group 4)
// or four u16 at a 4-byte stride (player group 3, type 9). Returns how many were written (zeros
// included, `out` has room for 8).
int32_t rpgSkillComboIds(const stSkill* skill, bool playerType9, int32_t out[kRpgComboIdSlots]);
// The fever-gauge field of an effect result: the share of the maximum gained, in percent, rounded up.
int32_t rpgGaugePercent(int32_t gain, int32_t maximum);
