/*
 * Holds the kernel layer's shared basics: its named locks, start-up and shutdown, and small time,
 * memory, language and text helpers. Other layers register hooks, which kernelInit and kernelTerm
 * call in a fixed order, skipping those left null. Hooks must therefore be set before the call
 * that is to use them.
 */
#include "sources/kernel/Kernel.h"

#include <atomic>
#include <mutex>

#include "base/Log.h"
#include "platform/os/Clock.h"
#include "platform/os/Mutex.h"
#include "platform/os/System.h"
#include "sources/kernel/KernelInternal.h"

// Called by kernelTerm after the user heap hook and before the memory blocks are freed; null means
// there is nothing to sweep.
std::atomic<void (*)()> gKernelThreadSweep{nullptr};

namespace {

// Never destroyed: threads may still take a lock while the process runs its exit handlers.
platform::os::RecursiveMutex* kernelLocks() {
  // Built on first use, which the language makes thread-safe. Count sizes the array, so it must
  // stay above every real lock's value.
  static auto* locks = new platform::os::RecursiveMutex[static_cast<int>(KernelLock::Count)];
  return locks;
}

std::mutex gHooksMutex;
KernelHooks gHooks;

KernelHooks currentHooks() {
  std::lock_guard<std::mutex> lock(gHooksMutex);
  // Returns a copy, so hooks run without gHooksMutex held and may themselves call kernelSetHooks.
  return gHooks;
}

std::atomic<int32_t> gLanguage{0};

}  // namespace

// The locks are recursive: a thread may enter one it already holds, but must leave it as many
// times.
void kernelEnterLock(KernelLock lock) { kernelLocks()[static_cast<int>(lock)].lock(); }

void kernelLeaveLock(KernelLock lock) { kernelLocks()[static_cast<int>(lock)].unlock(); }

void kernelSetHooks(const KernelHooks& hooks) {
  std::lock_guard<std::mutex> lock(gHooksMutex);
  gHooks = hooks;
}

void kernelInit() {
  kernelLocks();
  const KernelHooks hooks = currentHooks();
  if (hooks.userHeapInit != nullptr) hooks.userHeapInit();
  if (hooks.addonSlotsClear != nullptr) hooks.addonSlotsClear();
}

void kernelTerm() {
  // The user heap is torn down while its memory block is still there; the blocks go after it.
  const KernelHooks hooks = currentHooks();
  if (hooks.inputTerm != nullptr) hooks.inputTerm();
  if (hooks.userHeapTerm != nullptr) hooks.userHeapTerm();
  if (void (*sweep)() = gKernelThreadSweep.load(); sweep != nullptr) sweep();
  kernelFreeAllMemBlocks();
}

uint64_t kernelGetTimeMicro() { return platform::os::gameMicros(); }

int32_t kernelDelayThread(uint32_t micros) {
  // Rounds down to whole milliseconds, but never below one: 2500 becomes 2000 microseconds, while
  // 0 and 999 become 1000.
  const uint64_t millis = micros / 1000 > 0 ? micros / 1000 : 1;
  platform::os::sleepMicros(millis * 1000);
  return 0;
}

int32_t kernelSleep(uint32_t micros) { return kernelDelayThread(micros); }

int32_t kernelGetLanguage() { return gLanguage.load(std::memory_order_relaxed); }

void kernelSetLanguage(int32_t language) { gLanguage.store(language, std::memory_order_relaxed); }

bool kernelIsDebuggerPresent() { return platform::os::debuggerPresent(); }

int32_t kernelGetFreeMemory(KernelFreeMemoryInfo* info) {
  uint64_t available = 0;
  if (info == nullptr || !platform::os::availableMemoryBytes(&available)) return -1;
  // Capped at 2 GiB so the value fits the 32-bit fields; with 16 GiB free, all three fields report
  // 2 GiB.
  const uint32_t capped = available > 0x80000000u ? 0x80000000u : static_cast<uint32_t>(available);
  info->availableMain = capped;
  info->availableVideo = capped;
  info->availablePhysical = capped;
  return 0;
}

int32_t kernelCountUtf8Chars(const char* text) {
  if (text == nullptr) return 0;
  int32_t count = 0;
  for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    // Continuation bytes have the form 10xxxxxx and are skipped. Bytes 61 C3 A9 count as 2
    // characters. Malformed text is not detected.
    if ((*p & 0xC0) != 0x80) ++count;
  }
  return count;
}

int kernelStricmp(const char* a, const char* b) {
  // Null compares as an empty string. Unsigned bytes make values from 0x80 up sort after ASCII.
  const auto* p = reinterpret_cast<const unsigned char*>(a != nullptr ? a : "");
  const auto* q = reinterpret_cast<const unsigned char*>(b != nullptr ? b : "");
  // ASCII folding only, whatever the process locale: the game compares file and key names.
  const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
  for (;; ++p, ++q) {
    const int diff = lower(*p) - lower(*q);
    // Testing one side for the end is enough, as a lone terminator already gives a difference:
    // "ab" against "abc" returns 0 - 99 = -99.
    if (diff != 0 || *p == 0) return diff;
  }
}
