#include "database/core/DbSteps.h"

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbShared.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/loader/Stcm2Loader.h"

namespace {

constexpr const char* kWaitTaskName = "DbStartupWait";
constexpr int32_t kWaitTaskKey = 80001;
constexpr int32_t kWaitTaskPriority = 100;

SysStepFn gGameStart = nullptr;
SysStepFn gGameTerminate = nullptr;
int64_t gPolls = 0;
int64_t gReadyFrame = -1;

// The archives the tables and shared pictures lie in; bound here only when nothing else has.
void bindArchive(int32_t volume, const char* consolePath) {
  const FsoBindResult result = fsoBindArchiveIfUnbound(volume, consolePath);
  if (result == FsoBindResult::Absent)
    QV_LOG_INFO("database: no %s in the data folder; its tables and pictures stay empty", consolePath);
  if (result == FsoBindResult::Failed) QV_LOG_WARN("database: %s could not be bound", consolePath);
}

int waitTask(PruvTaskManager*, int type, PruvTask*) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  if (!dbCoreExists()) return kPruvKill;
  ++gPolls;
  if (!dbCoreIsReady()) return kPruvRunChildren;
  gReadyFrame = gPolls;
  QV_LOG_INFO("database: start-up waited %lld frames for the game data", static_cast<long long>(gPolls));
  return kPruvKill;
}

bool gameStart(const EngineConfig& config) {
  const bool ok = gGameStart == nullptr || gGameStart(config);
  bindArchive(kFsoVolumeSystem, "app0:/data/SYSTEM.CPK");
  bindArchive(kFsoVolumeGame, "app0:/data/GAME.CPK");
  gPolls = 0;
  gReadyFrame = -1;
  if (!dbCoreCreate()) {
    QV_LOG_ERROR("database: the game-data block could not be made; the game runs without its tables");
    return ok;
  }
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr ||
      manager->CreateTask(gtfWork(), 0, kWaitTaskName, kWaitTaskKey, kWaitTaskPriority, waitTask, nullptr) == nullptr)
    QV_LOG_WARN("database: no start-up task polls the game data; it is never set up");
  return ok;
}

bool gameTerminate(const EngineConfig& config) {
  if (dbCoreExists()) {
    int32_t loaded = 0;
    for (int32_t n = 0; n < kDbGlobalScriptCount; ++n) loaded += stcm2LoaderGetState(dbGetGlobalScript(n)) == 1 ? 1 : 0;
    QV_LOG_INFO("database: %d of %d shared scripts were loaded", loaded, kDbGlobalScriptCount);
    dbCoreDestroy();
    QV_LOG_INFO("database: released");
  }
  return gGameTerminate == nullptr || gGameTerminate(config);
}

}  // namespace

void databaseRegisterSteps() {
  DbScriptHooks scripts;
  scripts.load = stcm2LoaderLoad;
  scripts.release = stcm2LoaderRelease;
  dbSetScriptHooks(scripts);
  if (sysGetStep(SysStep::GameStart) != gameStart) {
    gGameStart = sysGetStep(SysStep::GameStart);
    sysSetStep(SysStep::GameStart, gameStart);
  }
  if (sysGetStep(SysStep::GameTerminate) != gameTerminate) {
    gGameTerminate = sysGetStep(SysStep::GameTerminate);
    sysSetStep(SysStep::GameTerminate, gameTerminate);
  }
}

int64_t databaseStartupPolls() { return gPolls; }
int64_t databaseReadyFrame() { return gReadyFrame; }
