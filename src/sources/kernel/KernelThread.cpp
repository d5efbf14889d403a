/*
 * Runs the console's threads on platform threads, held in a fixed table of slots guarded by
 * KernelLock::ThreadTable. A creation reserves a slot and returns an id, kernelStartThread copies
 * the argument and sets the body going, and the body picks both up from its slot. Ended threads
 * stay in the table until a join, a delete, the next creation or the final sweep releases them.
 * Waits are made on a counted copy of the handle with the table unlocked, because a starting
 * thread needs that lock itself.
 */
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/Log.h"
#include "platform/os/Thread.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelInternal.h"

namespace {

struct KernelThreadEntry {
  std::shared_ptr<platform::os::Thread> handle;  // null when free
  bool used = false;
  int32_t index = 0;
  uint32_t generation = 0;  // bumped by each creation in the slot, so old ids name nothing
  uint32_t osThreadId = 0;
  char name[kKernelNameMax] = {};
  KernelThreadEntryFn entry = nullptr;
  uint32_t argSize = 0;
  std::unique_ptr<uint8_t[]> argCopy;
};

// Never destroyed: threads still running when the process exits keep reading their slot.
std::array<KernelThreadEntry, kKernelMaxThreads>& threadList() {
  static auto* list = new std::array<KernelThreadEntry, kKernelMaxThreads>();
  return *list;
}

// An id is the slot in its low bits and the slot's generation above them; bit 31 stays clear.
constexpr int32_t kSlotBits = 10;
// With 10 slot bits, 21 bits remain for the generation, which therefore wraps after 2097151.
constexpr uint32_t kGenerationMask = (1u << (31 - kSlotBits)) - 1;
static_assert(kKernelMaxThreads <= (1 << kSlotBits));

// Generation 1 in slot 3 gives (1 << 10) | 3 = 1027.
int32_t makeId(const KernelThreadEntry& slot) {
  return static_cast<int32_t>((slot.generation << kSlotBits) | static_cast<uint32_t>(slot.index));
}

// The slot the id names while its thread is still in the table, else null.
KernelThreadEntry* slotOf(int32_t id) {
  if (id < 0) return nullptr;
  const int32_t index = kernelThreadSlotOf(id);
  if (index >= kKernelMaxThreads) return nullptr;
  KernelThreadEntry& slot = threadList()[index];
  // The whole id is compared, so one from an earlier generation is refused even though its slot is
  // in use again.
  return slot.used && makeId(slot) == id ? &slot : nullptr;
}

// Call it with the table locked. Index and generation stay, so that the next creation here yields
// a different id. Resetting the last reference to the handle joins the thread, which is why
// delete, join and the sweep keep a copy first.
void releaseSlot(KernelThreadEntry& slot) {
  slot.handle.reset();
  slot.used = false;
  slot.name[0] = '\0';
  slot.entry = nullptr;
  slot.argSize = 0;
  slot.argCopy.reset();
}

platform::os::ThreadPriority mapPriority(int32_t priority) {
  // A smaller console number is more urgent.
  if (priority < 160) return platform::os::ThreadPriority::AboveNormal;
  if (priority == 160) return platform::os::ThreadPriority::Normal;
  return platform::os::ThreadPriority::BelowNormal;
}

// The context is the slot number itself, not a pointer. Entry and argument are copied out under
// the lock, which is released before the body runs, so the body can call the thread functions and
// others are not held up.
int32_t kernelThreadEntry(void* context) {
  const auto index = static_cast<int32_t>(reinterpret_cast<intptr_t>(context));
  KernelThreadEntryFn entry;
  uint32_t argSize;
  void* arg;
  {
    KernelLockGuard guard(KernelLock::ThreadTable);
    KernelThreadEntry& slot = threadList()[index];
    slot.osThreadId = platform::os::currentThreadId();
    entry = slot.entry;
    argSize = slot.argSize;
    arg = slot.argCopy.get();
    QV_LOG_DEBUG("%s", slot.name);
  }
  // The argument copy lives until the slot is swept, which happens only after this returns.
  return entry(argSize, arg);
}

}  // namespace

