// Frame evaluation: key search, curves, each track kind's value and default, and the composition of
// parts with their parents.

#include "anim2d/ssa/SsaEval.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "SsaFixture.h"
#include "anim2d/ssa/SsaData.h"

namespace {

using qvtools::SsaWriterDocument;
using qvtools::SsaWriterPart;
using qvtools::ssaWriterConstant;
using ssatest::SsaRuntime;

// Frees the data at scope exit, including when a failed ASSERT leaves the test early.
struct SsaEvalReleased {
  void operator()(SsaAnimData* d) const { ssaDataRelease(d); }
};
using SsaEvalAnim = std::unique_ptr<SsaAnimData, SsaEvalReleased>;

// Reads the second 32-bit word of the track's first key, which follows the key's frame number. An
// evaluated track holds a single key, so this is its result. It suits value and flag tracks only:
// colour, vertex, palette and user keys are laid out differently and are read through their own
// accessors.
int32_t value(const SsaAnimData& f, uint32_t part, int32_t track) {
  return *(static_cast<const int32_t*>(f.parts[part].tracks[track].keys) + 1);
}

// The source is released on return while the frame lives on, so an evaluated frame must not depend
// on the data it came from.
SsaEvalAnim evalAt(const SsaWriterDocument& d, int32_t frame) {
  SsaEvalAnim source(ssatest::parse(d));
  EXPECT_NE(source, nullptr);
  return SsaEvalAnim(ssaDataEvalFrame(source.get(), frame));
}

// `previous` is the last key at or before the frame, so of the two keys at frame 5 the second,
// index 2, wins. `next` is the key after it, or 0 when there is none, as at frames 9 and 30.
// Before the first key, and with no keys, both are 0; a caller therefore can't tell from the
// indices alone that the first key still lies ahead.
TEST(SsaEval, KeysAreFoundAroundTheFrame) {
  const SsaFlagKey keys[] = {{2, 0}, {5, 0}, {5, 0}, {9, 0}};
  const struct {
    int32_t frame, count, previous, next;
  } cases[] = {{1, 4, 0, 0}, {2, 4, 0, 1}, {5, 4, 2, 3}, {7, 4, 2, 3}, {9, 4, 3, 0}, {30, 4, 3, 0}, {5, 0, 0, 0}};
  for (const auto& c : cases) {
    // Starting from -1 shows that both results are written in every case, even with a count of 0.
    int32_t previous = -1, next = -1;
    ssaFindKeys(c.frame, c.count, keys, sizeof(SsaFlagKey), &previous, &next);
    EXPECT_EQ(previous, c.previous) << "frame " << c.frame;
    EXPECT_EQ(next, c.next) << "frame " << c.frame;
  }
}

TEST(SsaEval, CurvesMatchTheirFormulas) {
  // Two times, two values (2 and 6), then the parameters of both ends. The second number of each
  // parameter pair equals that end's value, which is what flattens the Hermite curve into a
  // smoothstep.
  const SsaCurve c{0.0f, 10.0f, 2.0f, 6.0f, 0.0f, 2.0f, 0.0f, 6.0f};
  // The range runs past both ends on purpose, since the curves must hold their end values there.
  // Steps of 0.125 are exact in binary, so the loop does reach 1.5.
  for (float t = -0.5f; t <= 1.5f; t += 0.125f) {
    const float u = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
    EXPECT_FLOAT_EQ(ssaCurveLinear(c, t), 2.0f + 4.0f * u);
    // Tangent parameters equal to the values: the smoothstep between them.
    EXPECT_NEAR(ssaCurveHermite(c, t), 2.0f + 4.0f * u * u * (3.0f - 2.0f * u), 1e-5f);
  }
  // Bezier with zero parameters: the linear value, up to the bisection's 1/512 step of its parameter.
  const SsaCurve flat{0.0f, 10.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  // The allowed error is one and a half bisection steps over a rise of 10, about 0.03.
  for (float t = 0.0f; t <= 1.0f; t += 0.0625f)
    EXPECT_NEAR(ssaCurveBezier(flat, t), 10.0f * t, 1.5f * 10.0f / 512.0f) << "t " << t;
  // Control points pulled early: the value runs ahead of linear in the first half.
  const SsaCurve eager{0.0f, 10.0f, 0.0f, 10.0f, 0.0f, 8.0f, 0.0f, 0.0f};
  // Linear would give 2.5 here; a full unit more is asked for, so rounding alone can't pass the
  // check.
  EXPECT_GT(ssaCurveBezier(eager, 0.25f), 2.5f + 1.0f);
}

TEST(SsaEval, ValueTracksInterpolateAndHoldTheirDefaults) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(2, 20);
  SsaWriterPart& p = d.parts[1];
  // A key's interpolation type governs the span that starts at it. The ramp is therefore set on
  // the first key, and Hold on the last keeps 10000 for the later frames.
  p.values[kSsaPosX] = {0, 10000, {{0, 0, kSsaLinear, {}}, {10, 10000, kSsaHold, {}}}};
  p.values[kSsaPosY] = {0, 10000, {{0, 0, kSsaBezier, {}}, {10, 10000, kSsaHold, {}}}};
  p.values[kSsaAngl] = {0, 10000, {{0, 1000, kSsaHold, {}}, {10, 5000, kSsaHold, {}}}};
  // A track whose first key stands at frame 5.
  SsaWriterPart& q = d.parts[2];
  // These tracks are read at frame 3, before their only key, and must give the default of their
  // kind rather than the key's value: 0 for position, 1000 for scale and opacity, 1 for hidden.
  q.values[kSsaPosX] = {0, 10000, {{5, 3000, 0, {}}}};
  q.values[kSsaScaX] = {0, 10000, {{5, 3000, 0, {}}}};
  q.values[kSsaTran] = {0, 10000, {{5, 500, 0, {}}}};
  q.flags[kSsaHide] = {0, 10000, {{5, 0}}};

  const struct {
    int32_t frame;
    int32_t posx, angl;
  } cases[] = {{0, 0, 1000}, {5, 5000, 1000}, {9, 9000, 1000}, {10, 10000, 5000}, {17, 10000, 5000}};
  // Position moves by 1000 a frame, so frame 9 gives 9000, while the held angle stays at 1000
  // until its next key at frame 10 and then jumps to 5000.
  for (const auto& c : cases) {
    SsaEvalAnim f = evalAt(d, c.frame);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(value(*f, 1, kSsaPosX), c.posx) << "frame " << c.frame;
    EXPECT_EQ(value(*f, 1, kSsaAngl), c.angl) << "frame " << c.frame;
    // 30 stored units is the curve's own error carried over to this range: 1.5 * 10000 / 512 is
    // about 29.3.
    EXPECT_NEAR(value(*f, 1, kSsaPosY), c.posx, 30) << "Bezier frame " << c.frame;
    EXPECT_EQ(value(*f, 1, kSsaScaX), 1000) << "no keys: 1.0";
    EXPECT_EQ(value(*f, 1, kSsaPrio), 0);
  }
  SsaEvalAnim early = evalAt(d, 3);
  ASSERT_NE(early, nullptr);
  EXPECT_EQ(value(*early, 2, kSsaPosX), 0);
  EXPECT_EQ(value(*early, 2, kSsaScaX), 1000);
  EXPECT_EQ(value(*early, 2, kSsaTran), 1000);
  EXPECT_EQ(value(*early, 2, kSsaHide), 1);
  SsaEvalAnim later = evalAt(d, 6);
  EXPECT_EQ(value(*later, 2, kSsaHide), 0);
  EXPECT_EQ(value(*later, 2, kSsaTran), 500);

  // A part without a HIDE track is hidden at every frame.
  d.parts[1].flags.erase(kSsaHide);
  // Absence counts as hidden here, whereas a missing scale track counts as 1.0. A part needs a
  // HIDE track with value 0 to be visible.
  for (int32_t frame : {0, 10, 20}) EXPECT_EQ(value(*evalAt(d, frame), 1, kSsaHide), 1);
}

TEST(SsaEval, FramesOutsideTheAnimationGiveNothing) {
  SsaRuntime runtime;
  SsaEvalAnim source(ssatest::parse(ssatest::flatDocument(1, 10)));
  ASSERT_NE(source, nullptr);
  // The frame count itself is still a valid frame, so an animation of length 10 can be evaluated
  // at 0 to 10 and fails at 11.
  SsaEvalAnim last(ssaDataEvalFrame(source.get(), 10));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->frameCount, 0u);
  EXPECT_EQ(last->frameNumber, 10);
  // Every track of every part is filled with one key, whether or not the source had any. Readers
  // such as `value` above depend on this and don't check the count.
  for (uint32_t i = 0; i < last->partCount; ++i)
    for (int32_t t = 0; t < kSsaTrackCount; ++t) EXPECT_EQ(last->parts[i].tracks[t].count, 1);
  EXPECT_EQ(ssaDataEvalFrame(source.get(), 11), nullptr);
  EXPECT_EQ(ssaDataEvalFrame(source.get(), -1), nullptr);
  EXPECT_EQ(ssaDataEvalFrame(nullptr, 0), nullptr);
  SsaEvalAnim still(ssatest::parse(ssatest::flatDocument(1, 0)));
  // A length of 0 is the exception to the inclusive end: not even frame 0 can be evaluated.
  EXPECT_EQ(ssaDataEvalFrame(still.get(), 0), nullptr);
  // No memory part-way: nothing is left allocated.
  SsaRuntime::failAfter(3);
  // The allocations are made to run out during the evaluation, which must then give up as a whole
  // instead of returning a partly filled frame.
  EXPECT_EQ(ssaDataEvalFrame(source.get(), 5), nullptr);
  SsaRuntime::failAfter(-1);
}

