// Motions and attached objects of the work effects, run through the per-work update.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "CwdFixture.h"
#include "Mgp2Writer.h"
#include "TiTableWriter.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TexturePool.h"
#include "middleware/cl3/Cl3Upload.h"
#include "script/cwd/WorkEffects.h"
#include "script/work/JsWork.h"

namespace {

class Motions : public qvtest::CwdTest {
 protected:
  void SetUp() override {
    qvtest::CwdTest::SetUp();
    work = newWork();
    ASSERT_GE(work, 0);
    j = JS_JointGet(work, 2);
  }
  // One update; the joint's x position after it.
  float update() {
    JS_WorkUpdate(work);
    return j->position.x;
  }
  int32_t work = -1;
  JsJoint* j = nullptr;
};

TEST_F(Motions, LinearTweenReachesTenPercentOnTheSecondUpdateAndReleasesOnTheEleventh) {
  ASSERT_EQ(JS_TweenAttach(work, 2, kJsChannelPosition, kWorkEaseLinear, 1, 100.0f, 0.0f, 0.0f, 10), 1);
  EXPECT_FLOAT_EQ(update(), 0.0f);  // elapsed -1 -> 0
  EXPECT_FLOAT_EQ(update(), 10.0f);
  for (int i = 3; i <= 10; ++i) update();
  EXPECT_FLOAT_EQ(j->position.x, 90.0f);
  EXPECT_EQ(JS_EffectKind(work, 2, kJsChannelPosition), 1);
  EXPECT_FLOAT_EQ(update(), 100.0f);
  EXPECT_EQ(JS_EffectKind(work, 2, kJsChannelPosition), -1) << "released on the eleventh update";
}

TEST_F(Motions, InOutTweenSpendsThreeFramesInItsFirstHalfAndTwoInItsSecond) {
  ASSERT_EQ(JS_TweenAttach(work, 2, kJsChannelPosition, kWorkEaseInOut, 1, 10.0f, 0.0f, 0.0f, 5), 1);
  update();
  std::vector<float> seen;
  for (int i = 0; i < 5; ++i) seen.push_back(update());
  // Ease-in to the midpoint over two frames, held there for the third frame of the first half.
  EXPECT_NEAR(seen[0], (1.0f - std::sin(0.5f * kWorkHalfPi + kWorkHalfPi)) * 5.0f, 1e-4);
  EXPECT_FLOAT_EQ(seen[1], 5.0f);
  EXPECT_FLOAT_EQ(seen[2], 5.0f);
  // Ease-out from the midpoint over the remaining three frames, ending on its second frame here.
  EXPECT_NEAR(seen[3], 5.0f + std::sin(2.0f / 3.0f * kWorkHalfPi) * 5.0f, 1e-4);
  EXPECT_FLOAT_EQ(seen[4], 10.0f);
  EXPECT_EQ(JS_EffectKind(work, 2, kJsChannelPosition), -1);
}

TEST_F(Motions, ARelativeTweenLeavesAComponentMarkedToKeepUntouched) {
  JS_JointSetPosition(j, 1.0f, 2.0f, 3.0f);
  ASSERT_EQ(JS_TweenAttach(work, 2, kJsChannelPosition, kWorkEaseLinear, 0, 10.0f, 900000.0f, -3.0f, 2), 1);
  for (int i = 0; i < 3; ++i) update();
  EXPECT_FLOAT_EQ(j->position.x, 11.0f);
  EXPECT_FLOAT_EQ(j->position.y, 2.0f);
  EXPECT_FLOAT_EQ(j->position.z, 0.0f);
}

TEST_F(Motions, HardOscillationGoesFromAToBAndBack) {
  const float a[3] = {10.0f, 0.0f, 0.0f}, b[3] = {-10.0f, 0.0f, 0.0f};
  ASSERT_EQ(JS_OscillateAttach(work, 2, kJsChannelPosition, 0, a, b, 8.0f), 1);
  update();
  std::vector<float> seen;
  for (int i = 0; i < 9; ++i) seen.push_back(update());  // elapsed 1..7, then 8 -> 0, then 1
  EXPECT_GT(seen[0], 7.0f);                // near A
  EXPECT_NEAR(seen[3], -10.0f, 0.01f);     // halfway: B
  EXPECT_NEAR(seen[7], 10.0f, 0.01f);      // a full period: A again
  EXPECT_FLOAT_EQ(seen[8], seen[0]);       // and it repeats
}

TEST_F(Motions, VelocityRampAddsItsVelocityTimesTheStep) {
  const float v0[3] = {1.0f, 0.0f, 0.0f}, v1[3] = {3.0f, 0.0f, 0.0f};
  ASSERT_EQ(JS_VelocityAttach(work, 2, kJsChannelPosition, v0, v1, 2.0f), 1);
  EXPECT_FLOAT_EQ(update(), 1.0f);  // t 0
  EXPECT_FLOAT_EQ(update(), 3.0f);  // t 0.5
  EXPECT_FLOAT_EQ(update(), 6.0f);  // past the ramp: V1 for ever
  EXPECT_FLOAT_EQ(update(), 9.0f);
}

TEST_F(Motions, AHalfTimeScaleTakesTwiceTheUpdates) {
  setTimeScale(0.5f);
  ASSERT_EQ(JS_TweenAttach(work, 2, kJsChannelPosition, kWorkEaseLinear, 1, 100.0f, 0.0f, 0.0f, 10), 1);
  int updates = 0;
  while (JS_EffectKind(work, 2, kJsChannelPosition) != -1 && updates < 100) {
    update();
    ++updates;
  }
  EXPECT_EQ(updates, 22);  // two to reach frame 0, twenty to reach frame 10
  JS_GetWork(work)->unscaled = 1;
  ASSERT_EQ(JS_TweenAttach(work, 2, kJsChannelPosition, kWorkEaseLinear, 1, 0.0f, 0.0f, 0.0f, 10), 1);
  for (updates = 0; JS_EffectKind(work, 2, kJsChannelPosition) != -1 && updates < 100; ++updates) update();
  EXPECT_EQ(updates, 11) << "an unscaled work's motions take one frame per update";
}

TEST_F(Motions, AttachingRefusesBadWorksJointsAndChannels) {
  EXPECT_EQ(JS_TweenAttach(-1, 0, kJsChannelPosition, 0, 1, 0, 0, 0, 5), -1);
  EXPECT_EQ(JS_TweenAttach(work, 8, kJsChannelPosition, 0, 1, 0, 0, 0, 5), -1);
  EXPECT_EQ(JS_TweenAttach(work, 0, 7, 0, 1, 0, 0, 0, 5), -1);
  EXPECT_EQ(JS_TweenAttach(JS_GetWorkCount(), 0, kJsChannelPosition, 0, 1, 0, 0, 0, 5), -1);
}

TEST_F(Motions, RibbonWithLagOneHoldsTheEndsOfNFramesAgoInSampleN) {
  ASSERT_EQ(JS_RibbonAttach(work, 2, nullptr, 0.0f, 1.0f, 4, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}), 1);
  std::vector<float> xs;
  for (int frame = 0; frame < 8; ++frame) {
    const float x = static_cast<float>(frame * frame);  // positions that never repeat a step
    JS_JointSetPosition(j, x, 0.0f, 0.0f);
    xs.push_back(x);
    update();
  }
  const WorkRibbonState* s = JS_RibbonState(work, 2);
  ASSERT_NE(s, nullptr);
  for (int n = 0; n < 6; ++n) {
    EXPECT_FLOAT_EQ(s->samplesA[n].x, xs[xs.size() - 1 - static_cast<size_t>(n)]) << "sample " << n;
    EXPECT_FLOAT_EQ(s->samplesB[n].y, 1.0f);
  }
}

