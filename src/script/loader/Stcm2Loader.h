#pragma once
// The script loader pool: turns a script path into running script threads. A caller asks for a file
// (an STCM2 script, or a CL3 container that holds one with its resources); the pool takes one of its
// slots, has the file manager read the file, sets the data up when it arrives on the main thread (a
// script is copied into a named block "STCM2SCRIPT_GROUP<id>" of the resource registry; a container
// is unpacked by the CL3 upload, whose script handler keeps its own copy of each script), and then
// lets the caller start threads at exported labels. Every slot has a group id that is the owner key of
// every thread and work it starts, so the slot can tell when its scripts have finished, stop them and
// release everything. The per-frame collection step (task "ScriptLoader") moves settled loads to the
// ready list and finishes released slots.
//
// The load buffer is owned by the read while it is in flight: a slot released during its load drops
// the buffer, and the read's completion, which comes exactly once, frees it.

#include <cstddef>
#include <cstdint>

class Stcm2Image;
struct Stcm2LoaderSlot;

// Slot flags.
constexpr uint32_t kStcm2SlotCl3 = 0x01;
constexpr uint32_t kStcm2SlotKill = 0x04;
constexpr uint32_t kStcm2SlotSetUp = 0x08;
constexpr uint32_t kStcm2SlotReady = 0x10;
constexpr uint32_t kStcm2SlotKeep = 0x20;
constexpr uint32_t kStcm2SlotAtOnce = 0x40;
constexpr uint32_t kStcm2SlotCallerMemory = 0x100;
constexpr uint32_t kStcm2SlotFailed = 0x40000000u;

// Load flags.
constexpr uint32_t kStcm2LoadKeep = 0x1;
constexpr uint32_t kStcm2LoadAtOnce = 0x2;  // 0x4 means the same

constexpr int32_t kStcm2LoaderDefaultSlots = 512;
constexpr int32_t kStcm2ScriptBlockKind = 26;

// What the pool needs of the file manager and the heap; the default goes to the file load manager and
// the resource heap. A read calls `done` exactly once, on the main thread, with the data (the buffer
// it was given) or null when it failed or was cancelled, and the three user words it was given.
using Stcm2LoadDoneFn = void (*)(void* data, uint64_t size, const intptr_t user[3]);
struct Stcm2LoaderFiles {
  uint64_t (*fileSize)(int32_t volume, const char* path);
  void* (*load)(int32_t volume, const char* path, void* buffer, uint64_t capacity, int32_t priority,
                Stcm2LoadDoneFn done, const intptr_t user[3]);
  void (*cancel)(void* request);
  void* (*allocBuffer)(uint64_t size, const char* name);
  void (*freeBuffer)(void* buffer);
};
// Null restores the default. The record must outlive its use.
void stcm2LoaderSetFiles(const Stcm2LoaderFiles* files);

// What the pool needs of the CL3 upload: unpack a container with the group key (storing the first
// script member's image and the upload handle), and release a handle. Without it, containers fail.
struct Stcm2LoaderCl3 {
  bool (*unpack)(const void* data, size_t size, uint32_t groupKey, Stcm2Image** firstScript, void** handle);
  void (*release)(void* handle);
  bool (*hasData)(void* handle, int32_t kind);
};
void stcm2LoaderSetCl3(const Stcm2LoaderCl3* cl3);

using Stcm2LoaderCallback = void (*)(Stcm2LoaderSlot* slot);

// Pool.
bool stcm2LoaderInit(int32_t count, int32_t threadPriority, uint32_t threadAffinity, int32_t unloadCallbackCount);
void stcm2LoaderTerm();
bool stcm2LoaderExists();
void stcm2LoaderSetStartCallback(Stcm2LoaderCallback fn);
void stcm2LoaderSetUnloadCallback(int32_t i, Stcm2LoaderCallback fn);
void stcm2LoaderCollect();
int32_t stcm2LoaderGetActiveCount();
int32_t stcm2LoaderGetLoadingCount();
int32_t stcm2LoaderGetFreeCount();
int32_t stcm2LoaderGetReleaseCount();
Stcm2LoaderSlot* stcm2LoaderGetActiveAt(int32_t n);
Stcm2LoaderSlot* stcm2LoaderGetLoadingAt(int32_t n);

// Loading.
Stcm2LoaderSlot* stcm2LoaderLoad(int32_t volume, const char* path, int32_t priority, uint32_t flags);
Stcm2LoaderSlot* stcm2LoaderLoadFromMemory(void* data, uint32_t sizeLow, uint32_t sizeHigh, uint32_t flags);
Stcm2LoaderSlot* stcm2LoaderLoadFromMemory(void* data, uint32_t sizeLow, uint32_t sizeHigh);

// Queries (a null slot is accepted everywhere).
bool stcm2LoaderIsSettled(Stcm2LoaderSlot* slot);
int32_t stcm2LoaderGetState(Stcm2LoaderSlot* slot);  // 2 null/failed, 0 loading, 1 ready idle, 3 running
bool stcm2LoaderIsScriptDone(Stcm2LoaderSlot* slot);
bool stcm2LoaderIsFinished(Stcm2LoaderSlot* slot);
int32_t stcm2LoaderGetGroup(const Stcm2LoaderSlot* slot);
uint32_t stcm2LoaderGetFlags(const Stcm2LoaderSlot* slot);
int32_t stcm2LoaderGetRunState(const Stcm2LoaderSlot* slot);
Stcm2Image* stcm2LoaderGetImage(Stcm2LoaderSlot* slot);
void* stcm2LoaderFindGlobal(Stcm2LoaderSlot* slot, const char* name);
bool stcm2LoaderSetGlobalInt(Stcm2LoaderSlot* slot, const char* name, int32_t value);
bool stcm2LoaderSetGlobalFloat(Stcm2LoaderSlot* slot, const char* name, float value);
uint32_t* stcm2LoaderGetThreadVar(Stcm2LoaderSlot* slot, int32_t thread, int32_t v);
bool stcm2LoaderSetThreadVarInt(Stcm2LoaderSlot* slot, int32_t thread, int32_t v, int32_t value);
bool stcm2LoaderSetThreadVarFloat(Stcm2LoaderSlot* slot, int32_t thread, int32_t v, float value);
bool stcm2LoaderHasCl3Data(Stcm2LoaderSlot* slot, int32_t kind);
int32_t stcm2LoaderGetKeep(Stcm2LoaderSlot* slot);   // 2 for null or failed, else the keep bit
bool stcm2LoaderIsSetUp(Stcm2LoaderSlot* slot);      // true for null or failed
bool stcm2LoaderIsFailed(Stcm2LoaderSlot* slot);     // true for null
void stcm2LoaderMarkFailed(Stcm2LoaderSlot* slot);
int32_t stcm2LoaderGetMode(Stcm2LoaderSlot* slot);   // 1: set up at once

// Running.
int32_t stcm2LoaderStartThread(Stcm2LoaderSlot* slot, const char* label, int32_t priority);
void stcm2LoaderSetRunFlags(Stcm2LoaderSlot* slot, bool hide, bool freeze);
void stcm2LoaderStop(Stcm2LoaderSlot* slot, bool stopSounds);
void stcm2LoaderStopSounds(Stcm2LoaderSlot* slot);
void stcm2LoaderPauseSounds(Stcm2LoaderSlot* slot, bool pause, uint32_t kinds);
void stcm2LoaderRelease(Stcm2LoaderSlot* slot);
void stcm2LoaderSetSlotUnloadCallback(Stcm2LoaderSlot* slot, Stcm2LoaderCallback fn);
