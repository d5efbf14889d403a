// The shadow pass and the light camera: the casters draw into the shadow surface, which the model
// renderer samples with the light view-projection. Its programs filter the casters as they read them
// (a 1-4-6-4-1 blur both ways with a black border), so the map takes no pass of its own.

#include "graphics/device/PSGLGraphics.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/matrix/ViewMatrix.h"

namespace {

constexpr int32_t kLightSetterResult = 4;
// Below this (relative to the direction's length) the direction counts as parallel to the reference
// axis, whose cross product would give no usable side vector.
constexpr float kParallelLimit = 1e-10f;

}  // namespace

int32_t CPSGLGraphics::BeginShadowPass() {
  if (shadowPassOpen_ != 0) return 1;
  if (shadow_ == nullptr || shadow_->GetRenderTarget() == nullptr) return 0;
  shadow_->Bind(0, false, 0);
  SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  ClearColorWhole();
  grFullScreenPassState(context_);
  SetViewport(0, 0, kShadowMapSize, kShadowMapSize);
  SetRegionClip(0, 0, kShadowMapSize, kShadowMapSize);
  shadowPassOpen_ = 1;
  return 0;
}

void CPSGLGraphics::EndShadowPass() {
  if (shadowPassOpen_ == 0) return;
  const int32_t w = static_cast<int32_t>(displayWidth_), h = static_cast<int32_t>(displayHeight_);
  grBindBackBufferNoEnd(w, h);
  libWinSetCullMode(context_, 1);
  SetViewport(0, 0, w, h);
  SetRegionClip(0, 0, w, h);
  shadowPassOpen_ = 0;
}

int32_t CPSGLGraphics::SetLightOrtho(float left, float right, float bottom, float top, float nearZ,
                                     float farZ) {
  mtxOrtho(&lightProjection_, left, right, bottom, top, nearZ, farZ);
  lightDirty_ = true;
  return kLightSetterResult;
}

int32_t CPSGLGraphics::SetLightPerspective(float fovY, float aspect, float nearZ, float farZ) {
  mtxPerspective(&lightProjection_, fovY, aspect, nearZ, farZ);
  lightDirty_ = true;
  return kLightSetterResult;
}

int32_t CPSGLGraphics::SetLightLookAt(const float* eye, const float* direction) {
  if (eye == nullptr || direction == nullptr) return kLightSetterResult;
  const Vector3 e{eye[0], eye[1], eye[2]};
  const Vector3 d{direction[0], direction[1], direction[2]};
  const float length = vector3LengthSquared(d);
  if (!(length > 0.0f)) return kLightSetterResult;

  // The side vector is taken against the vertical; a light looking straight up or down takes it
  // against z instead, which is also the limit of directions tilting towards +z.
  Vector3 side;
  rpgVectorCross(&side, d, Vector3{0.0f, 1.0f, 0.0f});
  if (vector3LengthSquared(side) <= kParallelLimit * length)
    rpgVectorCross(&side, d, Vector3{0.0f, 0.0f, 1.0f});
  vector3NormalizeTo(&side, side);
  Vector3 up, target;
  rpgVectorCross(&up, d, side);
  vector3NormalizeTo(&up, up);
  e.Add(&target, d);
  mtxLookAt(&lightView_, e, target, up);
  lightDirty_ = true;
  return kLightSetterResult;
}

const Matrix44& CPSGLGraphics::GetLightViewProjection() {
  if (lightDirty_) {
    lightProjection_.Multiply(&lightViewProjection_, lightView_);
    lightDirty_ = false;
  }
  return lightViewProjection_;
}

GpuTexture* CPSGLGraphics::GetShadowTexture() {
  return shadow_ != nullptr ? shadow_->GetTexture(0) : nullptr;
}

float CPSGLGraphics::GetShadowMapSize() const {
  return shadow_ != nullptr ? static_cast<float>(shadow_->GetWidth()) : 0.0f;
}
