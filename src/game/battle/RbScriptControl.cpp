// RB_ScriptControl: loads the battle's control script, starts its camera thread, and switches the
// battle in and out of scene mode, during which the control script's works run and the script moves
// the camera and the actors.

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbCamera.h"
#include "game/battle/RbScript.h"
#include "game/battle/RbSubTask.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgUnit.h"
#include "model/object/IsmObjectSystem.h"
#include "model/object/WorkCamera.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/loader/Stcm2Loader.h"

namespace {

// A battle subtask owns the script slot and its flags. Its first state waits for the load to
// settle, starts the camera thread and then disables the task; later steps serve the refresh and
// camera flags. Other code reaches this state through rbScriptGetControl and rbScriptGetSlot,
// whose null results turn most calls into no-ops when there is no usable script. rbScriptFillParts
// hands the entry points to the battle as function pointers.
constexpr int32_t kRbscPriority = 13000;
constexpr int32_t kRbscLoadPriority = 2;
constexpr uint32_t kRbscLoadFlags = 3;
constexpr int32_t kRbscCameraPriority = 1100;
constexpr int32_t kRbscActorPriority = 1000;

// The live control's work: the table slot may hold another module's stand-in.
RbScriptControlWork* g_rbscWork = nullptr;

void rbscInit(RbScriptControlWork* w) {
  g_rbscWork = w;
  // -1 stands for no thread; rbScriptPokeCamera tests for it.
  w->cameraThread = -1;
  // A script already present is kept, so it is not requested twice. If no path can be built,
  // script stays null and the first step goes on without it.
  if (w->script != nullptr) return;
  int32_t volume = 0;
  char path[128];
  if (!pathBattlePartsSControl(&volume, path, static_cast<int32_t>(sizeof path))) return;
  w->script = stcm2LoaderLoad(volume, path, kRbscLoadPriority, kRbscLoadFlags);
  if (w->script == nullptr) QV_LOG_WARN("battle script: the control script %s cannot be requested", path);
}

// State 0 runs until the load is settled, then once more to set things up. State 1 handles the
// flags that other functions raise.
void rbscStep(PruvTaskManager* m, PruvTask* task, RbScriptControlWork* w) {
  if (w->state == 0) {
    if (w->script != nullptr && !stcm2LoaderIsSettled(w->script)) return;
    if (Stcm2LoaderSlot* s = rbScriptGetSlot()) {
      // Both globals are set before the camera thread starts, so the thread can rely on them from
      // its first instruction.
      stcm2LoaderSetGlobalInt(s, "nCharacterLoadOrder", 5);
      stcm2LoaderSetGlobalInt(s, "nCameraLoadOrder", 10);
      w->cameraThread = stcm2LoaderStartThread(s, "mainCamera", kRbscCameraPriority);
      QV_LOG_INFO("battle script: control script ready, camera thread %d", w->cameraThread);
    } else {
      QV_LOG_WARN("battle script: no control script; the battle runs without scenes");
    }
    // Set with or without a script, so a failed load is reported once and not tried again.
    w->state = 1;
    rbScriptSetSceneMode(false);
    // Must follow the call above, which turns culling on when a script is ready. In the other
    // order culling would end up on.
    ism2SetCulling(false);
    // The flag handling below runs only after something enables the task again.
    m->DisableTask(task);
    return;
  }
  Stcm2LoaderSlot* s = rbScriptGetSlot();
  // A refresh lets the works run from one step to the next. A request turns into the refreshing
  // flag and starts them; the following step stops them, unless scene mode needs them running.
  // This test has to come before the request test, or both would happen in a single step and the
  // works would get no time.
  if ((w->flags & kRbScriptRefreshing) != 0) {
    w->flags &= ~kRbScriptRefreshing;
    if ((w->flags & kRbScriptSceneMode) == 0 && s != nullptr) stcm2LoaderSetRunFlags(s, true, true);
  }
  if ((w->flags & kRbScriptRefreshWanted) != 0) {
    w->flags = (w->flags & ~kRbScriptRefreshWanted) | kRbScriptRefreshing;
    if (s != nullptr) stcm2LoaderSetRunFlags(s, false, false);
  }
  if ((w->flags & kRbScriptCameraMode) != 0) rbScriptPokeCamera();
}

// Modes other than create and destroy count as a step. On destroy, the script is released first
// and rbSubTaskEnd comes last, because the lines before it still use the work.
int rbscTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* w = static_cast<RbScriptControlWork*>(rbSubTaskWorkOf(m, task));
  if (w == nullptr) return kPruvRunChildren;
  switch (mode) {
    case kPruvTaskCreate: rbscInit(w); break;
    case kPruvTaskDestroy:
      if (w->script != nullptr) stcm2LoaderRelease(w->script);
      w->script = nullptr;
      rbScriptModelHandlesClear();
      // Cleared only if it still points to this work, so that a control created in the meantime is
      // not lost.
      if (g_rbscWork == w) g_rbscWork = nullptr;
      rbSubTaskEnd(task, w);
      break;
    default: rbscStep(m, task, w); break;
  }
  return kPruvRunChildren;
}

