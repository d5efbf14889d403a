// RB_BattleStart: the opening scene and the variables it exchanges with its script.

#include "game/battle/RbStart.h"

#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbField.h"
#include "game/battle/RbParts.h"
#include "game/battle/RbSubTask.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgUnit.h"
#include "model/object/WorkCamera.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/loader/Stcm2Loader.h"
#include "script/vm/Stcm2Image.h"

namespace {

// Runs the battle's opening scene as a task whose script trades values with the battle through
// named globals. The task loads the script chosen for the encounter, starts its main thread, waits
// for PartFlag and then disables itself. rbStartPublish plays the opening voice and writes
// positions, facings and mean heights for the script. When stepped again, the task sets PartFlag
// to 2, hides the actors that ObjectPrint rejects and waits for EndFlag. rbStartIsDone reports the
// end, and both waits give up after 300 frames.
constexpr int32_t kRbsPriority = 20000;
constexpr int32_t kRbsThreadPriority = 200;
// A script that runs but never sets its flags must not hold the battle.
constexpr float kRbsFlagWait = 300.0f;
constexpr float kRbsNear = 0.1f;

// Declared early because rbsWork recognises its own task by comparing the callback with this
// function.
int rbsTask(PruvTaskManager* m, int mode, PruvTask* task);

// Only this module's task: a stand-in in the slot holds a work of its own.
RbStartWork* rbsWork() {
  PruvTask** tasks = rbMainGetSubTasks();
  const PruvTask* t = tasks != nullptr ? tasks[kRbTaskBattleStart] : nullptr;
  if (t == nullptr || t->callback != rbsTask) return nullptr;
  return static_cast<RbStartWork*>(rbSubTaskWork(kRbTaskBattleStart));
}

bool rbsRuns(Stcm2LoaderSlot* s) { return s != nullptr && stcm2LoaderGetState(s) == 3; }

// The export's size in bytes; 0 when it is not a data export.
uint32_t rbsExportBytes(Stcm2LoaderSlot* s, const char* name) {
  const Stcm2Image* image = stcm2LoaderGetImage(s);
  if (image == nullptr) return 0;
  const int32_t n = image->findExport(name);
  uint32_t bytes = 0;
  if (n < 0 || !image->isDataExport(n) || !image->dataObject(image->exportOffset(n), nullptr, nullptr, &bytes)) return 0;
  return bytes;
}

// Writes nothing when the script lacks the global or gives it too little room; three floats need
// an export of 12 bytes. Scripts can therefore leave out values they do not use.
void rbsPutFloats(Stcm2LoaderSlot* s, const char* name, const float* v, uint32_t count) {
  void* p = stcm2LoaderFindGlobal(s, name);
  if (p == nullptr || rbsExportBytes(s, name) < 4u * count) return;
  std::memcpy(p, v, 4u * count);
}

// On failure the caller's values stay untouched, so defaults set beforehand remain in force.
bool rbsGetFloats(Stcm2LoaderSlot* s, const char* name, float* v, uint32_t count) {
  const void* p = stcm2LoaderFindGlobal(s, name);
  if (p == nullptr || rbsExportBytes(s, name) < 4u * count) return false;
  std::memcpy(v, p, 4u * count);
  return true;
}

// False when the script does not export it.
bool rbsGetInt(Stcm2LoaderSlot* s, const char* name, int32_t* v) {
  const void* p = stcm2LoaderFindGlobal(s, name);
  if (p == nullptr) return false;
  std::memcpy(v, p, 4);
  return true;
}

void rbsFocus(const RbCharaWork* a, float* p) {
  rpgActorGetFocusPoint(&a->actor, &p[0], &p[1], &p[2], false);
}

// Sign of the facing's cosine toward the actor: 1 in front, -1 behind, 0 at the point or near it.
int32_t rbsSide(const RbCharaWork* a, const float* from, float rot) {
  float p[3];
  rbsFocus(a, p);
  const float dx = p[0] - from[0], dy = p[1] - from[1], dz = p[2] - from[2];
  if (std::sqrt(dx * dx + dz * dz) <= kRbsNear) return 0;
  // A rot of 0 faces along +z: an actor 5 units further in z gives 5 and so 1, one 5 units back
  // gives -1. Height does not count, and an actor exactly to the side gives 0.
  const float c = std::sin(rot) * dx + std::cos(rot) * dz + 0.0f * dy;
  return c > 0.0f ? 1 : (c < 0.0f ? -1 : 0);
}

// A script that does not export ObjectPrint, or leaves it at 0, keeps its actors visible. Removal
// goes through the battle's drawRemove part when there is one.
void rbsHideRejected(Stcm2LoaderSlot* s) {
  int32_t mode = 0;
  if (!rbsGetInt(s, "ObjectPrint", &mode) || mode == 0) return;
  const BattleParts& parts = rbMainGetParts();
  int32_t hidden = 0;
  for (int32_t n = 0; RbCharaWork* a = rbCharaGetByIndex(n); ++n) {
    if (rbStartIsVisible(a, mode)) continue;
    if (parts.drawRemove != nullptr) parts.drawRemove(a);
    else rbDrawForget(a);
    ++hidden;
  }
  QV_LOG_INFO("battle: opening shows its scene with %d actors hidden (mode %d)", hidden, mode);
}

// The warning appears once per wait, because callers stop calling when the limit is reached.
void rbsWait(RbStartWork* w, const char* what) {
  w->waited += rbFrameStep();
  if (w->waited >= kRbsFlagWait) QV_LOG_WARN("battle: the opening script never set %s; the battle goes on", what);
}

// True when the task is to end.
bool rbsStep(RbStartWork* w, PruvTask* task) {
  switch (w->state) {
    case 0:
      if (w->script != nullptr && !stcm2LoaderIsSettled(w->script)) return false;
      if (w->script != nullptr && stcm2LoaderIsFailed(w->script)) {
        QV_LOG_WARN("battle: opening script %d did not load; no opening scene", w->kind);
        // A failed script is dropped here, so the later states and rbStartIsDone treat the opening
        // as having none.
        stcm2LoaderRelease(w->script);
        w->script = nullptr;
      }
      if (w->script != nullptr && rbDrawStartThread(w->script, "main", kRbsThreadPriority) < 0)
        QV_LOG_WARN("battle: opening script %d has no thread \"main\"", w->kind);
      w->state = 1;
      w->waited = 0.0f;
      [[fallthrough]];
    case 1: {
      int32_t part = 0;
      // The wait holds only while the script runs and its PartFlag is still 0. A missing flag, a
      // stopped script or the time limit moves on.
      if (w->waited < kRbsFlagWait && rbsGetInt(w->script, "PartFlag", &part) && part == 0 && rbsRuns(w->script)) {
        rbsWait(w, "\"PartFlag\"");
        return false;
      }
      w->state = 2;
      // The task stops stepping itself here; state 2 is reached only after it has been enabled
      // again from outside.
      rbSubTaskSetEnabled(task, false);
      return false;
    }
    case 2:
      w->state = 3;
      return false;
    case 3:
      stcm2LoaderSetGlobalInt(w->script, "PartFlag", 2);
      rbsHideRejected(w->script);
      w->state = 4;
      // The timer is shared by both waits, so it restarts for EndFlag.
      w->waited = 0.0f;
      return false;
    default: {
      if (!rbsRuns(w->script)) return true;
      int32_t end = 0;
      // A set EndFlag does not end the task: the script may run on until it stops by itself, while
      // rbStartIsDone already reports the opening as over.
      if (rbsGetInt(w->script, "EndFlag", &end) && end != 0) return false;
      if (w->waited >= kRbsFlagWait) return true;
      rbsWait(w, "\"EndFlag\"");
      return false;
    }
  }
}

int rbsTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* w = static_cast<RbStartWork*>(rbSubTaskWorkOf(m, task));
  if (w == nullptr) return kPruvRunChildren;
  switch (mode) {
    case kPruvTaskCreate:
      w->voice = -1;
      w->kind = rbStartChooseKind();
      w->script = static_cast<Stcm2LoaderSlot*>(rbLoadParts(w->kind, 0));
      QV_LOG_INFO("battle: opening kind %d%s", w->kind, w->script != nullptr ? "" : " (no script)");
      break;
    case kPruvTaskDestroy:
      // Resets the camera's distance offset, so that none set during the opening carries on after
      // it.
      workCameraSetDistOffset(0.0f);
      if (w->script != nullptr) {
        rbDrawForget(w->script);
        stcm2LoaderRelease(w->script);
      }
      rbSubTaskEnd(task, w);
      break;
    default:
      if (rbsStep(w, task)) return kPruvKill;
      break;
  }
  return kPruvRunChildren;
}

}  // namespace

