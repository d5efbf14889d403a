/*
 * Carries a slot through one load: taken from the free list, filled by a read or pointed at the
 * caller's memory, collected once settled, then released and handed to the loader's finish
 * function. loaderStartRead starts a read, whose completion comes back through the loader's
 * callback to loaderClaimRead; the loader then sets its ready flag, or a failed flag is set.
 * Neither flag moves the slot: loaderCollect does, and it also finishes released slots, so it has
 * to be called repeatedly. At shutdown loaderPoolDrain must run before loaderPoolFree.
 */
#include "script/loader/LoaderPool.h"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "base/Log.h"
#include "middleware/fileload/FileLoadManager.h"
#include "runtime/memory/MlMemory.h"
#include "script/host/ScriptHost.h"

namespace {

uint64_t gTickets = 0;  // never reset, so no completion of an earlier pool can match a new read

uint64_t fsoSize(int32_t volume, const char* path) { return fsoGetFileSize(volume, path); }

// Unpacks what fsoRead stored in the request: user values 0 to 2 belong to the loader and 3 is its
// callback. A null buffer is reported with size 0.
int32_t fsoDone(void* buffer, FileLoadRequest* request) {
  const auto done = reinterpret_cast<Stcm2LoadDoneFn>(fsoGetUserData(request, 3));
  const intptr_t user[3] = {fsoGetUserData(request, 0), fsoGetUserData(request, 1), fsoGetUserData(request, 2)};
  if (done != nullptr) done(buffer, buffer != nullptr ? fsoGetLoadedSize(request) : 0, user);
  return 1;
}

void* fsoRead(int32_t volume, const char* path, void* buffer, uint64_t capacity, int32_t priority,
              Stcm2LoadDoneFn done, const intptr_t user[3]) {
  FileLoadParams params;
  // The capacity is passed as a signed 32-bit number, so 0x80000000 would turn negative; larger
  // values are capped at 0x7fffffff.
  params.params[0] = capacity > 0x7fffffffu ? 0x7fffffff : static_cast<int32_t>(capacity);
  params.user[0] = user[0];
  params.user[1] = user[1];
  params.user[2] = user[2];
  params.user[3] = reinterpret_cast<intptr_t>(done);
  params.callback = fsoDone;
  return fsoCreateRequest(volume, path, buffer, &params, priority);
}

void fsoCancel(void* request) { fsoRelease(static_cast<FileLoadRequest*>(request), false); }

// heapFree makes the same choice again, so mlMemory must not be set up or shut down while a buffer
// is out, or the buffer would go back to the wrong heap.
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

// The pool holds the address of the loader's pointer, so a changed table applies at once, also to
// buffers the previous table allocated.
const Stcm2LoaderFiles& files(const LoaderPool* pool) { return **pool->files; }

// The slot returned is in no list; the caller must append it to one or the pool loses it.
LoaderSlot* takeSlot(LoaderPool* pool, uint32_t flags) {
  LoaderSlot* s = pool->freeList.head;
  if (s == nullptr) return nullptr;
  qv::slotUnlink(s);
  s->flags = flags;
  s->runState = 0;
  s->stopPhase = 0;
  s->group = pool->traits->groupBase + s->index;
  return s;
}

}  // namespace

const Stcm2LoaderFiles* loaderDefaultFiles() { return &kDefaultFiles; }

// On success the pool keeps the pointer table, which must come from new[] because loaderPoolFree
// uses delete[] on it. On false the table is still the caller's.
bool loaderPoolInit(LoaderPool* pool, LoaderSlot** slots, int32_t count, const LoaderPoolTraits* traits,
                    const Stcm2LoaderFiles* const* fileOps) {
  if (pool == nullptr || slots == nullptr || count <= 0) return false;
  pool->slots = slots;
  pool->count = count;
  pool->traits = traits;
  pool->files = fileOps;
  for (int32_t i = 0; i < count; ++i) {
    slots[i]->index = i;
    loaderClearCore(slots[i]);
    qv::slotAppend(&pool->freeList, slots[i]);
  }
  return true;
}

