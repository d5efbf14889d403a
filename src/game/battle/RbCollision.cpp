// RB_Collision: the arena's collision sets, actors on the ground and apart, the arena-edge marker and
// the camera kept out of the geometry.

#include <cmath>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCamera.h"
#include "game/battle/RbField.h"
#include "game/battle/RbObject.h"
#include "game/battle/RbParts.h"
#include "game/battle/RbScreenEffect.h"
#include "game/battle/RpgActionOrder.h"
#include "game/battle/RbSubTask.h"
#include "game/battle/RbTurn.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgCore.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/cwd/CwdLoader.h"

namespace {

RbCollisionQueries g_rbcoQueries;

constexpr int32_t kRbcoPartWallMarker = 6;
// Bounds rbcoSeparate, whose scan restarts after each push and could otherwise bounce an actor
// between two close neighbours without end.
constexpr int32_t kRbcoMaxPushes = 22;
// The ground reaches as far as the camera can look back from the arena edge.
constexpr float kRbcoGroundReach = kRbCameraDistanceFar + 2.5f;
constexpr float kRbcoCameraReach = 12.5f;

TweenCurve rbcoCurve(float from, float to, float duration) {
  TweenCurve t;
  t.type = kTweenEaseOut;
  t.start = from;
  t.end = to;
  t.time = 0.0f;
  t.duration = duration;
  return t;
}

// A downed actor still counts as an obstacle unless it is of the kind that vanishes.
bool rbcoStanding(const RbCharaWork* a) {
  return rbCharaIsReady(a) && !(rbCharaVanishes(a) && rbCharaIsDown(a)) && !rbCharaIsSpawned(a);
}

// Drops the marker's centre: the callers need only the radius, as they measure actor positions
// from the origin.
bool rbcoMarker(float* radius) {
  float cx = 0.0f, cy = 0.0f, cz = 0.0f;
  return rpgCoreGetBattleMarker(&cx, &cy, &cz, radius);
}

// Resetting the whole set clears the pointer along with the count, so freeing it again does
// nothing and code that tests the count skips it.
void rbcoFree(RbTriangleSet& set) {
  if (set.triangles != nullptr) mlMemory::FreeInterface(set.triangles);
  set = RbTriangleSet{};
}

// One set a frame, so a large dungeon spreads its cut over the build.
void rbcoBuildStep(RbCollisionWork* w) {
  float cx = 0.0f, cy = 0.0f, cz = 0.0f, r = 0.0f;
  const bool marker = rpgCoreGetBattleMarker(&cx, &cy, &cz, &r);
  // With no arena or no way to cut, all four sets are marked done, or the preparation in rbcoTask
  // would wait for them forever.
  if (!marker || g_rbcoQueries.cutSet == nullptr) {
    w->flags |= kRbCollisionGroundCopied | kRbCollisionWallsCopied | kRbCollisionCameraACopied | kRbCollisionCameraBCopied;
    return;
  }
  struct Step {
    uint32_t bit;
    int32_t kind;
    RbTriangleSet* set;
    float reach;
  };
  // The reach is measured from the arena centre. With radius 8 the walls are cut at 8, while the
  // ground and both camera sets extend to 20.5.
  const Step steps[] = {{kRbCollisionGroundCopied, 0, &w->ground, kRbcoGroundReach + r},
                        {kRbCollisionWallsCopied, 1, &w->walls, r},
                        {kRbCollisionCameraACopied, 2, &w->cameraA, kRbcoCameraReach + r},
                        {kRbCollisionCameraBCopied, 3, &w->cameraB, kRbcoCameraReach + r}};
  for (const Step& s : steps) {
    if ((w->flags & s.bit) != 0) continue;
    // Marked before the cut, so a set that fails is left empty and not tried again next frame.
    w->flags |= s.bit;
    if (!g_rbcoQueries.cutSet(s.kind, cx, cy, cz, s.reach, s.set, s.kind == 0 ? &w->materials : nullptr)) {
      rbcoFree(*s.set);
    }
    // Materials run parallel to the ground triangles, one for each, so they share the ground's
    // count.
    if (s.kind == 0) w->materialCount = w->materials != nullptr ? w->ground.count : 0;
    QV_LOG_INFO("battle collision: set %d holds %d triangles", s.kind, s.set->count);
    return;
  }
}

constexpr uint32_t kRbcoAllCopied =
    kRbCollisionGroundCopied | kRbCollisionWallsCopied | kRbCollisionCameraACopied | kRbCollisionCameraBCopied;

// Holds the acting actor inside the arena and shows the edge marker when a party member stands
// against the rim. The tests on fade.end start a fade only when its direction changes; without
// them the curve would restart every frame and never finish.
void rbcoWallMarker(RbCollisionWork* w, RbCharaWork* acting) {
  float r = 0.0f;
  if (acting == nullptr || !rbcoStanding(acting) || !rbcoMarker(&r)) return;
  RpgActor& a = acting->actor;
  float p[3];
  rpgActorGetPos(&a, &p[0], &p[1], &p[2]);
  if (rbClampIntoCircle(0.0f, 0.0f, r, a.radius, &p[0], &p[2])) {
    rpgActorSetPos(&a, p[0], p[1], p[2]);
    QV_LOG_INFO("battle: %s is drawn onto the arena's rim at (%.2f, %.2f)", dbCharaGetName(rbCharaGetRecord(acting)), p[0], p[2]);
  }
  if (rbCharaIsParty(acting) && rbPointAtArenaEdge(p[0], p[2], a.radius)) {
    // Starts at the present value, so a marker caught halfway through fading out brightens from
    // there without a jump.
    if (w->fade.end <= 0.95f) w->fade = rbcoCurve(tweenGetValue(w->fade), 1.0f, 10.0f);
    const float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    // Stretches the actor's position out to the rim: (3, 0, 4) has length 5, so with radius 10 the
    // marker lands at (6, 0, 8). At the exact centre there is no direction to stretch, and k stays
    // 1.
    const float k = len > 0.0f ? r / len : 1.0f;
    w->wallTransform.position = {p[0] * k, p[1] * k, p[2] * k};
    // Facing the arena centre.
    w->wallTransform.rotation = {0.0f, std::atan2(-p[0], -p[2]), 0.0f};
    JS_WorkApplyTransform(&w->wallTransform, nullptr);
  } else if (w->fade.end >= 0.05f) {
    w->fade = rbcoCurve(tweenGetValue(w->fade), 0.0f, 15.0f);
  }
}

// Lets the ground query settle each standing actor on the floor. The height from before the query
// is kept because an actor in a move motion must get it back.
void rbcoGround(RbCollisionWork* w) {
  for (int32_t n = 0; RbCharaWork* c = rbCharaGetByIndex(n); ++n) {
    if (!rbcoStanding(c)) continue;
    RpgActor& a = c->actor;
    float before[3];
    rpgActorGetPos(&a, &before[0], &before[1], &before[2]);
    if (g_rbcoQueries.testActorMove == nullptr || w->ground.count == 0) continue;
    if (!g_rbcoQueries.testActorMove(&a, &w->ground)) continue;
    float p[3];
    rpgActorGetPos(&a, &p[0], &p[1], &p[2]);
    // Airborne actors keep their height; only their ground follows the floor.
    if (rpgActorIsMoveMotion(&a)) rpgActorSetPos(&a, p[0], before[1], p[2]);
    // p[1] still holds the height the query found, even when the actor itself was just put back to
    // its old height.
    if (a.moveStateRef != nullptr) a.moveStateRef->groundY = p[1];
  }
}

// Aims the camera at the fixed focus if one is set, otherwise at the acting actor, then corrects
// its distance against the geometry and fades actors it is inside.
void rbcoCamera(RbCollisionWork* w, RbCharaWork* acting) {
  if ((w->flags & kRbCollisionFixedFocus) != 0) {
    // kRbCollisionFocusApplied remembers that the focus move has begun, so only its first frame
    // restarts the tween.
    const bool first = (w->flags & kRbCollisionFocusApplied) == 0;
    rbCameraMoveTarget(w->focusPoint[0], w->focusPoint[1], w->focusPoint[2], first, -1.0f);
    w->flags |= kRbCollisionFocusApplied;
  } else if (acting != nullptr) {
    // The flag left by a fixed focus asks for a restart on the way back. rbCameraFollow honours it
    // only for a changed actor, which is why rbCollisionClearFocus also forgets the followed one.
    rbCameraFollow(acting, (w->flags & kRbCollisionFocusApplied) != 0, false);
    w->flags &= ~kRbCollisionFocusApplied;
  }
  float d = 0.0f;
  if (g_rbcoQueries.cameraDistance != nullptr && g_rbcoQueries.cameraDistance(&w->ground, &w->cameraB, &w->cameraA, &d))
    rbCameraSetDistance(d);
  float eye[3];
  gameCoreGetCameraEye(&eye[0], &eye[1], &eye[2]);
  for (int32_t n = 0; RbCharaWork* c = rbCharaGetByIndex(n); ++n) {
    if (!rbcoStanding(c)) continue;
    RpgActor& a = c->actor;
    float p[3];
    rpgActorGetPos(&a, &p[0], &p[1], &p[2]);
    const float dx = eye[0] - p[0], dz = eye[2] - p[2];
    // Treats the actor as an upright cylinder widened by 0.5: with radius 0.7 it fades once the
    // eye is within 1.2 horizontally and between its feet and 0.5 above its head.
    const bool inside = std::sqrt(dx * dx + dz * dz) < a.radius + 0.5f && eye[1] >= p[1] &&
                        eye[1] <= p[1] + rpgActorGetHeight(&a) + 0.5f;
    rpgActorFade(&a, !inside, false);
  }
}

// The order matters: walls and rim shift actors sideways, the ground step then sets their height
// for the new spot, and the camera comes last so that it follows the corrected position.
void rbcoRun(RbCollisionWork* w) {
  const BattleParts& parts = rbMainGetParts();
  if (parts.isSceneMode != nullptr && parts.isSceneMode()) {
    // The rim is not checked in scene mode, so the marker has to be faded out here.
    if (w->fade.end >= 0.05f) w->fade = rbcoCurve(tweenGetValue(w->fade), 0.0f, 15.0f);
    return;
  }
  RbCharaWork* acting = rbFieldActingActor();
  if (g_rbcoQueries.pushOutOfWalls != nullptr && w->walls.count > 0) {
    for (int32_t n = 0; RbCharaWork* c = rbCharaGetByIndex(n); ++n) {
      if (rbcoStanding(c)) g_rbcoQueries.pushOutOfWalls(&c->actor, &w->walls);
    }
  }
  // The acting party member collects the field objects it walks onto.
  if (acting != nullptr && rbCharaIsParty(acting) && rbcoStanding(acting)) rbObjectPickUp(acting);
  rbcoWallMarker(w, acting);
  rbcoGround(w);
  rbcoCamera(w, acting);
}

void rbcoMarkerStep(RbCollisionWork* w) {
  // The time runs on after the curve has ended; the bounds stop it from growing without limit.
  if (w->fade.time >= -10000.0f && w->fade.time <= 10000.0f) w->fade.time += rbFrameStep();
  const float v = tweenGetValue(w->fade);
  w->wallTransform.alpha = v;
  if (w->wallMarker == nullptr) return;
  // A nearly invisible marker is taken off the draw list, and a visible one is added only once its
  // script has loaded.
  if (v < 0.05f) {
    rbDrawForget(w->wallMarker);
  } else if (cwlIsScriptDone(w->wallMarker)) {
    rbDrawAddWork(w->wallMarker, &w->wallTransform);
  }
}

// Works in two phases. State 0 cuts one set per frame and waits for the marker to load, then
// disables the task; once it is enabled again, state 1 runs the collision each frame.
int rbcoTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* w = static_cast<RbCollisionWork*>(rbSubTaskWorkOf(m, task));
  if (w == nullptr) return kPruvRunChildren;
  switch (mode) {
    case kPruvTaskCreate:
      JS_WorkResetTransform(&w->wallTransform);
      w->wallTransform.scale = {1.5f, 1.5f, 1.5f};
      w->wallTransform.alpha = 0.0f;
      w->fade = rbcoCurve(0.0f, 0.0f, 0.0f);
      w->wallMarker = static_cast<CwdLoaderSlot*>(rbLoadParts(kRbcoPartWallMarker, 0));
      break;
    case kPruvTaskDestroy:
      for (RbTriangleSet* s : {&w->ground, &w->walls, &w->cameraA, &w->cameraB}) rbcoFree(*s);
      if (w->materials != nullptr) mlMemory::FreeInterface(w->materials);
      w->materials = nullptr;
      if (w->wallMarker != nullptr) {
        // Taken off the draw list before release, so the list does not keep a slot that is gone.
        rbDrawForget(w->wallMarker);
        cwlRelease(w->wallMarker);
      }
      // Comes last because the steps above still read the work.
      rbSubTaskEnd(task, w);
      break;
    default:
      if (w->state == 0) {
        if ((w->flags & kRbcoAllCopied) != kRbcoAllCopied) rbcoBuildStep(w);
        if ((w->flags & kRbcoAllCopied) == kRbcoAllCopied && cwlIsSettled(w->wallMarker)) {
          w->state = 1;
          m->DisableTask(task);  // prepared
          w->fade = rbcoCurve(0.0f, 0.0f, 0.0f);
        }
      } else {
        rbcoRun(w);
      }
      rbcoMarkerStep(w);
      break;
  }
  return kPruvRunChildren;
}

