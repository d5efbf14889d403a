// The manager's life, its request queue, dispatch to the three loader slots and the completions.

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/Log.h"
#include "middleware/datapath/Gdat.h"
#include "middleware/fileload/FileLoadInternal.h"
#include "middleware/fileload/FsoLmServer.h"
#include "middleware/loader/LkFileSystem.h"
#include "platform/os/Clock.h"
#include "runtime/store/StoreService.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelFile.h"

namespace {

// Loads files in the background from one queue ordered by priority. A load call resolves its path
// and queues a request; fsoUpdate, called once a frame, hands requests to free loader slots and
// then completes them, through a callback in place or on a thread of its own. Files in volumes are
// read by the slot's criFsLoader, loose add-on files by a gdat file command. All state hangs from
// this pointer, set by fsoInit and cleared by fsoTerm. Its lock has to be re-entrant, because
// fsoLoad holds it while create takes it again.
FileLoadManager* g = nullptr;

// Reads above this size get loader priority 1 instead of 0; a file of exactly 1048576 bytes still
// gets 0.
constexpr uint64_t kLargeFile = 1048576;
// How long an update waits, at most, for the reads it started, and how often it looks.
constexpr uint64_t kFreshReadWaitMicros = 1500;
constexpr uint64_t kFreshReadPollMicros = 50;

// Installed by fsoInit to swallow the library's error reports; failed reads are noticed through
// the loader status instead.
void emptyErrorCallback(const char*, uint32_t, uint32_t, uint32_t*) {}

// Nulls the caller's handle variable so it cannot keep pointing at a recycled request. The address
// is then forgotten, so the variable is written once and need not outlive this call.
void clearHandleSlot(FileLoadRequest* r) {
  if (r->handleSlot != nullptr) *r->handleSlot = nullptr;
  r->handleSlot = nullptr;
}

// The request must be in the queue: one that is not has null links, and unlinking it would set the
// head to null and lose everything queued.
void unlink(FileLoadRequest* r) {
  (r->prev != nullptr ? r->prev->next : g->head) = r->next;
  if (r->next != nullptr) r->next->prev = r->prev;
  r->prev = r->next = nullptr;
}

// Behind every queued request whose priority value is not larger.
void enqueue(FileLoadRequest* r) {
  // With priorities 1, 2, 2, 4 queued, a new 2 lands between the second 2 and the 4, so equal
  // priorities keep their arrival order. When nothing qualifies, after stays null and the request
  // becomes the head.
  FileLoadRequest* after = nullptr;
  for (FileLoadRequest* q = g->head; q != nullptr && q->priority <= r->priority; q = q->next) after = q;
  r->prev = after;
  r->next = after != nullptr ? after->next : g->head;
  if (r->next != nullptr) r->next->prev = r;
  (after != nullptr ? after->next : g->head) = r;
}

bool isQueued(const FileLoadRequest* r) {
  for (const FileLoadRequest* q = g->head; q != nullptr; q = q->next)
    if (q == r) return true;
  return false;
}

// The reset also clears inUse, so newRequest may hand the same object out again at once; callers
// must not use the request after this.
void freeRequest(FileLoadRequest* r) { *r = FileLoadRequest{}; }

// Ends a request that never got data: the owner hears of it once, with a null buffer.
void endWithoutData(FileLoadRequest* r) {
  // Cleared before the callback, so a callback that starts another load with the same handle
  // variable does not have its new handle wiped.
  clearHandleSlot(r);
  if (r->callback != nullptr) r->callback(nullptr, r);
  freeRequest(r);
}

// The loader itself stays, since it is created once in fsoInit and reused by one load after
// another. Dropping the busy flag is what offers the slot to freeLoaderSlot again.
void clearSlot(FileLoaderSlot& s) {
  s.flags = 0;
  s.command = nullptr;
  s.buffer = nullptr;
  s.capacity = 0;
  s.callback = nullptr;
  s.callbackFlags = 0;
  s.request = nullptr;
  s.threadId = -1;
  s.completionState.store(kCompletionLoading);
}

// Buffers supplied by the caller never carry kSlotAllocated and are left alone. This has to run
// before the request is reset, because the free function is stored there.
void freeBuffer(FileLoaderSlot& s) {
  if ((s.flags & kSlotAllocated) != 0 && s.request != nullptr && s.request->free != nullptr) {
    s.request->free(s.buffer);
    s.request->buffer = nullptr;
  }
  s.flags &= ~kSlotAllocated;
}

// The owner got its data: the request ends quietly.
void finishSlot(FileLoaderSlot& s) {
  // An allocated buffer is freed here, so a callback that returns nonzero must be done with the
  // data or have copied it.
  FileLoadRequest* r = s.request;
  if (r != nullptr) {
    clearHandleSlot(r);
    freeBuffer(s);
    freeRequest(r);
  }
  criFsLoader_Stop(s.loader);
  clearSlot(s);
}

// The load ended without data (stopped, released, failed): free the buffer, then tell the owner.
void endSlotWithoutData(FileLoaderSlot& s) {
  FileLoadRequest* r = s.request;
  criFsLoader_Stop(s.loader);
  // Closing waits for the command thread, so nothing writes into the buffer any more when it is
  // freed below.
  if (s.command != nullptr) gdatCloseFile(s.command);
  if (r != nullptr) {
    freeBuffer(s);
    // The callback still gets the request; with the buffer nulled, fsoGetData agrees with the null
    // data pointer it is passed.
    r->buffer = nullptr;
    r->slot = nullptr;
    endWithoutData(r);
  }
  clearSlot(s);
}

int32_t completionThread(uint32_t argSize, void* argBlock) {
  (void)argSize;
  // The callback is asked again after a short delay until it returns nonzero, so it can wait for
  // something else without blocking the update.
  FileLoaderSlot* s = *static_cast<FileLoaderSlot**>(argBlock);
  while (s->callback(s->buffer, s->request) == 0) kernelDelayThread(100);
  // Swapped only if still "on thread": a kCompletionReleased that fsoRelease stored in the
  // meantime must not be overwritten.
  int32_t expected = kCompletionOnThread;
  s->completionState.compare_exchange_strong(expected, kCompletionFinished);
  // The last touch of the slot. Once this reads false the slot may be finished and reused, so
  // nothing that uses s may follow.
  s->threadRunning.store(false, std::memory_order_release);
  return 0;
}

// Runs the callback on a thread of its own; false when no thread could be made.
bool startCompletionThread(FileLoaderSlot& s) {
  // Both are set before the thread starts; set afterwards, they could overwrite what a quick
  // callback had already stored.
  s.completionState.store(kCompletionOnThread);
  s.threadRunning.store(true);
  s.threadId = kernelCreateThread("fsoLoadEndCallbackCallThr", completionThread, g->threads.callbackPriority,
                                  0x10000, 0, g->threads.callbackAffinity, nullptr);
  FileLoaderSlot* self = &s;
  if (s.threadId >= 0 && kernelStartThread(s.threadId, sizeof self, &self) == 0) return true;
  QV_LOG_WARN("fso: no thread for the completion of \"%s\"; it runs on the main thread", s.request->path);
  // Rolled back so that complete(), on getting false, can call the callback itself in the same
  // pass.
  s.threadRunning.store(false);
  s.completionState.store(kCompletionLoading);
  return false;
}

// A stopped loader ends at the loader thread's next turn.
void waitLoaderIdle(CriFsLoaderHn loader) {
  // Returns on any status other than loading, and also when the query fails. After 5000 tries it
  // logs and gives up, so a stuck loader cannot hang the shutdown forever.
  int32_t status = CRIFSLOADER_STATUS_LOADING;
  for (int tries = 0; tries < 5000; ++tries) {
    if (loaderGetStatus(loader, &status) != 0 || status != CRIFSLOADER_STATUS_LOADING) return;
    kernelDelayThread(1000);
  }
  QV_LOG_ERROR("fso: a loader did not stop");
}

FileLoaderSlot* freeLoaderSlot() {
  for (FileLoaderSlot& s : g->slots) {
    if ((s.flags & kSlotBusy) != 0) continue;
    // An idle slot is not enough: its loader must have reached the stop state too. Starting from
    // the error status makes a failed query count as not available.
    int32_t status = CRIFSLOADER_STATUS_ERROR;
    loaderGetStatus(s.loader, &status);
    if (status == CRIFSLOADER_STATUS_STOP) return &s;
  }
  return nullptr;
}

int32_t busySlots() {
  int32_t n = 0;
  for (const FileLoaderSlot& s : g->slots)
    if ((s.flags & kSlotBusy) != 0) ++n;
  return n;
}

void dispatch() {
  while (g->head != nullptr) {
    // Only the head is considered. If it cannot start, nothing behind it is tried, so a later
    // request cannot overtake it.
    FileLoadRequest* r = g->head;
    // With three slots, priority 3 starts while at most one is busy and priority 4 only when none
    // is. The queue is sorted, so whatever waits behind a held request has the same or a larger
    // value.
    const int32_t busy = busySlots();
    // The least urgent loads leave slots free for more urgent ones.
    if ((r->priority == 3 && busy > 1) || (r->priority == 4 && busy > 0)) break;
    FileLoaderSlot* s = freeLoaderSlot();
    if (s == nullptr) break;
    s->flags = kSlotBusy;
    s->completionState.store(kCompletionLoading);
    void* buffer = r->buffer;
    // Without a bound from the caller, its buffer is taken to hold the size found when the path
    // was resolved.
    uint64_t capacity = r->size;
    if (buffer == nullptr) {
      // The allocator takes a 32-bit size, so a larger file is not passed to it with its size cut
      // short.
      buffer = r->size <= 0xFFFFFFFFull ? r->allocate(static_cast<uint32_t>(r->size)) : nullptr;
      if (buffer == nullptr) {
        // No memory is not treated as a failed load: the slot is given back and the request stays
        // at the head, to be tried again by a later dispatch.
        s->flags = 0;
        break;
      }
      s->flags |= kSlotAllocated;
      r->buffer = buffer;
    } else if (r->capacity > 0) {
      capacity = r->capacity;
    }
    s->request = r;
    s->buffer = buffer;
    s->capacity = capacity;
    bool started = false;
    // Can only hold when the caller gave a capacity: 5000 bytes against a capacity of 4096 start
    // no read, and the request ends with a null buffer.
    if (r->size > capacity) {
      QV_LOG_WARN("fso: \"%s\" (%llu bytes) does not fit its %llu-byte buffer", r->path,
                  static_cast<unsigned long long>(r->size), static_cast<unsigned long long>(capacity));
    } else if (r->volume != nullptr) {
      const std::string path = std::string("/") + r->path;
      criFsLoader_SetPriority(s->loader, r->size > kLargeFile ? 1 : 0);
      started =
          criFsLoader_Load(s->loader, r->volume->binder, path.c_str(), 0, r->size, buffer, capacity) == 0;
    } else {
      const std::string path = std::string(r->addonPrefix) + r->path;
      s->command = gdatFileCommand(r->addonNumber, 1, path.c_str(), nullptr);
      started = s->command != nullptr;
      // Both stages are marked at once. addonStatus clears the opening flag when the read is
      // issued and the reading flag when it is done.
      s->flags |= kSlotAddon | kSlotAddonOpening | kSlotAddonReading;
    }
    // Taken out of the queue before the failure branch, which resets the request and its links;
    // still queued, it would cut off the requests behind it.
    unlink(r);
    if (!started) {
      QV_LOG_WARN("fso: the read of \"%s\" could not start", r->path);
      s->command = nullptr;
      endSlotWithoutData(*s);
      break;
    }
    std::memcpy(s->params, r->params, sizeof s->params);
    std::memcpy(s->user, r->user, sizeof s->user);
    s->callback = r->callback;
    s->callbackFlags = r->callbackFlags;
    // Marks the read as started in this update, which lets fsoUpdate wait briefly for it.
    s->fresh = true;
    // Set only once the read is under way; fsoRelease uses it to tell an active request from a
    // queued one.
    r->slot = s;
  }
}

// The add-on command's answer as a loader status.
int32_t addonStatus(FileLoaderSlot& s) {
  // A release after the command was closed leaves only this flag to say so; it is tested first, or
  // the loaded data would be reported as complete.
  if ((s.flags & kSlotStopped) != 0) return CRIFSLOADER_STATUS_STOP;
  if (s.command == nullptr)
    return (s.flags & kSlotAddonLoaded) != 0 ? CRIFSLOADER_STATUS_COMPLETE : CRIFSLOADER_STATUS_STOP;
  FileLoadRequest* r = s.request;
  switch (gdatGetCommandStatus(s.command)) {
    case kGdatStatusReady:
      if ((s.flags & kSlotAddonOpening) != 0) {
        // The size is checked again now that the file is open, since the earlier one came from
        // resolving the path and the buffer was sized by that.
        const uint64_t size = gdatGetFileSize(s.command);
        if (size > s.capacity || size > 0xFFFFFFFFull) {
          QV_LOG_WARN("fso: add-on file \"%s\" (%llu bytes) does not fit its %llu-byte buffer", r->path,
                      static_cast<unsigned long long>(size), static_cast<unsigned long long>(s.capacity));
          break;
        }
        r->size = size;
        if (!gdatReadFile(s.command, s.buffer, static_cast<uint32_t>(size))) break;
        // Cleared only once the read is accepted, so the next ready status means that the data has
        // arrived rather than that the file is open.
        s.flags &= ~kSlotAddonOpening;
        return CRIFSLOADER_STATUS_LOADING;
      }
      if ((s.flags & kSlotAddonReading) != 0) {
        r->size = gdatGetFileSize(s.command);
        gdatCloseFile(s.command);
        // The callback may need several updates to accept the data. With the command gone, the
        // loaded flag keeps the answer at complete until then.
        s.command = nullptr;
        s.flags = (s.flags & ~kSlotAddonReading) | kSlotAddonLoaded;
        return CRIFSLOADER_STATUS_COMPLETE;
      }
      break;
    case kGdatStatusFailed:
    case kGdatStatusAbandoned:
    case kGdatStatusNone:
      break;
    default:
      return CRIFSLOADER_STATUS_LOADING;
  }
  // Reached by a file that does not fit, a refused read and a failed or abandoned command. They
  // are reported as a stop, so complete() ends the request with a null buffer but leaves the error
  // flag alone.
  if (s.command != nullptr) gdatCloseFile(s.command);
  s.command = nullptr;
  s.flags &= ~(kSlotAddonOpening | kSlotAddonReading);
  return CRIFSLOADER_STATUS_STOP;
}

// Whether the slot was handed its own read (not an add-on's) during this update; `running` tells
// whether that read is still going on the loader thread.
bool freshRead(FileLoaderSlot& s, bool& running) {
  if ((s.flags & kSlotBusy) == 0 || !s.fresh || (s.flags & kSlotAddon) != 0) return false;
  // The preset means that a failed query counts as still running; the deadline in fsoUpdate bounds
  // that case.
  int32_t status = CRIFSLOADER_STATUS_LOADING;
  loaderGetStatus(s.loader, &status);
  running = status == CRIFSLOADER_STATUS_LOADING;
  return true;
}

// `freshOnly`: only the slots handed a read during this update whose read has ended (each is seen
// once, so an owner that is not done yet is asked again next frame as usual).
void complete(bool freshOnly) {
  for (FileLoaderSlot& s : g->slots) {
    if ((s.flags & kSlotBusy) == 0) continue;
    bool running = false;
    if (freshOnly && (!freshRead(s, running) || running)) continue;
    s.fresh = false;
    const int32_t state = s.completionState.load();
    if (s.threadRunning.load(std::memory_order_acquire)) continue;
    if (state == kCompletionFinished || state == kCompletionReleased) {
      finishSlot(s);
      continue;
    }
    int32_t status = CRIFSLOADER_STATUS_LOADING;
    if ((s.flags & kSlotAddon) != 0)
      status = addonStatus(s);
    else
      loaderGetStatus(s.loader, &status);
    FileLoadRequest* r = s.request;
    switch (status) {
      case CRIFSLOADER_STATUS_COMPLETE:
        // Without a callback the data simply stays in the caller's buffer, and the handle variable
        // turning null is the sign that it is there. Loads with an allocator always have a
        // callback, so their buffer is not freed unseen.
        if (s.callback == nullptr) {
          finishSlot(s);
        } else if ((s.callbackFlags & kFsoCallbackOnThread) != 0 && startCompletionThread(s)) {
          // finished by a later update once the thread is done
        } else if (s.callback(s.buffer, r) != 0 && s.request == r) {
          // A callback that returns 0 keeps the slot and is asked again by a later update. The
          // request is compared because the callback runs inside the lock and may itself have
          // changed the slot.
          finishSlot(s);
        }
        break;
      case CRIFSLOADER_STATUS_ERROR:
        // The owner still hears of it, so nothing waits for data that will never come.
        QV_LOG_ERROR("fso: read error on \"%s\"", r != nullptr ? r->path : "?");
        // Reported by fsoGetStateFlag. A plain stop does not raise it.
        g->errorFlag.store(1);
        endSlotWithoutData(s);
        break;
      case CRIFSLOADER_STATUS_STOP:
        // An active read that was released arrives here: its buffer is freed and its owner called
        // only now, after the reading has stopped.
        endSlotWithoutData(s);
        break;
      default:
        break;
    }
  }
}

// Requests come from a fixed pool; null means that all of them are queued or active.
FileLoadRequest* newRequest() {
  for (FileLoadRequest& r : g->requests)
    if (!r.inUse) return &r;
  return nullptr;
}

FileLoadRequest* create(int32_t archive, const char* path, void* buffer, const FileLoadParams* params,
                        int32_t priority, FsoAllocateFn allocate, FsoFreeFn free) {
  if (g == nullptr || path == nullptr) return nullptr;
  if (buffer == nullptr && allocate == nullptr) {
    QV_LOG_WARN("fso: load of \"%s\" has neither a buffer nor an allocator", path);
    return nullptr;
  }
  FsoGuard lock;
  FsoResolved where;
  if (!fsoResolve(archive, path, where)) {
    QV_LOG_WARN("fso: \"%s\" (archive %d) is not found", path, archive);
    return nullptr;
  }
  // Strictly below the limit, to leave room for the terminator: a prefix may have up to 63
  // characters. Refusing is better than cutting, which would name another file.
  if (where.path.size() >= static_cast<size_t>(kFsoPathMax) || where.addonPrefix.size() >= 64) {
    QV_LOG_WARN("fso: \"%s\" is too long to load", path);
    return nullptr;
  }
  FileLoadRequest* r = newRequest();
  if (r == nullptr) {
    QV_LOG_WARN("fso: all %d requests are in use; \"%s\" is not loaded", kFsoRequestCount, path);
    return nullptr;
  }
  *r = FileLoadRequest{};
  r->inUse = true;
  r->volume = where.volume;
  r->archive = where.archive;
  std::snprintf(r->path, sizeof r->path, "%s", where.path.c_str());
  // Only paths inside a volume are rewritten; a loose add-on path is passed on as it was resolved.
  if (where.volume != nullptr) fsoPathToSlash(r->path);
  std::snprintf(r->addonPrefix, sizeof r->addonPrefix, "%s", where.addonPrefix.c_str());
  // Kept to 16 bits, the width the add-on table stores.
  r->addonNumber = where.addonNumber & 0xFFFF;
  r->buffer = buffer;
  r->size = where.size;
  if (params != nullptr) {
    std::memcpy(r->params, params->params, sizeof r->params);
    std::memcpy(r->user, params->user, sizeof r->user);
    r->capacity = params->capacity;
    r->callback = params->callback;
    r->callbackFlags = params->callbackFlags;
  }
  r->priority = priority;
  r->allocate = allocate;
  r->free = free;
  enqueue(r);
  return r;
}

}  // namespace

