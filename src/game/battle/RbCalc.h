#pragma once
// The action calculation: one attacker against up to 14 targets in hit passes. Each pass decides
// hit or miss, the element factor, the amount, statuses, criticals, facing and guard for every
// target into an RbCalcResult; the results are then applied to the units, and the block keeps the
// side's running combo and chain damage, the battle's rewards, the reinforcement queue and decides
// escapes. The block ("memRpgCalc") lives from the battle start to its end.
//
// An action: rbCalcBeginAction, rbCalcAddTarget for each target, optionally rbCalcSetAssists and
// rbCalcSetGroupBoost, then rbCalcHitRound per landed hit of the skill effect (or everything at
// once), and rbCalcEndAction.

#include <cstdint>

#include "database/state/DbActionResult.h"
#include "database/state/DbGrowth.h"
#include "database/tables/DbRecords.h"

struct RpgUnit;

constexpr int32_t kRbCalcTargetMax = 14;
constexpr int32_t kRbCalcAssistMax = 3;
constexpr int32_t kRbReinforcementMax = 6;
constexpr int32_t kRbReinforcementWaves = 5;
constexpr int32_t kRbDropListSize = 90;
constexpr int32_t kRbUnitDropIds = 4;
constexpr int32_t kRbHitCap = 9999;
constexpr int32_t kRbSumCap = 999999999;

// Result flags.
constexpr uint32_t kRbMiss = 0x1;
constexpr uint32_t kRbCritical = 0x2;
constexpr uint32_t kRbRevived = 0x4;
constexpr uint32_t kRbDamage = 0x8;
constexpr uint32_t kRbSpLost = 0x20;
constexpr uint32_t kRbHealed = 0x80;
constexpr uint32_t kRbSpChanged = 0x200;
constexpr uint32_t kRbGaugeGained = 0x400;
constexpr uint32_t kRbResisted0 = 0x800;
constexpr uint32_t kRbResisted1 = 0x1000;
constexpr uint32_t kRbResisted2 = 0x2000;
constexpr uint32_t kRbResisted4 = 0x4000;
constexpr uint32_t kRbRaiseBlocked = 0x8000;
constexpr uint32_t kRbLowerBlocked = 0x10000;
constexpr uint32_t kRbPierceCancelled = 0x20000;
constexpr uint32_t kRbStatusEnded = 0x40000000;
constexpr uint32_t kRbTurnSkipped = 0x20000000;

// Status words of a result.
constexpr uint32_t kRbStatusInflict = 0x80000000u;
constexpr uint32_t kRbStatusCure = 0x40000000u;

// Block flags.
constexpr uint32_t kRbCalcAltHits = 0x2;
constexpr uint32_t kRbCalcAssists = 0x8;

// The unit's endure word (a word of the battle modules): bit 0 pending, bit 1 used.
constexpr int32_t kRbEndureWord = 0;
constexpr int32_t kRbEndurePending = 0x1;
constexpr int32_t kRbEndureUsed = 0x2;

// The result's named fields.
inline int32_t& rbHpChange(RbCalcResult* r) { return r->amounts[0]; }
inline int32_t& rbSpChange(RbCalcResult* r) { return r->amounts[2]; }
inline int32_t& rbGaugeChange(RbCalcResult* r) { return r->amounts[3]; }
inline int32_t& rbWaitChange(RbCalcResult* r) { return r->amounts[4]; }
// The attacker of a result (stored as a handle of the unit pool).
void rbResultSetAttacker(RbCalcResult* r, RpgUnit* unit);
RpgUnit* rbResultGetAttacker(const RbCalcResult* r);

struct RbBattleRewards {
  int32_t grade;  // 0 not computed, 1 the party lost less than half its HP, 2 otherwise
  uint32_t startBestCombo;
  uint32_t startBestDamage;
  uint32_t experience;
  uint32_t classExperience;
  uint32_t money;
  int32_t drop;
  DbSpoil dropList[kRbDropListSize];
};

// What one defeated unit dropped (for the pop-ups).
struct RbUnitDrops {
  uint32_t ids[kRbUnitDropIds];
  int32_t count;
};

