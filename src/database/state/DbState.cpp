/*
 * Connects the state modules to one another through tables of callbacks. For nearly every table
 * the single function here takes a copy of the current one, overwrites the members it can supply
 * and stores the copy back, so members it does not name keep their earlier values. Functions whose
 * signature already fits are assigned directly, while small lambdas adapt the others by changing
 * argument types, dropping results or reducing them to a flag. A module reaches these
 * implementations through its table only after the function has run.
 */
#include "database/state/DbState.h"

#include <algorithm>

#include "database/core/DbCoreHooks.h"
#include "database/paths/DbLookups.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbDecision.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbGrowth.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbMissions.h"
#include "database/state/DbParty.h"
#include "database/state/DbProgress.h"
#include "database/state/DbSaveImage.h"
#include "database/state/DbScriptCommands.h"
#include "database/state/DbSkills.h"
#include "database/state/DbStoredNames.h"
#include "database/state/DbUnlocks.h"
#include "database/state/DbWorldRecords.h"
#include "runtime/save/SaveSlots.h"

void dbStateRegisterHooks() {
  // Runs before the tables are copied below, so the skill members it puts in the character hooks
  // and state ops are part of those copies. Run later, it would win over this function for a
  // member both set.
  dbSkillsRegisterHooks();
  DbStateHooks hooks = dbStateHooks();
  hooks.clearSaveData = dbClearSaveData;
  hooks.registerScriptCommands = dbRegisterScriptCommandsOnHost;
  hooks.museumFlag = [](int32_t flag) { return dbGetMuseumFlag(flag) != 0; };
  hooks.systemFlag = [](int32_t flag) { return dbGetSystemFlag(flag) != 0; };
  hooks.partyCount = dbGetPartyNum;
  // Kinds other than 31 and 32 give false without a plan lookup.
  hooks.dungeonPlanDone = [](const stDungeon* d, int32_t kind) {
    return kind == 31 ? dbIsDungeonPlan31Done(d) : kind == 32 && dbIsDungeonPlan32Done(d);
  };
  hooks.missionNoticeStep = [] { dbMissionNoticeStep(); };
  hooks.missionNoticeClose = dbMissionNoticeClose;
  // The state lives on this lambda's stack, so the pointer is good only during the call. A count
  // of 0 gives {0, false}, a count of 3 gives {3, true}.
  hooks.statusIcon = [](int32_t slot, int32_t count) {
    const DbStatusIconState state{count, count != 0};
    return dbGetStatusIcon(slot, &state);
  };
  dbSetStateHooks(hooks);

  // Must start from the registered table: a fresh one would drop the skill members filled in
  // above. The same holds for the state ops.
  DbCharaHooks chara = dbCharaHooks();
  chara.searchPartyMember = dbSearchPartyMember;
  chara.skillSet = dbGetSkillSet;
  chara.bond = dbGetBond;
  chara.formationMember = dbGetFormationMember;
  chara.currentFormation = dbGetFormationRecord;
  // The id is checked before the record is fetched, so an invalid class id yields null and callers
  // must test for it.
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
  ops.addPartyMember = dbAddPartyMember;
  ops.removePartyMember = dbRemovePartyMember;
  ops.setFormationSlot = dbSetFormationSlot;
  ops.listPartyMembers = dbListPartyMembers;
  ops.clearCoupleLinks = dbClearCoupleLinkOf;
  ops.setVideoUnlocked = [](const stVideo* video, bool unlock) { dbSetVideoUnlocked(video, unlock); };
  ops.setFormationChoice = dbSetFormationChoice;
  ops.setShopItem = [](int32_t itemId, bool add) { dbSetShopItem(itemId, add); };
  ops.classLevelEntry = dbGetClassLevelEntry;
  ops.changeClass = [](stChara* c, uint8_t* skillSet, int32_t classId) { dbCharaChangeClass(c, skillSet, classId); };
  ops.classGrants = [](const stChara* c, uint32_t* skills, int32_t* skillCount, uint32_t* abilities,
                       int32_t* abilityCount) {
    // The hook's signature carries no capacity, so callers must supply skill and ability arrays
    // with room for 64 entries each.
    constexpr int32_t kGrantCapacity = 64;
    dbListCharaClassGrants(dbCharaRecordGetId(c), skills, skillCount, kGrantCapacity, abilities, abilityCount,
                           kGrantCapacity);
  };
  dbSetStateOps(ops);

  DbPartyHooks party = dbPartyHooks();
  party.createClassRecord = dbCreateClassRecord;
  party.itemMatchesFilter = dbItemMatchesFilter;
  dbSetPartyHooks(party);

  DbDungeonHooks dungeon = dbDungeonHooks();
  dungeon.firstRuleResult = [](int32_t kind, int32_t key, int32_t key2) {
    return dbDecisionResultKind(dbDecisionGetResult(dbRunDecision(kind, key, key2)));
  };
  dungeon.applyModifierA = dbApplyModifierA;
  dungeon.applyModifierB = dbApplyModifierB;
  dbSetDungeonHooks(dungeon);

  DbDecisionHooks decision = dbDecisionHooks();
  decision.activeMission = dbGetActiveMission;
  decision.setShopItem = [](int32_t itemId, bool on) { dbSetShopItem(itemId, on); };
  decision.openMission = [](int32_t id) { dbOpenMission(id); };
  decision.unlockGallery = [](int32_t id) { dbSetGalleryOpen(id, true); };
  decision.avtMsgSeen = dbIsAvtMsgSeen;
  // The state word is written only when a record exists; on false the caller's variable keeps its
  // old value.
  decision.missionState = [](int32_t id, uint32_t* state) {
    const uint8_t* s = dbGetMissionState(id);
    if (s != nullptr) *state = dbImageGetU32(s, 0);
    return s != nullptr;
  };
  // Returns the total of the unbuffered first call whatever n is: with 12 missions available and n
  // of 5, the result is 12. It is not the number of ids written, and a null out serves as a pure
  // count query.
  decision.listAvailableMissions = [](int32_t* out, int32_t n) {
    const int32_t total = dbListAvailableMissions(nullptr, 0);
    if (out == nullptr || n <= 0) return total;
    const stMission* listed[dbimg::kMissionCount] = {};
    // The clamp keeps a large n from exceeding the local array.
    const int32_t got = dbListAvailableMissions(listed, std::min(n, dbimg::kMissionCount));
    for (int32_t i = 0; i < got; ++i) out[i] = dbMissionGetId(listed[i]);
    return total;
  };
  // The pending value is stored even when open is false.
  decision.setAreaEntry = [](const stArea* area, bool open, int32_t value) {
    dbSetAreaOpen(area, open);
    dbSetAreaPending(area, value);
  };
  dbSetDecisionHooks(decision);

  DbProgressHooks progress = dbProgressHooks();
  progress.itemFilter = [](const stItem* item, int32_t filter) {
    return dbItemMatchesFilter(item, static_cast<uint32_t>(filter));
  };
  dbSetProgressHooks(progress);

  DbWorldRecordHooks world = dbWorldRecordHooks();
  world.runDecision = dbRunDecision;
  world.runAvtDecFrom = dbRunAvtDecFrom;
  world.areaHasNews = dbAreaHasNews;
  world.setAvtMsgSeen = dbSetAvtMsgSeen;
  dbSetWorldRecordHooks(world);

  DbUnlockHooks unlocks = dbUnlockHooks();
  unlocks.runDecision = dbRunDecision;
  unlocks.runDecisionFrom = dbRunDecisionFrom;
  unlocks.runAvtDec = dbRunAvtDec;
  unlocks.runAvtDecFrom = dbRunAvtDecFrom;
  unlocks.listOpenDungeons = dbListOpenDungeons;
  unlocks.dungeonHasNews = dbDungeonHasNews;
  dbSetUnlockHooks(unlocks);

  SaveHost save = saveGetHost();
  save.localiseName = dbLocaliseSlotTitle;
  saveSetHost(save);

  dbSetPlanItemOpener(dbOpenPlansForItem);
}