PruvTask* rbStartCreate(BattleWork* battle, PruvTask** slot) {
  return rbSubTaskCreate(battle, slot, "RB_BattleStart", 0, kRbsPriority, rbsTask, sizeof(RbStartWork));
}

// rbStartCreate installs rbsTask itself, and rbsWork accepts only that callback, so a task created
// with this wrapper would not be found by it.
int rbStartTask(PruvTaskManager* manager, int mode, PruvTask* task) { return rbsTask(manager, mode, task); }

RbStartWork* rbStartGetWork() { return rbsWork(); }

// The first match wins: the battle flag, then the party's first strike, then the enemy's, then the
// lead enemy's type.
int32_t rbStartChooseKind() {
  if (rpgCoreGetBattleFlag13()) return kRbStartNormal;
  if (rpgCoreIsPartyFirstStrike()) return kRbStartPartyFirst;
  if (rpgCoreIsEnemyFirstStrike()) return kRbStartEnemyFirst;
  switch (rpgCoreGetLeadEnemyType()) {
    case 3: return kRbStartBoss3;
    case 2: return kRbStartBoss2;
    case 1: return kRbStartBoss1;
    default: return kRbStartNormal;
  }
}

// Here the last match wins, unlike in rbStartChooseKind. A party first strike against a lead enemy
// of type 2 gives the party-first opening but voice 62, not 60.
int32_t rbStartChooseVoice() {
  int32_t voice = 55;
  if (rpgCoreIsPartyFirstStrike()) voice = 60;
  if (rpgCoreIsEnemyFirstStrike()) voice = 61;
  if (rpgCoreGetLeadEnemyType() != 0) voice = 62;
  return voice;
}