TEST(WorkAngles, DifferencesTakeTheShorterWay) {
  EXPECT_NEAR(workAngleDifference(3.0f, -3.0f), 2.0f * kWorkPi - 6.0f, 1e-5);
  EXPECT_NEAR(workAngleDifference(-3.0f, 3.0f), -(2.0f * kWorkPi - 6.0f), 1e-5);
  EXPECT_NEAR(workAngleDifference(0.5f, 1.0f), 0.5f, 1e-6);
  EXPECT_NEAR(workAngleReduce(3.0f * kWorkPi), kWorkPi, 1e-5);
}

}  // namespace

namespace {

// An effect model's triangles as the draw would hand them to the batcher.
struct CapturedTriangles {
  std::vector<PrimVertex> corners;
};

TEST(WorkModel, TwoDMeshesTakeTheirTextureCoordinatesAndTheOptionalPerspectiveFromTheModel) {
  qvtools::Mgp2Document d;
  qvtools::Mgp2WriterMesh mesh;
  mesh.triangleCount = 1;
  d.meshes = {mesh};
  qvtools::Mgp2WriterTriangle t;
  t.corners[0] = 0, t.corners[1] = 1, t.corners[2] = 2;
  const float uv[3][2] = {{0.25f, 0.75f}, {0.5f, 0.5f}, {1.0f, 0.0f}};
  for (int j = 0; j < 3; ++j) {
    t.uv[j][0] = uv[j][0], t.uv[j][1] = uv[j][1];
    t.colour[j][0] = t.colour[j][1] = t.colour[j][2] = 1.0f;
  }
  d.triangles = {t};
  // The first corner lies 1,000 units deep (z is mirrored in 2D), 100 right of the screen centre.
  d.positions = {740, 360, -1000, 640, 460, 0, 540, 360, 0};

  for (bool perspective : {false, true}) {
    d.options = perspective ? std::optional<uint32_t>(1) : std::nullopt;
    std::vector<uint8_t> bytes = qvtools::writeMgp2(d);
    Cl3MemberCopy copy{bytes.data(), static_cast<uint32_t>(bytes.size()), 0, nullptr, nullptr};
    Matrix44 m;
    mtxIdentity(&m);
    const float colour[3] = {1, 1, 1}, alpha = 1.0f, offset[2] = {0, 0};
    const JsDrawRecord r{&m, colour, &alpha, offset, nullptr, 0, -1};
    CapturedTriangles captured;
    WorkModelSink sink{};
    sink.triangle = [](const PrimVertex* v, TextureRecord*, void* user) {
      auto* c = static_cast<CapturedTriangles*>(user);
      c->corners.insert(c->corners.end(), v, v + 3);
    };
    sink.user = &captured;
    ASSERT_EQ(workModelWalk(&copy, &r, true, 0.0f, sink), 1) << perspective;
    ASSERT_EQ(captured.corners.size(), 3u);
    for (int j = 0; j < 3; ++j) {
      EXPECT_FLOAT_EQ(captured.corners[j].u, uv[j][0]) << j;
      EXPECT_FLOAT_EQ(captured.corners[j].v, uv[j][1]) << j;
    }
    // Perspective scales about the screen centre by 1 + depth / 2,000.
    EXPECT_FLOAT_EQ(captured.corners[0].x, perspective ? 790.0f : 740.0f);
    EXPECT_FLOAT_EQ(captured.corners[1].y, 460.0f);
  }
}

}  // namespace

