/*
 * Multiplies, inverts and builds matrices for row vectors: a vector stands on the left, so
 * translation lives in row 3. a.Multiply(out, b) stores b times a, which applies b first and a
 * second. The rotate, scale and translate helpers build a single step and append it to their input
 * through that call. Products, transposes and inverses are finished in local storage before the
 * output is written, so the output may be one of the inputs.
 */
#include <cmath>

#include "graphics/math/VectorMath.h"

// ---- Matrix33 ---------------------------------------------------------------------------------------

Matrix33* Matrix33::SetRows(const Vector3& row0, const Vector3& row1, const Vector3& row2) {
  const Vector3* rows[3] = {&row0, &row1, &row2};
  for (int r = 0; r < 3; ++r) {
    m[r][0] = rows[r]->x;
    m[r][1] = rows[r]->y;
    m[r][2] = rows[r]->z;
  }
  return this;
}

Matrix33* Matrix33::Copy(const Matrix33& source) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = source.m[r][c];
  return this;
}

Matrix33* Matrix33::Multiply(Matrix33* destination, const Matrix33& source) const {
  // Written straight into the destination, the first elements would overwrite values that later
  // sums still read whenever the destination is this matrix or the source.
  float product[3][3];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      product[r][c] = source.m[r][0] * m[0][c] + source.m[r][1] * m[1][c] + source.m[r][2] * m[2][c];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) destination->m[r][c] = product[r][c];
  return destination;
}

Vector3* Matrix33::Transform(Vector3* destination, const Vector3& source) const {
  // Read out first so that destination and source may be the same vector.
  const float sx = source.x, sy = source.y, sz = source.z;
  return destination->Set(sx * m[0][0] + sy * m[1][0] + sz * m[2][0],  //
                          sx * m[0][1] + sy * m[1][1] + sz * m[2][1],  //
                          sx * m[0][2] + sy * m[1][2] + sz * m[2][2]);
}

// ---- Matrix44 ---------------------------------------------------------------------------------------

Matrix44* Matrix44::Copy(const Matrix44& source) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m[r][c] = source.m[r][c];
  return this;
}

Matrix44* Matrix44::Multiply(Matrix44* destination, const Matrix44& source) const {
  Matrix44 product;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      product.m[r][c] = source.m[r][0] * m[0][c] + source.m[r][1] * m[1][c] + source.m[r][2] * m[2][c] +
                        source.m[r][3] * m[3][c];
  return destination->Copy(product);
}

Vector4* Matrix44::Transform(Vector4* destination, const Vector4& source) const {
  const float v[4] = {source.x, source.y, source.z, source.w};
  float out[4];
  // Row 3 is weighted by w: a position with w = 1 picks up the translation, a direction with w = 0
  // doesn't.
  for (int c = 0; c < 4; ++c) out[c] = v[0] * m[0][c] + v[1] * m[1][c] + v[2] * m[2][c] + v[3] * m[3][c];
  return destination->Set(out[0], out[1], out[2], out[3]);
}

Matrix44* Matrix44::SetTranslation(const Vector3& t) {
  // Discards the whole previous matrix, rotation and scale included; the result is a pure
  // translation.
  mtxIdentity(this);
  m[3][0] = t.x;
  m[3][1] = t.y;
  m[3][2] = t.z;
  return this;
}

// ---- Builders ---------------------------------------------------------------------------------------

