// The standard command set: branches, waits, locals, bounded strings, numbers and geometry.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ScriptFixture.h"
#include "runtime/util/CrtRandom.h"

namespace {

using qvtest::HostTest;
using qvtest::ScriptImage;
using qvtest::VmRunner;

// if and iff jump when their comparison fails and fall through when it holds. loop adds 1 to its
// counter and jumps while the result is below the limit: out[1] goes 1, 2 (two jumps into body, so
// out[2] = 2), then 3, which falls through to after. out[3] ends at 1 because the second NaN
// comparison jumps over the write of 2.
TEST(Stcm2StdCommands, BranchesAndLoops) {
  VmRunner r(R"(
.export main main
.export out out
.data out int = 0, 0, 0, 0
.data nan float = 0x7fc00000
.data one float = 1
main:
    if 1, 6, 1, @skip0        ; operator 6 always jumps
    set out[0], 1
skip0:
    loop @body, out[1], 3     ; jumps twice, falls through on the third
    jump @after
body:
    addto out[2], 1
    loop @body, out[1], 3
after:
    iff nan, 5, one, @no      ; NaN != 1 holds: continue
    set out[3], 1
no:
    iff nan, 4, nan, @end     ; NaN == NaN fails: jump
    set out[3], 2
end:
    return
)");
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 0);
  EXPECT_EQ(r.intAt("out", 0), 0);
  EXPECT_EQ(r.intAt("out", 1), 3);
  EXPECT_EQ(r.intAt("out", 2), 2);
  EXPECT_EQ(r.intAt("out", 3), 1);
}

TEST(Stcm2StdCommands, FrameWaitYieldsNTimes) {
  for (int n : {0, 1, 4}) {
    VmRunner r(".export main main\nmain:\n    wait " + std::to_string(n) + "\n    return\n");
    ASSERT_TRUE(r.start());
    // The return runs in the same step that finds the wait complete, so the number of yields
    // equals n, and wait 0 ends without yielding at all.
    EXPECT_EQ(r.runToEnd(), n);
  }
}

class ScaledWait : public HostTest {};

TEST_F(ScaledWait, FollowsTheTimeScale) {
  Stcm2TimeScale scale;
  // The source is registered by address, so the later writes to scale reach the wait without
  // another call.
  stcm2HostSetTimeScaleSource(&scale);
  VmRunner r(".export main main\nmain:\n    waitscaled 3\n    return\n");
  scale.current = 0.5f;
  ASSERT_TRUE(r.start());
  // The wait compares count * scale with 3: a count of 5 gives 2.5 and yields again, a count of 6
  // gives 3 and ends.
  EXPECT_EQ(r.runToEnd(), 6);  // twice the steps at half speed
  // At scale 0 the wait never completes and its count stays.
  ASSERT_TRUE(r.start());
  scale.current = 1.0f;
  EXPECT_EQ(r.step(), 1);
  EXPECT_EQ(r.step(), 1);
  EXPECT_EQ(r.thread->commandState, 2);
  scale.current = 0.0f;
  for (int i = 0; i < 5; ++i) EXPECT_EQ(r.step(), 1);
  EXPECT_EQ(r.thread->commandState, 2);
  // Scale back up to 1 from 0.5: the count is rescaled (2 steps at 1.0 become 4 at 0.5 and back).
  scale.current = 0.5f;
  scale.previous = 1.0f;
  scale.changed = true;
  EXPECT_EQ(r.step(), 1);
  // The rescale comes before the step's own count: 2 * 1.0 / 0.5 = 4, then 4 * 0.5 = 2 is still
  // below 3, so the step adds 1 and yields.
  EXPECT_EQ(r.thread->commandState, 5);
  // previous still holds 1.0 here; with the flag cleared the count goes on from 5 to 6 without a
  // second rescale.
  scale.changed = false;
  EXPECT_EQ(r.step(), 1);  // 5 * 0.5 < 3
  EXPECT_EQ(r.step(), 0);  // 6 * 0.5 >= 3
}

TEST_F(ScaledWait, UnscaledWorksCountSteps) {
  Stcm2TimeScale scale;
  scale.current = 0.25f;
  stcm2HostSetTimeScaleSource(&scale);
  Stcm2WorkHooks hooks;
  // The hook answers true whatever work it is asked about, so the scale of 0.25 is ignored;
  // scaled, the same wait would take 3 / 0.25 = 12 steps.
  hooks.isUnscaled = [](int32_t) { return true; };
  stcm2HostSetWorkHooks(hooks);
  VmRunner r(".export main main\nmain:\n    waitscaled 3\n    return\n");
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.runToEnd(), 3);
}

