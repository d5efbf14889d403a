#include "model/runtime/ModelSteps.h"

#include <vector>

#include "base/Log.h"
#include "graphics/ribbon/WeaponAuraField.h"
#include "graphics/gpu/LibWinTexture.h"
#include "model/object/IsmObject.h"
#include "model/object/IsmObjectHooks.h"
#include "model/object/IsmObjectSystem.h"
#include "model/object/IsmPhases.h"
#include "model/render/Ism2Draw.h"
#include "model/render/Ism2DrawGpu.h"
#include "model/render/Ism2Params.h"
#include "model/runtime/Ism2RtMemory.h"
#include "model/runtime/Ism2Runtime.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/speed/SpeedWork.h"
#include "runtime/system/SystemSteps.h"

namespace {

SysStepFn gHeapSetup = nullptr;
SysStepFn gGraphicsTerm = nullptr;
SysStepFn gUserThreadInit = nullptr;
SysStepFn gTaskRun = nullptr;
SysStepFn gTaskInit = nullptr;

// Stand-ins for the white and black dummy textures the game's boot gives the renderer as its override
// textures; without them a model's untextured samplers read black.
GpuTexture gStandInTextures[2] = {{nullptr}, {nullptr}};
uint32_t gStandInHandles[2] = {0, 0};

void makeStandInTextures() {
  for (int i = 0; i < 2; ++i) {
    std::vector<uint8_t> texels(4 * 4 * 4, i == 0 ? 255 : 0);
    for (size_t a = 3; a < texels.size(); a += 4) texels[a] = 255;
    libWinTextureInit(&gStandInTextures[i], texels.data(), kLibWinKindRgba, 4, 4, 1);
    // Clamped to their edge texels: read at a corner, or as a model's neutral toon ramp, they give
    // their own colour rather than a blend with the transparent border.
    libWinTextureSetUAddrMode(&gStandInTextures[i], 2);
    libWinTextureSetVAddrMode(&gStandInTextures[i], 2);
    gStandInHandles[i] = gStandInTextures[i].texture != nullptr ? ism2TextureHandle(&gStandInTextures[i]) : 0;
  }
  CIsm2Runtime::SetOverrideTextures(gStandInHandles[0], gStandInHandles[1]);
}

void releaseStandInTextures() {
  CIsm2Runtime::SetOverrideTextures(0, 0);
  for (int i = 0; i < 2; ++i) {
    if (gStandInHandles[i] != 0) ism2TextureHandleRelease(gStandInHandles[i]);
    if (gStandInTextures[i].texture != nullptr) libWinReleaseTextureEntry(&gStandInTextures[i]);
    gStandInHandles[i] = 0;
    gStandInTextures[i] = GpuTexture{nullptr};
  }
}

// The renderer's pose-update jobs run on the user-level threads, so it starts right after them; by
// then the GL context and the heaps are up. Without its shader programs the game still runs, with
// no model drawn.
bool userThreadsThenModelRenderer(const EngineConfig& config) {
  if (gUserThreadInit != nullptr && !gUserThreadInit(config)) return false;
  if (ism2ObjSystemInit()) QV_LOG_INFO("model: renderer ready; its shader sets are built at the first model draw");
  else QV_LOG_WARN("model: the renderer did not start; models are not drawn");
  return true;
}

// Pose updates queued since the last frame start (outside the animation phase, which starts its own)
// run before the frame's tasks.
bool poseUpdatesThenTasks(const EngineConfig& config) {
  CIsm2Runtime::BeginFrame();
  return gTaskRun == nullptr || gTaskRun(config);
}

// The instance memory needs the heaps, which the runtime's own step builds.
bool heapSetupThenModelMemory(const EngineConfig& config) {
  if (gHeapSetup != nullptr && !gHeapSetup(config)) return false;
  if (!mlMemory::IsSetUp()) {
    QV_LOG_WARN("model: no resource heap; model instances use the C++ heap");
    return true;
  }
  ism2RtSetMemoryHooks(customIsm2Alloc, customIsm2Align, customIsm2Free);
  QV_LOG_INFO("model: instance memory comes from memResource");
  return true;
}

// Instances hold GPU blocks and buffer objects; by the time the graphics layer goes, their owners
// must have released them. One still live here is a leak worth naming.
bool modelCheckThenGraphicsTerm(const EngineConfig& config) {
  ism2ObjSystemTerm();
  releaseStandInTextures();
  const uint32_t live = ism2RtLiveCount();
  CIsm2Runtime::Finalize();
  if (live != 0) QV_LOG_WARN("model: %u model instances still live at shutdown", live);
  else QV_LOG_INFO("model: no model instance left at shutdown");
  return gGraphicsTerm == nullptr || gGraphicsTerm(config);
}

// Model objects hang their tasks under the game core's phases; until a game core registers them,
// stand-in phases take their place.
bool taskInitThenModelPhases(const EngineConfig& config) {
  if (gTaskInit != nullptr && !gTaskInit(config)) return false;
  const bool core = ism2GetGameCoreHooks().addIsmAnmStartTask != nullptr;
  if (!core && !ismPhasesCreate()) {
    QV_LOG_WARN("model: no model phases; model objects are not drawn");
    return true;
  }
  if (ism2Globals().overrideAlbedo == 0) makeStandInTextures();
  return true;
}

}  // namespace