TEST(SsaEval, ColourPaletteVertexAndUserTracks) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(2, 20);
  SsaWriterPart& p = d.parts[1];
  p.color = qvtools::SsaWriterTrack<qvtools::SsaWriterColorKey>{
      0, 10000, {{0, 1, 0, kSsaLinear, {}, {0xFF0000FFu, 0, 0, 0}}, {10, 0, 0, kSsaHold, {}, {}}}};
  p.vertex = qvtools::SsaWriterTrack<qvtools::SsaWriterVertexKey>{
      0, 10000, {{0, {0, 0, 0, 0, 0, 0, 0, 0}, kSsaLinear, {}}, {10, {10, -10, 3, 0, 0, 0, 0, 7}, kSsaHold, {}}}};
  p.palette = qvtools::SsaWriterTrack<qvtools::SsaWriterPaletteKey>{
      0, 10000, {{0, 1, 2, 3, kSsaLinear, {}}, {10, 4, 5, 6, kSsaHold, {}}}};
  qvtools::SsaWriterUserKey a, b, c;
  a.frame = 2;
  a.number = 1;
  b.frame = 5;
  b.number = 2;
  c.frame = 9;
  c.number = 3;
  p.user = qvtools::SsaWriterTrack<qvtools::SsaWriterUserKey>{0, 10000, {a, b, c}};
  // Hold: the colour stays at full strength until the next key.
  SsaWriterPart& q = d.parts[2];
  q.color = qvtools::SsaWriterTrack<qvtools::SsaWriterColorKey>{
      0, 10000, {{0, 1, 2, kSsaHold, {}, {0xFF0000FFu, 0, 0, 0}}, {10, 2, 0, kSsaHold, {}, {1, 2, 3, 4}}}};

  SsaEvalAnim f = evalAt(d, 5);
  ASSERT_NE(f, nullptr);
  // The second key has kind 0, no colour, and its colour bytes must not be mixed in, or the red
  // would darken on its way out. Only the strength fades: 255 * 0.5 = 127.5, rounded to 0x80.
  const SsaColorKey& fade = *ssaColorKeys(f->parts[1].tracks[kSsaPcol]);
  EXPECT_EQ(fade.kind, 1);
  EXPECT_EQ(fade.colors[0], 0x800000FFu) << "red kept, strength half way to 0";
  const SsaColorKey& held = *ssaColorKeys(f->parts[2].tracks[kSsaPcol]);
  // The next key is per corner, so the held single colour is spread over four corners and the kind
  // becomes 2 even though nothing is blended. The fourth corner therefore holds the same red.
  EXPECT_EQ(held.kind, 2);
  EXPECT_EQ(held.operation, 2);
  EXPECT_EQ(held.colors[3], 0xFF0000FFu);
  const SsaVertexKey& v = *ssaVertexKeys(f->parts[1].tracks[kSsaVert]);
  // Each offset is blended on its own and rounded with halves going away from zero: 10 becomes 5,
  // -10 becomes -5 and 7 becomes 3.5, then 4.
  EXPECT_EQ(v.offsets[0], 5);
  EXPECT_EQ(v.offsets[1], -5);
  EXPECT_EQ(v.offsets[2], 2) << "1.5 rounds away from zero";
  EXPECT_EQ(v.offsets[7], 4);
  const SsaPaletteKey& pal = *ssaPaletteKeys(f->parts[1].tracks[kSsaPalt]);
  // Palette keys are not blended. The result carries the numbers of both keys and the weight
  // between them in thousandths, 500 for half way.
  EXPECT_EQ(pal.a, 1);
  EXPECT_EQ(pal.nextC, 6);
  EXPECT_EQ(pal.weight, 500);
  EXPECT_EQ(ssaUserKeys(f->parts[1].tracks[kSsaUdat])->number, 2) << "the key at the frame";
  // The temporary frame lives until the comparison is done, so the key pointer into it is still
  // valid when it is read.
  EXPECT_EQ(ssaUserKeys(evalAt(d, 7)->parts[1].tracks[kSsaUdat])->number, 2) << "the last key before it";
  EXPECT_EQ(ssaUserKeys(evalAt(d, 1)->parts[1].tracks[kSsaUdat])->number, 1) << "key 0 when none is before";

  // Each byte is mixed separately and rounded: 127.5 becomes 0x80. Equal ends must come back
  // unchanged at any weight, as the next line checks.
  EXPECT_EQ(ssaColorMix(0x00000000u, 0xFFFFFFFFu, 0.5f), 0x80808080u);
  EXPECT_EQ(ssaColorMix(0x10203040u, 0x10203040u, 0.3f), 0x10203040u);
}

