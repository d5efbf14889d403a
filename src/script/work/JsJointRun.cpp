#include "script/work/JsJointRun.h"

#include <atomic>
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

// The three persistent workers and the hand-over of one phase to them.
struct WorkerPool {
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable done;
  uint64_t generation = 0;
  int32_t active = 0;  // workers taking part in the current phase
  int32_t pending = 0;
  bool quit = false;
  ScriptHost* host = nullptr;
  int32_t threadIds[kJsJointRunWorkers] = {-1, -1, -1};
};

struct WorkerArg {
  WorkerPool* pool;
  int32_t index;
};

WorkerPool* gJsJointRunPool = nullptr;
bool gWantThreads = true;
std::atomic<int64_t> gWakes{0};

void runShare(ScriptHost* host, int32_t worker) {
  const int32_t count = stcm2HostRowCount(host, gJs.row);
  const Stcm2RowEntry* entries = stcm2HostRowEntries(host, gJs.row);
  if (entries == nullptr) return;
  for (int32_t i = worker; i < count; i += kJsJointRunWorkers) JS_WorkJointRunAt(entries[i].slot, entries[i].priority);
}

int32_t workerMain(uint32_t, void* block) {
  const WorkerArg arg = *static_cast<WorkerArg*>(block);
  WorkerPool* pool = arg.pool;
  uint64_t seen = 0;
  for (;;) {
    ScriptHost* host = nullptr;
    {
      std::unique_lock<std::mutex> guard(pool->lock);
      pool->wake.wait(guard, [&] { return pool->quit || pool->generation != seen; });
      if (pool->quit) return 0;
      seen = pool->generation;
      if (arg.index >= pool->active) continue;
      host = pool->host;
    }
    runShare(host, arg.index);
    {
      std::lock_guard<std::mutex> guard(pool->lock);
      if (--pool->pending == 0) pool->done.notify_one();
    }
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

// Hands the phase to `workers` workers and waits for all of them.
void dispatch(ScriptHost* host, int32_t workers) {
  {
    std::lock_guard<std::mutex> guard(gJsJointRunPool->lock);
    gJsJointRunPool->host = host;
    gJsJointRunPool->active = workers;
    gJsJointRunPool->pending = workers;
    ++gJsJointRunPool->generation;
  }
  gWakes.fetch_add(workers, std::memory_order_relaxed);
  gJsJointRunPool->wake.notify_all();
  std::unique_lock<std::mutex> guard(gJsJointRunPool->lock);
  gJsJointRunPool->done.wait(guard, [] { return gJsJointRunPool->pending == 0; });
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
  {
    std::lock_guard<std::mutex> guard(pool->lock);
    pool->quit = true;
  }
  pool->wake.notify_all();
  for (int32_t id : pool->threadIds) {
    if (id < 0) continue;
    int32_t exitCode = 0;
    kernelWaitThreadEnd(id, &exitCode, nullptr);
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
  gJs.phase = phase;
  const int32_t count = stcm2HostRowCount(host, gJs.row);
  if (count <= 0) return;
  const int32_t workers = count < kJsJointRunWorkers ? count : kJsJointRunWorkers;
  if (gJsJointRunPool != nullptr) {
    dispatch(host, workers);
    return;
  }
  for (int32_t w = 0; w < workers; ++w) runShare(host, w);
}

void JS_JointRun(ScriptHost* host) {
  JS_JointRunPhase(host, 1);
  JS_JointRunSequential(host, 2);
  JS_JointRunPhase(host, 3);
  JS_JointRunPhase(host, 4);
  JS_JointRunSequential(host, 5);
}
