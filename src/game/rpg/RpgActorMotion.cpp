// The actor operations: bring-up after the unit's loads, motions with their fallback and frame marks,
// fades, footsteps, the transform snapshot, the field-script binding and the record queries.

#include <cmath>
#include <cstring>

#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "database/tables/DbRecords.h"
#include "game/battle/OrbitCamera.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgDungeon.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/ribbon/WeaponAuraField.h"
#include "model/object/IsmObject.h"
#include "runtime/system/System.h"
#include "script/loader/Stcm2Loader.h"
#include "ui/sprite/UiSprite.h"

namespace {

// Sources that rpgActorPlayFootstep asks for a ground list, one each for battle, field enemies and
// the rest of the dungeon. A source left null just means that the steps there make no sound.
RpgActorGroundSources g_ramGround;

constexpr int32_t kRamStandMotion = 9;
constexpr int32_t kRamFirstMotion = 1;
constexpr int32_t kRamBaseFirst = 9;
constexpr int32_t kRamBaseLast = 54;
constexpr float kRamTurnStep = 0.275f;

// Only the low bit of currentSet counts, so the result is 0 or 1 and picks one of two runs of five
// entries in parts. With set 1 the body is parts[5], the right weapon parts[6] and the left weapon
// parts[7].
int32_t ramSet(const RpgUnit* u) { return static_cast<int32_t>(u->currentSet & 1u); }


TweenCurve ramFadeCurve(float start, float end, float duration) {
  TweenCurve c;
  c.type = kTweenEaseOut;
  c.start = start;
  c.end = end;
  c.time = 0.0f;
  c.duration = duration;
  return c;
}

// Starts a new curve only when the target flips: a repeated call with the same direction finds end
// already on that side of 0.5 and leaves the running fade alone, so it can be called every frame.
// A reversal begins at the current value, so the fade does not jump. The immediate form has
// duration 0 and therefore does not count as running.
bool ramFade(TweenCurve* fade, bool on, bool immediate, float in, float out) {
  const float v = on ? 1.0f : 0.0f;
  if (immediate) {
    *fade = ramFadeCurve(v, v, 0.0f);
  } else if ((on && fade->end <= 0.5f) || (!on && fade->end >= 0.5f)) {
    *fade = ramFadeCurve(tweenGetValue(*fade), v, on ? in : out);
  }
  return on;
}

// Script variables are raw 32-bit words. The bits are copied into the float, not converted, and
// out keeps its old value when the variable cannot be found.
bool ramReadFloatVar(Stcm2LoaderSlot* slot, int32_t thread, int32_t v, float* out) {
  const uint32_t* p = stcm2LoaderGetThreadVar(slot, thread, v);
  if (p == nullptr) return false;
  std::memcpy(out, p, sizeof *out);
  return true;
}

// Footstep and swing marks of the motions that have them: {motion, frame, foot}; foot -1 is the swing cue.
struct RamMark {
  int16_t motion;
  int16_t frame;
  int8_t foot;
};
// The pairs are the two moments of a cycle. When motion 2 advances from frame 22.5 to 23.5 it
// passes mark 23 and foot 0 sounds; mark 5 does the same for foot 1.
constexpr RamMark kRamMarks[] = {
    {2, 23, 0},  {2, 5, 1},   {3, 23, 0},  {3, 5, 1},   {16, 23, 0}, {16, 5, 1},  {18, 23, 0}, {18, 5, 1},
    {51, 19, 0}, {51, 3, 1},  {42, 43, -1}, {42, 13, -1}, {43, 32, -1}, {43, 11, -1}, {44, 5, -1}, {45, 5, -1},
    {48, 49, -1}, {48, 22, -1}, {54, 65, -1}, {54, 30, -1},
};
constexpr int32_t kRamSwingSlot = 1;
constexpr int32_t kRamSwingCue = 50;

}  // namespace

// ---- Bring-up, position and model ----