TEST(SsaEval, DamagedKeysAndCurvesStayInRange) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(1, 20);
  SsaWriterPart& p = d.parts[1];
  // A key at the lowest frame there is: the weight's frame span does not overflow.
  p.values[kSsaPosX] = {0, 10000, {{INT32_MIN, 0, kSsaLinear, {}}, {10, 10000, kSsaHold, {}}}};
  // A Hermite tangent that throws the weight to 250000: blended offsets and colours saturate.
  const std::array<int32_t, 4> wild{0, 2000000000, 0, 0};
  const int32_t big = 2000000000;
  // The tangent is stored in thousandths, so 2000000000 stands for 2000000. Half way along, a
  // Hermite tangent counts for 1/8, which gives 250000, plus the 0.5 of the plain curve.
  p.vertex = qvtools::SsaWriterTrack<qvtools::SsaWriterVertexKey>{
      0, 10000, {{0, {big, big, big, big, big, big, big, big}, kSsaHermite, wild}, {10, {}, kSsaHold, {}}}};
  p.palette = qvtools::SsaWriterTrack<qvtools::SsaWriterPaletteKey>{
      0, 10000, {{0, 1, 2, 3, kSsaHermite, wild}, {10, 4, 5, 6, kSsaHold, {}}}};
  p.color = qvtools::SsaWriterTrack<qvtools::SsaWriterColorKey>{
      0, 10000, {{0, 1, 0, kSsaHermite, wild, {0xFF0000FFu, 0, 0, 0}}, {10, 1, 0, kSsaHold, {}, {0x00FF0000u}}}};
  SsaEvalAnim f = evalAt(d, 5);
  ASSERT_NE(f, nullptr);
  // Seen from the lowest frame number, frame 5 is almost at the end of the span, so the value has
  // to lie just below or at the second key. An overflowing span would throw it far off.
  const int32_t x = value(*f, 1, kSsaPosX);
  EXPECT_GE(x, 9999);
  EXPECT_LE(x, 10000);
  // Going from 2000000000 towards 0 at that weight overshoots to about -5e14, which is held at the
  // lowest 32-bit value.
  EXPECT_EQ(ssaVertexKeys(f->parts[1].tracks[kSsaVert])->offsets[0], INT32_MIN);
  EXPECT_NEAR(ssaPaletteKeys(f->parts[1].tracks[kSsaPalt])->weight, 250000500, 1000) << "far out, yet held";
  // Red and strength fall from 255 and stop at 0; blue rises from 0 and stops at 255. Without the
  // limit, one byte would spill into its neighbours.
  EXPECT_EQ(ssaColorKeys(f->parts[1].tracks[kSsaPcol])->colors[0], 0x00FF0000u) << "each byte limited to 0..255";
}

