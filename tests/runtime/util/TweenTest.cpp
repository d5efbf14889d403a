/*
 * Checks easing curves: a rate from 0 to 1 found from time and duration, and the value that this
 * rate gives between a start and an end, with an optional arch added. The table of values goes
 * through both the struct form and the plain-argument form, which must agree. Further tests check
 * the shape of the rates and the values at rates passed in directly.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/util/Tween.h"

namespace {

TEST(TweenTest, ValuesAlongTheCurves) {
  // The end is an absolute value and not a distance: 10 to -10 after a quarter of the time gives
  // 10 - 20 * 0.25 = 5. Times before 0 give the start; times past the duration, or a duration of
  // 0, give the end. An unknown type stays at the start.
  const struct {
    const char* what;
    uint32_t type;
    float start, end, time, duration, amplitude, expected;
  } cases[] = {
      {"linear halfway", kTweenLinear, 0, 10, 30, 60, 0, 5.0f},
      {"ease-out halfway", kTweenEaseOut, 0, 10, 30, 60, 0, 10.0f * std::sin(3.1415927f / 4)},
      {"ease-in halfway", kTweenEaseIn, 0, 10, 30, 60, 0, 10.0f - 10.0f * std::cos(3.1415927f / 4)},
      {"in-out quarter", kTweenInOut, 0, 10, 15, 60, 0, 10.0f * (1.0f - std::cos(3.1415927f / 4)) * 0.5f},
      {"in-out halfway", kTweenInOut, 0, 10, 30, 60, 0, 5.0f},
      {"out-in quarter", kTweenOutIn, 0, 10, 15, 60, 0, 10.0f * std::sin(3.1415927f / 4) * 0.5f},
      {"out-in three quarters", kTweenOutIn, 0, 10, 45, 60, 0,
       10.0f - 10.0f * std::sin(3.1415927f / 4) * 0.5f},
      {"linear arch", kTweenLinear, 0, 10, 30, 60, 2, 7.0f},
      {"in-out arch halfway", kTweenInOut, 0, 10, 30, 60, 2, 7.0f},
      {"downward", kTweenLinear, 10, -10, 15, 60, 0, 5.0f},
      {"before start", kTweenEaseOut, 3, 10, -5, 60, 0, 3.0f},
      {"past end", kTweenEaseIn, 3, 10, 75, 60, 2, 10.0f},
      {"zero duration", kTweenEaseOut, 3, 10, 0, 0, 0, 10.0f},
      {"unknown type", 3, 3, 10, 30, 60, 0, 3.0f},
  };
  for (const auto& c : cases) {
    const TweenCurve curve{c.type, c.start, c.end, c.time, c.duration, c.amplitude};
    EXPECT_NEAR(tweenGetValue(curve), c.expected, 1e-4f) << c.what;
    EXPECT_NEAR(tweenValueOf(c.type, c.start, c.end, c.time, c.duration, c.amplitude), c.expected, 1e-4f)
        << c.what;
  }
}

TEST(TweenTest, RatesStayInsideAndMeetAtTheEnds) {
  for (uint32_t type : {kTweenLinear, kTweenEaseOut, kTweenEaseIn, kTweenInOut, kTweenOutIn}) {
    EXPECT_EQ(tweenCurveRate(type, 0, 60), 0.0f);
    EXPECT_EQ(tweenCurveRate(type, 60, 60), 1.0f);
    EXPECT_EQ(tweenCurveRate(type, 0, 0), 1.0f) << "a zero duration is already over";
    float previous = 0.0f;
    for (int t = 1; t < 60; ++t) {
      const float r = tweenGetRate(TweenCurve{type, 0, 1, static_cast<float>(t), 60, 0});
      // A rate may not fall from one step to the next; the 1e-6 only allows for float rounding.
      EXPECT_GE(r, previous - 1e-6f) << "type " << type << " at " << t;
      EXPECT_LE(r, 1.0f);
      previous = r;
    }
    EXPECT_NEAR(tweenCurveRate(type, 30, 60), 0.5f, 0.3f);
  }
  EXPECT_EQ(tweenCurveRate(32, 30, 60), 0.0f);
}

TEST(TweenTest, ValueAtAGivenRate) {
  const TweenCurve arch{kTweenInOut, 0, 10, 0, 60, 2};
  EXPECT_NEAR(tweenGetValueAt(arch, 0.5f), 7.0f, 1e-5f);
  // The amplitude lifts the middle from 5 to 7 and the quarter points by half as much: 2.5 + 1 =
  // 3.5 and 7.5 + 1 = 8.5. Rates outside 0 to 1 give the end values themselves.
  EXPECT_NEAR(tweenGetValueAt(arch, 0.25f), 3.5f, 1e-5f);
  EXPECT_NEAR(tweenGetValueAt(arch, 0.75f), 8.5f, 1e-5f);
  EXPECT_EQ(tweenGetValueAt(arch, 1.5f), 10.0f);
  EXPECT_EQ(tweenGetValueAt(arch, -1.0f), 0.0f);

  const TweenCurve plain{kTweenInOut, 0, 10, 0, 60, 0};
  EXPECT_NEAR(tweenGetValueAt(plain, 0.3f), 3.0f, 1e-5f) << "no amplitude: the straight path";
}

}  // namespace
