// The model renderer with its real programs on the headless GL context: a posed two-joint skinned
// strip drawn with the outline pass, then the toon pass, compared with a reference picture this
// project made (kept in golden/; QV_UPDATE_GOLDEN=1 writes the picture as the new reference); the
// sample units' bodies in the toon pass; the global texture setters against the bound set; and the
// fragment-state changes of shapes drawn one after another.

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Ism2Writer.h"
#include "PngRead.h"
#include "SampleUnitArt.h"
#include "SampleUnits.h"
#include "graphics/gpu/GpuTestWindow.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTexture.h"
#include "graphics/texture/Tid.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Half.h"
#include "model/file/Ism2Prepare.h"
#include "model/render/Ism2Draw.h"
#include "model/render/Ism2DrawGpu.h"
#include "model/render/Ism2Params.h"
#include "model/render/Ism2Shader.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2RtGpu.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "model/runtime/Ism2Runtime.h"
#include "platform/gpu/GlCallCounts.h"
#include "platform/gpu/ProgramRegistry.h"

namespace {

constexpr int kIsm2RendererGlSize = 96;

Matrix44 ism2RendererGlIdentity() {
  Matrix44 m;
  std::memset(&m, 0, sizeof m);
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

Matrix44 product(const Matrix44& first, const Matrix44& then) {
  Matrix44 out;
  then.Multiply(&out, first);
  return out;
}

// Row-vector perspective: camera at z = distance looking down -z.
Matrix44 cameraMatrix(float distance, float fovY) {
  Matrix44 view = ism2RendererGlIdentity();
  view.m[3][1] = -1.0f;  // centre the strip's middle
  view.m[3][2] = -distance;
  Matrix44 projection;
  std::memset(&projection, 0, sizeof projection);
  const float f = 1.0f / std::tan(fovY * 0.5f), nearZ = 0.1f, farZ = 50.0f;
  projection.m[0][0] = f;
  projection.m[1][1] = f;
  projection.m[2][2] = (farZ + nearZ) / (nearZ - farZ);
  projection.m[2][3] = -1.0f;
  projection.m[3][2] = 2.0f * farZ * nearZ / (nearZ - farZ);
  return product(view, projection);
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgba, int w, int h) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(w);
  image.height = static_cast<png_uint_32>(h);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

::testing::AssertionResult matchesReference(const std::vector<uint8_t>& rgba, const std::string& name) {
  const std::string golden = std::string(QV_MODEL_GOLDEN_DIR) + "/" + name + ".png";
  const char* update = std::getenv("QV_UPDATE_GOLDEN");
  if (update != nullptr && update[0] == '1') {
    std::filesystem::create_directories(QV_MODEL_GOLDEN_DIR);
    return writePng(golden, rgba, kIsm2RendererGlSize, kIsm2RendererGlSize) ? ::testing::AssertionSuccess()
                                                : ::testing::AssertionFailure() << "cannot write " << golden;
  }
  const char* tmp = std::getenv("QV_TEST_TMP");
  const std::string actual = std::string(tmp != nullptr ? tmp : "/tmp") + "/" + name + ".actual.png";
  qvtest::PngImage expected;
  if (!qvtest::readPng(golden, expected)) {
    writePng(actual, rgba, kIsm2RendererGlSize, kIsm2RendererGlSize);
    return ::testing::AssertionFailure() << "no reference picture " << golden << "; this run's is " << actual;
  }
  if (expected.width != kIsm2RendererGlSize || expected.height != kIsm2RendererGlSize) return ::testing::AssertionFailure() << "size differs";
  size_t bad = 0;
  int worst = 0;
  for (size_t p = 0; p < rgba.size() / 4; ++p) {
    int d = 0;
    for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(rgba[p * 4 + c] - expected.rgba[p * 4 + c]));
    if (d > 6) ++bad;
    worst = std::max(worst, d);
  }
  if (bad > static_cast<size_t>(kIsm2RendererGlSize * kIsm2RendererGlSize / 200)) {
    writePng(actual, rgba, kIsm2RendererGlSize, kIsm2RendererGlSize);
    return ::testing::AssertionFailure() << bad << " pixels differ by more than 6 (worst " << worst
                                         << "); this run's is " << actual;
  }
  return ::testing::AssertionSuccess();
}

class Ism2RendererGl : public gputest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    ism2RtSetGpu(Ism2RtGpu{});
    grMemInit();
  }
  void TearDown() override {
    CIsm2Runtime::Finalize();
    ism2Globals() = Ism2RenderGlobals{};
    GpuTest::TearDown();
  }
};

