/*
 * Runs short jobs in 128 reusable contexts and maps thread and lock calls onto the platform's
 * user-level and kernel services. The free queue holds the slot numbers of idle contexts, and the
 * taken flag in each context mirrors that. CreateThread pops a slot, and JoinThread or
 * utyThreadRelease pushes it back, so one of them has to follow each successful creation.
 * Initialize comes before any of this, since the queue and the user-level mutexes draw on its
 * pools. The wrappers look at the id's sign to choose between a context and a kernel thread.
 */
#include "script/work/UtyUlthread.h"

#include <cstring>

#include "base/Log.h"
#include "sources/kernel/ConsoleServices.h"
#include "sources/kernel/Kernel.h"

namespace {

constexpr uint32_t kBuildConstant = 0x930000;
constexpr int32_t kWorkers = 3;
constexpr uint32_t kIdUserLevel = 0x80000000u;

struct Context {
  UltThread thread;
  int32_t id;
  bool taken;
};

struct Runtime {
  bool created = false;
  uint8_t runtime[1024];
  uint8_t waitingPool[256];
  uint8_t queuePool[256];
  UltQueue freeQueue;
  bool queueCreated = false;
  Context contexts[UtyUlthreadRuntime::kContextCount];
};

Runtime gRuntime;

bool isUserLevel(int32_t id) { return (static_cast<uint32_t>(id) & kIdUserLevel) != 0; }
// The mask makes the result 0 to 65535, so callers need only an upper bound check. Id 0x80000005
// gives slot 5.
int32_t slotOf(int32_t id) { return static_cast<int32_t>(static_cast<uint32_t>(id) & 0xffffu); }

bool pushContext(int32_t slot) { return ultQueuePush(&gRuntime.freeQueue, &slot) == 0; }

// Priority 10 becomes 64, 700 becomes 191 and 100 stays as it is.
int32_t clampPriority(int32_t p) { return p < 64 ? 64 : (p > 191 ? 191 : p); }

}  // namespace

bool UtyUlthreadRuntime::Initialize(int32_t workerPriority, uint32_t workerAffinity) {
  if (gRuntime.created) return true;
  struct Options {
    int32_t priority;
    uint32_t affinity;
  } options = {workerPriority, workerAffinity};
  if (_sceUltUlthreadRuntimeOptParamInitialize(&options, kBuildConstant) != 0) return false;
  const uint32_t area = sceUltUlthreadRuntimeGetWorkAreaSize(kContextCount, kWorkers);
  (void)area;
  if (_sceUltUlthreadRuntimeCreate(gRuntime.runtime, "UtyUlthreadRuntime", kContextCount, kWorkers, nullptr, &options,
                                   kBuildConstant) != 0)
    return false;
  // Set before the pools are made, so that Finalize still destroys the runtime when a later step
  // fails.
  gRuntime.created = true;
  if (_sceUltWaitingQueueResourcePoolCreate(gRuntime.waitingPool, "WaitingQueueResourcePool", kContextCount,
                                            kContextCount * 3, nullptr, nullptr, kBuildConstant) != 0)
    return false;
  if (_sceUltQueueDataResourcePoolCreate(gRuntime.queuePool, "QueueDataResourcePool", kContextCount, 4, 1,
                                         gRuntime.waitingPool, nullptr, nullptr, kBuildConstant) != 0)
    return false;
  if (ultQueueCreate(&gRuntime.freeQueue, "QueueData", 4, gRuntime.queuePool, nullptr) != 0) return false;
  gRuntime.queueCreated = true;
  // Pushed last to first, so the queue (taken from its end) hands out slot 0 first.
  for (int32_t i = kContextCount - 1; i >= 0; --i) {
    gRuntime.contexts[i] = Context{{}, static_cast<int32_t>(kIdUserLevel | static_cast<uint32_t>(i)), false};
    if (!pushContext(i)) return false;
  }
  return true;
}

void UtyUlthreadRuntime::Finalize() {
  // Teardown runs in reverse order of creation: the queue lives in the queue pool, which was built
  // on the waiting pool.
  if (gRuntime.queueCreated) ultQueueDestroy(&gRuntime.freeQueue);
  if (gRuntime.created) {
    sceUltQueueDataResourcePoolDestroy(gRuntime.queuePool);
    sceUltWaitingQueueResourcePoolDestroy(gRuntime.waitingPool);
    sceUltUlthreadRuntimeDestroy(gRuntime.runtime);
  }
  gRuntime.created = false;
  gRuntime.queueCreated = false;
}

bool UtyUlthreadRuntime::IsInitialized() { return gRuntime.queueCreated; }

bool UtyUlthreadRuntime::CreateThread(int32_t* idOut, const char* name, Entry entry, void* argument) {
  if (!gRuntime.queueCreated || entry == nullptr) return false;
  int32_t slot = -1;
  if (ultQueuePop(&gRuntime.freeQueue, &slot) != 0 || slot < 0 || slot >= kContextCount) return false;
  Context& context = gRuntime.contexts[slot];
  // The entry runs inside ultThreadCreate, so the context is marked first; a job that creates
  // further threads then gets other slots. For the same reason the id reaches idOut only after the
  // entry has returned.
  context.taken = true;
  context.thread = UltThread{};
  if (ultThreadCreate(&context.thread, name, entry, argument, nullptr, kStackSize, gRuntime.runtime, nullptr) != 0) {
    context.taken = false;
    pushContext(slot);
    return false;
  }
  if (idOut != nullptr) *idOut = context.id;
  return true;
}

