// The block's life: creation, the per-frame task, the ready test, the after-load set-up and
// destruction; the flag word, achievements and the thin task and heap wrappers.

#include "database/core/DbCore.h"

#include <new>

#include "base/Log.h"
#include "database/core/DbCoreBlock.h"
#include "database/core/DbCoreHooks.h"
#include "database/core/DbCoreServices.h"
#include "database/core/DbTableCheck.h"
#include "database/tables/DbTables.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "platform/gpu/GlFrameGate.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/trophy/Trophy.h"
#include "runtime/util/TimeStopWatch.h"
#include "sources/kernel/Kernel.h"

namespace {

constexpr uint32_t kFlagSaving = 1u << 1;
constexpr uint32_t kFlagNoticeHold = 1u << 2;
constexpr int32_t kExecKey = 80000;
constexpr int32_t kExecPriority = -99;
constexpr uint32_t kClockLimitHours = 100000;
constexpr int32_t kUiSurfaceSize = 2048;
constexpr int32_t kTrophyLast = 37;
constexpr uint32_t kAllStages = kDbStageFaces | kDbStageCommon | kDbStageRest;

// The single block; while it is null the getters below answer null, 0 or false.
DataBaseCore* gCore = nullptr;
// Not reset when a block is destroyed, so a block made later gets a different number from the
// earlier one.
uint32_t gGeneration = 0;

// Calls a hook, or reports it by name. The report is logged once per name, which matters for the
// hook the task calls again and again.
void callStateHook(void (*fn)(), const char* what) {
  if (fn != nullptr)
    fn();
  else
    dbHookMissing(what);
}

// The task ends itself when it finds no block. Otherwise it runs the posted stages, so they
// advance even when nobody polls dbCoreIsReady.
int execTask(PruvTaskManager*, int type, PruvTask*) {
  if (gCore == nullptr) return kPruvKill;
  if (type >= kPruvTaskRun) dbCorePump(gCore);
  callStateHook(dbStateHooks().missionNoticeStep, "the mission-clear notice");
  return kPruvRunChildren;
}

// Looks the file service up at the time of the call, so buffers go back to the service installed
// then, which has to be the one that allocated them.
void freeFile(void* data) { dbCoreFiles().freeBuffer(data); }

// Everything the block owns, in the order the loader's state allows; the loader has stopped.
void releaseAll(DataBaseCore* db) {
  // The task goes first, so that no later frame steps a block that is being taken apart.
  if (db->execTask != nullptr) dbCoreTaskKill(db->execTask);
  db->execTask = nullptr;
  if (db->notice.window != nullptr && dbStateHooks().missionNoticeClose != nullptr) dbStateHooks().missionNoticeClose();
  dbSharedRelease(db);
  if (db->uiSurface != nullptr) dbCoreTextures().release(db->uiSurface);
  db->uiSurface = nullptr;
  delete db->playClock;
  delete db->runClock;
  db->playClock = db->runClock = nullptr;
  dbSharedReleaseTextures(db);
  // Reads still in flight free their own buffers when they end; what arrived is freed here.
  dbLoaderCancelAll(db);
  // Unbinds only this block's own tables. A creation that failed early has not bound them yet, and
  // another binding must stay.
  if (dbTablesBound() == &db->tables) dbTablesBind(nullptr);
  db->tables.release(freeFile);
}

// The block was built with placement new in heap memory, so it needs an explicit destructor call
// and the heap's own free, not delete. gCore is cleared first, so the getters no longer hand out
// the dying block.
void freeBlock(DataBaseCore* db) {
  if (gCore == db) gCore = nullptr;
  db->~DataBaseCore();
  mlMemory::FreeInterface(db);
}

}  // namespace

DataBaseCore* dbCore() { return gCore; }