RbCollisionWork* rbcoWork() { return rbCollisionGetWork(); }

// One pass of separation; the number of pushes.
int32_t rbcoSeparate(RbCharaWork* self, bool clamped) {
  RpgActor& a = self->actor;
  int32_t pushes = 0;
  // The index returns to 0 after a push, so the loop ends only after a full pass without overlap
  // or at the push limit.
  for (int32_t n = 0; pushes < kRbcoMaxPushes;) {
    RbCharaWork* o = rbCharaGetByIndex(n);
    if (o == nullptr) break;
    ++n;
    if (o == self || !rbcoStanding(o)) continue;
    float p[3], q[3];
    rpgActorGetPos(&a, &p[0], &p[1], &p[2]);
    rpgActorGetPos(&o->actor, &q[0], &q[1], &q[2]);
    const float sum = a.radius + o->actor.radius;
    float dx = p[0] - q[0], dz = p[2] - q[2];
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d >= sum) continue;
    if (clamped) {
      // Back toward where the actor came from.
      const float sx = a.storedPosition[0] - q[0], sz = a.storedPosition[2] - q[2];
      const float s = std::sqrt(sx * sx + sz * sz);
      // A stored position right on the other actor's centre gives no direction, so the direct one
      // is kept.
      if (s > 0.0f) {
        dx = sx;
        dz = sz;
      }
    }
    const float len = std::sqrt(dx * dx + dz * dz);
    if (len > 0.0f) {
      dx /= len;
      dz /= len;
    } else {
      // Two actors on the same spot have no direction between them; +x is used so the division by
      // zero is avoided and they still part.
      dx = 1.0f;
      dz = 0.0f;
    }
    // Puts the actor exactly at touching distance and keeps its height. With radii 0.5 and 0.7 and
    // an offset of (0.3, 0.4), the direction is (0.6, 0.8) and the new offset (0.72, 0.96).
    rpgActorSetPos(&a, q[0] + dx * sum, p[1], q[2] + dz * sum);
    ++pushes;
    n = 0;  // a push may have moved the actor into one already passed
  }
  return pushes;
}

