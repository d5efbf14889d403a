// Joint transforms: the local transform in each mode, base transforms through parent chains and
// roots, and the queries built on them.

#include <gtest/gtest.h>

#include <cmath>

#include "WorkFixture.h"

namespace {

using qvtest::identity;
using qvtest::sameBits;

// Sets joint fields, evaluates them, and compares the matrices with ones built separately from the
// math library. The tests climb from one joint (JS_JointLocalApply) through the joints of a work
// (JS_WorkEvalJoints) to what a work inherits from parents and root (JS_WorkBaseTransform).
// Translation sits in row 3, so m[3][0] is x. Results are compared with expectNear, or with
// sameBits where a matrix must be left untouched or be exactly identity. The billboard modes also
// read the camera set by JS_SetCamera, so it is set before evaluating.
constexpr float kPi = 3.14159265f;

// The tolerance is absolute, which suits the small coordinates used here: near 100 neighbouring
// floats are already about 7.6e-6 apart, close to the default of 1e-5.
void expectNear(const Matrix44& a, const Matrix44& b, float tolerance = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << "element " << r << "," << c;
}

// S x Rz x Rx x Ry x T from the math library's own builders, one factor at a time.
Matrix44 reference(const Vector3& t, const Vector3& r, const Vector3& s) {
  Matrix44 m;
  mtxScaling(&m, s);
  mtxRotateZ(&m, m, r.z);
  mtxRotateX(&m, m, r.x);
  mtxRotateY(&m, m, r.y);
  // Translation is the last factor, so it is neither scaled nor rotated and t lands in row 3 as
  // given.
  mtxTranslate(&m, m, t.x, t.y, t.z);
  return m;
}

class Transforms : public qvtest::WorkTest {};

TEST_F(Transforms, AnEmptyNormalJointLeavesTheMatrixBitForBit) {
  const int32_t n = newWork();
  Matrix44 m;
  // The values are chosen to expose a multiplication by identity: summing the products would turn
  // -0.0 into +0.0, which a comparison with == would miss but sameBits does not.
  const float values[16] = {-0.0f, 1e-38f, 3.5f, -2.25f, 7.0f, 0.1f, -0.3f, 0.0f,
                            1e30f, -1e-30f, 2.0f, 0.5f,  9.0f, -8.0f, 0.7f, 1.0f};
  std::memcpy(&m, values, sizeof m);
  const Matrix44 before = m;
  JS_JointLocalApply(JS_GetWork(n), 0, &m, &m, 0);
  EXPECT_TRUE(sameBits(m, before));
  // Options can empty a joint too: only a scale, left out.
  JS_JointSetScale(JS_JointGet(n, 1), 2, 2, 2);
  JS_JointLocalApply(JS_GetWork(n), 1, &m, &m, kJsEvalNoScale);
  EXPECT_TRUE(sameBits(m, before));
}

TEST_F(Transforms, NormalJointsComposeScaleRotationsAndTranslationInOrder) {
  struct Case {
    Vector3 t, r, s;
  };
  // The scales in the last two cases differ per axis, because a uniform scale commutes with
  // rotations and would hide a wrong order.
  const Case cases[] = {
      {{1, 2, 3}, {0, 0, 0}, {1, 1, 1}},
      {{0, 0, 0}, {0.3f, 0, 0}, {1, 1, 1}},
      {{0, 0, 0}, {0, 0, 1.2f}, {2, 3, 4}},
      {{-4, 0.5f, 9}, {0.7f, -1.1f, 2.5f}, {0.5f, 1, -2}},
  };
  const int32_t n = newWork();
  Matrix44 parent;
  // The parent has its own rotation and an uneven scale, so swapping the two factors of the
  // product would show.
  mtxComposeTRS(&parent, 3, -1, 2, 0.2f, 0.4f, -0.6f, 1, 2, 1);
  for (const Case& c : cases) {
    JsJoint* j = JS_JointGet(n, 0);
    JS_JointSetPosition(j, c.t.x, c.t.y, c.t.z);
    JS_JointSetRotation(j, c.r.x, c.r.y, c.r.z);
    JS_JointSetScale(j, c.s.x, c.s.y, c.s.z);
    Matrix44 out = parent;
    // Input and output are the same matrix, so the parent must be fully read before the result
    // overwrites it.
    JS_JointLocalApply(JS_GetWork(n), 0, &out, &out, 0);
    Matrix44 expected;
    parent.Multiply(&expected, reference(c.t, c.r, c.s));  // local first, then the parent
    expectNear(out, expected);
  }
}

TEST_F(Transforms, PositionOnlyJointKeepsTheParentPositionButItsOwnRotation) {
  const int32_t parent = newWork();
  JS_JointSetRotation(JS_JointGet(parent, 0), 0.4f, 1.0f, -0.7f);
  JS_JointSetPosition(JS_JointGet(parent, 0), 10, 20, 30);
  const int32_t child = newWork();
  ASSERT_TRUE(JS_WorkSetParent(child, parent, 0));
  JS_JointSetMode(child, 0, kJsJointPositionOnly, 7);
  JS_JointSetRotation(JS_JointGet(child, 0), 0, 0, kPi / 2);
  JS_JointSetPosition(JS_JointGet(child, 0), 1, 0, 0);
  Matrix44 m;
  JS_WorkEvalJoints(0, JS_GetWork(child), 0, &m);
  // The child's offset is added without being turned by the parent: 10 + 1 = 11 in x, with y and z
  // kept. The rotation is the child's quarter turn alone.
  const Matrix44 expected = reference({11, 20, 30}, {0, 0, kPi / 2}, {1, 1, 1});
  expectNear(m, expected);
}

TEST_F(Transforms, BillboardTakesTheCameraAnglesWhateverTheParentRotation) {
  const Vector3 camera = {0.3f, -0.8f, 0.25f};
  JS_SetCamera({0, 0, -10}, camera);
  const int32_t parent = newWork();
  JS_JointSetRotation(JS_JointGet(parent, 0), 1.0f, 0.5f, 2.0f);
  JS_JointSetPosition(JS_JointGet(parent, 0), 4, 5, 6);
  const int32_t n = newWork();
  JS_WorkSetParent(n, parent, 0);
  // Of this rotation just z survives in joint 1: 0.25 + 0.05 + 0.1 = 0.4. The x and y angles here
  // and the parent's whole rotation drop out, while the parent's position 4, 5, 6 stays.
  JS_JointSetRotation(JS_JointGet(n, 0), 0.1f, 0.2f, 0.05f);
  JS_JointSetMode(n, 1, kJsJointBillboard, 7);
  JS_JointSetRotation(JS_JointGet(n, 1), 0.0f, 0.0f, 0.1f);
  Matrix44 m;
  JS_WorkEvalJoints(0, JS_GetWork(n), 1, &m);
  // x and y are the camera's; z is the camera's plus the z rotations of joints 0 and 1.
  const Matrix44 expected = reference({4, 5, 6}, {camera.x, camera.y, camera.z + 0.15f}, {1, 1, 1});
  expectNear(m, expected);

  // Starting from 1 proves that the zeros below are written by the call.
  float x = 1, y = 1, z = 1;
  JS_WorkJointPosition(kJsEvalNoTranslate, JS_GetWork(n), 1, &x, &y, &z);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(y, 0.0f);
  EXPECT_EQ(z, 0.0f);
}

TEST_F(Transforms, UprightAndCameraFacingBillboardsTurnOnlyTheirAxes) {
  JS_SetCamera({0, 10, 0}, {0.5f, 0.6f, 0.7f});
  const int32_t n = newWork();
  JS_JointSetRotation(JS_JointGet(n, 0), 0.1f, 0.2f, 0.3f);
  // The last argument selects the axes to replace, with bit 0 for x, bit 1 for y and bit 2 for z.
  // Here 2 takes y = 0.6 from the camera and leaves the joint's own 0.1 and 0.3.
  JS_JointSetMode(n, 0, kJsJointUpright, 2);
  Matrix44 m;
  JS_WorkEvalJoints(0, JS_GetWork(n), 0, &m);
  expectNear(m, reference({0, 0, 0}, {0.1f, 0.6f, 0.3f}, {1, 1, 1}));

  // Facing a camera straight above: pitch of the direction camera - point is +90 degrees.
  JS_JointSetMode(n, 0, kJsJointFaceCamera, 3);
  JS_WorkEvalJoints(0, JS_GetWork(n), 0, &m);
  Vector3 angles;
  // With the camera straight above there is no meaningful yaw, so the expected matrix takes
  // whatever this function answers instead of a fixed number.
  JS_AnglesToPoint({0, 10, 0}, {0, 0, 0}, &angles);
  EXPECT_NEAR(angles.x, kPi / 2, 1e-6f);
  // The joint uses the pitch with its sign turned, -90 degrees here, and the yaw as it is. Axis
  // mask 3 leaves z at the joint's own 0.3.
  expectNear(m, reference({0, 0, 0}, {-angles.x, angles.y, 0.3f}, {1, 1, 1}));

  // A mode above 4 changes nothing.
  JS_JointSetMode(n, 0, 9, 7);
  // The joint still has its rotation of 0.1, 0.2, 0.3, so an unchanged matrix shows that the mode
  // switches it off.
  Matrix44 before = identity();
  JS_JointLocalApply(JS_GetWork(n), 0, &before, &before, 0);
  EXPECT_TRUE(sameBits(before, identity()));
}

TEST_F(Transforms, AChildOfAKilledParentIsAtIdentityOnceAndTopLevelAfterwards) {
  JsWorkRoot root;
  JS_WorkRootInit(&root);
  JS_WorkRootCompose(&root, {100, 0, 0}, {0, 0, 0}, {1, 1, 1});
  const int32_t parent = newWork();
  JS_JointSetPosition(JS_JointGet(parent, 0), 7, 0, 0);
  const int32_t child = newWork(&root);
  JS_WorkSetParent(child, parent, 3);
  JS_JointSetPosition(JS_JointGet(child, 0), 0, 1, 0);

  Matrix44 m;
  JS_WorkBaseTransform(kJsEvalRoot, JS_GetWork(child), &m, nullptr, nullptr, nullptr);
  // 100 comes from the child's root and 7 from the parent. The base transform stops before the
  // child's own joints, so their offset has no part in it.
  EXPECT_EQ(m.m[3][0], 107.0f);

  JS_WorkKill(parent);
  // This query also changes the work: on finding the parent dead it answers identity, without the
  // root's 100, and sets parent to -1. The same call repeated therefore gives another result.
  JS_WorkBaseTransform(kJsEvalRoot, JS_GetWork(child), &m, nullptr, nullptr, nullptr);
  EXPECT_TRUE(sameBits(m, identity()));
  EXPECT_EQ(JS_GetWork(child)->parent, -1);
  JS_WorkBaseTransform(kJsEvalRoot, JS_GetWork(child), &m, nullptr, nullptr, nullptr);
  EXPECT_EQ(m.m[3][0], 100.0f);  // now a top-level work of its root
}

TEST_F(Transforms, BaseTransformFollowsTheParentChainFromItsAttachJointDown) {
  const int32_t a = newWork();
  const int32_t b = newWork();
  const int32_t c = newWork();
  // All joints get an offset, so a chain that runs one joint too far or stops one short moves the
  // result.
  for (int32_t j = 0; j < kJsJointCount; ++j) {
    JS_JointSetPosition(JS_JointGet(a, j), 1, 0, 0);
    JS_JointSetPosition(JS_JointGet(b, j), 0, 1, 0);
    JS_JointSetColour(JS_JointGet(a, j), 0.5f, 1, 1);
  }
  // Turning the first joint of a makes the order matter, since the later offsets are then carried
  // along by the quarter turn.
  JS_JointSetRotation(JS_JointGet(a, 0), 0, 0, kPi / 2);
  JS_WorkSetParent(b, a, 2);  // joints 0..2 of a
  JS_WorkSetParent(c, b, 1);  // joints 0..1 of b
  Matrix44 m;
  float colour[3];
  JS_WorkBaseTransform(0, JS_GetWork(c), &m, colour, nullptr, nullptr);
  Matrix44 expected;
  JS_WorkEvalJoints(0, JS_GetWork(b), 1, &expected);
  expectNear(m, expected);
  // Joints 0 to 2 of a contribute 0.5 each: 0.5 * 0.5 * 0.5 = 0.125. A fourth joint would give
  // 0.0625.
  EXPECT_FLOAT_EQ(colour[0], 0.125f);
  Matrix44 deep;
  // The deep variant must agree with the plain one on a chain of two parents.
  JS_WorkEvalJointsDeep(0, JS_GetWork(c), 0, &deep);
  JS_WorkEvalJoints(0, JS_GetWork(c), 0, &expected);
  expectNear(deep, expected);
}

TEST_F(Transforms, AParentCycleIsEvaluatedWithinTheChainLimit) {
  const int32_t a = newWork();
  const int32_t b = newWork();
  JS_JointSetPosition(JS_JointGet(a, 0), 1, 0, 0);
  JS_WorkSetParent(a, b, 7);
  // A work is refused as its own parent, but a loop through a second work is accepted, so the
  // evaluation itself has to end.
  JS_WorkSetParent(b, a, 7);
  Matrix44 m;
  JS_WorkBaseTransform(0, JS_GetWork(a), &m, nullptr, nullptr, nullptr);
  // No particular position is expected from a loop, just a finite one; the two calls after it need
  // only return.
  EXPECT_TRUE(std::isfinite(m.m[3][0]));
  JS_WorkEvalJointsDeep(0, JS_GetWork(a), 7, &m);
  (void)JS_ParentRotation(JS_GetWork(a));
}

TEST_F(Transforms, QueriesAlongJointsAndAncestors) {
  const int32_t parent = newWork();
  const int32_t n = newWork();
  JS_WorkSetParent(n, parent, 1);
  JS_JointSetRotation(JS_JointGet(parent, 0), 0.1f, 0, 0);
  JS_JointSetRotation(JS_JointGet(parent, 1), 0.2f, 0, 0);
  JS_JointSetRotation(JS_JointGet(parent, 2), 5.0f, 0, 0);  // below the attach joint: not visited
  JS_JointSetScale(JS_JointGet(parent, 1), 2, 2, 2);
  // The angles of joints 0 and 1 are added per axis, 0.1 + 0.2, with no matrix involved.
  EXPECT_FLOAT_EQ(JS_ParentRotation(JS_GetWork(n)).x, 0.3f);
  EXPECT_FLOAT_EQ(JS_ParentScale(JS_GetWork(n)).y, 2.0f);

  JS_JointSetRotation(JS_JointGet(n, 0), 0.5f, 0, 0);
  JS_JointSetRotation(JS_JointGet(n, 1), 0.25f, 0, 0);
  JS_JointSetMode(n, 2, kJsJointBillboard, 7);  // replaces the running sum
  JS_JointSetRotation(JS_JointGet(n, 2), 0.0f, 1.0f, 0);
  EXPECT_FLOAT_EQ(JS_JointsRotation(JS_GetWork(n), 1).x, 0.75f);
  // Joint 2 is a billboard, so x drops from the running 0.75 to its own 0 and y becomes its own 1.
  const Vector3 r = JS_JointsRotation(JS_GetWork(n), 2);
  EXPECT_EQ(r.x, 0.0f);
  EXPECT_EQ(r.y, 1.0f);

  Vector3 out;
  // Two equal points have no direction: the answer is 1 and the angles are set to 0. An ordinary
  // pair answers 0.
  EXPECT_EQ(JS_AnglesToPoint({1, 2, 3}, {1, 2, 3}, &out), 1);
  EXPECT_EQ(out.x, 0.0f);
  // The target lies along +z from the origin, which is the direction of zero yaw.
  EXPECT_EQ(JS_AnglesToPoint({0, 0, 5}, {0, 0, 0}, &out), 0);
  EXPECT_NEAR(out.y, 0.0f, 1e-6f);
}

}  // namespace