FileLoadManager* fsoManager() { return g; }

// Does nothing while there is no manager, so FsoGuard can be used without checking first.
void fsoLock() {
  if (g != nullptr) g->lock.Lock();
}

void fsoUnlock() {
  if (g != nullptr) g->lock.Unlock();
}

bool fsoInit(const FsoThreadParams* params, uint32_t flags) {
  if (g != nullptr) return false;
  g = new (std::nothrow) FileLoadManager();
  if (g == nullptr) return false;
  if (!g->lock.Init()) {
    QV_LOG_ERROR("fso: the manager's lock cannot be created");
    return false;
  }
  if (params != nullptr) g->threads = *params;
  g->flags = flags;
  if (kernelGetRegionSource() == nullptr) kernelSetRegionSource(steamGetRegion);
  // The layer may already have been started elsewhere; startedLayer records who did it, so fsoTerm
  // shuts it down only if it was started here.
  if (!criLayerIsRunning()) {
    if (!criLayerInit()) return false;
    g->startedLayer = true;
  }
  criErr_SetCallback(emptyErrorCallback);
  for (FileLoaderSlot& s : g->slots) {
    criFsLoader_Create(&s.loader);
    criFsLoader_SetReadUnitSize(s.loader, kCriDefaultReadUnit);
  }
  const int32_t count = kLmServerDefaultSlots;
  const uint32_t size = fsoLmServerGetWorkSize(&count);
  // The manager owns the server's memory, and fsoTerm frees it only after the server has ended.
  g->serverWork.reset(new (std::nothrow) uint8_t[size]);
  if (!g->serverWork || !fsoLmServerInit(g->serverWork.get(), size, &count, g->threads.serverPriority,
                                         g->threads.serverAffinity)) {
    QV_LOG_ERROR("fso: the load-request server cannot start");
    return false;
  }
  return true;
}

