// The controllers on a prepared face, driven by the kernel clock as the program drives them (a fake
// clock here) and by the C-runtime generator (seeded, or scripted through FakeRandom).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "FakeClock.h"
#include "FakeRandom.h"
#include "LogCapture.h"
#include "PortraitFixture.h"
#include "portrait/control/MpControl.h"
#include "runtime/util/CrtRandom.h"
#include "sources/kernel/Kernel.h"

namespace portraittest {
namespace {

class Controls : public RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    crtSrand(1234);
    face_ = make(documentOf(39));
    ASSERT_NE(face_, nullptr) << mpGetErrorReason();
    ASSERT_EQ(mpPrepareFace(face_), 1);
  }
  void TearDown() override {
    mpDestroyFace(face_);
    RuntimeTest::TearDown();
  }
  // The portrait clock: kernel microseconds / 1000.
  uint32_t now() const { return static_cast<uint32_t>(kernelGetTimeMicro() / 1000); }
  int32_t step(double fps = 60.0) {
    clock_.advanceFrame(fps);
    return mpUpdateFace(face_, now());
  }
  // Sways, blinks, eye jitter and idle animation off, so poses and weights show alone.
  void quiet() {
    for (int32_t n : {0, 1, 2, 9, 12, 16, 20}) mpSetSettingInt(face_, n, 0);
    const std::vector<float> none(static_cast<size_t>(face_->numExpr), 0.0f);
    mpSetExprGain(face_, 19, none.data());
  }

  qvtest::FakeClock clock_{5000000};
  MpFace* face_ = nullptr;
};

TEST_F(Controls, AnUpdateAtAnUnchangedTimeChangesNothing) {
  ASSERT_EQ(mpUpdateFace(face_, now()), 1);
  EXPECT_EQ(step(), 1);
  std::vector<float> weights(face_->out.weights, face_->out.weights + face_->numExpr);
  const FaceOutput before = face_->out;
  EXPECT_EQ(mpUpdateFace(face_, now()), 0);
  EXPECT_EQ(mpUpdateFace(face_, now() - 5), 0);
  EXPECT_EQ(std::memcmp(&before, &face_->out, sizeof before), 0);
  EXPECT_TRUE(std::equal(weights.begin(), weights.end(), face_->out.weights));
  EXPECT_EQ(mpUpdateFace(face_, 0), 0);
}

TEST_F(Controls, SwaysStayInTheirAmplitudeAndBlinksComeEvery1200To2670Ms) {
  int32_t lastBlink = face_->blink.start, lastSway = face_->sway[1].start;
  std::vector<int32_t> blinkGaps, swayGaps;
  for (int32_t frame = 0; frame < 60 * 90; ++frame) {
    ASSERT_EQ(step(), 1);
    for (const MpSway& s : face_->sway) {
      EXPECT_GE(s.value, -6.0f);
      EXPECT_LE(s.value, 6.0f);
    }
    if (face_->blink.start != lastBlink) {
      if (lastBlink != 0) blinkGaps.push_back(face_->blink.start - lastBlink);
      lastBlink = face_->blink.start;
    }
    if (face_->sway[1].start != lastSway) {
      if (lastSway != 0) swayGaps.push_back(face_->sway[1].start - lastSway);
      lastSway = face_->sway[1].start;
    }
    for (float level : face_->out.blinkR) {
      EXPECT_GE(level, 0.0f);
      EXPECT_LE(level, 1.0f);
    }
  }
  // A gap ends at the first frame at or past the interval (frames of 16 ms).
  ASSERT_GE(blinkGaps.size(), 30u);
  EXPECT_GE(*std::min_element(blinkGaps.begin(), blinkGaps.end()), 1200);
  EXPECT_LE(*std::max_element(blinkGaps.begin(), blinkGaps.end()), 2670 + 17);
  ASSERT_GE(swayGaps.size(), 40u);
  EXPECT_GE(*std::min_element(swayGaps.begin(), swayGaps.end()), 600);
  EXPECT_LE(*std::max_element(swayGaps.begin(), swayGaps.end()), 2070 + 17);
  EXPECT_GT(*std::max_element(blinkGaps.begin(), blinkGaps.end()), 2000) << "the whole range is used";
}