// The voice is chosen and played even when there is no script to write to. The actor passed in
// supplies the voice, its position and its radius.
void rbStartPublish(RbCharaWork* m) {
  RbStartWork* w = rbsWork();
  if (w == nullptr || m == nullptr) return;
  w->voice = rbStartChooseVoice();
  RpgUnit* u = m->actor.unit;
  const bool silent = rpgCoreIsEventBattle() || (m->actor.flags & kRpgActorVoicesOff) != 0 || u == nullptr ||
                      rpgUnitIsVoicePlaying(u);
  // lastVoice changes only when the voice really started, so a silent opening leaves the earlier
  // value.
  if (!silent && rpgUnitPlayBattleVoice(u, w->voice)) m->actor.lastVoice = w->voice;
  QV_LOG_INFO("battle: opening voice %d%s", w->voice, silent ? " (silent)" : "");
  Stcm2LoaderSlot* s = w->script;
  if (s == nullptr) return;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  rbsPutFloats(s, "afMainPos", zero, 3);
  float p[3];
  rbsFocus(m, p);
  rbsPutFloats(s, "afVoicePos", p, 3);
  const RbCharaWork* enemy = rbCharaGetEnemy(0);
  if (enemy != nullptr) {
    rbsFocus(enemy, p);
    p[1] += 0.5f;
    rbsPutFloats(s, "afEnemyPos", p, 3);
  }
  float c[3], yaw = 0.0f;
  rbCharaMgrEncounterOffset(1, &c[0], &c[1], &c[2], &yaw);
  rbsPutFloats(s, "afPlayerCenterPos", c, 3);
  rbsPutFloats(s, "fPlayerRot", &yaw, 1);
  rbCharaMgrEncounterOffset(0, &c[0], &c[1], &c[2], &yaw);
  rbsPutFloats(s, "afEnemyCenterPos", c, 3);
  rbsPutFloats(s, "fEnemyRot", &yaw, 1);
  rbsPutFloats(s, "fVoiceRad", &m->actor.radius, 1);
  if (enemy != nullptr) rbsPutFloats(s, "fEnemyRad", &enemy->actor.radius, 1);
  float sum = 0.0f;
  int32_t count = 0;
  // Empty party slots are left out of the mean: two members at heights 1.0 and 2.0 give 1.5, not a
  // quarter of the sum.
  for (int32_t slot = 0; slot < 4; ++slot) {
    if (const RbCharaWork* a = rbCharaGetPartyBySlot(slot)) {
      rbsFocus(a, p);
      sum += p[1];
      ++count;
    }
  }
  if (count > 0) {
    const float mean = sum / static_cast<float>(count);
    rbsPutFloats(s, "fPlayerAverageY", &mean, 1);
  }
  sum = 0.0f;
  count = 0;
  for (int32_t n = 0; const RbCharaWork* e = rbCharaGetEnemy(n); ++n, ++count) {
    rbsFocus(e, p);
    sum += p[1];
  }
  // Without an enemy the mean has no value: the script keeps its own.
  if (count > 0) {
    const float mean = sum / static_cast<float>(count);
    rbsPutFloats(s, "fEnemyAverageY", &mean, 1);
  }
}

