/*
 * Turns a camera record into projection and look-at matrices on the matrix stacks. The setters
 * only store values, raising projectionDirty where the projection or viewport depends on them;
 * camViewUpdate then runs the callback, rebuilds the projection if needed and always rebuilds the
 * look-at. The default callback reads one shared orbit record, so views that use it move together,
 * and initialising a view resets that record for the others as well.
 */
#include "graphics/matrix/CameraView.h"

#include <cmath>

#include "graphics/device/GrFunctions.h"
#include "graphics/matrix/MatrixStack.h"

namespace {

constexpr float kDegreesToRadians = 3.1415927f * (1.0f / 180.0f);

CameraOrbit gOrbit;

void resetOrbit() {
  gOrbit.centre = Vector4{0, 0, 0, 1};
  gOrbit.offset = Vector4{0, 5, -5, 1};
  gOrbit.yaw = 45.0f;
  gOrbit.upX = 0.0f;
  gOrbit.upY = 1.0f;
  gOrbit.upZ = 0.0f;
  gOrbit.upW = 1.0f;
  gOrbit.roll = 0.0f;
}

}  // namespace

CameraOrbit* camViewOrbit() { return &gOrbit; }

int32_t camViewOrbitCallback(CameraView* view, void* argument) {
  auto* orbit = static_cast<CameraOrbit*>(argument);
  if (view == nullptr || orbit == nullptr) return 0;
  const float yaw = orbit->yaw * kDegreesToRadians;
  const float c = std::cos(yaw), s = std::sin(yaw);
  const Vector4& o = orbit->offset;
  view->target = orbit->centre;
  // The offset is turned about the y axis before the centre is added. With the reset values,
  // offset (0, 5, -5) and yaw 45, the eye lands at about (-3.54, 5, -3.54).
  view->eye = Vector4{orbit->centre.x + o.x * c + o.z * s, orbit->centre.y + o.y,
                      orbit->centre.z - o.x * s + o.z * c, orbit->centre.w};
  const float roll = orbit->roll * kDegreesToRadians;
  const float rc = std::cos(roll), rs = std::sin(roll);
  view->up = Vector4{orbit->upX * rc - orbit->upY * rs, orbit->upY * rc + orbit->upX * rs, 0.0f, 1.0f};
  // Only eye, target and up have changed, and those feed the look-at, so 0 is returned to leave
  // the projection alone.
  return 0;
}

void camViewInit(CameraView* view, float width, float height) {
  resetOrbit();
  if (view == nullptr) return;
  // This pose lasts until the first update while the orbit callback is installed, because the
  // callback overwrites all three vectors.
  view->eye = Vector4{0, 0, 1, 1};
  view->target = Vector4{0, 0, 0, 1};
  view->up = Vector4{0, 1, 0, 1};
  view->projectionDirty = 1;
  view->fov = 60.0f;
  view->nearZ = 1.0f;
  view->farZ = 100.0f;
  view->viewportX = 0.0f;
  view->viewportY = 0.0f;
  view->viewportWidth = width;
  view->viewportHeight = height;
  view->aspect = width / height;
  camViewResetCallback(view);
}

void camViewUpdate(CameraView* view) {
  if (view == nullptr) return;
  // The result is added rather than assigned, so a callback returning 0 cannot erase a change that
  // a setter has already flagged.
  if (view->callback != nullptr) view->projectionDirty += view->callback(view, view->callbackArgument);
  if (view->projectionDirty != 0) {
    camViewApplyViewport(view);
    grMatrixMode(kGrMatrixProjection);
    // grMatrixPerspective multiplies onto the existing top, so without this reset each rebuild
    // would stack on the previous projection.
    grMatrixLoadIdentity();
    grMatrixPerspective(view->fov, view->aspect, view->nearZ, view->farZ);
    grMatrixMode(kGrMatrixModelView);
    view->projectionDirty = 0;
  }
  // When the projection was not dirty no stack has been selected here, so the caller must arrive
  // with the model-view stack current.
  grMatrixLoadIdentity();
  grMatrixLookAt(view->eye.x, view->eye.y, view->eye.z, view->target.x, view->target.y, view->target.z,
                 view->up.x, view->up.y, view->up.z);
}

void camViewResetCallback(CameraView* view) { camViewSetCallback(view, camViewOrbitCallback, &gOrbit); }

void camViewSetCallback(CameraView* view, CameraViewCallback callback, void* argument) {
  if (view == nullptr) return;
  view->callback = callback;
  view->callbackArgument = argument;
}

void* camViewGetCallbackArg(const CameraView* view) {
  return view != nullptr ? view->callbackArgument : nullptr;
}

void camViewSetFov(CameraView* view, float degrees) {
  if (view == nullptr) return;
  view->fov = degrees;
  view->projectionDirty = 1;
}

void camViewSetAspect(CameraView* view, float aspect) {
  if (view == nullptr) return;
  view->aspect = aspect;
  view->projectionDirty = 1;
}

void camViewSetClip(CameraView* view, float nearZ, float farZ) {
  if (view == nullptr) return;
  view->nearZ = nearZ;
  view->farZ = farZ;
  view->projectionDirty = 1;
}

void camViewSetSize(CameraView* view, float width, float height) {
  if (view == nullptr) return;
  view->viewportWidth = width;
  view->viewportHeight = height;
  // This replaces any value from camViewSetAspect, so a custom aspect has to be set after the
  // size.
  view->aspect = width / height;
  view->projectionDirty = 1;
}

void camViewSetViewport(CameraView* view, float x, float y, float width, float height) {
  if (view == nullptr) return;
  view->viewportX = x;
  view->viewportY = y;
  camViewSetSize(view, width, height);
}

void camViewApplyViewport(const CameraView* view) {
  if (view == nullptr) return;
  // The casts drop the fraction: a width of 639.9 becomes 639.
  grSetViewport(static_cast<int32_t>(view->viewportX), static_cast<int32_t>(view->viewportY),
                static_cast<int32_t>(view->viewportWidth), static_cast<int32_t>(view->viewportHeight));
}

// Writes through these three pointers need no dirty flag, since the look-at is rebuilt on every
// update, but the orbit callback overwrites them.
Vector4* camViewEye(CameraView* view) { return view != nullptr ? &view->eye : nullptr; }
Vector4* camViewTarget(CameraView* view) { return view != nullptr ? &view->target : nullptr; }
Vector4* camViewUp(CameraView* view) { return view != nullptr ? &view->up : nullptr; }
float camViewGetFov(const CameraView* view) { return view != nullptr ? view->fov : 0.0f; }
float camViewGetAspect(const CameraView* view) { return view != nullptr ? view->aspect : 0.0f; }
