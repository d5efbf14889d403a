#pragma once
// Easing curves behind slides, fades, camera moves and gauges. The owner embeds a TweenCurve and
// advances its time itself (in sixtieths of a second, like the duration).

#include <cstdint>

enum TweenType : uint32_t {
  kTweenLinear = 1,
  kTweenEaseOut = 2,  // sine, fast start
  kTweenEaseIn = 4,   // sine, slow start
  kTweenInOut = 8,
  kTweenOutIn = 16,
};

struct TweenCurve {
  uint32_t type = kTweenLinear;
  float start = 0.0f;
  float end = 0.0f;
  float time = 0.0f;
  float duration = 0.0f;
  float amplitude = 0.0f;  // height of an arch over the straight path; 0 for a plain tween
};

// End once the time reaches the duration (at once for a zero duration), start before time 0.
float tweenGetValue(const TweenCurve& curve);
// Eased rate in [0, 1] for the record's time and duration.
float tweenGetRate(const TweenCurve& curve);
// Value for an already eased rate.
float tweenGetValueAt(const TweenCurve& curve, float rate);

float tweenCurveRate(uint32_t type, float time, float duration);
float tweenInterpolate(uint32_t type, float start, float end, float rate, float amplitude);
float tweenValueOf(uint32_t type, float start, float end, float time, float duration, float amplitude);
