// The offscreen surfaces of the device: the scene surface the 3D picture is drawn into, its
// double-size alternate, and the shadow surface.

#include "base/Log.h"
#include "graphics/device/PSGLGraphics.h"
#include "platform/gpu/GlFrameGate.h"

int32_t CPSGLGraphics::SetupOffscreen() {
  const int32_t w = static_cast<int32_t>(backWidth_), h = static_cast<int32_t>(backHeight_);
  if (!sceneSurface_.Create(1, 1, 4, 2, w, h, 1)) QV_LOG_ERROR("device: no %d x %d scene surface", w, h);

  constexpr int32_t s = kShadowMapSize;
  shadowSurface_.SetDepthStencilPair(3, 2);
  if (!shadowSurface_.Create(5, 1, 1, 0, s, s, 1)) QV_LOG_ERROR("device: no shadow surface; shadows stay off");

  // The double-size alternate scene surface (67 MB at the default size) is made when first asked for.
  altSceneTried_ = false;
  spareSceneTried_ = false;
  heldScene_ = nullptr;
  useAltScene_ = false;
  sceneIsAlt_ = false;
  currentScene_ = &sceneSurface_;
  shadow_ = &shadowSurface_;
  secondShadow_ = &secondShadowSurface_;
  return 0;
}

CSurface* CPSGLGraphics::GetAltSceneSurface() {
  if (!altSceneTried_) {
    altSceneTried_ = true;
    const int32_t w = static_cast<int32_t>(backWidth_) * 2, h = static_cast<int32_t>(backHeight_) * 2;
    if (!altSceneSurface_.Create(1, 1, 4, 2, w, h, 1)) {
      QV_LOG_ERROR("device: no %d x %d alternate scene surface", w, h);
    }
  }
  return &altSceneSurface_;
}

void CPSGLGraphics::HoldScene() {
  if (currentScene_ == nullptr || currentScene_->GetRenderTarget() == nullptr) return;
  heldScene_ = currentScene_;
  heldOpaque_ = presentedOpaque_;
}

void CPSGLGraphics::LeaveHeldScene() {
  if (heldScene_ == nullptr || currentScene_ != heldScene_) return;
  CSurface* other = currentScene_ == &sceneSurface_ ? &spareSceneSurface_ : &sceneSurface_;
  if (other == &spareSceneSurface_ && !spareSceneTried_) {
    spareSceneTried_ = true;
    const int32_t w = static_cast<int32_t>(backWidth_), h = static_cast<int32_t>(backHeight_);
    // The held surface is only ever read as a picture, and each surface clears its depth as it takes
    // over (a clearing BeginScene) or draws with depth always (the back-buffer copy): one depth buffer
    // serves both.
    spareSceneSurface_.ShareDepthWith(&sceneSurface_);
    if (!spareSceneSurface_.Create(1, 1, 4, 2, w, h, 1))
      QV_LOG_WARN("device: no second %d x %d scene surface; the scene is not held", w, h);
  }
  if (other->GetRenderTarget() == nullptr) {
    heldScene_ = nullptr;
    return;
  }
  currentScene_ = other;
}

void CPSGLGraphics::BeginScene(bool clear) {
  if (!useAltScene_) {
    if (clear) {
      LeaveHeldScene();
    } else if (currentScene_ == heldScene_ && !platform::gpu::GlFrameGate::closed) {
      heldScene_ = nullptr;
    }
  }
  CSurface* surface = useAltScene_ ? GetAltSceneSurface() : currentScene_;
  if (surface == nullptr || surface->GetRenderTarget() == nullptr) return;
  surface->Bind(0, false, 0);
  coordScaling_ = true;
  SetTargetSize(surface->GetWidth(), surface->GetHeight());
  const int32_t w = static_cast<int32_t>(displayWidth_), h = static_cast<int32_t>(displayHeight_);
  SetViewport(0, 0, w, h);
  SetRegionClip(0, 0, w, h);
  if (clear) ClearBuffers(true, true);
  sceneIsAlt_ = useAltScene_;
}
