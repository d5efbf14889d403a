// RB_Draw: the battle's scene object list.

#include <cstddef>

#include "game/battle/BattleChara.h"
#include "game/battle/BattleMain.h"
#include "game/battle/RbField.h"
#include "game/battle/RbPopup.h"
#include "game/battle/RbScreenEffect.h"
#include "game/battle/RbScript.h"
#include "game/battle/RbSubTask.h"
#include "game/core/GameCore.h"
#include "game/rpg/RpgCore.h"
#include "runtime/task/PruvTaskManager.h"
#include "script/cwd/CwdLoader.h"

// The list finds a battle actor's RpgActor after a pointer and two words.
static_assert(offsetof(RbCharaWork, actor) == sizeof(void*) + 2 * sizeof(int32_t),
              "RbCharaWork must keep its actor where the scene object list looks for it");

namespace {

int rbdTask(PruvTaskManager* m, int mode, PruvTask* task) {
  auto* w = static_cast<RbDrawWork*>(rbSubTaskWorkOf(m, task));
  if (w == nullptr) return kPruvRunChildren;
  switch (mode) {
    case kPruvTaskCreate:
      rpgEventObjectsInit(&w->list, w->entries, kRbDrawObjects);
      // Enabled with the other sub-tasks once the battle is placed.
      m->DisableTask(task);
      break;
    case kPruvTaskDestroy:
      // The list uses the entries array of this same work, so it is released before rbSubTaskEnd
      // ends the work.
      rpgEventObjectsRelease(&w->list);
      rbSubTaskEnd(task, w);
      break;
    default: rpgEventObjectsUpdate(&w->list); break;
  }
  return kPruvRunChildren;
}

// Null while the sub-task has no work; functions that do more than pass the list on test for that
// first.
RpgSceneObjectList* rbdList() {
  RbDrawWork* w = rbDrawGetWork();
  return w != nullptr ? &w->list : nullptr;
}

void rbdPausePopups(bool pause) { rbPopupsPause(pause); }

}  // namespace

PruvTask* rbDrawCreate(BattleWork* battle, PruvTask** slot) {
  return rbSubTaskCreate(battle, slot, "RB_Draw", 0, -100000, rbdTask, sizeof(RbDrawWork));
}

RbDrawWork* rbDrawGetWork() { return static_cast<RbDrawWork*>(rbSubTaskWork(kRbTaskDraw)); }

bool rbDrawAdd(RbCharaWork* actor) { return rpgEventObjectsAddActorRef(rbdList(), actor); }

bool rbDrawAddScript(Stcm2LoaderSlot* script) { return rpgEventObjectsAddScene(rbdList(), script); }

int32_t rbDrawStartThread(Stcm2LoaderSlot* script, const char* label, int32_t priority) {
  RpgSceneObjectList* list = rbdList();
  if (list == nullptr) return -1;
  return rpgEventStartThread(list, script, label, priority == -1 ? 200 : priority);
}

bool rbDrawAddWork(CwdLoaderSlot* file, JsWorkRoot* transform) {
  RpgSceneObjectList* list = rbdList();
  if (list == nullptr || file == nullptr) return false;
  // A file is added once, and further transforms only start more works of it. The cursor's 14
  // targets share one file: the first call registers it and the other 13 take this branch, each
  // with its own root.
  if (rpgEventObjectsContains(list, file)) {
    CwdSpawnArgs args;
    args.root = transform;
    return cwlStart(file, &args) >= 0;
  }
  return rpgEventObjectsAddCwd(list, file, transform);
}

bool rbDrawAddWorld() {
  RpgSceneObjectList* list = rbdList();
  return list != nullptr && rpgEventObjectsAddWorld(list, rpgCoreGetWorld());
}

// Owners call this before they release a slot, as the cursor and the ground display do in their
// destroy steps.
void rbDrawForget(const void* object) { rpgEventObjectsForget(rbdList(), object); }

bool rbDrawContains(const void* object) { return rpgEventObjectsContains(rbdList(), object); }

// Hiding and showing reuse the scene begin and end calls, with false where a script scene passes
// true. Popups, screen effects and the jingle are left alone.
void rbDrawSetVisible(bool show) {
  RpgSceneObjectList* list = rbdList();
  if (list == nullptr) return;
  if (show) rpgEventSceneEnd(list, false);
  else rpgEventSceneBegin(list, false);
  if (!show) rbScriptSetWorksRunning(false);
}

// Holds the battle while a script scene plays. Whatever is paused here needs its counterpart in
// rbDrawEndScene, or it would stay held after the scene. The argument is not read.
void rbDrawBeginScene(int32_t) {
  RpgSceneObjectList* list = rbdList();
  if (list == nullptr) return;
  rpgEventSceneBegin(list, true);
  rbdPausePopups(true);
  rbScriptSetWorksRunning(false);
  rbScreenEffectPauseAll();
  gameCorePauseJingle(true);
}

// Undoes rbDrawBeginScene call for call, in the same order.
void rbDrawEndScene(int32_t) {
  RpgSceneObjectList* list = rbdList();
  if (list == nullptr) return;
  rpgEventSceneEnd(list, true);
  rbdPausePopups(false);
  rbScriptSetWorksRunning(true);
  rbScreenEffectResumeAll();
  gameCorePauseJingle(false);
}
