/*
 * Drives the window system from the task framework. The wrapped game start step creates a window
 * task under the draw parent; its create call installs the input, sound and colour settings, then
 * adds two tasks under the update parent, one to tick and one to update windows, and a render
 * child to draw them. Their handles share one state record, which has to be filled before creation
 * because the create call reads the update parent from it. The wrapped terminate step runs the
 * earlier step first, then stops the window task.
 */
#include "game/core/GameWindowTask.h"

#include "base/Log.h"
#include "game/core/GameWindowHooks.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/TimeLeap.h"
#include "graphics/prim/Prim.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/font/WndFont.h"
#include "ui/pass/WndList.h"
#include "ui/pass/WndPass.h"

namespace {

constexpr uint32_t kGameWindowTaskNoCalls = kPruvCreateNoCreateCall | kPruvCreateNoDestroyCall;  // 24
constexpr int32_t kRenderPriority = 0;

struct TextColour {
  int32_t n;
  float main[3];
  float second[3];
};

// Scales 0 to 255 channel values to the 0 to 1 range the colours use: 160 becomes about 0.627.
constexpr float k255 = 1.0f / 255.0f;

// The game's text colours; entries 1 to 6 keep the window system's defaults.
constexpr TextColour kTextColours[] = {
    {0, {0.6f, 0.6f, 1.0f}, {0.6f, 0.7f, 0.8f}},
    {7, {1, 1, 1}, {1, 1, 1}},
    {8, {30 * k255, 40 * k255, 40 * k255}, {30 * k255, 40 * k255, 40 * k255}},
    {9, {1, 1, 1}, {1, 1, 1}},
    {10, {0, 1, 0}, {0, 1, 0}},
    {11, {1, 0.2f, 0.2f}, {1, 0.2f, 0.2f}},
    {12, {0.6f, 0.6f, 0.6f}, {0.6f, 0.6f, 0.6f}},
    {13, {37 * k255, 42 * k255, 100 * k255}, {37 * k255, 42 * k255, 100 * k255}},
    {14, {160 * k255, 1, 170 * k255}, {160 * k255, 1, 170 * k255}},
    {15, {1, 1, 0}, {1, 1, 0}},
    {16, {1, 1, 1}, {1, 1, 1}},
    {17, {1, 1, 1}, {1, 1, 1}},
    {18, {1, 0.5f, 0}, {0.6f, 0.3f, 0}},
    {19, {1, 0.2f, 0.2f}, {0.5f, 0, 0}},
    {20, {1, 1, 1}, {1, 1, 1}},
    {21, {0.6f, 1, 0}, {0.2f, 0.5f, 0}},
    {22, {1, 0.6f, 0}, {1, 0.6f, 0}},
    {23, {1, 0.6f, 0}, {0.7f, 0.35f, 0}},
    {24, {1, 1, 1}, {1, 1, 1}},
    {25, {1, 1, 1}, {1, 1, 1}},
    {26, {1, 1, 1}, {1, 1, 1}},
    {27, {0.9f, 1, 1}, {0, 1, 0.5f}},
    {28, {1, 1, 1}, {0.4f, 0.4f, 0.4f}},
    {29, {0.8f, 0.4f, 0.9f}, {0.8f, 0.4f, 0.9f}},
    {30, {0.4f, 1, 0.2f}, {0.4f, 1, 0.2f}},
    {31, {0.5f, 0.55f, 0.5f}, {0.5f, 0.55f, 0.5f}},
    {32, {1, 0.4f, 0}, {1, 0.4f, 0}},
    {33, {1, 0.7f, 0}, {1, 0.7f, 0}},
    {34, {1, 1, 1}, {0.4f, 0.4f, 0.4f}},
};

// execMsg and exec hang under updateParent, outside the window task's own subtree, so their
// handles are kept for windowDestroy to kill them.
struct State {
  PruvTask* window = nullptr;
  PruvTask* execMsg = nullptr;
  PruvTask* exec = nullptr;
  PruvTask* updateParent = nullptr;
};
State g_state;

// Ownership is asked before death, so a stale handle the manager no longer owns counts as not live
// without reaching IsDead.
bool gameWindowTaskLive(PruvTaskManager* manager, PruvTask* task) {
  return manager != nullptr && task != nullptr && manager->Owns(task) && !manager->IsDead(task);
}

int execMsgTask(PruvTaskManager*, int type, PruvTask*) {
  if (type >= kPruvTaskRun) wndTickAll();
  return kPruvRunChildren;
}

int execTask(PruvTaskManager*, int type, PruvTask*) {
  if (type >= kPruvTaskRun) wndUpdateAll(frameRateGet());
  return kPruvRunChildren;
}

// The time leap streaks the composed scene over the finished frame.
void timeLeapFrame() {
  if (!effTimeLeapIsBusy()) return;
  const float rate = frameRateGet();
  CSurface* scene = grGetSceneSurfaceFlag() ? grGetAltSceneSurface() : grGetSceneSurface();
  // The step is measured in 60ths of a second: a rate of 60 gives 1, a rate of 30 gives 2. A rate
  // of zero or less falls back to 1, which avoids dividing by zero.
  effTimeLeapDraw(scene, nullptr, rate > 0.0f ? 60.0f / rate : 1.0f);
}

// Windows are laid out on the full screen whatever the design-space scaling of the scene.
// Without windows the pass is skipped: its 2D set-up (a depth clear among it) would cost every frame
// of a screen that shows none.
int renderTask(PruvTaskManager*, int type, PruvTask*) {
  if (type < kPruvTaskRun) return kPruvRunChildren;
  if (wndGetFirstWindow() == nullptr) {
    timeLeapFrame();
    return kPruvRunChildren;
  }
  // Primitives queued by earlier drawing must go out now, while the scene's own scaling and
  // viewport still apply to them.
  primFlush();
  // The draw phases before it may have closed the frame's scene; the frame's end closes it again.
  grBeginScene(0);
  grSetFrameFlag(0);
  grSetCoordScaling(0);
  grSetViewport(0, 0, grGetScreenWidth(), grGetScreenHeight());
  wndDrawAll(frameRateGet());
  // The windows' queued primitives are flushed before the scene settings return; otherwise they
  // would be drawn with coordinate scaling back on.
  primFlush();
  grSetFrameFlag(1);
  grSetCoordScaling(1);
  grSetViewport(0, 0, grGetScreenWidth(), grGetScreenHeight());
  // Drawn last so that the streaks also cover the windows.
  timeLeapFrame();
  return kPruvRunChildren;
}


int windowCreate(PruvTaskManager* manager, PruvTask* task) {
  gameWindowInstallLooks();
  PruvTask* parent = g_state.updateParent;
  g_state.execMsg = manager->CreateTask(parent, kGameWindowTaskNoCalls, "WindowExecMsg", kGameWindowTaskKey,
                                        kGameWindowExecMsgPriority, execMsgTask, nullptr);
  g_state.exec = manager->CreateTask(parent, kGameWindowTaskNoCalls, "WindowExec", kGameWindowTaskKey, kGameWindowExecPriority,
                                     execTask, nullptr);
  PruvTask* render =
      manager->CreateTask(task, kGameWindowTaskNoCalls, "WindowRender", kGameWindowTaskKey, kRenderPriority, renderTask, nullptr);
  // A partial failure is only logged. The tasks that were created keep running, so windows may,
  // for example, update without being drawn.
  if (g_state.execMsg == nullptr || g_state.exec == nullptr || render == nullptr)
    QV_LOG_ERROR("window: the window pass tasks could not all be created; windows may not update or draw");
  else
    QV_LOG_INFO("window: the game's window tasks tick, update and draw the windows every frame");
  return kPruvRunChildren;
}

void windowDestroy(PruvTaskManager* manager) {
  // Either handle may be null after a failed creation or already dead, so each is checked before
  // the kill and then cleared.
  for (PruvTask** t : {&g_state.execMsg, &g_state.exec}) {
    if (gameWindowTaskLive(manager, *t)) manager->KillTask(*t);
    *t = nullptr;
  }
  if (wndIsInitialised()) wndInstFontUnload(0);
  g_state.window = nullptr;
}

SysStepFn g_gameWindowTaskGameStart = nullptr;
SysStepFn g_gameWindowTaskGameTerminate = nullptr;

// A missing window task does not fail the start; the result comes from the wrapped step alone, or
// is true when there was none.
bool gameWindowTaskGameStart(const EngineConfig& config) {
  if (gameCoreStartWindowTask(gtfWork(), gtfRender()) == nullptr)
    QV_LOG_ERROR("window: no window task; windows are neither updated nor drawn");
  return g_gameWindowTaskGameStart == nullptr || g_gameWindowTaskGameStart(config);
}

bool gameWindowTaskGameTerminate(const EngineConfig& config) {
  // The wrapped step runs while the window task still exists, and its result is held so that the
  // stop happens even when it fails.
  const bool ok = g_gameWindowTaskGameTerminate == nullptr || g_gameWindowTaskGameTerminate(config);
  gameCoreStopWindowTask();
  return ok;
}

void gameWindowTaskWrap(SysStep step, SysStepFn ours, SysStepFn* previous) {
  // Registering twice must not save our own function as the previous step, since it would then
  // call itself without end.
  if (sysGetStep(step) == ours) return;
  *previous = sysGetStep(step);
  sysSetStep(step, ours);
}

}  // namespace

