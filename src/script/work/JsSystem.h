#pragma once
// The script engine and work system as one service: JS_Init brings up, in order, the script host's
// memory hooks, the work system's memory hooks, the script host (one thread per work), the
// "CWP_SYSTEM_DATA" block, the work pools, the work command set, the time scale, the work sound list
// and the work shaders; JS_Term takes them down in reverse.
//
// The work command set, the work shaders, the CWD event handlers, the sway record and the spawning of
// CWD file works belong to the keyframe and effects layer, which fills JsExtensionHooks; until it
// does, those steps are logged once as empty and skipped.

#include <cstdint>

#include "script/work/JsWork.h"

struct Stcm2Vm;

struct JsInitConfig {
  int32_t workCount = kJsDefaultWorkCount;  // also the script host's thread count
  int32_t subWorkCount = kJsDefaultSubWorkCount;
  int32_t priorityCount = 2000;
  uint32_t soundListSlots = 36;
};

struct JsExtensionHooks {
  void (*registerCommands)(Stcm2Vm* vm) = nullptr;  // the work command set
  bool (*loadShaders)() = nullptr;
  void (*releaseShaders)() = nullptr;
  void (*registerEventHandlers)(void** handlers, int32_t count) = nullptr;  // CWD event handlers
  void (*swayStep)() = nullptr;
  // Spawns a file work's start-up entries under a root with the owner key; spawned works inherit
  // the unscaled flag.
  void (*spawn)(JsWorkRoot* root, CwFileWork* fileWork, int32_t ownerKey, int32_t unscaled) = nullptr;
  JsMotionFn keyframePlayer = nullptr;  // the motion whose events run in phase 2 of the joint run
};
void JS_SetExtensionHooks(const JsExtensionHooks& hooks);
const JsExtensionHooks& JS_GetExtensionHooks();

// True when everything is up (or already was). On failure what was made is taken down again.
bool JS_Init(const JsInitConfig& config = JsInitConfig{});
void JS_Term();
bool JS_IsInitialised();

// "CWP_SYSTEM_DATA": six words, then 64 event-handler pointers, registered in the resource heap's
// named-block registry under key 0 (a plain block when the heaps are not set up).
constexpr int32_t kJsCwpHandlerCount = 64;
bool JS_CwpDataCreate();
void JS_CwpDataDestroy();
void** JS_CwpHandlers();

void jsSwayStep();
