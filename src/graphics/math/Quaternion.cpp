/*
 * Converts between unit quaternions and row-vector matrices, and builds, combines and interpolates
 * rotations. Both matrix conversions share one set of rotation rows, and quatFromMatrix reads the
 * same sign layout backwards, so a sign changed in one must change in the other. Nothing here
 * normalises its quaternion input. Results pass by value through setQuat, so an output may also be
 * an input.
 */
#include "graphics/math/Quaternion.h"

#include <cmath>

namespace {

// The 3x3 rotation of q in row-vector form.
void rotationRows(const Quaternion& q, float r[3][3]) {
  // Assumes unit length; any other length distorts the result. For (0, 0, 0.7071, 0.7071) row 0 is
  // (0, 1, 0), the same 90 degree turn as mtxRotationZ.
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  r[0][0] = 1.0f - 2.0f * (y * y + z * z);
  r[0][1] = 2.0f * (x * y + z * w);
  r[0][2] = 2.0f * (x * z - y * w);
  r[1][0] = 2.0f * (x * y - z * w);
  r[1][1] = 1.0f - 2.0f * (x * x + z * z);
  r[1][2] = 2.0f * (y * z + x * w);
  r[2][0] = 2.0f * (x * z + y * w);
  r[2][1] = 2.0f * (y * z - x * w);
  r[2][2] = 1.0f - 2.0f * (x * x + y * y);
}

Quaternion* setQuat(Quaternion* q, float x, float y, float z, float w) {
  q->x = x;
  q->y = y;
  q->z = z;
  q->w = w;
  return q;
}

}  // namespace

Matrix44* quatToMatrix44(Matrix44* out, const Quaternion& q) {
  return mtxFromQuatTranslation(out, q, Vector3{0.0f, 0.0f, 0.0f});
}

Matrix33* quatToMatrix33(Matrix33* out, const Quaternion& q) {
  float r[3][3];
  rotationRows(q, r);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out->m[i][j] = r[i][j];
  return out;
}

Matrix44* mtxFromQuatTranslation(Matrix44* out, const Quaternion& q, const Vector3& t) {
  float r[3][3];
  rotationRows(q, r);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) out->m[i][j] = r[i][j];
    out->m[i][3] = 0.0f;
  }
  out->m[3][0] = t.x;
  out->m[3][1] = t.y;
  out->m[3][2] = t.z;
  out->m[3][3] = 1.0f;
  return out;
}

// Takes the square root for a component that is large enough, then derives the others from sums or
// differences of mirrored elements, which avoids dividing by a value near zero.
Quaternion* quatFromMatrix(Quaternion* out, const Matrix44& matrix) {
  const float(*m)[4] = matrix.m;
  const float trace = m[0][0] + m[1][1] + m[2][2];
  if (trace >= 0.0f) {
    // For a rotation t is 4w², so h is 1 / (4w) and h * t is w. The identity has trace 3, giving t
    // = 4, h = 0.25 and w = 1.
    const float t = 1.0f + trace;
    const float h = 0.5f / std::sqrt(t);
    return setQuat(out, (m[1][2] - m[2][1]) * h, (m[2][0] - m[0][2]) * h, (m[0][1] - m[1][0]) * h, h * t);
  }
  // With a negative trace w is small, so the largest diagonal element chooses the component to
  // solve for. A half turn about X has diagonal (1, -1, -1): t = 4 and x = 1. Ties with X are
  // settled here.
  if (m[0][0] >= m[1][1] && m[0][0] >= m[2][2]) {
    const float t = 1.0f + m[0][0] - m[1][1] - m[2][2];
    const float h = 0.5f / std::sqrt(t);
    return setQuat(out, h * t, (m[0][1] + m[1][0]) * h, (m[2][0] + m[0][2]) * h, (m[1][2] - m[2][1]) * h);
  }
  if (m[2][2] > m[0][0] && m[2][2] > m[1][1]) {
    const float t = 1.0f + m[2][2] - m[0][0] - m[1][1];
    const float h = 0.5f / std::sqrt(t);
    return setQuat(out, (m[2][0] + m[0][2]) * h, (m[1][2] + m[2][1]) * h, h * t, (m[0][1] - m[1][0]) * h);
  }
  // Y takes what is left, including a tie between Y and Z.
  const float t = 1.0f + m[1][1] - m[0][0] - m[2][2];
  const float h = 0.5f / std::sqrt(t);
  return setQuat(out, (m[0][1] + m[1][0]) * h, h * t, (m[1][2] + m[2][1]) * h, (m[2][0] - m[0][2]) * h);
}

