#pragma once
// State shared by the work system's files.

#include <cstdint>

#include "script/work/JsWork.h"

struct ScriptHost;

struct JsSystem {
  JsWork* works = nullptr;
  JsSubWork* subs = nullptr;
  int32_t* ring = nullptr;  // free sub-work indices; -1 marks a taken entry
  // Per work: it may be live (set on creation, cleared on reset). The script host asks every slot each
  // frame whether its work lives; a clear mark answers without reading the work record.
  uint8_t* created = nullptr;
  int32_t workCount = 0;
  int32_t subCount = 0;
  int32_t allocCursor = 0;
  int32_t releaseCursor = 0;
  int32_t lastScan = 0;
  int32_t inUse = 0;
  uint32_t flags = 0xffffffffu;
  Vector3 cameraAngles{};
  Vector3 cameraPosition{};
  uint32_t serial = 0;
  bool ready = false;
  int32_t phase = 0;  // current joint-run phase 1..5
  int32_t row = 0;    // current execution row
  int32_t mutex = -1;
  JsCameraQueryFn cameraQuery = nullptr;
  JsCameraSetFn cameraSet = nullptr;
};

extern JsSystem gJs;

inline bool jsValidWork(int32_t n) { return gJs.works != nullptr && n >= 0 && n < gJs.workCount; }
inline bool jsValidSub(int32_t i) { return gJs.subs != nullptr && i >= 0 && i < gJs.subCount; }
inline bool jsLive(const JsWork* w) { return w->state != 0; }

// The motion hook of the CWD keyframe player (phase 2 of the joint run), from the extension hooks.
JsMotionFn jsKeyframePlayerFn();
// Spawns a CWD file's start-up entries under a root, through the extension hooks.
void jsSpawnTree(JsWorkRoot* root, CwFileWork* fileWork, int32_t ownerKey, int32_t unscaled);

// The worker side of the joint run (JsJointRun.cpp): started by JS_SysInit, stopped by JS_SysTerm.
bool jsWorkersStart();
void jsWorkersStop();

// Clears the schedule's counters (JS_Init).
void jsScheduleReset();

// Releases one slot's sub-work; the caller holds the lock when workers may run.
int32_t jsSubWorkReleaseLocked(JsWork* w, int32_t joint, int32_t slot);
