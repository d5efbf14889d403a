#pragma once
// The default camera record of the screen record: a view description with an optional per-frame
// callback, by default an orbit around a centre point. camViewUpdate turns it into the projection
// and model-view of the matrix stacks. Main thread only.

#include <cstdint>

#include "graphics/math/VectorMath.h"

struct CameraView;

// Returns a count added to the view's projection-dirty count.
using CameraViewCallback = int32_t (*)(CameraView* view, void* argument);

struct CameraView {
  Vector4 eye;     // w 1
  Vector4 target;  // w 1
  Vector4 up;      // w 1
  int32_t projectionDirty;
  float fov;  // degrees
  float aspect;
  float nearZ, farZ;
  float viewportWidth, viewportHeight;
  float viewportX, viewportY;
  CameraViewCallback callback;
  void* callbackArgument;
};

// The default callback's record: the eye circles `centre` at `offset` turned by `yaw` about the
// vertical, and the up vector is turned by `roll` in the x-y plane.
struct CameraOrbit {
  Vector4 centre;
  Vector4 offset;
  float yaw;  // degrees
  float upX, upY, upZ, upW;
  float roll;  // degrees
};

// Eye (0, 0, 1), target origin, up (0, 1, 0), field of view 60, clip 1..100, viewport (0, 0, width,
// height) with the matching aspect, the orbit callback; the orbit record is reset too (centre origin,
// offset (0, 5, -5), yaw 45, up (0, 1, 0, 1), roll 0).
void camViewInit(CameraView* view, float width, float height);
// Runs the callback; when the projection is dirty sets the device viewport, rebuilds the projection
// on stack 0 and selects stack 1. Then the current stack becomes the look-at of the view.
void camViewUpdate(CameraView* view);
void camViewResetCallback(CameraView* view);
void camViewSetCallback(CameraView* view, CameraViewCallback callback, void* argument);
void* camViewGetCallbackArg(const CameraView* view);
void camViewSetFov(CameraView* view, float degrees);
void camViewSetAspect(CameraView* view, float aspect);
void camViewSetClip(CameraView* view, float nearZ, float farZ);
void camViewSetSize(CameraView* view, float width, float height);
void camViewSetViewport(CameraView* view, float x, float y, float width, float height);
// The device viewport = the view's rectangle.
void camViewApplyViewport(const CameraView* view);
Vector4* camViewEye(CameraView* view);
Vector4* camViewTarget(CameraView* view);
Vector4* camViewUp(CameraView* view);
float camViewGetFov(const CameraView* view);
float camViewGetAspect(const CameraView* view);

// The process-wide orbit record the default callback moves.
CameraOrbit* camViewOrbit();
int32_t camViewOrbitCallback(CameraView* view, void* orbit);
