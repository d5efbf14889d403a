// Attached objects drawn on the headless GL context: the culling bits of the render flags.

#include <gtest/gtest.h>

#include "../../graphics/prim/PrimFixture.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "script/cwd/CwdSteps.h"
#include "script/cwd/WorkEffects.h"
#include "script/work/JsJointRun.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSystem.h"
#include "script/work/JsWork.h"

namespace {

constexpr int kCanvas = 100;

class WorkObjectDraw : public primtest::PrimTest {
 protected:
  void SetUp() override {
    primtest::PrimTest::SetUp();
    if (HasFatalFailure()) return;
    JS_SetExtensionHooks(cwdExtensionHooks());
    JS_SetJointRunThreads(false);
    JsInitConfig config;
    config.workCount = 8;
    config.subWorkCount = 32;
    ASSERT_TRUE(JS_Init(config));
    JS_SetTimeScale(1.0f);
    JS_TimeScaleStep();
    work_ = JS_WorkCreate(1, nullptr);
    ASSERT_GE(work_, 0);
  }
  void TearDown() override {
    JS_Term();
    JS_SetExtensionHooks(JsExtensionHooks{});
    JS_SetJointRunThreads(true);
    primtest::PrimTest::TearDown();
  }

  static Matrix44 placed(float x, float y, float scale) {
    Matrix44 m;
    mtxIdentity(&m);
    m.m[0][0] = m.m[1][1] = scale;
    m.m[3][0] = x;
    m.m[3][1] = y;
    return m;
  }

  // Draws the object in slot 0 of joint 0 with the render flags on a black canvas; true when the
  // canvas centre came out white.
  bool drawsWith(int32_t flags) {
    const float black[4] = {0, 0, 0, 1};
    TextureRecord* canvas = beginCanvas(kCanvas, kCanvas, black);
    EXPECT_NE(canvas, nullptr);
    if (canvas == nullptr) return false;
    const Matrix44 m = placed(50.0f, 50.0f, 40.0f);
    const float colour[3] = {1, 1, 1}, alpha = 1.0f, offset[2] = {0, 0};
    JsDrawRecord record{&m, colour, &alpha, offset, JS_GetWork(work_), 0, flags};
    JS_SubWorkCommand(work_, 0, 0, kJsCmdDraw, &record, 0);
    endCanvas();
    const gputest::Rgba centre = canvasPixel(canvas, kCanvas / 2, kCanvas / 2);
    gptRelease(canvas);
    return centre.r > 200;
  }

  int32_t work_ = -1;
};

// Every object below goes round its corners the same way (top left, top right, then down), which on
// the canvas is a front face: bit 7 (cull mode 1, back faces) leaves it, bit 8 (cull mode 2, front
// faces) hides it, no bit draws it. Only the effect model swaps the two bits.
TEST_F(WorkObjectDraw, BitSevenCullsBackFacesAndBitEightFrontFacesForSpritesBillboardsAndRibbons) {
  enum Object { kSprite, kBillboard, kRibbon };
  for (Object object : {kSprite, kBillboard, kRibbon}) {
    SCOPED_TRACE(object);
    JS_SubWorkRelease(work_, 0, 0);
    switch (object) {
      case kSprite:
        ASSERT_EQ(JS_SpriteAttach(work_, 0, -0.5f, -0.5f, 0, 1, 1, nullptr, 0, 0, 1, 1, 0), 1);
        break;
      case kBillboard:
        ASSERT_EQ(JS_QuadAttach(work_, 0, nullptr, 0, 0, 1, 1), 1);
        break;
      case kRibbon: {
        // Two advances a frame apart at lag 1 leave the ends' earlier place in sample 1.
        ASSERT_EQ(JS_RibbonAttach(work_, 0, nullptr, 0, 1.0f, 1, {-20, 0, 0}, {20, 0, 0}), 1);
        int32_t one = 1;
        Matrix44 lower = placed(50.0f, 70.0f, 1.0f), upper = placed(50.0f, 30.0f, 1.0f);
        JS_SubWorkCommand(work_, 0, 0, kJsCmdAdvance, &one, reinterpret_cast<intptr_t>(&lower));
        JS_SubWorkCommand(work_, 0, 0, kJsCmdAdvance, &one, reinterpret_cast<intptr_t>(&upper));
        break;
      }
    }
    EXPECT_TRUE(drawsWith(0));
    EXPECT_TRUE(drawsWith(0x80));
    EXPECT_FALSE(drawsWith(0x100));
    EXPECT_TRUE(drawsWith(0x180)) << "bit 7 wins";
  }
}

}  // namespace
