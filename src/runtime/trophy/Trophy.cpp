/*
 * Runs the client that turns trophy requests into store achievement unlocks on a worker thread.
 * Open, StartThread and Update move the client forward through its states, while RequestUnlock
 * only places an id in a ring under queueLock and signals an event. The worker in serve empties
 * the ring through takeNext and passes each id to the emulated console service, which calls
 * steamUnlockAchievement. One process-wide client is created, updated and destroyed by the steps
 * that trophyRegisterSteps installs.
 */
#include "runtime/trophy/Trophy.h"

#include <atomic>
#include <cstring>
#include <new>

#include "base/Log.h"
#include "runtime/store/StoreService.h"
#include "runtime/system/EngineConfig.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/util/SafeObject.h"
#include "sources/kernel/ConsoleServices.h"
#include "sources/kernel/Kernel.h"

namespace {

constexpr uint16_t kTrophyModule = 0x0024;
constexpr int32_t kSetupDialogFinished = 2;
constexpr int32_t kWorkerStackSize = 0x4000;
constexpr size_t kSetupResultSize = 132;

std::atomic<CNetTrophy*> g_trophy{nullptr};

}  // namespace

INetTrophy::~INetTrophy() = default;

// The ring fields are read and changed under queueLock, while state, runFlag and lastCompletionId
// are atomics because the worker and its callers share them without a lock.
struct CNetTrophy::Impl {
  int32_t context = -1;
  int32_t handle = -1;
  // Kept for the service's interface; nothing in this system fills them.
  uint8_t info[64] = {};
  uint32_t statusWordA = 0;
  uint32_t statusWordB = 0;
  int32_t infoCount = 0;

  // Moves from 5 (created) to 4 (opened), 2 (thread started) and 1 (ready), and each step is
  // refused or skipped unless the one before it was reached.
  std::atomic<int32_t> state{kTrophyStateCreated};
  // 1 keeps the worker waiting for more; with another value it empties the queue once more and
  // returns.
  std::atomic<int32_t> runFlag{0};
  mtSafeObject openLock;
  std::atomic<int32_t> lastCompletionId{-1};

  // The unlock queue: a ring with a real count, so a full ring is told from an empty one.
  int32_t queue[kTrophyQueueSize] = {};
  // The next request is written at tail and the next id is served from head. With head 62 and
  // count 3, slots 62, 63 and 0 are waiting and tail is 1.
  int32_t tail = 0;
  int32_t head = 0;
  int32_t count = 0;
  mtSafeObject queueLock;

  int32_t eventId = -1;
  // -1 means there is no worker to join, which is what StopThread tests.
  int32_t threadId = -1;
  int32_t threadPriority = -1;
  int32_t threadAffinity = -1;
};

CNetTrophy::CNetTrophy() : impl_(new Impl) {
  // The queue lock exists from the start, so requests made before the worker runs wait in the queue.
  if (!impl_->queueLock.Init()) QV_LOG_ERROR("trophy: no lock for the unlock queue");
}

// The worker has to be joined first, because it uses queueLock and impl_ until it returns.
CNetTrophy::~CNetTrophy() {
  StopThread();
  impl_->queueLock.Term();
  impl_->openLock.Term();
  delete impl_;
}

int32_t CNetTrophy::Open(const char* trophySetId, const void* signature) {
  if (impl_->state.load() != kTrophyStateCreated) return 0;
  impl_->openLock.Init();
  sysModuleLoad(kTrophyModule);
  sceNpTrophyInit(nullptr);
  sceNpTrophyCreateContext(&impl_->context, trophySetId, signature, 0);
  // Stored after the service calls, so StartThread refuses to run before they have been made.
  impl_->state.store(kTrophyStateOpened);
  return 1;
}

// Resetting handle and context to -1 keeps a second call from destroying them again. The worker
// and the state are left as they are; ending the worker is up to StopThread. The result depends on
// openLock alone, not on the service calls.
int32_t CNetTrophy::Close() {
  trophyHandleAbort(impl_->handle);
  aborted_ = 1;
  if (impl_->handle != -1) {
    trophyHandleDestroy(impl_->handle);
    impl_->handle = -1;
  }
  if (impl_->context != -1) {
    sceNpTrophyDestroyContext(impl_->context);
    impl_->context = -1;
  }
  sceNpTrophyTerm();
  sysModuleUnload(kTrophyModule);
  return impl_->openLock.Term() ? 0 : -1;
}

int32_t CNetTrophy::GetState() { return impl_->state.load(); }

uint32_t CNetTrophy::GetStatusWordA() { return impl_->statusWordA; }

uint32_t CNetTrophy::GetStatusWordB() { return impl_->statusWordB; }

