#pragma once
// Vector and matrix records shared by every 3D and 2D caller.
//
// Conventions:
// - Matrices are row-major: m[r][c] is the c-th float of row r.
// - Vectors are row vectors multiplied on the left, v' = v * M. A 4x4 transform keeps its translation
//   in the last row (m[3][0..2]), and A * B applies A first, then B.
// - `Matrix44::Multiply` on `this` computes source * this: the source acts first, then this.
// - Rotation builders take radians; rotations are right-handed (Rz(90 deg) maps +x to +y).
// - `Matrix33` rows hold four floats; the fourth never takes part and is left untouched by every
//   copy, product and builder.
// - Results go to a caller-provided destination, which is returned. Products go through a temporary,
//   so a destination may be one of the inputs.

#include <cstdint>
#include <type_traits>

struct Vector3 {
  float x, y, z;

  Vector3* Set(float nx, float ny, float nz);
  // this is the destination.
  Vector3* Copy(const Vector3& source);
  // destination = this + source / this - source.
  Vector3* Add(Vector3* destination, const Vector3& source) const;
  Vector3* Subtract(Vector3* destination, const Vector3& source) const;

  float GetX() const { return x; }
  float GetY() const { return y; }
  float GetZ() const { return z; }
};

struct Vector4 {
  float x, y, z, w;

  Vector4* Set(float nx, float ny, float nz, float nw);
  Vector4* Copy(const Vector4& source);
};

struct Matrix33 {
  float m[3][4];

  Matrix33* SetRows(const Vector3& row0, const Vector3& row1, const Vector3& row2);
  Matrix33* Copy(const Matrix33& source);
  // destination = source * this (3x3 part only).
  Matrix33* Multiply(Matrix33* destination, const Matrix33& source) const;
  // destination = source * this.
  Vector3* Transform(Vector3* destination, const Vector3& source) const;
};

struct Matrix44 {
  float m[4][4];

  Matrix44* Copy(const Matrix44& source);
  // destination = source * this: apply source first, then this.
  Matrix44* Multiply(Matrix44* destination, const Matrix44& source) const;
  // destination = source * this.
  Vector4* Transform(Vector4* destination, const Vector4& source) const;
  // Identity with (t.x, t.y, t.z, 1) as the last row.
  Matrix44* SetTranslation(const Vector3& t);
};

// Plain records: they sit in arrays, file mirrors and unions, so no constructors.
static_assert(std::is_trivial_v<Vector3> && std::is_standard_layout_v<Vector3> && sizeof(Vector3) == 12);
static_assert(std::is_trivial_v<Vector4> && std::is_standard_layout_v<Vector4> && sizeof(Vector4) == 16);
static_assert(std::is_trivial_v<Matrix33> && sizeof(Matrix33) == 48);
static_assert(std::is_trivial_v<Matrix44> && sizeof(Matrix44) == 64);

// ---- Vectors ----------------------------------------------------------------------------------------

// Copies the three components as raw 32-bit words (NaN payloads survive).
Vector3* vec3CopyRaw(Vector3* destination, const Vector3& source);
inline Vector3* vec3Copy(Vector3* destination, const Vector3& source) { return destination->Copy(source); }
inline Vector3* vec3CopyOut(const Vector3& source, Vector3* destination) {
  return destination->Copy(source);
}
// out = a - b.
inline Vector3* vec3Sub(const Vector3& a, Vector3* out, const Vector3& b) { return a.Subtract(out, b); }

// destination = source * (1 / s). No guard: s = 0 gives infinities (NaN for zero components).
Vector3* vector3Scale(const Vector3& source, float s, Vector3* destination);
float vector3LengthSquared(const Vector3& v);
float vector3Length(const Vector3& v);
// Returns the length L; destination = v / L, or an unchanged copy of v when L <= 0.
float vector3Normalize(const Vector3& v, Vector3* destination);
// destination = source / |source|; a zero-length source is copied unchanged rather than turned into
// NaN, which would poison every matrix built from it.
Vector3* vector3NormalizeTo(Vector3* destination, const Vector3& source);

Vector3* rpgVectorCross(Vector3* out, const Vector3& a, const Vector3& b);
// out = vector * factor.
Vector3* rpgVectorScale(const Vector3& vector, float factor, Vector3* out);
// vector += other.
Vector3* rpgVectorAdd(Vector3* vector, const Vector3& other);

Vector4* vec4FromVec3(Vector4* destination, const Vector3& source, float w);
Vector4* vec4SetW(Vector4* v, float w);
Vector4* vec4UnitX(Vector4* v);  // (1, 0, 0, 0)
Vector4* vec4UnitY(Vector4* v);  // (0, 1, 0, 0)
Vector4* vec4Point(Vector4* v);  // (0, 0, 0, 1)
Vector4* vec4Axis(Vector4* v);   // (0, 0, 1, 0), the unit vector along z

float mathTan(float angle);
float mathAtan(float value);

// ---- Matrices ---------------------------------------------------------------------------------------

Matrix44* mtxIdentity(Matrix44* m);
Matrix44* mtxSetIdentity(Matrix44* m);
Matrix44* mtxFromRows(Matrix44* m, const Vector4& row0, const Vector4& row1, const Vector4& row2,
                      const Vector4& row3);
// Diagonal (s.x, s.y, s.z, 1).
Matrix44* mtxScaling(Matrix44* m, const Vector3& s);
Matrix44* mtxRotationX(Matrix44* m, float angle);
Matrix44* mtxRotationY(Matrix44* m, float angle);
Matrix44* mtxRotationZ(Matrix44* m, float angle);
// Rx(angles.x) * Ry(angles.y) * Rz(angles.z): about X first, then Y, then Z.
Matrix44* mtxRotationXYZ(Matrix44* m, const Vector3& angles);
// S * Rz * Rx * Ry * T: scale, then rotations about Z, X and Y, then translation.
Matrix44* mtxComposeTRS(Matrix44* m, float tx, float ty, float tz, float rx, float ry, float rz, float sx,
                        float sy, float sz);
// out = in * R(angle) / in * S / in * T: the new step acts after what `in` already does.
Matrix44* mtxRotateX(Matrix44* out, const Matrix44& in, float angle);
Matrix44* mtxRotateY(Matrix44* out, const Matrix44& in, float angle);
Matrix44* mtxRotateZ(Matrix44* out, const Matrix44& in, float angle);
Matrix44* mtxScale(Matrix44* out, const Matrix44& in, float x, float y, float z);
Matrix44* mtxTranslate(Matrix44* out, const Matrix44& in, float x, float y, float z);

Matrix44* mtxTranspose(Matrix44* out, const Matrix44& in);
// Inverse of a rotation-plus-translation matrix: rotation transposed, translation -(t . row i).
// Only valid for orthonormal rotation rows; cheaper and exact where mtxInverse rounds.
Matrix44* mtxInverseRigid(Matrix44* out, const Matrix44& in);
// General inverse. False for a singular (or non-finite) matrix; out is then left untouched.
bool mtxInverse(Matrix44* out, const Matrix44& in);

// 3x3 rotations into rows of four floats (the fourth floats are left untouched).
Matrix33* matrix33RotationX(Matrix33* m, float angle);
Matrix33* matrix33RotationY(Matrix33* m, float angle);
Matrix33* matrix33RotationZ(Matrix33* m, float angle);