bool fsoTerm() {
  if (g == nullptr) return false;
  {
    // The inner scope releases the guard before the lock is terminated and the manager deleted
    // below.
    FsoGuard lock;
    // Queued requests go first, each callback getting a null buffer, so that only the active slots
    // are left to wait for.
    while (g->head != nullptr) {
      FileLoadRequest* r = g->head;
      unlink(r);
      endWithoutData(r);
    }
    for (FileLoaderSlot& s : g->slots) {
      if ((s.flags & kSlotBusy) == 0) continue;
      while (s.threadRunning.load(std::memory_order_acquire)) kernelDelayThread(1000);
      const int32_t state = s.completionState.load();
      if (state == kCompletionFinished || state == kCompletionReleased) {
        finishSlot(s);
        continue;
      }
      // The buffer goes back to its owner only after the reader let go of it.
      if (s.command != nullptr) {
        gdatAbandonFile(s.command);
        for (int tries = 0; tries < 5000 && gdatGetCommandStatus(s.command) == kGdatStatusBusy; ++tries)
          kernelDelayThread(1000);
      }
      criFsLoader_Stop(s.loader);
      // Stopping only asks. The wait keeps the loader from writing into a buffer that
      // endSlotWithoutData is about to free.
      waitLoaderIdle(s.loader);
      endSlotWithoutData(s);
    }
    for (FileLoaderSlot& s : g->slots) {
      waitLoaderIdle(s.loader);
      criFsLoader_Destroy(s.loader);
      s.loader = nullptr;
    }
    // Volumes are unbound after the loaders that read through their binders are destroyed.
    fsoUnbindAll();
    fsoLmServerTerm();
    g->serverWork.reset();
  }
  if (g->startedLayer) criLayerFinal();
  g->lock.Term();
  delete g;
  g = nullptr;
  return true;
}

