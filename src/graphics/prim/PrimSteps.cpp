/*
 * Adapts the batcher, texture pool and program registry calls to the engine's step signature,
 * which takes the configuration and returns success, and registers them in the step table.
 */
#include "graphics/prim/PrimSteps.h"

#include "graphics/cl3/GraphicsCl3.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/prim/Prim.h"
#include "graphics/prim/PrimBatcher.h"
#include "graphics/texture/TextureObject.h"
#include "graphics/texture/TexturePool.h"
#include "platform/gpu/ProgramRegistry.h"
#include "runtime/system/EngineConfig.h"
#include "runtime/system/SystemSteps.h"

namespace {

bool batcherInit(const EngineConfig& c) {
  // Set ahead of primBatcherInit, because that call creates the texture pool.
  grSetCompressThreadAttr(c.compressThread.priority, c.compressThread.affinity);
  if (!primBatcherInit(grGetScreenWidth(), grGetScreenHeight(), &c.batcherThread)) return false;
  // The batcher is made for the device's screen size, while drawing coordinates use the configured
  // display size, with depth from -1 to 1.
  primSetScreenSize(c.displayWidth, c.displayHeight, -1.0f, 1.0f);
  return true;
}

bool textureUpdate(const EngineConfig&) { return gptUpdate(); }

bool flush(const EngineConfig&) {
  primFlush();
  return true;
}

bool nextFrame(const EngineConfig&) {
  primBatcherNextFrame();
  platform::gpu::registryNextFrame();
  return true;
}

bool batcherTerm(const EngineConfig&) {
  primBatcherTerm();
  return true;
}

}  // namespace

void primRegisterSteps() {
  sysSetStep(SysStep::PrimBatcherInit, batcherInit);
  sysSetStep(SysStep::TextureUpdate, textureUpdate);
  sysSetStep(SysStep::PrimFlush, flush);
  sysSetStep(SysStep::PrimNextFrame, nextFrame);
  sysSetStep(SysStep::PrimBatcherTerm, batcherTerm);
  graphicsCl3RegisterHandlers();
}
