// Battle script commands 2501..2667: actors, camera queries, motions, voices and model nodes. Script
// data is untrusted: arguments go through the VM's bounded accessors, a missing input reads its
// default, a missing output is not written, and arrays and strings are checked against their extent.

#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCamera.h"
#include "game/battle/RbField.h"
#include "game/battle/RbParts.h"
#include "game/battle/RbScript.h"
#include "game/battle/RbSkillEffect.h"
#include "game/battle/RbTurn.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/effect/ScreenFade.h"
#include "graphics/math/VectorMath.h"
#include "model/object/IsmObject.h"
#include "runtime/util/Random.h"
#include "script/host/ScriptHost.h"
#include "script/work/JsTransform.h"
#include "script/work/JsWork.h"
#include "script/vm/Stcm2Vm.h"

namespace {

// A handle is the table index + 1, so handles run from 1 to 32 and 0 stays free for no model.
constexpr int32_t kRbsaHandleMax = 32;

// One model handed out to scripts. The unit and the choice are kept beside the pointer so that a
// later lookup can ask the unit again and compare; the pointer alone could not show that the model
// was replaced.
struct RbsaHandle {
  RpgUnit* unit;
  int32_t which;  // 1 body, 2 attachment 2, 3 attachment 1
  IsmObject* model;
};
RbsaHandle g_rbsaHandles[kRbsaHandleMax];

// Reads the model afresh from the unit, which is what the stale checks compare against. A null
// unit or a choice outside 1..3 gives null.
IsmObject* rbsaUnitModel(const RpgUnit* u, int32_t which) {
  if (u == nullptr) return nullptr;
  switch (which) {
    case 1: return rpgUnitGetModel(u, 2);
    case 2: return rbUnitGetAttachModel2(u);
    case 3: return rbUnitGetAttachModel1(u);
    default: return nullptr;
  }
}

// Finds or makes the handle for a unit's model. The same unit, choice and model get the same id
// back, so a script may ask each frame without filling the table. The remembered free entry is
// used only after the whole table was searched, since a match may lie behind it: with entry 0
// stale and the match at index 4, the result is 5.
int32_t rbsaHandleFor(RpgUnit* u, int32_t which) {
  IsmObject* m = rbsaUnitModel(u, which);
  if (m == nullptr) return 0;
  int32_t free = -1;
  for (int32_t i = 0; i < kRbsaHandleMax; ++i) {
    RbsaHandle& h = g_rbsaHandles[i];
    if (h.model == m && h.unit == u && h.which == which) return i + 1;
    // An entry whose unit shows another model now is stale and may be reused.
    if (free < 0 && (h.model == nullptr || rbsaUnitModel(h.unit, h.which) != h.model)) free = i;
  }
  if (free < 0) {
    QV_LOG_WARN("battle script: model handle table full");
    return 0;
  }
  g_rbsaHandles[free] = {u, which, m};
  return free + 1;
}

// An argument the script did not pass has a negative type. It gives null here, rather than the
// actor that the accessor's default number might happen to match.
RbCharaWork* rbsaActor(Stcm2Vm* vm, int n) {
  if (stcm2GetArgType(vm, n) < 0) return nullptr;
  return rbCharaFindByThread(stcm2ArgThread(vm, n));
}
// The same lookup for commands that carry the actor as a plain integer id instead of a thread
// argument.
RbCharaWork* rbsaActorId(Stcm2Vm* vm, int n) {
  if (stcm2GetArgType(vm, n) < 0) return nullptr;
  return rbCharaFindByThread(stcm2ArgInt(vm, n));
}
RpgUnit* rbsaUnit(RbCharaWork* a) { return a != nullptr ? a->actor.unit : nullptr; }
IsmObject* rbsaModel(RbCharaWork* a) { return a != nullptr ? rpgActorGetModel(&a->actor) : nullptr; }

// The fallback is the neutral value of what is being read: scale and colour commands pass 1,
// because a missing component read as 0 would flatten or darken the unit.
float rbsaF(Stcm2Vm* vm, int n, float fallback = 0.0f) {
  return stcm2GetArgType(vm, n) < 0 ? fallback : stcm2ArgFloat(vm, n);
}
void rbsaOut3(Stcm2Vm* vm, int n, float a, float b, float c) {
  stcm2SetArgFloat(vm, n, a);
  stcm2SetArgFloat(vm, n + 1, b);
  stcm2SetArgFloat(vm, n + 2, c);
}
// Script floats can be NaN or infinite. The set commands test them before storing, because one
// such value would spread into the results computed from it.
bool rbsaFinite3(float a, float b, float c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

// A string argument as a terminated copy; false when it has no terminator inside its extent.
bool rbsaString(Stcm2Vm* vm, int n, char* out, size_t size) {
  const auto* p = static_cast<const char*>(stcm2GetArgInt(vm, n));
  const uint32_t extent = stcm2GetArgExtent(vm, n);
  if (p == nullptr || size == 0) return false;
  // Both limits hold at once: the read stops at the argument's extent and the write at the
  // buffer's size. With the 64-byte buffers used here a name may have 63 characters; a longer one
  // returns false and leaves out without a terminator, so it must not be read then.
  for (uint32_t i = 0; i < extent && i < size; ++i) {
    out[i] = p[i];
    if (p[i] == '\0') return true;
  }
  return false;
}
// A 16-float matrix argument; false unless all 16 lie inside its extent.
bool rbsaMatrixArg(Stcm2Vm* vm, int n) { return stcm2GetArgExtent(vm, n) >= 64; }

// Each handler below returns this, on its early exits too, so an absent actor or a bad argument
// does not change the result the VM sees.
int rbsaDone() { return kStcm2ResultAdvance; }

// ---- 2501..2518: actor pose and camera, only in scene mode ----
int cmdActorPos(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  // Outside scene mode or without the actor the outputs are not written, and the script's
  // variables keep what they held.
  if (!rbScriptIsSceneMode() || a == nullptr) return rbsaDone();
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(&a->actor, &x, &y, &z);
  rbsaOut3(vm, 1, x, y, z);
  return rbsaDone();
}
int cmdActorRot(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (!rbScriptIsSceneMode() || a == nullptr) return rbsaDone();
  float x = 0.0f, y = 0.0f, z = 0.0f;
  // An actor may have no unit; the script then gets the neutral values set above, zeros here and
  // ones for scale and colour.
  if (RpgUnit* u = rbsaUnit(a)) rpgUnitGetRotation(u, &x, &y, &z);
  rbsaOut3(vm, 1, x, y, z);
  return rbsaDone();
}
int cmdActorScale(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (!rbScriptIsSceneMode() || a == nullptr) return rbsaDone();
  float x = 1.0f, y = 1.0f, z = 1.0f;
  if (RpgUnit* u = rbsaUnit(a)) rpgUnitGetScale(u, &x, &y, &z);
  rbsaOut3(vm, 1, x, y, z);
  return rbsaDone();
}
int cmdActorColor(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (!rbScriptIsSceneMode() || a == nullptr) return rbsaDone();
  float r = 1.0f, g = 1.0f, b = 1.0f, al = 1.0f;
  if (RpgUnit* u = rbsaUnit(a)) rpgUnitGetColor(u, &r, &g, &b, &al);
  rbsaOut3(vm, 1, r, g, b);
  stcm2SetArgFloat(vm, 4, al);
  return rbsaDone();
}
// Placement commands leave a knocked-out actor that vanishes alone.
RbCharaWork* rbsaPlaceable(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (!rbScriptIsSceneMode() || a == nullptr) return nullptr;
  if (rbCharaIsKnockedOut(a) && rbCharaVanishes(a)) return nullptr;
  return a;
}
bool rbsaHasPlacementMatrix(const RbCharaWork* a) {
  return (a->flags & (kRbCharaPreMatrix | kRbCharaPostMatrix)) != 0;
}
// Row-major, row vectors: out = a x b.
void rbsaMul(const float* a, const float* b, float* out) {
  // The product is built in r and copied at the end, so out may be the same array as a or b.
  // cmdActorSetPos multiplies in place and depends on it.
  float r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float v = 0.0f;
      for (int k = 0; k < 4; ++k) v += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = v;
    }
  }
  std::memcpy(out, r, sizeof r);
}
// Places the actor in one of two ways. Without a placement matrix the three arguments are the
// position, and a node override from earlier is taken off. With one the arguments are ignored: the
// position goes to zero and the whole transform, built from the thread's script work, is set as
// the node override.
int cmdActorSetPos(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaPlaceable(vm);
  RpgUnit* u = rbsaUnit(a);
  if (u == nullptr) return rbsaDone();
  if (!rbsaHasPlacementMatrix(a)) {
    const float x = rbsaF(vm, 1), y = rbsaF(vm, 2), z = rbsaF(vm, 3);
    if (!rbsaFinite3(x, y, z)) return rbsaDone();
    rpgUnitSetNodeOverride(u, nullptr);
    rpgActorSetPos(&a->actor, x, y, z);
    return rbsaDone();
  }
  // The script work of the actor's thread carries the placement; the matrices wrap it.
  rpgActorSetPos(&a->actor, 0.0f, 0.0f, 0.0f);
  JsWork* work = a->scriptThread >= 0 ? JS_GetWork(a->scriptThread) : nullptr;
  if (work == nullptr) return rbsaDone();
  Matrix44 w;
  JS_WorkEvalJoints(1, work, 7, &w);
  float* f = &w.m[0][0];
  // With row vectors the left factor acts first, so the result is pre x work x post: the pre
  // matrix applies before the script work's placement, the post matrix to the actor already
  // placed. Swapping the operands would turn or shift the actor about the wrong origin.
  if ((a->flags & kRbCharaPreMatrix) != 0) rbsaMul(a->preMatrix, f, f);
  if ((a->flags & kRbCharaPostMatrix) != 0) rbsaMul(f, a->postMatrix, f);
  rpgUnitSetNodeOverride(u, &w);
  return rbsaDone();
}
// With a placement matrix the rotation arguments are ignored and zero is stored, because the
// placement then comes from the node override that cmdActorSetPos builds.
int cmdActorSetRot(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaPlaceable(vm);
  RpgUnit* u = rbsaUnit(a);
  if (u == nullptr) return rbsaDone();
  float r[3] = {0.0f, 0.0f, 0.0f};
  if (!rbsaHasPlacementMatrix(a)) {
    r[0] = rbsaF(vm, 1);
    r[1] = rbsaF(vm, 2);
    r[2] = rbsaF(vm, 3);
    if (!rbsaFinite3(r[0], r[1], r[2])) return rbsaDone();
  }
  // The actor keeps a rotation of its own beside the unit's; both are written so that they agree.
  std::memcpy(a->actor.rotation, r, sizeof r);
  rpgUnitSetRotation(u, r[0], r[1], r[2], -1.0f);
  return rbsaDone();
}
int cmdActorSetScale(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaPlaceable(vm);
  RpgUnit* u = rbsaUnit(a);
  if (u == nullptr) return rbsaDone();
  float s[3] = {1.0f, 1.0f, 1.0f};
  // As with the rotation, a placement matrix makes the command ignore its arguments; the neutral
  // value is 1 here, so the unit goes back to its plain size.
  if (!rbsaHasPlacementMatrix(a)) {
    s[0] = rbsaF(vm, 1, 1.0f);
    s[1] = rbsaF(vm, 2, 1.0f);
    s[2] = rbsaF(vm, 3, 1.0f);
    if (!rbsaFinite3(s[0], s[1], s[2])) return rbsaDone();
  }
  rpgUnitSetScale(u, s[0], s[1], s[2]);
  return rbsaDone();
}
int cmdActorSetColor(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  // Colour is no placement, so rbsaPlaceable is not asked: a knocked-out actor that vanishes alone
  // can still be recoloured.
  RpgUnit* u = rbScriptIsSceneMode() ? rbsaUnit(a) : nullptr;
  if (u == nullptr) return rbsaDone();
  const float r = rbsaF(vm, 1, 1.0f), g = rbsaF(vm, 2, 1.0f), b = rbsaF(vm, 3, 1.0f), al = rbsaF(vm, 4, 1.0f);
  if (rbsaFinite3(r, g, b) && std::isfinite(al)) rpgUnitSetColor(u, r, g, b, al);
  return rbsaDone();
}
int cmdCameraTarget(Stcm2Vm* vm) {
  if (rbScriptIsSceneMode())
    rbsaOut3(vm, 0, gameCoreGetCameraTargetX(), gameCoreGetCameraTargetY(), gameCoreGetCameraTargetZ());
  return rbsaDone();
}
int cmdCameraAngles(Stcm2Vm* vm) {
  if (rbScriptIsSceneMode()) rbsaOut3(vm, 0, gameCoreGetCameraPitch(), gameCoreGetCameraYaw(), gameCoreGetCameraRoll());
  return rbsaDone();
}
int cmdCameraDistance(Stcm2Vm* vm) {
  if (rbScriptIsSceneMode()) stcm2SetArgFloat(vm, 0, gameCoreGetCameraDistance());
  return rbsaDone();
}
// A done skill effect of a skill-list action in a battle that ends after its first action: the screen
// turns white at once and the HUD goes, before the script's cut to the new target.
void rbsaCutInCheck() {
  const RbTurnWork* t = rbTurnGetWork();
  if (t == nullptr || t->effect == nullptr) return;
  // The end test of the effect's script ("EndFlag" or its threads); the slot's end without an effect.
  const int32_t fx = rbSkillEffectCurrent();
  // Two cases in one test: with a current effect its own done check decides, and with none (0) the
  // turn's effect slot must have ended. Otherwise the action is still running and the screen stays
  // as it is.
  if (fx != 0 ? !rbSkillEffectIsDone(fx) : t->effect->state != kRbSlotEnded) return;
  if (t->commandKind != kRbCmdSkill || !rpgCoreGetBattleFlag15()) return;
  ScreenFade_Start(1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0, 0);
  for (int32_t e = 0; e <= 12; ++e) rbMainHudShow(e, false);
}
int cmdCameraSetTarget(Stcm2Vm* vm) {
  // Runs before the scene mode test and before the arguments are read, so the screen is covered
  // even when the new target is then ignored.
  rbsaCutInCheck();
  const float x = rbsaF(vm, 0), y = rbsaF(vm, 1), z = rbsaF(vm, 2);
  if (rbScriptIsSceneMode() && rbsaFinite3(x, y, z)) {
    // The target goes to the game core and to the battle camera as well; the angles and the
    // distance go to the game core alone.
    gameCoreSetCameraTarget(x, y, z);
    rbCameraSetTarget(x, y, z);
  }
  return rbsaDone();
}
int cmdCameraSetAngles(Stcm2Vm* vm) {
  const float p = rbsaF(vm, 0), y = rbsaF(vm, 1), r = rbsaF(vm, 2);
  // The three angles are tested before the first is set, so a bad one cannot leave the camera half
  // turned.
  if (!rbScriptIsSceneMode() || !rbsaFinite3(p, y, r)) return rbsaDone();
  gameCoreSetCameraPitch(p);
  gameCoreSetCameraYaw(y);
  gameCoreSetCameraRoll(r);
  return rbsaDone();
}
int cmdCameraSetDistance(Stcm2Vm* vm) {
  const float d = rbsaF(vm, 0);
  if (rbScriptIsSceneMode() && std::isfinite(d)) gameCoreSetCameraDistance(d);
  return rbsaDone();
}

