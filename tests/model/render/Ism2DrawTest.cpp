// The model draw's decisions against a recording GPU layer: what is drawn, with which shader set and
// mask mode, what each shape writes, the visibility grid, the frame slots of the pose updates, and
// software skinning with its joint limit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "../runtime/RuntimeSupport.h"
#include "DrawSupport.h"
#include "LogCapture.h"
#include "graphics/gpu/LibWinHost.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Half.h"
#include "model/render/Ism2Draw.h"
#include "model/render/Ism2Params.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2Runtime.h"
#include "model/runtime/Ism2RuntimeDB.h"

namespace {

using drawtest::DrawRecorder;
using drawtest::floatBits;

class Ism2Draw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CIsm2Runtime::InitializeWithoutShaders(4));
    ism2Globals() = Ism2RenderGlobals{};
    CIsm2Runtime::SetFieldOfView(90.0f);
  }
  void TearDown() override {
    for (CIsm2RuntimeDB*& h : handles_) Ism2ReleaseRuntimeDB(&h);
    CIsm2Runtime::Finalize();
    ism2Globals() = Ism2RenderGlobals{};
  }
  CIsm2RuntimeDB* make(const qvtools::Ism2Document& d, bool grid = false) {
    images_.push_back(ism2test::prepared(d));
    EXPECT_FALSE(images_.back().empty());
    CIsm2RuntimeDB* h = CIsm2Runtime::CreateRuntimeDB(ism2test::imageOf(images_.back()), 2, grid);
    EXPECT_NE(h, nullptr);
    if (h != nullptr) {
      h->SetColor(255, 255, 255, 255);
      handles_.push_back(h);
    }
    return h;
  }

  rttest::RecordingHeap heap_;
  rttest::RecordingGpu gpu_;
  DrawRecorder rec_;
  std::vector<ism2test::Bytes> images_;
  std::vector<CIsm2RuntimeDB*> handles_;
};