// True while a read handed out during this update is still running on the loader thread.
bool freshReadRunning() {
  FsoGuard lock;
  for (FileLoaderSlot& s : g->slots) {
    bool running = false;
    if (freshRead(s, running) && running) return true;
  }
  return false;
}

bool fsoUpdate() {
  if (g == nullptr) return false;
  {
    FsoGuard lock;
    // Reads left over from earlier frames lose the mark, so the wait below covers only those
    // started by this update.
    for (FileLoaderSlot& s : g->slots) s.fresh = false;
    // Starts what it can first, then completes, so reads that ended since the last frame are
    // delivered here.
    dispatch();
    complete(false);
    // Slots the completions freed take the next requests now.
    dispatch();
    fsLayerExecute();
  }
  // A small file is read in a fraction of a millisecond: the update waits that long for the reads it
  // started, so a queue of small files (the game tables) moves several files a frame instead of one
  // per slot. The lock is free while it waits.
  const uint64_t until = platform::os::monotonicMicros() + kFreshReadWaitMicros;
  // The deadline is fixed before the loop: reads started inside it are waited for as well but do
  // not extend the 1500 microseconds. At 50 microseconds a turn, that is about 30 looks at most.
  while (freshReadRunning() && platform::os::monotonicMicros() < until) {
    platform::os::sleepMicros(kFreshReadPollMicros);
    FsoGuard lock;
    complete(true);
    dispatch();
  }
  return true;
}

