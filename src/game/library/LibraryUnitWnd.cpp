/*
 * Shows one unit's model in a full-screen window and drives the change from one unit to the next.
 * Creation saves the game's camera and lights and replaces them; release puts them back.
 * libraryUnitSetChara records what to show and restarts the sequence, then each tick runs
 * libraryUnitStep, which waits for the load, attaches the gear, fades the picture in and finally
 * lets the pad act. The game camera is global, so every step except the closing one writes its
 * target and projection offset again.
 */
#include "game/library/LibraryUnitWnd.h"

#include <cstring>

#include "base/Log.h"
#include "database/state/DbChara.h"
#include "game/rpg/RpgServices.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"
#include "ui/core/WndTypes.h"

namespace {

constexpr const char* kLuwName = "UiLibraryUnitWnd";
constexpr float kLuwFadeOut = 1.0f;
constexpr float kLuwFadeIn = 0.5f;

// One correction shared by up to six model ids. Places left out of an initialiser are zero, and
// the lookup skips them.
struct LuwAdjust {
  int32_t ids[6];
  float x, y, z;
};
constexpr LuwAdjust kLuwAdjusts[] = {
    {{325, 326, 385, 386, 387, 468}, 0.0f, -0.9f, 0.0f},
    {{347, 376}, 0.0f, 0.5f, 0.0f},
    {{371}, 0.0f, 2.5f, 0.0f},
    {{373}, 0.0f, -0.6f, 0.0f},
    {{377}, 0.0f, 2.0f, 0.0f},
    {{379}, 0.0f, 1.4f, 0.0f},
    {{380}, 0.0f, -1.5f, 0.0f},
    {{426}, -0.4f, 0.0f, 28.0f},
    {{427}, 0.0f, -1.0f, 0.0f},
    {{428}, 0.0f, 1.5f, 35.0f},
};

// The resting view, set at creation and again for each new model, so the last unit's zoom is not
// carried over. The offset 370 / 960 must match what libraryUnitStep computes for a body without
// pan.
void luwSetupCamera() {
  gameCoreResetCamera();
  gameCoreSetCameraTarget(0.0f, 0.4f, 0.0f);
  gameCoreSetCameraPitch(-0.08f);
  gameCoreSetCameraYaw(0.0f);
  gameCoreSetCameraRoll(0.0f);
  gameCoreSetCameraDistance(25.0f);
  gameCoreSetFov(12.0f);
  gameCoreSetProjectionOffset(370.0f / 960.0f, 0.0f, 0.0f);
  gameCoreSetDofEnable(false);
  gameCoreSetBloomEnable(false);
  gameCoreSetGlareEnable(false);
  gameCoreSetScreenSize(960, 544);
}

// The step is derived from the frame rate, and zoom uses half of it. The starting distance of 25
// lies inside the zoom limits. The pan limits are in screen units: with the 370 that
// libraryUnitStep adds, -420 and 540 stand for x offsets of -50 / 960 and 910 / 960.
void luwPadControl(LibraryUnitViewData* d) {
  const float a = equipUnitPadStep(sysGetFrameRate());
  equipUnitCameraZoom(15.0f, 60.0f, a * 0.5f);
  equipUnitBodyPanX(&d->body, a, -420.0f, 540.0f);
  equipUnitBodyPanY(&d->body, a, -440.0f, 400.0f);
  equipUnitModelTurn(&d->body.holder.transform, a);
}

// Undoes the creation step. The draw task goes first, because it was set up on d->view and must
// not run once that is released. The user data ends as null, so the second of kWndMsgClosing and
// kWndMsgUnlinked finds nothing to do.
void luwRelease(WndObject* win) {
  auto* d = static_cast<LibraryUnitViewData*>(wndGetUserData(win));
  if (d == nullptr) return;
  PruvTaskManager* manager = gtfGetManager();
  if (d->drawTask != nullptr && manager != nullptr) manager->KillTask(d->drawTask);
  d->drawTask = nullptr;
  gameCoreRestoreCamera(&d->savedCamera);
  gameCoreRestoreLights(&d->savedLights);
  equipUnitViewRelease(&d->view);
  equipUnitGearRelease(&d->gear);
  equipUnitBodyRelease(&d->body);
  mlMemory::FreeInterface(d);
  wndSetUserData(win, nullptr);
}

int32_t luwProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b) {
  switch (msg) {
    case kWndMsgCreated: {
      auto* d = static_cast<LibraryUnitViewData*>(mlMemory::AllocInterfaceHigh(sizeof(LibraryUnitViewData), kLuwName));
      if (d == nullptr) {
        // The user data stays null, which libraryUnitWndCreate takes as its sign to destroy the
        // window.
        QV_LOG_WARN("library unit viewer: no block");
        break;
      }
      std::memset(d, 0, sizeof *d);
      equipUnitViewInit(&d->view, 960, 544);
      equipUnitBodyInit(&d->body);
      equipUnitGearInit(&d->gear);
      // The picture goes through the off-screen pass, so the viewer can cross-fade.
      d->view.postEffect = 1;
      // Must come before the first light or camera call below, or release would restore the
      // viewer's own settings.
      gameCoreSaveCamera(&d->savedCamera);
      gameCoreSaveLights(&d->savedLights);
      gameCoreSetLightDirection(-0.2725f, -0.905f, -0.3282f);
      gameCoreSetAmbientColor(1.0f, 1.0f, 1.0f, 1.0f);
      gameCoreSetLightColor(1.0f, 1.0f, 1.0f, 1.0f);
      luwSetupCamera();
      d->cameraTarget[0] = gameCoreGetCameraTargetX();
      d->cameraTarget[1] = gameCoreGetCameraTargetY();
      d->cameraTarget[2] = gameCoreGetCameraTargetZ();
      d->projectionScale = gameCoreGetProjectionScale();
      d->drawTask = equipUnitSetupDraw(&d->view, 960, 544);
      wndSetUserData(win, d);
      break;
    }
    case kWndMsgDrawAfterBack: {
      auto* d = static_cast<LibraryUnitViewData*>(wndGetUserData(win));
      float x = 0.0f;
      float y = 0.0f;
      wndGetPos(win, &x, &y);
      if (d != nullptr) equipUnitViewDraw(&d->view, x, y, 0.0f, wndGetAlpha(win));
      break;
    }
    case kWndMsgTick: {
      auto* d = static_cast<LibraryUnitViewData*>(wndGetUserData(win));
      if (d == nullptr) break;
      // The count drops before it is tested: a delay of 3 skips two ticks and steps on the third.
      if (d->delay > 0) --d->delay;
      if (d->delay == 0 && libraryUnitStep(d) == 1) wndClose(win);
      break;
    }
    case kWndMsgUnlinked:
    case kWndMsgClosing:
      luwRelease(win);
      break;
    default:
      break;
  }
  return wndDefProc(win, msg, a, b);
}

}  // namespace

