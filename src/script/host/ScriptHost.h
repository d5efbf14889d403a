#pragma once
// The script host: the one VM and the fixed array of script threads. It hands out thread slots from
// a round-robin ring, keeps each slot's priority and owner key (its group), and once per logic step
// runs every live thread in ascending priority. Slot n is also work n of the work system; until that
// system registers its hooks (Stcm2WorkHooks) the host keeps the owner keys and live flags itself.

#include <cstdint>

#include "script/vm/Stcm2Vm.h"

struct ScriptHost;

struct Stcm2HostConfig {
  int32_t threadCount = 1600;
  int32_t priorityCount = 2000;
};

// The game time scale the scaled wait (command 7) reads: the current and previous scale and whether
// it changed in this step.
struct Stcm2TimeScale {
  float current = 1.0f;
  float previous = 1.0f;
  bool changed = false;
};

// What the work system does for the host's slots. Any null entry keeps the host's own behaviour.
struct Stcm2WorkHooks {
  int (*isAlive)(int32_t n) = nullptr;      // 1 thread bound, 2 work live otherwise, 0 free
  void (*bindThread)(int32_t n, int32_t ownerKey) = nullptr;  // a thread started in slot n
  void (*kill)(int32_t n) = nullptr;        // slot n's work ends (the host returns the slot)
  int32_t (*ownerKey)(int32_t n) = nullptr;
  bool (*isUnscaled)(int32_t n) = nullptr;  // the work ignores the time scale
  // The per-slot step of the scheduler pass; by default the thread runs and, when it ends, its
  // work is killed and the slot returned.
  void (*runStep)(ScriptHost* host, int32_t n, int32_t priority) = nullptr;
};

using Stcm2HostAlloc = void* (*)(size_t bytes);  // zero-filled block or null
using Stcm2HostFree = void (*)(void* block);

// Creation and teardown. Init does nothing (true) when a host exists; false when memory runs out.
void stcm2HostSetAllocator(Stcm2HostAlloc alloc, Stcm2HostFree free);
bool stcm2HostInit(const Stcm2HostConfig& config);
void stcm2HostTerm();
ScriptHost* stcm2HostGet();
Stcm2Vm* stcm2HostGetVm(ScriptHost* host);
void stcm2HostSetWorkHooks(const Stcm2WorkHooks& hooks);
// Kills every slot and refills the ring.
void stcm2HostReset(ScriptHost* host);

int32_t stcm2HostThreadCount(const ScriptHost* host);
int32_t stcm2HostPriorityCount(const ScriptHost* host);
Stcm2Thread* stcm2HostGetThread(ScriptHost* host, int32_t n);  // null out of range
// A thread runs in slot n; false out of range. Leaves a record never used untouched, where
// stcm2HostGetThread gets it ready for use.
bool stcm2HostIsBound(const ScriptHost* host, int32_t n);

// Slots. Alloc takes a free slot from the ring (-1 when none); Release returns one (a slot already
// in the ring is not added twice). Start takes a slot, starts the label, sets the priority and binds
// the slot's work to the owner key: the slot, or -1 (a slot taken for a failed start goes back).
int32_t stcm2HostAllocThread(ScriptHost* host);
void stcm2HostReleaseSlot(ScriptHost* host, int32_t n);
int32_t stcm2HostStartThread(ScriptHost* host, Stcm2Image* image, const char* label, int32_t ownerKey,
                             int32_t priority);
// Starts slot n (already taken) at an instruction offset of the image: false when it holds none.
bool stcm2HostStartAt(ScriptHost* host, int32_t n, Stcm2Image* image, uint32_t entry, int32_t ownerKey,
                      int32_t priority);
int stcm2HostKillThread(ScriptHost* host, int32_t n);  // 1 killed, 0 out of range or not live
int32_t stcm2HostKillGroup(ScriptHost* host, int32_t key);
int32_t stcm2HostKillFile(ScriptHost* host, const Stcm2Image* image);
int32_t stcm2HostCountThreads();                 // bound slots
int32_t stcm2HostCountGroupThreads(int32_t key); // live slots of the owner key
bool stcm2HostFindGroup(ScriptHost* host, int32_t key);  // true when no live slot has the key
bool stcm2HostIsLive(ScriptHost* host, int32_t n);
int32_t stcm2HostOwnerKey(ScriptHost* host, int32_t n);

// Priorities: clamped to 0..count-1 (result -1 when clamped, else 1).
int stcm2HostSetPriority(int32_t n, int32_t priority);
int32_t stcm2HostGetPriority(int32_t n);
uint32_t* stcm2HostGetThreadVar(ScriptHost* host, int32_t n, int32_t v);  // null for v outside 0..7

// For command handlers: the running slot, its owner key and priority; integer argument i with -1
// standing for the running slot / its owner key.
int32_t stcm2GetCurrentThread(Stcm2Vm* vm);
int32_t stcm2GetCurrentGroup(Stcm2Vm* vm);
int32_t stcm2GetCurrentPriority(Stcm2Vm* vm);
int32_t stcm2ArgThread(Stcm2Vm* vm, int i);
int32_t stcm2ArgGroup(Stcm2Vm* vm, int i);
void stcm2RegisterThreadCommands(Stcm2Vm* vm);

// Timing read by the waits: the catch-up flag (extra passes for dropped frames), the time scale (the
// work system points the host at its own record; null restores the host's scale of 1) and a slot's
// unscaled flag. All work without a host.
bool stcm2HostIsCatchingUp();
void stcm2HostSetCatchingUp(bool flag);
void stcm2HostSetTimeScaleSource(const Stcm2TimeScale* source);
const Stcm2TimeScale& stcm2HostGetTimeScale();
bool stcm2HostIsUnscaled(int32_t n);

// The scheduler pass: every live slot, bucketed by priority, lowest number first and within one
// priority the highest slot first. Rows 0..6 of the work system's queues are cleared first.
void stcm2HostSchedule(ScriptHost* host);
// The execution rows the work system fills during a pass and runs in the draw phases.
struct Stcm2RowEntry {
  int32_t slot;
  int32_t priority;
};
constexpr int32_t kStcm2RowCount = 7;
int32_t stcm2HostRowCount(const ScriptHost* host, int32_t row);
const Stcm2RowEntry* stcm2HostRowEntries(const ScriptHost* host, int32_t row);
bool stcm2HostRowAppend(ScriptHost* host, int32_t row, int32_t slot, int32_t priority);
