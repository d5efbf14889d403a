/*
 * Runs a 3D preview of one unit with its equipment, hosted either by a task or by a window. Both
 * hosts allocate the EquipUnit block, save the game's camera and lights, and step the preview
 * until a step returns 1. Their teardown stops the draw task, restores camera and lights, releases
 * the models and frees the block. Giving the preview a unit with a new body starts a load at state
 * 1, and later steps carry it through loading, measuring and fading in to the shown state. The
 * same steps also advance the body and gear loaders.
 */
#include <cstring>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "game/core/GameCore.h"
#include "game/menu/EquipUnit.h"
#include "game/rpg/RpgServices.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/core/WndTypes.h"

namespace {

// At most one preview task runs; it registers itself here while it exists.
PruvTask* g_eutTask = nullptr;

constexpr float kEutFadeOut = 0.2f;
constexpr float kEutFadeIn = 0.25f;

// Reads gear.transformed, so the caller sets that first. A transformed unit wears bone models and
// any other unit a head model; the set that does not apply is released before the other is chosen.
int32_t eutEquipmentStep(EquipUnit* p, const stChara* unit) {
  EquipUnitGear& gear = p->gear;
  bool result = equipUnitGearSetUnitWeapon(&gear, unit);
  if (gear.transformed != 0) {
    equipUnitGearReleaseHead(&gear, p->model);
    result = equipUnitGearSetUnitBones(&gear, unit);
  } else {
    equipUnitGearReleaseBones(&gear, p->model);
    result = equipUnitGearSetUnitHead(&gear, unit);
  }
  return result ? 1 : 0;
}

// Back to the game's own camera and lights.
void eutRestoreCamera(EquipUnit* p) {
  gameCoreResetCamera();
  gameCoreRestoreCamera(&p->savedCamera);
  gameCoreRestoreLights(&p->savedLights);
}

// Models are drawn under this task, so both teardown paths call this before releasing them.
// Clearing the pointer makes a second call harmless.
void eutKillDrawTask(EquipUnit* p) {
  PruvTaskManager* manager = gtfGetManager();
  if (p->drawTask != nullptr && manager != nullptr) manager->KillTask(p->drawTask);
  p->drawTask = nullptr;
}

// The create case leaves drawTask null; equipUnitCreate fills it in afterwards. Types other than
// create and destroy step the preview.
int eutTaskProc(PruvTaskManager* manager, int type, PruvTask* task) {
  auto* p = static_cast<EquipUnit*>(manager->GetTaskWork(task));
  if (type == kPruvTaskCreate) {
    p = static_cast<EquipUnit*>(mlMemory::AllocInterfaceHigh(sizeof(EquipUnit), manager->GetTaskName(task)));
    if (p == nullptr) {
      QV_LOG_WARN("unit preview: no block for the preview task");
      return kPruvKill;
    }
    equipUnitInit(p);
    p->view.postEffect = 1;
    g_eutTask = task;
    // Saved before equipUnitCreate sets up the preview camera; saved later, teardown would restore
    // the preview's own view.
    gameCoreSaveCamera(&p->savedCamera);
    gameCoreSaveLights(&p->savedLights);
    manager->SetTaskWork(task, p);
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    // Another task may have registered since equipUnitDestroy cleared the pointer, so only this
    // task's own entry is removed.
    if (g_eutTask == task) g_eutTask = nullptr;
    if (p == nullptr) return kPruvRunChildren;
    eutKillDrawTask(p);
    // The saved camera and lights live inside the block, so they are restored before it is freed.
    eutRestoreCamera(p);
    equipUnitReleaseAll(p);
    mlMemory::FreeInterface(p);
    manager->SetTaskWork(task, nullptr);
    return kPruvRunChildren;
  }
  if (p == nullptr || equipUnitStep(p) == 1) return kPruvKill;
  return kPruvRunChildren;
}

EquipUnit* eutWndData(const WndObject* win) { return static_cast<EquipUnit*>(wndGetUserData(win)); }

// Reached from both the unlinked and the closing message. The first call clears the user data, so
// the second returns at once.
void eutWndRelease(WndObject* win) {
  EquipUnit* p = eutWndData(win);
  if (p == nullptr) return;
  eutKillDrawTask(p);
  eutRestoreCamera(p);
  equipUnitReleaseAll(p);
  mlMemory::FreeInterface(p);
  wndSetUserData(win, nullptr);
}

// If the block cannot be allocated the window still exists, but ticks and draws skip the preview.
// Handled messages also go on to wndDefProc.
int32_t eutWndProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  switch (msg) {
    case kWndMsgCreated: {
      auto* p = static_cast<EquipUnit*>(mlMemory::AllocInterfaceHigh(sizeof(EquipUnit), wndGetName(win)));
      if (p == nullptr) break;
      equipUnitInit(p);
      gameCoreSaveCamera(&p->savedCamera);
      gameCoreSaveLights(&p->savedLights);
      equipUnitSetupCamera();
      p->projectionScale = gameCoreGetProjectionScale();
      p->drawTask = equipUnitSetupDraw(&p->view, 960, 544);
      wndSetUserData(win, p);
      break;
    }
    case kWndMsgTick: {
      EquipUnit* p = eutWndData(win);
      if (p != nullptr && equipUnitStep(p) == 1) wndSetFinished(win);
      break;
    }
    case kWndMsgDrawAfterBack: {
      EquipUnit* p = eutWndData(win);
      float x = 0.0f;
      float y = 0.0f;
      wndGetPos(win, &x, &y);
      if (p != nullptr && p->drawTask != nullptr && p->view.postEffect != 0)
        equipUnitViewDraw(&p->view, x, y, 0.0f, 1.0f);
      break;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      eutWndRelease(win);
      break;
    default:
      break;
  }
  return wndDefProc(win, msg, a, b);
}

}  // namespace

