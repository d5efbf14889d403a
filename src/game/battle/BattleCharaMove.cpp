// Battle actor movement: the move range of a move phase, free movement with jumps and the clamps to
// the move circle and the arena, and the knock-back.

#include <cmath>

#include "database/state/DbChara.h"
#include "database/state/DbCharaParams.h"
#include "game/battle/BattleMain.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/pad/Pad.h"
#include "runtime/system/System.h"
#include "runtime/util/Tween.h"

namespace {

// Moves battle actors on the ground plane and in height. A move phase starts with a range around
// the actor's position; each update charges the distance walked against it and re-anchors the
// circle at the new position. Free movement runs once per frame: it chooses the motion from the
// last frame's state, applies jump, turn and gravity, then pushes the position back into the move
// circle and the arena. The knock-back is a small state machine that is called until it returns
// false. Hooks from BattleParts supply the turn, collision and display functions and may be
// missing.
constexpr float kRbmvPi = 3.14159265358979f;
constexpr int32_t kRbmvJumpRise = 11;
constexpr int32_t kRbmvJumpFall = 12;
constexpr int32_t kRbmvLanding = 13;
constexpr int32_t kRbmvVoiceJump = 73;
constexpr uint32_t kRbmvTurnRegrant = 0x40;
constexpr float kRbmvKnockFrames = 30.0f;

const BattleParts& rbmvParts() { return rbMainGetParts(); }

// Length of the current frame in sixtieths of a second: 2 at 30 frames per second, and 1 when the
// rate is unknown.
float rbmvStep() {
  const float rate = sysGetFrameRate();
  return rate > 0.0f ? 60.0f / rate : 1.0f;
}

float rbmvMoveStat(const RbCharaWork* w) {
  const stChara* r = rbCharaGetRecord(w);
  return r != nullptr ? static_cast<float>(dbCharaGetMove(r)) : 0.0f;
}

// The landing motion still counts as airborne until it has ended, which also holds back the next
// jump.
bool rbmvAirborne(const RbCharaWork* w) {
  const int32_t m = w->actor.motion;
  if (m == kRbmvJumpRise || m == kRbmvJumpFall) return true;
  return m == kRbmvLanding && !rpgServices().motionEnded(rpgActorGetModel(&w->actor));
}

// fmod keeps the sign of its input, so a negative rest is lifted by a full turn: -90 degrees
// becomes 270.
float rbmvWrap(float a) {
  const float full = 2.0f * kRbmvPi;
  a = std::fmod(a, full);
  return a < 0.0f ? a + full : a;
}

// Full speed facing the wanted way, none facing away.
float rbmvFacingFactor(const RbCharaWork* w) {
  float x = 0.0f, yaw = 0.0f, z = 0.0f;
  rpgActorGetRot(&w->actor, &x, &yaw, &z);
  // Compares the wanted yaw in the actor with the yaw it has really reached. The fourth power
  // makes turning costly: 90 degrees off leaves (1/2)^4, about 6 percent of the speed.
  const float f = (1.0f + std::cos(w->actor.rotation[1] - yaw)) / 2.0f;
  return f * f * f * f;
}

}  // namespace

// Pulls a body back until it lies wholly inside the circle and tells whether it had to. With
// circle 5 and body radius 0.5, a point 6 away ends up 4.5 away on the same line. A body larger
// than the circle goes to its centre.
bool rbClampIntoCircle(float cx, float cz, float circleRadius, float radius, float* x, float* z) {
  const float dx = *x - cx;
  const float dz = *z - cz;
  const float d = std::sqrt(dx * dx + dz * dz);
  if (d + radius <= circleRadius) return false;
  const float keep = circleRadius - radius > 0.0f ? circleRadius - radius : 0.0f;
  // A point exactly on the centre has no direction to divide by.
  if (d > 0.0f) {
    *x = cx + dx / d * keep;
    *z = cz + dz / d * keep;
  } else {
    *x = cx;
    *z = cz;
  }
  return true;
}