struct RbCalcWork {
  uint32_t flags;
  RpgUnit* attacker;
  const stSkill* skill;
  RpgUnit* targets[kRbCalcTargetMax];
  int32_t facing[kRbCalcTargetMax];
  RbCalcResult results[kRbCalcTargetMax];
  RbCalcResult totals[kRbCalcTargetMax];
  RbCalcResult selfResult;
  RbCalcResult selfTotal;
  int32_t targetCount;
  int32_t pass;
  int32_t hitsLanded;
  int32_t combo;
  int32_t passHits;
  int64_t actionDamage;
  int64_t chainDamage;
  int64_t previousChain;
  int32_t bestCombo;
  int32_t bestDamage;
  int32_t attackerSpGain;
  int32_t targetSpGain[kRbCalcTargetMax];
  int32_t groupBoost;
  int32_t assistBonus;
  int32_t assistCount;
  int32_t assistIds[kRbCalcAssistMax];
  // Results, rewards and reinforcements.
  int32_t waveCount;
  const stChara* reinforcements[kRbReinforcementMax];
  int32_t reinforcementCount;
  RbBattleRewards rewards;
  // Whether a previous attacker exists and which side it was on (the combo's owner).
  bool hasPreviousSide;
  bool previousSideParty;
  RbUnitDrops unitDrops[68];  // by pool index
};

// What the results do beyond the units' records; an empty hook does nothing.
struct RbCalcHooks {
  // Special 6: the unit's actor guards (with the guard pop-up) and goes back to its idle motion.
  void (*defend)(RpgUnit* unit) = nullptr;
};
void rbCalcSetHooks(const RbCalcHooks& hooks);
// Fills the RPG core's calculation hooks (create and destroy with the battle) and what the results do to actors.
void rbCalcRegister();

// ---- Life ----
bool rbCalcCreate();
void rbCalcDestroy();
RbCalcWork* rbCalcGetWork();

// ---- An action ----
void rbCalcBeginAction(RpgUnit* attacker, const stSkill* skill);
bool rbCalcAddTarget(RpgUnit* unit);
// The same with a given facing (0 front, 1 side, 2 back) instead of the units' yaws.
bool rbCalcAddTargetFacing(RpgUnit* unit, int32_t facing);
void rbCalcSetAssists(int32_t count, const int32_t* ids);
void rbCalcSetGroupBoost(int32_t perMille);
// Computes the next pass into the results; false once the pass limit is passed.
bool rbCalcHitRound();
// The passes not yet run, each applied and merged into the totals; the results then hold the totals.
void rbCalcRunAction();
// Called after each pass that rbCalcRunAction computes, before it is applied (a tool prints it).
using RbCalcPassObserver = void (*)(void* context);
void rbCalcSetPassObserver(RbCalcPassObserver observer, void* context);
// Runs what is left, pays the SP gains and the money of ability 104, settles endure. True when the
// passes had all run before.
bool rbCalcEndAction();
// One target against one attacker for one pass (false only without a record on either side).
bool rbCalcTarget(RpgUnit* attacker, RpgUnit* target, int32_t facing, const stSkill* skill, int32_t combo,
                  RbCalcResult* result, bool alternative);
int32_t rbCalcPassLimit();

// ---- Getters ----
int32_t rbCalcGetTargetCount();
RpgUnit* rbCalcGetTarget(int32_t i);
RbCalcResult* rbCalcGetResult(int32_t i);
RpgUnit* rbCalcGetAttacker();
bool rbCalcAttackerIsParty();
RbCalcResult* rbCalcGetSelfResult();
bool rbCalcUsesAltHits();
int32_t rbCalcTakeRoundHits();
int64_t rbCalcGetChainDamage();
int32_t rbCalcGetBestCombo();
int32_t rbCalcGetBestDamage();
int32_t rbCalcGetCombo();
// Sets the running combo of the side now acting (a test or tool starts an action mid-chain).
void rbCalcSetCombo(int32_t combo);
int64_t rbCalcGetActionDamage();

// ---- Results, rewards and escape ----
bool rbCalcApply(RpgUnit* unit, RbCalcResult* result);
void rbCalcApplyPass();
bool rbCalcTallyDefeat(RpgUnit* unit, const stChara* killer);
bool rbCalcQueueReinforcement(RpgUnit* unit);
int32_t rbCalcGetReinforcementCount();
int32_t rbCalcGetReinforcementId(int32_t i);
void rbCalcNextWave();
const RbBattleRewards* rbCalcGetRewards(RpgUnit* unit);
const RbUnitDrops* rbCalcGetUnitDrops(const RpgUnit* unit);
bool rbCalcTryEscape(RpgUnit* unit);
// The escape chance in percent (4..95; 100 when the escape is automatic).
int32_t rbCalcEscapeChance(RpgUnit* unit);
bool rbCalcIsNormalAttack(const stSkill* skill);
// A cost skill: group 0, a cost above 0, type neither 6 nor 12.
bool rbCalcIsCostSkill(const stSkill* skill);
// The damage factor 0.9 + (draw % 2000) x 0.00001 of one draw.
float rbCalcRandomFactor(uint32_t draw);
