// Event effects: container effects played by the work system and SSA effects, with their links.

#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/tables/DbTables.h"
#include "game/event/AdvCharaManage.h"
#include "game/event/AdvEffectManage.h"
#include "game/event/AdvResource.h"
#include "game/event/AdvTalk.h"
#include "model/object/IsmObject.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/System.h"
#include "runtime/task/GameTaskFramework.h"
#include "script/cwd/CwdLoader.h"
#include "ui/core/Wnd.h"

namespace {

// Runs each event effect as a task whose work is one record, holding both a container part and an
// SSA part; the record's kind selects which is driven. Creation fills the record, and the task
// callback then updates it until the update returns non-zero, which kills the task and releases
// the record. An update first moves the base position to a linked character or face box, then
// hands the placement to the part, then steps the tweens. The container part has its own state
// machine, from load request through an explicit start to release.
constexpr int32_t kAdvEffectNameSize = 64;
constexpr int32_t kAdvCwLoadPriority = 2;
constexpr float kAdvEffectHeadDrop = 0.23f;
constexpr float kAdvEffectFaceShift = 64.0f;

// The task owns its record: the destroy call releases the resources and then frees the memory, so
// nobody else may free a record whose task exists.
int advEffectTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* effect = static_cast<AdvEffectRecord*>(tm->GetTaskWork(task));
  if (type == kPruvTaskCreate) return effect != nullptr ? kPruvRunChildren : kPruvKill;
  if (type == kPruvTaskDestroy) {
    // Detached first, so the task does not keep a pointer to memory that is about to be freed.
    tm->SetTaskWork(task, nullptr);
    if (effect != nullptr) {
      advEffectReleaseRecord(effect);
      mlMemory::FreeInterface(effect);
    }
    return kPruvRunChildren;
  }
  if (effect == nullptr || advEffectUpdate(effect) != 0) return kPruvKill;
  return kPruvRunChildren;
}

void advEffectToScreenCentre(float* x, float* y) {
  *x -= wndScaleScreenW(0.5f);
  *y -= wndScaleScreenH(0.5f);
}

}  // namespace

PruvTask* advEffectManageCreate(PruvTask* parent) {
  return advManageCreate(parent, "AdvEffectManage", sizeof(AdvManageWork));
}

PruvTask* advEffectCreateTask(PruvTask* manager, int32_t id, int32_t kind, uint32_t number, int32_t textureCount,
                              int32_t bankCount) {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr) return nullptr;
  // A null manager falls back to the framework's work task as parent.
  if (manager == nullptr) manager = gtfWork();
  if (manager == nullptr) return nullptr;
  char name[kAdvEffectNameSize];
  std::snprintf(name, sizeof name, "advEffect_%d_%d_%u", id, kind, number);
  auto* effect = static_cast<AdvEffectRecord*>(mlMemory::AllocInterfaceHigh(sizeof(AdvEffectRecord), name));
  if (effect == nullptr) {
    QV_LOG_ERROR("events: no memory for effect %d", id);
    return nullptr;
  }
  // The raw allocation has run no constructors, so it is cleared before advEffectInit sets the
  // fields whose resting value is not zero, such as the -1 ids and links.
  std::memset(static_cast<void*>(effect), 0, sizeof(AdvEffectRecord));
  advEffectInit(effect);
  PruvTask* task = tm->CreateTask(manager, 0, name, 0, 0, advEffectTask, effect);
  if (task == nullptr) {
    // No task took the record, so it is freed here; after a successful creation the destroy call
    // does it.
    mlMemory::FreeInterface(effect);
    return nullptr;
  }
  effect->kind = kind;
  effect->id = id;
  if (kind == kAdvEffectContainer) {
    // An unknown number leaves the path empty. The task is still made; its first update moves the
    // part to release and the second ends the effect.
    advCwSetFile(&effect->cw, number);
    effect->cw.state = kAdvCwRequest;
  } else if (kind == kAdvEffectSsa) {
    advSsaWorkInit(&effect->ssa);
    // A failed setup is only logged, and the effect continues without a player.
    if (!advSsaBlockSetup(&effect->ssa.block, bankCount, textureCount))
      QV_LOG_WARN("events: SSA effect %d has no player (%d banks, %d textures)", id, bankCount, textureCount);
    effect->ssa.number = static_cast<int32_t>(number);
    effect->ssa.state = kAdvSsaCreated;
    advSsaAttachDraw(&effect->ssa);
  }
  return task;
}

