#include "script/host/ScriptHost.h"

#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "runtime/memory/ZeroFill.h"

struct ScriptHost {
  Stcm2Vm vm;
  Stcm2Thread* threads;
  int32_t* priorities;
  int32_t readPos;
  int32_t writePos;
  int32_t* ring;     // free slot indices; -1 marks a taken entry; entry 0 is always -1
  uint8_t* inRing;   // per slot: its index sits in the ring
  int32_t threadCount;
  int32_t priorityCount;
  int32_t* heads;    // per priority: first slot of the bucket, -1 empty
  int32_t* links;    // per slot: next slot in the same bucket
  Stcm2RowEntry* rows[kStcm2RowCount];  // rows 1..6 (row 0 is updated at once, never queued)
  int32_t rowCounts[kStcm2RowCount];
  // The host's own work layer, used while the work system has not registered its hooks.
  int32_t* ownerKeys;
  uint8_t* workLive;
  // Per slot: its thread record has been reset once. Most of the records are never used, and a
  // record left as allocated (zeros) stays out of the resident set.
  uint8_t* built;
  // Per slot: its record may hold a bound thread, set whenever the record is handed out to be changed.
  // The schedule pass asks every slot each frame whether it is bound; a clear mark answers without
  // reading the record, which most slots have not used for a long time.
  uint8_t* held;
  // The free that matches the allocator the host was made with: the allocator may be set or cleared
  // while the host lives, and a block handed to another heap's free is not freed (or corrupts it).
  Stcm2HostFree release;
};

namespace {

ScriptHost* gHost = nullptr;
Stcm2HostAlloc gAlloc = nullptr;
Stcm2HostFree gFree = nullptr;
Stcm2WorkHooks gHooks;
bool gCatchingUp = false;
const Stcm2TimeScale kUnitScale{};
const Stcm2TimeScale* gTimeScale = nullptr;

void* hostAlloc(size_t bytes) {
  if (gAlloc != nullptr) return gAlloc(bytes);
  return std::calloc(1, bytes);
}

template <typename T>
T* allocArray(size_t count, bool& ok) {
  T* p = static_cast<T*>(hostAlloc(sizeof(T) * count));
  if (p == nullptr) ok = false;
  return p;
}

void freeArrays(ScriptHost* h) {
  const Stcm2HostFree release = h->release;
  auto freeBlock = [release](void* block) {
    if (block == nullptr) return;
    if (release != nullptr)
      release(block);
    else
      std::free(block);
  };
  freeBlock(h->threads);
  freeBlock(h->priorities);
  freeBlock(h->ring);
  freeBlock(h->inRing);
  freeBlock(h->heads);
  freeBlock(h->links);
  for (Stcm2RowEntry* row : h->rows) freeBlock(row);
  freeBlock(h->ownerKeys);
  freeBlock(h->workLive);
  freeBlock(h->built);
  freeBlock(h->held);
  freeBlock(h);
}

bool inRange(const ScriptHost* h, int32_t n) { return h != nullptr && n >= 0 && n < h->threadCount; }

Stcm2Thread* threadAt(ScriptHost* h, int32_t n) {
  Stcm2Thread* t = &h->threads[n];
  if (!h->built[n]) {
    stcm2ThreadReset(t);
    h->built[n] = 1;
  }
  h->held[n] = 1;
  return t;
}

// A record not held is unbound (one never built is zeros); it is not read, which would make its page
// resident.
bool isBound(const ScriptHost* h, int32_t n) { return h->held[n] && h->threads[n].image != nullptr; }

int aliveState(const ScriptHost* h, int32_t n) {
  if (gHooks.isAlive != nullptr) return gHooks.isAlive(n);
  if (isBound(h, n)) return 1;
  return h->workLive[n] != 0 ? 2 : 0;
}

void killWork(ScriptHost* h, int32_t n) {
  if (gHooks.kill != nullptr) {
    gHooks.kill(n);
    return;
  }
  h->workLive[n] = 0;
  h->ownerKeys[n] = -1;
}

void bindWork(ScriptHost* h, int32_t n, int32_t key) {
  if (gHooks.bindThread != nullptr) {
    gHooks.bindThread(n, key);
    return;
  }
  h->workLive[n] = 1;
  h->ownerKeys[n] = key;
}

int32_t clampPriority(const ScriptHost* h, int32_t p, int* result) {
  *result = 1;
  if (p >= h->priorityCount) {
    *result = -1;
    return h->priorityCount - 1;
  }
  if (p < 0) {
    *result = -1;
    return 0;
  }
  return p;
}

void defaultRunStep(ScriptHost* h, int32_t n, int32_t) {
  if (!isBound(h, n)) return;
  if (stcm2Run(&h->vm, threadAt(h, n), n) == 0) {
    killWork(h, n);
    stcm2HostReleaseSlot(h, n);
  }
}

void setupHost(ScriptHost* h) {
  stcm2VmInit(&h->vm);
  stcm2RegisterThreadCommands(&h->vm);
  for (int32_t n = 0; n < h->threadCount; ++n) h->ownerKeys[n] = -1;
  stcm2HostReset(h);
}

}  // namespace

