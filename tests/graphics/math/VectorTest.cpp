/*
 * Checks the vector helpers and the scalar tangent functions on small values with known answers.
 * Many helpers return their destination pointer, so a call is often dereferenced and compared in
 * one expression, and some checks read what the previous call left in the output. Helpers with
 * similar jobs differ in argument order, and of the two scales one divides and the other
 * multiplies, so the cases use operands for which a mix-up changes the result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "MathExpect.h"
#include "graphics/math/VectorMath.h"

namespace {

TEST(Vector3, ArithmeticKeepsOperandOrder) {
  const Vector3 a{5, 7, 9}, b{1, 2, 3};
  Vector3 out;
  EXPECT_EQ(a.Subtract(&out, b), &out);
  EXPECT_TRUE(vectorNear(out, Vector3{4, 5, 6}, 0));
  EXPECT_TRUE(vectorNear(*vec3Sub(a, &out, b), Vector3{4, 5, 6}, 0));
  EXPECT_TRUE(vectorNear(*a.Add(&out, b), Vector3{6, 9, 12}, 0));
  EXPECT_TRUE(vectorNear(*vector3Scale(a, 2, &out), Vector3{2.5f, 3.5f, 4.5f}, 0));  // divides
  EXPECT_TRUE(vectorNear(*rpgVectorScale(a, 2, &out), Vector3{10, 14, 18}, 0));      // multiplies
  // rpgVectorAdd adds into its first argument, so out has to hold b beforehand.
  out = b;
  EXPECT_TRUE(vectorNear(*rpgVectorAdd(&out, a), Vector3{6, 9, 12}, 0));
  // Cross product is right-handed and anti-commutative.
  EXPECT_TRUE(vectorNear(*rpgVectorCross(&out, Vector3{1, 0, 0}, Vector3{0, 1, 0}), Vector3{0, 0, 1}, 0));
  EXPECT_TRUE(vectorNear(*rpgVectorCross(&out, b, a), Vector3{-3, 6, -3}, 0));
  EXPECT_EQ(vector3LengthSquared(b), 14.0f);
  EXPECT_FLOAT_EQ(vector3Length(Vector3{2, 3, 6}), 7.0f);
  // These read the cross product b x a still held in out; a new call that writes out above them
  // would break them.
  EXPECT_EQ(out.GetX(), -3.0f);
  EXPECT_EQ(out.GetY(), 6.0f);
  EXPECT_EQ(out.GetZ(), -3.0f);
}

TEST(Vector3, ScaleByZeroIsNotGuarded) {
  Vector3 out;
  vector3Scale(Vector3{1, -1, 0}, 0, &out);
  EXPECT_EQ(out.x, std::numeric_limits<float>::infinity());
  EXPECT_EQ(out.y, -std::numeric_limits<float>::infinity());
  // 0 / 0 is NaN, which compares unequal even to itself, so equality cannot be used as it is for
  // the infinities.
  EXPECT_TRUE(std::isnan(out.z));
}

TEST(Vector3, NormaliseReturnsTheLengthAndNeverMakesNaN) {
  struct Case {
    Vector3 in;
    float length;
    Vector3 out;
  };
  // The limit lies where the squared length vanishes in float: 1e-30 squared is 1e-60, which
  // becomes 0, while two components of 1e-19 sum to 2e-38, still representable.
  const Case cases[] = {
      {{3, 4, 0}, 5, {0.6f, 0.8f, 0}},
      {{0, 0, -2}, 2, {0, 0, -1}},
      {{0, 0, 0}, 0, {0, 0, 0}},                   // zero: copied unchanged
      {{1e-30f, 0, 0}, 0, {1e-30f, 0, 0}},         // square underflows: treated as zero
      {{1e-19f, 1e-19f, 0}, 1.41421356e-19f, {0.70710678f, 0.70710678f, 0}},
  };
  for (const Case& c : cases) {
    Vector3 out{9, 9, 9};
    // The tolerance scales with the length. A fixed one would accept almost anything for 1.4e-19,
    // and for the zero cases this one demands exactly 0.
    EXPECT_NEAR(vector3Normalize(c.in, &out), c.length, c.length * 1e-5f);
    EXPECT_TRUE(vectorNear(out, c.out, 1e-6f)) << c.in.x;
    Vector3 to{9, 9, 9};
    EXPECT_EQ(vector3NormalizeTo(&to, c.in), &to);
    EXPECT_TRUE(vectorNear(to, c.out, 1e-6f)) << c.in.x;
  }
  // In place.
  Vector3 v{0, 5, 0};
  vector3Normalize(v, &v);
  EXPECT_TRUE(vectorNear(v, Vector3{0, 1, 0}, 0));
}

TEST(Vector3, CopiesIncludingRawWords) {
  uint32_t payload = 0x7FA12345u;  // a signalling NaN with a payload
  Vector3 source{1, 2, 3};
  std::memcpy(&source.y, &payload, sizeof payload);
  Vector3 raw{};
  EXPECT_EQ(vec3CopyRaw(&raw, source), &raw);
  // Bytes are compared because a NaN fails ==, and because a copy through float registers may
  // change a signalling NaN on some hardware.
  EXPECT_EQ(std::memcmp(&raw, &source, sizeof source), 0);

  Vector3 a{}, b{};
  EXPECT_EQ(vec3Copy(&a, Vector3{4, 5, 6}), &a);
  EXPECT_EQ(vec3CopyOut(a, &b), &b);
  EXPECT_TRUE(vectorNear(b, Vector3{4, 5, 6}, 0));
}

TEST(Vector4, Builders) {
  Vector4 v{9, 9, 9, 9};
  // One vector is reused throughout: vec4SetW must keep the 1, 2, 3 written here, and the builders
  // after it must overwrite all four components.
  EXPECT_TRUE(vectorNear(*vec4FromVec3(&v, Vector3{1, 2, 3}, 4), Vector4{1, 2, 3, 4}, 0));
  EXPECT_TRUE(vectorNear(*vec4SetW(&v, -1), Vector4{1, 2, 3, -1}, 0));
  EXPECT_TRUE(vectorNear(*vec4UnitX(&v), Vector4{1, 0, 0, 0}, 0));
  EXPECT_TRUE(vectorNear(*vec4UnitY(&v), Vector4{0, 1, 0, 0}, 0));
  EXPECT_TRUE(vectorNear(*vec4Axis(&v), Vector4{0, 0, 1, 0}, 0));
  EXPECT_TRUE(vectorNear(*vec4Point(&v), Vector4{0, 0, 0, 1}, 0));
  Vector4 copy{};
  EXPECT_TRUE(vectorNear(*copy.Copy(*v.Set(5, 6, 7, 8)), Vector4{5, 6, 7, 8}, 0));
}

TEST(ScalarMath, TangentAndArcTangent) {
  EXPECT_NEAR(mathTan(kPi / 4), 1.0f, 1e-6f);
  EXPECT_NEAR(mathTan(-kPi / 3), -std::sqrt(3.0f), 1e-5f);
  EXPECT_NEAR(mathAtan(1.0f), kPi / 4, 1e-6f);
  // The true value is only 1e-9 from -pi / 2, well inside the tolerance.
  EXPECT_NEAR(mathAtan(-1e9f), -kPi / 2, 1e-6f);
}

}  // namespace