// ---- 2551..2567: priorities, spawned actors, jingles ----
int cmdThreadPriority(Stcm2Vm* vm) {
  const int32_t kind = stcm2ArgInt(vm, 0);
  stcm2SetArgInt(vm, 1, kind == 1 ? 1000 : kind == 2 ? 1100 : 100);
  return rbsaDone();
}
int cmdSpawnedDown(Stcm2Vm* vm) {
  int32_t down = 0;
  // The loop ends at the first null. One spawned actor that is not standing is enough for 1; with
  // no spawned actor the answer is 0.
  for (int32_t i = 0; RbCharaWork* a = rbCharaGetSpawned(i); ++i) {
    if (!rbCharaIsStanding(a)) down = 1;
  }
  stcm2SetArgInt(vm, 0, down);
  return rbsaDone();
}
int cmdAttackPoint(Stcm2Vm* vm) {
  // Zero goes out first, so the early exits below report no point. The coordinates in outputs 1 to
  // 3 are written only when one was found.
  stcm2SetArgInt(vm, 0, 0);
  const RbTurnWork* t = rbTurnGetWork();
  // Not in the frame a skip takes over the scene (its step 2).
  if (t == nullptr || t->skipStep >= 2) return rbsaDone();
  const int32_t n = t->targets.count < kRbTargetMax ? t->targets.count : kRbTargetMax;
  for (int32_t i = 0; i < n; ++i) {
    // A single target that fails this test ends the command with no point. An empty target list
    // passes the loop, and the acting character is asked straight away.
    if (!rbCharaIsTransformed(rbCharaFindByUnit(t->targets.units[i]))) return rbsaDone();
  }
  float x = 0.0f, y = 0.0f, z = 0.0f;
  const bool found = rbCharaGetAttackPoint(rbTurnGetActor(), &x, &y, &z, nullptr);
  stcm2SetArgInt(vm, 0, found ? 1 : 0);
  if (found) rbsaOut3(vm, 1, x, y, z);
  return rbsaDone();
}
int cmdJingleMode(Stcm2Vm* vm) {
  const int32_t mode = stcm2ArgInt(vm, 0);
  int32_t choice = stcm2ArgInt(vm, 1);
  // Any negative mode stops a playing jingle. A mode without a branch, such as 0 or 4, does
  // nothing.
  if (mode < 0) {
    if (gameCoreIsJinglePlaying()) gameCoreStopJingle();
  } else if (mode == 1) {
    gameCorePlayJingle(1);
  } else if (mode == 2) {
    // -1 asks for a random pick of two: a drawn 0 plays jingle 2 and a drawn 1 plays jingle 3. A
    // choice outside -1..1 plays 0.
    if (choice == -1) choice = randGetRange(0, 1);
    gameCorePlayJingle(choice == 0 ? 2 : choice == 1 ? 3 : 0);
  } else if (mode == 3) {
    gameCorePlayJingle(4);
  }
  return rbsaDone();
}
int cmdJingle(Stcm2Vm* vm) {
  gameCorePlayJingle(stcm2ArgInt(vm, 0));
  return rbsaDone();
}

