// The model programs on the headless GL context: both builds give every set, and the formulas of the
// programs (shadow warp, skinning, outline width, fog, dungeon shadow, fixed texture units) drawn into
// small targets and compared with the same formulas computed here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "graphics/gpu/GpuTestWindow.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTexture.h"
#include "model/file/Ism2Half.h"
#include "model/render/Ism2Shader.h"
#include "platform/gpu/ProgramRegistry.h"

namespace {

using gputest::Rgba;
using gputest::Target;

// Row-vector matrices, translation in the last row, as the renderer keeps them.
struct Matrix {
  float m[16];
};

Matrix identity() {
  Matrix out{};
  out.m[0] = out.m[5] = out.m[10] = out.m[15] = 1.0f;
  return out;
}

Matrix translation(float x, float y, float z) {
  Matrix out = identity();
  out.m[12] = x;
  out.m[13] = y;
  out.m[14] = z;
  return out;
}

// One model vertex with every input any program reads; packed per program by its attribute records.
struct Vertex {
  float position[3] = {0, 0, 0};
  float normal[3] = {0, 1, 0};
  float texcoord[2] = {0.5f, 0.5f};  // the centre of the 1 by 1 test textures
  float tangent[3] = {1, 0, 0};
  uint8_t color[4] = {255, 255, 255, 255};
  uint8_t joints[4] = {0, 0, 0, 0};
  float weights[4] = {1, 0, 0, 0};
};

void putHalves(uint8_t* at, const float* values, int count) {
  for (int i = 0; i < count; ++i) {
    const uint16_t h = ism2FloatToHalf(values[i]);
    std::memcpy(at + 2 * i, &h, 2);
  }
}

// The two streams of `vertices` in the layout the program was linked with.
struct Streams {
  std::vector<uint8_t> data[2];
};

Streams pack(const CIsm2VertexProgram& program, const std::vector<Vertex>& vertices) {
  Streams out;
  for (int s = 0; s < 2; ++s)
    out.data[s].assign(vertices.size() * program.GetStreams()[s].stride + 16, 0);
  for (const LibWinVertexAttribute& a : program.GetAttributes()) {
    int slot = -1;
    for (int k = 0; k < kIsm2AttributeSlots; ++k)
      if (program.GetSlotResource(k) == a.regIndex) slot = k;
    const uint16_t stride = program.GetStreams()[a.streamIndex].stride;
    for (size_t v = 0; v < vertices.size(); ++v) {
      uint8_t* at = out.data[a.streamIndex].data() + v * stride + a.offset;
      const Vertex& x = vertices[v];
      switch (slot) {
        case 0: std::memcpy(at, x.position, 12); break;
        case 1: std::memcpy(at, x.weights, 16); break;
        case 2: putHalves(at, x.normal, 3); break;
        case 3: std::memcpy(at, x.color, 4); break;
        case 7: std::memcpy(at, x.joints, 4); break;
        case 8: putHalves(at, x.texcoord, 2); break;
        case 14: putHalves(at, x.tangent, 3); break;
        default: ADD_FAILURE() << "no test data for attribute slot " << slot;
      }
    }
  }
  return out;
}

class Ism2Programs : public gputest::GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    ASSERT_TRUE(container_.Build(false));
  }
  void TearDown() override {
    container_.Release();
    for (GpuTexture& t : textures_) libWinReleaseTextureEntry(&t);
    GpuTest::TearDown();
  }

  CIsm2ShaderSet* bind(int32_t kind, int32_t group) {
    CIsm2ShaderSet* set = container_.FindSet(kind, group, 0, 0);
    EXPECT_NE(set, nullptr);
    if (set == nullptr || !container_.BindSet(kind, group, 0, 0)) return nullptr;
    return set;
  }

  GpuTexture* texture(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    const uint8_t texel[4] = {r, g, b, a};
    textures_.push_back(GpuTexture{nullptr});
    libWinTextureInit(&textures_.back(), texel, kLibWinKindRgba, 1, 1, 1);
    // Clamped to the edge, a 1 by 1 texture reads its texel at any coordinate.
    libWinTextureSetUAddrMode(&textures_.back(), 2);
    libWinTextureSetVAddrMode(&textures_.back(), 2);
    return &textures_.back();
  }

  // The casters' buffer lit everywhere: the programs filter it as they read it, so a point well inside
  // reads 1 (the map's border texels read 0).
  GpuTexture* litCasters() {
    const std::vector<uint8_t> texels(8 * 8 * 4, 255);
    textures_.push_back(GpuTexture{nullptr});
    libWinTextureInit(&textures_.back(), texels.data(), kLibWinKindRgba, 8, 8, 1);
    return &textures_.back();
  }

  // The draw hands the hardware programs the model colour and the edge opacity divided by 255 (the
  // vertex colours come in as 0..255), the outlines (kinds 3 and 7) the model colour as stored; the
  // values here are given as the model holds them.
  static void vertexValue(CIsm2ShaderSet* set, const char* name, std::initializer_list<float> values) {
    std::vector<float> v(values);
    const bool outline = set->kind == 3 || set->kind == 7;
    if (std::strcmp(name, "modColor") == 0 && !outline)
      for (float& c : v) c /= 255.0f;
    if (std::strcmp(name, "EdgeParam") == 0 && !v.empty()) v[0] /= 255.0f;
    Ism2ShaderSetSetVertexValue(set, ism2ParameterSlotCode(name), name, static_cast<uint32_t>(v.size()),
                                static_cast<uint32_t>(v.size() * 4), v.data());
  }
  static void fragmentValue(CIsm2ShaderSet* set, const char* name, std::initializer_list<float> values) {
    const std::vector<float> v(values);
    Ism2ShaderSetSetFragmentValue(set, ism2ParameterSlotCode(name), name, static_cast<uint32_t>(v.size()),
                                  static_cast<uint32_t>(v.size() * 4), v.data());
  }
  static void matrix(CIsm2ShaderSet* set, const char* name, const Matrix& m) {
    Ism2ShaderSetSetVertexValue(set, ism2ParameterSlotCode(name), name, 16, 64, m.m);
  }

  void draw(CIsm2ShaderSet* set, const std::vector<Vertex>& vertices, uint32_t primitive) {
    const Streams streams = pack(*set->vertexProgram, vertices);
    LibWinContext* ctx = context();
    ASSERT_TRUE(libWinSetVertexStream(ctx, 0, streams.data[0].data()));
    if (set->vertexProgram->GetStreams()[1].stride != 0) {
      ASSERT_TRUE(libWinSetVertexStream(ctx, 1, streams.data[1].data()));
    }
    std::vector<uint16_t> indices(vertices.size());
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint16_t>(i);
    libWinDraw(ctx, primitive, kLibWinIndex16, indices.data(), static_cast<uint32_t>(indices.size()));
  }

  // Two triangles over the whole target.
  void drawQuad(CIsm2ShaderSet* set, Vertex v) {
    std::vector<Vertex> quad;
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
      v.position[0] = c[0];
      v.position[1] = c[1];
      quad.push_back(v);
    }
    draw(set, quad, kLibWinPrimTriangles);
  }

  CIsm2ShaderContainer container_;
  std::deque<GpuTexture> textures_;  // stable addresses
};

