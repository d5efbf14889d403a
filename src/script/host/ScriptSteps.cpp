#include "script/host/ScriptSteps.h"

#include "base/Log.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/System.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/host/ScriptHost.h"

namespace {

constexpr const char* kFrameTaskName = "MgsCoreStart";
constexpr int32_t kFrameTaskKey = 80000;
constexpr int32_t kFrameTaskPriority = -6;

SysStepFn gTaskInit = nullptr;
SysStepFn gTaskTerm = nullptr;

void* hostAlloc(size_t bytes) { return mlMemory::AllocResource(bytes, "_stcm2Alloc"); }
void hostFree(void* block) { mlMemory::FreeResource(block); }

bool hostInit(const EngineConfig&) {
  if (mlMemory::IsSetUp()) stcm2HostSetAllocator(hostAlloc, hostFree);
  const Stcm2HostConfig config;
  if (!stcm2HostInit(config)) return false;
  scriptHostResetPasses();
  QV_LOG_INFO("script: host ready with %d threads and %d priorities", config.threadCount, config.priorityCount);
  return true;
}

int frameTask(PruvTaskManager*, int type, PruvTask*) {
  if (type >= 2) scriptHostFrame(sysGetFrameSteps());
  return 0;
}

// The per-frame task needs the task framework, which starts after the host.
bool taskInitThenFrameTask(const EngineConfig& config) {
  if (gTaskInit != nullptr && !gTaskInit(config)) return false;
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) return true;
  if (manager->CreateTask(gtfWork(), 0, kFrameTaskName, kFrameTaskKey, kFrameTaskPriority, frameTask, nullptr) == nullptr)
    QV_LOG_WARN("script: the frame task %s could not be created; scripts will not run", kFrameTaskName);
  else
    QV_LOG_INFO("script: frame task %s runs the host each frame", kFrameTaskName);
  return true;
}

bool taskTermThenHost(const EngineConfig& config) {
  const bool ok = gTaskTerm == nullptr || gTaskTerm(config);
  if (stcm2HostGet() != nullptr)
    QV_LOG_INFO("script: host stopped after %lld scheduler passes", static_cast<long long>(scriptHostPasses()));
  stcm2HostTerm();
  stcm2HostSetAllocator(nullptr, nullptr);
  return ok;
}

}  // namespace

void scriptRegisterSteps() {
  sysSetStep(SysStep::ScriptLoaderInit, hostInit);
  // Wrap the runtime's own task steps (once, should the program register twice).
  if (sysGetStep(SysStep::TaskInit) != taskInitThenFrameTask) {
    gTaskInit = sysGetStep(SysStep::TaskInit);
    sysSetStep(SysStep::TaskInit, taskInitThenFrameTask);
  }
  if (sysGetStep(SysStep::TaskTerm) != taskTermThenHost) {
    gTaskTerm = sysGetStep(SysStep::TaskTerm);
    sysSetStep(SysStep::TaskTerm, taskTermThenHost);
  }
}