namespace {

// Fills the upper 3x3 part and fixes the fourth row and column to (0, 0, 0, 1), which keeps w
// unchanged in a transform.
Matrix44* setRows(Matrix44* m, float a00, float a01, float a02, float a10, float a11, float a12, float a20,
                  float a21, float a22) {
  const float v[4][4] = {
      {a00, a01, a02, 0.0f}, {a10, a11, a12, 0.0f}, {a20, a21, a22, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m->m[r][c] = v[r][c];
  return m;
}

// Drops the fourth row and column. Only three floats of each destination row are written.
Matrix33* setRows33(Matrix33* m, const Matrix44& source) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m->m[r][c] = source.m[r][c];
  return m;
}

}  // namespace

Matrix44* mtxIdentity(Matrix44* m) {
  return setRows(m, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f);
}

Matrix44* mtxSetIdentity(Matrix44* m) { return mtxIdentity(m); }

Matrix44* mtxFromRows(Matrix44* m, const Vector4& row0, const Vector4& row1, const Vector4& row2,
                      const Vector4& row3) {
  const Vector4* rows[4] = {&row0, &row1, &row2, &row3};
  for (int r = 0; r < 4; ++r) {
    m->m[r][0] = rows[r]->x;
    m->m[r][1] = rows[r]->y;
    m->m[r][2] = rows[r]->z;
    m->m[r][3] = rows[r]->w;
  }
  return m;
}

Matrix44* mtxScaling(Matrix44* m, const Vector3& s) {
  return setRows(m, s.x, 0.0f, 0.0f, 0.0f, s.y, 0.0f, 0.0f, 0.0f, s.z);
}

// A positive angle turns +Y towards +Z: at 90 degrees row 1 becomes (0, 0, 1), the image of the Y
// axis.
Matrix44* mtxRotationX(Matrix44* m, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return setRows(m, 1.0f, 0.0f, 0.0f, 0.0f, c, s, 0.0f, -s, c);
}

// The minus sign sits in row 0 here, unlike the X and Z forms, so a positive angle turns +Z
// towards +X.
Matrix44* mtxRotationY(Matrix44* m, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return setRows(m, c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c);
}

// A positive angle turns +X towards +Y.
Matrix44* mtxRotationZ(Matrix44* m, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return setRows(m, c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f);
}

// The expanded product of the X, Y and Z rotations, X acting first. mtxComposeTRS turns in a
// different order, so the same three angles generally give another rotation there.
Matrix44* mtxRotationXYZ(Matrix44* m, const Vector3& angles) {
  const float cx = std::cos(angles.x), sx = std::sin(angles.x);
  const float cy = std::cos(angles.y), sy = std::sin(angles.y);
  const float cz = std::cos(angles.z), sz = std::sin(angles.z);
  return setRows(m, cz * cy, sz * cy, -sy,                                  //
                 cz * sy * sx - sz * cx, sz * sy * sx + cz * cx, cy * sx,  //
                 cz * sy * cx + sz * sx, sz * sy * cx - cz * sx, cy * cx);
}

// Applies scale, then rotation about Z, X and Y, then translation. The order is part of the
// result: changing it alters every object with more than one non-zero angle.
Matrix44* mtxComposeTRS(Matrix44* m, float tx, float ty, float tz, float rx, float ry, float rz, float sx,
                        float sy, float sz) {
  Matrix44 step;
  mtxIdentity(m);
  m->m[0][0] = sx;
  m->m[1][1] = sy;
  m->m[2][2] = sz;
  // With the same matrix as source and destination, each call replaces m by m times step, adding
  // the new turn after those already there.
  mtxRotationZ(&step, rz)->Multiply(m, *m);
  mtxRotationX(&step, rx)->Multiply(m, *m);
  mtxRotationY(&step, ry)->Multiply(m, *m);
  // Written after the turns so that the translation is neither scaled nor rotated.
  m->m[3][0] = tx;
  m->m[3][1] = ty;
  m->m[3][2] = tz;
  return m;
}

// The turn comes after everything in `in`, so its translation is turned too: an offset of (0, 1,
// 0) moves to (0, 0, 1) at 90 degrees.
Matrix44* mtxRotateX(Matrix44* out, const Matrix44& in, float angle) {
  Matrix44 r;
  return mtxRotationX(&r, angle)->Multiply(out, in);
}

Matrix44* mtxRotateY(Matrix44* out, const Matrix44& in, float angle) {
  Matrix44 r;
  return mtxRotationY(&r, angle)->Multiply(out, in);
}

Matrix44* mtxRotateZ(Matrix44* out, const Matrix44& in, float angle) {
  Matrix44 r;
  return mtxRotationZ(&r, angle)->Multiply(out, in);
}

// Scales the translation already in `in` as well: an offset of (3, 0, 0) scaled by 2 becomes (6,
// 0, 0).
Matrix44* mtxScale(Matrix44* out, const Matrix44& in, float x, float y, float z) {
  Matrix44 s;
  return mtxScaling(&s, Vector3{x, y, z})->Multiply(out, in);
}

// The shift is added after the rotation and scale in `in`, so it runs along the outer axes, not
// the object's own. For a fourth column of (0, 0, 0, 1) it simply adds to row 3.
Matrix44* mtxTranslate(Matrix44* out, const Matrix44& in, float x, float y, float z) {
  Matrix44 t;
  return t.SetTranslation(Vector3{x, y, z})->Multiply(out, in);
}

Matrix44* mtxTranspose(Matrix44* out, const Matrix44& in) {
  Matrix44 t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t.m[r][c] = in.m[c][r];
  return out->Copy(t);
}

// Valid only when the 3x3 part is a pure rotation, whose inverse is its transpose. A scale of 2
// would stay 2 instead of becoming 0.5; use mtxInverse for such matrices.
Matrix44* mtxInverseRigid(Matrix44* out, const Matrix44& in) {
  Matrix44 inv;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) inv.m[r][c] = in.m[c][r];
    inv.m[r][3] = 0.0f;
  }
  const float tx = in.m[3][0], ty = in.m[3][1], tz = in.m[3][2];
  // The new translation is the old one negated and turned back. For a 90 degree Z turn with
  // translation (5, 0, 0) it is (0, 5, 0), which brings (5, 0, 0) back to the origin.
  for (int c = 0; c < 3; ++c) inv.m[3][c] = -(tx * in.m[c][0] + ty * in.m[c][1] + tz * in.m[c][2]);
  inv.m[3][3] = 1.0f;
  return out->Copy(inv);
}

