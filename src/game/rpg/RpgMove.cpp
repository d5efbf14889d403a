/*
 * Moves a field actor by a state machine that runs once per frame. rpgMoveUpdate first reads the
 * ground height and the nearby contact, then steps the current state until it stops changing,
 * turns the actor, and integrates velocity against ground, walls and objects. Climbing, crawling
 * and ledge hanging place the actor themselves and skip the integrator. States share the actor's
 * MoveState: they choose velocity, target yaw and motion, and mvDecide picks the next state from
 * stick, buttons and contact. Collision, camera and level faces come through g_mvOps, which must
 * be set for those parts to work.
 */
#include "game/rpg/RpgMove.h"

#include <algorithm>
#include <cmath>

#include "database/state/DbSettings.h"
#include "game/battle/OrbitCamera.h"
#include "game/rpg/RpgActorStick.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/pad/Pad.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/util/Random.h"

namespace {

constexpr float kMvPi = 3.14159265f;
constexpr float kMvTwoPi = 6.28318531f;
// Feet within this distance of the ground height count as standing on it.
constexpr float kMvGroundSlack = 0.01f;
constexpr float kMvHopTrigger = 0.25f;
// How far below the ledge line the actor's position hangs.
constexpr float kMvLedgeDrop = 1.67f;
// Kept free at both ends of a ledge while hanging, and also used as the sideways distance when
// climbing up onto it.
constexpr float kMvLedgeEnd = 0.8f;
constexpr int32_t kMvMaxStateSteps = 10;

// Each operation may be null. The helpers below test for that, and a missing dungeonOpen hook
// means the player has no control.
RpgMoveOps g_mvOps;

MoveState& mvState(RpgActor* a) { return *a->moveStateRef; }

float mvFrameRate() {
  const float r = frameRateGet();
  return r > 0.0f ? r : 60.0f;
}
// Frame length in sixtieths of a second, 2.0 at 30 fps. Timers count with this fraction, while
// loops that ease or accelerate use the whole number in MoveState::steps.
float mvFrameStep() { return 60.0f / mvFrameRate(); }

bool mvDungeonOpen() { return g_mvOps.dungeonOpen != nullptr && g_mvOps.dungeonOpen(); }
bool mvBusy() { return g_mvOps.partShiftBusy != nullptr && g_mvOps.partShiftBusy(); }
bool mvCollision() { return g_mvOps.collisionPresent != nullptr && g_mvOps.collisionPresent(); }
RpgCamera* mvCamera() { return g_mvOps.camera != nullptr ? g_mvOps.camera() : nullptr; }

void mvGetPos(const RpgActor* a, float p[3]) { rpgActorGetPos(a, &p[0], &p[1], &p[2]); }
void mvSetPos(RpgActor* a, const float p[3]) { rpgActorSetPos(a, p[0], p[1], p[2]); }

// Result lies in (-pi, pi]: 4.0 becomes about -2.283.
float mvWrapPi(float a) {
  while (a > kMvPi) a -= kMvTwoPi;
  while (a <= -kMvPi) a += kMvTwoPi;
  return a;
}
// Result lies in [0, 2 pi).
float mvWrap2Pi(float a) {
  while (a >= kMvTwoPi) a -= kMvTwoPi;
  while (a < 0.0f) a += kMvTwoPi;
  return a;
}
// `a` moved by whole turns to lie within pi of `near`.
float mvNear(float a, float near) {
  while (a - near > kMvPi) a -= kMvTwoPi;
  while (a - near < -kMvPi) a += kMvTwoPi;
  return a;
}

bool mvInputLocked(const MoveState& m) { return (m.flags & (kRpgMoveInputLocked | kRpgMoveForced)) != 0; }

// The player steers only when nothing locks input, the dungeon is open, no part shift is running
// and a pad exists. Stick reading and mvDecide both depend on this.
bool mvControl(const RpgActor* a) {
  return !mvInputLocked(*a->moveStateRef) && mvDungeonOpen() && !mvBusy() && padGet(0) != nullptr;
}

// ---- Motion, voice and sound ----

IsmObject* mvModel(const RpgActor* a) { return rpgActorGetModel(a); }

// A missing model or hook counts as ended, so a state waiting for its motion cannot wait forever.
bool mvMotionEnded(const RpgActor* a) {
  IsmObject* m = mvModel(a);
  const RpgServices& s = rpgServices();
  return m == nullptr || s.motionEnded == nullptr || s.motionEnded(m);
}

bool mvMotionPassedKey(const RpgActor* a) {
  IsmObject* m = mvModel(a);
  const RpgServices& s = rpgServices();
  return m == nullptr || mvMotionEnded(a) || (s.motionKeyCount != nullptr && s.motionKeyCount(m) > 0);
}

// Asking for the motion already set does not restart it, so states may call this each frame. With
// now set, the motion is applied at once; otherwise only the changed flag is raised.
void mvMotion(RpgActor* a, int32_t id, bool now) {
  if (a->motion != id) {
    a->previousMotion = a->motion;
    a->motion = id;
    a->queuedMotion = -1;
    a->flags |= kRpgActorMotionChanged;
  }
  if (now) rpgActorApplyMotion(a, a->motionSpeed, false);
}

void mvVoice(RpgActor* a, int32_t kind) {
  if (a->unit == nullptr) return;
  // The running voice stops even when voices are switched off; the flag below only prevents a new
  // one.
  rpgUnitStopVoice(a->unit);
  if ((a->flags & kRpgActorVoicesOff) != 0 || rpgUnitIsVoicePlaying(a->unit)) return;
  if (rpgUnitPlayBattleVoice(a->unit, kind)) a->lastVoice = kind;
}

void mvJumpSound(RpgActor* a) {
  if (a->unit != nullptr) rpgUnitPlaySound(a->unit, 2, 0);
}

// ---- Camera ----

void mvBlend(float target, float frames) {
  if (RpgCamera* c = mvCamera()) rpgCameraStartAuxTween(c, target, frames);
}

void mvFocus(const RpgActor* a, float f[3]) { rpgActorGetFocusPoint(a, &f[0], &f[1], &f[2], true); }

// Feeds the camera while running or climbing. It is called after each state step and again after
// the integrator, so the camera gets the final position of the frame.
void mvCameraHook(RpgActor* a) {
  RpgCamera* c = mvCamera();
  if (c == nullptr || !mvControl(a)) return;
  MoveState& m = mvState(a);
  float f[3];
  if (m.state == kRpgMoveRun) {
    float change = 0.0f;
    if (c->padLocked != 0) {
      const PadState* pad = padGet(0);
      const float s = static_cast<float>(dbGetConfigCameraSpeed()) * 0.01f;
      const RpgCameraRates& r = rpgCameraRates();
      // The speed setting is a percentage between the two rates: 50 turns halfway between turnMin
      // and turnMax, scaled by frame length and stick.
      change = (r.turnMin + (r.turnMax - r.turnMin) * s) * mvFrameStep() * padGetAnalog(pad, 0, 0);
      if (dbGetConfigCameraInvertY() != 0) change = -change;
    }
    mvFocus(a, f);
    c->override[0] = f[0];
    c->override[1] = f[1];
    c->override[2] = f[2];
    c->override[3] = 0.0f;
    c->override[5] = 0.0f;
    c->override[6] = 2.0f;
    c->override[4] = rpgAngleWrap(c->override[4] + change);
  } else if (m.state == kRpgMoveClimb) {
    mvFocus(a, f);
    // Works out to a point 0.4 behind the actor's facing. With yaw 0 the angle is -pi/2, so x
    // stays and z drops by 0.4.
    const float t = -m.yaw - kMvPi / 2.0f;
    c->override[0] = f[0] + std::cos(t) * 0.4f;
    c->override[1] = f[1] - 0.2f;
    c->override[2] = f[2] + std::sin(t) * 0.4f;
  }
}

// ---- Air flags ----

void mvAirFlags(RpgActor* a) {
  // Rebuilds the air flags from position and vertical speed. mvSetState calls this too, so a state
  // that wants to force such flags has to set them after changing state.
  MoveState& m = mvState(a);
  if (mvMotionEnded(a))
    m.flags |= kRpgMoveMotionEnded;
  else
    m.flags &= ~kRpgMoveMotionEnded;
  m.flags &= ~(kRpgMoveAirborne | kRpgMoveRising | kRpgMoveFalling);
  if (m.state != kRpgMoveCrawl) {
    float p[3];
    mvGetPos(a, p);
    // An upward speed counts as airborne even while the feet are still at ground height, so a jump
    // is in the air from its first moment.
    if (p[1] > m.groundY + kMvGroundSlack || m.vy > 0.0f)
      m.flags |= kRpgMoveAirborne | (m.vy > 0.0f ? kRpgMoveRising : kRpgMoveFalling);
  }
  if ((m.flags & kRpgMoveAirborne) == 0) {
    a->useFixedFocusY = 0;
    // Touching ground ends the forced hop and gives the stick back to the player.
    m.flags &= ~(kRpgMoveForced | kRpgMoveInputLocked);
    // During take-off the actor is still grounded in motion 4; the run-jump flag has to survive
    // until mvJump launches.
    if (a->motion != 4) m.flags &= ~kRpgMoveRunJump;
  }
}

bool mvAirborne(const MoveState& m) { return (m.flags & kRpgMoveAirborne) != 0; }

// ---- Stick ----

bool mvStick(const RpgActor* a, float* x, float* y) { return rpgActorReadMoveInput(a, x, y, nullptr); }

// Points targetYaw where the stick points; mvTurn does the turning. A maxTurn of 0 means no limit.
void mvFaceInput(RpgActor* a, float maxTurn) {
  float x = 0.0f, y = 0.0f;
  if (!mvStick(a, &x, &y)) return;
  MoveState& m = mvState(a);
  // Stick (1, 0) gives pi/2. mvNear then picks the whole turn closest to the current yaw: with yaw
  // 3.0 a wanted -3.0 becomes 3.283, a small turn instead of nearly a full one.
  float wanted = mvNear(mvWrapPi(-std::atan2(-x, y)), m.yaw);
  if (maxTurn != 0.0f) wanted = std::clamp(wanted, m.targetYaw - maxTurn, m.targetYaw + maxTurn);
  m.targetYaw = wanted;
}

// Sets horizontal velocity from the stick and returns false without input, leaving the velocity as
// it was.
bool mvApplyStick(RpgActor* a) {
  float x = 0.0f, y = 0.0f;
  if (!mvStick(a, &x, &y)) return false;
  MoveState& m = mvState(a);
  const float angle = mvWrap2Pi(-std::atan2(-x, y));
  float unitYaw = 0.0f;
  rpgActorGetRot(a, nullptr, &unitYaw, nullptr);
  // Slows movement until the actor has turned: facing the stick gives 1, a right angle 0.5 to the
  // fourth, or 0.0625, and the opposite direction 0.
  const float k = std::pow((std::cos(unitYaw - angle) + 1.0f) / 2.0f, 4.0f);
  const float s = m.moveSpeed * ((m.flags & kRpgMoveRunJump) != 0 ? 1.5f : 1.0f);
  m.vx = std::sin(angle) * k * s;
  m.vz = std::cos(angle) * k * s;
  return true;
}

// ---- State changes ----

void mvSetState(RpgActor* a, int32_t state) {
  // A negative state means no change, as mvDecide returns it.
  if (state < 0) return;
  MoveState& m = mvState(a);
  m.prevState = m.state;
  m.state = state;
  // Sub-step and timer restart here, so each state sets itself up when it finds sub-step 0.
  m.subStep = 0;
  m.timer = 0.0f;
  m.flags &= ~kRpgMoveTransient;
  mvAirFlags(a);
}

// Used when a wall or ledge is taken. The locks are lifted so that the hold does not start with
// the stick ignored by a hop.
void mvSetStateEdge(RpgActor* a, int32_t state) {
  mvSetState(a, state);
  mvState(a).flags &= ~(kRpgMoveForced | kRpgMoveInputLocked);
}

// ---- Decision ----

// Whether the contact offers a ledge to take. One just let go of at an exit is not taken again until
// the contact has left it: standing where the hang ended (under a rope's high end) would otherwise
// take it again within a few frames, and let go again, for as long as nothing moves.
bool mvLedgeOffered(MoveState& m) {
  const bool ledge = m.contact.kind == kRpgContactLedgeBelow || m.contact.kind == kRpgContactLedgeAbove;
  if (m.ledgeLeft != 0) {
    // Only the ledge's start point is compared, each coordinate to within 0.001. Any other contact
    // clears the memory, and the ledge can then be taken again.
    bool same = ledge;
    for (int i = 0; i < 3 && same; ++i) same = std::fabs(m.contact.ledgeEnds[0][i] - m.ledgeLeftStart[i]) < 1e-3f;
    if (same) return false;
    m.ledgeLeft = 0;
  }
  return ledge;
}

// Returns the state to enter next, or -1 to leave things as they are. A wall comes first, then a
// ledge; the rest needs ground contact, in the order path, action, jump, stick movement, stand. A
// negative s means the current state.
int32_t mvDecide(RpgActor* a, int32_t s) {
  MoveState& m = mvState(a);
  if (s < 0) s = m.state;
  if (!mvControl(a)) return -1;
  const PadState* pad = padGet(0);
  float x = 0.0f, y = 0.0f;
  const bool input = mvStick(a, &x, &y);
  const float step = mvFrameStep();
  bool wall = false;
  bool fall = false;
  // Pushing is timed in frames: a frame that steps several states counts once.
  const float push = m.pushCounted != 0 ? 0.0f : step;
  m.pushCounted = 1;
  if (s == kRpgMoveStand || s == kRpgMoveWalk || s == kRpgMoveJump) {
    const float* n = m.contact.faceNormal;
    // The stick must point into the wall. With a stick vector of length 1, -0.8 allows about 37
    // degrees to either side.
    if (m.contact.kind == kRpgContactTouchWall && input && x * n[0] + y * n[2] < -0.8f) {
      m.wallPushTime += push;
      // More than 4 frames of pushing are needed: the fifth frame at 60 fps, the third at 30 fps,
      // where each frame adds 2.
      wall = m.wallPushTime > 4.0f;
    } else {
      m.wallPushTime = 0.0f;
    }
    // A ledge above is left alone while rising; a ledge below can be taken at any vertical speed.
    fall = mvLedgeOffered(m) && (m.contact.kind == kRpgContactLedgeBelow || m.vy <= 0.0f);
  }
  if (wall) return kRpgMoveClimb;
  if (fall) return kRpgMoveLedge;
  // In the air only the wall and ledge choices above are possible.
  if (mvAirborne(m)) return -1;
  bool path = false;
  if (s == kRpgMoveWalk) {
    const float* d = m.contact.pathDirection;
    if (m.contact.kind == kRpgContactPath && input && x * d[0] + y * d[2] > 0.7f) {
      m.pathPushTime += push;
      path = m.pathPushTime > 4.0f;
    } else {
      m.pathPushTime = 0.0f;
    }
  }
  // An actor with a unit may jump only when motions 4, 5 and 6 are ready, since take-off, fall and
  // landing play them one after another.
  const bool jump = padGetTrigger(pad, padCancelMask) != 0 &&
                    (a->unit == nullptr ||
                     (rpgActorIsMotionReady(a, 4) && rpgActorIsMotionReady(a, 5) && rpgActorIsMotionReady(a, 6)));
  // The request comes from rpgActorSetMoveParam and lasts one update. A running interaction task
  // blocks it.
  const bool action = m.actionRequest == kRpgMoveActionRequest && (s == kRpgMoveStand || s == kRpgMoveWalk) &&
                      !(g_mvOps.interactionTask != nullptr && g_mvOps.interactionTask()) &&
                      rpgActorIsMotionReady(a, 7);
  if (path) return kRpgMoveCrawl;
  if (action) return kRpgMoveAction;
  if (jump) return kRpgMoveJump;
  if (input) return padGetHold(pad, kRpgMoveRunButton) != 0 ? kRpgMoveRun : kRpgMoveWalk;
  // Without input, standing and jumping stay as they are; the other states fall back to standing.
  return s == kRpgMoveStand || s == kRpgMoveJump ? -1 : kRpgMoveStand;
}

// True when it changed the state.
bool mvCheckEdge(RpgActor* a) {
  MoveState& m = mvState(a);
  float p[3];
  mvGetPos(a, p);
  const bool forced = (m.flags & kRpgMoveForced) != 0;
  // A forced hop runs to its end without grabbing anything.
  if (forced) return false;
  if (mvLedgeOffered(m)) {
    if (m.contact.kind == kRpgContactLedgeBelow) {
      mvSetStateEdge(a, kRpgMoveLedge);
      return true;
    }
    if (m.contact.kind == kRpgContactLedgeAbove && m.vy <= 0.0f && p[1] <= m.groundY - 0.1f) {
      mvSetStateEdge(a, kRpgMoveLedge);
      return true;
    }
  }
  // What follows concerns an actor with no vertical speed.
  if (m.vy != 0.0f) return false;
  // The wall is taken when the feet are at least 0.1 above the ground height or the wall is taller
  // than 0.75.
  if (m.contact.kind == kRpgContactClimbWall && m.contact.faceIndex >= 0 &&
      (p[1] >= m.groundY + 0.1f || m.contact.wallHeight > 0.75f)) {
    mvSetStateEdge(a, kRpgMoveClimb);
    return true;
  }
  if (p[1] >= m.groundY + kMvHopTrigger) {
    // Walked off an edge deeper than the snap reach: a small forward hop, input ignored.
    m.vx = std::sin(m.yaw) * 0.03f;
    m.vz = std::cos(m.yaw) * 0.03f;
    m.vy = 0.1f;
    m.flags |= kRpgMoveAirborne | kRpgMoveRising | kRpgMoveForced | kRpgMoveInputLocked;
    // The fall is now measured against the floor that rpgMoveUpdate probed ahead of the actor.
    m.groundY = m.aheadGroundY;
    return true;
  }
  return false;
}

// ---- Geometry ----

float mvDot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The projection is clamped to the segment, so points beyond an end give that end. A segment
// without length gives a.
void mvNearestOnSegment(const float p[3], const float a[3], const float b[3], float out[3]) {
  float ab[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  float ap[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  const float len = mvDot(ab, ab);
  const float t = len > 0.0f ? std::clamp(mvDot(ap, ab) / len, 0.0f, 1.0f) : 0.0f;
  for (int i = 0; i < 3; ++i) out[i] = a[i] + ab[i] * t;
}

// The point of the triangle nearest p: the foot of the perpendicular inside it, else the nearest of
// the three edge points.
void mvNearestOnFace(const RpgMoveFace& f, const float p[3], float out[3]) {
  const float* n = f.normal;
  // Signed distance from the plane. It is used directly to find the foot, so the face normal must
  // have length 1.
  const float d = (p[0] - f.v[0][0]) * n[0] + (p[1] - f.v[0][1]) * n[1] + (p[2] - f.v[0][2]) * n[2];
  const float foot[3] = {p[0] - n[0] * d, p[1] - n[1] * d, p[2] - n[2] * d};
  bool inside = true;
  for (int i = 0; i < 3 && inside; ++i) {
    const float* a = f.v[i];
    const float* b = f.v[(i + 1) % 3];
    const float e[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float w[3] = {foot[0] - a[0], foot[1] - a[1], foot[2] - a[2]};
    const float c[3] = {e[1] * w[2] - e[2] * w[1], e[2] * w[0] - e[0] * w[2], e[0] * w[1] - e[1] * w[0]};
    // The foot is inside when it lies on the inner side of all three edges, which relies on the
    // vertices running counter-clockwise around the normal.
    if (mvDot(c, n) < 0.0f) inside = false;
  }
  if (inside) {
    for (int i = 0; i < 3; ++i) out[i] = foot[i];
    return;
  }
  float best = 1e30f;
  for (int i = 0; i < 3; ++i) {
    float q[3];
    mvNearestOnSegment(p, f.v[i], f.v[(i + 1) % 3], q);
    const float dd = (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
    if (dd < best) {
      best = dd;
      for (int k = 0; k < 3; ++k) out[k] = q[k];
    }
  }
}

// Face indexes come from level data: only those inside the collision's list are looked up.
bool mvFace(int32_t index, RpgMoveFace* out) {
  if (g_mvOps.face == nullptr || g_mvOps.faceCount == nullptr) return false;
  if (index < 0 || index >= g_mvOps.faceCount()) return false;
  return g_mvOps.face(index, out);
}

// Moves part of the remaining way: a fraction of 0.125 leaves seven eighths of the gap after each
// call.
void mvApproach(float p[3], const float target[3], float fraction, bool withY) {
  p[0] += (target[0] - p[0]) * fraction;
  if (withY) p[1] += (target[1] - p[1]) * fraction;
  p[2] += (target[2] - p[2]) * fraction;
}

// ---- Integrator ----

void mvGroundSnap(RpgActor* a) {
  // Refreshes only the stored ground height and does not move the actor. If no ground is found,
  // the old height stays.
  MoveState& m = mvState(a);
  if (!mvCollision()) return;
  float p[3];
  mvGetPos(a, p);
  float h = 0.0f;
  uint8_t raised = 0;
  if (rpgMoveGroundHeight(a, &h, &raised, p[0], p[1], p[2])) {
    m.groundY = h;
    m.raisedGround = raised;
  }
}

// Moves the actor by its velocity for the frame's steps, then corrects for walls, ground and
// objects. hold tells that the stick is driving the movement.
void mvIntegrate(RpgActor* a, bool hold) {
  MoveState& m = mvState(a);
  const bool forced = (m.flags & kRpgMoveForced) != 0;
  const float vx0 = m.vx;
  const float vz0 = m.vz;
  float p[3];
  mvGetPos(a, p);
  for (int32_t i = 0; i < m.steps; ++i) {
    // Held or forced movement gets its full speed back for each step. With 0.1 and two steps the
    // actor moves 0.2; without it, grounded damping would give 0.1 + 0.025.
    if (hold || forced) {
      m.vx = vx0;
      m.vz = vz0;
    }
    p[0] += m.vx;
    p[1] += m.vy;
    p[2] += m.vz;
    const float damp = mvAirborne(m) ? 0.5f : 0.25f;
    m.vx *= damp;
    m.vz *= damp;
    // Gravity acts only above the ground; once there, the fall speed is removed.
    if (p[1] > m.groundY + kMvGroundSlack)
      m.vy += m.gravity;
    else if (m.vy < 0.0f)
      m.vy = 0.0f;
    if (m.vy > 0.0f) m.flags &= ~kRpgMoveFastFall;
    // Marks a hard fall. The flag stays until the actor rises again or mvLand clears it, and it
    // changes how the landing is chosen.
    if (m.vy < -0.3f) m.flags |= kRpgMoveFastFall;
  }
  // Undoes the damping, so a forced hop carries the same speed into the next frame.
  if (forced) {
    m.vx = vx0;
    m.vz = vz0;
  }
  // Ground found higher than the feet lifts the actor onto it before walls are tested.
  if (m.raisedGround != 0 && m.groundY > p[1]) p[1] = m.groundY + kMvGroundSlack;
  mvSetPos(a, p);
  if (g_mvOps.pushOut != nullptr) {
    float q[3];
    // Repeats because leaving one obstacle may run into another; ten rounds bound the work. The
    // height from the integration is kept.
    for (int i = 0; i < 10 && g_mvOps.pushOut(a, q); ++i) {
      q[1] = p[1];
      mvSetPos(a, q);
    }
  }
  if (g_mvOps.resolveWalls != nullptr) g_mvOps.resolveWalls(a);
  float r[3];
  mvGetPos(a, r);
  // Walls may shift the actor sideways but not change its height.
  r[1] = p[1];
  mvSetPos(a, r);
  // The sideways corrections may have put the actor over different ground, so the height is read
  // again before the landing test.
  mvGroundSnap(a);
  mvGetPos(a, r);
  if (r[1] <= m.groundY + kMvGroundSlack) {
    r[1] = m.groundY;
    mvSetPos(a, r);
    m.ledge = RpgMoveLedge{};
  }
  if (g_mvOps.resolveObjects != nullptr) g_mvOps.resolveObjects(a);
  // Keeps the feet on ground that drops away while walking downhill. The reach grows with speed:
  // with 0.05 left and one step it is 0.01 + 0.05 * 3 = 0.16. A rising actor is not pulled down.
  if (m.vy <= 0.0f) {
    mvGetPos(a, r);
    float h = 0.0f;
    if (mvCollision() && rpgMoveGroundHeight(a, &h, nullptr, r[0], r[1], r[2])) {
      const float reach = kMvGroundSlack + std::sqrt(m.vx * m.vx + m.vz * m.vz) * static_cast<float>(m.steps + 2);
      if (r[1] <= h + reach) {
        r[1] = h;
        mvSetPos(a, r);
      }
    }
  }
}

void mvTurn(RpgActor* a) {
  MoveState& m = mvState(a);
  // Both angles shift by the same whole turn, which keeps their difference while stopping them
  // from growing without end.
  if (m.yaw > kMvTwoPi && m.targetYaw > kMvTwoPi) {
    m.yaw -= kMvTwoPi;
    m.targetYaw -= kMvTwoPi;
  } else if (m.yaw < -kMvTwoPi && m.targetYaw < -kMvTwoPi) {
    m.yaw += kMvTwoPi;
    m.targetYaw += kMvTwoPi;
  }
  // A larger divisor turns more slowly, so the actor turns at half the rate while climbing. It
  // must not be zero.
  const float divisor = m.turnDivisor * (m.state == kRpgMoveClimb ? 2.0f : 1.0f);
  for (int32_t i = 0; i < m.steps; ++i) {
    m.targetYaw = mvNear(m.targetYaw, m.yaw);
    // Each step closes one share of the gap: with a divisor of 4, a gap of 1.0 is 0.75 after one
    // step and 0.5625 after two.
    m.yaw += (m.targetYaw - m.yaw) / divisor;
  }
  rpgActorSetRot(a, 0.0f, m.yaw, 0.0f, false);
}

// ---- States ----

void mvStand(RpgActor* a) {
  // Standing also covers flight: a jump or a release from a hold returns here, and the air flags
  // choose motion 4 rising, 5 falling or 1 on the ground.
  MoveState& m = mvState(a);
  mvFaceInput(a, 0.0f);
  if (mvCheckEdge(a)) return;
  float p[3];
  mvGetPos(a, p);
  bool landing = false;
  if (a->motion == 5) {
    const float extra = (m.flags & kRpgMoveFastFall) != 0 ? 2.0f : 0.0f;
    // Predicts the touchdown slightly early. With vy -0.2 and feet 0.3 above ground, -0.22 + 0.3 -
    // 0.1 is below zero, so landing starts. A hard fall starts it up to 2 units sooner.
    landing = m.vy * 1.1f + p[1] - 0.1f - extra <= m.groundY;
  }
  if (a->motion == 1) {
    // Counted in seconds. After five of them there is a one in four chance of a voice, and the
    // wait restarts either way.
    m.idleTime += 1.0f / mvFrameRate();
    if (m.idleTime > 5.0f) {
      if (randGet() % 100 < 25) mvVoice(a, 81);
      m.idleTime = 0.0f;
    }
  } else {
    m.idleTime = 0.0f;
  }
  mvMotion(a, (m.flags & kRpgMoveRising) != 0 ? 4 : ((m.flags & kRpgMoveFalling) != 0 ? 5 : 1), false);
  mvApplyStick(a);
  const int32_t next = mvDecide(a, -1);
  // A decided state normally replaces the landing, but after a hard fall the landing goes first.
  if (landing && (next == -1 || (m.flags & kRpgMoveFastFall) != 0))
    mvSetState(a, kRpgMoveLand);
  else if (next != -1)
    mvSetState(a, next);
}

void mvWalk(RpgActor* a) {
  mvFaceInput(a, 0.0f);
  if (mvCheckEdge(a)) {
    // Standing is entered whatever the edge check chose. A hop carries on there, and a wall or
    // ledge is taken by mvStand's own check within the same update.
    mvSetState(a, kRpgMoveStand);
    return;
  }
  if (mvApplyStick(a)) mvMotion(a, 3, false);
  const int32_t next = mvDecide(a, -1);
  if (next != -1 && next != kRpgMoveWalk) mvSetState(a, next);
}

void mvRunVelocity(MoveState& m, float factor) {
  // Cuts speed sharply in turns: with yaw 60 degrees off the target, 0.75 to the ninth leaves
  // about 0.075.
  const float k9 = std::pow((std::cos(m.yaw - m.targetYaw) + 1.0f) / 2.0f, 9.0f);
  m.vx = std::sin(m.runHeading) * m.moveSpeed * k9 * factor;
  m.vz = std::cos(m.runHeading) * m.moveSpeed * k9 * factor;
}

// Sub-step 0 starts the run, 1 is the steered run, and 2 finishes a run released too early. The
// timer holds what is left of the first 20 frames.
void mvRun(RpgActor* a) {
  MoveState& m = mvState(a);
  if (mvCheckEdge(a)) {
    mvSetState(a, kRpgMoveStand);
    return;
  }
  const float step = mvFrameStep();
  if (m.subStep == 0) {
    mvFaceInput(a, 0.0f);
    m.runHeading = m.targetYaw;
    mvMotion(a, 51, false);
    m.subStep = 1;
    m.timer = 20.0f;
  } else if (m.subStep == 1) {
    // The target yaw moves at most 15 degrees per call, so a run bends instead of reversing on the
    // spot.
    mvFaceInput(a, 0.2617994f);
    mvRunVelocity(m, 1.5f);
    const int32_t next = mvDecide(a, -1);
    if (next == kRpgMoveJump) {
      mvSetState(a, next);
      return;
    }
    if (next != kRpgMoveRun) {
      // After the first 20 frames a release goes straight into the skid; before that, the dash
      // below uses up the remaining time.
      if (m.timer <= 0.0f) {
        m.runHeading = m.targetYaw;
        mvSetState(a, kRpgMoveSkid);
        return;
      }
      m.subStep = 2;
    }
    m.timer = std::max(0.0f, m.timer - step);
  } else {
    // A short dash after a release before the run had lasted 20 frames.
    mvRunVelocity(m, 1.25f);
    m.timer -= step;
    const int32_t next = mvDecide(a, -1);
    if (next == kRpgMoveJump) {
      mvSetState(a, next);
      return;
    }
    if (m.timer < 0.0f) {
      m.runHeading = m.targetYaw;
      mvSetState(a, kRpgMoveSkid);
      return;
    }
  }
  // The velocity follows the target yaw of the previous step, so steering takes effect one step
  // later.
  m.runHeading = m.targetYaw;
}

void mvSkid(RpgActor* a) {
  MoveState& m = mvState(a);
  if (mvCheckEdge(a)) {
    mvSetState(a, kRpgMoveStand);
    return;
  }
  if (m.subStep == 0) {
    mvMotion(a, 52, false);
    m.timer = 50.0f;
    m.subStep = 1;
  }
  // Speed falls in a straight line with the timer: half of moveSpeed is left at 25 of 50.
  m.vx = std::sin(m.runHeading) * m.moveSpeed * m.timer / 50.0f;
  m.vz = std::cos(m.runHeading) * m.moveSpeed * m.timer / 50.0f;
  const int32_t next = mvDecide(a, -1);
  const bool moving = next == kRpgMoveWalk || next == kRpgMoveRun;
  if (m.timer < 20.0f) mvMotion(a, 1, false);
  // The stick can take over only in the last 30 frames of the slide; a jump or another choice
  // waits for its end.
  if (m.timer < 30.0f && moving) {
    mvSetState(a, next);
    return;
  }
  m.timer -= mvFrameStep();
  if (m.timer < 0.0f) mvSetState(a, next != -1 ? next : kRpgMoveStand);
}

// Take-off has two parts: sub-step 0 starts the motion, and the launch waits until the motion
// passes its key. The flight itself belongs to mvStand.
void mvJump(RpgActor* a) {
  MoveState& m = mvState(a);
  mvApplyStick(a);
  if (m.subStep == 0) {
    mvMotion(a, 4, true);
    // The state before the jump decides between a normal and a run jump; the latter launches 1.5
    // times as fast.
    const bool fromRun = m.prevState == kRpgMoveRun;
    mvVoice(a, fromRun ? 74 : 73);
    mvJumpSound(a);
    float p[3];
    mvGetPos(a, p);
    a->fixedFocusY = p[1];
    a->useFixedFocusY = 1;
    if (fromRun) m.flags |= kRpgMoveRunJump;
    if (a->unit != nullptr) rpgUnitMarkPartyEvent(a->unit);
    m.subStep = 1;
    return;
  }
  if (a->motion == 4 && mvMotionPassedKey(a)) {
    // The speed is set before the state change because mvSetState rebuilds the air flags from it.
    // With zero speed the actor would count as grounded.
    m.vy = m.jumpSpeed * ((m.flags & kRpgMoveRunJump) != 0 ? 1.5f : 1.0f);
    mvSetState(a, kRpgMoveStand);
    m.flags |= kRpgMoveAirborne | kRpgMoveRising;
  }
}

void mvLand(RpgActor* a) {
  MoveState& m = mvState(a);
  // After a hard fall the facing stays fixed on the first step, until the flag is cleared below.
  if ((m.flags & kRpgMoveFastFall) == 0) mvFaceInput(a, 0.0f);
  if (mvCheckEdge(a)) {
    mvSetState(a, kRpgMoveStand);
    return;
  }
  if (m.subStep == 0) {
    float p[3];
    mvGetPos(a, p);
    // The landing is entered slightly before contact, so the feet are put on the ground here.
    p[1] = m.groundY;
    mvSetPos(a, p);
    m.vy = 0.0f;
    m.flags &= ~(kRpgMoveAirborne | kRpgMoveRising | kRpgMoveFalling | kRpgMoveFastFall);
    rpgActorPlayLandingSteps(a);
    mvMotion(a, 6, false);
    m.subStep = 1;
    return;
  }
  float x = 0.0f, y = 0.0f;
  // Moving the stick cuts the landing motion short; otherwise it plays to its end.
  if (mvStick(a, &x, &y) || mvMotionEnded(a)) {
    const int32_t next = mvDecide(a, -1);
    if (next != -1) mvSetState(a, next);
  }
}

void mvLetGo(RpgActor* a, float vx, float vz, float vy) {
  MoveState& m = mvState(a);
  mvVoice(a, 94);
  // Speeds go in before the state change and the locks after it, because mvSetState would clear
  // the locks when it finds the actor grounded. They then last until mvAirFlags sees ground.
  m.vx = vx;
  m.vz = vz;
  m.vy = vy;
  mvSetState(a, kRpgMoveStand);
  m.flags |= kRpgMoveAirborne | kRpgMoveForced | kRpgMoveInputLocked;
  mvBlend(0.0f, 30.0f);
}

// Sub-step 0 finds the hold point, 1 and 2 jump to it, 3 grips directly, 5 and 6 wait briefly, 7
// is player control, and 8 and 9 climb over the top edge. wall.point is the hold on the face, and
// the actor is placed relative to it.
void mvClimb(RpgActor* a) {
  MoveState& m = mvState(a);
  RpgMoveWall& w = m.wall;
  const PadState* pad = padGet(0);
  // The approach plays on without player control; from sub-step 7 on, the climb freezes until
  // control returns.
  if (!mvControl(a) && m.subStep >= 7) return;
  float p[3];
  mvGetPos(a, p);
  if (m.subStep == 0) {
    m.vx = m.vz = m.vy = 0.0f;
    if (RpgCamera* c = mvCamera()) {
      c->overrideTarget = 1;
      c->overrideAngles = 0;
      c->overrideDistance = 0;
    }
    mvBlend(1.0f, 30.0f);
    mvCameraHook(a);
    RpgMoveFace face{};
    if (!mvFace(m.contact.faceIndex, &face)) {
      // A face index the collision does not hold: the actor stays standing.
      mvSetState(a, kRpgMoveStand);
      mvBlend(0.0f, 30.0f);
      return;
    }
    w = RpgMoveWall{};
    w.faceIndex = m.contact.faceIndex;
    for (int i = 0; i < 3; ++i) w.normal[i] = face.normal[i];
    // A wall that was pushed against gives its own contact point; otherwise the point nearest the
    // feet is used.
    const float* from = m.contact.kind == kRpgContactTouchWall ? m.contact.point : p;
    mvNearestOnFace(face, from, w.point);
    if (g_mvOps.rayFace != nullptr) {
      RpgMoveFaceRay ray{};
      const float up[3] = {w.point[0], w.point[1] + 1.5f, w.point[2]};
      // Looks 1.5 upwards for the top edge. If nothing is met there, a short look down moves the
      // hold to an edge of kind 1 just below.
      if (!g_mvOps.rayFace(&ray, w.faceIndex, w.point, up) || ray.kind == 0) {
        const float down[3] = {w.point[0], w.point[1] - 0.1f, w.point[2]};
        if (g_mvOps.rayFace(&ray, w.faceIndex, w.point, down) && ray.kind == 1)
          for (int i = 0; i < 3; ++i) w.point[i] = ray.point[i];
      } else if (ray.kind == 1) {
        // Keeps the hold at least 1.5 under the top edge: with the edge at 4.0 a hold at 3.2 moves
        // down to 2.5.
        w.point[1] = std::min(w.point[1], ray.point[1] - 1.5f);
      }
    }
    // The camera's yaw points from its target to the eye: along the face's outward normal the eye
    // stands in front of the face, looking at the climbing leader rather than from inside the rock.
    if (RpgCamera* c = mvCamera()) rpgCameraTurnYaw(c, mvWrap2Pi(std::atan2(w.normal[0], w.normal[2])), 60.0f);
    // A climb wall is reached with a jump, while a touched wall is gripped from where the actor
    // stands.
    m.subStep = m.contact.kind == kRpgContactClimbWall ? 1 : 3;
    return;
  }
  const float target[3] = {w.point[0] + w.normal[0] * 0.3f, w.point[1], w.point[2] + w.normal[2] * 0.3f};
  switch (m.subStep) {
    case 1:
      m.vy = 0.2f;
      mvMotion(a, 5, false);
      mvJumpSound(a);
      mvVoice(a, 93);
      m.subStep = 2;
      break;
    case 2:
      for (int32_t i = 0; i < m.steps; ++i) {
        mvApproach(p, target, 0.125f, false);
        // The hold is taken on the way down: a face above the feet is first jumped past.
        const float rise = m.vy;
        p[1] += rise;
        // Starting from 0.2, the rise lasts about ten steps and gains about 1.1 in height before
        // falling begins.
        m.vy -= 0.02f;
        if (rise < 0.0f && p[1] < target[1]) {
          mvMotion(a, 41, false);
          m.subStep = 5;
          break;
        }
      }
      mvSetPos(a, p);
      break;
    case 3:
      mvMotion(a, 41, false);
      mvVoice(a, 93);
      m.subStep = 5;
      break;
    case 4:
      m.timer -= mvFrameStep();
      if (m.timer <= 0.0f) {
        mvMotion(a, 41, false);
        mvVoice(a, 93);
        m.subStep = 5;
      }
      break;
    case 5:
      m.timer = 8.0f;
      m.subStep = 6;
      break;
    case 6:
      m.timer -= mvFrameStep();
      if (m.timer <= 0.0f) m.subStep = 7;
      break;
    case 7: {
      // The raw stick: up and down climb, left and right shimmy.
      const float sx = padGetAnalog(pad, 1, 0);
      const float sy = padGetAnalog(pad, 1, 1);
      const bool input = std::sqrt(sx * sx + sy * sy) >= 0.01f;
      const float step = mvFrameStep();
      bool up = false, down = false;
      float move[3] = {0.0f, 0.0f, 0.0f};
      if (!input) {
        mvMotion(a, 41, false);
      } else if (std::fabs(sy) >= std::fabs(sx)) {
        // The axis with the larger deflection wins and a tie counts as vertical, so diagonal input
        // does not move both ways at once.
        up = sy < 0.0f;
        down = sy > 0.0f;
        // Scaled by frame length, this gives 3 units per second at any frame rate.
        move[1] = (up ? 0.05f : -0.05f) * step;
        mvMotion(a, up ? 42 : 43, false);
        if (RpgCamera* c = mvCamera()) {
          const float want = (up ? 30.0f : -30.0f) * kMvPi / 180.0f;
          // Eases the camera by one thirtieth of the gap per step, towards 30 degrees up or down.
          for (int32_t i = 0; i < m.steps; ++i) c->pitch += (want - c->pitch) / 30.0f;
        }
      } else {
        // Sideways along the camera's right, in the face plane.
        const float right[3] = {w.normal[2], 0.0f, -w.normal[0]};
        const float dir = sx > 0.0f ? 1.0f : -1.0f;
        for (int i = 0; i < 3; ++i) move[i] = right[i] * dir * 0.045f * step;
        mvMotion(a, sx > 0.0f ? 45 : 44, false);
        if (RpgCamera* c = mvCamera()) {
          const float want = std::atan2(w.normal[0], w.normal[2]);
          for (int32_t i = 0; i < m.steps; ++i) c->yaw = rpgAngleWrap(c->yaw + mvWrapPi(want - c->yaw) / 30.0f);
        }
      }
      if (input && g_mvOps.rayFace != nullptr) {
        const float to[3] = {w.point[0] + move[0], w.point[1] + move[1], w.point[2] + move[2]};
        RpgMoveFaceRay ray{};
        // Follows the move along the wall. A hit puts the hold on the reported point and face, and
        // kinds 1 and 2 mark the top and bottom edge; without a hit the full move is taken.
        if (g_mvOps.rayFace(&ray, w.faceIndex, w.point, to) && ray.kind != 0) {
          for (int i = 0; i < 3; ++i) w.point[i] = ray.point[i];
          w.faceIndex = ray.face;
          w.topEdge = ray.kind == 1;
          w.bottomEdge = ray.kind == 2;
        } else {
          for (int i = 0; i < 3; ++i) w.point[i] = to[i];
          w.topEdge = w.bottomEdge = 0;
        }
      }
      const bool decide = padGetTrigger(pad, padDecideMask) != 0;
      const bool cancel = padGetTrigger(pad, padCancelMask) != 0;
      // At the top edge, pushing up or pressing decide climbs over. Cancel lets go anywhere, and
      // pushing down or decide does so at the bottom edge.
      if ((decide || up) && w.topEdge != 0) {
        m.subStep = 8;
      } else if (cancel || ((decide || down) && w.bottomEdge != 0)) {
        const float yawAway = std::atan2(w.normal[0], w.normal[2]);
        m.targetYaw = mvNear(yawAway, m.yaw);
        mvJumpSound(a);
        mvLetGo(a, std::sin(yawAway) * 0.03f, std::cos(yawAway) * 0.03f, 0.1f);
        // The actor is already in another state, so the hanging position below must not be
        // applied.
        return;
      }
      break;
    }
    case 8: {
      if (RpgCamera* c = mvCamera()) rpgCameraTurnPitch(c, -0.5235988f, 60.0f);
      mvBlend(0.0f, 30.0f);
      // The landing spot lies 0.3 in through the face. The ground is searched from 2 units above
      // the actor, so that the top surface is found.
      float t[3] = {p[0] - w.normal[0] * 0.3f, p[1], p[2] - w.normal[2] * 0.3f};
      float h = 0.0f;
      if (rpgMoveGroundHeight(a, &h, nullptr, t[0], p[1] + 2.0f, t[2])) t[1] = h;
      // The crawl path's start serves as storage for the landing spot; mvCrawl overwrites it when
      // a crawl begins.
      m.path.start[0] = t[0];
      m.path.start[1] = t[1];
      m.path.start[2] = t[2];
      m.vy = 0.3f;
      mvMotion(a, 4, false);
      mvJumpSound(a);
      mvVoice(a, 94);
      m.subStep = 9;
      break;
    }
    case 9: {
      const float* t = m.path.start;
      for (int32_t i = 0; i < m.steps; ++i) {
        mvApproach(p, t, 0.1f, false);
        p[1] += m.vy;
        m.vy -= 0.02f;
        // The spot must be passed on the way down, so the arc does not end while still rising from
        // below it.
        if (p[1] < t[1] && m.vy < 0.0f) {
          p[1] = t[1];
          mvSetPos(a, p);
          mvSetState(a, kRpgMoveStand);
          return;
        }
      }
      mvSetPos(a, p);
      break;
    }
    default:
      break;
  }
  const bool leaning = a->motion >= 41 && a->motion <= 45;
  // Leaning in takes six steps, and so does leaning back once a motion outside 41 to 45 plays.
  w.lean = std::clamp(w.lean + (leaning ? 1.0f : -1.0f) * static_cast<float>(m.steps) / 6.0f, 0.0f, 1.0f);
  if (m.subStep >= 3 && m.subStep <= 7) {
    // The distance from the face shrinks from 0.3 to 0.06 at full lean.
    const float off = 0.3f - w.lean * 0.24f;
    const float hang[3] = {w.point[0] + w.normal[0] * off, w.point[1] + 0.3f, w.point[2] + w.normal[2] * off};
    mvGetPos(a, p);
    for (int32_t i = 0; i < m.steps; ++i) mvApproach(p, hang, 0.25f, true);
    mvSetPos(a, p);
    // Faces against the normal: for normal (0, 0, 1) the yaw is a half turn, looking along -z.
    m.targetYaw = mvNear(-std::atan2(w.normal[0], -w.normal[2]), m.yaw);
  }
}

// Contact records come from level data: a path or ledge without length is refused.
bool mvLengthUsable(float length) { return std::isfinite(length) && length > 0.0f; }

// Carries the actor along a path in sub-steps: copy the path, set the camera, crouch, ease to the
// start, follow the line, then stand up. The stick has no influence until the next state is
// decided at the end.
void mvCrawl(RpgActor* a) {
  MoveState& m = mvState(a);
  RpgMovePath& path = m.path;
  const float step = mvFrameStep();
  RpgCamera* c = mvCamera();
  float p[3];
  mvGetPos(a, p);
  switch (m.subStep) {
    case 0:
      // The length is a divisor below, so a path without a usable one goes back to standing.
      if (!mvLengthUsable(m.contact.pathLength)) {
        mvSetState(a, kRpgMoveStand);
        return;
      }
      m.vx = m.vz = m.vy = 0.0f;
      for (int i = 0; i < 3; ++i) {
        path.start[i] = m.contact.pathStart[i];
        path.direction[i] = m.contact.pathDirection[i];
      }
      path.length = m.contact.pathLength;
      // Progress runs from 0 to 1, so speed is a share of the length: a path 3 long gains 0.01 per
      // sixtieth of a second and takes 100 of them.
      path.speed = 0.03f / path.length;
      path.progress = 0.0f;
      path.heading = -std::atan2(-path.direction[0], path.direction[2]);
      // Everything needed has been copied out above, so the contact can be emptied.
      m.contact = RpgMoveContact{};
      m.subStep = 1;
      break;
    case 1:
      if (c != nullptr) {
        c->padLocked = 1;
        c->override[0] = p[0];
        c->override[1] = p[1] + 0.35f;
        c->override[2] = p[2];
        c->override[6] = 1.25f;
        c->override[3] = 0.0f;
        // Camera yaw points from target to eye, so the added half turn puts the eye behind the
        // crawling actor.
        c->override[4] = rpgAngleWrap(path.heading + kMvPi);
        c->override[5] = 0.0f;
        c->overrideTarget = c->overrideAngles = c->overrideDistance = 1;
      }
      mvBlend(1.0f, 30.0f);
      m.subStep = 2;
      break;
    case 2:
      mvMotion(a, 46, true);
      mvVoice(a, 93);
      m.timer = 5.0f;
      m.subStep = 3;
      break;
    case 3: {
      // Makes the easing follow frame rate: one sixth of the gap per update at 60 fps, one third
      // at 30 fps.
      const float e = std::max(1.0f, 6.0f / std::max(step, 1.0f));
      mvApproach(p, path.start, 1.0f / e, true);
      mvSetPos(a, p);
      if (c != nullptr) {
        c->override[0] = p[0];
        c->override[1] = p[1] + 0.35f;
        c->override[2] = p[2];
      }
      m.targetYaw = mvNear(path.heading, m.yaw);
      m.timer = std::max(0.0f, m.timer - step);
      if (m.timer <= 0.0f && mvMotionEnded(a)) {
        mvMotion(a, 48, false);
        m.subStep = 4;
      }
      break;
    }
    case 4:
      path.progress = std::min(1.0f, path.progress + path.speed * step);
      // Position is computed from progress and not summed up, so rounding does not pile up and the
      // end is met exactly.
      for (int i = 0; i < 3; ++i) p[i] = path.start[i] + path.direction[i] * path.length * path.progress;
      mvSetPos(a, p);
      if (c != nullptr) {
        c->override[0] = p[0];
        c->override[1] = p[1] + 0.35f;
        c->override[2] = p[2];
      }
      if (path.progress > 0.9999f) m.subStep = 5;
      break;
    case 5:
      if (c != nullptr) c->collisionOff = 0;
      m.subStep = 6;
      break;
    case 6:
      mvMotion(a, 50, true);
      mvVoice(a, 94);
      m.timer = 5.0f;
      m.subStep = 7;
      break;
    default: {
      m.timer = std::max(0.0f, m.timer - step);
      if (m.timer > 0.0f || !mvMotionEnded(a)) break;
      if (c != nullptr) {
        // The normal yaw takes the override's value before the blend goes back, so the view does
        // not swing round.
        rpgCameraSetYaw(c, rpgAngleWrap(path.heading + kMvPi));
        c->padLocked = 0;
      }
      mvBlend(0.0f, 30.0f);
      const int32_t next = mvDecide(a, -1);
      mvSetState(a, next != -1 ? next : kRpgMoveStand);
      break;
    }
  }
}

float mvLedgeSideView(const MoveState& m, const RpgCamera* c) {
  const float heading = std::atan2(m.ledge.direction[0], m.ledge.direction[2]);
  const float a = rpgAngleWrap(heading + kMvPi / 2.0f);
  const float b = rpgAngleWrap(heading - kMvPi / 2.0f);
  const float yaw = c != nullptr ? c->yaw : 0.0f;
  // Of the two sides of the ledge, the one nearer the present view is kept, so the camera does not
  // cross over.
  const float side = std::fabs(mvWrapPi(a - yaw)) <= std::fabs(mvWrapPi(b - yaw)) ? a : b;
  // Sways with progress: 30 degrees to one side at 0, none at 0.5, and 30 to the other at 1.
  return rpgAngleWrap(side + (30.0f - 60.0f * m.ledge.progress) * kMvPi / 180.0f);
}

void mvLedgeHangPoint(const MoveState& m, float out[3]) {
  const RpgMoveLedge& l = m.ledge;
  for (int i = 0; i < 3; ++i) out[i] = l.start[i] + l.direction[i] * l.length * l.progress;
  out[1] -= kMvLedgeDrop;
}

// Sub-steps 1 and 2 lower the actor from a ledge below, 3 and 4 jump to one above, 5 hangs and
// moves along it, and 6 and the last climb up. Progress along the ledge, from 0 to 1, gives the
// hanging position.
void mvLedge(RpgActor* a) {
  MoveState& m = mvState(a);
  RpgMoveLedge& l = m.ledge;
  const PadState* pad = padGet(0);
  RpgCamera* c = mvCamera();
  if (!mvControl(a) && m.subStep >= 5) return;
  float p[3];
  mvGetPos(a, p);
  const float step = mvFrameStep();
  switch (m.subStep) {
    case 0: {
      if (!mvLengthUsable(m.contact.ledgeLength)) {
        mvSetState(a, kRpgMoveStand);
        return;
      }
      m.vx = m.vz = 0.0f;
      l = RpgMoveLedge{};
      for (int i = 0; i < 3; ++i) {
        l.start[i] = m.contact.ledgeEnds[0][i];
        l.direction[i] = m.contact.ledgeDirection[i];
      }
      l.length = m.contact.ledgeLength;
      l.exitStart = m.contact.ledgeExitAllowed[0];
      l.exitEnd = m.contact.ledgeExitAllowed[1];
      // The actor turns along the ledge only when already facing roughly that way; otherwise its
      // target yaw stays.
      if (std::sin(m.yaw) * l.direction[0] + std::cos(m.yaw) * l.direction[2] > 0.0f)
        m.targetYaw = mvNear(std::atan2(l.direction[0], l.direction[2]), m.yaw);
      const bool above = m.contact.kind == kRpgContactLedgeAbove;
      for (int i = 0; i < 3; ++i)
        l.target[i] = above ? l.start[i] + l.direction[i] * kMvLedgeEnd : m.contact.point[i];
      l.target[1] -= kMvLedgeDrop;
      l.speed = 0.055f / l.length;
      const float d[3] = {l.target[0] - l.start[0], l.target[1] + kMvLedgeDrop - l.start[1], l.target[2] - l.start[2]};
      // Turns the entry point into progress. The drop is added back so that only distance along
      // the ledge counts: entering from below on a ledge 4 long gives 0.8 / 4 = 0.2.
      l.progress = std::sqrt(mvDot(d, d)) / l.length;
      if (c != nullptr) c->overrideTarget = c->overrideAngles = c->overrideDistance = 0;
      mvBlend(1.0f, 30.0f);
      mvCameraHook(a);
      if (c != nullptr) rpgCameraTurnYaw(c, mvLedgeSideView(m, c), 60.0f);
      m.subStep = above ? 3 : 1;
      break;
    }
    case 1:
      mvVoice(a, 93);
      m.vy = 0.0f;
      m.timer = 10.0f;
      m.subStep = 2;
      break;
    case 3:
      mvVoice(a, 93);
      mvMotion(a, 5, false);
      m.vy = 0.05f;
      mvJumpSound(a);
      m.subStep = 4;
      break;
    case 2:
    case 4:
      for (int32_t i = 0; i < m.steps; ++i) {
        mvApproach(p, l.target, 0.125f, false);
        p[1] += m.vy;
        m.vy += m.gravity;
        // The hang begins when the fall reaches hanging height, and the height is set exactly so
        // that no overshoot remains.
        if (p[1] < l.target[1]) {
          p[1] = l.target[1];
          mvMotion(a, 53, false);
          m.subStep = 5;
          break;
        }
      }
      mvSetPos(a, p);
      break;
    case 5: {
      float sx = 0.0f, sy = 0.0f, mag = 0.0f;
      if (rpgActorStickVector(&sx, &sy, &mag) && mag >= 0.01f) {
        mvMotion(a, 54, false);
        const float wanted = -std::atan2(-sx, sy);
        const float along = sx * l.direction[0] + sy * l.direction[2];
        const float k = std::pow((std::cos(m.yaw - wanted) + 1.0f) / 2.0f, 10.0f);
        // Only the sign of along matters. The amount depends on how closely the actor's yaw
        // matches the stick, falling off with the tenth power.
        l.progress += (along >= 0.0f ? 1.0f : -1.0f) * k * l.speed * step;
      } else {
        mvMotion(a, 53, false);
      }
      const float lo = kMvLedgeEnd / l.length;
      const float hi = 1.0f - kMvLedgeEnd / l.length;
      l.atStart = l.progress <= lo;
      l.atEnd = l.progress >= hi;
      // A ledge 4 long allows 0.2 to 0.8. On one shorter than 1.6, lo would exceed hi, which
      // std::clamp does not permit; the max then holds progress at lo.
      l.progress = std::clamp(l.progress, lo, std::max(lo, hi));
      mvLedgeHangPoint(m, p);
      mvSetPos(a, p);
      if (c != nullptr) {
        const float want = mvLedgeSideView(m, c);
        for (int32_t i = 0; i < m.steps; ++i) c->yaw = rpgAngleWrap(c->yaw + mvWrapPi(want - c->yaw) / 30.0f);
      }
      const bool decide = padGetTrigger(pad, padDecideMask) != 0;
      const bool exitable = (l.atStart && l.exitStart != 0) || (l.atEnd && l.exitEnd != 0);
      if (exitable || decide) {
        // The test may move the actor, so the hanging position is put back whether it succeeds or
        // not.
        if (g_mvOps.testActorMove != nullptr && g_mvOps.testActorMove(a)) {
          mvSetPos(a, p);
          m.vy = 0.0f;
          // Remembered before letting go, so that mvLedgeOffered does not take the same ledge
          // again at once.
          m.ledgeLeft = 1;
          for (int i = 0; i < 3; ++i) m.ledgeLeftStart[i] = l.start[i];
          mvLetGo(a, 0.0f, 0.0f, 0.0f);
          return;
        }
        mvSetPos(a, p);
      } else if (l.atStart || l.atEnd) {
        // An end without an allowed exit leads up onto the ledge.
        m.subStep = 6;
      }
      break;
    }
    case 6: {
      mvBlend(0.0f, 30.0f);
      const bool endSide = m.contact.ledgeEndSide != 0 || l.atEnd;
      float t[3];
      for (int i = 0; i < 3; ++i) t[i] = endSide ? l.start[i] + l.direction[i] * l.length : l.start[i];
      // Up onto the ledge: across it, away from the hanging side.
      const float across[3] = {-l.direction[2], 0.0f, l.direction[0]};
      // The sign finds the side the actor hangs on, and the target is moved to the opposite one.
      const float side = (p[0] - t[0]) * across[0] + (p[2] - t[2]) * across[2] > 0.0f ? -1.0f : 1.0f;
      t[0] += across[0] * kMvLedgeEnd * side;
      t[2] += across[2] * kMvLedgeEnd * side;
      float h = 0.0f;
      if (rpgMoveGroundHeight(a, &h, nullptr, t[0], t[1] + 1.0f, t[2])) t[1] = h;
      for (int i = 0; i < 3; ++i) l.target[i] = t[i];
      m.vy = 0.3f;
      mvMotion(a, 4, false);
      mvVoice(a, 94);
      m.subStep = 7;
      break;
    }
    default:
      for (int32_t i = 0; i < m.steps; ++i) {
        mvApproach(p, l.target, 0.1f, false);
        p[1] += m.vy;
        m.vy -= 0.02f;
        // As when climbing over a wall, the move ends only while falling past the target height.
        if (p[1] < l.target[1] && m.vy < 0.0f) {
          p[1] = l.target[1];
          mvSetPos(a, p);
          mvSetState(a, kRpgMoveStand);
          return;
        }
      }
      mvSetPos(a, p);
      break;
  }
}

// Starts the motion and stores a push in the stick's direction, which is released after 15 frames.
// Without stick input the push is zero and the actor gets no lunge.
void mvAction(RpgActor* a) {
  MoveState& m = mvState(a);
  const float step = mvFrameStep();
  if (m.subStep == 0) {
    mvMotion(a, mvAirborne(m) ? 8 : 7, true);
    if (a->unit != nullptr) rpgUnitPlaySound(a->unit, 3, 0);
    mvVoice(a, 72);
    m.actionImpulse[0] = m.actionImpulse[1] = 0.0f;
    m.actionImpulseTime = 0.0f;
    float x = 0.0f, y = 0.0f;
    if (mvStick(a, &x, &y)) {
      const float angle = mvWrap2Pi(-std::atan2(-x, y));
      m.actionImpulseTime = 15.0f;
      m.actionImpulse[0] = std::sin(angle) * 0.2f;
      m.actionImpulse[1] = std::cos(angle) * 0.2f;
    }
    m.subStep = 1;
    m.timer = 0.0f;
    return;
  }
  m.actionImpulseTime -= step;
  if (m.actionImpulseTime <= 0.0f) {
    // The lunge after the wind-up.
    for (int32_t i = 0; i < m.steps; ++i) {
      m.vx += m.actionImpulse[0];
      m.vz += m.actionImpulse[1];
      // The push shrinks by a fifth per step, so from 0.2 the speed added over time approaches
      // 1.0.
      m.actionImpulse[0] *= 0.8f;
      m.actionImpulse[1] *= 0.8f;
    }
  }
  // Counts up, unlike the other states' timers; rpgActorIsInActionHitWindow reads it.
  m.timer += step;
  if (mvMotionEnded(a)) {
    const int32_t next = mvDecide(a, -1);
    if (next != -1) mvSetState(a, next);
  }
}

void mvStateStep(RpgActor* a) {
  switch (mvState(a).state) {
    case kRpgMoveStand: mvStand(a); break;
    case kRpgMoveWalk: mvWalk(a); break;
    case kRpgMoveRun: mvRun(a); break;
    case kRpgMoveSkid: mvSkid(a); break;
    case kRpgMoveJump: mvJump(a); break;
    case kRpgMoveLand: mvLand(a); break;
    case kRpgMoveClimb: mvClimb(a); break;
    case kRpgMoveCrawl: mvCrawl(a); break;
    case kRpgMoveLedge: mvLedge(a); break;
    case kRpgMoveAction: mvAction(a); break;
    default: mvSetState(a, kRpgMoveStand); break;
  }
}

}  // namespace

void rpgMoveSetOps(const RpgMoveOps& ops) { g_mvOps = ops; }
const RpgMoveOps& rpgMoveGetOps() { return g_mvOps; }

// Keeps at least one step per frame, and at most ten so that a long frame does not move the actor
// too far at once.
int32_t rpgMoveFrameSteps() { return std::clamp(static_cast<int32_t>(frameStepsGet()), 1, 10); }

// Advances one actor by one frame. Ground and air flags come first because the states read them,
// and turning and integration come last because the states set their input.
void rpgMoveUpdate(RpgActor* a) {
  if (a == nullptr || a->moveStateRef == nullptr) return;
  MoveState& m = mvState(a);
  m.steps = rpgMoveFrameSteps();
  m.prevGroundY = m.groundY;
  m.pushCounted = 0;
  if (mvCollision()) {
    mvGroundSnap(a);
    mvAirFlags(a);
  }
  float p[3];
  mvGetPos(a, p);
  // Above a speed of about 0.03, the ground 0.75 ahead in the direction of travel is read, for use
  // when walking off an edge.
  if (m.vx * m.vx + m.vz * m.vz > 0.001f) {
    const float len = std::sqrt(m.vx * m.vx + m.vz * m.vz);
    float h = 0.0f;
    if (mvCollision() && rpgMoveGroundHeight(a, &h, nullptr, p[0] + 0.75f * m.vx / len, p[1], p[2] + 0.75f * m.vz / len))
      m.aheadGroundY = h;
  } else {
    m.aheadGroundY = m.groundY;
  }
  if (g_mvOps.rayContact != nullptr) g_mvOps.rayContact(&m.contact, a);
  for (int32_t run = 1;; ++run) {
    const int32_t before = m.state;
    mvStateStep(a);
    mvCameraHook(a);
    // A new state is stepped within the same frame, so a change loses no time. The loop ends when
    // a step leaves the state alone.
    if (m.state == before) break;
    if (run >= kMvMaxStateSteps) {
      // A state machine that keeps changing is stopped: stand, one more step, and the frame goes on.
      mvSetState(a, kRpgMoveStand);
      mvStateStep(a);
      mvCameraHook(a);
      break;
    }
  }
  mvTurn(a);
  // The three holding states have already placed the actor, and gravity or ground snapping would
  // pull it off.
  if (m.state != kRpgMoveClimb && m.state != kRpgMoveCrawl && m.state != kRpgMoveLedge) {
    const int32_t s = m.state;
    float x = 0.0f, y = 0.0f;
    const bool hold = (s == kRpgMoveStand || s == kRpgMoveWalk || s == kRpgMoveRun || s == kRpgMoveJump ||
                       s == kRpgMoveLand) &&
                      mvStick(a, &x, &y);
    mvIntegrate(a, hold);
  }
  mvAirFlags(a);
  mvCameraHook(a);
  // A request that was not used in this update is dropped.
  m.actionRequest = -1;
}

void rpgActorSetMoveState(RpgActor* a, int32_t state) {
  if (a == nullptr || a->moveStateRef == nullptr) return;
  mvSetState(a, state);
}

int32_t rpgActorGetMoveState(const RpgActor* a) {
  return a != nullptr && a->moveStateRef != nullptr ? a->moveStateRef->state : 0;
}

// Stores a request for the next update; mvDecide acts only on the value kRpgMoveActionRequest.
bool rpgActorSetMoveParam(RpgActor* a, int32_t value) {
  if (a == nullptr || a->moveStateRef == nullptr) return false;
  a->moveStateRef->actionRequest = value;
  return true;
}

bool rpgActorIsInActionHitWindow(const RpgActor* a) {
  if (a == nullptr || a->moveStateRef == nullptr) return false;
  const MoveState& m = *a->moveStateRef;
  // The timer counts sixtieths of a second, so the window is the same length at any frame rate.
  return m.state == kRpgMoveAction && m.timer >= 14.0f && m.timer <= 22.0f;
}

// Stops the actor and places it on the ground found at the given point. If none is found, the
// given height and the old ground height are kept.
bool rpgActorTeleport(RpgActor* a, float x, float y, float z, float yaw) {
  if (a == nullptr || a->moveStateRef == nullptr) return false;
  MoveState& m = mvState(a);
  m.vx = m.vy = m.vz = 0.0f;
  m.yaw = m.targetYaw = yaw;
  rpgActorSetRot(a, 0.0f, yaw, 0.0f, false);
  rpgActorSetPos(a, x, y, z);
  float h = 0.0f;
  if (rpgMoveGroundHeight(a, &h, nullptr, x, y, z)) {
    rpgActorSetPos(a, x, h, z);
    m.groundY = m.prevGroundY = m.aheadGroundY = h;
  }
  // A blend over zero frames drops any climb or crawl camera at once.
  if (RpgCamera* c = mvCamera()) rpgCameraStartAuxTween(c, 0.0f, 0.0f);
  // Cleared before the state change, which then works out the air flags again from the new height.
  m.flags &= ~(kRpgMoveAirborne | kRpgMoveForced | kRpgMoveInputLocked);
  mvGetPos(a, a->storedPosition);
  mvSetState(a, kRpgMoveStand);
  return true;
}

void rpgActorSetYawTarget(RpgActor* a, float xAngle, float yaw, float zAngle) {
  if (a == nullptr || a->moveStateRef == nullptr) return;
  // Both angles are set together, or mvTurn would turn the actor back towards the old target.
  a->moveStateRef->yaw = a->moveStateRef->targetYaw = yaw;
  rpgActorSetRot(a, xAngle, yaw, zAngle, false);
}

// The outputs are zeroed before any test, so callers get a neutral stick when this returns false.
bool rpgActorReadMoveInput(const RpgActor* a, float* x, float* y, float* magnitude) {
  if (x != nullptr) *x = 0.0f;
  if (y != nullptr) *y = 0.0f;
  if (magnitude != nullptr) *magnitude = 0.0f;
  if (a == nullptr || a->moveStateRef == nullptr || !mvControl(a)) return false;
  return rpgActorStickVector(x, y, magnitude);
}

const PadState* rpgMoveGetControlPad(const RpgActor* a) {
  return a != nullptr && a->moveStateRef != nullptr && mvControl(a) ? padGet(0) : nullptr;
}

// Probes by placing the actor at the point, running the collision test and reading back its
// height, then restoring the position. An actor without a unit gets no ground.
bool rpgMoveGroundHeight(RpgActor* a, float* height, uint8_t* raised, float x, float y, float z) {
  if (raised != nullptr) *raised = 0;
  if (a == nullptr || a->unit == nullptr || g_mvOps.testActorMove == nullptr) return false;
  float saved[3];
  mvGetPos(a, saved);
  rpgActorSetPos(a, x, y, z);
  bool found = g_mvOps.testActorMove(a);
  float p[3];
  mvGetPos(a, p);
  float h = p[1];
  float above = 0.0f;
  // Must run while the actor still stands at the probed point. A floor above replaces the first
  // result when it is higher or when nothing was found.
  if (g_mvOps.floorAbove != nullptr && g_mvOps.floorAbove(a, &above) && (!found || above > h)) {
    h = above;
    found = true;
  }
  mvSetPos(a, saved);
  if (!found) return false;
  if (height != nullptr) *height = h;
  // Raised means the ground lies above the asked height: asking at 1.0 and finding 1.2 gives 1.
  if (raised != nullptr) *raised = h > y ? 1 : 0;
  return true;
}
