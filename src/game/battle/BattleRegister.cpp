// The battle's seams: BattleMain and its work for the RPG core's battle start. The script commands
// that start a battle and ask whether one runs are the world map's (1706, 1708).

#include <cstring>

#include "base/Log.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbField.h"
#include "game/battle/RbPopup.h"
#include "game/battle/RbResult.h"
#include "game/battle/RbScript.h"
#include "game/battle/RbObject.h"
#include "game/battle/RbStart.h"
#include "game/battle/RbSkillEffect.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "graphics/ribbon/WeaponAuraField.h"
#include "runtime/memory/MlMemory.h"

namespace {

void* rbrWorkAlloc() {
  void* w = mlMemory::AllocInterface(sizeof(BattleWork), "memBattle");
  if (w != nullptr) std::memset(w, 0, sizeof(BattleWork));
  return w;
}

void rbrWorkFree(void* w) {
  if (w != nullptr) mlMemory::FreeInterface(w);
}

void rbrRegisterCommands() { rbScriptRegisterCommands(nullptr); }

}  // namespace

void battleRegister() {
  RpgCoreHooks h = rpgCoreGetHooks();
  h.battleMainCreate = rbMainCreate;
  h.battleWorkAlloc = rbrWorkAlloc;
  h.battleWorkFree = rbrWorkFree;
  h.battleBeforeEnd = rbMainBeforeEnd;
  h.battleKeeps = [] {
    const BattleWork* w = rbMainGetWork();
    return w != nullptr ? w->requestFlags & (kRbKeepPostEffect | kRbKeepLights) : 0u;
  };
  h.registerBattleCommands = rbrRegisterCommands;
  rpgCoreSetHooks(h);
  BattleParts parts = rbMainGetParts();
  rbFieldFillParts(&parts);
  rbScriptFillParts(&parts);
  rbStartFillParts(&parts);
  rbObjectFillParts(&parts);
  rbPopupRegister(&parts);
  rbResultFillParts(&parts);
  rbSkillEffectRegister(&parts);
  parts.fieldScript = [] { return static_cast<Stcm2LoaderSlot*>(rpgActorGetFieldScript()); };
  parts.drawAddScript = rbDrawAddScript;
  rbMainSetParts(parts);
  rbTurnRegister();
  battleHudRegister();
  // While a battle runs, the weapon ribbons follow its actors.
  WeaponAuraWorld aura = rpgWeaponAuraGetWorld();
  aura.battleMainTask = [] { return static_cast<void*>(rbMainGetWork() != nullptr ? rbMainGetWork()->task : nullptr); };
  aura.battleActor = [](int32_t i) {
    RbCharaWork* a = rbCharaGetByIndex(i);
    return a != nullptr ? &a->actor : nullptr;
  };
  rpgWeaponAuraSetWorld(aura);
}
