// The screen fade: sweep patterns and curves, frame-rate independence, held colours, the overlay task
// and what the presented picture shows.

#include <gtest/gtest.h>

#include <cmath>

#include "EffectFixture.h"
#include "graphics/effect/EffectPhases.h"
#include "graphics/effect/ScreenFade.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

using efftest::EffectTest;
using efftest::Picture;

class ScreenFadeTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ScreenFade_Create());
    runFrames(1);  // the fade task and its overlay join the pass
    ASSERT_TRUE(ScreenFade_Exists());
  }

  static PruvTask* overlay() { return ScreenFade_GetWork()->drawTask; }
  static float corner(int i) { return ScreenFade_GetWork()->alpha.current[i]; }
};

TEST_F(ScreenFadeTest, APatternOneFadeSweepsFromLeftToRight) {
  usePlainPicture(1.0f, 1.0f, 1.0f);
  ASSERT_TRUE(ScreenFade_Start(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1, 0));
  runFrames(29);
  const Picture p = runFrameAndRead();
  EXPECT_NEAR(corner(0), 0.7071f, 1e-4f);
  EXPECT_NEAR(corner(1), 0.7071f, 1e-4f);
  EXPECT_NEAR(corner(2), 0.5f, 1e-4f);
  EXPECT_NEAR(corner(4), 0.2929f, 1e-4f);
  EXPECT_TRUE(ScreenFade_IsFading());
  // Black over white: what shows is 1 - alpha, at the left edge, the middle and the right edge.
  const struct {
    int x;
    float alpha;
  } columns[] = {{0, 0.7071f}, {p.width / 2, 0.5f}, {p.width - 1, 0.2929f}};
  for (const auto& c : columns) {
    const int want = static_cast<int>(std::lround(255.0f * (1.0f - c.alpha)));
    for (int y : {0, p.height / 2, p.height - 1}) {
      EXPECT_NEAR(p.at(c.x, y).r, want, 4) << "column " << c.x << ", row " << y;
      EXPECT_NEAR(p.at(c.x, y).b, want, 4) << "column " << c.x << ", row " << y;
    }
  }
  runFrames(29);
  EXPECT_FALSE(ScreenFade_IsDone());
  runFrames(1);
  EXPECT_TRUE(ScreenFade_IsDone());
  for (int i = 0; i < kScreenFadeCorners; ++i) EXPECT_FLOAT_EQ(corner(i), 1.0f);
  EXPECT_FLOAT_EQ(ScreenFade_GetWork()->duration, 0.0f);
}

TEST_F(ScreenFadeTest, AtThirtyFramesPerSecondASecondTakesThirtyFrames) {
  setFrameRate(30.0f);
  ASSERT_TRUE(ScreenFade_Start(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0, 0));
  runFrames(15);
  EXPECT_NEAR(ScreenFade_GetAlpha(), 0.5f, 1e-5f);
  runFrames(14);
  EXPECT_TRUE(ScreenFade_IsFading());
  runFrames(1);
  EXPECT_TRUE(ScreenFade_IsDone());
  EXPECT_FLOAT_EQ(ScreenFade_GetAlpha(), 1.0f);
}

