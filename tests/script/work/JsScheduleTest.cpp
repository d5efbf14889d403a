// The work frame: time scale steps, catch-up steps for dropped logic frames, the scheduler pass with
// its per-thread step, and the rows that the draw phases run.

#include <gtest/gtest.h>

#include "../ScriptFixture.h"
#include "WorkFixture.h"
#include "script/vm/Stcm2Vm.h"

namespace {

using qvtest::countCalls;
using qvtest::objectCalls;
using qvtest::recordingObject;
using qvtest::ScriptImage;

class TimeScale : public ::testing::Test {
 protected:
  void SetUp() override { JS_SetTimeScaleMax(1.0f); }
  void TearDown() override {
    JS_SetTimeScaleMax(1.0f);
    stcm2HostSetTimeScaleSource(nullptr);
  }
};

TEST_F(TimeScale, SlowingStoppingAndResumingReportTheirSteps) {
  struct Step {
    float request;
    float current;
    float previous;
    uint8_t status;
  };
  const Step steps[] = {{0.5f, 0.5f, 1.0f, 2}, {0.0f, 0.0f, 0.5f, 6}, {1.0f, 1.0f, 0.5f, 10}};
  for (const Step& s : steps) {
    JS_SetTimeScale(s.request);
    JS_TimeScaleStep();
    const JsTimeScale& state = JS_GetTimeScaleState();
    EXPECT_EQ(state.current, s.current);
    EXPECT_EQ(state.previous, s.previous);
    EXPECT_EQ(state.status, s.status);
  }
  JS_TimeScaleStep();
  EXPECT_EQ(JS_GetTimeScaleState().status, 0);
  // The waits of the standard commands read the same values.
  EXPECT_EQ(stcm2HostGetTimeScale().current, 1.0f);
  EXPECT_FALSE(stcm2HostGetTimeScale().changed);
}

TEST_F(TimeScale, RequestsAreClampedToTheMaximum) {
  JS_SetTimeScale(3.0f);
  EXPECT_EQ(JS_GetTimeScaleState().target, 1.0f);
  JS_SetTimeScale(-2.0f);
  EXPECT_EQ(JS_GetTimeScaleState().target, 0.0f);
}

TEST_F(TimeScale, ATimedScaleRevertsTheFrameAfterItsTimerRunsOut) {
  JS_SetTimeScaleTimed(0.25f, 3);
  JS_TimeScaleStep();  // applied, timer 3 -> 2
  EXPECT_EQ(JS_GetTimeScale(), 0.25f);
  JS_SetTimeScaleTimed(0.5f, 9);  // ignored while a timer runs
  JS_TimeScaleStep();             // 2 -> 1
  JS_TimeScaleStep();             // 1 -> 0: the return to 1 is requested
  EXPECT_EQ(JS_GetTimeScale(), 0.25f);
  JS_TimeScaleStep();
  EXPECT_EQ(JS_GetTimeScale(), 1.0f);
}

// A counter for the script below: how often it ran, and how often during a catch-up step.
int gRuns = 0;
int gCatchUpRuns = 0;

const char* kJsScheduleCounter = R"(
.export main main
main:
    cmd 950
    yield
    jump @main
)";

class Frames : public qvtest::WorkTest {
 protected:
  void SetUp() override {
    qvtest::WorkTest::SetUp();
    gRuns = gCatchUpRuns = 0;
    stcm2RegisterCommand(stcm2HostGetVm(host), 950, [](Stcm2Vm*) {
      ++gRuns;
      if (stcm2HostIsCatchingUp()) ++gCatchUpRuns;
      return kStcm2ResultAdvance;
    });
  }
};

