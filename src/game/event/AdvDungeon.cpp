/*
 * Plays a scene inside the dungeon by reading poses from the named nodes of a curve model each
 * frame and applying them to characters, lights, effects and the pad. The state sits in one
 * AdvDungeonScene inside the resource work: advDungeonInit prepares it, advDungeonBindChara fills
 * its slots, advDungeonUpdate drives it and advDungeonShutdown gives everything back. A slot goes
 * from loading to loaded to playing, and it plays only after a start value lets it appear. Pause
 * and skip each keep an effect task whose life marks the condition. Calls into the engine layers
 * go mostly through a replaceable table of functions, the port.
 */
#include "game/event/AdvDungeon.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "database/state/DbParty.h"
#include "game/core/GameCore.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/dungeon/DungeonMain.h"
#include "game/event/AdvResource.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgDungeon.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "graphics/ribbon/WeaponAuraField.h"
#include "model/object/IsmObject.h"
#include "model/object/IsmScript.h"
#include "runtime/speed/SpeedWork.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "sources/ctrl/Controller/Ctrl.h"

namespace {

// Converts curve rotations from degrees to radians: 90 becomes about 1.5708.
constexpr float kAdvDngDegrees = 0.017453289f;
constexpr int32_t kAdvDngEffectPriority = 0x7FFFFFFF;
// The formation slot value that is read as not being in the formation.
constexpr uint32_t kAdvDngFormationNone = 4;

// ---- The default port: the real layers ----

stChara* advDngRecord(RpgUnit* u) { return u != nullptr ? rpgUnitGetRecord(u) : nullptr; }

// A unit also counts as in the formation when its partner holds a place there. A partner id of 0
// or below means no partner, and a unit without a record is never in the formation.
bool advDngUnitInFormation(RpgUnit* u) {
  const stChara* c = advDngRecord(u);
  if (c == nullptr) return false;
  if (dbGetFormationSlot(u->charId) != static_cast<int32_t>(kAdvDngFormationNone)) return true;
  const int32_t partner = dbCharaGetPartnerId(c);
  return partner > 0 && dbGetFormationSlot(partner) != static_cast<int32_t>(kAdvDngFormationNone);
}

// Asks the manager whether it owns the task before asking whether it is dead, because the scene
// keeps these pointers across frames and the task may have ended meanwhile.
bool advDngEffectAlive(PruvTask* t) {
  PruvTaskManager* m = gtfGetManager();
  return t != nullptr && m != nullptr && m->Owns(t) && !m->IsDead(t);
}

void advDngActorGetPos(const RpgActor* a, float* x, float* y, float* z) { rpgActorGetPos(a, x, y, z); }

PruvTask* advDngCreateCrossFade(int32_t priority) {
  PruvTask* t = CrossFade_Create(priority);
  if (t == nullptr) return nullptr;
  ScrEff_SetActive(t, true);
  ScrEff_SetTween(t, 2, 1.0f, 0.0f, 0.0f);
  return t;
}

// The task is told to end itself once the fade is done, so the caller may drop its pointer
// straight away, as advDungeonResume does.
void advDngEffectFadeOut(PruvTask* t) {
  if (!advDngEffectAlive(t)) return;
  ScrEff_FadeOut(t, 2, 2.0f);
  ScrEff_SetEndWhenDone(t);
}

void advDngEffectKill(PruvTask* t) {
  if (advDngEffectAlive(t)) ScrEff_Kill(t);
}

AdvDungeonPort advDngDefaultPort() {
  AdvDungeonPort p{};
  p.dungeonOpen = [] { return rdMainGetWork() != nullptr; };
  p.dungeonIdle = rdMainIsIdle;
  p.setupPartDraw = rpgCoreSetupPartDraw;
  p.setWorldVisible = [](bool on) { rpgCoreSetWorldVisible(on); };
  p.getUnit = rpgCoreGetUnit;
  p.releaseExtraUnits = rpgCoreReleaseExtraUnits;
  p.groundHeight = rdCollisionGetGroundHeight;
  p.unitShow = rpgUnitShow;
  p.unitHide = rpgUnitHide;
  p.unitSetPosition = rpgUnitSetPosition;
  p.unitSetRotation = rpgUnitSetRotation;
  p.unitSetScale = rpgUnitSetScale;
  p.unitSetColor = rpgUnitSetColor;
  p.unitPlayEventVoice = rpgUnitPlayEventVoice;
  p.unitStopVoice = rpgUnitStopVoice;
  p.unitPauseVoice = [](RpgUnit* u, bool on) { rpgUnitPauseVoice(u, on); };
  p.unitFaceQuery = rpgUnitFaceQuery;
  p.unitSetFaceChannels = [](RpgUnit* u, bool a, bool b) { rpgUnitSetFaceChannels(u, a, b); };
  p.unitSetFaceLevels = [](RpgUnit* u, float a, float b) { rpgUnitSetFaceLevels(u, a, b); };
  p.unitHasRecord = [](RpgUnit* u) { return advDngRecord(u) != nullptr; };
  p.unitIsTransformed = [](RpgUnit* u) { return dbCharaIsTransformed(advDngRecord(u)); };
  p.unitInFormation = advDngUnitInFormation;
  // The unit layer takes the request without answering; a unit without a record cannot load.
  p.unitLoadNormalModel = [](RpgUnit* u, int32_t flags, int32_t priority) {
    if (advDngRecord(u) == nullptr) return false;
    rpgUnitLoadNormalModel(u, flags, priority);
    return true;
  };
  p.unitLoadAlternateModel = [](RpgUnit* u, int32_t priority) {
    if (advDngRecord(u) == nullptr) return false;
    rpgUnitLoadAlternateModel(u, priority);
    return true;
  };
  p.unitIsLoading = [](RpgUnit* u) { return rpgUnitIsLoading(u); };
  p.actorInit = rpgActorInit;
  p.actorUpdate = rpgActorUpdate;
  p.actorUpdateMotion = rpgActorUpdateMotion;
  p.actorPlayMotion = [](RpgActor* a, int32_t motion) { return rpgActorRequestMotion(a, motion, true); };
  p.actorReleaseMotion = [](RpgActor* a, int32_t motion) { rpgActorReleaseMotion(a, motion); };
  p.actorIsMotionRequested = rpgActorIsMotionRequested;
  p.actorIsAnyMotionRequested = rpgActorIsAnyMotionRequested;
  p.actorSetPos = rpgActorSetPos;
  p.actorGetPos = advDngActorGetPos;
  p.curveObject = ism2ScriptGetObject;
  p.nodePose = ism2ObjGetNodeAnimPose;
  p.speedFactor = speedWorkGetFactor;
  p.setSpeed = speedWorkSetTarget;
  p.scriptModelSpeed = ism2ScriptSetSpeed;
  p.scriptModelsPause = [](bool on) {
    if (on) {
      ism2ScriptPause();
    } else {
      ism2ScriptResume();
    }
  };
  p.setLightDirection = gameCoreSetLightDirection;
  p.setAmbientColor = gameCoreSetAmbientColor;
  p.setLightColor = gameCoreSetLightColor;
  p.startColorOverlay = gameCoreStartColorOverlay;
  p.endColorOverlay = gameCoreEndColorOverlay;
  p.setBattleFlag = [](uint32_t bits) {
    PruvTaskManager* m = gtfGetManager();
    PruvTask* t = rpgCoreGetBattleTask();
    // Without a running battle the request is dropped silently.
    if (m == nullptr || t == nullptr || !m->Owns(t)) return;
    // The battle's work starts with its task and state, then the request flag word.
    struct Head {
      // The fields must keep the order and sizes of the real work, because GetTaskWork returns an
      // untyped pointer. With 8-byte pointers requestFlags lies at offset 16 (8 + 4 + 4); a wrong
      // layout would set bits in some other field.
      PruvTask* task;
      int32_t state;
      int32_t resumeState;
      uint32_t requestFlags;
    };
    if (auto* w = static_cast<Head*>(m->GetTaskWork(t)); w != nullptr) w->requestFlags |= bits;
  };
  p.createBlur = advCreateBlurEffect;
  p.createCrossFade = advDngCreateCrossFade;
  p.effectFadeOut = advDngEffectFadeOut;
  p.effectKill = advDngEffectKill;
  p.effectAlive = advDngEffectAlive;
  p.releaseWeaponTrails = rpgWeaponAuraReleaseEvent;
  p.padRumble = ctrlRumble;
  return p;
}

AdvDungeonPort g_advDngPort = advDngDefaultPort();

const AdvDungeonPort& port() { return g_advDngPort; }

// The kind alone marks a slot as taken, so zeroing a slot frees it.
bool advDngSlotInUse(const AdvEventSlot* s) { return s != nullptr && s->kind != 0; }

// Also clears a pointer whose task has ended, so after a call pauseEffect is either null or a live
// task.
bool advDngPauseLive(AdvDungeonScene* d) {
  if (d->pauseEffect != nullptr && !port().effectAlive(d->pauseEffect)) d->pauseEffect = nullptr;
  return d->pauseEffect != nullptr;
}

bool advDngSkipLive(AdvDungeonScene* d) {
  if (d->skipEffect != nullptr && !port().effectAlive(d->skipEffect)) d->skipEffect = nullptr;
  return d->skipEffect != nullptr;
}

// Gives null both when no voice is set and when the speaking slot has been released since, because
// a release zeroes its unit.
RpgUnit* advDngVoiceUnit(const AdvDungeonScene* d) {
  if (d->voiceSlot < 0 || d->voiceSlot >= kAdvDungeonSlots) return nullptr;
  return d->slots[d->voiceSlot].actor.unit;
}

// The actor's current motion becomes `motion` (queued motion dropped), marked changed when it differs.
void advDngSetMotion(RpgActor* a, int32_t motion) {
  a->queuedMotion = -1;
  // The curves name a motion every frame; returning early keeps previousMotion from being
  // overwritten with the motion already playing.
  if (a->motion == motion) return;
  a->flags |= kRpgActorMotionChanged;
  a->previousMotion = a->motion;
  a->motion = motion;
}

void advDngReleaseEventMotions(RpgActor* a) {
  for (int32_t m = kAdvDungeonEventMotionFirst; m <= kAdvDungeonEventMotionLast; ++m) port().actorReleaseMotion(a, m);
}

// The motion a curve's scale gives: the nearest whole number below it plus a little, as an event motion.
int32_t advDngMotionOf(float scale) { return static_cast<int32_t>(scale + 0.1f) + 183; }

// The normal/transformed model switch of a slot; true while it still runs.
void advDngCharaPrepare(AdvEventSlot* s) {
  // The first load of a slot has to finish before a switch may begin; until then the request bit
  // just waits.
  if (s->state == kAdvSlotLoading || (s->flags & kAdvSlotSwitchRequested) == 0) return;
  RpgActor* a = &s->actor;
  // Waits until no motion request is left on the actor, which is why advDungeonRequestSwitch
  // releases the event motions.
  if (port().actorIsAnyMotionRequested(a)) return;
  // The loading bit makes sure the other model is requested once; the following frames skip this
  // block and only wait for the load.
  if ((s->flags & kAdvSlotSwitchLoading) == 0) {
    a->flags &= ~kRpgActorEquipped;
    const bool ok = port().unitIsTransformed(a->unit) ? port().unitLoadNormalModel(a->unit, 2, 2)
                                                      : port().unitLoadAlternateModel(a->unit, 2);
    if (!ok) return;  // tried again next frame
    s->flags |= kAdvSlotSwitchLoading;
  }
  // The actor is updated only once the unit has stopped loading, and the switch counts as finished
  // when that update returns true.
  if (port().unitIsLoading(a->unit) || !port().actorUpdate(a)) return;
  // Keeps whether the number of switches is odd: 0 becomes 1 after the first and 0 again after the
  // second. advDungeonReleaseChara uses it to tell whether a form has to be undone.
  s->switched ^= 1;
  s->flags &= ~(kAdvSlotSwitchRequested | kAdvSlotSwitchLoading);
  // A slot that is loaded but has not appeared stays hidden; advDngCharaStart shows it when its
  // turn comes.
  if (s->state != kAdvSlotLoaded) port().unitShow(a->unit);
}

void advDngCharaStart(AdvEventSlot* s, int32_t slot, int32_t startValue) {
  if (s->state != kAdvSlotLoaded) return;
  // A start value of -1 lets every loaded slot appear; otherwise the slot's appear value must not
  // exceed it. With a start value of 2, slots with appear 0, 1 and 2 come in and one with 3 waits
  // for a later start.
  if (startValue != -1 && s->appear > startValue) return;
  port().unitShow(s->actor.unit);
  // Spreads the characters along x so that they do not stand in one spot when no curve places
  // them: slot 4 starts at x 6.0.
  port().unitSetPosition(s->actor.unit, static_cast<float>(slot) * 1.5f, 0.0f, 0.0f);
  s->state = kAdvSlotPlaying;
  QV_LOG_INFO("events: dungeon scene slot %d appears", slot);
}

void advDngUpdateChara(AdvEventSlot* s, int32_t slot, const IsmObject* curves) {
  if (!advDngSlotInUse(s) || s->state == kAdvSlotFree) return;
  // Runs before the state checks, so a model switch goes on for a slot that is loaded but not yet
  // playing.
  advDngCharaPrepare(s);
  RpgActor* a = &s->actor;
  // A slot that finishes loading only becomes loaded here. It appears in a later update that
  // carries a start value.
  if (s->state == kAdvSlotLoading) {
    if (port().actorUpdate(a)) {
      s->state = kAdvSlotLoaded;
      QV_LOG_INFO("events: dungeon scene slot %d ready", slot);
    }
    return;
  }
  if (s->state != kAdvSlotPlaying) return;
  char name[40];
  float t[3], r[3], sc[3];
  // The slot number is padded to three digits, so slot 2 reads the node advDungeon_chara002. When
  // a node is missing the character keeps its earlier values.
  std::snprintf(name, sizeof name, "advDungeon_chara%03d", slot);
  if (port().nodePose(curves, name, t, r, sc)) {
    port().actorSetPos(a, t[0], t[1], t[2]);
    a->rotation[0] = r[0] * kAdvDngDegrees;
    a->rotation[1] = r[1] * kAdvDngDegrees;
    a->rotation[2] = r[2] * kAdvDngDegrees;
    port().unitSetRotation(a->unit, a->rotation[0], a->rotation[1], a->rotation[2], -1.0f);
    port().unitSetScale(a->unit, sc[0], sc[1], sc[2]);
  }
  std::snprintf(name, sizeof name, "advDungeon_chara_draw%03d", slot);
  // This node carries no pose: its translation and first rotation value are the four colour
  // values, and its first scale value selects the motion.
  if (port().nodePose(curves, name, t, r, sc)) {
    port().unitSetColor(a->unit, t[0], t[1], t[2], r[0]);
    // The small addition absorbs float error before the cut to a whole number: 4.95 becomes 5.05,
    // then 5, then motion 188.
    advDngSetMotion(a, advDngMotionOf(sc[0]));
  }
  // Curve heights are above the ground under the character.
  float x = 0.0f, y = 0.0f, z = 0.0f, ground = 0.0f;
  port().actorGetPos(a, &x, &y, &z);
  // A curve height of 0.5 over ground at 2.0 places the character at 2.5. When no ground is found
  // the height stays as it is.
  if (port().groundHeight(x, z, &ground)) port().actorSetPos(a, x, y + ground, z);
  port().actorUpdateMotion(a, true, false);
}

void advDngUpdateEffects(AdvDungeonScene* d, const IsmObject* curves) {
  AdvDungeonEffects& e = d->effects;
  char name[40];
  float t[3], r[3], s[3];
  // Entry 0 is never written; the nodes count from 1.
  for (int32_t i = 1; i < kAdvDungeonEffects; ++i) {
    std::snprintf(name, sizeof name, "advDungeon_effect_draw%03d", i);
    // The first missing node ends the loop, so effects must be numbered without gaps, and entries
    // behind a gap keep their old values.
    if (!port().nodePose(curves, name, t, r, s)) break;
    e.draw[i][0] = t[0];
    e.draw[i][1] = t[1];
    e.draw[i][2] = t[2];
    e.draw[i][3] = r[0];
    // The second scale value is an on/off switch and the first is the effect number: 12.0 with the
    // switch at 1 gives 12, and with the switch at 0 it gives 0, meaning no effect.
    e.number[i] = s[1] > 0.5f ? static_cast<int32_t>(s[0] + 0.1f) : 0;
    std::snprintf(name, sizeof name, "advDungeon_effect%03d", i);
    if (!port().nodePose(curves, name, t, r, s)) break;
    std::memcpy(e.position[i], t, sizeof t);
    // Rotations are stored just as the curve gives them, without the conversion to radians that
    // characters get.
    std::memcpy(e.rotation[i], r, sizeof r);
    std::memcpy(e.scale[i], s, sizeof s);
    float ground = 0.0f;
    // The ground is looked up only for effects that are on. The position was copied fresh from the
    // curve just before, so the height does not add up over frames.
    if (e.number[i] != 0 && port().groundHeight(t[0], t[2], &ground)) e.position[i][1] += ground;
  }
}

void advDngUpdateScene(AdvDungeonScene* d, const IsmObject* curves, bool started) {
  float t[3], r[3], s[3];
  if (port().nodePose(curves, "advDungeon_dir_vec", t, r, s)) {
    // A direction of almost zero length has no meaning for a light, so it is replaced by one
    // pointing straight down.
    if (std::fabs(t[0]) < 0.001f && std::fabs(t[1]) < 0.001f && std::fabs(t[2]) < 0.001f) t[1] = -1.0f;
    port().setLightDirection(t[0], t[1], t[2]);
  }
  if (port().nodePose(curves, "advDungeon_dir_color", t, r, s)) port().setAmbientColor(t[0], t[1], t[2], r[0]);
  if (port().nodePose(curves, "advDungeon_amb_color", t, r, s)) port().setLightColor(t[0], t[1], t[2], r[0]);
  if (port().nodePose(curves, "advDungeon_SceneSwitch", t, r, s)) {
    const uint8_t on = t[0] > 0.5f ? 1 : 0;
    if (on != d->sceneSwitch) QV_LOG_INFO("events: the dungeon scene switch turns %s", on != 0 ? "on" : "off");
    d->sceneSwitch = on;
  }
  // The first value works as a trigger, not a level: a step of more than 0.5 from the last trigger
  // fires once. Going from 0 to 1 vibrates, staying at 1 does not, and going on to 2 vibrates
  // again.
  if (port().nodePose(curves, "advDungeon_pad_vibration", t, r, s) && std::fabs(t[0] - d->vibrationTrigger) > 0.5f) {
    d->vibrationTrigger = t[0];
    d->vibration = AdvVibrationRequest{};
    d->vibration.mode = 2;
    // Curve values are forced into range: strength to 0..1 and duration to 0..900 frames.
    d->vibration.strength = t[1] < 0.0f ? 0.0f : (t[1] > 1.0f ? 1.0f : t[1]);
    d->vibration.duration = t[2] < 0.0f ? 0.0f : (t[2] > 900.0f ? 900.0f : t[2]);
    ++d->vibrationCount;
    // Turns frames at 60 per second into rounded milliseconds: 30 frames give 500 ms and the limit
    // of 900 gives 15000 ms.
    const auto ms = static_cast<uint32_t>(d->vibration.duration * 1000.0f / 60.0f + 0.5f);
    const int32_t pads = port().padRumble != nullptr ? port().padRumble(d->vibration.strength, ms) : 0;
    QV_LOG_INFO("events: the dungeon scene vibrates the pad (strength %.2f for %u ms, %d pads)",
                static_cast<double>(d->vibration.strength), ms, pads);
  }
  // The effect table is left alone in the frame that takes a start value and filled from the next
  // one on.
  if (!started) advDngUpdateEffects(d, curves);
}

// The weapon ribbons sample the scene's actors while a scene plays.
void* advDngWeaponWork() {
  AdvDungeonScene* d = advDungeonGetWork();
  // The states are compared by order, so renumbering them would change when the ribbons see the
  // scene.
  return d != nullptr && d->state >= kAdvDngStarted ? d : nullptr;
}

RpgActor* advDngWeaponActor(int32_t slot) {
  AdvEventSlot* s = advDungeonGetChara(slot);
  return s != nullptr && s->actor.unit != nullptr ? &s->actor : nullptr;
}

}  // namespace

