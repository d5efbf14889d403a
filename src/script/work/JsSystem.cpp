/*
 * Starts and stops the script host and the work system as a pair. JS_Init sets allocators, starts
 * the host, connects the two through a table of work hooks, then makes the data block, pools,
 * clock and sound list; a failure after the host is up goes through JS_Term. Behaviour that
 * belongs to a higher layer is reached through gJsSystemHooks, whose entries may be null, so hooks
 * should be set before JS_Init if its registration steps are to reach them.
 */
#include "script/work/JsSystem.h"

#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/MlMemory.h"
#include "script/host/ScriptHost.h"
#include "script/work/JsInternal.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSoundList.h"

namespace {

constexpr const char* kCwpName = "CWP_SYSTEM_DATA";
constexpr uint32_t kCwpFlags = 0x1a;
constexpr size_t kCwpHeadWords = 6;

JsExtensionHooks gJsSystemHooks;
bool gInitialised = false;
void* gCwpBlock = nullptr;
bool gCwpRegistered = false;
bool gShadersLoaded = false;

void* stcm2Alloc(size_t bytes) { return mlMemory::AllocResource(bytes, "_stcm2Alloc"); }
void* workAlloc(size_t bytes) { return mlMemory::AllocResource(bytes, "_JS_Alloc"); }
void resourceFree(void* block) { mlMemory::FreeResource(block); }

int32_t hostOwnerKey(int32_t n) { return JS_WorkGetOwnerKey(n); }
// A free work slot counts as scaled.
bool hostUnscaled(int32_t n) {
  const JsWork* w = JS_GetWork(n);
  return w != nullptr && w->state != 0 && w->unscaled != 0;
}

void logEmpty(const char* what) { QV_LOG_INFO("work: nothing is registered for %s yet; skipped", what); }

}  // namespace

void JS_SetExtensionHooks(const JsExtensionHooks& hooks) { gJsSystemHooks = hooks; }
const JsExtensionHooks& JS_GetExtensionHooks() { return gJsSystemHooks; }

JsMotionFn jsKeyframePlayerFn() { return gJsSystemHooks.keyframePlayer; }

void jsSpawnTree(JsWorkRoot* root, CwFileWork* fileWork, int32_t ownerKey, int32_t unscaled) {
  if (gJsSystemHooks.spawn != nullptr) gJsSystemHooks.spawn(root, fileWork, ownerKey, unscaled);
}

void jsSwayStep() {
  if (gJsSystemHooks.swayStep != nullptr) gJsSystemHooks.swayStep();
}

bool JS_Init(const JsInitConfig& config) {
  // A repeated call succeeds without looking at its config; new counts need JS_Term first.
  if (gInitialised) return true;
  // Allocators are set before the host and pools make their first allocation, and JS_Term resets
  // them after both are gone, so a block is released by the partner of what allocated it.
  if (mlMemory::IsSetUp()) {
    stcm2HostSetAllocator(stcm2Alloc, resourceFree);
    JS_SetAllocator(workAlloc, resourceFree);
  }
  Stcm2HostConfig hostConfig;
  // Thread n and work n share an index, as JS_RunThreadStep assumes, so the host gets as many
  // threads as there are works.
  hostConfig.threadCount = config.workCount;
  hostConfig.priorityCount = config.priorityCount;
  if (!stcm2HostInit(hostConfig)) {
    QV_LOG_ERROR("work: the script host cannot start");
    return false;
  }
  Stcm2WorkHooks hooks;
  hooks.isAlive = JS_WorkIsAlive;
  hooks.bindThread = JS_WorkBindThread;
  hooks.kill = JS_WorkKill;
  hooks.ownerKey = hostOwnerKey;
  hooks.isUnscaled = hostUnscaled;
  hooks.runStep = JS_RunThreadStep;
  stcm2HostSetWorkHooks(hooks);
  if (!JS_CwpDataCreate() || !JS_SysInit(config.workCount, config.subWorkCount)) {
    // JS_Term returns at once unless this flag is set, so it is raised just to let the clean-up
    // run.
    gInitialised = true;
    JS_Term();
    return false;
  }
  if (gJsSystemHooks.registerCommands != nullptr)
    gJsSystemHooks.registerCommands(stcm2HostGetVm(stcm2HostGet()));
  else
    logEmpty("the work command set");
  JS_SetTimeScaleMax(1.0f);
  jsScheduleReset();
  if (JS_SoundListCreate(config.soundListSlots) != 0) {
    gInitialised = true;
    JS_Term();
    return false;
  }
  if (gJsSystemHooks.loadShaders == nullptr)
    logEmpty("the work shader set");
  else if (!gJsSystemHooks.loadShaders())
    QV_LOG_WARN("work: the work shaders did not all load; their effects will not draw");
  // Set even if the loader reported failure, so that shaders which did load are released in
  // JS_Term.
  gShadersLoaded = gJsSystemHooks.loadShaders != nullptr;
  gInitialised = true;
  return true;
}