// Each loop reads the head again, so finish must take the slot off the release list or the last
// loop never ends.
void loaderPoolDrain(LoaderPool* pool, void (*finish)(LoaderSlot*)) {
  while (pool->loadingList.head != nullptr) loaderRelease(pool, pool->loadingList.head);
  while (pool->readyList.head != nullptr) loaderRelease(pool, pool->readyList.head);
  while (pool->releaseList.head != nullptr) finish(pool->releaseList.head);
}

void loaderPoolFree(LoaderPool* pool) {
  if (pool == nullptr) return;
  delete[] pool->slots;
  pool->slots = nullptr;
}

// Goes by the list, not the ready flag, so a slot that was set up is not ready until loaderCollect
// has moved it.
bool loaderIsReady(const LoaderPool* pool, const LoaderSlot* s) {
  return pool != nullptr && s->list == &pool->readyList;
}

// The caller's memory is only forgotten, not freed. Clearing the pointer makes a second call
// harmless.
void loaderFreeBuffer(const LoaderPool* pool, LoaderSlot* s) {
  if (s->awaiting) return;
  if (s->buffer != nullptr && (s->flags & pool->traits->callerMemoryFlag) == 0) files(pool).freeBuffer(s->buffer);
  s->buffer = nullptr;
}

// Ticket and index are kept on purpose: the index is the slot's identity, and the old ticket must
// not return to 0. Nothing is freed here.
void loaderClearCore(LoaderSlot* s) {
  s->flags = 0;
  s->runState = 0;
  s->stopPhase = 0;
  s->group = -1;
  s->size = 0;
  s->buffer = nullptr;
  s->request = nullptr;
  s->awaiting = false;
  s->hide = s->freeze = 0;
}

LoaderSlot* loaderStartRead(LoaderPool* pool, int32_t volume, const char* path, int32_t priority, uint32_t flags,
                            Stcm2LoadDoneFn done) {
  const char* who = pool->traits->who;
  const uint64_t size = files(pool).fileSize(volume, path);
  // Size 0 stands for a missing file, so an empty file is refused too.
  if (size == 0) {
    QV_LOG_WARN("%s: \"%s\" (volume %d) does not exist", who, path, volume);
    return nullptr;
  }
  if (size > 0xffffffffu) {
    QV_LOG_WARN("%s: \"%s\" is %llu bytes, more than a script can address", who, path,
                static_cast<unsigned long long>(size));
    return nullptr;
  }
  LoaderSlot* s = takeSlot(pool, flags);
  if (s == nullptr) {
    QV_LOG_WARN("%s: all %d slots are in use; \"%s\" is not loaded", who, pool->count, path);
    return nullptr;
  }
  char name[32];
  std::snprintf(name, sizeof name, "%s%d", pool->traits->bufferPrefix, s->index);
  s->size = size;
  s->buffer = files(pool).allocBuffer(size, name);
  if (s->buffer == nullptr) {
    QV_LOG_WARN("%s: no memory to read \"%s\" (%llu bytes)", who, path, static_cast<unsigned long long>(size));
    // A failed slot goes to the release list, not straight to the free list, so it can be taken
    // again only after finish has cleaned it.
    qv::slotAppend(&pool->releaseList, s);
    return nullptr;
  }
  // List, ticket and awaiting must be set before load is called, because the completion may run
  // inside that call and loaderClaimRead checks all three.
  qv::slotAppend(&pool->loadingList, s);
  s->ticket = ++gTickets;
  s->awaiting = true;
  const intptr_t user[3] = {s->index, static_cast<intptr_t>(s->ticket), reinterpret_cast<intptr_t>(s->buffer)};
  void* request = files(pool).load(volume, path, s->buffer, size, priority, done, user);
  if (request == nullptr) {
    // Still awaiting means no completion claimed the buffer, so it is freed here. The flag is
    // cleared first because loaderFreeBuffer does nothing while it is set.
    if (s->awaiting) {
      s->awaiting = false;
      loaderFreeBuffer(pool, s);
    }
    QV_LOG_WARN("%s: the read of \"%s\" could not be queued", who, path);
    qv::slotAppend(&pool->releaseList, s);
    return nullptr;
  }
  if (s->awaiting) s->request = request;  // not when the read completed at once
  return s;
}