// Meant for a fresh block: on a loaded one, the memset would drop the model and request pointers
// without releasing them.
void equipUnitInit(EquipUnit* p) {
  if (p == nullptr) return;
  std::memset(p, 0, sizeof *p);
  equipUnitBodyInit(&p->body);
  equipUnitGearInit(&p->gear);
  equipUnitViewInit(&p->view, 960, 544);
}

// Gear is detached while both it and the body still exist, then each is released. The three
// pointers cleared at the end are borrowed copies of the body holder's model. The block itself
// stays with the caller.
void equipUnitReleaseAll(EquipUnit* p) {
  if (p == nullptr) return;
  equipUnitViewRelease(&p->view);
  for (int32_t i = 0; i < kEquipUnitGearSlotCount; ++i) {
    EquipUnitGearSlot& slot = p->gear.slots[i];
    if (p->model != nullptr && slot.holder.model != nullptr) rpgServices().detach(p->model, slot.holder.model);
  }
  equipUnitGearRelease(&p->gear);
  equipUnitBodyRelease(&p->body);
  p->model = nullptr;
  p->view.model = nullptr;
  p->gear.bodyModel = nullptr;
}

bool equipUnitCreate() {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) return false;
  PruvTask* task = manager->CreateTask(gtfWork(), 0, "EquipUnit", 0, 0, eutTaskProc, nullptr);
  // Relies on the create message having run inside CreateTask: a null work pointer here counts as
  // failure.
  EquipUnit* p = task != nullptr ? static_cast<EquipUnit*>(manager->GetTaskWork(task)) : nullptr;
  if (p == nullptr) return false;
  p->drawTask = equipUnitSetupDraw(&p->view, 960, 544);
  p->body.holder.motion = 9;
  equipUnitSetupCamera();
  p->projectionScale = gameCoreGetProjectionScale();
  gameCoreSetScreenSize(960, 544);
  return true;
}

// The models and the block are freed by the task's destroy message. equipUnitGet answers null from
// here on.
void equipUnitDestroy() {
  PruvTaskManager* manager = gtfGetManager();
  if (g_eutTask != nullptr && manager != nullptr) manager->KillTask(g_eutTask);
  g_eutTask = nullptr;
}

// Finds only the task's preview; a window keeps its block in its own user data.
EquipUnit* equipUnitGet() {
  PruvTaskManager* manager = gtfGetManager();
  return g_eutTask != nullptr && manager != nullptr ? static_cast<EquipUnit*>(manager->GetTaskWork(g_eutTask))
                                                   : nullptr;
}

// Answers -1 without a unit and 1 when a new body starts loading. If the model and texture ids
// both match the current body, say 5 and 2 again, the body and state are kept and only the gear
// step runs.
int32_t equipUnitSetChara(EquipUnit* p, const stChara* unit) {
  if (p == nullptr) return 0;
  if (unit == nullptr) return -1;
  EquipUnitBody& body = p->body;
  EquipUnitGear& gear = p->gear;
  gear.transformed = dbCharaIsTransformed(unit) ? 1 : 0;
  const int32_t modelId = gear.transformed != 0 ? dbCharaGetTransModelId(unit) : dbCharaGetModelId(unit);
  const int32_t textureId = gear.transformed != 0 ? dbCharaGetTransTextureId(unit) : dbCharaGetTextureId(unit);
  if (modelId == body.modelId && textureId == body.textureId) return eutEquipmentStep(p, unit);
  equipUnitBodySetIds(&body, modelId, textureId, dbCharaGetId(unit));
  // Setting new ids released the old body, so the borrowed pointers must go too. State 2 takes
  // null as the sign to adopt the new model.
  p->model = nullptr;
  gear.bodyModel = nullptr;
  gear.bodyModelId = 0;
  equipUnitViewCrossFade(&p->view, kEutFadeOut);
  p->view.model = nullptr;
  equipUnitSpriteInit(&p->view.picture);
  p->state = 1;
  eutEquipmentStep(p, unit);
  return 1;
}

