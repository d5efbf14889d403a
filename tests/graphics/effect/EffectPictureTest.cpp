// Each effect over the test picture at a fixed frame, compared with its golden picture, with a check
// of what the effect must do that does not depend on the golden one.

#include <gtest/gtest.h>

#include <cmath>

#include "EffectFixture.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "graphics/effect/ScreenFade.h"
#include "graphics/effect/TimeLeap.h"

namespace {

using efftest::EffectTest;
using efftest::Picture;
using efftest::testPictureAt;
using gputest::Rgba;

class EffectPictureTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ScrEff_Init());
    ASSERT_TRUE(ScreenFade_Create());
    ASSERT_TRUE(effTimeLeapInit());
    useTestPicture();
    runFrames(2);
  }

  // Pixel (x, y) of a 240 x 136 picture against the test picture there (design space 1280 x 720).
  static Rgba pictureAt(int x, int y) {
    return testPictureAt((static_cast<float>(x) + 0.5f) * 1280.0f / 240.0f,
                         (static_cast<float>(y) + 0.5f) * 720.0f / 136.0f);
  }
  // Pixels that differ from the test picture by more than `tolerance`.
  static int changed(const Picture& p, int tolerance = 8) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x) n += gputest::near(p.at(x, y), pictureAt(x, y), tolerance) ? 0 : 1;
    return n;
  }
};

TEST_F(EffectPictureTest, Fade) {
  ASSERT_TRUE(ScreenFade_Start(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1, 0));
  runFrames(19);
  const Picture p = runFrameAndRead();
  // Darker on the left, where the sweep starts.
  EXPECT_LT(p.at(10, 68).r + p.at(10, 68).g + p.at(10, 68).b, 20 + pictureAt(10, 68).r + pictureAt(10, 68).g);
  EXPECT_TRUE(efftest::matchesGolden(p, "fade_pattern1_frame20"));
}

// A partial colour veil as a battle scene lays it (pattern 2, curve 0, from alpha 0 in its own colour):
// once it has swept across, every pixel lies 35 % of the way from the picture to the veil's colour;
// fading the alpha back to 0 clears it.
TEST_F(EffectPictureTest, AColourVeilMixesItsColourIntoTheWholePictureAndClearsAgain) {
  usePlainPicture(0.2f, 0.4f, 0.8f);
  ScreenFade_Set(1.0f, 0.6f, 0.1f, 0.0f);
  ASSERT_TRUE(ScreenFade_Start(1.0f, 0.6f, 0.1f, 0.35f, 10.0f / 60.0f, 2, 0));
  runFrames(12);
  const Picture p = runFrameAndRead();
  const auto mix = [](float from, float to) {
    return static_cast<int>(std::lround((from + (to - from) * 0.35f) * 255.0f));
  };
  for (int x : {5, 120, 235}) {
    const Rgba got = p.at(x, 68);
    EXPECT_TRUE(gputest::near(got, {mix(0.2f, 1.0f), mix(0.4f, 0.6f), mix(0.8f, 0.1f), got.a}, 3)) << x << " " << got;
  }
  ASSERT_TRUE(ScreenFade_Start(1.0f, 0.6f, 0.1f, 0.0f, 10.0f / 60.0f, 2, 0));
  runFrames(12);
  const Picture clear = runFrameAndRead();
  EXPECT_TRUE(gputest::near(clear.at(120, 68), {51, 102, 204, clear.at(120, 68).a}, 2)) << clear.at(120, 68);
}

TEST_F(EffectPictureTest, CrossFade) {
  CrossFade_Start(kTweenEaseOut, 30.0f, INT32_MAX);
  usePlainPicture(0.2f, 0.4f, 0.9f);
  runFrames(1);
  // The start shows the frozen test picture over the new one.
  const Picture start = runFrameAndRead();
  EXPECT_LT(changed(start), start.width * start.height / 50);
  runFrames(8);
  const Picture p = runFrameAndRead();
  EXPECT_TRUE(efftest::matchesGolden(p, "crossfade_frame10"));
  runFrames(30);
  const Picture end = runFrameAndRead();
  EXPECT_TRUE(gputest::near(end.at(120, 68), {51, 102, 230, end.at(120, 68).a}, 2)) << end.at(120, 68);
}

TEST_F(EffectPictureTest, JitterBlur) {
  // A veil like the game core's: a strong jitter blur tinted by a colour that eases in over 15 frames.
  PruvTask* task = AntiAlias_Create(INT32_MAX);
  runFrames(1);
  AntiAlias_SetStrength(task, 48.0f);
  ScrEff_SetActive(task, true);
  ScrEff_SetTween(task, kTweenLinear, 1.0f, 0.0f, 0.0f);
  ScrEff_SetDuration(task, 15.0f);
  ScrEff_SetColor(task, 1.0f, 0.6f, 0.6f);
  runFrames(7);
  const Picture p = runFrameAndRead();
  // Inside a block the picture keeps its colour, tinted; along the block edges it is blurred.
  const Rgba inside = p.at(15, 17), original = pictureAt(15, 17);
  // The tint eases in over the timer: 8 of 15 frames in, blue is scaled by 1 - 0.4 sin(8/15 x pi/2).
  EXPECT_NEAR(inside.b, original.b * (1.0 - 0.4 * std::sin(8.0 / 15.0 * 1.5707964)), 6) << inside;
  EXPECT_LT(inside.b, original.b - 20) << "tinted";
  EXPECT_NE(p.at(29, 17).r, p.at(31, 17).r) << "the edge between two blocks";
  EXPECT_TRUE(efftest::matchesGolden(p, "jitter_frame8"));
}

TEST_F(EffectPictureTest, ZoomBlur) {
  // The battle's: zoom 1.025 on both axes, 15 samples about (100, 360), strength 0.25 over 15 frames.
  PruvTask* task = ScaleBlur_Create(INT32_MAX - 1);
  runFrames(1);
  ScaleBlur_SetScale(task, 1.025f);
  ScaleBlur_SetStrength(task, 1.025f);
  ScaleBlur_SetSamples(task, 15);
  ScaleBlur_SetCenter(task, 100.0f, 360.0f);
  ScrEff_SetActive(task, true);
  ScrEff_SetTween(task, kTweenLinear, 0.25f, 15.0f, 0.0f);
  runFrames(9);
  const Picture p = runFrameAndRead();
  // Near the centre the picture stays; far from it the edges smear outwards.
  EXPECT_TRUE(gputest::near(p.at(10, 60), pictureAt(10, 60), 6)) << p.at(10, 60);
  EXPECT_GT(changed(p, 6), p.width * p.height / 20);
  EXPECT_TRUE(efftest::matchesGolden(p, "zoom_frame10"));
}

TEST_F(EffectPictureTest, TimeLeap) {
  TimeLeapParams params;
  effTimeLeapDefaultParams(&params);
  params.focusX = 120.0f;
  ASSERT_TRUE(effTimeLeapStart(&params));
  runFrames(19);
  const Picture p = runFrameAndRead();
  EXPECT_GT(changed(p), p.width * p.height / 10) << "the picture streaks";
  EXPECT_TRUE(efftest::matchesGolden(p, "timeleap_frame20"));
  const TimeLeapStopParams stop{30.0f, 0.0f, 0.0f};
  ASSERT_TRUE(effTimeLeapStop(&stop));
  runFrames(31);
  EXPECT_FALSE(effTimeLeapIsBusy());
  const Picture after = runFrameAndRead();
  EXPECT_LT(changed(after), after.width * after.height / 50) << "the live picture is back";
}

}  // namespace