// The three floats GL holds for a vector uniform of a model program.
std::vector<float> held(const CIsm2ShaderProgram* program, const char* name) {
  const Ism2ShaderParameter* p = program->FindParameter(kIsm2ParamUniform, ism2ParameterSlotCode(name), name);
  if (p == nullptr) return {};
  const platform::gpu::ProgramParameter* q = p->handle->handle;
  float values[4] = {};
  glGetUniformfv(platform::gpu::programGlName(q->program), q->location, values);
  return {values[0], values[1], values[2]};
}

TEST_F(Ism2RendererGl, ShaderSetsAreBuiltAtTheirFirstLookupHoldingTheGlobalValuesWrittenBefore) {
  ASSERT_TRUE(CIsm2Runtime::Initialize(8));
  CIsm2ShaderContainer* c = CIsm2Runtime::GetShaderContainer();
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->CountPrograms(), 0);
  // Written with nothing built: the last write of a parameter counts.
  Ism2SetLightColor(c, 9, 9, 9);
  Ism2SetEyePos(c, 1, 2, 3);
  Ism2SetLightColor(c, 0.25f, 0.5f, 0.75f);
  EXPECT_EQ(c->CountPrograms(), 0);

  CIsm2ShaderSet* toon = c->FindSet(2, 0, 0, 0);
  ASSERT_NE(toon, nullptr);
  EXPECT_EQ(c->CountPrograms(), 2);
  EXPECT_EQ(held(toon->fragmentProgram, "lightColor"), (std::vector<float>{0.25f, 0.5f, 0.75f}));
  EXPECT_EQ(held(toon->vertexProgram, "vecEyePos"), (std::vector<float>{1, 2, 3}));

  // A global write reaches the built programs and is kept for later ones; a write into the current
  // set stays with that set's programs.
  Ism2SetEyePos(c, 4, 5, 6);
  EXPECT_EQ(held(toon->vertexProgram, "vecEyePos"), (std::vector<float>{4, 5, 6}));
  ASSERT_TRUE(c->BindSet(2, 0, 0, 0));
  Ism2SetEyePos(c, 7, 8, 9);
  c->Unbind();
  const CIsm2ShaderSet* skinned = c->FindSet(2, 1, 0, 0);
  ASSERT_NE(skinned, nullptr);
  EXPECT_EQ(c->CountPrograms(), 3);
  EXPECT_EQ(held(skinned->vertexProgram, "vecEyePos"), (std::vector<float>{4, 5, 6}));
  EXPECT_EQ(held(toon->vertexProgram, "vecEyePos"), (std::vector<float>{7, 8, 9}));
}