AdvEffectRecord* advEffectCreate(const AdvManageWork* manager, int32_t id, int32_t kind, uint32_t number,
                                 int32_t textureCount, int32_t bankCount) {
  if (manager == nullptr) return nullptr;
  // The old effect with this id goes first, so creating an id again replaces it.
  advEffectKill(manager, id);
  AdvEffectRecord* effect =
      advEffectGetRecord(advEffectCreateTask(manager->task, id, kind, number, textureCount, bankCount));
  if (effect != nullptr) advTweenStartFrom(&effect->place.alpha, 1.0f, 1.0f, 0.0f);
  return effect;
}

AdvEffectRecord* advEffectGetRecord(PruvTask* task) { return static_cast<AdvEffectRecord*>(advTaskWork(task)); }

void advEffectPlaceInit(AdvEffectPlace* place) {
  if (place != nullptr) *place = AdvEffectPlace{};
}

void advEffectInit(AdvEffectRecord* effect) {
  if (effect == nullptr) return;
  effect->kind = kAdvEffectNone;
  effect->lifetime = AdvTween{};
  effect->id = -1;
  advCwInit(&effect->cw);
  advSsaWorkInit(&effect->ssa);
  advEffectPlaceInit(&effect->place);
  advTweenStartFrom(&effect->place.alpha, 1.0f, 1.0f, 0.0f);
  // This factor multiplies alpha, so leaving it at 0 would make the effect invisible.
  effect->place.baseScale = 1.0f;
  // Negative links mean that nothing is followed.
  effect->charaLink = -1;
  effect->messageLink = -1;
}

void advEffectReleaseRecord(AdvEffectRecord* effect) {
  if (effect == nullptr) return;
  // The slot must be released before advCwInit below, which only clears the pointer, and while the
  // root transform given to the container at its start is still valid.
  if (effect->cw.slot != nullptr) cwlRelease(effect->cw.slot);
  effect->cw.slot = nullptr;
  effect->cw.archive = 0;
  effect->cw.path[0] = '\0';
  JS_WorkResetTransform(&effect->cw.root);
  advCwInit(&effect->cw);
  effect->ssa.flags &= static_cast<uint8_t>(~kAdvSsaShown);
  advSsaBlockRelease(&effect->ssa.block);
  effect->id = -1;
  effect->kind = kAdvEffectNone;
  effect->lifetime = AdvTween{};
}

// Returns non-zero when the effect is over, which makes the task callback kill the task.
int32_t advEffectUpdate(AdvEffectRecord* effect) {
  if (effect == nullptr) return 1;
  // The links run before the placement is used, so the part gets this frame's position. With both
  // links set, the face box wins because it writes the base last.
  advEffectFollowChara(effect);
  advEffectFollowFace(effect);
  switch (effect->kind) {
    case kAdvEffectNone:
    case 3:
      return 1;
    case kAdvEffectContainer:
      // The whole placement is overwritten every frame, so moves and fades belong in the effect's
      // own placement, not in the part's copy.
      effect->cw.place = effect->place;
      if (advCwUpdate(&effect->cw) != 0) return 1;
      break;
    case kAdvEffectSsa: {
      AdvSsaWork& s = effect->ssa;
      const AdvEffectPlace& p = effect->place;
      s.x = p.baseX + p.posX.current;
      s.y = p.baseY + p.posY.current;
      s.z = p.baseZ + p.posZ.current;
      s.alpha = p.alpha.current * p.baseScale;
      if (advSsaWorkUpdate(&s) != 0) return 1;
      advSsaUpdate(&s, sysGetFrameRate());
      break;
    }
    default:
      break;
  }
  const int8_t cw = effect->cw.state;
  const int8_t ssa = effect->ssa.state;
  // Tweens and lifetime stand still while a container is loading or an SSA effect is not yet
  // running, so a move or fade is not used up before it can be seen. A loaded container waiting
  // for its start does let them run.
  if ((cw == kAdvCwIdle || cw == kAdvCwWaitStart || cw == kAdvCwRunning) &&
      (ssa == kAdvSsaIdle || ssa == kAdvSsaRunning)) {
    AdvEffectPlace& p = effect->place;
    for (AdvTween* t : {&p.posX, &p.posY, &p.posZ, &p.vecX, &p.vecY, &p.vecZ, &p.alpha}) advTweenStep(t);
    advTweenStep(&effect->lifetime);
    // The lifetime must have stopped and have reached 1; a tween resting below 1 never ends the
    // effect.
    if (!advTweenIsMoving(&effect->lifetime) && effect->lifetime.current >= 1.0f) return 1;
  }
  return 0;
}

