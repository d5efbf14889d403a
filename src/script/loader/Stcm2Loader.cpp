/*
 * Loads STCM2 scripts and CL3 containers into pooled slots, runs their threads under the slot's
 * group id and tears everything down on release. A file read ends in stcm2LoaderLoadDone, while
 * data in memory is handled at once; both go through setUp, which copies or unpacks the data and
 * raises the ready flag. stcm2LoaderCollect then makes the slot ready, and stcm2LoaderStartThread
 * can run labels of its image. stcm2LoaderRelease only queues a slot; the next collect kills its
 * threads and frees what it holds. All of it works on the single pool in gStcm2LoaderPool, so
 * stcm2LoaderInit comes first.
 */
#include "script/loader/Stcm2Loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "middleware/cl3/Cl3.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/MlMemory.h"
#include "script/host/ScriptHost.h"
#include "script/loader/LoaderPool.h"
#include "script/vm/Stcm2Image.h"
#include "script/work/JsSoundList.h"
#include "script/work/JsWork.h"

// The image pointer owns nothing. It is valid only while the registered block or the container
// behind it lives, so both are let go only after the threads are dead.
struct Stcm2LoaderSlot : LoaderSlot {
  Stcm2Image* image = nullptr;  // what the threads run: ownImage, or the container's script
  Stcm2Image ownImage;          // opened over the registered block
  void* block = nullptr;        // the registered copy of a plain script
  bool blockRegistered = false;
  void* cl3Handle = nullptr;
  Stcm2LoaderCallback unload = nullptr;
};

