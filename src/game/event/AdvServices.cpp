#include "game/event/AdvServices.h"

#include "database/state/DbDecision.h"
#include "database/state/DbMissions.h"
#include "database/state/DbSaveImage.h"
#include "game/core/GameCore.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/memory/UserHeap.h"
#include "runtime/trophy/Trophy.h"
#include "script/loader/Stcm2Loader.h"
#include "script/vm/Stcm2Image.h"

namespace {

const uint8_t* advDataRuleWalk(int32_t kind, int32_t key, const void** cursor) {
  const auto after = static_cast<DbRule>(*cursor);
  const DbRule rule = after == nullptr ? dbRunDecision(kind, key, 0) : dbRunDecisionFrom(kind, key, 0, after);
  *cursor = rule;
  return rule == nullptr ? nullptr : dbDecisionGetResult(rule);
}

bool advScriptHasEntry(Stcm2LoaderSlot* slot, const char* label) {
  const Stcm2Image* image = stcm2LoaderGetImage(slot);
  return image != nullptr && image->findExport(label) >= 0;
}

// Achievements go to the store only while the trophy object exists.
bool advUnlockTrophy(int32_t id) { return trophyGet() != nullptr && trophyUnlock(id) == 0; }

void advMissionGoals() { dbUpdateMissionEventGoals(); }

int advFreeResource(void* block) { return mlMemory::FreeResource(block); }
void* advAllocResourceHigh(size_t bytes, const char* name) { return mlMemory::AllocResourceHigh(bytes, name); }

AdvServices advMakeDefaults() {
  AdvServices s{};
  s.scriptLoad = stcm2LoaderLoad;
  s.scriptIsSettled = stcm2LoaderIsSettled;
  s.scriptIsFailed = stcm2LoaderIsFailed;
  s.scriptHasEntry = advScriptHasEntry;
  s.scriptIsFinished = stcm2LoaderIsFinished;
  s.scriptStartThread = stcm2LoaderStartThread;
  s.scriptRelease = stcm2LoaderRelease;
  s.ruleWalk = advDataRuleWalk;
  s.missionGoals = advMissionGoals;
  s.setEventFlag = dbSetEventFlag;
  s.unlockAchievement = advUnlockTrophy;
  s.getSceneMode = gameCoreGetSceneMode;
  s.setSceneMode = gameCoreSetSceneMode;
  s.saveCamera = gameCoreSaveCamera;
  s.restoreCamera = gameCoreRestoreCamera;
  s.saveLights = gameCoreSaveLights;
  s.restoreLights = gameCoreRestoreLights;
  s.fileSize = fsoGetFileSize;
  s.fileLoad = fsoLoad;
  s.fileIsLoading = fsoIsLoading;
  s.heapAlloc = userMalloc;
  s.heapFree = userFree;
  s.resourceAllocHigh = advAllocResourceHigh;
  s.resourceFree = advFreeResource;
  return s;
}

const AdvServices g_advDefaults = advMakeDefaults();
AdvServices g_advServices = g_advDefaults;

template <typename Fn>
void advTake(Fn& into, Fn given, Fn fallback) {
  into = given != nullptr ? given : fallback;
}

}  // namespace

const AdvServices& advServices() { return g_advServices; }
const AdvServices& advDefaultServices() { return g_advDefaults; }

void advSetServices(const AdvServices* services) {
  if (services == nullptr) {
    g_advServices = g_advDefaults;
    return;
  }
  const AdvServices& d = g_advDefaults;
  AdvServices& s = g_advServices;
  advTake(s.scriptLoad, services->scriptLoad, d.scriptLoad);
  advTake(s.scriptIsSettled, services->scriptIsSettled, d.scriptIsSettled);
  advTake(s.scriptIsFailed, services->scriptIsFailed, d.scriptIsFailed);
  advTake(s.scriptHasEntry, services->scriptHasEntry, d.scriptHasEntry);
  advTake(s.scriptIsFinished, services->scriptIsFinished, d.scriptIsFinished);
  advTake(s.scriptStartThread, services->scriptStartThread, d.scriptStartThread);
  advTake(s.scriptRelease, services->scriptRelease, d.scriptRelease);
  advTake(s.ruleWalk, services->ruleWalk, d.ruleWalk);
  advTake(s.missionGoals, services->missionGoals, d.missionGoals);
  advTake(s.setEventFlag, services->setEventFlag, d.setEventFlag);
  advTake(s.unlockAchievement, services->unlockAchievement, d.unlockAchievement);
  advTake(s.getSceneMode, services->getSceneMode, d.getSceneMode);
  advTake(s.setSceneMode, services->setSceneMode, d.setSceneMode);
  advTake(s.saveCamera, services->saveCamera, d.saveCamera);
  advTake(s.restoreCamera, services->restoreCamera, d.restoreCamera);
  advTake(s.saveLights, services->saveLights, d.saveLights);
  advTake(s.restoreLights, services->restoreLights, d.restoreLights);
  advTake(s.fileSize, services->fileSize, d.fileSize);
  advTake(s.fileLoad, services->fileLoad, d.fileLoad);
  advTake(s.fileIsLoading, services->fileIsLoading, d.fileIsLoading);
  advTake(s.heapAlloc, services->heapAlloc, d.heapAlloc);
  advTake(s.heapFree, services->heapFree, d.heapFree);
  advTake(s.resourceAllocHigh, services->resourceAllocHigh, d.resourceAllocHigh);
  advTake(s.resourceFree, services->resourceFree, d.resourceFree);
}
