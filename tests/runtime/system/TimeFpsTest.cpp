// The frame clock on a scripted microsecond clock.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FakeClock.h"
#include "runtime/system/TimeFps.h"

namespace {

// A clock started the way the frame loop starts it, with the first frame already ticked.
struct RunningClock {
  // Declared before the clock, so it exists when the clock is constructed and is destroyed after
  // it.
  qvtest::FakeClock fake{5000000};
  CTimeFPS clock;
  // Time stands still throughout, so the last tick is at 5000000 and a test's first advance is
  // exactly its first frame.
  RunningClock() {
    clock.Reset();
    clock.Tick();
    clock.SetFrameRate(60.0f);
    clock.Tick();
  }
};

TEST(TimeFps, StepsFollowTheMeasuredRate) {
  struct Case {
    double fps;
    std::vector<int32_t> steps;
    // The value before whole steps are taken out. At 45 fps each frame adds 60 / 45 = 1.333: 1.333
    // gives 1 step and keeps 0.333, 1.667 gives 1 and keeps 0.667, and 2.0 gives 2 and keeps
    // nothing.
    std::vector<float> accumulator;
  };
  const Case cases[] = {
      {60.0, {1, 1, 1, 1, 1, 1}, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
      {30.0, {2, 2, 2, 2, 2, 2}, {2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f}},
      {45.0, {1, 1, 2, 1, 1, 2}, {1.333f, 1.667f, 2.0f, 1.333f, 1.667f, 2.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    RunningClock r;
    // Frame times are worked out from this start, so rounding does not build up: at 45 fps they
    // are 22222, 44444 and 66667.
    const uint64_t start = r.fake.now();
    for (size_t n = 1; n <= c.steps.size(); ++n) {
      // Whole microseconds at the exact frame times, as a real clock reports them.
      r.fake.set(start + static_cast<uint64_t>(std::llround(static_cast<double>(n) * 1000000.0 / c.fps)));
      r.clock.Tick();
      EXPECT_NEAR(r.clock.GetRate(), c.fps, 0.01);
      EXPECT_NEAR(r.clock.GetStepAccumulator(), c.accumulator[n - 1], 0.001) << "frame " << n;
      EXPECT_EQ(r.clock.GetSteps(), c.steps[n - 1]) << "frame " << n;
    }
  }
}

TEST(TimeFps, LongFramesMeasureThreeFramesPerSecondAndEqualTicksAnInfiniteRate) {
  RunningClock r;
  // 400 ms would be 2.5 frames a second, but the rate stops at 3, and 60 / 3 gives 20 steps.
  r.fake.advanceMillis(400);
  r.clock.Tick();
  EXPECT_FLOAT_EQ(r.clock.GetRate(), 3.0f);
  EXPECT_EQ(r.clock.GetSteps(), 20);

  r.fake.advanceMillis(16);
  r.clock.Tick();
  r.clock.Tick();  // no time passed
  EXPECT_TRUE(std::isinf(r.clock.GetRate()));
  EXPECT_EQ(r.clock.GetSteps(), 0);
}

TEST(TimeFps, TargetRateIsClampedBetweenTenAndSixty) {
  struct Case {
    float rate;
    uint32_t period;
    float target;
  };
  // The period is 1000000 / rate, cut to whole microseconds: 45 gives 22222. Zero and negative
  // rates select 60 rather than the lower limit of 10.
  const Case cases[] = {{120.0f, 16666, 60.0f}, {60.0f, 16666, 60.0f}, {45.0f, 22222, 45.0f},
                        {10.0f, 100000, 10.0f}, {5.0f, 100000, 10.0f}, {0.0f, 16666, 60.0f},
                        {-3.0f, 16666, 60.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    CTimeFPS clock;
    clock.SetFrameRate(c.rate);
    EXPECT_EQ(clock.GetTargetPeriod(), c.period);
    EXPECT_FLOAT_EQ(clock.GetTargetRate(), c.target);
  }
}

TEST(TimeFps, FixedPeriodIgnoresRealTime) {
  RunningClock r;
  r.clock.SetFixedRate(30.0f);
  EXPECT_TRUE(r.clock.IsFixedPeriod());
  EXPECT_NEAR(r.clock.GetFixedRate(), 30.0f, 0.001f);
  // 250 ms really pass, yet the tick reports 30 and 60 / 30 = 2 steps.
  r.fake.advanceMillis(250);
  r.clock.Tick();
  EXPECT_NEAR(r.clock.GetRate(), 30.0f, 0.001f);
  EXPECT_EQ(r.clock.GetSteps(), 2);
  r.clock.SetFixedRate(0.0f);
  EXPECT_FALSE(r.clock.IsFixedPeriod());
  EXPECT_FLOAT_EQ(r.clock.GetFixedRate(), 0.0f);
}

TEST(TimeFps, StopwatchTimeDoesNotCountAsFrameTime) {
  RunningClock r;
  r.fake.advanceMillis(16);
  r.clock.MarkTime();
  r.fake.advanceMillis(2000);  // long blocking work
  // Returns the microseconds since the mark and takes them out of the current frame, leaving 16000
  // + 666 = 16666, one frame at 60.
  EXPECT_EQ(r.clock.AddSinceMark(), 2000000u);
  r.fake.advanceMicros(666);
  r.clock.Tick();
  EXPECT_NEAR(r.clock.GetRate(), 60.0f, 0.01f);
}

}  // namespace
