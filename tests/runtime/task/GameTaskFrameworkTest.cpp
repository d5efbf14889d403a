/*
 * Checks the game task framework, which owns one task manager with a work root and a render root,
 * through its start, frame, kill-all and end calls. The fixture starts it before each test and
 * ends it afterwards, so a test that calls gtfTerm itself gets a second call from TearDown. Task
 * callbacks write to one shared log, and frame() makes one pass over both trees.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LogCapture.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

std::vector<std::string> gLog;

// Logs the task's name for run calls and "-name" for destroy calls.
int logName(PruvTaskManager* m, int type, PruvTask* t) {
  if (type == kPruvTaskDestroy) gLog.push_back(std::string("-") + m->GetTaskName(t));
  // Every type from kPruvTaskRun upwards logs as a run; the create call logs nothing.
  if (type >= kPruvTaskRun) gLog.push_back(m->GetTaskName(t));
  return 0;
}

class GameTaskFrameworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    ASSERT_EQ(gtfInit(), 0);
  }
  void TearDown() override { gtfTerm(); }
  void frame() { gtfGetManager()->Run(nullptr, kPruvTaskRun); }
};

TEST_F(GameTaskFrameworkTest, StartsWithTwoRootsAndRefusesASecondStart) {
  PruvTaskManager* m = gtfGetManager();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->capacity(), kGtfTaskCount);
  EXPECT_EQ(gtfInit(), -1);
  struct Root {
    PruvTask* task;
    const char* name;
    int32_t priority;
  };
  for (const Root& r : {Root{gtfWork(), "gtfWork", 1}, Root{gtfRender(), "gtfRender", -1}}) {
    ASSERT_NE(r.task, nullptr);
    EXPECT_STREQ(m->GetTaskName(r.task), r.name);
    EXPECT_EQ(m->GetTaskKey(r.task), kGtfRootKey);
    EXPECT_EQ(m->GetTaskPriority(r.task), r.priority);
    EXPECT_EQ(m->GetTaskState(r.task), 4);
  }
  EXPECT_EQ(m->GetRootTask(0), gtfWork());
  EXPECT_EQ(m->GetRootTask(1), gtfRender());
}

TEST_F(GameTaskFrameworkTest, WorkTreeRunsBeforeRenderTree) {
  PruvTaskManager* m = gtfGetManager();
  // Creation order and the tasks' own priorities both favour "draw", so only the roots'
  // priorities, 1 against -1, can put "update" first.
  m->CreateTask(gtfRender(), 0, "draw", 0, 100, logName, nullptr);
  m->CreateTask(gtfWork(), 0, "update", 0, -100, logName, nullptr);
  for (int i = 0; i < 3; ++i) frame();
  gLog.clear();
  frame();
  EXPECT_EQ(gLog, (std::vector<std::string>{"update", "draw"}));
}

TEST_F(GameTaskFrameworkTest, The513thTaskWaitsUntilDyingOnesAreReaped) {
  PruvTaskManager* m = gtfGetManager();
  std::vector<PruvTask*> tasks;
  // The two roots already hold records, so counting from 2 fills the pool exactly.
  for (uint32_t i = 2; i < kGtfTaskCount; ++i) {
    tasks.push_back(m->CreateTask(gtfWork(), 0, "t", 0, 0, logName, nullptr));
  }
  ASSERT_NE(tasks.back(), nullptr);
  qvtest::LogCapture capture;
  EXPECT_EQ(m->CreateTask(gtfWork(), 0, "extra", 0, 0, logName, nullptr), nullptr);
  // The killed task keeps its record until a pass ends, so creation is refused until frame() has
  // run.
  m->KillTask(tasks[10]);
  EXPECT_EQ(m->CreateTask(gtfWork(), 0, "extra", 0, 0, logName, nullptr), nullptr);
  uint32_t used = 0, capacity = 0;
  m->GetUsage(&used, &capacity);
  EXPECT_EQ(used, kGtfTaskCount);
  frame();
  EXPECT_NE(m->CreateTask(gtfWork(), 0, "extra", 0, 0, logName, nullptr), nullptr);
}

TEST_F(GameTaskFrameworkTest, KillAllAndTermEndEveryTask) {
  PruvTaskManager* m = gtfGetManager();
  m->CreateTask(gtfWork(), 0, "a", 0, 0, logName, nullptr);
  gtfKillAll();
  EXPECT_EQ(gLog, (std::vector<std::string>{"-a"}));
  // The roots die with the rest, but the manager stays and can still be asked.
  EXPECT_EQ(gtfWork(), nullptr);
  EXPECT_EQ(gtfRender(), nullptr);
  EXPECT_EQ(m->CountRootTasks(), 0);

  gtfTerm();
  ASSERT_EQ(gtfInit(), 0);
  gtfGetManager()->CreateTask(gtfRender(), 0, "b", 0, 0, logName, nullptr);
  gLog.clear();
  gtfTerm();
  EXPECT_EQ(gLog, (std::vector<std::string>{"-b"}));
  EXPECT_EQ(gtfGetManager(), nullptr);
}

}  // namespace
