// The tween on an injected frame rate: a move lasts the same time at 30 and 60 fps, stops exactly at
// its target, jumps without time, and ends whatever numbers it is given.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/event/AdvTween.h"
#include "runtime/speed/FrameRateSource.h"

namespace {

float g_rate = 60.0f;

class Tween : public ::testing::Test {
 protected:
  void SetUp() override { frameRateSetSource([] { return g_rate; }); }
  void TearDown() override {
    frameRateSetSource(nullptr);
    g_rate = 60.0f;
  }
  // Frames until the tween is at rest (at most 10,000).
  static int framesToRest(AdvTween& t) {
    int n = 0;
    while (advTweenIsMoving(&t) && n < 10000) {
      advTweenStep(&t);
      ++n;
    }
    return n;
  }
};

TEST_F(Tween, AOneSecondMoveTakesAsManyFramesAsTheRateHas) {
  struct Case {
    float fps;
    int frames;
  };
  for (const Case c : {Case{30.0f, 30}, Case{60.0f, 60}, Case{20.0f, 20}}) {
    g_rate = c.fps;
    AdvTween t{};
    advTweenInit(&t, 0.0f);
    ASSERT_TRUE(advTweenStart(&t, 90.0f, 1.0f));
    EXPECT_EQ(framesToRest(t), c.frames) << c.fps;
    EXPECT_EQ(t.current, 90.0f);
    EXPECT_EQ(t.start, 90.0f);
    EXPECT_EQ(t.step, 0.0f);
  }
}

TEST_F(Tween, AMoveThatOvershootsStopsExactlyAtTheTarget) {
  AdvTween t{};
  advTweenInit(&t, 0.0f);
  ASSERT_TRUE(advTweenSetTargetStep(&t, 1.0f, 0.7f));
  advTweenStep(&t);
  EXPECT_FLOAT_EQ(t.current, 0.7f);
  advTweenStep(&t);
  EXPECT_EQ(t.current, 1.0f);
  EXPECT_FALSE(advTweenIsMoving(&t));
  // Downwards as well.
  ASSERT_TRUE(advTweenStart(&t, -2.0f, 0.05f));  // three frames of -1
  EXPECT_EQ(framesToRest(t), 3);
  EXPECT_EQ(t.current, -2.0f);
}

TEST_F(Tween, NoTimeOrNoDistanceJumpsAtOnce) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (float seconds : {0.0f, -1.0f, nan, inf, 1e-40f}) {
    AdvTween t{};
    advTweenInit(&t, 3.0f);
    ASSERT_TRUE(advTweenStart(&t, 8.0f, seconds)) << seconds;
    EXPECT_EQ(t.current, 8.0f) << seconds;
    EXPECT_FALSE(advTweenIsMoving(&t)) << seconds;
  }
  AdvTween same{};
  advTweenInit(&same, 4.0f);
  ASSERT_TRUE(advTweenStart(&same, 4.0f, 10.0f));
  EXPECT_FALSE(advTweenIsMoving(&same));
}

TEST_F(Tween, EveryMoveEndsWhateverNumbersItIsGiven) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  AdvTween t{};
  advTweenInit(&t, 1.0f);
  EXPECT_FALSE(advTweenStart(&t, nan, 1.0f)) << "a target that is no number is refused";
  EXPECT_FALSE(advTweenStart(&t, inf, 1.0f));
  EXPECT_FALSE(advTweenSetTargetStep(&t, 2.0f, nan));
  EXPECT_EQ(t.current, 1.0f);
  EXPECT_FALSE(advTweenIsMoving(&t));
  advTweenInit(&t, nan);
  EXPECT_EQ(t.current, 1.0f) << "nor is a start value";

  // A step scaled into no number ends at the target.
  ASSERT_TRUE(advTweenStart(&t, 5.0f, 2.0f));
  advTweenStepScaled(&t, nan);
  EXPECT_EQ(t.current, 5.0f);
  EXPECT_FALSE(advTweenIsMoving(&t));
  // A value already gone bad jumps instead of moving for ever.
  t.current = nan;
  ASSERT_TRUE(advTweenStart(&t, 6.0f, 1.0f));
  EXPECT_EQ(framesToRest(t), 0);
  EXPECT_EQ(t.current, 6.0f);
}

TEST_F(Tween, SkipModeRunsTheWaitTwiceAsFast) {
  AdvTween t{};
  advTweenInit(&t, 0.0f);
  ASSERT_TRUE(advTweenStart(&t, 60.0f, 1.0f));
  int n = 0;
  while (advTweenIsMoving(&t) && n < 1000) {
    advTweenStepScaled(&t, 2.0f);
    ++n;
  }
  EXPECT_EQ(n, 30);
  ASSERT_TRUE(advTweenStartBy(&t, -6.0f, 0.1f));
  EXPECT_EQ(framesToRest(t), 6);
  EXPECT_EQ(t.current, 54.0f);
  ASSERT_TRUE(advTweenStartFrom(&t, 10.0f, 20.0f, 0.0f));
  EXPECT_EQ(t.current, 20.0f);
}

}  // namespace