bool rbcoPartGround(float x, float z, float* y) { return rbCollisionGround(x, z, y); }
bool rbcoPartPush(RbCharaWork* a, bool clamped) { return rbCollisionPushActors(a, clamped); }
bool rbcoPartTestAt(RbCharaWork* a, float x, float, float z) { return rbCollisionTestAt(a, x, z); }

}  // namespace

// Must be called before the task's first build step: with cutSet still null, the sets are marked
// done with nothing cut. Other queries may stay null, as each is tested before use.
void rbCollisionSetQueries(const RbCollisionQueries& queries) { g_rbcoQueries = queries; }

PruvTask* rbCollisionCreate(BattleWork* battle, PruvTask** slot) {
  return rbSubTaskCreate(battle, slot, "RB_Collision", 0, 500, rbcoTask, sizeof(RbCollisionWork));
}

RbCollisionWork* rbCollisionGetWork() { return static_cast<RbCollisionWork*>(rbSubTaskWork(kRbTaskCollision)); }

// The same word also holds the build progress and focus bits, so pass only the bits meant to
// change.
void rbCollisionSetFlags(uint32_t bits, bool on) {
  RbCollisionWork* w = rbcoWork();
  if (w == nullptr) return;
  if (on) w->flags |= bits;
  else w->flags &= ~bits;
}