const AdvDungeonPort& advDungeonPort() { return g_advDngPort; }

// Built on the first call and unaffected by advDungeonSetPort, so a replacement port can start as
// a copy of it.
const AdvDungeonPort& advDungeonDefaultPort() {
  static const AdvDungeonPort def = advDngDefaultPort();
  return def;
}

// The port is copied, so the caller's struct need not outlive the call; null brings the real
// layers back.
void advDungeonSetPort(const AdvDungeonPort* p) { g_advDngPort = p != nullptr ? *p : advDngDefaultPort(); }

void advDungeonRegisterWeaponWorld() {
  // Reads the current world and changes two entries of it, so callbacks set by others survive.
  WeaponAuraWorld world = rpgWeaponAuraGetWorld();
  world.eventDungeonWork = advDngWeaponWork;
  world.eventCharaActor = advDngWeaponActor;
  rpgWeaponAuraSetWorld(world);
}

// ---- Lifecycle ----

AdvDungeonScene* advDungeonGetWork() {
  AdvResourceWork* r = advGetResourceWork();
  return r != nullptr ? &r->dungeon : nullptr;
}

// Wipes the scene without releasing anything, so a scene still in use must go through
// advDungeonShutdown first. The model and voice slot are set to -1 afterwards because 0 is a valid
// value for both.
bool advDungeonInit() {
  AdvDungeonScene* d = advDungeonGetWork();
  if (d == nullptr) return false;
  std::memset(static_cast<void*>(d), 0, sizeof(AdvDungeonScene));
  d->state = kAdvDngPrepared;
  d->curveModel = -1;
  d->voiceSlot = -1;
  d->savedSpeed = 1.0f;
  return true;
}