TEST_F(Frames, ThreeLogicFramesDueRunTwoCatchUpStepsWithoutDrawingThenOnePass) {
  ScriptImage s(kJsScheduleCounter);
  const int32_t queued = stcm2HostStartThread(host, &s.image, "main", 1, 10);
  const int32_t atOnce = stcm2HostStartThread(host, &s.image, "main", 1, 20);
  ASSERT_GT(queued, 0);
  ASSERT_GT(atOnce, 0);
  JS_WorkSetRow(queued, kJsRow2D);
  JS_SubWorkAttachObject(queued, 0, kJsSubObject2d, recordingObject, 0);
  JS_SubWorkAttachObject(atOnce, 0, kJsSubObject3d, recordingObject, 0);

  JS_FrameBegin(3);
  EXPECT_EQ(gRuns, 6);  // both scripts, three times
  EXPECT_EQ(gCatchUpRuns, 4);
  EXPECT_EQ(JS_GetCatchUpCount(), 2);
  // The row-0 work updated in all three passes but drew only in the normal one; the queued work was
  // updated by the row runs of the two catch-up steps, undrawn, and waits for its draw phase.
  EXPECT_EQ(countCalls(kJsCmdAdvance, atOnce), 3);
  EXPECT_EQ(countCalls(kJsCmdDraw, atOnce), 1);
  EXPECT_EQ(countCalls(kJsCmdAdvance, queued), 2);
  EXPECT_EQ(countCalls(kJsCmdDraw, queued), 0);
  EXPECT_TRUE(JS_IsDrawEnabled());
  EXPECT_FALSE(stcm2HostIsCatchingUp());
  EXPECT_EQ(stcm2HostRowCount(host, kJsRow2D), 1);

  JS_RunRow(host, kJsRow2D);
  EXPECT_EQ(countCalls(kJsCmdDraw, queued), 1);

  // No logic frame due: nothing runs, and the rows keep their works for the draw phases.
  JS_FrameBegin(0);
  EXPECT_EQ(gRuns, 6);
  EXPECT_EQ(stcm2HostRowCount(host, kJsRow2D), 1);
}

TEST_F(Frames, AThreadWhoseScriptEndsLosesItsWorkInTheSamePass) {
  ScriptImage s(".export main main\nmain:\n    cmd 950\n    return\n");
  ASSERT_EQ(s.status, 0);
  const int32_t n = stcm2HostStartThread(host, &s.image, "main", 1, 3);
  JS_WorkSetRow(n, kJsRow3D);
  JS_FrameBegin(1);
  EXPECT_EQ(gRuns, 1);
  EXPECT_FALSE(JS_WorkIsLive(n));
  EXPECT_EQ(stcm2HostRowCount(host, kJsRow3D), 0);
  EXPECT_EQ(stcm2HostAllocThread(host) >= 0, true);  // its slot is back in the ring
}

TEST_F(Frames, RowsHoldTheirWorksInAscendingPriority) {
  ScriptImage s(kJsScheduleCounter);
  const int32_t late = stcm2HostStartThread(host, &s.image, "main", 1, 900);
  const int32_t early = stcm2HostStartThread(host, &s.image, "main", 1, 5);
  JS_WorkSetRow(late, kJsRowBG);
  JS_WorkSetRow(early, kJsRowBG);
  JS_FrameBegin(1);
  ASSERT_EQ(stcm2HostRowCount(host, kJsRowBG), 2);
  EXPECT_EQ(stcm2HostRowEntries(host, kJsRowBG)[0].slot, early);
  EXPECT_EQ(stcm2HostRowEntries(host, kJsRowBG)[1].priority, 900);
  JS_RunRow(host, kJsRowBG);
  EXPECT_EQ(JS_GetWork(late)->priority, 900);
}

TEST_F(Frames, StoppedScriptsKeepTheirWorksUpdating) {
  ScriptImage s(kJsScheduleCounter);
  const int32_t n = stcm2HostStartThread(host, &s.image, "main", 1, 10);
  JS_SubWorkAttachObject(n, 0, kJsSubObject3d, recordingObject, 0);
  JS_WorkSetRunFlags(n, false, false, true);
  JS_FrameBegin(1);
  EXPECT_EQ(gRuns, 0);
  EXPECT_EQ(countCalls(kJsCmdAdvance, n), 1);
  JS_SetPause(true);  // no scripts and no updates
  JS_WorkSetRunFlags(n, false, false, false);
  JS_FrameBegin(1);
  EXPECT_EQ(gRuns, 0);
  EXPECT_EQ(countCalls(kJsCmdAdvance, n), 1);
  EXPECT_EQ(countCalls(kJsCmdDraw, n), 2);
  JS_SetPause(false);
}

bool gQueried = false;
bool cameraQuery(float eye[3], float angles[3]) {
  gQueried = true;
  eye[0] = 1, eye[1] = 2, eye[2] = 3;
  angles[0] = 0.1f, angles[1] = 0.2f, angles[2] = 0.3f;
  return true;
}

TEST_F(Frames, TheFrameStartFetchesTheCamera) {
  JS_SetUserCallbacks(cameraQuery, nullptr);
  gQueried = false;
  JS_FrameBegin(1);
  EXPECT_TRUE(gQueried);
  EXPECT_EQ(JS_GetCameraPosition().y, 2.0f);
  EXPECT_EQ(JS_GetCameraAngles().z, 0.3f);
}

}  // namespace