TEST_F(Controls, TheRandomNumbersAreTheFifteenBitRuntimeOnes) {
  // Scripted: a blink's depth is 0.5 + 0.8 x (number / 32767) with kind weights 5, 1, 1.
  qvtest::FakeRandom random({0});
  random.alsoCrtRand();
  ASSERT_EQ(mpUpdateFace(face_, now()), 1);
  EXPECT_FLOAT_EQ(face_->blink.depth, 0.5f);
  EXPECT_EQ(face_->blink.interval, 1200);
  EXPECT_EQ(face_->blink.kind, 0);
  random.script({32767, 49, 6});
  clock_.advanceMillis(1300);
  ASSERT_EQ(mpUpdateFace(face_, now()), 1);
  EXPECT_FLOAT_EQ(face_->blink.depth, 1.0f);
  EXPECT_EQ(face_->blink.interval, 1200 + 30 * 49);
  EXPECT_EQ(face_->blink.kind, 2);
}

TEST_F(Controls, ALipClipFadesInPlaysAndFadesOut) {
  quiet();
  std::vector<uint8_t> samples(30, 0x81);  // shape 1, half loud
  MpClip clip{2.0f, 30, 0.0f, 30, samples.data()};
  ASSERT_EQ(mpStartClip(face_, &clip, 100, 200), 1);
  EXPECT_EQ(clip.gain, 1.0f);
  EXPECT_EQ(face_->clip.duration, 1000);
  const uint32_t t0 = now();
  struct Moment {
    uint32_t at;
    int32_t state;
  };
  for (const Moment& m : {Moment{0, kMpClipFadingIn}, Moment{50, kMpClipFadingIn}, Moment{500, kMpClipPlaying},
                          Moment{1050, kMpClipPlaying}, Moment{1150, kMpClipFadingOut}, Moment{1350, kMpClipIdle}}) {
    ASSERT_EQ(mpUpdateFace(face_, t0 + m.at), 1);
    EXPECT_EQ(mpGetClipState(face_), m.state) << m.at;
  }
  EXPECT_FLOAT_EQ(face_->clip.weight.cur, 1.0f);
  // While it plays the face's own mouth gives way to the clip's.
  ASSERT_EQ(mpStartClip(face_, &clip, 100, 200), 1);
  const uint32_t t1 = t0 + 2000;
  ASSERT_EQ(mpUpdateFace(face_, t1), 1);
  ASSERT_EQ(mpUpdateFace(face_, t1 + 300), 1);
  EXPECT_FLOAT_EQ(face_->clip.weight.cur, 0.0f);
  EXPECT_NEAR(mpGetClipProgress(face_), 0.2f, 1e-5f);
  // Paused, time stops for the clip; resumed, it goes on from where it was.
  mpPauseClip(face_);
  ASSERT_EQ(mpUpdateFace(face_, t1 + 800), 1);
  EXPECT_EQ(mpGetClipState(face_), kMpClipPaused);
  EXPECT_NEAR(mpGetClipProgress(face_), 0.2f, 1e-5f);
  mpResumeClip(face_);
  ASSERT_EQ(mpUpdateFace(face_, t1 + 900), 1);
  EXPECT_EQ(mpGetClipState(face_), kMpClipPlaying);
  EXPECT_NEAR(mpGetClipProgress(face_), 0.2f, 1e-5f);
  // Stopped, the next update ends it at once.
  mpStopClip(face_);
  ASSERT_EQ(mpUpdateFace(face_, t1 + 910), 1);
  EXPECT_EQ(mpGetClipState(face_), kMpClipStopped);
  EXPECT_FLOAT_EQ(face_->clip.weight.cur, 1.0f);

  MpClip bad = clip;
  EXPECT_EQ(mpStartClip(face_, &bad, 0, 100), 0);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  bad.rate = 0;
  EXPECT_EQ(mpStartClip(face_, &bad, 1, 1), 0);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
}

