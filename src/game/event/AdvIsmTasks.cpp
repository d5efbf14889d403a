// The model character's loader as a task of its own ("AdvIsmCharacter"), a model drawn into an
// off-screen target ("AdvIsmSprite" with its "DrawEnd"), and the graphics device accessor they use.

#include <cstring>

#include "base/Log.h"
#include "game/core/GameCore.h"
#include "game/event/AdvIsmModel.h"
#include "graphics/device/PSGLGraphics.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "model/object/IsmDraw.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/system/SysAccessors.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kIsmCharaTaskName = "AdvIsmCharacter";
constexpr const char* kIsmSpriteName = "AdvIsmSprite";
// DrawEnd shares the sprite's work and owns nothing itself, so it needs no create or destroy call;
// ismSpriteDrawEnd acts on run calls alone.
constexpr uint32_t kIsmSpriteDrawEndFlags = kPruvCreateNoCreateCall | kPruvCreateNoDestroyCall;
constexpr uint32_t kIsmAllParts = 255;
// The texture id a stand-alone model character starts with (a scene's character starts with 1).
constexpr int32_t kIsmCharaTaskTextureId = 2;

// The task owns its work block: create allocates and initialises it, destroy releases the model
// and frees it, and each run steps the character until advIsmCharaStep returns non-zero, which
// ends the task.
int ismCharaTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* w = static_cast<AdvIsmCharaWork*>(tm->GetTaskWork(task));
  if (type == kPruvTaskCreate) {
    w = static_cast<AdvIsmCharaWork*>(mlMemory::AllocInterface(sizeof(AdvIsmCharaWork), kIsmCharaTaskName));
    if (w == nullptr) {
      QV_LOG_ERROR("event models: no memory for a model character task");
      return kPruvKill;
    }
    advIsmCharaInit(w);
    tm->SetTaskWork(task, w);
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    // The task lets go of the block before it is freed, so GetTaskWork cannot hand out a dangling
    // pointer. The null test covers a task whose create call found no memory.
    tm->SetTaskWork(task, nullptr);
    if (w != nullptr) {
      advCharaModelRelease(w);
      mlMemory::FreeInterface(w);
    }
    return kPruvRunChildren;
  }
  if (w == nullptr || advIsmCharaStep(w) != 0) return kPruvKill;
  return kPruvRunChildren;
}

// Pushes the sprite's target before the model's own draw tasks (its children) run.
int ismSpriteTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* s = static_cast<AdvIsmSpriteWork*>(tm->GetTaskWork(task));
  // The pushed flag pairs each push with one pop: while it is set there is no second push, and
  // DrawEnd does nothing unless it is set.
  if (type != kPruvTaskRun || s == nullptr || s->pushed != 0) return kPruvRunChildren;
  IsmObject* object = s->model.object;
  if (object == nullptr) return kPruvRunChildren;
  if (sysIsBusy()) {
    // The model is hidden because nothing is pushed on this path: its draw tasks are children and
    // still run, so a visible model would be drawn into whatever target is current.
    ism2ObjSetVisible(object, false, kIsmAllParts);
    return kPruvRunChildren;
  }
  CPSGLGraphics* gr = advGetGraphics();
  if (s->target == nullptr || gr == nullptr) return kPruvRunChildren;
  if (!ism2ObjIsDrawing(object)) ism2ObjSetVisible(object, true, kIsmAllParts);
  // The old clear colour is saved before the change because DrawEnd and the failure path below put
  // it back. With all four components zero, the off-screen background is transparent.
  gr->GetClearColor(s->clearColor);
  gr->SetClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  if (gptPushRenderTarget(s->target, 0, true, 3) == nullptr) {
    gr->SetClearColor(s->clearColor[0], s->clearColor[1], s->clearColor[2], s->clearColor[3]);
    return kPruvRunChildren;
  }
  s->pushed = 1;
  return kPruvRunChildren;
}

int ismSpriteDrawEnd(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* s = static_cast<AdvIsmSpriteWork*>(tm->GetTaskWork(task));
  if (type != kPruvTaskRun || s == nullptr || s->pushed == 0) return kPruvRunChildren;
  // Queued primitives must go out while the sprite's target is still current; after the pop they
  // would land in the target beneath it.
  primFlush();
  gptPopRenderTarget();
  s->pushed = 0;
  if (CPSGLGraphics* gr = advGetGraphics(); gr != nullptr)
    gr->SetClearColor(s->clearColor[0], s->clearColor[1], s->clearColor[2], s->clearColor[3]);
  return kPruvRunChildren;
}

}  // namespace

CPSGLGraphics* advGetGraphics() {
  // The graphics start-up makes the device; before it, asking makes one (not yet initialised).
  return grGetDevice();
}

PruvTask* advIsmCharaCreate(int32_t modelId, int32_t textureSet) {
  PruvTaskManager* tm = gtfGetManager();
  PruvTask* root = gtfWork();
  if (tm == nullptr || root == nullptr) return nullptr;
  PruvTask* task = tm->CreateTask(root, 0, kIsmCharaTaskName, 0, 0, ismCharaTask, nullptr);
  // This relies on CreateTask having already made the create call, which attaches the work. If
  // that allocation failed, w is null and no ids are stored.
  auto* w = task != nullptr ? static_cast<AdvIsmCharaWork*>(tm->GetTaskWork(task)) : nullptr;
  if (w != nullptr) {
    w->body.modelId = modelId;
    w->body.textureId = kIsmCharaTaskTextureId;
    w->body.textureSet = textureSet;
    w->state = 2;
  }
  return task;
}

// The sprite block stays the caller's and both tasks only point at it, so advIsmSpriteRelease has
// to run before that memory goes. Without a target the task is still returned, but ismSpriteTask
// then pushes nothing.
PruvTask* advIsmSpriteCreate(AdvIsmSpriteWork* sprite, int32_t width, int32_t height) {
  PruvTaskManager* tm = gtfGetManager();
  if (sprite == nullptr || tm == nullptr) return nullptr;
  PruvTask* task = gameCoreAddDrawSolidTask(kIsmSpriteName, 0, ismSpriteTask, sprite);
  if (task == nullptr) return nullptr;
  sprite->task = task;
  // A target the sprite already has is kept, whatever size is asked for now.
  if (sprite->target == nullptr && width > 0 && height > 0)
    sprite->target = gptCreateRenderTarget(kIsmSpriteName, 1, 1, 2, 2, width, height, 1);
  if (sprite->target == nullptr) QV_LOG_WARN("event models: no %d x %d target for a model sprite", width, height);
  tm->CreateTask(task, kIsmSpriteDrawEndFlags, "DrawEnd", 0, -1, ismSpriteDrawEnd, sprite);
  return task;
}

void advIsmSpriteRelease(AdvIsmSpriteWork* sprite) {
  if (sprite == nullptr) return;
  PruvTaskManager* tm = gtfGetManager();
  // The push is undone before the target goes, so the released target is never the one being drawn
  // into.
  if (sprite->pushed != 0) {
    gptPopRenderTarget();
    sprite->pushed = 0;
  }
  // The stored handle may have outlived its task, so ownership and death are checked before the
  // kill.
  if (tm != nullptr && sprite->task != nullptr && tm->Owns(sprite->task) && !tm->IsDead(sprite->task))
    tm->KillTask(sprite->task);
  sprite->task = nullptr;
  if (sprite->target != nullptr) gptRelease(sprite->target);
  sprite->target = nullptr;
  advIsmModelFree(&sprite->model);
}