void modelRegisterWeaponAura() {
  WeaponAuraWorld w = rpgWeaponAuraGetWorld();
  w.trailActive = [](IsmObject* model, int32_t slot) { return ism2ObjIsTrailActive(model, slot); };
  // The names stay valid until the next call: the sampling reads both before it asks again.
  w.trailNodeA = [](IsmObject* model, int32_t slot) -> const char* {
    static char name[64];
    return ism2ObjGetTrailNodeA(model, slot, name, sizeof name);
  };
  w.trailNodeB = [](IsmObject* model, int32_t slot) -> const char* {
    static char name[64];
    return ism2ObjGetTrailNodeB(model, slot, name, sizeof name);
  };
  w.nodeWorldPos = [](IsmObject* model, const char* node, Vector3* position, Vector3* axis) {
    return ism2ObjGetNodeWorldPos(model, node, &position->x, &position->y, &position->z, &axis->x, &axis->y,
                                  &axis->z) != nullptr;
  };
  w.updateTrail = [](IsmObject* model, int32_t slot, const Vector3& a, const Vector3& b) {
    return ism2ObjUpdateTrail(model, slot, a.x, a.y, a.z, b.x, b.y, b.z);
  };
  w.releaseTrails = [](IsmObject* model) { ism2ObjReleaseTrails(model); };
  rpgWeaponAuraSetWorld(w);
}

void modelRegisterSteps() {
  modelRegisterWeaponAura();
  // Models animate at the game speed, as the works and the weapon ribbons do.
  speedWorkSetConsumer(SpeedConsumer::AnimSpeedScale, ism2SetAnimSpeedScale);
  if (sysGetStep(SysStep::TaskInit) != taskInitThenModelPhases) {
    gTaskInit = sysGetStep(SysStep::TaskInit);
    sysSetStep(SysStep::TaskInit, taskInitThenModelPhases);
  }
  if (sysGetStep(SysStep::HeapSetup) != heapSetupThenModelMemory) {
    gHeapSetup = sysGetStep(SysStep::HeapSetup);
    sysSetStep(SysStep::HeapSetup, heapSetupThenModelMemory);
  }
  if (sysGetStep(SysStep::GraphicsTerm) != modelCheckThenGraphicsTerm) {
    gGraphicsTerm = sysGetStep(SysStep::GraphicsTerm);
    sysSetStep(SysStep::GraphicsTerm, modelCheckThenGraphicsTerm);
  }
  if (sysGetStep(SysStep::UserThreadInit) != userThreadsThenModelRenderer) {
    gUserThreadInit = sysGetStep(SysStep::UserThreadInit);
    sysSetStep(SysStep::UserThreadInit, userThreadsThenModelRenderer);
  }
  if (sysGetStep(SysStep::TaskRun) != poseUpdatesThenTasks) {
    gTaskRun = sysGetStep(SysStep::TaskRun);
    sysSetStep(SysStep::TaskRun, poseUpdatesThenTasks);
  }
}
