/*
 * Builds a frustum record from a camera basis and tests spheres by projecting the offset from the
 * eye onto the forward, up and left axes, so those must be unit length and mutually perpendicular.
 */
#include "graphics/math/Frustum.h"

#include <cmath>

namespace {

Vector4 padded(const Vector3& v) { return Vector4{v.x, v.y, v.z, 0.0f}; }

float dot(const Vector4& axis, float x, float y, float z) { return axis.x * x + axis.y * y + axis.z * z; }

}  // namespace

ViewFrustum* frustumFromBasis(ViewFrustum* out, const Vector3& eye, const Vector3& up, const Vector3& forward,
                              const Vector3& left, float nearClip, float farClip, float fovY, float aspect) {
  out->eye = padded(eye);
  out->up = padded(up);
  out->forward = padded(forward);
  out->left = padded(left);
  out->nearClip = nearClip;
  out->farClip = farClip;
  out->fovY = fovY;
  out->aspect = aspect;
  // Half the angle, because the slope is measured from the centre line: a 90 degree fovY gives
  // tan(45) = 1.
  out->verticalSlope = std::tan(fovY * 0.5f);
  out->horizontalSlope = aspect * out->verticalSlope;
  return out;
}

bool frustumTestSphere(const ViewFrustum* f, float x, float y, float z, float radius) {
  if (f == nullptr || radius < 0.0f) return true;
  const float px = x - f->eye.x, py = y - f->eye.y, pz = z - f->eye.z;
  const float d = dot(f->forward, px, py, pz);
  if (d < f->nearClip - radius || d > f->farClip + radius) return false;
  // The allowed offset grows with depth. With slope 1, d = 10 and radius 2, an up offset of 12
  // passes and 12.5 is rejected.
  if (std::fabs(dot(f->up, px, py, pz)) > f->verticalSlope * d + radius) return false;
  if (std::fabs(dot(f->left, px, py, pz)) > f->horizontalSlope * d + radius) return false;
  return true;
}