// The output is zeroed first, so a model without an entry gets no correction. The first entry that
// holds the id wins.
void libraryUnitCameraAdjust(int32_t modelId, float out[3]) {
  out[0] = out[1] = out[2] = 0.0f;
  for (const LuwAdjust& adjust : kLuwAdjusts) {
    for (int32_t id : adjust.ids) {
      // Zero is padding here. Without this test a model id of 0 would match the second entry and
      // be given y = 0.5.
      if (id != 0 && id == modelId) {
        out[0] = adjust.x;
        out[1] = adjust.y;
        out[2] = adjust.z;
        return;
      }
    }
  }
}

WndObject* libraryUnitWndCreate() {
  float horizontal = 0.0f;
  float vertical = 0.0f;
  wndGetFrameBorderSize(0, &horizontal, &vertical);
  WndCreateDesc desc;
  wndDescInit(&desc);
  desc.name = kLuwName;
  desc.style = 0x180;
  desc.frameType = 0;
  desc.x = 480.0f;
  desc.y = 272.0f;
  // The border is added so that 960 by 544 remains inside the frame. The position is half of that
  // size, the middle of the screen.
  desc.w = 960.0f + horizontal;
  desc.h = 544.0f + vertical;
  desc.proc = luwProc;
  desc.transProc = wndTransNone;
  WndObject* win = wndCreate(&desc);
  // luwProc sets the user data only when it got its block, so null means that creation failed
  // halfway.
  if (win != nullptr && wndGetUserData(win) == nullptr) {
    wndDestroy(win);
    return nullptr;
  }
  return win;
}

LibraryUnitViewData* libraryUnitGetData(const WndObject* win) {
  return win != nullptr ? static_cast<LibraryUnitViewData*>(wndGetUserData(win)) : nullptr;
}

