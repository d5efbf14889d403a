// RB_Cursor: the selection cursor over the acting unit and target cursors over its targets.

#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbField.h"
#include "game/battle/RbParts.h"
#include "game/battle/RbSubTask.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/cwd/CwdLoader.h"

namespace {

constexpr int32_t kRbuPartSelect = 8;
constexpr int32_t kRbuPartTarget = 9;
constexpr float kRbuFadeFrames = 15.0f;
constexpr float kRbuScale = 0.25f;

TweenCurve rbuCurve(float from, float to, float duration) {
  TweenCurve t;
  t.type = kTweenLinear;
  t.start = from;
  t.end = to;
  t.time = 0.0f;
  t.duration = duration;
  return t;
}

void rbuInitRoot(JsWorkRoot* r) {
  JS_WorkResetTransform(r);
  r->scale = {kRbuScale, kRbuScale, kRbuScale};
  r->alpha = 0.0f;
}

// On a show in the party's turn the cursor sits 0.1 above the actor's height, with the unit's own
// alpha times v: 0.5 at v = 0.8 gives 0.4. Without an actor, or in the enemy's turn, it goes out
// at once. What remains is a hide in the party's turn, which may only lower the alpha.
void rbuPlace(JsWorkRoot* r, const RbCharaWork* a, bool shown, float v, bool enemyTurn) {
  if (shown && a != nullptr && !enemyTurn) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    rpgActorGetPos(&a->actor, &x, &y, &z);
    r->position = {x, y + rpgActorGetHeight(&a->actor) + 0.1f, z};
    float cr = 1.0f, cg = 1.0f, cb = 1.0f, ca = 1.0f;
    rpgUnitGetColor(a->actor.unit, &cr, &cg, &cb, &ca);
    r->alpha = ca * v;
    JS_GroupSetRunFlags(r, false, false);
  } else if (shown || enemyTurn || a == nullptr) {
    r->alpha = 0.0f;
    JS_GroupSetRunFlags(r, true, false);
  } else if (r->alpha > v) {
    // Fading out: the cursor stays where it is and only grows fainter.
    r->alpha = v;
  }
  JS_WorkApplyTransform(r, nullptr);
}

void rbuStep(PruvTaskManager* m, PruvTask* task, RbCursorWork* w) {
  // The fade does not advance until both files have settled, so a slow load cannot use up its
  // time.
  if (!cwlIsSettled(w->selectFile) || !cwlIsSettled(w->targetFile)) return;
  if (w->state == 1) {
    // State 1 lasts for one step: the works are started here, and moving to 2 keeps later steps
    // from starting them again.
    w->state = 2;
    rbDrawAddWork(w->selectFile, &w->select);
    for (JsWorkRoot& t : w->targets) rbDrawAddWork(w->targetFile, &t);
  }
  if (w->fade.time >= -10000.0f && w->fade.time <= 10000.0f) w->fade.time += rbFrameStep();
  const float v = tweenGetValue(w->fade);
  // A finished hide ends here. State 0 makes the next rbCursorShow(true) register both files
  // again, since they are dropped from the draw list below.
  if (v < 0.01f) {
    w->state = 0;
    m->DisableTask(task);
    rbDrawForget(w->selectFile);
    rbDrawForget(w->targetFile);
    return;
  }
  // A show ends at 1 and a hide at 0, so the end value tells them apart even while v is still near
  // 1.
  const bool shown = w->fade.end > 0.5f;
  const BattleParts& p = rbMainGetParts();
  const bool enemyTurn = p.turnIsParty != nullptr && !p.turnIsParty();
  RbCharaWork* shooter = rbFieldActingActor();
  RbCharaWork* targets[kRbCursorTargets] = {};
  int32_t count = 0;
  if (shooter != nullptr && p.turnTargets != nullptr) {
    count = p.turnTargets(targets, kRbCursorTargets);
    // Keeps the count within the array: -1 becomes 0 and 20 becomes 14.
    count = count < 0 ? 0 : (count > kRbCursorTargets ? kRbCursorTargets : count);
  }
  rbuPlace(&w->select, shooter, shown, v, enemyTurn);
  for (int32_t i = 0; i < kRbCursorTargets; ++i) rbuPlace(&w->targets[i], i < count ? targets[i] : nullptr, shown, v, enemyTurn);
}

int rbuTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* w = static_cast<RbCursorWork*>(rbSubTaskWorkOf(m, task));
  if (w == nullptr) return kPruvRunChildren;
  switch (mode) {
    case kPruvTaskCreate:
      w->fade = rbuCurve(0.0f, 0.0f, kRbuFadeFrames);
      rbuInitRoot(&w->select);
      for (JsWorkRoot& t : w->targets) rbuInitRoot(&t);
      w->selectFile = static_cast<CwdLoaderSlot*>(rbLoadParts(kRbuPartSelect, 0));
      w->targetFile = static_cast<CwdLoaderSlot*>(rbLoadParts(kRbuPartTarget, 0));
      m->DisableTask(task);
      break;
    case kPruvTaskDestroy:
      // The draw list must let go of a file before its slot is released, or it would keep a
      // pointer to a released slot.
      for (CwdLoaderSlot* f : {w->selectFile, w->targetFile}) {
        if (f == nullptr) continue;
        rbDrawForget(f);
        cwlRelease(f);
      }
      rbSubTaskEnd(task, w);
      break;
    default: rbuStep(m, task, w); break;
  }
  return kPruvRunChildren;
}

}  // namespace

PruvTask* rbCursorCreate(BattleWork* battle, PruvTask** slot) {
  return rbSubTaskCreate(battle, slot, "RB_Cursor", 0, -101000, rbuTask, sizeof(RbCursorWork));
}

RbCursorWork* rbCursorGetWork() { return static_cast<RbCursorWork*>(rbSubTaskWork(kRbTaskCursor)); }

void rbCursorShow(bool show) {
  RbCursorWork* w = rbCursorGetWork();
  if (w == nullptr) return;
  if (show) {
    w->fade = rbuCurve(1.0f, 1.0f, kRbuFadeFrames);
    // When a show interrupts a hide, the works are still registered, so state 2 stays and only the
    // curve jumps back to 1.
    if (w->state != 2) w->state = 1;
    rbSubTaskSetEnabled(*w->handleSlot, true);
  } else {
    // Fades from the present value; the task stays enabled until rbuStep sees less than 0.01.
    w->fade = rbuCurve(tweenGetValue(w->fade), 0.0f, kRbuFadeFrames);
  }
}