// Columns of a target holding any pixel brighter than the clear colour.
std::vector<int> litColumns(Target& target) {
  const LibWinTexture* t = target.texture().texture;
  const std::vector<uint8_t> pixels = gputest::readTexture(t);
  std::vector<int> out;
  for (uint32_t x = 0; x < t->width; ++x)
    for (uint32_t y = 0; y < t->height; ++y)
      if (pixels[(y * t->width + x) * 4] > 128) {
        out.push_back(static_cast<int>(x));
        break;
      }
  return out;
}

// The column a clip-space x lands in on a target `width` pixels wide.
int columnOf(float ndc, int width) { return static_cast<int>(std::floor((ndc + 1.0f) * 0.5f * width)); }

float warp(float c) { return std::copysign(1.0f - std::pow(1.0f - std::fabs(c), 4.0f), c); }

TEST(Ism2ProgramTables, SetKindsUseTheProgramsThatFormTheirLook) {
  // Every skinned kind that has no skinned look of its own falls back to the plain simple program.
  for (int kind : {0, 4, 5, 6, 8, 9, 10}) EXPECT_EQ(ism2SetKindRow(1, kind)->fragmentProgram, 1) << kind;
  EXPECT_STREQ(ism2FragmentProgramRow(ism2SetKindRow(0, 2)->fragmentProgram)->name, "ToonFragmentProgram");
}

TEST_F(Ism2Programs, BothBuildsGiveEveryListItsSixteenSetsAndEveryLookupResolves) {
  for (bool software : {false, true}) {
    SCOPED_TRACE(software ? "software skinning" : "hardware skinning");
    ASSERT_TRUE(container_.Build(software));
    int resolved = 0;
    for (int group = 0; group < 2; ++group)
      for (int mask = 0; mask < kIsm2MaskModes; ++mask)
        for (int blendMode = 0; blendMode < kIsm2BlendModes; ++blendMode) {
          ASSERT_EQ(container_.CountSets(group, mask, blendMode), kIsm2SetKinds);
          const char* suffix = nullptr;
          uint32_t descriptor = 0;
          ASSERT_TRUE(ism2BlendMode(blendMode, &suffix, &descriptor));
          for (int kind = 0; kind < kIsm2SetKinds; ++kind) {
            const CIsm2ShaderSet* set = container_.FindSet(kind, group, mask, blendMode);
            ASSERT_NE(set, nullptr) << group << " " << mask << " " << blendMode << " " << kind;
            const Ism2SetKindRow* row = ism2SetKindRow(group, kind);
            char name[128];
            std::snprintf(name, sizeof name, suffix, row->name);
            EXPECT_STREQ(set->name, name);
            EXPECT_TRUE(Ism2ShaderSetIsValid(set));
            EXPECT_EQ(set->kind, kind);
            EXPECT_STREQ(set->vertexProgram->GetName(), ism2VertexProgramRow(row->vertexProgram)->name);
            EXPECT_STREQ(set->fragmentProgram->GetName(), ism2FragmentProgramRow(row->fragmentProgram)->name);
            EXPECT_EQ(set->blend, (descriptor & ~0xFFu) | ism2MaskBits(mask));
            EXPECT_EQ(set->fragmentLinked->blend.colorMask, ism2MaskBits(mask));
            ++resolved;
          }
        }
    EXPECT_EQ(resolved, 384);

    const CIsm2ShaderSet* layered2 = container_.FindSet(9, 1, 2, 3);
    EXPECT_STREQ(layered2->name, "Skin_Layered2ShaderSet_AbSubtract");
    EXPECT_STREQ(layered2->fragmentProgram->GetName(), "SimpleFragmentProgram");

    // The hardware skinned programs read the palette and the skin stream; the software builds take
    // skinned vertices and have neither.
    const CIsm2VertexProgram* skinned = container_.FindSet(0, 1, 0, 0)->vertexProgram;
    ASSERT_STREQ(skinned->GetName(), "SkinDefaultVertexProgram");
    const Ism2ShaderParameter* palette = skinned->FindParameter(kIsm2ParamUniform, 4, nullptr);
    EXPECT_EQ(palette != nullptr, !software);
    if (palette != nullptr) {
      EXPECT_STREQ(palette->name, "mtxJoint");
      EXPECT_EQ(palette->handle->handle->arraySize, 170);
    }
    EXPECT_EQ(skinned->GetStreams()[1].stride, software ? 0 : 32);
    EXPECT_EQ(skinned->GetStreams()[0].stride, 32);
    // The shadow program reads position and normal only: they pack into 18 bytes.
    const CIsm2VertexProgram* shadow = container_.FindSet(1, 0, 0, 0)->vertexProgram;
    ASSERT_EQ(shadow->GetAttributes().size(), 2u);
    EXPECT_EQ(shadow->GetAttributes()[1].offset, 12);
    EXPECT_EQ(shadow->GetStreams()[0].stride, 32);
    EXPECT_EQ(container_.FindSet(4, 0, 0, 0)->vertexProgram->GetStreams()[0].indexSource, 1);  // dungeon
  }
}

