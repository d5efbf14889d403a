/*
 * Sets up what event scene tests need and records what the scene flow asks for. SetUp builds from
 * the bottom up: heaps, task tree, hooks, then the fake services; each frame moves the fakes first
 * and the tasks after them. World, area, dungeon and title requests are only written down, while
 * event starts and stops go to the real event code.
 */
#include "EventTestKit.h"

#include "game/event/AdvPart.h"
#include "game/event/AdvSystem.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace eventtest {
namespace {

std::vector<std::string> g_flowCalls;
// Entry i belongs to entry i of g_flowCalls; rec() adds to both together.
std::vector<bool> g_running;

void rec(const std::string& what) {
  g_flowCalls.push_back(what);
  g_running.push_back(advIsEventRunning());
}

// The recorded start hooks return true, so the flow takes the scene as started although nothing
// runs.
GameSceneFlowHooks recordingFlow() {
  GameSceneFlowHooks h;
  h.endArea = [] { rec("end area"); };
  h.endWorld = [] { rec("end world"); };
  h.leaveDungeonQuietly = [] { rec("leave dungeon"); };
  h.stopEventPart = advPartStop;
  h.clearEventBacklog = advClearBacklog;
  h.startWorld = [] {
    rec("world");
    return true;
  };
  h.startArea = [](int32_t id) {
    rec("area " + std::to_string(id));
    return true;
  };
  h.startEvent = advStartEvent;
  h.enterDungeon = [](int32_t d, int32_t part, int32_t ev, int32_t flags) {
    rec("dungeon " + std::to_string(d) + " " + std::to_string(part) + " " + std::to_string(ev) + " " +
        std::to_string(flags));
    return true;
  };
  h.setNoticeBlock = [](bool) {};
  h.startTitle = [](int32_t) { rec("title"); };
  return h;
}

}  // namespace

std::vector<std::string>& flowCalls() { return g_flowCalls; }
std::vector<bool>& runningAtFlowCalls() { return g_running; }

void EventTest::SetUp() {
  g_flowCalls.clear();
  g_running.clear();
  // Heaps that already exist are used as they are, and ownsMemory_ makes TearDown release only
  // those set up here.
  if (!mlMemory::IsSetUp()) {
    ASSERT_EQ(mlMemory::Setup(24u << 20, 256, 8u << 20, 256), 0);
    ownsMemory_ = true;
  }
  ASSERT_EQ(gtfInit(), 0);
  gameSceneFlowSetHooks(recordingFlow());
  fake_ = std::make_unique<qvtest::FakeEventServices>();
}

void EventTest::TearDown() {
  // The event system shuts down first, while its services and the task tree still exist.
  advShutdown();
  fake_.reset();
  gameSceneFlowSetHooks(GameSceneFlowHooks{});
  gtfTerm();
  if (ownsMemory_) mlMemory::Release();
}

void EventTest::frame() {
  fake_->frame();
  gtfGetManager()->Run(nullptr, kPruvTaskRun);
}

std::vector<int> EventTest::runToEnd(int limit) {
  std::vector<int> states;
  for (int i = 0; i < limit && advGetPartWork() != nullptr; ++i) {
    frame();
    // The work is fetched again because the frame may have ended the part. That frame adds -1, so
    // a list that ends in another state means the limit was reached.
    const AdvPartWork* w = advGetPartWork();
    states.push_back(w != nullptr ? w->state : -1);
  }
  return states;
}

}  // namespace eventtest
