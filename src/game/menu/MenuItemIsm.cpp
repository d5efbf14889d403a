/*
 * Renders the model of one item into an off-screen texture and shows that texture as a picture in
 * a window. Setting an item drops the previous model, hands the new one to the body or gear
 * loader, and lets the tick step through new item, show, loading and orbit. A pair of draw tasks
 * redirects the models into the texture, and the window then draws the picture. While a new item
 * loads, a captured image of the old one fades out. The global camera and lights are borrowed for
 * the window's lifetime, saved on creation and restored on release.
 */
#include "game/menu/MenuItemIsm.h"

#include <cstring>

#include "base/Log.h"
#include "database/tables/DbRecords.h"
#include "game/rpg/RpgServices.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTypes.h"

namespace {

constexpr const char* kMiiName = "MenuItemIsm";
// Side of the square render targets, of the camera's screen size and of the window's inner area;
// sharing one value keeps the picture unscaled and undistorted.
constexpr int32_t kMiiSize = 512;
constexpr float kMiiTiny = 0.1f;
constexpr float kMiiTinyScale = 74.0f;

MenuItemIsmData* miiData(const WndObject* win) {
  return win != nullptr ? static_cast<MenuItemIsmData*>(wndGetUserData(win)) : nullptr;
}

// Changes the global camera state, so it must run after gameCoreSaveCamera. Later items adjust
// only the target and the distance.
void miiSetupCamera() {
  gameCoreResetCamera();
  gameCoreSetCameraTarget(0.0f, 0.0f, 0.0f);
  gameCoreSetCameraDistance(2.0f);
  gameCoreSetCameraPitch(0.0f);
  gameCoreSetCameraYaw(0.0f);
  gameCoreSetCameraRoll(0.0f);
  gameCoreSetScreenSize(kMiiSize, kMiiSize);
  gameCoreSetDofEnable(false);
  gameCoreSetBloomEnable(false);
  gameCoreSetGlareEnable(false);
}

// Runs before the models and redirects their drawing into screen0. It does nothing while hidden or
// while a target is already pushed.
int miiDrawBegin(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  auto* d = static_cast<MenuItemIsmData*>(manager->GetTaskWork(task));
  if (d == nullptr || d->hidden != 0 || d->view.pushed0 != 0) return kPruvRunChildren;
  EquipUnitView& view = d->view;
  // The fades advance here and not in the tick, so they stand still while the window is hidden.
  advTweenStep(&view.pictureAlpha);
  advTweenStep(&view.fadeAlpha);
  if (view.screen0 == nullptr) return kPruvRunChildren;
  // Saved for miiDrawEnd to put back. The target is cleared to alpha 0, leaving the area around
  // the model transparent.
  grGetClearColor(view.savedClear);
  grSetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // The flag records a successful push, and miiDrawEnd pops only when it is set, so pushes and
  // pops stay paired.
  if (gptPushRenderTarget(view.screen0, 0, true, 3) != nullptr) view.pushed0 = 1;
  if (view.picture.texture == nullptr) equipUnitViewBindScreen(&view, &view.picture, view.screen0);
  return kPruvRunChildren;
}

int miiDrawEnd(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  auto* d = static_cast<MenuItemIsmData*>(manager->GetTaskWork(task));
  if (d == nullptr || d->view.pushed0 == 0) return kPruvRunChildren;
  // Flush while screen0 is still the target; primitives left in the queue would otherwise end up
  // in the target restored by the pop.
  primFlush();
  gptPopRenderTarget();
  d->view.pushed0 = 0;
  grSetClearColor(d->view.savedClear[0], d->view.savedClear[1], d->view.savedClear[2], d->view.savedClear[3]);
  return kPruvRunChildren;
}

TextureRecord* miiScreen(const char* name, uint8_t depthMode) {
  TextureRecord* screen = gptCreateRenderTarget(name, 1, 1, 2, depthMode, kMiiSize, kMiiSize, 1);
  if (screen != nullptr) gptSetLinearFilter(screen, true);
  return screen;
}

// Builds the task pair. The end task hangs under the draw task, as do the models that the tick
// adds later, and it has to run after them for them to land in screen0.
void miiSetupDraw(MenuItemIsmData* d) {
  d->drawTask = gameCoreAddDrawSolidTask("MenuItemIsmDraw", 0, miiDrawBegin, d);
  PruvTaskManager* manager = gtfGetManager();
  if (d->drawTask != nullptr && manager != nullptr)
    manager->CreateTask(d->drawTask, kPruvCreateNoCreateCall | kPruvCreateNoDestroyCall, "DrawEnd", 0, -1, miiDrawEnd,
                        d);
  if (d->view.screen0 == nullptr) d->view.screen0 = miiScreen("MenuItemIsm_Screen0", 2);
  if (d->view.screen1 == nullptr) d->view.screen1 = miiScreen("MenuItemIsm_Screen1", 0);
}

// Drops the current item but keeps the window, tasks and render targets for the next one.
void miiReleaseItem(MenuItemIsmData* d) {
  equipUnitBodyReleaseMotions(&d->body);
  equipUnitModelRelease(&d->body.holder);
  equipUnitBodyReleaseFace(&d->body);
  equipUnitGearReleaseHead(&d->gear, d->body.holder.model);
  equipUnitGearReleaseBones(&d->gear, d->body.holder.model);
  for (int32_t i = 0; i < 2; ++i) equipUnitGearSetSlotIds(&d->gear, i, 0, 0);
  // Gone with the body: a later item of the same ids loads again.
  d->body.modelId = 0;
  d->body.textureId = 0;
  // Idle counts as settled in the loading state, so an item that has no body does not wait for
  // one.
  d->body.state = kEquipUnitBodyIdle;
}

void miiRelease(WndObject* win) {
  MenuItemIsmData* d = miiData(win);
  if (d == nullptr) return;
  PruvTaskManager* manager = gtfGetManager();
  // The task goes first because its callbacks work on d, which is freed below.
  if (d->drawTask != nullptr && manager != nullptr) manager->KillTask(d->drawTask);
  d->drawTask = nullptr;
  gameCoreRestoreCamera(&d->savedCamera);
  gameCoreRestoreLights(&d->savedLights);
  equipUnitViewRelease(&d->view);
  equipUnitGearRelease(&d->gear);
  equipUnitBodyRelease(&d->body);
  equipUnitModelRelease(&d->spare);
  mlMemory::FreeInterface(d);
  // Both the unlinked and the closing message lead here; with the pointer cleared, a second call
  // finds no data and returns.
  wndSetUserData(win, nullptr);
}

// Centres a gear model on the origin, scaling a tiny one up so it can be seen.
void miiPlaceSlot(const MenuItemIsmData* d, EquipUnitGearSlot& slot) {
  const RpgServices& s = rpgServices();
  EquipUnitModel& h = slot.holder;
  AdvIsmTransform stand;
  s.nodeTransform(h.model, "stand", &stand);
  s.setTransform(h.model, &stand);
  float mn[3] = {0, 0, 0};
  float mx[3] = {0, 0, 0};
  // Bounds are multiplied by the holder's scale, so this has to run again whenever the scale
  // changes.
  auto measure = [&] {
    s.bounds(h.model, mn, mx);
    for (int32_t k = 0; k < 3; ++k) {
      mn[k] *= h.transform.scale[k];
      mx[k] *= h.transform.scale[k];
    }
  };
  measure();
  // Only width and height decide. A model 0.05 wide at scale 1 becomes 3.7 wide at scale 74.
  if (mx[0] - mn[0] < kMiiTiny && mx[1] - mn[1] < kMiiTiny) {
    for (float& v : h.transform.scale) v = kMiiTinyScale;
    measure();
  }
  // Equals minus the midpoint of the bounds: from 1 to 3 it gives 1 - 3 = -2, which moves the
  // model to -1..1.
  for (int32_t k = 0; k < 3; ++k) h.transform.position[k] = (mx[k] - mn[k]) * 0.5f - mx[k];
  equipUnitModelApplyTransform(&h);
  s.startDrawUnder(h.model, d->view.toon != 0, d->drawTask);
}

int32_t miiProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  switch (msg) {
    case kWndMsgCreated: {
      auto* d = static_cast<MenuItemIsmData*>(mlMemory::AllocInterfaceHigh(sizeof(MenuItemIsmData), kMiiName));
      if (d == nullptr) {
        QV_LOG_WARN("item model window: no block");
        wndClose(win);
        break;
      }
      std::memset(d, 0, sizeof *d);
      equipUnitBodyInit(&d->body);
      equipUnitGearInit(&d->gear);
      equipUnitModelInit(&d->spare);
      equipUnitViewInit(&d->view, 0, 0);
      // Stays hidden until an item reaches the show state.
      d->hidden = 1;
      miiSetupDraw(d);
      gameCoreSaveCamera(&d->savedCamera);
      gameCoreSaveLights(&d->savedLights);
      miiSetupCamera();
      wndSetUserData(win, d);
      break;
    }
    case kWndMsgTick:
      menuItemIsmTick(miiData(win));
      break;
    case kWndMsgDrawAfterBack: {
      MenuItemIsmData* d = miiData(win);
      float x = 0.0f;
      float y = 0.0f;
      wndGetPos(win, &x, &y);
      if (d != nullptr) equipUnitViewDraw(&d->view, x, y, 0.0f, wndGetAlpha(win));
      break;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      miiRelease(win);
      break;
    default:
      break;
  }
  return wndDefProc(win, msg, a, b);
}

}  // namespace

