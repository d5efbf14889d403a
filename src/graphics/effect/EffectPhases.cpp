/*
 * Makes the two phase tasks under the render task and registers hooks that hang effect tasks
 * beneath them. The two handles are the shared state: creation sets them, each phase's destroy
 * call clears its own, and they are checked by name before use. On each run the DrawScreen phase
 * prepares the frame first, then lets its children draw.
 */
#include "graphics/effect/EffectPhases.h"

#include "base/Log.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/TimeLeap.h"
#include "graphics/prim/Prim.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kDrawEffectName = "DrawEffect";
constexpr const char* kDrawScreenName = "DrawScreen";
constexpr int32_t kDrawEffectPriority = -3000;
constexpr int32_t kDrawScreenPriority = -5000;
constexpr uint32_t kNoCalls = kPruvCreateNoCreateCall | kPruvCreateNoDestroyCall;

PruvTask* gDrawEffect = nullptr;
PruvTask* gDrawScreen = nullptr;

// The phases hear of their own end (the task framework may go down and come back with its records
// at other places): a handle to a record that is gone is never looked at again.
int drawEffectPhase(PruvTaskManager*, int type, PruvTask* task) {
  // The comparison keeps the late end of an older phase from clearing the handle of a newer one.
  if (type == kPruvTaskDestroy && task == gDrawEffect) gDrawEffect = nullptr;
  return kPruvRunChildren;
}

int drawScreenPhase(PruvTaskManager*, int type, PruvTask* task) {
  if (type == kPruvTaskDestroy && task == gDrawScreen) gDrawScreen = nullptr;
  if (type >= kPruvTaskRun) effectDrawScreenFrame();
  return kPruvRunChildren;
}

PruvTask* addUnder(PruvTask* phase, const char* phaseName, uint32_t flags, const char* name, int32_t priority,
                   PruvTaskCallback callback, void* work) {
  PruvTaskManager* manager = gtfGetManager();
  // A phase that has gone gives null here, which add() in EffectHost.cpp reports as a task that
  // could not be made.
  if (manager == nullptr || !effTaskIsLive(phase, phaseName)) return nullptr;
  return manager->CreateTask(phase, flags, name, 0, priority, callback, work);
}

PruvTask* addDrawScreenTask(const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  return addUnder(gDrawScreen, kDrawScreenName, kNoCalls, name, priority, callback, work);
}

PruvTask* addDrawScreenTaskFull(const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  return addUnder(gDrawScreen, kDrawScreenName, 0, name, priority, callback, work);
}

PruvTask* addDrawEffectTask(const char* name, int32_t priority, PruvTaskCallback callback, void* work) {
  return addUnder(gDrawEffect, kDrawEffectName, kNoCalls, name, priority, callback, work);
}

}  // namespace

bool effectPhasesCreate() {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfRender() == nullptr) return false;
  // Only a phase that is not live is made again. Its flags leave out the create call but keep the
  // destroy call, which the phase needs to clear its handle.
  if (!effTaskIsLive(gDrawEffect, kDrawEffectName)) {
    gDrawEffect = manager->CreateTask(gtfRender(), kPruvCreateNoCreateCall, kDrawEffectName, 0, kDrawEffectPriority,
                                      drawEffectPhase, nullptr);
  }
  if (!effTaskIsLive(gDrawScreen, kDrawScreenName)) {
    gDrawScreen = manager->CreateTask(gtfRender(), kPruvCreateNoCreateCall, kDrawScreenName, 0, kDrawScreenPriority,
                                      drawScreenPhase, nullptr);
  }
  // This replaces hooks registered earlier, so the caller checks for a game core first. They are
  // set even if a phase could not be made; its adders then return null.
  EffectGameCoreHooks hooks;
  hooks.addDrawScreenTask = addDrawScreenTask;
  hooks.addDrawScreenTaskFull = addDrawScreenTaskFull;
  hooks.addDrawEffectTask = addDrawEffectTask;
  effSetGameCoreHooks(hooks);
  return gDrawEffect != nullptr && gDrawScreen != nullptr;
}

PruvTask* effectPhasesDrawScreen() { return effTaskIsLive(gDrawScreen, kDrawScreenName) ? gDrawScreen : nullptr; }

PruvTask* effectPhasesDrawEffect() { return effTaskIsLive(gDrawEffect, kDrawEffectName) ? gDrawEffect : nullptr; }

void effectDrawScreenFrame() {
  primFlush();
  const float rate = frameRateGet();
  if (effTimeLeapIsBusy()) {
    // The time leap streaks the finished picture: the scene surface takes a copy to read from.
    grDrawBackBufferCopy();
    // The last argument is the frame's length in sixtieths of a second: 1 at 60 frames per second,
    // 2 at 30.
    effTimeLeapDraw(grGetSceneSurface(), nullptr, 60.0f / rate);
  }
  // The update moves newly added tasks and effects into the running counts, and the rate sets
  // their time step; both must be done before the children tick in this frame.
  ScrEff_Update();
  ScrEff_SetFrameRate(rate);
  // Flushed again so that nothing batched so far is drawn with the state set below.
  primFlush();
  primSetBlendMode(kPrimBlendAlpha);
  primSetCullMode(0);
  primSetDepthTest(4, true);
  // Bottom is the height and top is 0, so y grows downwards and one unit is one pixel: at 1280 by
  // 720, (0, 0) is the top left corner and (1280, 720) the bottom right.
  primSetOrtho(0.0f, static_cast<float>(effScreenWidth()), static_cast<float>(effScreenHeight()), 0.0f, -1.0f, 1.0f);
  primSetViewIdentity();
  primUpdateMvp();
}