TEST_F(Controls, TheLipTrackHearsSilencePastTheClipsEnd) {
  quiet();
  // One shape throughout: the search for the next shape runs past the last sample, where only silence
  // (shape 0) can differ; that segment lasts to the clip's end.
  std::vector<uint8_t> samples(30, 0xFE);  // shape 2, loud
  MpClip clip{1.0f, 30, 0.0f, 30, samples.data()};
  ASSERT_EQ(mpStartClip(face_, &clip, 1, 1), 1);
  const uint32_t t0 = now();
  ASSERT_EQ(mpUpdateFace(face_, t0), 1);
  ASSERT_EQ(mpUpdateFace(face_, t0 + 10), 1);  // the first segment: from silence to shape 2
  ASSERT_EQ(mpUpdateFace(face_, t0 + 20), 1);  // the next one: shape 2 to the end
  EXPECT_EQ(face_->clip.lip.curShape, 0);
  EXPECT_EQ(face_->clip.lip.prevShape, 2);
  EXPECT_EQ(face_->clip.lip.segDuration, 1000 - 19);
  float mouth[3] = {-1, -1, -1};
  mpGetClipMouth(face_, t0 + 500, mouth);
  EXPECT_GT(mouth[2], 0.0f);
  EXPECT_GE(mouth[0], 0.0f);
  // The mouth shapes drive the layer slots.
  ASSERT_EQ(mpUpdateFace(face_, t0 + 520), 1);
  EXPECT_FLOAT_EQ(face_->out.weights[7], face_->clip.lip.mouth[2]);
}

TEST_F(Controls, PosesTakeEffectAndTimesCompareAcrossTheClocksWrap) {
  quiet();
  const float pose[3] = {4.0f, -2.0f, 1.0f};
  ASSERT_EQ(mpSetHeadPose(face_, 0, pose, 1.0f), 1);
  ASSERT_EQ(step(), 1);
  EXPECT_FLOAT_EQ(face_->out.headRot[0], 4.0f);
  EXPECT_FLOAT_EQ(face_->out.headRot[1], -2.0f);
  EXPECT_EQ(mpSetHeadPose(face_, -1, pose, 1.0f), 0);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);

  // A 100 ms tween started 20 ms before the millisecond clock wraps is half way 30 ms after it.
  const uint32_t before = 0xFFFFFFFFu - 19;
  face_->lastTime = before - 16;
  ASSERT_EQ(mpUpdateFace(face_, before), 1);
  const float body[3] = {2.0f, 0, 0};
  ASSERT_EQ(mpSetBodyPose(face_, 100, body, 1.0f), 1);
  ASSERT_EQ(mpUpdateFace(face_, before + 1), 1);
  ASSERT_EQ(mpUpdateFace(face_, before + 51), 1);
  EXPECT_NEAR(face_->out.bodyMove[0], 1.0f, 1e-5f);
  EXPECT_EQ(mpUpdateFace(face_, before + 40), 0) << "earlier than the last update, across the wrap";
  ASSERT_EQ(mpUpdateFace(face_, before + 200), 1);
  EXPECT_FLOAT_EQ(face_->out.bodyMove[0], 2.0f);
}