namespace {

struct CapturedQuads {
  std::vector<PrimVertex> corners;
  std::vector<TextureRecord*> textures;
  std::vector<int32_t> flags;
};

// A sheet of two textures: part 7 has one cell and, as its child, part 2 (identity 0) with a cell
// using explicit corners; part 8 is never selected; one cell names a texture the sheet lacks.
qvtools::TiTableDocument sheetDocument() {
  qvtools::TiTableDocument d;
  d.entryNames = {"cells.tid", "glow.tid"};
  qvtools::TiSheetCell box;
  box.corners[0][0] = 10, box.corners[0][1] = 20;
  box.corners[1][0] = 42, box.corners[1][1] = 20;
  box.corners[2][0] = 42, box.corners[2][1] = 36;
  box.corners[3][0] = 10, box.corners[3][1] = 36;
  const float uv[4][2] = {{0, 0}, {0.5f, 0}, {0.5f, 0.25f}, {0, 0.25f}};
  for (int i = 0; i < 4; ++i) box.uv[i][0] = uv[i][0], box.uv[i][1] = uv[i][1];
  box.anchor[0] = 100, box.anchor[1] = 50;
  box.blend = 1;
  qvtools::TiSheetCell slanted = box;
  slanted.flags = 0x10000;
  slanted.anchor[0] = 0, slanted.anchor[1] = 0;
  slanted.explicitCorners[0][0] = 8, slanted.explicitCorners[0][1] = 1;
  slanted.explicitCorners[1][0] = 9, slanted.explicitCorners[1][1] = 9;
  slanted.explicitCorners[2][0] = 1, slanted.explicitCorners[2][1] = 8;
  slanted.texture = 1;
  slanted.blend = 2;
  qvtools::TiSheetCell missing = box;
  missing.texture = 5;
  d.cells = {box, slanted, missing};
  d.parts = {{7, 0, 1, {5, 6}, 2, 1}, {8, 2, 1, {0, 0}, 0, 0}, {0, 1, 2, {1, 1}, 0, 0}};
  return d;
}

int32_t walkSheet(Cl3MemberCopy& copy, int32_t part, int32_t flags, const float offset[2], CapturedQuads& out) {
  Matrix44 m;
  mtxIdentity(&m);
  const float colour[3] = {1, 1, 1};
  WorkSheetSink sink{};
  sink.quad = [](const PrimVertex* v, TextureRecord* t, int32_t f, void* user) {
    auto* c = static_cast<CapturedQuads*>(user);
    c->corners.insert(c->corners.end(), v, v + 4);
    c->textures.push_back(t);
    c->flags.push_back(f);
  };
  sink.user = &out;
  return workSheetWalk(&copy, part, m, colour, 1.0f, offset, flags, sink);
}

TEST(WorkSheet, TheSelectedPartDrawsItsCellsThenItsChildrenWithTheOffsetsAdded) {
  std::vector<uint8_t> bytes = qvtools::writeTiTable(sheetDocument());
  ASSERT_EQ(cl3TiEntryCount(bytes.data(), static_cast<uint32_t>(bytes.size())), 2u);
  TextureRecord cells, glow;
  Cl3Slot slots[2] = {{&cells, 1}, {&glow, 1}};
  Cl3MemberCopy copy{bytes.data(), static_cast<uint32_t>(bytes.size()), 2, slots, nullptr};

  CapturedQuads q;
  const float offset[2] = {2.25f, -0.5f};  // only the fractions count
  ASSERT_EQ(walkSheet(copy, 7, -1, offset, q), 2);  // the child's cell with texture 5 is left out
  ASSERT_EQ(q.corners.size(), 8u);
  // Part 7's cell: anchor + part offset + (corner i - corner 0); its own blend 1 -> blend mode 2.
  const float x[4] = {105, 137, 137, 105}, y[4] = {56, 56, 72, 72};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(q.corners[i].x, x[i]) << i;
    EXPECT_FLOAT_EQ(q.corners[i].y, y[i]) << i;
    EXPECT_FLOAT_EQ(q.corners[i].z, 0.1f);
  }
  EXPECT_FLOAT_EQ(q.corners[1].u, 0.75f);
  EXPECT_FLOAT_EQ(q.corners[2].v, 0.75f);
  EXPECT_EQ(q.textures[0], &cells);
  EXPECT_EQ(q.flags[0], 0x20000);
  // The child's explicit corners, with both parts' offsets (5 + 1, 6 + 1); blend 2 -> mode 3.
  EXPECT_FLOAT_EQ(q.corners[4].x, 6.0f);
  EXPECT_FLOAT_EQ(q.corners[5].x, 14.0f);
  EXPECT_FLOAT_EQ(q.corners[6].y, 16.0f);
  EXPECT_EQ(q.textures[1], &glow);
  EXPECT_EQ(q.flags[1], 0x40000);

  // Given render flags replace every cell's own blend; an unknown part draws nothing.
  CapturedQuads given;
  EXPECT_EQ(walkSheet(copy, 7, 0x6, offset, given), 2);
  EXPECT_EQ(given.flags, (std::vector<int32_t>{0x6, 0x6}));
  CapturedQuads none;
  EXPECT_EQ(walkSheet(copy, 3, -1, offset, none), 0);
}

TEST(WorkSheet, APartThatIsItsOwnChildStopsAtTheNestingLimit) {
  qvtools::TiTableDocument d = sheetDocument();
  d.parts[0].firstChild = 0;  // part 7 lists itself
  std::vector<uint8_t> bytes = qvtools::writeTiTable(d);
  TextureRecord t;
  Cl3Slot slots[2] = {{&t, 1}, {&t, 1}};
  Cl3MemberCopy copy{bytes.data(), static_cast<uint32_t>(bytes.size()), 2, slots, nullptr};
  CapturedQuads q;
  const float offset[2] = {0, 0};
  EXPECT_EQ(walkSheet(copy, 7, -1, offset, q), kWorkSheetDepth);
}

}  // namespace