void rbCharaBeginMove(RbCharaWork* w) {
  if (w == nullptr) return;
  // The body radius is added because the clamp takes it off again: with move 5 and radius 0.5 the
  // circle is 5.5 and the actor's centre can go exactly 5.
  w->moveTotal = w->moveRemaining = rbmvMoveStat(w) + w->actor.radius;
  rpgActorGetPos(&w->actor, &w->moveStart[0], &w->moveStart[1], &w->moveStart[2]);
  rbCharaUpdateMoveRange(w, true);
}

// Charges the straight distance from moveStart against the remaining range: 5.5 left and 2 walked
// gives 3.5 around the new position. The remainder never falls below the body radius, at which the
// actor can no longer leave its spot.
bool rbCharaUpdateMoveRange(RbCharaWork* w, bool show) {
  if (w == nullptr) return false;
  float p[3];
  rpgActorGetPos(&w->actor, &p[0], &p[1], &p[2]);
  const float dx = p[0] - w->moveStart[0], dy = p[1] - w->moveStart[1], dz = p[2] - w->moveStart[2];
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  const float radius = w->actor.radius;
  float r = w->moveRemaining - d;
  if (r < radius) r = radius;
  bool valid = true;
  uint32_t* turnFlags = rbmvParts().turnFlags != nullptr ? rbmvParts().turnFlags() : nullptr;
  // The flag asks for one recalculation from the current move value and is cleared here. What was
  // already charged stays charged: total 5.5 with 3.5 left and a new total of 7.5 gives 5.5 left.
  // The circle keeps its centre in this branch.
  if (turnFlags != nullptr && (*turnFlags & kRbmvTurnRegrant) != 0) {
    *turnFlags &= ~kRbmvTurnRegrant;
    const float n = rbmvMoveStat(w) + radius;
    // moveRemaining - r is the part used since moveStart. The position is refused when the new
    // range is smaller than both that part and the old remainder.
    valid = !(n < w->moveRemaining && n < w->moveRemaining - r);
    float remaining = n - (w->moveTotal - w->moveRemaining);
    w->moveRemaining = remaining < radius ? radius : remaining;
    w->moveTotal = n;
  } else {
    w->moveStart[0] = p[0];
    w->moveStart[1] = p[1];
    w->moveStart[2] = p[2];
    w->moveRemaining = r;
  }
  if (show && valid) rbCharaShowMoveRange(w);
  return valid;
}

void rbCharaShowMoveRange(RbCharaWork* w) {
  if (w == nullptr) return;
  const BattleParts& p = rbmvParts();
  // The circle belongs to the party's turns; if the hook is missing it is shown for everyone.
  if (p.turnIsParty != nullptr && !p.turnIsParty()) return;
  if (p.groundShowCircle != nullptr) p.groundShowCircle(w->moveStart[0], w->moveStart[1], w->moveStart[2], w->moveRemaining);
}

