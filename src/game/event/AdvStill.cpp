// Still pictures and animated stills of an event scene.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim2d/ma/MawPlay.h"
#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/core/GameCore.h"
#include "game/event/AdvStillManage.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndTransition.h"

namespace {

constexpr const char* kAdvStillDrawName = "AdvStillDraw";
constexpr const char* kAdvStillWindowName = "AdvStill";
constexpr int32_t kAdvStillNameSize = 64;
constexpr int32_t kAdvStillPathSize = 128;
constexpr int32_t kAdvStillTexturePriority = 3;
// Passed to mawPlay both for the first motion and for each later one, so all motions play at the
// same rate.
constexpr int32_t kAdvStillMaFrameRate = 60;
// The MA pictures were laid out for a 960 by 544 screen.
constexpr float kAdvStillMaScaleX = 1280.0f / 960.0f;
// The two factors differ slightly, about 1.3333 across and 1.3235 down, because 960 by 544 is not
// exactly 16 to 9.
constexpr float kAdvStillMaScaleY = 720.0f / 544.0f;

// Owns the record from the moment the task exists. A run that gets a result other than 0 from
// advStillUpdate kills the task, and the destroy message then frees everything the record holds.
int advStillTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* still = static_cast<AdvStillRecord*>(tm->GetTaskWork(task));
  if (type == kPruvTaskCreate) return kPruvRunChildren;
  if (type == kPruvTaskDestroy) {
    tm->SetTaskWork(task, nullptr);
    if (still != nullptr) {
      // The draw task and the window both draw from this record, so they go before the texture,
      // the animation and the memory they read.
      advTaskKill(&still->drawTask);
      if (still->window != nullptr && wndIsAlive(still->window)) wndDestroy(still->window);
      still->window = nullptr;
      if (still->sprite.param.texture != nullptr) gptRelease(still->sprite.param.texture);
      // Needs no test of the kind: advStillInit prepares the animation object for pictures as
      // well.
      advStillReleaseMa(still);
      mlMemory::FreeInterface(still);
    }
    return kPruvRunChildren;
  }
  if (still == nullptr || advStillUpdate(still) != 0) return kPruvKill;
  return kPruvRunChildren;
}

int advStillDrawTask(PruvTaskManager* tm, int type, PruvTask* task) {
  if (type != kPruvTaskRun) return kPruvRunChildren;
  auto* still = static_cast<AdvStillRecord*>(tm->GetTaskWork(task));
  // A still with a window is drawn by advStillWindowProc instead. Without this test it would be
  // drawn twice.
  if (still != nullptr && still->window == nullptr) advStillDraw(still);
  return kPruvRunChildren;
}

int32_t advStillWindowProc(WndObject* window, uint32_t message, int32_t, intptr_t) {
  if (message == kWndMsgDrawAfterBack) {
    if (auto* still = static_cast<AdvStillRecord*>(wndGetUserData(window)); still != nullptr) advStillDraw(still);
  } else if (message == kWndMsgCreated || message == kWndMsgUnlinked || message == kWndMsgClosing) {
    // Cutting the link to the record stops a window that is going away from drawing it. The
    // created message clears it too, so advStillAttachWindow sets the link after wndCreate.
    wndSetUserData(window, nullptr);
  }
  return 0;
}

// A part texture whose load failed never becomes drawable: it is dropped so the animation runs
// without that part instead of waiting for it.
void advStillMaDropFailedTextures(AdvStillMa* part) {
  MaObject& o = part->object;
  for (int32_t i = 0; i < kMaObjTextureSlots; ++i) {
    if (o.drawTextures[i] == nullptr || advTexReadyCode(o.drawTextures[i]) != kTexReadyFailed) continue;
    QV_LOG_WARN("events: part texture %d of animated still %d did not load; it is left out", i, part->number);
    // A texture the object owns is released and both entries are cleared. If the two entries
    // differ, the drawn one is only dropped from use, because its owner is elsewhere.
    if (o.ownTextures[i] == o.drawTextures[i]) {
      gptRelease(o.ownTextures[i]);
      o.ownTextures[i] = nullptr;
    }
    o.drawTextures[i] = nullptr;
  }
}

}  // namespace

PruvTask* advStillManageCreate(PruvTask* parent) {
  return advManageCreate(parent, "AdvStillManage", sizeof(AdvManageWork));
}