void stcm2HostSetAllocator(Stcm2HostAlloc alloc, Stcm2HostFree free) {
  gAlloc = alloc;
  gFree = free;
}

bool stcm2HostInit(const Stcm2HostConfig& config) {
  if (gHost != nullptr) return true;
  if (config.threadCount < 2 || config.priorityCount < 1) {
    QV_LOG_ERROR("stcm2: host needs at least 2 threads and 1 priority (%d, %d)", config.threadCount,
                 config.priorityCount);
    return false;
  }
  auto* h = static_cast<ScriptHost*>(hostAlloc(sizeof(ScriptHost)));
  if (h == nullptr) {
    QV_LOG_ERROR("stcm2: no memory for the script host");
    return false;
  }
  std::memset(static_cast<void*>(h), 0, sizeof *h);
  h->release = gFree;
  const auto n = static_cast<size_t>(config.threadCount);
  bool ok = true;
  h->threadCount = config.threadCount;
  h->priorityCount = config.priorityCount;
  h->threads = allocArray<Stcm2Thread>(n, ok);
  h->priorities = allocArray<int32_t>(n, ok);
  h->ring = allocArray<int32_t>(n, ok);
  h->inRing = allocArray<uint8_t>(n, ok);
  h->heads = allocArray<int32_t>(static_cast<size_t>(config.priorityCount), ok);
  h->links = allocArray<int32_t>(n, ok);
  for (int32_t row = 1; row < kStcm2RowCount; ++row) h->rows[row] = allocArray<Stcm2RowEntry>(n, ok);
  h->ownerKeys = allocArray<int32_t>(n, ok);
  h->workLive = allocArray<uint8_t>(n, ok);
  h->built = allocArray<uint8_t>(n, ok);
  h->held = allocArray<uint8_t>(n, ok);
  if (!ok) {
    QV_LOG_ERROR("stcm2: no memory for %d script threads", config.threadCount);
    freeArrays(h);
    return false;
  }
  qv::zeroFill(h->threads, sizeof(Stcm2Thread) * n);
  std::memset(h->built, 0, n);
  std::memset(h->held, 0, n);
  setupHost(h);
  gHost = h;
  return true;
}

void stcm2HostTerm() {
  if (gHost == nullptr) return;
  ScriptHost* h = gHost;
  gHost = nullptr;
  freeArrays(h);
}

ScriptHost* stcm2HostGet() { return gHost; }

Stcm2Vm* stcm2HostGetVm(ScriptHost* host) { return host != nullptr ? &host->vm : nullptr; }

void stcm2HostSetWorkHooks(const Stcm2WorkHooks& hooks) { gHooks = hooks; }

void stcm2HostReset(ScriptHost* h) {
  if (h == nullptr) return;
  for (int32_t n = 0; n < h->threadCount; ++n) stcm2HostKillThread(h, n);
  h->ring[0] = -1;
  h->inRing[0] = 0;
  for (int32_t n = 1; n < h->threadCount; ++n) {
    h->ring[n] = n;
    h->inRing[n] = 1;
  }
  h->readPos = 1;
  h->writePos = 1;
}

int32_t stcm2HostThreadCount(const ScriptHost* host) { return host != nullptr ? host->threadCount : 0; }
int32_t stcm2HostPriorityCount(const ScriptHost* host) { return host != nullptr ? host->priorityCount : 0; }

