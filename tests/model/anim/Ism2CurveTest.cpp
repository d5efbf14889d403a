#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "../runtime/RuntimeSupport.h"
#include "SampleModelScript.h"
#include "model/anim/Ism2Anim.h"
#include "model/anim/Ism2Sampler.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Half.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "model/runtime/Ism2Runtime.h"

namespace {

using ism2test::Bytes;
using ism2test::imageOf;
using rttest::floatCurve;

Bytes animationOf(const std::vector<qvtools::Ism2WChannel>& channels, float end = 10) {
  qvtools::Ism2Document d;
  d.name = "motion";
  qvtools::Ism2WAnimation a;
  a.start = 0;
  a.end = end;
  a.rate = 1;
  a.channels = channels;
  d.animation = a;
  return ism2test::prepared(d);
}

TEST(Ism2Curves, InterpolatorsAndKeySearch) {
  struct Case {
    const char* name;
    qvtools::Ism2WCurve curve;
    float frame, end;
    float expected;
  };
  qvtools::Ism2WCurve halfBezier;
  halfBezier.interpolation = kIsm2CurveBezier;
  halfBezier.targetType = kIsm2TargetRotateY;
  halfBezier.components = 1;
  qvtools::Ism2WDataArray halves;
  halves.type = kIsm2TypeHalf;
  halves.perElement = 5;
  for (float v : {0.0f, 170.0f, -170.0f, -170.0f, -170.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f})
    halves.values.push_back(ism2FloatToHalf(v));
  halfBezier.keys = {halves};
  qvtools::Ism2WCurve floatBezier = floatCurve(kIsm2CurveBezier, kIsm2TargetRotateY, 1, 5,
                                               {0, 170, -170, -170, -170, 10, 0, 0, 0, 0});
  const std::vector<float> line = {0, 0, 10, 10, 10, 20};
  const std::vector<float> cubic = {0, 0, 10, 20, 30, 10, 30, 0, 0, 0};
  const Case cases[] = {
      {"linear: the guess clamps to row 0 and walks to it", floatCurve(1, 1, 1, 3, line), 5, 10, 5},
      {"linear: past the last key gives the last row at t = 0", floatCurve(1, 1, 1, 3, line), 12, 10, 10},
      {"linear: at the last key", floatCurve(1, 1, 1, 3, line), 10, 10, 10},
      {"linear: before the first key", floatCurve(1, 1, 1, 3, {2, 4, 10, 10, 10, 20}), 1, 10, 4},
      {"linear: no end frame starts the walk at row 0", floatCurve(1, 1, 1, 3, line), 5, 0, 5},
      {"linear: a single row", floatCurve(1, 1, 1, 3, {0, 7, 9}), 3, 10, 7},
      {"bezier", floatCurve(2, 1, 1, 5, cubic), 5, 10, 15},
      {"hermite", floatCurve(3, 1, 1, 5, {0, 0, 10, 0, 0, 10, 0, 0, 0, 0}), 5, 10, 5},
      {"b-spline", floatCurve(4, 1, 1, 5, {0, 0, 6, 12, 18, 10, 0, 0, 0, 0}), 0, 10, 6},
      {"step at 0.99 shows the second value", floatCurve(5, 1, 1, 3, {0, 1, 2, 100, 0, 0}), 99, 100, 2},
      {"step at 0.989 the first", floatCurve(5, 1, 1, 3, {0, 1, 2, 100, 0, 0}), 98.9f, 100, 1},
      {"catmull-rom at a key is its value", floatCurve(6, 1, 1, 5, {0, 3, 8, 9, 1, 10, 0, 0, 0, 0}), 0, 10, 8},
      {"kind 0 stays 0", floatCurve(0, 1, 1, 3, line), 5, 10, 0},
      {"kind 7 stays 0", floatCurve(7, 1, 1, 3, line), 5, 10, 0},
      {"half angles take the short way (-170 read as 190)", halfBezier, 5, 10, 187.5f},
      {"float angles are not unwrapped", floatBezier, 5, 10, 0.125f * 170 - 0.875f * 170},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = animationOf({{"x", {c.curve}}});
    ASSERT_FALSE(bytes.empty());
    const Ism2Block curve = ism2FileGetCurve(imageOf(bytes), 0, 0);
    float out[4];
    ASSERT_TRUE(ism2CurveEvaluate(curve, c.frame, c.end, out));
    EXPECT_NEAR(out[0], c.expected, 1e-3f);
  }
}

TEST(Ism2Curves, ComponentsSlotsAndDegenerateKeys) {
  // Three components of two values each: x 0..2, y 10..20, z -1..-1.
  Bytes bytes = animationOf({{"x",
                              {floatCurve(1, 1, 3, 7, {0, 0, 2, 10, 20, -1, -1, 4, 2, 0, 20, 0, -1, 0}),
                               floatCurve(1, 1, 1, 0, {0, 1, 2}), floatCurve(1, 1, 0, 3, {0, 1, 2})}}});
  const Ism2Image image = imageOf(bytes);
  float out[4];
  ASSERT_TRUE(ism2CurveEvaluate(ism2FileGetCurve(image, 0, 0), 1, 4, out));
  EXPECT_FLOAT_EQ(out[0], 0.5f);
  EXPECT_FLOAT_EQ(out[1], 12.5f);
  EXPECT_FLOAT_EQ(out[2], -1.0f);
  EXPECT_FLOAT_EQ(out[3], 0.0f);
  // No values per row, or no components: nothing to evaluate (and no division by zero).
  EXPECT_FALSE(ism2CurveEvaluate(ism2FileGetCurve(image, 0, 1), 1, 4, out));
  EXPECT_FALSE(ism2CurveEvaluate(ism2FileGetCurve(image, 0, 2), 1, 4, out));

  // Keys of another type give 0 where they apply.
  qvtools::Ism2WCurve odd = floatCurve(1, 1, 1, 3, {0, 5, 5});
  odd.keys[0].type = kIsm2TypeU32;
  Bytes oddBytes = animationOf({{"x", {odd}}});
  out[0] = 9;
  ASSERT_TRUE(ism2CurveEvaluate(ism2FileGetCurve(imageOf(oddBytes), 0, 0), 1, 4, out));
  EXPECT_EQ(out[0], 0.0f);
}

// The sample camera's hold keeps both rig nodes still at every frame, between its keys and past them.
TEST(Ism2Curves, CameraHoldStaysAtItsPoints) {
  const float eye[3] = {0.5f, 1.02f, 4.0f}, look[3] = {0.5f, 1.02f, 0.0f};
  Bytes bytes = ism2test::prepared(qvtools::sampleCameraHold("hold", eye, look));
  ASSERT_FALSE(bytes.empty());
  const Ism2Image image = imageOf(bytes);
  for (uint32_t channel = 0; channel < 2; ++channel) {
    const float* at = channel == 0 ? eye : look;
    for (float frame : {0.0f, 1.0f, 5.0f, 9.9f, 10.0f, 40.0f}) {
      SCOPED_TRACE(testing::Message() << "channel " << channel << " frame " << frame);
      float out[4];
      ASSERT_TRUE(ism2CurveEvaluate(ism2FileGetCurve(image, channel, 0), frame, 10, out));
      EXPECT_NEAR(out[0], at[0], 1e-5f);
      EXPECT_NEAR(out[1], at[1], 1e-5f);
      EXPECT_NEAR(out[2], at[2], 1e-5f);
    }
  }
}

// The writer's example walk: every component reads its own values, so the head's sway (half keys)
// runs from its first point to its second and the spine's Bezier turn from 0 to 10.
TEST(Ism2Curves, ExampleWalkReachesItsKeys) {
  Bytes bytes = ism2test::prepared(qvtools::ism2ExampleAnimation(qv::Endian::Big));
  ASSERT_FALSE(bytes.empty());
  const Ism2Image image = imageOf(bytes);
  struct Case {
    uint32_t channel;
    float frame;
    float expected[3];
  };
  const Case cases[] = {
      {0, 0, {0, 0, 0}},       {0, 15, {5, 0, 0}},         {0, 30, {10, 0, 0}},
      {1, 0, {1, 2, 3}},       {1, 7.5f, {0, 1.25f, 1.625f}}, {1, 15, {-1, 0.5f, 0.25f}},
      {1, 30, {-1, 0.5f, 0.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.channel << " frame " << c.frame);
    float out[4];
    ASSERT_TRUE(ism2CurveEvaluate(ism2FileGetCurve(image, c.channel, 0), c.frame, 30, out));
    const uint32_t components = c.channel == 0 ? 1 : 3;
    for (uint32_t j = 0; j < components; ++j) EXPECT_NEAR(out[j], c.expected[j], 1e-3f) << "component " << j;
  }
}

// Layer records of the rig's "spine" (index 1, slot 1) for the sampler.
class Ism2Sampling : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = ism2test::prepared(rttest::rigDocument());
    ASSERT_TRUE(handle_.Bind(imageOf(model_), 2, false));
    j_ = handle_.instance->joints;
  }
  void TearDown() override { handle_.Unbind(); }
  Ism2NodeTransform& record(uint32_t layer, uint32_t node) { return j_->pptJointTransform_[layer][node]; }
  Vector4 spinePoint(float x, float y, float z) {
    Vector4 out;
    j_->pfNodeMatrix_[1].Transform(&out, Vector4{x, y, z, 1});
    return out;
  }
  rttest::RecordingGpu gpu_;
  Bytes model_;
  CIsm2RuntimeDB handle_;
  ISM2RUNTIMEJOINT* j_ = nullptr;
};