bool dbCoreCreate() {
  if (gCore != nullptr) return false;
  if (!mlMemory::IsSetUp()) {
    QV_LOG_ERROR("database: the named heaps are not set up; the game-data block cannot be made");
    return false;
  }
  void* memory = mlMemory::AllocInterface(sizeof(DataBaseCore), "memDataBaseCore");
  if (memory == nullptr) {
    QV_LOG_ERROR("database: the interface heap cannot hold the game-data block (%zu bytes)", sizeof(DataBaseCore));
    return false;
  }
  // The empty parentheses value-initialize the block, which zeroes the save array although it has
  // no initializer of its own.
  auto* db = new (memory) DataBaseCore();
  db->generation = ++gGeneration;
  // Set before the hooks below run: they take no arguments, and dbGetSaveImage answers through
  // this pointer.
  gCore = db;

  db->playClock = new (std::nothrow) CTimeStopWatch();
  db->runClock = new (std::nothrow) CTimeStopWatch();
  if (db->playClock == nullptr || db->runClock == nullptr) {
    releaseAll(db);
    freeBlock(db);
    return false;
  }
  db->pauseCount = 0;
  db->uiSurface = dbCoreTextures().createUiSurface("UiSurface", kUiSurfaceSize, kUiSurfaceSize);
  // Not fatal: creation goes on, and dbBeginUiSurfaceDraw then returns false.
  if (db->uiSurface == nullptr) QV_LOG_WARN("database: the interface surface could not be made");
  db->playClock->SetLimitHours(kClockLimitHours);
  db->runClock->SetLimitHours(kClockLimitHours);

  if (!dbSharedCreatePlayers(db)) {
    QV_LOG_ERROR("database: a shared animation player could not be made");
    releaseAll(db);
    freeBlock(db);
    return false;
  }
  dbTablesBind(&db->tables);
  callStateHook(dbStateHooks().clearSaveData, "the save image");
  callStateHook(dbStateHooks().registerScriptCommands, "the game-data script commands");

  db->flags = 0;
  db->execTask = dbCoreTaskCreate("DbCoreExec", kExecKey, kExecPriority, execTask, nullptr);
  // Without a loader thread nobody else would post the stages, and dbCoreIsReady would wait for
  // them forever. Posting them all here lets the pump run them.
  if (!dbLoaderStart(db)) db->stagesPosted.store(kAllStages, std::memory_order_release);
  return true;
}

void dbCoreDestroy() {
  DataBaseCore* db = gCore;
  if (db == nullptr) return;
  // fetch_or sets the abort bit and returns the state from before. Only a loader that was still
  // loading is waited for, until its state drops to 0; the thread is then joined, so it no longer
  // touches the block when the release starts.
  if ((db->loaderState.fetch_or(kDbLoaderAbort, std::memory_order_acq_rel) & kDbLoaderLoading) != 0) {
    while (db->loaderState.load(std::memory_order_acquire) != 0) kernelDelayThread(1000);
  }
  if (db->loaderThread >= 0) kernelJoinThread(db->loaderThread, nullptr);
  db->loaderThread = -1;
  releaseAll(db);
  freeBlock(db);
}

bool dbCoreExists() { return gCore != nullptr; }

bool dbCoreIsReady() {
  DataBaseCore* db = gCore;
  if (db == nullptr) return false;
  // Read before the pump: a loader that ends in between still counts as running for this call, and
  // the next poll picks it up. The pump runs even while loading, so polling itself moves the
  // stages along.
  const int32_t state = db->loaderState.load(std::memory_order_acquire);
  dbCorePump(db);
  if (state != 0) return false;
  if (db->pending.load(std::memory_order_acquire) != 0 || db->levelPending.load(std::memory_order_acquire) != 0 ||
      db->stringPending.load(std::memory_order_acquire) != 0)
    return false;
  // Bit 0 in one part's state is enough to hold readiness back.
  for (const DbTable& t : db->tables.tables)
    for (uint32_t p = 0; p < t.partCount; ++p)
      if ((t.parts[p].state.load(std::memory_order_acquire) & 1u) != 0) return false;
  // A loader that has ended may have posted stages the main thread has not run yet, so the stages
  // that ran are checked apart from its state.
  if ((db->stagesRun & kAllStages) != kAllStages) return false;
  if (!dbSharedIsReady(db)) return false;
  // The ready flag keeps the set-up to the first successful poll. Later polls repeat the tests
  // above but not this work.
  if (!db->ready) {
    dbCoreSetupAfterLoad();
    dbSharedAfterReady(db);
    db->ready = true;
    QV_LOG_INFO("database: ready (%u items, %u skills, %u monsters, %d shared animations)", dbGetItemNum(),
                dbGetSkillNum(), dbGetCharaMonsterNum(), db->animsLoaded);
  }
  return true;
}

// Once per block (a block made again after a destroy is set up again).
void dbCoreSetupAfterLoad() {
  DataBaseCore* db = gCore;
  // finished() turns a second call into a no-op, so the tables are not finished twice.
  if (db == nullptr || db->tables.finished()) return;
  dbSharedBind(db);
  db->tables.finish();
  dbCheckTableRecords(db->tables);
}

int32_t dbCoreGetLoaderState() { return gCore != nullptr ? gCore->loaderState.load() : 0; }
int32_t dbCoreGetPendingCount() { return gCore != nullptr ? gCore->pending.load() : 0; }

uint8_t* dbGetSaveImage() { return gCore != nullptr ? gCore->save : nullptr; }
size_t dbGetSaveImageSize() { return kDbSaveImageSize; }
CTimeStopWatch* dbGetPlayClock() { return gCore != nullptr ? gCore->playClock : nullptr; }
CTimeStopWatch* dbGetRunClock() { return gCore != nullptr ? gCore->runClock : nullptr; }
TextureRecord* dbGetUiSurface() { return gCore != nullptr ? gCore->uiSurface : nullptr; }
int32_t dbGetUiSurfaceWidth() { return kUiSurfaceSize; }
int32_t dbGetUiSurfaceHeight() { return kUiSurfaceSize; }