Stcm2Thread* stcm2HostGetThread(ScriptHost* host, int32_t n) {
  return inRange(host, n) ? threadAt(host, n) : nullptr;
}

bool stcm2HostIsBound(const ScriptHost* host, int32_t n) { return inRange(host, n) && isBound(host, n); }

int32_t stcm2HostAllocThread(ScriptHost* h) {
  if (h == nullptr) return -1;
  const int32_t start = h->readPos;
  int32_t i = start;
  do {
    const int32_t b = h->ring[i];
    const int32_t next = i + 1 >= h->threadCount ? 1 : i + 1;
    if (b > 0 && aliveState(h, b) == 0) {
      h->ring[i] = -1;
      h->inRing[b] = 0;
      h->readPos = next;
      return b;
    }
    i = next;
  } while (i != start);
  return -1;
}

void stcm2HostReleaseSlot(ScriptHost* h, int32_t n) {
  if (!inRange(h, n)) return;
  if (h->held[n] && h->threads[n].image == nullptr) h->held[n] = 0;
  if (n == 0 || h->inRing[n] != 0) return;
  // The entry at the write position is normally the oldest taken one; should slots have been taken
  // out of order, the next taken entry after it receives the index instead of a free one being lost.
  int32_t i = h->writePos;
  for (int32_t tries = 1; tries < h->threadCount && h->ring[i] >= 0; ++tries) i = i + 1 >= h->threadCount ? 1 : i + 1;
  if (h->ring[i] >= 0) return;  // cannot happen: a slot out of the ring leaves a taken entry
  h->ring[i] = n;
  h->inRing[n] = 1;
  h->writePos = i + 1 >= h->threadCount ? 1 : i + 1;
}

bool stcm2HostStartAt(ScriptHost* h, int32_t n, Stcm2Image* image, uint32_t entry, int32_t ownerKey,
                      int32_t priority) {
  if (!inRange(h, n) || !stcm2ThreadStart(threadAt(h, n), image, entry)) return false;
  int result;
  h->priorities[n] = clampPriority(h, priority, &result);
  bindWork(h, n, ownerKey);
  return true;
}

int32_t stcm2HostStartThread(ScriptHost* h, Stcm2Image* image, const char* label, int32_t ownerKey,
                             int32_t priority) {
  const int32_t n = stcm2HostAllocThread(h);
  if (n < 0) {
    QV_LOG_WARN("stcm2: no free script thread for \"%s\"", label ? label : "");
    return -1;
  }
  if (stcm2ThreadStartLabel(threadAt(h, n), image, label) != 0) {
    stcm2HostReleaseSlot(h, n);
    return -1;
  }
  int result;
  h->priorities[n] = clampPriority(h, priority, &result);
  bindWork(h, n, ownerKey);
  return n;
}

int stcm2HostKillThread(ScriptHost* h, int32_t n) {
  if (!inRange(h, n) || aliveState(h, n) == 0) return 0;
  killWork(h, n);
  stcm2ThreadReset(threadAt(h, n));
  stcm2HostReleaseSlot(h, n);
  return 1;
}

int32_t stcm2HostOwnerKey(ScriptHost* h, int32_t n) {
  if (!inRange(h, n)) return -1;
  return gHooks.ownerKey != nullptr ? gHooks.ownerKey(n) : h->ownerKeys[n];
}

bool stcm2HostIsLive(ScriptHost* h, int32_t n) { return inRange(h, n) && aliveState(h, n) != 0; }

int32_t stcm2HostKillGroup(ScriptHost* h, int32_t key) {
  int32_t killed = 0;
  for (int32_t n = 0; h != nullptr && n < h->threadCount; ++n) {
    if (aliveState(h, n) != 0 && stcm2HostOwnerKey(h, n) == key) killed += stcm2HostKillThread(h, n);
  }
  return killed;
}

int32_t stcm2HostKillFile(ScriptHost* h, const Stcm2Image* image) {
  int32_t killed = 0;
  for (int32_t n = 0; h != nullptr && n < h->threadCount; ++n) {
    if (isBound(h, n) && h->threads[n].image == image) killed += stcm2HostKillThread(h, n);
  }
  return killed;
}