bool advDungeonShutdown() {
  AdvDungeonScene* d = advDungeonGetWork();
  if (d == nullptr || d->state == kAdvDngNone) return false;
  // The voice is stopped before the slots are released, because the speaking unit is found through
  // its slot.
  advDungeonStopVoice();
  for (int32_t i = 0; i < kAdvDungeonSlots; ++i) advDungeonReleaseChara(i);
  const AdvDungeonPort& p = port();
  // Only a scene that took the world over gives it back; a scene event outside a dungeon has none.
  if (d->state >= kAdvDngStarted || d->curveModel >= 0) {
    p.releaseExtraUnits();
    p.setWorldVisible(false);
  }
  // A skip effect is removed at once, while a pause effect is left to fade out by itself.
  if (advDngSkipLive(d)) p.effectKill(d->skipEffect);
  if (advDngPauseLive(d)) p.effectFadeOut(d->pauseEffect);
  p.releaseWeaponTrails();
  p.setSpeed(1.0f);
  p.scriptModelSpeed(1.0f);
  std::memset(static_cast<void*>(d), 0, sizeof(AdvDungeonScene));
  d->curveModel = -1;
  d->voiceSlot = -1;
  return true;
}

// Returns null when the task cannot be created, in which case none of the settings are applied.
PruvTask* advCreateBlurEffect(int32_t priority) {
  PruvTask* t = AntiAlias_Create(priority);
  if (t == nullptr) return nullptr;
  AntiAlias_SetStrength(t, 2.0f);
  ScrEff_SetActive(t, true);
  ScrEff_SetTween(t, 2, 1.0f, 0.0f, 0.0f);
  ScrEff_SetDuration(t, 15.0f);
  return t;
}

