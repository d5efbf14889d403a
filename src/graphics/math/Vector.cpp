/*
 * Implements the component arithmetic behind the vector records, along with float wrappers for
 * tangent and arctangent. Nothing here keeps state: a result goes into the caller's record, and
 * the pointer is returned so calls can be nested. Where a result is built through Set, its float
 * arguments are computed before the first store, so the destination may also be an operand, even
 * in the cross product.
 */
#include <cmath>
#include <cstring>

#include "graphics/math/VectorMath.h"

Vector3* Vector3::Set(float nx, float ny, float nz) {
  x = nx;
  y = ny;
  z = nz;
  return this;
}

Vector3* Vector3::Copy(const Vector3& source) {
  x = source.x;
  y = source.y;
  z = source.z;
  return this;
}

Vector3* Vector3::Add(Vector3* destination, const Vector3& source) const {
  return destination->Set(x + source.x, y + source.y, z + source.z);
}

Vector3* Vector3::Subtract(Vector3* destination, const Vector3& source) const {
  return destination->Set(x - source.x, y - source.y, z - source.z);
}

Vector4* Vector4::Set(float nx, float ny, float nz, float nw) {
  x = nx;
  y = ny;
  z = nz;
  w = nw;
  return this;
}

Vector4* Vector4::Copy(const Vector4& source) { return Set(source.x, source.y, source.z, source.w); }

Vector3* vec3CopyRaw(Vector3* destination, const Vector3& source) {
  // memcpy requires that the two records do not overlap, unlike the Set-based functions.
  std::memcpy(destination, &source, sizeof(Vector3));
  return destination;
}

Vector3* vector3Scale(const Vector3& source, float s, Vector3* destination) {
  // Here s is a divisor, whereas rpgVectorScale multiplies: with s = 4 the inverse is 0.25 and (8,
  // 4, 0) becomes (2, 1, 0).
  const float inverse = 1.0f / s;
  return destination->Set(source.x * inverse, source.y * inverse, source.z * inverse);
}

float vector3LengthSquared(const Vector3& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

float vector3Length(const Vector3& v) {
  return static_cast<float>(std::sqrt(static_cast<double>(vector3LengthSquared(v))));
}

float vector3Normalize(const Vector3& v, Vector3* destination) {
  const float length = vector3Length(v);
  // The negated test also catches a NaN length, which length <= 0 would let through. For (3, 0, 4)
  // the length is 5, the inverse 0.2 and the result (0.6, 0, 0.8).
  if (!(length > 0.0f)) {
    destination->Copy(v);
    return length;
  }
  const float inverse = 1.0f / length;
  destination->Set(v.x * inverse, v.y * inverse, v.z * inverse);
  return length;
}

Vector3* vector3NormalizeTo(Vector3* destination, const Vector3& source) {
  vector3Normalize(source, destination);
  return destination;
}

Vector3* rpgVectorCross(Vector3* out, const Vector3& a, const Vector3& b) {
  return out->Set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

Vector3* rpgVectorScale(const Vector3& vector, float factor, Vector3* out) {
  return out->Set(vector.x * factor, vector.y * factor, vector.z * factor);
}

Vector3* rpgVectorAdd(Vector3* vector, const Vector3& other) { return vector->Add(vector, other); }

Vector4* vec4FromVec3(Vector4* destination, const Vector3& source, float w) {
  return destination->Set(source.x, source.y, source.z, w);
}

Vector4* vec4SetW(Vector4* v, float w) {
  v->w = w;
  return v;
}

Vector4* vec4UnitX(Vector4* v) { return v->Set(1.0f, 0.0f, 0.0f, 0.0f); }
Vector4* vec4UnitY(Vector4* v) { return v->Set(0.0f, 1.0f, 0.0f, 0.0f); }
Vector4* vec4Point(Vector4* v) { return v->Set(0.0f, 0.0f, 0.0f, 1.0f); }
Vector4* vec4Axis(Vector4* v) { return v->Set(0.0f, 0.0f, 1.0f, 0.0f); }

float mathTan(float angle) { return std::tan(angle); }
float mathAtan(float value) { return std::atan(value); }
