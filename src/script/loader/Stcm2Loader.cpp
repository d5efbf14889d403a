#include "script/loader/Stcm2Loader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "base/SlotList.h"
#include "middleware/cl3/Cl3.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/MlMemory.h"
#include "script/host/ScriptHost.h"
#include "script/vm/Stcm2Image.h"
#include "script/work/JsSoundList.h"
#include "script/work/JsWork.h"

namespace {

// Group ids: a fixed base plus the slot index, so each slot keeps one id for its lifetime.
constexpr int32_t kGroupBase = 0x53540000;

using SlotList = qv::SlotList<Stcm2LoaderSlot>;

}  // namespace

struct Stcm2LoaderSlot {
  Stcm2LoaderSlot* prev = nullptr;
  Stcm2LoaderSlot* next = nullptr;
  SlotList* list = nullptr;
  uint32_t flags = 0;
  int32_t runState = 0;
  int32_t stopPhase = 0;
  int32_t group = -1;
  uint64_t size = 0;
  Stcm2Image* image = nullptr;  // what the threads run: ownImage, or the container's script
  Stcm2Image ownImage;          // opened over the registered block
  void* block = nullptr;        // the registered copy of a plain script
  bool blockRegistered = false;
  void* buffer = nullptr;       // the load buffer, or the caller's memory
  void* cl3Handle = nullptr;
  void* request = nullptr;      // the read in flight
  uint64_t ticket = 0;          // of the read in flight; a completion with another ticket is stale
  bool awaiting = false;
  uint8_t hide = 0;
  uint8_t freeze = 0;
  Stcm2LoaderCallback unload = nullptr;
  int32_t index = 0;
};

