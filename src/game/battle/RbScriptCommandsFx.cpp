// Battle script commands 2701..2912: lights, camera state, post effects, the fade overlay, the
// screen-effect slots, skill effects, HUD groups and game speed. Non-finite floats reach no setter.

#include <cmath>
#include <initializer_list>

#include "base/Log.h"
#include "database/tables/DbRecords.h"
#include "game/battle/BattleMain.h"
#include "game/battle/OrbitCamera.h"
#include "game/battle/RbCalc.h"
#include "game/battle/RbCamera.h"
#include "game/battle/RbScreenEffect.h"
#include "game/battle/RbScript.h"
#include "game/battle/RbSkillEffect.h"
#include "game/battle/RbTurn.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgCore.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "graphics/effect/ScreenFade.h"
#include "runtime/speed/SpeedWork.h"
#include "script/host/ScriptHost.h"
#include "script/vm/Stcm2Vm.h"

namespace {

// Command handlers for the script VM. Each handler reads its arguments by index, passes them to an
// engine setter or writes its results back into argument slots, and returns the advance result, so
// rejected input never stops the script. The screen-effect commands share slot indices: a create
// command hands the script an index, and later commands look the effect up by it. A table ties
// opcodes to handlers, and rbScriptRegisterCommands installs it after the actor commands.
int rbsfDone() { return kStcm2ResultAdvance; }
// All or nothing: one NaN or infinity fails the whole group, so a setter with several parameters
// is never called with a mix of good and bad values.
bool rbsfFinite(std::initializer_list<float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}
float rbsfF(Stcm2Vm* vm, int n) { return stcm2ArgFloat(vm, n); }
bool rbsfOn(Stcm2Vm* vm, int n) { return stcm2ArgInt(vm, n) != 0; }
bool rbsfPost(uint32_t bit) { return (gameCoreGetPostFlags() & bit) != 0; }
// Argument n holds a slot index, as written by rbsfTake. Handlers that change an effect treat a
// null result as nothing to do.
PruvTask* rbsfSlot(Stcm2Vm* vm, int n) { return rbScreenEffectGet(stcm2ArgInt(vm, n)); }
// The result points inside the camera work, so it must not outlive that work. Callers look it up
// on each use and accept null when there is no camera work.
RpgCamera* rbsfCamera() {
  RbCameraWork* w = rbCameraGetWork();
  return w != nullptr ? &w->camera : nullptr;
}

int cmdShowActors(Stcm2Vm* vm) {
  rbMainShowActors(rbsfOn(vm, 0));
  return rbsfDone();
}
int cmdWorldColor(Stcm2Vm* vm) {
  const float r = rbsfF(vm, 0), g = rbsfF(vm, 1), b = rbsfF(vm, 2);
  if (rbsfFinite({r, g, b})) rpgCoreSetWorldColor(r, g, b);
  return rbsfDone();
}
int cmdGetFov(Stcm2Vm* vm) {
  stcm2SetArgFloat(vm, 0, gameCoreGetFov());
  return rbsfDone();
}
// Uses the same argument order as cmdSetDof: the switch in 0, the focus in 1.
int cmdGetDof(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 0, rbsfPost(kGamePostDof) ? 1 : 0);
  stcm2SetArgFloat(vm, 1, gameCoreGetDofFocus());
  return rbsfDone();
}
int cmdGetBloom(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 0, rbsfPost(kGamePostBloom) ? 1 : 0);
  stcm2SetArgFloat(vm, 1, gameCoreGetBloomParam0());
  stcm2SetArgFloat(vm, 2, gameCoreGetBloomParam1());
  stcm2SetArgFloat(vm, 3, gameCoreGetBloomParam2());
  stcm2SetArgFloat(vm, 4, gameCoreGetBloomParam3());
  stcm2SetArgFloat(vm, 5, gameCoreGetBloomParam4());
  return rbsfDone();
}
int cmdGetGlare(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 0, rbsfPost(kGamePostGlare) ? 1 : 0);
  stcm2SetArgFloat(vm, 1, gameCoreGetGlare());
  return rbsfDone();
}
// Results 0 and 1 line up with the arguments of cmdSetPostFlags. Result 2 is overwritten with 0
// whatever the flags are.
int cmdGetPostFlags(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 0, rbsfPost(kGamePostFlag100) ? 1 : 0);
  stcm2SetArgInt(vm, 1, rbsfPost(kGamePostFlag200) ? 1 : 0);
  stcm2SetArgInt(vm, 2, 0);
  return rbsfDone();
}
int cmdSetFov(Stcm2Vm* vm) {
  const float d = rbsfF(vm, 0);
  if (rbsfFinite({d})) gameCoreSetFov(d);
  return rbsfDone();
}
// The switch is applied even when the focus is rejected, so a bad number cannot keep a script from
// turning the effect off. The focus goes first, so it is already in place when the effect is
// enabled.
int cmdSetDof(Stcm2Vm* vm) {
  const float f = rbsfF(vm, 1);
  if (rbsfFinite({f})) gameCoreSetDofFocus(f);
  gameCoreSetDofEnable(rbsfOn(vm, 0));
  return rbsfDone();
}
int cmdSetBloom(Stcm2Vm* vm) {
  const float a = rbsfF(vm, 1), b = rbsfF(vm, 2), c = rbsfF(vm, 3), d = rbsfF(vm, 4), e = rbsfF(vm, 5);
  // Script values are relative to a fixed base, added here: 0.2 for the first two parameters, 0.1
  // for the other three. A script that passes 0.3 in arguments 1 and 3 therefore sets 0.5 and 0.4.
  if (rbsfFinite({a, b, c, d, e})) gameCoreSetBloom(a + 0.2f, b + 0.2f, c + 0.1f, d + 0.1f, e + 0.1f);
  gameCoreSetBloomEnable(rbsfOn(vm, 0));
  return rbsfDone();
}
int cmdSetGlare(Stcm2Vm* vm) {
  const float s = rbsfF(vm, 1);
  if (rbsfFinite({s})) gameCoreSetGlare(s);
  gameCoreSetGlareEnable(rbsfOn(vm, 0));
  return rbsfDone();
}
int cmdSetPostFlags(Stcm2Vm* vm) {
  gameCoreSetPostFlag100(rbsfOn(vm, 0));
  gameCoreSetPostFlag200(rbsfOn(vm, 1));
  return rbsfDone();
}
int cmdGetLightDir(Stcm2Vm* vm) {
  // Zeroed first, so the script receives defined numbers even if the getter writes nothing.
  float x = 0.0f, y = 0.0f, z = 0.0f;
  gameCoreGetLightDirection(&x, &y, &z);
  stcm2SetArgFloat(vm, 0, x);
  stcm2SetArgFloat(vm, 1, y);
  stcm2SetArgFloat(vm, 2, z);
  return rbsfDone();
}
// Shared by the ambient and light colour getters, to keep their results in slots 0 to 3, the same
// order in which the matching setters read them.
void rbsfOut4(Stcm2Vm* vm, float a, float b, float c, float d) {
  stcm2SetArgFloat(vm, 0, a);
  stcm2SetArgFloat(vm, 1, b);
  stcm2SetArgFloat(vm, 2, c);
  stcm2SetArgFloat(vm, 3, d);
}
int cmdGetAmbient(Stcm2Vm* vm) {
  float r = 0.0f, g = 0.0f, b = 0.0f, i = 0.0f;
  gameCoreGetAmbientColor(&r, &g, &b, &i);
  rbsfOut4(vm, r, g, b, i);
  return rbsfDone();
}
int cmdGetLightColor(Stcm2Vm* vm) {
  float r = 0.0f, g = 0.0f, b = 0.0f, i = 0.0f;
  gameCoreGetLightColor(&r, &g, &b, &i);
  rbsfOut4(vm, r, g, b, i);
  return rbsfDone();
}
// The test is on the squared length, so 1e-12 means a length of 1e-6. A direction of (0, 0, 1e-7)
// squares to 1e-14 and is ignored.
int cmdSetLightDir(Stcm2Vm* vm) {
  const float x = rbsfF(vm, 0), y = rbsfF(vm, 1), z = rbsfF(vm, 2);
  // A zero direction cannot be normalised: the light keeps the one it has.
  if (rbsfFinite({x, y, z}) && x * x + y * y + z * z > 1e-12f) gameCoreSetLightDirection(x, y, z);
  return rbsfDone();
}
int cmdSetAmbient(Stcm2Vm* vm) {
  const float r = rbsfF(vm, 0), g = rbsfF(vm, 1), b = rbsfF(vm, 2), i = rbsfF(vm, 3);
  if (rbsfFinite({r, g, b, i})) gameCoreSetAmbientColor(r, g, b, i);
  return rbsfDone();
}
int cmdSetLightColor(Stcm2Vm* vm) {
  const float r = rbsfF(vm, 0), g = rbsfF(vm, 1), b = rbsfF(vm, 2), i = rbsfF(vm, 3);
  if (rbsfFinite({r, g, b, i})) gameCoreSetLightColor(r, g, b, i);
  return rbsfDone();
}
// The saved state lives in the same camera that rbScriptSetSceneMode passes to
// rpgCameraSaveGameCamera when a scene starts. The poke is sent even if there was no camera work
// to restore from.
int cmdRestoreCamera(Stcm2Vm*) {
  if (RpgCamera* c = rbsfCamera()) gameCoreRestoreCamera(&c->savedCamera);
  rbScriptPokeCamera();
  return rbsfDone();
}
// Restores the saved camera but keeps the present view: target, angles, distance and projection
// scale. They must be read before the restore, which may overwrite them, and set again after it.
// Unlike cmdRestoreCamera, this does not poke the camera thread.
int cmdRestoreCameraKeepView(Stcm2Vm*) {
  const float tx = gameCoreGetCameraTargetX(), ty = gameCoreGetCameraTargetY(), tz = gameCoreGetCameraTargetZ();
  const float p = gameCoreGetCameraPitch(), y = gameCoreGetCameraYaw(), r = gameCoreGetCameraRoll();
  const float d = gameCoreGetCameraDistance(), scale = gameCoreGetProjectionScale();
  if (RpgCamera* c = rbsfCamera()) gameCoreRestoreCamera(&c->savedCamera);
  gameCoreSetCameraTarget(tx, ty, tz);
  gameCoreSetCameraPitch(p);
  gameCoreSetCameraYaw(y);
  gameCoreSetCameraRoll(r);
  gameCoreSetCameraDistance(d);
  // The field of view is carried over as a projection scale, the form in which it was read above,
  // so no angle conversion is needed here.
  gameCoreSetFovFromScale(scale);
  return rbsfDone();
}
int cmdRestoreLights(Stcm2Vm*) {
  if (RpgCamera* c = rbsfCamera()) gameCoreRestoreLights(&c->savedLights);
  return rbsfDone();
}
int cmdCameraEye(Stcm2Vm* vm) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  gameCoreGetCameraEye(&x, &y, &z);
  stcm2SetArgFloat(vm, 0, x);
  stcm2SetArgFloat(vm, 1, y);
  stcm2SetArgFloat(vm, 2, z);
  return rbsfDone();
}
// Arguments are curve, mode, red, green, blue, alpha and a length in frames. A curve outside 1 to
// 6, or a mode other than 1 or 2, falls back to 0 instead of rejecting the fade.
int cmdFade(Stcm2Vm* vm) {
  int32_t curve = stcm2ArgInt(vm, 0);
  int32_t mode = stcm2ArgInt(vm, 1);
  if (curve < 1 || curve > 6) curve = 0;
  if (mode != 1 && mode != 2) mode = 0;
  const float r = rbsfF(vm, 2), g = rbsfF(vm, 3), b = rbsfF(vm, 4), a = rbsfF(vm, 5);
  const int32_t frames = stcm2ArgInt(vm, 6);
  // Checked before the overlay is touched, so a rejected fade leaves both its colour and any
  // running fade alone.
  if (!rbsfFinite({r, g, b, a})) return rbsfDone();
  // A hidden overlay is first given the target colour at zero alpha, so the fade comes in from
  // transparent without passing through a colour left by an earlier fade. A visible overlay is not
  // reset.
  if (!ScreenFade_IsVisible()) ScreenFade_Set(r, g, b, 0.0f);
  QV_LOG_INFO("battle script: fade to (%.2f, %.2f, %.2f, %.2f) over %d frames", r, g, b, a, frames);
  // Frames become seconds at 60 per second: 90 frames give 1.5.
  ScreenFade_Start(r, g, b, a, static_cast<float>(frames) / 60.0f, curve, mode);
  return rbsfDone();
}
int cmdIsFading(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 0, ScreenFade_IsFading() ? 1 : 0);
  return rbsfDone();
}
// A free slot with a new effect in it; -1 (nothing made) when all four are taken.
int rbsfTake(Stcm2Vm* vm, PruvTask* (*create)(int32_t)) {
  int32_t index = -1;
  RbScreenEffectSlot* slot = rbScreenEffectTakeSlot(&index);
  PruvTask* effect = slot != nullptr ? create(0x7fffffff) : nullptr;
  // The slot is filled only once the effect exists. Clearing the released mark matters when the
  // slot is used again, since cmdEffectFadeOut marks slots by index.
  if (slot != nullptr && effect != nullptr) {
    slot->effect = effect;
    slot->released = 0;
  } else {
    // Reached when no slot was free and also when creation failed. In the second case the index
    // may already name a slot, so it has to be put back to -1 before the script sees it.
    index = -1;
  }
  stcm2SetArgInt(vm, 0, index);
  return rbsfDone();
}
int cmdCrossFade(Stcm2Vm* vm) { return rbsfTake(vm, CrossFade_Create); }
int cmdScaleBlur(Stcm2Vm* vm) { return rbsfTake(vm, ScaleBlur_Create); }
int cmdAntiAlias(Stcm2Vm* vm) { return rbsfTake(vm, AntiAlias_Create); }
// Scale and strength go together: if either is not finite, neither is changed.
int cmdBlurScale(Stcm2Vm* vm) {
  PruvTask* e = rbsfSlot(vm, 0);
  const float s = rbsfF(vm, 1), t = rbsfF(vm, 2);
  if (e == nullptr || !rbsfFinite({s, t})) return rbsfDone();
  ScaleBlur_SetScale(e, s);
  ScaleBlur_SetStrength(e, t);
  return rbsfDone();
}
int cmdBlurSamples(Stcm2Vm* vm) {
  if (PruvTask* e = rbsfSlot(vm, 0)) ScaleBlur_SetSamples(e, stcm2ArgInt(vm, 1));
  return rbsfDone();
}
int cmdBlurCenter(Stcm2Vm* vm) {
  PruvTask* e = rbsfSlot(vm, 0);
  const float x = rbsfF(vm, 1), y = rbsfF(vm, 2);
  if (e != nullptr && rbsfFinite({x, y})) ScaleBlur_SetCenter(e, x, y);
  return rbsfDone();
}
int cmdAliasStrength(Stcm2Vm* vm) {
  PruvTask* e = rbsfSlot(vm, 0);
  const float s = rbsfF(vm, 1);
  if (e != nullptr && rbsfFinite({s})) AntiAlias_SetStrength(e, s);
  return rbsfDone();
}
int cmdEffectActive(Stcm2Vm* vm) {
  if (PruvTask* e = rbsfSlot(vm, 0)) ScrEff_SetActive(e, rbsfOn(vm, 1));
  return rbsfDone();
}
// The length is handed over in frames, with no conversion to seconds as in cmdFade.
int cmdEffectTween(Stcm2Vm* vm) {
  PruvTask* e = rbsfSlot(vm, 0);
  (void)stcm2ArgInt(vm, 1);
  const float target = rbsfF(vm, 2), frames = rbsfF(vm, 3);
  if (e != nullptr && rbsfFinite({target, frames})) ScrEff_SetTween(e, 1, target, frames, 0.0f);
  return rbsfDone();
}
// Starts the fade and marks the slot as released. The index is kept beside the effect pointer
// because the mark is made by index.
int cmdEffectFadeOut(Stcm2Vm* vm) {
  const int32_t index = stcm2ArgInt(vm, 0);
  PruvTask* e = rbScreenEffectGet(index);
  (void)stcm2ArgInt(vm, 1);
  float frames = rbsfF(vm, 2);
  if (e == nullptr) return rbsfDone();
  // A bad length becomes 0 instead of cancelling the command. Returning here would leave the
  // effect on and its slot unmarked.
  if (!rbsfFinite({frames})) frames = 0.0f;
  ScrEff_FadeOut(e, 1, frames);
  rbScreenEffectMarkReleased(index);
  return rbsfDone();
}
// The length arrives as an integer, so its float form is always finite and needs no check.
int cmdEffectDuration(Stcm2Vm* vm) {
  if (PruvTask* e = rbsfSlot(vm, 0)) ScrEff_SetDuration(e, static_cast<float>(stcm2ArgInt(vm, 1)));
  return rbsfDone();
}
// Argument 0 carries the slot index, so the answer goes into argument 1. cmdEffectTimerDone
// follows the same layout.
int cmdEffectTweenDone(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 1, ScrEff_IsTweenDone(rbsfSlot(vm, 0)) ? 1 : 0);
  return rbsfDone();
}
int cmdEffectTimerDone(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 1, ScrEff_IsTimerDone(rbsfSlot(vm, 0)) ? 1 : 0);
  return rbsfDone();
}
int cmdEndSkillEffects(Stcm2Vm*) {
  rbSkillEffectEndAll(true);
  return rbsfDone();
}
// Group 0 covers several HUD elements, groups 1 to 4 stand for the element of the same number, and
// other values do nothing.
void rbsfHudGroup(int32_t group, bool on) {
  if (group == 0) {
    for (int32_t e : {0, 10, 12}) rbMainHudShow(e, on);
    const RbTurnWork* t = rbTurnGetWork();
    // Any link of the chain may be null between skills. The type then counts as 0, and element 11
    // follows the rest of the group.
    const stSkill* skill = t != nullptr && t->effect != nullptr ? t->effect->skill : nullptr;
    const int32_t type = skill != nullptr ? dbSkillGetType(skill) : 0;
    // For skill types 3 and 6, element 11 is neither shown nor hidden: it keeps its state.
    if (type != 3 && type != 6) rbMainHudShow(11, on);
  } else if (group >= 1 && group <= 4) {
    rbMainHudShow(group, on);
  }
}
int cmdHudGroup(Stcm2Vm* vm) {
  const int32_t group = stcm2ArgInt(vm, 0);
  const bool on = rbsfOn(vm, 1);
  // Group -1 means groups 0 to 4 in turn, which reaches elements 0 to 4 and 10 to 12, with the
  // exception for element 11 still in force.
  if (group == -1) {
    for (int32_t g = 0; g <= 4; ++g) rbsfHudGroup(g, on);
  } else {
    rbsfHudGroup(group, on);
  }
  return rbsfDone();
}
int cmdHitTotal(Stcm2Vm* vm) {
  const RbTurnWork* t = rbTurnGetWork();
  // With no skill effect in the turn, argument 0 is not written and keeps what the script had in
  // it.
  if (t == nullptr || t->effect == nullptr) return rbsfDone();
  stcm2SetArgInt(vm, 0, rbSkillEffectGetHitTotal(rbSkillEffectCurrent()));
  return rbsfDone();
}
// Answers 0 when there is no calculation work, so the script gets a value in every case.
int cmdExtraHits(Stcm2Vm* vm) {
  const RbCalcWork* c = rbCalcGetWork();
  stcm2SetArgInt(vm, 0, c != nullptr && (c->flags & kRbCalcAltHits) != 0 ? 1 : 0);
  return rbsfDone();
}
// While the mode is on, the control's step pokes the camera thread each time it runs.
int cmdCameraMode(Stcm2Vm* vm) {
  rbScriptSetCameraMode(rbsfOn(vm, 0));
  return rbsfDone();
}
int cmdCameraChannel(Stcm2Vm* vm) {
  RpgCamera* c = rbsfCamera();
  // The float arguments are not contiguous: 6 is an integer curve between them. All are read and
  // checked before the channel starts, so a bad one leaves the shake state as it was.
  const float s = rbsfF(vm, 3), e = rbsfF(vm, 4), d = rbsfF(vm, 5), p = rbsfF(vm, 7);
  if (c == nullptr || !rbsfFinite({s, e, d, p})) return rbsfDone();
  rpgOriginStartChannelFull(&c->shake, stcm2ArgInt(vm, 0), rbsfOn(vm, 1) ? 1 : 0,
                            static_cast<uint32_t>(rbScriptCurve(stcm2ArgInt(vm, 2))), s, e, d,
                            rbScriptCurve(stcm2ArgInt(vm, 6)), p);
  return rbsfDone();
}
// Takes a point in arguments 0 to 2 and answers in 3 to 5, so the input survives. A point that is
// not finite leaves the three results unwritten.
int cmdProject(Stcm2Vm* vm) {
  const float x = rbsfF(vm, 0), y = rbsfF(vm, 1), z = rbsfF(vm, 2);
  if (!rbsfFinite({x, y, z})) return rbsfDone();
  float sx = 0.0f, sy = 0.0f, depth = 0.0f;
  gameCoreProjectToScreen(x, y, z, &sx, &sy, &depth);
  stcm2SetArgFloat(vm, 3, sx);
  stcm2SetArgFloat(vm, 4, sy);
  stcm2SetArgFloat(vm, 5, depth);
  return rbsfDone();
}
int cmdGameSpeed(Stcm2Vm* vm) {
  const float f = rbsfF(vm, 0);
  if (rbsfFinite({f})) speedWorkSetTarget(f);
  return rbsfDone();
}