TEST_F(Ism2Programs, OnDemandSetsMatchTheEagerOnesAndCompileOnlyTheirOwnPrograms) {
  for (bool software : {false, true}) {
    SCOPED_TRACE(software ? "software skinning" : "hardware skinning");
    ASSERT_TRUE(container_.Build(software));
    CIsm2ShaderContainer lazy;
    lazy.BuildOnDemand(software);
    EXPECT_EQ(lazy.CountPrograms(), 0);
    // The skinned toon set links the skinned default program and the toon program, nothing else.
    const CIsm2ShaderSet* first = lazy.FindSet(2, 1, 1, 2);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(lazy.CountPrograms(), 2);
    EXPECT_EQ(lazy.FindSet(2, 1, 1, 2), first);
    EXPECT_EQ(lazy.CountSets(1, 1, 2), 1);
    for (int group = 0; group < 2; ++group)
      for (int mask = 0; mask < kIsm2MaskModes; ++mask)
        for (int blendMode = 0; blendMode < kIsm2BlendModes; ++blendMode)
          for (int kind = 0; kind < kIsm2SetKinds; ++kind) {
            const CIsm2ShaderSet* want = container_.FindSet(kind, group, mask, blendMode);
            const CIsm2ShaderSet* got = lazy.FindSet(kind, group, mask, blendMode);
            ASSERT_NE(got, nullptr) << group << " " << mask << " " << blendMode << " " << kind;
            EXPECT_STREQ(got->name, want->name);
            EXPECT_EQ(got->blend, want->blend);
            EXPECT_EQ(got->fragmentLinked->blend.colorMask, want->fragmentLinked->blend.colorMask);
            EXPECT_STREQ(got->vertexProgram->GetName(), want->vertexProgram->GetName());
            EXPECT_STREQ(got->fragmentProgram->GetName(), want->fragmentProgram->GetName());
            EXPECT_EQ(got->vertexProgram->GetAttributes().size(), want->vertexProgram->GetAttributes().size());
            EXPECT_EQ(got->vertexProgram->GetStreams()[1].stride, want->vertexProgram->GetStreams()[1].stride);
          }
    // The two toon vertex programs belong to no set: an on-demand build never compiles them.
    EXPECT_EQ(lazy.CountPrograms(), 7 + 16);
    EXPECT_FALSE(lazy.HasFailed());
  }
}

TEST_F(Ism2Programs, SamplersKeepTheUnitsTheProgramsFixAndBindByThem) {
  struct Case {
    int32_t kind;  // a plain set on the program
    const char* sampler;
    int32_t unit;
  };
  const Case cases[] = {
      {5, "albedoTex1", 0}, {5, "specularTex1", 4}, {5, "shadowTex", 6}, {5, "emissionTex1", 7},  // emission
      {2, "albedoTex1", 0}, {2, "ToonShadowTex", 4},                                               // toon
      {7, "ToonShadowTex", 4},                                                                     // edge texture
      {9, "albedoTex2", 1}, {9, "shadowTex", 6},                                                   // 009
      {14, "specularTex1", 2},                                                                     // 00D
      {0, "albedoTex1", 0}, {0, "shadowTex", 1},  // default: the compiler's units
  };
  for (const Case& c : cases) {
    const CIsm2FragmentProgram* program = container_.FindSet(c.kind, 0, 0, 0)->fragmentProgram;
    SCOPED_TRACE(std::string(program->GetName()) + " " + c.sampler);
    const Ism2ShaderParameter* p = program->FindParameter(kIsm2ParamSampler, 11, c.sampler);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->unit, c.unit);
    EXPECT_EQ(program->SamplerOrdinalOfUnit(c.unit), p->resourceIndex);
  }
  // The emission program does not sample its normal map: nothing is on unit 2.
  EXPECT_EQ(container_.FindSet(5, 0, 0, 0)->fragmentProgram->SamplerOrdinalOfUnit(2), -1);

  // A texture bound to unit 7 of the emission program is its emission map: with nothing else lit,
  // the pixel is that texel.
  Target target(context(), 4, 4, {0, 0, 0, 255});
  CIsm2ShaderSet* set = bind(5, 0);
  ASSERT_NE(set, nullptr);
  matrix(set, "mtxModelWorld", identity());
  matrix(set, "mtxModelViewProjection", identity());
  vertexValue(set, "modColor", {1, 1, 1, 1});
  fragmentValue(set, "fogCoord", {1, 0, 0});
  Ism2ShaderSetSetFragmentTextureUnit(set, 2, texture(255, 255, 255));  // no sampler there: ignored
  Ism2ShaderSetSetFragmentTextureUnit(set, 7, texture(40, 120, 200));
  drawQuad(set, Vertex{});
  EXPECT_TRUE(gputest::near(target.pixel(1, 1), Rgba{40, 120, 200, 255})) << target.pixel(1, 1);
}

