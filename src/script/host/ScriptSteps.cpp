/*
 * Ties the script loader, the user-level threads and the work system to the engine's start-up,
 * frame and shutdown. scriptRegisterSteps installs the step functions and wraps the task steps
 * already set, so the work system starts after the earlier TaskInit and stops after the earlier
 * TaskTerm. The start-up wrapper also creates the frame tasks, unless a game core makes its own;
 * their callbacks hand control to the loader, the work system or the sound list. The row tasks
 * share one callback and carry their row number as task data.
 */
#include "script/host/ScriptSteps.h"

#include <cstdint>

#include "base/Log.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/effect/EffectPhases.h"
#include "runtime/system/EngineConfig.h"
#include "runtime/system/System.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/host/ScriptHost.h"
#include "script/loader/Stcm2Cl3.h"
#include "script/loader/Stcm2Loader.h"
#include "script/work/JsJointRun.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSoundList.h"
#include "script/work/JsSystem.h"
#include "script/work/UtyUlthread.h"

namespace {

constexpr int32_t kCoreTaskKey = 80000;
constexpr int32_t kRowTaskKey = 24;

// The steps found at registration, called from the wrappers below; null means none was set and
// counts as success.
SysStepFn gScriptStepsTaskInit = nullptr;
SysStepFn gScriptStepsTaskTerm = nullptr;


// The work value is a plain integer carried in the pointer argument, not an address; scriptRowTask
// casts it back. A failed creation is only logged by the callers here, so start-up goes on without
// that task.
bool createTask(PruvTaskManager* manager, PruvTask* parent, const char* name, int32_t key, int32_t priority,
                PruvTaskCallback callback, intptr_t work) {
  if (manager->CreateTask(parent, 0, name, key, priority, callback, reinterpret_cast<void*>(work)) != nullptr) return true;
  QV_LOG_WARN("script: the task %s could not be created", name);
  return false;
}

bool scriptStepsLoaderInit(const EngineConfig& config) {
  if (!stcm2LoaderInit(kStcm2LoaderDefaultSlots, config.scriptLoaderThread.priority, config.scriptLoaderThread.affinity, 1)) {
    QV_LOG_ERROR("script: the script loader pool cannot be created");
    return false;
  }
  // Reached only once the pool exists; a failed pool ends the step before the handler is
  // registered.
  stcm2RegisterCl3Handler();
  QV_LOG_INFO("script: loader pool of %d slots", kStcm2LoaderDefaultSlots);
  return true;
}

bool userThreadInit(const EngineConfig& config) {
  if (!UtyUlthreadRuntime::Initialize(config.ultThread.priority, config.ultThread.affinity)) {
    QV_LOG_ERROR("script: the user-level thread runtime cannot be created");
    return false;
  }
  return true;
}

bool userThreadTerm(const EngineConfig&) {
  UtyUlthreadRuntime::Finalize();
  return true;
}

// The work system needs the task framework for its frame tasks, so it starts right after it.
bool taskInitThenWorks(const EngineConfig& config) {
  // A failure of the wrapped step ends start-up here, before JS_Init runs.
  if (gScriptStepsTaskInit != nullptr && !gScriptStepsTaskInit(config)) return false;
  const JsInitConfig workConfig;
  if (!JS_Init(workConfig)) {
    QV_LOG_ERROR("script: the work system cannot start");
    return false;
  }
  QV_LOG_INFO("script: host ready with %d threads and %d priorities", workConfig.workCount, workConfig.priorityCount);
  QV_LOG_INFO("work: JS_SYS ready with %d works and %d sub-works, %s", workConfig.workCount, workConfig.subWorkCount,
              JS_JointRunThreadsActive() ? "3 joint-run worker threads" : "rows run on the calling thread");
  // The rows run inside the draw phases: the 3D rows in DrawEffect, the 2D row in DrawScreen, over
  // the composed picture with the screen projection (the stand-in phases until a game core makes its own).
  // A game core that registered its phases makes the frame tasks itself.
  if (effGetGameCoreHooks().addDrawScreenTask != nullptr) return true;
  effectPhasesCreate();
  PruvTask* drawEffect = effectPhasesDrawEffect() != nullptr ? effectPhasesDrawEffect() : gtfRender();
  PruvTask* drawScreen = effectPhasesDrawScreen() != nullptr ? effectPhasesDrawScreen() : gtfRender();
  // The background row goes under gtfRender. If drawScreen fell back to it too, the two are equal
  // and scriptCreateFrameTasks orders the rows by priority.
  scriptCreateFrameTasks(gtfWork(), gtfRender(), drawEffect, drawScreen);
  return true;
}

// Collects the wrapped step's result but stops the work system even when that step failed. The
// pass counts are logged before JS_Term ends the system they come from.
bool taskTermThenWorks(const EngineConfig& config) {
  stcm2LoaderTerm();
  const bool ok = gScriptStepsTaskTerm == nullptr || gScriptStepsTaskTerm(config);
  if (JS_IsInitialised())
    QV_LOG_INFO("script: host stopped after %lld scheduler passes (%lld catch-up steps)",
                static_cast<long long>(JS_GetPassCount()), static_cast<long long>(JS_GetCatchUpCount()));
  JS_Term();
  return ok;
}

}  // namespace