// L0 names the newest local, so each push shifts the older ones up by one. After the three
// accepted pushes L0 is the empty local, L1 the integer and L2 the float array; the first pop
// takes the empty one and L0 is the integer 7 again. The last request, for 250 elements, comes
// after everything has been popped.
TEST(Stcm2StdCommands, LocalsRefuseBadCountsAndPopRestoresSpace) {
  VmRunner r(R"(
.export main main
.export out out
.data out int = 0, 0, 0, 0
.data minus int = -5
main:
    local 0, minus            ; refused: a negative count
    local 0, 300              ; refused: beyond the free space
    local 1, 3                ; a float array
    set L0[2], 2
    local 0, 1
    set L0, 7
    local 0, 0                ; an empty local: pushed, so the pop below takes it and not L0
    set out[0], L2[2]         ; float 2.0 into an integer
    poplocal
    set out[2], L0
    poplocal
    poplocal
    poplocal                  ; nothing left: ignored
    local 0, 250
    set out[1], L0[249]
    return
)");
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 0);
  EXPECT_EQ(r.intAt("out", 0), 2);
  EXPECT_EQ(r.intAt("out", 2), 7);
  EXPECT_EQ(r.intAt("out", 1), 0);  // fresh storage is zeroed
}

// The loop pushes a local on each pass and pops none, with n as its exit counter, so the local
// stack comes under pressure within a single step.
TEST(Stcm2StdCommands, LocalStackNeverOverflows) {
  VmRunner r(R"(
.export main main
.export n n
.data n int = 0
main:
again:
    local 0, 1
    addto n, 1
    if n, 1, 400, @done
    jump @again
done:
    set L0, 1
    return
)");
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 0);
  EXPECT_LE(r.thread->localCount, 128);
  // The limit has to stay strictly above the count, also when the pushes have used up what the
  // thread has.
  EXPECT_GT(r.thread->localLimit, r.thread->localCount);
}

// Each destination has another text right behind it, so a write past its size would damage a guard
// or a length word. The size includes the terminator: 8 bytes hold 7 characters, and 12345 is cut
// to "123" in 4 bytes.
TEST(Stcm2StdCommands, StringsStayInsideTheirData) {
  VmRunner r(R"(
.export main main
.text a "" 8
.text guard "GUARD" 6
.text long "0123456789abcdef" 17
.text small "" 4
.text guard2 "XY" 3
.text fw "" 16
.text pad "" 8
.data m45 int = -45
main:
    strcpy @a, @long          ; 7 characters fit
    strcat @a, @long          ; full: nothing more
    strnum @small, 0, 12345   ; "123"
    strnum @fw, 2, m45
    strnum @pad, 1, 7
    strnum @pad, 9, 7         ; unknown mode appends nothing
    return
)");
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 0);
  // The texts are laid out in order from the header on, each after its length word.
  const Stcm2Image& im = r.script.image;
  const uint8_t* base = im.base() + kStcm2HeaderSize;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(base + 4)), "0123456");
  EXPECT_EQ(std::memcmp(base + 4 + 8 + 4, "GUARD", 6), 0);
  // Texts are packed without alignment: a takes 4 + 8 bytes, guard 4 + 6 and long 4 + 17, and the
  // last 4 skip small's own length word. Adding or resizing a text in the script means changing
  // these sums.
  const uint8_t* small = base + (4 + 8) + (4 + 6) + (4 + 17) + 4;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(small)), "123");
  EXPECT_EQ(std::memcmp(small + 4 + 4, "XY", 3), 0);
  const uint8_t* fw = small + 4 + (4 + 3) + 4;
  // -45 becomes three two-byte characters and a terminator, 7 bytes in all.
  const uint8_t expected[] = {0x81, 0x7c, 0x82, 0x53, 0x82, 0x54, 0};
  EXPECT_EQ(std::memcmp(fw, expected, sizeof expected), 0);
  const uint8_t* pad = fw + 16 + 4;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(pad)), "   7");
}

// The full result needs 7 bytes and fw has 4. One character and the terminator take 3; a second
// character would need 5, so the output stops there and does not use the fourth byte for half a
// character.
TEST(Stcm2StdCommands, FullWidthNumbersAreNotCutInHalf) {
  VmRunner r(R"(
.export main main
.text fw "" 4
.text guard "G" 2
.data m45 int = -45
main:
    strnum @fw, 2, m45        ; room for one two-byte character and the terminator
    return
)");
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 0);
  const uint8_t* fw = r.script.image.base() + kStcm2HeaderSize + 4;
  const uint8_t expected[] = {0x81, 0x7c, 0};
  EXPECT_EQ(std::memcmp(fw, expected, 3), 0);
  // Index 8 is past fw's 4 bytes and the 4-byte length word of guard.
  EXPECT_EQ(fw[8], 'G');
}

