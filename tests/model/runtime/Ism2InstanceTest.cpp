#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "LogCapture.h"
#include "RuntimeSupport.h"
#include "model/anim/Ism2Anim.h"
#include "model/runtime/CePhysics.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2RtMemory.h"
#include "model/runtime/Ism2Runtime.h"

namespace {

using ism2test::Bytes;
using ism2test::imageOf;
using qvtools::Ism2Document;

constexpr float kHalfPi = 1.5707964f;

struct Instance {
  ISM2RUNTIME* r = nullptr;
  explicit Instance(ISM2RUNTIME* instance) : r(instance) {}
  ~Instance() { reset(); }
  void reset() {
    if (r == nullptr) return;
    ism2RtDestroy(r);
    ism2RtFree(r);
    r = nullptr;
  }
  ISM2RUNTIME* operator->() const { return r; }
};

Vector4 apply(const Matrix44& m, float x, float y, float z) {
  Vector4 out;
  m.Transform(&out, Vector4{x, y, z, 1});
  return out;
}

void expectVec(const Vector3& v, float x, float y, float z) {
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
}

class Ism2Instance : public ::testing::Test {
 protected:
  Bytes prepare(const Ism2Document& d) {
    Bytes bytes = ism2test::prepared(d);
    EXPECT_FALSE(bytes.empty());
    return bytes;
  }
  rttest::RecordingGpu gpu_;
  rttest::RecordingHeap heap_;
};

TEST_F(Ism2Instance, SkinnedModelGetsJointsBoundsAndLights) {
  qvtest::LogCapture log;
  Bytes bytes = prepare(rttest::rigDocument());
  Instance r(ism2RtCreate(imageOf(bytes), 2, false));
  ASSERT_NE(r.r, nullptr);
  EXPECT_EQ(r->valid, 1);
  EXPECT_TRUE(heap_.holdsTag("ISM2RUNTIME[rig]"));
  EXPECT_TRUE(heap_.holdsTag("ISM2 BIND POSE TRANSPOSE MATRIX"));
  EXPECT_TRUE(heap_.holdsTag("ISM2RUNTIMEJOINT::pptJointTransform_[n]"));

  const ISM2RUNTIMEJOINT* j = r->joints;
  ASSERT_NE(j, nullptr);
  EXPECT_EQ(j->nodeCount, 4u);
  EXPECT_EQ(j->rows, 36u);
  EXPECT_EQ(j->layerCount, 2u);
  EXPECT_EQ(j->pptJointTransform_[1][2].parent, 1);
  EXPECT_EQ(j->pptJointTransform_[0][3].matrixSlot, -1);
  // The file's bind matrices are stored transposed.
  EXPECT_FLOAT_EQ(j->transposedBind[2].m[3][1], -2.0f);
  EXPECT_FLOAT_EQ(j->transposedBind[2].m[1][3], 0.0f);
  // Rows past the skin's three matrices are the identity.
  EXPECT_FLOAT_EQ(j->transposedBind[3].m[3][1], 0.0f);
  EXPECT_FLOAT_EQ(j->transposedBind[3].m[2][2], 1.0f);

  ASSERT_EQ(ism2RtGetGeometryCount(r.r), 1u);
  const ISM2RUNTIMEGEOMETRY* g = ism2RtGetGeometry(r.r, 0);
  EXPECT_EQ(g->joints, r->joints);
  EXPECT_EQ(g->physics, r->ptPhysicsBuffer_);
  // The bound node (5, 2, 3) gives the box from (-z, 0, -z) to (z, y, z); the second set keeps the
  // mesh's own.
  expectVec(g->bounds.min, -3, 0, -3);
  expectVec(g->bounds.max, 3, 2, 3);
  expectVec(g->bounds.centre, 0, 1, 0);
  expectVec(g->bounds2.min, -1, -1, -1);
  expectVec(g->bounds2.max, 1, 1, 1);

  ASSERT_EQ(ism2RtGetLightCount(r.r), 1u);
  const Ism2RtLight* light = ism2RtGetLight(r.r, 0);
  EXPECT_STREQ(light->name, "root");
  EXPECT_EQ(light->type, 2u);
  expectVec(light->colour, 0.5f, 0.25f, 1.0f);
  expectVec(light->baseDirection, 0, 0, -1);
  EXPECT_FLOAT_EQ(light->values[0], 7.0f);  // key 2
  EXPECT_FLOAT_EQ(light->values[7], 9.0f);  // key 10
  EXPECT_FLOAT_EQ(light->values[3], 0.0f);  // key 7 absent
  EXPECT_EQ(ism2RtGetLight(r.r, 1), nullptr);
  EXPECT_TRUE(log.contains("initialize ism2 light infomation."));

  // Defaults.
  EXPECT_EQ(r->rotationOrder, 1u);
  EXPECT_FLOAT_EQ(r->colour[3], 1.0f);
  expectVec(r->rimPower, 0.75f, 2.0f, 0.0f);
  expectVec(r->powerUpRimPower, 1.8f, 0.4f, 1.0f);
  EXPECT_EQ(r->stencilReference, 1u);
  EXPECT_EQ(r->renderState, 1u);

  r.reset();
  EXPECT_EQ(heap_.live(), 0u);
  EXPECT_EQ(gpu_.liveBlocks(), 0u);
  EXPECT_EQ(gpu_.liveBuffers(), 0u);
}

TEST_F(Ism2Instance, LightsFollowNodeOrderAndTheirRotation) {
  Ism2Document d = rttest::rigDocument();
  d.lights = {{1, {}}, {3, {}}};
  qvtools::Ism2WNode a, b, c;
  a.name = "la";
  a.attachments = {{120, 0, {}}};
  a.transformLists = {{qvtools::ism2Translation(1, 2, 3)}};
  b.name = "lb";
  b.attachments = {{120, 1, {}}};
  b.transformLists = {{qvtools::ism2Angle(93, 0), qvtools::ism2Angle(94, 90), qvtools::ism2Angle(95, 0)}};
  c.name = "lc";
  c.attachments = {{120, 0, {}}};
  c.transformLists = {{qvtools::ism2Translation(7, 8, 9)}};
  d.nodes = {d.nodes[0], d.nodes[1], d.nodes[2], d.nodes[3], a, b, c};
  d.nodes[0].attachments.pop_back();
  Bytes bytes = prepare(d);
  Instance r(ism2RtCreate(imageOf(bytes), 2, false));
  ASSERT_NE(r.r, nullptr);
  ASSERT_EQ(ism2RtGetLightCount(r.r), 2u);
  // Filled from the end: the last two light nodes, in node order; the first finds no record.
  EXPECT_STREQ(ism2RtGetLight(r.r, 0)->name, "lb");
  EXPECT_STREQ(ism2RtGetLight(r.r, 1)->name, "lc");
  EXPECT_EQ(ism2RtGetLight(r.r, 0)->type, 3u);
  expectVec(ism2RtGetLight(r.r, 1)->position, 7, 8, 9);
  // (0, 0, -1) turned 90 degrees about Y.
  expectVec(ism2RtGetLight(r.r, 0)->baseDirection, -1, 0, 0);
}

TEST_F(Ism2Instance, LightListIsOptional) {
  qvtest::LogCapture log;
  Ism2Document d = rttest::rigDocument();
  d.lights.clear();
  Bytes bytes = prepare(d);
  Instance r(ism2RtCreate(imageOf(bytes), 2, false));
  ASSERT_NE(r.r, nullptr);
  EXPECT_EQ(r->ptLights_, nullptr);
  EXPECT_FALSE(log.contains("initialize ism2 light infomation."));

  // Without a node list the light step has nothing to do and succeeds; no joints, no springs.
  Ism2Document bare = rttest::gridDocument({0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 2});
  bare.nodes.clear();
  Bytes bareBytes = prepare(bare);
  Instance s(ism2RtCreate(imageOf(bareBytes), 2, false));
  ASSERT_NE(s.r, nullptr);
  EXPECT_EQ(s->joints, nullptr);
  EXPECT_EQ(s->ptPhysicsBuffer_, nullptr);
  EXPECT_EQ(s->ptLights_, nullptr);
  EXPECT_EQ(ism2RtGetGeometryCount(s.r), 1u);
  EXPECT_TRUE(log.contains("initialize ism2 light infomation."));
}

TEST_F(Ism2Instance, RefusesWhatItCannotBuildAndLeaksNothing) {
  Bytes bytes = prepare(rttest::rigDocument());
  Bytes raw = qvtools::writeIsm2(rttest::rigDocument());
  EXPECT_EQ(ism2RtCreate(imageOf(raw), 2, false), nullptr);  // not prepared
  EXPECT_EQ(ism2RtCreate(Ism2Image{}, 2, false), nullptr);

  // Every refused block, of the heap or of the GPU, fails creation cleanly.
  int heapFailures = 0;
  for (int allow = 0;; ++allow) {
    heap_.allow = allow;
    ISM2RUNTIME* r = ism2RtCreate(imageOf(bytes), 2, false);
    heap_.allow = -1;
    if (r != nullptr) {
      ism2RtDestroy(r);
      ism2RtFree(r);
      break;
    }
    ++heapFailures;
    ASSERT_EQ(heap_.live(), 0u) << "after refusing block " << allow;
    ASSERT_EQ(gpu_.liveBlocks(), 0u) << "after refusing block " << allow;
  }
  EXPECT_GT(heapFailures, 10);
  for (int allow = 0;; ++allow) {
    gpu_.allowBlocks = allow;
    ISM2RUNTIME* r = ism2RtCreate(imageOf(bytes), 2, false);
    gpu_.allowBlocks = -1;
    if (r != nullptr) {
      ism2RtDestroy(r);
      ism2RtFree(r);
      break;
    }
    ASSERT_EQ(heap_.live(), 0u) << "after refusing GPU block " << allow;
    ASSERT_EQ(gpu_.liveBlocks(), 0u) << "after refusing GPU block " << allow;
  }
  EXPECT_EQ(gpu_.liveBuffers(), 0u);
}

TEST_F(Ism2Instance, WorldMatrixFollowsPlacementAndRotationOrder) {
  Bytes bytes = prepare(rttest::rigDocument());
  Instance r(ism2RtCreate(imageOf(bytes), 2, false));
  ASSERT_NE(r.r, nullptr);
  r->pivot.Set(1, 0, 0);
  r->scale.Set(2, 2, 2);
  ism2RtSetRotation(r.r, 0, 0, kHalfPi);
  r->position.Set(0, 0, 5);
  Matrix44 m;
  ASSERT_TRUE(ism2RtGetWorldMatrix(r.r, &m));
  // Pivot, then scale, then the rotation, then the position.
  Vector4 p = apply(m, 0, 0, 0);
  EXPECT_NEAR(p.x, 0.0f, 1e-5f);
  EXPECT_NEAR(p.y, 2.0f, 1e-5f);
  EXPECT_NEAR(p.z, 5.0f, 1e-5f);

  // Order 1 is Rz x Rx x Ry, order 5 Ry x Rz x Rx: a quarter turn about X and one about Y differ.
  r->pivot.Set(0, 0, 0);
  r->scale.Set(1, 1, 1);
  r->position.Set(0, 0, 0);
  ism2RtSetRotation(r.r, kHalfPi, kHalfPi, 0);
  ism2RtGetWorldMatrix(r.r, &m);
  p = apply(m, 0, 0, 1);  // X: (0, -1, 0), then Y: stays
  EXPECT_NEAR(p.y, -1.0f, 1e-5f);
  r->rotationOrder = 5;
  ism2RtGetWorldMatrix(r.r, &m);
  p = apply(m, 0, 0, 1);  // Y: (1, 0, 0), then X: stays
  EXPECT_NEAR(p.x, 1.0f, 1e-5f);
  r->rotationOrder = 9;  // no rotation
  ism2RtGetWorldMatrix(r.r, &m);
  p = apply(m, 0, 0, 1);
  EXPECT_NEAR(p.z, 1.0f, 1e-5f);

  // A rotation given as a matrix becomes a quaternion; Euler angles then change nothing.
  Matrix44 rz;
  mtxRotationZ(&rz, kHalfPi);
  ism2RtSetRotationMatrix(r.r, rz);
  EXPECT_EQ(r->rotationOrder, 6u);
  EXPECT_FALSE(ism2RtSetRotation(r.r, 1, 2, 3));
  EXPECT_FALSE(ism2RtAddRotation(r.r, 1, 2, 3));
  ism2RtGetWorldMatrix(r.r, &m);
  p = apply(m, 1, 0, 0);
  EXPECT_NEAR(p.y, 1.0f, 1e-5f);
  // Order 0 again reads the stored first three components as angles.
  r->rotationOrder = 0;
  const float x = r->rotation[0], y = r->rotation[1], z = r->rotation[2];
  Matrix44 expected;
  mtxRotationXYZ(&expected, Vector3{x, y, z});
  ism2RtGetWorldMatrix(r.r, &m);
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.m[i][k], expected.m[i][k], 1e-6f);

