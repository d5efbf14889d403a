/*
 * Passes the boot's requests on to the game core, with two additions: the fade from black that
 * follows a successful set-up, and a pair of texture handles lent to the model renderer. The pair
 * is kept in one static array, which is emptied before it is refilled and before the core is torn
 * down.
 */
#include "game/core/GameBootCore.h"

#include "base/Log.h"
#include "database/core/DbShared.h"
#include "game/core/GameCore.h"
#include "graphics/effect/ScreenFade.h"
#include "graphics/texture/TexturePool.h"
#include "model/render/Ism2Draw.h"
#include "model/render/Ism2DrawGpu.h"

namespace {

uint32_t g_override[2] = {0, 0};

// The renderer is set back to zero handles before the old ones are released, so it no longer
// refers to them when they go. With both entries 0 nothing is called.
void releaseOverride() {
  if (g_override[0] == 0 && g_override[1] == 0) return;
  CIsm2Runtime::SetOverrideTextures(0, 0);
  for (uint32_t& h : g_override) {
    if (h != 0) ism2TextureHandleRelease(h);
    h = 0;
  }
}

}  // namespace

void gameBootCoreStartRootTasks() {
  const bool window = gameCoreStartWindowTask();
  const bool multimedia = gameCoreStartMultimediaTask();
  const bool chrono = gameCoreStartChronoWaveLoader();
  const bool script = gameCoreStartScriptLoader();
  if (!window) QV_LOG_WARN("boot: no \"Window\" task; windows are neither updated nor drawn");
  if (!multimedia || !chrono || !script)
    QV_LOG_INFO("boot: root tasks up (Multimedia %s, ChronoWaveLoader %s, ScriptLoader %s)", multimedia ? "yes" : "no",
                chrono ? "yes" : "no", script ? "yes" : "no");
}

bool gameBootCoreSetup() {
  if (!gameCoreSetup()) return false;
  // The start-up veil: from black to the picture over half a second, easing out.
  if (ScreenFade_Exists()) {
    ScreenFade_Set(0.0f, 0.0f, 0.0f, 1.0f);
    ScreenFade_StartAlpha(0.0f, 0.5f, 0, 2);
  }
  return true;
}

void gameBootCoreTerminate() {
  releaseOverride();
  gameCoreTerminate();
}

void gameBootCoreSetBootStep(int32_t step) { gameCoreSetBootStep(step); }
int32_t gameBootCoreGetBootStep() { return gameCoreGetBootStep(); }

void gameBootSetModelOverrideTextures() {
  TextureRecord* albedo = dbGetGlobalTexture(0);
  TextureRecord* normal = dbGetGlobalTexture(1);
  // Both records must be in state 2. If just one is ready nothing changes, and a pair set earlier
  // stays in use.
  if (albedo == nullptr || normal == nullptr || texPoolGetState(albedo) != 2 || texPoolGetState(normal) != 2) return;
  releaseOverride();
  g_override[0] = ism2TextureHandle(grTextureGetGpu(&albedo->texture));
  g_override[1] = ism2TextureHandle(grTextureGetGpu(&normal->texture));
  CIsm2Runtime::SetOverrideTextures(g_override[0], g_override[1]);
}
