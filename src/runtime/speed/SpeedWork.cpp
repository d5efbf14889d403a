/*
 * Keeps one speed factor in a task's work block and applies changes to it in that task's step. The
 * setters merely record a target and raise the pending flag; the step turns that into the new
 * factor, sets the change flags, counts down a timed change and hands the factor to the registered
 * consumers. The queries go through work(), so without a live task they give a neutral answer. The
 * change flags last until the next step, so readers must look before then.
 */
#include "runtime/speed/SpeedWork.h"

#include <algorithm>

#include "base/Log.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kTaskName = "speedWork";
constexpr const char* kWorkName = "SPEED_WORK";
// Just below the largest priority: the factor is settled before its siblings move anything.
constexpr int32_t kTaskPriority = 0x7FFFFFFE;

PruvTask* gTask = nullptr;
SpeedConsumerFn gConsumers[static_cast<int32_t>(SpeedConsumer::Count)] = {};
bool gMissingLogged[static_cast<int32_t>(SpeedConsumer::Count)] = {};
constexpr const char* kConsumerNames[] = {"model animation", "work time scale", "weapon ribbons"};

SpeedWork* work() {
  PruvTaskManager* manager = gtfGetManager();
  if (gTask == nullptr || manager == nullptr || !manager->Owns(gTask)) return nullptr;
  return static_cast<SpeedWork*>(manager->GetTaskWork(gTask));
}

// The inner max keeps the upper bound from falling below 0, since std::clamp is undefined when its
// bounds are crossed.
float clampFactor(float factor, float maximum) { return std::clamp(factor, 0.0f, std::max(maximum, 0.0f)); }

void push(float factor) {
  for (int32_t i = 0; i < static_cast<int32_t>(SpeedConsumer::Count); ++i) {
    if (gConsumers[i] != nullptr) {
      gConsumers[i](factor);
    } else if (!gMissingLogged[i]) {
      gMissingLogged[i] = true;
      QV_LOG_DEBUG("speedWork: nothing registered for the %s; it keeps its own speed", kConsumerNames[i]);
    }
  }
}

void step(SpeedWork& w) {
  if ((w.flags & kSpeedTargetPending) != 0) {
    uint32_t flags = kSpeedChanged;
    // A stop does not count as a previous factor: going 0.5, 0, 1 keeps 0.5 as previous and marks
    // the last change as coming from a stop.
    if (w.factor != 0.0f) {
      w.previous = w.factor;
    } else {
      flags = kSpeedChanged | kSpeedWasStopped;
    }
    w.factor = w.target;
    if (w.factor == 0.0f) flags |= kSpeedStopped;
    // A negative time means no countdown: the factor stays until another request.
    if (w.timer < 0.0f) w.timer = 0.0f;
    w.flags = flags;
  } else {
    w.flags = 0;
  }
  if (w.timer != 0.0f) {
    // Scaled by the frame rate, so the time is real time: at 60 frames per second a time of 3
    // applies the factor in this step, runs out in the third and returns to normal in the fourth.
    w.timer -= 60.0f / frameRateGet();
    if (w.timer <= 0.0f) {
      w.timer = 0.0f;
      w.target = std::min(1.0f, w.maximum);
      w.flags |= kSpeedTargetPending;
    }
  }
  if ((w.flags & kSpeedChanged) != 0) push(w.factor);
}

int taskCallback(PruvTaskManager* manager, int type, PruvTask* task) {
  switch (type) {
    case kPruvTaskCreate: {
      auto* w = static_cast<SpeedWork*>(mlMemory::AllocInterfaceHigh(sizeof(SpeedWork), kWorkName));
      if (w == nullptr) {
        QV_LOG_ERROR("speedWork: no memory for the work block; the game runs at normal speed");
        return kPruvKill;
      }
      *w = SpeedWork{1.0f, 1.0f, 1.0f, 0.0f, 0, 1.0f};
      manager->SetTaskWork(task, w);
      return kPruvRunChildren;
    }
    case kPruvTaskDestroy: {
      void* w = manager->GetTaskWork(task);
      manager->SetTaskWork(task, nullptr);
      if (w != nullptr) mlMemory::FreeInterface(w);
      // Cleared only when it still names this task, so a newer one is not forgotten.
      if (gTask == task) gTask = nullptr;
      return kPruvRunChildren;
    }
    default: {
      auto* w = static_cast<SpeedWork*>(manager->GetTaskWork(task));
      if (w == nullptr) return kPruvKill;
      step(*w);
      return kPruvRunChildren;
    }
  }
}

}  // namespace

void speedWorkSetConsumer(SpeedConsumer consumer, SpeedConsumerFn fn) {
  const auto i = static_cast<int32_t>(consumer);
  if (i < 0 || i >= static_cast<int32_t>(SpeedConsumer::Count)) return;
  gConsumers[i] = fn;
  // Lets the missing-consumer message appear once more after a removal.
  gMissingLogged[i] = false;
}

bool speedWorkCreate(float maximum) {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) {
    QV_LOG_ERROR("speedWork: no task framework; the game runs at normal speed");
    return false;
  }
  if (gTask == nullptr) {
    gTask = manager->CreateTask(gtfWork(), 0, kTaskName, 0, kTaskPriority, taskCallback, nullptr);
    if (gTask == nullptr) return false;
  }
  if (SpeedWork* w = work()) w->maximum = maximum;
  return true;
}

void speedWorkDestroy() {
  PruvTaskManager* manager = gtfGetManager();
  if (gTask != nullptr && manager != nullptr) manager->KillTask(gTask);
  gTask = nullptr;
}

bool speedWorkExists() { return work() != nullptr; }

float speedWorkGetFactor() {
  const SpeedWork* w = work();
  return w != nullptr ? w->factor : 1.0f;
}

void speedWorkSetTarget(float factor) {
  SpeedWork* w = work();
  if (w == nullptr) return;
  w->target = clampFactor(factor, w->maximum);
  w->flags |= kSpeedTargetPending;
  // Without this a running countdown would later replace the new target with normal speed.
  w->timer = 0.0f;
}

void speedWorkRamp(float factor, float time) {
  SpeedWork* w = work();
  // With a maximum of 1, a ramp starts at 0.995 but not at 0.98, so a slowdown or stop in force is
  // not overridden.
  if (w == nullptr || w->timer != 0.0f || w->factor < w->maximum - 0.01f) return;
  w->target = clampFactor(factor, w->maximum);
  w->flags |= kSpeedTargetPending;
  w->timer = time;
}

float speedWorkGetPrevious() {
  const SpeedWork* w = work();
  return w != nullptr ? w->previous : 1.0f;
}

bool speedWorkIsChanged() {
  const SpeedWork* w = work();
  return w != nullptr && (w->flags & kSpeedChanged) != 0;
}

bool speedWorkIsStopped() {
  const SpeedWork* w = work();
  return w != nullptr && (w->flags & kSpeedStopped) != 0;
}

bool speedWorkWasStopped() {
  const SpeedWork* w = work();
  return w != nullptr && (w->flags & kSpeedWasStopped) != 0;
}

SpeedWork* speedWorkGetWork() { return work(); }
