/*
 * Holds stateless math helpers for angles, eased interpolation, compacting an index array and
 * evaluating a cubic spline. Both interpolators, the key sampler and the tween, pass their weight
 * through mawEase, whose clamp keeps them between their two end values. A tween's progress lives
 * in the caller's struct, which mawTweenInit must fill before any stepping.
 */
#include "anim2d/ma/MawMath.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

void yawPitchOf(float x, float y, float z, float* yaw, float* pitch) {
  // atan2 of two zeros is 0, so a zero vector needs no case of its own.
  *yaw = std::atan2(x, z);
  *pitch = std::atan2(-y, std::sqrt(x * x + z * z));
}

}  // namespace

void mawYawPitch(const float direction[3], float* yaw, float* pitch) {
  yawPitchOf(direction[0], direction[1], direction[2], yaw, pitch);
}

void mawYawPitchBetween(const float from[3], const float to[3], float* yaw, float* pitch) {
  yawPitchOf(to[0] - from[0], to[1] - from[1], to[2] - from[2], yaw, pitch);
}

float mawEase(float t, uint32_t ease) {
  if (!(t > 0.0f)) return 0.0f;  // NaN as well
  if (t >= 1.0f) return 1.0f;
  // The mask drops other bits, so a key's flag word may carry more than the easing.
  switch (ease & (kMawEaseIn | kMawEaseOut)) {
    case kMawEaseIn:
      return 1.0f - std::cos(t * kPi / 2.0f);
    case kMawEaseOut:
      return std::sin(t * kPi / 2.0f);
    case kMawEaseIn | kMawEaseOut:
      return (1.0f - std::cos(t * kPi)) / 2.0f;
    default:
      return t;
  }
}

bool mawEaseSample(const MawEaseKey* keys, int32_t count, float time, float out[4]) {
  for (int c = 0; c < 4; ++c) out[c] = 0.0f;
  if (keys == nullptr || count <= 0) return false;
  int32_t k = 0;
  while (k + 1 < count && keys[k + 1].frame <= time) ++k;
  // The scan stops at the last key not after the time: with frames 0, 10, 20 and time 12 it is the
  // key at 10.
  const MawEaseKey& a = keys[k];
  if (k + 1 >= count || time <= a.frame) {
    for (int c = 0; c < 4; ++c) out[c] = a.value[c];
    return true;
  }
  const MawEaseKey& b = keys[k + 1];
  const float span = b.frame - a.frame;
  const float w = mawEase(span > 0.0f ? (time - a.frame) / span : 1.0f, a.ease);
  for (int c = 0; c < 4; ++c) out[c] = a.value[c] + (b.value[c] - a.value[c]) * w;
  return true;
}

void mawTweenInit(MawTween* tween, float start, float end, int32_t steps, uint32_t ease) {
  *tween = MawTween{start, end, steps > 0 ? steps : 0, 0, ease};
}

float mawTweenValue(const MawTween* tween) {
  if (tween->steps <= 0) return tween->end;
  // Cast before dividing, as integer division would give 0 until the last step.
  const float t = static_cast<float>(tween->current) / static_cast<float>(tween->steps);
  return tween->start + (tween->end - tween->start) * mawEase(t, tween->ease);
}

float mawTweenStep(MawTween* tween) {
  if (tween->current < tween->steps) ++tween->current;
  return mawTweenValue(tween);
}

bool mawTweenDone(const MawTween* tween) { return tween->current >= tween->steps; }

// Compacts in place; entries past the returned count keep stale values. A null array gives 0.
int32_t mawRemoveValue(int32_t* values, int32_t count, int32_t value) {
  int32_t kept = 0;
  for (int32_t i = 0; values != nullptr && i < count; ++i)
    if (values[i] != value) values[kept++] = values[i];
  return kept;
}

float mawBSpline(float a, float b, float c, float d, int32_t step, int32_t steps) {
  const float t = steps != 0 ? static_cast<float>(step) / static_cast<float>(steps) : 0.0f;
  // At t = 1 this equals (b + 4c + d) / 6, the start of the segment b, c, d, e, so neighbouring
  // segments join.
  return ((((b - c) * 3.0f - a + d) / 6.0f * t + (a - 2.0f * b + c) / 2.0f) * t + (c - a) / 2.0f) * t +
         (a + 4.0f * b + c) / 6.0f;
}
