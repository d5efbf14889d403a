#include "model/runtime/ModelSteps.h"

#include "base/Log.h"
#include "model/runtime/Ism2RtMemory.h"
#include "model/runtime/Ism2Runtime.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/SystemSteps.h"

namespace {

SysStepFn gHeapSetup = nullptr;
SysStepFn gGraphicsTerm = nullptr;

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

// Instances hold GPU blocks and buffer objects; by the time the graphics layer goes, their owners
// must have released them. One still live here is a leak worth naming.
bool modelCheckThenGraphicsTerm(const EngineConfig& config) {
  const uint32_t live = ism2RtLiveCount();
  if (live != 0) QV_LOG_WARN("model: %u model instances still live at shutdown", live);
  else QV_LOG_INFO("model: no model instance left at shutdown");
  return gGraphicsTerm == nullptr || gGraphicsTerm(config);
}

}  // namespace

void modelRegisterSteps() {
  if (sysGetStep(SysStep::HeapSetup) != heapSetupThenModelMemory) {
    gHeapSetup = sysGetStep(SysStep::HeapSetup);
    sysSetStep(SysStep::HeapSetup, heapSetupThenModelMemory);
  }
  if (sysGetStep(SysStep::GraphicsTerm) != modelCheckThenGraphicsTerm) {
    gGraphicsTerm = sysGetStep(SysStep::GraphicsTerm);
    sysSetStep(SysStep::GraphicsTerm, modelCheckThenGraphicsTerm);
  }
}