TEST_F(Ism2RendererGl, PosedSkinnedStripWithToonShadingAndOutline) {
  ASSERT_TRUE(CIsm2Runtime::Initialize(8));

  // An albedo white on the left and black on the right, and a toon ramp from dark to light.
  const uint8_t halves[2 * 4] = {255, 255, 255, 255, 0, 0, 0, 255};
  std::vector<uint8_t> ramp(64 * 4 * 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 64; ++x) {
      const uint8_t v = static_cast<uint8_t>(x < 48 ? 90 : 240);
      uint8_t* p = &ramp[(static_cast<size_t>(y) * 64 + x) * 4];
      p[0] = v, p[1] = v, p[2] = static_cast<uint8_t>(v * 0.9f), p[3] = 255;
    }
  GpuTexture albedo{nullptr}, toon{nullptr};
  libWinTextureInit(&albedo, halves, kLibWinKindRgba, 2, 1, 1);
  libWinTextureInit(&toon, ramp.data(), kLibWinKindRgba, 64, 4, 1);
  ASSERT_NE(albedo.texture, nullptr);
  ASSERT_NE(toon.texture, nullptr);
  libWinTextureSetUAddrMode(&albedo, 2);
  libWinTextureSetVAddrMode(&albedo, 2);
  libWinTextureSetUAddrMode(&toon, 2);
  libWinTextureSetVAddrMode(&toon, 2);
  const uint32_t albedoHandle = ism2TextureHandle(&albedo), toonHandle = ism2TextureHandle(&toon);

  qvtools::Ism2Document d = qvtools::ism2SkinnedStrip(qv::Endian::Little, 8, 2.0f, 0.6f);
  d.textures = {{5, "toon_shadow", "toon_shadow.tid"}};
  // The texture coordinate is stored in the normal's and tangent's fourth components (bytes 18 and 26
  // of the file's vertex), which the load re-pack brings together at 18: u = 0.1 samples the white
  // half. The vertex colour stays at 28 for the outline programs too, so the outline is opaque.
  auto fourth = [&](uint32_t offset, float value) {
    qvtools::Ism2WAttribute w;
    w.semantic = 99;
    w.components = 1;
    w.type = kIsm2TypeHalf;
    w.offset = offset;
    w.values.assign(d.meshes[0].streams[0].vertexCount, ism2FloatToHalf(value));
    d.meshes[0].streams[0].attributes.push_back(w);
  };
  fourth(18, 0.1f);
  fourth(26, 0.5f);
  std::vector<uint8_t> bytes = qvtools::writeIsm2(d);
  ASSERT_TRUE(ism2FilePrepare(bytes.data(), bytes.size()));
  const Ism2Image image{bytes.data(), bytes.size()};
  ASSERT_TRUE(ism2FileSetTextureHandleByName(image, "toon_shadow", toonHandle));
  CIsm2RuntimeDB* h = CIsm2Runtime::CreateRuntimeDB(image, 2, false);
  ASSERT_NE(h, nullptr);
  h->SetColor(1.0f, 210 / 255.0f, 170 / 255.0f, 1.0f);
  // A thick outline: material value 29 above 2 widens it.
  ASSERT_TRUE(h->SetAllShapesValue29(14.0f));

  // Pose: j1 bends the upper half 40 degrees about z around the middle of the strip.
  ISM2RUNTIMEJOINT* j = h->instance->joints;
  ASSERT_NE(j, nullptr);
  const int32_t slot = Ism2GetFrameSlot();
  const float a = 40.0f * 3.14159265f / 180.0f;
  Matrix44 toPivot = ism2RendererGlIdentity(), turn = ism2RendererGlIdentity(), back = ism2RendererGlIdentity();
  toPivot.m[3][1] = -1.0f;
  turn.m[0][0] = std::cos(a), turn.m[0][1] = std::sin(a);
  turn.m[1][0] = -std::sin(a), turn.m[1][1] = std::cos(a);
  back.m[3][1] = 1.0f;
  j->palette[slot][0] = ism2RendererGlIdentity();
  j->palette[slot][1] = product(product(toPivot, turn), back);
  j->paletteReady[slot] = 0;

  CIsm2Runtime::SetOverrideTextures(albedoHandle, 0);
  CIsm2Runtime::SetFieldOfView(120.0f);
  CIsm2Runtime::SetEyePos(0, 1, 1.5f);
  Ism2RenderGlobals& g = ism2Globals();
  g.lightDirection.Set(-0.5f, -0.3f, -0.81f);
  g.lightColour.Set(1, 1, 1);
  h->SetRimColor(0, 0, 0);

  gputest::Target target(context(), kIsm2RendererGlSize, kIsm2RendererGlSize, {40, 60, 90, 255});
  const Matrix44 mvp = cameraMatrix(4.0f, 50.0f * 3.14159265f / 180.0f), world = ism2RendererGlIdentity();
  ASSERT_TRUE(h->SetDrawPass(3));
  Ism2DrawModel(h, 0, &mvp, &world, &world, nullptr);
  EXPECT_EQ(Ism2GetDrawStats().drawCalls, 1u);
  ASSERT_TRUE(h->SetDrawPass(2));
  Ism2DrawModel(h, 0, &mvp, &world, &world, nullptr);
  EXPECT_EQ(Ism2GetDrawStats().drawCalls, 1u);

  const std::vector<uint8_t> rows = gputest::readTexture(target.texture().texture);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kIsm2RendererGlSize * kIsm2RendererGlSize * 4));
  std::vector<uint8_t> picture(rows.size());
  for (int y = 0; y < kIsm2RendererGlSize; ++y)
    std::memcpy(&picture[static_cast<size_t>(y) * kIsm2RendererGlSize * 4], &rows[static_cast<size_t>(kIsm2RendererGlSize - 1 - y) * kIsm2RendererGlSize * 4],
                kIsm2RendererGlSize * 4);

  // What the pose must show whatever the shading (about 26 pixels a unit, the strip's middle at the
  // centre): the lower half upright at the centre, the upper half leaning left, so the centre column
  // above the bend is background.
  auto at = [&](int x, int y) {
    const uint8_t* p = &picture[(static_cast<size_t>(y) * kIsm2RendererGlSize + x) * 4];
    return gputest::Rgba{p[0], p[1], p[2], p[3]};
  };
  const gputest::Rgba background{40, 60, 90, 255};
  EXPECT_FALSE(gputest::near(at(48, 62), background, 8)) << "lower half missing";
  EXPECT_FALSE(gputest::near(at(35, 32), background, 8)) << "bent upper half missing";
  EXPECT_TRUE(gputest::near(at(48, 27), background, 8)) << "upper half not bent";
  EXPECT_TRUE(matchesReference(picture, "skinned_toon_outline"));

  Ism2ReleaseRuntimeDB(&h);
  ism2TextureHandleRelease(albedoHandle);
  ism2TextureHandleRelease(toonHandle);
  libWinReleaseTextureEntry(&albedo);
  libWinReleaseTextureEntry(&toon);
}

