#include "game/dungeon/DungeonCamera.h"

#include <cmath>

#include "base/Log.h"
#include "database/state/DbSettings.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgCore.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"

namespace {

constexpr float kRdcPi = 3.14159265358979f;
constexpr int32_t kRdcPriority = 1000;
constexpr float kRdcTurnFrames = 20.0f;
constexpr float kRdcShowDistance = 0.95f;

int rdCameraTask(PruvTaskManager* m, int type, PruvTask* task);

void rdcInit(RdCameraWork* w) {
  RpgCamera* c = &w->camera;
  rpgCameraInit(c);
  rdCameraSetDefaultRange(c);
  rdCameraSetZoomHook(c);
  float yaw = 0.0f;
  if (const RpgActor* a = rdPlayerGetActor()) {
    if (a->unit != nullptr) {
      float x = 0.0f;
      float z = 0.0f;
      float unitYaw = 0.0f;
      rpgUnitGetRotation(a->unit, &x, &unitYaw, &z);
      yaw = rpgAngleWrap(unitYaw + kRdcPi);
    } else {
      yaw = kRdcPi;
    }
  }
  gameCoreSetCameraYaw(yaw);
  rpgCameraSetZoomPercent(c, dbGetDungeonCameraZoom());
}

void rdcUpdate(RdCameraWork* w) {
  RpgCamera* c = &w->camera;
  const float step = rdFrameStep();
  if (PadState* pad = rdMainGetFieldPad()) rpgCameraPadControl(c, pad, step, true, rdPlayerGetActor());
  rpgCameraUpdateAngles(c, step);
  rpgCameraUpdateOverrideBlend(c, step);
  rpgCameraApply(c);
  rpgCameraUpdateDistance(c, step);
}

int rdCameraTask(PruvTaskManager* m, int type, PruvTask* task) {
  auto* w = static_cast<RdCameraWork*>(m->GetTaskWork(task));
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskCreate) {
    rdcInit(w);
  } else if (type == kPruvTaskDestroy) {
    if (w->slot != nullptr && *w->slot == task) *w->slot = nullptr;
  } else {
    rdcUpdate(w);
  }
  return kPruvRunChildren;
}

}  // namespace

PruvTask* rdCameraCreate(PruvTask** slot, RdCameraWork* work) {
  if (work == nullptr) return nullptr;
  work->slot = slot;
  PruvTask* t = rdMainCreateSubTask("RD_Camera", kRdcPriority, kRdcPriority, rdCameraTask, work);
  if (slot != nullptr) *slot = t;
  return t;
}

RdCameraWork* rdCameraWorkOf(const PruvTask* task) {
  PruvTaskManager* m = gtfGetManager();
  return task != nullptr && m != nullptr ? static_cast<RdCameraWork*>(m->GetTaskWork(task)) : nullptr;
}

RdCameraWork* rdCameraGetWork() {
  PruvTask** table = rdMainGetTaskTable();
  return table != nullptr ? rdCameraWorkOf(table[kRdEntryCamera]) : nullptr;
}

void rdCameraSetTarget(float x, float y, float z) {
  gameCoreSetCameraTarget(x, y, z);
  RdCameraWork* w = rdCameraGetWork();
  if (w == nullptr) return;
  rpgOriginUpdate(&w->camera.shake, rdFrameStep());
  rpgCameraOffsetTarget(&w->camera);
}

void rdCameraFollowActor(const RpgActor* actor) {
  if (actor == nullptr || actor->unit == nullptr) return;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  rpgUnitGetPosition(actor->unit, &x, &y, &z);
  float h = actor->height;
  h = h < 0.75f ? 0.75f : (h > 2.5f ? 2.5f : h);
  rdCameraSetTarget(x, y + h * 0.7f, z);
}

void rdCameraSetDistance(float d) {
  RdCameraWork* w = rdCameraGetWork();
  if (w != nullptr) rpgCameraSetDistance(&w->camera, d);
  if (RpgActor* a = rdPlayerGetActor()) {
    // The player fades out when the wall pushes the camera into it. Called every frame: a fade
    // already heading the right way runs on.
    TweenCurve& f = a->fade;
    const float end = d >= kRdcShowDistance ? 1.0f : 0.0f;
    if (f.end != end || f.duration <= 0.0f) {
      f.start = tweenGetValue(f);
      f.end = end;
      f.time = 0.0f;
      f.duration = 10.0f;
    }
  }
}

void rdCameraSetYaw(float angle) {
  RdCameraWork* w = rdCameraGetWork();
  if (w == nullptr) return;
  rpgCameraSetYaw(&w->camera, angle);
  rpgCameraTurnYawReset(&w->camera, angle, 0.0f);
}

void rdCameraTurnYaw(float angle) {
  if (RdCameraWork* w = rdCameraGetWork()) rpgCameraTurnYaw(&w->camera, angle, kRdcTurnFrames);
}

void rdCameraTurnYawReset(float angle) {
  if (RdCameraWork* w = rdCameraGetWork()) rpgCameraTurnYawReset(&w->camera, angle, kRdcTurnFrames);
}

int32_t rdCameraZoomPercentOf(float zoom) {
  const auto p = static_cast<int32_t>(zoom * 100.0f);
  return p < 0 ? 0 : (p > 100 ? 100 : p);
}

void rdCameraOnZoomChanged(RpgCamera* camera) {
  if (camera != nullptr) dbSetDungeonCameraZoom(rdCameraZoomPercentOf(camera->zoom));
}

void rdCameraPadControl() {
  RdCameraWork* w = rdCameraGetWork();
  if (w != nullptr) rpgCameraPadControl(&w->camera, rdMainGetFieldPad(), rdFrameStep(), true, rdPlayerGetActor());
}

void rdCameraApply() {
  if (RdCameraWork* w = rdCameraGetWork()) rpgCameraApply(&w->camera);
}

void rdCameraSetZoomHook(RpgCamera* camera) {
  if (camera != nullptr) camera->onZoomChanged = rdCameraOnZoomChanged;
}

void rdCameraSetDefaultRange(RpgCamera* camera) { rpgCameraSetRange(camera, -20.0f, 4.0f, 1.5f, 6.6f, 2.5f, 2.5f); }

void rdCameraNothing() {}
void rdCameraNothing2() {}

RpgActor* rdPlayerGetActor() {
  DungeonShared* s = rdMainGetShared();
  PruvTask** table = rdMainGetTaskTable();
  return s != nullptr && table != nullptr && table[kRdEntryPlayer] != nullptr ? &s->player.actor : nullptr;
}
