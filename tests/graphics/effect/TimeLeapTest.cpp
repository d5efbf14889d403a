// The time-leap effect: its level and mask tweens, the start and stop sounds through a recording
// player, when the pictures are captured, and that an idle effect draws nothing.

#include <gtest/gtest.h>

#include <vector>

#include "EffectFixture.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/TimeLeap.h"
#include "graphics/gpu/Surface.h"

namespace {

using efftest::EffectTest;

struct Played {
  int32_t bank, cue;
};
std::vector<Played> gPlayed;
void recordSound(int32_t bank, int32_t cue) { gPlayed.push_back({bank, cue}); }

class TimeLeapTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    if (HasFatalFailure()) return;
    gPlayed.clear();
    effTimeLeapSetSound(recordSound);
    ASSERT_TRUE(effTimeLeapInit());
    effTimeLeapDefaultParams(&params_);
  }
  void TearDown() override {
    effTimeLeapSetSound(nullptr);
    EffectTest::TearDown();
  }
  // One draw of the effect from the scene surface into the back buffer.
  static void draw(float frames = 1.0f) { effTimeLeapDraw(grGetSceneSurface(), nullptr, frames); }

  TimeLeapParams params_{};
};

TEST_F(TimeLeapTest, TheLevelFadesInAndOutAndTheSoundsPlay) {
  const TimeLeapStopParams stop{20.0f, 0.0f, 0.0f};
  EXPECT_FALSE(effTimeLeapStop(&stop)) << "nothing runs";
  EXPECT_TRUE(gPlayed.empty());
  EXPECT_FALSE(effTimeLeapIsBusy());

  ASSERT_TRUE(effTimeLeapStart(&params_));
  ASSERT_EQ(gPlayed.size(), 1u);
  EXPECT_EQ(gPlayed[0].bank, 1);
  EXPECT_EQ(gPlayed[0].cue, 42);
  EXPECT_TRUE(effTimeLeapIsFading());
  for (int i = 0; i < 5; ++i) draw();
  EXPECT_NEAR(effTimeLeapGetLevel(), 0.5f, 1e-5f);
  EXPECT_NEAR(effTimeLeapGetMaskScale(), 1.0f - 11.0f * 5.0f / 300.0f, 1e-4f);
  for (int i = 0; i < 5; ++i) draw();
  EXPECT_FLOAT_EQ(effTimeLeapGetLevel(), 1.0f);
  EXPECT_FALSE(effTimeLeapIsFading());
  EXPECT_TRUE(effTimeLeapIsBusy());

  ASSERT_TRUE(effTimeLeapStop(&stop));
  ASSERT_EQ(gPlayed.size(), 2u);
  EXPECT_EQ(gPlayed[1].cue, 43);
  // At a step of 1 the new picture is captured on the second draw after the stop.
  draw();
  EXPECT_FALSE(effTimeLeapIsCaptured());
  draw();
  EXPECT_TRUE(effTimeLeapIsCaptured());
  for (int i = 0; i < 18; ++i) draw();
  EXPECT_FLOAT_EQ(effTimeLeapGetLevel(), 0.0f);
  EXPECT_FLOAT_EQ(effTimeLeapGetMaskScale(), 1.0f);
  EXPECT_FALSE(effTimeLeapIsBusy());
  EXPECT_FALSE(effTimeLeapStop(&stop));
  EXPECT_EQ(gPlayed.size(), 2u) << "a stop while idle plays nothing";
}

TEST_F(TimeLeapTest, AStartWithoutFadeIsFullAtOnce) {
  params_.fadeFrames = 0.0f;
  ASSERT_TRUE(effTimeLeapStart(&params_));
  EXPECT_FLOAT_EQ(effTimeLeapGetLevel(), 1.0f);
  EXPECT_FALSE(effTimeLeapIsFading());
  EXPECT_TRUE(effTimeLeapIsBusy());
  const TimeLeapStopParams stop{0.0f, 0.0f, 0.0f};
  ASSERT_TRUE(effTimeLeapStop(&stop));
  EXPECT_FLOAT_EQ(effTimeLeapGetLevel(), 0.0f);
  EXPECT_FLOAT_EQ(effTimeLeapGetMaskScale(), 1.0f);
}

TEST_F(TimeLeapTest, AnIdleEffectLeavesTheTargetAlone) {
  CSurface target;
  ASSERT_TRUE(target.Create(1, 1, 1, 0, 960, 544, 1));
  const float red[4] = {1, 0, 0, 1};
  devicetest::fillSurface(target, red);
  EXPECT_TRUE(effTimeLeapDraw(grGetSceneSurface(), &target, 1.0f));
  EXPECT_TRUE(devicetest::coveredWith(target.GetTexture(0)->texture, {255, 0, 0, 255}));

  // Running, the final pass covers the target with the streaked picture of the (black) scene.
  ASSERT_TRUE(effTimeLeapStart(&params_));
  EXPECT_TRUE(effTimeLeapDraw(grGetSceneSurface(), &target, 1.0f));
  EXPECT_TRUE(devicetest::coveredWith(target.GetTexture(0)->texture, {0, 0, 0, 255}, 2));
  target.Release();
}

TEST_F(TimeLeapTest, TheSurfacesAreTheReducedSize) {
  for (int32_t n = 0; n < 4; ++n) {
    ASSERT_NE(effTimeLeapGetSurface(n), nullptr);
    EXPECT_EQ(effTimeLeapGetSurface(n)->GetWidth(), 961);
    EXPECT_EQ(effTimeLeapGetSurface(n)->GetHeight(), 545);
  }
  EXPECT_EQ(effTimeLeapGetSurface(4), nullptr);
}

}  // namespace
