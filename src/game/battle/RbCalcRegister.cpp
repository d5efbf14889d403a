// The calculation joins the game here: the RPG core creates and frees its block with the battle, and
// the arithmetic reads the core's battle list and flags.

#include "game/battle/BattleChara.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbPopup.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/RpgBattleList.h"
#include "game/rpg/RpgCore.h"

namespace {
NodeList* rbgBattleList() {
  RpgWorld* world = rpgCoreGetWorld();
  return world != nullptr ? &world->battleList : nullptr;
}
uint16_t rbgBattleFlags() {
  const BattleParam* p = rpgCoreGetBattleParam();
  return p != nullptr ? bpGetFlags(p) : 0;
}
void rbgCreate() { rbCalcCreate(); }
// A result that makes its target guard: the actor defends with its guard pop-ups and settles idle.
void rbgDefend(RpgUnit* unit) {
  RbCharaWork* actor = rbCharaFindByUnit(unit);
  if (actor == nullptr) return;
  RbCalcResult shown;
  if (rpgUnitDefend(unit, &shown)) rbDamageShowResult(&shown, actor, 2);
  rbCharaQueueIdleMotion(actor);
}
}  // namespace

void rbCalcRegister() {
  RpgBattleSource source;
  source.battleList = rbgBattleList;
  source.battleFlags = rbgBattleFlags;
  rpgBattleSetSource(source);
  RpgCoreHooks hooks = rpgCoreGetHooks();
  hooks.rbCalcCreate = rbgCreate;
  hooks.rbCalcDestroy = rbCalcDestroy;
  rpgCoreSetHooks(hooks);
  RbCalcHooks results;
  results.defend = rbgDefend;
  rbCalcSetHooks(results);
}
