// The event frame task: its tweens run every frame; its draw task draws nothing, since no frame of
// the game's events is ever drawn (the frame command still lays the sprites out and opens it).

#include "game/event/AdvFrame.h"

#include <cstring>

#include "base/Log.h"
#include "game/core/GameCore.h"
#include "game/event/AdvManage.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kFrmName = "AdvFrameWork";
constexpr const char* kFrmDrawName = "AdvFrameDraw";
constexpr int32_t kFrmDrawPriority = 1050;

// Both sprites start with no size and no texture, so they stay empty until they are laid out.
void frmSpriteInit(SpriteDrawParam* s) {
  sprDrawParamInit(s, 0.0f, 0.0f);
  s->texture = nullptr;
}

// The frame is passed as this task's work but is neither read nor freed here.
int frmDrawTask(PruvTaskManager*, int, PruvTask*) { return kPruvRunChildren; }

int frmTask(PruvTaskManager* tm, int type, PruvTask* task) {
  auto* f = static_cast<AdvFrameWork*>(tm->GetTaskWork(task));
  if (type == kPruvTaskCreate) {
    void* block = mlMemory::AllocInterfaceHigh(sizeof(AdvFrameWork), kFrmName);
    if (block == nullptr) {
      QV_LOG_ERROR("events: no memory for the event frame");
      return kPruvKill;
    }
    std::memset(block, 0, sizeof(AdvFrameWork));
    f = static_cast<AdvFrameWork*>(block);
    frmSpriteInit(&f->first);
    frmSpriteInit(&f->second);
    // All three tweens rest at 0, so the frame starts transparent and stays so until something
    // starts them.
    advTweenInit(&f->insetX, 0.0f);
    advTweenInit(&f->insetY, 0.0f);
    advTweenInit(&f->alpha, 0.0f);
    tm->SetTaskWork(task, f);
    f->drawTask = gameCoreAddDrawScreenTask(kFrmDrawName, kFrmDrawPriority, frmDrawTask, f);
    return kPruvRunChildren;
  }
  if (type == kPruvTaskDestroy) {
    tm->SetTaskWork(task, nullptr);
    if (f != nullptr) {
      // The draw task holds a pointer to this memory, so it goes before the work is freed.
      advTaskKill(&f->drawTask);
      mlMemory::FreeInterface(f);
    }
    return kPruvRunChildren;
  }
  if (f == nullptr) return kPruvKill;
  // Stepped whether or not kAdvFrameVisible is set, so a move started while the frame is hidden
  // still runs to its end.
  advTweenStep(&f->insetX);
  advTweenStep(&f->insetY);
  advTweenStep(&f->alpha);
  return kPruvRunChildren;
}

}  // namespace

PruvTask* advFrameCreate(PruvTask* parent) {
  PruvTaskManager* tm = gtfGetManager();
  if (tm == nullptr) return nullptr;
  // A null parent falls back to the framework's work task; without that or the manager no task is
  // made and null is returned.
  if (parent == nullptr) parent = gtfWork();
  if (parent == nullptr) return nullptr;
  return tm->CreateTask(parent, 0, kFrmName, 0, 0, frmTask, nullptr);
}
