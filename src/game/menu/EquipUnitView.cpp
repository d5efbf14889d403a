/*
 * Renders a model preview off screen, shows it as a fading sprite, and steers model and camera
 * from pad and touch. equipUnitSetupDraw registers a begin task and an end task that share one
 * EquipUnitView: begin redirects drawing into screen2, the model draws beneath that task, and end
 * restores the target and runs the post effect into screen0. equipUnitViewDraw then puts screen0
 * on the display through the picture sprite, while screen1 holds the outgoing picture during a
 * cross-fade. equipUnitViewInit has to come before equipUnitSetupDraw, because it zeroes the
 * screen pointers the setup fills in.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "database/state/DbProgress.h"
#include "database/state/DbSettings.h"
#include "game/core/GameCore.h"
#include "game/menu/EquipUnit.h"
#include "game/rpg/RpgServices.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/device/PostEffect.h"
#include "graphics/gpu/Surface.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "model/object/IsmDraw.h"
#include "runtime/pad/Pad.h"
#include "runtime/pad/Touch.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTaskManager.h"
#include "runtime/window/LibWin.h"

namespace {

constexpr float kEuvPi = 3.14159265358979f;
constexpr float kEuvDegree = kEuvPi / 180.0f;

float euvStick(int32_t stick, int32_t axis) { return padGetAnalog(padGet(0), stick, axis); }

TextureRecord* euvCreateScreen(const char* name, int32_t depthMode, int32_t width, int32_t height) {
  // Callers give layout units and the render scale turns them into pixels, with fractions cut off:
  // 960 x 544 at scale 2 becomes 1920 x 1088.
  const float scale = libWinGetRenderScale();
  TextureRecord* screen =
      gptCreateRenderTarget(name, 1, 1, 2, static_cast<uint8_t>(depthMode), static_cast<int32_t>(width * scale),
                            static_cast<int32_t>(height * scale), 1);
  if (screen != nullptr) gptSetLinearFilter(screen, true);
  return screen;
}

// The post-effect pass from screen 2 into screen 0, with the preview's own bloom, glare and contrast.
void euvPostEffect(const EquipUnitView* view) {
  if (view->screen2 == nullptr || view->screen0 == nullptr || view->screen0->surface == nullptr) return;
  const GpuTexture* source = texPoolGetReadyTexture(view->screen2);
  if (source == nullptr) return;
  PostEffect* effect = postEffectGet();
  if (effect == nullptr) return;
  // The boot leaves the chain unbuilt; unbuilt, it renders nothing and the picture stays empty.
  if (!effect->IsBuilt()) effect->Init();
  // The effect object is shared, so the three values changed for the preview are read first and
  // put back after the render. Leaving early between the two would carry the preview's look into
  // other pictures.
  const float bloom = effect->GetBloomValue(0);
  const float glare = effect->GetBloomValue(1);
  const float contrast = effect->GetContrastParam(4);
  effect->SetBloomValue(0, 0.7f);
  effect->SetBloomValue(1, 0.45f);
  effect->SetContrastParam(4, 0.0f);
  // The size passed stays 960 x 544 at any render scale. The last argument is true only for a
  // source exactly 1920 pixels wide, such as a 960-wide layout at scale 2.
  effect->Render(source, 960, 544, view->screen0->surface, true, gptGetWidth(view->screen2) == 1920);
  effect->SetBloomValue(0, bloom);
  effect->SetBloomValue(1, glare);
  effect->SetContrastParam(4, contrast);
}

}  // namespace


// ---- View ----

SpriteDrawParam* equipUnitSpriteInit(SpriteDrawParam* sprite) {
  // Gives a white, opaque, unscaled sprite without a texture. The null texture matters: the view
  // functions take it to mean that there is nothing to draw, capture or fade.
  if (sprite == nullptr) return nullptr;
  std::memset(sprite, 0, sizeof *sprite);
  sprite->scaleX = 1.0f;
  sprite->scaleY = 1.0f;
  sprite->r = sprite->g = sprite->b = 1.0f;
  sprite->a = 1.0f;
  sprite->blend = 1;
  return sprite;
}

// Overwrites the screen pointers without releasing them, so use it on a new view or after
// equipUnitViewRelease. Both alphas start at 0, which keeps the picture invisible until a caller
// starts the pictureAlpha tween.
void equipUnitViewInit(EquipUnitView* view, int32_t width, int32_t height) {
  if (view == nullptr) return;
  std::memset(view, 0, sizeof *view);
  equipUnitSpriteInit(&view->picture);
  equipUnitSpriteInit(&view->fadePicture);
  advTweenInit(&view->pictureAlpha, 0.0f);
  advTweenInit(&view->fadeAlpha, 0.0f);
  view->width = width;
  view->height = height;
}

void equipUnitViewBindScreen(EquipUnitView* view, SpriteDrawParam* sprite, TextureRecord* screen) {
  if (view == nullptr || sprite == nullptr) return;
  // Layout units: the window pass maps the 960 x 544 layout onto the screen itself.
  float w = static_cast<float>(view->width);
  float h = static_cast<float>(view->height);
  // The texture's own pixel size is the fallback only when both sides are 0; a view with just one
  // side at 0 keeps that 0.
  if (view->width == 0 && view->height == 0) {
    w = static_cast<float>(gptGetWidth(screen));
    h = static_cast<float>(gptGetHeight(screen));
  }
  sprDrawParamInit(sprite, w, h);
  sprite->texcoordMode = 1;
  sprite->texcoord[0] = 0.0f;
  sprite->texcoord[1] = 0.0f;
  sprite->texcoord[2] = 1.0f;
  sprite->texcoord[3] = 1.0f;
  sprite->texture = screen;
}

// Copies the current picture into screen1, over transparent black, so that it outlives the next
// render into screen0. Does nothing until screen1 exists.
void equipUnitViewCapture(EquipUnitView* view) {
  if (view == nullptr || view->screen1 == nullptr) return;
  float saved[4];
  grGetClearColor(saved);
  grSetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // Sprites already queued belong to the old target and have to go out before the switch.
  primFlush();
  if (gptPushRenderTarget(view->screen1, 0, true, 3) != nullptr) {
    view->pushed1 = 1;
    const int32_t w = gptGetWidth(view->screen1);
    const int32_t h = gptGetHeight(view->screen1);
    primSetViewport(0, 0, w, h);
    primSetViewportOrtho();
    // Works on a copy, because the size, pivot and flipped coordinates below suit only this
    // target; view->picture keeps its layout size.
    SpriteDrawParam sprite = view->picture;
    sprite.width = static_cast<float>(w);
    sprite.height = static_cast<float>(h);
    // A centred pivot drawn at the centre fills the target exactly: at 960 wide the pivot is 480
    // and the sprite is placed at x = 480, covering 0 to 960.
    sprite.pivotX = sprite.width * 0.5f;
    sprite.pivotY = sprite.height * 0.5f;
    sprite.texcoordMode = 1;
    // Flipped: the y-up projection shows it upright.
    sprite.texcoord[0] = 0.0f;
    sprite.texcoord[1] = 1.0f;
    sprite.texcoord[2] = 1.0f;
    sprite.texcoord[3] = 0.0f;
    sprite.a = view->pictureAlpha.current;
    if (sprite.texture != nullptr) primDrawSprite(&sprite, sprite.width * 0.5f, sprite.height * 0.5f, 0.0f);
    // Flushed while screen1 is still the target; after the pop the queued sprite would land in the
    // wrong one.
    primFlush();
    primSetViewport(0, 0, primGetScreenWidth(), primGetScreenHeight());
    primSetScreenOrtho();
    gptPopRenderTarget();
    view->pushed1 = 0;
  }
  // Outside the block on purpose: the clear colour was changed before the push and needs restoring
  // even when the push fails.
  grSetClearColor(saved[0], saved[1], saved[2], saved[3]);
}

// The order matters. The capture needs the picture before it is emptied, and the fade reads
// pictureAlpha before that is reset to 0. Emptying the picture also makes equipUnitDrawBegin bind
// it to screen0 again when the post effect is on. The new picture stays at alpha 0 until the
// caller starts its tween.
void equipUnitViewCrossFade(EquipUnitView* view, float seconds) {
  if (view == nullptr || view->picture.texture == nullptr) return;
  equipUnitViewCapture(view);
  equipUnitViewBindScreen(view, &view->fadePicture, view->screen1);
  advTweenInit(&view->fadeAlpha, view->pictureAlpha.current);
  advTweenStart(&view->fadeAlpha, 0.0f, seconds);
  advTweenInit(&view->pictureAlpha, 0.0f);
  equipUnitSpriteInit(&view->picture);
}

void equipUnitViewDraw(EquipUnitView* view, float x, float y, float z, float alpha) {
  if (view == nullptr) return;
  if (view->fadePicture.texture != nullptr) {
    view->fadePicture.r = view->fadePicture.g = view->fadePicture.b = 1.0f;
    view->fadePicture.a = view->fadeAlpha.current * alpha;
    primDrawSprite(&view->fadePicture, x, y, z);
  }
  if (view->picture.texture != nullptr) {
    view->picture.r = view->picture.g = view->picture.b = 1.0f;
    view->picture.a = view->pictureAlpha.current * alpha;
    primDrawSprite(&view->picture, x, y, z);
  }
}

void equipUnitViewRelease(EquipUnitView* view) {
  if (view == nullptr) return;
  // The sprites point at the screens, so they are cleared before the screens are released.
  equipUnitSpriteInit(&view->picture);
  equipUnitSpriteInit(&view->fadePicture);
  for (TextureRecord** screen : {&view->screen2, &view->screen1, &view->screen0}) {
    if (*screen != nullptr) gptRelease(*screen);
    *screen = nullptr;
  }
}

// Screens that already exist are kept, so a second call with another size does not resize them. If
// the draw task cannot be created, no screens are made and null is returned.
PruvTask* equipUnitSetupDraw(EquipUnitView* view, int32_t width, int32_t height) {
  if (view == nullptr) return nullptr;
  PruvTask* task = gameCoreAddDrawSolidTask("EquipUnitDraw", 0, equipUnitDrawBegin, view);
  if (task == nullptr) return nullptr;
  PruvTaskManager* manager = gtfGetManager();
  // The end task is a child of the draw task. When begin skips its children, end is skipped too,
  // and each of those exits comes before the push, so no target is left pushed.
  if (manager != nullptr)
    manager->CreateTask(task, kPruvCreateNoCreateCall | kPruvCreateNoDestroyCall, "DrawEnd", 0, -1, equipUnitDrawEnd,
                        view);
  if (view->screen0 == nullptr) view->screen0 = euvCreateScreen("EquipUnit_Screen0", 0, width, height);
  if (view->screen1 == nullptr) view->screen1 = euvCreateScreen("EquipUnit_Screen1", 0, width, height);
  // Only this screen asks for depth mode 2, since the model is rendered into it; the other two
  // receive flat pictures.
  if (view->screen2 == nullptr) view->screen2 = euvCreateScreen("EquipUnit_Screen2", 2, width, height);
  return task;
}

int equipUnitDrawBegin(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  auto* view = static_cast<EquipUnitView*>(manager != nullptr ? manager->GetTaskWork(task) : nullptr);
  if (view == nullptr) return kPruvSkipChildren;
  const RpgServices& s = rpgServices();
  // Stepped before the model test, so the old picture goes on fading out while no new model is
  // set. pictureAlpha steps further down and waits for a model and for the system to be idle.
  advTweenStep(&view->fadeAlpha);
  if (view->model == nullptr) return kPruvSkipChildren;
  if (sysIsBusy()) {
    if (s.isDrawing(view->model)) s.setVisible(view->model, false);
    return kPruvSkipChildren;
  }
  advTweenStep(&view->pictureAlpha);
  if (view->postEffect != 0) {
    if (view->screen2 == nullptr) return kPruvSkipChildren;
    ism2SetRenderPassWord(2);
    // Kept in the view rather than in a local, because the matching restore happens in another
    // task, equipUnitDrawEnd.
    grGetClearColor(view->savedClear);
    grSetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    if (gptPushRenderTarget(view->screen2, 0, true, 3) != nullptr) view->pushed2 = 1;
    // True on the first post-effect frame and again after a cross-fade has emptied the picture.
    if (view->picture.texture == nullptr) equipUnitViewBindScreen(view, &view->picture, view->screen0);
  }
  if (!s.isDrawing(view->model)) s.startDrawUnder(view->model, view->toon != 0, task);
  return kPruvRunChildren;
}

int equipUnitDrawEnd(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  auto* view = static_cast<EquipUnitView*>(manager != nullptr ? manager->GetTaskWork(task) : nullptr);
  if (view == nullptr || (view->pushed2 == 0 && view->pushed0 == 0)) return kPruvRunChildren;
  // Read before the flags are cleared, because it decides below whether screen2 holds a new
  // picture to process.
  const bool rendered = view->pushed2 != 0;
  primFlush();
  if (view->pushed2 != 0) gptPopRenderTarget();
  if (view->pushed0 != 0) gptPopRenderTarget();
  view->pushed2 = 0;
  view->pushed0 = 0;
  ism2SetRenderPassWord(1);
  // Runs after the pop, when screen2 is no longer the target and can be read as the source.
  if (rendered) euvPostEffect(view);
  grSetClearColor(view->savedClear[0], view->savedClear[1], view->savedClear[2], view->savedClear[3]);
  return kPruvRunChildren;
}

// ---- Camera and pad ----

void equipUnitSetupCamera() {
  gameCoreResetCamera();
  gameCoreSetCameraTarget(0.0f, 0.75f, 0.0f);
  gameCoreSetCameraDistance(6.0f);
  gameCoreSetFov(20.0f);
  // The same 650 / 960 that equipUnitPadControl produces at zero pan, so the model does not jump
  // sideways when pad control starts.
  gameCoreSetProjectionOffset(650.0f / 960.0f, 0.0f, 0.0f);
  gameCoreSetCameraPitch(-0.08f);
  gameCoreSetCameraYaw(0.0f);
  gameCoreSetCameraRoll(0.0f);
  gameCoreSetDofEnable(false);
  gameCoreSetBloomEnable(false);
  gameCoreSetGlareEnable(false);
  gameCoreSetPostFlag400(true);
  gameCoreSetScreenSize(960, 544);
  gameCoreSetLightDirection(-0.2725f, -0.905f, -0.3282f);
  gameCoreSetAmbientColor(1.0f, 1.0f, 1.0f, 1.0f);
  gameCoreSetLightColor(1.0f, 1.0f, 1.0f, 1.0f);
}

// Aims at a height below the scaled top of the model, plus a correction for certain ids; x and z
// stay. With a top of 1.5, scale 1 and id 303 the target is 1.5 - 0.575 + 0.37 = 1.295. The 121 to
// 140 range and the switch do not overlap, so at most one correction applies.
void equipUnitAimCamera(const EquipUnitBody* body, float scale) {
  if (body == nullptr) return;
  const int32_t id = body->modelId;
  float y = body->boundsMax[1] * scale - 0.575f;
  if (id >= 121 && id <= 140) y += 0.7f;
  switch (id) {
    case 303: case 304: case 316: y += 0.37f; break;
    case 305: case 306: case 317: y += 0.18f; break;
    case 307: case 308: case 318: y += 0.15f; break;
    case 309: y += 0.05f; break;
    case 311: case 312: y += 0.3f; break;
    case 313: y += 0.32f; break;
    case 301: case 302: case 310: case 314: case 315: y += 0.2f; break;
    default: break;
  }
  gameCoreSetCameraTarget(gameCoreGetCameraTargetX(), y, gameCoreGetCameraTargetZ());
}

// Length of a frame in sixtieths of a second: 30 fps gives 2 and 60 fps gives 1. A rate of 0 or
// less gives 0, which stops movement instead of dividing by zero.
float equipUnitPadStep(float fps) { return fps > 0.0f ? 60.0f / fps : 0.0f; }

// Moves 16 units per sixtieth of a second for a stick value of 1. The clamp runs even with the
// stick at rest, so a pan outside the limits is pulled back in.
void equipUnitBodyPanX(EquipUnitBody* body, float step, float min, float max) {
  if (body == nullptr) return;
  const float change = euvStick(1, 0) * 16.0f * step;
  if (change != 0.0f) body->screenPan[0] += change;
  body->screenPan[0] = std::clamp(body->screenPan[0], min, max);
}

void equipUnitBodyPanY(EquipUnitBody* body, float step, float min, float max) {
  if (body == nullptr) return;
  const float change = euvStick(1, 1) * -16.0f * step;
  if (change != 0.0f) body->screenPan[1] += change;
  body->screenPan[1] = std::clamp(body->screenPan[1], min, max);
}

void equipUnitModelTurn(AdvIsmTransform* transform, float step) {
  if (transform == nullptr) return;
  const float v = euvStick(0, 0);
  // Radians per sixtieth of a second. The added 0.005 keeps the model turning at setting 0;
  // setting 50 gives 0.02 + 0.005 = 0.025.
  const float speed = static_cast<float>(dbGetConfigCameraSpeed()) * 0.01f * 0.04f + 0.005f;
  transform->rotation[1] += speed * (dbGetConfigCameraInvertY() != 0 ? v : -v) * step;
}

void equipUnitCameraZoom(float min, float max, float factor) {
  const float change = euvStick(0, 1) * factor;
  // With the stick at rest the distance is left alone, even if it lies outside min and max.
  if (std::fabs(change) <= 1e-4f) return;
  gameCoreSetCameraDistance(std::clamp(gameCoreGetCameraDistance() + change, min, max));
}

void equipUnitCameraOrbit(float fps) {
  const float step = equipUnitPadStep(fps);
  gameCoreSetCameraYaw(gameCoreGetCameraYaw() + euvStick(1, 0) * kEuvDegree * 1.5f * step);
  float pitch = euvStick(1, 1) * kEuvDegree * 1.5f * step;
  if (dbGetConfigCameraInvertX() != 0) pitch = -pitch;
  // Pitch is held between -45 degrees and level.
  gameCoreSetCameraPitch(std::clamp(gameCoreGetCameraPitch() + pitch, -kEuvPi / 4.0f, 0.0f));
}

void equipUnitPadControl(EquipUnit* preview, float fps) {
  if (preview == nullptr) return;
  const float step = equipUnitPadStep(fps);
  equipUnitCameraZoom(2.3f, 8.0f, step * 0.1f);
  EquipUnitBody& body = preview->body;
  equipUnitBodyPanX(&body, step, -280.0f, 310.0f);
  equipUnitBodyPanY(&body, step, -440.0f, 400.0f);
  // The pan limits above keep the horizontal offset between 370 / 960 and 960 / 960.
  gameCoreSetProjectionOffset((body.screenPan[0] + 650.0f) / 960.0f, body.screenPan[1] / 544.0f, 0.0f);
  // Tilt: a vertical drag on the front panel leans the model, which springs back when let go.
  const float c = fps > 1.0f ? 60.0f / fps : 1.0f;
  float& tilt = body.holder.transform.rotation[0];
  const TouchPanelRecord* touch = touchGetPanel(0);
  const float drag = touch != nullptr && touch->touching != 0 ? touch->y - touch->pressStartY : 0.0f;
  // The drag is measured from where the press began, so a finger held still keeps the lean. A
  // press that has not moved counts as released.
  if (touch != nullptr && touch->touching != 0 && std::fabs(drag) >= 0.001f) {
    // Done plan 14 widens the lower limit from -10 to -42.5 degrees. A drag of 0.1 asks for 0.4
    // radians, about 23 degrees; 0.2 asks for 0.8 and is cut to 30 degrees.
    const float lower = dbIsPlanDone(14) ? -42.5f * kEuvDegree : -10.0f * kEuvDegree;
    const float target = std::clamp(4.0f * drag, lower, 30.0f * kEuvDegree);
    tilt += (target - tilt) / c;
  } else {
    tilt += (0.0f - tilt) / (c * 1.2f);
  }
  equipUnitModelTurn(&body.holder.transform, step);
}