void advDungeonPause() {
  AdvDungeonScene* d = advDungeonGetWork();
  if (d == nullptr) return;
  // Counts nested pauses. While the blur is alive, further calls only raise the count, so the
  // saved speed is not overwritten by one read during the pause.
  ++d->pauseDepth;
  if (advDngPauseLive(d)) return;
  const AdvDungeonPort& p = port();
  d->pauseEffect = p.createBlur(kAdvDngEffectPriority);
  if (RpgUnit* u = advDngVoiceUnit(d)) p.unitPauseVoice(u, true);
  for (AdvEventSlot& s : d->slots)
    if (s.state == kAdvSlotPlaying) p.unitHide(s.actor.unit);
  p.scriptModelsPause(true);
  p.setWorldVisible(false);
  d->savedSpeed = p.speedFactor();
  QV_LOG_INFO("events: the dungeon scene pauses");
}

void advDungeonResume() {
  AdvDungeonScene* d = advDungeonGetWork();
  if (d == nullptr) return;
  --d->pauseDepth;
  // Only the last resume does the work: after two pauses the first resume leaves a depth of 1 and
  // returns.
  if (d->pauseDepth > 0) return;
  // A resume without a pause would leave -1 here; setting 0 keeps the next pause and resume in
  // step.
  d->pauseDepth = 0;
  if (!advDngPauseLive(d)) return;
  const AdvDungeonPort& p = port();
  p.effectFadeOut(d->pauseEffect);
  d->pauseEffect = nullptr;
  if (RpgUnit* u = advDngVoiceUnit(d)) p.unitPauseVoice(u, false);
  for (AdvEventSlot& s : d->slots)
    if (s.state == kAdvSlotPlaying) p.unitShow(s.actor.unit);
  p.scriptModelsPause(false);
  // Before the scene plays the world stays hidden; the first playing frame in advDungeonUpdate
  // shows it.
  if (d->state == kAdvDngPlaying) p.setWorldVisible(true);
  p.setSpeed(d->savedSpeed);
  QV_LOG_INFO("events: the dungeon scene resumes");
}