void fsoGetFsConfig(const int32_t* counts, int32_t* out) {
  if (out == nullptr) return;
  // Entry 0 of counts is ignored, so the caller's array needs seven entries and out needs ten.
  // Null counts leave the base values: a counts[2] of 4 gives 3 + 4 + 10 = 17, and null gives 13.
  int32_t c[7] = {};
  if (counts != nullptr)
    for (int i = 1; i <= 6; ++i) c[i] = counts[i];
  const int32_t record[10] = {0, 32 + c[1], 3 + c[2] + 10, 2 + c[3], 16 + c[4],
                              0, 32 + c[5], 32 + c[6],     256,      0x2600400};
  std::memcpy(out, record, sizeof record);
}

bool fsoSetAddonLabel(const char* label, int32_t firstVolume, int32_t lastVolume) {
  if (g == nullptr) return false;
  FsoGuard lock;
  // A null label is stored as an empty one, which makes fsoGetAddonMountName use its fallback.
  std::snprintf(g->addonLabel, sizeof g->addonLabel, "%s", label != nullptr ? label : "");
  g->firstAddonVolume = firstVolume;
  g->lastAddonVolume = lastVolume;
  return true;
}

bool fsoIsBusy() {
  if (g == nullptr) return false;
  FsoGuard lock;
  // A slot stays busy until its callback has accepted the data, so this can be true after the
  // reading itself has ended.
  return g->head != nullptr || busySlots() > 0;
}