// Returns false without touching y when there is no ground set or height query, so callers need
// their own fallback height.
bool rbCollisionGround(float x, float z, float* y) {
  const RbCollisionWork* w = rbcoWork();
  if (w == nullptr || w->ground.count == 0 || g_rbcoQueries.groundHeight == nullptr) return false;
  return g_rbcoQueries.groundHeight(&w->ground, x, z, y);
}

// Moves the actor to the spot for the test and puts it back afterwards. The loop therefore notes
// an overlap and carries on; returning early would leave the actor at the tested position. Exact
// touching is not an overlap.
bool rbCollisionTestAt(RbCharaWork* actor, float x, float z) {
  if (actor == nullptr || rbcoWork() == nullptr) return false;
  RpgActor& a = actor->actor;
  float p[3];
  rpgActorGetPos(&a, &p[0], &p[1], &p[2]);
  rpgActorSetPos(&a, x, p[1], z);
  bool overlap = false;
  for (int32_t n = 0; RbCharaWork* o = rbCharaGetByIndex(n); ++n) {
    if (o == actor || !rbcoStanding(o)) continue;
    float q[3];
    rpgActorGetPos(&o->actor, &q[0], &q[1], &q[2]);
    const float dx = x - q[0], dz = z - q[2];
    if (std::sqrt(dx * dx + dz * dz) < a.radius + o->actor.radius) overlap = true;
  }
  rpgActorSetPos(&a, p[0], p[1], p[2]);
  return overlap;
}