void JS_Term() {
  if (!gInitialised) return;
  gInitialised = false;
  // Attached objects hear of their release before the pools go.
  for (int32_t n = 0; n < JS_GetWorkCount(); ++n) JS_WorkKill(n);
  JS_SysTerm();
  JS_CwpDataDestroy();
  stcm2HostTerm();
  // Hooks, scale source and allocators are cleared after stcm2HostTerm, so the host still has them
  // while it shuts down.
  stcm2HostSetWorkHooks(Stcm2WorkHooks{});
  stcm2HostSetTimeScaleSource(nullptr);
  stcm2HostSetAllocator(nullptr, nullptr);
  JS_SetAllocator(nullptr, nullptr);
  JS_SoundListDestroy();
  if (gShadersLoaded && gJsSystemHooks.releaseShaders != nullptr) gJsSystemHooks.releaseShaders();
  gShadersLoaded = false;
}

bool JS_IsInitialised() { return gInitialised; }

bool JS_CwpDataCreate() {
  if (gCwpBlock != nullptr) return true;
  // With 8-byte pointers this is 6 * 4 + 64 * 8 = 536 bytes.
  const size_t bytes = kCwpHeadWords * sizeof(uint32_t) + kJsCwpHandlerCount * sizeof(void*);
  CLibDolfAm* registry = mlMemory::IsSetUp() ? mlMemory::GetResourceRegistry() : nullptr;
  if (registry != nullptr) {
    // A block already registered under this name is taken over instead of registered twice.
    gCwpBlock = registry->FindByNameAndKey(kCwpName, 0);
    if (gCwpBlock == nullptr) gCwpBlock = registry->Register(kCwpName, 0, kCwpFlags, bytes);
    gCwpRegistered = gCwpBlock != nullptr;
  } else {
    gCwpBlock = std::calloc(1, bytes);
    gCwpRegistered = false;
  }
  if (gCwpBlock == nullptr) {
    QV_LOG_ERROR("work: %s cannot be registered", kCwpName);
    return false;
  }
  // Clears what a reused block still held. It must come before the handlers are registered, or it
  // would wipe them.
  std::memset(gCwpBlock, 0, bytes);
  if (gJsSystemHooks.registerEventHandlers != nullptr)
    gJsSystemHooks.registerEventHandlers(JS_CwpHandlers(), kJsCwpHandlerCount);
  else
    logEmpty("the CWD event-handler table");
  return true;
}

void JS_CwpDataDestroy() {
  if (gCwpBlock == nullptr) return;
  // The flag remembers where the block came from: a registry block must not go to std::free, nor a
  // plain one to the registry.
  if (gCwpRegistered) {
    if (CLibDolfAm* registry = mlMemory::GetResourceRegistry()) registry->Free(gCwpBlock);
  } else {
    std::free(gCwpBlock);
  }
  gCwpBlock = nullptr;
  gCwpRegistered = false;
}

void** JS_CwpHandlers() {
  if (gCwpBlock == nullptr) return nullptr;
  // The handler table starts 24 bytes in, after the six head words.
  return reinterpret_cast<void**>(static_cast<uint8_t*>(gCwpBlock) + kCwpHeadWords * sizeof(uint32_t));
}
