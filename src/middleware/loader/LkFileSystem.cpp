/*
 * Serves queued load requests in small turns, so that a long load can give way to a more urgent
 * one between two reads. lkFsQueue appends to a pending list; lkFsStep, run by the thread or by
 * the caller, moves that list behind the active one, picks a request and reads one unit into its
 * buffer. One lock guards the lists and the request fields, but it is let go during the read
 * itself. A stop of a loading request is therefore only a flag, which lkFsStep acts on before or
 * after a read.
 */
#include "middleware/loader/LkFileSystem.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "base/Log.h"
#include "middleware/pack/PackFileSystem.h"
#include "platform/os/Event.h"
#include "platform/os/Thread.h"

namespace {

std::mutex gLock;
// Loads queued since the thread last looked, and the ones it works on; both linked through pBack/next.
LkLoaderRequest* gPendingHead = nullptr;
LkLoaderRequest* gPendingTail = nullptr;
LkLoaderRequest* gActiveHead = nullptr;
LkLoaderRequest* gActiveTail = nullptr;
// True from lkFsInit to lkFsTerm, in manual mode too, where no thread exists; lkFsQueue refuses
// loads while it is false.
std::atomic<bool> ThreadFuncLoop{false};
std::unique_ptr<platform::os::Thread> gThread;
std::atomic<uint64_t> gReadTurns{0};
// Set whenever the thread has something new to do: a queued load, a stop, the end of the run.
// Never destroyed: a thread still waiting on it when the process ends must find it in one piece.
platform::os::Event& gLkFileSystemWake = *new platform::os::Event(platform::os::EventReset::Auto);

// Between the turns of a load the thread pauses 1 ms, so that a load queued meanwhile is picked up
// after one read unit; with nothing to do it sleeps until woken, looking again now and then all the
// same.
constexpr int64_t kTurnPauseMicros = 1000;
constexpr int64_t kLkFileSystemIdleWaitMicros = 250000;

// Needs gLock held and l in the active list. A missing neighbour means l is at that end, so the
// head or tail pointer moves instead: taking A out of A, B makes B the head and clears B's pBack.
void unlinkActive(LkLoaderRequest* l) {
  (l->pBack != nullptr ? l->pBack->next : gActiveHead) = l->next;
  (l->next != nullptr ? l->next->pBack : gActiveTail) = l->pBack;
  l->pBack = l->next = nullptr;
}

void closeHandle(LkLoaderRequest* l) {
  if (l->packHandle < 0) return;
  if (PackFileSystem* pack = binderGetPack(l->binder)) pack->Close(l->packHandle);
  l->packHandle = -1;
}

void fail(LkLoaderRequest* l, const char* why) {
  QV_LOG_WARN("loader: \"%s\" failed: %s", l->path.c_str(), why);
  l->Status = CRIFSLOADER_STATUS_ERROR;
}

// Opens the picked loader's file at its read position; false after marking it failed.
bool openPicked(LkLoaderRequest* l) {
  if (l->size > l->bufferSize || (l->buffer == nullptr && l->size > 0)) {
    fail(l, "the file part is larger than the destination buffer");
    return false;
  }
  PackFileSystem* pack = binderGetPack(l->binder);
  if (pack == nullptr) {
    fail(l, "no archive is bound");
    return false;
  }
  // The second test catches a sum that wraps: offset 0xFFFFFFFFFFFFFFFF with size 2 gives 1, which
  // the first test would let through.
  if (l->offset + l->size > 0xFFFFFFFFull || l->offset + l->size < l->offset) {
    fail(l, "the part lies beyond what an archive holds");
    return false;
  }
  if (!pack->Open(l->path.c_str(), l->packHandle)) {
    l->packHandle = -1;
    fail(l, "not in the archive");
    return false;
  }
  // A load that lost its turn to a more urgent one had its file closed, so it goes on from its
  // progress: offset 1000 with 65536 bytes done seeks to 66536.
  const uint64_t at = l->offset + l->progress;
  if (at != 0 && !pack->Seek(l->packHandle, static_cast<uint32_t>(at))) {
    closeHandle(l);
    fail(l, "cannot seek");
    return false;
  }
  return true;
}

bool hasWork() {
  std::lock_guard<std::mutex> lock(gLock);
  return gPendingHead != nullptr || gActiveHead != nullptr;
}

int32_t threadBody(void*) {
  while (ThreadFuncLoop.load(std::memory_order_acquire)) {
    lkFsStep();
    gLkFileSystemWake.wait(hasWork() ? kTurnPauseMicros : kLkFileSystemIdleWaitMicros);
  }
  return 0;
}

}  // namespace

