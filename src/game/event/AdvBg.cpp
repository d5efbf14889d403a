// Backgrounds of an event scene and the shake record they share with stills and characters.

#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "game/core/GameCore.h"
#include "game/event/AdvBgManage.h"
#include "game/event/AdvServices.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/util/Random.h"
#include "ui/core/Wnd.h"

namespace {

constexpr const char* kAdvBgName = "AdvBgWork";
constexpr const char* kAdvBgDrawName = "AdvBgDraw";
constexpr int32_t kAdvBgPathSize = 128;
constexpr int32_t kAdvBgLoadPriority = 3;
constexpr uint32_t kAdvBgDrawFlags = 24;
constexpr float kAdvBgPictureW = 1280.0f;
constexpr float kAdvBgPictureH = 720.0f;
// A scale of 1.1 leaves spare picture beyond the screen edge for shakes: at 1280 x 720 that is
// (1408 - 1280) / 2 = 64 on each side and (792 - 720) / 2 = 36 above and below.
constexpr float kAdvBgOverscan = 1.1f;
constexpr float kAdvBgUnderlayAlpha = 0.9f;

PruvTaskManager* advBgTm() { return gtfGetManager(); }

// Amplitudes and times come from scripts: anything that is not a finite non-negative number is 0.
float advBgSane(float v) { return std::isfinite(v) && v > 0.0f ? v : 0.0f; }

// Visits the direct children of the manager's task and casts each non-null work to AdvBgRecord, so
// nothing but backgrounds may be parented there. The next child is looked up from the current one
// after `act` returns, so `act` must leave the task in place.
template <typename Act>
void advBgEach(const AdvManageWork* manager, Act act) {
  PruvTask* parent = manager != nullptr ? manager->task : nullptr;
  if (advTaskWork(parent) == nullptr) return;
  PruvTaskManager* tm = advBgTm();
  for (PruvTask* child = tm->GetFirstChild(parent); child != nullptr; child = tm->GetNext(child)) {
    auto* bg = static_cast<AdvBgRecord*>(tm->GetTaskWork(child));
    if (bg != nullptr) act(bg);
  }
}

// The shown flag and the sprite's texture pointer go before the texture is released, so nothing
// drawable still refers to it. A second call finds a null texture and releases nothing, which lets
// both the closing state and the destroy step call this.
void advBgClearPicture(AdvBgRecord* bg) {
  bg->flags &= ~kAdvBgFlagShown;
  sprDrawParamInit(&bg->sprite, 0.0f, 0.0f);
  bg->sprite.pivotX = bg->sprite.pivotY = 0.0f;
  bg->sprite.texture = nullptr;
  bg->sprite.texcoordMode = 0;
  if (bg->texture != nullptr) advServices().textureRelease(bg->texture);
  bg->texture = nullptr;
}

// True means only that a texture is held, not that it has finished loading; advBgUpdate polls for
// that. A texture already held is kept, so a repeated call does not request it twice.
bool advBgLoadPicture(AdvBgRecord* bg) {
  if (bg->texture != nullptr) return true;
  char path[kAdvBgPathSize];
  const int32_t archive = pathEventBgTid(path, sizeof path, bg->picture);
  if (archive < 0) return false;
  bg->texture = advServices().textureLoad(archive, path, kAdvBgLoadPriority);
  if (bg->texture == nullptr) QV_LOG_WARN("events: background \"%s\" cannot be requested", path);
  return bg->texture != nullptr;
}

// Sizes the sprite, 1280 x 720 for a picture or the whole screen for a fill, then sets the
// overscan and the margins that limit later shakes. Any zoom set earlier is overwritten here.
void advBgSetupSprite(AdvBgRecord* bg) {
  float w = kAdvBgPictureW;
  float h = kAdvBgPictureH;
  if (bg->texture != nullptr) {
    sprDrawParamInit(&bg->sprite, w, h);
    sprDrawParamSetTexture(&bg->sprite, bg->texture, 0, 0, 0, 0);
    gptSetLinearFilter(bg->texture, true);
  } else {
    w = wndScaleScreenW(1.0f);
    h = wndScaleScreenH(1.0f);
    sprDrawParamInit(&bg->sprite, w, h);
  }
  bg->sprite.scaleX = bg->sprite.scaleY = kAdvBgOverscan;
  bg->marginX = (w * kAdvBgOverscan - w) * 0.5f;
  bg->marginY = (h * kAdvBgOverscan - h) * 0.5f;
}

void* advBgAlloc(size_t bytes, const char* name) {
  void* block = mlMemory::AllocInterfaceHigh(bytes, name);
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

// Owns the record: the create step adopts the one handed to CreateTask or allocates its own, and
// the destroy step frees it. Resetting ends in kAdvBgIdle, so the state is moved to kAdvBgRequest
// afterwards to start the loading sequence.
int advBgTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* bg = static_cast<AdvBgRecord*>(tm->GetTaskWork(task));
  if (type == kPruvTaskCreate) {
    if (bg == nullptr) {
      bg = static_cast<AdvBgRecord*>(advBgAlloc(sizeof(AdvBgRecord), kAdvBgName));
      if (bg == nullptr) {
        QV_LOG_ERROR("events: no memory for a background");
        return kPruvKill;
      }
      tm->SetTaskWork(task, bg);
    }
    advBgReset(bg);
    bg->state = kAdvBgRequest;
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    tm->SetTaskWork(task, nullptr);
    if (bg != nullptr) {
      // The draw task reads this same record, so it has to go before the texture is released and
      // the memory freed.
      advTaskKill(&bg->drawTask);
      advBgClearPicture(bg);
      mlMemory::FreeInterface(bg);
    }
    return kPruvRunChildren;
  }
  // Every non-zero result ends the task alike, whether a finished close (1) or a failed picture
  // (-1, -2). The record is not freed here but in the destroy step.
  if (bg == nullptr || advBgUpdate(bg) != 0) return kPruvKill;
  return kPruvRunChildren;
}

// Borrows the record as its work and must never free it. The picture is placed from the middle of
// the screen, hence the two halves.
int advBgDrawTask(PruvTaskManager* tm, int type, PruvTask* task) {
  if (type == kPruvTaskRun) {
    const auto* bg = static_cast<const AdvBgRecord*>(tm->GetTaskWork(task));
    if (bg != nullptr) advBgDraw(bg, wndScaleScreenW(0.5f), wndScaleScreenH(0.5f));
  }
  return kPruvRunChildren;
}

PruvTask* advBgCreateTask(PruvTask* parent, const char* name, int32_t id, int32_t priority, int32_t key,
                          uint32_t picture) {
  PruvTaskManager* tm = advBgTm();
  if (tm == nullptr) return nullptr;
  if (parent == nullptr) parent = gtfWork();
  if (parent == nullptr) return nullptr;
  // The record is made before the task so the creator can fill it at once.
  auto* bg = static_cast<AdvBgRecord*>(advBgAlloc(sizeof(AdvBgRecord), name));
  if (bg == nullptr) {
    QV_LOG_ERROR("events: no memory for a background");
    return nullptr;
  }
  PruvTask* task = tm->CreateTask(parent, 0, name, id, priority, advBgTask, bg);
  if (task == nullptr || tm->GetTaskWork(task) != bg) {
    if (task == nullptr) mlMemory::FreeInterface(bg);
    return nullptr;
  }
  // Filled in after the task exists, because the create step resets key to -1 and picture to 0 and
  // would wipe values written earlier.
  bg->key = key;
  bg->picture = picture;
  return task;
}

}  // namespace