namespace {

// Slot 3 gets group 0x53540003. The same number is the owner key of its threads and sounds and the
// key of its registered block.
const LoaderPoolTraits kStcm2LoaderTraits = {"stcm2 loader", "STCM2LoadBuf_", 0x53540000, kStcm2SlotFailed, kStcm2SlotReady,
                                  kStcm2SlotCallerMemory};

// slots holds the objects themselves, while core keeps a separate table of base pointers into that
// array; destroyPool deletes both.
struct Stcm2LoaderPool {
  LoaderPool core;
  Stcm2LoaderSlot* slots = nullptr;
  Stcm2LoaderCallback start = nullptr;
  Stcm2LoaderCallback* unloads = nullptr;
  int32_t unloadCount = 0;
  int32_t threadPriority = 0;
  uint32_t threadAffinity = 0;
};

Stcm2LoaderPool* gStcm2LoaderPool = nullptr;
// The pool is given the address of this variable, so stcm2LoaderSetFiles also takes effect on an
// existing pool.
const Stcm2LoaderFiles* gStcm2LoaderFiles = loaderDefaultFiles();
const Stcm2LoaderCl3* gCl3 = nullptr;

// The downcast holds because stcm2LoaderInit fills the pool with this slot type only. Null stays
// null.
Stcm2LoaderSlot* stcm2LoaderSlotOf(LoaderSlot* s) { return static_cast<Stcm2LoaderSlot*>(s); }

bool failed(const Stcm2LoaderSlot* s) { return (s->flags & kStcm2SlotFailed) != 0; }
bool ready(const Stcm2LoaderSlot* s) { return gStcm2LoaderPool != nullptr && loaderIsReady(&gStcm2LoaderPool->core, s); }
void freeBuffer(Stcm2LoaderSlot* s) { loaderFreeBuffer(&gStcm2LoaderPool->core, s); }

// Only the keep bit of the load flags is carried over; the at-once flag is set whatever the caller
// passes.
uint32_t slotFlags(uint32_t loadFlags) {
  return kStcm2SlotAtOnce | ((loadFlags & kStcm2LoadKeep) != 0 ? kStcm2SlotKeep : 0);
}

// The image is closed before its block goes. A registered block is only forgotten here;
// stcm2LoaderUnloadSlot drops it from the registry by group afterwards.
bool releaseCopy(Stcm2LoaderSlot* s) {
  s->ownImage.close();
  if (s->block == nullptr) return true;
  if (!s->blockRegistered) std::free(s->block);
  s->block = nullptr;
  s->blockRegistered = false;
  return true;
}

bool setUpScript(Stcm2LoaderSlot* s, const void* data, uint64_t size) {
  if (s->image != nullptr) return true;
  char name[40];
  // The group is printed in decimal, so slot 0 gives STCM2SCRIPT_GROUP1398013952, which fits the
  // 40 bytes.
  std::snprintf(name, sizeof name, "STCM2SCRIPT_GROUP%d", s->group);
  CLibDolfAm* registry = mlMemory::IsSetUp() ? mlMemory::GetResourceRegistry() : nullptr;
  void* block = registry != nullptr
                    ? registry->Register(name, static_cast<uint32_t>(s->group), kStcm2ScriptBlockKind, static_cast<size_t>(size))
                    : std::calloc(1, static_cast<size_t>(size));
  if (block == nullptr) {
    QV_LOG_ERROR("stcm2 loader: %s (%llu bytes) cannot be registered", name, static_cast<unsigned long long>(size));
    return false;
  }
  // The script runs from this copy, which is why setUp can free the load buffer right after.
  std::memcpy(block, data, static_cast<size_t>(size));
  s->block = block;
  s->blockRegistered = registry != nullptr;
  // On failure the block must go back to whichever allocator supplied it, and the slot must forget
  // it so that the later unload does not touch it again.
  if (s->ownImage.open(block, static_cast<size_t>(size)) != 0) {
    QV_LOG_WARN("stcm2 loader: %s is not a script that can run; the load failed", name);
    if (registry != nullptr)
      registry->Free(block);
    else
      std::free(block);
    s->block = nullptr;
    s->blockRegistered = false;
    return false;
  }
  s->image = &s->ownImage;
  return true;
}

// Registers or unpacks the data. On failure nothing of it is kept.
bool setUp(Stcm2LoaderSlot* s, const void* data, uint64_t size) {
  // Data already set up is left alone, so a repeated call cannot register or unpack it twice.
  if ((s->flags & kStcm2SlotSetUp) != 0) return true;
  bool ok = false;
  if (stcm2IsScript(data, static_cast<size_t>(size))) {
    ok = setUpScript(s, data, size);
  } else if (cl3IsCl3(data, static_cast<size_t>(size))) {
    s->flags |= kStcm2SlotCl3;
    Stcm2Image* first = nullptr;
    void* handle = nullptr;
    if (gCl3 == nullptr || gCl3->unpack == nullptr) {
      QV_LOG_WARN("stcm2 loader: no CL3 upload is registered; the container of group %d cannot be unpacked", s->group);
    } else if (gCl3->unpack(data, static_cast<size_t>(size), static_cast<uint32_t>(s->group), &first, &handle)) {
      s->cl3Handle = handle;
      // The first image may be null and the load still succeeds; functions that need an image test
      // for it.
      if (s->image == nullptr) s->image = first;
      ok = true;
    } else {
      QV_LOG_WARN("stcm2 loader: the container of group %d could not be unpacked", s->group);
    }
  } else {
    // Neither kind: the slot would never settle, so the load counts as failed.
    QV_LOG_WARN("stcm2 loader: data of group %d is neither an STCM2 script nor a CL3 container", s->group);
  }
  // Runs on success and failure alike, since nothing set up points into the buffer any more. The
  // caller's own memory is not freed by this.
  freeBuffer(s);
  if (!ok) return false;
  s->flags |= kStcm2SlotSetUp | kStcm2SlotReady;
  return true;
}

void markFailed(Stcm2LoaderSlot* s) { s->flags |= kStcm2SlotFailed; }

// A null claim needs no handling here: the completion was stale, or loaderClaimRead has already
// marked the slot failed.
void stcm2LoaderLoadDone(void* data, uint64_t size, const intptr_t user[3]) {
  Stcm2LoaderSlot* s = stcm2LoaderSlotOf(loaderClaimRead(gStcm2LoaderPool != nullptr ? &gStcm2LoaderPool->core : nullptr, data, user));
  if (s == nullptr) return;
  // The smaller size wins, so a short read is not parsed past its data, nor a larger report past
  // the buffer: 100 bytes read of a 120-byte file gives 100.
  const uint64_t got = size < s->size ? size : s->size;
  if (!setUp(s, s->buffer, got)) markFailed(s);
}

// Order matters: threads running the image die first, the callbacks still see the image and
// container, and only then are these released.
void stcm2LoaderUnloadSlot(LoaderSlot* base) {
  Stcm2LoaderSlot* s = stcm2LoaderSlotOf(base);
  ScriptHost* host = stcm2HostGet();
  if (s->image != nullptr) stcm2HostKillFile(host, s->image);
  freeBuffer(s);
  // With the keep flag set, only the threads and the load buffer go; image, container and
  // callbacks are untouched. stcm2LoaderStop relies on this.
  if ((s->flags & kStcm2SlotKeep) != 0) return;
  if (s->unload != nullptr) s->unload(s);
  for (int32_t i = 0; gStcm2LoaderPool != nullptr && i < gStcm2LoaderPool->unloadCount; ++i) {
    if (gStcm2LoaderPool->unloads[i] != nullptr) gStcm2LoaderPool->unloads[i](s);
  }
  if (s->cl3Handle != nullptr && gCl3 != nullptr && gCl3->release != nullptr) gCl3->release(s->cl3Handle);
  s->cl3Handle = nullptr;
  s->image = nullptr;
  releaseCopy(s);
  // Must follow releaseCopy, which closes the image over the registered block.
  if (mlMemory::IsSetUp() && s->group >= 0) {
    if (CLibDolfAm* registry = mlMemory::GetResourceRegistry()) registry->UnregisterByKey(static_cast<uint32_t>(s->group));
  }
  s->blockRegistered = false;
}

// Runs the stop machine; true when done.
bool stopMachine(Stcm2LoaderSlot* s) { return loaderStopMachine(s, kStcm2SlotKill, stcm2LoaderUnloadSlot); }

// Drops pointers without freeing, so the unload must have run before.
void clearBody(Stcm2LoaderSlot* s) {
  loaderClearCore(s);
  s->image = nullptr;
  s->cl3Handle = nullptr;
  s->unload = nullptr;
}

// A released slot: its threads die and everything it holds goes, whatever stage it reached.
void stcm2LoaderFinish(LoaderSlot* base) {
  Stcm2LoaderSlot* s = stcm2LoaderSlotOf(base);
  // Taking the slot off the release list is what lets the loops in loaderCollect and
  // loaderPoolDrain end.
  qv::slotUnlink(base);
  // Kill set and keep cleared make the stop machine finish in one call and unload everything, so
  // its result can be ignored. The phase goes back to 0 because a started slot stands at 2, where
  // nothing would be done.
  s->flags = (s->flags | kStcm2SlotKill) & ~kStcm2SlotKeep;
  s->runState = 3;
  s->stopPhase = 0;
  stopMachine(s);
  clearBody(s);
  qv::slotAppend(&gStcm2LoaderPool->core.freeList, base);
}

// Also takes a half-built pool from stcm2LoaderInit, because deleting a null array does nothing.
void destroyPool(Stcm2LoaderPool* pool) {
  if (pool == nullptr) return;
  loaderPoolFree(&pool->core);
  delete[] pool->slots;
  delete[] pool->unloads;
  delete pool;
}

}  // namespace

