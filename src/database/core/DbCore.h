#pragma once
// The game-data block: the save image followed by everything loaded at start-up (the 32 game tables,
// the level and class tables, the eight string files and the shared pictures, animations and
// scripts). dbCoreCreate makes the block and starts the loader thread "SetupDataBaseCore", which asks
// the file manager for every file; the file manager's completions fill the block on the main thread.
// The start-up polls dbCoreIsReady once per frame; the first true result sorts and indexes the tables
// and binds the shared pictures, after which the table access API (database/tables) is in use. A file
// that is missing or broken is logged and left out, so loading always ends.
//
// All calls are for the main thread; the loader thread shares only atomic counters with it.

#include <cstddef>
#include <cstdint>

#include "runtime/task/PruvTask.h"

class CTimeStopWatch;
struct TextureRecord;

constexpr size_t kDbSaveImageSize = 878576;

// Loader state bits.
constexpr int32_t kDbLoaderLoading = 1;
constexpr int32_t kDbLoaderAbort = 2;

// False when the block exists already, the interface heap cannot hold it or a shared player cannot be
// made (nothing stays behind then).
bool dbCoreCreate();
// Stops the loader (waiting for it), cancels what is in flight and releases everything.
void dbCoreDestroy();
bool dbCoreExists();
// True once everything requested has arrived (or failed); the first true runs the after-load set-up.
bool dbCoreIsReady();
// The one-time set-up after loading (once per process).
void dbCoreSetupAfterLoad();
// Loader state (kDbLoader* bits) and the requests still in flight.
int32_t dbCoreGetLoaderState();
int32_t dbCoreGetPendingCount();

// The save image at the head of the block (null without a block).
uint8_t* dbGetSaveImage();
size_t dbGetSaveImageSize();
CTimeStopWatch* dbGetPlayClock();
CTimeStopWatch* dbGetRunClock();
TextureRecord* dbGetUiSurface();
int32_t dbGetUiSurfaceWidth();   // 2048
int32_t dbGetUiSurfaceHeight();  // 2048
// Draws into the interface surface: Begin flushes, makes the surface the render target and sets a
// 2048 by 2048 viewport with an orthographic projection over it (y upwards); End flushes, sets the
// output mask back to all channels, returns to the target before and to the screen's viewport and
// projection. Begin is false (nothing changed) without the block, without the surface or when the
// target stack is full; End is false without a Begin to end.
bool dbBeginUiSurfaceDraw();
bool dbEndUiSurfaceDraw();
uint32_t* dbGetPauseCount();

// Flag word: saving (bit 1) and the mission-notice hold (bit 2).
void dbSetSaving(bool saving);
bool dbIsSaving();
// Holding closes an open mission-clear notice and keeps new ones from opening.
void dbHoldMissionNotice(bool hold);
bool dbIsMissionNoticeHeld();

// Unlocks achievement 1..37 through the platform trophy object. True only when the unlock was
// queued: false for other ids, without a trophy object, or when the object refused it.
bool dbUnlockTrophy(int32_t id);

// The mission-clear notice's state in the block (used by the progress part).
struct DbNoticeState {
  const void* mission = nullptr;
  void* window = nullptr;
  float timer = 0.0f;  // seconds shown
};
DbNoticeState* dbGetNoticeState();

// Thin wrappers: a task under the work root, and blocks of the two named heaps.
PruvTask* dbCoreTaskCreate(const char* name, int32_t key, int32_t priority, PruvTaskCallback callback, void* work);
void dbCoreTaskKill(PruvTask* task);
void* dbCoreAllocInterface(size_t bytes, const char* name);
void* dbCoreAllocResource(size_t bytes, const char* name);
void dbCoreFreeInterface(void* block);
void dbCoreFreeResource(void* block);
