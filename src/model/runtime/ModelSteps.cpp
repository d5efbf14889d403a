#include "model/runtime/ModelSteps.h"

#include "base/Log.h"
#include "model/runtime/Ism2RtMemory.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/SystemSteps.h"

namespace {

SysStepFn gHeapSetup = nullptr;

// The instance memory needs the heaps, which the runtime's own step builds.
bool heapSetupThenModelMemory(const EngineConfig& config) {
  if (gHeapSetup != nullptr && !gHeapSetup(config)) return false;
  if (!mlMemory::IsSetUp()) {
    QV_LOG_WARN("model: no resource heap; model instances use the C++ heap");
    return true;
  }
  ism2RtSetMemoryHooks(customIsm2Alloc, customIsm2Align, customIsm2Free);
  QV_LOG_INFO("model: instance memory comes from memResource");
  return true;
}

}  // namespace

void modelRegisterSteps() {
  if (sysGetStep(SysStep::HeapSetup) == heapSetupThenModelMemory) return;
  gHeapSetup = sysGetStep(SysStep::HeapSetup);
  sysSetStep(SysStep::HeapSetup, heapSetupThenModelMemory);
}
