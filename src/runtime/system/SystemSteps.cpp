/*
 * Holds one function slot for each SysStep and runs steps through it by number. The table fills
 * itself on first use with the runtime's own steps from sysFillRuntimeSteps; sysSetStep then
 * replaces or empties slots, and sysRunStep calls what is there. Filling wipes the table, so each
 * access to a slot goes through filledRegistry, which does it once until sysResetSteps asks for it
 * again.
 */
#include "runtime/system/SystemSteps.h"

#include <array>
#include <iterator>

#include "base/Log.h"
#include "runtime/system/EngineConfig.h"

namespace {

constexpr size_t kStepCount = static_cast<size_t>(SysStep::Count);

// Indexed by step value, so the names must keep the order of the enum. The assert below catches a
// missing or surplus name, but not two that are swapped.
constexpr const char* kStepNames[] = {
    "RandInit", "WorkCreate", "SystemTextOpen", "AddonFolders", "StrConvInit", "MatrixInit", "ModuleLoad",
    "SaveDataStart", "GraphicsMemoryInit", "GraphicsInit", "RendererSetup", "PrimBatcherInit", "HeapSetup",
    "MountCacheInit", "SoundCoreInit", "FileManagerInit", "FileAddonLabel", "DataPathInit",
    "WindowSystemInit", "ScriptLoaderInit", "PadInit", "TaskInit", "UserThreadInit", "TrophyCreate",
    "TouchInit", "GraphicsSmallLimit", "GameStart", "GameTerminate", "PadUpdate", "TouchUpdate",
    "FrameSetup", "TextureUpdate", "FileUpdate", "WindowClear", "TaskRun", "PrimFlush", "EndScene",
    "TrophyUpdate", "CommonDialog", "FrameEnd", "FrameCapture", "SwapBuffers", "PrimNextFrame",
    "GraphicsMemoryFlip", "CountFrame", "StoreCallbacks", "TrophyDestroy", "TouchTerm", "UserThreadTerm",
    "TaskTerm", "PadTerm", "WindowSystemTerm", "SoundStopAll", "DataPathTerm", "PrimBatcherTerm", "MountCacheTerm",
    "GraphicsTerm", "ModuleUnload", "StrConvTerm", "AddonFoldersFree", "SystemTextClose", "WorkFree",
    "FileManagerTerm", "SoundCoreTerm", "RandTerm",
};
static_assert(std::size(kStepNames) == kStepCount, "one name a step");

struct Registry {
  std::array<SysStepFn, kStepCount> fns{};
  std::array<bool, kStepCount> skipReported{};  // each empty step is logged once, not every frame
  SysStepTraceFn trace = nullptr;
  void* traceContext = nullptr;
  bool filled = false;
};

// A local static is built on the first call, so steps can be registered even while other files'
// globals are being constructed.
Registry& registry() {
  static Registry r;
  return r;
}

// The steps that manage the system object's life and contents. They can still be read and run like
// the others.
bool isIntrinsic(SysStep step) {
  switch (step) {
    case SysStep::WorkCreate:
    case SysStep::SystemTextOpen:
    case SysStep::AddonFolders:
    case SysStep::AddonFoldersFree:
    case SysStep::SystemTextClose:
    case SysStep::WorkFree:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The runtime's own steps and the system object's (System.cpp).
void sysFillRuntimeSteps(std::array<SysStepFn, kStepCount>& fns);

namespace {

Registry& filledRegistry() {
  Registry& r = registry();
  if (!r.filled) {
    r.fns.fill(nullptr);
    r.skipReported.fill(false);
    sysFillRuntimeSteps(r.fns);
    r.filled = true;
  }
  return r;
}

}  // namespace

bool sysSetStep(SysStep step, SysStepFn fn) {
  if (step >= SysStep::Count) return false;
  if (isIntrinsic(step)) {
    QV_LOG_WARN("system: step %s belongs to the system object and cannot be replaced", sysStepName(step));
    return false;
  }
  // The table has to be filled before the slot is written; a later first fill would wipe the new
  // function.
  Registry& r = filledRegistry();
  r.fns[static_cast<size_t>(step)] = fn;
  // Lets a step that is emptied again be reported once more.
  r.skipReported[static_cast<size_t>(step)] = false;
  return true;
}

SysStepFn sysGetStep(SysStep step) {
  return step < SysStep::Count ? filledRegistry().fns[static_cast<size_t>(step)] : nullptr;
}

// The trace and its context are kept.
void sysResetSteps() {
  Registry& r = registry();
  r.filled = false;
  filledRegistry();
}

const char* sysStepName(SysStep step) {
  return step < SysStep::Count ? kStepNames[static_cast<size_t>(step)] : "?";
}

bool sysRunStep(SysStep step, const EngineConfig& config) {
  if (step >= SysStep::Count) return false;
  Registry& r = filledRegistry();
  // Called before the slot is read, so a function that the trace registers for this step already
  // takes effect in this run.
  if (r.trace != nullptr) r.trace(step, r.traceContext);
  const SysStepFn fn = r.fns[static_cast<size_t>(step)];
  if (fn == nullptr) {
    if (!r.skipReported[static_cast<size_t>(step)]) {
      r.skipReported[static_cast<size_t>(step)] = true;
      QV_LOG_DEBUG("system: step %s has nothing registered; skipped", sysStepName(step));
    }
    // Even a required start-up step passes when its slot is empty.
    return true;
  }
  return fn(config);
}

void sysSetStepTrace(SysStepTraceFn trace, void* context) {
  Registry& r = registry();
  r.trace = trace;
  r.traceContext = context;
}
