/*
 * Ties a battle sub-task's task, its work block and its table slot together through one pointer.
 * Creation stores the slot's address at the start of the block and the new task in the slot.
 * Lookup by index accepts a block only if it points back at that same slot. The end of the task
 * undoes both links, so every work struct must keep the slot address as its first field.
 */
#include "game/battle/RbSubTask.h"

#include <cstring>

#include "game/battle/BattleMain.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"

PruvTask* rbSubTaskCreate(BattleWork* battle, PruvTask** slot, const char* name, int32_t key, int32_t priority,
                          PruvTaskCallback callback, size_t size) {
  return rbSubTaskCreateUnder(nullptr, battle, slot, name, key, priority, callback, size);
}

PruvTask* rbSubTaskCreateUnder(PruvTask* parent, BattleWork* battle, PruvTask** slot, const char* name, int32_t key,
                               int32_t priority, PruvTaskCallback callback, size_t size) {
  PruvTaskManager* m = gtfGetManager();
  // The size test guarantees room for the slot address written at the front of the block.
  if (battle == nullptr || battle->task == nullptr || slot == nullptr || m == nullptr || size < sizeof(PruvTask**))
    return nullptr;
  void* work = mlMemory::AllocInterface(size, name);
  if (work == nullptr) return nullptr;
  std::memset(work, 0, size);
  *static_cast<PruvTask***>(work) = slot;
  *slot = m->CreateTask(parent != nullptr ? parent : battle->task, 0, name, key, priority, callback, work);
  // Without a task no callback will ever end this work, so it is freed here; the slot then holds
  // null.
  if (*slot == nullptr) mlMemory::FreeInterface(work);
  return *slot;
}

void* rbSubTaskWork(int32_t index) {
  PruvTask** tasks = rbMainGetSubTasks();
  PruvTaskManager* m = gtfGetManager();
  if (tasks == nullptr || m == nullptr || index < 0 || index >= kRbSubTaskCount || tasks[index] == nullptr)
    return nullptr;
  // A slot may hold a stand-in task of another kind; only a work that begins with this slot's
  // address is the sub-task's own.
  void* work = m->GetTaskWork(tasks[index]);
  return work != nullptr && *static_cast<PruvTask***>(work) == &tasks[index] ? work : nullptr;
}

void* rbSubTaskWorkOf(PruvTaskManager* manager, PruvTask* task) {
  return manager != nullptr ? manager->GetTaskWork(task) : nullptr;
}

void rbSubTaskEnd(PruvTask* task, void* work) {
  if (work == nullptr) return;
  PruvTask** slot = *static_cast<PruvTask***>(work);
  // The slot may already name a newer task, which must stay registered when the old one ends.
  if (slot != nullptr && *slot == task) *slot = nullptr;
  mlMemory::FreeInterface(work);
  // The task must not keep pointing at the freed block.
  if (PruvTaskManager* m = gtfGetManager()) m->SetTaskWork(task, nullptr);
}

void rbSubTaskSetEnabled(PruvTask* task, bool on) {
  PruvTaskManager* m = gtfGetManager();
  if (task == nullptr || m == nullptr) return;
  if (on) m->EnableTask(task);
  else m->DisableTask(task);
}

float rbFrameStep() {
  const float rate = sysGetFrameRate();
  // At 30 frames per second the step is 2.0; a rate of zero or less counts as one full step.
  return rate > 0.0f ? 60.0f / rate : 1.0f;
}