bool rpgActorUpdate(RpgActor* a) {
  // Meant to be polled until it returns true: each false means that something is still loading,
  // and the next call runs the checks again from the top. An actor without a unit has nothing to
  // wait for and is done at once.
  if (a == nullptr || rpgCoreIsWorldLoading()) return false;
  RpgUnit* u = a->unit;
  if (u == nullptr) return true;
  if (rpgUnitIsLoading(u)) return false;
  // The flag makes the attachment happen once, although later steps can still return false and
  // bring the call back here. It is set only after the attachment succeeded, so a failed one is
  // tried again.
  if ((a->flags & kRpgActorEquipped) == 0) {
    if (!rpgUnitAttachEquipment(u)) return false;
    a->flags |= kRpgActorEquipped;
  }
  rpgUnitHide(u);
  rpgActorRequestMotion(a, a->motion, true);
  // A motion still in the requested state has not finished loading, so the sizes below are not
  // read until a later call.
  if (rpgActorIsMotionRequested(a, a->motion)) return false;
  a->radius = a->baseRadius = rpgUnitGetRadius(u);
  a->height = rpgUnitGetHeight(u);
  // These models replace or scale the measured size. Only radius changes here; baseRadius keeps
  // the value read from the unit. For model 428 a measured radius of 1.0 becomes 0.33 and a height
  // of 2.0 becomes 1.2.
  switch (rpgActorGetModelId(a)) {
    case 350:
    case 424: a->radius = 1.4f; break;
    case 360: a->radius = 1.3f; break;
    case 421: a->radius = 0.8f; break;
    case 425: a->radius = 1.7f; break;
    case 426:
      a->radius = 3.8f;
      a->height = 5.0f;
      break;
    case 427: a->height = 3.0f; break;
    case 428:
      a->radius *= 0.33f;
      a->height *= 0.6f;
      break;
    default: break;
  }
  rpgUnitSetLookAuto(u, false, 2);
  rpgActorSetWeaponTrailColour(a);
  return true;
}

void rpgActorGetPos(const RpgActor* a, float* x, float* y, float* z) {
  float p[3] = {0.0f, 0.0f, 0.0f};
  if (a != nullptr && a->unit != nullptr) {
    rpgUnitGetPosition(a->unit, &p[0], &p[1], &p[2]);
    // The unit stands at the actor position plus the shake offset. Subtracting the offset gives
    // callers the steady position, so shaking does not leak into movement or probes.
    for (int i = 0; i < 3; ++i) p[i] -= a->origin.offset[i];
  }
  if (x != nullptr) *x = p[0];
  if (y != nullptr) *y = p[1];
  if (z != nullptr) *z = p[2];
}

void rpgActorGetRot(const RpgActor* a, float* x, float* yaw, float* z) {
  float r[3] = {0.0f, 0.0f, 0.0f};
  if (a != nullptr && a->unit != nullptr) rpgUnitGetRotation(a->unit, &r[0], &r[1], &r[2]);
  if (x != nullptr) *x = r[0];
  if (yaw != nullptr) *yaw = r[1];
  if (z != nullptr) *z = r[2];
}

IsmObject* rpgActorGetModel(const RpgActor* a) {
  return a != nullptr && a->unit != nullptr ? rpgUnitGetModel(a->unit, 2) : nullptr;
}

IsmObject* rpgActorGetRightWeaponModel(const RpgActor* a) {
  return a != nullptr && a->unit != nullptr ? a->unit->parts[5 * ramSet(a->unit) + 1].model : nullptr;
}

IsmObject* rpgActorGetLeftWeaponModel(const RpgActor* a) {
  return a != nullptr && a->unit != nullptr ? a->unit->parts[5 * ramSet(a->unit) + 2].model : nullptr;
}

void rpgActorRegisterWeaponAura() {
  // Starts from the world already registered and replaces six callbacks, so other members of the
  // struct keep what was set before.
  WeaponAuraWorld w = rpgWeaponAuraGetWorld();
  w.actorModel = [](RpgActor* a) { return rpgActorGetModel(a); };
  w.rightWeaponModel = [](RpgActor* a) { return rpgActorGetRightWeaponModel(a); };
  w.leftWeaponModel = [](RpgActor* a) { return rpgActorGetLeftWeaponModel(a); };
  w.actorFlags = [](RpgActor* a) { return a != nullptr ? a->flags : 0u; };
  w.rightWeaponMatrix = [](RpgActor* a, Matrix44* out) {
    float m[16];
    // The matrix goes through a local buffer, so out stays untouched when there is no actor or the
    // unit reports no matrix.
    if (a != nullptr && rpgUnitGetRightWeaponMatrix(a->unit, m)) std::memcpy(out->m, m, sizeof m);
  };
  w.leftWeaponMatrix = [](RpgActor* a, Matrix44* out) {
    float m[16];
    if (a != nullptr && rpgUnitGetLeftWeaponMatrix(a->unit, m)) std::memcpy(out->m, m, sizeof m);
  };
  rpgWeaponAuraSetWorld(w);
}

int32_t rpgActorGetModelId(const RpgActor* a) {
  if (a == nullptr || a->unit == nullptr) return 0;
  return a->unit->parts[5 * ramSet(a->unit)].modelId;
}

bool rpgActorIsModel428(const RpgActor* a) { return rpgActorGetModelId(a) == 428; }