TEST(Stcm2StdCommands, TrigonometryInDegrees) {
  VmRunner r(R"(
.export main main
.export f f
.data f float = 0, 0, 0, 0, 0, 0
.data a90 float = 90
.data a45 float = 45
.data one float = 1
.data three float = 3
.data four float = 4
main:
    sin f[0], a90
    cos f[1], a90
    tan f[2], a45
    atan2 f[3], one, one
    dist2 f[4], 0, 0, three, four
    dist3 f[5], 0, 0, 0, three, four, 0
    return
)");
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 0);
  // Converting degrees to radians rounds, so these results are compared with a tolerance; the
  // 3-4-5 distances below need none beyond float rounding.
  EXPECT_NEAR(r.floatAt("f", 0), 1.0f, 1e-6f);
  EXPECT_NEAR(r.floatAt("f", 1), 0.0f, 1e-6f);
  EXPECT_NEAR(r.floatAt("f", 2), 1.0f, 1e-6f);
  EXPECT_NEAR(r.floatAt("f", 3), 45.0f, 1e-4f);
  EXPECT_FLOAT_EQ(r.floatAt("f", 4), 5.0f);
  EXPECT_FLOAT_EQ(r.floatAt("f", 5), 5.0f);
}

// angles writes three floats from its last argument on, and the starting 9s show which elements
// were written. The second angle is 0 along +Z and 90 along +X.
TEST(Stcm2StdCommands, DirectionAnglesAndPointTransform) {
  VmRunner r(R"(
.export main main
.export out out
.data a float = 1, 0, 0
.data z float = 0, 0, 1
.data o float = 0, 0, 0
.data out float = 9, 9, 9, 9, 9, 9, 9, 9, 9
.data pos float = 10, 20, 30
.data rot float = 0, 90, 0
main:
    angles a, o, out[0]
    angles z, o, out[3]
    transform pos, rot, a, out[6]
    return
)");
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 0);
  EXPECT_NEAR(r.floatAt("out", 0), 0.0f, 1e-5f);
  EXPECT_NEAR(r.floatAt("out", 1), 90.0f, 1e-4f);
  EXPECT_EQ(r.floatAt("out", 2), 0.0f);
  EXPECT_NEAR(r.floatAt("out", 3), 0.0f, 1e-5f);
  EXPECT_NEAR(r.floatAt("out", 4), 0.0f, 1e-5f);
  // (1, 0, 0) turned 90 degrees about Y goes to (0, 0, -1), then moves by the position.
  EXPECT_NEAR(r.floatAt("out", 6), 10.0f, 1e-4f);
  EXPECT_NEAR(r.floatAt("out", 7), 20.0f, 1e-4f);
  EXPECT_NEAR(r.floatAt("out", 8), 29.0f, 1e-4f);
}

// The test replays the script's draws with the same seed, so it fixes how many numbers each
// command takes as well as its result. Adding, removing or reordering a random command shifts
// every expected value after it.
TEST(Stcm2StdCommands, RandomNumbersFollowTheCRuntimeGenerator) {
  VmRunner r(R"(
.export main main
.export out out
.export f f
.data out int = 0, 0, 0, 0, 0
.data f float = 0
.data min int = -2147483648
.data max int = 2147483647
.data lo float = 2
.data hi float = 4
main:
    randmod out[0], 1          ; always 0
    randmod out[1], 0          ; 0
    rand out[2], 10, 5         ; 5..10
    rand out[3], min, max      ; the whole int range, no division by zero
    set out[4], 100
    addrand out[4], 3, 3       ; + 3
    randf f, lo, hi
    return
)");
  crtSrand(77);
  ASSERT_TRUE(r.start());
  EXPECT_EQ(r.step(), 0);
  // Seeding again restarts the sequence for the replay; randmod with 0 draws nothing, so it has no
  // crtRand call here.
  crtSrand(77);
  crtRand();
  crtRand();  // randmod 1 draws twice
  // The bounds were given as 10, 5 and are put in order: 10 - 5 + 1 = 6 possible values starting
  // at 5.
  const int32_t expected2 = 5 + crtRand() % 6;
  // The range has 2^32 values, one more than 32 bits can hold, and a draw is far smaller than
  // that, so the remainder is the draw itself.
  const int64_t expected3 = INT32_MIN + static_cast<int64_t>(crtRand());
  // addrand with equal bounds takes no draw, so this one follows directly. The factor is at most
  // 0.9999, so hi itself is never reached.
  const float expectedF = static_cast<float>(crtRand() % 10000) / 10000.0f * 2.0f + 2.0f;
  EXPECT_EQ(r.intAt("out", 0), 0);
  EXPECT_EQ(r.intAt("out", 1), 0);
  EXPECT_EQ(r.intAt("out", 2), expected2);
  EXPECT_EQ(r.intAt("out", 3), expected3);
  EXPECT_EQ(r.intAt("out", 4), 103);
  EXPECT_EQ(r.floatAt("f"), expectedF);
}

}  // namespace