// Joins the busy bits of all child stills with OR, so a bit is set as soon as one still reports
// it. Without a manager or its work the result is 0, not busy.
uint32_t advStillManageGetBusy(const AdvManageWork* manager) {
  PruvTask* parent = manager != nullptr ? manager->task : nullptr;
  if (advTaskWork(parent) == nullptr) return 0;
  PruvTaskManager* tm = gtfGetManager();
  uint32_t bits = 0;
  for (PruvTask* child = tm->GetFirstChild(parent); child != nullptr; child = tm->GetNext(child))
    bits |= advStillGetBusy(static_cast<const AdvStillRecord*>(tm->GetTaskWork(child)));
  return bits;
}

PruvTask* advStillCreateTask(PruvTask* manager, int32_t id, int32_t number) {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr) return nullptr;
  // Without a manager the still hangs under the general work task, so it runs but is not among the
  // children that advStillManageGetBusy walks.
  if (manager == nullptr) manager = gtfWork();
  if (manager == nullptr) return nullptr;
  char name[kAdvStillNameSize];
  std::snprintf(name, sizeof name, "advStill_%d_%d", id, number);
  auto* still = static_cast<AdvStillRecord*>(mlMemory::AllocInterfaceHigh(sizeof(AdvStillRecord), name));
  if (still == nullptr) {
    QV_LOG_ERROR("events: no memory for still %d", id);
    return nullptr;
  }
  std::memset(static_cast<void*>(still), 0, sizeof(AdvStillRecord));
  advStillInit(still);
  PruvTask* task = tm->CreateTask(manager, 0, name, 0, 0, advStillTask, still);
  // Until the task exists the record belongs to this function, which has to free it. From then on
  // the task's destroy message does so.
  if (task == nullptr) {
    mlMemory::FreeInterface(still);
    return nullptr;
  }
  // Set after advStillInit, which writes -1 here.
  still->id = id;
  still->drawTask = gameCoreAddDrawScreenTask(kAdvStillDrawName, kAdvStillDrawPriority, advStillDrawTask, still);
  return task;
}

AdvStillRecord* advStillCreatePicture(const AdvManageWork* manager, int32_t id, int32_t picture) {
  AdvStillRecord* still =
      advStillGetRecord(advStillCreateTask(manager != nullptr ? manager->task : nullptr, id, picture));
  if (still == nullptr) return nullptr;
  // Number, kind and state are filled in after the task is made, because advStillCreateTask leaves
  // an idle picture with number 0.
  still->picture = picture;
  still->kind = kAdvStillPicture;
  still->state = kAdvStillCreated;
  return still;
}

AdvStillRecord* advStillCreateMa(const AdvManageWork* manager, int32_t id, int32_t number) {
  AdvStillRecord* still =
      advStillGetRecord(advStillCreateTask(manager != nullptr ? manager->task : nullptr, id, number));
  if (still == nullptr) return nullptr;
  still->ma.number = number;
  still->kind = kAdvStillAnimated;
  // This state starts the loading: the following updates of advStillMaUpdate request the file and
  // then its textures, using the number set above.
  still->ma.state = kAdvStillMaCreated;
  return still;
}

// A kind that is neither picture nor animated creates nothing and gives null.
AdvStillRecord* advStillCreate(const AdvManageWork* manager, int32_t id, int32_t kind, int32_t number, bool window) {
  AdvStillRecord* still = nullptr;
  if (kind == kAdvStillPicture)
    still = advStillCreatePicture(manager, id, number);
  else if (kind == kAdvStillAnimated)
    still = advStillCreateMa(manager, id, number);
  if (still != nullptr && window) advStillAttachWindow(still);
  return still;
}

WndObject* advStillAttachWindow(AdvStillRecord* still) {
  if (still == nullptr) return nullptr;
  // A second call keeps the existing window and only renews its link. If no window can be created
  // the pointer stays null, and the draw task goes on drawing the still.
  if (still->window == nullptr) {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = kAdvStillWindowName;
    desc.frameType = 0;
    desc.proc = advStillWindowProc;
    desc.transProc = wndTransNone;
    still->window = wndCreate(&desc);
  }
  if (still->window != nullptr) wndSetUserData(still->window, still);
  return still->window;
}

