/*
 * Passes requests for draw tasks to the adders in one shared hook set, and tells whether a task
 * still lives and how large the screen is. The three effAdd calls all go through add(), which
 * turns a missing hook or a failed creation into a warning and null.
 */
#include "graphics/effect/EffectHost.h"

#include <cstring>

#include "base/Log.h"
#include "graphics/device/GrFunctions.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

EffectGameCoreHooks gHooks;

PruvTask* add(PruvTask* (*adder)(const char*, int32_t, PruvTaskCallback, void*), const char* phase,
              const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  if (adder == nullptr) {
    QV_LOG_WARN("effect: no %s phase to hang \"%s\" under", phase, name);
    return nullptr;
  }
  PruvTask* task = adder(name, priority, callback, work);
  if (task == nullptr) QV_LOG_WARN("effect: the task \"%s\" could not be made under %s", name, phase);
  return task;
}

}  // namespace

// Replaces the whole set: a member left null switches that adder off, even if the set before had
// it.
void effSetGameCoreHooks(const EffectGameCoreHooks& hooks) { gHooks = hooks; }

const EffectGameCoreHooks& effGetGameCoreHooks() { return gHooks; }

PruvTask* effAddDrawScreenTask(const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  return add(gHooks.addDrawScreenTask, "DrawScreen", name, priority, callback, work);
}

PruvTask* effAddDrawScreenTaskFull(const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  return add(gHooks.addDrawScreenTaskFull, "DrawScreen", name, priority, callback, work);
}

PruvTask* effAddDrawEffectTask(const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  return add(gHooks.addDrawEffectTask, "DrawEffect", name, priority, callback, work);
}

// Owns() comes first, so the manager is asked about a record only once it is known to be its own.
// The name then tells a reused record from the task that was there before.
bool effTaskIsLive(const PruvTask* task, const char* name) {
  const PruvTaskManager* manager = gtfGetManager();
  if (task == nullptr || manager == nullptr || !manager->Owns(task) || manager->IsDead(task)) return false;
  const char* current = manager->GetTaskName(task);
  return current != nullptr && std::strcmp(current, name) == 0;
}

int32_t effScreenWidth() {
  const int32_t w = sysGetScreenWidth();
  return w > 0 ? w : grGetScreenWidth();
}

int32_t effScreenHeight() {
  const int32_t h = sysGetScreenHeight();
  return h > 0 ? h : grGetScreenHeight();
}
