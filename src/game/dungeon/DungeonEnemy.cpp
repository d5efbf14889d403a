/*
 * Runs the field enemies of a dungeon: an enemy's task waits until its actor is ready, pops it in
 * at its home point, lets it wander, notice and chase the player, and plays its vanishing after
 * defeat. The task procedure calls rdeStep, where the work's state picks the stage; in state 3
 * rdeThink picks the action by a separate behaviour value. Both levels share one timer, so a step
 * that starts a timed phase has to restart it. A false result from a stage travels up to the
 * procedure, which then ends the task. The notice icon is a second task on the same work and goes
 * away with its enemy.
 */
#include "game/dungeon/DungeonEnemy.h"

#include <cmath>
#include <cstdio>

#include "base/Log.h"
#include "game/dungeon/CollisionGeometry.h"
#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonCollision.h"
#include "game/core/GameCore.h"
#include "game/dungeon/DungeonDraw.h"
#include "game/dungeon/DungeonObjectVS.h"
#include "game/dungeon/DungeonPartShift.h"
#include "game/dungeon/DungeonPlayer.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgUnit.h"
#include "graphics/prim/Prim.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/loader/Stcm2Loader.h"
#include "runtime/util/Random.h"
#include "runtime/util/Tween.h"

namespace {

constexpr float kRdeTwoPi = 6.28318530717958f;
// Keeps the frame timer from growing without end; a phase longer than this (about 166 seconds at
// 60 frames a second) would never be seen as over.
constexpr float kRdeTimerCap = 10000.0f;
constexpr float kRdeNoticeFrames = 30.0f;
// Radians a frame: a half turn takes about 12 frames at this speed and about 63 at the slow one.
// In the 30 notice frames the slow model therefore turns at most 1.5 radians, about 86 degrees.
constexpr float kRdeFaceTurn = 0.275f;
constexpr float kRdeFaceTurnSlow = 0.05f;  // model 428

float rdeLen(const Vector3& a, const Vector3& b) {
  const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

// Brings an angle into 0 to two pi; fmod keeps the sign, so -0.5 needs the added turn and becomes
// about 5.78.
float rdeWrap(float a) {
  a = std::fmod(a, kRdeTwoPi);
  return a < 0.0f ? a + kRdeTwoPi : a;
}

Vector3 rdePos(const RpgActor* a) {
  Vector3 p{};
  rpgActorGetPos(a, &p.x, &p.y, &p.z);
  return p;
}

float rdeYaw(const RpgActor* a) {
  float x = 0.0f, yaw = 0.0f, z = 0.0f;
  rpgActorGetRot(a, &x, &yaw, &z);
  return yaw;
}

// The unit's bounds are in seconds and the result is in frames: bounds 2 and 4 give 120 to 240.
float rdeSeconds(int32_t lo, int32_t hi) { return randGetRangeF(static_cast<float>(lo), static_cast<float>(hi)) * 60.0f; }
float rdeWaitTime(RpgUnit* u) { return rdeSeconds(rpgUnitGetFieldEnemyIdle(u, 0), rpgUnitGetFieldEnemyIdle(u, 1)); }
float rdeWalkTime(RpgUnit* u) { return rdeSeconds(rpgUnitGetFieldEnemyWalk(u, 0), rpgUnitGetFieldEnemyWalk(u, 1)); }
float rdePauseTime(RpgUnit* u) { return rdeSeconds(rpgUnitGetFieldEnemyPause(u, 0), rpgUnitGetFieldEnemyPause(u, 1)); }
float rdeChaseTime(RpgUnit* u) { return rdeSeconds(rpgUnitGetFieldEnemyChase(u, 0), rpgUnitGetFieldEnemyChase(u, 1)); }

// Non-finite or missing values mean no sight and no territory.
RdEnemySight rdeSightOf(const RpgUnit* u) {
  RdEnemySight s{};
  s.home = {u->homeX, u->homeY, u->homeZ};
  s.territory = std::isfinite(u->homeRadius) ? u->homeRadius : -1.0f;
  const float range = rpgUnitGetFieldEnemyA(u);
  s.range = std::isfinite(range) ? range : 0.0f;
  const float angle = rpgUnitGetFieldEnemyB(u);
  s.halfAngle = std::isfinite(angle) ? angle : 0.0f;
  return s;
}

// Turns the unit toward the target yaw at most `speed` a frame; true once there.
bool rdeTurnTo(RpgActor* a, float target, float speed) {
  float rx = 0.0f, yaw = 0.0f, rz = 0.0f;
  rpgActorGetRot(a, &rx, &yaw, &rz);
  rpgActorSetRotSpeed(a, rx, target, rz, speed);
  return std::fabs(rdeYaw(a) - target) < 0.0001f;
}

// Yaw 0 looks along +z, hence atan2 of x over z, matching the sine and cosine in rdeWalk. Without
// a player it answers the enemy's own yaw, so a turn toward it has nothing left to do.
float rdeYawToPlayer(const RpgActor* a) {
  const RpgActor* p = rdPlayerGetActor();
  if (p == nullptr) return rdeYaw(a);
  const Vector3 e = rdePos(a), q = rdePos(p);
  return rdeWrap(std::atan2(q.x - e.x, q.z - e.z));
}

// Moves the enemy forward by d, slowed while it still turns; true when blocked by the territory
// edge or a wall.
bool rdeWalk(RdEnemyWork* w, float d) {
  RpgActor* a = &w->actor;
  RpgUnit* u = a->unit;
  if (u == nullptr) return true;
  const float t = a->move.targetYaw;
  const float cur = rdeYaw(a);
  // The cosine of the angle still to turn, moved into 0 to 1 and raised to the fourth power: 1
  // when facing the target, 0.0625 at 90 degrees off, 0 when facing away. The enemy so turns
  // nearly on the spot before it gains speed.
  float f = (std::cos(t) * std::cos(cur) + std::sin(t) * std::sin(cur) + 1.0f) * 0.5f;
  f = f * f * f * f;
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgUnitGetPosition(u, &x, &y, &z);
  x += std::sin(cur) * d * f;
  z += std::cos(cur) * d * f;
  bool clamped = false;
  // The whole body stays inside the territory, measured flat: with a home radius of 10 and an
  // actor radius of 1 the centre is held 9 from home. A body wider than the territory is put on
  // the home point, and a radius of 0 or less sets no limit.
  if (u->homeRadius > 0.0f) {
    const float dx = x - u->homeX, dz = z - u->homeZ;
    const float dist = std::sqrt(dx * dx + dz * dz);
    const float keep = u->homeRadius - a->radius;
    if (dist + a->radius > u->homeRadius && dist > 0.0f) {
      x = u->homeX + dx / dist * (keep > 0.0f ? keep : 0.0f);
      z = u->homeZ + dz / dist * (keep > 0.0f ? keep : 0.0f);
      clamped = true;
    }
  }
  // The collision step takes only the work, so the new position must be in the unit before it
  // runs. It runs for a clamped move too.
  rpgUnitSetPosition(u, x, y, z);
  const bool hit = rdCollisionEnemyStep(w);
  return hit || clamped;
}

// One frame of an active enemy. Behaviours 0 to 2 are the calm loop (wait, turn, walk); 3 to 5 are
// the alert ones (notice, pause, chase). The order matters, because the tests against 2 separate
// calm from alert.
void rdeThink(RdEnemyWork* w) {
  RpgActor* a = &w->actor;
  RpgUnit* u = a->unit;
  if (u == nullptr) return;
  const float step = rdFrameStep();
  // Taken before rdeWalk can move the unit, so it holds where this frame began.
  rpgActorGetPos(a, &a->storedPosition[0], &a->storedPosition[1], &a->storedPosition[2]);
  const RdEnemySight sight = rdeSightOf(u);
  const RpgActor* player = rdPlayerGetActor();
  // While the encounter-off task exists, an alert enemy drops back to waiting and the sight test
  // below is skipped, so nobody starts a chase during the grace period.
  if (rdMainGetDungeonWork() != nullptr && rdMainGetTaskTable()[kRdEntryEncountOff] != nullptr) {
    if (w->behaviour > 2) {
      w->behaviour = 0;
      w->timer = 0.0f;
      w->duration = rdeWaitTime(u);
    }
  } else if (sight.range >= 1.0f && player != nullptr) {
    const Vector3 p = rdePos(player);
    if (w->behaviour <= 2) {
      if (rdEnemyCanSee(sight, p, player->radius, rdePos(a), a->radius, rdeYaw(a))) {
        w->behaviour = 3;
        w->duration = kRdeNoticeFrames;
        w->timer = 0.0f;
        QV_LOG_INFO("dungeon enemy %d: the player is noticed", w->index);
        rdEnemyIconCreate(w);
      }
    } else if (!rdEnemyPlayerInTerritory(sight, p, player->radius)) {
      // Once alert, only the territory counts: the player may leave the view angle or the sight
      // range and is still chased until out of the territory.
      w->behaviour = 0;
      w->duration = rdeWaitTime(u);
      w->timer = 0.0f;
    }
  }
  w->timer += step;
  if (w->timer > kRdeTimerCap) w->timer = kRdeTimerCap;
  int32_t motion = 1;
  const float faceTurn = rpgActorIsModel428(a) ? kRdeFaceTurnSlow : kRdeFaceTurn;
  switch (w->behaviour) {
    case 0:
      if (w->timer < w->duration) break;
      w->behaviour = 1;
      // The unit's turn bounds are in degrees, and the new heading is relative to the current yaw.
      w->wanderYaw = rdeWrap(rdeYaw(a) + rdEnemyTurnAngle(rpgUnitGetFieldEnemyTurn(u, 0), rpgUnitGetFieldEnemyTurn(u, 1),
                                                          step, randGetRangeF) *
                                             (kRdeTwoPi / 360.0f));
      [[fallthrough]];
    case 1:
      if (!rdeTurnTo(a, w->wanderYaw, faceTurn)) break;
      w->behaviour = 2;
      w->duration = rdeWalkTime(u);
      w->timer = 0.0f;
      [[fallthrough]];
    case 2:
      if (w->timer >= w->duration) {
        w->behaviour = 0;
        w->duration = rdeWaitTime(u);
        w->timer = 0.0f;
        break;
      }
      motion = 2;
      // A blocked walk is marked as used up, so the next frame goes to waiting instead of pushing
      // on against the wall or the edge.
      if (rdeWalk(w, rpgActorGetWalkSpeed(a) * step)) w->timer = w->duration;
      break;
    case 3:
      rdeTurnTo(a, rdeYawToPlayer(a), faceTurn);
      // Time alone starts the chase, even if the turn is unfinished; the pause in behaviour 4
      // needs both the time and the finished turn.
      if (w->timer >= w->duration) {
        w->behaviour = 5;
        w->duration = rdeChaseTime(u);
        w->timer = 0.0f;
      }
      break;
    case 4:
      if (!rdeTurnTo(a, rdeYawToPlayer(a), faceTurn) || w->timer < w->duration) break;
      w->behaviour = 5;
      w->duration = rdeChaseTime(u);
      w->timer = 0.0f;
      [[fallthrough]];
    case 5: {
      const float turn = rpgUnitGetFieldEnemyChaseTurn(u) * (kRdeTwoPi / 360.0f);
      // The chase steers at the unit's own rate, given in degrees a frame. Near zero it does not
      // steer at all and runs straight on along its present heading.
      if (turn >= 0.001f) rdeTurnTo(a, rdeYawToPlayer(a), turn);
      if (w->timer >= w->duration) {
        w->behaviour = 4;
        w->duration = rdePauseTime(u);
        w->timer = 0.0f;
        break;
      }
      motion = 3;
      // Being blocked ends the run early, and the next frame begins the pause, in which the enemy
      // faces the player again.
      if (rdeWalk(w, rpgActorGetRunSpeed(a) * step)) w->timer = w->duration;
      break;
    }
    default:
      w->behaviour = 0;
      break;
  }
  rdPlayerRequestMotion(a, motion);
}

// Never on top of the player: waits while the player stands within both radii of the home point.
bool rdePlayerOnHome(const RdEnemyWork* w) {
  const RpgActor* p = rdPlayerGetActor();
  const RpgUnit* u = w->actor.unit;
  if (p == nullptr || u == nullptr) return false;
  const Vector3 q = rdePos(p);
  const float dx = q.x - u->homeX, dz = q.z - u->homeZ;
  return std::sqrt(dx * dx + dz * dz) < w->actor.radius + p->radius;
}

// ---- Defeated ----

Stcm2LoaderSlot* rdeFieldScript() { return static_cast<Stcm2LoaderSlot*>(rpgCoreGetGlobalScript(1)); }

// The enemy's own visibility (its pop and its vanishing) rides on the actor's second fade, which the
// event-object list multiplies into the unit's alpha each frame with the see-through fade.
void rdeSetAlpha(RpgActor* a, float alpha) {
  // The fade starts and ends on the same value, so it holds this alpha until the next call rather
  // than running toward another.
  rpgActorSetColor(a, 1.0f, 1.0f, 1.0f, alpha);
  a->fade2.type = kTweenEaseOut;
  a->fade2.start = alpha;
  a->fade2.end = alpha;
  a->fade2.time = 0.0f;
  a->fade2.duration = 0.0f;
}

// Its false is the task's end: rdeBindVanish and rdeVanish hand it to rdeStep, and the task
// procedure turns it into a kill.
bool rdeVanishEnd(RdEnemyWork* w) {
  rdeSetAlpha(&w->actor, 0.0f);
  rpgActorUnbindScript(&w->actor);
  QV_LOG_INFO("dungeon enemy %d: vanished", w->index);
  return false;
}

// State 4: the field script's "main" takes the enemy's centre and radius and plays its end on it.
bool rdeBindVanish(RdEnemyWork* w) {
  RpgActor* a = &w->actor;
  Stcm2LoaderSlot* s = rdeFieldScript();
  // A field script that is missing, failed or never settles would hold the enemy on the field for
  // good: it vanishes at once instead.
  if (s == nullptr || (stcm2LoaderIsSettled(s) && stcm2LoaderIsFailed(s))) return rdeVanishEnd(w);
  if (!rpgActorBindScript(a)) {
    // Binding is tried again each frame up to the load limit. The timer is not cleared here, so
    // whatever sets state 4 must also start it at 0 for the full wait.
    w->timer += rdFrameStep();
    return w->timer < kRdEnemyVanishLoadLimit ? true : rdeVanishEnd(w);
  }
  w->state = 5;
  rdPlayerRequestMotion(a, 1);
  QV_LOG_INFO("dungeon enemy %d: defeated; the field script takes it", w->index);
  return true;
}

// State 5: the script shrinks and tints the enemy (horizontal and vertical scale, green and blue)
// until its thread ends or the enemy has no width left.
bool rdeVanish(RdEnemyWork* w) { return rpgActorSyncFromScript(&w->actor) ? rdeVanishEnd(w) : true; }

// False when the task ends.
bool rdeStep(RdEnemyWork* w) {
  RpgActor* a = &w->actor;
  RpgUnit* u = a->unit;
  switch (w->state) {
    case 0:
      if (!rpgActorUpdate(a)) return true;
      w->state = 1;
      [[fallthrough]];
    case 1:
      if (u == nullptr || !rdEnemyPopIsReady()) return true;
      rpgUnitSetPosition(u, u->homeX, u->homeY, u->homeZ);
      // Still state 1, so the test repeats each frame and the enemy appears once the player has
      // stepped away.
      if (rdePlayerOnHome(w)) return true;
      w->state = 2;
      // The appearance limit counts from here; time left over from before would cut the pop short.
      w->timer = 0.0f;
      if (EnemyCollisionCache* c = rdMainGetEnemyCollision(w->index)) {
        rdCollisionUpdateEnemyGroundCut(c, u->homeX, u->homeY, u->homeZ, u->homeRadius);
        rdCollisionUpdateEnemyWallCut(c, u->homeX, u->homeY, u->homeZ, u->homeRadius);
      }
      // Snaps the enemy to the ground under its home; where no ground is found it keeps the home
      // height set above.
      if (float h = 0.0f; rdCollisionGetGroundHeight(u->homeX, u->homeZ, &h)) rpgUnitSetPosition(u, u->homeX, h, u->homeZ);
      // Made invisible before it is listed or shown, so it does not flash up at full alpha ahead
      // of the pop.
      rdeSetAlpha(a, 0.0f);
      // Listed, the enemy's motions run and an event scene hides it with the rest of the field.
      if (!rdDrawAddActor(a)) rpgUnitShow(u);
      w->popEffect = rdEnemyPopStart(u->homeX, u->homeY, u->homeZ, a->radius);
      [[fallthrough]];
    case 2:
      rdPlayerRequestMotion(a, 1);
      // A negative thread means the effect did not start; the enemy is then fully shown and active
      // in this same frame.
      if (w->popEffect >= 0) {
        w->timer += rdFrameStep();
        rdeSetAlpha(a, rdEnemyPopProgress(w->popEffect));
        if (!rdEnemyAppearOver(rdEnemyPopIsFinished(w->popEffect), w->timer)) return true;
      }
      // Set outright, because the time limit can end the pop before its alpha has reached 1.
      rdeSetAlpha(a, 1.0f);
      w->popEffect = -1;
      w->behaviour = 0;
      w->timer = 0.0f;
      w->duration = rdeWaitTime(u);
      w->state = 3;
      QV_LOG_INFO("dungeon enemy %d: appeared at (%.2f, %.2f, %.2f)", w->index, u->homeX, u->homeY, u->homeZ);
      return true;
    case 3:
      // While the field is not active the enemy only stands: its timer does not advance, so the
      // current behaviour resumes where it stopped.
      if (rdPlayerIsFieldActive()) {
        rdeThink(w);
      } else {
        rdPlayerRequestMotion(a, 1);
      }
      return true;
    case 4:
      return rdeBindVanish(w);
    case 5:
      return rdeVanish(w);
    default:
      return false;
  }
}

}  // namespace

bool rdEnemyPlayerInTerritory(const RdEnemySight& s, const Vector3& p, float pr) {
  // Written as a negated comparison so that NaN is refused along with negative radii.
  if (!(s.territory >= 0.0f)) return false;
  // The player counts as inside while any part of it touches: a territory of 10 and a player
  // radius of 0.5 reach to 10.5. Height counts here, unlike in rdeWalk's flat limit.
  return rdeLen(p, s.home) - pr <= s.territory;
}

bool rdEnemyCanSee(const RdEnemySight& s, const Vector3& p, float pr, const Vector3& e, float er, float yaw) {
  if (!rdEnemyPlayerInTerritory(s, p, pr)) return false;
  // The gap lies between the two bodies, not their centres: 5 apart with radii 0.5 and 1 leaves
  // 3.5, which the range must exceed. Overlapping bodies fail the test.
  const float gap = rdeLen(p, e) - pr - er;
  if (!(gap > 0.0f) || !(gap < s.range)) return false;
  // A larger cosine means a smaller angle, so a half angle of 60 accepts cosines above 0.5, that
  // is 60 degrees to either side.
  return geoFacingCosine(e, p, yaw) > std::cos(s.halfAngle * (kRdeTwoPi / 360.0f));
}

namespace {

int rdeIconTask(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdEnemyWork*>(m->GetTaskWork(task));
  // An icon the work no longer points at draws nothing and leaves the curves alone, since they
  // belong to its successor.
  if (w == nullptr || type < kPruvTaskRun || w->icon != task) return kPruvRunChildren;
  const float step = rdFrameStep();
  for (TweenCurve& t : w->iconTweens) t.time += step;
  TweenCurve& alpha = w->iconTweens[4];
  if (alpha.time >= alpha.duration) {
    // An end near 0 marks the fade-out, so the icon is finished. It leaves the object list and the
    // work before dying, so that neither keeps a pointer to a dead task.
    if (alpha.end < 0.001f) {
      rdDrawForget(task);
      w->icon = nullptr;
      return kPruvKill;
    }
    // Shown: it fades out after half a second.
    alpha = TweenCurve{2, 1.0f, 0.0f, -30.0f, 20.0f, 0.0f};
  }
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetPos(&w->actor, &x, &y, &z);
  const float sx = tweenGetValue(w->iconTweens[0]) * tweenGetValue(w->iconTweens[1]) * 0.0075f;
  const float sy = tweenGetValue(w->iconTweens[2]) * tweenGetValue(w->iconTweens[3]) * 0.0075f;
  const float rgba[4] = {1.0f, 1.0f, 1.0f, tweenGetValue(alpha)};
  primSetDepthTest(4, true);
  primSetCullMode(0);
  rdDrawWorldSprite(300, x, y + w->actor.height + 0.1f, z, sx, sy, 0.0f, 0.0f, rgba, 1);
  return kPruvRunChildren;
}

}  // namespace

PruvTask* rdEnemyIconCreate(RdEnemyWork* w) {
  if (w == nullptr) return nullptr;
  // One icon per enemy: the old task must go first, because both would share the curves in the
  // work.
  rdEnemyIconRemove(w);
  w->icon = rdMainAddDrawEffectTask("RD_EnemyIcon", 0, rdeIconTask, w);
  if (w->icon == nullptr) return nullptr;
  rdDrawAddTask(w->icon);
  w->iconTweens[0] = TweenCurve{2, 1.0f, 1.0f, 0.0f, 10.0f, -0.5f};
  w->iconTweens[1] = TweenCurve{8, 1.0f, 1.0f, 0.0f, 25.0f, 3.5f};
  w->iconTweens[2] = TweenCurve{8, 1.0f, 1.0f, 0.0f, 25.0f, -0.5f};
  w->iconTweens[3] = TweenCurve{2, 1.0f, 1.0f, 0.0f, 10.0f, 2.5f};
  w->iconTweens[4] = TweenCurve{2, 0.0f, 1.0f, 0.0f, 10.0f, 0.0f};
  gameCorePlaySystemSe(37);
  return w->icon;
}

void rdEnemyIconRemove(RdEnemyWork* w) {
  if (w == nullptr || w->icon == nullptr) return;
  PruvTask* t = w->icon;
  // Cleared before the kill, so the work never points at a task being destroyed; a second call
  // then does nothing.
  w->icon = nullptr;
  rdDrawForget(t);
  gameCoreKillTask(t);
}

void rdEnemyKillDefeated() {
  // The script stops before the tasks go, since enemies in state 5 are bound to it.
  stcm2LoaderStop(static_cast<Stcm2LoaderSlot*>(rpgCoreGetGlobalScript(1)), true);
  PruvTask** table = rdMainGetTaskTable();
  if (table == nullptr) return;
  for (int32_t i = 0; i < kRdEnemySlots; ++i) {
    RdEnemyWork* e = rdEnemyGetWork(i);
    PruvTask*& t = table[kRdEntryEnemy0 + i];
    // Only defeated enemies (states 4 and 5) are removed; those still waiting, appearing or active
    // stay.
    if (e == nullptr || t == nullptr || e->state < 4) continue;
    PruvTask* task = t;
    // t refers to the table entry itself, so this empties the entry before the task is destroyed.
    t = nullptr;
    gameCoreKillTask(task);
  }
}

// The time limit frees an enemy whose pop thread never reports its end.
bool rdEnemyAppearOver(bool popFinished, float waited) { return popFinished || waited >= kRdEnemyPopLimit; }

float rdEnemyTurnAngle(float lo, float hi, float step, float (*random)(float, float)) {
  // Bounds this close count as one fixed value and draw no random number. Otherwise a null
  // generator falls back to the lower bound.
  if (std::fabs(hi - lo) < 0.001f) return lo * step;
  return random != nullptr ? random(lo, hi) : lo;
}

int rdEnemyTaskProc(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdEnemyWork*>(m->GetTaskWork(task));
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskCreate) {
    rpgActorInit(&w->actor);
    w->actor.radius = 1.0f;
    w->popEffect = -1;
    // The index picks the unit, which is why rdEnemyCreate fills the work before it creates the
    // task.
    w->actor.unit = rpgCoreGetUnit(3, w->index);
  } else if (type == kPruvTaskDestroy) {
    // The actor lives in the work, so its list entry must go before the work can be used again.
    rdDrawForget(&w->actor);
    rdEnemyIconRemove(w);
    w->actor.flags &= ~kRpgActorEquipped;
    if (w->actor.unit != nullptr) rpgUnitStopVoice(w->actor.unit);
    w->actor.unit = nullptr;
    w->popEffect = -1;
    // Clears the slot only if it still names this task, so an entry already emptied or given to
    // another task is left alone.
    if (w->slot != nullptr && *w->slot == task) *w->slot = nullptr;
  } else if (type >= kPruvTaskRun && !rdeStep(w)) {
    return kPruvKill;
  }
  return kPruvRunChildren;
}

