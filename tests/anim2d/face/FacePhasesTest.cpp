// The face phases in the task tree: where they stand among the work root's children, and a face's
// two tasks updating and painting it once per pass.

#include <gtest/gtest.h>

#include <cstring>

#include "FaceFixture.h"
#include "anim2d/face/FaceAnimeSteps.h"
#include "runtime/system/SystemSteps.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

class FacePhases : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(gtfInit(), 0); }
  void TearDown() override {
    gtfTerm();
    faceAnimeSetGameCoreHooks(FaceAnimeGameCoreHooks{});
  }
};

int note(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type >= kPruvTaskRun) static_cast<std::string*>(manager->GetTaskWork(task))->append(manager->GetTaskName(task));
  return kPruvRunChildren;
}

TEST_F(FacePhases, RunAfterTheUpdatesAndPaintTheFaceOnce) {
  PruvTaskManager* m = gtfGetManager();
  std::string order;
  m->CreateTask(gtfWork(), 0, "U", 0, 10, note, &order);
  m->CreateTask(gtfWork(), 0, "W", 0, -900, note, &order);  // the window update runs between them
  m->CreateTask(gtfWork(), 0, "D", 0, -1000, note, &order);
  ASSERT_TRUE(faceAnimePhasesCreate());
  ASSERT_NE(faceAnimeAddStartTask("S", 0, note, &order), nullptr);
  ASSERT_NE(faceAnimeAddEndTask("E", 0, note, &order), nullptr);

  facetest::RecordingHost host;
  facetest::FacePtr face(facetest::makeFace(facetest::standardFace()));
  PruvTask* update = nullptr;
  PruvTask* render = nullptr;
  ASSERT_TRUE(faceAnimeStartTasks(face.get(), &update, &render));
  EXPECT_EQ(m->GetParent(update), faceAnimePhaseStart());
  EXPECT_EQ(m->GetParent(render), faceAnimePhaseEnd());

  // A task made between passes is passed over by the first pass that walks its list; the roots made
  // with the framework, the phases and their children each take one such pass.
  for (int n = 0; n < 3; ++n) m->Run(nullptr, kPruvTaskRun);
  order.clear();
  host.calls().clear();
  faceAnimeSetPartColor(face.get(), 0, 0.5f, 0.5f, 0.5f);
  m->Run(nullptr, kPruvTaskRun);
  EXPECT_EQ(order, "USWED");
  EXPECT_EQ(host.count("push"), 2u) << "updated in the start phase, painted in the end phase";
  m->Run(nullptr, kPruvTaskRun);
  EXPECT_EQ(order, "USWEDUSWED") << "the end phase runs its children once";
  EXPECT_EQ(host.count("push"), 2u) << "nothing changed since";
  m->KillTask(update);
  m->KillTask(render);
}

TEST_F(FacePhases, WithoutPhasesNoTaskIsMade) {
  facetest::RecordingHost host;
  facetest::FacePtr face(facetest::makeFace(facetest::standardFace()));
  EXPECT_FALSE(faceAnimeStartTasks(face.get(), nullptr, nullptr));
  EXPECT_EQ(faceAnimeAddEndTask("E", 0, note, nullptr), nullptr);
}

}  // namespace