WndObject* menuItemIsmCreate(int32_t frameType) {
  float horizontal = 0.0f;
  float vertical = 0.0f;
  wndGetFrameBorderSize(frameType, &horizontal, &vertical);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = kMiiName;
  desc.style = 0x180;
  desc.frameType = frameType;
  desc.x = wndScaleScreenW(0.5f);
  desc.y = wndScaleScreenH(0.5f);
  // The frame's borders are added so that the inner area is exactly 512 pixels.
  desc.w = horizontal + kMiiSize;
  desc.h = vertical + kMiiSize;
  desc.proc = miiProc;
  return wndCreate(&desc);
}

WndObject* menuItemIsmCreateDefault() { return menuItemIsmCreate(0); }

WndObject* menuItemIsmClose(WndObject* win) { return win != nullptr ? wndClose(win) : nullptr; }

MenuItemIsmData* menuItemIsmGetData(const WndObject* win) { return miiData(win); }

void menuItemIsmClear(WndObject* win) {
  MenuItemIsmData* d = miiData(win);
  if (d == nullptr) return;
  miiReleaseItem(d);
  d->state = 0;
}

// Replaces the item shown. A null item is ignored and leaves the current one in place;
// menuItemIsmClear is the call that removes it.
void menuItemIsmSetItem(WndObject* win, const stItem* item) {
  MenuItemIsmData* d = miiData(win);
  if (d == nullptr || item == nullptr) return;
  miiReleaseItem(d);
  // Undoes the raised, more distant view that a previous body item may have set.
  gameCoreSetCameraTarget(0.0f, 0.0f, 0.0f);
  gameCoreSetCameraDistance(2.0f);
  const auto kind = static_cast<int32_t>(dbItemGetSlotKind(item));
  // Kinds 5 to 10 are marked as transformed; 5 is then loaded as a body and 6 to 10 as gear. Kinds
  // not handled below load nothing.
  d->gear.transformed = kind >= 5 && kind <= 10 ? 1 : 0;
  if (kind == 0) {
    equipUnitGearSetWeapon(&d->gear, item);
  } else if (kind == 3 || kind == 5) {
    gameCoreSetCameraTarget(0.0f, 1.0f, 0.0f);
    gameCoreSetCameraDistance(2.5f);
    equipUnitBodySetItem(&d->body, item, d->gear.transformed != 0);
  } else if (kind == 4) {
    equipUnitGearSetHead(&d->gear, item);
  } else if (kind >= 6 && kind <= 10) {
    d->gear.transformed = 1;
    equipUnitGearSetItem(&d->gear, item);
  }
  // Keeps the old image on screen1 while screen0 is reused. The fade starts from the alpha the
  // picture had reached, so an item replaced at 0.5 fades from 0.5 without a jump; that value must
  // be read before pictureAlpha is reset. Resetting the sprite makes miiDrawBegin bind screen0
  // again.
  if (d->view.picture.texture != nullptr) {
    equipUnitViewCapture(&d->view);
    equipUnitViewBindScreen(&d->view, &d->view.fadePicture, d->view.screen1);
    equipUnitSpriteInit(&d->view.picture);
    advTweenInit(&d->view.fadeAlpha, d->view.pictureAlpha.current);
    advTweenStart(&d->view.fadeAlpha, 0.0f, 0.75f);
    advTweenInit(&d->view.pictureAlpha, 0.0f);
  }
  d->state = kMenuItemIsmNewItem;
}

