#include "script/work/JsJointRun.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "base/Log.h"
#include "script/host/ScriptHost.h"
#include "script/work/JsInternal.h"
#include "script/work/JsTransform.h"
#include "sources/kernel/Kernel.h"

namespace {

constexpr int32_t kWorkerPriority = 160;
constexpr int32_t kWorkerStack = 4096;
constexpr int32_t kWorkerAffinity = 0x70000;

// A row's entries are handed out in blocks of at most this many, small enough that each thread taking
// part gets about four: a thread that starts late then finds its share taken by the others.
constexpr int32_t kBlockMost = 16;
constexpr int32_t kBlocksPerThread = 4;
// From this many entries on, the calling thread takes blocks too, and no block waits for a given
// worker: on a busy machine a worker may start a phase milliseconds after it was handed over, and a
// row this long is worth that thread's share. A shorter row keeps the fixed split: each of its min(n, 3)
// workers runs its own first block, and only the rest go to whichever worker is free.
constexpr int32_t kCallerJoinsFrom = 64;
// How long a worker that finished a phase looks for the next one before it sleeps. A row's phases
// follow one another within microseconds, so only its first phase wakes sleeping workers; the bound
// keeps idle workers off the CPU between rows and frames. The calling thread waits as long for the
// blocks still running, then sleeps until the last one is done: giving its CPU away between looks
// instead costs a system call a look and brings a worker that lost its CPU back no sooner.
constexpr auto kSpin = std::chrono::microseconds(50);

// The claim word of a phase: its number (bits 34-63), the workers with a first block of their own
// (32-33), the next block nobody took (16-31) and the blocks of the phase (0-15). Taking a block is a
// compare-and-swap that checks the phase number, so a worker that wakes after its phase ended takes
// nothing from the next one.
constexpr int32_t kBlocksMost = 0xFFFF;
constexpr uint64_t claimWord(uint64_t phase, int32_t own, int32_t next, int32_t blocks) {
  return phase << 34 | static_cast<uint64_t>(own) << 32 | static_cast<uint64_t>(next) << 16 |
         static_cast<uint64_t>(blocks);
}
constexpr uint64_t phaseOf(uint64_t word) { return word >> 34; }
constexpr int32_t ownOf(uint64_t word) { return static_cast<int32_t>(word >> 32 & 3); }
constexpr int32_t nextOf(uint64_t word) { return static_cast<int32_t>(word >> 16 & 0xFFFF); }
constexpr int32_t blocksOf(uint64_t word) { return static_cast<int32_t>(word & 0xFFFF); }

// The three persistent workers and the hand-over of a phase to them. The phase's parameters are
// published with the claim word (release) and stay as they are until every block is done, which the
// calling thread learns from `done` (acquire), so what the blocks wrote is visible to it then.
struct WorkerPool {
  std::atomic<uint64_t> claim{0};
  std::atomic<int32_t> done{0};  // blocks of the phase finished
  std::atomic<bool> quit{false};
  std::atomic<int32_t> sleepers{0};  // workers asleep or on their way to sleep
  std::atomic<bool> callerAsleep{false};
  ScriptHost* host = nullptr;
  int32_t count = 0;
  int32_t block = 1;
  std::mutex lock;  // only for sleeping and waking
  std::condition_variable wake;
  std::condition_variable finished;
  int32_t threadIds[kJsJointRunWorkers] = {-1, -1, -1};
};

struct WorkerArg {
  WorkerPool* pool;
  int32_t index;
};

WorkerPool* gJsJointRunPool = nullptr;
bool gWantThreads = true;
std::atomic<int64_t> gWakes{0};

inline void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Looks at `ready` until it holds or `spin` has passed, pausing between looks; true when it holds.
template <typename Ready>
bool waitAwhile(Ready ready, std::chrono::microseconds spin) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    for (int32_t i = 0; i < 64; ++i) {
      if (ready()) return true;
      spinPause();
    }
    if (std::chrono::steady_clock::now() - start >= spin) return ready();
  }
}