// A different model or texture id restarts the whole sequence and resets the camera. With the same
// pair the state and camera stay as they are and only the gear is set again.
void libraryUnitSetChara(WndObject* win, const stChara* record) {
  LibraryUnitViewData* d = libraryUnitGetData(win);
  if (d == nullptr || record == nullptr) return;
  EquipUnitBody& body = d->body;
  EquipUnitGear& gear = d->gear;
  const int32_t modelId = dbCharaGetCurModelId(record);
  const int32_t textureId = dbCharaGetCurTextureId(record);
  const bool changed = modelId != body.modelId || textureId != body.textureId;
  if (changed) {
    // The body starts over from its release step, which waits for what is still being read.
    equipUnitBodySetIds(&body, modelId, textureId, dbCharaGetId(record));
    // Gear and view must let go of the old model, since the body gives it up. The nulls also tell
    // state 3 that both still have to be attached to the new one.
    gear.bodyModel = nullptr;
    gear.bodyModelId = 0;
    d->view.model = nullptr;
    d->state = 1;
    luwSetupCamera();
  }
  d->padControl = 1;
  gear.transformed = dbCharaIsTransformed(record) ? 1 : 0;
  equipUnitGearSetUnitWeapon(&gear, record);
  // Head and bones exclude each other: a transformed unit gets bones, any other a head, and the
  // kind not in use is released.
  if (gear.transformed != 0) {
    equipUnitGearReleaseHead(&gear, gear.bodyModel);
    equipUnitGearSetUnitBones(&gear, record);
  } else {
    equipUnitGearSetUnitHead(&gear, record);
    equipUnitGearReleaseBones(&gear, gear.bodyModel);
  }
  // A new model is not loaded yet, so the gear waits idle and state 3 attaches it later. An
  // unchanged model that is loaded takes the gear at once.
  if (changed)
    gear.state = kEquipUnitGearIdle;
  else if (body.holder.model != nullptr)
    equipUnitGearSetBody(&gear, body.holder.model, body.modelId);
}

// States 1 to 6 carry out a change of model and 7 is the resting state under pad control. A break
// without a new state repeats the same wait next tick but still reaches the shared camera and
// update calls at the end.
int32_t libraryUnitStep(LibraryUnitViewData* d) {
  if (d == nullptr) return 0;
  EquipUnitBody& body = d->body;
  EquipUnitGear& gear = d->gear;
  EquipUnitView& view = d->view;
  switch (d->state) {
    case 1:
      equipUnitViewCrossFade(&view, kLuwFadeOut);
      d->state = 2;
      break;
    // Only lets one step pass, so the updates at the end run once more before the load is waited
    // for.
    case 2:
      d->state = 3;
      break;
    case 3:
      if (equipUnitBodyIsBusy(&body)) break;
      if (gear.bodyModel == nullptr && body.holder.model != nullptr)
        equipUnitGearSetBody(&gear, body.holder.model, body.modelId);
      if (body.holder.model == nullptr) break;
      if (gear.state != kEquipUnitGearIdle && gear.state != kEquipUnitGearAttached) break;
      // Needs at least two passes: the first gives the scaled model to the view, and later ones
      // wait until its picture has a texture. When screen0 is null that wait is skipped.
      if (view.model == nullptr) {
        view.model = body.holder.model;
        for (int32_t k = 0; k < 3; ++k) body.holder.transform.scale[k] = body.baseScale[k] * body.scale;
        equipUnitModelApplyTransform(&body.holder);
        break;
      }
      if (view.picture.texture == nullptr && view.screen0 != nullptr) break;
      equipUnitModelHoldMotion(&body.holder);
      d->state = 4;
      break;
    case 4:
      d->state = 5;
      break;
    case 5:
      equipUnitBodyMeasure(&body, true);
      // Brings the vertical middle of the model to zero: bounds from 0 to 1.8 give -0.9. The
      // rebuild below comes after it so that it works with the new centre.
      body.centre[1] = -(body.boundsMin[1] + body.boundsMax[1]) * 0.5f;
      equipUnitBodyRebuild(&body);
      advTweenStart(&view.pictureAlpha, 1.0f, kLuwFadeIn);
      d->state = 6;
      break;
    case 6:
      // The old picture is cleared only after its fade has ended; clearing it sooner would cut the
      // cross-fade short.
      if (advTweenIsMoving(&view.fadeAlpha)) break;
      equipUnitSpriteInit(&view.fadePicture);
      d->state = 7;
      break;
    case 7:
      if (d->padControl != 0) luwPadControl(d);
      break;
    case 8:
      // The view drops the model before the body releases it, and the early return keeps the
      // updates below off a released body.
      view.model = nullptr;
      equipUnitBodyRelease(&body);
      return 1;
    default:
      break;
  }
  float adjust[3];
  libraryUnitCameraAdjust(body.modelId, adjust);
  // Built from fixed bases each step, so corrections never add up: model 371 gives a target y of
  // 0.4 + 2.5 = 2.9, and a pan of 110 gives an x offset of (110 + 370) / 960 = 0.5.
  gameCoreSetCameraTarget(adjust[0], 0.4f + adjust[1], adjust[2]);
  gameCoreSetProjectionOffset((body.screenPan[0] + 370.0f) / 960.0f, body.screenPan[1] / 544.0f, 0.0f);
  equipUnitBodyUpdate(&body);
  equipUnitApplyWeaponSwitch(view.model);
  equipUnitGearUpdate(&gear);
  return 0;
}
