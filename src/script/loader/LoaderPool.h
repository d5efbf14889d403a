#pragma once
// The slot pool under the script loader and the CWD loader. Slots move between four lists (free,
// loading, ready, to release); a loader's own slot type extends LoaderSlot with what it sets up from
// the data. A read in flight owns its buffer and carries a ticket, so a completion that arrives after
// the slot was released or reused frees the buffer and leaves the slot alone.

#include <cstdint>

#include "base/SlotList.h"
#include "script/loader/Stcm2Loader.h"

struct LoaderSlot {
  LoaderSlot* prev = nullptr;
  LoaderSlot* next = nullptr;
  qv::SlotList<LoaderSlot>* list = nullptr;
  uint32_t flags = 0;
  int32_t runState = 0;
  int32_t stopPhase = 0;
  int32_t group = -1;
  uint64_t size = 0;
  void* buffer = nullptr;   // the load buffer, or the caller's memory
  void* request = nullptr;  // the read in flight
  uint64_t ticket = 0;      // of the read in flight; a completion with another ticket is stale
  bool awaiting = false;
  uint8_t hide = 0;
  uint8_t freeze = 0;
  int32_t index = 0;
};

// What differs between the loaders: their log name, group ids and flag bits.
struct LoaderPoolTraits {
  const char* who;  // "stcm2 loader", "cwd loader"
  const char* bufferPrefix;
  int32_t groupBase;  // group id = base + slot index, one id per slot for its lifetime
  uint32_t failedFlag;
  uint32_t readyFlag;
  uint32_t callerMemoryFlag;
};

struct LoaderPool {
  qv::SlotList<LoaderSlot> freeList, readyList, loadingList, releaseList;
  LoaderSlot** slots = nullptr;  // by index
  int32_t count = 0;
  const LoaderPoolTraits* traits = nullptr;
  const Stcm2LoaderFiles* const* files = nullptr;  // the loader's current file operations
};

// The file load manager and the resource heap.
const Stcm2LoaderFiles* loaderDefaultFiles();

// Takes the slots (already constructed by the loader) into the free list. False without memory.
bool loaderPoolInit(LoaderPool* pool, LoaderSlot** slots, int32_t count, const LoaderPoolTraits* traits,
                    const Stcm2LoaderFiles* const* files);
// Releases every slot and finishes them; the slots themselves stay the loader's to delete.
void loaderPoolDrain(LoaderPool* pool, void (*finish)(LoaderSlot*));
void loaderPoolFree(LoaderPool* pool);

bool loaderIsReady(const LoaderPool* pool, const LoaderSlot* s);
// A buffer that a read is still filling is the read's until its completion.
void loaderFreeBuffer(const LoaderPool* pool, LoaderSlot* s);
void loaderClearCore(LoaderSlot* s);

// Starts a read of the file into a new slot, which is then in the loading list. Null (logged) when the
// file is missing or too large, no slot is free, or the read cannot be queued.
LoaderSlot* loaderStartRead(LoaderPool* pool, int32_t volume, const char* path, int32_t priority, uint32_t flags,
                            Stcm2LoadDoneFn done);
// A slot over the caller's memory, in the loading list; null (logged) when no slot is free.
LoaderSlot* loaderTakeMemorySlot(LoaderPool* pool, void* data, uint32_t sizeLow, uint32_t sizeHigh, uint32_t flags);
// The slot a read completion belongs to, with its buffer handed back; null when the completion is stale
// (its buffer is freed) or the read failed (the slot is marked failed).
LoaderSlot* loaderClaimRead(LoaderPool* pool, void* data, const intptr_t user[3]);

// Moves settled loads to the ready list and finishes released slots.
void loaderCollect(LoaderPool* pool, void (*finish)(LoaderSlot*));
void loaderRelease(LoaderPool* pool, LoaderSlot* s);
// Stops the slot's threads (killing them when killFlag is set, else waiting for them), then unloads it.
// True when done.
bool loaderStopMachine(LoaderSlot* s, uint32_t killFlag, void (*unload)(LoaderSlot*));