// ---- Motions ----

bool rpgActorRequestMotion(RpgActor* a, int32_t id, bool loop) {
  if (a == nullptr || a->unit == nullptr) return true;
  // A motion that is loading or loaded is not loaded a second time, which lets callers repeat the
  // request freely. True means that the motion is requested, ready or needs no unit, not that it
  // can be played yet.
  if (rpgUnitIsMotionRequested(a->unit, id, 2) || rpgUnitIsMotionReady(a->unit, id, 2)) return true;
  return rpgUnitLoadMotion(a->unit, id, 2, loop ? 3 : 1);
}

bool rpgActorReleaseMotion(RpgActor* a, int32_t id) {
  if (a == nullptr || a->unit == nullptr) return false;
  // The result tells whether there was anything to release: false for a motion that is neither
  // loading nor loaded.
  if (!rpgUnitIsMotionRequested(a->unit, id, 2) && !rpgUnitIsMotionReady(a->unit, id, 2)) return false;
  rpgUnitReleaseMotion(a->unit, id, 2);
  return true;
}

bool rpgActorIsMotionRequested(const RpgActor* a, int32_t id) {
  if (a == nullptr || a->unit == nullptr) return true;
  // An id outside the bank would ask about every motion.
  if (id < 0 || id >= kRpgUnitMotionCount) return false;
  return rpgUnitIsMotionRequested(a->unit, id, 2);
}

bool rpgActorIsAnyMotionRequested(const RpgActor* a) {
  if (a == nullptr || a->unit == nullptr) return true;
  // Passes the count itself as the id, one past the last motion, which asks about the whole bank.
  // That is the case rpgActorIsMotionRequested filters out for ordinary ids.
  return rpgUnitIsMotionRequested(a->unit, kRpgUnitMotionCount, 2);
}

bool rpgActorIsAnyBaseMotionRequested(const RpgActor* a) {
  if (a == nullptr || a->unit == nullptr) return true;
  for (int32_t id = kRamBaseFirst; id <= kRamBaseLast; ++id) {
    if (rpgUnitIsMotionRequested(a->unit, id, 2)) return true;
  }
  return false;
}

bool rpgActorIsMotionReady(const RpgActor* a, int32_t id) {
  if (a == nullptr || a->unit == nullptr) return true;
  return rpgUnitIsMotionReady(a->unit, id, 2);
}

bool rpgActorMarkPassed(float from, float to, float mark) {
  // The span includes its start and excludes its end. Mark 5 is not passed when going from 4 to 5
  // but is when going from 5 to 6, so two adjoining steps do not both report it. With from equal
  // to to, nothing is passed.
  return (to > mark && mark >= from) || (from > to && mark >= from);
}

void rpgActorApplyMotion(RpgActor* a, float speed, bool blend) {
  if (a == nullptr || a->unit == nullptr) return;
  RpgUnit* u = a->unit;
  const RpgServices& s = rpgServices();
  IsmObject* model = rpgActorGetModel(a);
  float p = 0.0f;
  // The frame is read before the motion is played and again afterwards; the marks between the two
  // readings are the ones that sound in this step.
  s.motionFrame(model, &p);
  bool switched = false;
  if ((a->flags & kRpgActorMotionChanged) != 0) {
    a->flags &= ~kRpgActorMotionChanged;
    switched = true;
    // After a switch the old frame belongs to the previous motion. Counting from 0 keeps it from
    // being compared with the marks of the new one.
    p = 0.0f;
  }
  int32_t m = a->motion;
  // While the wanted motion is not loaded, motion 9 stands in for it, then motion 1. Only the
  // local m changes, so a->motion stays as requested and takes over once it is ready. The weapon
  // rule and the marks below follow m, the motion really played.
  if (!rpgActorIsMotionReady(a, m)) {
    if (rpgActorIsMotionReady(a, kRamStandMotion)) m = kRamStandMotion;
    else if (rpgActorIsMotionReady(a, kRamFirstMotion)) m = kRamFirstMotion;
  }
  if (a->previousMotion > 55) blend = false;
  float fade = 0.0f;
  if (switched && a->previousMotion == 28 && m == 26) {
    speed = 9999.0f;  // the guard pose after a dodge starts at its end
  } else if (blend) {
    // A one-shot fade of 0 or more replaces the usual 8 for one call. A negative value means that
    // none is set, which is why it returns to -1 below even when this call did not blend.
    fade = a->oneShotFade >= 0.0f ? a->oneShotFade : 8.0f;
  }
  rpgUnitPlayMotion(u, m, 0, speed, fade);
  a->oneShotFade = -1.0f;
  if ((a->flags & kRpgActorEventSlot) == 0 && rpgUnitGetFace(u, 2) != nullptr && model != nullptr) {
    int32_t value = 0;
    if (s.motionValue != nullptr && s.motionValue(model, &value)) rpgUnitFaceQuery(u, value);
    bool fa = false, fb = false;
    float la = 0.0f, lb = 0.0f;
    if (s.motionPair != nullptr && s.motionPair(model, &fa, &fb, &la, &lb)) {
      rpgUnitSetFaceChannels(u, fa, fb);
      rpgUnitSetFaceLevels(u, la, lb);
    }
  }
  bool weapons = false;
  if (s.motionSwitch(model, &weapons)) {
    rpgUnitSetWeaponsVisible(u, weapons);
    if (weapons) a->flags |= kRpgActorWeaponsShown;
    else a->flags &= ~kRpgActorWeaponsShown;
  }
  // Applied after the motion's own weapon switch so that it wins: motions 41 to 55 hide the
  // weapons whatever the switch said. The flag is kept in step with what the unit shows.
  if (m >= 41 && m <= 55) {
    rpgUnitSetWeaponsVisible(u, false);
    a->flags &= ~kRpgActorWeaponsShown;
  }
  // Starts out equal to p, so if the service leaves it unwritten the span is empty and no mark
  // sounds.
  float c = p;
  s.motionFrame(model, &c);
  for (const RamMark& mark : kRamMarks) {
    if (mark.motion != m || !rpgActorMarkPassed(p, c, mark.frame)) continue;
    if (mark.foot >= 0) rpgActorPlayFootstep(a, mark.foot);
    else s.seUnique(kRamSwingSlot, kRamSwingCue);
  }
}