namespace {

struct Pool {
  SlotList freeList;
  SlotList readyList;
  SlotList loadingList;
  SlotList releaseList;
  Stcm2LoaderSlot* slots = nullptr;
  int32_t count = 0;
  Stcm2LoaderCallback start = nullptr;
  Stcm2LoaderCallback* unloads = nullptr;
  int32_t unloadCount = 0;
  int32_t threadPriority = 0;
  uint32_t threadAffinity = 0;
};

Pool* gPool = nullptr;
uint64_t gTickets = 0;  // never reset, so no completion of an earlier pool can match a new read

// The file load manager and the resource heap.
uint64_t fsoSize(int32_t volume, const char* path) { return fsoGetFileSize(volume, path); }

int32_t fsoDone(void* buffer, FileLoadRequest* request) {
  const auto done = reinterpret_cast<Stcm2LoadDoneFn>(fsoGetUserData(request, 3));
  const intptr_t user[3] = {fsoGetUserData(request, 0), fsoGetUserData(request, 1), fsoGetUserData(request, 2)};
  if (done != nullptr) done(buffer, buffer != nullptr ? fsoGetLoadedSize(request) : 0, user);
  return 1;
}

void* fsoRead(int32_t volume, const char* path, void* buffer, uint64_t capacity, int32_t priority,
              Stcm2LoadDoneFn done, const intptr_t user[3]) {
  FileLoadParams params;
  params.params[0] = capacity > 0x7fffffffu ? 0x7fffffff : static_cast<int32_t>(capacity);
  params.user[0] = user[0];
  params.user[1] = user[1];
  params.user[2] = user[2];
  params.user[3] = reinterpret_cast<intptr_t>(done);
  params.callback = fsoDone;
  return fsoCreateRequest(volume, path, buffer, &params, priority);
}

void fsoCancel(void* request) { fsoRelease(static_cast<FileLoadRequest*>(request), false); }

void* heapAlloc(uint64_t size, const char* name) {
  if (mlMemory::IsSetUp()) return mlMemory::AllocResource(static_cast<size_t>(size), name);
  return std::calloc(1, static_cast<size_t>(size));
}

void heapFree(void* buffer) {
  if (mlMemory::IsSetUp())
    mlMemory::FreeResource(buffer);
  else
    std::free(buffer);
}

const Stcm2LoaderFiles kDefaultFiles = {fsoSize, fsoRead, fsoCancel, heapAlloc, heapFree};
const Stcm2LoaderFiles* gFiles = &kDefaultFiles;
const Stcm2LoaderCl3* gCl3 = nullptr;

// Lists -------------------------------------------------------------------------------------------

void unlink(Stcm2LoaderSlot* s) { qv::slotUnlink(s); }
void append(SlotList* list, Stcm2LoaderSlot* s) { qv::slotAppend(list, s); }
Stcm2LoaderSlot* nth(const SlotList& list, int32_t n) { return qv::slotNth(list, n); }

// Slots -------------------------------------------------------------------------------------------

bool failed(const Stcm2LoaderSlot* s) { return (s->flags & kStcm2SlotFailed) != 0; }
bool ready(const Stcm2LoaderSlot* s) { return gPool != nullptr && s->list == &gPool->readyList; }

// A buffer that a read is still filling is the read's until its completion.
void freeBuffer(Stcm2LoaderSlot* s) {
  if (s->awaiting) return;
  if (s->buffer != nullptr && (s->flags & kStcm2SlotCallerMemory) == 0) gFiles->freeBuffer(s->buffer);
  s->buffer = nullptr;
}

Stcm2LoaderSlot* takeSlot(uint32_t loadFlags) {
  Stcm2LoaderSlot* s = gPool->freeList.head;
  if (s == nullptr) return nullptr;
  unlink(s);
  s->flags = kStcm2SlotAtOnce | ((loadFlags & kStcm2LoadKeep) != 0 ? kStcm2SlotKeep : 0);
  s->runState = 0;
  s->stopPhase = 0;
  s->group = kGroupBase + s->index;
  return s;
}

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
  std::snprintf(name, sizeof name, "STCM2SCRIPT_GROUP%d", s->group);
  CLibDolfAm* registry = mlMemory::IsSetUp() ? mlMemory::GetResourceRegistry() : nullptr;
  void* block = registry != nullptr
                    ? registry->Register(name, static_cast<uint32_t>(s->group), kStcm2ScriptBlockKind, static_cast<size_t>(size))
                    : std::calloc(1, static_cast<size_t>(size));
  if (block == nullptr) {
    QV_LOG_ERROR("stcm2 loader: %s (%llu bytes) cannot be registered", name, static_cast<unsigned long long>(size));
    return false;
  }
  std::memcpy(block, data, static_cast<size_t>(size));
  s->block = block;
  s->blockRegistered = registry != nullptr;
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
      if (s->image == nullptr) s->image = first;
      ok = true;
    } else {
      QV_LOG_WARN("stcm2 loader: the container of group %d could not be unpacked", s->group);
    }
  } else {
    // Neither kind: the slot would never settle, so the load counts as failed.
    QV_LOG_WARN("stcm2 loader: data of group %d is neither an STCM2 script nor a CL3 container", s->group);
  }
  freeBuffer(s);
  if (!ok) return false;
  s->flags |= kStcm2SlotSetUp | kStcm2SlotReady;
  return true;
}

void markFailed(Stcm2LoaderSlot* s) { s->flags |= kStcm2SlotFailed; }

void loadDone(void* data, uint64_t size, const intptr_t user[3]) {
  auto* buffer = reinterpret_cast<void*>(user[2]);
  const intptr_t index = user[0];
  const auto ticket = static_cast<uint64_t>(user[1]);
  Stcm2LoaderSlot* s = gPool != nullptr && index >= 0 && index < gPool->count ? &gPool->slots[index] : nullptr;
  if (s == nullptr || s->ticket != ticket || !s->awaiting || s->buffer != buffer || s->list != &gPool->loadingList) {
    // Released meanwhile: the slot let go of the buffer and this completion is its last owner.
    if (buffer != nullptr) gFiles->freeBuffer(buffer);
    return;
  }
  s->awaiting = false;
  s->request = nullptr;
  if (data == nullptr) {
    QV_LOG_WARN("stcm2 loader: the read for group %d failed", s->group);
    freeBuffer(s);
    markFailed(s);
    return;
  }
  const uint64_t got = size < s->size ? size : s->size;
  if (!setUp(s, buffer, got)) markFailed(s);
}

