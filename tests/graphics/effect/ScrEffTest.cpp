// The screen-effect pipeline: time steps, the strength tween and full state, task counting, pauses,
// the chain's target rules seen through a logging fake of the surface binds, and the capture.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EffectFixture.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "graphics/gpu/Surface.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

using efftest::EffectTest;

// Every surface bind, by name: what the device would make the target.
std::vector<std::string> gBinds;

std::string nameOf(const LibWinRenderTarget* target) {
  if (CSurface* scene = grGetSceneSurface(); scene != nullptr && scene->GetRenderTarget() == target) return "scene";
  if (ScrEffSystemWork* w = ScrEff_GetSystemWork(); w != nullptr && w->capture.GetRenderTarget() == target)
    return "capture";
  return "other";
}

GrSurfaceDevice realDevice() {
  GrSurfaceDevice device;
  device.endScene = grEndScene;
  device.beginScene = grBeginScene;
  device.setRenderTarget = grSetRenderTarget;
  device.selectDefaultTarget = grSelectDefaultTarget;
  device.currentRenderTarget = grGetCurrentRenderTarget;
  device.setCoordScaling = [](bool on) { grSetCoordScaling(on ? 1 : 0); };
  device.setViewport = grSetViewport;
  device.clear = grClear;
  return device;
}

void installLoggingDevice() {
  GrSurfaceDevice device = realDevice();
  device.setRenderTarget = [](LibWinRenderTarget* target, LibWinColorSurface* color, LibWinDepthStencilSurface* depth,
                              int32_t kind) {
    gBinds.push_back(nameOf(target));
    grSetRenderTarget(target, color, depth, kind);
  };
  device.selectDefaultTarget = [] {
    gBinds.push_back("back");
    grSelectDefaultTarget();
  };
  grSetSurfaceDevice(device);
}

class ScrEffTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ScrEff_Init());
  }
  void TearDown() override {
    grSetSurfaceDevice(realDevice());
    EffectTest::TearDown();
  }

  // The binds of one frame's task pass (the picture is drawn before logging starts).
  std::vector<std::string> bindsOfFrame() {
    drawPicture();
    installLoggingDevice();
    gBinds.clear();
    runTaskPass();
    grSetSurfaceDevice(realDevice());
    presentFrame();
    return gBinds;
  }
};

TEST_F(ScrEffTest, TimeStepFollowsTheFrameRate) {
  const struct {
    float rate, step;
  } cases[] = {{30, 2}, {4, 12}, {75, 1}, {-1, 0}, {60, 1}, {5, 12}, {120, 1}};
  for (const auto& c : cases) {
    ScrEff_SetFrameRate(c.rate);
    EXPECT_FLOAT_EQ(ScrEff_GetTimeStep(), c.step) << c.rate << " frames per second";
  }
  ScrEff_Term();
  EXPECT_FLOAT_EQ(ScrEff_GetTimeStep(), 1.0f);
  ScrEff_SetFrameRate(30);  // nothing without work
  EXPECT_FALSE(ScrEff_IsCapturing());
}

TEST_F(ScrEffTest, AFullTweenFreezesThePictureAndAFadeOutReleasesIt) {
  PruvTask* task = CrossFade_Create(0);
  ASSERT_NE(task, nullptr);
  ScrEff_SetActive(task, true);
  ScrEff_SetTween(task, kTweenEaseOut, 1.0f, 0.0f, 0.0f);
  EXPECT_TRUE(ScrEff_IsCapturing());
  EXPECT_FLOAT_EQ(ScrEff_GetStrength(task), 1.0f);
  ScrEff_FadeOut(task, kTweenEaseOut, 15.0f);
  EXPECT_FALSE(ScrEff_IsCapturing());
  EXPECT_FALSE(ScrEff_IsTweenDone(task));
  EXPECT_FLOAT_EQ(ScrEff_GetTweenProgress(task), 0.0f);

  // A tween that reaches full over frames becomes full on the tick that ends it.
  runFrames(1);  // the task joins the pass
  ScrEff_SetTween(task, kTweenLinear, 1.0f, 3.0f, 0.0f);
  runFrames(2);
  EXPECT_FALSE(ScrEff_IsCapturing());
  runFrames(1);
  EXPECT_TRUE(ScrEff_IsCapturing());
  // Deactivating takes it out of the chain; the next tween call drops the full state.
  ScrEff_SetActive(task, false);
  ScrEff_SetTween(task, kTweenLinear, 1.0f, 0.0f, 0.0f);
  EXPECT_FALSE(ScrEff_IsCapturing());
  ScrEff_Kill(task);
  EXPECT_FALSE(ScrEff_IsCapturing());
}