TEST_F(Ism2Programs, TheShadowWarpSpendsTexelsNearTheCentre) {
  EXPECT_FLOAT_EQ(warp(0.5f), 0.9375f);
  constexpr int kWidth = 256;
  Target target(context(), kWidth, 2, {0, 0, 0, 255});
  CIsm2ShaderSet* set = bind(1, 0);
  ASSERT_NE(set, nullptr);
  matrix(set, "mtxModelWorld", identity());
  matrix(set, "mtxModelViewProjection", identity());
  // 1.5 is clamped to the edge of the map before the warp.
  const float xs[] = {-0.5f, 0.0f, 0.25f, 0.5f, 1.5f};
  std::vector<Vertex> points;
  for (float x : xs) {
    Vertex v;
    v.position[0] = x;
    points.push_back(v);
  }
  draw(set, points, kLibWinPrimPoints);
  const std::vector<int> lit = litColumns(target);
  ASSERT_EQ(lit.size(), 4u);  // the clamped point lies on the right edge, outside the last column
  const int expected[] = {columnOf(-0.9375f, kWidth), columnOf(0.0f, kWidth), columnOf(warp(0.25f), kWidth),
                          columnOf(0.9375f, kWidth)};
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(lit[i], expected[i], 1) << i;
}

TEST_F(Ism2Programs, SkinningUsesTheFirstJointAloneWhenTheSecondWeightIsZero) {
  constexpr int kWidth = 256;
  std::vector<Matrix> palette(170, identity());
  palette[0] = translation(0.5f, 0, 0);
  palette[1] = translation(-0.5f, 0, 0);
  palette[169] = translation(-0.25f, 0, 0);
  struct Case {
    const char* what;
    uint8_t joints[4];
    float weights[4];
    float x;  // skinned clip x before the warp
  };
  const Case cases[] = {
      {"second weight zero: first joint at full strength", {0, 1, 0, 0}, {0.3f, 0, 0.5f, 0}, 0.5f},
      {"two joints", {0, 1, 0, 0}, {0.75f, 0.25f, 0, 0}, 0.25f},
      {"four joints", {0, 1, 169, 0}, {0.25f, 0.25f, 0.25f, 0.25f}, 0.0625f},
      {"last joint of the palette", {169, 0, 0, 0}, {1, 0, 0, 0}, -0.25f},
      {"index past the palette reads its last joint", {200, 0, 0, 0}, {1, 0, 0, 0}, -0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Target target(context(), kWidth, 2, {0, 0, 0, 255});
    CIsm2ShaderSet* set = bind(1, 1);  // skinned shadow
    ASSERT_NE(set, nullptr);
    Ism2ShaderSetSetVertexMatrixRange(set, 4, "mtxJoint", palette[0].m, 170);
    matrix(set, "mtxModelViewProjection", identity());
    Vertex v;
    std::memcpy(v.joints, c.joints, 4);
    std::memcpy(v.weights, c.weights, 16);
    draw(set, {v}, kLibWinPrimPoints);
    const std::vector<int> lit = litColumns(target);
    ASSERT_EQ(lit.size(), 1u);
    EXPECT_NEAR(lit[0], columnOf(warp(c.x), kWidth), 1);
    container_.Unbind();
  }
}

TEST_F(Ism2Programs, OutlinesMoveByClipDepthTimesWidthAlongTheShortenedNormal) {
  constexpr int kWidth = 256;
  // Clip x and y are 20 times the world's, clip w the world z: a point at z = 10 has clip depth 10.
  Matrix projection{};
  projection.m[0] = 20.0f;
  projection.m[5] = 20.0f;
  projection.m[11] = 1.0f;
  const float widths[] = {0.0f, 0.01f, 0.02f};
  for (float width : widths) {
    SCOPED_TRACE(width);
    Target target(context(), kWidth, 2, {0, 0, 0, 255});
    CIsm2ShaderSet* set = bind(3, 0);
    ASSERT_NE(set, nullptr);
    matrix(set, "mtxModelWorld", identity());
    matrix(set, "mtxModelViewProjection", projection);
    vertexValue(set, "modColor", {1, 1, 1, 1});
    vertexValue(set, "EdgeColor", {1, 1, 1});
    vertexValue(set, "EdgeParam", {1, width, 0, 0});
    Vertex v;
    v.position[2] = 10.0f;
    v.normal[0] = 1.0f;
    v.normal[1] = 0.0f;
    draw(set, {v}, kLibWinPrimPoints);
    const std::vector<int> lit = litColumns(target);
    ASSERT_EQ(lit.size(), 1u);
    // Back from the column to the world offset: clip x / w = 20 x / 10.
    const float offset = ((lit[0] + 0.5f) / kWidth * 2.0f - 1.0f) / 2.0f;
    EXPECT_NEAR(offset, 10.0f * width / std::sqrt(2.0f), 0.004f);
    if (width == 0.01f) {
      EXPECT_NEAR(offset, 0.0707f, 0.004f);
    }
    container_.Unbind();
  }
}

TEST_F(Ism2Programs, OutlinesTakeTheEdgeColourAndOpacity) {
  Target target(context(), 4, 4, {0, 0, 0, 255});
  CIsm2ShaderSet* set = bind(3, 0);
  ASSERT_NE(set, nullptr);
  matrix(set, "mtxModelWorld", identity());
  matrix(set, "mtxModelViewProjection", identity());
  vertexValue(set, "modColor", {1, 0.5f, 1, 1});
  vertexValue(set, "EdgeColor", {0.2f, 0.8f, 0.6f});
  vertexValue(set, "EdgeParam", {1, 0, 0, 0});
  drawQuad(set, Vertex{});
  EXPECT_TRUE(gputest::near(target.pixel(1, 1), Rgba{51, 102, 153, 255})) << target.pixel(1, 1);
}

TEST_F(Ism2Programs, FogMixesTowardsTheFogColourWithoutClampingItsFactor) {
  const float albedo[3] = {64 / 255.0f, 26 / 255.0f, 77 / 255.0f};
  const float fogColor[3] = {0.2f, 0.2f, 0.2f};
  constexpr float kDepth = 2.0f;  // clip w of the quad
  struct Case {
    float start, perDepth, strength;  // fogCoord
  };
  const Case cases[] = {
      {3.0f, -1.0f, 0.0f},   // no strength: unchanged though the factor is 1
      {-4.0f, 1.0f, 0.0f},   // unchanged at a factor of -2 too
      {1.0f, -0.5f, 1.0f},   // at the fog end: the fog colour
      {0.0f, 0.5f, 1.0f},    // at the fog start: unchanged
      {0.5f, 0.5f, 1.0f},    // nearer than the start: pushed beyond the unfogged colour
      {0.0f, 0.25f, 0.5f},   // half strength, half way
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " " << c.perDepth << " " << c.strength);
    Target target(context(), 4, 4, {0, 0, 0, 255});
    CIsm2ShaderSet* set = bind(0, 0);
    ASSERT_NE(set, nullptr);
    Matrix projection = identity();
    for (int i = 0; i < 16; i += 5) projection.m[i] = kDepth;
    matrix(set, "mtxModelWorld", identity());
    matrix(set, "mtxModelViewProjection", projection);
    vertexValue(set, "modColor", {1, 1, 1, 1});
    fragmentValue(set, "emission", {0, 0, 0, 0});
    fragmentValue(set, "ambient", {0, 0, 0, 0});
    fragmentValue(set, "fogCoord", {c.start, c.perDepth, c.strength});
    fragmentValue(set, "fogColor", {fogColor[0], fogColor[1], fogColor[2]});
    Ism2ShaderSetSetFragmentTexture(set, 11, "albedoTex1", texture(64, 26, 77));
    drawQuad(set, Vertex{});

    const float f = c.start + kDepth * c.perDepth;
    int expected[3];
    for (int k = 0; k < 3; ++k) {
      const float toward = albedo[k] + (fogColor[k] - albedo[k]) * c.strength;
      const float fogged = toward + (albedo[k] - toward) * f;
      expected[k] = static_cast<int>(std::lround(std::clamp(2.0f * fogged, 0.0f, 1.0f) * 255.0f));
    }
    EXPECT_TRUE(gputest::near(target.pixel(1, 1), Rgba{expected[0], expected[1], expected[2], 255}, 3))
        << target.pixel(1, 1) << " expected " << expected[0] << " " << expected[1] << " " << expected[2];
    container_.Unbind();
  }
}

