/*
 * Chains the scene layer onto the engine's start-up, task and shutdown steps, and can play a
 * single scene on its own. Registration keeps the step function it finds, and the replacement
 * calls that one first at start-up and last at shutdown. The loader step creates the pool, and the
 * task step adds a task that runs its collection. With a preview path set, a second task loads
 * that script, waits until it has settled and starts it. Path, slot and request flag are shared by
 * the whole process, so there is one preview, and its path must be set before the task step runs.
 */
#include "script/cwd/CwdSteps.h"

#include "base/Log.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/system/AppStart.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/window/LibWin.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/cwd/CwdCl3.h"
#include "script/cwd/CwdEvents.h"
#include "script/cwd/CwdLoader.h"
#include "script/cwd/CwdPlayer.h"
#include "script/cwd/WorkCommands.h"
#include "script/cwd/WorkEffects.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsSystem.h"

namespace {

constexpr int32_t kLoaderTaskKey = 80000;

// The step functions found at registration. Null means there was none, and the wrappers then do
// only their own part.
SysStepFn gLoaderInit = nullptr;
SysStepFn gTaskInit = nullptr;
SysStepFn gTaskTerm = nullptr;

std::string gScenePath;
Stcm2LoaderSlot* gSceneSlot = nullptr;
bool gSceneRequested = false;
bool (*gSceneReady)() = nullptr;

// Only the works added by this spawn get the flag. The last child is noted before spawning and the
// walk starts at its successor, or at firstChild when the list was empty: with children 4 and 7
// present, first is 7 and the walk begins at whatever now follows 7.
void spawnTree(JsWorkRoot* root, CwFileWork* fileWork, int32_t ownerKey, int32_t unscaled) {
  const int32_t first = root != nullptr ? root->lastChild : -1;
  cwpSpawn(0, fileWork, ownerKey, nullptr, root, nullptr, -1);
  if (root == nullptr) return;
  // The works made now follow the last child there was before.
  int32_t guard = 0;
  // The guard ends the walk after at most one step more than there are works, even if the links
  // formed a loop.
  for (int32_t n = first >= 0 ? JS_WorkGetNext(first) : root->firstChild; JS_GetWork(n) != nullptr && guard <= JS_GetWorkCount();
       n = JS_WorkGetNext(n), ++guard)
    JS_GetWork(n)->unscaled = unscaled;
}

void stepSway() { swayStep(jsSway()); }

bool loaderInit(const EngineConfig& config) {
  if (gLoaderInit != nullptr && !gLoaderInit(config)) return false;
  if (!cwlInit(kCwdLoaderDefaultSlots)) {
    QV_LOG_ERROR("cwd: the CWD loader pool cannot be created");
    return false;
  }
  QV_LOG_INFO("cwd: loader pool of %d slots", kCwdLoaderDefaultSlots);
  return true;
}

int loaderTask(PruvTaskManager*, int type, PruvTask*) {
  if (type >= kPruvTaskRun) cwlCollect();
  return kPruvRunChildren;
}

int sceneTask(PruvTaskManager*, int type, PruvTask*) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  // The first run only requests the load; later runs poll it and return early until it has
  // settled.
  if (!gSceneRequested) {
    gSceneRequested = true;
    // The boot task binds the archives; until it exists the preview binds the game archive itself.
    const FsoBindResult bound = fsoBindArchiveIfUnbound(kFsoVolumeGame, "app0:/data/GAME.CPK");
    if (bound == FsoBindResult::Absent || bound == FsoBindResult::Failed)
      QV_LOG_WARN("scene preview: the game archive cannot be bound");
    gSceneSlot = stcm2LoaderLoad(kFsoVolumeGame, gScenePath.c_str(), 0, 0);
    if (gSceneSlot == nullptr) {
      // The run was started for this scene alone: idling to the frame limit would pass for success.
      QV_LOG_ERROR("scene preview: \"%s\" cannot be loaded (see above); quitting", gScenePath.c_str());
      libWinRequestQuitWithStatus(kAppExitPreview);
      return kPruvKill;
    }
    return kPruvRunChildren;
  }
  if (!stcm2LoaderIsSettled(gSceneSlot)) return kPruvRunChildren;
  // Asked again on each run once the load has settled, so the script starts on the first run where
  // the check passes.
  if (gSceneReady != nullptr && !gSceneReady()) return kPruvRunChildren;
  const int32_t thread = stcm2LoaderStartThread(gSceneSlot, "main", 0);
  if (thread < 0)
    QV_LOG_WARN("scene preview: \"%s\" has no label main that can run", gScenePath.c_str());
  else
    QV_LOG_INFO("scene preview: \"%s\" started on thread %d", gScenePath.c_str(), thread);
  libWinRestartFrameLimit();
  return kPruvKill;
}

// A missing task manager or parent task is not a start-up failure: the step succeeds and no task
// is made.
bool taskInit(const EngineConfig& config) {
  if (gTaskInit != nullptr && !gTaskInit(config)) return false;
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) return true;
  if (manager->CreateTask(gtfWork(), 0, "ChronoWaveLoader", kLoaderTaskKey, -5, loaderTask, nullptr) == nullptr)
    QV_LOG_WARN("cwd: the task ChronoWaveLoader could not be created");
  if (!gScenePath.empty() &&
      manager->CreateTask(gtfWork(), 0, "ScenePreview", kLoaderTaskKey, -4, sceneTask, nullptr) == nullptr)
    QV_LOG_WARN("scene preview: no task; \"%s\" is not started", gScenePath.c_str());
  return true;
}

bool taskTerm(const EngineConfig& config) {
  cwlTerm();
  swayClear(jsSway());
  return gTaskTerm == nullptr || gTaskTerm(config);
}

}  // namespace

JsExtensionHooks cwdExtensionHooks() {
  JsExtensionHooks hooks;
  hooks.registerCommands = JS_RegisterWorkCommands;
  hooks.loadShaders = JS_WorkShaderInit;
  hooks.releaseShaders = JS_WorkShaderTerm;
  hooks.registerEventHandlers = cwpRegisterEventHandlers;
  hooks.swayStep = stepSway;
  hooks.spawn = spawnTree;
  hooks.keyframePlayer = cwpPlayerCallback;
  return hooks;
}

void cwdRegisterSteps() {
  JS_SetExtensionHooks(cwdExtensionHooks());
  cwdRegisterCl3Handler();
  // The comparison keeps a second registration from saving the wrapper as its own predecessor,
  // which would make it call itself without end.
  if (sysGetStep(SysStep::ScriptLoaderInit) != loaderInit) {
    gLoaderInit = sysGetStep(SysStep::ScriptLoaderInit);
    sysSetStep(SysStep::ScriptLoaderInit, loaderInit);
  }
  if (sysGetStep(SysStep::TaskInit) != taskInit) {
    gTaskInit = sysGetStep(SysStep::TaskInit);
    sysSetStep(SysStep::TaskInit, taskInit);
  }
  if (sysGetStep(SysStep::TaskTerm) != taskTerm) {
    gTaskTerm = sysGetStep(SysStep::TaskTerm);
    sysSetStep(SysStep::TaskTerm, taskTerm);
  }
}

void scenePreviewRegister(const std::string& path) { gScenePath = path; }
void scenePreviewSetReadyCheck(bool (*ready)()) { gSceneReady = ready; }