// General inverse by cofactors. On false `out` is left untouched, so callers must check the result
// before using it.
bool mtxInverse(Matrix44* out, const Matrix44& in) {
  const float* a = &in.m[0][0];
  // 2x2 minors of the top two and bottom two rows (Laplace expansion by complementary minors).
  const float s0 = a[0] * a[5] - a[4] * a[1];
  const float s1 = a[0] * a[6] - a[4] * a[2];
  const float s2 = a[0] * a[7] - a[4] * a[3];
  const float s3 = a[1] * a[6] - a[5] * a[2];
  const float s4 = a[1] * a[7] - a[5] * a[3];
  const float s5 = a[2] * a[7] - a[6] * a[3];
  const float c5 = a[10] * a[15] - a[14] * a[11];
  const float c4 = a[9] * a[15] - a[13] * a[11];
  const float c3 = a[9] * a[14] - a[13] * a[10];
  const float c2 = a[8] * a[15] - a[12] * a[11];
  const float c1 = a[8] * a[14] - a[12] * a[10];
  const float c0 = a[8] * a[13] - a[12] * a[9];
  // Each top minor is paired with the bottom minor of the other two columns. For a scaling by (2,
  // 4, 5), s0 = 8 and c5 = 5 give det = 40, and b[0] becomes 4 * 5 / 40 = 0.5.
  const float det = s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
  if (det == 0.0f || !std::isfinite(det)) return false;
  const float k = 1.0f / det;
  // A tiny non-zero determinant can still overflow here: 1 / 1e-39 exceeds the float range.
  if (!std::isfinite(k)) return false;

  // `a` points into `in`, so all sixteen results are gathered here before `out`, possibly the same
  // matrix, changes.
  float b[16];
  b[0] = (a[5] * c5 - a[6] * c4 + a[7] * c3) * k;
  b[1] = (-a[1] * c5 + a[2] * c4 - a[3] * c3) * k;
  b[2] = (a[13] * s5 - a[14] * s4 + a[15] * s3) * k;
  b[3] = (-a[9] * s5 + a[10] * s4 - a[11] * s3) * k;
  b[4] = (-a[4] * c5 + a[6] * c2 - a[7] * c1) * k;
  b[5] = (a[0] * c5 - a[2] * c2 + a[3] * c1) * k;
  b[6] = (-a[12] * s5 + a[14] * s2 - a[15] * s1) * k;
  b[7] = (a[8] * s5 - a[10] * s2 + a[11] * s1) * k;
  b[8] = (a[4] * c4 - a[5] * c2 + a[7] * c0) * k;
  b[9] = (-a[0] * c4 + a[1] * c2 - a[3] * c0) * k;
  b[10] = (a[12] * s4 - a[13] * s2 + a[15] * s0) * k;
  b[11] = (-a[8] * s4 + a[9] * s2 - a[11] * s0) * k;
  b[12] = (-a[4] * c3 + a[5] * c1 - a[6] * c0) * k;
  b[13] = (a[0] * c3 - a[1] * c1 + a[2] * c0) * k;
  b[14] = (-a[12] * s3 + a[13] * s1 - a[14] * s0) * k;
  b[15] = (a[8] * s3 - a[9] * s1 + a[10] * s0) * k;
  for (int i = 0; i < 16; ++i) out->m[i / 4][i % 4] = b[i];
  return true;
}

// The three 3x3 rotations go through the 4x4 builders, which keeps their signs and directions
// identical.
Matrix33* matrix33RotationX(Matrix33* m, float angle) {
  Matrix44 r;
  return setRows33(m, *mtxRotationX(&r, angle));
}

Matrix33* matrix33RotationY(Matrix33* m, float angle) {
  Matrix44 r;
  return setRows33(m, *mtxRotationY(&r, angle));
}

Matrix33* matrix33RotationZ(Matrix33* m, float angle) {
  Matrix44 r;
  return setRows33(m, *mtxRotationZ(&r, angle));
}
