/*
 * Drives the animation banks of a runtime instance and checks frame, state bits and blend weights
 * after stepping. The fixture builds an instance with three empty banks; a test then binds a
 * motion image to a bank, plays it and advances it with ism2RtStepAnimations. Binding has to come
 * before playing, and a bank played with a fade length while another is current becomes the next
 * bank until the fade hands over. The last test runs the same calls on an instance that has no
 * banks.
 */
#include <gtest/gtest.h>

#include <vector>

#include "../runtime/RuntimeSupport.h"
#include "model/anim/Ism2Anim.h"
#include "model/runtime/Ism2RtMemory.h"
#include "model/runtime/Ism2Runtime.h"

namespace {

using ism2test::Bytes;
using ism2test::imageOf;

// The motion has timing but no channels, so these tests exercise the bank clock and never a pose.
// At speed 1 and with a play rate of 0, a step moves the frame by the rate given here.
Bytes animation(float start, float end, float rate) {
  qvtools::Ism2Document d;
  d.name = "motion";
  qvtools::Ism2WAnimation a;
  a.start = start;
  a.end = end;
  a.rate = rate;
  d.animation = a;
  return ism2test::prepared(d);
}

class Ism2Banks : public ::testing::Test {
 protected:
  void SetUp() override {
    model_ = ism2test::prepared(rttest::rigDocument());
    r_ = ism2RtCreate(imageOf(model_), 2, false);
    ASSERT_NE(r_, nullptr);
    ASSERT_TRUE(ism2RtCreateAnimations(r_, 3));
  }
  void TearDown() override {
    ism2RtDestroy(r_);
    ism2RtFree(r_);
  }
  rttest::RecordingGpu gpu_;
  // The instance is created over an image of these bytes, so they stay a member and outlive
  // TearDown.
  Bytes model_;
  ISM2RUNTIME* r_ = nullptr;
};

TEST_F(Ism2Banks, SteppingTable) {
  struct Check {
    // Steps counted from the play call. They must ascend within a case, because the loop below can
    // only step forward.
    int step;
    float frame;
    uint32_t state;
  };
  struct Case {
    const char* name;
    uint32_t mode;
    float end;
    std::vector<Check> checks;
  };
  // The short loop shows that a wrap takes the length off once and is no modulo: 0 + 1 - 0.5 =
  // 0.5, then 0.5 + 1 - 0.5 = 1.0, which lies past the end of 0.5.
  const Case cases[] = {
      {"play once", kIsm2PlayOnce, 10, {{9, 9, kIsm2BankPlaying}, {10, 10, kIsm2BankEndReached}, {11, 10, 0}, {12, 10, 0}}},
      {"loop", kIsm2PlayLoop, 10, {{10, 0, kIsm2BankLooped}, {11, 1, kIsm2BankPlaying}}},
      {"ping-pong", kIsm2PlayPingPong, 10,
       {{10, 10, kIsm2BankTurnedAtEnd}, {11, 9, kIsm2BankPlaying}, {20, 0, kIsm2BankTurnedAtStart}, {21, 1, 2}}},
      // A wrap does not carry the end bit 0x10, so a short loop goes on wrapping ...
      {"a loop shorter than a step", kIsm2PlayLoop, 0.5f, {{1, 0.5f, kIsm2BankLooped}, {2, 1.0f, kIsm2BankLooped}}},
      // ... while turns do: two in a row stop the bank.
      {"a ping-pong shorter than a step", kIsm2PlayPingPong, 0.5f,
       {{1, 0, kIsm2BankTurnedAtStart}, {2, 0, 0}, {3, 0, 0}}},
      {"step once", kIsm2PlayStepOnce, 10, {{1, 1, 0}, {2, 1, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes motion = animation(0, c.end, 1);
    ASSERT_TRUE(ism2RtSetAnimation(r_, 0, imageOf(motion)));
    ASSERT_TRUE(ism2RtPlayBank(r_, 0, 0, 0, c.mode));
    EXPECT_EQ(ism2RtGetBankState(r_, 0), kIsm2BankStarted);
    int step = 0;
    for (const Check& check : c.checks) {
      // Catches up to the step of the next check, so the steps between two checks run without
      // being compared.
      while (step < check.step) {
        ASSERT_TRUE(ism2RtStepAnimations(r_, nullptr));
        ++step;
      }
      EXPECT_FLOAT_EQ(ism2RtGetBank(r_, 0)->frame, check.frame) << "step " << step;
      EXPECT_EQ(ism2RtGetBankState(r_, 0), check.state) << "step " << step;
    }
    // Empties bank 0 while this case's motion is still alive, ready for the next case to bind its
    // own.
    ASSERT_TRUE(ism2RtUnsetAnimation(r_, 0));
  }
}

TEST_F(Ism2Banks, CrossFade) {
  Bytes walk = animation(0, 30, 1), run = animation(0, 20, 1);
  ASSERT_TRUE(ism2RtSetAnimation(r_, 0, imageOf(walk)));
  ASSERT_TRUE(ism2RtSetAnimation(r_, 1, imageOf(run)));
  ASSERT_TRUE(ism2RtPlayBank(r_, 0, 0, 0, kIsm2PlayLoop));
  ASSERT_TRUE(ism2RtStepAnimations(r_, nullptr));
  // With a fade length of 4, a step adds 1/4 to the incoming weight. Bank 0 stays current
  // meanwhile and keeps the remainder.
  ASSERT_TRUE(ism2RtPlayBank(r_, 1, 0, 4, kIsm2PlayLoop));
  const ISM2RUNTIMEANIMATIONS* a = r_->ptAnimations_;
  EXPECT_EQ(a->fadeState, kIsm2FadeStarted);
  EXPECT_EQ(a->nextBank, ism2RtGetBank(r_, 1));
  const float weights[] = {0.25f, 0.5f, 0.75f, 1.0f};
  for (float w : weights) {
    // A value no fade state is expected to have, so the check below fails if the step leaves it
    // unwritten.
    uint32_t fade = 99;
    ASSERT_TRUE(ism2RtStepAnimations(r_, &fade));
    EXPECT_EQ(fade, kIsm2FadeRunning);
    EXPECT_FLOAT_EQ(ism2RtGetLayerWeight(r_, 1), w);
    EXPECT_FLOAT_EQ(ism2RtGetLayerWeight(r_, 0), 1.0f - w);
  }
  // Full weight does not end the fade at once: the fifth step reports complete, the sixth
  // finished, and the seventh none.
  uint32_t fade = 0;
  ism2RtStepAnimations(r_, &fade);
  EXPECT_EQ(fade, kIsm2FadeComplete);
  ism2RtStepAnimations(r_, &fade);
  EXPECT_EQ(fade, kIsm2FadeFinished);
  EXPECT_EQ(a->currentBank, ism2RtGetBank(r_, 1));
  EXPECT_EQ(a->nextBank, nullptr);
  // Layers follow the roles of the banks, not their indices: layer 0 now reads bank 1, and layer 1
  // has nothing to show.
  EXPECT_FLOAT_EQ(ism2RtGetLayerWeight(r_, 0), 1.0f);
  EXPECT_EQ(ism2RtGetBankState(r_, 0), 0u);  // the old bank was reset
  EXPECT_EQ(ism2RtGetLayerState(r_, 1), kIsm2LayerEmpty);
  ism2RtStepAnimations(r_, &fade);
  EXPECT_EQ(fade, kIsm2FadeNone);
}

TEST_F(Ism2Banks, StoppingTheCurrentBankDuringAFadeSettlesIt) {
  Bytes walk = animation(0, 30, 1), run = animation(0, 20, 1);
  ASSERT_TRUE(ism2RtSetAnimation(r_, 0, imageOf(walk)));
  ASSERT_TRUE(ism2RtSetAnimation(r_, 1, imageOf(run)));
  ASSERT_TRUE(ism2RtPlayBank(r_, 0, 0, 0, kIsm2PlayLoop));
  ASSERT_TRUE(ism2RtPlayBank(r_, 1, 0, 8, kIsm2PlayLoop));
  ism2RtStepAnimations(r_, nullptr);
  // Stopped one step into a fade of 8, the current bank gives way at once and bank 1 takes its
  // place without waiting for the other steps.
  ASSERT_TRUE(ism2RtStopBank(r_, 0));
  const ISM2RUNTIMEANIMATIONS* a = r_->ptAnimations_;
  EXPECT_EQ(a->currentBank, ism2RtGetBank(r_, 1));
  EXPECT_EQ(a->nextBank, nullptr);
  EXPECT_EQ(a->fadeState, kIsm2FadeNone);
  // Later steps play the promoted bank on and never reset it.
  for (int i = 0; i < 12; ++i) ism2RtStepAnimations(r_, nullptr);
  EXPECT_NE(ism2RtGetBankState(r_, 1), 0u);
  EXPECT_FLOAT_EQ(ism2RtGetLayerWeight(r_, 0), 1.0f);

  // Stopping the next bank of a fade leaves the current one at full weight.
  ASSERT_TRUE(ism2RtPlayBank(r_, 0, 0, 8, kIsm2PlayLoop));
  ism2RtStepAnimations(r_, nullptr);
  // The roles are now swapped: bank 1 is current and bank 0, still bound to its motion, is the one
  // fading in. The 12 steps that follow outlast the fade of 8, so a leftover fade would show up as
  // a change of current bank.
  ASSERT_TRUE(ism2RtStopBank(r_, 0));
  EXPECT_EQ(a->nextBank, nullptr);
  EXPECT_FLOAT_EQ(a->currentWeight, 1.0f);
  for (int i = 0; i < 12; ++i) ism2RtStepAnimations(r_, nullptr);
  EXPECT_EQ(a->currentBank, ism2RtGetBank(r_, 1));
}

TEST_F(Ism2Banks, RatesPausesRewindAndPhase) {
  Bytes walk = animation(10, 30, 2), short0 = animation(5, 5, 1);
  ASSERT_TRUE(ism2RtSetAnimation(r_, 0, imageOf(walk)));
  ASSERT_TRUE(ism2RtSetAnimation(r_, 0, imageOf(walk)));  // already bound: nothing to do
  ASSERT_TRUE(ism2RtSetAnimation(r_, 2, imageOf(short0)));
  EXPECT_FALSE(ism2RtSetAnimation(r_, 3, imageOf(walk)));  // past the banks
  EXPECT_FALSE(ism2RtSetAnimation(r_, 1, imageOf(model_)));  // no animation list
  EXPECT_EQ(ism2RtGetBankState(r_, 1), kIsm2BankMissing);

  ASSERT_TRUE(ism2RtPlayBank(r_, 0, 120, 0, kIsm2PlayLoop));
  EXPECT_FLOAT_EQ(ism2RtGetBank(r_, 0)->rate, 0.5f);  // a quarter of the base rate
  ism2RtStepAnimations(r_, nullptr);
  EXPECT_FLOAT_EQ(ism2RtGetBank(r_, 0)->frame, 10.5f);
  // Speed multiplies the bank's rate: 0.5 * 2 = 1 frame a step, from 10.5 to 11.5.
  ism2RtSetSpeed(r_, 2.0f);
  ism2RtStepAnimations(r_, nullptr);
  EXPECT_FLOAT_EQ(ism2RtGetBank(r_, 0)->frame, 11.5f);
  EXPECT_FLOAT_EQ(ism2RtGetBank(r_, 0)->speed, 2.0f);

  ism2RtPauseLayers(r_, true);
  EXPECT_EQ(ism2RtGetBankState(r_, 0), kIsm2BankPlaying | kIsm2BankPaused);
  ism2RtStepAnimations(r_, nullptr);
  EXPECT_FLOAT_EQ(ism2RtGetBank(r_, 0)->frame, 11.5f);
  ism2RtPauseLayers(r_, false);
  EXPECT_EQ(ism2RtGetBankState(r_, 0), kIsm2BankPlaying);

  ASSERT_TRUE(ism2RtRewindLayers(r_));
  EXPECT_FLOAT_EQ(ism2RtGetBank(r_, 0)->frame, 10.0f);
  EXPECT_EQ(ism2RtGetBankState(r_, 0), kIsm2BankStarted);

  // Phase 0.25 of 10..30 is frame 15; a bank without length hands on its start frame.
  ism2RtGetBank(r_, 0)->frame = 15.0f;
  ASSERT_TRUE(ism2RtTransferPhase(r_, 0, 2));
  EXPECT_FLOAT_EQ(ism2RtGetBank(r_, 2)->frame, 5.0f);
  // Bank 2 runs from 5 to 5, so its phase counts as 0 instead of dividing by a zero length, and
  // bank 0 lands on its start frame 10.
  ASSERT_TRUE(ism2RtTransferPhase(r_, 2, 0));
  EXPECT_FLOAT_EQ(ism2RtGetBank(r_, 0)->frame, 10.0f);

  ASSERT_TRUE(ism2RtStartBank(r_, 0, kIsm2PlayOnce, 0, 100));
  EXPECT_FLOAT_EQ(ism2RtGetBank(r_, 0)->frame, 30.0f);  // held at the end
  EXPECT_FALSE(ism2RtSetBankRate(r_, 0, 0));
  // Weights above 1 are clamped, not refused, whereas the zero rate before it is turned down.
  ASSERT_TRUE(ism2RtSetBankWeight(r_, 0, 3.0f));
  EXPECT_FLOAT_EQ(ism2RtGetBankWeight(r_, 0), 1.0f);

  // A second set of banks lets go of the first.
  ASSERT_TRUE(ism2RtCreateAnimations(r_, 1));
  EXPECT_EQ(ism2RtGetBankCount(r_), 1u);
  EXPECT_EQ(ism2RtGetLayerState(r_, 0), kIsm2LayerEmpty);
  EXPECT_TRUE(ism2RtUnsetAnimation(r_, 0));  // nothing bound: nothing to do
}

TEST(Ism2BanksWithout, AnimationsReportMissing) {
  rttest::RecordingGpu gpu;
  Bytes model = ism2test::prepared(rttest::rigDocument());
  ISM2RUNTIME* r = ism2RtCreate(imageOf(model), 2, false);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(ism2RtStepAnimations(r, nullptr));
  EXPECT_FALSE(ism2RtPlayBank(r, 0, 0, 0, 1));
  EXPECT_EQ(ism2RtGetLayerState(r, 0), kIsm2BankMissing);
  // The call fails for want of banks, yet the instance still stores the new speed.
  EXPECT_FALSE(ism2RtSetSpeed(r, 2.0f));
  EXPECT_FLOAT_EQ(r->speed, 2.0f);
  ism2RtDestroy(r);
  ism2RtFree(r);
}

}  // namespace