TEST_F(Controls, LookAndEyeTargetMoveTheEyesWithinTheirLimits) {
  quiet();
  const float right[2] = {1.0f, 0.5f};
  ASSERT_EQ(mpSetLookAt(face_, 0, right, 1.0f), 1);
  ASSERT_EQ(step(), 1);
  // Shift x 0.2 is limited to 0.07; the face turns -8 degrees about y.
  EXPECT_FLOAT_EQ(face_->out.eyeR[0], 0.07f + face_->gaze.dx);
  EXPECT_FLOAT_EQ(face_->out.headRot[1], -8.0f);
  const float up[2] = {0.5f, 0.0f};
  ASSERT_EQ(mpSetLookAt(face_, 0, up, 1.0f), 1);
  ASSERT_EQ(step(), 1);
  // Looking down lowers the lids: the blink floor is angle x down factor.
  EXPECT_FLOAT_EQ(face_->look.angleX.cur, -8.0f);
  for (float level : face_->out.blinkR) EXPECT_GE(level, -8.0f * -0.0375f - 1e-6f);
  const float target[2] = {0.0f, 1.0f};
  ASSERT_EQ(mpSetEyeTarget(face_, 0, target, 0.5f, 7), 1);
  EXPECT_EQ(face_->eyeTarget.hold, 1);
  ASSERT_EQ(step(), 1);
  EXPECT_FLOAT_EQ(face_->look.shiftX.cur, -0.1f);
  EXPECT_FLOAT_EQ(face_->look.shiftY.cur, 0.07f);
  float limits[7];
  mpGetLookLimits(face_, limits);
  EXPECT_FLOAT_EQ(limits[0], 0.07f);
  EXPECT_FLOAT_EQ(limits[6], -0.0375f);
}

TEST_F(Controls, ExpressionBlendsAndPresets) {
  quiet();
  std::vector<float> weights(16, 0.0f);
  weights[3] = 2.0f;  // limited to 1
  EXPECT_EQ(mpSetExpression(face_, 0, weights.data(), 1.0f), 0);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  ASSERT_EQ(mpSetExpression(face_, 200, weights.data(), 1.0f), 1);
  const uint32_t t0 = now();
  EXPECT_EQ(mpGetExpressionState(face_, t0), 0) << "before its start";
  ASSERT_EQ(mpUpdateFace(face_, t0), 1);
  ASSERT_EQ(mpUpdateFace(face_, t0 + 100), 1);
  EXPECT_EQ(mpGetExpressionState(face_, t0 + 100), 1);
  EXPECT_NEAR(face_->out.weights[3], 0.5f, 1e-5f);
  EXPECT_EQ(mpGetExpressionState(face_, t0 + 200), 0);
  EXPECT_EQ(mpGetExpressionState(face_, t0 + 201), 2);

  EXPECT_EQ(mpApplyPreset(face_, 1), -1);
  EXPECT_EQ(mpApplyPreset(face_, -2), 1);
  ASSERT_EQ(mpApplyPreset(face_, 0), 1);
  EXPECT_EQ(face_->presetActive, 1);
  ASSERT_EQ(mpUpdateFace(face_, t0 + 1000), 1);
  ASSERT_EQ(mpUpdateFace(face_, t0 + 1400), 1);
  EXPECT_FLOAT_EQ(face_->out.weights[3], 1.0f);
  EXPECT_FLOAT_EQ(face_->out.weights[7], 0.2f);
  // A clip started under a preset brings in the preset's start weights after its fade-in.
  std::vector<uint8_t> samples(30, 0);
  MpClip clip{1.0f, 30, 0.0f, 30, samples.data()};
  ASSERT_EQ(mpStartClip(face_, &clip, 100, 100), 1);
  EXPECT_EQ(face_->preset.pendingStart, 1);
  ASSERT_EQ(mpUpdateFace(face_, t0 + 1500), 1);
  ASSERT_EQ(mpUpdateFace(face_, t0 + 1650), 1);
  EXPECT_EQ(face_->preset.pendingStart, 0);
  ASSERT_EQ(mpUpdateFace(face_, t0 + 2000), 1);
  EXPECT_FLOAT_EQ(face_->exprBlend.cur[3], 0.5f);
  // A negative row blends everything out and ends the preset.
  EXPECT_EQ(mpApplyPreset(face_, -1), 1);
  EXPECT_EQ(face_->presetActive, 0);
}