// dx and dz are the wanted displacement for this frame. Returns true when the last clamp had to
// hold the actor back, and false throughout when collide is off or there is no arena marker. The
// actor's moveStateRef must be set.
bool rbCharaFreeMove(RbCharaWork* w, float dx, float dz, bool jump, bool collide) {
  if (w == nullptr || rpgActorGetModel(&w->actor) == nullptr) return false;
  RpgActor& a = w->actor;
  RpgUnit* u = a.unit;
  MoveState& mv = *a.moveStateRef;
  const bool party = rbCharaIsParty(w);
  const PadState* pad = rbMainGetPad();
  // The pad is null outside BattleMain's running state, so there only the jump argument can start
  // a jump, and only for party actors.
  const bool jumpRequest = party && ((pad != nullptr && (pad->trigger & 0x4000u) != 0) || jump);
  const int32_t idle = rbCharaChooseIdleMotion(w);
  const int32_t moveMotion = idle == 17 ? 18 : 16;
  const bool moving = std::fabs(dx) > 0.001f || std::fabs(dz) > 0.001f;
  float p[3];
  rpgActorGetPos(&a, &p[0], &p[1], &p[2]);
  const bool onGround = mv.groundY > p[1] - 0.01f;
  const bool airborne = rbmvAirborne(w);

  int32_t next;
  if (!airborne) {
    next = moving ? moveMotion : idle;
  } else if ((a.motion == kRbmvJumpFall || a.motion == kRbmvLanding) && onGround && mv.vy <= 0.0f) {
    // Once down, walking cuts the landing motion short.
    next = moving ? moveMotion : kRbmvLanding;
  } else if (mv.vy > 0.0f) {
    next = kRbmvJumpRise;
  } else if (mv.vy < 0.0f) {
    next = kRbmvJumpFall;
  } else {
    // With no vertical speed, subStep tells the two cases apart: 0 is still crouching before
    // take-off, 1 has already left the ground.
    next = mv.subStep == 1 ? kRbmvJumpFall : kRbmvJumpRise;
  }

  // Lift-off waits for a key in the rise motion, or its end, so the body leaves the ground
  // together with the animation. subStep 1 makes sure the speed is given only once per jump.
  if (airborne && mv.subStep == 0 && a.motion == kRbmvJumpRise) {
    const IsmObject* model = rpgActorGetModel(&a);
    if (rpgServices().motionKeyCount(model) > 0 || rpgServices().motionEnded(model)) {
      const stChara* r = rbCharaGetRecord(w);
      mv.vy = r != nullptr ? dbCharaGetMoveSpeed(r) : 0.0f;
      mv.subStep = 1;
    }
  }

  if (jumpRequest && !airborne) {
    rpgActorUpdateMotion(&a, false, true);
    rpgUnitStopVoice(u);
    if ((a.flags & kRpgActorVoicesOff) == 0 && !rpgUnitIsVoicePlaying(u) && rpgUnitPlayBattleVoice(u, kRbmvVoiceJump))
      a.lastVoice = kRbmvVoiceJump;
    rpgUnitPlaySound(u, 0, 2);
    next = kRbmvJumpRise;
    if (rbmvParts().jumpCommandUi != nullptr) rbmvParts().jumpCommandUi();
    rpgUnitMarkPartyEvent(u);
    // Arms the lift-off above, which follows on a later frame.
    mv.subStep = 0;
  }

  // Below this length the facing stays, so an actor that stops does not swing round to yaw 0.
  if (std::fabs(dx) + std::fabs(dz) >= 0.01f) {
    const float yaw = rbmvWrap(std::atan2(dx, dz));
    const float step = rpgActorIsModel428(&a) ? 0.05f : 0.275f;
    a.rotation[0] = 0.0f;
    a.rotation[1] = yaw;
    a.rotation[2] = 0.0f;
    a.flags |= kRpgActorTurning;
    rpgUnitSetRotation(u, 0.0f, yaw, 0.0f, step);
  }

  const float f = rbmvFacingFactor(w);
  p[0] += f * dx;
  p[2] += f * dz;
  int32_t steps = sysGetFrameSteps();
  // Gravity is applied once per frame step, so falls keep their pace when frames are dropped; the
  // cap keeps a long stall from becoming a huge drop.
  steps = steps < 1 ? 1 : (steps > 10 ? 10 : steps);
  for (int32_t i = 0; i < steps; ++i) {
    p[1] += mv.vy;
    mv.vy -= 0.01f;
    // A standing actor gets -0.01 in the line above and is set back to 0 here, so it gathers no
    // falling speed.
    if (p[1] - 0.01f < mv.groundY) mv.vy = 0.0f;
  }
  rpgActorSetPos(&a, p[0], p[1], p[2]);

  // Only the change into the landing motion plays the steps, not each frame of it.
  if (next == kRbmvLanding && a.motion != kRbmvLanding) rpgActorPlayLandingSteps(&a);
  a.queuedMotion = -1;
  if (next != a.motion) {
    a.flags |= kRpgActorMotionChanged;
    a.previousMotion = a.motion;
    a.motion = next;
  }

  bool clamped = false;
  float mx = 0.0f, my = 0.0f, mz = 0.0f, arena = 0.0f;
  if (collide && rpgCoreGetBattleMarker(&mx, &my, &mz, &arena)) {
    const float height = p[1];
    // The arena comes last, so it wins where the two circles disagree. It is centred on the
    // origin, like the placement, and the marker's own coordinates are not used.
    auto clampBoth = [&]() {
      const bool c1 = rbClampIntoCircle(w->moveStart[0], w->moveStart[2], w->moveRemaining, a.radius, &p[0], &p[2]);
      const bool c2 = rbClampIntoCircle(0.0f, 0.0f, arena, a.radius, &p[0], &p[2]);
      rpgActorSetPos(&a, p[0], height, p[2]);
      return c1 || c2;
    };
    clamped = clampBoth();
    auto push = rbmvParts().pushActors;
    // Pushing can carry the actor outside again, so it is clamped a second time, and pushed once
    // more if that moved it.
    if (push != nullptr && push(w, clamped)) {
      rpgActorGetPos(&a, &p[0], &p[1], &p[2]);
      clamped = clampBoth();
      if (clamped) push(w, clamped);
      rpgActorGetPos(&a, &p[0], &p[1], &p[2]);
    }
    // Reading the position back overwrote the height, so the value from before the pushes is
    // restored.
    p[1] = height;
    rpgActorSetPos(&a, p[0], p[1], p[2]);
  }
  if (p[1] < mv.groundY) {
    p[1] = mv.groundY;
    rpgActorSetPos(&a, p[0], p[1], p[2]);
  }
  return clamped;
}