TEST(SsaEval, TheRootOnlyHasItsOwnFiveTracks) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(1);
  SsaWriterPart& root = d.parts[0];
  root.values[kSsaPosX] = ssaWriterConstant(4000);
  root.values[kSsaTran] = ssaWriterConstant(300);
  root.values[kSsaScaX] = ssaWriterConstant(3000);
  root.values[kSsaPrio] = ssaWriterConstant(5000);
  SsaEvalAnim f = evalAt(d, 0);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(value(*f, 0, kSsaPosX), 4000);
  EXPECT_EQ(value(*f, 0, kSsaTran), 300);
  EXPECT_EQ(value(*f, 0, kSsaHide), 0);
  // Tracks the root does not have come out as 0 even though the document sets them. For scale that
  // differs from the default of 1000 that other parts get, so the root's scale must not be used as
  // a factor.
  EXPECT_EQ(value(*f, 0, kSsaScaX), 0);
  EXPECT_EQ(value(*f, 0, kSsaPrio), 0);
}

// Root, parent (id 0) and child (id 1 under 0).
SsaWriterDocument family() {
  SsaWriterDocument d = ssatest::flatDocument(2, 10);
  // Ids count from 0 at parts[1], so parent id 0 is the first part after the root, not the root.
  d.parts[2].parentId = 0;
  return d;
}

