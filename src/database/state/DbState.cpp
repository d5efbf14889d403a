#include "database/state/DbState.h"

#include "database/core/DbCoreHooks.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbMissions.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"

void dbStateRegisterHooks() {
  DbStateHooks hooks = dbStateHooks();
  hooks.clearSaveData = dbClearSaveData;
  hooks.museumFlag = [](int32_t flag) { return dbGetMuseumFlag(flag) != 0; };
  hooks.systemFlag = [](int32_t flag) { return dbGetSystemFlag(flag) != 0; };
  hooks.missionNoticeStep = [] { dbMissionNoticeStep(); };
  hooks.missionNoticeClose = dbMissionNoticeClose;
  dbSetStateHooks(hooks);

  DbCharaHooks chara = dbCharaHooks();
  chara.searchPartyMember = dbSearchPartyMember;
  chara.skillSet = dbGetSkillSet;
  chara.bond = dbGetBond;
  chara.formationMember = dbGetFormationMember;
  chara.currentFormation = dbGetFormationRecord;
  chara.classRecord = [](int32_t classId) -> const uint8_t* {
    return dbIsClassRecordValid(classId) ? dbGetClassRecord(classId) : nullptr;
  };
  chara.classLevel = dbGetClassLevel;
  chara.planDone = dbIsPlanDone;
  chara.bossPowerUpCount = dbGetBossPowerUpIndex;
  dbSetCharaHooks(chara);

  DbStateOps ops = dbStateOps();
  ops.addItem = dbAddItem;
  ops.getPartyMember = dbGetPartyMember;
  ops.setFormationChoice = dbSetFormationChoice;
  ops.setShopItem = [](int32_t itemId, bool add) { dbSetShopItem(itemId, add); };
  ops.classLevelEntry = dbGetClassLevelEntry;
  ops.classGrants = [](const stChara* c, uint32_t* skills, int32_t* skillCount, uint32_t* abilities,
                       int32_t* abilityCount) {
    constexpr int32_t kGrantCapacity = 64;
    dbListCharaClassGrants(dbCharaRecordGetId(c), skills, skillCount, kGrantCapacity, abilities, abilityCount,
                           kGrantCapacity);
  };
  dbSetStateOps(ops);

  dbSetPlanItemOpener(dbOpenPlansForItem);
}