void stcm2LoaderSetFiles(const Stcm2LoaderFiles* files) { gStcm2LoaderFiles = files != nullptr ? files : loaderDefaultFiles(); }
void stcm2LoaderSetCl3(const Stcm2LoaderCl3* cl3) { gCl3 = cl3; }

bool stcm2LoaderInit(int32_t count, int32_t threadPriority, uint32_t threadAffinity, int32_t unloadCallbackCount) {
  if (gStcm2LoaderPool != nullptr || count <= 0 || unloadCallbackCount < 0) return false;
  auto* pool = new (std::nothrow) Stcm2LoaderPool();
  if (pool == nullptr) return false;
  pool->slots = new (std::nothrow) Stcm2LoaderSlot[static_cast<size_t>(count)];
  // The extra element keeps the array valid for a count of 0. The entries must start as null,
  // since stcm2LoaderSetUnloadCallback fills only null ones.
  pool->unloads = new (std::nothrow) Stcm2LoaderCallback[static_cast<size_t>(unloadCallbackCount) + 1]();
  auto** table = new (std::nothrow) LoaderSlot*[static_cast<size_t>(count)];
  if (table != nullptr && pool->slots != nullptr)
    for (int32_t i = 0; i < count; ++i) table[i] = &pool->slots[i];
  if (pool->slots == nullptr || pool->unloads == nullptr || table == nullptr) {
    // The table is not yet in the pool, so destroyPool would miss it; after loaderPoolInit it
    // belongs to the pool.
    delete[] table;
    destroyPool(pool);
    QV_LOG_ERROR("stcm2 loader: no memory for %d slots", count);
    return false;
  }
  loaderPoolInit(&pool->core, table, count, &kStcm2LoaderTraits, &gStcm2LoaderFiles);
  pool->unloadCount = unloadCallbackCount;
  pool->threadPriority = threadPriority;
  pool->threadAffinity = threadAffinity;
  gStcm2LoaderPool = pool;
  return true;
}