void rpgActorUpdateMotion(RpgActor* a, bool advance, bool blend) {
  if (a == nullptr || a->unit == nullptr) return;
  // A held actor is still posed, at speed 0, but its queued motion, one-shot speed and shake all
  // wait until it advances again.
  if (!advance) {
    rpgActorApplyMotion(a, 0.0f, blend);
    return;
  }
  float speed = a->motionSpeed;
  if (a->oneShotSpeed >= 0.0f) {
    speed = a->oneShotSpeed;
    // The one-shot speed lasts for a single advancing update; negative means unset. A value of 0
    // is a valid one-shot and freezes the motion for that update.
    a->oneShotSpeed = -1.0f;
  }
  rpgActorApplyMotion(a, speed, blend);
  // The queued motion waits for the current one to end, and is ignored while it equals the current
  // one. The second apply shows its first pose in this same update instead of leaving a frame on
  // the old end pose. The first apply has already used up any one-shot fade, so the switch blends
  // over the usual 8.
  if (a->queuedMotion != -1 && a->queuedMotion != a->motion && rpgServices().motionEnded(rpgActorGetModel(a))) {
    a->previousMotion = a->motion;
    a->motion = a->queuedMotion;
    a->queuedMotion = -1;
    a->flags |= kRpgActorMotionChanged;
    rpgActorApplyMotion(a, a->motionSpeed, blend);
  }
  // The shake offset rides on the unit position: take the actor position under the old offset and put
  // the unit back over it with the new one.
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(a, &x, &y, &z);
  const float rate = sysGetFrameRate();
  // The step is measured in sixtieths of a second: 1 at 60 frames per second, 2 at 30 and 0.5 at
  // 120, so the shake lasts equally long at each rate. A rate of 0 falls back to 1 and avoids a
  // division by zero.
  rpgOriginUpdate(&a->origin, rate > 0.0f ? 60.0f / rate : 1.0f);
  rpgActorSetPos(a, x, y, z);
  rpgUnitApplyTransform(a->unit);
}

void rpgActorStartOriginChannel(RpgActor* a, int32_t channel, uint8_t randomSwing, uint32_t kind, float start,
                                float end, float duration, int32_t swingCurve, float period) {
  if (a != nullptr) rpgOriginStartChannel(&a->origin, channel, randomSwing, kind, start, end, duration, swingCurve, period);
}

void rpgActorStartOriginChannel2(RpgActor* a, int32_t channel, uint8_t randomSwing, uint32_t kind, float start,
                                 float end, float duration) {
  rpgActorStartOriginChannel(a, channel, randomSwing, kind, start, end, duration, kTweenLinear, 0.0f);
}

bool rpgActorIsOriginSettled(const RpgActor* a) { return a == nullptr || rpgOriginIsSettled(&a->origin); }