void menuItemIsmTick(MenuItemIsmData* d) {
  if (d == nullptr || sysIsBusy()) return;
  const RpgServices& s = rpgServices();
  switch (d->state) {
    case kMenuItemIsmShow:
      d->hidden = 0;
      d->state = kMenuItemIsmLoading;
      break;
    case kMenuItemIsmLoading: {
      const uint8_t bs = d->body.state;
      const uint8_t gs = d->gear.state;
      // Waits until body and gear are each either idle or finished and no spare request is
      // pending; usually just one of them has work to do.
      if ((bs != kEquipUnitBodyIdle && bs != kEquipUnitBodyReady) ||
          (gs != kEquipUnitGearIdle && gs != kEquipUnitGearAttached) || d->spare.request != nullptr)
        break;
      if (d->body.holder.model != nullptr) s.startDrawUnder(d->body.holder.model, d->view.toon != 0, d->drawTask);
      for (EquipUnitGearSlot& slot : d->gear.slots) {
        if (slot.holder.model != nullptr) miiPlaceSlot(d, slot);
      }
      // The picture starts fading in only now, once the models are placed and drawing.
      advTweenStart(&d->view.pictureAlpha, 1.0f, 0.5f);
      d->state = kMenuItemIsmOrbit;
      break;
    }
    case kMenuItemIsmOrbit:
      equipUnitCameraOrbit(sysGetFrameRate());
      break;
    case kMenuItemIsmNewItem:
      d->state = kMenuItemIsmShow;
      break;
    default:
      break;
  }
  // These advance the loading in every state. They run after the switch, so a load that finishes
  // here is noticed on the next tick.
  equipUnitBodyUpdate(&d->body);
  equipUnitGearUpdate(&d->gear);
}