PruvTask* advBgManageCreate(PruvTask* parent) { return advManageCreate(parent, "AdvBgManage", sizeof(AdvManageWork)); }

// Bit 1 is set for either reason and bit 4 only for loading, since 5 = 4 | 1. One background
// fading and another awaiting its picture give 1 | 5 = 5; a null manager gives 0.
int32_t advBgManageGetBusy(const AdvManageWork* manager) {
  int32_t busy = 0;
  advBgEach(manager, [&busy](AdvBgRecord* bg) {
    if (advTweenIsMoving(&bg->alpha)) busy |= 1;
    if (bg->state == kAdvBgRequest || bg->state == kAdvBgWaiting) busy |= 5;
  });
  return busy;
}

PruvTask* advBgCreate(PruvTask* manager, PruvTask* drawParent, int32_t key, uint32_t picture) {
  PruvTask* task = advBgCreateTask(manager, kAdvBgName, 0, 0, key, picture);
  AdvBgRecord* bg = advBgGetRecord(task);
  if (bg != nullptr) advBgAttachDraw(drawParent, kAdvBgDrawName, kAdvBgDrawPriority, bg);
  return task;
}

PruvTask* advBgCreateNamed(PruvTask* parent, const char* name, int32_t id, int32_t priority, int32_t key,
                           uint32_t picture) {
  return advBgCreateTask(parent, name != nullptr ? name : kAdvBgName, id, priority, key, picture);
}