// ---- 2601..2626: drawing, motions, models ----
int cmdDrawActor(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (a == nullptr) return rbsaDone();
  if (stcm2ArgInt(vm, 1) != 0) rbDrawAdd(a);
  else rbDrawForget(a);
  return rbsaDone();
}
int cmdShadow(Stcm2Vm* vm) {
  if (RbCharaWork* a = rbsaActor(vm, 0)) rbCharaHideShadow(a, stcm2ArgInt(vm, 1) != 0);
  return rbsaDone();
}
int cmdIdleMotion(Stcm2Vm* vm) {
  if (RbCharaWork* a = rbsaActor(vm, 0)) stcm2SetArgInt(vm, 1, rbCharaChooseIdleMotion(a));
  return rbsaDone();
}
int cmdStandVariant(Stcm2Vm* vm) {
  const int32_t id = stcm2ArgInt(vm, 0);
  const int32_t kind = stcm2ArgInt(vm, 1);
  // A negative kind draws one of nine motions, 29 to 37. A given kind is capped at 9, so 4 gives
  // 33 and 12 gives 38; the draw therefore never yields 38.
  int32_t motion = kind < 0 ? 29 + randGetRange(0, 8) : 29 + (kind < 9 ? kind : 9);
  // With -1, or an id that matches no actor, there is nobody to test for readiness and the number
  // is returned as it is.
  RbCharaWork* a = id != -1 ? rbCharaFindByThread(id) : nullptr;
  if (a != nullptr && !rpgActorIsMotionReady(&a->actor, motion)) {
    // Pick among the ready ones only; with none ready the requested motion stays.
    int32_t ready[9];
    int32_t n = 0;
    for (int32_t k = 0; k < 9; ++k) {
      if (rpgActorIsMotionReady(&a->actor, 29 + k)) ready[n++] = k;
    }
    if (n > 0) motion = 29 + ready[n > 1 ? randGetRange(0, 1) : 0];
  }
  stcm2SetArgInt(vm, 2, motion);
  return rbsaDone();
}
int cmdMotionByKind(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 2, rbScriptMotionByKind(stcm2ArgInt(vm, 0), stcm2ArgInt(vm, 1)));
  return rbsaDone();
}
// Writes the handle of the unit's body, choice 1; cmdModelHandleWhich takes the choice from the
// script. Without actor, unit or model the script gets 0.
int cmdModelHandle(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 1, rbsaHandleFor(rbsaUnit(rbsaActorId(vm, 0)), 1));
  return rbsaDone();
}
int cmdModelHandleWhich(Stcm2Vm* vm) {
  stcm2SetArgInt(vm, 2, rbsaHandleFor(rbsaUnit(rbsaActorId(vm, 0)), stcm2ArgInt(vm, 1)));
  return rbsaDone();
}
// A stale handle, a name without terminator and a missing node each give 0, 0, 0, so the script
// cannot tell a failed lookup from a node at the origin.
int cmdNodePos(Stcm2Vm* vm) {
  IsmObject* m = rbScriptModelFromHandle(stcm2ArgInt(vm, 0));
  char name[64];
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (m != nullptr && rbsaString(vm, 1, name, sizeof name) && ism2ObjGetNodeWorldPos(m, name, &x, &y, &z, nullptr, nullptr, nullptr) == nullptr)
    x = y = z = 0.0f;
  rbsaOut3(vm, 2, x, y, z);
  return rbsaDone();
}
int cmdNodePosBy(Stcm2Vm* vm) {
  IsmObject* m = rbScriptModelFromHandle(stcm2ArgInt(vm, 0));
  char name[64];
  float p[3] = {0.0f, 0.0f, 0.0f};
  float out[3] = {0.0f, 0.0f, 0.0f};
  // The matrix extent is checked before the loop reads its sixteen floats. When any of the
  // conditions fails, out keeps its zeros and those are written.
  if (m != nullptr && rbsaMatrixArg(vm, 2) && rbsaString(vm, 1, name, sizeof name) &&
      ism2ObjGetNodeWorldPos(m, name, &p[0], &p[1], &p[2], nullptr, nullptr, nullptr) != nullptr) {
    for (uint32_t c = 0; c < 3; ++c) {
      // Row vector times matrix: the first three rows weight x, y and z, and elements 12 to 14 are
      // the translation. For p = (1, 2, 3) and an identity matrix with 10 in element 12, the first
      // output is 1 x 1 + 2 x 0 + 3 x 0 + 10 = 11.
      out[c] = p[0] * stcm2ArgFloatAt(vm, 2, c) + p[1] * stcm2ArgFloatAt(vm, 2, 4 + c) +
               p[2] * stcm2ArgFloatAt(vm, 2, 8 + c) + stcm2ArgFloatAt(vm, 2, 12 + c);
    }
  }
  rbsaOut3(vm, 3, out[0], out[1], out[2]);
  return rbsaDone();
}
// Common part of both change commands. A different motion is stored and flagged, with the old one
// kept as previous; the motion already set either goes on untouched (keep) or starts again from
// frame 0.
void rbsaChangeMotion(RbCharaWork* a, int32_t motion, bool keep, bool immediate, bool remap) {
  RpgActor& ac = a->actor;
  // The swap comes before the comparison, so a request for 22 on an actor already in 28 counts as
  // the same motion, and keep lets it run on.
  if (remap && (motion == 22 || motion == 23) && rbCharaIsRecordBit4(a)) motion = 28;
  if (motion == ac.motion) {
    // This return also leaves the queued motion in place. Past it the queue is cleared, so a
    // follow-up meant for the old motion cannot come after the new one.
    if (keep) return;
    if (IsmObject* m = rpgActorGetModel(&ac)) ism2ObjRewindMotion(m, 0.0f);
  }
  ac.queuedMotion = -1;
  // On a restart the number is unchanged, so this block is skipped: otherwise previousMotion would
  // be overwritten with the current motion and the real predecessor lost.
  if (motion != ac.motion) {
    ac.flags |= kRpgActorMotionChanged;
    ac.previousMotion = ac.motion;
    ac.motion = motion;
  }
  rpgActorUpdateMotion(&ac, false, immediate);
}
int cmdChangeMotionRemap(Stcm2Vm* vm) {
  if (RbCharaWork* a = rbsaActor(vm, 0))
    rbsaChangeMotion(a, stcm2ArgInt(vm, 1), stcm2ArgInt(vm, 2) != 0, stcm2ArgInt(vm, 3) != 0, true);
  return rbsaDone();
}
int cmdChangeMotion(Stcm2Vm* vm) {
  if (RbCharaWork* a = rbsaActor(vm, 0))
    rbsaChangeMotion(a, stcm2ArgInt(vm, 1), stcm2ArgInt(vm, 2) != 0, stcm2ArgInt(vm, 3) != 0, false);
  return rbsaDone();
}
int cmdQueueMotion(Stcm2Vm* vm) {
  if (RbCharaWork* a = rbsaActor(vm, 0)) a->actor.queuedMotion = stcm2ArgInt(vm, 1);
  return rbsaDone();
}
int cmdMotionSpeed(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  const float s = rbsaF(vm, 1, 1.0f);
  if (a != nullptr && std::isfinite(s)) a->actor.motionSpeed = s;
  return rbsaDone();
}
int cmdRestartMotion(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (a == nullptr) return rbsaDone();
  // Argument 1 is the frame to go back to, so a restart need not begin at 0. The motion number,
  // the previous motion and the queue stay as they are.
  if (IsmObject* m = rbsaModel(a)) ism2ObjRewindMotion(m, static_cast<float>(stcm2ArgInt(vm, 1)));
  rpgActorUpdateMotion(&a->actor, false, false);
  return rbsaDone();
}
int cmdLookAuto(Stcm2Vm* vm) {
  if (RpgUnit* u = rbsaUnit(rbsaActor(vm, 0))) rpgUnitSetLookAuto(u, stcm2ArgInt(vm, 1) != 0, 2);
  return rbsaDone();
}
int cmdGetMotion(Stcm2Vm* vm) {
  if (RbCharaWork* a = rbsaActor(vm, 0)) stcm2SetArgInt(vm, 1, a->actor.motion);
  return rbsaDone();
}
int cmdGetMotionSpeed(Stcm2Vm* vm) {
  if (RbCharaWork* a = rbsaActor(vm, 0)) stcm2SetArgFloat(vm, 1, a->actor.motionSpeed);
  return rbsaDone();
}
int cmdMotionFrame(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (a == nullptr) return rbsaDone();
  float f = 0.0f;
  IsmObject* m = rbsaModel(a);
  // The fraction is cut off, so frame 12.9 reads as 12. The finite test must come before the cast,
  // because converting NaN or an infinity to an integer is undefined in C++. Without a model or a
  // frame the answer is 0.
  stcm2SetArgInt(vm, 1, m != nullptr && ism2ObjGetFrame(m, &f) && std::isfinite(f) ? static_cast<int32_t>(f) : 0);
  return rbsaDone();
}
int cmdMotionKeyCount(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (a != nullptr) stcm2SetArgInt(vm, 1, ism2ObjGetMotionKeyCount(rbsaModel(a)));
  return rbsaDone();
}
int cmdMotionKeyFrame(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (a != nullptr) stcm2SetArgInt(vm, 2, ism2ObjGetMotionKeyFrame(rbsaModel(a), 0, stcm2ArgInt(vm, 1)));
  return rbsaDone();
}
int cmdMotionEnd(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (a != nullptr) stcm2SetArgInt(vm, 1, ism2ObjIsMotionEnd(rbsaModel(a)) ? 1 : 0);
  return rbsaDone();
}
int cmdRequestMotion(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (a == nullptr) return rbsaDone();
  const int32_t motion = stcm2ArgInt(vm, 1);
  // A motion already requested or ready is not requested again. The flag below is set in either
  // case, so it says that a script asked for a motion, not that a new request was made.
  if (!rpgActorIsMotionRequested(&a->actor, motion) && !rpgActorIsMotionReady(&a->actor, motion))
    rpgActorRequestMotion(&a->actor, motion, false);
  a->flags |= kRbCharaExtraMotions;
  return rbsaDone();
}
int cmdReleaseMotion(Stcm2Vm* vm) {
  if (RbCharaWork* a = rbsaActor(vm, 0)) rpgActorReleaseMotion(&a->actor, stcm2ArgInt(vm, 1));
  return rbsaDone();
}
int cmdMotionState(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (a == nullptr) return rbsaDone();
  const int32_t motion = stcm2ArgInt(vm, 1);
  // Requested is tested first, so a motion for which both tests hold reads as 1. The answers are 1
  // for requested, 2 for ready and 0 for neither.
  stcm2SetArgInt(vm, 2, rpgActorIsMotionRequested(&a->actor, motion) ? 1
                        : rpgActorIsMotionReady(&a->actor, motion)   ? 2
                                                                     : 0);
  return rbsaDone();
}

