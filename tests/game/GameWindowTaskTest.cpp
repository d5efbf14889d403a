// The game's window tasks: one frame of the task tree ticks, updates and draws the windows in the
// right places among the other tasks, at the measured frame rate, with the game's hooks and colours.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/core/GameWindowHooks.h"
#include "game/core/GameWindowTask.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"
#include "ui/core/Wnd.h"
#include "ui/core/WndRes.h"
#include "ui/core/WndSystemWork.h"
#include "ui/core/WndTransition.h"
#include "ui/pass/WndPass.h"

namespace {

constexpr uint32_t kMarker = 1000;  // not a window message: a task of the scene ran

std::vector<uint32_t> g_seen;
float g_rate = 60.0f;

int32_t recordingProc(WndObject*, uint32_t msg, int32_t, intptr_t) {
  g_seen.push_back(msg);
  return 0;
}

int markerTask(PruvTaskManager*, int type, PruvTask* task) {
  // The negated priority tells the markers apart: priority -5 records 1005 and -5000 records 6000.
  // Calls with a type below kPruvTaskRun are not recorded.
  if (type >= kPruvTaskRun) g_seen.push_back(kMarker + static_cast<uint32_t>(-gtfGetManager()->GetTaskPriority(task)));
  return kPruvRunChildren;
}

// Looks at direct children only, and skips dead tasks because a killed record stays in the tree
// until a pass ends.
bool hasChild(PruvTask* parent, const char* name, int32_t priority) {
  PruvTaskManager* m = gtfGetManager();
  for (PruvTask* t = m->GetFirstChild(parent); t != nullptr; t = m->GetNext(t))
    if (std::string(m->GetTaskName(t)) == name && m->GetTaskPriority(t) == priority && !m->IsDead(t)) return true;
  return false;
}

// Runs the real task tree and window system on memory the fixture owns. Windows made by window()
// log their messages to g_seen and marker tasks log there too, so the list gives the order of one
// frame.
class GameWindowTasks : public ::testing::Test {
 protected:
  void SetUp() override {
    g_seen.clear();
    g_rate = 60.0f;
    // The 64 spare bytes pay for the rounding below, which skips at most 63: an address ending in
    // 0x10 moves up 48 bytes to one ending in 0x40, and the full work size still fits.
    storage_.reset(new uint8_t[wndGetWorkSize() + 64]);
    WndInitParams params;
    params.block = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(storage_.get()) + 63) & ~uintptr_t{63});
    params.size = wndGetWorkSize();
    ASSERT_TRUE(wndInit(params));
    ASSERT_EQ(gtfInit(), 0);
    // The source reads g_rate at each call, so a test can change the rate between frames.
    frameRateSetSource([] { return g_rate; });
    frame();  // tasks made outside or during a pass start with the next one
  }
  void TearDown() override {
    // A test may have stopped the task already, so stopping must also work when none runs. It
    // comes before gtfTerm because the tasks live in the manager, and storage_ is freed only after
    // wndTerm.
    gameCoreStopWindowTask();
    gtfTerm();
    frameRateSetSource(nullptr);
    wndTerm();
  }
  void frame() { gtfGetManager()->Run(nullptr, kPruvTaskRun); }
  // A task made outside a pass runs from the next one, and its children from the one after.
  void settle() {
    frame();
    frame();
  }
  WndObject* window() {
    WndCreateDesc desc;
    wndDescInit(&desc);
    desc.name = "probe";
    desc.w = 100;
    desc.h = 40;
    desc.proc = recordingProc;
    return wndCreate(&desc);
  }
  std::unique_ptr<uint8_t[]> storage_;
};

TEST_F(GameWindowTasks, OneFrameTicksBeforeTheScriptsUpdatesAfterThemAndDrawsAfterTheScreenPhase) {
  ASSERT_NE(gameCoreStartWindowTask(gtfWork(), gtfRender()), nullptr);
  EXPECT_EQ(gameCoreStartWindowTask(gtfWork(), gtfRender()), nullptr) << "one window task";
  PruvTaskManager* m = gtfGetManager();
  // Stand-ins for what runs between: a loader under the update root and the screen phase under the
  // render root.
  ASSERT_NE(m->CreateTask(gtfWork(), 0, "loader", 0, -5, markerTask, nullptr), nullptr);
  ASSERT_NE(m->CreateTask(gtfRender(), 0, "screen", 0, -5000, markerTask, nullptr), nullptr);
  settle();
  WndObject* win = window();
  ASSERT_NE(win, nullptr);
  wndSetPriority(win, 0);
  win->transProc = wndTransNone;
  // Drops what creating the window sent, leaving only the messages of the one frame that follows.
  g_seen.clear();
  frame();
  // Gives the index of the first occurrence, or g_seen.size() when the value was never recorded,
  // which the assert in the loop checks for.
  const auto at = [](uint32_t m) {
    return std::find(g_seen.begin(), g_seen.end(), m) - g_seen.begin();
  };
  // Tick comes before the loader at -5, layout between it and the screen phase at -5000, and
  // drawing last.
  const uint32_t order[] = {kWndMsgTick,      kMarker + 5,      kWndMsgLayoutBegin, kWndMsgLayoutEnd,
                            kMarker + 5000,   kWndMsgDrawFirst, kWndMsgDrawLast};
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    ASSERT_LT(at(order[i]), static_cast<ptrdiff_t>(g_seen.size())) << order[i];
    EXPECT_LT(at(order[i]), at(order[i + 1])) << order[i] << " before " << order[i + 1];
  }
  g_seen.clear();
  frame();
  EXPECT_EQ(g_seen.front(), kWndMsgTick) << "the frame bits were cleared by the draw, so it ticks again";
}