TEST_F(Ism2Programs, DungeonFacesTakeShadowOnlyWhenTheyFaceUp) {
  struct Case {
    float normalY;
    float shadowAlpha;
  };
  const Case cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {0.55f, 0.25f}, {1.0f, 0.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.normalY);
    Target target(context(), 4, 4, {0, 0, 0, 255});
    CIsm2ShaderSet* set = bind(4, 0);  // dungeon vertices, layered material
    ASSERT_NE(set, nullptr);
    matrix(set, "mtxModelWorld", identity());
    matrix(set, "mtxModelViewProjection", identity());
    // Every point at the centre of the light's view, inside the lit casters.
    Matrix light{};
    light.m[15] = 1.0f;
    matrix(set, "mtxLightViewProjection", light);
    vertexValue(set, "modColor", {1, 1, 1, 1});
    vertexValue(set, "modColorBG", {1});
    fragmentValue(set, "emission", {0, 0, 0, 0});
    fragmentValue(set, "fogCoord", {1, 0, 0});
    fragmentValue(set, "shadowColor", {0, 0, 0});
    fragmentValue(set, "shadowPowerBias", {1});
    // Opaque vertices show the second layer.
    Ism2ShaderSetSetFragmentTexture(set, 11, "albedoTex1", texture(0, 0, 255));
    Ism2ShaderSetSetFragmentTexture(set, 11, "albedoTex2", texture(200, 200, 200));
    Ism2ShaderSetSetFragmentTexture(set, 12, "shadowTex", litCasters());
    Vertex v;
    v.normal[1] = c.normalY;
    drawQuad(set, v);
    const int grey = static_cast<int>(std::lround(200.0f * (1.0f - c.shadowAlpha)));
    EXPECT_TRUE(gputest::near(target.pixel(1, 1), Rgba{grey, grey, grey, 255}, 3)) << target.pixel(1, 1);
    container_.Unbind();
  }
}

