// The operations on animation data beside the player: every frame at once and its draw orders,
// single-track samples, sample ranges copied between parts, and the rectangle and point helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "SsaFixture.h"
#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaDraw.h"
#include "anim2d/ssa/SsaEval.h"

namespace {

using qvtools::SsaWriterDocument;
using qvtools::ssaWriterConstant;
using ssatest::SsaRuntime;

// Lets unique_ptr release animations through ssaDataRelease, which also frees their parts and
// keys, so the tests can count the blocks left at the end.
struct Released {
  void operator()(SsaAnimData* d) const { ssaDataRelease(d); }
};
using Anim = std::unique_ptr<SsaAnimData, Released>;

// Keys are stored untyped and their size depends on the track, so sample k is found by stepping in
// bytes. With k equal to the count it gives the end of the samples, usable as the end of a range.
const uint8_t* sampleAt(const SsaPart& p, int32_t track, int32_t k) {
  return static_cast<const uint8_t*>(p.tracks[track].keys) + ssaKeySize(track) * static_cast<size_t>(k);
}

// A parent moving right and switching its priority at frame 5, a child inheriting its position, and a
// part that fades, with colour, palette, vertex and user tracks.
SsaWriterDocument moving() {
  // parts[0] is the root, so parts[1] to parts[3] have the ids 0 to 2; parent ids name these ids,
  // not array places.
  SsaWriterDocument d = ssatest::flatDocument(3, 8);
  // Values are in thousandths: 0 to 80000 over 8 frames is 10 units a frame, so 40000 at frame 4.
  d.parts[1].values[kSsaPosX] = {0, 10000, {{0, 0, kSsaLinear, {}}, {8, 80000, kSsaHold, {}}}};
  d.parts[1].values[kSsaPrio] = {0, 10000, {{0, 5000, kSsaHold, {}}, {5, 1000, kSsaHold, {}}}};
  d.parts[2].parentId = 0;
  // The second argument turns inheritance on for the position; the priority below goes without it
  // and stays the child's own.
  d.parts[2].values[kSsaPosX] = ssaWriterConstant(3000, 1);
  d.parts[2].values[kSsaPrio] = ssaWriterConstant(3000);
  d.parts[3].values[kSsaTran] = {0, 10000, {{0, 1000, kSsaLinear, {}}, {8, 0, kSsaHold, {}}}};
  d.parts[3].color = qvtools::SsaWriterTrack<qvtools::SsaWriterColorKey>{
      0, 10000, {{0, 1, 0, kSsaLinear, {}, {0xFF0000FFu, 0, 0, 0}}, {8, 1, 0, kSsaHold, {}, {0xFF00FF00u, 0, 0, 0}}}};
  d.parts[3].palette =
      qvtools::SsaWriterTrack<qvtools::SsaWriterPaletteKey>{0, 10000, {{0, 1, 2, 3, kSsaLinear, {}}, {8, 4, 5, 6, 0, {}}}};
  d.parts[3].vertex = qvtools::SsaWriterTrack<qvtools::SsaWriterVertexKey>{
      0, 10000, {{0, {0, 0, 0, 0, 0, 0, 0, 0}, kSsaLinear, {}}, {8, {8, 8, 8, 8, 8, 8, 8, 8}, 0, {}}}};
  qvtools::SsaWriterUserKey k;
  k.frame = 4;
  k.text = "mark";
  d.parts[3].user = qvtools::SsaWriterTrack<qvtools::SsaWriterUserKey>{0, 10000, {k}};
  return d;
}

TEST(SsaAnimOps, EveryFrameAtOnceMatchesEachFrameEvaluatedAlone) {
  SsaRuntime runtime;
  Anim source(ssatest::parse(moving()));
  ASSERT_NE(source, nullptr);
  Anim all(ssaDataEvalAll(source.get()));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(all->frameCount, 8u);
  EXPECT_EQ(all->partCount, source->partCount);
  // A frame count of 8 gives nine samples, because the frame at the end, 8, is included.
  for (int32_t f = 0; f <= 8; ++f) {
    Anim frame(ssaDataEvalFrame(source.get(), f));
    ASSERT_NE(frame, nullptr);
    for (uint32_t i = 0; i < all->partCount; ++i) {
      for (int32_t t = 0; t < kSsaTrackCount; ++t) {
        ASSERT_EQ(all->parts[i].tracks[t].count, 9);
        // Whole keys are compared byte for byte, so frame numbers and interpolation have to agree
        // as well as values.
        EXPECT_EQ(std::memcmp(sampleAt(all->parts[i], t, f), frame->parts[i].tracks[t].keys, ssaKeySize(t)), 0)
            << "frame " << f << " part " << i << " " << ssaTrackTag(t);
      }
    }
  }
  // The child is composed: 3 of its own on top of the parent's 40 at frame 4.
  EXPECT_EQ(reinterpret_cast<const SsaValueKey*>(sampleAt(all->parts[2], kSsaPosX, 4))->value, 43000);

  // Its draw orders: the parent (id 0) draws over the child (id 1, priority 3) until its priority drops
  // from 5 to 1 at frame 5; the fading part without PRIO keys stays at 0, lowest.
  int32_t* orders = ssaDataEvalDrawOrders(all.get());
  ASSERT_NE(orders, nullptr);
  const uint32_t n = all->partCount;
  // Each sample takes 2n numbers, n ids followed by their n priorities, both sorted from lowest
  // priority to highest. The first id is left out, which leaves the three parts below the root.
  // With n = 4, frame 5 starts at 40, its ids fill 40 to 43 and its priorities 44 to 47.
  const auto order = [&](int32_t k) {
    const int32_t* ids = orders + 2 * static_cast<size_t>(k) * n;
    return std::vector<int32_t>(ids + 1, ids + n);
  };
  EXPECT_EQ(order(0), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(order(4), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(order(5), (std::vector<int32_t>{2, 0, 1}));
  // Index 2 * 5 * 4 + 4 + 2 = 46 is the priority belonging to the third id of frame 5, the
  // parent's.
  EXPECT_EQ(orders[2 * 5 * n + n + 2], 1000) << "the parent's priority at frame 5, in its sorted place";
  ssaFreeIdPrioArrays(orders);
  EXPECT_EQ(ssaDataEvalDrawOrders(nullptr), nullptr);

  // Nothing to evaluate: null, as for a single frame.
  Anim still(ssatest::parse(ssatest::flatDocument(1, 0)));
  EXPECT_EQ(ssaDataEvalAll(still.get()), nullptr);
  EXPECT_EQ(ssaDataEvalAll(nullptr), nullptr);
  // The owners still in scope are emptied by hand, since the count below is taken before their
  // destructors would run.
  all.reset();
  source.reset();
  still.reset();
  EXPECT_EQ(SsaRuntime::liveBlocks(), 0);
}

TEST(SsaAnimOps, NoMemoryPartWayLeavesNothingAllocated) {
  SsaRuntime runtime;
  Anim source(ssatest::parse(moving()));
  ASSERT_NE(source, nullptr);
  const int64_t before = SsaRuntime::liveBlocks();
  // A budget is the number of allocations that succeed before one fails: 0 fails at once, and the
  // larger ones fail with parts of the result already built.
  for (int64_t budget : {0, 1, 3, 6, 20}) {
    SsaRuntime::failAfter(budget);
    Anim all(ssaDataEvalAll(source.get()));
    // Turns the failures off again before the checks, so they do not reach later allocations.
    SsaRuntime::failAfter(-1);
    EXPECT_EQ(all, nullptr) << budget;
    EXPECT_EQ(SsaRuntime::liveBlocks(), before) << budget;
  }
}

TEST(SsaAnimOps, SingleTracksSampleAsTheFrameDoes) {
  SsaRuntime runtime;
  Anim source(ssatest::parse(moving()));
  ASSERT_NE(source, nullptr);
  Anim frame(ssaDataEvalFrame(source.get(), 4));
  ASSERT_NE(frame, nullptr);
  // Part 3 has no parent: its samples are the tracks' own.
  for (int32_t t = 0; t < kSsaTrackCount; ++t) {
    // Filled with 0xEE so that a byte the sampler leaves unwritten shows up as a difference.
    std::vector<uint8_t> sample(ssaKeySize(t), 0xEE);
    ASSERT_TRUE(ssaEvalTrack(source->parts[3], t, 4, source->scale, sample.data()));
    EXPECT_EQ(std::memcmp(sample.data(), frame->parts[3].tracks[t].keys, sample.size()), 0) << ssaTrackTag(t);
  }
  SsaFlagKey hide{};
  ASSERT_TRUE(ssaEvalTrack(source->parts[1], kSsaHide, -1, 1000, &hide));
  EXPECT_EQ(hide.value, 1) << "hidden before its first key";
  EXPECT_EQ(hide.frame, -1);
  SsaValueKey prio{};
  // Frame 6 lies after the last key at 5, whose value holds.
  ASSERT_TRUE(ssaEvalTrack(source->parts[1], kSsaPrio, 6, 1000, &prio));
  EXPECT_EQ(prio.value, 1000);
  SsaValueKey scale{};
  ASSERT_TRUE(ssaEvalTrack(source->parts[0], kSsaScaX, 0, 1000, &scale));
  EXPECT_EQ(scale.value, 0) << "the root samples only its own five tracks";
  // A track number one past the last is refused, and so is a null output.
  EXPECT_FALSE(ssaEvalTrack(source->parts[1], kSsaTrackCount, 0, 1000, &prio));
  EXPECT_FALSE(ssaEvalTrack(source->parts[1], kSsaPosX, 0, 1000, nullptr));
}

TEST(SsaAnimOps, SampleRangesCopyBetweenParts) {
  SsaRuntime runtime;
  Anim source(ssatest::parse(moving()));
  ASSERT_NE(source, nullptr);
  Anim all(ssaDataEvalAll(source.get()));
  ASSERT_NE(all, nullptr);
  // Both parts come from the evaluated animation, so each of their tracks has nine samples to copy
  // from or into.
  SsaPart& to = all->parts[2];
  const SsaPart& from = all->parts[3];
  const std::vector<uint8_t> before(sampleAt(to, kSsaPosX, 0), sampleAt(to, kSsaPosX, 9));
  ASSERT_TRUE(ssaCopySamples(&to, &from, 2, 4));
  for (int32_t t = 0; t < kSsaTrackCount; ++t) {
    for (int32_t k = 2; k <= 4; ++k)
      EXPECT_EQ(std::memcmp(sampleAt(to, t, k), sampleAt(from, t, k), ssaKeySize(t)), 0) << ssaTrackTag(t) << k;
  }
  EXPECT_EQ(std::memcmp(sampleAt(to, kSsaPosX, 0), before.data(), 2 * sizeof(SsaValueKey)), 0) << "frames 0 and 1 kept";
  // Frames 5 to 8, the four samples after the range, are unchanged too; both ends of 2 to 4 count
  // as inside it.
  EXPECT_EQ(std::memcmp(sampleAt(to, kSsaPosX, 5), before.data() + 5 * sizeof(SsaValueKey), 4 * sizeof(SsaValueKey)), 0);

  const std::vector<uint8_t> kept(sampleAt(to, kSsaPosX, 0), sampleAt(to, kSsaPosX, 9));
  EXPECT_FALSE(ssaCopySamples(&to, &from, 7, 9)) << "sample 9 is past frame 8";
  EXPECT_FALSE(ssaCopySamples(&to, &from, 4, 2));
  EXPECT_FALSE(ssaCopySamples(&to, &from, -1, 2));
  EXPECT_FALSE(ssaCopySamples(&to, &source->parts[3], 0, 0)) << "a parsed part lacks samples of some tracks";
  EXPECT_FALSE(ssaCopySamples(nullptr, &from, 0, 0));
  EXPECT_EQ(std::memcmp(sampleAt(to, kSsaPosX, 0), kept.data(), kept.size()), 0) << "a refused copy changes nothing";
}

TEST(SsaAnimOps, RectanglesAndPointsTurnAsQuadsDo) {
  // The order is left, top, right, bottom, so -3 is added to the first and third and 5 to the
  // others.
  int32_t rect[4] = {1, 2, 11, 6};
  ssaRectOffset(rect, -3, 5);
  EXPECT_EQ(rect[0], -2);
  EXPECT_EQ(rect[1], 7);
  EXPECT_EQ(rect[2], 8);
  EXPECT_EQ(rect[3], 11);

  float x = 0, y = 0;
  // The turn is x' = x cos + y sin, y' = y cos - x sin, so a quarter turn takes (10, 0) to (0,
  // -10). The float pi is not exact, hence the tolerance.
  ssaRotatePoint(10, 0, 3.14159265f / 2, &x, &y);
  EXPECT_NEAR(x, 0.0f, 1e-5f);
  EXPECT_NEAR(y, -10.0f, 1e-5f) << "the way a part's angle turns its quad's corners";

  // Rounding is to the nearest whole number, with halves going away from zero: 0.5 gives 1 and
  // -9.5 gives -10. In the turned case x runs from 1 / 1.414 = 0.71 to 15 / 1.414 = 10.61 and y
  // from -7.07 to 2.83, giving 1, -7, 11, 3.
  const struct {
    int32_t box[4];
    float angle;
    int32_t bounds[4];
  } cases[] = {
      // Corners at pixel centres 0.5 .. 10.5 and 0.5 .. 4.5, rounded away from zero.
      {{0, 0, 10, 4}, 0.0f, {1, 1, 11, 5}},
      {{-10, -4, 0, 0}, 0.0f, {-10, -4, 1, 1}},
      // An eighth turn: x' = (x + y) / sqrt 2, y' = (y - x) / sqrt 2 over those corners.
      {{0, 0, 10, 4}, 3.14159265f / 4, {1, -7, 11, 3}},
  };
  for (const auto& c : cases) {
    int32_t out[4] = {};
    ssaRotatedBounds(c.box, c.angle, out);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], c.bounds[i]) << "angle " << c.angle << " side " << i;
  }
  EXPECT_FLOAT_EQ(ssaLerp(2, 6, 0.25f), 3.0f);
  // A weight above 1 is not clamped but carries on along the line: 2 + 4 * 1.5 = 8.
  EXPECT_FLOAT_EQ(ssaLerp(2, 6, 1.5f), 8.0f);
}

}  // namespace