bool rpgActorIsMoveMotion(const RpgActor* a) {
  if (a == nullptr || a->unit == nullptr) return false;
  switch (a->motion) {
    case 4:
    case 5:
    case 11:
    case 12: return true;
    case 6:
    case 13: {
      const IsmObject* model = rpgActorGetModel(a);
      // Motions 6 and 13 count as moving only while they are still playing and the model reports
      // no keys for them.
      return rpgServices().motionKeyCount(model) == 0 && !rpgServices().motionEnded(model);
    }
    default: return false;
  }
}

void rpgActorContinueTurn(RpgActor* a) {
  if (a == nullptr) return;
  // The flag holds the turn back for one call and is cleared here. Without it the unit moves
  // toward the stored rotation in steps of kRamTurnStep.
  if ((a->flags & kRpgActorTurning) != 0) {
    a->flags &= ~kRpgActorTurning;
    return;
  }
  if (a->unit != nullptr) rpgUnitSetRotation(a->unit, a->rotation[0], a->rotation[1], a->rotation[2], kRamTurnStep);
}

// ---- Fades, sounds and the transform snapshot ----

bool rpgActorFade(RpgActor* a, bool on, bool immediate) {
  return a != nullptr ? ramFade(&a->fade, on, immediate, 15.0f, 10.0f) : on;
}
bool rpgActorFade2(RpgActor* a, bool on, bool immediate) {
  return a != nullptr ? ramFade(&a->fade2, on, immediate, 6.0f, 4.0f) : on;
}
bool rpgActorIsFadeRunning(const RpgActor* a) { return a != nullptr && a->fade.time < a->fade.duration; }
bool rpgActorIsFade2Running(const RpgActor* a) { return a != nullptr && a->fade2.time < a->fade2.duration; }

void rpgActorSetGroundSources(const RpgActorGroundSources& sources) { g_ramGround = sources; }
const RpgActorGroundSources& rpgActorGetGroundSources() { return g_ramGround; }

void rpgActorPlayFootstep(RpgActor* a, int32_t foot) {
  if (a == nullptr || a->unit == nullptr) return;
  RpgGroundList list{0, nullptr};
  bool found = false;
  // A battle has one ground list for all actors. In the field, an actor found among the 15 enemy
  // slots uses the list of its own slot, and any other actor uses the dungeon's.
  if (rpgCoreIsBattleActive()) {
    found = g_ramGround.battle != nullptr && g_ramGround.battle(&list);
  } else {
    int32_t slot = -1;
    for (int32_t i = 0; i < 15 && slot < 0; ++i) {
      if (rdEnemyGetActor(i) == a) slot = i;
    }
    if (slot >= 0) found = g_ramGround.fieldEnemy != nullptr && g_ramGround.fieldEnemy(slot, &list);
    else found = g_ramGround.dungeon != nullptr && g_ramGround.dungeon(&list);
  }
  if (!found || list.entries == nullptr || a->groundIndex < 0 || a->groundIndex >= list.count) return;
  // The first value of a 12-value ground record holds the sound in tenths. The added 0.01 keeps a
  // value slightly under a tenth from being cut down to the one below: 0.2 gives 2.1 and so 2.
  // Results outside 1 to 3 use sound 0.
  int32_t m = static_cast<int32_t>((list.entries[a->groundIndex * 12] + 0.01f) * 10.0f);
  if (m < 1 || m > 3) m = 0;
  rpgUnitPlaySound(a->unit, foot, m);
}

void rpgActorPlayLandingSteps(RpgActor* a) {
  rpgActorPlayFootstep(a, 0);
  rpgActorPlayFootstep(a, 1);
}

void rpgActorApplyOrigin(RpgActor* a) {
  if (a == nullptr || a->unit == nullptr) return;
  RpgUnit* u = a->unit;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(a, &x, &y, &z);
  // Puts the unit on its steady position first, so that the pose copied below is free of the shake
  // offset. The last call of this function puts the offset back.
  rpgUnitSetPosition(u, x, y, z);
  RpgUnitPose pose;
  rpgUnitGetPose(u, &pose);
  std::memcpy(a->transformSnapshot.position, pose.position, sizeof pose.position);
  std::memcpy(a->transformSnapshot.rotation, pose.rotation, sizeof pose.rotation);
  std::memcpy(a->transformSnapshot.scale, pose.scale, sizeof pose.scale);
  std::memcpy(a->transformSnapshot.colour, pose.colour, sizeof pose.colour);
  a->flags |= kRpgActorSnapshot;
  rpgActorSetPos(a, x, y, z);
}