AdvStillRecord* advStillGetRecord(PruvTask* task) { return static_cast<AdvStillRecord*>(advTaskWork(task)); }

void advStillInit(AdvStillRecord* still) {
  if (still == nullptr) return;
  still->id = -1;
  still->kind = kAdvStillPicture;
  still->drawTask = nullptr;
  still->window = nullptr;
  advStillControlReset(&still->control);
  advStillControlReset(&still->current);
  still->picture = 0;
  sprDrawParamReset(&still->sprite);
  for (float& c : still->colour) c = 1.0f;
  still->state = kAdvStillIdle;
  advStillMaInit(&still->ma);
  still->flags = 0;
}

// Anchor, position and alpha start at 0 and scale and colour at 1, so a new still is fully
// transparent until its alpha is raised.
void advStillControlReset(AdvStillControl* c) {
  if (c == nullptr) return;
  for (AdvTween* t : {&c->anchorX, &c->anchorY, &c->posX, &c->posY, &c->posZ, &c->alpha}) *t = AdvTween{};
  advTweenStartFrom(&c->scaleX, 1.0f, 1.0f, 0.0f);
  advTweenStartFrom(&c->scaleY, 1.0f, 1.0f, 0.0f);
  for (AdvTween* t : {&c->red, &c->green, &c->blue}) *t = AdvTween{1.0f, 1.0f, 0.0f, 0.0f};
  advShakeClear(&c->shakeX);
  advShakeClear(&c->shakeY);
}

// The factor speeds up the tweens only. The shakes move one step per call whatever it is.
void advStillControlStep(AdvStillControl* c, float factor) {
  if (c == nullptr) return;
  for (AdvTween* t : {&c->anchorX, &c->anchorY, &c->posX, &c->posY, &c->posZ, &c->scaleX, &c->scaleY, &c->red,
                      &c->green, &c->blue, &c->alpha})
    advTweenStepScaled(t, factor);
  advShakeStep(&c->shakeX);
  advShakeStep(&c->shakeY);
}

int32_t advStillUpdate(AdvStillRecord* still) {
  if (still == nullptr) return 1;
  // The fast flag makes each tween advance by two steps per update, so a fade takes half as many
  // updates.
  advStillControlStep(&still->control, (still->flags & kAdvStillFast) != 0 ? 2.0f : 1.0f);
  if (still->kind == kAdvStillAnimated) {
    // The part works on a copy that is renewed on each update. Changes belong in still->control;
    // those made to ma.control are lost here.
    still->ma.control = still->control;
    return advStillMaUpdate(&still->ma);
  }
  if (still->kind != kAdvStillPicture) return 0;
  // Drawing a picture reads this copy, so it shows the values of the last update even if the
  // control changes in between.
  still->current = still->control;
  switch (still->state) {
    case kAdvStillIdle:
    case 1:
      return 0;
    case kAdvStillCreated:
      still->state = kAdvStillIdle;
      break;
    case kAdvStillWaiting: {
      // The still stays here while the texture loads. Done shows the picture, and any other code
      // sends it back to idle so that a failed load is not waited for.
      const int32_t code = sprDrawParamFromTexture(&still->sprite);
      if (code == kTexReadyLoading) return 0;
      still->state = code == kTexReadyDone ? kAdvStillShown : kAdvStillIdle;
      break;
    }
    case kAdvStillClosing:
      // Closing ends when alpha has stopped moving, whatever value it has reached. The 1 returned
      // here makes advStillTask kill the task.
      if (!advTweenIsMoving(&still->current.alpha)) return 1;
      break;
    default:
      break;
  }
  SpriteDrawParam& s = still->sprite.param;
  s.pivotX = still->current.anchorX.current;
  s.pivotY = still->current.anchorY.current;
  s.scaleX = still->current.scaleX.current;
  s.scaleY = still->current.scaleY.current;
  // These are neutral values only: advStillDraw replaces all four with the still's own colour
  // before drawing.
  s.r = s.g = s.b = 1.0f;
  s.a = still->current.alpha.current;
  return 0;
}