// ---- 2641..2647: voices ----
constexpr uint32_t kRbsaVoiceLocked = kRpgActorVoicesOff;

// Starts a voice only on a unit that is silent and not locked; a voice that is playing is not cut
// here. lastVoice keeps the number, which rbsaPlayVoice reads later to decide who gives way.
void rbsaVoicePlay(RbCharaWork* a, int32_t number, int32_t variant) {
  RpgUnit* u = rbsaUnit(a);
  if (u == nullptr || (a->actor.flags & kRbsaVoiceLocked) != 0 || rpgUnitIsVoicePlaying(u)) return;
  if (variant < 0) rpgUnitPlayBattleVoice(u, number);
  else rpgUnitPlayBattleVoiceAlt(u, number, variant);
  a->actor.lastVoice = number;
}
// The stop has to come first, since rbsaVoicePlay refuses a unit whose voice is still playing.
void rbsaVoiceRestart(RbCharaWork* a, int32_t number, int32_t variant) {
  if (RpgUnit* u = rbsaUnit(a)) rpgUnitStopVoice(u);
  rbsaVoicePlay(a, number, variant);
}
// Without interrupt, a voice for an actor who is already speaking is dropped, except for one pair
// of numbers. With interrupt the actor's own voice is cut; if the new one is still not playing
// afterwards, another actor's voice is stopped and the start is tried once more.
void rbsaPlayVoice(RbCharaWork* a, int32_t number, int32_t variant, bool interrupt) {
  RpgUnit* u = rbsaUnit(a);
  if (u == nullptr) return;
  if (!interrupt) {
    // Voice 53 may cut off 52. Without this stop rbsaVoicePlay would find the unit busy and drop
    // 53.
    if (rpgUnitIsVoicePlaying(u) && a->actor.lastVoice == 52 && number == 53) rpgUnitStopVoice(u);
    rbsaVoicePlay(a, number, variant);
    return;
  }
  rbsaVoiceRestart(a, number, variant);
  // The restart returns nothing, so the playing state is what tells whether it worked.
  if (rpgUnitIsVoicePlaying(u)) return;
  // Another actor's voice holds the channel: a knock-out cry gives way first, else the last one found.
  RbCharaWork* last = nullptr;
  for (int32_t i = 0; RbCharaWork* o = rbCharaGetByIndex(i); ++i) {
    RpgUnit* ou = rbsaUnit(o);
    if (ou == nullptr || !rpgUnitIsVoicePlaying(ou)) continue;
    last = o;
    // The first speaker found with a voice from 50 to 52 ends the search. If actors 0 and 2 are
    // speaking 5 and 51, actor 2 is stopped and actor 0 goes on. With 5 and 8 neither matches, and
    // the last one found, actor 2, is stopped after the loop.
    if (o->actor.lastVoice >= 50 && o->actor.lastVoice <= 52) {
      rpgUnitStopVoice(ou);
      rbsaVoiceRestart(a, number, variant);
      return;
    }
  }
  if (last != nullptr) {
    rpgUnitStopVoice(rbsaUnit(last));
    rbsaVoiceRestart(a, number, variant);
  }
}
// The fixed index -1 makes rbScriptVoiceNumber draw at random for the group kinds 31 to 33; the
// two indexed commands pass the script's own index instead.
int cmdVoice(Stcm2Vm* vm) {
  if (RbCharaWork* a = rbsaActor(vm, 0))
    rbsaPlayVoice(a, rbScriptVoiceNumber(stcm2ArgInt(vm, 1), -1), stcm2ArgInt(vm, 2), false);
  return rbsaDone();
}
int cmdVoiceInterrupt(Stcm2Vm* vm) {
  if (RbCharaWork* a = rbsaActor(vm, 0))
    rbsaPlayVoice(a, rbScriptVoiceNumber(stcm2ArgInt(vm, 1), -1), stcm2ArgInt(vm, 2), true);
  return rbsaDone();
}
int cmdVoiceStop(Stcm2Vm* vm) {
  if (RpgUnit* u = rbsaUnit(rbsaActor(vm, 0))) rpgUnitStopVoice(u);
  return rbsaDone();
}
int cmdVoicePause(Stcm2Vm* vm) {
  rbActorPauseVoice(rbsaActor(vm, 0), stcm2ArgInt(vm, 1) != 0);
  return rbsaDone();
}
int cmdVoicePlaying(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (a != nullptr) stcm2SetArgInt(vm, 1, rpgUnitIsVoicePlaying(rbsaUnit(a)) ? 1 : 0);
  return rbsaDone();
}
int cmdVoiceIndexed(Stcm2Vm* vm) {
  if (RbCharaWork* a = rbsaActor(vm, 0))
    rbsaPlayVoice(a, rbScriptVoiceNumber(stcm2ArgInt(vm, 1), stcm2ArgInt(vm, 3)), stcm2ArgInt(vm, 2), false);
  return rbsaDone();
}
int cmdVoiceIndexedInterrupt(Stcm2Vm* vm) {
  if (RbCharaWork* a = rbsaActor(vm, 0))
    rbsaPlayVoice(a, rbScriptVoiceNumber(stcm2ArgInt(vm, 1), stcm2ArgInt(vm, 3)), stcm2ArgInt(vm, 2), true);
  return rbsaDone();
}