TEST_F(Ism2Sampling, BlendingTakesTheShorterArc) {
  record(0, 1).rotation[1] = 170.0f;
  record(1, 1).rotation[1] = -170.0f;
  ism2RtSamplePose(j_, 0.5f, nullptr);
  // Half-way is a half turn: +x goes to -x (the angles' mean, 0, would leave it).
  Vector4 p = spinePoint(1, 0, 0);
  EXPECT_NEAR(p.x, -1.0f, 1e-4f);
  EXPECT_NEAR(p.y, 1.0f, 1e-4f);  // the spine's own translation under the root

  // Identical poses blend to themselves; weights at the ends use one layer alone.
  record(1, 1).rotation[1] = 170.0f;
  record(1, 1).translation[0] = 4.0f;
  ism2RtSamplePose(j_, 0.5f, nullptr);
  p = spinePoint(1, 0, 0);
  EXPECT_NEAR(p.x, -std::cos(10.0f * 3.14159265f / 180.0f) + 2.0f, 1e-4f);
  ism2RtSamplePose(j_, 0.99995f, nullptr);
  EXPECT_NEAR(spinePoint(0, 0, 0).x, 4.0f, 1e-5f);
  ism2RtSamplePose(j_, 0.00005f, nullptr);
  EXPECT_NEAR(spinePoint(0, 0, 0).x, 0.0f, 1e-5f);
}

