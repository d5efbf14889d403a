// The pad layer over scripted samples: edges, the single-owner repeat, long and double presses, the
// dead zone and the sticks' d-pad, each at 60 and at 30 frames per second where times are in seconds.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FakePad.h"
#include "runtime/pad/Pad.h"
#include "sources/ctrl/MouseState.h"

namespace {

constexpr uint32_t kDecide = kPadFaceRight;

// Each TEST_P runs once per rate, with durations turned into frame counts through framesFor. The
// mouse state is global and outlives a test, so TearDown resets it to keep a pending click out of
// the next one.
class PadTest : public ::testing::TestWithParam<float> {
 protected:
  void SetUp() override { ASSERT_TRUE(padInit(0, 32)); }
  void TearDown() override { mouseState() = MouseState{}; }

  float rate() const { return GetParam(); }
  // Rounds instead of truncating, so a product just under a whole number does not lose a frame:
  // 0.3 s is 18 frames at 60 fps and 9 at 30.
  int framesFor(double seconds) const { return static_cast<int>(std::lround(seconds * rate())); }
  void frame() { padUpdateAll(rate(), 0); }
  PadState* pad() { return padGet(0); }

  // Frames (from the press) in which `button`, held throughout, appears in repeat.
  std::vector<int> repeatFrames(uint32_t button, int frames) {
    // Index 0 is the frame that first sees the button down. The button is still held on return.
    std::vector<int> out;
    fake.hold(button);
    for (int f = 0; f < frames; ++f) {
      frame();
      if (padGetRepeat(pad(), button) != 0) out.push_back(f);
    }
    return out;
  }