// Each call sets the same hooks and colours again, so repeating it is harmless to them, but it
// overwrites changes made to those entries in between.
void gameWindowInstallLooks() {
  // The input hook has no setter of its own yet on this side of the window system.
  wndSetDefaultInput(gameCoreWindowPadCallback);
  wndSetSoundHook(gameCoreWindowSoundCallback);
  for (const TextColour& c : kTextColours) {
    wndSetTextColourMain(c.n, c.main[0], c.main[1], c.main[2]);
    wndSetTextColourSub(c.n, c.second[0], c.second[1], c.second[2]);
  }
  wndSetColourA8(1, 255, 255, 255, 255);
}

int gameCoreWindowTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type == kPruvTaskCreate) return windowCreate(manager, task);
  if (type == kPruvTaskDestroy) windowDestroy(manager);
  return kPruvRunChildren;
}

PruvTask* gameCoreStartWindowTask(PruvTask* updateParent, PruvTask* drawParent) {
  PruvTaskManager* manager = gtfGetManager();
  // Null means either no manager or a window task that is already live; in the second case its
  // state stays untouched.
  if (manager == nullptr || gameWindowTaskLive(manager, g_state.window)) return nullptr;
  g_state = State{};
  g_state.updateParent = updateParent;
  g_state.window = manager->CreateTask(drawParent, 0, "Window", kGameWindowTaskKey, kGameWindowTaskPriority,
                                       gameCoreWindowTask, nullptr);
  return g_state.window;
}

void gameCoreStopWindowTask() {
  PruvTaskManager* manager = gtfGetManager();
  if (gameWindowTaskLive(manager, g_state.window)) manager->KillTask(g_state.window);
  g_state = State{};
}

// Checks the stored handle on each call, so a task killed elsewhere is reported as null.
PruvTask* gameCoreGetWindowTask() { return gameWindowTaskLive(gtfGetManager(), g_state.window) ? g_state.window : nullptr; }

void gameWindowRegisterSteps() {
  gameWindowTaskWrap(SysStep::GameStart, gameWindowTaskGameStart, &g_gameWindowTaskGameStart);
  gameWindowTaskWrap(SysStep::GameTerminate, gameWindowTaskGameTerminate, &g_gameWindowTaskGameTerminate);
}