// A player evaluates each new frame into the last one and keeps the composed frame 0: every sample
// must come out as from a fresh evaluation, whatever frame the reused one held, and nothing is
// allocated after the first frame.
TEST(SsaEval, AFrameEvaluatedInPlaceEqualsAFreshOne) {
  SsaRuntime runtime;
  SsaWriterDocument d = family();
  d.parts[1].values[kSsaPosX] = {0, 10000, {{0, 0, kSsaLinear, {}}, {10, 100000, kSsaHold, {}}}};
  d.parts[1].values[kSsaAngl] = {0, 10000, {{0, 0, kSsaLinear, {}}, {10, 90000, kSsaHold, {}}}};
  // The second argument switches on inheritance from the parent; the opacity track below, given as
  // a list of keys, has it set afterwards.
  d.parts[2].values[kSsaPosX] = ssaWriterConstant(20000, 1);
  d.parts[2].values[kSsaTran] = {0, 10000, {{0, 10000, kSsaLinear, {}}, {10, 0, kSsaHold, {}}}};
  d.parts[2].values[kSsaTran].inherit = 1;
  SsaEvalAnim source(ssatest::parse(d));
  ASSERT_NE(source, nullptr);
  SsaAnimData* base = nullptr;
  // With no frame to reuse, the first call allocates one and also stores the composed frame 0 in
  // `base`. Both then belong to the caller: `reused` owns the first, and `base` needs the release
  // at the end of the test.
  SsaEvalAnim reused(ssaDataEvalFrameInto(source.get(), 4, nullptr, &base));
  ASSERT_NE(reused, nullptr);
  ASSERT_NE(base, nullptr) << "parts with parents are composed against frame 0";
  // Counted once the frame and the base exist, so the loop can show that later calls need no
  // further memory.
  const int64_t blocks = SsaRuntime::liveBlocks();
  // The frames jump back and forth and revisit 10, so a value left over from the previous
  // evaluation would show up.
  for (int32_t frame : {10, 3, 0, 7, 10, 1}) {
    // The call returns the very frame it was given. Ownership stays with `reused`, so the result
    // must not go into a second owning pointer.
    ASSERT_EQ(ssaDataEvalFrameInto(source.get(), frame, reused.get(), &base), reused.get());
    // This has to come before the fresh frame is made, as that one adds blocks of its own. It is
    // released at the end of each pass, which brings the count back.
    EXPECT_EQ(SsaRuntime::liveBlocks(), blocks) << "frame " << frame;
    SsaEvalAnim fresh(ssaDataEvalFrame(source.get(), frame));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(reused->frameNumber, frame);
    ASSERT_EQ(reused->partCount, fresh->partCount);
    for (uint32_t i = 0; i < fresh->partCount; ++i) {
      // The number of children is worked out again on each evaluation, so it must not pile up in a
      // reused frame.
      EXPECT_EQ(reused->parts[i].childCount, fresh->parts[i].childCount);
      for (int32_t t = 0; t < kSsaTrackCount; ++t) {
        // Comparing raw bytes over the key size of the track covers every field, for all kinds of
        // track alike.
        EXPECT_EQ(std::memcmp(reused->parts[i].tracks[t].keys, fresh->parts[i].tracks[t].keys, ssaKeySize(t)), 0)
            << "frame " << frame << " part " << i << " track " << t;
      }
    }
  }
  // Nothing to evaluate: the reused frame and the kept base stay as they are.
  EXPECT_EQ(ssaDataEvalFrameInto(source.get(), 11, reused.get(), &base), nullptr);
  // Frame 1 was the last one evaluated in the loop; the refused frame 11 must not have overwritten
  // it.
  EXPECT_EQ(reused->frameNumber, 1);
  ssaDataRelease(base);
}