// A plain texture as a loaded picture of the game data stands: repeated, so a texture coordinate on
// its edge reads its own texels.
class SolidTexture {
 public:
  SolidTexture(uint8_t r, uint8_t g, uint8_t b) {
    for (int i = 0; i < 16; ++i) texels_.insert(texels_.end(), {r, g, b, 255});
    init(4, 4);
  }
  // A picture of width x height RGBA texels, top row first.
  SolidTexture(std::vector<uint8_t> texels, uint32_t width, uint32_t height) : texels_(std::move(texels)) {
    init(width, height);
  }
  ~SolidTexture() {
    ism2TextureHandleRelease(handle_);
    libWinReleaseTextureEntry(&texture_);
  }
  SolidTexture(const SolidTexture&) = delete;
  SolidTexture& operator=(const SolidTexture&) = delete;
  uint32_t handle() const { return handle_; }

 private:
  void init(uint32_t width, uint32_t height) {
    libWinTextureInit(&texture_, texels_.data(), kLibWinKindRgba, width, height, 1);
    libWinTextureSetUAddrMode(&texture_, 0);
    libWinTextureSetVAddrMode(&texture_, 0);
    handle_ = ism2TextureHandle(&texture_);
  }
  std::vector<uint8_t> texels_;  // kept until the texture goes
  GpuTexture texture_{nullptr};
  uint32_t handle_ = 0;
};

// Counts of the drawn pixels (those not the black background) near the wanted colour and near none.
struct BodyPixels {
  size_t wanted = 0, other = 0;
  size_t distinct = 0;  // colours among the drawn pixels, each counted once
  size_t box = 0;       // the area of the smallest rectangle holding them
  gputest::Rgba firstOther{0, 0, 0, 0};
  size_t lighter = 0;  // drawn pixels lighter than the background in some channel
  gputest::Rgba firstLighter{0, 0, 0, 0};
};

class SampleUnitBody : public Ism2RendererGl {
 protected:
  void SetUp() override {
    Ism2RendererGl::SetUp();
    qvtools::writeSampleUnitAssets(
        [&](const std::string& path, const std::vector<uint8_t>& bytes, const std::string&) { files_[path] = bytes; });
    ASSERT_TRUE(CIsm2Runtime::Initialize(8));
    // The white override texture, clamped to its edge as the renderer's stand-ins are.
    std::vector<uint8_t> white(4 * 4 * 4, 255);
    libWinTextureInit(&white_, white.data(), kLibWinKindRgba, 4, 4, 1);
    libWinTextureSetUAddrMode(&white_, 2);
    libWinTextureSetVAddrMode(&white_, 2);
    whiteHandle_ = ism2TextureHandle(&white_);
    CIsm2Runtime::SetOverrideTextures(whiteHandle_, 0);
    ism2Globals().lightDirection.Set(0, 0, -1);
    ism2Globals().lightColour.Set(1, 1, 1);
  }
  void TearDown() override {
    ism2TextureHandleRelease(whiteHandle_);
    libWinReleaseTextureEntry(&white_);
    Ism2RendererGl::TearDown();
  }

  // Draws unit `unit`'s battle body in the toon pass, its face texture red (as the face animation
  // would paint it) and its body texture `body`, turned away from the camera when `behind`, and
  // counts its pixels against `wanted`.
  BodyPixels draw(uint32_t unit, uint32_t body, const gputest::Rgba& wanted, bool behind = false) {
    char path[64];
    std::snprintf(path, sizeof path, "MODEL/CHARA/%03u/002.ism2", unit);
    return drawFile(path, body, wanted, behind);
  }