int32_t kernelCreateThread(const char* name, KernelThreadEntryFn entry, int32_t priority, int32_t stackSize,
                           uint32_t attributes, int32_t affinityMask, const void* options) {
  (void)stackSize;
  (void)attributes;
  (void)affinityMask;
  (void)options;
  if (entry == nullptr) {
    QV_LOG_ERROR("kernelCreateThread: no entry for thread \"%s\"", name != nullptr ? name : "");
    return -1;
  }
  KernelLockGuard guard(KernelLock::ThreadTable);
  auto& list = threadList();
  // Slots of ended threads are reclaimed here. An ended thread's id and exit code can thus be
  // queried just until the next creation.
  for (KernelThreadEntry& slot : list) {
    if (slot.used && slot.handle != nullptr && slot.handle->hasEnded()) {
      QV_LOG_DEBUG("DELETE ThreadList[%d]%s", slot.index, slot.name);
      releaseSlot(slot);
    }
  }
  int32_t index = 0;
  while (index < kKernelMaxThreads && list[index].used) ++index;
  if (index == kKernelMaxThreads) {
    QV_LOG_ERROR("kernelCreateThread: all %d thread slots are in use, \"%s\" not created", kKernelMaxThreads,
                 name != nullptr ? name : "");
    return -1;
  }
  gKernelThreadSweep = kernelSweepThreads;
  std::unique_ptr<platform::os::Thread> thread = platform::os::Thread::create(
      kernelThreadEntry, reinterpret_cast<void*>(static_cast<intptr_t>(index)), true);
  // Nothing in the slot has been changed yet, so a failed creation leaves it free.
  if (thread == nullptr) return -1;
  thread->setPriority(mapPriority(priority));
  thread->setName(name);

  KernelThreadEntry& slot = list[index];
  slot.index = index;
  // After a wrap an old id could match again, which takes 2097152 creations in the same slot.
  slot.generation = (slot.generation + 1) & kGenerationMask;
  slot.osThreadId = 0;  // filled in by the thread when it starts
  slot.handle = std::move(thread);
  slot.entry = entry;
  slot.used = true;
  const size_t length = name != nullptr ? std::strlen(name) : 0;
  if (length >= static_cast<size_t>(kKernelNameMax)) {
    QV_LOG_WARN("kernelCreateThread: name \"%s\" cut to %d characters", name, kKernelNameMax - 1);
  }
  const size_t kept = length < static_cast<size_t>(kKernelNameMax) ? length : kKernelNameMax - 1;
  if (kept > 0) std::memcpy(slot.name, name, kept);
  slot.name[kept] = '\0';
  QV_LOG_DEBUG("ThreadList[%d]%s", index, slot.name);
  return makeId(slot);
}

// Looks at the low bits alone: 1027 gives 3, whether or not that thread still exists. A negative
// id also gives a number, -1 giving 1023, so slotOf rejects negatives beforehand.
int32_t kernelThreadSlotOf(int32_t threadId) {
  return static_cast<int32_t>(static_cast<uint32_t>(threadId) & ((1u << kSlotBits) - 1));
}

int32_t kernelStartThread(int32_t threadId, uint32_t argSize, const void* argBlock) {
  KernelLockGuard guard(KernelLock::ThreadTable);
  KernelThreadEntry* found = slotOf(threadId);
  if (found == nullptr) return -1;
  KernelThreadEntry& slot = *found;
  // A running body may be reading the argument block, so it is never replaced.
  if (slot.handle->hasStarted()) {
    QV_LOG_WARN("kernelStartThread: thread %d (%s) was started already", threadId, slot.name);
    return -1;
  }
  if (argBlock != nullptr) {
    // At least one byte is allocated, so a non-null block of size 0 still reaches the body as a
    // non-null pointer. If memory runs out the thread has not been started, and the start can be
    // tried again.
    slot.argCopy.reset(new (std::nothrow) uint8_t[argSize > 0 ? argSize : 1]);
    if (slot.argCopy == nullptr) {
      QV_LOG_ERROR("kernelStartThread: no memory for the %u-byte argument of thread %d", argSize, threadId);
      return -1;
    }
    if (argSize > 0) std::memcpy(slot.argCopy.get(), argBlock, argSize);
  } else {
    slot.argCopy.reset();
  }
  slot.argSize = argSize;
  // Started with the table still locked: the new thread waits for the lock in kernelThreadEntry
  // and then sees the argument stored above.
  slot.handle->start();
  return 0;
}

