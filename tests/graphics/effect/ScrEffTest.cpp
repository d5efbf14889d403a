// The screen-effect pipeline: time steps, the strength tween and full state, task counting, pauses,
// the chain's target rules seen through a logging fake of the surface binds, and the capture, copied
// each frame or held and composed again when an effect starts.

#include <gtest/gtest.h>
#include <GL/glew.h>

#include <string>
#include <vector>

#include "EffectFixture.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "graphics/gpu/LibWinTexture.h"
#include "graphics/gpu/Surface.h"
#include "graphics/prim/Prim.h"
#include "platform/gpu/GlCallCounts.h"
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

namespace {

constexpr int32_t kComposeWidth = 960, kComposeHeight = 544;

// As the game core composes a frame: the scene surface into the back buffer, anti-aliased.
void composeScene() {
  grBindBackBuffer(kComposeWidth, kComposeHeight);
  grSetCoordScaling(0);
  grSetViewport(0, 0, kComposeWidth, kComposeHeight);
  grPresentScene(0);
  grSetCoordScaling(1);
  grSetViewport(0, 0, grGetScreenWidth(), grGetScreenHeight());
}

bool recomposeHeld() {
  grBindBackBuffer(kComposeWidth, kComposeHeight);
  grSetCoordScaling(0);
  grSetViewport(0, 0, kComposeWidth, kComposeHeight);
  const bool drawn = grPresentHeldScene(0);
  grSetCoordScaling(1);
  grSetViewport(0, 0, grGetScreenWidth(), grGetScreenHeight());
  return drawn;
}

class ScrEffHeldFrameTest : public ScrEffTest {
 protected:
  // A frame as the game core draws it: blocks of the test picture, moved FRAME columns on, into the
  // scene surface, composed into the back buffer, then the screen-effect update (holding the frame
  // when HOLD). The draws of the update are counted.
  uint64_t drawFrame(int frame, bool hold) {
    grSetFrameFlag(1);
    grBindBackBuffer(grGetScreenWidth(), grGetScreenHeight());
    grClear(3);
    grBeginSceneSurface(1);
    primSetScreenSize(1280, 720, -1.0f, 1.0f);
    primSetViewport(0, 0, 1280, 720);
    primSetOrtho(0.0f, 1280.0f, 720.0f, 0.0f, -1.0f, 1.0f);
    primSetViewIdentity();
    primUpdateMvp();
    primSetDepthTest(8, false);
    primSetBlendMode(kPrimBlendAlpha);
    const float w = 160.0f, h = 180.0f;
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 8; ++column) {
        const gputest::Rgba p = efftest::testPictureAt((column + frame) % 8 * w + 1.0f, row * h + 1.0f);
        const float c[4] = {p.r / 255.0f, p.g / 255.0f, p.b / 255.0f, 1.0f};
        const std::vector<PrimVertex> q = primtest::quad(column * w, row * h, w, h, c);
        primDraw(kPrimTriangleStrip, q.data(), 2, nullptr);
      }
    }
    primFlush();
    grSetDefaultState();
    composeScene();
    const uint64_t before = platform::gpu::glCalls().draws;
    ScrEff_Update(hold ? recomposeHeld : nullptr);
    const uint64_t draws = platform::gpu::glCalls().draws - before;
    primFlush();
    grEndScene();
    return draws;
  }
};

// While frames are held and no effect starts, nothing draws into or reads the capture: its
// screen-sized storage is not made until the effect's start copies the held frame into it.
TEST_F(ScrEffHeldFrameTest, TheCaptureTakesNoStorageUntilAnEffectStarts) {
  const LibWinTexture* capture = ScrEff_GetSystemWork()->capture.GetTexture(0)->texture;
  ASSERT_NE(capture, nullptr);
  for (int frame = 0; frame < 2; ++frame) {
    drawFrame(frame, true);
    presentFrame();
  }
  EXPECT_FALSE(libWinTextureHasStorage(capture));
  PruvTask* task = CrossFade_Create(0);
  ASSERT_NE(task, nullptr);
  ScrEff_SetActive(task, true);
  drawFrame(2, true);
  EXPECT_TRUE(libWinTextureHasStorage(capture));
  presentFrame();
  ScrEff_Kill(task);
  runTaskPass();
}

TEST_F(ScrEffHeldFrameTest, AHeldFrameIsCopiedOnlyWhenAnEffectStartsAndGivesTheSamePictures) {
  struct Run {
    std::vector<uint8_t> capture, back;
  };
  Run runs[2];
  for (const bool hold : {false, true}) {
    SCOPED_TRACE(hold ? "held" : "copied each frame");
    ASSERT_TRUE(ScrEff_Init());
    for (int frame = 0; frame < 3; ++frame) {
      // Without effects a held frame costs the update no draw; a copied one its copy.
      EXPECT_EQ(drawFrame(frame, hold), hold ? 0u : 1u) << "frame " << frame;
      presentFrame();
    }
    // Made between frames, the effect copies the back buffer into the scene surface: that must not
    // land on the held frame.
    PruvTask* task = CrossFade_Create(0);
    ASSERT_NE(task, nullptr);
    ScrEff_SetActive(task, true);
    drawFrame(3, hold);
    Run& run = runs[hold ? 1 : 0];
    glFinish();  // reading a texture does not wait for the passes still drawing into it
    run.capture = gputest::readTexture(ScrEff_GetSystemWork()->capture.GetTexture(0)->texture);
    run.back = gputest::readTexture(grGetBackBufferSurface()->texture.texture);
    presentFrame();
    ScrEff_Kill(task);
    runTaskPass();
    ScrEff_Term();
  }
  ASSERT_FALSE(runs[0].capture.empty());
  EXPECT_TRUE(runs[0].capture == runs[1].capture) << "the capture holds frame 2 either way";
  EXPECT_TRUE(runs[0].back == runs[1].back) << "the start frame shows frame 2 either way";
  // And frame 2 it is, not the start frame's own picture.
  ASSERT_TRUE(ScrEff_Init());
  drawFrame(3, false);
  glFinish();
  EXPECT_FALSE(gputest::readTexture(ScrEff_GetSystemWork()->capture.GetTexture(0)->texture) == runs[1].capture);
  presentFrame();
}

}  // namespace
