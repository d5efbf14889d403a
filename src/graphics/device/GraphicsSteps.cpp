#include "graphics/device/GraphicsSteps.h"

#include "base/Log.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinHost.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/matrix/MatrixStack.h"
#include "runtime/system/EngineConfig.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/system/SystemWork.h"
#include "runtime/window/LibWin.h"

namespace {

constexpr uint32_t kSmallBlockLimit = 133120;

bool matrixInit(const EngineConfig&) {
  grMatrixInit();
  for (int32_t stack : {kGrMatrixProjection, kGrMatrixModelView}) {
    int32_t depth = 0;
    float* storage = sysGetMatrixStackStorage(stack, &depth);
    static_assert(sizeof(Matrix44) == 16 * sizeof(float), "a stack entry is 16 floats");
    grMatrixSetupStack(stack, reinterpret_cast<Matrix44*>(storage), depth);
  }
  return true;
}

bool memoryInit(const EngineConfig&) {
  grMemInit();
  return true;
}

bool graphicsInit(const EngineConfig& c) {
  return grInit(c.renderWidth, c.renderHeight, c.displayWidth, c.displayHeight, 0, 5) >= 0;
}

bool rendererSetup(const EngineConfig&) {
  const bool ok = grSetupRenderer(nullptr, 768, 768) >= 0;
  grSetFrameRate(60.0f);
  grSetClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  return ok;
}

bool smallLimit(const EngineConfig&) {
  grMemSetSmallLimit(kSmallBlockLimit);
  return true;
}

// Frame start. The back buffer of the frame starts as the clear colour: a frame whose draw phases leave
// parts of it alone shows the clear colour there, not what that buffer held three frames ago. The
// clear is made with the frame's first draw into the buffer (or first read of it) rather than as a
// pass of its own. The scene is closed again, so that the window clear that follows clears the window.
bool frameSetup(const EngineConfig&) {
  grSetFrameFlag(1);
  grSetCoordScaling(1);
  grSetViewport(0, 0, grGetScreenWidth(), grGetScreenHeight());
  grBeginScene(2);
  libWinDeferNextClear(true);
  grClear(3);
  libWinDeferNextClear(false);
  grEndScene();
  return true;
}

bool endScene(const EngineConfig&) {
  grEndScene();
  return true;
}

bool frameEnd(const EngineConfig&) {
  grFrameEnd();
  return true;
}

bool memoryFlip(const EngineConfig&) {
  grMemFrameFlip();
  return true;
}

bool graphicsTerm(const EngineConfig&) {
  grTerm();
  // The stacks' storage goes with the system work block: nothing may push into it afterwards.
  grMatrixInit();
  return true;
}

void resetProgramState() { libWinResetState(libWinGetContext()); }

void releasePrograms() { libWinCgRelease(); }

}  // namespace

void graphicsRegisterSteps() {
  LibWinHooks& hooks = libWinHooks();
  hooks.cgInit = libWinCgInit;
  hooks.cgRelease = releasePrograms;
  hooks.resetProgramState = resetProgramState;
  hooks.redrawBackTexture = libWinRedrawBackTexture;

  LibWinHost host;
  host.vendorFlag = libWinGetVendorFlag;
  host.renderScale = libWinGetRenderScale;
  host.fullScreenMode = libWinGetFullScreenMode;
  host.clientWidth = libWinGetClientWidth;
  host.clientHeight = libWinGetClientHeight;
  host.setSoftwareFlag = SetSoftwareFlag;
  libWinSetHost(host);

  sysSetStep(SysStep::MatrixInit, matrixInit);
  sysSetStep(SysStep::GraphicsMemoryInit, memoryInit);
  sysSetStep(SysStep::GraphicsInit, graphicsInit);
  sysSetStep(SysStep::RendererSetup, rendererSetup);
  sysSetStep(SysStep::GraphicsSmallLimit, smallLimit);
  sysSetStep(SysStep::FrameSetup, frameSetup);
  sysSetStep(SysStep::EndScene, endScene);
  sysSetStep(SysStep::FrameEnd, frameEnd);
  sysSetStep(SysStep::GraphicsMemoryFlip, memoryFlip);
  sysSetStep(SysStep::GraphicsTerm, graphicsTerm);
}