void kernelExitThread(int32_t exitCode) { platform::os::exitCurrentThread(exitCode); }

int32_t kernelWaitThreadEnd(int32_t threadId, int32_t* exitStatusOut, const uint32_t* timeoutMicros) {
  std::shared_ptr<platform::os::Thread> thread;
  {
    KernelLockGuard guard(KernelLock::ThreadTable);
    const KernelThreadEntry* slot = slotOf(threadId);
    if (slot == nullptr) return -1;
    // The copy keeps the thread object alive if another caller deletes the id during the wait.
    thread = slot->handle;
  }
  // Microseconds are taken to the next whole millisecond, always at least one: 0 becomes 1000,
  // 1500 becomes 2000 and 2000 becomes 3000.
  const int64_t timeout = timeoutMicros == nullptr ? platform::os::kWaitForever
                                                   : (static_cast<int64_t>(*timeoutMicros) / 1000 + 1) * 1000;
  if (thread->wait(timeout) && exitStatusOut != nullptr) *exitStatusOut = thread->exitCode();
  return 0;
}

int32_t kernelDeleteThread(int32_t threadId) {
  std::shared_ptr<platform::os::Thread> thread;
  {
    KernelLockGuard guard(KernelLock::ThreadTable);
    KernelThreadEntry* found = slotOf(threadId);
    if (found == nullptr) return -1;
    KernelThreadEntry& slot = *found;
    // A running thread cannot be deleted; one that has ended or was never started can.
    if (slot.handle->hasStarted() && !slot.handle->hasEnded()) return -1;
    thread = slot.handle;
    releaseSlot(slot);
  }
  // The join happens here, outside the table lock.
  thread.reset();
  return 0;
}

int32_t kernelJoinThread(int32_t threadId, int32_t* exitStatusOut) {
  std::shared_ptr<platform::os::Thread> thread;
  {
    KernelLockGuard guard(KernelLock::ThreadTable);
    KernelThreadEntry* found = slotOf(threadId);
    if (found == nullptr) return -1;
    KernelThreadEntry& slot = *found;
    thread = slot.handle;
    // Nobody will start it now: waiting would never end.
    if (!thread->hasStarted()) releaseSlot(slot);
  }
  // Waits without the table lock. The exit code comes from the copied handle, so it stays readable
  // even if the slot has been released meanwhile.
  if (thread->hasStarted()) {
    thread->wait(platform::os::kWaitForever);
    if (exitStatusOut != nullptr) *exitStatusOut = thread->exitCode();
    KernelLockGuard guard(KernelLock::ThreadTable);
    // A creation in between may have swept the ended thread and given its slot to another.
    if (KernelThreadEntry* slot = slotOf(threadId); slot != nullptr) releaseSlot(*slot);
  }
  thread.reset();
  return 0;
}

void kernelSweepThreads() {
  std::vector<std::shared_ptr<platform::os::Thread>> ended;
  std::vector<std::string> running;
  {
    KernelLockGuard guard(KernelLock::ThreadTable);
    for (KernelThreadEntry& slot : threadList()) {
      if (!slot.used || slot.handle == nullptr) continue;
      if (slot.handle->hasEnded()) {
        // The handle is kept before the slot lets go of it, which puts off the join until the lock
        // is free.
        ended.push_back(slot.handle);
        releaseSlot(slot);
      } else if (slot.handle->hasStarted()) {
        // Names are copied because the slots may change once the lock is released. Threads that
        // were made but never started are neither joined nor reported.
        running.emplace_back(slot.name);
      }
    }
  }
  ended.clear();  // the joins, outside the table lock
  for (const std::string& name : running) QV_LOG_WARN("kernel: thread \"%s\" still runs at shutdown", name.c_str());
}