int32_t CNetTrophy::GetInfoCount() { return impl_->infoCount; }

int32_t CNetTrophy::StartThread() {
  if (impl_->state.load() != kTrophyStateOpened) return 0;
  sceNpTrophySetupDialogInit(nullptr);
  // The event is created before the thread, which waits on it. Requests made earlier are already
  // in the ring, and the worker finds them on its first pass without a signal.
  impl_->eventId = kernelCreateEvent("TrophyUnlockEventFlag", 0, 0, nullptr);
  // Must be set before the thread starts, or serve would take the start for a stop and return
  // after one pass.
  impl_->runFlag.store(1);
  impl_->threadId = kernelCreateThread("TrophyUnlockThread", workerEntry, impl_->threadPriority,
                                       kWorkerStackSize, 0, impl_->threadAffinity, nullptr);
  // The state stays opened on this path, so StartThread can be called again.
  if (impl_->threadId < 0) {
    QV_LOG_ERROR("trophy: the unlock thread cannot be created; unlocks stay queued");
    impl_->runFlag.store(0);
    impl_->threadId = -1;
    return 0;
  }
  // The argument block holds the pointer, not the object; workerEntry checks the block's size and
  // copies the pointer out.
  CNetTrophy* self = this;
  kernelStartThread(impl_->threadId, sizeof self, &self);
  impl_->state.store(kTrophyStateThreadStarted);
  QV_LOG_INFO("trophy: unlock thread started");
  return 1;
}

// Called every frame, but the state test lets the dialog be finished and closed just once. The
// emulated dialog reports finished at once, so the first call after StartThread makes the client
// ready. The worker does not wait for that and unlocks before it too.
void CNetTrophy::Update() {
  if (impl_->state.load() != kTrophyStateThreadStarted) return;
  if (sceNpTrophySetupDialogGetStatus() != kSetupDialogFinished) return;
  uint8_t result[kSetupResultSize] = {};
  sceNpTrophySetupDialogGetResult(result);
  sceNpTrophySetupDialogTerm();
  impl_->state.store(kTrophyStateReady);
}

// StartThread reads these when it creates the thread, so later changes do not reach a running
// worker.
void CNetTrophy::SetThreadParams(int32_t priority, int32_t affinity) {
  impl_->threadPriority = priority;
  impl_->threadAffinity = affinity;
}

int32_t CNetTrophy::RequestUnlock(int32_t trophyId) {
  // serve uses -1 as its "nothing taken" value, so it may never enter the ring.
  if (trophyId == -1) return -1;
  mtSafeObjectGuard lock(impl_->queueLock);
  // Only waiting ids are compared. One the worker has already taken is no longer in the ring and
  // can be queued again.
  for (int32_t i = 0; i < impl_->count; ++i) {
    if (impl_->queue[(impl_->head + i) % kTrophyQueueSize] == trophyId) return 0;
  }
  if (impl_->count >= kTrophyQueueSize) {
    QV_LOG_WARN("trophy: unlock queue full; trophy %d refused", trophyId);
    return -1;
  }
  impl_->queue[impl_->tail] = trophyId;
  impl_->tail = (impl_->tail + 1) % kTrophyQueueSize;
  ++impl_->count;
  kernelSignalEvent(impl_->eventId, 1);
  return 0;
}

bool CNetTrophy::StopThread() {
  if (impl_->threadId < 0) return true;
  // The flag is cleared before the signal, so the worker woken by it sees the stop, empties the
  // ring a last time and returns.
  impl_->runFlag.store(0);
  kernelSignalEvent(impl_->eventId, 1);
  int32_t exitStatus = 0;
  kernelJoinThread(impl_->threadId, &exitStatus);
  impl_->threadId = -1;
  QV_LOG_INFO("trophy: unlock thread stopped");
  return true;
}

int32_t CNetTrophy::GetLastCompletionId() const { return impl_->lastCompletionId.load(); }

int32_t CNetTrophy::GetQueuedCount() {
  mtSafeObjectGuard lock(impl_->queueLock);
  return impl_->count;
}

// Holds the lock for one id only, so RequestUnlock is not held up while the worker is inside a
// store call.
bool CNetTrophy::takeNext(int32_t* idOut) {
  mtSafeObjectGuard lock(impl_->queueLock);
  if (impl_->count == 0) {
    impl_->head = 0;
    impl_->tail = 0;
    return false;
  }
  *idOut = impl_->queue[impl_->head];
  impl_->head = (impl_->head + 1) % kTrophyQueueSize;
  --impl_->count;
  return true;
}

