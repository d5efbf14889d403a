/*
 * Turns requests from the rest of the battle into tweens on the one RpgCamera in the sub-task's
 * work, then plays them out frame by frame. The public calls find that work through
 * rbCameraGetWork and set the followed actor, the distance offsets and the target and yaw tweens.
 * rbcStep advances these, applies them to the game camera and saves the result, which gives the
 * restore calls a view to return to. A move or turn started with negative frames takes its length
 * from the shared moveFrames.
 */
#include "game/battle/RbCamera.h"

#include <cmath>

#include "base/Log.h"
#include "database/state/DbSettings.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbSubTask.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/task/PruvTaskManager.h"

namespace {

constexpr float kRbcPi = 3.14159265358979f;
constexpr float kRbcDefaultMove = 15.0f;
constexpr float kRbcDefaultTurn = 20.0f;

float rbcRad(float degrees) { return degrees * kRbcPi / 180.0f; }

bool rbcSceneMode() {
  const BattleParts& p = rbMainGetParts();
  return p.isSceneMode != nullptr && p.isSceneMode();
}

// The direction the camera looks along to stand behind the unit; a front-facing model is watched
// from the front.
float rbcBehindYaw(const RbCharaWork* a) {
  const float yaw = a->actor.rotation[1];
  return rpgActorIsModel428(&a->actor) ? yaw : yaw + kRbcPi;
}

void rbcStep(RbCameraWork* w) {
  RpgCamera* c = &w->camera;
  const float s = rbFrameStep();
  rpgOriginUpdate(&c->shake, s);
  if (rbcSceneMode()) return;
  // The target goes first because the distance offset below is read from its progress.
  rpgCameraUpdateTarget(c, s);
  TweenCurve blend;
  blend.type = kTweenEaseOut;
  blend.start = w->offsetFrom;
  blend.end = w->offsetTo;
  // With a duration of 1 the move's progress doubles as the tween's time, so the offset eases in
  // step with the target however many frames the move takes.
  blend.duration = 1.0f;
  rpgCameraSetDistanceOffset(c, tweenGetValueAt(blend, rpgCameraGetTargetProgress(c)));
  rpgCameraOffsetTarget(c);
  rpgCameraUpdateAngles(c, s);
  rpgCameraApply(c);
  rpgCameraUpdateDistance(c, s);
  rpgCameraSaveGameCamera(c);
}

void rbcInit(RbCameraWork* w) {
  RpgCamera* c = &w->camera;
  rpgCameraInit(c);
  rpgCameraSetRange(c, kRbCameraPitchNear, kRbCameraPitchFar, kRbCameraDistanceNear, kRbCameraDistanceFar,
                    kRbCameraScaleNear, kRbCameraScaleFar);
  rpgCameraResetZoom(c);
  // The target tweens start where the camera looks, or the first update would pull it to the origin.
  gameCoreSetCameraTarget(0.0f, 1.0f, 0.0f);
  rpgCameraMoveTarget(c, kTweenEaseOut, 0.0f, 1.0f, 0.0f, 0.0f, true, false);
}

int rbcTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* w = static_cast<RbCameraWork*>(rbSubTaskWorkOf(m, task));
  if (w == nullptr) return kPruvRunChildren;
  switch (mode) {
    case kPruvTaskCreate: rbcInit(w); break;
    case kPruvTaskDestroy: rbSubTaskEnd(task, w); break;
    default: rbcStep(w); break;
  }
  return kPruvRunChildren;
}

RpgCamera* rbcCamera() {
  RbCameraWork* w = rbCameraGetWork();
  return w != nullptr ? &w->camera : nullptr;
}

}  // namespace

PruvTask* rbCameraCreate(BattleWork* battle, PruvTask** slot) {
  return rbSubTaskCreate(battle, slot, "RB_Camera", 0, 1000, rbcTask, sizeof(RbCameraWork));
}

RbCameraWork* rbCameraGetWork() { return static_cast<RbCameraWork*>(rbSubTaskWork(kRbTaskCamera)); }

void rbCameraApplyOffset() { rpgCameraOffsetTarget(rbcCamera()); }

void rbCameraMoveTarget(float x, float y, float z, bool restart, float frames) {
  RbCameraWork* w = rbCameraGetWork();
  if (w == nullptr) return;
  if (frames < 0.0f) frames = w->moveFrames > 0.0f ? w->moveFrames : kRbcDefaultMove;
  rpgCameraMoveTarget(&w->camera, kTweenEaseOut, x, y, z, frames, restart, false);
  rpgCameraUpdateTarget(&w->camera, 0.0f);
  rpgCameraOffsetTarget(&w->camera);
}