void advDungeonBeginSkip() {
  AdvDungeonScene* d = advDungeonGetWork();
  // The effect pointer doubles as the skip flag, so a second call during the cross fade does
  // nothing and advDungeonIsSkipping turns false once the task has ended.
  if (d == nullptr || advDngSkipLive(d)) return;
  const AdvDungeonPort& p = port();
  d->skipEffect = p.createCrossFade(kAdvDngEffectPriority);
  advDungeonStopVoice();
  p.setWorldVisible(false);
  QV_LOG_INFO("events: the dungeon scene is skipped");
}

bool advDungeonIsSkipping() {
  AdvDungeonScene* d = advDungeonGetWork();
  return d != nullptr && advDngSkipLive(d);
}

// ---- The per-frame driver ----

void advDungeonUpdate() {
  AdvDungeonScene* d = advDungeonGetWork();
  // A paused scene stops here, so loads and model switches in its slots stand still as well.
  if (d == nullptr || d->state == kAdvDngNone || advDngPauseLive(d) || d->curveModel < 0) return;
  const AdvDungeonPort& p = port();
  const IsmObject* curves = p.curveObject(d->curveModel);
  // Without a curve object nothing advances, and the state is left alone so that a later frame can
  // begin the scene.
  if (curves == nullptr) return;
  if (d->state == kAdvDngStarted) {
    p.endColorOverlay();
    p.setWorldVisible(true);
    d->state = kAdvDngPlaying;
    QV_LOG_INFO("events: the dungeon scene plays");
  }
  // The start value is used up in one frame: it lets waiting slots appear and is then set to 0,
  // which means nothing to start.
  const bool started = d->startValue != 0;
  if (started) {
    for (int32_t i = 0; i < kAdvDungeonSlots; ++i) advDngCharaStart(&d->slots[i], i, d->startValue);
    d->startValue = 0;
    // Forgets the trigger of an earlier start, so a curve that begins at 0 does not vibrate the
    // pad right away.
    d->vibrationTrigger = 0.0f;
  }
  for (int32_t i = 0; i < kAdvDungeonSlots; ++i) advDngUpdateChara(&d->slots[i], i, curves);
  // Slots are updated before the scene plays too, which lets characters finish loading in advance.
  if (d->state == kAdvDngPlaying) advDngUpdateScene(d, curves, started);
}

