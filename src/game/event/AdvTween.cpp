/*
 * Moves a single value towards a target in a straight line, one call per frame. The start
 * functions set the target and a step measured per sixtieth of a second, and the stepping
 * functions scale that step by the current frame rate. On arrival the value becomes exactly the
 * target and the step 0, which makes further stepping a no-op.
 */
#include "game/event/AdvTween.h"

#include <cmath>

#include "runtime/speed/FrameRateSource.h"

namespace {

// At 30 frames per second this gives 2, so a move takes the same time as at 60, in half the calls.
float advTweenFrameFactor() {
  const float rate = frameRateGet();
  return rate > 0.0f ? 60.0f / rate : 60.0f;
}

void advTweenSettle(AdvTween* t) {
  t->current = t->target;
  t->start = t->target;
  t->step = 0.0f;
}

void advTweenAdvance(AdvTween* t, float factor) {
  if (t == nullptr || t->step == 0.0f) return;
  const float step = t->step;
  t->current += step * factor * advTweenFrameFactor();
  // The step's sign decides the test, so a step pointing away from the target counts as arrived
  // and jumps there on the first call.
  const bool reached = step > 0.0f ? t->current >= t->target : t->current <= t->target;
  // A move that can no longer reach a number ends where it was going.
  if (reached || !std::isfinite(t->current) || !std::isfinite(step)) advTweenSettle(t);
}

}  // namespace

void advTweenInit(AdvTween* t, float value) {
  if (t == nullptr || !std::isfinite(value)) return;
  t->current = value;
  t->target = value;
  t->step = 0.0f;
}

bool advTweenStart(AdvTween* t, float target, float seconds) {
  if (t == nullptr || !std::isfinite(target)) return false;
  if (seconds > 0.0f && std::isfinite(seconds) && std::isfinite(t->current)) {
    t->start = t->current;
    // From 0 to 1 in 0.5 seconds the step is 1 / 30. Without a usable time the step is 0 and the
    // value jumps to the target.
    t->step = (target - t->current) / (seconds * 60.0f);
  } else {
    t->step = 0.0f;
  }
  t->target = target;
  if (t->step == 0.0f) t->current = target;
  // A time so short that the step overflows is no time at all.
  if (!std::isfinite(t->step)) advTweenSettle(t);
  return true;
}

bool advTweenStartFrom(AdvTween* t, float from, float to, float seconds) {
  if (t == nullptr || !std::isfinite(from) || !std::isfinite(to)) return false;
  t->step = 0.0f;
  t->current = from;
  t->target = from;
  return advTweenStart(t, to, seconds);
}

bool advTweenStartBy(AdvTween* t, float delta, float seconds) {
  if (t == nullptr) return false;
  return advTweenStart(t, t->current + delta, seconds);
}

bool advTweenSetTargetStep(AdvTween* t, float target, float step) {
  if (t == nullptr || !std::isfinite(target) || !std::isfinite(step)) return false;
  t->target = target;
  t->step = step;
  return true;
}

void advTweenStep(AdvTween* t) { advTweenAdvance(t, 1.0f); }

void advTweenStepScaled(AdvTween* t, float factor) { advTweenAdvance(t, factor); }

// Compares positions, not the step, so a value set apart from its target with step 0 also counts
// as moving.
bool advTweenIsMoving(const AdvTween* t) { return t != nullptr && !(t->current == t->target); }
