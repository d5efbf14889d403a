#include "database/state/DbState.h"

#include "database/core/DbCoreHooks.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbSkills.h"
#include "database/state/DbStoredNames.h"
#include "runtime/save/SaveSlots.h"

void dbStateRegisterHooks() {
  dbSkillsRegisterHooks();
  DbStateHooks hooks = dbStateHooks();
  hooks.clearSaveData = dbClearSaveData;
  hooks.museumFlag = [](int32_t flag) { return dbGetMuseumFlag(flag) != 0; };
  hooks.systemFlag = [](int32_t flag) { return dbGetSystemFlag(flag) != 0; };
  hooks.dungeonPlanDone = [](const stDungeon* d, int32_t kind) {
    return kind == 31 ? dbIsDungeonPlan31Done(d) : kind == 32 && dbIsDungeonPlan32Done(d);
  };
  dbSetStateHooks(hooks);

  DbCharaHooks chara = dbCharaHooks();
  chara.searchPartyMember = dbSearchPartyMember;
  chara.skillSet = dbGetSkillSet;
  chara.bond = dbGetBond;
  chara.formationMember = dbGetFormationMember;
  dbSetCharaHooks(chara);

  DbStateOps ops = dbStateOps();
  ops.addItem = dbAddItem;
  ops.getPartyMember = dbGetPartyMember;
  ops.addPartyMember = dbAddPartyMember;
  ops.removePartyMember = dbRemovePartyMember;
  ops.setFormationSlot = dbSetFormationSlot;
  ops.listPartyMembers = dbListPartyMembers;
  ops.clearCoupleLinks = dbClearCoupleLinkOf;
  dbSetStateOps(ops);

  SaveHost save = saveGetHost();
  save.localiseName = dbLocaliseSlotTitle;
  saveSetHost(save);
}
