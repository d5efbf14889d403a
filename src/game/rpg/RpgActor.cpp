/*
 * Puts an actor record into its starting state and passes position, rotation, scale and colour on
 * to its unit. Initialisation clears the whole record, then sets the fields whose resting value is
 * not zero, including the nested shake and movement blocks. It also clears the unit pointer, so
 * the setters that drive the unit do nothing until one is attached.
 */
#include "game/rpg/RpgActor.h"

#include <cstring>

#include "game/rpg/RpgUnit.h"

namespace {
constexpr float kRpgActorTurnStep = 0.275f;
constexpr float kRpgActorSlowTurnStep = 0.05f;
constexpr int32_t kRpgActorSlowTurnModel = 428;

TweenCurve rpgActorCurve(uint32_t kind, float start, float end) {
  TweenCurve c;
  c.type = kind;
  c.start = start;
  c.end = end;
  return c;
}
}  // namespace

void rpgActorOriginInit(RpgOrigin* origin) {
  if (origin == nullptr) return;
  *origin = RpgOrigin{};
  for (RpgOriginChannel& ch : origin->channels) {
    // Flat curves from 0 to 0 leave the channel without amplitude until a shake is started.
    ch.envelope = rpgActorCurve(1, 0.0f, 0.0f);
    ch.swing = rpgActorCurve(1, 0.0f, 0.0f);
    ch.sign = 1.0f;
  }
}

void rpgMoveStateInit(MoveState* m) {
  if (m == nullptr) return;
  *m = MoveState{};
  m->gravity = -0.0125f;
  m->moveSpeed = 0.115f;
  // The take-off speed a jump gets: with this gravity it lifts the actor about 0.6 (1.3 after a run),
  // enough to bump a chest hanging above head height; 1.0 here would throw it 40 units up.
  m->jumpSpeed = 0.115f;
  m->turnDivisor = 6.0f;
  m->steps = 1;
  m->actionRequest = -1;
}

void rpgActorInit(RpgActor* a) {
  if (a == nullptr) return;
  *a = RpgActor{};
  a->scriptThread = -1;
  // Current and previous motion start equal and no change flag is raised, so asking for motion 1
  // unforced right after this changes nothing.
  a->motion = 1;
  a->queuedMotion = -1;
  a->previousMotion = 1;
  a->motionSpeed = 1.0f;
  a->oneShotSpeed = -1.0f;
  a->oneShotFade = -1.0f;
  a->radius = 1.0f;
  a->height = 1.0f;
  a->fade = rpgActorCurve(2, 1.0f, 1.0f);
  a->fade2 = rpgActorCurve(2, 1.0f, 1.0f);
  rpgActorOriginInit(&a->origin);
  rpgMoveStateInit(&a->move);
  // Points into this same record: a plain copy of the actor would still refer to the source's move
  // state.
  a->moveStateRef = &a->move;
}

void rpgActorSetPos(RpgActor* a, float x, float y, float z) {
  if (a == nullptr || a->unit == nullptr) return;
  rpgUnitSetPosition(a->unit, x + a->origin.offset[0], y + a->origin.offset[1], z + a->origin.offset[2]);
}

void rpgActorSetRot(RpgActor* a, float x, float yaw, float z, bool smooth) {
  if (a == nullptr || a->unit == nullptr) return;
  float speed = -1.0f;
  if (smooth) {
    // The model comes from the first part of the shown set, index 0 or 5.
    const int32_t model = a->unit->parts[5 * (a->unit->currentSet & 1u)].modelId;
    speed = model == kRpgActorSlowTurnModel ? kRpgActorSlowTurnStep : kRpgActorTurnStep;
  }
  rpgActorSetRotSpeed(a, x, yaw, z, speed);
}

void rpgActorSetRotSpeed(RpgActor* a, float x, float yaw, float z, float speed) {
  if (a == nullptr || a->unit == nullptr) return;
  a->rotation[0] = x;
  a->rotation[1] = yaw;
  a->rotation[2] = z;
  // Speed 0 also counts as turning; a negative speed leaves the flag as it was.
  if (speed >= 0.0f) a->flags |= kRpgActorTurning;
  rpgUnitSetRotation(a->unit, x, yaw, z, speed);
}

void rpgActorSetMotion(RpgActor* a, int32_t motion, bool force) {
  if (a == nullptr) return;
  // Dropped even when the request returns early below.
  a->queuedMotion = -1;
  if (motion == a->motion && !force) return;
  a->flags |= kRpgActorMotionChanged;
  // Forcing the current motion again makes previous and current the same.
  a->previousMotion = a->motion;
  a->motion = motion;
}

void rpgActorSetScale(RpgActor* a, float x, float y, float z) {
  if (a != nullptr && a->unit != nullptr) rpgUnitSetScale(a->unit, x, y, z);
}

void rpgActorSetColor(RpgActor* a, float r, float g, float b, float alpha) {
  if (a != nullptr && a->unit != nullptr) rpgUnitSetColor(a->unit, r, g, b, alpha);
}

void rpgActorClearTraversal(TraversalProbe* probe) {
  // Kind returns to 0, nothing found; the objects pointed to are only forgotten, not freed.
  if (probe != nullptr) *probe = TraversalProbe{};
}