bool lkFsInit(LkFsMode mode) {
  std::unique_lock<std::mutex> lock(gLock);
  if (ThreadFuncLoop.load()) return true;
  gPendingHead = gPendingTail = gActiveHead = gActiveTail = nullptr;
  // Must be set before the thread starts, since threadBody returns as soon as it finds the flag
  // false.
  ThreadFuncLoop.store(true, std::memory_order_release);
  if (mode == LkFsMode::Manual) return true;
  gThread = platform::os::Thread::create(threadBody, nullptr, true);
  if (!gThread) {
    ThreadFuncLoop.store(false);
    QV_LOG_ERROR("loader: the loader thread cannot be created");
    return false;
  }
  gThread->setName("lkFsLoader");
  gThread->setPriority(platform::os::ThreadPriority::AboveNormal);
  gThread->start();
  return true;
}

void lkFsTerm() {
  ThreadFuncLoop.store(false, std::memory_order_release);
  gLkFileSystemWake.set();
  if (gThread) {
    // gLock must not be held here: the thread needs it to finish its turn, and waiting with it
    // held would deadlock.
    gThread->wait();
    gThread.reset();
  }
  std::unique_lock<std::mutex> lock(gLock);
  // Loads nobody will finish any more end as stopped, so their owners do not wait for them.
  for (LkLoaderRequest* head : {gPendingHead, gActiveHead}) {
    for (LkLoaderRequest* l = head; l != nullptr;) {
      LkLoaderRequest* next = l->next;
      closeHandle(l);
      l->Status = CRIFSLOADER_STATUS_STOP;
      l->stopRequest = false;
      l->pBack = l->next = nullptr;
      l = next;
    }
  }
  gPendingHead = gPendingTail = gActiveHead = gActiveTail = nullptr;
  gLkFileSystemWake.reset();
}

bool lkFsIsRunning() { return ThreadFuncLoop.load(std::memory_order_acquire); }

bool lkFsQueue(LkLoaderRequest* loader) {
  std::lock_guard<std::mutex> lock(gLock);
  if (!ThreadFuncLoop.load()) {
    QV_LOG_ERROR("loader: a load was queued while the loader thread is not running");
    return false;
  }
  if (loader == nullptr || loader->Status == CRIFSLOADER_STATUS_LOADING) {
    QV_LOG_ERROR("loader: a load was queued on a loader that is still loading");
    return false;
  }
  // Progress is left as the caller set it, so a request queued with progress above 0 goes on from
  // there.
  loader->Status = CRIFSLOADER_STATUS_LOADING;
  loader->pBack = gPendingTail;
  loader->next = nullptr;
  (gPendingTail != nullptr ? gPendingTail->next : gPendingHead) = loader;
  gPendingTail = loader;
  gLkFileSystemWake.set();
  return true;
}

bool lkFsGetStatus(LkLoaderRequest* loader, int32_t* status) {
  std::lock_guard<std::mutex> lock(gLock);
  if (loader == nullptr || status == nullptr) return false;
  *status = loader->Status;
  return true;
}