TEST_F(Ism2Draw, StoredAlphaBelowOneHundredthOfAStepIsNotDrawn) {
  CIsm2RuntimeDB* h = make(drawtest::plainQuad());
  ASSERT_NE(h, nullptr);
  struct Case {
    float alpha;
    bool drawn;
  };
  for (const Case& c : {Case{0.005f, false}, Case{0.02f, true}}) {
    rec_.clear();
    h->SetColor(255, 255, 255, c.alpha);
    Ism2DrawModel(h, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(!rec_.drawCounts.empty(), c.drawn) << c.alpha;
    if (c.drawn) {
      EXPECT_EQ(rec_.drawCounts, std::vector<uint32_t>{6});
      EXPECT_NEAR(rec_.values["modColor"][3], c.alpha / 255.0f, 1e-9f);
    }
  }
}

TEST_F(Ism2Draw, MaskModeFollowsTheDistanceModeAndHighlight) {
  CIsm2RuntimeDB* h = make(drawtest::plainQuad());
  ASSERT_NE(h, nullptr);
  struct Case {
    float x;
    uint32_t distanceMode;
    bool highlight;
    int32_t mask;
  };
  const Case cases[] = {{34.0f, 0, false, 0}, {34.1f, 0, false, 1}, {1.0f, 1, false, 1},
                        {90.0f, 2, false, 0}, {90.0f, 7, false, 0}, {1.0f, 0, true, 2}};
  for (const Case& c : cases) {
    rec_.clear();
    h->SetPosition(c.x, 0, 0);
    CIsm2Runtime::SetDistanceMode(c.distanceMode);
    CIsm2Runtime::SetHighlight(c.highlight);
    Ism2DrawModel(h, 2, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(rec_.binds.size(), 1u) << c.x;
    EXPECT_EQ(rec_.binds[0].maskMode, c.mask) << c.x << " mode " << c.distanceMode;
    EXPECT_EQ(rec_.binds[0].blendMode, 2);
    EXPECT_EQ(rec_.binds[0].group, 0);
  }
}

TEST_F(Ism2Draw, SetKindByPassPowerUpAndHighlight) {
  CIsm2RuntimeDB* h = make(drawtest::plainQuad());
  ASSERT_NE(h, nullptr);
  h->SetPosition(0, 0, 1);
  struct Case {
    uint32_t pass;
    bool powerUp, highlight;
    int32_t kind;
  };
  const Case cases[] = {{0, false, false, 0}, {2, false, false, 2}, {2, true, false, 15}, {1, true, false, 1},
                        {3, false, false, 3}, {3, false, true, 7},  {5, false, false, 5}};
  for (const Case& c : cases) {
    rec_.clear();
    ASSERT_TRUE(h->SetDrawPass(c.pass));
    h->instance->powerUpOn = c.powerUp ? 1 : 0;
    CIsm2Runtime::SetHighlight(c.highlight);
    Ism2DrawModel(h, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(rec_.binds.size(), 1u) << c.pass;
    EXPECT_EQ(rec_.binds[0].kind, c.kind) << "pass " << c.pass;
  }
  // A set that is not found skips the shape without drawing.
  rec_.clear();
  CIsm2Runtime::SetHighlight(false);
  h->SetDrawPass(0);
  rec_.refuseKind = 0;
  Ism2DrawModel(h, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(rec_.drawCounts.empty());
  EXPECT_EQ(Ism2GetDrawStats().shapesSkipped, 1u);
}

TEST_F(Ism2Draw, EdgesFadeWithTheViewExtentAndStopAtFive) {
  CIsm2RuntimeDB* h = make(drawtest::plainQuad());
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(h->SetDrawPass(3));
  const float k = std::sin(45.0f * 3.14159265f / 180.0f);
  struct Case {
    float extent;
    bool drawn;
  };
  for (const Case& c : {Case{5.0f, false}, Case{6.0f, false}, Case{2.0f, true}, Case{0.2f, true}}) {
    rec_.clear();
    h->SetPosition(0, 0, c.extent / k);
    Ism2DrawModel(h, 0, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(!rec_.drawCounts.empty(), c.drawn) << c.extent;
    if (!c.drawn) continue;
    const float fade = (1.0f - c.extent / 5.0f) * 0.925f;
    // Material value 29 defaults to 1.6: edge thickness factor 2, opacity 0.8.
    const float opacity = 1.0f - (2.0f - 1.6f) * 0.5f;
    const float w = c.extent < 0.25f ? 0.00175f : 0.0f;
    const std::vector<float>& edge = rec_.values["EdgeParam"];
    ASSERT_EQ(edge.size(), 4u);
    EXPECT_NEAR(edge[0], opacity * fade * 0.75f / 255.0f, 1e-7f) << c.extent;
    EXPECT_NEAR(edge[1], (w + 0.004f) * 2.0f * k * 0.9f, 1e-6f) << c.extent;
    // Edges draw with the stored colour, red to blue scaled by 0.75.
    EXPECT_FLOAT_EQ(rec_.values["modColor"][0], 255.0f * 0.75f);
  }
}

TEST_F(Ism2Draw, PerShapeValuesFromTheRuntimeAndTheMaterial) {
  using qvtools::Ism2WBinder;
  const std::vector<Ism2WBinder> binders = {
      {1, 1, {floatBits(0.25f), floatBits(0.5f), floatBits(0.75f), floatBits(1.0f)}},
      {5, 1, {floatBits(12.0f)}},
      {6, 1, {floatBits(99.0f)}},  // a kind that does nothing
  };
  CIsm2RuntimeDB* h = make(drawtest::plainQuad(binders));
  ASSERT_NE(h, nullptr);
  h->SetPosition(0, 0, 4);
  Ism2SetFogParams(20.0f, 60.0f);
  CIsm2Runtime::SetEyePos(1, 2, 3);
  CIsm2Runtime::SetOverrideTextures(7, 8);
  Ism2DrawModel(h, 0, nullptr, nullptr, nullptr, nullptr);

  EXPECT_EQ(rec_.textures["albedoTex1"], 7u);
  EXPECT_EQ(rec_.textures["emissionTex1"], 8u);
  EXPECT_EQ(rec_.values["emission"], (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_EQ(rec_.values["shininess"], std::vector<float>{12.0f});
  EXPECT_EQ(rec_.values.count("reflectivity"), 0u);
  EXPECT_EQ(rec_.values["vecEyePos"], (std::vector<float>{1, 2, 3}));
  const std::vector<float>& fog = rec_.values["fogCoord"];
  ASSERT_EQ(fog.size(), 3u);
  EXPECT_FLOAT_EQ(fog[0], 60.0f / 40.0f);
  EXPECT_FLOAT_EQ(fog[1], -1.0f / 40.0f);
  // Without a shadow map the bias stays 0; missing matrices go as the identity.
  EXPECT_EQ(rec_.values["shadowPowerBias"], std::vector<float>{0.0f});
  const std::vector<float>& mvp = rec_.values["mtxModelViewProjection"];
  ASSERT_EQ(mvp.size(), 16u);
  EXPECT_EQ(mvp[0], 1.0f);
  EXPECT_EQ(mvp[1], 0.0f);
  EXPECT_EQ(mvp[15], 1.0f);

  // The binders come after the defaults, so their "emission" wins; a fragment value named by both goes
  // to the program once, with the shape's other fragment values, after its vertex values.
  auto at = [&](const char* name) {
    for (size_t i = 0; i < rec_.writes.size(); ++i)
      if (rec_.writes[i] == name) return i;
    return rec_.writes.size();
  };
  EXPECT_EQ(std::count(rec_.writes.begin(), rec_.writes.end(), "emission"), 1);
  EXPECT_LT(at("vecEyePos"), at("shininess"));
  EXPECT_LT(at("uvOffset"), at("EdgeParam"));
  EXPECT_LT(at("lightColor"), at("mtxModelViewProjection"));
}

// The ambient term is the material's ambient binder times the runtime's ambient light: a material
// without the binder takes none, not what the shape drawn before it left in the program.
TEST_F(Ism2Draw, OnlyAMaterialWithAnAmbientBinderTakesTheAmbientLight) {
  CIsm2RuntimeDB* lit = make(drawtest::plainQuad(
      {{2, 1, {floatBits(0.25f), floatBits(0.5f), floatBits(0.75f), floatBits(1.0f)}}}));
  CIsm2RuntimeDB* plain = make(drawtest::plainQuad({}));
  ASSERT_NE(lit, nullptr);
  ASSERT_NE(plain, nullptr);
  lit->SetPosition(0, 0, 4);
  plain->SetPosition(0, 0, 4);
  ism2Globals().ambient.Set(0.5f, 0.25f, 1.0f);
  Ism2DrawModel(lit, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(rec_.values["ambient"], (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
  EXPECT_EQ(rec_.values["lightAmbientColor"], (std::vector<float>{0.5f, 0.25f, 1.0f}));
  Ism2DrawModel(plain, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(rec_.values["ambient"], (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(Ism2Draw, TextureBindersBindTheTexturesOfTheirParameterGroups) {
  using namespace qvtools;
  // Three groups of the material, each naming one texture: 41, 42, and one without a handle.
  auto textureGroup = [](uint32_t key) { return std::vector<Ism2WParam>{{21, 1, 0, {}, {{key}}}}; };
  const std::vector<Ism2WBinder> binders = {
      // One texture (four words): the group at +12, the unit from the second word.
      {3, 2, {0, 8, 0, 0}, {{0, 0, 0}}},
      // Two entries: one group each, to the first two emission samplers.
      {1, 2, {0, 8, 0, 0, 0, 9, 0, 0}, {{0, 0, 0}, {0, 0, 1}}},
      // Specular with entries takes the first entry's group only.
      {4, 2, {0, 10, 0, 0, 0, 11, 0, 0}, {{0, 0, 1}, {0, 0, 0}}},
      // A texture without a handle clears its unit (13 - 8) instead of binding.
      {10, 2, {0, 13, 0, 0}, {{0, 0, 2}}},
  };
  Ism2Document d = drawtest::plainQuad(binders);
  d.textures = {{3, "skin", "skin.tid"}, {4, "glow", "glow.tid"}, {5, "none", "none.tid"}};
  d.materials[0].sets = {{textureGroup(3), textureGroup(4), textureGroup(5)}};
  CIsm2RuntimeDB* h = make(d);
  ASSERT_NE(h, nullptr);
  const Ism2Image image = ism2test::imageOf(images_.back());
  ASSERT_TRUE(ism2FileSetTextureHandleByName(image, "skin", 41));
  ASSERT_TRUE(ism2FileSetTextureHandleByName(image, "glow", 42));
  h->SetPosition(0, 0, 4);
  CIsm2Runtime::SetOverrideTextures(7, 8);
  Ism2DrawModel(h, 0, nullptr, nullptr, nullptr, nullptr);

  EXPECT_EQ(rec_.textures["albedoTex1"], 41u);
  EXPECT_EQ(rec_.textures["emissionTex1"], 41u);
  EXPECT_EQ(rec_.textures["emissionTex2"], 42u);
  EXPECT_EQ(rec_.textures["specularTex1"], 42u);
  EXPECT_EQ(rec_.textures["normalTex1"], 8u);  // the override stays
  EXPECT_NE(std::find(rec_.unitBinds.begin(), rec_.unitBinds.end(), std::make_pair(5, 0u)), rec_.unitBinds.end());
}

TEST_F(Ism2Draw, HiddenShapesAndCellsWithoutVisibleIndicesAreSkipped) {
  // Three triangles, in cells (0, 0), (0, 20) and (1, 0) of the grid: cells 0, 20 and 32.
  const std::vector<float> positions = {-440, 0, -440, -430, 0, -440, -440, 0, -430,
                                        -440, 0, 120,  -430, 0, 120,  -440, 0, 130,
                                        -415, 0, -440, -405, 0, -440, -415, 0, -430};
  CIsm2RuntimeDB* h = make(rttest::gridDocument(positions, {0, 1, 2, 3, 4, 5, 6, 7, 8}, kIsm2TypeU32), true);
  ASSERT_NE(h, nullptr);
  ASSERT_NE(h->instance->geometries->ptGeometry_[0].ptShapes_[0].m_pFrustumInfo, nullptr);

  // Culling off: all 1,024 cells are visible, and cells with only empty cells between them are one draw.
  CIsm2Runtime::SetCulling(false);
  const Vector3 zero{0, 0, 0}, up{0, 1, 0}, view{0, 0, 1}, side{1, 0, 0};
  CIsm2Runtime::FrustumTest(zero, up, view, side, 1, 100, 1.0f, 1.5f, zero);
  EXPECT_EQ(Ism2GetVisibleCellCount(), 1024);
  EXPECT_EQ(Ism2IsCellVisible(31, 0, 31), 1);
  Ism2DrawModel(h, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(rec_.cellDraws, (std::vector<uint32_t>{9}));

  // Culling on with the camera in one corner looking into it: only cells near the view, and the
  // hidden cell 20 between the two seen ones splits them into two draws.
  CIsm2Runtime::SetCulling(true);
  const Vector3 corner{-430, 0, -430}, toCorner{0, 0, -1};
  CIsm2Runtime::FrustumTest(corner, up, toCorner, side, 1, 60, 1.0f, 1.5f, zero);
  EXPECT_GT(Ism2GetVisibleCellCount(), 0);
  EXPECT_LT(Ism2GetVisibleCellCount(), 1024);
  EXPECT_EQ(Ism2IsCellVisible(0, 0, 0), 1);
  EXPECT_EQ(Ism2IsCellVisible(1, 0, 0), 1);
  EXPECT_EQ(Ism2IsCellVisible(0, 0, 20), 0);
  EXPECT_EQ(Ism2IsCellVisible(31, 0, 31), 0);
  rec_.clear();
  Ism2DrawModel(h, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(rec_.cellDraws, (std::vector<uint32_t>{3, 3}));

  // The word after material value 28 hides the shape.
  rec_.clear();
  h->instance->geometries->ptGeometry_[0].ptShapes_[0].values.shapeFlag = 0;
  Ism2DrawModel(h, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(rec_.binds.empty());

  // A shown shape without triangles binds no program either.
  rec_.clear();
  ISM2RUNTIMESHAPE& shape = h->instance->geometries->ptGeometry_[0].ptShapes_[0];
  shape.values.shapeFlag = 1;
  shape.indexCount = 0;
  Ism2DrawModel(h, 0, nullptr, nullptr, nullptr, nullptr);
  EXPECT_TRUE(rec_.binds.empty());
  EXPECT_TRUE(rec_.cellDraws.empty());
}

// A driver copies client-memory vertices and indices at every draw; a shape's geometry is drawn from
// the buffer objects its instance made at load, skinned or not. Only the software-skinned copy, which
// the pose rewrites, and a geometry without buffer objects (a driver that gives none) use memory.
TEST_F(Ism2Draw, ShapesDrawFromTheBufferObjectsMadeAtLoad) {
  const auto uploaded = [&](uint32_t name, bool index) -> const rttest::GpuBuffer* {
    for (const rttest::GpuBuffer& b : gpu_.buffers)
      if (b.name == name && b.index == index && !b.deleted) return &b;
    return nullptr;
  };
  struct Case {
    const char* name;
    qvtools::Ism2Document model;
    bool software;
    size_t streams;  // stream 1 carries the skin weights to a GPU-skinning program
  };
  for (const Case& c : {Case{"plain", drawtest::plainQuad(), false, 1},
                        Case{"skinned", drawtest::skinnedStrip(2, 2.0f, 1.0f), false, 2},
                        Case{"software-skinned", drawtest::skinnedStrip(2, 2.0f, 1.0f), true, 1}}) {
    SCOPED_TRACE(c.name);
    libWinHostSetSoftwareFlag(c.software);
    CIsm2RuntimeDB* h = make(c.model);
    ASSERT_NE(h, nullptr);
    rec_.clear();
    Ism2DrawModel(h, 0, nullptr, nullptr, nullptr, nullptr);
    libWinHostSetSoftwareFlag(false);
    ISM2RUNTIMEGEOMETRY* geo = ism2RtGetGeometry(h->instance, 0);
    const ISM2RUNTIMEVERTEXSTREAM* vs = geo->ptVertexStream_;
    const ISM2RUNTIMESHAPE* shape = ism2RtGetShape(geo, 0);

    // The indices: the shape's own buffer, holding its index copy.
    ASSERT_EQ(rec_.drawBuffers.size(), 1u);
    const rttest::GpuBuffer* indices = uploaded(rec_.drawBuffers[0], true);
    ASSERT_NE(indices, nullptr);
    ASSERT_EQ(indices->bytes.size(), shape->indexCount * shape->indexSize);
    EXPECT_EQ(std::memcmp(indices->bytes.data(), shape->indexCopy, indices->bytes.size()), 0);

    ASSERT_EQ(rec_.streams.size(), c.streams);
    EXPECT_EQ(rec_.streams[0].stream, 0u);
    if (c.software) {
      EXPECT_EQ(rec_.streams[0].data, vs->softwareCopy);
      EXPECT_EQ(rec_.streams[0].buffer, 0u);
    } else {
      const rttest::GpuBuffer* vertices = uploaded(rec_.streams[0].buffer, false);
      ASSERT_NE(vertices, nullptr);
      EXPECT_EQ(std::memcmp(vertices->bytes.data(), vs->vertexCopy, vertices->bytes.size()), 0);
    }
    if (rec_.streams.size() == 2) {
      EXPECT_EQ(rec_.streams[1].stream, 1u);
      const rttest::GpuBuffer* weights = uploaded(rec_.streams[1].buffer, false);
      ASSERT_NE(weights, nullptr);
      ASSERT_GT(weights->bytes.size(), 0u);
      EXPECT_EQ(std::memcmp(weights->bytes.data(), vs->secondCopy, weights->bytes.size()), 0);
    }

    // Without buffer objects the copies are given instead.
    ISM2RUNTIMEVERTEXSTREAM keep = *vs;
    ISM2RUNTIMESHAPE& s = geo->ptShapes_[0];
    const uint32_t keepIndices = s.indexBufferObject;
    geo->ptVertexStream_->vertexBuffer = geo->ptVertexStream_->secondBuffer = 0;
    s.indexBufferObject = 0;
    rec_.clear();
    Ism2DrawModel(h, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(rec_.drawBuffers, std::vector<uint32_t>{0});
    for (const drawtest::Stream& st : rec_.streams) {
      EXPECT_EQ(st.buffer, 0u);
      EXPECT_NE(st.data, nullptr);
    }
    *geo->ptVertexStream_ = keep;
    s.indexBufferObject = keepIndices;
  }
}

TEST_F(Ism2Draw, FrameSlotAdvancesOnlyWithQueuedPoseUpdates) {
  CIsm2RuntimeDB* h = make(drawtest::skinnedStrip(2, 2.0f, 1.0f));
  ASSERT_NE(h, nullptr);
  const int32_t slot = Ism2GetFrameSlot();
  CIsm2Runtime::BeginFrame();
  EXPECT_EQ(Ism2GetFrameSlot(), slot);

  ASSERT_EQ(Ism2QueuePoseUpdate(h), 0);
  CIsm2Runtime::BeginFrame();
  EXPECT_EQ(Ism2GetFrameSlot(), (slot + 1) % 3);
  EXPECT_EQ(h->workerSlot, Ism2GetFrameSlot());
  CIsm2Runtime::BeginFrame();  // nothing queued since
  EXPECT_EQ(Ism2GetFrameSlot(), (slot + 1) % 3);

  // The queue holds its capacity (4 here) and refuses the rest; a null handle is refused.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Ism2QueuePoseUpdate(h), 0);
  EXPECT_EQ(Ism2QueuePoseUpdate(h), -1);
  EXPECT_EQ(Ism2QueuePoseUpdate(nullptr), -1);
  Ism2ClearDrawOrder();
  CIsm2Runtime::BeginFrame();
  EXPECT_EQ(Ism2GetFrameSlot(), (slot + 1) % 3);
}

TEST_F(Ism2Draw, SkinnedGeometrySendsItsPaletteCombinedWithTheWorldOnce) {
  CIsm2RuntimeDB* h = make(drawtest::skinnedStrip(2, 2.0f, 1.0f));
  ASSERT_NE(h, nullptr);
  ISM2RUNTIMEJOINT* j = h->instance->joints;
  ASSERT_NE(j, nullptr);
  const int32_t slot = Ism2GetFrameSlot();
  for (uint32_t i = 0; i < j->nodeCount; ++i) {
    std::memset(&j->palette[slot][i], 0, sizeof(Matrix44));
    for (int d = 0; d < 4; ++d) j->palette[slot][i].m[d][d] = 1.0f;
  }
  j->paletteReady[slot] = 0;
  Matrix44 world;
  world.SetTranslation(Vector3{5, 0, 0});
  Ism2DrawModel(h, 0, nullptr, nullptr, &world, nullptr);
  ASSERT_EQ(rec_.binds.size(), 1u);
  EXPECT_EQ(rec_.binds[0].group, 1);
  const std::vector<float>& palette = rec_.values["mtxJoint"];
  ASSERT_EQ(palette.size(), 16u * j->nodeCount);
  EXPECT_EQ(palette[12], 5.0f);  // the translation row of joint 0
  // The world matrix went into the joints, so the model-world matrix is sent as the identity.
  EXPECT_EQ(rec_.values["mtxModelWorld"][12], 0.0f);
  // A second draw of the same frame does not combine it again.
  rec_.clear();
  Ism2DrawModel(h, 0, nullptr, nullptr, &world, nullptr);
  EXPECT_EQ(rec_.values["mtxJoint"][12], 5.0f);
}

TEST_F(Ism2Draw, SoftwareSkinningClampsAtTheJointLimit) {
  libWinHostSetSoftwareFlag(true);
  CIsm2RuntimeDB* h = make(drawtest::skinnedStrip(2, 2.0f, 1.0f));
  libWinHostSetSoftwareFlag(false);
  ASSERT_NE(h, nullptr);
  ISM2RUNTIMEGEOMETRY* geo = ism2RtGetGeometry(h->instance, 0);
  ISM2RUNTIMEVERTEXSTREAM* vs = geo->ptVertexStream_;
  ASSERT_NE(vs->softwareCopy, nullptr);
  ASSERT_NE(vs->secondCopy, nullptr);

  // 200 joints, each moving by its own index along x; the top vertices name joint 180 and 169.
  std::vector<Matrix44> joints(200);
  for (uint32_t i = 0; i < joints.size(); ++i) joints[i].SetTranslation(Vector3{static_cast<float>(i), 0, 0});
  const uint32_t top = 4, stride = 32;
  vs->secondCopy[top * stride] = 180;
  vs->secondCopy[(top + 1) * stride] = 169;
  std::memcpy(vs->softwareCopy, vs->vertexCopy, vs->vertexBytes);

  qvtest::LogCapture log;
  ASSERT_TRUE(Ism2SoftwareSkin(geo, joints.data(), static_cast<uint32_t>(joints.size())));
  EXPECT_TRUE(log.contains("nJointLoop>MAX_ISN2_MODEL_BONE", qv::LogLevel::Warn));
  auto x = [&](uint32_t v) {
    float p;
    std::memcpy(&p, vs->softwareCopy + v * stride, sizeof p);
    return p;
  };
  // Joint 180 lies past the palette and stays in its rest pose; joint 169 is the last one used.
  EXPECT_FLOAT_EQ(x(top), -0.5f);
  EXPECT_FLOAT_EQ(x(top + 1), 0.5f + 169.0f);
  EXPECT_FLOAT_EQ(x(0), -0.5f + 0.0f);
  // The middle row blends joints 0 and 1 half and half.
  EXPECT_FLOAT_EQ(x(2), -0.5f + 0.5f);
  const Matrix44* palette = Ism2SoftwarePalette();
  EXPECT_EQ(palette[kIsm2MaxSoftwareJoints - 1].m[3][0], 169.0f);
}

TEST_F(Ism2Draw, SoftwareSkinningTurnsNormalsWithTheUpperThreeByThree) {
  libWinHostSetSoftwareFlag(true);
  CIsm2RuntimeDB* h = make(drawtest::skinnedStrip(1, 2.0f, 1.0f));
  libWinHostSetSoftwareFlag(false);
  ASSERT_NE(h, nullptr);
  ISM2RUNTIMEGEOMETRY* geo = ism2RtGetGeometry(h->instance, 0);
  ISM2RUNTIMEVERTEXSTREAM* vs = geo->ptVertexStream_;
  std::memcpy(vs->softwareCopy, vs->vertexCopy, vs->vertexBytes);
  // Joint 0 turns a quarter about y (z goes to x) and moves up by 3.
  Matrix44 m[2];
  std::memset(m, 0, sizeof m);
  m[0].m[0][2] = -1;
  m[0].m[1][1] = 1;
  m[0].m[2][0] = 1;
  m[0].m[3][1] = 3;
  m[0].m[3][3] = 1;
  for (int d = 0; d < 4; ++d) m[1].m[d][d] = 1;
  ASSERT_TRUE(Ism2SoftwareSkin(geo, m, 2));
  float p[3];
  uint16_t n[3];
  std::memcpy(p, vs->softwareCopy, sizeof p);
  std::memcpy(n, vs->softwareCopy + 12, sizeof n);
  EXPECT_FLOAT_EQ(p[0], 0.0f);
  EXPECT_FLOAT_EQ(p[1], 3.0f);
  EXPECT_FLOAT_EQ(p[2], 0.5f);
  // The normal (-0.6, 0, 0.8) turns to (0.8, 0, 0.6), as half floats.
  EXPECT_NEAR(ism2HalfToFloat(n[0]), 0.8f, 1e-3f);
  EXPECT_NEAR(ism2HalfToFloat(n[1]), 0.0f, 1e-3f);
  EXPECT_NEAR(ism2HalfToFloat(n[2]), 0.6f, 1e-3f);
}

}  // namespace