void rpgActorSyncPosition(RpgActor* a) {
  // A snapshot is restored once: the flag is cleared at the end, and further calls do nothing
  // until rpgActorApplyOrigin takes a new one.
  if (a == nullptr || a->unit == nullptr || (a->flags & kRpgActorSnapshot) == 0) return;
  RpgUnit* u = a->unit;
  RpgUnitPose pose;
  std::memcpy(pose.position, a->transformSnapshot.position, sizeof pose.position);
  std::memcpy(pose.rotation, a->transformSnapshot.rotation, sizeof pose.rotation);
  std::memcpy(pose.scale, a->transformSnapshot.scale, sizeof pose.scale);
  std::memcpy(pose.colour, a->transformSnapshot.colour, sizeof pose.colour);
  rpgUnitSetPose(u, &pose);
  // The restored pose was taken without the shake. The offsets must be zero as well, or
  // rpgActorGetPos would subtract a shift that the unit no longer has.
  for (float& o : a->origin.offset) o = 0.0f;
  rpgUnitGetPosition(u, &a->storedPosition[0], &a->storedPosition[1], &a->storedPosition[2]);
  rpgUnitGetRotation(u, &a->rotation[0], &a->rotation[1], &a->rotation[2]);
  rpgUnitSetRotation(u, a->rotation[0], a->rotation[1], a->rotation[2], 0.0f);
  a->flags &= ~kRpgActorSnapshot;
}

void rpgActorSetWeaponTrailColour(RpgActor* a) {
  if (a == nullptr || a->unit == nullptr) return;
  float rgb[3] = {1.0f, 1.0f, 1.0f};
  const stChara* r = rpgUnitGetRecord(a->unit);
  const stItem* item = r != nullptr ? dbCharaGetEquipItem(r, 0) : nullptr;
  // Without a record or an item in slot 0 the trail stays white.
  if (item != nullptr && !dbItemIsEmpty(item)) dbItemGetTrailValues(item, &rgb[0], &rgb[1], &rgb[2]);
  rpgServices().setTrail(rpgActorGetModel(a), rgb[0], rgb[1], rgb[2], 0.4f, uiPairTex(1), uiPairTex(2));
}

// ---- Field-script binding ----

void* rpgActorGetFieldScript() { return rpgCoreGetGlobalScript(1); }

bool rpgActorIsFieldScriptReady() {
  auto* slot = static_cast<Stcm2LoaderSlot*>(rpgActorGetFieldScript());
  return slot != nullptr && stcm2LoaderIsSettled(slot);
}

bool rpgActorIsScriptBound(const RpgActor* a) { return a != nullptr && a->scriptThread != -1; }
void rpgActorUnbindScript(RpgActor* a) {
  if (a != nullptr) a->scriptThread = -1;
}

// True means that there is nothing more to wait for: the actor is bound, or there is no field
// script to bind to. False asks the caller to try again, either because the script is still
// settling or because no thread could be started.
bool rpgActorBindScript(RpgActor* a) {
  if (a == nullptr) return true;
  if (rpgActorIsScriptBound(a)) return true;
  auto* slot = static_cast<Stcm2LoaderSlot*>(rpgActorGetFieldScript());
  if (slot == nullptr) return true;
  if (!stcm2LoaderIsSettled(slot)) return false;
  const int32_t thread = stcm2LoaderStartThread(slot, "main", 0);
  if (thread == -1) return false;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(a, &x, &y, &z);
  stcm2LoaderSetThreadVarFloat(slot, thread, 4, x);
  // Variables 4 to 6 receive the middle of the body rather than the feet: an actor at height 0
  // that is 1.6 tall passes 0.8. Variable 7 receives the radius.
  stcm2LoaderSetThreadVarFloat(slot, thread, 5, y + 0.5f * rpgActorGetHeight(a));
  stcm2LoaderSetThreadVarFloat(slot, thread, 6, z);
  stcm2LoaderSetThreadVarFloat(slot, thread, 7, a->radius);
  a->scriptThread = thread;
  return true;
}