// The map a receiver reads is the casters blurred 1-4-6-4-1 along the rows (held at 8 bits), then down
// the columns (stored at 8 bits), black in the left and right columns and the top row, and read
// linearly between texels, edges repeated. `lit` holds the casters of a size x size map, rows from the
// bottom.
float filteredShadow(const std::vector<int>& lit, int size, float u, float v) {
  const int w[5] = {1, 4, 6, 4, 1};
  const auto at = [size](int n) { return std::clamp(n, 0, size - 1); };
  const auto texel = [&](int x, int y) {
    x = at(x);
    y = at(y);
    if (x == 0 || x == size - 1 || y == size - 1) return 0.0f;
    float sum = 0.0f;
    for (int j = 0; j < 5; ++j) {
      int m = 0;
      for (int i = 0; i < 5; ++i) m += w[i] * lit[at(y + 2 - j) * size + at(x + i - 2)];
      sum += std::nearbyint(255.0f * static_cast<float>(m) / 16.0f) / 255.0f * static_cast<float>(w[j]);
    }
    return std::nearbyint(sum / 16.0f * 255.0f) / 255.0f;
  };
  const float tx = u * static_cast<float>(size) - 0.5f, ty = v * static_cast<float>(size) - 0.5f;
  const int x = static_cast<int>(std::floor(tx)), y = static_cast<int>(std::floor(ty));
  const float fx = tx - std::floor(tx), fy = ty - std::floor(ty);
  const float bottom = texel(x, y) * (1.0f - fx) + texel(x + 1, y) * fx;
  const float top = texel(x, y + 1) * (1.0f - fx) + texel(x + 1, y + 1) * fx;
  return bottom * (1.0f - fy) + top * fy;
}

// The light-space coordinate whose warp lands on map coordinate t (0..1).
float unwarped(float t) {
  const float w = 2.0f * t - 1.0f;
  return std::copysign(1.0f - std::pow(1.0f - std::fabs(w), 0.25f), w);
}

TEST_F(Ism2Programs, ReceiversFilterTheCastersAsTheyReadThem) {
  constexpr int kSize = 16;
  // A lit block with a ragged edge, and one lit column at the map's left edge.
  std::vector<int> lit(kSize * kSize, 0);
  for (int y = 4; y < 11; ++y)
    for (int x = 5; x < 9 + y % 3; ++x) lit[y * kSize + x] = 1;
  for (int y = 0; y < kSize; ++y) lit[y * kSize] = 1;
  std::vector<uint8_t> texels(lit.size() * 4);
  for (size_t i = 0; i < lit.size(); ++i)
    for (int c = 0; c < 4; ++c) texels[i * 4 + c] = lit[i] != 0 ? 255 : 0;
  textures_.push_back(GpuTexture{nullptr});
  libWinTextureInit(&textures_.back(), texels.data(), kLibWinKindRgba, kSize, kSize, 1);
  GpuTexture* casters = &textures_.back();

  // Texel centres inside, on and beyond the block's edges, points between texels, and the border.
  const float points[][2] = {{6.5f, 7.5f}, {9.5f, 7.5f}, {10.5f, 5.5f}, {4.5f, 4.5f}, {7.0f, 10.75f},
                             {11.25f, 8.0f}, {2.5f, 7.5f}, {1.5f, 7.5f}, {0.5f, 7.5f}, {8.0f, 15.5f},
                             {6.0f, 0.25f}, {13.5f, 13.5f}};
  for (const auto& p : points) {
    const float u = p[0] / kSize, v = p[1] / kSize;
    SCOPED_TRACE(testing::Message() << "map point (" << p[0] << ", " << p[1] << ")");
    Target target(context(), 4, 4, {0, 0, 0, 255});
    CIsm2ShaderSet* set = bind(4, 0);  // dungeon vertices, layered material
    ASSERT_NE(set, nullptr);
    matrix(set, "mtxModelWorld", identity());
    matrix(set, "mtxModelViewProjection", identity());
    // Every vertex at the one light-space point whose warp lands on (u, v).
    Matrix light{};
    light.m[12] = unwarped(u);
    light.m[13] = unwarped(v);
    light.m[15] = 1.0f;
    matrix(set, "mtxLightViewProjection", light);
    vertexValue(set, "modColor", {1, 1, 1, 1});
    vertexValue(set, "modColorBG", {1});
    fragmentValue(set, "emission", {0, 0, 0, 0});
    fragmentValue(set, "fogCoord", {1, 0, 0});
    fragmentValue(set, "shadowColor", {0, 0, 0});
    fragmentValue(set, "shadowPowerBias", {1});
    Ism2ShaderSetSetFragmentTexture(set, 11, "albedoTex1", texture(0, 0, 255));
    Ism2ShaderSetSetFragmentTexture(set, 11, "albedoTex2", texture(200, 200, 200));
    Ism2ShaderSetSetFragmentTexture(set, 12, "shadowTex", casters);
    drawQuad(set, Vertex{});  // facing up: shadow alpha 1/2
    const float s = filteredShadow(lit, kSize, u, v);
    const int grey = static_cast<int>(std::lround(200.0f * (1.0f - 0.5f * s)));
    EXPECT_TRUE(gputest::near(target.pixel(1, 1), Rgba{grey, grey, grey, 255}, 2))
        << target.pixel(1, 1) << " for a shadow of " << s;
    container_.Unbind();
  }
}