// ---- 2650..2666: hits, sizes, nodes, records, origin channels ----
int cmdIsHit(Stcm2Vm* vm) {
  const RbCharaWork* a = rbsaActor(vm, 0);
  // An absent actor is answered with 0 here, while many other queries leave the output unwritten.
  stcm2SetArgInt(vm, 1, a != nullptr && rbSkillEffectIsHitBy(a->scriptThread) ? 1 : 0);
  return rbsaDone();
}
int cmdCountHit(Stcm2Vm* vm) {
  (void)stcm2ArgInt(vm, 0);
  rbSkillEffectCountHit();
  return rbsaDone();
}
int cmdActorSize(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  // Without the actor both sizes read 1, so a script that divides by them or scales with them
  // still gets a usable number.
  stcm2SetArgFloat(vm, 1, a != nullptr ? a->actor.radius : 1.0f);
  stcm2SetArgFloat(vm, 2, a != nullptr ? a->actor.height : 1.0f);
  return rbsaDone();
}
// Works in two passes. First the standing spawned actors and the actor behind the current effect's
// record are woken and added to the turn's targets; then the effect's kRbFxShoot list is rebuilt
// from those targets. The turn's target list therefore stays extended after the command.
int cmdGatherShooters(Stcm2Vm*) {
  RbTurnWork* t = rbTurnGetWork();
  if (t == nullptr) return rbsaDone();
  for (int32_t i = 0; RbCharaWork* a = rbCharaGetSpawned(i); ++i) {
    if (!rbCharaIsStanding(a)) continue;
    rbCharaWake(a);
    // The membership test keeps an actor from being listed twice when it was a target before or
    // the command runs again.
    if (!rbTargetListHas(&t->targets, a->actor.unit)) rbTargetListAdd(&t->targets, a->actor.unit);
  }
  const int32_t fx = rbSkillEffectCurrent();
  if (RbCharaWork* a = rbCharaFindByRecord(rbSkillEffectGetRecord(fx))) {
    rbCharaWake(a);
    if (!rbTargetListHas(&t->targets, a->actor.unit)) rbTargetListAdd(&t->targets, a->actor.unit);
  }
  // Cleared before the refill, so that units from an earlier run neither stay behind nor appear
  // twice.
  rbSkillEffectClearList(fx, kRbFxShoot);
  for (int32_t i = 0; i < t->targets.count && i < kRbTargetMax; ++i) {
    if (RbCharaWork* a = rbCharaFindByUnit(t->targets.units[i])) rbSkillEffectAddUnit(fx, a, kRbFxShoot);
  }
  return rbsaDone();
}
// Node multipliers: a child tree hung on a script work is carried by an actor's node.
bool rbsaNodeMatrix(RbCharaWork* a, int32_t code, float out[16]) {
  // out counts only when the result is true; a missing unit or a code outside 1..7 returns false
  // without touching it.
  RpgUnit* u = rbsaUnit(a);
  if (u == nullptr) return false;
  static const char* const kNames[] = {"L_hand", "R_hand", "root", "L_toe", "R_toe"};
  if (code == 1) return rpgUnitGetLeftWeaponMatrix(u, out);
  if (code == 2) return rpgUnitGetRightWeaponMatrix(u, out);
  // Subtracting 3 turns the code into a table index: 3 is L_hand, 5 is root and 7 is R_toe. Codes
  // 1 and 2 are the weapons, which have matrix calls of their own.
  if (code >= 3 && code <= 7) return rpgUnitGetNodeMatrix(u, kNames[code - 3], out, 2);
  return false;
}
void rbsaMultiplyBy(Matrix44* m, const float n[16]) {
  Matrix44 node;
  std::memcpy(node.m, n, sizeof node.m);
  // The product needs a matrix of its own, because m is one of the factors and is overwritten only
  // afterwards.
  Matrix44 out;
  node.Multiply(&out, *m);
  *m = out;
}
// Live: the node as it is at each evaluation (actor thread id in the high bits, code in the low byte).
void rbsaLiveNodeHook(const JsDrawRecord*, Matrix44* matrix, intptr_t value) {
  float n[16];
  // Undoes the packing of cmdNodeMultiplier: actor 5 with code 3 is stored as 5 x 256 + 3 = 1283
  // and comes back as 5 and 3. The actor is looked up at each evaluation, so one that has gone
  // simply leaves the matrix unchanged.
  RbCharaWork* a = rbCharaFindByThread(static_cast<int32_t>(value >> 8));
  if (a != nullptr && rbsaNodeMatrix(a, static_cast<int32_t>(value & 0xff), n)) rbsaMultiplyBy(matrix, n);
}
// Fixed: the node as it was when the command ran, kept here rather than in script memory that may
// be released while the tree still draws. An entry is in use while the tree it was installed on still
// carries it; with every entry in use a further install is refused.
constexpr int32_t kRbsaFixedMax = 32;
// A kept matrix and the place it hangs at. The place is no reservation: rbsaFixedInUse uses it to
// ask the tree whether it still carries this entry.
struct RbsaFixedNode {
  float matrix[16];
  int32_t work;  // where it was installed last
  int32_t joint;
};
RbsaFixedNode g_rbsaFixed[kRbsaFixedMax] = {};
void rbsaFixedNodeHook(const JsDrawRecord*, Matrix44* matrix, intptr_t value) {
  if (value >= 0 && value < kRbsaFixedMax) rbsaMultiplyBy(matrix, g_rbsaFixed[value].matrix);
}
// Entries are not released by a call; the tree is asked instead. Hook and value must both match,
// since the same work and joint may by now carry the live hook or a different entry.
bool rbsaFixedInUse(int32_t slot) {
  const RbsaFixedNode& e = g_rbsaFixed[slot];
  JsChildTreeHook hook = nullptr;
  intptr_t value = -1;
  return e.work >= 0 && JS_SubWorkGetCallback(e.work, e.joint, &hook, &value) && hook == rbsaFixedNodeHook &&
         value == slot;
}
int32_t rbsaFixedTake() {
  for (int32_t slot = 0; slot < kRbsaFixedMax; ++slot)
    if (!rbsaFixedInUse(slot)) return slot;
  return -1;
}
int cmdNodeMultiplier(Stcm2Vm* vm) {
  const int32_t thread = stcm2ArgThread(vm, 0);
  const int32_t actorId = stcm2ArgInt(vm, 2);
  const int32_t code = stcm2ArgInt(vm, 3);
  // The limit to 1..7 also keeps the code inside the low byte, so it cannot spill into the actor
  // id packed above it.
  if (thread < 0 || code < 1 || code > 7) return rbsaDone();
  // The id passes through uint32_t so that a negative one is not sign-extended before the shift.
  JS_SubWorkSetCallback(thread, stcm2ArgInt(vm, 1), rbsaLiveNodeHook,
                        static_cast<intptr_t>(static_cast<uint32_t>(actorId)) << 8 | code);
  return rbsaDone();
}
// Writes the node's matrix to argument 4 and then hangs a copy of it on the tree. The output comes
// first, so the script has the matrix even when nothing can be installed.
int cmdNodeMultiplierFixed(Stcm2Vm* vm) {
  if (!rbsaMatrixArg(vm, 4)) return rbsaDone();
  float m[16] = {};
  RbCharaWork* a = rbsaActorId(vm, 2);
  const bool found = a != nullptr && rbsaNodeMatrix(a, stcm2ArgInt(vm, 3), m);
  // Wiped again in case the failed call left something in m, so the script reads sixteen zeros.
  if (!found) std::memset(m, 0, sizeof m);
  for (uint32_t i = 0; i < 16; ++i) stcm2SetArgFloatAt(vm, 4, i, m[i]);
  // A zero matrix would collapse the tree to a point: without the node nothing is installed.
  const int32_t thread = stcm2ArgThread(vm, 0);
  if (!found || thread < 0) return rbsaDone();
  const int32_t joint = stcm2ArgInt(vm, 1);
  // A tree that carries one already keeps its entry.
  JsChildTreeHook held = nullptr;
  intptr_t heldSlot = -1;
  // Without this a repeated command on the same tree would need a second entry, and with the table
  // full it would be refused although the tree holds an entry itself.
  const bool keeps = JS_SubWorkGetCallback(thread, joint, &held, &heldSlot) && held == rbsaFixedNodeHook &&
                     heldSlot >= 0 && heldSlot < kRbsaFixedMax;
  const int32_t slot = keeps ? static_cast<int32_t>(heldSlot) : rbsaFixedTake();
  if (slot < 0) {
    QV_LOG_WARN("battle script: 2654 finds all %d fixed node matrices in use; work %d is left without one",
                kRbsaFixedMax, thread);
    return rbsaDone();
  }
  // The matrix is in place before the hook is set, so an evaluation through the new hook finds the
  // right values.
  std::memcpy(g_rbsaFixed[slot].matrix, m, sizeof m);
  // The place is noted only once the hook was accepted. After a refusal the entry keeps its old
  // place, and rbsaFixedInUse goes on judging it by that.
  if (JS_SubWorkSetCallback(thread, joint, rbsaFixedNodeHook, slot)) {
    g_rbsaFixed[slot].work = thread;
    g_rbsaFixed[slot].joint = joint;
  }
  return rbsaDone();
}
int cmdWeaponMatrix(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (a == nullptr || !rbsaMatrixArg(vm, 2)) return rbsaDone();
  // Starts as zeros, and those are what the script gets for an actor without a unit or a weapon
  // number other than 1 and 2.
  float m[16] = {};
  const int32_t weapon = stcm2ArgInt(vm, 1);
  if (RpgUnit* u = rbsaUnit(a)) {
    if (weapon == 1) rpgUnitGetLeftWeaponMatrix(u, m);
    else if (weapon == 2) rpgUnitGetRightWeaponMatrix(u, m);
  }
  for (uint32_t i = 0; i < 16; ++i) stcm2SetArgFloatAt(vm, 2, i, m[i]);
  return rbsaDone();
}
int cmdCharaId(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  const stChara* rec = a != nullptr ? rbCharaGetRecord(a) : nullptr;
  stcm2SetArgInt(vm, 1, rec != nullptr ? dbCharaGetId(rec) : 0);
  return rbsaDone();
}
int cmdPlacementMatrix(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (a == nullptr) return rbsaDone();
  const int32_t which = stcm2ArgInt(vm, 1);
  IsmObject* m = rbScriptModelFromHandle(stcm2ArgInt(vm, 2));
  char name[64];
  // The node through the unit layer's model services, as the unit's own node reads go.
  float n[16];
  const RpgServices& sv = rpgServices();
  // The order of the tests matters: name is used only after rbsaString accepted it, and n is
  // filled only by the last call.
  const bool found = m != nullptr && rbsaString(vm, 3, name, sizeof name) && sv.nodeWorld != nullptr &&
                     sv.nodeWorld(m, name, n);
  // n is unset when the lookup failed, so null is handed on in its place and never the array.
  const float* f = found ? n : nullptr;
  if (which == 1) rbCharaSetPreMatrix(a, f);
  else if (which == 2) rbCharaSetPostMatrix(a, f);
  return rbsaDone();
}
// Starts an origin channel on the actor from script arguments. The four floats are tested before
// anything starts, argument 2 is reduced to 0 or 1, and the two curve codes, arguments 3 and 7,
// are translated separately.
int cmdOriginChannel(Stcm2Vm* vm) {
  RbCharaWork* a = rbsaActor(vm, 0);
  if (a == nullptr) return rbsaDone();
  const float s = rbsaF(vm, 4), e = rbsaF(vm, 5), d = rbsaF(vm, 6), p = rbsaF(vm, 8);
  if (!rbsaFinite3(s, e, d) || !std::isfinite(p)) return rbsaDone();
  rpgActorStartOriginChannel(&a->actor, stcm2ArgInt(vm, 1), stcm2ArgInt(vm, 2) != 0 ? 1 : 0,
                             static_cast<uint32_t>(rbScriptCurve(stcm2ArgInt(vm, 3))), s, e, d,
                             rbScriptCurve(stcm2ArgInt(vm, 7)), p);
  return rbsaDone();
}