  // Mode 16: the given matrix as it is.
  Matrix44 given;
  mtxIdentity(&given);
  given.m[3][0] = 42;
  r->givenWorldMatrix = given;
  r->matrixMode = kIsm2MatrixModeGiven;
  ism2RtGetWorldMatrix(r.r, &m);
  EXPECT_EQ(std::memcmp(&m, &given, sizeof m), 0);
}

TEST_F(Ism2Instance, NodeQueries) {
  Bytes bytes = prepare(rttest::rigDocument());
  Instance r(ism2RtCreate(imageOf(bytes), 2, false));
  ASSERT_NE(r.r, nullptr);
  r->position.Set(10, 0, 0);

  // A node without a matrix slot and without animation layers: its stored pose under the parent.
  Matrix44 m;
  ASSERT_TRUE(ism2RtGetNodeAnimMatrix(r.r, "bounds", &m));
  EXPECT_FLOAT_EQ(m.m[3][0], 5.0f);
  EXPECT_FLOAT_EQ(m.m[3][2], 3.0f);
  const Matrix44* world = ism2RtGetNodeWorldMatrix(r.r, "bounds");
  ASSERT_NE(world, nullptr);
  EXPECT_FLOAT_EQ(world->m[3][0], 15.0f);

  // The model-space matrix of a slotted node of a skinned model is the animated one.
  r->joints->pfNodeMatrix_[1].m[3][1] = 77.0f;
  const Matrix44* spine = ism2RtGetNodeMatrix(r.r, "spine");
  ASSERT_NE(spine, nullptr);
  EXPECT_FLOAT_EQ(spine->m[3][1], 77.0f);
  // Otherwise the file's local matrix; the result buffer is shared by consecutive queries.
  const Matrix44* first = ism2RtGetNodeMatrixInWorld(r.r, "bounds");
  const float firstX = first->m[3][0];
  const Matrix44* second = ism2RtGetNodeMatrixInWorld(r.r, "root");
  EXPECT_EQ(first, second);
  EXPECT_FLOAT_EQ(firstX, 15.0f);
  EXPECT_EQ(ism2RtGetNodeMatrix(r.r, "nobody"), nullptr);
  EXPECT_FALSE(ism2RtGetNodeAnimMatrix(r.r, "nobody", &m));

  float v[3];
  ASSERT_TRUE(ism2RtGetNodeBaseTranslation(r.r, "bounds", v));
  EXPECT_FLOAT_EQ(v[1], 2.0f);
  EXPECT_FALSE(ism2RtGetNodeBaseRotation(r.r, "bounds", v));  // no rotation items
  // Without animation layers every weight is 0: the weighted sums are 0, yet there are records.
  ASSERT_TRUE(ism2RtGetNodeAnimTranslation(r.r, "bounds", v));
  EXPECT_FLOAT_EQ(v[0], 0.0f);
}