// `priority` counts only on the screen layer; under a `drawParent` the task gets 0. The record
// remembers a single draw task, the one its destroy step kills, so attach once per record.
PruvTask* advBgAttachDraw(PruvTask* drawParent, const char* name, int32_t priority, AdvBgRecord* record) {
  if (record == nullptr) return nullptr;
  PruvTask* draw = nullptr;
  if (drawParent != nullptr) {
    PruvTaskManager* tm = advBgTm();
    if (tm != nullptr) draw = tm->CreateTask(drawParent, kAdvBgDrawFlags, name, 0, 0, advBgDrawTask, record);
  } else {
    draw = gameCoreAddDrawScreenTask(name, priority, advBgDrawTask, record);
  }
  record->drawTask = draw;
  return draw;
}

PruvTask* advBgCreateBackdrop(PruvTask* parent) {
  PruvTask* task = advBgCreateNamed(parent, "AdvBg-Work", 0, 0, 0, 0);
  AdvBgRecord* bg = advBgGetRecord(task);
  if (bg == nullptr) return nullptr;
  // A colour fill waits for no picture: it shows, and its fade runs, from its first frame.
  advBgSetupSprite(bg);
  bg->flags |= kAdvBgFlagShown;
  bg->state = kAdvBgShown;
  bg->drawTask = gameCoreAddDrawSolidBGTask("AdvBg-Draw", 0, advBgDrawTask, bg);
  // The reset left the fill white (1, 1, 1), so black has to be set before the fade-in makes it
  // visible.
  advBgSetColour(bg, 0.0f, 0.0f, 0.0f, 0.0f);
  advTweenStart(&bg->alpha, 1.0f, 0.2f);
  return task;
}

AdvBgRecord* advBgGetRecord(PruvTask* task) { return static_cast<AdvBgRecord*>(advTaskWork(task)); }

// The old holder of the key is closed with a time of 0 before the new one is created, so a later
// search by key is meant for the new background.
AdvBgRecord* advBgOpen(const AdvManageWork* manager, int32_t key, uint32_t picture, float alpha, float seconds) {
  if (manager == nullptr) return nullptr;
  if (PruvTask* old = advChildFindByWord1(manager, key); old != nullptr) advBgClose(old, 0.0f);
  AdvBgRecord* bg = advBgGetRecord(advBgCreate(manager->task, nullptr, key, picture));
  // The fade can be started before the picture has loaded: advBgUpdate steps alpha only once the
  // background is shown, so no part of the fade is lost to loading.
  if (bg != nullptr) advTweenStart(&bg->alpha, alpha, seconds);
  return bg;
}

void advBgSetColour(AdvBgRecord* bg, float red, float green, float blue, float seconds) {
  if (bg == nullptr) return;
  advTweenStart(&bg->red, red, seconds);
  advTweenStart(&bg->green, green, seconds);
  advTweenStart(&bg->blue, blue, seconds);
}

// Refused while a picture is requested or awaited, as advBgSetupSprite would overwrite the scale.
// A 1280 x 720 picture at zoom 1.25 gets margins 160 and 90; at 1.0 they are 0, leaving no room to
// shake. A running shake keeps the amplitudes it was started with.
bool advBgSetZoom(AdvBgRecord* bg, float zoom) {
  if (bg == nullptr || (bg->state != kAdvBgIdle && bg->state != kAdvBgShown) || !std::isfinite(zoom)) return false;
  bg->sprite.scaleX = bg->sprite.scaleY = zoom;
  const float w = bg->sprite.width;
  const float h = bg->sprite.height;
  bg->marginX = (w * zoom - w) / 2.0f;
  bg->marginY = (h * zoom - h) / 2.0f;
  return true;
}

