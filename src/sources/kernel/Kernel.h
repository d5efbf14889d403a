#pragma once
// The console-style kernel the game is written against: threads created suspended and started with
// an argument block, mutexes, one event flag and memory blocks addressed by small integer ids, sleeps
// and a microsecond clock. Calls return 0, -1 or a non-negative id.

#include <cstdint>

// Thread body: receives the size and the slot's own copy of the argument block.
using KernelThreadEntryFn = int32_t (*)(uint32_t argSize, void* argBlock);

constexpr int32_t kKernelMaxThreads = 1000;
constexpr int32_t kKernelNameMax = 32;  // names hold at most 31 characters

// Locks created by kernelInit, in creation order. Each is re-entrant for the thread that holds it.
enum class KernelLock : int {
  MemBlock = 0,
  ThreadTable,
  SpareA,
  MutexTable,
  File,  // file and directory tables, add-on pack slots, pack reads, settings, save slots
  SpareB,
  SaveDialog,
  Locale,  // conversions that depend on the code page
  Log,
  Count
};

void kernelEnterLock(KernelLock lock);
void kernelLeaveLock(KernelLock lock);

class KernelLockGuard {
 public:
  explicit KernelLockGuard(KernelLock lock) : lock_(lock) { kernelEnterLock(lock_); }
  ~KernelLockGuard() { kernelLeaveLock(lock_); }
  KernelLockGuard(const KernelLockGuard&) = delete;
  KernelLockGuard& operator=(const KernelLockGuard&) = delete;

 private:
  KernelLock lock_;
};

// Calls that reach subsystems built on top of the kernel; registered by them at start-up.
struct KernelHooks {
  void (*userHeapInit)() = nullptr;     // run by kernelInit after the locks exist
  void (*addonSlotsClear)() = nullptr;  // run by kernelInit last (empties the add-on pack slots)
  void (*userHeapTerm)() = nullptr;     // run by kernelTerm
  void (*inputTerm)() = nullptr;        // run by kernelTerm (releases the input devices)
};
void kernelSetHooks(const KernelHooks& hooks);

// The locks exist from the first use and stay for the life of the process, so a late caller on
// another thread never meets a deleted lock. kernelTerm frees every memory block.
void kernelInit();
void kernelTerm();

// Threads -------------------------------------------------------------------------------------------
// Returns a non-negative id, or a negative value when every slot (1000) is taken. Slots of ended
// threads are freed here, so the lowest freed slot is reused; the id carries the slot's generation,
// so the id of a freed thread never names the thread that takes its slot next (every call with it
// returns -1). Names longer than 31 characters are cut to 31.
// Priorities below 160 run above normal, 160 normal, above 160 below normal. Stack size,
// attributes, affinity mask and options are accepted and ignored. The thread does not run until
// started.
int32_t kernelCreateThread(const char* name, KernelThreadEntryFn entry, int32_t priority, int32_t stackSize,
                           uint32_t attributes, int32_t affinityMask, const void* options);
// The slot (0..999) an id names, as the thread-table trace shows it.
int32_t kernelThreadSlotOf(int32_t threadId);
// Copies argSize bytes of argBlock (when not null) into a block owned by the slot and lets it run.
// -1 when the id names no thread or the thread was started already.
int32_t kernelStartThread(int32_t threadId, uint32_t argSize, const void* argBlock);
// Ends the calling kernel thread with the exit code; objects on its stack are destroyed on the way.
[[noreturn]] void kernelExitThread(int32_t exitCode);
// timeoutMicros null waits without limit, otherwise value / 1000 + 1 milliseconds. The exit code is
// stored only when the thread has ended. -1 when the id names no thread.
int32_t kernelWaitThreadEnd(int32_t threadId, int32_t* exitStatusOut, const uint32_t* timeoutMicros);
// Frees the slot of a thread that has ended (joining its OS thread) or was never started (it ends
// without running). -1 for a free slot or a thread still running, which keeps its slot.
int32_t kernelDeleteThread(int32_t threadId);
// Waits without limit for the thread to end, stores its exit code when asked, then frees its slot
// and joins its OS thread; a never-started thread ends without running. -1 when the id names no
// thread. The id names nothing afterwards.
int32_t kernelJoinThread(int32_t threadId, int32_t* exitStatusOut);

// Mutexes (re-entrant for the owner; every lock needs its own unlock) --------------------------------
// Lock waits without limit (count and timeout are ignored) and returns -1 for an unknown id; unlock
// returns -1 when the calling thread does not own the mutex.
int32_t kernelCreateMutex(const char* name, uint32_t attributes, int32_t initialCount, const void* options);
int32_t kernelDeleteMutex(int32_t mutexId);
int32_t kernelLockMutex(int32_t mutexId, int32_t lockCount, uint32_t* timeout);
int32_t kernelWaitMutex(int32_t mutexId, int32_t lockCount, uint32_t* timeout);
int32_t kernelUnlockMutex(int32_t mutexId, int32_t unlockCount);

// The single auto-reset event flag -------------------------------------------------------------------
// Every id names the one event, created by the first kernelCreateEvent; one signal releases one
// waiter. Waiting before the event exists returns at once.
int32_t kernelCreateEvent(const char* name, uint32_t attributes, uint64_t initialPattern,
                          const void* options);
int32_t kernelSignalEvent(int32_t eventId, uint64_t pattern);
int32_t kernelWaitEvent(int32_t eventId, uint64_t pattern, uint32_t mode, uint64_t* resultPattern,
                        uint32_t* timeout);

// Memory blocks (ids of freed blocks are reused last in, first out) ----------------------------------
// Allocation returns -1 when options are given or memory ran out. The data is not cleared.
int32_t kernelAllocMemBlock(const char* name, uint32_t type, uint32_t size, const void* options);
int32_t kernelGetMemBlockBase(int32_t blockId, void** baseOut);
int32_t kernelFreeMemBlock(int32_t blockId);

struct KernelFreeMemoryInfo {
  uint32_t size;  // set by the caller
  uint32_t availableMain;
  uint32_t availableVideo;
  uint32_t availablePhysical;
};
// Fills the three available-memory words (capped at 2 GiB); -1 when the system cannot tell.
int32_t kernelGetFreeMemory(KernelFreeMemoryInfo* info);

// Time, sleeps and small services --------------------------------------------------------------------
// Microseconds of the game clock (the monotonic clock, or frame-driven in test runs).
uint64_t kernelGetTimeMicro();
// Sleeps micros / 1000 whole milliseconds, at least one.
int32_t kernelDelayThread(uint32_t micros);
int32_t kernelSleep(uint32_t micros);

int32_t kernelGetLanguage();  // 0 Japanese, 1 English, 2 Chinese
void kernelSetLanguage(int32_t language);

bool kernelIsDebuggerPresent();
// Characters of a UTF-8 string: the bytes that are not continuation bytes.
int32_t kernelCountUtf8Chars(const char* text);
// Compares byte strings with ASCII letters folded to lower case; <0, 0 or >0.
int kernelStricmp(const char* a, const char* b);
