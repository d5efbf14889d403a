#pragma once
// Rotations as unit quaternions (x, y, z, w), with matrices in the row-vector convention of
// VectorMath.h: a row vector times quatToMatrix44(q) is rotated by q.

#include "graphics/math/VectorMath.h"

struct Quaternion {
  float x, y, z, w;
};
static_assert(std::is_trivial_v<Quaternion> && sizeof(Quaternion) == 16);

// Rotation matrix of a unit quaternion, zero translation, last row (0, 0, 0, 1).
Matrix44* quatToMatrix44(Matrix44* out, const Quaternion& q);
inline Matrix44* mtxRotationQuaternion(Matrix44* out, const Quaternion& q) { return quatToMatrix44(out, q); }
// The same rotation into the 3x3 part (fourth floats untouched).
Matrix33* quatToMatrix33(Matrix33* out, const Quaternion& q);
// Rotation rows of q with t as the last row.
Matrix44* mtxFromQuatTranslation(Matrix44* out, const Quaternion& q, const Vector3& t);

// The quaternion whose rotation matrix equals the upper 3x3 part of m (unit for a pure rotation).
Quaternion* quatFromMatrix(Quaternion* out, const Matrix44& m);
// Shortest rotation carrying the unit vector `from` onto the unit vector `to`. Opposite vectors have
// no unique shortest arc; they get a half turn about an axis perpendicular to `from`.
Quaternion* quatFromArc(Quaternion* out, const Vector3& from, const Vector3& to);
// The rotation of mtxRotationXYZ(angles) (radians): about X, then Y, then Z.
Quaternion* quatFromEulerXYZ(Quaternion* out, const Vector3& angles);

// Hamilton product a (x) b: as matrices M(b) * M(a), so b acts first, then a.
Quaternion* quatMultiply(Quaternion* out, const Quaternion& a, const Quaternion& b);
float quatDot(const Quaternion& a, const Quaternion& b);
// Spherical interpolation along the shorter arc (q0 is negated when the dot product is negative);
// nearly equal quaternions (dot >= 0.999) are blended linearly and not renormalised.
Quaternion* quatSlerp(Quaternion* out, const Quaternion& q0, const Quaternion& q1, float t);