// The fragment programs of the material looks, each drawn once with the same inputs and compared with
// its formula. A face of normal (0, 0, 1) seen from far along z gives N = (0, 0, 1 / sqrt(2)) after
// the default program's shortening and E = (0, 0, 1).
struct Rgb {
  float r, g, b;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb bytes(int r, int g, int b) { return {r / 255.0f, g / 255.0f, b / 255.0f}; }
float mean(Rgb c) { return (c.r + c.g + c.b) / 3.0f; }

struct Look {
  const char* what;
  int32_t kind;
  Rgb (*expected)();
};

const Rgb kAlbedo = bytes(100, 150, 200);
const Rgb kAlbedo2 = bytes(50, 60, 70);
const Rgb kSpecular = bytes(20, 40, 60);
const Rgb kEmission = bytes(30, 20, 10);
const Rgb kRamp = bytes(128, 192, 255);
const Rgb kVertex = bytes(255, 204, 153);
const Rgb kRimColor = {0.5f, 0.25f, 1.0f};
const float kRimPower[3] = {1.0f, 0.5f, 0.2f};
const float kHairBias = 0.1f;
const float kNormalZ = 0.70710678f;

Rgb diffuse() { return kAlbedo * kVertex; }
Rgb rimTerm() {
  float k = 1.0f - std::min(kNormalZ * kRimPower[1], 1.0f);
  k *= kRimPower[0];
  return kRimColor * (k * k);
}

const Look kLooks[] = {
    {"simple", 6, [] { return diffuse(); }},
    {"toon ramp", 2, [] { return diffuse() * kRamp + diffuse() * rimTerm(); }},
    {"rim and contrast", 11,
     [] {
       const Rgb c = diffuse() + diffuse() * rimTerm();
       const float g = (1.0f - mean(c)) * 0.1f + 1.0f;
       return (c + Rgb{-0.35f, -0.35f, -0.35f}) * g * 0.825f + Rgb{0.35f * 0.825f, 0.35f * 0.825f, 0.35f * 0.825f};
     }},
    {"hair highlight", 12,
     [] {
       const float m = mean(kAlbedo);
       const float mask = std::max(0.0f, (m * m - kHairBias) / (1.01f - kHairBias));
       return diffuse() + diffuse() * rimTerm() + kSpecular * mask;
     }},
    {"rim and specular", 13, [] { return diffuse() + diffuse() * rimTerm() + kSpecular; }},
    {"cut-out rim and specular", 14, [] { return diffuse() + diffuse() * rimTerm() + kSpecular; }},
    {"power-up glow", 15,
     [] {
       float e = (1.0f - std::pow(kNormalZ, kRimPower[1])) * kRimPower[0] * 1.1f;
       e += std::pow(0.5f, 12.5f) * 6.85f * kRimPower[2];  // a side face: g = 1 / 2
       Rgb c = diffuse() * 0.85f + kRimColor * e;
       return Rgb{std::min(c.r, 1.0f), std::min(c.g, 1.0f), std::min(c.b, 1.0f)};
     }},
    // Dungeon vertices; the shadow map sample 1 at bias 0.5 whatever the face direction: s = 0.5,
    // shadow colour 0.2 and ambient (0.5, 0.25, 0) x 0.2.
    {"cut-out background", 8, [] { return diffuse() * 0.5f + Rgb{0.2f, 0.15f, 0.1f}; }},
    {"cut-out emissive background", 10, [] { return kEmission + diffuse() * 0.5f + Rgb{0.2f, 0.15f, 0.1f}; }},
    {"two-layer background", 9, [] { return kAlbedo2 * kVertex * 0.5f + Rgb{0.2f, 0.15f, 0.1f}; }},
    // Outline vertices: the edge colour, tinted by the ramp texel.
    {"textured outline", 7, [] { return kRamp * Rgb{0.5f, 0.5f, 0.25f}; }},
};

TEST_F(Ism2Programs, MaterialLooksFollowTheirFormulas) {
  GpuTexture* albedo = texture(100, 150, 200);
  GpuTexture* albedo2 = texture(50, 60, 70);
  GpuTexture* specular = texture(20, 40, 60);
  GpuTexture* emission = texture(30, 20, 10);
  GpuTexture* ramp = texture(128, 192, 255);
  GpuTexture* shadow = litCasters();
  Matrix light{};
  light.m[15] = 1.0f;
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.what);
    Target target(context(), 4, 4, {0, 0, 0, 255});
    CIsm2ShaderSet* set = bind(look.kind, 0);
    ASSERT_NE(set, nullptr);
    // Every look gets every value; a program takes the ones it reads.
    matrix(set, "mtxModelWorld", identity());
    matrix(set, "mtxModelViewProjection", identity());
    matrix(set, "mtxLightViewProjection", light);
    vertexValue(set, "modColor", {1, 1, 1, 1});
    vertexValue(set, "modColorBG", {1});
    vertexValue(set, "vecEyePos", {0, 0, 1000});
    vertexValue(set, "EdgeColor", {0.5f, 0.5f, 0.25f});
    vertexValue(set, "EdgeParam", {1, 0, 0, 0});
    fragmentValue(set, "emission", {0, 0, 0, 0});
    fragmentValue(set, "ambient", {0.5f, 0.25f, 0, 0});
    fragmentValue(set, "lightAmbientColor", {0.2f, 0.2f, 0.2f});
    fragmentValue(set, "shadowColor", {0.2f, 0.2f, 0.2f});
    fragmentValue(set, "shadowPowerBias", {0.5f});
    fragmentValue(set, "fogCoord", {1, 0, 0});
    fragmentValue(set, "lightDirection", {0, 0, -1});
    fragmentValue(set, "lightColor", {1, 1, 1});
    fragmentValue(set, "rimColor", {kRimColor.r, kRimColor.g, kRimColor.b});
    fragmentValue(set, "rimPower", {kRimPower[0], kRimPower[1], kRimPower[2]});
    fragmentValue(set, "HairHighLightBias", {kHairBias});
    fragmentValue(set, "vecToonShadowTexRefOffset", {0.5f, 0.5f});
    const struct {
      const char* name;
      GpuTexture* texture;
    } samplers[] = {{"albedoTex1", albedo},     {"albedoTex2", albedo2},   {"specularTex1", specular},
                    {"emissionTex1", emission}, {"ToonShadowTex", ramp},  {"shadowTex", shadow}};
    for (const auto& s : samplers) Ism2ShaderSetSetFragmentTexture(set, 11, s.name, s.texture);
    Vertex v;
    v.normal[1] = 0.0f;
    v.normal[2] = 1.0f;
    v.color[1] = 204;
    v.color[2] = 153;
    drawQuad(set, v);
    const Rgb want = look.expected();
    const Rgba expected{static_cast<int>(std::lround(want.r * 255)), static_cast<int>(std::lround(want.g * 255)),
                        static_cast<int>(std::lround(want.b * 255)), 255};
    EXPECT_TRUE(gputest::near(target.pixel(1, 1), expected, 3)) << target.pixel(1, 1) << " expected " << expected;
    container_.Unbind();
  }
}