struct RbsaEntry {
  uint32_t opcode;
  Stcm2Command handler;
};
// The order carries no meaning, as each entry is registered under its own opcode; that is why 2557
// can stand between 2647 and 2650.
constexpr RbsaEntry kRbsaCommands[] = {
    {2501, cmdActorPos},         {2502, cmdActorRot},         {2503, cmdActorScale},
    {2504, cmdActorColor},       {2505, cmdActorSetPos},      {2506, cmdActorSetRot},
    {2507, cmdActorSetScale},    {2508, cmdActorSetColor},    {2511, cmdCameraTarget},
    {2512, cmdCameraAngles},     {2513, cmdCameraDistance},   {2516, cmdCameraSetTarget},
    {2517, cmdCameraSetAngles},  {2518, cmdCameraSetDistance}, {2551, cmdThreadPriority},
    {2556, cmdSpawnedDown},      {2561, cmdAttackPoint},      {2566, cmdJingleMode},
    {2567, cmdJingle},           {2601, cmdDrawActor},        {2602, cmdShadow},
    {2603, cmdIdleMotion},       {2604, cmdStandVariant},     {2606, cmdMotionByKind},
    {2607, cmdModelHandle},      {2608, cmdModelHandleWhich}, {2609, cmdNodePos},
    {2610, cmdNodePosBy},        {2611, cmdChangeMotionRemap}, {2612, cmdQueueMotion},
    {2613, cmdMotionSpeed},      {2614, cmdRestartMotion},    {2615, cmdLookAuto},
    {2616, cmdGetMotion},        {2617, cmdGetMotionSpeed},   {2618, cmdMotionFrame},
    {2619, cmdChangeMotion},     {2621, cmdMotionKeyCount},   {2622, cmdMotionKeyFrame},
    {2623, cmdMotionEnd},        {2624, cmdRequestMotion},    {2625, cmdReleaseMotion},
    {2626, cmdMotionState},      {2641, cmdVoice},            {2642, cmdVoiceInterrupt},
    {2643, cmdVoiceStop},        {2644, cmdVoicePause},       {2645, cmdVoicePlaying},
    {2646, cmdVoiceIndexed},     {2647, cmdVoiceIndexedInterrupt}, {2557, cmdGatherShooters}, {2650, cmdIsHit},
    {2651, cmdCountHit},         {2652, cmdActorSize}, {2653, cmdNodeMultiplier}, {2654, cmdNodeMultiplierFixed},        {2661, cmdWeaponMatrix},
    {2662, cmdCharaId},          {2663, cmdPlacementMatrix},  {2666, cmdOriginChannel},
};

}  // namespace