bool fsoIsLoading(int32_t priority) {
  if (g == nullptr) return false;
  FsoGuard lock;
  // Smaller values are more urgent: asked with 2, this sees requests of priority 0 to 2 and
  // ignores 3 and 4.
  for (const FileLoadRequest* q = g->head; q != nullptr; q = q->next)
    if (q->priority <= priority) return true;
  for (const FileLoaderSlot& s : g->slots)
    if ((s.flags & kSlotBusy) != 0 && s.request != nullptr && s.request->priority <= priority) return true;
  return false;
}

bool fsoGetStateFlag() { return g != nullptr && g->errorFlag.load() != 0; }

void fsoSetError() {
  if (g != nullptr) g->errorFlag.store(1);
}

uint64_t fsoGetFileSize(int32_t archive, const char* path) {
  if (g == nullptr) return 0;
  FsoGuard lock;
  FsoResolved where;
  // A size of 0 therefore means that the file was not found.
  return fsoResolve(archive, path, where) ? where.size : 0;
}

FileLoadRequest* fsoCreateRequest(int32_t archive, const char* path, void* buffer,
                                  const FileLoadParams* params, int32_t priority) {
  // No handle variable is registered, so the caller must drop the returned pointer itself once the
  // request has ended.
  return create(archive, path, buffer, params, priority, nullptr, nullptr);
}