TEST_F(Ism2Instance, DamagedNodeIndicesAndSlotsAreCheckedAtUse) {
  qvtools::Ism2Layout layout;
  Bytes bytes = qvtools::writeIsm2(rttest::rigDocument(), &layout);
  ASSERT_TRUE(ism2FilePrepare(bytes.data(), bytes.size()));
  const Ism2Image image = imageOf(bytes);
  // After preparation an overlapping write could change them; the instance must not trust them.
  Ism2Block spine{image, layout.nodes[1]};
  spine.setU32(52, 5000);
  Ism2Block tip{image, layout.nodes[2]};
  tip.setU32(44, 4000);
  Instance r(ism2RtCreate(image, 2, false));
  ASSERT_NE(r.r, nullptr);
  EXPECT_EQ(ism2RtGetNodeRecord(r.r, spine, 0), nullptr);
  EXPECT_EQ(r->joints->pptJointTransform_[0][2].matrixSlot, -1);
  Matrix44 m;
  EXPECT_FALSE(ism2RtGetNodeAnimMatrix(r.r, "spine", &m));
  EXPECT_NE(ism2RtGetNodeMatrix(r.r, "tip"), nullptr);  // the file's local matrix
  // A change after the build is caught too.
  Ism2Block root{image, layout.nodes[0]};
  root.setU32(52, 0xFFFFFFF0u);
  EXPECT_EQ(ism2RtGetNodeRecord(r.r, root, 0), nullptr);
}

