/*
 * Runs the update and painting of faces as tasks under two phase tasks. faceAnimeRegisterSteps
 * wraps the TaskInit step, and the wrapped step creates the phases unless a game core has set its
 * hooks. Tasks are then added through gHooks, so faceAnimeStartTasks works the same with either
 * owner. The phase pointers are shared state: they are checked before use and cleared when their
 * task is destroyed.
 */
#include "anim2d/face/FaceAnimeSteps.h"

#include <cstring>

#include "anim2d/face/FaceAnime.h"
#include "base/Log.h"
#include "graphics/prim/Prim.h"
#include "runtime/system/System.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kStartName = "FaceAnmStart";
constexpr const char* kEndName = "FaceAnmEnd";
constexpr int32_t kStartPriority = -10;
constexpr int32_t kEndPriority = -998;
constexpr int32_t kPhaseKey = 70000;
constexpr uint32_t kNoCalls = kPruvCreateNoCreateCall | kPruvCreateNoDestroyCall;
// Draw modes around the faces' painting: into render surfaces, then back to the scene.
constexpr int32_t kDrawModeSurfaces = 2;
constexpr int32_t kDrawModeScene = 3;

FaceAnimeGameCoreHooks gHooks;
PruvTask* gStart = nullptr;
PruvTask* gEnd = nullptr;
SysStepFn gTaskInit = nullptr;

// Ownership is asked before anything else about the task, so a stale pointer is turned away first.
// The name check rejects a pointer that by now denotes some other task.
bool isLive(const PruvTask* task, const char* name) {
  const PruvTaskManager* manager = gtfGetManager();
  if (task == nullptr || manager == nullptr || !manager->Owns(task) || manager->IsDead(task)) return false;
  const char* current = manager->GetTaskName(task);
  return current != nullptr && std::strcmp(current, name) == 0;
}

int startPhase(PruvTaskManager*, int type, PruvTask* task) {
  // The comparison with gStart keeps the end of an older phase task from clearing the pointer to a
  // newer one.
  if (type == kPruvTaskDestroy && task == gStart) gStart = nullptr;
  return kPruvRunChildren;
}

int endPhase(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type == kPruvTaskDestroy && task == gEnd) gEnd = nullptr;
  // Without a face to paint the batcher's draw mode is left alone: textured drawing stays as the
  // rest of the frame has set it.
  if (type < kPruvTaskRun || manager->GetFirstChild(task) == nullptr) return kPruvRunChildren;
  // Primitives queued so far belong to the old draw mode and must go out before it changes. The
  // flush after the children does the same for theirs.
  primFlush();
  primSetDrawMode(kDrawModeSurfaces);
  manager->Run(task, type);
  primFlush();
  primSetDrawMode(kDrawModeScene);
  return kPruvRunChildren;  // already run: not run a second time this pass
}

PruvTask* addUnder(PruvTask* phase, const char* phaseName, const char* name, int32_t priority,
                   PruvTaskCallback callback, void* work) {
  PruvTaskManager* manager = gtfGetManager();
  // A phase that has been killed gives null here instead of a child under a dead parent.
  if (manager == nullptr || !isLive(phase, phaseName)) return nullptr;
  return manager->CreateTask(phase, kNoCalls, name, 0, priority, callback, work);
}

PruvTask* addStart(const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  return addUnder(gStart, kStartName, name, priority, callback, work);
}

PruvTask* addEnd(const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  return addUnder(gEnd, kEndName, name, priority, callback, work);
}

int updateTask(PruvTaskManager* manager, int type, PruvTask* task) {
  // Only run calls touch the face; other call types pass through without reading the task's work.
  if (type >= kPruvTaskRun) faceAnimeUpdate(static_cast<FaceAnime*>(manager->GetTaskWork(task)), sysGetFrameRate());
  return kPruvRunChildren;
}

int renderTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type >= kPruvTaskRun) faceAnimeDraw(static_cast<FaceAnime*>(manager->GetTaskWork(task)));
  return kPruvRunChildren;
}

bool taskInitThenPhases(const EngineConfig& config) {
  // The earlier step goes first because the phases need the task manager and the work root. Its
  // failure is passed on, while missing phases only cause a warning and start-up continues.
  if (gTaskInit != nullptr && !gTaskInit(config)) return false;
  if (gHooks.addStartTask == nullptr && !faceAnimePhasesCreate())
    QV_LOG_WARN("face animation: no face phases; faces are neither updated nor painted");
  return true;
}

}  // namespace

void faceAnimeSetGameCoreHooks(const FaceAnimeGameCoreHooks& hooks) { gHooks = hooks; }
const FaceAnimeGameCoreHooks& faceAnimeGetGameCoreHooks() { return gHooks; }

PruvTask* faceAnimeAddStartTask(const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  return gHooks.addStartTask != nullptr ? gHooks.addStartTask(name, priority, callback, work) : nullptr;
}

PruvTask* faceAnimeAddEndTask(const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  return gHooks.addEndTask != nullptr ? gHooks.addEndTask(name, priority, callback, work) : nullptr;
}

bool faceAnimePhasesCreate() {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) return false;
  // Each phase is checked separately, so a repeated call makes only the one that is gone.
  if (!isLive(gStart, kStartName))
    gStart = manager->CreateTask(gtfWork(), kPruvCreateNoCreateCall, kStartName, kPhaseKey, kStartPriority, startPhase,
                                 nullptr);
  if (!isLive(gEnd, kEndName))
    gEnd =
        manager->CreateTask(gtfWork(), kPruvCreateNoCreateCall, kEndName, kPhaseKey, kEndPriority, endPhase, nullptr);
  FaceAnimeGameCoreHooks hooks;
  hooks.addStartTask = addStart;
  hooks.addEndTask = addEnd;
  // Replaces whatever hooks were set before, even when one of the phases could not be made.
  gHooks = hooks;
  return gStart != nullptr && gEnd != nullptr;
}

PruvTask* faceAnimePhaseStart() { return isLive(gStart, kStartName) ? gStart : nullptr; }
PruvTask* faceAnimePhaseEnd() { return isLive(gEnd, kEndName) ? gEnd : nullptr; }

bool faceAnimeStartTasks(FaceAnime* face, PruvTask** update, PruvTask** render) {
  if (face == nullptr) return false;
  PruvTask* u = faceAnimeAddStartTask("FaceAnimeUpdate", 0, updateTask, face);
  // The paint task is tried only once the update task exists. If painting fails, the update task
  // is killed, so no lone task keeps a pointer to the face.
  PruvTask* r = u != nullptr ? faceAnimeAddEndTask("FaceAnimeRender", 0, renderTask, face) : nullptr;
  if (r == nullptr) {
    if (u != nullptr) gtfGetManager()->KillTask(u);
    return false;
  }
  if (update != nullptr) *update = u;
  if (render != nullptr) *render = r;
  return true;
}

void faceAnimeRegisterSteps() {
  // A second registration would store the wrapper as its own predecessor, and the step would then
  // call itself without end.
  if (sysGetStep(SysStep::TaskInit) == taskInitThenPhases) return;
  gTaskInit = sysGetStep(SysStep::TaskInit);
  sysSetStep(SysStep::TaskInit, taskInitThenPhases);
}