  qvtest::FakePad fake;
};

TEST_P(PadTest, RepeatFiresOnPressAfterFirstDelayThenEveryInterval) {
  // The extra frame takes in the one at exactly 0.5 s: frames 0 to 30 at 60 fps, 0 to 15 at 30.
  // The first delay of 0.3 s ends at frame 18 or 9. The 0.05 s interval is then 3 frames, or 1.5,
  // which runs out on the second.
  const std::vector<int> got = repeatFrames(kPadDown, framesFor(0.5) + 1);
  // At 30 fps the 0.05 s interval is shorter than a frame, so it comes every second frame.
  const std::vector<int> want =
      rate() == 60.0f ? std::vector<int>{0, 18, 21, 24, 27, 30} : std::vector<int>{0, 9, 11, 13, 15};
  EXPECT_EQ(got, want);
}

TEST_P(PadTest, ASecondButtonNeverRepeatsWhileTheFirstOwnsTheRepeat) {
  fake.hold(kPadUp);
  // Right goes down at frame 12 (6 at 30 fps) and Up is let go at frame 60 (30), so both are held
  // for 0.8 s. Right's trigger must still come once; only its repeat is withheld.
  const int rightAt = framesFor(0.2);
  const int upReleasedAt = framesFor(1.0);
  int rightTriggers = 0;
  int rightRepeatsWhileUpHeld = 0;
  // Stays -1 if Right never repeats, which then fails the lower bound below.
  int firstRightRepeat = -1;
  for (int f = 0; f < framesFor(2.0); ++f) {
    if (f == rightAt) fake.hold(kPadRight);
    if (f == upReleasedAt) fake.release(kPadUp);
    frame();
    if (padGetTrigger(pad(), kPadRight) != 0) ++rightTriggers;
    if (padGetRepeat(pad(), kPadRight) != 0) {
      if (f < upReleasedAt) ++rightRepeatsWhileUpHeld;
      if (firstRightRepeat < 0) firstRightRepeat = f;
    }
  }
  EXPECT_EQ(rightTriggers, 1);
  EXPECT_EQ(rightRepeatsWhileUpHeld, 0);
  // Once Up is gone Right takes the repeat over and repeats at its next countdown.
  EXPECT_GE(firstRightRepeat, upReleasedAt);
  // At 60 fps this allows frames 60 to 66, at 30 fps frames 30 to 33.
  EXPECT_LT(firstRightRepeat, upReleasedAt + framesFor(0.1) + 1);
}

TEST_P(PadTest, DoublePressNeedsTheSecondPressInsideTheWindow) {
  struct Case {
    double gap;
    bool doublePress;
  };
  for (const Case& c : {Case{0.1, true}, Case{0.2, false}}) {
    SCOPED_TRACE(c.gap);
    // Starts the pad afresh so that the presses of the first case cannot pair with those of the
    // second. The button is still held from that case, hence the frame with nothing down before
    // the new press.
    ASSERT_TRUE(padInit(0, 32));
    fake.setButtons(0);
    frame();
    fake.hold(kDecide);
    frame();
    EXPECT_EQ(padGetDoublePress(pad(), kDecide), 0u);
    fake.release(kDecide);
    // Starts at 1 because the second press takes the last frame of the gap. For 0.1 s at 60 fps, 5
    // released frames follow the first press and the second lands 6 frames after it.
    for (int f = 1; f < framesFor(c.gap); ++f) frame();
    fake.hold(kDecide);
    frame();
    EXPECT_NE(padGetTrigger(pad(), kDecide), 0u);
    EXPECT_EQ(padGetDoublePress(pad(), kDecide) != 0, c.doublePress);
  }
}

TEST_P(PadTest, LongPressIsSetInExactlyOneFrameAtOneSecond) {
  fake.hold(kDecide);
  std::vector<int> frames;
  // Runs half a second past the mark so that a second firing would show up in the list.
  for (int f = 0; f < framesFor(1.5); ++f) {
    frame();
    if (padGetLongPress(pad(), kDecide) != 0) frames.push_back(f);
  }
  EXPECT_EQ(frames, std::vector<int>{framesFor(1.0)});
  // Unlike the one-frame long press, this still reports the button while it stays down.
  EXPECT_EQ(padGetLongHeld(pad()), kDecide);
}

TEST_P(PadTest, ARepressBetweenTwoFramesStillTriggers) {
  fake.hold(kDecide);
  frame();
  frame();
  ASSERT_EQ(padGetTrigger(pad(), kDecide), 0u);
  // Released and pressed again between two frames: held in both, yet a new press.
  PadSample up = fake.sample();
  up.buttons = 0;
  // Both samples arrive in one read, up first and then held. Comparing only the last sample with
  // the previous frame would see no change, so the edge must come from walking the samples.
  fake.queueRead({up, fake.sample()});
  frame();
  EXPECT_NE(padGetHold(pad(), kDecide), 0u);
  EXPECT_NE(padGetTrigger(pad(), kDecide), 0u);
  EXPECT_NE(padGetRepeat(pad(), kDecide), 0u);
}

TEST_P(PadTest, ALightlyPushedStickIsADpadDirectionThatRepeatsMoreSlowly) {
  ASSERT_EQ(padGetMode(pad()), kPadModeLeftStick);
  fake.setLeftStick(60, 127);  // 68 from the centre: (68 - 32) / 96 = 0.375
  std::vector<int> repeats;
  for (int f = 0; f < framesFor(1.0); ++f) {
    frame();
    if (f == 0) {
      EXPECT_NE(padGetTrigger(pad(), kPadLeft), 0u);
      EXPECT_NE(padGetHold(pad(), kPadLeft), 0u);
      // The direction made from the stick counts in padGetHold but is left out of
      // padGetHoldMasked.
      EXPECT_EQ(padGetHoldMasked(pad()) & kPadLeft, 0u);
    }
    if (padGetRepeat(pad(), kPadLeft) != 0) repeats.push_back(f);
  }
  ASSERT_GE(repeats.size(), 3u);
  // The push strength does not change the first delay, only the interval after it.
  EXPECT_EQ(repeats[1], framesFor(0.3));
  // 0.3 - (0.3 - 0.05) x 0.375 = 0.206 s between repeats instead of 0.05.
  const double gap = (repeats[2] - repeats[1]) / static_cast<double>(rate());
  // 0.206 s is 12.4 frames at 60 fps and 6.2 at 30. Rounded up to 13 and 7 frames, the gap is
  // 0.217 s or 0.233 s, inside these bounds at both rates.
  EXPECT_GT(gap, 0.2);
  EXPECT_LT(gap, 0.25);
}

INSTANTIATE_TEST_SUITE_P(Rates, PadTest, ::testing::Values(60.0f, 30.0f),
                         [](const ::testing::TestParamInfo<float>& info) {
                           // Test name suffixes may hold only letters, digits and underscores, so
                           // the rate loses its decimal point: "60fps".
                           return std::to_string(static_cast<int>(info.param)) + "fps";
                         });

class PadStateTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(padInit(0, 32)); }
  void TearDown() override { mouseState() = MouseState{}; }
  qvtest::FakePad fake;
};