bool dbBeginUiSurfaceDraw() {
  if (gCore == nullptr || gCore->uiSurface == nullptr) return false;
  // Sends out what was batched for the current target before the target changes.
  primFlush();
  // The surface keeps what is drawn into it for later frames, and its owners draw a cell once: on a
  // frame whose picture is skipped the draw must still reach the driver, or the cell stays blank.
  const bool gateWasClosed = platform::gpu::GlFrameGate::closed;
  if (gCore->uiSurfaceDraws == 0) platform::gpu::GlFrameGate::closed = false;
  // A surface that cannot be bound would leave the caller drawing to the screen it meant to keep.
  if (gptPushRenderTarget(gCore->uiSurface, 0, false, 3) == nullptr) {
    platform::gpu::GlFrameGate::closed = gateWasClosed;
    QV_LOG_WARN("database: the interface surface cannot be made the render target");
    return false;
  }
  // Only the outermost begin stores the gate, and only after the push succeeded. With a closed
  // gate and two nested begins, the first stores true; the second finds the gate already open and
  // must not store that. The last end then closes it again.
  if (gCore->uiSurfaceDraws == 0) gCore->uiSurfaceGateWasClosed = gateWasClosed;
  ++gCore->uiSurfaceDraws;
  primSetViewport(0, 0, kUiSurfaceSize, kUiSurfaceSize);
  primSetViewportOrtho();
  return true;
}

bool dbEndUiSurfaceDraw() {
  // Without a begun draw, popping would take another owner's target away.
  if (gCore == nullptr || gCore->uiSurfaceDraws <= 0) return false;
  // Flushed while the surface is still the target, or the batched primitives would land in the
  // target restored below.
  primFlush();
  primSetOutputMask(0);
  gptPopRenderTarget();
  if (--gCore->uiSurfaceDraws == 0) platform::gpu::GlFrameGate::closed = gCore->uiSurfaceGateWasClosed;
  primSetViewport(0, 0, primGetScreenWidth(), primGetScreenHeight());
  primSetScreenOrtho();
  return true;
}
uint32_t* dbGetPauseCount() { return gCore != nullptr ? &gCore->pauseCount : nullptr; }
DbNoticeState* dbGetNoticeState() { return gCore != nullptr ? &gCore->notice : nullptr; }

void dbSetSaving(bool saving) {
  if (gCore == nullptr) return;
  gCore->flags = saving ? gCore->flags | kFlagSaving : gCore->flags & ~kFlagSaving;
}
bool dbIsSaving() { return gCore != nullptr && (gCore->flags & kFlagSaving) != 0; }

void dbHoldMissionNotice(bool hold) {
  if (gCore == nullptr) return;
  if (hold) {
    gCore->flags |= kFlagNoticeHold;
    // Only raising the hold touches the window; lifting it just clears the bit and does not reopen
    // a notice.
    if (gCore->notice.window != nullptr)
      callStateHook(dbStateHooks().missionNoticeClose, "the mission-clear notice");
  } else {
    gCore->flags &= ~kFlagNoticeHold;
  }
}
bool dbIsMissionNoticeHeld() { return gCore != nullptr && (gCore->flags & kFlagNoticeHold) != 0; }

bool dbUnlockTrophy(int32_t id) {
  if (id < 1 || id > kTrophyLast) return false;
  if (trophyGet() == nullptr) {
    QV_LOG_INFO("database: achievement %d not unlocked: there is no trophy client", id);
    return false;
  }
  // A result of 0 from trophyUnlock means success, hence the comparison.
  return trophyUnlock(id) == 0;
}

// Returns null when the task framework is not up. The block is still created then, and its stages
// advance through the polls of dbCoreIsReady.
PruvTask* dbCoreTaskCreate(const char* name, int32_t key, int32_t priority, PruvTaskCallback callback, void* work) {
  PruvTaskManager* manager = gtfGetManager();
  PruvTask* root = gtfWork();
  if (manager == nullptr || root == nullptr) {
    QV_LOG_DEBUG("database: no task framework for %s", name);
    return nullptr;
  }
  return manager->CreateTask(root, 0, name, key, priority, callback, work);
}

void dbCoreTaskKill(PruvTask* task) {
  PruvTaskManager* manager = gtfGetManager();
  if (manager != nullptr && task != nullptr) manager->KillTask(task);
}

// Blocks must go back through the free function of the same heap; both free functions accept null.
void* dbCoreAllocInterface(size_t bytes, const char* name) { return mlMemory::AllocInterface(bytes, name); }
void* dbCoreAllocResource(size_t bytes, const char* name) { return mlMemory::AllocResource(bytes, name); }
void dbCoreFreeInterface(void* block) {
  if (block != nullptr) mlMemory::FreeInterface(block);
}
void dbCoreFreeResource(void* block) {
  if (block != nullptr) mlMemory::FreeResource(block);
}