// Runs block `b` of the phase (whose parameters hold while the block is not done) and counts it done.
void runBlock(WorkerPool* pool, int32_t b, int32_t blocks) {
  const Stcm2RowEntry* entries = stcm2HostRowEntries(pool->host, gJs.row);
  const int32_t first = b * pool->block;
  const int32_t end = first + pool->block < pool->count ? first + pool->block : pool->count;
  for (int32_t i = first; entries != nullptr && i < end; ++i) JS_WorkJointRunAt(entries[i].slot, entries[i].priority);
  if (pool->done.fetch_add(1, std::memory_order_seq_cst) + 1 == blocks &&
      pool->callerAsleep.load(std::memory_order_seq_cst)) {
    std::lock_guard<std::mutex> guard(pool->lock);
    pool->finished.notify_one();
  }
}

// Takes and runs free blocks of phase `phase` until none is left.
void runFreeBlocks(WorkerPool* pool, uint64_t phase) {
  uint64_t word = pool->claim.load(std::memory_order_acquire);
  for (;;) {
    if (phaseOf(word) != phase || nextOf(word) >= blocksOf(word)) return;
    if (pool->claim.compare_exchange_weak(word, word + (uint64_t{1} << 16), std::memory_order_acq_rel,
                                          std::memory_order_acquire))
      runBlock(pool, nextOf(word), blocksOf(word));
  }
}

// Waits until the claim word's phase differs from `seen` or the pool quits; returns the word.
uint64_t awaitPhase(WorkerPool* pool, uint64_t seen) {
  auto changed = [&] {
    return pool->quit.load(std::memory_order_seq_cst) || phaseOf(pool->claim.load(std::memory_order_seq_cst)) != seen;
  };
  if (!waitAwhile(changed, kSpin)) {
    std::unique_lock<std::mutex> guard(pool->lock);
    // Counted before the last look, so a phase published after that look finds a sleeper to wake.
    pool->sleepers.fetch_add(1, std::memory_order_seq_cst);
    pool->wake.wait(guard, changed);
    pool->sleepers.fetch_sub(1, std::memory_order_relaxed);
  }
  return pool->claim.load(std::memory_order_acquire);
}

int32_t workerMain(uint32_t, void* block) {
  const WorkerArg arg = *static_cast<WorkerArg*>(block);
  WorkerPool* pool = arg.pool;
  uint64_t seen = 0;  // the pool's first phase: one may be handed over before this thread runs
  for (;;) {
    const uint64_t word = awaitPhase(pool, seen);
    if (pool->quit.load(std::memory_order_acquire)) return 0;
    seen = phaseOf(word);
    // A first block of its own is waited for, so the phase cannot have ended before it is run.
    if (arg.index < ownOf(word)) runBlock(pool, arg.index, blocksOf(word));
    runFreeBlocks(pool, seen);
  }
}

bool startPool() {
  if (gJsJointRunPool != nullptr) return true;
  auto* pool = new WorkerPool();
  for (int32_t i = 0; i < kJsJointRunWorkers; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "ultSTCMT_JointRunLow%02d", i);
    const int32_t id = kernelCreateThread(name, workerMain, kWorkerPriority, kWorkerStack, 0, kWorkerAffinity, nullptr);
    const WorkerArg arg = {pool, i};
    if (id < 0 || kernelStartThread(id, sizeof arg, &arg) < 0) {
      QV_LOG_WARN("work: joint-run worker %s cannot start", name);
      gJsJointRunPool = pool;
      jsWorkersStop();
      return false;
    }
    pool->threadIds[i] = id;
  }
  gJsJointRunPool = pool;
  return true;
}