TEST_F(PadStateTest, DeadZoneTableAndAnalogReads) {
  struct Case {
    uint8_t byte;
    float value;
  };
  // The value is the distance from 128, less 32, over 96. Byte 150 is 22 away and reads 0; 170 is
  // 42 away and gives 10/96. The range is lopsided: 0 reaches -1, but 255 is only 127 away and
  // stops at 95/96.
  const Case cases[] = {{128, 0.0f}, {150, 0.0f}, {170, 10.0f / 96.0f}, {0, -1.0f}, {255, 95.0f / 96.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    fake.setLeftStick(c.byte, 127);
    fake.setRightStick(128, c.byte);
    padUpdateAll(60.0f, 0);
    // Stick 1 is the left one and stick 0 the right; axis 0 is x and axis 1 is y. Any other index
    // reads as 0.
    EXPECT_FLOAT_EQ(padGetAnalog(padGet(0), 1, 0), c.value);
    EXPECT_FLOAT_EQ(padGetAnalog(padGet(0), 0, 1), c.value);
  }
  EXPECT_EQ(padGetAnalog(padGet(0), 2, 0), 0.0f);
  EXPECT_EQ(padGetAnalog(padGet(0), 0, 2), 0.0f);
}

TEST_F(PadStateTest, ListClickCountsAsDecideForOneFrameOnly) {
  padUpdateAll(60.0f, 0);
  mouseState().listClick = 1;  // the window system saw a click on a list row
  // No update runs between the click and this read, so padGetTrigger looks at the mouse state
  // itself. The next update ends the click.
  EXPECT_EQ(padGetTrigger(padGet(0), padDecideMask), padDecideMask);
  EXPECT_EQ(padGetTrigger(padGet(0), padCancelMask), 0u);
  padUpdateAll(60.0f, 0);
  EXPECT_EQ(padGetTrigger(padGet(0), padDecideMask), 0u);
}

TEST_F(PadStateTest, AnInterceptedReadClearsThePadUntilTheNextReadAfterIt) {
  fake.hold(kDecide);
  padUpdateAll(60.0f, 0);
  ASSERT_NE(padGetHold(padGet(0), kDecide), 0u);
  PadSample taken = fake.sample();
  // The button bits stay set beside the mark, so the zero hold below comes from the mark, not from
  // a release.
  taken.buttons |= kPadIntercepted;
  fake.queueRead({taken});
  padUpdateAll(60.0f, 0);
  EXPECT_EQ(padGetHoldBits(padGet(0)), 0u);
  EXPECT_EQ(padGetAnalog(padGet(0), 1, 0), 0.0f);
  // The read after an intercept only clears the mark; the buttons come back the frame after.
  padUpdateAll(60.0f, 0);
  EXPECT_EQ(padGetHoldBits(padGet(0)), 0u);
  padUpdateAll(60.0f, 0);
  // The pad was cleared, so a button held all along counts as newly pressed.
  EXPECT_NE(padGetTrigger(padGet(0), kDecide), 0u);
}

TEST_F(PadStateTest, RecordAveragesSticksAndCollectsEdgesOverSamples) {
  PadSample a = fake.sample(), b = a, c = a;
  a.leftX = 0;
  b.leftX = 100;
  c.leftX = 201;
  a.buttons = kPadUp;
  b.buttons = 0;
  c.buttons = kPadUp | kPadL;
  // Up is pressed, let go and pressed again within the read, while L appears only in the last
  // sample; both must be among the edges.
  fake.queueRead({a, b, c});
  padSamplingRead(0);
  EXPECT_EQ(padRecordGetButtons(0), kPadUp | kPadL);
  EXPECT_EQ(padRecordGetEdges(0), kPadUp | kPadL);
  uint8_t x = 0, y = 0;
  // Either output pointer may be null when only one axis is wanted.
  padRecordGetLeftStick(0, &x, nullptr);
  padRecordGetLeftStick(0, nullptr, &y);
  EXPECT_EQ(x, 100);  // (0 + 100 + 201) / 3
  EXPECT_EQ(y, 127);
}

TEST_F(PadStateTest, NoPadBeforeInitOrAfterTerm) {
  padTerm();
  EXPECT_EQ(padGet(0), nullptr);
  // The getters accept the null pad and report nothing pressed.
  EXPECT_EQ(padGetTrigger(padGet(0), padDecideMask), 0u);
  padUpdateAll(60.0f, 0);  // harmless
  EXPECT_EQ(padGet(1), nullptr);
}

}  // namespace