TEST(SsaEval, ChildrenFollowTheirParents) {
  SsaRuntime runtime;
  {
    SsaWriterDocument d = family();
    d.parts[1].values[kSsaPosX] = {0, 10000, {{0, 0, kSsaLinear, {}}, {10, 100000, kSsaHold, {}}}};
    d.parts[2].values[kSsaPosX] = ssaWriterConstant(20000, 1);
    EXPECT_EQ(value(*evalAt(d, 10), 2, kSsaPosX), 120000) << "100 further right than its own 20";
    // At frame 5 the parent stands at 50000, and the child's own 20000 is added to it.
    EXPECT_EQ(value(*evalAt(d, 5), 2, kSsaPosX), 70000);
    d.parts[2].values[kSsaPosX].rate = 5000;
    // The rate counts in ten-thousandths: 20000 + 100000 * 5000 / 10000 = 70000. Without
    // inheritance, as checked next, the rate has no effect and the child keeps its own 20000.
    EXPECT_EQ(value(*evalAt(d, 10), 2, kSsaPosX), 70000) << "half of the parent's move";
    d.parts[2].values[kSsaPosX].inherit = 0;
    EXPECT_EQ(value(*evalAt(d, 10), 2, kSsaPosX), 20000);
  }
  {
    // Scale 2 with SCAX inherited: the own x (7.3) doubled and rounded before the parent's 50 is added.
    SsaWriterDocument d = family();
    d.parts[1].values[kSsaPosX] = ssaWriterConstant(50000);
    d.parts[1].values[kSsaScaX] = ssaWriterConstant(2000);
    d.parts[2].values[kSsaPosX] = ssaWriterConstant(7300, 1);
    d.parts[2].values[kSsaScaX] = ssaWriterConstant(1500, 1);
    SsaEvalAnim f = evalAt(d, 3);
    // 7.3 * 2 = 14.6 rounds to 15, and 15 + 50 = 65. Adding first and rounding last would also
    // give 65 here, but the scale must act on the child's own x alone: (7.3 + 50) * 2 would be far
    // off.
    EXPECT_EQ(value(*f, 2, kSsaPosX), 65000);
    EXPECT_EQ(value(*f, 2, kSsaScaX), 3000);
  }
  {
    // A quarter turn of the parent turns the child's offset with it.
    SsaWriterDocument d = family();
    d.parts[1].values[kSsaAngl] = ssaWriterConstant(1571);  // radians x 1000
    d.parts[2].values[kSsaPosX] = ssaWriterConstant(10000, 1);
    d.parts[2].values[kSsaPosY] = ssaWriterConstant(0, 1);
    d.parts[2].values[kSsaAngl] = ssaWriterConstant(0, 1);
    SsaEvalAnim f = evalAt(d, 0);
    // The child's (10, 0) turns into (0, -10). As 1.571 only approximates a quarter turn, a small
    // remainder is left in x, and rounding to whole units is what makes the exact 0 hold.
    EXPECT_EQ(value(*f, 2, kSsaPosX), 0);
    EXPECT_EQ(value(*f, 2, kSsaPosY), -10000);
    EXPECT_EQ(value(*f, 2, kSsaAngl), 1571);
  }
  {
    // Opacity multiplies; flips combine by exclusive or; hiding passes down.
    SsaWriterDocument d = family();
    d.parts[1].values[kSsaTran] = ssaWriterConstant(500);
    d.parts[1].flags[kSsaFlph] = {0, 10000, {{0, 1}}};
    d.parts[1].flags[kSsaFlpv] = {0, 10000, {{0, 1}}};
    d.parts[1].flags[kSsaHide] = {0, 10000, {{0, 0}, {5, 1}}};
    d.parts[2].values[kSsaTran] = ssaWriterConstant(800, 1);
    d.parts[2].flags[kSsaFlph] = {1, 10000, {{0, 1}}};
    d.parts[2].flags[kSsaFlpv] = {1, 10000, {{0, 0}}};
    d.parts[2].flags[kSsaHide] = {1, 10000, {{0, 0}}};
    SsaEvalAnim f = evalAt(d, 2);
    // 0.5 * 0.8 = 0.4. Both parts flip horizontally, which cancels out; only the parent flips
    // vertically, so that flip reaches the child.
    EXPECT_EQ(value(*f, 2, kSsaTran), 400);
    EXPECT_EQ(value(*f, 2, kSsaFlph), 0);
    EXPECT_EQ(value(*f, 2, kSsaFlpv), 1);
    EXPECT_EQ(value(*f, 2, kSsaHide), 0);
    // The parent hides from frame 5 on, and the child follows although its own track says visible.
    EXPECT_EQ(value(*evalAt(d, 6), 2, kSsaHide), 1);
  }
}