  // Draws the model file at `path` as above; a unit body gets the face and body textures.
  BodyPixels drawFile(const std::string& path, uint32_t body, const gputest::Rgba& wanted, bool behind = false) {
    std::vector<uint8_t> bytes = files_.at(path);
    EXPECT_TRUE(ism2FilePrepare(bytes.data(), bytes.size()));
    const Ism2Image image{bytes.data(), bytes.size()};
    const SolidTexture face(255, 0, 0);
    if (path.starts_with("MODEL/CHARA/")) {
      EXPECT_TRUE(ism2FileSetTextureHandleByName(image, "face_c01", face.handle()));
      EXPECT_TRUE(ism2FileSetTextureHandleByName(image, "body", body));
      if (ramp_ != 0) {
        EXPECT_TRUE(ism2FileSetTextureHandleByName(image, "toon_shadow", ramp_)) << "a toon ramp";
      }
    }
    CIsm2RuntimeDB* h = CIsm2Runtime::CreateRuntimeDB(image, 2, false);
    BodyPixels out;
    if (h == nullptr) {
      ADD_FAILURE() << "no instance";
      return out;
    }
    h->SetColor(1, 1, 1, 1);
    h->SetRimColor(0, 0, 0);
    ISM2RUNTIMEJOINT* j = h->instance->joints;
    const int32_t slot = Ism2GetFrameSlot();
    for (uint32_t i = 0; j != nullptr && i < j->nodeCount; ++i) j->palette[slot][i] = ism2RendererGlIdentity();
    if (j != nullptr) j->paletteReady[slot] = 0;

    gputest::Target target(context(), kIsm2RendererGlSize, kIsm2RendererGlSize, background_);
    const Matrix44 mvp = cameraMatrix(3.0f, 50.0f * 3.14159265f / 180.0f);
    Matrix44 world = ism2RendererGlIdentity();
    if (behind) world.m[0][0] = world.m[2][2] = -1.0f;
    if (sideways_) {
      // A quarter turn about the upright axis: the camera sees the figure's right side.
      world.m[0][0] = world.m[2][2] = 0.0f;
      world.m[0][2] = -1.0f;
      world.m[2][0] = 1.0f;
    }
    // Back faces are not drawn, as in the units' toon pass.
    ism2GetDrawGpu().cull(1);
    EXPECT_TRUE(h->SetDrawPass(pass_));
    Ism2DrawModel(h, 0, &mvp, &world, &world, nullptr);
    const std::vector<uint8_t> rows = gputest::readTexture(target.texture().texture);
    std::set<uint32_t> colours;
    size_t x0 = SIZE_MAX, x1 = 0, y0 = SIZE_MAX, y1 = 0;
    for (size_t p = 0; p + 3 < rows.size(); p += 4) {
      const gputest::Rgba px{rows[p], rows[p + 1], rows[p + 2], rows[p + 3]};
      if (gputest::near(px, background_, 2)) continue;
      if (px.r > background_.r + 2 || px.g > background_.g + 2 || px.b > background_.b + 2) {
        if (out.lighter++ == 0) out.firstLighter = px;
      }
      colours.insert(static_cast<uint32_t>(px.r << 16 | px.g << 8 | px.b));
      const size_t x = p / 4 % kIsm2RendererGlSize, y = p / 4 / kIsm2RendererGlSize;
      x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
      if (gputest::near(px, wanted, 6)) {
        ++out.wanted;
      } else if (out.other++ == 0) {
        out.firstOther = px;
      }
    }
    out.distinct = colours.size();
    if (x0 <= x1 && y0 <= y1) out.box = (x1 - x0 + 1) * (y1 - y0 + 1);
    Ism2ReleaseRuntimeDB(&h);
    return out;
  }

  std::map<std::string, std::vector<uint8_t>> files_;
  bool sideways_ = false;  // the next draws turn the figure's side to the camera
  uint32_t ramp_ = 0;      // the toon ramp the next draws bind, 0 for the renderer's neutral one
  uint32_t pass_ = 2;      // the draw pass of the next draws
  gputest::Rgba background_{0, 0, 0, 255};
  GpuTexture white_{nullptr};
  uint32_t whiteHandle_ = 0;
};

// Each unit's body shows its body texture, times the vertex colour of a tinted form, from the front
// and from behind: not the white override texture, and not the face texture over the whole body.
TEST_F(SampleUnitBody, ShowsItsBodyTextureNeitherTheOverrideNorTheFace) {
  struct Case {
    uint32_t unit;
    bool behind;
    gputest::Rgba wanted;
  };
  const Case cases[] = {{101, false, {0x30, 0xA0, 0x40, 255}},
                        {101, true, {0x30, 0xA0, 0x40, 255}},
                        {1, false, {0x40, 0x60, 0xC0, 255}},
                        {12, false, {0xE0, 0x00, 0x20, 255}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.unit << (c.behind ? " from behind" : ""));
    // Hero 2's form (12) is tinted magenta over an orange body.
    const SolidTexture body = c.unit == 12 ? SolidTexture(0xE0, 0x50, 0x20) : SolidTexture(c.wanted.r, c.wanted.g, c.wanted.b);
    const BodyPixels px = draw(c.unit, body.handle(), c.wanted, c.behind);
    EXPECT_GT(px.wanted, 200u) << "the body in its texture's colour";
    EXPECT_EQ(px.other, 0u) << "another colour on the body, first " << int{px.firstOther.r} << " " << int{px.firstOther.g}
                            << " " << int{px.firstOther.b} << " " << int{px.firstOther.a};
  }
}

// A unit's body is cut to its painted figure: around the figure nothing is drawn, and the figure shows
// more than one colour, its main one among them (a hero's clothes, a slime's body).
TEST_F(SampleUnitBody, IsItsPaintedFigureCutFromThePicture) {
  struct Case {
    int32_t unit;
    gputest::Rgba main;
  };
  for (const Case& c : {Case{1, {0x40, 0x60, 0xC0, 255}}, Case{101, {0x30, 0xA0, 0x40, 255}}}) {
    SCOPED_TRACE(c.unit);
    const qvtools::UnitArt art = qvtools::sampleUnitArt(c.unit);
    const SolidTexture painted(art.rgba, qvtools::UnitArt::kWidth, qvtools::UnitArt::kSize);
    const BodyPixels px = draw(static_cast<uint32_t>(c.unit), painted.handle(), c.main);
    const size_t drawn = px.wanted + px.other;
    EXPECT_GT(px.wanted, drawn / 8) << "the figure's main colour";
    EXPECT_GT(px.distinct, 8u) << "the figure in more than one colour";
    EXPECT_LT(drawn, px.box * 4 / 5) << "the picture's square drawn round the figure";
    EXPECT_GT(drawn, px.box / 3) << "the figure filling its box";
  }
}