bool fsoLoad(FileLoadRequest** handleSlot, int32_t archive, const char* path, void* buffer,
             const FileLoadParams* params, int32_t priority) {
  if (g == nullptr) return false;
  // Held across create and the handle store. Otherwise an update on another thread could finish
  // and recycle the request before its handle is attached.
  FsoGuard lock;
  FileLoadRequest* r = create(archive, path, buffer, params, priority, nullptr, nullptr);
  if (r == nullptr) return false;
  if (handleSlot != nullptr) *handleSlot = r;
  r->handleSlot = handleSlot;
  return true;
}

bool fsoLoadWithAllocator(FileLoadRequest** handleSlot, int32_t archive, const char* path,
                          FsoAllocateFn allocate, FsoFreeFn free, const FileLoadParams* params,
                          int32_t priority) {
  // The callback is required because it is the owner's chance to use the data: the allocated
  // buffer is freed as soon as the load is finished.
  if (g == nullptr || allocate == nullptr || free == nullptr || params == nullptr ||
      params->callback == nullptr)
    return false;
  FsoGuard lock;
  FileLoadRequest* r = create(archive, path, nullptr, params, priority, allocate, free);
  if (r == nullptr) return false;
  if (handleSlot != nullptr) *handleSlot = r;
  r->handleSlot = handleSlot;
  return true;
}

