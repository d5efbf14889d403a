#pragma once
// Small operations beside MA pictures that the program itself does not call: the yaw and pitch of a
// direction, a key sampler and a counted tween with sine easing, removing a value from an index list,
// and the uniform cubic B-spline. They keep no state of their own.

#include <cstdint>

// Yaw (about y, from +z towards +x) and pitch (up from the xz plane towards -y) of a direction, so that
// the rotation mawRotationFromEuler(pitch, yaw, 0) turns +z into it. A zero vector gives 0 and 0.
void mawYawPitch(const float direction[3], float* yaw, float* pitch);
// Of the segment from `from` to `to`.
void mawYawPitchBetween(const float from[3], const float to[3], float* yaw, float* pitch);

// Easing of a weight 0..1 (clamped): in starts slowly (1 - cos), out ends slowly (sin), both is the
// half cosine wave; without either the weight stays linear.
constexpr uint32_t kMawEaseIn = 0x1;
constexpr uint32_t kMawEaseOut = 0x2;
float mawEase(float t, uint32_t ease);

// A key of four values at a frame; `ease` shapes the segment that starts at the key.
struct MawEaseKey {
  float frame;
  float value[4];
  uint32_t ease;
};
static_assert(sizeof(MawEaseKey) == 24);

// The keys' value at a time (keys sorted by frame): the first key's before it, the last key's after it,
// otherwise the eased mix of the two keys around the time. False, and zeros, without keys.
bool mawEaseSample(const MawEaseKey* keys, int32_t count, float time, float out[4]);

// A value going from start to end in `steps` equal steps of the weight, eased.
struct MawTween {
  float start;
  float end;
  int32_t steps;
  int32_t current;  // steps taken, 0..steps
  uint32_t ease;
};
void mawTweenInit(MawTween* tween, float start, float end, int32_t steps, uint32_t ease);
// The value after the steps taken (the end value for a tween of no steps).
float mawTweenValue(const MawTween* tween);
// Takes one step (none once all are taken) and returns the new value.
float mawTweenStep(MawTween* tween);
bool mawTweenDone(const MawTween* tween);

// Removes every occurrence of `value` from the first `count` entries, keeping the order of the rest;
// returns how many remain.
int32_t mawRemoveValue(int32_t* values, int32_t count, int32_t value);

// The uniform cubic B-spline of four control values at t = step / steps (t = 0 for no steps):
// (((b - c) 3 - a + d) / 6 t + (a - 2b + c) / 2) t + (c - a) / 2) t + (a + 4b + c) / 6.
float mawBSpline(float a, float b, float c, float d, int32_t step, int32_t steps);