// Overwrites the pointers without killing the draw task or releasing the texture, so it is for a
// fresh record or one already cleaned up.
void advBgReset(AdvBgRecord* bg) {
  if (bg == nullptr) return;
  bg->drawTask = nullptr;
  bg->key = -1;
  bg->picture = 0;
  bg->texture = nullptr;
  sprDrawParamInit(&bg->sprite, 0.0f, 0.0f);
  bg->sprite.pivotX = bg->sprite.pivotY = 0.0f;
  for (AdvTween* t : {&bg->red, &bg->green, &bg->blue}) advTweenStartFrom(t, 1.0f, 1.0f, 0.0f);
  bg->alpha = AdvTween{};
  advShakeClear(&bg->shakeX);
  advShakeClear(&bg->shakeY);
  bg->marginX = bg->marginY = 0.0f;
  bg->flags = 0;
  bg->state = kAdvBgIdle;
}

// Moves the record from request to waiting to shown, one state per call, so even a fill, which has
// nothing to load, appears on the second call. Alpha and shakes advance only while the shown flag
// is set.
int32_t advBgUpdate(AdvBgRecord* bg) {
  if (bg == nullptr) return 1;
  if ((bg->flags & kAdvBgFlagShown) != 0) {
    advTweenStepScaled(&bg->alpha, 1.0f);
    advShakeStep(&bg->shakeX);
    advShakeStep(&bg->shakeY);
    if (advTweenIsMoving(&bg->alpha) || bg->state == kAdvBgRequest || bg->state == kAdvBgWaiting) return 0;
  }
  switch (bg->state) {
    case kAdvBgRequest:
      if (bg->picture != 0 && !advBgLoadPicture(bg)) return -1;
      bg->state = kAdvBgWaiting;
      return 0;
    case kAdvBgWaiting:
      if (bg->picture != 0) {
        const int32_t code = advServices().textureReady(bg->texture);
        if (code == kTexReadyLoading) return 0;
        if (code != kTexReadyDone) {
          // A failed load would otherwise hold the background (and every busy wait on it) for ever.
          QV_LOG_WARN("events: background %u did not load; it ends", bg->picture);
          return -2;
        }
      }
      advBgSetupSprite(bg);
      if (bg->picture != 0)
        QV_LOG_INFO("events: background %u shown", bg->picture);
      else
        QV_LOG_INFO("events: a colour fill shown");
      bg->flags |= kAdvBgFlagShown;
      bg->state = kAdvBgShown;
      return 0;
    case kAdvBgClosing:
      if (advTweenIsMoving(&bg->alpha)) return 0;
      advBgClearPicture(bg);
      return 1;
    default:
      return 0;
  }
}

// The count is zeroed before the other checks, so a null or hidden background yields an empty
// plan. Entries at or past the count are left unset and must not be read.
void advBgBuildDraw(const AdvBgRecord* bg, float x, float y, AdvBgDrawPlan* plan) {
  if (plan == nullptr) return;
  plan->count = 0;
  if (bg == nullptr || (bg->flags & kAdvBgFlagShown) == 0) return;
  const float alpha = bg->alpha.current;
  if (bg->sprite.texture != nullptr) {
    // Above 0.9 alpha, black twice the screen's size goes behind the picture, fixed at the origin
    // and without the shake offset. At 0.9 or below, the picture alone blends with what was drawn
    // earlier.
    if (alpha > kAdvBgUnderlayAlpha) {
      SpriteDrawParam& under = plan->sprites[plan->count];
      sprDrawParamInit(&under, wndScaleScreenW(1.0f) * 2.0f, wndScaleScreenH(1.0f) * 2.0f);
      under.pivotX = under.pivotY = 0.0f;
      under.r = under.g = under.b = 0.0f;
      under.a = alpha;
      plan->x[plan->count] = 0.0f;
      plan->y[plan->count] = 0.0f;
      ++plan->count;
    }
    SpriteDrawParam& s = plan->sprites[plan->count];
    s = bg->sprite;
    s.r = s.g = s.b = 1.0f;  // a picture is never tinted
    s.a = alpha;
    plan->x[plan->count] = x + bg->shakeX.offset;
    plan->y[plan->count] = y + bg->shakeY.offset;
    ++plan->count;
    return;
  }
  // A fill takes its tint from the colour tweens and ignores the shake offsets.
  SpriteDrawParam& s = plan->sprites[plan->count];
  s = bg->sprite;
  s.r = bg->red.current;
  s.g = bg->green.current;
  s.b = bg->blue.current;
  s.a = alpha;
  plan->x[plan->count] = x;
  plan->y[plan->count] = y;
  ++plan->count;
}

