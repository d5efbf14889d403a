/*
 * Runs a task whose zeroed work block holds an event id and steps it through a few states, one per
 * run of the task. The create call allocates the block, advBinCreate then stamps the id on it, and
 * advBinUpdate moves it from created through settling to ready. It stays ready until the state is
 * set to finished, when the task kills itself and its destroy call frees the block.
 */
#include "game/event/AdvBin.h"

#include <cstring>

#include "base/Log.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kAdvBinName = "AdvBin";

int advBinTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) {
    void* block = mlMemory::AllocInterface(sizeof(AdvBinWork), kAdvBinName);
    if (block == nullptr) {
      QV_LOG_ERROR("events: no memory for the table holder");
      return kPruvKill;
    }
    std::memset(block, 0, sizeof(AdvBinWork));
    auto* w = static_cast<AdvBinWork*>(block);
    w->task = task;
    manager->SetTaskWork(task, w);
    return kPruvRunChildren;
  }
  auto* w = static_cast<AdvBinWork*>(manager->GetTaskWork(task));
  if (type == kPruvTaskDestroy) {
    manager->SetTaskWork(task, nullptr);
    if (w != nullptr) mlMemory::FreeInterface(w);
    return kPruvRunChildren;
  }
  if (w == nullptr || advBinUpdate(w) != 0) return kPruvKill;
  return kPruvRunChildren;
}

}  // namespace

PruvTask* advBinCreate(PruvTask* parent, int32_t eventId) {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr) return nullptr;
  if (parent == nullptr) parent = gtfWork();
  PruvTask* task = manager->CreateTask(parent, 0, kAdvBinName, 0, 0, advBinTask, nullptr);
  AdvBinWork* w = advBinGetWork(task);
  // An event id of 0 leaves the block fresh, and advBinUpdate's default case keeps it there. The
  // state test stops a block that has already moved on from being restarted.
  if (w != nullptr && eventId != 0 && w->state == kAdvBinFresh) {
    w->eventId = eventId;
    w->state = kAdvBinCreated;
  }
  return task;
}

AdvBinWork* advBinGetWork(PruvTask* task) {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || task == nullptr || !manager->Owns(task) || manager->IsDead(task)) return nullptr;
  return static_cast<AdvBinWork*>(manager->GetTaskWork(task));
}

int32_t advBinUpdate(AdvBinWork* work) {
  if (work == nullptr) return 1;
  switch (work->state) {
    case kAdvBinCreated:
      work->state = kAdvBinSettling;
      return 0;
    case kAdvBinSettling:
      // No table file is ever requested here, so nothing is pending.
      work->state = kAdvBinReady;
      return 0;
    case kAdvBinFinished:
      return 1;
    default:
      return 0;
  }
}
