// A model drawn into an off-screen target on the headless GL context: the "AdvIsmSprite" task in the
// DrawSolid phase pushes its target, cleared to transparent black, before the model's draw tasks (its
// children) run, and "DrawEnd" pops it and gives the device its clear colour back. Also the graphics
// device accessor.

#include <gtest/gtest.h>

#include <vector>

#include "../../graphics/device/DeviceFixture.h"
#include "../../model/runtime/RuntimeSupport.h"
#include "EventTestKit.h"
#include "Ism2Writer.h"
#include "game/core/GameCore.h"
#include "game/core/GameCoreHooks.h"
#include "game/event/AdvIsmModel.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/device/PSGLGraphics.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/texture/TexturePool.h"
#include "model/object/IsmObject.h"
#include "model/object/IsmObjectHooks.h"
#include "model/render/Ism2Draw.h"
#include "anim2d/face/FaceAnimeSteps.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

struct Seen {
  int runs = 0;
  int32_t depth = -1;
  float clear[4] = {-1, -1, -1, -1};
};
Seen g_seen;

int colourTask(PruvTaskManager*, int type, PruvTask*) {
  if (type == kPruvTaskRun) grSetClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  return kPruvRunChildren;
}

// Stands for the model's own draw tasks: what is bound while they run.
int probeTask(PruvTaskManager*, int type, PruvTask*) {
  if (type == kPruvTaskRun) {
    ++g_seen.runs;
    g_seen.depth = gptGetRenderTargetDepth();
    grGetClearColor(g_seen.clear);
  }
  return kPruvRunChildren;
}

class EventModelSprite : public eventtest::EventTest {
 protected:
  void SetUp() override {
    EventTest::SetUp();
    if (HasFatalFailure()) return;
    // The game speed lets every frame run only with a frame rate to go by.
    frameRateSetSource([] { return 60.0f; });
    ASSERT_TRUE(gl_.up());
    ASSERT_TRUE(gptInit(kGptRecordCount, nullptr));
    ASSERT_TRUE(gameCoreSetup());
    ASSERT_TRUE(CIsm2Runtime::InitializeWithoutShaders(4));
    g_seen = Seen{};
  }
  void TearDown() override {
    if (object_ != nullptr) ism2ObjRelease(object_);
    CIsm2Runtime::Finalize();
    gameCoreTerminate();
    ism2SetGameCoreHooks(IsmGameCoreHooks{});
    effSetGameCoreHooks(EffectGameCoreHooks{});
    faceAnimeSetGameCoreHooks(FaceAnimeGameCoreHooks{});
    gptUpdate();
    EXPECT_TRUE(gptTerm());
    gl_.down();
    frameRateSetSource(nullptr);
    EventTest::TearDown();
  }
  IsmObject* makeObject() {
    image_ = qvtools::writeIsm2(qvtools::ism2RigModel(qv::Endian::Little, 4));
    object_ = ism2ObjCreate(Ism2Image{image_.data(), image_.size()}, 4, 1, false, false);
    return object_;
  }

  devicetest::DeviceScope gl_;
  rttest::RecordingGpu gpu_;
  std::vector<uint8_t> image_;
  IsmObject* object_ = nullptr;
};

TEST_F(EventModelSprite, TheModelDrawsIntoItsClearedTargetBetweenTheSpriteAndItsDrawEnd) {
  AdvIsmSpriteWork sprite{};
  advIsmModelInit(&sprite.model);
  PruvTask* task = advIsmSpriteCreate(&sprite, 64, 32);
  ASSERT_NE(task, nullptr);
  PruvTaskManager* tm = gtfGetManager();
  EXPECT_STREQ(tm->GetTaskName(task), "AdvIsmSprite");
  EXPECT_EQ(tm->GetParent(task), gameCoreGetDrawSolidTask());
  ASSERT_NE(sprite.target, nullptr);
  EXPECT_EQ(gptGetWidth(sprite.target), 64);
  EXPECT_EQ(gptGetHeight(sprite.target), 32);
  PruvTask* end = tm->GetFirstChild(task);
  ASSERT_NE(end, nullptr);
  EXPECT_STREQ(tm->GetTaskName(end), "DrawEnd");
  ASSERT_NE(tm->CreateTask(task, 0, "probe", 0, 0, probeTask, nullptr), nullptr);
  // The scene's clear colour as the phase has it when the sprite's turn comes.
  ASSERT_NE(gameCoreAddDrawSolidTask("colour", 10, colourTask, nullptr), nullptr);

  // Tasks made outside a pass join a few passes later.
  for (int i = 0; i < 10 && g_seen.runs == 0; ++i) frame();
  EXPECT_GE(g_seen.runs, 1);
  EXPECT_EQ(g_seen.depth, 0) << "no model: nothing pushed";

  // The target starts opaque, cleared with the device's colour.
  ASSERT_NE(gptPushRenderTarget(sprite.target, 0, true, 3), nullptr);
  ASSERT_TRUE(gptPopRenderTarget());
  const GpuTexture* gpu = texPoolGetReadyTexture(sprite.target);
  ASSERT_NE(gpu, nullptr);
  EXPECT_EQ(devicetest::texel(gpu->texture, 10, 10).a, 255);

  sprite.model.object = makeObject();
  ASSERT_NE(sprite.model.object, nullptr);
  const int runs = g_seen.runs;
  for (int i = 0; i < 10 && g_seen.runs == runs; ++i) frame();
  EXPECT_EQ(g_seen.depth, 1) << "the model draws into the target";
  for (float c : g_seen.clear) EXPECT_FLOAT_EQ(c, 0.0f) << "cleared to transparent black";
  EXPECT_EQ(gptGetRenderTargetDepth(), 0) << "DrawEnd popped it";
  EXPECT_EQ(sprite.pushed, 0);
  float after[4];
  grGetClearColor(after);
  EXPECT_FLOAT_EQ(after[0], 0.25f);
  EXPECT_FLOAT_EQ(after[2], 0.75f);
  EXPECT_EQ(devicetest::texel(gpu->texture, 10, 10), (devicetest::Rgba{0, 0, 0, 0})) << "the target was cleared";

  sprite.model.object = nullptr;  // the test owns the object
  advIsmSpriteRelease(&sprite);
  EXPECT_EQ(sprite.target, nullptr);
  EXPECT_TRUE(tm->IsDead(task) || !tm->Owns(task) || tm->GetTaskWork(task) != &sprite);
}

// The accessor hands out the device the graphics start-up made.
TEST_F(EventModelSprite, TheGraphicsAccessorIsTheDeviceOfTheStartUp) {
  ASSERT_NE(grPeekDevice(), nullptr);
  EXPECT_EQ(advGetGraphics(), grPeekDevice());
  EXPECT_TRUE(advGetGraphics()->IsInitialized());
}

}  // namespace