TEST_F(Controls, SettingsRefuseWhatWouldDivideByZero) {
  const int32_t none[3] = {0, 0, 0};
  EXPECT_EQ(mpSetSettingInts(face_, 11, none), 0);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  int32_t kinds[3];
  ASSERT_EQ(mpGetSettingInts(face_, 11, kinds), 1);
  EXPECT_EQ(kinds[0], 5);
  EXPECT_EQ(kinds[2], 1);
  EXPECT_EQ(mpSetSettingFloat(face_, 3, 0.0f), 0);
  EXPECT_EQ(mpSetSettingFloat(face_, 6, 0.0f), 1);
  EXPECT_EQ(mpGetSettingFloat(face_, 6), 0.0f);
  EXPECT_EQ(mpSetSettingFloat(face_, 19, 1.0f), 0);
  EXPECT_EQ(mpGetSettingInt(face_, 3), -1);
  EXPECT_EQ(mpSetLayerSlots(face_, 5, 6, face_->numExpr), -1);
  EXPECT_EQ(mpSetLayerSlots(face_, -1, 6, 7), -1);
  EXPECT_EQ(face_->clip.layerSlot[2], 7);
  EXPECT_EQ(mpSetLayerSlots(face_, 8, 9, 10), 1);
  std::vector<float> gains(16, 2.0f);
  ASSERT_EQ(mpSetExprGain(face_, 19, gains.data()), 1);
  EXPECT_EQ(face_->idle.gain[15], 1.0f);
  // Stopping the idle waves over no time is refused.
  mpSetPartsValue(face_, static_cast<int32_t>(now()));
  EXPECT_EQ(mpStopPartsValue(face_, 0), 0);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  EXPECT_EQ(face_->idle.stopping, 0);
}

// A divisor so small that the idle step overflows (a damaged file's word 1 read as a float is one):
// the face's own is refused at preparation with a line and its default kept, a setter refuses it too,
// and an overflowing step from a divisor the setter takes leaves the phases, and so the weights, numbers.
TEST_F(Controls, IdleDivisorsThatOverflowTheStepAreRefusedOrSkipped) {
  constexpr float kSubnormal = 1.4e-45f, kTiny = 2.0e-38f;
  PortraitFaceDocument d = documentOf(39);
  d.settings.idleSpeedDiv = kSubnormal;
  MpFace* face = make(d);
  ASSERT_NE(face, nullptr) << mpGetErrorReason();
  qvtest::LogCapture log;
  ASSERT_EQ(mpPrepareFace(face), 1);
  EXPECT_TRUE(log.contains("portrait: the face's setting 17 is refused (0, subnormal or not a number); it keeps 1"));
  EXPECT_EQ(mpGetSettingFloat(face, 17), 1.0f);
  mpDestroyFace(face);

  for (const float bad : {kSubnormal, -kSubnormal, std::numeric_limits<float>::infinity(),
                          std::numeric_limits<float>::quiet_NaN()})
    EXPECT_EQ(mpSetSettingFloat(face_, 18, bad), 0) << bad;
  EXPECT_EQ(mpSetSettingFloat(face_, 14, std::numeric_limits<float>::quiet_NaN()), 0);
  ASSERT_EQ(mpSetSettingFloat(face_, 17, kTiny), 1);
  ASSERT_EQ(mpSetSettingFloat(face_, 18, -kTiny), 1);
  for (int32_t i = 0; i < 20; ++i) ASSERT_EQ(step(10.0), 1);
  for (int32_t k = 0; k < 7; ++k) {
    EXPECT_TRUE(std::isfinite(face_->idle.phase[k])) << k;
    EXPECT_LT(std::fabs(face_->idle.phase[k]), 360.0f) << k;
  }
  for (int32_t i = 0; i < face_->numExpr; ++i) EXPECT_TRUE(std::isfinite(face_->out.weights[i])) << i;
}