// ---- Slots ----

bool advDungeonBindChara(int32_t slot, int32_t kind, int32_t a, int32_t b, int32_t appear, int32_t key) {
  const AdvDungeonPort& p = port();
  AdvDungeonScene* d = advDungeonGetWork();
  if (!p.dungeonOpen() || kind == 0 || d == nullptr || slot < 0 || slot >= kAdvDungeonSlots) return false;
  AdvEventSlot& s = d->slots[slot];
  // A taken slot is refused, not replaced; it has to be released first.
  if (s.kind != 0) return false;
  RpgUnit* unit = nullptr;
  switch (kind) {
    case 1:
      unit = p.getUnit(7, a);
      break;
    case 2:
      unit = p.getUnit(8, a);
      break;
    case 3:
      // Clone ids are model × 1000 + variant: both parts must fit.
      if (a < 0 || b < 0 || b >= 1000 || a > 2000000) return false;
      // Model 12 with variant 34 gives 12034. The largest pair allowed, 2000000 and 999, gives
      // 2000000999, which still fits an int32_t.
      unit = p.getUnit(9, a * 1000 + b);
      break;
    default:
      return false;
  }
  if (unit == nullptr) {
    QV_LOG_WARN("events: dungeon scene slot %d: no unit of kind %d (%d, %d)", slot, kind, a, b);
    return false;
  }
  s.appear = appear;
  // Nothing is waited for here; the load is carried on by advDungeonUpdate, one step per frame.
  s.state = kAdvSlotLoading;
  s.switched = 0;
  s.kind = kind;
  s.key = key;
  s.flags = 0;
  p.actorInit(&s.actor);
  s.actor.flags |= kRpgActorEventSlot;
  s.actor.unit = unit;
  QV_LOG_INFO("events: dungeon scene slot %d bound (kind %d, key %d)", slot, kind, key);
  return true;
}