// Resets the whole work, so it must not belong to a task that is still running. An index out of
// range or a null work creates nothing and leaves the slot untouched.
PruvTask* rdEnemyCreate(PruvTask** slot, RdEnemyWork* w, int32_t index) {
  if (w == nullptr || index < 0 || index >= kRdEnemySlots) return nullptr;
  *w = RdEnemyWork{};
  w->index = index;
  w->slot = slot;
  char name[32];
  std::snprintf(name, sizeof name, "RD_Enemy Index_%02d", index);
  PruvTask* t = rdMainCreateSubTask(name, 9500, 9500, rdEnemyTaskProc, w);
  if (slot != nullptr) *slot = t;
  return t;
}

// Gives the actor only while the enemy is appearing or active, so callers must expect null for one
// not yet placed or already defeated. rdEnemyIsActive is stricter and refuses the appearing state
// too.
RpgActor* rdEnemyActorOf(int32_t slot) {
  PruvTask** table = rdMainGetTaskTable();
  RdEnemyWork* w = rdEnemyGetWork(slot);
  if (table == nullptr || w == nullptr || table[kRdEntryEnemy0 + slot] == nullptr) return nullptr;
  return w->state == 2 || w->state == 3 ? &w->actor : nullptr;
}

bool rdEnemyIsActive(const RdEnemyWork* w) { return w != nullptr && w->state == 3; }