// The body's two faces take the two halves of the body picture: the front its left half, the back
// its right one, so a unit seen from behind shows its back and not its front mirrored.
TEST_F(SampleUnitBody, ShowsItsFrontFromBeforeAndItsBackFromBehind) {
  constexpr uint32_t kW = qvtools::UnitArt::kWidth, kH = qvtools::UnitArt::kSize;
  std::vector<uint8_t> halves;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      if (x < kW / 2) halves.insert(halves.end(), {0xD0, 0x30, 0x30, 255});
      else halves.insert(halves.end(), {0x30, 0xD0, 0x30, 255});
    }
  const SolidTexture body(halves, kW, kH);
  for (const uint32_t unit : {1u, 101u}) {
    SCOPED_TRACE(unit);
    const BodyPixels front = draw(unit, body.handle(), {0xD0, 0x30, 0x30, 255});
    EXPECT_GT(front.wanted, 200u) << "the front half from before";
    EXPECT_EQ(front.other, 0u) << "first " << int{front.firstOther.r} << " " << int{front.firstOther.g} << " " << int{front.firstOther.b};
    const BodyPixels back = draw(unit, body.handle(), {0x30, 0xD0, 0x30, 255}, true);
    EXPECT_GT(back.wanted, 200u) << "the back half from behind";
    EXPECT_EQ(back.other, 0u) << "first " << int{back.firstOther.r} << " " << int{back.firstOther.g} << " " << int{back.firstOther.b};
  }
}

// A model without a ramp of its own is lit through a neutral one, whatever an earlier draw left on the
// ramp's texture unit.
TEST_F(SampleUnitBody, AModelWithoutAToonRampIsNotDarkenedByTheLastRampBound) {
  const SolidTexture dark(20, 20, 20), body(0x30, 0xA0, 0x40);
  CIsm2ShaderContainer* c = CIsm2Runtime::GetShaderContainer();
  ASSERT_TRUE(c->BindSet(2, 0, 0, 0));
  Ism2SetToonShadowTexture(c, dark.handle());
  c->Unbind();
  const BodyPixels px = draw(101, body.handle(), {0x30, 0xA0, 0x40, 255});
  EXPECT_GT(px.wanted, 200u);
  EXPECT_EQ(px.other, 0u) << "first " << int{px.firstOther.r} << " " << int{px.firstOther.g} << " " << int{px.firstOther.b};
}

// A unit's body is a closed figure with depth: turned side-on to the camera it still covers much of
// the picture it covers from the front, where a flat card would show as a line.
TEST_F(SampleUnitBody, KeepsItsDepthSeenFromTheSide) {
  const SolidTexture body(0x40, 0x60, 0xC0);
  for (const uint32_t unit : {1u, 101u}) {
    SCOPED_TRACE(unit);
    sideways_ = false;
    const BodyPixels front = draw(unit, body.handle(), {0x40, 0x60, 0xC0, 255});
    sideways_ = true;
    const BodyPixels side = draw(unit, body.handle(), {0x40, 0x60, 0xC0, 255});
    const size_t frontDrawn = front.wanted + front.other, sideDrawn = side.wanted + side.other;
    ASSERT_GT(frontDrawn, 200u);
    EXPECT_GT(sideDrawn, frontDrawn / 4) << "side " << sideDrawn << " front " << frontDrawn;
    EXPECT_LT(sideDrawn, frontDrawn) << "deeper than wide";
  }
  sideways_ = false;
}