int32_t UtyUlthreadRuntime::JoinThread(int32_t id, int32_t* exitOut) {
  if (isUserLevel(id)) {
    const int32_t slot = slotOf(id);
    // An id that was already joined or released fails here. Without the taken test its slot would
    // be pushed twice and handed to two threads at once.
    if (slot >= kContextCount || !gRuntime.contexts[slot].taken) return static_cast<int32_t>(0x80000000u);
    Context& context = gRuntime.contexts[slot];
    int32_t exitCode = 0;
    const int32_t result = ultThreadJoin(&context.thread, &exitCode);
    if (exitOut != nullptr) *exitOut = exitCode;
    // The context goes back even when the join reports an error, so a failed join also ends the
    // id's life.
    context.taken = false;
    pushContext(slot);
    // Clearing the low byte keeps an error distinct from the success value 1: 0x80020003 comes
    // back as 0x80020000.
    return result < 0 ? static_cast<int32_t>(static_cast<uint32_t>(result) & ~0xffu) : 1;
  }
  const int32_t result = kernelWaitThreadEnd(id, exitOut, nullptr);
  return result < 0 ? static_cast<int32_t>(static_cast<uint32_t>(result) & ~0xffu) : 1;
}

int32_t UtyUlthreadRuntime::FreeContextCount() {
  if (!gRuntime.queueCreated) return 0;
  int32_t count = 0;
  for (const Context& c : gRuntime.contexts) count += c.taken ? 0 : 1;
  return count;
}

bool utyThreadCreate(int32_t* idOut, const char* name, UtyThreadEntry entry, int32_t priority) {
  const int32_t id = kernelCreateThread(name, entry, clampPriority(priority), 4096, 0, 0x70000, nullptr);
  if (id < 0) return false;
  if (idOut != nullptr) *idOut = id;
  return true;
}

bool utyThreadStart(int32_t id, uint32_t argSize, const void* argBlock) {
  if (isUserLevel(id)) return true;
  return kernelStartThread(id, argSize, argBlock) >= 0;
}

// Gives a context back without joining, so the exit code is lost. Use either this or JoinThread
// for an id; whichever comes second fails.
bool utyThreadRelease(int32_t id) {
  if (isUserLevel(id)) {
    const int32_t slot = slotOf(id);
    if (slot >= UtyUlthreadRuntime::kContextCount || !gRuntime.contexts[slot].taken) return false;
    gRuntime.contexts[slot].taken = false;
    return pushContext(slot);
  }
  return true;  // the kernel frees an ended thread's slot by itself
}

bool utyThreadTryJoin(int32_t id, int32_t* exitOut) {
  // A user-level job has already finished, but exitOut is left untouched and the context stays
  // taken until it is joined or released.
  if (isUserLevel(id)) return true;
  const uint32_t timeout = 1;
  int32_t exitCode = 0;
  // False covers a thread that is still running as well as a failed wait, and exitOut is written
  // only on success.
  if (kernelWaitThreadEnd(id, &exitCode, &timeout) < 0) return false;
  if (exitOut != nullptr) *exitOut = exitCode;
  return true;
}

void utyThreadSleep(uint32_t micros) { kernelDelayThread(micros); }

void utyThreadExit(int32_t exitCode) { kernelExitThread(exitCode); }

bool utyLwMutexCreate(int32_t* idOut, const char* name) {
  const int32_t id = kernelCreateMutex(name, 0x2000, 0, nullptr);
  if (id < 0) return false;
  if (idOut != nullptr) *idOut = id;
  return true;
}

bool utyLwMutexDelete(int32_t id) { return kernelDeleteMutex(id) == 0; }
bool utyLwMutexLock(int32_t id) { return kernelLockMutex(id, 1, nullptr) == 0; }
bool utyLwMutexUnlock(int32_t id) { return kernelUnlockMutex(id, 1) == 0; }

bool utyUltMutexCreate(int32_t* idOut, const char* name) {
  UltMutex mutex = -1;
  // The mutex takes its waiting resources from the runtime's pool, so Initialize has to succeed
  // first.
  if (ultMutexCreate(&mutex, name, gRuntime.waitingPool, nullptr) != 0) return false;
  if (idOut != nullptr) *idOut = mutex;
  return true;
}

// The calls want a pointer to the handle. The id is the handle's value, so the address of this
// local copy serves, and the caller's own id is unchanged.
bool utyUltMutexDelete(int32_t id) { return ultMutexDestroy(&id) == 0; }
bool utyUltMutexLock(int32_t id) { return ultMutexLock(&id) == 0; }
bool utyUltMutexUnlock(int32_t id) { return ultMutexUnlock(&id) == 0; }
