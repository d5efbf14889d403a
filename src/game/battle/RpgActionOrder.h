#pragma once
// Who acts next in a battle and what acting costs. Every unit of the battle list carries a wait
// counter that runs down to its next turn; the unit at 0 acts, and what it did in its turn (its
// action cost) becomes its next counter. While fever is active only the party acts: enemies are
// held back by 2000 in every comparison.
//
// Order relation: smaller key (counter, +2000 for a non-party unit in fever) first; then the higher
// speed; then the earlier place in the battle list.

#include <cstdint>

struct RpgUnit;
struct RbCalcResult;
struct stSkill;

constexpr int32_t kRpgActionOrderSlots = 10;
constexpr int32_t kRpgWaitCounterMax = 2000;
constexpr int32_t kRpgFeverEnemyHold = 2000;
constexpr int32_t kRpgDefendCost = 250;

// What the order code shows on the battle interface (the AP gauge); an empty hook shows nothing.
struct RpgActionOrderHooks {
  void (*showActionCost)(RpgUnit* unit, int32_t cost) = nullptr;
};
void rpgActionOrderSetHooks(const RpgActionOrderHooks& hooks);
const RpgActionOrderHooks& rpgActionOrderGetHooks();

// The comparison key of a unit (above).
int32_t rpgUnitOrderKey(RpgUnit* unit);

// ---- Order ----
// The unit that acts now, or null when no unit of the battle list lives. When nobody is at 0 the
// smallest key is taken off every living counter (and off the revival counters of dead players with
// ability 63) and the first unit that had it acts.
RpgUnit* rpgCoreNextActor();
// The living units in order, the first ten into `out` (rest null); no counter changes. False when
// nobody lives.
bool rpgCoreGetActionOrder(RpgUnit* out[kRpgActionOrderSlots]);
// The same for the first `count` units (the enemy plates look one further than the order window).
bool rpgCoreGetActionOrderN(RpgUnit** out, int32_t count);
// Fever renumbering: living players get 0, 1, 2 ... in order; enemies are lifted so that none is
// closer than 5 to its turn.
void rpgCoreNormalizeWaitCounters();
// `unit` acts next: every other living unit but `excluded` gets +2, `unit` gets 1.
void rpgCoreActNext(RpgUnit* unit, RpgUnit* excluded);

// ---- Counters ----
// Adds and clamps to 0..2000; false without a record.
bool rpgUnitAddWaitCounter(RpgUnit* unit, int32_t delta);

// ---- Turn steps ----
// Start of the unit's turn: costs cleared, guard dropped, status ticks and regeneration into
// `result` (cleared first; null: counters only). False without a record.
bool rpgUnitBtlTurnStart(RpgUnit* unit, RbCalcResult* result);
// End of the unit's turn: statuses age and may run out, the cost becomes the next counter. False
// without a record.
bool rpgUnitBtlTurnEnd(RpgUnit* unit, RbCalcResult* result, bool capAt1000);
// Pays SP and adds the action cost of a command.
bool rpgUnitPaySkill(RpgUnit* unit, const stSkill* skill, RbCalcResult* result);
// Guarding: cost 250 and the record's guard flag.
bool rpgUnitDefend(RpgUnit* unit, RbCalcResult* result);

// ---- Cost rules ----
int32_t rpgUnitCostByAbility59(RpgUnit* unit);
int32_t rpgUnitCostRate(RpgUnit* unit, bool halveInFever);
int32_t rpgUnitSkillCostByAbility79(RpgUnit* unit, const stSkill* skill);
int32_t rpgUnitCostByAbility60(RpgUnit* unit);
int32_t rpgUnitScaleByAbility61(RpgUnit* unit, int32_t value);
// The cost of a turn turned into the next counter: above 750 it doubles past 750; optionally capped
// at 1000; scaled by ability 61; held within 0..2000.
int32_t rpgUnitCounterFromCost(RpgUnit* unit, int32_t cost, bool capAt1000);
