#pragma once
// The loader thread behind the file layer's loaders: one thread takes the queued loads, always works
// on the one with the highest priority, reads it through the pack file system one read unit at a time
// and marks it complete, stopped or failed.

#include <cstdint>
#include <string>

#include "middleware/cri/CriFs.h"

constexpr int32_t CRIFSLOADER_STATUS_STOP = 0;
constexpr int32_t CRIFSLOADER_STATUS_LOADING = 1;
constexpr int32_t CRIFSLOADER_STATUS_COMPLETE = 2;
constexpr int32_t CRIFSLOADER_STATUS_ERROR = 3;

// One loader. Fields below the status are the loader thread's while the loader is loading.
struct LkLoaderRequest {
  int32_t Status = CRIFSLOADER_STATUS_STOP;
  CriFsBinderHn binder = nullptr;
  std::string path;  // inside the pack
  uint64_t offset = 0;
  uint64_t size = 0;
  void* buffer = nullptr;
  uint64_t bufferSize = 0;
  uint64_t readUnit = kCriDefaultReadUnit;
  int32_t priority = 0;  // higher is served first
  uint64_t progress = 0;
  int32_t packHandle = -1;
  bool stopRequest = false;
  LkLoaderRequest* pBack = nullptr;
  LkLoaderRequest* next = nullptr;
};

enum class LkFsMode {
  Thread,  // the loader thread runs the turns
  Manual,  // nobody does: the caller runs lkFsStep (tests)
};

bool lkFsInit(LkFsMode mode = LkFsMode::Thread);
// Stops the thread (waiting for the turn in progress) and forgets every queued load.
void lkFsTerm();
bool lkFsIsRunning();
// Queues a stopped loader; false (logged) when the loader thread is not running or the loader is
// loading already.
bool lkFsQueue(LkLoaderRequest* loader);
bool lkFsGetStatus(LkLoaderRequest* loader, int32_t* status);
bool lkFsStop(LkLoaderRequest* loader);
// One turn: takes the queued loads, drops stopped ones and reads one unit of the most urgent one.
void lkFsStep();
// Turns taken so far that read data.
uint64_t lkFsReadTurns();