// The drain comes before the global is cleared because stcm2LoaderFinish and the unload reach the
// pool through it.
void stcm2LoaderTerm() {
  if (gStcm2LoaderPool == nullptr) return;
  loaderPoolDrain(&gStcm2LoaderPool->core, stcm2LoaderFinish);
  Stcm2LoaderPool* pool = gStcm2LoaderPool;
  gStcm2LoaderPool = nullptr;
  destroyPool(pool);
}

bool stcm2LoaderExists() { return gStcm2LoaderPool != nullptr; }

// The first callback stays for the life of the pool; later calls are ignored. The pool-wide unload
// callbacks work the same way.
void stcm2LoaderSetStartCallback(Stcm2LoaderCallback fn) {
  if (gStcm2LoaderPool != nullptr && gStcm2LoaderPool->start == nullptr) gStcm2LoaderPool->start = fn;
}

void stcm2LoaderSetUnloadCallback(int32_t i, Stcm2LoaderCallback fn) {
  if (gStcm2LoaderPool != nullptr && i >= 0 && i < gStcm2LoaderPool->unloadCount && gStcm2LoaderPool->unloads[i] == nullptr) gStcm2LoaderPool->unloads[i] = fn;
}

// Must be called regularly. Until then a loaded slot is not ready and a released one is not free:
// with every slot released but not collected, a new load still fails.
void stcm2LoaderCollect() {
  if (gStcm2LoaderPool != nullptr) loaderCollect(&gStcm2LoaderPool->core, stcm2LoaderFinish);
}

// Counts the ready list, which includes failed loads.
int32_t stcm2LoaderGetActiveCount() { return gStcm2LoaderPool != nullptr ? gStcm2LoaderPool->core.readyList.count : 0; }
int32_t stcm2LoaderGetLoadingCount() { return gStcm2LoaderPool != nullptr ? gStcm2LoaderPool->core.loadingList.count : 0; }
int32_t stcm2LoaderGetFreeCount() { return gStcm2LoaderPool != nullptr ? gStcm2LoaderPool->core.freeList.count : 0; }
int32_t stcm2LoaderGetReleaseCount() { return gStcm2LoaderPool != nullptr ? gStcm2LoaderPool->core.releaseList.count : 0; }
Stcm2LoaderSlot* stcm2LoaderGetActiveAt(int32_t n) { return gStcm2LoaderPool != nullptr ? stcm2LoaderSlotOf(qv::slotNth(gStcm2LoaderPool->core.readyList, n)) : nullptr; }
Stcm2LoaderSlot* stcm2LoaderGetLoadingAt(int32_t n) { return gStcm2LoaderPool != nullptr ? stcm2LoaderSlotOf(qv::slotNth(gStcm2LoaderPool->core.loadingList, n)) : nullptr; }

// Returns while the read may still be running; stcm2LoaderIsSettled tells when the result is in.
Stcm2LoaderSlot* stcm2LoaderLoad(int32_t volume, const char* path, int32_t priority, uint32_t flags) {
  if (gStcm2LoaderPool == nullptr || path == nullptr) return nullptr;
  return stcm2LoaderSlotOf(loaderStartRead(&gStcm2LoaderPool->core, volume, path, priority, slotFlags(flags), stcm2LoaderLoadDone));
}

Stcm2LoaderSlot* stcm2LoaderLoadFromMemory(void* data, uint32_t sizeLow, uint32_t sizeHigh, uint32_t flags) {
  if (gStcm2LoaderPool == nullptr || data == nullptr) return nullptr;
  Stcm2LoaderSlot* s = stcm2LoaderSlotOf(loaderTakeMemorySlot(&gStcm2LoaderPool->core, data, sizeLow, sizeHigh, slotFlags(flags)));
  if (s == nullptr) return nullptr;
  if (!setUp(s, data, s->size)) {
    // The slot becomes free again at the next collect, not here.
    loaderRelease(&gStcm2LoaderPool->core, s);
    return nullptr;
  }
  return s;
}

Stcm2LoaderSlot* stcm2LoaderLoadFromMemory(void* data, uint32_t sizeLow, uint32_t sizeHigh) {
  return stcm2LoaderLoadFromMemory(data, sizeLow, sizeHigh, kStcm2LoadAtOnce);
}

