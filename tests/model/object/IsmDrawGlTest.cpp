// A model object drawn by its toon task with the real model renderer on the headless GL context:
// the stand-in phases' camera and the object's transform decide where it shows.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Ism2Writer.h"
#include "SampleDungeon.h"
#include "SampleDungeonArt.h"
#include "SampleUnitArt.h"
#include "SampleUnits.h"
#include "graphics/device/PostEffect.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/effect/EffectPhases.h"
#include "graphics/gpu/GpuTestWindow.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTexture.h"
#include "graphics/texture/Tid.h"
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
#include "model/runtime/Ism2RtGeometry.h"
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

// A skinned body in its rest pose lands and shades as the same body drawn without its skin: the joint
// palette then holds only the world matrix, which the skinned program applies where the plain one
// applies the world. The one difference the programs keep is the character channel (post-effect
// channel 0, which a dungeon map sets to 1.1 unless its map says otherwise): it scales the skinned
// program's vertex colour alone, so characters, which are skinned, come out that much brighter.
TEST_F(IsmDrawGl, ASampleBodyAtRestDrawsAsItsUnskinnedSelfSaveForTheCharacterChannel) {
  ASSERT_TRUE(CIsm2Runtime::Initialize(8));
  std::map<std::string, std::vector<uint8_t>> files;
  qvtools::writeSampleUnitAssets([&](const std::string& path, const std::vector<uint8_t>& bytes, const std::string&) {
    if (path.starts_with("MODEL/CHARA/001/")) files[path] = bytes;
  });
  std::vector<uint8_t> model = files["MODEL/CHARA/001/002.ism2"];
  ASSERT_TRUE(ism2FilePrepare(model.data(), model.size()));
  const Ism2Image image{model.data(), model.size()};
  const qvtools::UnitArt art = qvtools::sampleUnitArt(1);
  const std::vector<uint8_t>& rampFile = files["MODEL/CHARA/001/TEXTURE/000/toon_shadow.tid"];
  TidImage ramp;
  ASSERT_TRUE(tidOpen(ramp, rampFile.data(), rampFile.size()));
  const std::vector<uint8_t> white(4 * 4 * 4, 255);
  GpuTexture textures[3] = {{nullptr}, {nullptr}, {nullptr}};
  libWinTextureInit(&textures[0], white.data(), kLibWinKindRgba, 4, 4, 1);
  libWinTextureInit(&textures[1], art.rgba.data(), kLibWinKindRgba, art.kWidth, art.kSize, 1);
  libWinTextureInit(&textures[2], tidGetData(ramp), kLibWinKindRgba, tidGetWidth(ramp), tidGetHeight(ramp), 1);
  uint32_t handles[3];
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(textures[i].texture, nullptr);
    libWinTextureSetUAddrMode(&textures[i], 2);
    libWinTextureSetVAddrMode(&textures[i], 2);
    handles[i] = ism2TextureHandle(&textures[i]);
  }
  CIsm2Runtime::SetOverrideTextures(handles[0], 0);
  ASSERT_TRUE(ism2FileSetTextureHandleByName(image, "face_c01", handles[0]));
  ASSERT_TRUE(ism2FileSetTextureHandleByName(image, "body", handles[1]));
  ASSERT_TRUE(ism2FileSetTextureHandleByName(image, "toon_shadow", handles[2]));

  IsmObject* o = ism2ObjCreate(image, 1, 0, false, false);
  ASSERT_NE(o, nullptr);
  ASSERT_TRUE(ism2ObjSetColor(o, 1.0f, 1.0f, 1.0f, 1.0f));
  ASSERT_TRUE(ism2ObjStartDrawToon(o, 0, nullptr));
  // Moved, turned toward the camera's right and grown, so the world matrix folded into the palette
  // is more than a translation; lit from above and before, across the toon ramp.
  ASSERT_TRUE(ism2ObjSetPos(o, 0.3f, 0.0f, -0.4f));
  ASSERT_TRUE(ism2ObjSetRot(o, 0.0f, 0.6f, 0.0f));
  ASSERT_TRUE(ism2ObjSetScale(o, 1.2f, 1.2f, 1.2f));
  const float eye[3] = {0.3f, 0.7f, 1.5f}, target[3] = {0.3f, 0.65f, -0.4f};
  ismPhasesSetCamera(eye, target, 50.0f * 3.14159265f / 180.0f);
  ism2Globals().lightDirection.Set(-0.26f, -0.85f, -0.46f);
  ism2Globals().lightColour.Set(1.0f, 1.0f, 1.0f);

  constexpr int kBody = 128;
  const gputest::Rgba background{40, 60, 90, 255};
  // Colours only: the targets' alpha is not what the programs are compared on.
  const auto same = [](const gputest::Rgba& a, const gputest::Rgba& b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
  };
  auto draw = [&]() {
    libWinSetFrontDepthWriteEnable(context(), kLibWinDepthWriteEnabled);
    gputest::Target picture(context(), kBody, kBody, background);
    for (int i = 0; i < 16; ++i) gtfGetManager()->Run(nullptr, kPruvTaskRun);
    std::vector<gputest::Rgba> pixels;
    for (int y = 0; y < kBody; ++y)
      for (int x = 0; x < kBody; ++x) pixels.push_back(picture.pixel(x, y));
    return pixels;
  };
  // The same geometry through the plain toon program: its skin stream out of sight for one draw.
  ISM2RUNTIMEVERTEXSTREAM* stream = ism2RtGetGeometry(o->runtime->instance, 0)->ptVertexStream_;
  ASSERT_NE(stream->secondCopy, nullptr) << "the body is skinned";
  auto drawUnskinned = [&]() {
    uint8_t* skin = stream->secondCopy;
    stream->secondCopy = nullptr;
    std::vector<gputest::Rgba> pixels = draw();
    stream->secondCopy = skin;
    return pixels;
  };
  PostEffect* post = postEffectGet();
  ASSERT_NE(post, nullptr);
  post->SetChannelParam(0, 1.0f);
  const std::vector<gputest::Rgba> skinned = draw(), plain = drawUnskinned();
  size_t figure = 0, apart = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    figure += same(plain[i], background, 0) ? 0 : 1;
    apart += same(skinned[i], plain[i], 2) ? 0 : 1;
  }
  EXPECT_GT(figure, static_cast<size_t>(kBody * kBody / 16)) << "the body is drawn";
  EXPECT_EQ(apart, 0u) << "pixels that differ between the skinned and the plain draw at rest";

  // The character channel lights the skinned figure by its factor and leaves the plain one as it was.
  post->SetChannelParam(0, 1.1f);
  const std::vector<gputest::Rgba> brighter = draw(), plainAgain = drawUnskinned();
  post->SetChannelParam(0, 1.0f);
  double sum[2] = {0.0, 0.0};
  size_t unchanged = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    unchanged += same(plainAgain[i], plain[i], 0) ? 1 : 0;
    if (same(plain[i], background, 0) || same(brighter[i], background, 0)) continue;
    if (plain[i].r > 220 || plain[i].g > 220 || plain[i].b > 220) continue;  // clamped once brightened
    sum[0] += plain[i].r + plain[i].g + plain[i].b;
    sum[1] += brighter[i].r + brighter[i].g + brighter[i].b;
  }
  EXPECT_EQ(unchanged, plain.size()) << "the plain program takes no character channel";
  ASSERT_GT(sum[0], 0.0);
  EXPECT_NEAR(sum[1] / sum[0], 1.1, 0.02) << "the skinned figure is brightened by the channel";

  ASSERT_TRUE(ism2ObjRelease(o).data != nullptr);
  for (int i = 0; i < 3; ++i) {
    ism2TextureHandleRelease(handles[i]);
    libWinReleaseTextureEntry(&textures[i]);
  }
  postEffectRelease();
}

}  // namespace
