// The play work: frame rates, breathing, bones and skinning, cross-fades, sequences, the layer
// evaluators and the promise that the loaded image is never written.

#include "anim2d/ma/MawPlay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

#include "MaFixture.h"
#include "MaWriter.h"
#include "SampleEvent.h"
#include "SampleEventArt.h"

namespace {

using matest::key;
using matest::oneLayer;
using matest::Work;
using qvtools::MaWriterDocument;
using qvtools::MaWriterLayer;

// A 2 x 1 quad layer of 100 x 100 pixels at (10, 20), all vertices free to move.
MaWriterLayer quadLayer(uint32_t kind = 0) {
  // With the offset set below, the tests rely on these rest places: vertex 0 at (10, 20), vertex 1
  // at (110, 20) and vertex 3 at (110, 120).
  MaWriterLayer l = qvtools::maGridLayer("part", 1, 1, 100, 100, kind == 2);
  l.offset = {10, 20, 0};
  l.kind = kind;
  l.stiffness = 0.4f;
  l.damping = 0.3f;
  l.gravity = 0.2f;
  l.frequencyX = 0.3f;
  l.amplitudeX = 0.1f;
  l.amplitudeY = 0.1f;
  return l;
}

// Playback speed is held relative to 60 updates per second, so at 30 each update advances a motion
// by 2.
TEST(MawPlay, FrameRateIsClampedAndSetsTheRates) {
  MaWriterLayer l = quadLayer();
  l.motions = matest::motionSet({{key(0, 1)}});
  MaWriterDocument d = oneLayer(l);
  d.bones.push_back({});
  d.bones[0].motions = matest::motionSet({{key(0, 0)}}, 3);
  Work w(d);
  // Requests below 15 rise to 15 and those above 60 drop to 60. A negative request ends at the
  // upper limit, not the lower one.
  const int32_t asked[][2] = {{0, 15}, {14, 15}, {200, 60}, {-5, 60}, {30, 30}, {60, 60}};
  for (const auto& a : asked) {
    mawPlay(w.get(), 0, a[0]);
    EXPECT_FLOAT_EQ(w->frameRate, static_cast<float>(a[1])) << a[0];
  }
  mawPlay(w.get(), 0, 30);
  EXPECT_FLOAT_EQ(w.layer(0).motion.rate, 2.0f);
  EXPECT_FLOAT_EQ(w->bones[0].motion.rate, 2.0f);
  EXPECT_FLOAT_EQ(w.layer(0).motion.fadeStep, 1.0f / 30.0f);
  EXPECT_NE(w->stateFlags & kMawStatePlayed, 0u);
  // The played mark lasts only until the next update, which clears the state flags.
  w.update();
  EXPECT_EQ(w->stateFlags, 0u);
}

// The phase drops by 1 once a breath (280 frames at 60 per second) has passed.
TEST(MawPlay, BreathingWrapsEvery280FramesOfTime) {
  for (const int32_t fps : {60, 30}) {
    Work w(oneLayer(quadLayer()));
    mawPlay(w.get(), 0, fps);
    std::vector<int32_t> wraps;
    float last = w->breathPhase;
    for (int32_t i = 1; i <= 2000; ++i) {
      w.update();
      // A fall in the phase is the only sign of a wrap, so the loop records the update number at
      // which each one happens.
      if (w->breathPhase < last) wraps.push_back(i);
      last = w->breathPhase;
    }
    // This is 280 updates at 60 per second and 140 at 30. The first wrap may be one update off,
    // but the distance between later wraps must be exact.
    const int32_t period = 280 * fps / 60;
    ASSERT_GE(wraps.size(), 3u) << fps;
    EXPECT_NEAR(wraps[0], period, 1) << fps;
    EXPECT_EQ(wraps[2] - wraps[1], period) << fps;
  }
}

// One bone moved 100 pixels right by its motion; the vertex's weight on it is 0.6.
class MawSkin : public ::testing::TestWithParam<uint32_t> {};

// Each vertex is bound to bone 0 alone with weight 0.6. Renormalising divides by the weight sum,
// 0.6 / 0.6 = 1, so the vertex takes the bone's whole 100 pixels; otherwise it takes 60.
TEST_P(MawSkin, PartialWeightsKeepTheRestOrSpreadIt) {
  MaWriterLayer l = quadLayer();
  for (auto& v : l.vertices) v.bones = {{0, 0.6f}};
  l.flags = GetParam();
  MaWriterDocument d = oneLayer(l);
  d.bones.push_back({});
  d.bones[0].motions = matest::motionSet({{key(0, 100, 0, 0)}}, 3);
  Work w(d);
  mawPlay(w.get(), 0, 60);
  w.update();
  const bool renormalise = (GetParam() & kMawLayerRenormalise) != 0;
  // Without renormalising 40% stays where it was: 10 + 0.6 x 100.
  EXPECT_NEAR(w.out(0, 0).x, renormalise ? 110.0f : 70.0f, 1e-3f);
  EXPECT_NEAR(w.out(0, 0).y, 20.0f, 1e-3f);
  EXPECT_NEAR(w.out(0, 3).x, renormalise ? 210.0f : 170.0f, 1e-3f);
  w.update();  // the next update starts from the vertices again, not from the skinned place
  EXPECT_NEAR(w.out(0, 0).x, renormalise ? 110.0f : 70.0f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Flags, MawSkin, ::testing::Values(0u, kMawLayerRenormalise));

// The weights sum to zero, so dividing by the sum would give NaN. The vertex must instead stay at
// its rest place, although bone 0 itself moves by 100.
TEST(MawPlay, RenormalisingZeroWeightsKeepsTheVertexInPlace) {
  MaWriterLayer l = quadLayer();
  for (auto& v : l.vertices) v.bones = {{0, 0.0f}, {1, 0.0f}};
  l.flags = kMawLayerRenormalise;
  MaWriterDocument d = oneLayer(l);
  d.bones.resize(2);
  d.bones[0].motions = matest::motionSet({{key(0, 100, 0, 0)}}, 3);
  Work w(d);
  mawPlay(w.get(), 0, 60);
  w.update();
  EXPECT_FLOAT_EQ(w.out(0, 1).x, 110.0f);
  EXPECT_FLOAT_EQ(w.out(0, 1).y, 20.0f);
}

// Weights that sum to more than 1 are scaled down even without the renormalise flag. Left at 1.5 +
// 0.5 they would move the vertex by 200 instead of 100.
TEST(MawPlay, OverweightBonesAreScaledInTheWorkNotInTheImage) {
  MaWriterLayer l = quadLayer();
  for (auto& v : l.vertices) v.bones = {{0, 1.5f}, {0, 0.5f}};
  MaWriterDocument d = oneLayer(l);
  d.bones.push_back({});
  d.bones[0].motions = matest::motionSet({{key(0, 100, 0, 0)}}, 3);
  Work w(d);
  // This copy is compared byte for byte after 20 updates, so scaling the weights inside the image
  // itself would be caught.
  const std::vector<uint8_t> before = w.image();
  mawPlay(w.get(), 0, 30);
  w.update(20);
  EXPECT_NEAR(w.out(0, 0).x, 110.0f, 1e-3f);  // weights 0.75 and 0.25 of the same bone
  EXPECT_EQ(w.image(), before);
}

// A fade gains 1/fps times the motion rate 60/fps in each update. At 30 that is 1/30 x 2 = 1/15,
// so 15 updates; at 60 it takes 60.
TEST(MawPlay, CrossFadeLastsFrameRateSquaredOverSixtyUpdates) {
  for (const int32_t fps : {60, 30}) {
    MaWriterLayer l = quadLayer();
    l.motions = matest::motionSet({{key(0, 1)}, {key(0, 0)}, {key(0, 0)}, {key(0, 0)}}, 6, 2);
    // Two flags work together here: the channel must allow fading and the motion being started
    // must ask for a cross-fade. The faded channel is the one that ends up in offsetU.
    l.motions->channels[3].flags = kMawChannelFades;
    l.motions->motions[1].tracks[3] = {key(0, 0.5f)};
    l.motions->motions[1].flags = kMawMotionCrossFade;
    Work w(oneLayer(l));
    mawPlay(w.get(), 0, fps);
    w.update(3);
    mawPlay(w.get(), 1, fps);
    const int32_t updates = fps * fps / 60;
    // One update before the expected end the fade must still be running. Two updates later it must
    // be over, with -1 marking that no fade is active and the offset exactly on the new motion's
    // value.
    w.update(updates - 1);
    EXPECT_GT(w.layer(0).motion.fade, 0.0f) << fps;
    EXPECT_LT(w->nodes[0].slot[0].offsetU, 0.5f) << fps;
    w.update(2);
    EXPECT_EQ(w.layer(0).motion.fade, -1.0f) << fps;
    EXPECT_FLOAT_EQ(w->nodes[0].slot[0].offsetU, 0.5f) << fps;
  }
}

// While an offset fade runs the node draws two slots: slot 0 is the new place, rising from alpha
// 0.3, and slot 1 is the old one, fading away. When the fade ends the node stops using two slots.
TEST(MawPlay, OffsetJumpFadesTheOldPlaceOutOverAbout33Updates) {
  MaWriterLayer l = quadLayer();
  l.flags = kMawLayerOffsetFade;
  l.sequences = {{{0, {{0, 5, 0, {0, 0, 0, 0}}}}}, {{0, {{0, 5, 0, {0.25f, 0, 0, 0}}}}}};
  Work w(oneLayer(l));
  mawPlay(w.get(), 0, 60);
  w.update(3);
  // The reference looks into the live work, so the checks below see the state after the latest
  // update.
  const MawNodeState& node = w->nodes[0];
  EXPECT_EQ(node.slotCount, 1);
  mawPlay(w.get(), 1, 60);
  w.update();
  EXPECT_EQ(node.slotCount, 2);
  EXPECT_NEAR(node.slot[0].alpha, 0.3f, 1e-5f);  // the new place starts at 0.3
  EXPECT_FLOAT_EQ(node.slot[1].alpha, 1.0f);
  EXPECT_FLOAT_EQ(node.slot[0].offsetU, 0.25f);
  EXPECT_FLOAT_EQ(node.slot[1].offsetU, 0.0f);  // the old place
  int32_t updates = 1;
  // The limit of 100 keeps a fade that never ends from hanging the test. Climbing from 0.3 to 1
  // takes about 0.02 per update.
  while (node.slotCount == 2 && updates < 100) {
    w.update();
    ++updates;
  }
  EXPECT_NEAR(updates, 35, 1);
  EXPECT_FLOAT_EQ(node.slot[0].alpha, 1.0f);
  EXPECT_FLOAT_EQ(node.slot[1].alpha, 0.0f);
}

// The layer has a sequence for motion 0 only. Playing motion 3 therefore finds none and sets the
// index to -1, unless the flag lets sequence 0 carry on.
TEST(MawPlay, MotionWithoutSequenceClearsItUnlessTheLayerKeepsIt) {
  for (const uint32_t flags : {0u, kMawLayerKeepSequence}) {
    MaWriterLayer l = quadLayer();
    l.flags = flags;
    l.sequences = {{{0, {{0, 5, -1, {0.1f, 0, 0, 0}}}}}};
    Work w(oneLayer(l));
    mawPlay(w.get(), 0, 60);
    EXPECT_EQ(w.layer(0).sequence, 0);
    mawPlay(w.get(), 3, 60);
    EXPECT_EQ(w.layer(0).sequence, flags != 0 ? 0 : -1);
  }
}

TEST(MawPlay, SequenceFramesCountUpdatesAndInterpolate) {
  MaWriterLayer l = quadLayer();
  // The first frame blends towards the next over 4 updates; the second holds its offset and jumps
  // back to frame 0.
  l.sequences = {{{0, {{1, 4, -1, {0, 0, 0, 0}}, {0, 2, 0, {1, 0, 0, 0}}}}}};
  Work w(oneLayer(l));
  mawPlay(w.get(), 0, 30);  // counts updates, whatever the frame rate
  // A frame of length n lasts n + 1 updates, as its counter runs from 0 to n. The first frame
  // takes 5 and the second 3, so the ramp starts again at 0.25 on update 9, eight after update 1.
  const float expected[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.25f};
  for (float e : expected) {
    w.update();
    EXPECT_FLOAT_EQ(w->nodes[0].slot[0].offsetU, e);
  }
}

TEST(MawPlay, ShapeRectAndCentreOfOneTriangle) {
  MaWriterLayer l;
  l.name = "eye";
  l.scale = {100, 50};
  l.vertices = {{0, 0, 0, 0, {}}, {1, 0, 0, 0, {}}, {0.5f, 1, 0, 0, {}}};
  // Repeating the last index turns the quad into a triangle.
  l.quads = {{0, 1, 2, 2}};
  Work w(oneLayer(l));
  w.update();
  float r[4];
  ASSERT_EQ(mawGetShapeRect(w.get(), "eye", &r[0], &r[1], &r[2], &r[3]), 1);
  EXPECT_FLOAT_EQ(r[0], 0);
  EXPECT_FLOAT_EQ(r[1], 0);
  EXPECT_FLOAT_EQ(r[2], 100);
  EXPECT_FLOAT_EQ(r[3], 50);
  float x, y;
  ASSERT_EQ(mawGetLayerCenter(w.get(), "eye", &x, &y), 1);
  // The centre averages the corners of both triangles of the quad, (0, 1, 2) and (1, 2, 2), so
  // shared and repeated vertices count again. That gives 350 / 6, about 58.3, not the 50 that
  // three distinct vertices would give.
  EXPECT_FLOAT_EQ(x, (0 + 100 + 50 + 100 + 50 + 50) / 6.0f);
  // An unknown layer name gives -1, where a found one gives 1.
  EXPECT_EQ(mawGetShapeRect(w.get(), "mouth", &r[0], &r[1], &r[2], &r[3]), -1);
  EXPECT_EQ(mawGetForcePoint(w.get(), 1), nullptr);
}

// A layer of the kind under test with one force point pushing every vertex.
struct KindCase {
  uint32_t kind;
  // How many updates at 60 per second match one update at 30 for this kind.
  int32_t stepsAt30;
};
// GoogleTest finds this overload through the type's namespace and uses it to name the parameter in
// its messages, so it has to stay beside KindCase.
void PrintTo(const KindCase& c, std::ostream* out) { *out << "kind " << c.kind; }

class MawEvaluator : public ::testing::TestWithParam<KindCase> {
 protected:
  // The layer needs the forces flag for a force point to act on it. Vertex 0 gets so small a
  // weight that it counts as pinned, and the hit group names only the other three vertices.
  static Work make(uint32_t kind) {
    MaWriterLayer l = quadLayer(kind);
    l.flags = kMawLayerForces;
    for (auto& v : l.vertices) v.weight = 0.8f;
    l.vertices[0].weight = 0.01f;  // pinned
    l.hits = qvtools::MaWriterHitTable{{{1, 0, {1, 2, 3}}}, {}};
    return Work(oneLayer(l));
  }
  // The radius of 500 covers the whole quad: the farthest vertex, (110, 120), is only about 92
  // from (50, 50). Each free vertex therefore feels the push.
  static void push(const Work& w) {
    *mawGetForcePoint(w.get(), 0) = MawForcePoint{{4, 3, 0, 0}, {50, 50, 0, 1}, 500, -1};
  }
};

// Kinds that step twice per update at 30 must land where twice as many updates at 60 land, for
// example 3 against 6. Kinds that step once are compared after equal numbers of updates.
TEST_P(MawEvaluator, StepsPerUpdateFollowTheFrameRate) {
  const KindCase c = GetParam();
  Work slow = make(c.kind), fast = make(c.kind);
  mawPlay(slow.get(), 0, 30);
  mawPlay(fast.get(), 0, 60);
  push(slow);
  push(fast);
  slow.update(3);
  fast.update(3 * c.stepsAt30);
  for (int32_t v = 0; v < 4; ++v) {
    EXPECT_NEAR(slow.out(0, v).x, fast.out(0, v).x, 1e-3f) << v;
    EXPECT_NEAR(slow.out(0, v).y, fast.out(0, v).y, 1e-3f) << v;
  }
  // Two works that never moved would agree as well, so this makes sure the push has carried vertex
  // 3 away from its rest place.
  EXPECT_GT(std::fabs(slow.out(0, 3).x - 110.0f) + std::fabs(slow.out(0, 3).y - 120.0f), 1e-3f);
  // The pinned vertex follows its rest position exactly.
  EXPECT_FLOAT_EQ(slow.out(0, 0).x, 10.0f);
  EXPECT_FLOAT_EQ(slow.out(0, 0).y, 20.0f);
}

INSTANTIATE_TEST_SUITE_P(Kinds, MawEvaluator,
                         ::testing::Values(KindCase{1, 2}, KindCase{2, 1}, KindCase{3, 2}, KindCase{4, 2},
                                           KindCase{5, 1}));

// The state is compared with exact zero after 50 updates, because even a tiny error fed back at
// each step would build up. Full vertex weights make any sway reach the output.
TEST(MawEvaluators, SwayWithoutForcesStaysAtRest) {
  MaWriterLayer l = quadLayer(1);
  for (auto& v : l.vertices) v.weight = 1.0f;
  Work w(oneLayer(l));
  mawPlay(w.get(), 0, 30);
  w.update(50);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(w.layer(0).fixedState[k], 0.0f) << k;
  EXPECT_FLOAT_EQ(w.out(0, 3).x, 110.0f);
  EXPECT_FLOAT_EQ(w.out(0, 3).y, 120.0f);
}

// The push scales down with distance from the force point: full at distance 0, nothing at distance
// 100, the radius given here.
TEST(MawEvaluators, VertexSpringPushFallsOffToNothingAtTheRadius) {
  MaWriterLayer l = quadLayer(4);
  l.flags = kMawLayerForces;
  for (auto& v : l.vertices) v.weight = 1.0f;
  Work w(oneLayer(l));
  // Vertex 0 rests at (10, 20): a force there pushes it fully; vertex 1 at (110, 20) lies on the radius.
  *mawGetForcePoint(w.get(), 0) = MawForcePoint{{1, 0, 0, 0}, {10, 20, 0, 1}, 100, -1};
  w.update();
  const float* v0 = w.layer(0).vertexState;
  // Each vertex owns 16 floats of state, so this is the start of vertex 1.
  const float* v1 = w.layer(0).vertexState + 16;
  EXPECT_FLOAT_EQ(v0[4], 500.0f);  // force 1 x 500
  EXPECT_FLOAT_EQ(v1[4], 0.0f);
  EXPECT_GT(w.out(0, 0).x, 10.0f);
  EXPECT_FLOAT_EQ(w.out(0, 1).x, 110.0f);
}

// The force sits 2 pixels from vertex 3, inside its radius of 5, and about 140 from vertex 0. Only
// the group holding vertex 3 can match, and its number 9 is what the entry reports.
TEST(MawEvaluators, HitTestNamesTheGroupUnderAForce) {
  MaWriterLayer l = quadLayer(5);
  l.flags = kMawLayerForces;
  l.hits = qvtools::MaWriterHitTable{{{4, 1, {0}}, {9, 0, {3}}}, {}};
  Work w(oneLayer(l));
  *mawGetForcePoint(w.get(), 0) = MawForcePoint{{1, 0, 0, 0}, {110, 118, 0, 1}, 5, -1};
  // The update has to come first: it fills the collected list that the hit test then reads and
  // marks.
  w.update();
  ASSERT_EQ(w->collectedCount, 1);
  EXPECT_EQ(mawHitTest(w.get()), 1);
  EXPECT_EQ(w->collected[0].hit, 9);
}

// The collected list holds the set-up's n force points plus the layer's own; pointing the work at a
// longer array would overrun it.
TEST(MawPlay, ForceListsKeepToTheRoomOfTheSetUp) {
  // The set-up makes room for two force points, so the collected list holds 2 + 1 = 3 entries with
  // the single layer's own.
  Work w(oneLayer(quadLayer()), 2);
  MawForcePoint points[3] = {};
  EXPECT_FALSE(mawSetForcePoints(w.get(), points, 3));
  EXPECT_FALSE(mawSetForcePoints(w.get(), nullptr, 1));
  // Taking a shorter array also lowers the valid range: index 1 is now out of bounds although the
  // set-up had room for two.
  EXPECT_TRUE(mawSetForcePoints(w.get(), points, 1));
  EXPECT_EQ(mawGetForcePoint(w.get(), 1), nullptr);

  mawClearForces(w.get());
  const MawForcePoint weak{{0.005f, 0, 0, 0}, {}, 1, -1};
  const MawForcePoint push{{0, 1, 0, 0}, {}, 1, -1};
  // A force this small is dropped and uses up no entry, which is why three real pushes still fit
  // afterwards.
  EXPECT_FALSE(mawAppendForce(w.get(), weak));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(mawAppendForce(w.get(), push)) << i;
  // A full list refuses the fourth push and keeps its count, so callers can tell from the result
  // that it was not stored.
  EXPECT_FALSE(mawAppendForce(w.get(), push));
  EXPECT_EQ(w->collectedCount, 3);
  mawClearForces(w.get());
  EXPECT_EQ(w->collectedCount, 0);
}

TEST(MawPlay, RestPositionOfOneVertexIsTheOneTheSetUpGives) {
  MaWriterLayer l = quadLayer();
  l.offset = {10, 20, 5};
  Work w(oneLayer(l));
  const MawLayerState& s = w.layer(0);
  // The layer's word at byte 300 gives the offset of its vertex table; the added stride selects
  // vertex 3. The matching rest values start at index 9, as the work stores three floats per
  // vertex.
  const uint8_t* vertex = mawTable(w->data, mawWord(s.layer, 300), s.vertexCount) + 3 * kMawVertexSize;
  float rest[3];
  mawVertexRestPosition(s.layer, vertex, rest);
  for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(rest[k], s.rest[9 + k]) << k;
  // Vertex 3 lies away from the layer's corner, so a result that merely returned the offset would
  // fail here.
  EXPECT_NE(rest[0], 10.0f);
}

TEST(MawMath, RowVectorTimesMatrixTakesTheTranslationFromTheLastRow) {
  const float m[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};  // a quarter turn, then (5, 6, 7)
  float v[4] = {2, 3, 4, 1};
  // The result overwrites its own input, a use the function has to support. By hand: x = -3 + 5 =
  // 2, y = 2 + 6 = 8, z = 4 + 7 = 11.
  mawVec4MulMat4(v, m, v);
  const float expect[4] = {2, 8, 11, 1};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(v[k], expect[k]) << k;
  EXPECT_FLOAT_EQ(mawLength2d(3, 4), 5.0f);
  uint8_t bytes[6] = {};
  // Starting at byte 1 makes the address unaligned for a 32-bit word, so the helpers must cope
  // with words at odd places.
  mawWriteWord(bytes + 1, 0xA1B2C3D4u);
  EXPECT_EQ(mawReadWord(bytes + 1), 0xA1B2C3D4u);
  float record[4] = {};
  mawWritePair(record, 1.5f, -2.0f);
  float a = 0, b = 0;
  mawReadPair(record, &a, &b);
  EXPECT_FLOAT_EQ(a, 1.5f);
  EXPECT_FLOAT_EQ(b, -2.0f);
}

// The sample's MA speaker: its mouth motions (what its voice's lip file picks) open the mouth layer
// shut, half, rounded and wide, each within two frames although asked for again every frame, as the
// event speaker does.
TEST(MawPlay, TheSampleSpeakersMouthMotionsShapeItsMouth) {
  Work w(qvtools::sampleEventSpeakerMa());
  float width[4], height[4];
  // Starting wide open means the shut mouth has to be reached from another shape. Motion 3 comes
  // again at the end to leave the mouth wide for the centre check below, and its second
  // measurement replaces the first.
  for (int32_t m : {3, 0, 1, 2, 3}) {
    for (int frame = 0; frame < 2; ++frame) {
      // Playing comes before each update, so a repeated request for the same motion must not stop
      // it from reaching its shape by the second frame.
      mawPlay(w.get(), m, 60);
      w.update();
    }
    float r[4];
    ASSERT_EQ(mawGetShapeRect(w.get(), "mouth", &r[0], &r[1], &r[2], &r[3]), 1);
    width[m] = r[2] - r[0];
    height[m] = r[3] - r[1];
  }
  // Wide open it shows its texels at their own size.
  const float tall = qvtools::kSpeakerMouthTexels[3] - qvtools::kSpeakerMouthTexels[1];
  EXPECT_NEAR(height[0], 0.12f * tall, 0.5f) << "shut";
  EXPECT_NEAR(height[1], 0.5f * tall, 0.5f);
  EXPECT_NEAR(height[3], tall, 0.5f) << "wide open";
  EXPECT_NEAR(width[3], qvtools::kSpeakerMouthTexels[2] - qvtools::kSpeakerMouthTexels[0], 0.5f);
  EXPECT_LT(width[2], width[3]) << "rounded";
  // The mouth's texels lie beside the figure on the sheet; the layer puts them on the face.
  float centre[2];
  ASSERT_EQ(mawGetLayerCenter(w.get(), "mouth", &centre[0], &centre[1]), 1);
  // The expected centre is the figure's place plus the mouth's place on the face, both independent
  // of where the texels sit on the sheet.
  EXPECT_NEAR(centre[0], qvtools::kSpeakerBodyAt[0] + qvtools::kSpeakerMouthOnFace[0], 0.5f);
  EXPECT_NEAR(centre[1], qvtools::kSpeakerBodyAt[1] + qvtools::kSpeakerMouthOnFace[1], 0.5f);
}

}  // namespace
