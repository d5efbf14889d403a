/*
 * Ties the life of the database block to the game's task manager and script loader. databaseStart
 * resets the two file-wide counters, makes the block and queues waitTask, which advances the
 * counters until the block is ready or gone. The counters outlive the task and the block, so the
 * last start's figures stay readable after databaseStop.
 */
#include "database/core/DbSteps.h"

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbShared.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/loader/Stcm2Loader.h"

namespace {

constexpr const char* kWaitTaskName = "DbStartupWait";
constexpr int32_t kWaitTaskKey = 80001;
constexpr int32_t kWaitTaskPriority = 100;

int64_t gPolls = 0;
int64_t gReadyFrame = -1;

// Only run calls made while the block exists count as polls. If the third such call finds the
// database ready, both counters end at 3 and the task removes itself.
int waitTask(PruvTaskManager*, int type, PruvTask*) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  if (!dbCoreExists()) return kPruvKill;
  ++gPolls;
  if (!dbCoreIsReady()) return kPruvRunChildren;
  gReadyFrame = gPolls;
  QV_LOG_INFO("database: start-up waited %lld frames for the game data", static_cast<long long>(gPolls));
  return kPruvKill;
}

}  // namespace

void databaseRegisterSteps() {
  DbScriptHooks scripts;
  scripts.load = stcm2LoaderLoad;
  scripts.release = stcm2LoaderRelease;
  dbSetScriptHooks(scripts);
}

bool databaseStart() {
  gPolls = 0;
  gReadyFrame = -1;
  if (!dbCoreCreate()) {
    QV_LOG_ERROR("database: the game-data block could not be made; the game runs without its tables");
    return false;
  }
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr ||
      manager->CreateTask(gtfWork(), 0, kWaitTaskName, kWaitTaskKey, kWaitTaskPriority, waitTask, nullptr) == nullptr)
    QV_LOG_WARN("database: no start-up task polls the game data; it is never set up");
  return true;
}

void databaseStop() {
  if (!dbCoreExists()) return;
  int32_t loaded = 0;
  // The scripts are counted while the block still exists, so this must stay ahead of
  // dbCoreDestroy. Only state 1 counts as loaded.
  for (int32_t n = 0; n < kDbGlobalScriptCount; ++n) loaded += stcm2LoaderGetState(dbGetGlobalScript(n)) == 1 ? 1 : 0;
  QV_LOG_INFO("database: %d of %d shared scripts were loaded", loaded, kDbGlobalScriptCount);
  dbCoreDestroy();
  QV_LOG_INFO("database: released");
}

int64_t databaseStartupPolls() { return gPolls; }
int64_t databaseReadyFrame() { return gReadyFrame; }