// Returns true when the script has finished with the actor or never had it. The alpha read from
// the unit is passed back in each case, so a fade running at the same time is not overwritten.
bool rpgActorSyncFromScript(RpgActor* a) {
  if (a == nullptr || !rpgActorIsScriptBound(a)) return true;
  auto* slot = static_cast<Stcm2LoaderSlot*>(rpgActorGetFieldScript());
  RpgUnit* u = a->unit;
  float r = 1.0f, g = 1.0f, b = 1.0f, alpha = 1.0f;
  if (u != nullptr) rpgUnitGetColor(u, &r, &g, &b, &alpha);
  const uint32_t* active = slot != nullptr ? stcm2LoaderGetThreadVar(slot, a->scriptThread, 3) : nullptr;
  bool done = false;
  if (active == nullptr) {
    // The thread is gone: the unit stays vanished.
    if (u != nullptr) {
      rpgUnitSetScale(u, 0.0f, 0.0f, 0.0f);
      rpgUnitSetColor(u, 1.0f, 0.0f, 0.0f, alpha);
    }
    // Reported as finished, so the binding is dropped below and the next call returns at once.
    done = true;
  } else if (*active == 0) {
    if (u != nullptr) {
      rpgUnitSetScale(u, 1.0f, 1.0f, 1.0f);
      rpgUnitSetColor(u, 1.0f, 1.0f, 1.0f, alpha);
    }
  } else {
    float h = 1.0f, v = 1.0f, t = 1.0f;
    // The three values are used together or not at all; if one is missing, the unit keeps full
    // size and plain colour. Variable 4 scales both x and z, variable 5 scales y, and variable 7
    // dims green and blue so that the unit turns red.
    if (!ramReadFloatVar(slot, a->scriptThread, 4, &h) || !ramReadFloatVar(slot, a->scriptThread, 5, &v) ||
        !ramReadFloatVar(slot, a->scriptThread, 7, &t)) {
      h = v = t = 1.0f;
    }
    if (u != nullptr) {
      rpgUnitSetScale(u, h, v, h);
      rpgUnitSetColor(u, 1.0f, t, t, alpha);
    }
    // The thread ends the effect by shrinking the width to nothing; the small limit allows for a
    // float that does not reach exactly 0.
    done = h <= 0.001f;
  }
  if (done) a->scriptThread = -1;
  return done;
}

// ---- Queries ----

float rpgActorGetWalkSpeed(const RpgActor* a) {
  float walk = 0.0f;
  if (a != nullptr && a->unit != nullptr) rpgUnitGetMoveSpeeds(a->unit, &walk, nullptr);
  // A speed of 0 also stands for a missing unit, so callers get a usable speed in both cases.
  return walk != 0.0f ? walk : 0.02f;
}

float rpgActorGetRunSpeed(const RpgActor* a) {
  float run = 0.0f;
  if (a != nullptr && a->unit != nullptr) rpgUnitGetMoveSpeeds(a->unit, nullptr, &run);
  return run != 0.0f ? run : 0.075f;
}

float rpgActorGetHeight(const RpgActor* a) {
  if (a == nullptr) return 0.0f;
  const stChara* r = rpgActorGetRecord(a);
  // The 0.55 is added on each query and not stored, so the height drops back by itself when the
  // transformation ends.
  return a->height + (r != nullptr && dbCharaIsTransformed(r) && dbCharaIsTransformType(r) ? 0.55f : 0.0f);
}

float rpgActorGetExtraHeightA(const RpgActor*) { return 0.0f; }
float rpgActorGetExtraHeightB(const RpgActor*) { return 0.0f; }

void rpgActorGetHeightVector(const RpgActor* a, float* x, float* y, float* z) {
  if (x != nullptr) *x = 0.0f;
  if (y != nullptr) *y = rpgActorGetHeight(a);
  if (z != nullptr) *z = 0.0f;
}

float rpgActorSqrt(float value) { return std::sqrt(value); }

void rpgActorGetFocusPoint(const RpgActor* a, float* x, float* y, float* z, bool clamp) {
  float h = rpgActorGetHeight(a) * 0.7f;
  // Keeps the point usable for very small and very large actors: a height of 1.0 gives 0.7 and is
  // raised to 0.75, while 5.0 gives 3.5 and is lowered to 2.5.
  if (clamp) h = h < 0.75f ? 0.75f : (h > 2.5f ? 2.5f : h);
  float p[3];
  rpgActorGetPos(a, &p[0], &p[1], &p[2]);
  // The fixed value replaces the actor's own ground height; the part h is still added to it below.
  if (a != nullptr && a->useFixedFocusY != 0) p[1] = a->fixedFocusY;
  if (x != nullptr) *x = p[0];
  if (y != nullptr) *y = p[1] + h;
  if (z != nullptr) *z = p[2];
}

namespace {
float ramProbeSize(const RpgActor* a) { return rpgActorGetHeight(a) > 1.25f ? 1.5f : 1.1f; }
}  // namespace

bool rpgActorGetGroundProbe(const RpgActor* a, float point[3], float* halfSize) {
  const float s = ramProbeSize(a);
  rpgActorGetPos(a, &point[0], &point[1], &point[2]);
  // Raised by half its size so that the probe rests on the actor's feet: size 1.1 puts the centre
  // 0.55 above them. The wall probe leaves its point at the feet.
  point[1] += s / 2.0f;
  if (halfSize != nullptr) *halfSize = s / 2.0f;
  return true;
}

