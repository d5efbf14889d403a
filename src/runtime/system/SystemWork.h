#pragma once
// The engine system object: one per process, alive from SystemInitialize to SystemFinalize. The rest
// of the program reaches it through the sys... functions (SysAccessors.h, System.h).

#include <cstdint>

#include "runtime/system/EngineConfig.h"
#include "runtime/system/TimeFps.h"

constexpr int kSysNameSize = 36;  // the name holds 35 characters
constexpr int kSysMatrixStack0Depth = 8;
constexpr int kSysMatrixStack1Depth = 16;

struct SystemWork {
  CTimeFPS frameClock;
  uint8_t flag78 = 0;  // holds timed notices while set
  uint32_t busyCount = 0;
  uint8_t systemFlag = 0;
  void* systemText = nullptr;  // the built-in system text, as the registered reader opened it
  uint8_t* addonFolderBlock = nullptr;
  int32_t addonFolderCount = 0;
  char name[kSysNameSize] = {};
  float matrixStack0[kSysMatrixStack0Depth][16] = {};
  float matrixStack1[kSysMatrixStack1Depth][16] = {};
  EngineConfig config;
};

// Null outside the object's life.
SystemWork* sysGetWork();
// The storage of matrix stack 0 or 1 and its depth, for the MatrixInit step; null (depth 0) otherwise.
float* sysGetMatrixStackStorage(int stack, int32_t* depthOut);
