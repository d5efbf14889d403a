// Work events at CWD event keys, and the sway record one of them drives.

#include <gtest/gtest.h>

#include <cstring>

#include "CwdFixture.h"
#include "script/cwd/WorkEffects.h"

namespace {

using qvtools::CwdDocument;
using qvtools::CwdWriterEvent;

// Plays scenes with event keys one step at a time and checks what the events leave behind in the
// player, the file work, the running works or the sway record. withEvent puts a single event on
// entry 0 beside two position keys; the file work made from that document backs a player, which
// step() advances. The player's event cursor tells whether an event was passed: it is -1 once no
// event is left and stays put when an event stops the event track. The sway record behind jsSway()
// is shared, so it is cleared around each test and again between the runs of the scale loop.
class CwdEventsTest : public qvtest::CwdTest {
 protected:
  static CwdDocument withEvent(int32_t frame, uint32_t number, qvtools::CwdEventArgs args, uint32_t flags = 1) {
    CwdDocument doc = positionScene({key(0, 0.0f), key(100, 100.0f)}, flags);
    CwdWriterEvent ev;
    ev.frame = frame;
    ev.number = number;
    ev.args = std::move(args);
    doc.entries[0].events.push_back(ev);
    return doc;
  }
  // Advances the player by one frame and drops the channel output, because the callers read the
  // player, the file work or the sway record instead. With the default work of -1 the player runs
  // without a work behind it.
  static int32_t step(CwdPlayer& p, int32_t work = -1) {
    float out[kCwdOutputFloats];
    return cwpPlayerStep(&p, out, work, 1.0f, 1, 0);
  }
};

TEST_F(CwdEventsTest, ACounterJumpRepeatsKTimesThenFallsThroughAndResetsItsVariable) {
  qvtools::CwdEventArgs args;
  args.i32(0, 2).i32(4, 1).i32(8, 0).i32(12, 3).i32(16, 3);  // to frame 2, counter on player variable 3, k 3
  CwFileWork* fw = fileWork(withEvent(5, 2, args));
  ASSERT_NE(fw, nullptr);
  CwdPlayer p;
  cwpPlayerInit(&p, fw, 0);
  int32_t jumps = 0;
  std::vector<int32_t> counts;
  // A jump shows as a frame lower than the one before the step. The cap of 40 steps ends the loop
  // if the counter never lets the player past frame 5, so that mistake fails the count below
  // instead of hanging.
  for (int i = 0; i < 40 && p.frame < 10.0f; ++i) {
    const float before = p.frame;
    step(p);
    if (p.frame < before) {
      ++jumps;
      counts.push_back(p.vars[3]);
    }
  }
  EXPECT_EQ(jumps, 3);
  EXPECT_EQ(counts, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(p.vars[3], 0) << "the fall-through resets the counter";
  EXPECT_EQ(p.cursors[kCwdEventTrack], -1);
}

TEST_F(CwdEventsTest, AJumpToTheFrameItIsOnStopsWithoutReseeking) {
  qvtools::CwdEventArgs args;
  args.i32(0, 5).i32(4, 0).size(20);  // always, to frame 5
  CwFileWork* fw = fileWork(withEvent(5, 2, args));
  ASSERT_NE(fw, nullptr);
  CwdPlayer p;
  cwpPlayerInit(&p, fw, 0);
  // Placing the frame directly on the event skips the lead-in. The jump's target equals the
  // current frame, so the step must not loop on it: time still moves from 5 to 6.
  p.frame = 5.0f;
  const int32_t cursor = p.cursors[kCwdEventTrack];
  step(p);
  EXPECT_EQ(p.cursors[kCwdEventTrack], cursor) << "the cursor stays on the jump";
  EXPECT_FLOAT_EQ(p.frame, 6.0f);
}

TEST_F(CwdEventsTest, ConditionsAndVariableOperationsActOnTheSpaceTheyName) {
  struct Case {
    int32_t condition, v, k;
    bool jumps;
  };
  // Each row compares v with k. Conditions 7 and 8 look at bits: 6 & 2 is 2, so 7 jumps and 8 does
  // not, while 6 & 1 is 0, so 8 jumps. Condition 9 does not jump even with equal values.
  const Case cases[] = {{3, 4, 4, true},  {3, 4, 5, false}, {4, 4, 5, true},  {5, 5, 5, true},  {6, 4, 5, false},
                        {7, 6, 2, true},  {8, 6, 1, true},  {8, 6, 2, false}, {9, 0, 0, false}};
  for (const Case& c : cases) {
    qvtools::CwdEventArgs args;
    args.i32(0, 1).i32(4, c.condition).i32(8, 1).i32(12, 7).i32(16, c.k);  // file variable 7
    CwFileWork* fw = fileWork(withEvent(3, 2, args));
    ASSERT_NE(fw, nullptr);
    fw->vars[7] = c.v;
    CwdPlayer p;
    cwpPlayerInit(&p, fw, 0);
    p.frame = 3.0f;
    step(p);
    // The player starts on frame 3 and the target is frame 1, so a frame below 3 after the step
    // means that the jump was taken.
    EXPECT_EQ(p.frame < 3.0f, c.jumps) << "condition " << c.condition << " v " << c.v << " k " << c.k;
  }
  // Event 14 on the file variables: v = 5, then v - 2.
  CwdDocument doc = positionScene({key(0, 0.0f)});
  // The argument layout differs from the jump's: here the variable space is at offset 4 and the
  // index at 8, where the jump has them at 8 and 12. The operation is at 12 and its operand at 16,
  // so frame 0 stores 5 and frame 1 subtracts 2, leaving 3.
  for (int32_t frame : {0, 1}) {
    qvtools::CwdEventArgs args;
    args.i32(4, 1).i32(8, 60).i32(12, frame == 0 ? 0 : 2).i32(16, frame == 0 ? 5 : 2);
    doc.entries[0].events.push_back({frame, 14, args});
  }
  CwFileWork* fw = fileWork(doc);
  ASSERT_NE(fw, nullptr);
  CwdPlayer p;
  cwpPlayerInit(&p, fw, 0);
  step(p);
  EXPECT_EQ(fw->vars[60], 5);
  step(p);
  EXPECT_EQ(fw->vars[60], 3);
  // File variable 64, player variable 16 and space 3 have no address. The lookup answers null for
  // them, so a caller has to test the result before writing through it.
  EXPECT_EQ(cwpGetVarAddress(&p, -1, 1, 64), nullptr);
  EXPECT_EQ(cwpGetVarAddress(&p, -1, 0, 16), nullptr);
  EXPECT_EQ(cwpGetVarAddress(&p, -1, 3, 0), nullptr);
}

TEST_F(CwdEventsTest, AnEventNumberOutOfRangeEndsTheEventsOfTheStep) {
  // The file work accepts event number 64, so the range is enforced while playing, not at load.
  CwFileWork* fw = fileWork(withEvent(0, 64, qvtools::CwdEventArgs{}.size(4)));
  ASSERT_NE(fw, nullptr);
  CwdPlayer p;
  cwpPlayerInit(&p, fw, 0);
  const int32_t cursor = p.cursors[kCwdEventTrack];
  for (int i = 0; i < 3; ++i) step(p);
  EXPECT_EQ(p.cursors[kCwdEventTrack], cursor);
  EXPECT_FLOAT_EQ(p.frame, 3.0f) << "the channels still play";
}

TEST_F(CwdEventsTest, SwayEventZeroesItsClearedAmplitudesInTheFileImageAndStartsTheSway) {
  qvtools::CwdEventArgs args;
  args.i32(0, 0).f32(4, 1.0f).f32(8, 1.0f).f32(12, 1.0f).i32(16, 0).f32(20, 3.0f).f32(24, 4.0f).f32(28, 5.0f).size(40);
  CwFileWork* fw = fileWork(withEvent(0, 13, args));
  ASSERT_NE(fw, nullptr);
  CwdPlayer p;
  cwpPlayerInit(&p, fw, 0);
  step(p);
  CwdKey k;
  // The scene has two position keys and one event, and the event key is looked up as the last key.
  // A cursor of -1 confirms that the event was consumed; otherwise key 0 is read, which belongs to
  // the position track.
  ASSERT_TRUE(cwdReadKey(fw->file, p.cursors[kCwdEventTrack] == -1 ? fw->file.keyCount - 1 : 0, &k));
  uint32_t number;
  CwdEventArgs a{};
  ASSERT_TRUE(cwdEventPayload(fw->file, k.payload, &number, &a));
  ASSERT_EQ(number, 13u);
  EXPECT_EQ(a.f32(20), 0.0f);
  EXPECT_EQ(a.f32(24), 0.0f);
  EXPECT_EQ(a.f32(28), 0.0f);
  EXPECT_NE(jsSway()->flags & kJsSwayActive, 0);
  EXPECT_FLOAT_EQ(jsSway()->speeds[0], kWorkHalfPi) << "speeds are taken in quarter turns";
}

TEST_F(CwdEventsTest, ASwayTransitionTakesItsFramesTimesTheInverseTimeScale) {
  for (float scale : {1.0f, 0.5f}) {
    setTimeScale(scale);
    swayClear(jsSway());
    const float speeds[3] = {0.0f, 0.0f, 0.0f}, amplitudes[3] = {2.0f, 4.0f, 6.0f};
    swaySet(jsSway(), 0, 30, speeds, amplitudes, 0.0f, 0.0f, -1);
    int32_t steps = 0;
    // Halving the time scale doubles the steps: 30 frames take 30 steps at scale 1 and 60 at 0.5,
    // with the midpoint at 15 and 30. The limit of 200 stops the loop if the target is never
    // reached.
    while (jsSway()->amplitudes[0] < 2.0f && steps < 200) {
      swayStep(jsSway());
      ++steps;
      if (steps == static_cast<int32_t>(15 / scale)) {
        EXPECT_NEAR(jsSway()->amplitudes[1], 2.0f, 1e-4) << "half way";
      }
    }
    EXPECT_EQ(steps, static_cast<int32_t>(30 / scale)) << "scale " << scale;
  }
}

TEST_F(CwdEventsTest, ASwayBoundToAWorkEndsWithTheWork) {
  const int32_t n = newWork();
  const float speeds[3] = {1.0f, 1.0f, 1.0f}, amplitudes[3] = {1.0f, 1.0f, 1.0f};
  swaySet(jsSway(), 0, 0, speeds, amplitudes, 0.0f, 0.0f, n);
  swayStep(jsSway());
  EXPECT_NE(jsSway()->flags, 0);
  JS_WorkKill(n);
  // The sway learns of the work's death in its own step, so the record is checked after another
  // swayStep, not straight after the kill.
  swayStep(jsSway());
  EXPECT_EQ(jsSway()->flags, 0);
  EXPECT_EQ(jsSway()->work, -1);
}

TEST_F(CwdEventsTest, SpawnAndTweenEventsActOnTheRunningWork) {
  CwdDocument doc = positionScene({key(0, 4.0f)});
  qvtools::CwdWriterEntry child;
  child.name = "child";
  doc.entries.push_back(child);
  doc.entries[0].events.push_back({0, 1, qvtools::CwdEventArgs{}.i32(64, 1).i32(68, 1 | 8)});
  // Tween joint 3's scale to absolute (2, 2, 2) over 4 frames.
  doc.entries[0].events.push_back(
      {0, 5, qvtools::CwdEventArgs{}.i32(0, 0x40).i32(4, 3).i32(8, 2).i32(12, 4).f32(20, 2.0f).f32(24, 2.0f).f32(28, 2.0f).size(48)});
  CwFileWork* fw = fileWork(doc);
  ASSERT_NE(fw, nullptr);
  // A result of 1 shows that the child entry did not start with the scene, so a second work with a
  // player can only come from the spawn event.
  ASSERT_EQ(cwpSpawn(0, fw, 4, nullptr, nullptr, nullptr, -1), 1);
  int32_t parent = -1;
  for (int32_t i = 0; i < JS_GetWorkCount(); ++i)
    if (cwpWorkPlayer(i) != nullptr) parent = i;
  JS_WorkUpdate(parent);
  int32_t spawned = -1;
  for (int32_t i = 0; i < JS_GetWorkCount(); ++i)
    if (i != parent && cwpWorkPlayer(i) != nullptr) spawned = i;
  ASSERT_GE(spawned, 0);
  EXPECT_EQ(JS_GetWork(spawned)->ownerKey, 4);
  EXPECT_EQ(JS_GetWork(spawned)->parent, parent);
  EXPECT_EQ(JS_GetWork(spawned)->parentJoint, 7);
  EXPECT_EQ(JS_EffectKind(parent, 3, kJsChannelScale), 1);
  // Five updates outlast the four-frame tween, so the scale must have arrived at its target.
  for (int i = 0; i < 5; ++i) JS_WorkUpdate(parent);
  EXPECT_FLOAT_EQ(JS_JointGet(parent, 3)->scale.y, 2.0f);
}

}  // namespace