// Sets the game camera and the controller's tween to the same point; with only the first, the next
// rbcStep would pull the camera back to the old tween.
void rbCameraSetTarget(float x, float y, float z) {
  RpgCamera* c = rbcCamera();
  if (c == nullptr) return;
  gameCoreSetCameraTarget(x, y, z);
  rpgCameraMoveTarget(c, kTweenEaseOut, x, y, z, 0.0f, true, false);
}

bool rbCameraIsMoving() { return rpgCameraIsTargetMoving(rbcCamera()); }

// The small tolerance counts a nearly reached mark as reached: progress 0.49995 is no longer below
// 0.5.
bool rbCameraIsBelowProgress(float p) {
  const RpgCamera* c = rbcCamera();
  return c != nullptr && rpgCameraGetTargetProgress(c) < p - 0.0001f;
}

void rbCameraSetDistance(float d) { rpgCameraSetDistance(rbcCamera(), d); }

// Shares moveFrames with rbCameraMoveTarget, so a default move and turn started together take
// equally long when it is positive, and 20 against 15 frames otherwise.
void rbCameraTurnYaw(float yaw, float frames) {
  RbCameraWork* w = rbCameraGetWork();
  if (w == nullptr) return;
  if (frames < 0.0f) frames = w->moveFrames > 0.0f ? w->moveFrames : kRbcDefaultTurn;
  rpgCameraTurnYawReset(&w->camera, yaw, frames);
}

bool rbCameraIsTurning() { return rpgCameraIsYawTurning(rbcCamera()); }

// Can be called every frame: the target is moved on each call, but the offset is worked out and
// restart honoured only when the actor differs from the one followed so far.
void rbCameraFollow(RbCharaWork* actor, bool restart, bool atOnce) {
  RbCameraWork* w = rbCameraGetWork();
  if (w == nullptr || actor == nullptr) return;
  bool restartMove = false;
  if (actor != w->followed) {
    w->followed = actor;
    // Starting from the offset in force keeps the distance from jumping when the actor changes
    // mid-blend.
    w->offsetFrom = w->camera.distanceOffset;
    w->offsetTo = 0.0f;
    const float radius = actor->actor.radius;
    if (radius > kRbCameraDistanceNear / 2.0f) {
      // Radius 2 gives 2 - 1.5 + 1 = 1.5 extra distance; a radius of 1.5 or less gives none.
      w->offsetTo = radius - kRbCameraDistanceNear / 2.0f + 1.0f;
      if (rpgActorIsModel428(&actor->actor)) {
        const RpgCamera& c = w->camera;
        // Brings zoomed distance plus offset to 20: with near 3, far 10 and zoom 0.5 the distance
        // is 6.5, so the offset is 13.5. It is fixed at the zoom of this moment.
        w->offsetTo = 20.0f - (c.distanceNear + (c.distanceFar - c.distanceNear) * c.zoom);
      }
    }
    restartMove = restart;
    const RpgUnit* u = actor->actor.unit;
    QV_LOG_INFO("battle camera: follows character %d", u != nullptr ? u->charId : 0);
  }
  float x = 0.0f, y = 0.0f, z = 0.0f;
  rpgActorGetFocusPoint(&actor->actor, &x, &y, &z, true);
  if (atOnce) rbCameraSetTarget(x, y, z);
  else rbCameraMoveTarget(x, y, z, restartMove, -1.0f);
}

void rbCameraFollowBehind(RpgUnit* unit) {
  RbCameraWork* w = rbCameraGetWork();
  RbCharaWork* a = rbCharaFindByUnit(unit);
  if (w == nullptr || a == nullptr) return;
  rbCameraFollow(a, false, true);
  // A turn still running must not carry the camera off again.
  w->camera.yawTurn = TweenCurve{};
  rpgCameraSetYaw(&w->camera, rbcBehindYaw(a));
  rpgCameraSaveGameCamera(&w->camera);
}

void rbCameraTurnToActor(RbCharaWork* actor) {
  RbCameraWork* w = rbCameraGetWork();
  if (w == nullptr || actor == nullptr) return;
  rbCameraFollow(actor, true, false);
  if (dbGetConfigBattleCamera() != 0 && rbCharaIsParty(actor)) {
    rpgCameraTurnYaw(&w->camera, actor->actor.rotation[1] + kRbcPi, kRbcDefaultMove);
  }
}