TEST(SsaEval, ParentChainsThatLoopOrLeadNowhereEnd) {
  SsaRuntime runtime;
  SsaWriterDocument d = ssatest::flatDocument(3, 10);
  // Ids 0 and 1 name each other; id 2 names an id no part has.
  d.parts[1].parentId = 1;
  d.parts[2].parentId = 0;
  d.parts[3].parentId = 77;
  // Inheritance is on for a position and two flags of every part, so evaluating them has to follow
  // the broken parent links. Following a loop without a limit would never return.
  for (int i = 1; i <= 3; ++i) {
    d.parts[i].inheritMode = 0;
    d.parts[i].values[kSsaPosX] = ssaWriterConstant(1000 * i, 1);
    d.parts[i].flags[kSsaHide] = {1, 10000, {{0, 0}}};
    d.parts[i].flags[kSsaFlph] = {1, 10000, {{0, 1}}};
  }
  SsaEvalAnim f = evalAt(d, 4);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(value(*f, 3, kSsaPosX), 3000) << "a missing parent counts as none";
  // Both parts of the loop are visible themselves, so going round it must not turn them hidden.
  EXPECT_EQ(value(*f, 1, kSsaHide), 0);
  EXPECT_EQ(value(*f, 2, kSsaHide), 0);
}

}  // namespace
