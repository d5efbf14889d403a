/*
 * Stands in for a user-level threading library without scheduling anything. Creating a thread
 * calls its entry function directly and stores the exit code, which a later join reads back.
 * Queues are stacks of raw bytes, each with its own mutex, and live on the heap from create to
 * destroy. Mutex calls forward to the kernel's mutexes by id. Runtime and pool calls ignore their
 * arguments, and queues and mutexes ignore the pools they are given.
 */
#include <cstring>
#include <mutex>
#include <vector>

#include "base/Log.h"
#include "sources/kernel/ConsoleServices.h"
#include "sources/kernel/Kernel.h"

// The length of bytes stays a multiple of elementSize, because push adds and pop removes exactly
// one element. Pop relies on this to find the newest element from the end.
struct UltQueueData {
  int32_t elementSize = 0;
  std::vector<uint8_t> bytes;  // the queued elements, oldest first
  std::mutex lock;
};

int32_t ultThreadCreate(UltThread* thread, const char* name, UltThreadEntryFn entry, void* argument,
                        void* context, uint32_t contextSize, void* runtime, const void* options) {
  (void)context;
  (void)contextSize;
  (void)runtime;
  (void)options;
  if (entry == nullptr) {
    QV_LOG_ERROR("ultThreadCreate: no entry for \"%s\"", name != nullptr ? name : "");
    return -1;
  }
  // Blocks until the entry returns, so an entry that waits for work from a thread its caller
  // creates later would never finish. The record is written only afterwards: a join from inside
  // the entry does not see this exit code.
  const int32_t exitCode = entry(argument);
  // A null record is allowed; the entry still runs and its exit code is dropped.
  if (thread != nullptr) {
    thread->exitCode = exitCode;
    thread->finished = 1;
  }
  // Reports that the thread was created, not how it ended; the exit code comes from joining.
  return 0;
}

int32_t ultThreadJoin(UltThread* thread, int32_t* exitStatusOut) {
  // A null or unfinished thread still gives 0 but leaves *exitStatusOut untouched, so callers
  // should set it beforehand.
  if (thread != nullptr && thread->finished != 0 && exitStatusOut != nullptr)
    *exitStatusOut = thread->exitCode;
  return 0;
}

int32_t ultThreadTryJoin(UltThread* thread, int32_t* exitStatusOut) {
  return ultThreadJoin(thread, exitStatusOut);
}

int32_t ultThreadControlStub(UltThread* thread) {
  (void)thread;
  return 0;
}

int32_t ultQueueCreate(UltQueue* queue, const char* name, int32_t elementSize, void* pool,
                       const void* options) {
  (void)pool;
  (void)options;
  // Pop depends on a positive size: with 0 it would succeed on an empty queue, and a negative one
  // would turn into a huge size_t.
  if (queue == nullptr || elementSize <= 0) {
    QV_LOG_ERROR("ultQueueCreate: bad queue \"%s\" (element size %d)", name != nullptr ? name : "",
                 elementSize);
    return -1;
  }
  // Owned by the queue until ultQueueDestroy. A previous data pointer is overwritten, not freed,
  // so a live queue must be destroyed before it is created again.
  auto* data = new UltQueueData();
  data->elementSize = elementSize;
  // Room for the first element only; the vector grows with later pushes, so there is no fixed
  // capacity.
  data->bytes.reserve(static_cast<size_t>(elementSize));
  queue->data = data;
  queue->reserved = 0;
  return 0;
}

int32_t ultQueuePush(UltQueue* queue, const void* element) {
  if (queue == nullptr || queue->data == nullptr || element == nullptr) return -1;
  UltQueueData& data = *queue->data;
  // Guards the bytes, not the data pointer read above it, so no push or pop may overlap with
  // ultQueueDestroy.
  std::lock_guard<std::mutex> guard(data.lock);
  const auto* bytes = static_cast<const uint8_t*>(element);
  // Copies elementSize bytes, so element must point to at least that many; the caller may reuse
  // its buffer afterwards.
  data.bytes.insert(data.bytes.end(), bytes, bytes + data.elementSize);
  return 0;
}

int32_t ultQueuePushB(UltQueue* queue, const void* element) { return ultQueuePush(queue, element); }