void advStillDraw(AdvStillRecord* still) {
  if (still == nullptr) return;
  if (still->kind == kAdvStillPicture) {
    // The alpha tween always decides the fourth colour value, so an alpha written into colour[3]
    // elsewhere has no effect.
    still->colour[3] = still->current.alpha.current;
    SpriteDrawParam& s = still->sprite.param;
    if (s.texture == nullptr) return;
    s.r = still->colour[0];
    s.g = still->colour[1];
    s.b = still->colour[2];
    s.a = still->colour[3];
    primDrawSprite(&s, still->current.posX.current, still->current.posY.current, 0.0f);
  } else if (still->kind == kAdvStillAnimated) {
    // Alpha comes straight from the control here, because current is not filled for an animated
    // still.
    advStillMaDraw(&still->ma, 0.0f, 0.0f, still->control.alpha.current);
  }
}

void advStillReleaseMa(AdvStillRecord* still) {
  if (still != nullptr) maObjRelease(&still->ma.object);
}

// ---- The animated part ----

void advStillMaInit(AdvStillMa* part) {
  if (part == nullptr) return;
  advStillMaReset(part);
  maObjInit(&part->object);
}

// Does not touch the animation object. A loaded one has to be released first, as advStillMaRelease
// does.
void advStillMaReset(AdvStillMa* part) {
  if (part == nullptr) return;
  part->number = 0;
  for (float& r : part->range) r = 0.0f;
  advStillControlReset(&part->control);
  for (int i = 0; i < 3; ++i) part->anchor[i] = part->prevAnchor[i] = part->pos[i] = part->prevPos[i] = 0.0f;
  part->flags = 0;
  part->state = kAdvStillIdle;
}

void advStillMaRelease(AdvStillMa* part) {
  if (part == nullptr) return;
  maObjRelease(&part->object);
  advStillMaReset(part);
}

// Returns 0 to be called again and 1 when there is nothing more to request. With three textures
// the first three calls each request one and return 0, and the fourth finds them all present and
// returns 1.
int32_t advStillMaLoadTextures(AdvStillMa* part) {
  if (part == nullptr) return 1;
  MaObject& o = part->object;
  if (maObjGetState(&o) == 0 && o.work == nullptr) return 0;
  char folder[kAdvStillPathSize];
  const int32_t archive = pathEventMaDir(folder, sizeof folder, static_cast<uint32_t>(part->number));
  // Without a folder no texture can be requested. The answer is still 1, so the still moves on
  // instead of waiting.
  if (archive < 0) return 1;
  // The count is the file's own, as its reader checked it; the object holds at most ten.
  for (int32_t i = 0; i < o.textureCount; ++i) {
    // The count comes from the file, so it is held to the size of the slot array before being used
    // as an index.
    if (i >= kMaObjTextureSlots) break;
    if (o.ownTextures[i] != nullptr) continue;
    maObjLoadTexture(&o, i, archive, folder, kAdvStillTexturePriority);
    if (o.ownTextures[i] != nullptr) return 0;  // one request a frame
  }
  return 1;
}

int32_t advStillMaUpdate(AdvStillMa* part) {
  if (part == nullptr) return 1;
  // Runs ahead of the state steps and in every state once the flag is set, so a closing still
  // keeps moving while it fades. In the update that sets the flag, nothing is applied yet.
  if ((part->flags & kAdvStillMaReady) != 0) {
    advStillMaApply(part);
    if (part->object.work != nullptr) mawUpdate(part->object.work);
  }
  switch (part->state) {
    case kAdvStillMaCreated:
      part->state = kAdvStillMaLoadFile;
      break;
    case kAdvStillMaLoadFile: {
      char path[kAdvStillPathSize];
      const int32_t archive = pathEventMa(path, sizeof path, static_cast<uint32_t>(part->number));
      if (archive < 0 || !maObjLoad(&part->object, archive, path, 2)) {
        QV_LOG_WARN("events: animated still %d cannot be requested; it ends", part->number);
        // Failures go to closing as well, so a still that cannot load ends by the normal route as
        // soon as its alpha is at rest.
        part->state = kAdvStillMaClosing;
      } else {
        part->state = kAdvStillMaLoadTextures;
      }
      break;
    }
    case kAdvStillMaLoadTextures:
      if (maObjIsLoadFailed(&part->object)) {
        // A file that came back unusable would otherwise hold the still (and busy waits) for ever.
        QV_LOG_WARN("events: animated still %d did not load; it ends", part->number);
        maObjRelease(&part->object);
        part->state = kAdvStillMaClosing;
        break;
      }
      // The work appears once the file has arrived. From then on textures are requested over
      // several updates, and the state changes when none is left to ask for.
      if (part->object.work != nullptr && advStillMaLoadTextures(part) != 0) part->state = kAdvStillMaWaitReady;
      break;
    case kAdvStillMaWaitReady:
      // Must come before the state test: a failed texture still in its slot would keep the object
      // from becoming ready.
      advStillMaDropFailedTextures(part);
      if (maObjGetState(&part->object) != 0) {
        // The range runs from 0, 0 to the largest texture size, which is known only now that the
        // textures are in.
        part->range[0] = part->range[1] = 0.0f;
        maObjGetMaxTextureSize(&part->object, &part->range[2], &part->range[3]);
        part->flags |= kAdvStillMaReady;
        QV_LOG_INFO("events: animated still %d shown", part->number);
        mawPlay(part->object.work, 0, kAdvStillMaFrameRate);
        part->state = kAdvStillMaIdle;
      }
      break;
    case kAdvStillMaClosing:
      // As with pictures, closing waits for the fade to stop and not for a certain alpha.
      if (!advTweenIsMoving(&part->control.alpha)) {
        part->state = kAdvStillIdle;
        return 1;
      }
      break;
    default:
      break;
  }
  return 0;
}