// Hands the phase to the workers (`workers` of them for a short row) and waits until every block is done.
void dispatch(ScriptHost* host, int32_t count, int32_t workers) {
  WorkerPool* pool = gJsJointRunPool;
  const bool callerJoins = count >= kCallerJoinsFrom;
  const int32_t threads = callerJoins ? workers + 1 : workers;
  int32_t block = count / (threads * kBlocksPerThread);
  if (block > kBlockMost) block = kBlockMost;
  if (block < 1) block = 1;
  if (count / block >= kBlocksMost) block = count / kBlocksMost + 1;
  const int32_t blocks = (count + block - 1) / block;  // at least `workers`
  const int32_t own = callerJoins ? 0 : workers;
  pool->host = host;
  pool->count = count;
  pool->block = block;
  pool->done.store(0, std::memory_order_relaxed);
  const uint64_t phase = phaseOf(pool->claim.load(std::memory_order_relaxed)) + 1;
  pool->claim.store(claimWord(phase, own, own, blocks), std::memory_order_seq_cst);
  gWakes.fetch_add(workers, std::memory_order_relaxed);
  if (pool->sleepers.load(std::memory_order_seq_cst) > 0) {
    { std::lock_guard<std::mutex> guard(pool->lock); }
    pool->wake.notify_all();
  }
  if (callerJoins) runFreeBlocks(pool, phase);
  auto allDone = [pool, blocks] { return pool->done.load(std::memory_order_acquire) == blocks; };
  if (waitAwhile(allDone, kSpin)) return;
  std::unique_lock<std::mutex> guard(pool->lock);
  pool->callerAsleep.store(true, std::memory_order_seq_cst);
  pool->finished.wait(guard, [pool, blocks] { return pool->done.load(std::memory_order_seq_cst) == blocks; });
  pool->callerAsleep.store(false, std::memory_order_relaxed);
}

class SysLock {
 public:
  SysLock() { JS_SysLock(); }
  ~SysLock() { JS_SysUnlock(); }
  SysLock(const SysLock&) = delete;
  SysLock& operator=(const SysLock&) = delete;
};

bool bothHave(const JsWork* w, uint32_t bit) { return (static_cast<uint32_t>(w->state) & gJs.flags & bit) != 0; }

// Phases 2 and 3: the motions (in phase 2 only the keyframe players), each given the base matrix.
int32_t runMotions(int32_t n, JsWork* w, bool keyframesOnly) {
  const JsMotionFn keyframe = jsKeyframePlayerFn();
  if (keyframesOnly && keyframe == nullptr) return 1;
  const uint32_t serial = w->serial;
  for (int32_t i = 0; i < kJsJointCount; ++i) {
    for (int32_t slot = 1; slot < kJsSlotCount; ++slot) {
      if (!bothHave(w, kJsFlagUpdate)) return 1;
      const int32_t index = w->joints[i].slots[slot];
      if (!jsValidSub(index)) continue;
      JsSubWork* s = &gJs.subs[index];
      if (s->type != kJsSubMotion || s->motion == nullptr) continue;
      if (keyframesOnly && s->motion != keyframe) continue;
      const int32_t result = s->motion(slot, s, &w->world, &w->joints[i]);
      if (w->state == 0 || w->serial != serial) return 2;
      if (result == 1) {
        SysLock guard;
        jsSubWorkReleaseLocked(w, i, slot);
      } else if (result == 2) {
        SysLock guard;
        JS_WorkKillAndRelease(n);
        return 2;
      }
    }
  }
  return 1;
}

void runJoints(JsWork* w) {
  for (int32_t i = 0; i < kJsJointCount; ++i) {
    const JsJoint& joint = w->joints[i];
    JS_JointLocalApply(w, i, &w->world, &w->world, 0);
    float* colour = &w->colour.x;
    const float jc[3] = {joint.colour.x, joint.colour.y, joint.colour.z};
    for (int c = 0; c < 3; ++c) {
      if (jc[c] == 1.0f) continue;
      const float v = colour[c] * jc[c];
      colour[c] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
    w->alpha *= joint.alpha;
    w->texOffset[0] += joint.texOffset[0];
    w->texOffset[1] += joint.texOffset[1];
  }
}

int32_t runObjects(int32_t n, JsWork* w) {
  const uint32_t serial = w->serial;
  auto ended = [&] { return w->state == 0 || w->serial != serial; };
  for (int32_t i = 0; i < kJsJointCount; ++i) {
    JsSubWork* s = JS_SubWorkGet(n, i, 0);
    if (s == nullptr || (s->type != kJsSubObject3d && s->type != kJsSubObject2d) || s->object == nullptr) continue;
    const JsJoint& joint = w->joints[i];
    const int32_t flags = w->root != nullptr && w->root->renderOverride >= 0 ? w->root->renderOverride : joint.renderFlags;
    JsDrawRecord record = {&w->world, &w->colour.x, &w->alpha, w->texOffset, w, i, flags};
    int32_t sum = 0;
    if (bothHave(w, kJsFlagUpdate)) sum += s->object(w, s, kJsCmdPrepare, &record, 0);
    if (ended()) return 2;
    if (bothHave(w, kJsFlagDraw) && JS_SubWorkGet(n, i, 0) == s) sum += s->object(w, s, kJsCmdDraw, &record, w->priority);
    if (ended()) return 2;
    if (bothHave(w, kJsFlagUpdate) && JS_SubWorkGet(n, i, 0) == s) {
      int32_t one = 1;
      sum += s->object(w, s, kJsCmdAdvance, &one, reinterpret_cast<intptr_t>(&w->world));
    }
    if (ended()) return 2;
    if (sum > 0) JS_SubWorkRelease(n, i, 0);
  }
  return 1;
}

}  // namespace