int32_t rbScriptRegisterActorCommands(Stcm2Vm* vm) {
  int32_t n = 0;
  // A zero return counts as registered. A failure does not stop the loop, so the result is the
  // number of commands the VM accepted.
  for (const RbsaEntry& e : kRbsaCommands) n += stcm2RegisterCommand(vm, e.opcode, e.handler) == 0 ? 1 : 0;
  return n;
}

// Only looks up and makes no entry: a model that was not handed out through rbsaHandleFor gives 0.
// The pointer alone is compared, so the first entry holding it wins.
int32_t rbScriptModelHandle(IsmObject* model) {
  if (model == nullptr) return 0;
  for (int32_t i = 0; i < kRbsaHandleMax; ++i) {
    if (g_rbsaHandles[i].model == model) return i + 1;
  }
  return 0;
}

IsmObject* rbScriptModelFromHandle(int32_t handle) {
  // The number comes from a script, so its range is checked before it becomes an index: 0 and 33
  // both give null.
  if (handle < 1 || handle > kRbsaHandleMax) return nullptr;
  // In the test below the unit's liveness is asked before its model is read, because the entry may
  // outlast the unit it points to.
  const RbsaHandle& h = g_rbsaHandles[handle - 1];
  // The unit may have dropped or swapped the model since: only the model it still shows counts.
  if (h.model == nullptr || !rpgUnitIsLive(h.unit) || rbsaUnitModel(h.unit, h.which) != h.model) return nullptr;
  return h.model;
}