// A value written through a set reaches the draw; with the set unbound nothing is written.
TEST_F(Ism2Programs, ValuesWrittenThroughTheBoundSetReachTheDraw) {
  auto* vp = new CIsm2VertexProgram();
  auto* fp = new CIsm2FragmentProgram();
  ASSERT_TRUE(vp->Create("ClearVertex", libWinCgCreateVertexProgramFromFile("custom_shader/libs/clear_v.cg", "main")));
  ASSERT_TRUE(fp->Create("ClearFragment", libWinCgCreateFragmentProgramFromFile("custom_shader/libs/clear_f.cg", "main")));
  CIsm2ShaderContainer container;
  container.AddVertexProgram(vp);
  container.AddFragmentProgram(fp);
  Ism2ShaderSetState state;
  state.words[1] = 0x8454010Fu;  // blending as "mix", every channel written
  auto* set = new CIsm2ShaderSet();
  ASSERT_TRUE(Ism2ShaderSetBuild(set, 6, "Clear", vp, fp, state));
  ASSERT_EQ(container.AddSet(set, 0, 0, 0), 0);

  Target target(context(), 4, 4, {0, 0, 0, 255});
  const float red[4] = {1, 0, 0, 1};
  const float green[4] = {0, 1, 0, 1};
  const float depth = 0.0f;
  ASSERT_TRUE(container.BindSet(6, 0, 0, 0));
  Ism2ShaderSetSetFragmentValue(set, 8, "Color", 4, 16, red);
  Ism2ShaderSetSetVertexValue(set, kIsm2SlotByName, "Depth", 1, 4, &depth);
  container.Unbind();
  Ism2ShaderSetSetFragmentValue(set, 8, "Color", 4, 16, green);  // unbound: dropped
  ASSERT_TRUE(container.BindSet(6, 0, 0, 0));
  // Model vertices are 32 bytes whichever inputs the program reads.
  const float triangle[24] = {-1, -1, 0, 0, 0, 0, 0, 0, 3, -1, 0, 0, 0, 0, 0, 0, -1, 3, 0, 0, 0, 0, 0, 0};
  ASSERT_TRUE(libWinSetVertexStream(context(), 0, triangle));
  const uint16_t indices[3] = {0, 1, 2};
  libWinDraw(context(), kLibWinPrimTriangles, kLibWinIndex16, indices, 3);
  EXPECT_EQ(target.pixel(2, 2), (Rgba{255, 0, 0, 255}));
}

TEST_F(Ism2Programs, VertexTexturesAreNotSupported) {
  CIsm2ShaderSet* set = bind(0, 0);
  ASSERT_NE(set, nullptr);
  qvtest::LogCapture log;
  // No model vertex program samples a texture: nothing is found, nothing reported.
  Ism2ShaderSetSetVertexTexture(set, 11, "albedoTex1", texture(1, 2, 3));
  Ism2ShaderSetEnableVertexTextures(set, 0);
  Ism2ShaderSetSetFragmentUniformBufferNone(set);
  Ism2ShaderSetLookUpSampler(set, "albedoTex1");
  EXPECT_EQ(log.count(qv::LogLevel::Warn), 0u);
  Ism2ShaderSetEnableVertexTextures(set, 1);
  EXPECT_GE(log.count(qv::LogLevel::Error), 1u);
}

}  // namespace
