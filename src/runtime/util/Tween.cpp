/*
 * Computes eased values in two steps: tweenCurveRate turns time into a rate from 0 to 1, and
 * tweenInterpolate turns that rate into a value, with an optional arch. The two-part types are
 * split at the halfway point in both steps.
 */
#include "runtime/util/Tween.h"

#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;

}  // namespace

float tweenCurveRate(uint32_t type, float time, float duration) {
  // Past these two tests the duration must be positive, so the division below cannot be by zero.
  if (time >= duration) return 1.0f;
  if (time <= 0.0f) return 0.0f;
  const float a = time / duration;
  switch (type) {
    case kTweenLinear:
      return a;
    case kTweenEaseOut:
      return std::sin(a * kHalfPi);
    case kTweenEaseIn:
      return 1.0f - std::sin(a * kHalfPi + kHalfPi);
    case kTweenInOut:
      // A quarter of the way gives about 0.146; both halves give 0.5 in the middle, so the curve
      // has no jump.
      if (a <= 0.5f) return (1.0f - std::sin(a * kPi + kHalfPi)) * 0.5f;
      return std::sin((a - 0.5f) * kPi) * 0.5f + 0.5f;
    case kTweenOutIn:
      if (a <= 0.5f) return std::sin(a * kPi) * 0.5f;
      return (1.0f - std::sin((a - 0.5f) * kPi + kHalfPi)) * 0.5f + 0.5f;
    // An unknown type holds the start value until the duration is reached.
    default:
      return 0.0f;
  }
}

float tweenInterpolate(uint32_t type, float start, float end, float rate, float amplitude) {
  if (type == kTweenInOut || type == kTweenOutIn) {
    // Two halves meeting at a raised midpoint; each half runs straight.
    const float mid = (start + end) * 0.5f + amplitude;
    if (rate <= 0.5f) {
      end = mid;
      rate = rate * 2.0f;
    } else {
      start = mid;
      rate = (rate - 0.5f) * 2.0f;
    }
    // The midpoint already holds the amplitude. From 0 to 10 with amplitude 3 it is 13 / 2 + 1.5 =
    // 8, and rate 0.25 gives 4.
    amplitude = 0.0f;
  }
  if (rate >= 1.0f) return end;
  if (rate <= 0.0f) return start;
  return (1.0f - rate) * start + rate * end + std::sin(rate * kPi) * amplitude;
}

float tweenValueOf(uint32_t type, float start, float end, float time, float duration, float amplitude) {
  return tweenInterpolate(type, start, end, tweenCurveRate(type, time, duration), amplitude);
}

float tweenGetRate(const TweenCurve& curve) { return tweenCurveRate(curve.type, curve.time, curve.duration); }

float tweenGetValueAt(const TweenCurve& curve, float rate) {
  return tweenInterpolate(curve.type, curve.start, curve.end, rate, curve.amplitude);
}

float tweenGetValue(const TweenCurve& curve) {
  // The end test comes first so a zero-length tween lands on its end value at once.
  if (curve.time >= curve.duration) return curve.end;
  if (curve.time <= 0.0f) return curve.start;
  return tweenValueOf(curve.type, curve.start, curve.end, curve.time, curve.duration, curve.amplitude);
}
