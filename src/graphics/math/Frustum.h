#pragma once
// The game's view frustum as culling uses it: the eye, three unit axes, the clip distances and the
// two side slopes. A sphere is tested in the frustum's own axes rather than against six planes,
// which is what the model, object and battle culling all expect.

#include "graphics/math/VectorMath.h"

struct ViewFrustum {
  Vector4 eye;  // w unused, as in the camera's basis record
  Vector4 up;
  Vector4 forward;
  Vector4 left;
  float nearClip;
  float farClip;
  float fovY;             // vertical field of view, radians
  float aspect;           // width / height
  float horizontalSlope;  // aspect x tan(fovY / 2)
  float verticalSlope;    // tan(fovY / 2)
};
static_assert(std::is_trivial_v<ViewFrustum> && sizeof(ViewFrustum) == 88);

// Fills the record and its two slopes from a camera basis.
ViewFrustum* frustumFromBasis(ViewFrustum* out, const Vector3& eye, const Vector3& up, const Vector3& forward,
                              const Vector3& left, float nearClip, float farClip, float fovY, float aspect);

// True when the sphere touches the frustum: its distance d along the forward axis lies within
// [near - radius, far + radius] and its offsets along the up and left axes within
// +-(slope x d + radius). A negative radius, or no frustum, always passes.
bool frustumTestSphere(const ViewFrustum* frustum, float x, float y, float z, float radius);