TEST_F(Controls, IdleWavesRunFromThePartAnimationTableAndWindDown) {
  // The example's table animates expression 8 after 500 ms at half amplitude.
  EXPECT_EQ(face_->idle.animOn[8], 1);
  EXPECT_EQ(face_->idle.delay[8], 500);
  EXPECT_EQ(face_->idle.animOn[9], 0);
  const uint32_t t0 = now();
  mpSetPartsValue(face_, static_cast<int32_t>(t0));
  face_->idle.phase[8] = 0.0f;
  ASSERT_EQ(mpUpdateFace(face_, t0 + 1), 1);
  for (uint32_t t = 30; t <= 480; t += 30) ASSERT_EQ(mpUpdateFace(face_, t0 + t), 1);
  EXPECT_FLOAT_EQ(face_->idle.output[8], 0.0f) << "still in its delay";
  for (uint32_t t = 510; t <= 1500; t += 30) ASSERT_EQ(mpUpdateFace(face_, t0 + t), 1);
  EXPECT_GT(face_->idle.output[8], 0.0f);
  EXPECT_LE(face_->idle.output[8], 0.5f);
  ASSERT_EQ(mpStopPartsValue(face_, 300), 1);
  for (uint32_t t = 1530; t <= 1800; t += 30) ASSERT_EQ(mpUpdateFace(face_, t0 + t), 1);
  EXPECT_EQ(face_->idle.active, 1) << "full amplitude until the stop time has passed";
  ASSERT_EQ(mpUpdateFace(face_, t0 + 1850), 1);
  EXPECT_EQ(face_->idle.active, 0);
  EXPECT_EQ(face_->idle.phase[8], 0.0f);
  // Entries of the table that name no expression (negative, past the count) are skipped.
  MpPartAnimEntry table[kMpPartAnimEntries] = {{-5, 0, 1, 1}, {99, 0, 1, 1}, {9, 10, 2, 0.25f}};
  EXPECT_EQ(mpSetPartAnimTable(face_, table), 1);
  EXPECT_EQ(face_->idle.animOn[8], 0);
  EXPECT_EQ(face_->idle.animOn[9], 1);
  EXPECT_EQ(mpSetPartAnimTable(face_, nullptr), -1);
  EXPECT_EQ(mpSetPartAnim(face_, 4, 0, 1, 1, 1), 0);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
}

TEST_F(Controls, AOneShotBlinkOverridesTheRandomOne) {
  ASSERT_EQ(mpBlink(face_, 3, 1.0f), 0);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  ASSERT_EQ(mpBlink(face_, 0, 2.0f), 1);
  EXPECT_EQ(face_->blinkShot.depth, 1.0f);
  const uint32_t t0 = now();
  ASSERT_EQ(mpUpdateFace(face_, t0), 1);
  ASSERT_EQ(mpUpdateFace(face_, t0 + 85), 1);
  EXPECT_FLOAT_EQ(face_->out.blinkR[3], 1.0f);
  EXPECT_FLOAT_EQ(face_->out.blinkWL[1], 0.7f);
  ASSERT_EQ(mpUpdateFace(face_, t0 + 1100), 1);
  EXPECT_EQ(face_->blinkShot.enabled, 0);
  ASSERT_EQ(mpStartFade(face_, 100, 0.5f), 1);
  ASSERT_EQ(mpUpdateFace(face_, t0 + 1101), 1);
  ASSERT_EQ(mpUpdateFace(face_, t0 + 1300), 1);
  EXPECT_FLOAT_EQ(face_->out.fade[1], 0.5f);
  EXPECT_FLOAT_EQ(face_->fadeTween.complement, 0.5f);
}

}  // namespace
}  // namespace portraittest