bool advCharaFaceOffset(const AdvCharacter* chara, float* x, float* y) {
  // The offset is measured from the screen centre. On failure the outputs are not written, so
  // callers must set them beforehand.
  if (chara == nullptr) return false;
  // The portrait's own id and the motion it plays; a motion key of 0 reads as the first motion.
  const stFacePortrait* face =
      dbSearchFacePortrait(chara->mp.faceId, chara->mp.motion > 0 ? static_cast<uint32_t>(chara->mp.motion) : 1);
  if (face == nullptr) return false;
  *x = dbFacePortraitGetX(face) - wndScaleScreenW(0.5f);
  *y = dbFacePortraitGetY(face) - wndScaleScreenH(0.5f);
  return true;
}

bool advEffectCharaPoint(const AdvEffectRecord* effect, const AdvCharacter* chara, float* x, float* y, float* z) {
  // A model yields world coordinates, the other kinds screen coordinates. The result is false only
  // for a null argument.
  if (effect == nullptr || chara == nullptr) return false;
  *x = *y = *z = 0.0f;
  if (chara->kind == kAdvCharaModel) {
    // The model's head node; without one, its placement lowered to about its neck.
    if (chara->ism.body.object != nullptr &&
        ism2ObjGetNodeWorldPos(chara->ism.body.object, "head", x, y, z, nullptr, nullptr, nullptr) != nullptr)
      return true;
    *x = chara->slideX.current + chara->slotOffset;
    *y = chara->modelOffsetY + chara->slideY.current - kAdvEffectHeadDrop;
    *z = chara->slideZ.current;
    return true;
  }
  *x = chara->x.current + chara->shakeX.offset;
  *y = chara->y.current + chara->shakeY.offset;
  if (chara->kind == kAdvCharaPortrait) {
    float fx = 0.0f;
    float fy = 0.0f;
    // With half the screen at 640, a character at x 640 and a face at 700, the offset is 60 and
    // the point 700; a container effect then gets 60, counted from the centre. Without portrait
    // data the character's own position is used.
    if (advCharaFaceOffset(chara, &fx, &fy)) {
      *x += fx;
      *y += fy;
    }
    if (effect->kind == kAdvEffectContainer) advEffectToScreenCentre(x, y);
  }
  return true;
}

void advEffectFollowChara(AdvEffectRecord* effect) {
  if (effect == nullptr || effect->charaLink < 0) return;
  const AdvCharacter* chara = advCharaFindById(advResourceGetCharaWork(), effect->charaLink);
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  // If the linked character is gone, the base is left alone and the effect stays where it last
  // was.
  if (!advEffectCharaPoint(effect, chara, &x, &y, &z)) return;
  effect->place.baseX = x;
  effect->place.baseY = y;
  effect->place.baseZ = z;
}

void advEffectFollowFace(AdvEffectRecord* effect) {
  if (effect == nullptr || effect->messageLink < 0) return;
  const AdvTalkWork* talk = advTalkGetWork();
  // A missing or closed face box likewise keeps the last position.
  if (talk == nullptr || talk->faceBox == nullptr || !wndIsAlive(talk->faceBox)) return;
  float x = 0.0f;
  float y = 0.0f;
  float w = 0.0f;
  float h = 0.0f;
  if (!wndGetPos(talk->faceBox, &x, &y) || !wndGetSize(talk->faceBox, &w, &h)) return;
  // The middle of the box, moved 64 to the left: a box at x 100 with width 200 gives 136. The y
  // stays at the box's own position.
  x = x + w * 0.5f - kAdvEffectFaceShift;
  if (effect->kind == kAdvEffectContainer) advEffectToScreenCentre(&x, &y);
  effect->place.baseX = x;
  effect->place.baseY = y;
  effect->place.baseZ = 0.0f;
}