void unloadSlot(Stcm2LoaderSlot* s) {
  ScriptHost* host = stcm2HostGet();
  if (s->image != nullptr) stcm2HostKillFile(host, s->image);
  freeBuffer(s);
  if ((s->flags & kStcm2SlotKeep) != 0) return;
  if (s->unload != nullptr) s->unload(s);
  for (int32_t i = 0; gPool != nullptr && i < gPool->unloadCount; ++i) {
    if (gPool->unloads[i] != nullptr) gPool->unloads[i](s);
  }
  if (s->cl3Handle != nullptr && gCl3 != nullptr && gCl3->release != nullptr) gCl3->release(s->cl3Handle);
  s->cl3Handle = nullptr;
  s->image = nullptr;
  releaseCopy(s);
  if (mlMemory::IsSetUp() && s->group >= 0) {
    if (CLibDolfAm* registry = mlMemory::GetResourceRegistry()) registry->UnregisterByKey(static_cast<uint32_t>(s->group));
  }
  s->blockRegistered = false;
}

// Runs the stop machine; true when done.
bool stopMachine(Stcm2LoaderSlot* s) {
  ScriptHost* host = stcm2HostGet();
  if (s->stopPhase == 0) {
    if ((s->flags & kStcm2SlotKill) != 0)
      stcm2HostKillGroup(host, s->group);
    else if (!stcm2HostFindGroup(host, s->group))
      return false;
    s->stopPhase = 1;
  }
  if (s->stopPhase == 1) {
    unloadSlot(s);
    s->stopPhase = 2;
  }
  return true;
}

void clearBody(Stcm2LoaderSlot* s) {
  s->flags = 0;
  s->runState = 0;
  s->stopPhase = 0;
  s->group = -1;
  s->size = 0;
  s->image = nullptr;
  s->buffer = nullptr;
  s->cl3Handle = nullptr;
  s->request = nullptr;
  s->awaiting = false;
  s->hide = s->freeze = 0;
  s->unload = nullptr;
}

// A released slot: its threads die and everything it holds goes, whatever stage it reached.
void finish(Stcm2LoaderSlot* s) {
  unlink(s);
  s->flags = (s->flags | kStcm2SlotKill) & ~kStcm2SlotKeep;
  s->runState = 3;
  s->stopPhase = 0;
  stopMachine(s);
  clearBody(s);
  append(&gPool->freeList, s);
}

void destroyPool(Pool* pool) {
  if (pool == nullptr) return;
  delete[] pool->slots;
  delete[] pool->unloads;
  delete pool;
}

}  // namespace

void stcm2LoaderSetFiles(const Stcm2LoaderFiles* files) { gFiles = files != nullptr ? files : &kDefaultFiles; }
void stcm2LoaderSetCl3(const Stcm2LoaderCl3* cl3) { gCl3 = cl3; }

bool stcm2LoaderInit(int32_t count, int32_t threadPriority, uint32_t threadAffinity, int32_t unloadCallbackCount) {
  if (gPool != nullptr || count <= 0 || unloadCallbackCount < 0) return false;
  auto* pool = new (std::nothrow) Pool();
  if (pool == nullptr) return false;
  pool->slots = new (std::nothrow) Stcm2LoaderSlot[static_cast<size_t>(count)];
  pool->unloads = new (std::nothrow) Stcm2LoaderCallback[static_cast<size_t>(unloadCallbackCount) + 1]();
  if (pool->slots == nullptr || pool->unloads == nullptr) {
    destroyPool(pool);
    QV_LOG_ERROR("stcm2 loader: no memory for %d slots", count);
    return false;
  }
  pool->count = count;
  pool->unloadCount = unloadCallbackCount;
  pool->threadPriority = threadPriority;
  pool->threadAffinity = threadAffinity;
  gPool = pool;
  for (int32_t i = 0; i < count; ++i) {
    pool->slots[i].index = i;
    clearBody(&pool->slots[i]);
    append(&pool->freeList, &pool->slots[i]);
  }
  return true;
}

void stcm2LoaderTerm() {
  if (gPool == nullptr) return;
  while (gPool->loadingList.head != nullptr) stcm2LoaderRelease(gPool->loadingList.head);
  while (gPool->readyList.head != nullptr) stcm2LoaderRelease(gPool->readyList.head);
  while (gPool->releaseList.head != nullptr) finish(gPool->releaseList.head);
  Pool* pool = gPool;
  gPool = nullptr;
  destroyPool(pool);
}

bool stcm2LoaderExists() { return gPool != nullptr; }

void stcm2LoaderSetStartCallback(Stcm2LoaderCallback fn) {
  if (gPool != nullptr && gPool->start == nullptr) gPool->start = fn;
}

