/*
 * Provides the kernel's mutexes and its event on top of the platform's own. Mutex ids index a
 * shared table guarded by KernelLock::MutexTable; lock and unlock take a counted reference from
 * it, release the table and only then touch the mutex. Events have no table: the first creation
 * makes one auto-reset event, and signal and wait act on it whatever id they are given.
 */
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "base/Log.h"
#include "platform/os/Event.h"
#include "platform/os/Mutex.h"
#include "sources/kernel/Kernel.h"

namespace {

struct KernelMutex {
  platform::os::OwnedMutex mutex;
  int32_t index = 0;
  char name[kKernelNameMax] = {};
};

// Shared so a thread blocked in a lock keeps its mutex alive when another thread deletes the id.
std::vector<std::shared_ptr<KernelMutex>>& mutexTable() {
  static auto* table = new std::vector<std::shared_ptr<KernelMutex>>();
  return *table;
}

// Returns a counted copy, not a reference into the table, because the vector may grow or the entry
// be cleared as soon as the guard is gone.
std::shared_ptr<KernelMutex> findMutex(int32_t id) {
  KernelLockGuard guard(KernelLock::MutexTable);
  auto& table = mutexTable();
  if (id < 0 || static_cast<size_t>(id) >= table.size()) return nullptr;
  return table[id];
}

// Keeps two simultaneous creations from both seeing null and making two events. Signal and wait
// skip this lock and rely on the acquire load, which pairs with the release store.
std::mutex gEventCreation;
std::atomic<platform::os::Event*> gEvent{nullptr};  // created once, never destroyed

}  // namespace

int32_t kernelCreateMutex(const char* name, uint32_t attributes, int32_t initialCount, const void* options) {
  (void)attributes;
  (void)initialCount;
  (void)options;
  auto record = std::make_shared<KernelMutex>();
  // The name must fit with its terminator; a longer one is not cut but left empty.
  if (name != nullptr && std::strlen(name) < static_cast<size_t>(kKernelNameMax)) {
    std::strcpy(record->name, name);
  }
  KernelLockGuard guard(KernelLock::MutexTable);
  auto& table = mutexTable();
  // The lowest free id is reused, so the id of a deleted mutex may soon name a new one.
  size_t id = 0;
  while (id < table.size() && table[id] != nullptr) ++id;
  if (id == table.size()) table.push_back(nullptr);
  record->index = static_cast<int32_t>(id);
  table[id] = std::move(record);
  return static_cast<int32_t>(id);
}

int32_t kernelDeleteMutex(int32_t mutexId) {
  KernelLockGuard guard(KernelLock::MutexTable);
  auto& table = mutexTable();
  // Drops just the table's reference. An unknown or already deleted id changes nothing and still
  // returns 0.
  if (mutexId >= 0 && static_cast<size_t>(mutexId) < table.size()) table[mutexId].reset();
  return 0;
}

int32_t kernelLockMutex(int32_t mutexId, int32_t lockCount, uint32_t* timeout) {
  (void)lockCount;
  (void)timeout;
  // Looked up under the table lock, waited on after releasing it.
  const std::shared_ptr<KernelMutex> record = findMutex(mutexId);
  if (record == nullptr) {
    QV_LOG_WARN("kernelLockMutex: no mutex %d", mutexId);
    return -1;
  }
  return record->mutex.lock() ? 0 : -1;
}

int32_t kernelWaitMutex(int32_t mutexId, int32_t lockCount, uint32_t* timeout) {
  return kernelLockMutex(mutexId, lockCount, timeout);
}

int32_t kernelUnlockMutex(int32_t mutexId, int32_t unlockCount) {
  (void)unlockCount;
  const std::shared_ptr<KernelMutex> record = findMutex(mutexId);
  if (record == nullptr || !record->mutex.unlock()) return -1;
  return 0;
}

int32_t kernelCreateEvent(const char* name, uint32_t attributes, uint64_t initialPattern,
                          const void* options) {
  (void)name;
  (void)attributes;
  (void)initialPattern;
  (void)options;
  std::lock_guard<std::mutex> lock(gEventCreation);
  if (gEvent.load(std::memory_order_acquire) == nullptr) {
    gEvent.store(new platform::os::Event(platform::os::EventReset::Auto), std::memory_order_release);
  }
  return 0;
}

int32_t kernelSignalEvent(int32_t eventId, uint64_t pattern) {
  (void)eventId;
  (void)pattern;
  // Before the first creation there is no event: a signal is then lost, and kernelWaitEvent
  // returns at once.
  if (platform::os::Event* event = gEvent.load(std::memory_order_acquire)) event->set();
  return 0;
}

int32_t kernelWaitEvent(int32_t eventId, uint64_t pattern, uint32_t mode, uint64_t* resultPattern,
                        uint32_t* timeout) {
  (void)eventId;
  (void)pattern;
  (void)mode;
  (void)resultPattern;
  (void)timeout;
  if (platform::os::Event* event = gEvent.load(std::memory_order_acquire)) event->wait();
  return 0;
}