// Anything missing, be it battle, task, script or the EndFlag export, counts as done, so that the
// battle is not held up.
bool rbStartIsDone() {
  if (rbMainGetWork() == nullptr) return true;
  RbStartWork* w = rbsWork();
  if (w == nullptr || w->script == nullptr) return true;
  int32_t end = 0;
  if (!rbsGetInt(w->script, "EndFlag", &end)) return true;
  // The state check is needed because a PartFlag wait that ran out leaves waited at its limit
  // until state 3 clears it.
  return end != 0 || (w->state >= 4 && w->waited >= kRbsFlagWait);
}

// Modes 4 and 5 hide those in front of or behind the voice position, and 6 and 7 do the same
// around the enemy position. Actors whose side is 0 stay visible in all four. Values the script
// does not hold count as 0.
bool rbStartIsVisible(const RbCharaWork* a, int32_t mode) {
  if (a == nullptr) return true;
  RbStartWork* w = rbsWork();
  Stcm2LoaderSlot* s = w != nullptr ? w->script : nullptr;
  float from[3] = {0.0f, 0.0f, 0.0f};
  float rot = 0.0f;
  switch (mode) {
    case 1: return false;
    case 2: return rbCharaIsParty(a);
    case 3: return !rbCharaIsParty(a);
    case 4:
    case 5:
      rbsGetFloats(s, "afVoicePos", from, 3);
      rbsGetFloats(s, "fPlayerRot", &rot, 1);
      return mode == 4 ? rbsSide(a, from, rot) != 1 : rbsSide(a, from, rot) != -1;
    case 6:
    case 7:
      rbsGetFloats(s, "afEnemyPos", from, 3);
      rbsGetFloats(s, "fEnemyRot", &rot, 1);
      return mode == 6 ? rbsSide(a, from, rot) != 1 : rbsSide(a, from, rot) != -1;
    default: return true;
  }
}

namespace {
PruvTask* rbsCreate(BattleWork* battle, PruvTask** slot) { return rbStartCreate(battle, slot); }
}  // namespace

// Hooks the opening into the battle's parts: the creator of its task, the publishing call and the
// query for its end.
void rbStartFillParts(BattleParts* parts) {
  if (parts == nullptr) return;
  parts->create[kRbTaskBattleStart] = rbsCreate;
  parts->startPublish = rbStartPublish;
  parts->startIsDone = rbStartIsDone;
}