// ---- The container part ----

void advCwSetFile(AdvCwRecord* part, uint32_t number) {
  if (part == nullptr) return;
  // Cleared before the lookup, so a failure cannot leave the previous container's path to be
  // loaded.
  part->path[0] = '\0';
  part->archive = 0;
  if (!pathEventEffectCl3(number, &part->archive, part->path, sizeof part->path))
    QV_LOG_WARN("events: there is no effect container %u (numbers run 1..999)", number);
}

void advCwReset(AdvCwRecord* part) {
  if (part == nullptr) return;
  part->id = -1;
  part->archive = 0;
  part->path[0] = '\0';
  // Only forgets the slot. A caller holding a loaded container must release it beforehand or the
  // handle is lost.
  part->slot = nullptr;
  JS_WorkResetTransform(&part->root);
  part->spare = 0;
  advEffectPlaceInit(&part->place);
  part->word = -1;
  part->timer = AdvTween{};
  part->flags = 0;
  part->state = kAdvCwIdle;
}

void advCwInit(AdvCwRecord* part) {
  if (part == nullptr) return;
  advCwReset(part);
  advVec3Set(&part->place.vecX, 1.0f, 1.0f, 1.0f);
  advTweenStartFrom(&part->place.alpha, 1.0f, 1.0f, 0.0f);
  part->place.baseScale = 1.0f;
  // The placement's starting values make this 1 times 1, fully opaque.
  part->root.alpha = part->place.alpha.current * part->place.baseScale;
  JS_WorkApplyTransform(&part->root, nullptr);
}

int32_t advCwUpdate(AdvCwRecord* part) {
  if (part == nullptr) return 1;
  // Returns 1 once the container has been released and 0 until then. The fallthroughs let several
  // states pass in one call, so an already loaded container with its start requested starts
  // without losing frames.
  switch (part->state) {
    case kAdvCwRequest:
      part->slot = part->path[0] != '\0' ? cwlLoad(part->archive, part->path, kAdvCwLoadPriority, false) : nullptr;
      if (part->slot == nullptr) {
        if (part->path[0] != '\0') QV_LOG_WARN("events: effect container \"%s\" cannot be requested", part->path);
        // A failed load returns 0 here and passes through release on the next call, ending like a
        // finished effect.
        part->state = kAdvCwRelease;
        return 0;
      }
      part->state = kAdvCwSettling;
      [[fallthrough]];
    case kAdvCwSettling:
      if (!cwlIsSettled(part->slot)) return 0;
      part->state = kAdvCwWaitStart;
      [[fallthrough]];
    case kAdvCwWaitStart: {
      // Loading never starts the container by itself; it waits here, for any number of frames,
      // until the start flag is set.
      if ((part->flags & kAdvCwStartRequest) == 0) return 0;
      CwdSpawnArgs args;
      // The root is passed by address, and advCwApplyTransform moves the effect by writing to that
      // same root, so the record must stay in place while the container runs.
      args.root = &part->root;
      cwlStart(part->slot, &args);
      QV_LOG_INFO("events: effect container \"%s\" started", part->path);
      part->state = kAdvCwRunning;
      [[fallthrough]];
    }
    case kAdvCwRunning:
      advTweenStep(&part->timer);
      advCwApplyTransform(part);
      if (!cwlIsFinished(part->slot)) return 0;
      part->state = kAdvCwRelease;
      [[fallthrough]];
    case kAdvCwRelease:
      // The slot is null when the load failed.
      if (part->slot != nullptr) cwlRelease(part->slot);
      part->slot = nullptr;
      part->state = kAdvCwIdle;
      return 1;
    default:
      // An idle part reports 0, so it does not end the effect by itself.
      return 0;
  }
}

void advCwApplyTransform(AdvCwRecord* part) {
  if (part == nullptr) return;
  const AdvEffectPlace& p = part->place;
  // Tweens are offsets from the base: base 100 and tween 20 place it at 120. A link can thus move
  // the base each frame without disturbing a running move.
  part->root.position.x = p.baseX + p.posX.current;
  part->root.position.y = p.baseY + p.posY.current;
  part->root.position.z = p.baseZ + p.posZ.current;
  JS_WorkApplyTransform(&part->root, nullptr);
}