struct RbsfEntry {
  uint32_t opcode;
  Stcm2Command handler;
};
// Each row carries its own opcode, so gaps are harmless and position means nothing. A new handler
// takes effect only once it has a row here.
constexpr RbsfEntry kRbsfCommands[] = {
    {2701, cmdShowActors},     {2702, cmdWorldColor},       {2711, cmdGetFov},
    {2712, cmdGetDof},         {2713, cmdGetBloom},         {2714, cmdGetGlare},
    {2715, cmdGetPostFlags},   {2716, cmdSetFov},           {2717, cmdSetDof},
    {2718, cmdSetBloom},       {2719, cmdSetGlare},         {2720, cmdSetPostFlags},
    {2721, cmdGetLightDir},    {2722, cmdGetAmbient},       {2723, cmdGetLightColor},
    {2726, cmdSetLightDir},    {2727, cmdSetAmbient},       {2728, cmdSetLightColor},
    {2731, cmdRestoreCamera},  {2732, cmdRestoreCameraKeepView}, {2733, cmdRestoreLights},
    {2734, cmdCameraEye},      {2735, cmdFade},             {2736, cmdIsFading},
    {2801, cmdCrossFade},      {2811, cmdScaleBlur},        {2812, cmdBlurScale},
    {2813, cmdBlurSamples},    {2814, cmdBlurCenter},       {2821, cmdAntiAlias},
    {2822, cmdAliasStrength},  {2891, cmdEffectActive},     {2892, cmdEffectTween},
    {2893, cmdEffectFadeOut},  {2894, cmdEffectDuration},   {2895, cmdEffectTweenDone},
    {2896, cmdEffectTimerDone}, {2901, cmdEndSkillEffects}, {2902, cmdHudGroup},
    {2903, cmdHitTotal},       {2904, cmdExtraHits},        {2906, cmdCameraMode},
    {2907, cmdCameraChannel},  {2911, cmdProject},          {2912, cmdGameSpeed},
};

}  // namespace

int32_t rbScriptRegisterActorCommands(Stcm2Vm* vm);

// Returns how many commands were registered, actor commands included. A null VM means the script
// host's own; if there is none either, nothing is registered and the result is 0.
int32_t rbScriptRegisterCommands(Stcm2Vm* vm) {
  if (vm == nullptr) vm = stcm2HostGetVm(stcm2HostGet());
  if (vm == nullptr) return 0;
  int32_t n = rbScriptRegisterActorCommands(vm);
  // A return of 0 from the VM means success. A refused opcode is left out of the count, and the
  // loop goes on with the rest.
  for (const RbsfEntry& e : kRbsfCommands) n += stcm2RegisterCommand(vm, e.opcode, e.handler) == 0 ? 1 : 0;
  return n;
}