// Seams for the battle modules below the control.
bool rbscLoaded() { return rbScriptGetSlot() != nullptr; }
// False for a missing script and for a failed one, so a caller tells them from a ready script by
// asking rbscLoaded as well.
bool rbscLoading() {
  const RbScriptControlWork* w = rbScriptGetControl();
  return w != nullptr && w->script != nullptr && !stcm2LoaderIsSettled(w->script);
}
int32_t rbscStartActorThread() {
  Stcm2LoaderSlot* s = rbScriptGetSlot();
  if (s == nullptr) return -1;
  const int32_t id = stcm2LoaderStartThread(s, "main", kRbscActorPriority);
  // Outside scene mode the works are stopped, so the new thread needs a refresh to get any time to
  // run.
  if (id != -1) rbScriptRequestRefresh();
  return id;
}
void rbscSetThreadVar(int32_t thread, int32_t var, int32_t value) {
  if (Stcm2LoaderSlot* s = rbScriptGetSlot()) stcm2LoaderSetThreadVarInt(s, thread, var, value);
}
void rbscSceneMode(int32_t mode) { rbScriptSetSceneMode(mode != 0); }

}  // namespace

int rbScriptControlTask(PruvTaskManager* manager, int mode, PruvTask* task) { return rbscTask(manager, mode, task); }

PruvTask* rbScriptControlCreate(BattleWork* battle, PruvTask** slot) {
  return rbSubTaskCreate(battle, slot, "RB_ScriptControl", kRbscPriority, kRbscPriority, rbscTask,
                         sizeof(RbScriptControlWork));
}

// The table's pointer is compared before it is used as this type, so another module's work is
// never read through this layout.
RbScriptControlWork* rbScriptGetControl() {
  void* w = rbSubTaskWork(kRbTaskScriptControl);
  return w != nullptr && w == g_rbscWork ? g_rbscWork : nullptr;
}

// Also true while the script is loading or after it failed; rbScriptGetSlot is the stricter test.
bool rbScriptHasScript() {
  const RbScriptControlWork* w = rbScriptGetControl();
  return w != nullptr && w->script != nullptr;
}

// Gives the slot only when the load has settled without failure, so callers need a single null
// test before using the script.
Stcm2LoaderSlot* rbScriptGetSlot() {
  RbScriptControlWork* w = rbScriptGetControl();
  if (w == nullptr || w->script == nullptr || !stcm2LoaderIsSettled(w->script) || stcm2LoaderIsFailed(w->script))
    return nullptr;
  return w->script;
}

// In stcm2LoaderSetRunFlags, true for both flags stops the works and false lets them run. Without
// a usable script, neither the flags nor culling change.
void rbScriptSetSceneMode(bool on) {
  RbScriptControlWork* w = rbScriptGetControl();
  Stcm2LoaderSlot* s = rbScriptGetSlot();
  if (w == nullptr || s == nullptr) return;
  // This branch runs even when scene mode is already off, and rbscStep depends on that to stop the
  // works at the start. The earlier state matters only for the log line.
  if (!on) {
    const bool was = (w->flags & kRbScriptSceneMode) != 0;
    w->flags &= ~kRbScriptSceneMode;
    stcm2LoaderSetRunFlags(s, true, true);
    // Leaving a scene also ends camera mode, and the work camera is reset only if that mode was
    // on.
    if ((w->flags & kRbScriptCameraMode) != 0) {
      w->flags &= ~kRbScriptCameraMode;
      workCameraReset();
    }
    ism2SetCulling(true);
    if (was) QV_LOG_INFO("battle script: scene mode off");
    return;
  }
  // A repeated call stops here; otherwise the saved game camera would be replaced by the scene's
  // own.
  if ((w->flags & kRbScriptSceneMode) != 0) return;
  w->flags |= kRbScriptSceneMode;
  stcm2LoaderSetRunFlags(s, false, false);
  for (int32_t i = 0; RbCharaWork* a = rbCharaGetByIndex(i); ++i) {
    // Actors without a script thread are skipped. For the others, thread variable 0 is set to 1,
    // the same signal that rbScriptPokeCamera gives the camera thread.
    if (a->scriptThread == -1) continue;
    stcm2LoaderSetThreadVarInt(s, a->scriptThread, 0, 1);
    rpgActorApplyOrigin(&a->actor);
  }
  rbScriptPokeCamera();
  if (RbCameraWork* c = rbCameraGetWork()) rpgCameraSaveGameCamera(&c->camera);
  ism2SetCulling(false);
  QV_LOG_INFO("battle script: scene mode on");
}