// Null counts as settled, so a wait on a load that never started ends at once.
bool stcm2LoaderIsSettled(Stcm2LoaderSlot* s) { return s == nullptr || failed(s) || ready(s); }

// 2 is failed or null, 0 not yet collected, 3 threads still running, 1 group done. Failure is
// tested first because failed slots reach the ready list too.
int32_t stcm2LoaderGetState(Stcm2LoaderSlot* s) {
  if (s == nullptr || failed(s)) return 2;
  if (!ready(s)) return 0;
  return stcm2HostFindGroup(stcm2HostGet(), s->group) ? 1 : 3;
}

bool stcm2LoaderIsScriptDone(Stcm2LoaderSlot* s) {
  return s == nullptr || stcm2HostFindGroup(stcm2HostGet(), s->group);
}

// A slot that is still loading also answers true, so wait for stcm2LoaderIsSettled first. When the
// threads have ended this call releases the slot itself unless keep is set, and the caller must
// then drop the pointer. After a failed start (run state 4) the release is left to the caller.
bool stcm2LoaderIsFinished(Stcm2LoaderSlot* s) {
  if (s == nullptr || !ready(s) || failed(s)) return true;
  switch (s->runState) {
    case 4:
      return true;
    case 2:
      if (!stcm2HostFindGroup(stcm2HostGet(), s->group)) return false;
      if ((s->flags & kStcm2SlotKeep) == 0) stcm2LoaderRelease(s);
      return true;
    default:
      return false;
  }
}

int32_t stcm2LoaderGetGroup(const Stcm2LoaderSlot* s) { return s != nullptr ? s->group : -1; }
uint32_t stcm2LoaderGetFlags(const Stcm2LoaderSlot* s) { return s != nullptr ? s->flags : 0; }
int32_t stcm2LoaderGetRunState(const Stcm2LoaderSlot* s) { return s != nullptr ? s->runState : 0; }
Stcm2Image* stcm2LoaderGetImage(Stcm2LoaderSlot* s) { return s != nullptr ? s->image : nullptr; }

// The pointer leads into the live image, so writes are seen by running threads, and it dies with
// the slot.
void* stcm2LoaderFindGlobal(Stcm2LoaderSlot* s, const char* name) {
  if (s == nullptr || !ready(s) || failed(s) || s->image == nullptr || name == nullptr) return nullptr;
  return stcm2FindExportData(*s->image, name);
}

bool stcm2LoaderSetGlobalInt(Stcm2LoaderSlot* s, const char* name, int32_t value) {
  void* at = stcm2LoaderFindGlobal(s, name);
  if (at == nullptr) return false;
  // Four bytes are written with no type check; the caller must know that the export holds an
  // integer.
  std::memcpy(at, &value, sizeof value);
  return true;
}

bool stcm2LoaderSetGlobalFloat(Stcm2LoaderSlot* s, const char* name, float value) {
  void* at = stcm2LoaderFindGlobal(s, name);
  if (at == nullptr) return false;
  std::memcpy(at, &value, sizeof value);
  return true;
}

uint32_t* stcm2LoaderGetThreadVar(Stcm2LoaderSlot* s, int32_t thread, int32_t v) {
  if (s == nullptr || !ready(s) || failed(s)) return nullptr;
  ScriptHost* host = stcm2HostGet();
  // Only threads owned by this slot's group are reachable. The index v is passed on without the
  // integer and float split the script commands enforce.
  if (!stcm2HostIsBound(host, thread) || JS_WorkGetOwnerKey(thread) != s->group) return nullptr;
  return stcm2HostGetThreadVar(host, thread, v);
}

bool stcm2LoaderSetThreadVarInt(Stcm2LoaderSlot* s, int32_t thread, int32_t v, int32_t value) {
  uint32_t* at = stcm2LoaderGetThreadVar(s, thread, v);
  if (at == nullptr) return false;
  std::memcpy(at, &value, sizeof value);
  return true;
}

bool stcm2LoaderSetThreadVarFloat(Stcm2LoaderSlot* s, int32_t thread, int32_t v, float value) {
  uint32_t* at = stcm2LoaderGetThreadVar(s, thread, v);
  if (at == nullptr) return false;
  std::memcpy(at, &value, sizeof value);
  return true;
}