void advDungeonReleaseChara(int32_t slot) {
  AdvEventSlot* s = advDungeonGetChara(slot);
  if (s == nullptr) return;
  const AdvDungeonPort& p = port();
  RpgActor* a = &s->actor;
  if (a->unit != nullptr && s->state == kAdvSlotPlaying) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    p.actorGetPos(a, &x, &y, &z);
    QV_LOG_INFO("events: dungeon scene slot %d leaves the scene at (%.2f, %.2f, %.2f)", slot, x, y, z);
  }
  if (a->unit != nullptr && p.unitHasRecord(a->unit)) {
    // The actor is moved to motion 1 before the event motions are released, so that it is not left
    // on one of them.
    advDngSetMotion(a, 1);
    p.actorUpdateMotion(a, false, true);
    advDngReleaseEventMotions(a);
    // A unit outside the formation gets its normal model back if its form was switched an odd
    // number of times. A unit in the formation keeps the form it has.
    if (!p.unitInFormation(a->unit) && s->switched != 0 && p.unitLoadNormalModel(a->unit, 0, 2)) {
      a->flags &= ~kRpgActorEquipped;
      p.actorUpdate(a);
    }
    p.unitHide(a->unit);
  }
  std::memset(static_cast<void*>(s), 0, sizeof *s);
}