TEST_F(Ism2Sampling, RotationActsBeforeOrientationAndScaleFirst) {
  record(0, 1).rotation[0] = 90.0f;
  record(0, 1).orientation[1] = 45.0f;
  record(0, 1).scale[1] = 2.0f;
  ism2RtSamplePose(j_, 0.0f, nullptr);
  // (0, 1, 0): scaled to (0, 2, 0), turned about X to (0, 0, 2), then about Y to (1.414, 0, 1.414).
  const Vector4 p = spinePoint(0, 1, 0);
  EXPECT_NEAR(p.x, 1.4142135f, 1e-5f);
  EXPECT_NEAR(p.y, 1.0f, 1e-5f);
  EXPECT_NEAR(p.z, 1.4142135f, 1e-5f);
  // Children follow their parents; the palette takes the nodes of kind 5 and is skinned.
  Matrix44 palette[36] = {};
  ism2RtSamplePose(j_, 0.0f, palette);
  EXPECT_EQ(std::memcmp(&palette[2], &j_->pfNodeMatrix_[2], sizeof(Matrix44)), 0);
  ism2RtSkinPalette(palette, j_->transposedBind, j_->nodeCount);
  // The tip's bind matrix takes its rest position (0, 2, 0) back to the origin first.
  Vector4 tip;
  palette[2].Transform(&tip, Vector4{0, 2, 0, 1});
  Vector4 rest;
  j_->pfNodeMatrix_[2].Transform(&rest, Vector4{0, 0, 0, 1});
  EXPECT_NEAR(tip.x, rest.x, 1e-5f);
  EXPECT_NEAR(tip.z, rest.z, 1e-5f);
}