void stcm2LoaderSetUnloadCallback(int32_t i, Stcm2LoaderCallback fn) {
  if (gPool != nullptr && i >= 0 && i < gPool->unloadCount && gPool->unloads[i] == nullptr) gPool->unloads[i] = fn;
}

void stcm2LoaderCollect() {
  if (gPool == nullptr) return;
  for (Stcm2LoaderSlot* s = gPool->loadingList.head; s != nullptr;) {
    Stcm2LoaderSlot* next = s->next;
    if (failed(s) || (s->flags & kStcm2SlotReady) != 0) append(&gPool->readyList, s);
    s = next;
  }
  while (gPool->releaseList.head != nullptr) finish(gPool->releaseList.head);
}

int32_t stcm2LoaderGetActiveCount() { return gPool != nullptr ? gPool->readyList.count : 0; }
int32_t stcm2LoaderGetLoadingCount() { return gPool != nullptr ? gPool->loadingList.count : 0; }
int32_t stcm2LoaderGetFreeCount() { return gPool != nullptr ? gPool->freeList.count : 0; }
int32_t stcm2LoaderGetReleaseCount() { return gPool != nullptr ? gPool->releaseList.count : 0; }
Stcm2LoaderSlot* stcm2LoaderGetActiveAt(int32_t n) { return gPool != nullptr ? nth(gPool->readyList, n) : nullptr; }
Stcm2LoaderSlot* stcm2LoaderGetLoadingAt(int32_t n) { return gPool != nullptr ? nth(gPool->loadingList, n) : nullptr; }

Stcm2LoaderSlot* stcm2LoaderLoad(int32_t volume, const char* path, int32_t priority, uint32_t flags) {
  if (gPool == nullptr || path == nullptr) return nullptr;
  const uint64_t size = gFiles->fileSize(volume, path);
  if (size == 0) {
    QV_LOG_WARN("stcm2 loader: \"%s\" (volume %d) does not exist", path, volume);
    return nullptr;
  }
  if (size > 0xffffffffu) {
    QV_LOG_WARN("stcm2 loader: \"%s\" is %llu bytes, more than a script can address", path,
                static_cast<unsigned long long>(size));
    return nullptr;
  }
  Stcm2LoaderSlot* s = takeSlot(flags);
  if (s == nullptr) {
    QV_LOG_WARN("stcm2 loader: all %d slots are in use; \"%s\" is not loaded", gPool->count, path);
    return nullptr;
  }
  char name[32];
  std::snprintf(name, sizeof name, "STCM2LoadBuf_%d", s->index);
  s->size = size;
  s->buffer = gFiles->allocBuffer(size, name);
  if (s->buffer == nullptr) {
    QV_LOG_WARN("stcm2 loader: no memory to read \"%s\" (%llu bytes)", path, static_cast<unsigned long long>(size));
    append(&gPool->releaseList, s);
    return nullptr;
  }
  append(&gPool->loadingList, s);
  s->ticket = ++gTickets;
  s->awaiting = true;
  const intptr_t user[3] = {s->index, static_cast<intptr_t>(s->ticket), reinterpret_cast<intptr_t>(s->buffer)};
  void* request = gFiles->load(volume, path, s->buffer, size, priority, loadDone, user);
  if (request == nullptr) {
    if (s->awaiting) {
      s->awaiting = false;
      freeBuffer(s);
    }
    QV_LOG_WARN("stcm2 loader: the read of \"%s\" could not be queued", path);
    append(&gPool->releaseList, s);
    return nullptr;
  }
  if (s->awaiting) s->request = request;  // not when the read completed at once
  return s;
}

Stcm2LoaderSlot* stcm2LoaderLoadFromMemory(void* data, uint32_t sizeLow, uint32_t sizeHigh, uint32_t flags) {
  if (gPool == nullptr || data == nullptr) return nullptr;
  Stcm2LoaderSlot* s = takeSlot(flags);
  if (s == nullptr) {
    QV_LOG_WARN("stcm2 loader: all %d slots are in use; a script in memory is not loaded", gPool->count);
    return nullptr;
  }
  s->flags |= kStcm2SlotCallerMemory;
  s->buffer = data;
  s->size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  append(&gPool->loadingList, s);
  if (!setUp(s, data, s->size)) {
    append(&gPool->releaseList, s);
    return nullptr;
  }
  return s;
}