bool jsWorkersStart() {
  if (!gWantThreads) return false;
  return startPool();
}

void jsWorkersStop() {
  WorkerPool* pool = gJsJointRunPool;
  if (pool == nullptr) return;
  pool->quit.store(true, std::memory_order_seq_cst);
  { std::lock_guard<std::mutex> guard(pool->lock); }
  pool->wake.notify_all();
  for (int32_t id : pool->threadIds) {
    if (id < 0) continue;
    int32_t exitCode = 0;
    kernelJoinThread(id, &exitCode);
  }
  gJsJointRunPool = nullptr;
  delete pool;
}

bool JS_SetJointRunThreads(bool on) {
  gWantThreads = on;
  if (!on) {
    jsWorkersStop();
    return false;
  }
  return gJs.ready ? startPool() : false;
}

bool JS_JointRunThreadsActive() { return gJsJointRunPool != nullptr; }

int64_t JS_JointRunWakeCount() { return gWakes.load(std::memory_order_relaxed); }

int32_t JS_GetJointRunPhase() { return gJs.phase; }
int32_t JS_GetCurrentRow() { return gJs.row; }
void JS_SetCurrentRow(int32_t row) { gJs.row = row; }

int32_t JS_WorkJointRun(int32_t n) {
  if (!JS_WorkIsLive(n)) return -1;
  if (!gJs.ready) return 1;
  JsWork* w = &gJs.works[n];
  switch (gJs.phase) {
    case 1: {
      float colour[3];
      JS_WorkBaseTransform((w->flags & kJsWorkIgnoreRoot) != 0 ? 0 : kJsEvalRoot, w, &w->world, colour, &w->alpha,
                           w->texOffset);
      w->colour = {colour[0], colour[1], colour[2]};
      return 1;
    }
    case 2:
      return runMotions(n, w, true);
    case 3:
      return runMotions(n, w, false);
    case 4:
      runJoints(w);
      return 1;
    case 5:
      return runObjects(n, w);
    default:
      return 1;
  }
}

int32_t JS_WorkJointRunAt(int32_t n, int32_t priority) {
  if (!JS_WorkIsLive(n)) return -1;
  gJs.works[n].priority = priority;
  return JS_WorkJointRun(n);
}

void JS_JointRunSequential(ScriptHost* host, int32_t phase) {
  gJs.phase = phase;
  const int32_t count = stcm2HostRowCount(host, gJs.row);
  const Stcm2RowEntry* entries = stcm2HostRowEntries(host, gJs.row);
  for (int32_t i = 0; entries != nullptr && i < count; ++i) JS_WorkJointRunAt(entries[i].slot, entries[i].priority);
}

void JS_JointRunPhase(ScriptHost* host, int32_t phase) {
  const int32_t count = stcm2HostRowCount(host, gJs.row);
  if (gJsJointRunPool == nullptr || count < kJsJointRunThreadedFrom) {
    JS_JointRunSequential(host, phase);
    return;
  }
  gJs.phase = phase;
  dispatch(host, count, count < kJsJointRunWorkers ? count : kJsJointRunWorkers);
}

void JS_JointRun(ScriptHost* host) {
  JS_JointRunPhase(host, 1);
  JS_JointRunSequential(host, 2);
  JS_JointRunPhase(host, 3);
  JS_JointRunPhase(host, 4);
  JS_JointRunSequential(host, 5);
}