TEST_F(Ism2Sampling, UpdateEvaluatesBothLayersIntoTheFrameSlot) {
  // Spine translation y: 1 -> 3 over frames 0..10 in the first motion, 5 in the second.
  Bytes rise = animationOf({{"spine", {floatCurve(1, 1, 3, 7, {0, 0, 0, 1, 3, 0, 0, 10, 0, 0, 3, 3, 0, 0})}}});
  Bytes high = animationOf({{"spine", {floatCurve(1, 1, 3, 7, {0, 0, 0, 5, 5, 0, 0, 10, 0, 0, 5, 5, 0, 0})}}});
  ASSERT_TRUE(handle_.CreateAnimations(2, false));
  ASSERT_TRUE(handle_.SetAnimation(0, imageOf(rise)));
  ASSERT_TRUE(handle_.SetAnimation(1, imageOf(high)));
  ASSERT_TRUE(handle_.PlayBank(0, 0, 0, kIsm2PlayLoop));
  for (int i = 0; i < 5; ++i) handle_.StepAnimations();
  ISM2RUNTIME* r = handle_.instance;
  ism2RtSetRotation(r, 0, 1.5707964f, 0);
  r->geometries->ptGeometry_[0].ptVertexStream_->skinned = 1;
  j_->paletteReady[1] = 1;
  ism2RtUpdateAnimation(&handle_, 1);
  EXPECT_NEAR(j_->pfNodeMatrix_[1].m[3][1], 2.0f, 1e-5f);
  EXPECT_NEAR(j_->pfNodeMatrix_[2].m[3][1], 3.0f, 1e-5f);  // the tip rides on the spine
  EXPECT_NEAR(j_->palette[1][1].m[3][1], 1.0f, 1e-5f);      // skinned with the bind matrix
  EXPECT_EQ(j_->palette[0][1].m[3][1], 0.0f);               // other slots untouched
  EXPECT_EQ(j_->paletteReady[1], 0);
  EXPECT_EQ(r->geometries->ptGeometry_[0].ptVertexStream_->skinned, 0);
  EXPECT_EQ(r->frame.flags[0], 1);
  // The first light turns with the instance.
  const Ism2RtLight* light = ism2RtGetLight(r, 0);
  EXPECT_NEAR(light->direction.x, -1.0f, 1e-5f);
  EXPECT_NEAR(light->direction.z, 0.0f, 1e-5f);

  // Half-way through a cross-fade both layers count, unless the instance is all but invisible.
  ASSERT_TRUE(handle_.PlayBank(1, 0, 2, kIsm2PlayLoop));
  handle_.StepAnimations();
  ASSERT_FLOAT_EQ(ism2RtGetLayerWeight(r, 1), 0.5f);
  ism2RtUpdateAnimation(&handle_, 2);
  const float blended = j_->pfNodeMatrix_[1].m[3][1];
  EXPECT_NEAR(blended, (2.2f + 5.0f) / 2, 1e-4f);
  r->colour[3] = 0.005f;
  ism2RtUpdateAnimation(&handle_, 2);
  EXPECT_NEAR(j_->pfNodeMatrix_[1].m[3][1], 2.2f, 1e-4f);

  // Out-of-range slots, and handles without a live instance, do nothing.
  ism2RtUpdateAnimation(&handle_, 3);
  CIsm2RuntimeDB empty;
  ism2RtUpdateAnimation(&empty, 0);
  ism2RtUpdateAnimation(nullptr, 0);
}

TEST_F(Ism2Sampling, AModelWithoutMotionsIsPosedAtRest) {
  // No animation banks at all: the skin still gets its palette, or every vertex would sit at the
  // origin. At rest the skinning matrices undo the bind pose: the identity.
  ISM2RUNTIME* r = handle_.instance;
  ASSERT_EQ(r->ptAnimations_ == nullptr || r->ptAnimations_->bankCount == 0, true);
  r->geometries->ptGeometry_[0].ptVertexStream_->skinned = 1;
  j_->paletteReady[1] = 1;
  ism2RtUpdateAnimation(&handle_, 1);
  EXPECT_NEAR(j_->pfNodeMatrix_[1].m[3][1], 1.0f, 1e-5f);  // the spine's rest translation
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) EXPECT_NEAR(j_->palette[1][1].m[row][col], row == col ? 1.0f : 0.0f, 1e-5f);
  EXPECT_EQ(j_->paletteReady[1], 0);
  EXPECT_EQ(r->geometries->ptGeometry_[0].ptVertexStream_->skinned, 0);
}