TEST_F(Ism2Instance, AttachmentChain) {
  Bytes bytes = prepare(rttest::rigDocument());
  Instance a(ism2RtCreate(imageOf(bytes), 2, false)), b(ism2RtCreate(imageOf(bytes), 2, false)),
      c(ism2RtCreate(imageOf(bytes), 2, false));
  ASSERT_TRUE(a.r && b.r && c.r);
  EXPECT_EQ(a->parent, nullptr);  // attached to itself only
  ASSERT_TRUE(ism2RtAttach(a.r, b.r));
  ASSERT_TRUE(ism2RtAttach(a.r, c.r));
  EXPECT_EQ(ism2RtGetAttached(a.r, 0), b.r);
  EXPECT_EQ(ism2RtGetAttached(a.r, 1), c.r);
  EXPECT_EQ(ism2RtGetAttached(a.r, 2), nullptr);
  EXPECT_TRUE(ism2RtAttach(a.r, b.r));   // already there
  EXPECT_FALSE(ism2RtAttach(c.r, b.r));  // has another parent
  EXPECT_FALSE(ism2RtDetach(c.r, b.r));
  ASSERT_TRUE(ism2RtDetach(a.r, b.r));
  EXPECT_EQ(ism2RtGetAttached(a.r, 0), c.r);
  ism2RtSetDrawPass(a.r, 3, true);
  EXPECT_EQ(ism2RtGetGeometry(c.r, 0)->drawPass, 3u);
  EXPECT_EQ(ism2RtGetGeometry(b.r, 0)->drawPass, 0u);
  // Destroying the parent lets go of what hangs on it.
  a.reset();
  EXPECT_EQ(c->parent, nullptr);
  EXPECT_TRUE(ism2RtAttach(b.r, c.r));
}

}  // namespace
