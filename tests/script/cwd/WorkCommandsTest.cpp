// The work command set as scripts use it: assembled scripts run by the script host's scheduler pass.

#include <gtest/gtest.h>

#include "../ScriptFixture.h"
#include "CwdFixture.h"
#include "script/cwd/WorkEffects.h"

namespace {

using qvtest::ScriptImage;

class WorkCommands : public qvtest::CwdTest {
 protected:
  // Starts "main" at the given owner and returns its work index, which the tests also use to reach
  // joints and slots. The host is handed the address of the image inside s, so s has to outlive
  // the thread. A failed start is reported but doesn't end the test.
  int32_t start(ScriptImage& s, int32_t owner = 1) {
    EXPECT_EQ(s.status, 0);
    const int32_t n = stcm2HostStartThread(host, &s.image, "main", owner, 10);
    EXPECT_GE(n, 0);
    return n;
  }
  // One pass runs a thread up to its next yield, so a test can look at the work between two halves
  // of a script.
  static void pass() { JS_FrameBegin(1); }
};

TEST_F(WorkCommands, RotationsAreWrittenInRadiansAndReadBackInDegrees) {
  ScriptImage s(R"(
.export main main
.export back back
.data m1 int = -1
.data rot float = 90.0, -45.0, 0.0
.data back float = 0.0, 0.0, 0.0
main:
    cmd 240 m1, 2, 2, rot[0], rot[1], rot[2]
    yield
    cmd 241 m1, 2, 2, back[0], back[1], back[2]
    yield
    jump @main
)");
  // In these commands m1 = -1 means the work running the script, so the values land on work n
  // itself. The first pass stops at the first yield, after the write and before the read back.
  const int32_t n = start(s);
  pass();
  EXPECT_EQ(JS_JointGet(n, 2)->rotation.x, 1.5707964f);
  EXPECT_FLOAT_EQ(JS_JointGet(n, 2)->rotation.y, -0.78539819f);
  pass();
  EXPECT_FLOAT_EQ(s.floatAt("back", 0), 90.0f);
  EXPECT_FLOAT_EQ(s.floatAt("back", 1), -45.0f);
}

TEST_F(WorkCommands, ChannelWritesReadsAndCopiesCoverEveryGroup) {
  ScriptImage s(R"(
.export main main
.export out out
.data m1 int = -1
.data v float = 0.25, 0.5, 0.75
.data out float = 0.0, 0.0, 0.0, 0.0, 0.0, 0.0
main:
    cmd 240 m1, 0, 4, v[0], v[1], v[2]
    cmd 240 m1, 0, 5, v[1], v[1], v[1]
    cmd 240 m1, 0, 6, v[2], v[0], v[0]
    cmd 242 m1, 0, m1, 5, 4
    cmd 241 m1, 5, 4, out[0], out[1], out[2]
    cmd 241 m1, 0, 5, out[3], out[4], out[5]
    cmd 241 m1, 0, 6, out[4], out[5], out[5]
    yield
    jump @main
)");
  // Joint 5 gets its channel 4 only through the copy of 242. The last read overwrites out[4] and
  // then writes out[5] twice, so out ends as 0.25, 0.5, 0.75 from channel 4, 0.5 from channel 5,
  // then 0.75 and 0.25 from channel 6.
  const int32_t n = start(s);
  pass();
  EXPECT_FLOAT_EQ(s.floatAt("out", 0), 0.25f);
  EXPECT_FLOAT_EQ(s.floatAt("out", 2), 0.75f);
  EXPECT_FLOAT_EQ(s.floatAt("out", 3), 0.5f);
  EXPECT_FLOAT_EQ(s.floatAt("out", 4), 0.75f);
  EXPECT_FLOAT_EQ(s.floatAt("out", 5), 0.25f);
  EXPECT_FLOAT_EQ(JS_JointGet(n, 5)->colour.y, 0.5f);
}

TEST_F(WorkCommands, RunFlagsOfZeroLeaveALiveWorkThatIsNeitherDrawnUpdatedNorScripted) {
  ScriptImage s(R"(
.export main main
.data m1 int = -1
main:
    cmd 238 m1, 0, 0, 0, 0, 0, 0
    yield
    jump @main
)");
  const int32_t n = start(s);
  pass();
  EXPECT_EQ(JS_GetWork(n)->state & 0xff, 1);
  EXPECT_EQ(JS_GetWork(n)->state, static_cast<int32_t>(0xffffff01u)) << "a new work's bits above 7 stay set";
  EXPECT_TRUE(JS_WorkIsLive(n));
}

// 238 sets this work's run bits, 239 those of every scripted work of its owner, 249 those of every
// work of an owner key: bits 1 to 7 are replaced, bit 0 set, the bits above left as they were.
TEST_F(WorkCommands, RunFlagsReplaceBitsOneToSevenAndKeepTheBitsAbove) {
  const struct {
    const char* command;
    bool sameOwnerToo;
  } kCases[] = {{"cmd 238 m1", false}, {"cmd 239 m1", true}, {"cmd 249 1", true}};
  // The script text is joined from three pieces, so each command gets the same six flags 0, 1, 0,
  // 1, 0, 0. "main" then falls through into "idle", which makes the command run once.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.command);
    ScriptImage s(std::string(R"(
.export main main
.export idle idle
.data m1 int = -1
main:
    )") + c.command + R"(, 0, 1, 0, 1, 0, 0
idle:
    yield
    jump @idle
)");
    const int32_t a = start(s, 1);
    const int32_t b = stcm2HostStartThread(host, &s.image, "idle", 1, 10);
    const int32_t other = stcm2HostStartThread(host, &s.image, "idle", 2, 10);
    ASSERT_GE(b, 0);
    ASSERT_GE(other, 0);
    constexpr int32_t kBefore = 0x12345fff;
    // With the low byte all ones, cleared bits show as well as set ones. The second and fourth
    // flags are 1 and go to bits 2 and 4: 0x04 + 0x10, plus bit 0, is 0x15, and 0x12345f above it
    // stays.
    for (int32_t n : {a, b, other}) JS_GetWork(n)->state = kBefore;
    pass();
    EXPECT_EQ(JS_GetWork(a)->state, 0x12345f15);
    EXPECT_EQ(JS_GetWork(b)->state, c.sameOwnerToo ? 0x12345f15 : kBefore);
    EXPECT_EQ(JS_GetWork(other)->state, kBefore);
    // The threads run from this round's image, which is destroyed at the end of the loop body, so
    // they must be gone by then. A work left over would also still belong to an owner the next
    // command addresses.
    for (int32_t n : {a, b, other}) JS_WorkKillAndRelease(n);
  }
}

TEST_F(WorkCommands, WaitingOnASlotYieldsUntilItsObjectIsGone) {
  ScriptImage s(R"(
.export main main
.export done done
.data m1 int = -1
.data done int = 0
main:
    cmd 288 m1, 3
    addto done, 1
idle:
    yield
    jump @idle
)");
  const int32_t n = start(s);
  // The object has to be in slot 3 before the first pass, or 288 would find the slot empty and let
  // the script go straight on to addto.
  JS_SubWorkAttachObject(n, 3, kJsSubObject3d, qvtest::recordingObject, 0);
  pass();
  pass();
  EXPECT_EQ(s.intAt("done"), 0);
  qvtest::objectAnswer() = 1;  // the object finishes in the next update
  pass();
  EXPECT_EQ(JS_SubWorkGet(n, 3, 0), nullptr);
  // The script needs another turn to notice the empty slot, so done is checked one pass after the
  // object has gone.
  pass();
  EXPECT_EQ(s.intAt("done"), 1);
}

TEST_F(WorkCommands, WorkIndexesOutOfRangeAreRefused) {
  ScriptImage s(R"(
.export main main
.export out out
.data far int = 5000
.data out int = 7, 7, 7
main:
    cmd 238 far, 1, 1, 1, 1, 1, 1
    cmd 288 far, 0
    cmd 289 far, 0, out[0]
    cmd 293 far, 0, @entry, 0, out[1]
    cmd 297 far, 0, out[2]
    cmd 240 far, 0, 1, far, far, far
    cmd 260 far, 0, 1, 0, 1, far, far, far, 10
idle:
    yield
    jump @idle
.text entry "node"
)");
  // A single pass has to reach 297, so the refused 238 and 288 may neither stop the thread nor
  // make it wait. The outputs start at 7, which tells a written 0 or -1 from an output left alone.
  start(s);
  pass();
  EXPECT_EQ(s.intAt("out", 0), 0);
  EXPECT_EQ(s.intAt("out", 1), -1);
  EXPECT_EQ(s.intAt("out", 2), 7) << "297 leaves its output alone for a work out of range";
}

TEST_F(WorkCommands, MotionCommandsAttachToTheChannelSlotInDegrees) {
  ScriptImage s(R"(
.export main main
.data m1 int = -1
.data deg float = 180.0, 0.0, 0.0
main:
    cmd 260 m1, 1, 2, 0, 1, deg[0], deg[1], deg[2], 2
idle:
    yield
    jump @idle
)");
  const int32_t n = start(s);
  pass();
  EXPECT_EQ(JS_EffectKind(n, 1, kJsChannelRotation), 1);
  // A tween of 2 frames takes three updates, with elapsed going from -1 to 0, 1 and 2. Three
  // passes are enough because the pass that attaches it counts as the first update.
  pass();
  pass();
  EXPECT_FLOAT_EQ(JS_JointGet(n, 1)->rotation.x, 3.1415927f);
}

TEST_F(WorkCommands, ASceneRegisteredForTheOwnerSpawnsAtTheGivenPoint) {
  CwFileWork* fw = fileWork(positionScene({key(0, 0.0f)}));
  ASSERT_NE(fw, nullptr);
  cwpFileWorkLink(fw, "scene.CWD");
  ScriptImage s(R"(
.export main main
.data at float = 1.0, 2.0, 3.0
main:
    cmd 285 @scene, at[0], at[1], at[2]
    cmd 285 @missing, at[0], at[1], at[2]
idle:
    yield
    jump @idle
.text scene "scene.CWD"
.text missing "none.CWD"
)");
  start(s, 7);  // the file work's owner key
  pass();
  int32_t spawned = 0;
  // The command hands back no work index, so the spawned work is found by its player. The script's
  // own work has none and is skipped. A count of exactly one also shows that the name without a
  // scene spawned nothing.
  for (int32_t n = 0; n < JS_GetWorkCount(); ++n) {
    if (cwpWorkPlayer(n) == nullptr) continue;
    ++spawned;
    EXPECT_EQ(JS_GetWork(n)->ownerKey, 7);
    EXPECT_FLOAT_EQ(JS_JointGet(n, 0)->position.z, 3.0f);
  }
  EXPECT_EQ(spawned, 1);
}

}  // namespace
