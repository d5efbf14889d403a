/*
 * Builds projection and look-at matrices by listing sixteen floats in row order and copying them
 * into the destination. The camera looks along negative z: the perspective and frustum forms put
 * -z into w for the later divide, while the orthographic form keeps w at 1. The projections divide
 * by their extents, so near and far, and opposite edges, must differ.
 */
#include "graphics/matrix/ViewMatrix.h"

namespace {

constexpr float kViewMatrixHalfPi = 1.5707964f;

Matrix44* setRows(Matrix44* m, const float (&v)[16]) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m->m[r][c] = v[r * 4 + c];
  return m;
}

}  // namespace

Matrix44* mtxPerspective(Matrix44* m, float fovY, float aspect, float nearZ, float farZ) {
  // tan(pi/2 - a) equals cot(a), so a 60 degree field gives f of about 1.732; with aspect 2 the x
  // scale is half that, 0.866.
  const float f = mathTan(kViewMatrixHalfPi - fovY * 0.5f);
  const float e = 1.0f / (nearZ - farZ);
  // With near 1 and far 100 the depth terms are about -1.0202 and -2.0202: z = -1 gives depth -1
  // with w 1, and z = -100 gives 100 with w 100, which divides to 1.
  const float v[16] = {f / aspect,           0, 0, 0, 0, f, 0, 0, 0, 0, (nearZ + farZ) * e, -1, 0, 0,
                       2 * nearZ * farZ * e, 0};
  return setRows(m, v);
}

Matrix44* mtxOrtho(Matrix44* m, float left, float right, float bottom, float top, float nearZ, float farZ) {
  const float w = right - left, h = top - bottom, d = nearZ - farZ;
  const float v[16] = {2 / w,
                       0,
                       0,
                       0,
                       0,
                       2 / h,
                       0,
                       0,
                       0,
                       0,
                       2 / d,
                       0,
                       -(right + left) / w,
                       -(top + bottom) / h,
                       (nearZ + farZ) / d,
                       1};
  return setRows(m, v);
}

Matrix44* mtxFrustum(Matrix44* m, float left, float right, float bottom, float top, float nearZ, float farZ) {
  const float w = right - left, h = top - bottom, d = nearZ - farZ;
  // The off-centre terms sit in the z row so that the divide by -z turns them into a constant
  // shift; they vanish when the edges are symmetric.
  const float v[16] = {2 * nearZ / w,
                       0,
                       0,
                       0,
                       0,
                       2 * nearZ / h,
                       0,
                       0,
                       (right + left) / w,
                       (top + bottom) / h,
                       (nearZ + farZ) / d,
                       -1,
                       0,
                       0,
                       2 * nearZ * farZ / d,
                       0};
  return setRows(m, v);
}

Matrix44* mtxLookAt(Matrix44* m, const Vector3& eye, const Vector3& target, const Vector3& up) {
  Vector3 z, x, y, t;
  // Eye and target must differ and up must not be parallel to the line between them, otherwise an
  // axis has zero length and the rows are no rotation.
  vector3NormalizeTo(&z, *eye.Subtract(&t, target));
  vector3NormalizeTo(&x, *rpgVectorCross(&t, up, z));
  // z and x are perpendicular unit vectors, so their cross product already has length 1.
  rpgVectorCross(&y, z, x);
  Matrix44 camera;
  const float v[16] = {x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, eye.x, eye.y, eye.z, 1};
  setRows(&camera, v);
  return mtxInverseRigid(m, camera);
}