Quaternion* quatFromArc(Quaternion* out, const Vector3& from, const Vector3& to) {
  const float dot = from.x * to.x + from.y * to.y + from.z * to.z;
  const float twice = 2.0f * (1.0f + dot);
  // Near-opposite vectors: the cross product vanishes and s -> 0, so the general form would divide
  // by (nearly) zero. Turn half-way round an axis perpendicular to `from` instead.
  if (!(twice > 1e-6f)) {
    Vector3 axis;
    // The helper must not be nearly parallel to `from`, or their cross product would vanish too; X
    // is replaced by Y once |from.x| reaches 0.9.
    const Vector3 helper = std::fabs(from.x) < 0.9f ? Vector3{1.0f, 0.0f, 0.0f} : Vector3{0.0f, 1.0f, 0.0f};
    rpgVectorCross(&axis, from, helper);
    vector3Normalize(axis, &axis);
    return setQuat(out, axis.x, axis.y, axis.z, 0.0f);
  }
  // s is twice the cosine of half the angle, so dividing the cross product by it leaves the axis
  // times the half-angle sine. For +X to +Y, s = 1.414 and the result is (0, 0, 0.7071, 0.7071).
  const float s = std::sqrt(twice);
  Vector3 cross;
  rpgVectorCross(&cross, from, to);
  return setQuat(out, cross.x / s, cross.y / s, cross.z / s, s * 0.5f);
}

// The expanded product qz (x) qy (x) qx; quatMultiply's right operand acts first, so X leads.
Quaternion* quatFromEulerXYZ(Quaternion* out, const Vector3& angles) {
  const float hx = angles.x * 0.5f, hy = angles.y * 0.5f, hz = angles.z * 0.5f;
  const float cx = std::cos(hx), sx = std::sin(hx);
  const float cy = std::cos(hy), sy = std::sin(hy);
  const float cz = std::cos(hz), sz = std::sin(hz);
  return setQuat(out, cy * sx * cz - sy * cx * sz, sy * cx * cz + cy * sx * sz, cy * cx * sz - sy * sx * cz,
                 sy * sx * sz + cy * cx * cz);
}

Quaternion* quatMultiply(Quaternion* out, const Quaternion& a, const Quaternion& b) {
  return setQuat(out, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,  //
                 a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,       //
                 a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,       //
                 a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

float quatDot(const Quaternion& a, const Quaternion& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}

Quaternion* quatSlerp(Quaternion* out, const Quaternion& q0, const Quaternion& q1, float t) {
  Quaternion a = q0;
  float d = quatDot(a, q1);
  // q and -q are the same rotation, so flipping one end changes only the path taken. At t = 0 the
  // result may therefore be -q0.
  if (d < 0.0f) {
    setQuat(&a, -a.x, -a.y, -a.z, -a.w);
    d = -d;
  }
  float k0 = 1.0f - t, k1 = t;
  // Keeps the sine below away from zero, and keeps a dot product rounded above 1 out of acos. For
  // d = 0.7071 and t = 0.5 both weights are 0.541.
  if (d < 0.999f) {
    const float theta = std::acos(d);
    const float inverseSin = 1.0f / std::sin(theta);
    k0 = std::sin((1.0f - t) * theta) * inverseSin;
    k1 = std::sin(t * theta) * inverseSin;
  }
  return setQuat(out, k0 * a.x + k1 * q1.x, k0 * a.y + k1 * q1.y, k0 * a.z + k1 * q1.z, k0 * a.w + k1 * q1.w);
}
