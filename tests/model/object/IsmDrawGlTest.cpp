// A model object drawn by its toon task with the real model renderer on the headless GL context:
// the stand-in phases' camera and the object's transform decide where it shows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "Ism2Writer.h"
#include "SampleDungeon.h"
#include "SampleDungeonArt.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/effect/EffectPhases.h"
#include "graphics/gpu/GpuTestWindow.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTexture.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Prepare.h"
#include "model/object/IsmDraw.h"
#include "model/object/IsmObject.h"
#include "model/object/IsmObjectHooks.h"
#include "model/object/IsmObjectSystem.h"
#include "model/object/IsmPhases.h"
#include "model/render/Ism2Draw.h"
#include "model/render/Ism2DrawGpu.h"
#include "model/render/Ism2Params.h"
#include "model/runtime/Ism2RtGpu.h"
#include "model/runtime/Ism2Runtime.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr int kSize = 96;

class IsmDrawGl : public gputest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    ism2RtSetGpu(Ism2RtGpu{});
    grMemInit();
    ASSERT_EQ(gtfInit(), 0);
    ASSERT_TRUE(effectPhasesCreate());
    ASSERT_TRUE(ismPhasesCreate());
  }
  void TearDown() override {
    gtfTerm();
    effSetGameCoreHooks(EffectGameCoreHooks{});
    ism2SetGameCoreHooks(IsmGameCoreHooks{});
    ism2SetCullFrustum(nullptr);
    CIsm2Runtime::Finalize();
    ism2Globals() = Ism2RenderGlobals{};
    GpuTest::TearDown();
  }
};

TEST_F(IsmDrawGl, TheToonTaskDrawsTheObjectWhereItsTransformAndTheCameraPutIt) {
  ASSERT_TRUE(CIsm2Runtime::Initialize(8));
  std::vector<uint8_t> white(4 * 4 * 4, 255);
  GpuTexture albedo{nullptr};
  libWinTextureInit(&albedo, white.data(), kLibWinKindRgba, 4, 4, 1);
  ASSERT_NE(albedo.texture, nullptr);
  libWinTextureSetUAddrMode(&albedo, 0);
  libWinTextureSetVAddrMode(&albedo, 0);
  const uint32_t albedoHandle = ism2TextureHandle(&albedo);
  CIsm2Runtime::SetOverrideTextures(albedoHandle, 0);

  // A strip 2 high and 0.6 wide standing on the origin, posed every frame from a two-joint motion.
  std::vector<uint8_t> model = qvtools::writeIsm2(qvtools::ism2SkinnedStrip(qv::Endian::Little, 8, 2.0f, 0.6f));
  std::vector<uint8_t> motion = qvtools::writeIsm2(qvtools::ism2RigAnimation(qv::Endian::Little, 2, 0));
  ASSERT_TRUE(ism2FilePrepare(model.data(), model.size()));
  IsmObject* o = ism2ObjCreate(Ism2Image{model.data(), model.size()}, 1, 0, false, false);
  ASSERT_NE(o, nullptr);
  ASSERT_TRUE(ism2ObjBindMotion(o, 0, Ism2Image{motion.data(), motion.size()}, nullptr, 0));
  ASSERT_TRUE(ism2ObjPlayMotion(o, 0, 0.0f, 0.0f));
  ASSERT_TRUE(ism2ObjSetColor(o, 1.0f, 210 / 255.0f, 170 / 255.0f, 1.0f));
  ASSERT_TRUE(ism2ObjStartDrawToon(o, 0, nullptr));
  const float eye[3] = {0, 1, 5}, target[3] = {0, 1, 0};
  ismPhasesSetCamera(eye, target, 50.0f * 3.14159265f / 180.0f);

  const gputest::Rgba background{40, 60, 90, 255};
  auto drawnAt = [&](float x) {
    EXPECT_TRUE(ism2ObjSetPos(o, x, 0, 0));
    // The toon passes end with depth writes off, which would keep the new target's depth uncleared.
    libWinSetFrontDepthWriteEnable(context(), kLibWinDepthWriteEnabled);
    gputest::Target picture(context(), kSize, kSize, background);
    // The phases and tasks join over the first passes; the toon draw waits out its delay.
    for (int i = 0; i < 16; ++i) gtfGetManager()->Run(nullptr, kPruvTaskRun);
    // The picture's middle row, from the left: which columns show the strip.
    std::vector<int> columns;
    for (int px = 0; px < kSize; ++px)
      if (!gputest::near(picture.pixel(px, kSize / 2), background, 8)) columns.push_back(px);
    return columns;
  };
  const std::vector<int> centred = drawnAt(0.0f);
  ASSERT_FALSE(centred.empty()) << "the object is drawn";
  EXPECT_LE(centred.front(), kSize / 2);
  EXPECT_GE(centred.back(), kSize / 2);
  const std::vector<int> right = drawnAt(1.0f);
  ASSERT_FALSE(right.empty());
  EXPECT_GT(right.front(), kSize / 2) << "moved right, out of the centre";

  ASSERT_TRUE(ism2ObjSetColor(o, 1.0f, 210 / 255.0f, 170 / 255.0f, 0.0f));
  EXPECT_TRUE(drawnAt(0.0f).empty()) << "alpha 0 draws nothing";

  ASSERT_TRUE(ism2ObjUnbindMotion(o, 0, nullptr, nullptr));
  EXPECT_EQ(ism2ObjRelease(o).data, model.data());
  ism2TextureHandleRelease(albedoHandle);
  libWinReleaseTextureEntry(&albedo);
}