bool stcm2LoaderHasCl3Data(Stcm2LoaderSlot* s, int32_t kind) {
  if (s == nullptr || failed(s) || s->cl3Handle == nullptr || gCl3 == nullptr || gCl3->hasData == nullptr) return false;
  return gCl3->hasData(s->cl3Handle, kind);
}

int32_t stcm2LoaderGetKeep(Stcm2LoaderSlot* s) {
  if (s == nullptr || failed(s)) return 2;
  return (s->flags & kStcm2SlotKeep) != 0 ? 1 : 0;
}

// Looks at the flag, so it can be true before the next collect, while stcm2LoaderIsSettled still
// waits for the list unless the load failed.
bool stcm2LoaderIsSetUp(Stcm2LoaderSlot* s) { return s == nullptr || failed(s) || (s->flags & kStcm2SlotReady) != 0; }
bool stcm2LoaderIsFailed(Stcm2LoaderSlot* s) { return s == nullptr || failed(s); }
// Only raises the flag; what the slot holds stays until it is released.
void stcm2LoaderMarkFailed(Stcm2LoaderSlot* s) {
  if (s != nullptr) markFailed(s);
}
int32_t stcm2LoaderGetMode(Stcm2LoaderSlot*) { return 1; }

int32_t stcm2LoaderStartThread(Stcm2LoaderSlot* s, const char* label, int32_t priority) {
  if (s == nullptr || failed(s) || s->image == nullptr) return -1;
  const int32_t n = stcm2HostStartThread(stcm2HostGet(), s->image, label, s->group, priority);
  // Phase 2 is the stop machine's resting state; stcm2LoaderStop looks for it to know that a new
  // stop has to begin at 0.
  s->stopPhase = 2;
  if (n < 0) {
    s->runState = 4;
    return -1;
  }
  s->runState = 2;
  // Applies a hide or freeze requested before this thread existed.
  if (s->hide != 0 || s->freeze != 0) JS_WorkSetRunFlags(n, s->hide != 0, s->freeze != 0, s->freeze != 0);
  if (gStcm2LoaderPool != nullptr && gStcm2LoaderPool->start != nullptr) gStcm2LoaderPool->start(s);
  return n;
}

void stcm2LoaderSetRunFlags(Stcm2LoaderSlot* s, bool hide, bool freeze) {
  if (s == nullptr) return;
  // Remembered on the slot for threads started later; the owner call below covers those already
  // running.
  s->hide = hide ? 1 : 0;
  s->freeze = freeze ? 1 : 0;
  // A held slot's threads stop stepping their scripts too, or a suspended scene would go on
  // deciding (and ending) while nothing of it moves.
  JS_WorkSetOwnerRunFlags(s->group, hide, freeze, freeze);
}

// Ends the threads but keeps the image, so the slot can be started again.
void stcm2LoaderStop(Stcm2LoaderSlot* s, bool stopSounds) {
  if (s == nullptr || failed(s)) return;
  if (stopSounds) JS_SoundListStopOwner(s->group, kJsSoundAllKinds);
  const uint32_t saved = s->flags;
  // Set only for this call: kill avoids waiting for the threads, keep makes the unload return
  // before the image and callbacks. The saved flags are put back afterwards.
  s->flags |= kStcm2SlotKeep | kStcm2SlotKill;
  if (s->stopPhase == 2 && s->image != nullptr) {
    s->runState = 3;
    s->stopPhase = 0;
  }
  stopMachine(s);
  s->flags = saved;
  s->hide = 0;
}

void stcm2LoaderStopSounds(Stcm2LoaderSlot* s) {
  if (s != nullptr) JS_SoundListStopOwner(s->group, kJsSoundAllKinds);
}

void stcm2LoaderPauseSounds(Stcm2LoaderSlot* s, bool pause, uint32_t kinds) {
  if (s != nullptr) JS_SoundListPauseOwner(s->group, pause, kinds);
}

// The threads run on until the next collect. A second release before that does nothing.
void stcm2LoaderRelease(Stcm2LoaderSlot* s) { loaderRelease(gStcm2LoaderPool != nullptr ? &gStcm2LoaderPool->core : nullptr, s); }

// Replaces an earlier callback and lasts for one load, since clearBody resets it.
void stcm2LoaderSetSlotUnloadCallback(Stcm2LoaderSlot* s, Stcm2LoaderCallback fn) {
  if (s != nullptr && !failed(s)) s->unload = fn;
}
