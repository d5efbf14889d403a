// Motions and attached objects of the work effects, run through the per-work update.

#include <gtest/gtest.h>

#include <cmath>

#include "CwdFixture.h"
#include "script/cwd/WorkEffects.h"

namespace {

class Motions : public qvtest::CwdTest {
 protected:
  void SetUp() override {
    qvtest::CwdTest::SetUp();
    work = newWork();
    ASSERT_GE(work, 0);
    j = JS_JointGet(work, 2);
  }
  // One update; the joint's x position after it.
  float update() {
    JS_WorkUpdate(work);
    return j->position.x;
  }
  int32_t work = -1;
  JsJoint* j = nullptr;
};

TEST_F(Motions, LinearTweenReachesTenPercentOnTheSecondUpdateAndReleasesOnTheEleventh) {
  ASSERT_EQ(JS_TweenAttach(work, 2, kJsChannelPosition, kWorkEaseLinear, 1, 100.0f, 0.0f, 0.0f, 10), 1);
  EXPECT_FLOAT_EQ(update(), 0.0f);  // elapsed -1 -> 0
  EXPECT_FLOAT_EQ(update(), 10.0f);
  for (int i = 3; i <= 10; ++i) update();
  EXPECT_FLOAT_EQ(j->position.x, 90.0f);
  EXPECT_EQ(JS_EffectKind(work, 2, kJsChannelPosition), 1);
  EXPECT_FLOAT_EQ(update(), 100.0f);
  EXPECT_EQ(JS_EffectKind(work, 2, kJsChannelPosition), -1) << "released on the eleventh update";
}

TEST_F(Motions, InOutTweenSpendsThreeFramesInItsFirstHalfAndTwoInItsSecond) {
  ASSERT_EQ(JS_TweenAttach(work, 2, kJsChannelPosition, kWorkEaseInOut, 1, 10.0f, 0.0f, 0.0f, 5), 1);
  update();
  std::vector<float> seen;
  for (int i = 0; i < 5; ++i) seen.push_back(update());
  // Ease-in to the midpoint over two frames, held there for the third frame of the first half.
  EXPECT_NEAR(seen[0], (1.0f - std::sin(0.5f * kWorkHalfPi + kWorkHalfPi)) * 5.0f, 1e-4);
  EXPECT_FLOAT_EQ(seen[1], 5.0f);
  EXPECT_FLOAT_EQ(seen[2], 5.0f);
  // Ease-out from the midpoint over the remaining three frames, ending on its second frame here.
  EXPECT_NEAR(seen[3], 5.0f + std::sin(2.0f / 3.0f * kWorkHalfPi) * 5.0f, 1e-4);
  EXPECT_FLOAT_EQ(seen[4], 10.0f);
  EXPECT_EQ(JS_EffectKind(work, 2, kJsChannelPosition), -1);
}

TEST_F(Motions, ARelativeTweenLeavesAComponentMarkedToKeepUntouched) {
  JS_JointSetPosition(j, 1.0f, 2.0f, 3.0f);
  ASSERT_EQ(JS_TweenAttach(work, 2, kJsChannelPosition, kWorkEaseLinear, 0, 10.0f, 900000.0f, -3.0f, 2), 1);
  for (int i = 0; i < 3; ++i) update();
  EXPECT_FLOAT_EQ(j->position.x, 11.0f);
  EXPECT_FLOAT_EQ(j->position.y, 2.0f);
  EXPECT_FLOAT_EQ(j->position.z, 0.0f);
}

TEST_F(Motions, HardOscillationGoesFromAToBAndBack) {
  const float a[3] = {10.0f, 0.0f, 0.0f}, b[3] = {-10.0f, 0.0f, 0.0f};
  ASSERT_EQ(JS_OscillateAttach(work, 2, kJsChannelPosition, 0, a, b, 8.0f), 1);
  update();
  std::vector<float> seen;
  for (int i = 0; i < 9; ++i) seen.push_back(update());  // elapsed 1..7, then 8 -> 0, then 1
  EXPECT_GT(seen[0], 7.0f);                // near A
  EXPECT_NEAR(seen[3], -10.0f, 0.01f);     // halfway: B
  EXPECT_NEAR(seen[7], 10.0f, 0.01f);      // a full period: A again
  EXPECT_FLOAT_EQ(seen[8], seen[0]);       // and it repeats
}

TEST_F(Motions, VelocityRampAddsItsVelocityTimesTheStep) {
  const float v0[3] = {1.0f, 0.0f, 0.0f}, v1[3] = {3.0f, 0.0f, 0.0f};
  ASSERT_EQ(JS_VelocityAttach(work, 2, kJsChannelPosition, v0, v1, 2.0f), 1);
  EXPECT_FLOAT_EQ(update(), 1.0f);  // t 0
  EXPECT_FLOAT_EQ(update(), 3.0f);  // t 0.5
  EXPECT_FLOAT_EQ(update(), 6.0f);  // past the ramp: V1 for ever
  EXPECT_FLOAT_EQ(update(), 9.0f);
}

TEST_F(Motions, AHalfTimeScaleTakesTwiceTheUpdates) {
  setTimeScale(0.5f);
  ASSERT_EQ(JS_TweenAttach(work, 2, kJsChannelPosition, kWorkEaseLinear, 1, 100.0f, 0.0f, 0.0f, 10), 1);
  int updates = 0;
  while (JS_EffectKind(work, 2, kJsChannelPosition) != -1 && updates < 100) {
    update();
    ++updates;
  }
  EXPECT_EQ(updates, 22);  // two to reach frame 0, twenty to reach frame 10
  JS_GetWork(work)->unscaled = 1;
  ASSERT_EQ(JS_TweenAttach(work, 2, kJsChannelPosition, kWorkEaseLinear, 1, 0.0f, 0.0f, 0.0f, 10), 1);
  for (updates = 0; JS_EffectKind(work, 2, kJsChannelPosition) != -1 && updates < 100; ++updates) update();
  EXPECT_EQ(updates, 11) << "an unscaled work's motions take one frame per update";
}

TEST_F(Motions, AttachingRefusesBadWorksJointsAndChannels) {
  EXPECT_EQ(JS_TweenAttach(-1, 0, kJsChannelPosition, 0, 1, 0, 0, 0, 5), -1);
  EXPECT_EQ(JS_TweenAttach(work, 8, kJsChannelPosition, 0, 1, 0, 0, 0, 5), -1);
  EXPECT_EQ(JS_TweenAttach(work, 0, 7, 0, 1, 0, 0, 0, 5), -1);
  EXPECT_EQ(JS_TweenAttach(JS_GetWorkCount(), 0, kJsChannelPosition, 0, 1, 0, 0, 0, 5), -1);
}

TEST_F(Motions, RibbonWithLagOneHoldsTheEndsOfNFramesAgoInSampleN) {
  ASSERT_EQ(JS_RibbonAttach(work, 2, nullptr, 0.0f, 1.0f, 4, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}), 1);
  std::vector<float> xs;
  for (int frame = 0; frame < 8; ++frame) {
    const float x = static_cast<float>(frame * frame);  // positions that never repeat a step
    JS_JointSetPosition(j, x, 0.0f, 0.0f);
    xs.push_back(x);
    update();
  }
  const WorkRibbonState* s = JS_RibbonState(work, 2);
  ASSERT_NE(s, nullptr);
  for (int n = 0; n < 6; ++n) {
    EXPECT_FLOAT_EQ(s->samplesA[n].x, xs[xs.size() - 1 - static_cast<size_t>(n)]) << "sample " << n;
    EXPECT_FLOAT_EQ(s->samplesB[n].y, 1.0f);
  }
}

TEST(WorkAngles, DifferencesTakeTheShorterWay) {
  EXPECT_NEAR(workAngleDifference(3.0f, -3.0f), 2.0f * kWorkPi - 6.0f, 1e-5);
  EXPECT_NEAR(workAngleDifference(-3.0f, 3.0f), -(2.0f * kWorkPi - 6.0f), 1e-5);
  EXPECT_NEAR(workAngleDifference(0.5f, 1.0f), 0.5f, 1e-6);
  EXPECT_NEAR(workAngleReduce(3.0f * kWorkPi), kWorkPi, 1e-5);
}

}  // namespace