// Call once per frame until it returns false. Sub-state 0 resets the clock, 1 slides the actor, 2
// settles it.
bool rbCharaKnockBackStep(RbCharaWork* w) {
  if (w == nullptr) return false;
  const BattleParts& parts = rbmvParts();
  if (w->subState == 0) {
    w->knockTime = 0.0f;
    if (parts.sceneMode != nullptr) parts.sceneMode(0);
    w->subState = 1;
    return true;
  }
  if (w->subState == 1) {
    // The step is the difference between the eased distances at the old and new time. The steps
    // therefore add up to knockDistance whatever the frame rate.
    const float s0 = tweenValueOf(kTweenEaseOut, 0.0f, w->knockDistance, w->knockTime, kRbmvKnockFrames, 0.0f);
    w->knockTime += rbmvStep();
    const float s1 = tweenValueOf(kTweenEaseOut, 0.0f, w->knockDistance, w->knockTime, kRbmvKnockFrames, 0.0f);
    const float step = s1 - s0;
    float p[3];
    rpgActorGetPos(&w->actor, &p[0], &p[1], &p[2]);
    // Used when no acting unit is known. Otherwise the push leads away from that unit, and it is
    // zero when both stand on the same point.
    float dir[3] = {1.0f, 0.0f, 0.0f};
    RpgUnit* from = parts.actingUnit != nullptr ? parts.actingUnit() : nullptr;
    if (from != nullptr) {
      float q[3];
      rpgUnitGetPosition(from, &q[0], &q[1], &q[2]);
      for (int i = 0; i < 3; ++i) dir[i] = p[i] - q[i];
      const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
      if (len > 0.0f) {
        for (float& d : dir) d /= len;
      }
    }
    const float t[3] = {p[0] + step * dir[0], p[1] + step * dir[1], p[2] + step * dir[2]};
    // A blocked target position ends the slide where the actor stands.
    const bool free = parts.testAt == nullptr || !parts.testAt(w, t[0], t[1], t[2]);
    if (free) {
      rpgActorSetPos(&w->actor, t[0], t[1], t[2]);
      float mx = 0.0f, my = 0.0f, mz = 0.0f, arena = 0.0f;
      if (rpgCoreGetBattleMarker(&mx, &my, &mz, &arena)) {
        float x = t[0], z = t[2];
        const bool moved = rbClampIntoCircle(0.0f, 0.0f, arena, w->actor.radius, &x, &z);
        if (moved) rpgActorSetPos(&w->actor, x, t[1], z);
        // The slide goes on only while there is time left and the arena edge has not been reached;
        // without a marker it ends after this step.
        if (!moved && w->knockTime < kRbmvKnockFrames) return true;
      }
    }
    w->subState = 2;
    return true;
  }
  rpgActorApplyOrigin(&w->actor);
  return false;
}