Stcm2LoaderSlot* stcm2LoaderLoadFromMemory(void* data, uint32_t sizeLow, uint32_t sizeHigh) {
  return stcm2LoaderLoadFromMemory(data, sizeLow, sizeHigh, kStcm2LoadAtOnce);
}

bool stcm2LoaderIsSettled(Stcm2LoaderSlot* s) { return s == nullptr || failed(s) || ready(s); }

int32_t stcm2LoaderGetState(Stcm2LoaderSlot* s) {
  if (s == nullptr || failed(s)) return 2;
  if (!ready(s)) return 0;
  return stcm2HostFindGroup(stcm2HostGet(), s->group) ? 1 : 3;
}

bool stcm2LoaderIsScriptDone(Stcm2LoaderSlot* s) {
  return s == nullptr || stcm2HostFindGroup(stcm2HostGet(), s->group);
}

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

void* stcm2LoaderFindGlobal(Stcm2LoaderSlot* s, const char* name) {
  if (s == nullptr || !ready(s) || failed(s) || s->image == nullptr || name == nullptr) return nullptr;
  return stcm2FindExportData(*s->image, name);
}

bool stcm2LoaderSetGlobalInt(Stcm2LoaderSlot* s, const char* name, int32_t value) {
  void* at = stcm2LoaderFindGlobal(s, name);
  if (at == nullptr) return false;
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
  const Stcm2Thread* t = stcm2HostGetThread(host, thread);
  if (t == nullptr || t->image == nullptr || JS_WorkGetOwnerKey(thread) != s->group) return nullptr;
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

bool stcm2LoaderIsSetUp(Stcm2LoaderSlot* s) { return s == nullptr || failed(s) || (s->flags & kStcm2SlotReady) != 0; }
bool stcm2LoaderIsFailed(Stcm2LoaderSlot* s) { return s == nullptr || failed(s); }
void stcm2LoaderMarkFailed(Stcm2LoaderSlot* s) {
  if (s != nullptr) markFailed(s);
}
int32_t stcm2LoaderGetMode(Stcm2LoaderSlot*) { return 1; }

int32_t stcm2LoaderStartThread(Stcm2LoaderSlot* s, const char* label, int32_t priority) {
  if (s == nullptr || failed(s) || s->image == nullptr) return -1;
  const int32_t n = stcm2HostStartThread(stcm2HostGet(), s->image, label, s->group, priority);
  s->stopPhase = 2;
  if (n < 0) {
    s->runState = 4;
    return -1;
  }
  s->runState = 2;
  if (s->hide != 0 || s->freeze != 0) JS_WorkSetRunFlags(n, s->hide != 0, s->freeze != 0, false);
  if (gPool != nullptr && gPool->start != nullptr) gPool->start(s);
  return n;
}

void stcm2LoaderSetRunFlags(Stcm2LoaderSlot* s, bool hide, bool freeze) {
  if (s == nullptr) return;
  s->hide = hide ? 1 : 0;
  s->freeze = freeze ? 1 : 0;
  JS_WorkSetOwnerRunFlags(s->group, hide, freeze, false);
}

void stcm2LoaderStop(Stcm2LoaderSlot* s, bool stopSounds) {
  if (s == nullptr || failed(s)) return;
  if (stopSounds) JS_SoundListStopOwner(s->group, kJsSoundAllKinds);
  const uint32_t saved = s->flags;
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

void stcm2LoaderRelease(Stcm2LoaderSlot* s) {
  if (s == nullptr || gPool == nullptr || s->list == &gPool->releaseList || s->list == &gPool->freeList) return;
  void* request = s->request;
  if (s->awaiting) {
    // The read keeps the buffer; its completion, stale from now on, frees it.
    s->awaiting = false;
    s->request = nullptr;
    s->buffer = nullptr;
    ++s->ticket;
  }
  append(&gPool->releaseList, s);
  if (request != nullptr) gFiles->cancel(request);
}

void stcm2LoaderSetSlotUnloadCallback(Stcm2LoaderSlot* s, Stcm2LoaderCallback fn) {
  if (s != nullptr && !failed(s)) s->unload = fn;
}
