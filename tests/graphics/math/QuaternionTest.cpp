/*
 * Checks quaternions mainly through the matrices they produce, because q and -q are the same
 * rotation and comparing components would reject a valid answer. The axisAngle helper builds
 * inputs of known rotation, and matrixOf turns them into row-vector matrices to set beside rotX,
 * rotY, rotZ and their products. Later cases depend on that conversion, so a failure in the first
 * test can make the others fail too.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "MathExpect.h"
#include "graphics/math/Quaternion.h"

namespace {

// The axis must have unit length, since it is not normalised here. A half turn about z gives
// sin(pi / 2) = 1 and so (0, 0, 1, 0), apart from rounding in w.
Quaternion axisAngle(float x, float y, float z, float angle) {
  const float s = std::sin(angle / 2);
  return Quaternion{x * s, y * s, z * s, std::cos(angle / 2)};
}

Matrix44 matrixOf(const Quaternion& q) {
  Matrix44 m;
  return *quatToMatrix44(&m, q);
}

TEST(Quaternion, MatrixFollowsTheRowVectorRotations) {
  const float a = 0.9f;
  EXPECT_TRUE(matrixNear(matrixOf(axisAngle(1, 0, 0, a)), rotX(a)));
  EXPECT_TRUE(matrixNear(matrixOf(axisAngle(0, 1, 0, a)), rotY(a)));
  EXPECT_TRUE(matrixNear(matrixOf(axisAngle(0, 0, 1, a)), rotZ(a)));

  const Quaternion q = axisAngle(0.48f, 0.6f, 0.64f, -2.1f);
  Matrix44 alias;
  EXPECT_TRUE(matrixNear(*mtxRotationQuaternion(&alias, q), matrixOf(q), 0));
  Matrix33 m3;
  for (int r = 0; r < 3; ++r) m3.m[r][3] = 42.0f;
  quatToMatrix33(&m3, q);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(m3.m[r][3], 42.0f);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m3.m[r][c], alias.m[r][c]);
  }
  Matrix44 moved;
  mtxFromQuatTranslation(&moved, q, Vector3{1, 2, 3});
  // The rotation comes first, so the translation lands in the last row unturned.
  EXPECT_TRUE(matrixNear(moved, product(matrixOf(q), translation(1, 2, 3))));
}

TEST(Quaternion, FromMatrixRoundTripsThroughEveryBranch) {
  // The trace of the 3x3 part is 1 + 2 cos(angle): about 2.76 for 0.5 radians, but -1 for a half
  // turn. There w is 0 and cannot serve as a divisor, so the largest diagonal element has to
  // choose the component to start from.
  const Quaternion cases[] = {
      axisAngle(0, 0, 1, 0.5f),              // trace >= 0
      axisAngle(1, 0, 0, kPi),               // half turns: each diagonal element largest in turn
      axisAngle(0, 1, 0, kPi),
      axisAngle(0, 0, 1, kPi),
      axisAngle(0.6f, 0.8f, 0, 2.8f),        // trace < 0, x and y comparable
      axisAngle(0.36f, 0.48f, 0.8f, -3.0f),  // trace < 0, z largest
      Quaternion{0, 0, 0, 1},
  };
  for (const Quaternion& q : cases) {
    const Matrix44 m = matrixOf(q);
    Quaternion back;
    EXPECT_EQ(quatFromMatrix(&back, m), &back);
    EXPECT_TRUE(sameRotation(back, q, 1e-5f)) << describe(m);
    EXPECT_TRUE(matrixNear(matrixOf(back), m));
  }
  // A translation row does not disturb the rotation.
  Quaternion back;
  quatFromMatrix(&back, product(rotY(1.0f), translation(5, 6, 7)));
  EXPECT_TRUE(sameRotation(back, axisAngle(0, 1, 0, 1.0f)));
}

TEST(Quaternion, EulerMatchesRotationXYZ) {
  const Vector3 angles[] = {{0.3f, -1.1f, 2.0f}, {kPi / 2, 0.4f, -kPi}, {0, 0, 0}};
  for (const Vector3& a : angles) {
    Quaternion q;
    Matrix44 expected;
    quatFromEulerXYZ(&q, a);
    mtxRotationXYZ(&expected, a);
    EXPECT_TRUE(matrixNear(matrixOf(q), expected)) << a.x << " " << a.y << " " << a.z;
  }
}

TEST(Quaternion, ProductAppliesTheRightOperandFirst) {
  const Quaternion a = axisAngle(1, 0, 0, 0.7f), b = axisAngle(0, 0, 1, -1.2f);
  Quaternion ab;
  quatMultiply(&ab, a, b);
  // product lists its operands in the order they act, so b comes first here although it is the
  // right operand of quatMultiply.
  EXPECT_TRUE(matrixNear(matrixOf(ab), product(matrixOf(b), matrixOf(a))));
  EXPECT_NEAR(quatDot(ab, ab), 1.0f, 1e-6f);
}

TEST(Quaternion, SlerpTakesTheShorterArc) {
  const Quaternion identityQ{0, 0, 0, 1};
  const Quaternion quarter = axisAngle(0, 0, 1, kPi / 2);
  Quaternion out;
  quatSlerp(&out, identityQ, quarter, 0.5f);
  EXPECT_TRUE(sameRotation(out, axisAngle(0, 0, 1, kPi / 4)));
  EXPECT_NEAR(quatDot(out, out), 1.0f, 1e-6f);
  quatSlerp(&out, identityQ, quarter, 0.0f);
  EXPECT_TRUE(sameRotation(out, identityQ));
  quatSlerp(&out, identityQ, quarter, 1.0f);
  EXPECT_TRUE(sameRotation(out, quarter));

  // -identity is the same rotation: blending towards a quarter turn must still go 45 degrees, not 135.
  quatSlerp(&out, Quaternion{0, 0, 0, -1}, quarter, 0.5f);
  // The dot product of the inputs is about -0.707. A negative value means one end has to be
  // negated before blending to stay on the shorter arc.
  EXPECT_TRUE(sameRotation(out, axisAngle(0, 0, 1, kPi / 4)));

  // Nearly equal: linear blend, no division by a vanishing sine.
  const Quaternion near = axisAngle(0, 0, 1, 1e-4f);
  // The cosine of the half angle, 0.00005, rounds to exactly 1 in float, so the arc angle computed
  // from it would be 0 and its sine no usable divisor.
  quatSlerp(&out, identityQ, near, 0.5f);
  EXPECT_TRUE(sameRotation(out, axisAngle(0, 0, 1, 0.5e-4f)));
}

TEST(Quaternion, ArcCarriesFromOntoTo) {
  struct Case {
    Vector3 from, to;
  };
  // The vectors all have unit length. For opposite ones the cross product is zero and many axes
  // serve equally well, so the loop checks where the vector lands and not which quaternion came
  // back.
  const Case cases[] = {
      {{1, 0, 0}, {0, 1, 0}},
      {{0, 0, 1}, {0.6f, 0, 0.8f}},
      {{0, 1, 0}, {0, 1, 0}},   // same: identity
      {{1, 0, 0}, {-1, 0, 0}},  // opposite: a half turn, not a division by zero
      {{0, 0.6f, -0.8f}, {0, -0.6f, 0.8f}},
  };
  for (const Case& c : cases) {
    Quaternion q;
    EXPECT_EQ(quatFromArc(&q, c.from, c.to), &q);
    EXPECT_NEAR(quatDot(q, q), 1.0f, 1e-5f);
    const Vector4 turned = apply(matrixOf(q), Vector4{c.from.x, c.from.y, c.from.z, 0});
    EXPECT_TRUE(vectorNear(turned, Vector4{c.to.x, c.to.y, c.to.z, 0})) << c.to.x << " " << c.to.y;
  }
  // Shortest arc: the axis is perpendicular to both vectors.
  Quaternion q;
  quatFromArc(&q, Vector3{1, 0, 0}, Vector3{0, 1, 0});
  // Landing on the target is not enough, as an extra spin about the target would pass the loop
  // above. This pins the axis to x cross y = z and the angle to 90 degrees.
  EXPECT_TRUE(sameRotation(q, axisAngle(0, 0, 1, kPi / 2)));
}

}  // namespace