FileLoadRequest* fsoRelease(FileLoadRequest* request, bool keepData) {
  if (g == nullptr || request == nullptr) return nullptr;
  FsoGuard lock;
  if (!request->inUse) return nullptr;
  // Three cases follow: a callback already on its thread, a read still in the slot, and a request
  // still waiting in the queue.
  if (FileLoaderSlot* s = request->slot; s != nullptr && s->request == request) {
    const int32_t state = s->completionState.load();
    if (state >= kCompletionOnThread) {
      if (keepData) {
        while (s->completionState.load() == kCompletionOnThread) kernelDelayThread(5);
      }
      // The thread's own compare-and-swap leaves this value in place, and a later complete()
      // finishes the slot once the thread has ended. The returned pointer tells the caller that
      // the request is still alive until then.
      s->completionState.store(kCompletionReleased);
      return request;
    }
    if ((s->flags & kSlotAddon) != 0) {
      // Abandoned rather than closed even when the data is not kept: the command thread may be
      // writing into the buffer, which is freed only once the command has let go of it.
      if (s->command != nullptr)
        gdatAbandonFile(s->command);
      else
        s->flags |= kSlotStopped;
    } else {
      // The request is not ended here. A later complete() sees the stopped loader, frees an
      // allocated buffer and calls the callback with null.
      criFsLoader_Stop(s->loader);
    }
    // The caller's variable is nulled right away, although the request itself ends only in a later
    // update.
    clearHandleSlot(request);
    return nullptr;
  }
  if (isQueued(request)) {
    clearHandleSlot(request);
    // Out of the queue first, since endWithoutData resets the links that unlinking needs.
    unlink(request);
    endWithoutData(request);
  }
  return nullptr;
}

void* fsoGetData(const FileLoadRequest* request) { return request != nullptr ? request->buffer : nullptr; }

// For a loose add-on file this is the size found by resolving until the file is open, then the
// opened file's own size.
uint64_t fsoGetLoadedSize(const FileLoadRequest* request) { return request != nullptr ? request->size : 0; }

void fsoGetPath(const FileLoadRequest* request, char* out, size_t n) {
  if (out == nullptr || n == 0) return;
  if (request == nullptr) {
    out[0] = '\0';
    return;
  }
  // The leading slash takes one place and snprintf the terminator: "abcdef" with n = 5 comes out
  // as "/abc".
  std::snprintf(out, n, "/%.*s", static_cast<int>(n > 1 ? n - 1 : 0), request->path);
}

int32_t fsoGetParam(const FileLoadRequest* request, int32_t index) {
  // An index outside 0 to 3 gives 0, which cannot be told from a stored 0.
  return request != nullptr && index >= 0 && index < 4 ? request->params[index] : 0;
}

intptr_t fsoGetUserData(const FileLoadRequest* request, int32_t index) {
  return request != nullptr && index >= 0 && index < 4 ? request->user[index] : 0;
}

bool fsoSetUserData(FileLoadRequest* request, int32_t index, intptr_t value) {
  if (request == nullptr || index < 0 || index >= 4) return false;
  request->user[index] = value;
  return true;
}

int32_t fsoGetPriority(const FileLoadRequest* request) {
  return request != nullptr ? request->priority : kFsoDefaultPriority;
}

bool fsoSetPriority(FileLoadRequest* request, int32_t priority) {
  if (g == nullptr || request == nullptr) return false;
  FsoGuard lock;
  request->priority = priority;
  // Only a waiting request is moved, and it goes behind those that already have the new value. An
  // active one keeps its slot, but fsoIsLoading sees the change.
  if (request->slot == nullptr && isQueued(request)) {
    unlink(request);
    enqueue(request);
  }
  return true;
}

int32_t fsoGetArchive(const FileLoadRequest* request) { return request != nullptr ? request->archive : -1; }

int32_t fsoGetQueuedCount() {
  if (g == nullptr) return 0;
  FsoGuard lock;
  int32_t n = 0;
  for (const FileLoadRequest* q = g->head; q != nullptr; q = q->next) ++n;
  return n;
}

void fsoPrefetch(int32_t archive, const char* path, int32_t flags, void* callback, void* context,
                 int32_t extra) {
  (void)archive;
  (void)path;
  (void)flags;
  (void)callback;
  (void)context;
  (void)extra;
}

void fsoGetAddonMountName(char* buffer, size_t size, int32_t number) {
  if (buffer == nullptr || size == 0) return;
  const char* label = g != nullptr && g->addonLabel[0] != '\0' ? g->addonLabel : "00000000000000";
  // The label is cut to 14 characters and the number padded to two digits: "ABC" with 7 gives
  // "ABC07", and with 123 gives "ABC123".
  std::snprintf(buffer, size, "%.14s%02d", label, number);
}

bool fsoMapPath(char* out, size_t size, const char* path, int32_t flags) {
  (void)out;
  (void)size;
  (void)path;
  (void)flags;
  return false;
}