TEST_F(Ism2Sampling, ChannelsOnlyDriveNodesTheyAreBoundTo) {
  Bytes motion = animationOf({{"spine", {floatCurve(1, 7, 1, 3, {0, 1, 1, 10, 1, 1})}},
                              {"skin", {floatCurve(1, 1, 3, 7, {0, 9, 9, 9, 9, 9, 9, 10, 9, 9, 9, 9, 9, 9})}},
                              {"nobody", {floatCurve(1, 1, 3, 7, {0, 9, 9, 9, 9, 9, 9, 10, 9, 9, 9, 9, 9, 9})}}});
  ASSERT_TRUE(ism2FileBindAnimation(imageOf(model_), imageOf(motion)));
  Ism2LayerEval layer;
  layer.model = imageOf(model_);
  layer.channels = ism2FileGetAnimationList(imageOf(motion));
  layer.frame = 5;
  layer.endFrame = 10;
  const Ism2NodeTransform before = record(0, 1);
  ism2RtApplyChannels(layer, j_->pptJointTransform_[0], j_->rows);
  EXPECT_EQ(std::memcmp(&before, &record(0, 1), sizeof before), 0);  // target type 7: nothing
  for (uint32_t n = 0; n < 4; ++n) EXPECT_NE(record(0, n).translation[0], 9.0f) << n;
  ism2FileUnbindAnimation(imageOf(model_), imageOf(motion));
}

}  // namespace

namespace {

TEST(Ism2Tracks, ApplyAsTheChannelsDoAndFollowTheirTargets) {
  rttest::RecordingGpu gpu;
  Bytes model = ism2test::prepared(qvtools::ism2RigModel(qv::Endian::Big, 12));
  Bytes motion = ism2test::prepared(qvtools::ism2RigAnimation(qv::Endian::Big, 12, 3));
  ASSERT_FALSE(model.empty() || motion.empty());
  CIsm2RuntimeDB h;
  ASSERT_TRUE(h.Bind(imageOf(model), 2, false));
  ASSERT_TRUE(h.CreateAnimations(1, false));
  ASSERT_TRUE(h.SetAnimation(0, imageOf(motion)));
  Ism2RtBank* bank = ism2RtGetBank(h.instance, 0);
  ASSERT_NE(bank, nullptr);
  EXPECT_EQ(bank->trackCount, 12u * 4);
  const ISM2RUNTIMEJOINT* j = h.instance->joints;
  std::vector<Ism2NodeTransform> viaChannels(j->rows), viaTracks(j->rows);
  for (float frame : {0.0f, 2.5f, 17.0f, 59.9f, 75.0f}) {
    SCOPED_TRACE(frame);
    bank->frame = frame;
    std::memcpy(viaChannels.data(), j->pptJointTransform_[0], sizeof(Ism2NodeTransform) * j->rows);
    std::memcpy(viaTracks.data(), j->pptJointTransform_[0], sizeof(Ism2NodeTransform) * j->rows);
    Ism2LayerEval layer;
    layer.model = imageOf(model);
    layer.channels = bank->timing;
    layer.frame = frame;
    layer.endFrame = bank->endFrame;
    ism2RtApplyChannels(layer, viaChannels.data(), j->rows);
    ism2RtApplyTracks(bank, imageOf(model), viaTracks.data(), j->rows);
    ASSERT_EQ(std::memcmp(viaChannels.data(), viaTracks.data(), sizeof(Ism2NodeTransform) * j->rows), 0);
    EXPECT_NE(viaTracks[5].rotation[0], 0.0f);
  }
  // Once the channels are let go (here behind the bank's back) the tracks apply nothing either.
  ASSERT_TRUE(ism2FileUnbindAnimation(imageOf(model), imageOf(motion)));
  std::vector<Ism2NodeTransform> after = viaTracks;
  bank->frame = 31.0f;
  ism2RtApplyTracks(bank, imageOf(model), after.data(), j->rows);
  EXPECT_EQ(std::memcmp(after.data(), viaTracks.data(), sizeof(Ism2NodeTransform) * j->rows), 0);
  h.Unbind();
}

}  // namespace