// Through its own toon ramp a unit's body is shaded: lit from its right and a little from behind, the
// sides turned to the light keep the body's colour and those turned away take the ramp's shade of it,
// with little else between.
TEST_F(SampleUnitBody, IsShadedThroughItsToonRamp) {
  for (const uint32_t unit : {1u, 12u, 101u}) {
    SCOPED_TRACE(unit);
    char path[80];
    std::snprintf(path, sizeof path, "MODEL/CHARA/%03u/TEXTURE/000/toon_shadow.tid", unit);
    ASSERT_EQ(files_.count(path), 1u) << path;
    TidImage tid;
    ASSERT_TRUE(tidOpen(tid, files_[path].data(), files_[path].size()));
    const uint32_t w = tidGetWidth(tid), h = tidGetHeight(tid);
    const uint8_t* texels = tidGetData(tid);
    ASSERT_NE(texels, nullptr);
    const SolidTexture ramp(std::vector<uint8_t>(texels, texels + 4ull * w * h), w, h);
    ramp_ = ramp.handle();
    ism2Globals().lightDirection.Set(-0.8f, 0, 0.6f);
    const SolidTexture body(0xC0, 0xC0, 0xC0);
    const uint8_t shade = static_cast<uint8_t>(0xC0 * qvtools::kSampleToonShade + 0.5f);
    // Hero 2's form is tinted magenta: its green is gone, lit or shaded.
    const bool form = unit == 12;
    const BodyPixels lit = draw(unit, body.handle(), {0xC0, form ? uint8_t{0} : uint8_t{0xC0}, 0xC0, 255});
    const BodyPixels shaded = draw(unit, body.handle(), {shade, form ? uint8_t{0} : shade, shade, 255});
    ramp_ = 0;
    ism2Globals().lightDirection.Set(0, 0, -1);
    const size_t drawn = lit.wanted + lit.other;
    EXPECT_GT(lit.wanted, drawn / 6) << "the lit side";
    EXPECT_GT(shaded.wanted, drawn / 6) << "the shaded side";
    // The step between them is soft but short.
    EXPECT_GT(lit.wanted + shaded.wanted, drawn * 3 / 4);
  }
}

// The better sword (weapon model 2) shows as a sword: mostly a steel blade, with a gold guard and
// pommel and a leather grip, seen from either side; not one flat colour.
TEST_F(SampleUnitBody, TheBetterSwordIsASteelBladeWithAGoldGuardAndALeatherGrip) {
  const gputest::Rgba steel{0xD8, 0xDC, 0xE4, 255}, gold{0xE0, 0xB0, 0x30, 255}, leather{0x6A, 0x40, 0x20, 255};
  for (const bool behind : {false, true}) {
    SCOPED_TRACE(behind ? "from behind" : "from before");
    const BodyPixels blade = drawFile("MODEL/WEAPON/002/R_weapon.ism2", whiteHandle_, steel, behind);
    const BodyPixels guard = drawFile("MODEL/WEAPON/002/R_weapon.ism2", whiteHandle_, gold, behind);
    const BodyPixels grip = drawFile("MODEL/WEAPON/002/R_weapon.ism2", whiteHandle_, leather, behind);
    const size_t drawn = blade.wanted + blade.other;
    EXPECT_GT(blade.wanted, drawn / 3) << "the blade; first other " << int{blade.firstOther.r} << " "
                                       << int{blade.firstOther.g} << " " << int{blade.firstOther.b};
    EXPECT_GT(guard.wanted, 8u) << "the guard and pommel";
    EXPECT_GT(grip.wanted, 0u) << "the grip";
    EXPECT_LE(blade.distinct, 4u) << "steel, fuller, gold and leather only";
  }
}

// Every weapon model of the sample is a solid: seen from the front it covers a blade's worth of the
// picture, and turned edge-on it still shows, where points on one line or a flat card show nothing.
TEST_F(SampleUnitBody, EveryWeaponModelIsASolidSeenFromTheFrontAndEdgeOn) {
  int checked = 0;
  for (const auto& [path, bytes] : files_) {
    if (!path.starts_with("MODEL/WEAPON/") || !path.ends_with(".ism2")) continue;
    SCOPED_TRACE(path);
    sideways_ = false;
    const BodyPixels front = drawFile(path, whiteHandle_, {0, 0, 0, 0});
    sideways_ = true;
    const BodyPixels edge = drawFile(path, whiteHandle_, {0, 0, 0, 0});
    sideways_ = false;
    EXPECT_GT(front.other, 100u) << "seen from the front";
    EXPECT_GT(edge.other, front.other / 8) << "edge-on: " << edge.other << " of " << front.other;
    EXPECT_LT(edge.other, front.other) << "thinner than wide";
    ++checked;
  }
  EXPECT_EQ(checked, 2) << "the plain weapon and the better sword";
}

// A unit's outline, drawn in the edge pass over a grey ground, darkens it in the models' dark edge
// colour wherever it falls: nowhere is the ground lighter, as an outline run to white would leave it.
TEST_F(SampleUnitBody, TheOutlineIsDarkerThanTheGroundItCrosses) {
  pass_ = 3;
  background_ = {128, 128, 128, 255};
  for (const char* path : {"MODEL/CHARA/001/001.ism2", "MODEL/CHARA/101/002.ism2"}) {
    SCOPED_TRACE(path);
    const BodyPixels outline = drawFile(path, whiteHandle_, {0, 0, 0, 255}, false);
    EXPECT_GT(outline.wanted + outline.other, 100u) << "the outline drawn";
    EXPECT_EQ(outline.lighter, 0u) << "first lighter " << int{outline.firstLighter.r} << " "
                                   << int{outline.firstLighter.g} << " " << int{outline.firstLighter.b};
  }
  pass_ = 2;
  background_ = {0, 0, 0, 255};
}

