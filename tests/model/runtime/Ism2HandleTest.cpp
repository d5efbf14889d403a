/*
 * Drives CIsm2RuntimeDB, the handle that binds a prepared ISM2 image and passes calls on to the
 * runtime instance built from it. The fixture prepares the image from the rig document; each test
 * binds it, sets values through the handle and reads them back. Many expected numbers come
 * straight from that document, so a change there reaches these tests. Recording GPU and heap hooks
 * sit under the runtime, which lets a test refuse allocations and lets the teardown look for
 * blocks left behind.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "LogCapture.h"
#include "RuntimeSupport.h"
#include "graphics/math/VectorMath.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "model/runtime/Ism2Runtime.h"

namespace {

using ism2test::Bytes;
using ism2test::imageOf;

// handle_ is declared last and so destroyed first, while the hooks are still installed and bytes_
// still exists. The handle points into bytes_ rather than at a copy, so the bytes must outlive the
// binding.
class Ism2Handle : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = ism2test::prepared(rttest::rigDocument());
    ASSERT_FALSE(bytes_.empty());
  }
  void TearDown() override {
    handle_.Unbind();
    // Counted here because the heap recorder's destructor frees leftover blocks itself, and a leak
    // would then pass unnoticed.
    EXPECT_EQ(heap_.live(), 0u);
  }
  rttest::RecordingGpu gpu_;
  rttest::RecordingHeap heap_;
  Bytes bytes_;
  CIsm2RuntimeDB handle_;
};

TEST_F(Ism2Handle, BindingReportsWhatItBuilt) {
  qvtest::LogCapture log;
  Bytes raw = qvtools::writeIsm2(rttest::rigDocument());
  EXPECT_FALSE(handle_.Bind(Ism2Image{}, 2, false));
  EXPECT_FALSE(handle_.Bind(imageOf(raw), 2, false));  // not prepared
  EXPECT_EQ(handle_.GetFile().data, nullptr);

  // A build that fails is a failure, and leaves the file bound without an instance.
  heap_.allow = 3;
  // The heap grants three blocks and refuses the fourth; an allowance of -1 lifts the limit again.
  EXPECT_FALSE(handle_.Bind(imageOf(bytes_), 2, false));
  heap_.allow = -1;
  EXPECT_EQ(handle_.GetFile().data, bytes_.data());
  EXPECT_EQ(handle_.instance, nullptr);
  log.clear();
  EXPECT_EQ(handle_.GetGeometryCount(), 0u);
  EXPECT_FALSE(handle_.SetRimColor(1, 1, 1));
  // The two calls above leave two debug lines, counted from the clear just before them.
  EXPECT_EQ(log.count(qv::LogLevel::Debug), 2u);
  EXPECT_TRUE(log.contains("lock failed"));
  handle_.SetPosition(1, 2, 3);  // unguarded: nothing to write

  // Binding again builds it; over a live binding nothing changes.
  ASSERT_TRUE(handle_.Bind(imageOf(bytes_), 2, false));
  ISM2RUNTIME* first = handle_.instance;
  log.clear();
  EXPECT_FALSE(handle_.Bind(imageOf(bytes_), 2, false));
  EXPECT_TRUE(log.contains("!!!EMERGENCY!!! ISM2 runtime database is overwrite !!!EMERGENCY!!!", qv::LogLevel::Error));
  EXPECT_EQ(handle_.instance, first);

  // Destroy keeps the file: binding it again is no overwrite.
  handle_.Destroy();
  EXPECT_EQ(handle_.instance, nullptr);
  EXPECT_EQ(handle_.GetFile().data, bytes_.data());
  log.clear();
  ASSERT_TRUE(handle_.Bind(imageOf(bytes_), 2, false));
  EXPECT_FALSE(log.contains("EMERGENCY"));
  EXPECT_EQ(handle_.GetGeometryCount(), 1u);
  handle_.Unbind();
  EXPECT_EQ(handle_.GetFile().data, nullptr);
  EXPECT_EQ(handle_.Lock(), nullptr);
}

TEST_F(Ism2Handle, PlacementThroughTheHandle) {
  ASSERT_TRUE(handle_.Bind(imageOf(bytes_), 2, false));
  handle_.SetPosition(1, 2, 3);
  handle_.AddPosition(1, 1, 1);
  handle_.SetScale(2, 2, 2);
  handle_.AddPivot(0, 1, 0);
  float x = 0, y = 0, z = 0;
  // Position x is 1 + 1 = 2 and z is 3 + 1 = 4; an output passed as null is skipped.
  handle_.GetPositionXYZ(&x, nullptr, &z);
  EXPECT_FLOAT_EQ(x, 2.0f);
  EXPECT_FLOAT_EQ(z, 4.0f);
  handle_.GetScaleXYZ(nullptr, &y, nullptr);
  EXPECT_FLOAT_EQ(y, 2.0f);

  Matrix44 quarter;
  mtxRotationY(&quarter, 1.5707964f);
  // The matrix is stored as a quaternion, so the Euler calls that follow, including the rotation
  // given to SetPlacement, must leave it as it is. A quarter turn about Y has the y component
  // sin(45 degrees), the square root of 0.5, about 0.7071.
  handle_.SetRotationMatrix(quarter);
  float qx = 0, qy = 0, qz = 0;
  handle_.GetRotationXYZ(&qx, &qy, &qz);
  handle_.SetRotation(1, 1, 1);
  handle_.AddRotation(1, 1, 1);
  const float rotation[3] = {0.5f, 0, 0};
  handle_.SetPlacement(nullptr, nullptr, rotation);
  float ax = 0, ay = 0, az = 0;
  handle_.GetRotationXYZ(&ax, &ay, &az);
  EXPECT_EQ(ax, qx);
  EXPECT_EQ(ay, qy);
  EXPECT_NEAR(ay, std::sqrt(0.5f), 1e-6f);
  // Order 1 takes Euler angles again, so the same setters now have an effect.
  handle_.SetRotationOrder(1);
  handle_.SetRotation(0.25f, 0, 0);
  handle_.GetRotationXYZ(&ax, nullptr, nullptr);
  EXPECT_FLOAT_EQ(ax, 0.25f);
  // A null position and scale leave them alone.
  handle_.SetPlacement(nullptr, nullptr, rotation);
  handle_.GetPositionXYZ(&x, nullptr, nullptr);
  EXPECT_FLOAT_EQ(x, 2.0f);
  handle_.GetRotationXYZ(&ax, nullptr, nullptr);
  EXPECT_FLOAT_EQ(ax, 0.5f);

  Matrix44 given;
  mtxIdentity(&given);
  // The position's z is 4, so reading back -8 shows that the given matrix replaces the one
  // composed from the placement.
  given.m[3][2] = -8;
  handle_.SetWorldMatrix(&given);
  Matrix44 world;
  handle_.GetWorldMatrix(&world);
  EXPECT_FLOAT_EQ(world.m[3][2], -8.0f);
  ASSERT_TRUE(handle_.SetColor(0.5f, 0.5f, 0.5f, 0.25f));
  float a = 0;
  handle_.GetColor(nullptr, nullptr, nullptr, &a);
  EXPECT_FLOAT_EQ(a, 0.25f);
}

TEST_F(Ism2Handle, ShapeAndLightAccessors) {
  Bytes second = ism2test::prepared(rttest::rigDocument());
  CIsm2RuntimeDB child;
  ASSERT_TRUE(handle_.Bind(imageOf(bytes_), 2, false));
  ASSERT_TRUE(child.Bind(imageOf(second), 2, false));
  EXPECT_EQ(handle_.GetGeometryCount(), 1u);
  EXPECT_EQ(handle_.GetShapeCount(0), 1u);
  EXPECT_EQ(handle_.GetShapeCount(1), 0u);  // the geometry count itself is out of range
  EXPECT_EQ(handle_.GetGeometryShapeCount(0), 1u);
  EXPECT_TRUE(handle_.HasJoints());

  EXPECT_TRUE(handle_.SetAllShapesValue29(4.0f));
  EXPECT_TRUE(handle_.SetShapeValue30(0, 0, 1, 2, 3));
  // The rig's only geometry has one shape, so shape 1 here and geometry 2 below are out of range.
  EXPECT_FALSE(handle_.SetShapeValue29(0, 1, 1.0f));
  float v = 0, triple[3] = {};
  ASSERT_TRUE(handle_.GetShapeValue29(0, 0, &v));
  EXPECT_FLOAT_EQ(v, 4.0f);
  ASSERT_TRUE(handle_.GetShapeValue30(0, 0, triple));
  EXPECT_FLOAT_EQ(triple[2], 3.0f);
  EXPECT_FALSE(handle_.GetShapeValue30(2, 0, triple));

  float min[3], max[3];
  // The bounds node at (5, 2, 3) gives the box (-3, 0, -3) to (3, 2, 3), so max x comes from the
  // node's z and not from its 5. The alternative bounds keep the mesh's own box, with max x 1.
  ASSERT_TRUE(handle_.GetGeometryBounds(0, min, max));
  EXPECT_FLOAT_EQ(max[0], 3.0f);
  ASSERT_TRUE(handle_.GetGeometryBoundsAlt(0, nullptr, max));
  EXPECT_FLOAT_EQ(max[0], 1.0f);
  ASSERT_TRUE(handle_.GetShapeBounds(0, 0, min, max));
  EXPECT_FLOAT_EQ(max[1], 1.0f);
  EXPECT_FALSE(handle_.GetShapeBounds(0, 1, min, max));

  // The flag by material name reaches attached instances.
  ASSERT_TRUE(handle_.Attach(&child));
  const char* name = handle_.GetShapeMaterialName(0, 0);
  ASSERT_STREQ(name, "body");
  EXPECT_EQ(handle_.GetShapeFlagByMaterial(name), 1u);
  ASSERT_TRUE(handle_.SetShapeFlagByMaterial(name, 0));
  EXPECT_EQ(child.GetShapeFlagByMaterial(name), 0u);
  // An unknown name reads as 0, the same as a cleared flag.
  EXPECT_EQ(handle_.GetShapeFlagByMaterial("no such material"), 0u);
  EXPECT_TRUE(handle_.Detach(&child));

  ASSERT_EQ(handle_.GetLightCount(), 1u);
  uint32_t type = 0;
  ASSERT_TRUE(handle_.GetLightType(0, &type));
  EXPECT_EQ(type, 2u);
  EXPECT_FALSE(handle_.GetLightType(1, &type));
  ASSERT_TRUE(handle_.SetLightDirection(0, 0.5f));
  float d[3];
  ASSERT_TRUE(handle_.GetLightDirection(0, d));
  EXPECT_FLOAT_EQ(d[1], 0.5f);
  // The base direction is kept apart from the direction just set: its z is still -1.
  ASSERT_TRUE(handle_.GetLightBaseDirection(0, d));
  EXPECT_FLOAT_EQ(d[2], -1.0f);
  ASSERT_TRUE(handle_.SetLightPosition(0, 1, 2, 3));
  ASSERT_TRUE(handle_.GetLightPosition(0, d));
  EXPECT_FLOAT_EQ(d[2], 3.0f);
  EXPECT_TRUE(handle_.PhysicsStep());
  EXPECT_TRUE(handle_.PhysicsReset());
  // Released while its own bytes still exist, so that the teardown finds none of the child's
  // blocks.
  child.Unbind();
}

}  // namespace
