/*
 * Gives the math tests comparisons that work inside EXPECT_TRUE and short builders that return
 * matrices and vectors by value. The Vector3 and quaternion checks reduce to the Vector4 one, so
 * they share its tolerance rule and message. The builders wrap library calls that write through an
 * output pointer, letting a test nest them in one expression.
 */
#pragma once
// Near-equality checks for math records; failures print the whole record.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "graphics/math/Quaternion.h"
#include "graphics/math/VectorMath.h"

constexpr float kPi = 3.14159265358979f;

inline std::string describe(const Matrix44& m) {
  std::ostringstream s;
  for (const auto& row : m.m)
    s << "(" << row[0] << ", " << row[1] << ", " << row[2] << ", " << row[3] << ") ";
  return s.str();
}

// Compares element by element with an absolute tolerance and stops at the first mismatch. The
// negated <= makes a NaN difference fail; a plain > would let it pass.
inline ::testing::AssertionResult matrixNear(const Matrix44& a, const Matrix44& b, float tolerance = 1e-5f) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (!(std::fabs(a.m[r][c] - b.m[r][c]) <= tolerance))
        return ::testing::AssertionFailure() << "element (" << r << ", " << c << ")\n  " << describe(a)
                                             << "\n  " << describe(b);
  return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult vectorNear(const Vector4& a, const Vector4& b, float tolerance = 1e-5f) {
  if (std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
      std::fabs(a.z - b.z) <= tolerance && std::fabs(a.w - b.w) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs ("
                                       << b.x << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

inline ::testing::AssertionResult vectorNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
  // Both w values are set to 0, so they never decide the result, though a failure message still
  // prints them.
  return vectorNear(Vector4{a.x, a.y, a.z, 0.0f}, Vector4{b.x, b.y, b.z, 0.0f}, tolerance);
}

// q and -q are the same rotation.
inline ::testing::AssertionResult sameRotation(const Quaternion& a, const Quaternion& b,
                                               float tolerance = 1e-5f) {
  // A negative dot product means the two lie in opposite halves, so b is negated before comparing.
  // With a = (0, 0, 0, 1) and b = (0, 0, 0, -1) the dot is -1, b becomes a, and the check passes.
  const float sign = quatDot(a, b) < 0.0f ? -1.0f : 1.0f;
  return vectorNear(Vector4{a.x, a.y, a.z, a.w}, Vector4{sign * b.x, sign * b.y, sign * b.z, sign * b.w},
                    tolerance);
}

inline Matrix44 product(const Matrix44& first, const Matrix44& then) {
  Matrix44 out;
  // The later matrix is the receiver and the earlier one the argument; swapping them changes the
  // result wherever the two do not commute.
  then.Multiply(&out, first);
  return out;
}

// Dereferencing the returned pointer copies the matrix into the return value before the local m
// ends; returning the pointer itself would not be valid.
inline Matrix44 rotX(float a) { Matrix44 m; return *mtxRotationX(&m, a); }
inline Matrix44 rotY(float a) { Matrix44 m; return *mtxRotationY(&m, a); }
inline Matrix44 rotZ(float a) { Matrix44 m; return *mtxRotationZ(&m, a); }
inline Matrix44 translation(float x, float y, float z) {
  Matrix44 m;
  return *m.SetTranslation(Vector3{x, y, z});
}
inline Matrix44 scaling(float x, float y, float z) {
  Matrix44 m;
  return *mtxScaling(&m, Vector3{x, y, z});
}
inline Matrix44 identity() {
  Matrix44 m;
  return *mtxIdentity(&m);
}

inline Vector4 apply(const Matrix44& m, const Vector4& v) {
  Vector4 out;
  return *m.Transform(&out, v);
}