int32_t stcm2HostCountThreads() {
  int32_t count = 0;
  for (int32_t n = 0; gHost != nullptr && n < gHost->threadCount; ++n) count += isBound(gHost, n) ? 1 : 0;
  return count;
}

int32_t stcm2HostCountGroupThreads(int32_t key) {
  int32_t count = 0;
  for (int32_t n = 0; gHost != nullptr && n < gHost->threadCount; ++n) {
    if (aliveState(gHost, n) != 0 && stcm2HostOwnerKey(gHost, n) == key) ++count;
  }
  return count;
}

bool stcm2HostFindGroup(ScriptHost* h, int32_t key) {
  for (int32_t n = 0; h != nullptr && n < h->threadCount; ++n) {
    if (aliveState(h, n) != 0 && stcm2HostOwnerKey(h, n) == key) return false;
  }
  return true;
}

int stcm2HostSetPriority(int32_t n, int32_t priority) {
  if (!inRange(gHost, n)) return -1;
  int result;
  gHost->priorities[n] = clampPriority(gHost, priority, &result);
  return result;
}

int32_t stcm2HostGetPriority(int32_t n) { return inRange(gHost, n) ? gHost->priorities[n] : 0; }

uint32_t* stcm2HostGetThreadVar(ScriptHost* h, int32_t n, int32_t v) {
  if (!inRange(h, n) || v < 0 || v >= kStcm2ThreadVars) return nullptr;
  return &threadAt(h, n)->vars[v];
}

int32_t stcm2GetCurrentThread(Stcm2Vm* vm) { return vm->user; }

int32_t stcm2GetCurrentGroup(Stcm2Vm* vm) { return stcm2HostOwnerKey(gHost, vm->user); }

int32_t stcm2GetCurrentPriority(Stcm2Vm* vm) { return stcm2HostGetPriority(vm->user); }

int32_t stcm2ArgThread(Stcm2Vm* vm, int i) {
  const int32_t v = stcm2ArgInt(vm, i);
  return v == -1 ? vm->user : v;
}

int32_t stcm2ArgGroup(Stcm2Vm* vm, int i) {
  const int32_t v = stcm2ArgInt(vm, i);
  return v == -1 ? stcm2GetCurrentGroup(vm) : v;
}

bool stcm2HostIsCatchingUp() { return gCatchingUp; }
void stcm2HostSetCatchingUp(bool flag) { gCatchingUp = flag; }
void stcm2HostSetTimeScaleSource(const Stcm2TimeScale* source) { gTimeScale = source; }
const Stcm2TimeScale& stcm2HostGetTimeScale() { return gTimeScale != nullptr ? *gTimeScale : kUnitScale; }

bool stcm2HostIsUnscaled(int32_t n) { return gHooks.isUnscaled != nullptr && gHooks.isUnscaled(n); }

void stcm2HostSchedule(ScriptHost* h) {
  if (h == nullptr) return;
  for (int32_t& count : h->rowCounts) count = 0;
  for (int32_t p = 0; p < h->priorityCount; ++p) h->heads[p] = -1;
  for (int32_t n = 0; n < h->threadCount; ++n) {
    if (aliveState(h, n) == 0) continue;
    const int32_t p = h->priorities[n];
    h->links[n] = h->heads[p];
    h->heads[p] = n;
  }
  for (int32_t p = 0; p < h->priorityCount; ++p) {
    for (int32_t n = h->heads[p]; n >= 0; n = h->links[n]) {
      if (gHooks.runStep != nullptr)
        gHooks.runStep(h, n, p);
      else
        defaultRunStep(h, n, p);
    }
  }
}

int32_t stcm2HostRowCount(const ScriptHost* h, int32_t row) {
  return h != nullptr && row >= 0 && row < kStcm2RowCount ? h->rowCounts[row] : 0;
}

const Stcm2RowEntry* stcm2HostRowEntries(const ScriptHost* h, int32_t row) {
  return h != nullptr && row >= 1 && row < kStcm2RowCount ? h->rows[row] : nullptr;
}

bool stcm2HostRowAppend(ScriptHost* h, int32_t row, int32_t slot, int32_t priority) {
  if (h == nullptr || row < 1 || row >= kStcm2RowCount || h->rowCounts[row] >= h->threadCount) return false;
  h->rows[row][h->rowCounts[row]++] = {slot, priority};
  return true;
}