// Returns 1 only from the release state, which tells the host to end. Otherwise the loaders run
// after the switch, so each state sees the results of the previous step.
int32_t equipUnitStep(EquipUnit* p) {
  if (p == nullptr) return 0;
  const RpgServices& s = rpgServices();
  EquipUnitBody& body = p->body;
  EquipUnitGear& gear = p->gear;
  EquipUnitView& view = p->view;
  switch (p->state) {
    case 1:
      gear.state = kEquipUnitGearIdle;
      p->state = 2;
      break;
    case 2: {
      if (equipUnitBodyIsBusy(&body)) break;
      IsmObject* model = body.holder.model;
      // A body whose model failed to load also ends up here, and the preview waits in state 2 with
      // nothing shown until new ids come.
      if (model == nullptr) break;
      // State 2 repeats while the gear loads, so these null checks keep the one-time setup from
      // running again.
      if (p->model == nullptr) {
        p->model = model;
        s.setRotOrder(model, 5);
      }
      if (gear.bodyModel == nullptr) equipUnitGearSetBody(&gear, model, body.modelId);
      body.centre[0] = 0.0f;
      equipUnitBodyRebuild(&body);
      // Setting the body moves the gear to state 1, so the first pass stops here. Drawing starts
      // once the gear is attached or idle, which keeps the body from appearing before its
      // equipment.
      if (gear.state != kEquipUnitGearIdle && gear.state != kEquipUnitGearAttached) break;
      if (view.model == nullptr) {
        view.model = model;
        view.toon = 1;
        if (!s.isDrawing(model)) s.startDrawUnder(model, true, p->drawTask);
      }
      equipUnitModelHoldMotion(&body.holder);
      p->state = 3;
      break;
    }
    case 3:
      // Runs a step after state 2, so the loaders have updated the placed model once more. The
      // transform is rebuilt after measuring, and the camera is aimed last.
      equipUnitBodyMeasure(&body, true);
      equipUnitBodyRebuild(&body);
      equipUnitAimCamera(&body, 1.0f);
      advTweenStart(&view.pictureAlpha, 1.0f, kEutFadeIn);
      p->state = 4;
      break;
    case 4:
      // Waits for the old picture's fade to end before resetting it; pad control starts only in
      // the shown state that follows.
      if (advTweenIsMoving(&view.fadeAlpha)) break;
      equipUnitSpriteInit(&view.fadePicture);
      p->state = kEquipUnitShown;
      break;
    case kEquipUnitShown:
      if (p->padLock == 0) equipUnitPadControl(p, sysGetFrameRate());
      break;
    case kEquipUnitRelease:
      for (EquipUnitGearSlot& slot : gear.slots) {
        if (p->model != nullptr && slot.holder.model != nullptr) s.detach(p->model, slot.holder.model);
      }
      equipUnitGearRelease(&gear);
      equipUnitBodyRelease(&body);
      // Leaves before the updates below, which would otherwise step records that were just
      // released.
      return 1;
    default:
      break;
  }
  // The body goes first, so the weapon switch and the gear work with its motion and model of this
  // step.
  equipUnitBodyUpdate(&body);
  equipUnitApplyWeaponSwitch(body.holder.model);
  equipUnitGearUpdate(&gear);
  return 0;
}

// A flag, not a count: one unlock undoes any number of locks.
void equipUnitSetPadLock(EquipUnit* p, uint8_t lock) {
  if (p != nullptr) p->padLock = lock;
}
void equipUnitLockPad(EquipUnit* p) { equipUnitSetPadLock(p, 1); }
void equipUnitUnlockPad(EquipUnit* p) { equipUnitSetPadLock(p, 0); }
// Only changes the state. Setting kEquipUnitRelease makes the next step release the models and end
// the host.
void equipUnitSetState(EquipUnit* p, uint8_t state) {
  if (p != nullptr) p->state = state;
}
// Idle stops the state sequence, but steps still update the body and gear.
void equipUnitClearState(EquipUnit* p) { equipUnitSetState(p, kEquipUnitIdle); }
bool equipUnitIsState(const EquipUnit* p, uint8_t state) { return p != nullptr && p->state == state; }
bool equipUnitHasModel(const EquipUnit* p) { return p != nullptr && p->view.model != nullptr; }
bool equipUnitHasPostEffect(const EquipUnit* p) { return p != nullptr && p->view.postEffect != 0; }

WndObject* equipUnitWndCreate() {
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = "UiEquipUnit";
  desc.style = 0;
  desc.frameType = 0;
  desc.x = wndScaleScreenW(1.0f);
  desc.y = wndScaleScreenH(1.0f);
  desc.w = 960.0f;
  desc.h = 544.0f;
  desc.proc = eutWndProc;
  desc.transProc = wndTransNone;
  return wndCreate(&desc);
}