void advBgDraw(const AdvBgRecord* bg, float x, float y) {
  AdvBgDrawPlan plan;
  advBgBuildDraw(bg, x, y, &plan);
  for (int32_t i = 0; i < plan.count; ++i) {
    primFlush();
    primDrawSprite(&plan.sprites[i], plan.x[i], plan.y[i], 0.0f);
    primFlush();
  }
}

// ---- Shakes ----

void advBgShakeStart(const AdvManageWork* manager, int32_t axes, float lower, float upper, float swingTime,
                     float seconds) {
  lower = advBgSane(lower);
  upper = advBgSane(upper);
  swingTime = advBgSane(swingTime);
  seconds = advBgSane(seconds);
  // With margins 64 and 36, a request for 20 to 100 on both axes becomes 20 to 64 horizontally and
  // 20 to 36 vertically. A negative margin, from a zoom below 1, ends as amplitude 0 in
  // advShakeSet.
  advBgEach(manager, [=](AdvBgRecord* bg) {
    float lo = lower;
    float hi = upper;
    if ((axes & 1) != 0) {
      lo = std::fmin(lo, bg->marginX);
      hi = std::fmin(hi, bg->marginX);
      advShakeSet(&bg->shakeX, lo, hi, swingTime, seconds);
    }
    if ((axes & 2) != 0) {
      lo = std::fmin(lo, bg->marginY);
      hi = std::fmin(hi, bg->marginY);
      advShakeSet(&bg->shakeY, lo, hi, swingTime, seconds);
    }
  });
}

bool advBgIsShaking(const AdvManageWork* manager) { return advBgShakeIsBusy(manager); }

void advBgShakeStopAll(const AdvManageWork* manager) {
  advBgEach(manager, [](AdvBgRecord* bg) {
    advShakeClear(&bg->shakeX);
    advShakeClear(&bg->shakeY);
  });
}

// A default record has no running duration and offset 0, so the owner returns to its resting
// position at once and advShakeStep leaves it there.
void advShakeClear(AdvShake* shake) {
  if (shake != nullptr) *shake = AdvShake{};
}

void advShakeSet(AdvShake* shake, float lower, float upper, float swingTime, float seconds) {
  if (shake == nullptr) return;
  shake->duration = AdvTween{};
  seconds = advBgSane(seconds);
  // With a step of 0 the duration never reaches its target of 1, so it counts as moving until the
  // shake is cleared or set again.
  if (seconds == 0.0f)
    advTweenSetTargetStep(&shake->duration, 1.0f, 0.0f);
  else
    advTweenStart(&shake->duration, 1.0f, seconds);
  shake->swing = AdvTween{};
  shake->lower = advBgSane(lower);
  shake->upper = advBgSane(upper);
  shake->swingTime = advBgSane(swingTime);
  shake->offset = 0.0f;
  shake->unused = 0;
}

// The duration gates everything: once it stops moving, no new swing is started. While it runs,
// each finished swing starts the next, and the offset follows the current one.
void advShakeStep(AdvShake* shake) {
  if (shake == nullptr) return;
  advTweenStep(&shake->duration);
  if (!advTweenIsMoving(&shake->duration)) return;
  advTweenStep(&shake->swing);
  if (!advTweenIsMoving(&shake->swing)) {
    float amplitude = shake->lower;
    // Equal limits give a fixed amplitude without drawing a random number.
    if (shake->lower != shake->upper) amplitude = randLookRangeF(shake->lower, shake->upper);
    // The sign alternates by looking at the last target. With both limits at 8, the cleared
    // swing's target of 0 gives 8 first, then -8, then 8 again, each leg lasting `swingTime`.
    if (shake->swing.target > 0.0f) amplitude = -amplitude;
    advTweenStart(&shake->swing, amplitude, shake->swingTime);
  }
  shake->offset = shake->swing.current;
}

bool advShakeIsMoving(const AdvShake* shake) { return shake != nullptr && advTweenIsMoving(&shake->duration); }
