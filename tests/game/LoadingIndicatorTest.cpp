// The loading indicator's clock: when busy loading makes it show, how it fades in and out, and how
// short gaps between loads are bridged.

#include <gtest/gtest.h>

#include "game/core/GameLoading.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

// Runs `frames` frames with the given busy state; true when any of them drew.
bool run(LoadingTimer& t, int frames, bool busy) {
  bool drew = false;
  for (int i = 0; i < frames; ++i) drew = loadingTimerStep(&t, busy, kDt) || drew;
  return drew;
}

TEST(LoadingIndicator, ShowsOnlyAfterThreeSecondsOfBusyLoading) {
  struct Case {
    int busyFrames;
    bool shows;
  };
  for (const Case c : {Case{174, false} /* 2.9 s */, Case{180, false} /* exactly 3 s */, Case{186, true} /* 3.1 s */}) {
    LoadingTimer t;
    EXPECT_EQ(run(t, c.busyFrames, true), c.shows) << c.busyFrames;
  }
}

TEST(LoadingIndicator, FadesInOverOneSecondAndOutAfterTheLoadsEnd) {
  LoadingTimer t;
  run(t, 186, true);
  ASSERT_EQ(t.shown, 1);
  const float first = t.alpha;
  EXPECT_GT(first, 0.0f);
  EXPECT_LT(first, 0.2f);
  run(t, 30, true);
  EXPECT_NEAR(t.alpha, first + 30 * kDt, 1e-4f) << "half a second later: half way";
  run(t, 40, true);
  EXPECT_FLOAT_EQ(t.alpha, 1.0f) << "full after one second, and no further";

  // Loading stops: three frames still count as busy, then it fades out at 1.4 per second.
  const float before = t.busyTime;
  EXPECT_TRUE(run(t, 3, false));
  EXPECT_FLOAT_EQ(t.alpha, 1.0f);
  EXPECT_NEAR(t.busyTime, before + 3 * kDt, 1e-4f);
  EXPECT_TRUE(run(t, 1, false));
  EXPECT_EQ(t.busyTime, 0.0f);
  EXPECT_NEAR(t.alpha, 1.0f - kDt * kLoadingFadeOutRate, 1e-4f);
  EXPECT_TRUE(run(t, 41, false)) << "still fading";
  EXPECT_FALSE(run(t, 10, false)) << "gone after 1 / 1.4 s";
  EXPECT_EQ(t.shown, 0);
  EXPECT_EQ(t.alpha, 0.0f);
}

TEST(LoadingIndicator, AGapOfThreeFramesKeepsTheCountAndAFourthResetsIt) {
  LoadingTimer t;
  run(t, 120, true);
  run(t, 3, false);
  EXPECT_NEAR(t.busyTime, 123 * kDt, 1e-4f) << "the gap still counts as loading";
  EXPECT_TRUE(run(t, 64, true)) << "so 2 + 1 more seconds show it";

  LoadingTimer u;
  run(u, 120, true);
  run(u, 4, false);
  EXPECT_EQ(u.busyTime, 0.0f);
  EXPECT_FALSE(run(u, 64, true)) << "a longer gap starts the count again";
}

}  // namespace