bool rbScriptIsSceneMode() {
  const RbScriptControlWork* w = rbScriptGetControl();
  return w != nullptr && (w->flags & kRbScriptSceneMode) != 0;
}

// Needs the control but not a loaded script. Switching off twice resets the work camera only once.
void rbScriptSetCameraMode(bool on) {
  RbScriptControlWork* w = rbScriptGetControl();
  if (w == nullptr) return;
  if (on) {
    w->flags |= kRbScriptCameraMode;
  } else if ((w->flags & kRbScriptCameraMode) != 0) {
    w->flags &= ~kRbScriptCameraMode;
    workCameraReset();
  }
}

bool rbScriptIsCameraMode() {
  const RbScriptControlWork* w = rbScriptGetControl();
  return w != nullptr && (w->flags & kRbScriptCameraMode) != 0;
}

// Stopping works in any mode, but resuming is honoured only in scene mode, so a resume after a
// pause cannot start works that were already idle.
void rbScriptSetWorksRunning(bool run) {
  Stcm2LoaderSlot* s = rbScriptGetSlot();
  if (s == nullptr) return;
  if (!run) stcm2LoaderSetRunFlags(s, true, true);
  else if (rbScriptIsSceneMode()) stcm2LoaderSetRunFlags(s, false, false);
}

void rbScriptPokeCamera() {
  const RbScriptControlWork* w = rbScriptGetControl();
  Stcm2LoaderSlot* s = rbScriptGetSlot();
  if (w != nullptr && s != nullptr && w->cameraThread != -1) stcm2LoaderSetThreadVarInt(s, w->cameraThread, 0, 1);
}

// Only raises a flag, so several requests before the next control step merge into one refresh.
void rbScriptRequestRefresh() {
  if (RbScriptControlWork* w = rbScriptGetControl()) w->flags |= kRbScriptRefreshWanted;
}

void rbScriptFillParts(BattleParts* parts) {
  if (parts == nullptr) return;
  parts->create[kRbTaskScriptControl] = rbScriptControlCreate;
  parts->scriptIsLoaded = rbscLoaded;
  parts->scriptIsLoading = rbscLoading;
  parts->scriptStartThread = rbscStartActorThread;
  parts->scriptSetThreadVar = rbscSetThreadVar;
  parts->sceneMode = rbscSceneMode;
  parts->isSceneMode = rbScriptIsSceneMode;
}

// Accepts a null actor and an actor with no unit, and leaves units with no voice playing alone.
void rbActorPauseVoice(RbCharaWork* actor, bool pause) {
  RpgUnit* u = actor != nullptr ? actor->actor.unit : nullptr;
  if (u != nullptr && rpgUnitIsVoicePlaying(u)) rpgUnitPauseVoice(u, pause);
}

namespace {
// Attachment n of the shown set: parts are kept five per set, the body first.
IsmObject* rbscAttach(const RpgUnit* u, int32_t n) {
  if (u == nullptr) return nullptr;
  // Only the low bit of currentSet picks the set. With currentSet 1 and n 2 the index is 5 * 1 + 2
  // = 7; with currentSet 2 it is 2.
  return u->parts[5 * static_cast<int32_t>(u->currentSet & 1u) + n].model;
}
}  // namespace

IsmObject* rbUnitGetAttachModel1(const RpgUnit* unit) { return rbscAttach(unit, 1); }
IsmObject* rbUnitGetAttachModel2(const RpgUnit* unit) { return rbscAttach(unit, 2); }