// Tries a plain separation first to count the pushes. One push means a single neighbour and the
// direct way out is used; two or more switch to pushing toward the stored position. Returns
// whether the actor was moved.
bool rbCollisionPushActors(RbCharaWork* actor, bool clamped) {
  const RbCollisionWork* w = rbcoWork();
  if (actor == nullptr || w == nullptr || (w->flags & kRbCollisionNoSeparation) != 0) return false;
  if (!clamped) {
    // Crowded (two or more pushes): pushing toward the nearest point would jitter, so back off.
    float p[3];
    rpgActorGetPos(&actor->actor, &p[0], &p[1], &p[2]);
    const int32_t trial = rbcoSeparate(actor, false);
    // Undoes the trial, so the real pass starts from the original position.
    rpgActorSetPos(&actor->actor, p[0], p[1], p[2]);
    if (trial >= 2) clamped = true;
  }
  return rbcoSeparate(actor, clamped) > 0;
}

// Stricter than the push test: radii are widened by 1.3, so radius 1 and margin 0.5 need more than
// 1.8 between centres. Only downed actors are ignored; those not ready or just spawned still
// block.
bool rbCollisionIsFree(float x, float, float z, float margin) {
  for (int32_t n = 0; RbCharaWork* c = rbCharaGetByIndex(n); ++n) {
    if (rbCharaIsDown(c)) continue;
    float q[3];
    rpgActorGetPos(&c->actor, &q[0], &q[1], &q[2]);
    const float dx = x - q[0], dz = z - q[2];
    if (std::sqrt(dx * dx + dz * dz) <= c->actor.radius * 1.3f + margin) return false;
  }
  return true;
}

// The position is copied once, and rbcoCamera aims at that copy, not at the object. A null
// position keeps the previous focus point.
void rbCollisionSetFocusObject(void* object, const float* position) {
  RbCollisionWork* w = rbcoWork();
  if (w == nullptr) return;
  w->focusObject = object;
  if (position != nullptr) {
    for (int32_t i = 0; i < 3; ++i) w->focusPoint[i] = position[i];
  }
  w->flags |= kRbCollisionFixedFocus;
}

