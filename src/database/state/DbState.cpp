#include "database/state/DbState.h"

#include "database/core/DbCoreHooks.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbDecision.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbStoredNames.h"
#include "runtime/save/SaveSlots.h"

void dbStateRegisterHooks() {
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

  DbPartyHooks party = dbPartyHooks();
  party.itemMatchesFilter = dbItemMatchesFilter;
  dbSetPartyHooks(party);

  DbDungeonHooks dungeon = dbDungeonHooks();
  dungeon.firstRuleResult = [](int32_t kind, int32_t key, int32_t key2) {
    return dbDecisionResultKind(dbDecisionGetResult(dbRunDecision(kind, key, key2)));
  };
  dungeon.applyModifierA = dbApplyModifierA;
  dungeon.applyModifierB = dbApplyModifierB;
  dbSetDungeonHooks(dungeon);

  SaveHost save = saveGetHost();
  save.localiseName = dbLocaliseSlotTitle;
  saveSetHost(save);
}
