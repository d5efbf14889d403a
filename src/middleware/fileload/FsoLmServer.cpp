/*
 * Carries out file requests on one background thread, so that callers can file an open, seek,
 * transfer or close and go on. Each request is a state stored in an LmSlot: the public calls set
 * it under the header's lock and wake the thread, and fsoLmServerRunPass moves each pending slot
 * one step on through step(). Callers learn the outcome by polling the state or through
 * fsoLmServerWait. gServer points at the single server, built by fsoLmServerInit in memory the
 * caller supplies. A slot stays taken until its handle is closed, even after a failure.
 */
#include "middleware/fileload/FsoLmServer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/Log.h"
#include "platform/os/Event.h"
#include "runtime/util/SafeObject.h"
#include "sources/kernel/Kernel.h"
#include "sources/kernel/KernelFile.h"

namespace {

// Laid out in the caller's work block: the header, the slot pointers (a stack of free slots), the slots.
struct LmSlot {
  uint16_t generation;
  uint16_t spare;
  // Atomic because waitOpen polls it without the lock; the changes themselves are made with the
  // lock held.
  std::atomic<int32_t> state;
  int32_t error;  // always 0: failures carry no code
  int32_t flags;
  int32_t callerWord;
  uint32_t toMove;
  uint32_t moved;
  int32_t origin;
  int32_t handle;  // kernel file, -1 when none
  uint64_t size;
  uint64_t position;
  uint64_t seekOffset;
  // The caller's memory, advanced as bytes are moved, so it points at the next byte and not at the
  // start.
  uint8_t* buffer;
  char path[256];
};

struct LmHeader {
  int32_t slotCount;
  int32_t allocated;  // top of the free stack
  int32_t readers;
  uint32_t budget;
  int32_t threadId;
  int32_t priority;
  int32_t affinity;
  std::atomic<int32_t> run;
  LmSlot* slots;
  LmSlot** stack;
  const char* prefix;  // never set: paths are used unchanged
  mtSafeObject lock;
};

// The work size is reckoned from these upper limits; a slot's share covers the struct and its
// entry in the pointer stack. Raising either raises the memory callers must supply.
constexpr uint32_t kHeaderBytes = 88;
constexpr uint32_t kSlotBytes = 340;
static_assert(sizeof(LmHeader) <= kHeaderBytes);
static_assert(sizeof(LmSlot) + sizeof(LmSlot*) <= kSlotBytes);

LmHeader* gServer = nullptr;
// Set when a request is filed and when the server is told to stop. Between passes over pending
// requests the thread waits 10 ms (less when a request comes in); with none pending it sleeps until
// one is filed, looking again now and then all the same.
// Never destroyed: a thread still waiting on it when the process ends must find it in one piece.
platform::os::Event& gWake = *new platform::os::Event(platform::os::EventReset::Auto);
constexpr uint32_t kPassPauseMicros = 10000;
constexpr uint32_t kIdleWaitMicros = 250000;

class Locked {
 public:
  explicit Locked(LmHeader* s) : s_(s) { s_->lock.Lock(); }
  ~Locked() { s_->lock.Unlock(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;

 private:
  LmHeader* s_;
};

// Called with the lock held. The low 16 bits hold index + 1 and the high 16 the generation:
// 0x00030002 means slot 1 and matches only while its generation is 3. Handle 0 is refused through
// its empty low half, which lets 0 stand for "no handle".
LmSlot* slotOf(uint32_t handle) {
  if (gServer == nullptr) return nullptr;
  const uint32_t index = (handle & 0xFFFF) - 1;
  if ((handle & 0xFFFF) == 0 || index >= static_cast<uint32_t>(gServer->slotCount)) return nullptr;
  LmSlot* slot = &gServer->slots[index];
  return slot->generation == (handle >> 16) ? slot : nullptr;
}

uint32_t handleOf(const LmSlot* slot) {
  return static_cast<uint32_t>(slot - gServer->slots + 1) + (uint32_t{slot->generation} << 16);
}

// The first `allocated` entries of the stack are the slots in use and the rest are free, so taking
// one only moves the boundary. The caller must set the state before it lets the lock go.
LmSlot* allocate() {
  if (gServer->allocated >= gServer->slotCount) return nullptr;
  LmSlot* slot = gServer->stack[gServer->allocated++];
  ++slot->generation;
  slot->spare = 0;
  slot->error = 0;
  slot->handle = -1;
  slot->size = slot->position = slot->seekOffset = 0;
  slot->toMove = slot->moved = 0;
  slot->buffer = nullptr;
  slot->origin = 0;
  return slot;
}

// Swaps the slot with the last one in use and moves the boundary back. With A, B, C in use,
// releasing A leaves C, B in use and puts A where the next allocate() takes it.
void release(LmSlot* slot) {
  for (int32_t i = 0; i < gServer->allocated; ++i) {
    if (gServer->stack[i] != slot) continue;
    std::swap(gServer->stack[i], gServer->stack[gServer->allocated - 1]);
    --gServer->allocated;
    break;
  }
  // From here slotOf no longer matches the old handle, which is how a wait on a close comes to its
  // end.
  ++slot->generation;
  slot->state.store(kLmStateFree);
}

// Waits (without the lock) while the slot is still opening.
void waitOpen(LmSlot* slot) {
  while (slot->state.load() == kLmStateOpen) kernelDelayThread(1000);
}

// The slot behind a handle once its open has finished, or null; callers re-check the handle under the
// lock because the slot may have been closed while they waited.
LmSlot* openedSlot(uint32_t handle) {
  if (gServer == nullptr) return nullptr;
  LmSlot* slot = nullptr;
  {
    Locked lock(gServer);
    slot = slotOf(handle);
  }
  // The lock must be free here, since the server thread needs it to carry out the open being
  // waited for.
  if (slot != nullptr) waitOpen(slot);
  return slot;
}

int32_t kernelOpenFlags(int32_t flags) {
  const int32_t access = flags & 3;
  int32_t out = access == kLmOpenRead    ? kKernelOpenRead
                : access == kLmOpenWrite ? kKernelOpenWrite
                                         : kKernelOpenRead | kKernelOpenWrite;
  // The append bit counts only together with the create bit: 10 (create + write) empties the file,
  // 14 appends to it, and 6 opens for plain writing.
  if (flags & kLmOpenCreate) {
    out |= kKernelOpenCreate | ((flags & kLmOpenAppend) ? kKernelOpenAppend : kKernelOpenTruncate);
  }
  return out;
}

void step(LmSlot* slot) {
  switch (slot->state.load()) {
    case kLmStateOpen: {
      slot->handle = kernelOpenFile(slot->path, kernelOpenFlags(slot->flags), 0600);
      // The negative handle makes later transfers and seeks be refused; the slot still has to be
      // closed.
      if (slot->handle < 0) {
        slot->state.store(kLmStateFailed);
        break;
      }
      KernelFileStat stat{};
      if (kernelGetFileSize(slot->handle, &stat) == 0) slot->size = static_cast<uint64_t>(stat.size);
      slot->state.store(kLmStateDone);
      break;
    }
    case kLmStateSeek: {
      const int64_t position =
          kernelSeekFile(slot->handle, static_cast<int64_t>(slot->seekOffset), slot->origin);
      if (position < 0) {
        slot->state.store(kLmStateFailed);
        break;
      }
      slot->position = static_cast<uint64_t>(position);
      slot->state.store(slot->moved < slot->toMove ? kLmStateRead : kLmStateDone);
      break;
    }
    case kLmStateRead:
    case kLmStateWrite: {
      const bool reading = slot->state.load() == kLmStateRead;
      // One step moves at most the budget: 2,621,440 bytes with the full budget take three passes,
      // of 1,048,576, 1,048,576 and 524,288 bytes.
      const uint32_t count = std::min(slot->toMove - slot->moved, gServer->budget);
      const int32_t n = reading ? kernelReadFile(slot->handle, slot->buffer, count)
                                : kernelWriteFile(slot->handle, slot->buffer, count);
      // A short count is a failure too, so a read that reaches past the end of the file fails
      // instead of reporting fewer bytes.
      if (n < 0 || static_cast<uint32_t>(n) != count) {
        QV_LOG_WARN("fsoLmServer: %s of \"%s\" moved %d of %u bytes", reading ? "read" : "write", slot->path,
                    n, count);
        slot->state.store(kLmStateFailed);
        break;
      }
      slot->position += count;
      slot->moved += count;
      slot->buffer += count;
      if (slot->moved >= slot->toMove) slot->state.store(kLmStateDone);
      break;
    }
    case kLmStateClose:
      // An open that was replaced by a close before it was carried out has handle -1 and nothing
      // to close.
      if (slot->handle >= 0) kernelCloseFile(slot->handle);
      slot->handle = -1;
      release(slot);
      break;
    default:
      break;
  }
}

bool pending(LmHeader* server) {
  Locked lock(server);
  for (int32_t i = 0; i < server->allocated; ++i) {
    const int32_t state = server->stack[i]->state.load();
    if (state != kLmStateFree && state != kLmStateDone && state != kLmStateFailed) return true;
  }
  return false;
}

// Wakes the server thread for a request just filed, or to stop.
void wake() { gWake.set(); }

int32_t serverThread(uint32_t argSize, void* argBlock) {
  (void)argSize;
  LmHeader* server = *static_cast<LmHeader**>(argBlock);
  while (server->run.load()) {
    fsoLmServerRunPass();
    gWake.wait(pending(server) ? kPassPauseMicros : kIdleWaitMicros);
  }
  server->run.store(0);
  return 0;
}

bool startThread() {
  // Set before the thread exists, because the thread leaves its loop at once when it finds run at
  // 0.
  gServer->run.store(1);
  gServer->threadId = kernelCreateThread("fsoLmServer", serverThread, gServer->priority, 0x4000, 0,
                                         gServer->affinity, nullptr);
  LmHeader* self = gServer;
  if (gServer->threadId < 0 || kernelStartThread(gServer->threadId, sizeof self, &self) != 0) {
    QV_LOG_ERROR("fsoLmServer: the server thread cannot start");
    // With run back at 0, fsoLmServerWait gives up instead of polling for a thread that never
    // came.
    gServer->run.store(0);
    if (gServer->threadId >= 0) kernelDeleteThread(gServer->threadId);
    gServer->threadId = -1;
    return false;
  }
  return true;
}

int32_t waitResult(uint32_t handle, int32_t* stateOut) {
  const int32_t state = fsoLmServerWait(handle);
  if (stateOut != nullptr) *stateOut = state;
  return state;
}

}  // namespace

uint32_t fsoLmServerGetWorkSize(const int32_t* slotCount) {
  const int32_t n = slotCount == nullptr || *slotCount <= 0 ? kLmServerDefaultSlots : *slotCount;
  return static_cast<uint32_t>(n) * kSlotBytes + kHeaderBytes;
}

// `work` must be aligned for LmHeader and stay in place until fsoLmServerTerm hands it back. The
// slot count stops at 65,534 so that index + 1 fits the low half of a handle.
bool fsoLmServerInit(void* work, uint32_t workSize, const int32_t* slotCount, int32_t priority,
                     int32_t affinity) {
  if (gServer != nullptr || work == nullptr || workSize < fsoLmServerGetWorkSize(slotCount) ||
      (slotCount != nullptr && *slotCount > 0xFFFE))
    return false;
  const int32_t n = slotCount == nullptr || *slotCount <= 0 ? kLmServerDefaultSlots : *slotCount;
  std::memset(work, 0, workSize);
  auto* bytes = static_cast<uint8_t*>(work);
  auto* server = new (bytes) LmHeader();
  server->slotCount = n;
  server->stack = reinterpret_cast<LmSlot**>(bytes + kHeaderBytes);
  server->slots = reinterpret_cast<LmSlot*>(bytes + kHeaderBytes + sizeof(LmSlot*) * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    LmSlot* slot = new (&server->slots[i]) LmSlot();
    slot->handle = -1;
    server->stack[i] = slot;
  }
  server->budget = kLmServerPassBudget;
  server->priority = priority;
  server->affinity = affinity;
  if (!server->lock.Init()) return false;
  // Published before the thread starts, as startThread and the passes reach the server through
  // gServer.
  gServer = server;
  if (!startThread()) {
    gServer->lock.Term();
    gServer = nullptr;
    return false;
  }
  return true;
}

// Clears run before waking the thread, so that the woken thread finds it cleared. Unfinished
// requests keep their slots and states and go on after fsoLmServerRestart. A second stop skips the
// join and still returns true.
bool fsoLmServerStop() {
  if (gServer == nullptr) return false;
  gServer->run.store(0);
  wake();
  if (gServer->threadId >= 0) kernelJoinThread(gServer->threadId, nullptr);
  gServer->threadId = -1;
  return true;
}

bool fsoLmServerRestart() {
  if (gServer == nullptr) return false;
  fsoLmServerStop();
  return startThread();
}

// The thread is joined first, so it cannot step a slot while the files are being closed. Requests
// still pending are dropped, and callers must have left the other calls by then.
void* fsoLmServerTerm() {
  if (gServer == nullptr) return nullptr;
  fsoLmServerStop();
  LmHeader* server = gServer;
  for (int32_t i = 0; i < server->slotCount; ++i)
    if (server->slots[i].handle >= 0) kernelCloseFile(server->slots[i].handle);
  server->lock.Term();
  gServer = nullptr;
  for (int32_t i = 0; i < server->slotCount; ++i) server->slots[i].~LmSlot();
  server->~LmHeader();
  return server;
}

void fsoLmServerRunPass() {
  if (gServer == nullptr) return;
  {
    Locked lock(gServer);
    int32_t readers = 0;
    for (int32_t i = 0; i < gServer->allocated; ++i)
      if (gServer->stack[i]->state.load() == kLmStateRead) ++readers;
    gServer->readers = readers;
    // Three readers get 349,525 bytes each, and writes in the same pass keep to the same limit.
    // With at most 65,534 slots the share never falls below 16 bytes, so it cannot reach 0 and
    // stall a read.
    gServer->budget =
        readers < 2 ? kLmServerPassBudget : kLmServerPassBudget / static_cast<uint32_t>(readers);
  }
  // Goes through the slots array and not the stack, because a close reorders the stack during the
  // walk. The lock is taken afresh for each slot so that callers can get in between steps.
  for (int32_t i = 0; i < gServer->slotCount; ++i) {
    Locked lock(gServer);
    LmSlot* slot = &gServer->slots[i];
    const int32_t state = slot->state.load();
    if (state == kLmStateFree || state == kLmStateDone || state == kLmStateFailed) continue;
    step(slot);
  }
}

// A refusal returns 0 and leaves stateOut untouched. A failed open still returns its handle, since
// the failure shows only in the state, and that handle must be closed to free the slot.
uint32_t fsoLmServerOpen(const char* path, int32_t flags, int32_t callerWord, int32_t* stateOut) {
  if (gServer == nullptr || path == nullptr) return 0;
  uint32_t handle = 0;
  LmSlot* slot = nullptr;
  {
    Locked lock(gServer);
    // 255 characters and the NUL just fit; a longer path is refused because a cut one could name
    // another file.
    if (std::strlen(path) >= sizeof slot->path) {
      QV_LOG_WARN("fsoLmServer: path too long: %.64s...", path);
      return 0;
    }
    slot = allocate();
    if (slot == nullptr) return 0;
    std::snprintf(slot->path, sizeof slot->path, "%s", path);
    slot->flags = flags;
    slot->callerWord = callerWord;
    slot->state.store(kLmStateOpen);
    handle = handleOf(slot);
  }
  wake();
  if (stateOut != nullptr) waitResult(handle, stateOut);
  return handle;
}

uint32_t fsoLmServerOpenRead(const char* path, int32_t callerWord, int32_t* stateOut) {
  return fsoLmServerOpen(path, kLmOpenRead, callerWord, stateOut);
}

namespace {

// Returns `size` once the request is accepted, even if the transfer fails later, so success has to
// be read from the state. The server uses the buffer after this call has returned: it must stay
// valid until the request is done, failed or closed.
uint32_t transfer(uint32_t handle, void* buffer, uint32_t size, int32_t* stateOut, bool reading) {
  LmSlot* slot = openedSlot(handle);
  if (slot == nullptr) return 0;
  {
    Locked lock(gServer);
    if (slotOf(handle) != slot) return 0;
    const int32_t state = slot->state.load();
    const int32_t other = reading ? kLmStateWrite : kLmStateRead;
    if (state == kLmStateFree || state == kLmStateFailed || state == kLmStateClose || state == other ||
        slot->handle < 0)
      return 0;
    slot->buffer = static_cast<uint8_t*>(buffer);
    slot->toMove = size;
    slot->moved = 0;
    // A pending seek carries on with the transfer once it is done.
    if (state != kLmStateSeek) slot->state.store(reading ? kLmStateRead : kLmStateWrite);
  }
  wake();
  if (stateOut != nullptr) waitResult(handle, stateOut);
  return size;
}

}  // namespace

uint32_t fsoLmServerRead(uint32_t handle, void* buffer, uint32_t size, int32_t* stateOut) {
  return transfer(handle, buffer, size, stateOut, true);
}

uint32_t fsoLmServerWrite(uint32_t handle, const void* buffer, uint32_t size, int32_t* stateOut) {
  return transfer(handle, const_cast<void*>(buffer), size, stateOut, false);
}

bool fsoLmServerSeek(uint32_t handle, uint64_t offset, int32_t origin, int32_t* stateOut) {
  LmSlot* slot = openedSlot(handle);
  if (slot == nullptr) return false;
  {
    Locked lock(gServer);
    const int32_t state = slot->state.load();
    if (slotOf(handle) != slot || state == kLmStateClose || state == kLmStateFree || slot->handle < 0)
      return false;
    slot->seekOffset = offset;
    slot->origin = origin;
    slot->state.store(kLmStateSeek);
  }
  wake();
  if (stateOut != nullptr) waitResult(handle, stateOut);
  return true;
}

bool fsoLmServerClose(uint32_t handle, int32_t* stateOut) {
  if (gServer == nullptr) return false;
  {
    Locked lock(gServer);
    LmSlot* slot = slotOf(handle);
    if (slot == nullptr || slot->state.load() == kLmStateFree) return false;
    // Replaces whatever was pending: an open not yet begun never reaches the kernel, and a
    // transfer stops where it is. Callers who need all bytes moved must wait before closing.
    slot->state.store(kLmStateClose);
  }
  wake();
  if (stateOut != nullptr) *stateOut = fsoLmServerWait(handle);
  return true;
}

uint64_t fsoLmServerGetFileSizeByPath(const char* path) {
  KernelFileStat stat{};
  return kernelGetFileStat(path, &stat) == 0 ? static_cast<uint64_t>(stat.size) : 0;
}

// Waits for a pending open. The size is the one read at opening; later writes do not change it.
uint64_t fsoLmServerGetSize(uint32_t handle) {
  LmSlot* slot = openedSlot(handle);
  if (slot == nullptr) return 0;
  Locked lock(gServer);
  return slotOf(handle) == slot ? slot->size : 0;
}

// -1 is also kLmStateFailed, so a failed request and a stale handle look alike here;
// fsoLmServerWait gives 0 for the stale one.
int32_t fsoLmServerGetState(uint32_t handle) {
  if (gServer == nullptr) return -1;
  Locked lock(gServer);
  const LmSlot* slot = slotOf(handle);
  return slot != nullptr ? slot->state.load() : -1;
}

int32_t fsoLmServerGetError(uint32_t handle) {
  if (gServer == nullptr) return 0;
  Locked lock(gServer);
  const LmSlot* slot = slotOf(handle);
  return slot != nullptr && slot->state.load() == kLmStateFailed ? slot->error : 0;
}

uint64_t fsoLmServerGetPosition(uint32_t handle) {
  if (gServer == nullptr) return 0;
  Locked lock(gServer);
  const LmSlot* slot = slotOf(handle);
  return slot != nullptr ? slot->position : 0;
}

// Looks the handle up anew in each round, since the slot can be closed and reused between polls,
// and lets the lock go before sleeping so that the server can work.
int32_t fsoLmServerWait(uint32_t handle) {
  for (;;) {
    if (gServer == nullptr) return 0;
    int32_t state;
    {
      Locked lock(gServer);
      const LmSlot* slot = slotOf(handle);
      if (slot == nullptr) return kLmStateFree;
      state = slot->state.load();
    }
    if (state == kLmStateFree || state == kLmStateDone || state == kLmStateFailed) return state;
    if (gServer->run.load() == 0) {
      // Nobody will carry the request out any more.
      QV_LOG_WARN("fsoLmServer: waiting on a request while the server is stopped");
      return kLmStateFailed;
    }
    kernelDelayThread(1000);
  }
}

bool fsoLmServerFileExists(const char* path) {
  KernelFileStat stat{};
  return path != nullptr && kernelGetFileStat(path, &stat) == 0;
}

bool fsoLmServerExistsRetry(const char* path) {
  if (fsoLmServerFileExists(path)) return true;
  kernelDelayThread(1000);
  return fsoLmServerFileExists(path);
}

bool fsoLmServerHasMount(const char* path) { return path != nullptr && std::strchr(path, ':') != nullptr; }

bool fsoLmServerMakeDirectories(const char* path) {
  if (path == nullptr) return false;
  const std::string p = path;
  // Starts at 1 so that a leading slash gives no empty prefix. For "data:/a/b.txt" the prefixes
  // are "data:", skipped as a mount, and "data:/a", which is created if missing; "b.txt" is never
  // made a folder.
  for (size_t i = 1; i < p.size(); ++i) {
    if (p[i] != '/' && p[i] != '\\') continue;
    const std::string prefix = p.substr(0, i);
    if (prefix.back() == ':') continue;
    KernelFileStat stat{};
    const int32_t status = kernelGetFileStat(prefix.c_str(), &stat);
    if (status == 0) continue;
    // Only "not found" leads to a new folder. Another error ends the walk, and folders made so far
    // stay.
    if (status != kKernelErrNotFound) return false;
    // Owner-only, but enterable: folders need the search bit.
    if (kernelMakeDirectory(prefix.c_str(), 0700) != 0) return false;
  }
  return true;
}