TEST_F(ScreenFadeTest, PatternsGiveEachCornerItsCurve) {
  const struct {
    int32_t pattern, curve;
    int32_t curves[kScreenFadeCorners];
  } cases[] = {
      {1, 0, {2, 2, 0, 0, 1, 1}}, {2, 0, {1, 1, 0, 0, 2, 2}}, {3, 0, {2, 1, 2, 1, 2, 1}},
      {4, 0, {1, 2, 1, 2, 1, 2}}, {5, 0, {1, 1, 2, 2, 1, 1}}, {6, 0, {2, 2, 1, 1, 2, 2}},
      {0, 1, {1, 1, 1, 1, 1, 1}}, {7, 2, {2, 2, 2, 2, 2, 2}}, {-3, 0, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(ScreenFade_Start(0, 0, 0, 1, 1.0f, c.pattern, c.curve));
    for (int i = 0; i < kScreenFadeCorners; ++i)
      EXPECT_EQ(ScreenFade_GetWork()->curves[i], c.curves[i]) << "pattern " << c.pattern << ", corner " << i;
  }
  // Pattern 0 with curve 1 eases in: a quarter of the way it has moved less than a quarter.
  ScreenFade_Set(0, 0, 0, 0);
  ASSERT_TRUE(ScreenFade_Start(0, 0, 0, 1, 1.0f, 0, 1));
  runFrames(15);
  EXPECT_NEAR(ScreenFade_GetAlpha(), 1.0f - std::sin(1.25f * 1.5707964f), 1e-5f);
}

TEST_F(ScreenFadeTest, AnImmediateFadeAndAHeldColour) {
  usePlainPicture(1.0f, 1.0f, 1.0f);
  ASSERT_TRUE(ScreenFade_Start(0, 0, 0, 1, 0, 0, 0));
  EXPECT_FALSE(ScreenFade_IsFading());
  EXPECT_TRUE(ScreenFade_IsDone());
  EXPECT_TRUE(ScreenFade_IsVisible());
  // A full fade to black shows black over the whole presented picture.
  useTestPicture();
  const Picture black = runFrameAndRead();
  int brightest = 0;
  for (size_t i = 0; i < black.rgba.size(); i += 4)
    brightest = std::max({brightest, int{black.rgba[i]}, int{black.rgba[i + 1]}, int{black.rgba[i + 2]}});
  EXPECT_LE(brightest, 1);

  // Fading the alpha out keeps the colour black all the way.
  ASSERT_TRUE(ScreenFade_StartAlpha(0.0f, 0.5f, 0, 2));
  for (int frame = 0; frame < 30; ++frame) {
    runFrames(1);
    ASSERT_FLOAT_EQ(ScreenFade_GetRed(), 0.0f);
    ASSERT_FLOAT_EQ(ScreenFade_GetBlue(), 0.0f);
  }
  EXPECT_FLOAT_EQ(ScreenFade_GetAlpha(), 0.0f);
  EXPECT_FALSE(ScreenFade_IsVisible());
  runFrames(1);
  EXPECT_EQ(gtfGetManager()->GetTaskState(overlay()), 2) << "the overlay is disabled, not destroyed";
  const Picture clear = runFrameAndRead();
  EXPECT_TRUE(gputest::near(clear.at(3, 3), efftest::testPictureAt(12, 12), 2)) << clear.at(3, 3);
}

TEST_F(ScreenFadeTest, AStartAlphaConvergesToCornerZerosColour) {
  ScreenFade_Set(1, 0, 0, 1);
  ScreenFadeWork* w = ScreenFade_GetWork();
  w->red.current[4] = w->red.current[5] = 0.0f;  // a right edge that differs
  ASSERT_TRUE(ScreenFade_StartAlpha(0.5f, 0.25f, 0, 0));
  runFrames(15);
  EXPECT_FLOAT_EQ(ScreenFade_GetRed(), 1.0f);
  EXPECT_FLOAT_EQ(ScreenFade_GetTargetAlpha(), 0.5f);
  EXPECT_FLOAT_EQ(ScreenFade_GetAlpha(), 0.5f);
}

TEST_F(ScreenFadeTest, OneFadeTaskAndItsOverlayGoWithIt) {
  ScreenFadeWork* work = ScreenFade_GetWork();
  PruvTask* draw = overlay();
  const int children = gtfGetManager()->GetChildCount(gtfWork());
  ASSERT_TRUE(ScreenFade_Create());
  EXPECT_EQ(gtfGetManager()->GetChildCount(gtfWork()), children);
  EXPECT_EQ(ScreenFade_GetWork(), work);
  EXPECT_EQ(gtfGetManager()->GetChildCount(effectPhasesDrawScreen()), 1);

  // The overlay draws from the fade's work: killing the fade task takes the overlay with it.
  PruvTask* fade = gtfGetManager()->GetFirstChild(gtfWork());
  while (fade != nullptr && std::string(gtfGetManager()->GetTaskName(fade)) != "ScreenFade")
    fade = gtfGetManager()->GetNext(fade);
  ASSERT_NE(fade, nullptr);
  gtfGetManager()->KillTask(fade);
  EXPECT_FALSE(ScreenFade_Exists());
  EXPECT_TRUE(gtfGetManager()->IsDead(draw));
  runFrames(2);

  // Without work every start fails and every getter reads 0.
  EXPECT_FALSE(ScreenFade_Start(0, 0, 0, 1, 1, 0, 0));
  EXPECT_FALSE(ScreenFade_StartAlpha(1, 1, 0, 0));
  ScreenFade_Set(1, 1, 1, 1);
  EXPECT_FLOAT_EQ(ScreenFade_GetAlpha(), 0.0f);
  EXPECT_FLOAT_EQ(ScreenFade_GetTargetRed(), 0.0f);
  EXPECT_FALSE(ScreenFade_IsVisible());
  EXPECT_FALSE(ScreenFade_IsFading());
}

}  // namespace