TEST_F(GameWindowTasks, TransitionsRunAtTheMeasuredFrameRate) {
  ASSERT_NE(gameCoreStartWindowTask(gtfWork(), gtfRender()), nullptr);
  settle();
  // The frame count nearly halves with the rate while the time stays close: 9 frames at 60 are
  // 0.15 s, 5 frames at 30 about 0.17 s.
  for (const auto& [rate, frames] : {std::pair{60.0f, 9}, std::pair{30.0f, 5}}) {
    g_rate = rate;
    WndObject* win = window();
    int n = 0;
    // n counts the frames that end with the window still in transition; the frame that clears the
    // bit is not counted. The limit of 100 ends the loop if the transition never finishes.
    for (frame(); (win->style & kWndStyleInTransition) != 0 && n < 100; frame()) ++n;
    EXPECT_EQ(n, frames) << rate;
    wndDestroy(win);
  }
}

TEST_F(GameWindowTasks, StartingInstallsTheHooksAndColoursAndStoppingRemovesEveryTask) {
  std::vector<std::pair<int32_t, int32_t>> played;
  // The lambda below captures nothing, so it reaches the local list through this static pointer,
  // which is set again on each run.
  static std::vector<std::pair<int32_t, int32_t>>* out = nullptr;
  out = &played;
  GameSystemSoundPlayer player;
  player.playSimple = [](int32_t bank, int32_t cue) {
    out->emplace_back(bank, cue);
    return 1;
  };
  gameCoreSetSystemSoundPlayer(&player);
  // The player is already set here, yet nothing plays: it is reached only through the window
  // system's sound hook, which starting the task installs.
  EXPECT_EQ(wndPlaySystemSound(3), 0) << "no hook before the task starts";
  PruvTaskManager* m = gtfGetManager();
  const int before = m->GetChildCount(gtfWork());
  ASSERT_NE(gameCoreStartWindowTask(gtfWork(), gtfRender()), nullptr);
  // The two new children are WindowExecMsg and WindowExec. WindowRender hangs under the window
  // task, so it is counted separately below.
  EXPECT_EQ(m->GetChildCount(gtfWork()), before + 2);
  EXPECT_EQ(m->GetChildCount(gameCoreGetWindowTask()), 1);
  EXPECT_TRUE(hasChild(gtfWork(), "WindowExecMsg", kGameWindowExecMsgPriority));
  EXPECT_TRUE(hasChild(gtfWork(), "WindowExec", kGameWindowExecPriority));
  EXPECT_TRUE(hasChild(gameCoreGetWindowTask(), "WindowRender", 0));

  EXPECT_EQ(wndPlaySystemSound(3), 1);
  // System sound id 3 comes out as cue 0 of bank 1, and the 1 returned above is the player's own
  // result passed back.
  EXPECT_EQ(played, (std::vector<std::pair<int32_t, int32_t>>{{1, 0}}));
  EXPECT_EQ(wndGetWork()->defaultInput, &gameCoreWindowPadCallback);
  float r, g, b, a;
  ASSERT_TRUE(wndGetTextColourMain(0, &r, &g, &b, &a));
  EXPECT_FLOAT_EQ(b, 1.0f);
  ASSERT_TRUE(wndGetTextColourSub(18, &r, &g, &b, &a));
  EXPECT_FLOAT_EQ(g, 0.3f);
  ASSERT_TRUE(wndGetTextColourMain(2, &r, &g, &b, &a));
  EXPECT_FLOAT_EQ(g, 0.7f) << "entries the game leaves alone keep their defaults";
  ASSERT_TRUE(wndGetColourA(1, &r, &g, &b, &a));
  EXPECT_EQ((std::vector<float>{r, g, b, a}), (std::vector<float>{1, 1, 1, 1}));

  gameCoreStopWindowTask();
  frame();  // the killed records are reaped at the end of a pass
  EXPECT_EQ(gameCoreGetWindowTask(), nullptr);
  // Back to the count from before the start, so the records themselves are gone; hasChild alone
  // would also be false for tasks merely marked dead.
  EXPECT_EQ(m->GetChildCount(gtfWork()), before);
  EXPECT_FALSE(hasChild(gtfWork(), "WindowExecMsg", kGameWindowExecMsgPriority));
  EXPECT_FALSE(hasChild(gtfWork(), "WindowExec", kGameWindowExecPriority));
  // The player is a local of this test, so it is unset before it goes out of scope.
  gameCoreSetSystemSoundPlayer(nullptr);
}

}  // namespace