// No read is involved, so awaiting stays false. The size is joined from its halves: high 1 and low
// 0x10 give 0x100000010.
LoaderSlot* loaderTakeMemorySlot(LoaderPool* pool, void* data, uint32_t sizeLow, uint32_t sizeHigh, uint32_t flags) {
  LoaderSlot* s = takeSlot(pool, flags | pool->traits->callerMemoryFlag);
  if (s == nullptr) {
    QV_LOG_WARN("%s: all %d slots are in use; data in memory is not loaded", pool->traits->who, pool->count);
    return nullptr;
  }
  s->buffer = data;
  s->size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  qv::slotAppend(&pool->loadingList, s);
  return s;
}

LoaderSlot* loaderClaimRead(LoaderPool* pool, void* data, const intptr_t user[3]) {
  auto* buffer = reinterpret_cast<void*>(user[2]);
  const intptr_t index = user[0];
  const auto ticket = static_cast<uint64_t>(user[1]);
  LoaderSlot* s = pool != nullptr && index >= 0 && index < pool->count ? pool->slots[index] : nullptr;
  // A slot read under ticket 5 moves to 6 when released, so a late completion carrying 5 no longer
  // matches, even if the slot is loading again.
  if (s == nullptr || s->ticket != ticket || !s->awaiting || s->buffer != buffer || s->list != &pool->loadingList) {
    // Released meanwhile: the slot let go of the buffer and this completion is its last owner.
    if (buffer != nullptr && pool != nullptr) files(pool).freeBuffer(buffer);
    return nullptr;
  }
  s->awaiting = false;
  s->request = nullptr;
  if (data == nullptr) {
    QV_LOG_WARN("%s: the read for group %d failed", pool->traits->who, s->group);
    loaderFreeBuffer(pool, s);
    // The failed slot stays in the loading list until the next loaderCollect.
    s->flags |= pool->traits->failedFlag;
    return nullptr;
  }
  return s;
}

// Failed loads go to the ready list as well, so being in that list does not mean success. The next
// pointer is saved because slotAppend relinks the slot.
void loaderCollect(LoaderPool* pool, void (*finish)(LoaderSlot*)) {
  const uint32_t settled = pool->traits->failedFlag | pool->traits->readyFlag;
  for (LoaderSlot* s = pool->loadingList.head; s != nullptr;) {
    LoaderSlot* next = s->next;
    if ((s->flags & settled) != 0) qv::slotAppend(&pool->readyList, s);
    s = next;
  }
  while (pool->releaseList.head != nullptr) finish(pool->releaseList.head);
}

void loaderRelease(LoaderPool* pool, LoaderSlot* s) {
  if (s == nullptr || pool == nullptr || s->list == &pool->releaseList || s->list == &pool->freeList) return;
  void* request = s->request;
  if (s->awaiting) {
    // The read keeps the buffer; its completion, stale from now on, frees it.
    s->awaiting = false;
    s->request = nullptr;
    s->buffer = nullptr;
    ++s->ticket;
  }
  qv::slotAppend(&pool->releaseList, s);
  // Cancelled last: if this runs the completion at once, the slot is already stale and the
  // completion frees the buffer.
  if (request != nullptr) files(pool).cancel(request);
}

// Phase 0 deals with the threads, 1 unloads, 2 is done; one call can pass through all of them.
// Without the kill flag it returns false and stays in phase 0 until stcm2HostFindGroup returns
// true, which is taken as the group having ended. In phase 2 it does nothing, so a caller that
// wants another run must reset the phase.
bool loaderStopMachine(LoaderSlot* s, uint32_t killFlag, void (*unload)(LoaderSlot*)) {
  if (s->stopPhase == 0) {
    ScriptHost* host = stcm2HostGet();
    if ((s->flags & killFlag) != 0)
      stcm2HostKillGroup(host, s->group);
    else if (!stcm2HostFindGroup(host, s->group))
      return false;
    s->stopPhase = 1;
  }
  if (s->stopPhase == 1) {
    unload(s);
    s->stopPhase = 2;
  }
  return true;
}
