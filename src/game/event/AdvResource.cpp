#include "game/event/AdvResource.h"

#include <cstring>

#include "base/Log.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kAdvResourceName = "AdvResource";
constexpr int32_t kAdvResourcePriority = 2;

AdvResourceWork* g_advResource = nullptr;

int advResourceTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) {
    void* block = mlMemory::AllocInterfaceHigh(sizeof(AdvResourceWork), kAdvResourceName);
    if (block == nullptr) {
      QV_LOG_ERROR("events: no memory for the resource root");
      return kPruvKill;
    }
    std::memset(block, 0, sizeof(AdvResourceWork));
    auto* w = static_cast<AdvResourceWork*>(block);
    manager->SetTaskWork(task, w);
    g_advResource = w;
    w->task = task;
    w->state = kAdvResourceReady;
    return kPruvRunChildren;
  }
  auto* w = static_cast<AdvResourceWork*>(manager->GetTaskWork(task));
  if (type == kPruvTaskDestroy) {
    manager->SetTaskWork(task, nullptr);
    if (w != nullptr) {
      if (g_advResource == w) g_advResource = nullptr;
      mlMemory::FreeInterface(w);
    }
    return kPruvRunChildren;
  }
  if (w == nullptr || w->state == kAdvResourceRelease) return kPruvKill;
  return kPruvRunChildren;
}

}  // namespace

bool advResourceCreate(PruvTask* parent) {
  if (advHasResource()) return true;
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr) return false;
  if (parent == nullptr) parent = gtfWork();
  if (parent == nullptr) return false;
  manager->CreateTask(parent, 0, kAdvResourceName, 0, kAdvResourcePriority, advResourceTask, nullptr);
  return advHasResource();
}

AdvResourceWork* advGetResourceWork() { return g_advResource; }

bool advHasResource() { return g_advResource != nullptr && g_advResource->task != nullptr; }

void advResourceKill() {
  if (g_advResource == nullptr) return;
  PruvTaskManager* manager = gtfGetManager();
  PruvTask* task = g_advResource->task;
  if (manager == nullptr || task == nullptr || !manager->Owns(task) || manager->IsDead(task)) {
    g_advResource = nullptr;
    return;
  }
  // Children first, so every manager's handle is gone before the root's destruction runs.
  while (PruvTask* child = manager->GetFirstChild(task)) {
    if (manager->IsDead(child)) break;
    manager->KillTask(child);
  }
  manager->KillTask(task);
}