// Replacing a focus already in force leaves kRbCollisionFocusApplied set, so the camera heads for
// the new point without a restart.
void rbCollisionSetFocusPoint(float x, float y, float z) {
  RbCollisionWork* w = rbcoWork();
  if (w == nullptr) return;
  w->focusObject = nullptr;
  w->focusPoint[0] = x;
  w->focusPoint[1] = y;
  w->focusPoint[2] = z;
  w->flags |= kRbCollisionFixedFocus;
}

void rbCollisionClearFocus() {
  RbCollisionWork* w = rbcoWork();
  if (w == nullptr) return;
  w->focusObject = nullptr;
  w->flags &= ~kRbCollisionFixedFocus;
  rbCameraClearFollowed();
}

// Equal ends and zero duration make the change immediate, and stepping the marker here updates the
// draw list without waiting for the task.
void rbCollisionAreaFade(bool show) {
  RbCollisionWork* w = rbcoWork();
  if (w == nullptr) return;
  w->fade = rbcoCurve(show ? 1.0f : 0.0f, show ? 1.0f : 0.0f, 0.0f);
  rbcoMarkerStep(w);
}

// ---- Wiring ----

RbCharaWork* rbFieldActingActor() {
  // Without the battle's work there are no parts to ask, so nobody is acting.
  if (rbMainGetWork() == nullptr) return nullptr;
  const BattleParts& p = rbMainGetParts();
  if (p.turnCurrentActor != nullptr) return p.turnCurrentActor();
  // Until the turns run, the unit first in the action order is the one about to act.
  RpgUnit* order[kRpgActionOrderSlots] = {};
  return rpgCoreGetActionOrder(order) ? rbCharaFindByUnit(order[0]) : nullptr;
}

namespace {
void rbfShowMoveRange(float x, float y, float z, float radius) {
  rbGroundHide(0, 0);
  rbGroundShowCircle(0, x, y, z, radius, false);
}
void rbfDrawRemove(RbCharaWork* a) { rbDrawForget(a); }
bool rbfDrawContains(const RbCharaWork* a) { return rbDrawContains(a); }
void rbfDrawAdd(RbCharaWork* a) { rbDrawAdd(a); }
void rbfBegin() { rbDrawBeginScene(0); }
// Fills out with the targets that have a battle character and skips the rest, so the result can be
// smaller than the target count. It writes at most max entries.
int32_t rbfTurnTargets(RbCharaWork** out, int32_t max) {
  const RbTurnWork* t = rbTurnGetWork();
  if (t == nullptr) return 0;
  int32_t n = 0;
  const int32_t count = t->targets.count < kRbTargetMax ? t->targets.count : kRbTargetMax;
  for (int32_t i = 0; i < count && n < max; ++i) {
    if (RbCharaWork* a = rbCharaFindByUnit(t->targets.units[i])) out[n++] = a;
  }
  return n;
}
void rbfEnd() { rbDrawEndScene(0); }
}  // namespace

// Sets only the entries this part of the battle provides and leaves the others as they were. The
// creators are indexed by task id, the same ids rbSubTaskWork uses to find a task's work.
void rbFieldFillParts(BattleParts* p) {
  if (p == nullptr) return;
  p->create[kRbTaskScreenEffect] = rbScreenEffectCreate;
  p->create[kRbTaskDraw] = rbDrawCreate;
  p->create[kRbTaskCollision] = rbCollisionCreate;
  p->create[kRbTaskGroundArea] = rbGroundCreate;
  p->create[kRbTaskCamera] = rbCameraCreate;
  p->create[kRbTaskCursor] = rbCursorCreate;
  p->groundIsReady = rbGroundIsReady;
  p->drawBeginScene = rbfBegin;
  p->drawEndScene = rbfEnd;
  p->drawSetVisible = rbDrawSetVisible;
  p->drawAdd = rbfDrawAdd;
  p->drawRemove = rbfDrawRemove;
  p->drawContains = rbfDrawContains;
  p->ground = rbcoPartGround;
  p->pushActors = rbcoPartPush;
  p->testAt = rbcoPartTestAt;
  p->groundShowCircle = rbfShowMoveRange;
  p->turnTargets = rbfTurnTargets;
}