bool lkFsStop(LkLoaderRequest* loader) {
  std::lock_guard<std::mutex> lock(gLock);
  if (loader == nullptr) return false;
  // A loading request is only flagged, because a read may be filling its buffer without the lock.
  // Its status stays loading until lkFsStep has dropped it, and the buffer must stay valid until
  // then.
  if (loader->Status == CRIFSLOADER_STATUS_LOADING) {
    loader->stopRequest = true;
    gLkFileSystemWake.set();
  } else {
    loader->Status = CRIFSLOADER_STATUS_STOP;
  }
  return true;
}

uint64_t lkFsReadTurns() { return gReadTurns.load(); }

void lkFsStep() {
  std::unique_lock<std::mutex> lock(gLock);
  if (gPendingHead != nullptr) {
    // Hangs the whole pending list behind the active one, keeping queue order: active A and
    // pending B, C become A, B, C.
    gPendingHead->pBack = gActiveTail;
    (gActiveTail != nullptr ? gActiveTail->next : gActiveHead) = gPendingHead;
    gActiveTail = gPendingTail;
    gPendingHead = gPendingTail = nullptr;
  }
  for (LkLoaderRequest* l = gActiveHead; l != nullptr;) {
    // Taken before unlinkActive clears the links of l.
    LkLoaderRequest* next = l->next;
    if (l->stopRequest) {
      closeHandle(l);
      l->Status = CRIFSLOADER_STATUS_STOP;
      l->stopRequest = false;
      unlinkActive(l);
    }
    l = next;
  }
  lock.unlock();
  lock.lock();
  if (gActiveHead == nullptr) return;

  LkLoaderRequest* pick = gActiveHead;
  int32_t best = -10000;
  for (LkLoaderRequest* l = gActiveHead; l != nullptr; l = l->next) {
    // The strict comparison lets the earliest queued win a tie: priorities 0, 5, 5 pick the
    // second. If no priority is above -10000, the head is taken.
    if (l->priority > best) {
      best = l->priority;
      pick = l;
    }
  }
  // Only the loader being read keeps a file open.
  for (LkLoaderRequest* l = gActiveHead; l != nullptr; l = l->next)
    if (l != pick) closeHandle(l);

  if (pick->packHandle >= 0 || openPicked(pick)) {
    const uint64_t unit = pick->readUnit > 0 ? pick->readUnit : kCriDefaultReadUnit;
    // With size 150000 and a unit of 65536 the turns read 65536, 65536 and 18928 bytes. Size 0
    // gives a chunk of 0, which skips the read and completes at once, though the file must still
    // open.
    const auto chunk =
        static_cast<uint32_t>(std::min<uint64_t>({pick->size - pick->progress, unit, 0xFFFFFFFFull}));
    PackFileSystem* pack = binderGetPack(pick->binder);
    const int32_t handle = pick->packHandle;
    uint8_t* dst = static_cast<uint8_t*>(pick->buffer) + pick->progress;
    lock.unlock();
    uint32_t got = 0;
    const bool read = chunk == 0 || (pack != nullptr && pack->Read(handle, dst, chunk, got));
    gReadTurns.fetch_add(1);
    lock.lock();
    if (!read) {
      fail(pick, "the archive could not be read");
    } else if (chunk > 0 && got == 0) {
      fail(pick, "the file ends before the part asked for");
    } else {
      // A short read is no error: progress grows by what came and the next turn asks for the rest.
      got = std::min(got, chunk);
      pick->progress += got;
      // A stop asked for during the read wins over completion, even when this was the last unit.
      if (pick->stopRequest) {
        pick->Status = CRIFSLOADER_STATUS_STOP;
        pick->stopRequest = false;
      } else if (pick->progress >= pick->size) {
        pick->Status = CRIFSLOADER_STATUS_COMPLETE;
      }
    }
  }
  if (pick->Status != CRIFSLOADER_STATUS_LOADING) {
    closeHandle(pick);
    pick->stopRequest = false;
    unlinkActive(pick);
  }
}