// Returns null for a slot out of range and for a free one, so callers can pass slot numbers on
// unchecked.
AdvEventSlot* advDungeonGetChara(int32_t slot) {
  AdvDungeonScene* d = advDungeonGetWork();
  if (d == nullptr || slot < 0 || slot >= kAdvDungeonSlots) return nullptr;
  return advDngSlotInUse(&d->slots[slot]) ? &d->slots[slot] : nullptr;
}

// The lowest slot wins when several share a key, and the output is left untouched when none
// matches.
bool advDungeonFindByKey(int32_t key, int32_t* slot) {
  AdvDungeonScene* d = advDungeonGetWork();
  if (d == nullptr) return false;
  for (int32_t i = 0; i < kAdvDungeonSlots; ++i) {
    if (!advDngSlotInUse(&d->slots[i]) || d->slots[i].key != key) continue;
    if (slot != nullptr) *slot = i;
    return true;
  }
  return false;
}

// Only records the request; the model change itself runs in advDngCharaPrepare over the next
// updates.
void advDungeonRequestSwitch(int32_t slot) {
  AdvEventSlot* s = advDungeonGetChara(slot);
  if (s == nullptr) return;
  s->flags |= kAdvSlotSwitchRequested;
  advDngReleaseEventMotions(&s->actor);
}

// ---- Voice ----

bool advDungeonPlayVoice(int32_t key, int32_t voice) {
  AdvDungeonScene* d = advDungeonGetWork();
  if (d == nullptr) return false;
  // The current voice is stopped first, even if the new one then cannot be played.
  advDungeonStopVoice();
  int32_t slot = -1;
  if (!advDungeonFindByKey(key, &slot)) return false;
  AdvEventSlot& s = d->slots[slot];
  if (s.state == kAdvSlotLoading || s.actor.unit == nullptr) return false;
  if (!port().unitPlayEventVoice(s.actor.unit, voice)) return false;
  // Set only after the voice has started, so a failed call leaves no slot marked as speaking.
  d->voiceSlot = slot;
  QV_LOG_INFO("events: dungeon scene slot %d speaks voice %d", slot, voice);
  return true;
}

// Tells whether a slot is marked as speaking, not whether sound is still heard: the mark stays
// until advDungeonStopVoice or a reset of the scene.
bool advDungeonIsVoiceSet() {
  const AdvDungeonScene* d = advDungeonGetWork();
  return d != nullptr && d->voiceSlot >= 0;
}

void advDungeonStopVoice() {
  AdvDungeonScene* d = advDungeonGetWork();
  if (d == nullptr) return;
  if (RpgUnit* u = advDngVoiceUnit(d)) port().unitStopVoice(u);
  d->voiceSlot = -1;
}
