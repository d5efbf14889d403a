// Start-up, renderer set-up and shutdown of the graphics function interface, with the screen record.

#include <cstdlib>

#include "base/Log.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/device/PSGLGraphics.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/Surface.h"
#include "graphics/matrix/MatrixStack.h"

namespace {

// Owned here: grInit allocates it and grTerm frees it, so a pointer from grGetScreenRecord goes
// stale at either call. Null makes the size getters return 0.
ScreenRecord* gScreen = nullptr;

// What binding a render surface asks of the device.
void registerSurfaceDevice() {
  GrSurfaceDevice device;
  device.endScene = grEndScene;
  device.beginScene = grBeginScene;
  device.setRenderTarget = grSetRenderTarget;
  device.selectDefaultTarget = grSelectDefaultTarget;
  device.currentRenderTarget = grGetCurrentRenderTarget;
  device.setCoordScaling = [](bool on) { grSetCoordScaling(on ? 1 : 0); };
  device.setViewport = grSetViewport;
  device.clear = grClear;
  device.drawsInto = grDrawsInto;
  grSetSurfaceDevice(device);
}

}  // namespace

ScreenRecord* grGetScreenRecord() { return gScreen; }

// The sizes are checked before anything is torn down, so a call with a bad size returns -1 and
// leaves a running device as it was.
int32_t grInit(int32_t backWidth, int32_t backHeight, int32_t displayWidth, int32_t displayHeight,
               uint32_t flags, int32_t count) {
  (void)flags;
  (void)count;
  if (displayWidth <= 0 || displayHeight <= 0 || backWidth <= 0 || backHeight <= 0) {
    QV_LOG_ERROR("grInit: sizes %d x %d (back buffer) and %d x %d (display) cannot be used", backWidth,
                 backHeight, displayWidth, displayHeight);
    return -1;
  }
  if (grPeekDevice() != nullptr && grPeekDevice()->IsInitialized()) {
    QV_LOG_WARN("grInit: the device is up already; it starts afresh");
    grTerm();
  }
  CPSGLGraphics* device = grGetDevice();
  if (device->Initialize(static_cast<uint32_t>(backWidth), static_cast<uint32_t>(backHeight),
                         static_cast<uint32_t>(displayWidth), static_cast<uint32_t>(displayHeight),
                         60.0f) < 0) {
    grDestroyDevice();
    return -1;
  }
  registerSurfaceDevice();

  // The first back buffer starts cleared.
  device->EndFrame();
  // EndFrame has already moved on to the next buffer in the ring, so this clear lands in the one
  // the first frame will draw into.
  grBeginScene(0);
  grClear(device->GetInitialClearFlags());
  if (device->IsSceneOpen()) grEndScene();

  // grTerm above runs only for an initialised device, so a record can still be here; after grTerm
  // the pointer is null and free does nothing.
  std::free(gScreen);
  gScreen = static_cast<ScreenRecord*>(std::calloc(1, sizeof(ScreenRecord)));
  if (gScreen == nullptr) {
    QV_LOG_ERROR("grInit: no memory for the screen record");
    return -1;
  }
  gScreen->width = displayWidth;
  gScreen->height = displayHeight;
  gScreen->aspect = static_cast<float>(displayWidth) / static_cast<float>(displayHeight);
  // The projection and the camera below repeat this field of view and the 1 to 100 clip range;
  // change all three together.
  gScreen->fov = 60.0f;
  gScreen->nearZ = 1.0f;
  gScreen->farZ = 100.0f;

  grSetViewport(0, 0, displayWidth, displayHeight);
  grSetRegionClip(0, 0, displayWidth, displayHeight);
  grSetClearColor(0.0f, 0.0f, 0.0f, 1.0f);

  grMatrixMode(kGrMatrixProjection);
  grMatrixLoadIdentity();
  grMatrixPerspective(60.0f, gScreen->aspect, 1.0f, 100.0f);
  grMatrixMode(kGrMatrixModelView);
  grMatrixLoadIdentity();

  camViewInit(&gScreen->camera, static_cast<float>(displayWidth), static_cast<float>(displayHeight));
  camViewSetFov(&gScreen->camera, 60.0f);
  camViewSetClip(&gScreen->camera, 1.0f, 100.0f);
  return 0;
}

int32_t grSetupRenderer(const void* programs, int32_t a, int32_t b) {
  (void)programs;
  (void)a;
  (void)b;
  // Peeks rather than creates, so set-up without grInit fails instead of working on a device with
  // no context.
  CPSGLGraphics* device = grPeekDevice();
  if (device == nullptr) {
    QV_LOG_ERROR("grSetupRenderer: grInit has not run");
    return -1;
  }
  if (device->LoadBuiltinPrograms() < 0) return -1;
  device->SetupOffscreen();
  device->SetFlags(0x13);
  device->SetPostExtra(0, 2.25f);
  const float post[4] = {0.2f, 0.0f, 0.0f, 0.0f};
  for (int32_t n = 0; n < 4; ++n) device->SetPostParam(n, post[n]);
  device->SetPostExtra(1, 0.01f);
  // Has to come before SetDofFocus, which clamps the distance to the near value and hands near and
  // far to the depth-of-field driver. The other way round, the driver would get the 0.1 and 10
  // left by Initialize.
  device->SetDepthRange(1.0f, 100.0f);
  device->SetDofParam(0, 4.0f);
  device->SetDofFocus(4.0f);
  return 0;
}

int32_t grTerm() {
  std::free(gScreen);
  gScreen = nullptr;
  CPSGLGraphics* device = grPeekDevice();
  if (device != nullptr) {
    device->Terminate();
    // The surface hooks and the driver environment are emptied after Terminate and before the
    // device goes, so neither keeps pointing at its context or patcher.
    grSetSurfaceDevice(GrSurfaceDevice{});
    shaderDriverSetEnvironment(ShaderDriverEnvironment{});
    grDestroyDevice();
  }
  // Runs even when there was no device, and its result is what the caller gets.
  return libWinTerminate();
}

int32_t grGetScreenWidth() { return gScreen != nullptr ? gScreen->width : 0; }

int32_t grGetScreenHeight() { return gScreen != nullptr ? gScreen->height : 0; }