TEST_F(Ism2RendererGl, GlobalTextureSettersBindByTheSamplerNamesOfTheBoundSet) {
  ASSERT_TRUE(CIsm2Runtime::Initialize(8));
  CIsm2ShaderContainer* container = CIsm2Runtime::GetShaderContainer();
  std::vector<uint8_t> white(4 * 4 * 4, 255);
  GpuTexture texture{nullptr};
  libWinTextureInit(&texture, white.data(), kLibWinKindRgba, 4, 4, 1);
  ASSERT_NE(texture.texture, nullptr);
  const uint32_t handle = ism2TextureHandle(&texture);

  // Nothing is current: a texture has no set to bind into.
  Ism2SetNormalTexture(container, handle);
  EXPECT_EQ(context()->textureCount, 0);

  // The hair-highlight set samples albedo (ordinal 0) and specular (ordinal 1) textures.
  ASSERT_TRUE(container->BindSet(14, 0, 0, 0));
  // "specularTex" names no sampler of any model program (they are "specularTex1"): nothing binds.
  Ism2SetSpecularTexture(container, handle);
  EXPECT_EQ(context()->textureCount, 0);
  Ism2SetAlbedoTexture(container, handle);
  EXPECT_EQ(context()->textures[0].glName, texture.texture->glName);
  ism2GetDrawGpu().fragmentTexture(container->GetCurrent(), 11, "specularTex1", handle);
  EXPECT_EQ(context()->textures[1].glName, texture.texture->glName);
  container->Unbind();

  ism2TextureHandleRelease(handle);
  libWinReleaseTextureEntry(&texture);
}

// A shape's fragment values reach its program once, with their last value: a shape drawn after another
// of the same program, texture and values changes no fragment state, though its defaults and its
// material name some values twice (ambient 0, then the material's).
TEST_F(Ism2RendererGl, AShapeOfTheValuesOfTheShapeBeforeChangesNoFragmentState) {
  ASSERT_TRUE(CIsm2Runtime::Initialize(8));
  std::vector<uint8_t> white(4 * 4 * 4, 255);
  GpuTexture texture{nullptr};
  libWinTextureInit(&texture, white.data(), kLibWinKindRgba, 4, 4, 1);
  const uint32_t handle = ism2TextureHandle(&texture);
  CIsm2Runtime::SetOverrideTextures(handle, handle);

  // A quad whose material takes `ambient` of the ambient light through its effect's binder.
  const auto model = [](float ambient) {
    qvtools::Ism2Document d = qvtools::ism2LargeModel(qv::Endian::Little, 4);
    uint32_t a = 0, one = 0;
    const float o = 1.0f;
    std::memcpy(&a, &ambient, sizeof a);
    std::memcpy(&one, &o, sizeof one);
    d.effects[0].binderLists = {{{2, 1, {a, a, a, one}}}};
    return qvtools::writeIsm2(d);
  };
  std::vector<uint8_t> first = model(0.25f), same = model(0.25f), other = model(0.5f);
  std::vector<CIsm2RuntimeDB*> handles;
  for (std::vector<uint8_t>* bytes : {&first, &same, &other}) {
    ASSERT_TRUE(ism2FilePrepare(bytes->data(), bytes->size()));
    handles.push_back(CIsm2Runtime::CreateRuntimeDB(Ism2Image{bytes->data(), bytes->size()}, 2, false));
    ASSERT_NE(handles.back(), nullptr);
    handles.back()->SetColor(1, 1, 1, 1);
  }

  gputest::Target target(context(), 8, 8, {0, 0, 0, 255});
  const Matrix44 one = ism2RendererGlIdentity();
  const platform::gpu::GlCallCounts& calls = platform::gpu::glCalls();
  struct Step {
    const char* what;
    CIsm2RuntimeDB* model;
    uint64_t changes;
  };
  Ism2DrawModel(handles[0], 0, &one, &one, &one, nullptr);
  ASSERT_EQ(Ism2GetDrawStats().drawCalls, 1u);
  for (const Step& s : {Step{"the same model again", handles[0], 0}, Step{"a model of the same values", handles[1], 0},
                        Step{"a model of another ambient", handles[2], 1}}) {
    const uint64_t before = calls.fragmentChanges;
    Ism2DrawModel(s.model, 0, &one, &one, &one, nullptr);
    EXPECT_EQ(Ism2GetDrawStats().drawCalls, 1u) << s.what;
    EXPECT_EQ(calls.fragmentChanges - before, s.changes) << s.what;
  }

  for (CIsm2RuntimeDB*& h : handles) Ism2ReleaseRuntimeDB(&h);
  ism2TextureHandleRelease(handle);
  libWinReleaseTextureEntry(&texture);
}

}  // namespace
