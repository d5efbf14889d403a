// The game speed: targets held to the maximum, timed changes that return to normal, the flags of a
// change and the pushes to the registered consumers (recording fakes).

#include <gtest/gtest.h>

#include <vector>

#include "runtime/memory/MlMemory.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/speed/SpeedWork.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

// The rate the fake source reports. The source lambda captures nothing and reads this variable on
// each call, so a test can change the rate while the speed task exists.
float gRate = 60.0f;
std::vector<float> gAnim, gWork, gTrail;

class SpeedWorkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Memory comes first, then the task system, then the speed task that runs in it; TearDown goes
    // back in the opposite order.
    ASSERT_EQ(mlMemory::Setup(1 << 20, 256, 1 << 20, 2048), 0);
    ASSERT_EQ(gtfInit(), 0);
    gRate = 60.0f;
    frameRateSetSource([] { return gRate; });
    gAnim.clear();
    gWork.clear();
    gTrail.clear();
    speedWorkSetConsumer(SpeedConsumer::AnimSpeedScale, [](float f) { gAnim.push_back(f); });
    speedWorkSetConsumer(SpeedConsumer::WorkTimeScale, [](float f) { gWork.push_back(f); });
    speedWorkSetConsumer(SpeedConsumer::TrailSpeed, [](float f) { gTrail.push_back(f); });
    ASSERT_TRUE(speedWorkCreate(1.0f));
    frames(2);  // the task joins the pass
  }
  void TearDown() override {
    speedWorkDestroy();
    // The casts cover the three consumers registered in SetUp, so that no recording lambda stays
    // registered after the test.
    for (int i = 0; i < 3; ++i) speedWorkSetConsumer(static_cast<SpeedConsumer>(i), nullptr);
    gtfTerm();
    mlMemory::Release();
    frameRateSetSource(nullptr);
  }
  static void frames(int n) {
    for (int i = 0; i < n; ++i) gtfGetManager()->Run(nullptr, kPruvTaskRun);
  }
};

TEST_F(SpeedWorkTest, TargetsAreHeldToTheMaximumAndTakeEffectNextFrame) {
  const struct {
    float maximum, asked, factor;
  } cases[] = {{1.0f, 2.0f, 1.0f}, {1.0f, 0.5f, 0.5f}, {2.0f, 1.5f, 1.5f}, {1.0f, -1.0f, 0.0f}};
  for (const auto& c : cases) {
    // Calling create while the task exists gives it the new maximum and makes no second task.
    ASSERT_TRUE(speedWorkCreate(c.maximum));
    speedWorkSetTarget(c.asked);
    // The target is already held to its range here, while the factor follows with the next frame.
    // With a maximum of 1.0, asking for 2.0 gives 1.0; asking for -1.0 gives 0.0.
    EXPECT_FLOAT_EQ(speedWorkGetWork()->target, c.factor);
    frames(1);
    EXPECT_FLOAT_EQ(speedWorkGetFactor(), c.factor) << c.asked;
  }
  EXPECT_TRUE(speedWorkIsStopped()) << "the last change stopped the game";
  EXPECT_TRUE(speedWorkIsChanged());
  EXPECT_FLOAT_EQ(speedWorkGetPrevious(), 1.5f);
  speedWorkSetTarget(1.0f);
  frames(1);
  EXPECT_TRUE(speedWorkWasStopped());
  EXPECT_FALSE(speedWorkIsStopped());
  EXPECT_FLOAT_EQ(speedWorkGetPrevious(), 1.5f) << "a stop does not count as a speed to go back to";
  frames(1);
  EXPECT_FALSE(speedWorkIsChanged());
  // Every change reached all three consumers, once.
  const std::vector<float> want = {1.0f, 0.5f, 1.5f, 0.0f, 1.0f};
  // The start and the first case both come to 1.0 and share one entry, because a speed that stays
  // the same is not pushed again.
  EXPECT_EQ(gAnim, want);
  EXPECT_EQ(gWork, want);
  EXPECT_EQ(gTrail, want);
}

TEST_F(SpeedWorkTest, ATimedChangeReturnsToNormalSpeedAfterItsTime) {
  for (float rate : {60.0f, 30.0f}) {
    SCOPED_TRACE(rate);
    gRate = rate;
    const int perSecond = static_cast<int>(rate);
    // The duration counts sixtieths of a second, not frames: 60 lasts 60 frames at a rate of 60
    // and 30 frames at a rate of 30.
    speedWorkRamp(0.3f, 60.0f);
    frames(1);
    EXPECT_FLOAT_EQ(speedWorkGetFactor(), 0.3f);
    // A change is already running, so this one is ignored; otherwise the factor below would be
    // 0.5.
    speedWorkRamp(0.5f, 10.0f);  // one at a time
    frames(perSecond - 1);
    EXPECT_FLOAT_EQ(speedWorkGetFactor(), 0.3f);
    frames(1);
    EXPECT_FLOAT_EQ(speedWorkGetFactor(), 1.0f) << "back to normal a second after the change";
  }
  // A slowed game takes no timed change; a target cancels one that runs.
  speedWorkSetTarget(0.5f);
  frames(1);
  speedWorkRamp(0.2f, 30.0f);
  frames(1);
  EXPECT_FLOAT_EQ(speedWorkGetFactor(), 0.5f);
  speedWorkSetTarget(1.0f);
  frames(1);
  speedWorkRamp(0.2f, 30.0f);
  frames(1);
  speedWorkSetTarget(0.7f);
  // The rate is still 30 from the loop, so the cancelled change would have ended after 15 frames
  // and set the speed to 1.0. Staying at 0.7 for 60 frames shows that it is gone.
  frames(60);
  EXPECT_FLOAT_EQ(speedWorkGetFactor(), 0.7f);
}

TEST_F(SpeedWorkTest, WithoutTheTaskTheSpeedIsNormal) {
  speedWorkDestroy();
  frames(1);
  EXPECT_FALSE(speedWorkExists());
  EXPECT_FLOAT_EQ(speedWorkGetFactor(), 1.0f);
  EXPECT_FLOAT_EQ(speedWorkGetPrevious(), 1.0f);
  // Without a task both requests are dropped and not kept for later, and the factor stays 1.0.
  speedWorkSetTarget(0.1f);
  speedWorkRamp(0.1f, 10.0f);
  EXPECT_FLOAT_EQ(speedWorkGetFactor(), 1.0f);
  EXPECT_EQ(speedWorkGetWork(), nullptr);
  // Made again, once.
  ASSERT_TRUE(speedWorkCreate(1.0f));
  ASSERT_TRUE(speedWorkCreate(1.0f));
  EXPECT_EQ(gtfGetManager()->GetChildCount(gtfWork()), 1);
}

}  // namespace