// After this an old id resolves to null, but only until its entry is handed out again; from then
// on it names a different model. Ids must therefore not be kept across a clear.
void rbScriptModelHandlesClear() { std::memset(g_rbsaHandles, 0, sizeof g_rbsaHandles); }

// Turns a script's voice kind into a voice number. Kinds 2 to 26 each stand for one fixed number
// and ignore index; 31 to 33 name a whole group, from which index picks or, when negative, chance
// does. A kind outside these gives 1.
int32_t rbScriptVoiceNumber(int32_t kind, int32_t index) {
  struct Group {
    int32_t first, size;
  };
  // First number and size of each group, so they cover 2 to 11, 12 to 20 and 21 to 49 without
  // overlap.
  constexpr Group kGroups[3] = {{2, 10}, {12, 9}, {21, 29}};
  auto inGroup = [&](int32_t g, int32_t i) {
    const Group& gr = kGroups[g];
    if (i < 0) i = randGetRange(0, gr.size - 1);
    // Holds a large index inside its group: kind 33 with index 40 is cut to 28 and gives 21 + 28 =
    // 49.
    if (i > gr.size - 1) i = gr.size - 1;
    return gr.first + i;
  };
  if (kind >= 2 && kind <= 6) return inGroup(0, kind - 2);
  if (kind == 7 || kind == 17) return 12;
  // Kind 8 gives 12 + 1 = 13 and kind 15 gives 20. Kind 16 would reach 21, which belongs to the
  // next group, and the cap holds it at 20.
  if (kind >= 8 && kind <= 16) return inGroup(1, kind - 7);
  if (kind == 18) return 13;
  if (kind == 19) return 4;
  if (kind >= 20 && kind <= 23) return kind == 20 ? 50 : kind == 21 ? 51 : kind == 22 ? 53 : 54;
  if (kind >= 24 && kind <= 26) return 21 + (kind - 24);
  if (kind >= 31 && kind <= 33) return inGroup(kind - 31, index);
  return 1;
}

// Turns a script's motion kind into a motion number. Runs of kinds map to runs of motions, for
// example kind 5 to 16 + 2 = 18, and only kinds 16 and 19 to 22 look at b. An unknown kind gives
// 9.
int32_t rbScriptMotionByKind(int32_t kind, int32_t b) {
  // cap is the highest offset, not a count, and a negative index gives the base. Kind 19 thus
  // covers 56 to 116, and kind 20 starts right behind it at 117.
  auto capped = [](int32_t base, int32_t i, int32_t cap) { return i >= 0 ? base + (i < cap ? i : cap) : base; };
  if (kind == 2) return 10;
  if (kind >= 3 && kind <= 7) return 16 + (kind - 3);
  if (kind >= 9 && kind <= 15) return 22 + (kind - 9);
  if (kind >= 23 && kind <= 27) return 11 + (kind - 23);
  // The same numbering as in cmdStandVariant, but without a readiness test: a negative b draws 29
  // to 37, and 38 comes only from asking for 9 or more.
  if (kind == 16) return b < 0 ? 29 + randGetRange(0, 8) : b <= 9 ? 29 + b : 38;
  if (kind == 17 || kind == 18) return 39 + (kind - 17);
  if (kind == 19) return capped(56, b, 60);
  if (kind == 20) return capped(117, b, 60);
  if (kind == 21) return capped(178, b, 1);
  if (kind == 22) return capped(180, b, 1);
  return 9;
}

// Script codes are not tween numbers: 2 stays 2, but 1 becomes 4 and 4 becomes 8, so an
// untranslated code would pick another curve. Codes not listed fall back to 1.
int32_t rbScriptCurve(int32_t code) {
  switch (code) {
    case 1: return 4;
    case 2: return 2;
    case 4: return 8;
    case 8: return 16;
    default: return 1;
  }
}
