#pragma once
// The engine's general user-level-thread runtime: 128 thread contexts handed out from a free queue,
// used for short jobs that are created and joined within one call (the model renderer's frustum tests
// and frame preparation, the dungeon's camera collision). A user-level thread runs its entry to the
// end when it is created, on the creating thread, so joining returns at once. Beside it, thin
// wrappers route kernel threads and locks through the same ids: a negative id (bit 31 set, low 16
// bits the context slot) is a user-level thread, a non-negative one a kernel thread.

#include <cstdint>

class UtyUlthreadRuntime {
 public:
  static constexpr int32_t kContextCount = 128;
  static constexpr uint32_t kStackSize = 0x4000;

  using Entry = int32_t (*)(void* argument);

  // Creates the runtime and its pools and fills the free queue with the 128 contexts; false on the
  // first failure (what was made stays until Finalize).
  static bool Initialize(int32_t workerPriority, uint32_t workerAffinity);
  static void Finalize();
  static bool IsInitialized();

  // Takes a free context and runs the entry in it; false when none is free or creation fails.
  static bool CreateThread(int32_t* idOut, const char* name, Entry entry, void* argument);
  // For a user-level id: joins it and returns its context to the queue. For a kernel id: waits for
  // the thread's end. 1 in the low byte on success; a negative platform result with the low byte
  // cleared.
  static int32_t JoinThread(int32_t id, int32_t* exitOut);
  static int32_t FreeContextCount();
};

// Kernel thread wrappers. Priorities are clamped to 64..191; stacks are 4096 bytes, affinity 0x70000.
using UtyThreadEntry = int32_t (*)(uint32_t argSize, void* argBlock);
bool utyThreadCreate(int32_t* idOut, const char* name, UtyThreadEntry entry, int32_t priority);
// A negative (user-level) id counts as started.
bool utyThreadStart(int32_t id, uint32_t argSize, const void* argBlock);
// Negative: the context goes back to the free queue; otherwise the kernel thread's slot is let go
// once it ends.
bool utyThreadRelease(int32_t id);
// Waits at most a microsecond for a kernel thread: true when it has ended.
bool utyThreadTryJoin(int32_t id, int32_t* exitOut);
void utyThreadSleep(uint32_t micros);
// Ends the calling kernel thread.
[[noreturn]] void utyThreadExit(int32_t exitCode);

// Locks: a lightweight mutex and a user-level mutex, both re-entrant kernel mutexes here. True on success.
bool utyLwMutexCreate(int32_t* idOut, const char* name);
bool utyLwMutexDelete(int32_t id);
bool utyLwMutexLock(int32_t id);
bool utyLwMutexUnlock(int32_t id);
bool utyUltMutexCreate(int32_t* idOut, const char* name);
bool utyUltMutexDelete(int32_t id);
bool utyUltMutexLock(int32_t id);
bool utyUltMutexUnlock(int32_t id);