// The cave floor is drawn in its stone picture, repeated every 1.6 units and shaded by its vertex
// colour (doubled by the material), with 0.15 of the scene's ambient light added: a picture in many
// colours wherever the camera looks, far from the picture's first repeat too (clamped, that far
// corner would be one edge texel), and lifted evenly by the cave's light.
TEST_F(IsmDrawGl, TheSampleDungeonFloorIsDrawnInItsRepeatedStonePictureLitByTheAmbientLight) {
  ASSERT_TRUE(CIsm2Runtime::Initialize(8));
  const qvtools::CavePicture stone = qvtools::sampleCavePicture(qvtools::CaveSurface::Floor);
  GpuTexture albedo{nullptr};
  libWinTextureInit(&albedo, stone.rgba.data(), kLibWinKindRgba, qvtools::CavePicture::kSize, qvtools::CavePicture::kSize, 1);
  ASSERT_NE(albedo.texture, nullptr);
  const uint32_t albedoHandle = ism2TextureHandle(&albedo);
  double pictureMean[3] = {0, 0, 0};
  for (size_t i = 0; i < stone.rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c) pictureMean[c] += stone.rgba[i + c] / static_cast<double>(stone.rgba.size() / 4);

  // The map model as the dungeon draws it: the plain draw task, the model's own colour white.
  std::vector<uint8_t> model = qvtools::sampleDungeonDrawModel();
  ASSERT_TRUE(ism2FilePrepare(model.data(), model.size()));
  const Ism2Image image{model.data(), model.size()};
  ASSERT_TRUE(ism2FileSetTextureHandleByName(image, qvtools::sampleCaveTextureName(qvtools::CaveSurface::Floor), albedoHandle));
  IsmObject* o = ism2ObjCreate(image, 1, 0, false, false);
  ASSERT_NE(o, nullptr);
  ASSERT_TRUE(ism2ObjStartDraw(o, 0, nullptr));
  struct View {
    size_t colours = 0;
    double mean[3] = {0, 0, 0};
  };
  // The middle 32 x 32 pixels, looking down on `target` from above its south side.
  auto floorIn = [&](const float (&target)[3], float r, float g, float b) {
    const float eye[3] = {target[0], target[1] + 4, target[2] - 2};
    ismPhasesSetCamera(eye, target, 50.0f * 3.14159265f / 180.0f);
    ism2Globals().ambient.Set(r, g, b);
    libWinSetFrontDepthWriteEnable(context(), kLibWinDepthWriteEnabled);
    gputest::Target picture(context(), kSize, kSize, {0, 0, 0, 255});
    for (int i = 0; i < 16; ++i) gtfGetManager()->Run(nullptr, kPruvTaskRun);
    View v;
    std::set<uint32_t> seen;
    for (int y = kSize / 2 - 16; y < kSize / 2 + 16; ++y)
      for (int x = kSize / 2 - 16; x < kSize / 2 + 16; ++x) {
        const gputest::Rgba p = picture.pixel(x, y);
        seen.insert(static_cast<uint32_t>(p.r << 16 | p.g << 8 | p.b));
        v.mean[0] += p.r / 1024.0, v.mean[1] += p.g / 1024.0, v.mean[2] += p.b / 1024.0;
      }
    v.colours = seen.size();
    return v;
  };
  const float middle[3] = {0, 0, 6}, farCorner[3] = {6, 0, 10};
  for (const auto* target : {&middle, &farCorner}) {
    SCOPED_TRACE((*target)[0]);
    const View dark = floorIn(*target, 0, 0, 0);
    EXPECT_GT(dark.colours, 40u) << "the stone picture, not one colour";
    // The floor's warm grey vertex colour, doubled, over the picture's mean.
    const double vertex[3] = {0x74, 0x6A, 0x5C};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(dark.mean[c], pictureMean[c] * 2 * vertex[c] / 255.0, 16.0) << "channel " << c;
    const View lit = floorIn(*target, 0.5f, 0.35f, 0.6f);
    const double lift[3] = {0.5, 0.35, 0.6};
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(lit.mean[c] - dark.mean[c], 2 * 0.15 * lift[c] * 255, 6.0) << "channel " << c;
  }

  EXPECT_EQ(ism2ObjRelease(o).data, model.data());
  ism2TextureHandleRelease(albedoHandle);
  libWinReleaseTextureEntry(&albedo);
}

}  // namespace
