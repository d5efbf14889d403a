// The glare chain and final composite on the headless Mesa context: where the composite goes, the
// bright pass's level, and the state the render leaves.

#include <gtest/gtest.h>

#include <vector>

#include "DeviceFixture.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/device/PSGLGraphics.h"
#include "graphics/device/PostEffect.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/Surface.h"

namespace {

using devicetest::coveredWith;
using devicetest::DeviceTest;

const float kWhite[4] = {1, 1, 1, 1};
const float kBlack[4] = {0, 0, 0, 1};
const float kPostEffectBlue[4] = {0, 0, 1, 1};

class PostEffects : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(start());
    grResetPostEffects();
    post_ = postEffectGet();
    ASSERT_TRUE(post_->IsBuilt());
  }

  std::vector<float> viewport() const {
    const LibWinContext* c = grGetContext();
    return {c->viewportXOffset, c->viewportXScale, c->viewportYOffset, c->viewportYScale};
  }

  PostEffect* post_ = nullptr;
};

TEST_F(PostEffects, WithATargetTheCompositeCoversItAndLeavesTheBackBufferAlone) {
  devicetest::fillBackBuffer(kPostEffectBlue);
  const LibWinTexture* backBuffer = grGetBackBufferSurface()->texture.texture;
  CSurface target;
  ASSERT_TRUE(target.Create(1, 1, 1, 0, 1920, 1088, 1));
  devicetest::fillSurface(target, kBlack);
  // White stays white through the glare and the curves.
  devicetest::fillSurface(*grGetSceneSurface(), kWhite);

  post_->Render(grGetSceneTexture(), 960, 544, &target, false, false);
  EXPECT_TRUE(coveredWith(target.GetTexture(0)->texture, {255, 255, 255, 255}));
  EXPECT_TRUE(coveredWith(backBuffer, {0, 0, 255, 255}));

  // Scaling is back on with the viewport over the display size.
  EXPECT_EQ(grGetCoordScaling(), 1);
  const std::vector<float> after = viewport();
  grSetViewport(0, 0, 1280, 720);
  EXPECT_EQ(after, viewport());
  target.Release();
}

// Rendered into a surface of its own, the chain gives the caller's target back: a clear right after
// lands there and leaves the picture as composed.
TEST_F(PostEffects, WithATargetTheCallersTargetIsBoundAgainAfterwards) {
  CSurface target;
  ASSERT_TRUE(target.Create(1, 1, 1, 0, 1920, 1088, 1));
  CSurface callers;
  ASSERT_TRUE(callers.Create(1, 1, 1, 0, 256, 256, 1));
  devicetest::fillSurface(*grGetSceneSurface(), kWhite);
  devicetest::fillSurface(callers, kBlack);
  ASSERT_EQ(grGetCurrentSurface(), &callers);

  post_->Render(grGetSceneTexture(), 960, 544, &target, false, false);
  EXPECT_EQ(grGetCurrentSurface(), &callers);
  float previous[4];
  grGetClearColor(previous);
  grSetClearColor(0, 0, 1, 1);
  grClear(1);
  grEndScene();
  grSetClearColor(previous[0], previous[1], previous[2], previous[3]);
  EXPECT_TRUE(coveredWith(callers.GetTexture(0)->texture, {0, 0, 255, 255}));
  EXPECT_TRUE(coveredWith(target.GetTexture(0)->texture, {255, 255, 255, 255}));

  // With the back buffer bound before, the back buffer is bound after.
  devicetest::fillBackBuffer(kBlack);
  post_->Render(grGetSceneTexture(), 960, 544, &target, false, false);
  EXPECT_EQ(grGetCurrentSurface(), nullptr);
  callers.Release();
  target.Release();
}

// A curve exponent of 0 (the unit preview's setting) leaves the tones apart: dark and light grey must
// not both come out as the pivot.
TEST_F(PostEffects, AZeroCurveExponentKeepsDarkAndLightApart) {
  CSurface target;
  ASSERT_TRUE(target.Create(1, 1, 1, 0, 1920, 1088, 1));
  post_->SetContrastParam(4, 0.0f);
  int32_t red[2] = {};
  for (int i = 0; i < 2; ++i) {
    const float grey = i == 0 ? 0.25f : 0.6f;
    const float colour[4] = {grey, grey, grey, 1};
    devicetest::fillSurface(*grGetSceneSurface(), colour);
    post_->Render(grGetSceneTexture(), 960, 544, &target, false, false);
    red[i] = devicetest::texel(target.GetTexture(0)->texture, 960, 544).r;
  }
  EXPECT_GT(red[1] - red[0], 40) << red[0] << " " << red[1];
  target.Release();
}

TEST_F(PostEffects, WithoutATargetTheCompositeGoesToTheBackBuffer) {
  devicetest::fillBackBuffer(kPostEffectBlue);
  devicetest::fillSurface(*grGetSceneSurface(), kBlack);
  for (bool aa : {false, true}) {
    SCOPED_TRACE(aa);
    post_->Render(grGetSceneTexture(), 960, 544, nullptr, aa, false);
    grEndScene();
    // Black has no glare and stays black.
    EXPECT_TRUE(coveredWith(grGetBackBufferSurface()->texture.texture, {0, 0, 0, 255}));
  }
}

TEST_F(PostEffects, TheLevelIsClampedForTheBrightPass) {
  const LibWinParameter* power =
      libWinProgramFindParameter(post_->GetFragmentProgram(PostEffect::kGlareSampling), "BrightnessPower");
  ASSERT_NE(power, nullptr);
  const struct { float level, used; } cases[] = {{-1.0f, 0.0f}, {7.0f, 4.0f}, {2.5f, 2.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    post_->SetLevel(0.0f, c.level);
    post_->Render(grGetSceneTexture(), 960, 544, nullptr, false, false);
    grEndScene();
    EXPECT_FLOAT_EQ(devicetest::uniformValue(power), c.used);
    EXPECT_FLOAT_EQ(post_->GetLevel(), c.level);  // stored as given
  }
  EXPECT_NEAR(post_->GlareRate(), 0.18425f, 1e-5f);
}

TEST(PostEffectValues, ContrastAndChannelIndicesOutOfRangeAreIgnored) {
  PostEffect post;
  EXPECT_FLOAT_EQ(post.GetContrastParam(4), 1.8f);
  post.SetContrastParam(5, 9.0f);
  EXPECT_FLOAT_EQ(post.GetContrastParam(5), 0.0f);
  post.SetContrastParam(4, 2.0f);
  EXPECT_FLOAT_EQ(post.GetContrastParam(4), 2.0f);
  post.SetChannelParam(2, 3.0f);
  EXPECT_FLOAT_EQ(post.GetChannelParam(2), 0.0f);
  EXPECT_FLOAT_EQ(post.GetChannelParam(1), 1.0f);
  EXPECT_FLOAT_EQ(post.GetBloomValue(0), 0.8f);
}

}  // namespace