int32_t CNetTrophy::workerEntry(uint32_t argSize, void* argBlock) {
  CNetTrophy* self = nullptr;
  if (argBlock == nullptr || argSize != sizeof self) return -1;
  std::memcpy(&self, argBlock, sizeof self);
  self->serve();
  return 0;
}

void CNetTrophy::serve() {
  for (;;) {
    // Every pass empties the queue, also the first one: requests may have come before the thread ran.
    const bool stopping = impl_->runFlag.load() != 1;
    int32_t id = -1;
    while (takeNext(&id)) {
      if (id == -1) break;
      // Each unlock gets a handle of its own, separate from the one in impl_ that Close aborts.
      int32_t handle = -1;
      trophyHandleCreate(&handle);
      int32_t completion = -1;
      sceNpTrophyUnlockTrophy(impl_->context, handle, id, &completion);
      impl_->lastCompletionId.store(completion);
      trophyHandleDestroy(handle);
    }
    // The flag was read before the ring was emptied. Testing it afresh here could miss an id
    // queued between the last takeNext and the stop.
    if (stopping) return;
    uint64_t pattern = 0;
    kernelWaitEvent(impl_->eventId, 1, 0, &pattern, nullptr);
  }
}

// The process-wide client --------------------------------------------------------------------------------

void trophyCreate(int32_t priority, int32_t affinity) {
  if (g_trophy.load() != nullptr) return;
  auto* trophy = new (std::nothrow) CNetTrophy();
  if (trophy == nullptr) {
    QV_LOG_ERROR("trophy: no memory for the trophy client; trophies are not unlocked");
    return;
  }
  trophy->SetThreadParams(priority, affinity);
  // Published after the thread parameters are set, so whoever gets the client through trophyGet
  // can start it.
  g_trophy.store(trophy);
}

void trophyDestroy() {
  // Taking the pointer out first makes new trophyUnlock calls answer -1 while the client shuts
  // down, and a second destroy finds nothing to do.
  CNetTrophy* trophy = g_trophy.exchange(nullptr);
  if (trophy == nullptr) return;
  trophy->Close();
  delete trophy;  // stops and joins the worker after it has handed on what was queued
}

CNetTrophy* trophyGet() { return g_trophy.load(); }

void trophyUpdate() {
  if (CNetTrophy* trophy = g_trophy.load()) trophy->Update();
}

int32_t trophyUnlock(int32_t trophyId) {
  CNetTrophy* trophy = g_trophy.load();
  return trophy != nullptr ? trophy->RequestUnlock(trophyId) : -1;
}

namespace {

// Kept from registration until stepCreate runs, since the client does not exist yet when the steps
// are registered.
bool g_openAtStart = false;

bool stepCreate(const EngineConfig& config) {
  trophyCreate(config.trophyThread.priority, static_cast<int32_t>(config.trophyThread.affinity));
  if (g_openAtStart) {
    if (CNetTrophy* trophy = trophyGet()) {
      trophy->Open(config.trophySetId, config.trophySignature);
      trophy->StartThread();
    }
  }
  // Also true when no client could be made, so missing trophies do not count as a failed step.
  return true;
}

bool stepUpdate(const EngineConfig&) {
  trophyUpdate();
  return true;
}

bool stepDestroy(const EngineConfig&) {
  trophyDestroy();
  return true;
}

}  // namespace

void trophyRegisterSteps(bool openAtStart) {
  g_openAtStart = openAtStart;
  sysSetStep(SysStep::TrophyCreate, stepCreate);
  sysSetStep(SysStep::TrophyUpdate, stepUpdate);
  sysSetStep(SysStep::TrophyDestroy, stepDestroy);
}

// The emulated console trophy service ----------------------------------------------------------------

int32_t sceNpTrophyInit(const void*) { return 0; }

int32_t sceNpTrophyTerm() { return 0; }

// The context output is not written, so the client's context stays -1 and Close skips destroying
// it.
int32_t sceNpTrophyCreateContext(int32_t*, const char*, const void*, uint64_t) { return 0; }

int32_t sceNpTrophyDestroyContext(int32_t) { return 0; }

int32_t sceNpTrophySetupDialogInit(const void*) { return 0; }

int32_t sceNpTrophySetupDialogGetStatus() { return kSetupDialogFinished; }

int32_t sceNpTrophySetupDialogGetResult(void*) { return 0; }

int32_t sceNpTrophySetupDialogTerm() { return 0; }

// The return value is 0 whatever the store answers; the outcome shows only in completionIdOut.
int32_t sceNpTrophyUnlockTrophy(int32_t, int32_t, int32_t trophyId, int32_t* completionIdOut) {
  const bool completed = steamUnlockAchievement(trophyId);
  if (completionIdOut != nullptr) *completionIdOut = completed ? 0 : -1;
  return 0;
}