// Like the other callbacks here, it acts only for types from kPruvTaskRun up and lets the children
// run in either case.
int scriptFrameStartTask(PruvTaskManager*, int type, PruvTask*) {
  if (type >= kPruvTaskRun) JS_FrameBegin(sysGetFrameSteps());
  return kPruvRunChildren;
}

int scriptLoaderTask(PruvTaskManager*, int type, PruvTask*) {
  if (type >= kPruvTaskRun) stcm2LoaderCollect();
  return kPruvRunChildren;
}

int scriptFrameEndTask(PruvTaskManager*, int type, PruvTask*) {
  if (type >= kPruvTaskRun) JS_AdvancePhases();
  return kPruvRunChildren;
}

int scriptSoundTask(PruvTaskManager*, int type, PruvTask*) {
  if (type >= kPruvTaskRun) JS_SoundListUpdate();
  return kPruvRunChildren;
}

int scriptRowTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  ScriptHost* host = stcm2HostGet();
  if (host == nullptr) return kPruvRunChildren;
  const auto row = static_cast<int32_t>(reinterpret_cast<intptr_t>(manager->GetTaskWork(task)));
  // 2D works draw over the 3D scene, so they start from clear depth and stencil.
  if (row == kJsRow2D && stcm2HostRowCount(host, row) > 0) grClear(2);
  // Called for an empty row as well; only the clear above depends on the row count.
  JS_RunRow(host, row);
  return kPruvRunChildren;
}

void scriptCreateFrameTasks(PruvTask* workRoot, PruvTask* drawBG, PruvTask* drawEffect, PruvTask* drawScreen) {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || workRoot == nullptr) return;
  // Larger numbers run first, as the row order below shows: the loader's collection (-5) comes
  // before the work frame (-6), then the frame's end and last the sound list.
  if (createTask(manager, workRoot, "MgsCoreStart", kCoreTaskKey, -6, scriptFrameStartTask, 0))
    QV_LOG_INFO("script: frame task MgsCoreStart runs the work frame");
  createTask(manager, workRoot, "ScriptLoader", kCoreTaskKey, -5, scriptLoaderTask, 0);
  createTask(manager, workRoot, "MgsCoreEnd", kCoreTaskKey, -99999, scriptFrameEndTask, 0);
  createTask(manager, workRoot, "MgsCoreSound", kCoreTaskKey, -199999, scriptSoundTask, 0);
  // Under one parent the rows keep the order of the draw phases: background, 3D, then 2D.
  if (drawBG != nullptr) createTask(manager, drawBG, "MgsExecBG", kRowTaskKey, drawBG == drawScreen ? -3000 : 0, scriptRowTask, kJsRowBG);
  if (drawEffect != nullptr) {
    // With one parent for all phases the priorities are -3000 for the background, -4000 for both
    // 3D rows and -5000 for 2D. With separate parents each row gets 0, as the phases then set the
    // order. The two 3D rows always tie, so these numbers don't order them against each other.
    const int32_t priority = drawEffect == drawScreen ? -4000 : 0;
    createTask(manager, drawEffect, "MgsExecBegin3D", kRowTaskKey, priority, scriptRowTask, kJsRowBegin3D);
    createTask(manager, drawEffect, "MgsExec3D", kRowTaskKey, priority, scriptRowTask, kJsRow3D);
  }
  if (drawScreen != nullptr) createTask(manager, drawScreen, "MgsExec2D", kRowTaskKey, drawBG == drawScreen ? -5000 : 0, scriptRowTask, kJsRow2D);
}

void scriptRegisterSteps() {
  sysSetStep(SysStep::ScriptLoaderInit, scriptStepsLoaderInit);
  sysSetStep(SysStep::UserThreadInit, userThreadInit);
  sysSetStep(SysStep::UserThreadTerm, userThreadTerm);
  // Wrap the runtime's own task steps (once, should the program register twice).
  if (sysGetStep(SysStep::TaskInit) != taskInitThenWorks) {
    // Save the old step before replacing it: a wrapper that stored itself would call itself
    // without end, which is also why a second registration must skip this.
    gScriptStepsTaskInit = sysGetStep(SysStep::TaskInit);
    sysSetStep(SysStep::TaskInit, taskInitThenWorks);
  }
  if (sysGetStep(SysStep::TaskTerm) != taskTermThenWorks) {
    gScriptStepsTaskTerm = sysGetStep(SysStep::TaskTerm);
    sysSetStep(SysStep::TaskTerm, taskTermThenWorks);
  }
}