// Leaves the camera alone within 30 degrees of the view behind the actor. Wanted yaw 90 and camera
// yaw 20 differ by 70, so the turn ends near 60.6, not at 90.
bool rbCameraKeepBehind(RbCharaWork* actor) {
  if (actor == nullptr || rbCameraGetWork() == nullptr || rbcSceneMode()) return false;
  const float u = rpgAngleWrap(rbcBehindYaw(actor));
  const float d = u - gameCoreGetCameraYaw();
  // Sine and cosine fold the difference into -pi to pi, so yaws either side of the wrap compare as
  // close.
  const float h = std::atan2(std::sin(d), std::cos(d));
  const float limit = rbcRad(kRbCameraFollowDegrees);
  if (std::fabs(h) - 0.001f <= limit) return false;
  // Stop just inside the tolerated angle, on the side the camera is on.
  const float target = h < 0.0f ? u + (limit - 0.01f) : u - (limit - 0.01f);
  rbCameraTurnYaw(rpgAngleWrap(target), -1.0f);
  return true;
}

void rbCameraPad(bool zoomButtons, bool withActor) {
  RpgCamera* c = rbcCamera();
  const PadState* pad = rbMainGetPad();
  if (c == nullptr || pad == nullptr) return;
  const RpgActor* follow = nullptr;
  if (withActor) {
    const BattleParts& p = rbMainGetParts();
    RbCharaWork* a = p.turnCurrentActor != nullptr ? p.turnCurrentActor() : nullptr;
    if (a != nullptr) follow = &a->actor;
  }
  rpgCameraPadControl(c, pad, rbFrameStep(), zoomButtons, follow);
}

// Stays in force for later default moves and turns until set again.
void rbCameraSetMoveFrames(float frames) {
  if (RbCameraWork* w = rbCameraGetWork()) w->moveFrames = frames;
}

void rbCameraResetOffset() {
  if (RbCameraWork* w = rbCameraGetWork()) {
    w->offsetFrom = w->camera.distanceOffset;
    w->offsetTo = 0.0f;
  }
}

// Makes the next rbCameraFollow treat even the same actor as new, so it computes the offset again
// and honours restart.
void rbCameraClearFollowed() {
  if (RbCameraWork* w = rbCameraGetWork()) w->followed = nullptr;
}

// Clears the controller's state only while a shake is still unsettled; rbCameraRestoreAlways
// clears it regardless.
void rbCameraRestore() {
  RpgCamera* c = rbcCamera();
  if (c == nullptr) return;
  rpgCameraRestoreGameCamera(c);
  if (!rpgOriginIsSettled(&c->shake)) rpgCameraClearState(c);
}

void rbCameraRestoreAlways() {
  RpgCamera* c = rbcCamera();
  if (c == nullptr) return;
  rpgCameraRestoreGameCamera(c);
  rpgCameraClearState(c);
}

void rbCameraRestoreCameraOnly() { rpgCameraRestoreCameraOnly(rbcCamera()); }
void rbCameraRestoreLightsOnly() { rpgCameraRestoreLightsOnly(rbcCamera()); }

void rbCameraApplyDefaultView() {
  RbCameraWork* w = rbCameraGetWork();
  if (w == nullptr) return;
  rpgCameraResetZoom(&w->camera);
  rbCameraSetTarget(0.0f, 1.0f, 0.0f);
  if (const RbCharaWork* lead = rbCharaGetLeader(true)) rpgCameraSetYaw(&w->camera, rbcBehindYaw(lead));
  rpgCameraSaveGameCamera(&w->camera);
}

// Applies the battle view just long enough to read its target and yaw, then restores the field
// view and starts tweens between the two.
void rbCameraMoveFromFieldView(float frames) {
  RbCameraWork* w = rbCameraGetWork();
  if (w == nullptr) return;
  GameCamera field;
  gameCoreSaveCamera(&field);
  const float fieldYaw = gameCoreGetCameraYaw();
  rbCameraApplyDefaultView();
  const float tx = gameCoreGetCameraTargetX(), ty = gameCoreGetCameraTargetY(), tz = gameCoreGetCameraTargetZ();
  const float battleYaw = w->camera.yaw;
  // Back to the field view, then both target and yaw travel to the battle view; the turn starts
  // half-way between the two yaws (the short way round), so it never sweeps the long way.
  gameCoreRestoreCamera(&field);
  // Field yaw 350 and battle yaw 10 differ by 20 the short way, so the turn starts at 0 and covers
  // the last 10 degrees.
  const float half = std::atan2(std::sin(battleYaw - fieldYaw), std::cos(battleYaw - fieldYaw)) * 0.5f;
  w->camera.yaw = rpgAngleWrap(fieldYaw + half);
  // Must precede the two calls below, whose -1 picks this value up.
  rbCameraSetMoveFrames(frames);
  // Pins the target tween to the restored field target; it still holds the battle target from
  // rbCameraApplyDefaultView.
  rbCameraSetTarget(gameCoreGetCameraTargetX(), gameCoreGetCameraTargetY(), gameCoreGetCameraTargetZ());
  rbCameraMoveTarget(tx, ty, tz, true, -1.0f);
  rbCameraTurnYaw(battleYaw, -1.0f);
}