int32_t ultQueuePop(UltQueue* queue, void* elementOut) {
  if (queue == nullptr || queue->data == nullptr || elementOut == nullptr) return -1;
  UltQueueData& data = *queue->data;
  std::lock_guard<std::mutex> guard(data.lock);
  const size_t size = static_cast<size_t>(data.elementSize);
  // Callers take an empty queue to mean "no free slot", so it must not look like success.
  if (data.bytes.size() < size) return -1;
  // With 8-byte elements and three queued, size is 24 and start is 16: bytes 16 to 23 are copied
  // out and 16 remain.
  const size_t start = data.bytes.size() - size;
  std::memcpy(elementOut, data.bytes.data() + start, size);
  data.bytes.resize(start);
  return 0;
}

int32_t ultQueueDestroy(UltQueue* queue) {
  if (queue == nullptr) return -1;
  // Elements still queued are dropped. Deleting null does nothing, so destroying a queue twice
  // returns 0 both times.
  delete queue->data;
  queue->data = nullptr;
  return 0;
}

int32_t ultMutexOptionsInit(void* options, uint32_t version) {
  (void)options;
  (void)version;
  return 0;
}

int32_t ultMutexCreate(UltMutex* mutexOut, const char* name, void* pool, const void* options) {
  (void)pool;
  (void)options;
  if (mutexOut == nullptr) return -1;
  const int32_t id = kernelCreateMutex(name, 0, 0, nullptr);
  // A negative id is the kernel's error code; it is passed on and *mutexOut keeps its old value.
  if (id < 0) return id;
  *mutexOut = id;
  return 0;
}

int32_t ultMutexLock(UltMutex* mutex) { return mutex != nullptr ? kernelWaitMutex(*mutex, 1, nullptr) : -1; }

int32_t ultMutexUnlock(UltMutex* mutex) { return mutex != nullptr ? kernelUnlockMutex(*mutex, 1) : -1; }

int32_t ultMutexDestroy(UltMutex* mutex) { return mutex != nullptr ? kernelDeleteMutex(*mutex) : -1; }

int32_t _sceUltUlthreadRuntimeOptParamInitialize(void* optionParam, uint32_t buildVersion) {
  (void)optionParam;
  (void)buildVersion;
  return 0;
}

uint32_t sceUltUlthreadRuntimeGetWorkAreaSize(uint32_t threads, uint32_t workers) {
  (void)threads;
  (void)workers;
  // One rather than zero, so a caller that allocates this amount never asks for an empty block.
  return 1;
}

int32_t _sceUltUlthreadRuntimeCreate(void* runtime, const char* name, uint32_t threads, uint32_t workers,
                                     void* workArea, const void* options, uint32_t buildVersion) {
  (void)runtime;
  (void)name;
  (void)threads;
  (void)workers;
  (void)workArea;
  (void)options;
  (void)buildVersion;
  return 0;
}

int32_t sceUltUlthreadRuntimeDestroy(void* runtime) {
  (void)runtime;
  return 0;
}

uint32_t sceUltWaitingQueueResourcePoolGetWorkAreaSize(uint32_t threads, uint32_t syncObjects) {
  (void)threads;
  (void)syncObjects;
  return 1;
}

int32_t _sceUltWaitingQueueResourcePoolCreate(void* pool, const char* name, uint32_t threads,
                                              uint32_t syncObjects, void* workArea, const void* options,
                                              uint32_t buildVersion) {
  (void)pool;
  (void)name;
  (void)threads;
  (void)syncObjects;
  (void)workArea;
  (void)options;
  (void)buildVersion;
  return 0;
}

int32_t sceUltWaitingQueueResourcePoolDestroy(void* pool) {
  (void)pool;
  return 0;
}

uint32_t sceUltQueueDataResourcePoolGetWorkAreaSize(uint32_t threads, uint32_t elementSize, uint32_t queues) {
  (void)threads;
  (void)elementSize;
  (void)queues;
  return 1;
}

int32_t _sceUltQueueDataResourcePoolCreate(void* pool, const char* name, uint32_t threads,
                                           uint32_t elementSize, uint32_t queues, void* waitingQueuePool,
                                           void* workArea, const void* options, uint32_t buildVersion) {
  (void)pool;
  (void)name;
  (void)threads;
  (void)elementSize;
  (void)queues;
  (void)waitingQueuePool;
  (void)workArea;
  (void)options;
  (void)buildVersion;
  return 0;
}

int32_t sceUltQueueDataResourcePoolDestroy(void* pool) {
  (void)pool;
  return 0;
}