bool rpgActorGetWallProbe(const RpgActor* a, float point[3], float* size, float* halfSize) {
  const float s = ramProbeSize(a);
  rpgActorGetPos(a, &point[0], &point[1], &point[2]);
  if (size != nullptr) *size = s;
  if (halfSize != nullptr) *halfSize = s / 2.0f;
  return true;
}

stChara* rpgActorGetRecord(const RpgActor* a) {
  return a != nullptr && a->unit != nullptr ? rpgUnitGetRecord(a->unit) : nullptr;
}

int32_t rpgActorGetRecordValue(const RpgActor* a) {
  const stChara* r = rpgActorGetRecord(a);
  return r != nullptr ? dbCharaGetLevel(r) : 1;
}

int32_t rpgActorGetHp(const RpgActor* a) {
  const stChara* r = rpgActorGetRecord(a);
  return r != nullptr ? dbCharaGetHp(r) : 0;
}
int32_t rpgActorSetHp(RpgActor* a, int32_t value) {
  stChara* r = rpgActorGetRecord(a);
  return r != nullptr ? dbCharaSetHp(r, value) : 0;
}
int32_t rpgActorGetMaxHp(const RpgActor* a) {
  const stChara* r = rpgActorGetRecord(a);
  return r != nullptr ? dbCharaGetMaxHp(r) : 0;
}
int32_t rpgActorGetHpPercent(const RpgActor* a) {
  const int32_t max = rpgActorGetMaxHp(a);
  if (max == 0) return 0;
  // The fraction is cut off, so 199 of 200 gives 99, and 1 of 300 gives 0 although the actor still
  // has a point left.
  return static_cast<int32_t>(static_cast<float>(rpgActorGetHp(a)) * 100.0f / static_cast<float>(max));
}
int32_t rpgActorAddHp(RpgActor* a, int32_t delta) {
  stChara* r = rpgActorGetRecord(a);
  if (r == nullptr) return 0;
  const int32_t old = dbCharaGetHp(r);
  dbCharaSetHp(r, old + delta);
  // Returns the change that really took place, read back from the record. If 50 is added to 90 and
  // the record then holds 100, the result is 10. The SP and gauge versions work in the same way.
  return dbCharaGetHp(r) - old;
}
int32_t rpgActorGetSp(const RpgActor* a) {
  const stChara* r = rpgActorGetRecord(a);
  return r != nullptr ? dbCharaGetSp(r) : 0;
}
int32_t rpgActorSetSp(RpgActor* a, int32_t value) {
  stChara* r = rpgActorGetRecord(a);
  return r != nullptr ? dbCharaSetSp(r, value) : 0;
}
int32_t rpgActorGetMaxSp(const RpgActor* a) {
  const stChara* r = rpgActorGetRecord(a);
  return r != nullptr ? dbCharaGetMaxSp(r) : 0;
}
int32_t rpgActorAddSp(RpgActor* a, int32_t delta) {
  stChara* r = rpgActorGetRecord(a);
  if (r == nullptr) return 0;
  const int32_t old = dbCharaGetSp(r);
  dbCharaSetSp(r, old + delta);
  return dbCharaGetSp(r) - old;
}
int32_t rpgActorGetGauge(const RpgActor* a) {
  const stChara* r = rpgActorGetRecord(a);
  return r != nullptr ? dbCharaGetGauge(r) : 0;
}
int32_t rpgActorSetGauge(RpgActor* a, int32_t value) {
  stChara* r = rpgActorGetRecord(a);
  return r != nullptr ? dbCharaSetGauge(r, value) : 0;
}
int32_t rpgActorGetGaugeMax(const RpgActor* a) {
  const stChara* r = rpgActorGetRecord(a);
  return r != nullptr ? dbCharaGetGaugeMax(r) : 0;
}
int32_t rpgActorAddGauge(RpgActor* a, int32_t delta) {
  stChara* r = rpgActorGetRecord(a);
  if (r == nullptr) return 0;
  const int32_t old = dbCharaGetGauge(r);
  dbCharaSetGauge(r, old + delta);
  return dbCharaGetGauge(r) - old;
}

void rpgActorTripleSet(RpgActorTriple* t, int32_t a, int32_t b, int32_t c) {
  if (t == nullptr) return;
  t->a = a;
  t->b = b;
  t->c = c;
}
void rpgActorTripleGet(const RpgActorTriple* t, int32_t* a, int32_t* b, int32_t* c) {
  if (t == nullptr) return;
  if (a != nullptr) *a = t->a;
  if (b != nullptr) *b = t->b;
  if (c != nullptr) *c = t->c;
}
