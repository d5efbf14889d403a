#include "graphics/effect/EffectSteps.h"

#include "base/Log.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/effect/EffectPhases.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScreenFade.h"
#include "graphics/effect/TimeLeap.h"
#include "graphics/ribbon/WeaponAura.h"
#include "runtime/speed/SpeedWork.h"
#include "runtime/system/SystemSteps.h"

namespace {

// The start-up veil: from black to the picture over half a second, easing out.
constexpr float kFadeInSeconds = 0.5f;
constexpr int32_t kFadeInCurve = 2;

SysStepFn gTaskInit = nullptr;
SysStepFn gTaskTerm = nullptr;

bool taskInitThenEffects(const EngineConfig& config) {
  if (gTaskInit != nullptr && !gTaskInit(config)) return false;
  // A game core that registered its phases makes the fade and its veil when it sets them up.
  const bool core = effGetGameCoreHooks().addDrawScreenTask != nullptr;
  if (!core && !effectPhasesCreate()) {
    QV_LOG_WARN("effects: no draw phases; screen effects and fades are not drawn");
  }
  const bool screenEffects = ScrEff_Init();
  effTimeLeapInit();
  const bool speed = speedWorkCreate(1.0f);
  if (!core) {
    ScreenFade_Create();
    ScreenFade_Set(0.0f, 0.0f, 0.0f, 1.0f);
    ScreenFade_StartAlpha(0.0f, kFadeInSeconds, 0, kFadeInCurve);
  }
  QV_LOG_INFO("effects: screen effects %s, screen fade %s, game speed %s", screenEffects ? "ready" : "unavailable",
              core ? "made with the game core" : ScreenFade_Exists() ? "fading in" : "unavailable", speed ? "ready" : "unavailable");
  return true;
}

bool effectsThenTaskTerm(const EngineConfig& config) {
  QV_LOG_INFO("effects: the screen fade was drawn on %lld frames", static_cast<long long>(ScreenFade_GetDrawCount()));
  speedWorkDestroy();
  effTimeLeapTerm();
  ScrEff_Term();
  return gTaskTerm == nullptr || gTaskTerm(config);
}

}  // namespace

void effectRegisterSteps() {
  speedWorkSetConsumer(SpeedConsumer::TrailSpeed, weaponAuraSetSpeed);
  // Wrap the task framework's steps (once, should the program register twice).
  if (sysGetStep(SysStep::TaskInit) != taskInitThenEffects) {
    gTaskInit = sysGetStep(SysStep::TaskInit);
    sysSetStep(SysStep::TaskInit, taskInitThenEffects);
  }
  if (sysGetStep(SysStep::TaskTerm) != effectsThenTaskTerm) {
    gTaskTerm = sysGetStep(SysStep::TaskTerm);
    sysSetStep(SysStep::TaskTerm, effectsThenTaskTerm);
  }
}