TEST_F(ScrEffTest, ACrossFadeRemovesItselfWhenItsFadeOutIsOver) {
  const struct {
    float rate;
    int frames;
  } cases[] = {{60, 30}, {30, 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    setFrameRate(c.rate);
    PruvTask* task = CrossFade_Start(kTweenEaseOut, 30.0f, INT32_MAX);
    ASSERT_NE(task, nullptr);
    EXPECT_FALSE(ScrEff_IsCapturing()) << "full only between its two tween calls";
    EXPECT_FLOAT_EQ(ScrEff_GetStrength(task), 1.0f);
    runFrames(1);  // made outside a pass, the task joins on the frame after
    runFrames(c.frames - 1);
    EXPECT_EQ(ScrEff_GetTaskCount(), 1);
    EXPECT_LT(ScrEff_GetStrength(task), 0.2f);
    runFrames(1);
    EXPECT_TRUE(gtfGetManager()->IsDead(task)) << "gone 30 frame units after the start";
    runFrames(1);
    EXPECT_EQ(ScrEff_GetTaskCount(), 0);
    EXPECT_EQ(ScrEff_GetActiveCount(), 0);
  }
}

TEST_F(ScrEffTest, APausedTaskStandsStillAndResumesNeverGoBelowZero) {
  PruvTask* task = AntiAlias_Create(0);
  ScrEff_SetActive(task, true);
  ScrEff_SetDuration(task, 10.0f);
  ScrEff_SetTween(task, kTweenLinear, 1.0f, 10.0f, 0.0f);
  runFrames(3);  // a task made outside a pass runs from the second frame on
  const ScrEffTask* head = ScrEff_GetTask(task);
  ASSERT_NE(head, nullptr);
  EXPECT_FLOAT_EQ(head->elapsed, 2.0f);
  ScrEff_Pause(task);
  runFrames(3);
  EXPECT_FLOAT_EQ(head->elapsed, 2.0f);
  EXPECT_FLOAT_EQ(head->tween.time, 2.0f);
  ScrEff_Resume(task);
  ScrEff_Resume(task);
  EXPECT_EQ(ScrEff_GetPauseCount(task), 0);
  runFrames(20);
  EXPECT_FLOAT_EQ(head->elapsed, 10.0f) << "the timer stops at its end";
  EXPECT_TRUE(ScrEff_IsTimerDone(task));
  EXPECT_FALSE(ScrEff_IsDrawable(task));

  // With a fixed step the task moves one unit a frame whatever the rate.
  ScrEff_SetFixedStep(task, true);
  setFrameRate(20);
  ScrEff_SetDuration(task, 100.0f);
  runFrames(2);
  EXPECT_FLOAT_EQ(head->elapsed, 2.0f);
}

TEST_F(ScrEffTest, RequestsOnANullHandleOrAnotherTaskDoNothing) {
  ScrEff_SetActive(nullptr, true);
  ScrEff_SetTween(nullptr, 1, 1.0f, 0.0f, 0.0f);
  ScrEff_Pause(nullptr);
  EXPECT_EQ(ScrEff_GetPauseCount(nullptr), 0);
  EXPECT_TRUE(ScrEff_IsTweenDone(nullptr));
  EXPECT_FLOAT_EQ(ScrEff_GetTweenProgress(nullptr), 1.0f);
  EXPECT_TRUE(ScrEff_IsTimerDone(nullptr));
  EXPECT_FALSE(ScrEff_IsDrawable(nullptr));
  EXPECT_EQ(ScrEff_GetActiveCount(), 0);
  PruvTask* cross = CrossFade_Create(0);
  ScaleBlur_SetScale(cross, 3.0f);  // not a zoom blur
  EXPECT_FLOAT_EQ(ScaleBlur_GetScale(cross), 1.0f);
  // Counters never go below 0.
  ScrEff_RemoveTask();
  ScrEff_RemoveTask();
  ScrEff_RemoveTask();
  EXPECT_EQ(ScrEff_GetTaskCount(), 0);
  EXPECT_EQ(ScrEff_GetSystemWork()->newTaskCount, 0);
}

TEST_F(ScrEffTest, SettersHoldTheirValuesToTheirRanges) {
  PruvTask* zoom = ScaleBlur_Create(0);
  PruvTask* jitter = AntiAlias_Create(0);
  ScaleBlur_SetCenter(zoom, 0.0f, 2000.0f);
  const ScaleBlurWork* w = ScaleBlur_GetWork(zoom);
  ASSERT_NE(w, nullptr);
  EXPECT_FLOAT_EQ(w->centerX, 1.0f);
  EXPECT_FLOAT_EQ(w->centerY, 719.0f);
  ScaleBlur_SetScale(zoom, -2.0f);
  ScaleBlur_SetStrength(zoom, -1.0f);
  ScaleBlur_SetSamples(zoom, -4);
  EXPECT_FLOAT_EQ(ScaleBlur_GetScale(zoom), 0.0f);
  EXPECT_FLOAT_EQ(ScaleBlur_GetStrength(zoom), 0.0f);
  EXPECT_EQ(w->samples, 1);
  AntiAlias_SetStrength(jitter, -3.0f);
  EXPECT_FLOAT_EQ(AntiAlias_GetStrength(jitter), 0.0f);
}

TEST_F(ScrEffTest, TheChainBindsByItsTargetRules) {
  useTestPicture();
  // Nothing active: the capture takes the frame, then the back buffer is the target again.
  EXPECT_EQ(bindsOfFrame(), (std::vector<std::string>{"capture", "back"}));

  PruvTask* first = AntiAlias_Create(2);
  runFrames(1);  // counted
  ScrEff_SetActive(first, true);
  // The start frame: the last capture covers the picture and the new effect renders straight into
  // the back buffer; nothing is composed.
  EXPECT_EQ(bindsOfFrame(), (std::vector<std::string>{"scene", "back", "scene", "scene", "back", "back"}));
  // Steady: the pass renders into the capture and the result goes to the back buffer.
  EXPECT_EQ(bindsOfFrame(), (std::vector<std::string>{"scene", "scene", "scene", "capture", "back"}));

  // An inactive effect after the active one renders straight into the back buffer.
  PruvTask* second = AntiAlias_Create(1);
  runFrames(2);
  EXPECT_EQ(bindsOfFrame(),
            (std::vector<std::string>{"scene", "scene", "scene", "capture", "back", "back", "back"}));

  // Two active: the first one's result goes to the scene for the second to read.
  ScrEff_SetActive(second, true);
  runFrames(1);
  EXPECT_EQ(bindsOfFrame(),
            (std::vector<std::string>{"scene", "scene", "scene", "capture", "scene", "capture", "back"}));
}

TEST_F(ScrEffTest, WithoutEffectsTheCaptureHoldsTheLastFrame) {
  usePlainPicture(0.25f, 0.5f, 1.0f);
  runFrames(1);
  EXPECT_FALSE(ScrEff_IsCapturing());
  const LibWinTexture* capture = ScrEff_GetSystemWork()->capture.GetTexture(0)->texture;
  EXPECT_TRUE(devicetest::coveredWith(capture, {64, 128, 255, 255}, 3));
  EXPECT_EQ(capture->width, 1920u);
  EXPECT_EQ(capture->height, 1088u);
}

}  // namespace