void advStillMaApply(AdvStillMa* part) {
  if (part == nullptr) return;
  MaObject& o = part->object;
  const AdvStillControl& c = part->control;
  // The old values are saved first because maObjFitScreen is given the change since the last call.
  // After a reset they are 0, so the first call passes the full anchor and position.
  for (int i = 0; i < 3; ++i) {
    part->prevAnchor[i] = part->anchor[i];
    part->prevPos[i] = part->pos[i];
  }
  part->anchor[0] = c.anchorX.current;
  part->anchor[1] = c.anchorY.current;
  o.origin[0] = part->anchor[0];
  o.origin[1] = part->anchor[1];
  // The anchor's change is passed as it is, the position's with its sign turned. An anchor going
  // from 0 to 10 passes 10, while a position going from 100 to 130 passes -30.
  if (part->anchor[0] != part->prevAnchor[0] || part->anchor[1] != part->prevAnchor[1])
    maObjFitScreen(&o, part->anchor[0] - part->prevAnchor[0], part->anchor[1] - part->prevAnchor[1]);
  part->pos[0] = c.posX.current;
  part->pos[1] = c.posY.current;
  part->pos[2] = c.posZ.current;
  for (int i = 0; i < 3; ++i) o.position[i] = part->pos[i];
  if (part->pos[0] != part->prevPos[0] || part->pos[1] != part->prevPos[1])
    maObjFitScreen(&o, part->prevPos[0] - part->pos[0], part->prevPos[1] - part->pos[1]);
  if ((part->flags & kAdvStillMaShakeLayer) != 0) maObjFitScreen(&o, -c.shakeX.offset, -c.shakeY.offset);
  // The shake is added to the object's position only and not to part->pos. The position is written
  // afresh on each call, so shakes do not add up and do not count as movement next time.
  o.position[0] += c.shakeX.offset;
  o.position[1] += c.shakeY.offset;
  // The control's scale is relative to the full screen. A value of 1.5 gives 1.5 * 1.3333 = 2.0
  // across and about 1.985 down.
  o.scale[0] = c.scaleX.current * kAdvStillMaScaleX;
  o.scale[1] = c.scaleY.current * kAdvStillMaScaleY;
  o.scale[2] = 1.0f;
}

void advStillMaDraw(AdvStillMa* part, float, float, float alpha) {
  if (part == nullptr || (part->flags & kAdvStillMaReady) == 0) return;
  // Alpha only decides whether the part is drawn at all; its value is not handed to maObjDraw.
  if (part->object.work != nullptr && alpha > 0.0f) maObjDraw(&part->object);
}

void advStillMaPlay(AdvStillRecord* still, int32_t motion) {
  // A request for a picture, or one made before the file has arrived, is dropped and not
  // remembered. Motion 0 then starts when the still becomes ready.
  if (still != nullptr && still->kind == kAdvStillAnimated && still->ma.object.work != nullptr)
    mawPlay(still->ma.object.work, motion, kAdvStillMaFrameRate);
}
