// Render lookups and controller-output accessors, the mouth, region and variant meshes, and the
// overlay slots, on faces from the project's face writer. The host layer runs without a context:
// meshes are built and written but nothing reaches a device.

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "PortraitFixture.h"
#include "portrait/render/MpLookup.h"
#include "portrait/render/MpOverlay.h"
#include "portrait/render/MpRender.h"
#include "runtime/util/CrtRandom.h"

namespace portraittest {
namespace {

// It has static storage, so it outlives the faces that are given its address, and one binding can
// serve them all.
MpTextureBinding gRegionTexture{};

class RegionMesh : public RuntimeTest {
 protected:
  void TearDown() override {
    // The faces hold blocks from the counting allocator. They must go before the base class closes
    // the runtime and expects the live count to be zero.
    for (MpFace* f : faces_) mpDestroyFace(f);
    RuntimeTest::TearDown();
  }
  // Makes a face without preparing it, for tests that only look things up or that must change the
  // loaded face before set-up. The face is recorded for TearDown, so a test must not destroy it
  // itself.
  MpFace* created(const PortraitFaceDocument& d) {
    MpFace* f = make(d);
    EXPECT_NE(f, nullptr) << mpGetErrorReason();
    if (f != nullptr) faces_.push_back(f);
    return f;
  }
  bool prepare(MpFace* f) {
    // Reseeding before each preparation gives each face the same random sequence, whatever ran
    // before it.
    crtSrand(5);
    mpSetFaceTexture(f, &gRegionTexture);
    return mpPrepareFace(f) == 1;
  }
  MpFace* prepared(const PortraitFaceDocument& d) {
    MpFace* f = created(d);
    if (f == nullptr) return nullptr;
    EXPECT_TRUE(prepare(f)) << mpGetErrorReason();
    return f;
  }
  static std::vector<float> positions(const MpMeshRecord* m) {
    std::vector<float> out;
    // The distance between vertices depends on whether the mesh carries colours, so it is asked
    // for per mesh. The position is the first 12 bytes of a vertex, copied out because the vertex
    // data is addressed as bytes.
    const int32_t stride = mpHostLayoutStride(m->hasColor);
    for (int32_t v = 0; v < m->vertexCount; ++v) {
      float p[3];
      std::memcpy(p, m->vertices + v * stride, 12);
      out.insert(out.end(), p, p + 3);
    }
    return out;
  }

  std::vector<MpFace*> faces_;
};

TEST_F(RegionMesh, GridSearchFindsTheCellsAtBothEdges) {
  MpFace* f = created(documentOf(39));
  ASSERT_NE(f, nullptr);
  const MpGrid* g = &f->grid[0];
  EXPECT_EQ(columnOf(g, 0.0f), 0);
  EXPECT_EQ(columnOf(g, 1.0f), g->cols - 1);
  EXPECT_EQ(columnOf(g, 7.0f), g->cols - 1);  // limited to 0..1
  // Rows run from the top (y 1) down.
  EXPECT_EQ(rowOf(g, 1.0f), 0);
  EXPECT_EQ(rowOf(g, 0.0f), g->rows - 1);
  // Not a number goes where 0 goes: it never becomes an index.
  EXPECT_EQ(columnOf(g, std::numeric_limits<float>::quiet_NaN()), 0);
  // Rows count downwards from y 1, so standing in for 0 means the last row here, although the same
  // input gave column 0 above.
  EXPECT_EQ(rowOf(g, -std::numeric_limits<float>::quiet_NaN()), g->rows - 1);
  // A point on a grid line belongs to the cell that starts there.
  const float line = g->pos[2 * 2];
  // The grid positions are x, y pairs, so element 4 is the x of vertex 2, which is the left edge
  // of column 2. Column 1 ends on the same line and must not claim it.
  EXPECT_EQ(columnOf(g, line), 2);
}

TEST_F(RegionMesh, AFaceWithoutPartsStillResolvesItsBuiltInLayers) {
  MpFace* f = created(documentOf(1));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(layerEntryCount(f), 0);
  EXPECT_EQ(layerEntryKey(f, 0), -1);
  for (int32_t key : {0, 2, 131}) {
    int32_t count = 0;
    EXPECT_NE(currentPositions(f, key, &count), nullptr) << key;
    EXPECT_EQ(count, f->grid[0].vertexNum) << key;
    EXPECT_NE(depthArray(f, key), nullptr) << key;
    EXPECT_NE(basePositions(f, key, &count), nullptr) << key;
    EXPECT_NE(deformList(f, key, &count), nullptr) << key;
  }
  EXPECT_EQ(depthArray(f, 2), f->depth[2]);
  // The mouth-interior key 131 has no depths of its own here and shares those of the base layer,
  // while key 2 keeps its own array.
  EXPECT_EQ(depthArray(f, 131), f->depth[0]);

  MpFace* parts = created(documentOf(39));
  ASSERT_NE(parts, nullptr);
  EXPECT_EQ(layerEntryCount(parts), 4);
  EXPECT_EQ(layerEntryKey(parts, 3), 131);
  EXPECT_EQ(layerEntryMaskBit(parts, 3), 1);
  // One past the last entry answers -1, the same as asking a face that has no entries.
  EXPECT_EQ(layerEntryKey(parts, 4), -1);
  EXPECT_EQ(currentPositions(parts, 7, nullptr), nullptr);  // no part has key 7
}

TEST_F(RegionMesh, OutputAccessorsLimitTheirValuesAndRefuseOtherSides) {
  MpFace* f = prepared(documentOf(39));
  ASSERT_NE(f, nullptr);
  mpSetFade(f, 0, 1.5f);
  EXPECT_EQ(mpGetFade(f, 0), 1.0f);
  mpSetFade(f, 1, -2.0f);
  EXPECT_EQ(mpGetFade(f, 1), 0.0f);
  // Discards an error left by earlier calls, so the one read below belongs to the refused side 2.
  // The -1 returned there cannot be mistaken for a fade, which stays within 0 to 1.
  mpGetError();
  EXPECT_EQ(mpGetFade(f, 2), -1.0f);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);

  const float level[4] = {-1.0f, 0.5f, 2.0f, 1.0f}, weight[4] = {0.25f, 3.0f, 0.0f, -0.5f};
  // Each element is limited to 0..1 on its own: level -1 becomes 0 and 2 becomes 1, weight 3
  // becomes 1 and -0.5 becomes 0.
  mpSetBlink(f, 1, level, weight);
  float l[4], w[4];
  mpGetBlink(f, 1, l, w);
  EXPECT_EQ(std::vector<float>(l, l + 4), (std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f}));
  EXPECT_EQ(std::vector<float>(w, w + 4), (std::vector<float>{0.25f, 1.0f, 0.0f, 0.0f}));
  const float gaze[2] = {0.3f, -0.2f};
  mpSetGaze(f, 3, gaze);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  mpSetGaze(f, 0, gaze);
  float back[2] = {};
  mpGetGaze(f, 0, back);
  EXPECT_EQ(back[0], 0.3f);
  EXPECT_EQ(back[1], -0.2f);
}

TEST_F(RegionMesh, TheMouthRegionIsClippedToTheGrid) {
  struct Case {
    int32_t mode;
    float rect[4];
  };
  // Both rectangles end outside the grid, at x 1.5 and y -0.3, so the range must stop at the last
  // column and row lines. The second also starts outside, at -0.2 and 1.2, and must not give a
  // negative line number.
  for (const Case& c : {Case{1, {0.42f, 0.36f, 1.5f, -0.3f}}, Case{0, {-0.2f, 1.2f, 1.5f, -0.3f}}}) {
    PortraitFaceDocument d = documentOf(39);
    d.mode = c.mode;
    std::memcpy(d.chara.mouthRect, c.rect, sizeof c.rect);
    MpFace* f = prepared(d);
    ASSERT_NE(f, nullptr);
    const MpGrid& g = f->grid[0];
    EXPECT_EQ(f->mouthRegionRange[1], g.cols) << c.mode;
    EXPECT_EQ(f->mouthRegionRange[3], g.rows) << c.mode;
    EXPECT_GE(f->mouthRegionRange[0], 0);
    EXPECT_GE(f->mouthRegionRange[2], 0);
    ASSERT_NE(f->mouthRegionMesh, nullptr);
    // The range holds grid lines with both ends included, hence the + 1. Columns 3 to 8 with rows
    // 5 to 8 would give 6 * 4 = 24 vertices.
    EXPECT_EQ(f->mouthRegionMesh->vertexCount, (f->mouthRegionRange[1] - f->mouthRegionRange[0] + 1) *
                                                   (f->mouthRegionRange[3] - f->mouthRegionRange[2] + 1));
    ASSERT_EQ(mpDrawFace(f, 0, 0, 256, 256), 1);
    EXPECT_EQ(mpGetSlotDrawn(f, kMpSlotMouthRegion), 1);
  }
}

TEST_F(RegionMesh, ASubMeshListDrawsExactlyItsVerticesInOrder) {
  PortraitFaceDocument d = documentOf(39);
  d.subMeshes[0].cols = 2;
  d.subMeshes[0].rows = 1;
  // The 8 x 8 grid has 9 vertices in a row, so 40 is row 4, column 4 and 31 is the vertex above
  // it. The four are the corners of one cell, listed out of numeric order so that a sorted or
  // rebuilt mesh would fail.
  d.subMeshes[0].vertex = {40, 31, 32, 41};
  d.subMeshes[0].tri = {0, 1, 2, 0, 2, 3};
  MpFace* f = prepared(d);
  ASSERT_NE(f, nullptr);
  ASSERT_NE(f->mouthRegionMesh, nullptr);
  ASSERT_EQ(f->mouthRegionMesh->vertexCount, 4);
  // The triangles index the sub-mesh's own vertex list, not the grid: index 0 means grid vertex
  // 40.
  EXPECT_EQ(std::vector<uint16_t>(f->mouthRegionMesh->indices, f->mouthRegionMesh->indices + 6),
            (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  f->out.weights[7] = 1.0f;  // an open mouth moves the mouth-interior layer
  ASSERT_EQ(mpDrawFace(f, 0, 0, 256, 256), 1);
  int32_t count = 0;
  // Read after the draw, because drawing is what moves the layer's current positions and the mesh
  // is filled from them.
  const float* current = currentPositions(f, 131, &count);
  const float* depth = depthArray(f, 131);
  ASSERT_NE(current, nullptr);
  std::vector<float> want;
  for (int32_t v : {40, 31, 32, 41})
    want.insert(want.end(), {current[3 * v] * 4 - 2, current[3 * v + 1] * 4 - 2, depth[v]});
  // Draw space is face space times 4 minus 2, so 0.5 maps to 0 and 1 maps to 2, and the depth is
  // taken over unscaled. The comparison is exact, so a change in the order of that arithmetic can
  // break it.
  EXPECT_EQ(positions(f->mouthRegionMesh), want);
}

TEST_F(RegionMesh, TheOuterMouthGridSitsJustBelowRestWithTheMouthShut) {
  MpFace* f = prepared(documentOf(39));
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(mpDrawFace(f, 0, 0, 256, 256), 1);
  ASSERT_EQ(f->mouthOpen, 0.0f);
  EXPECT_EQ(mpGetSlotDrawn(f, kMpSlotMouthOuter), 1);
  EXPECT_EQ(mpGetSlotDrawn(f, kMpSlotMouthInner), 1);
  // This has to be a copy, because the direct call below writes its positions into the same mesh.
  const std::vector<float> drawn = positions(f->mouthMesh[1]);
  const float* s = f->stdQuad;
  const float top[2] = {(s[0] + s[2]) / 2, (s[1] + s[3]) / 2};
  float p[2], scale[2];
  // Maps the middle of the standard quad's first two points onto the face's quad. The scale it
  // returns, times the face's mouth scale, sizes the reference mouth like the drawn one.
  ASSERT_TRUE(mapQuadPoint(f->stdQuad, f->faceQuad, top, p, scale));
  drawMouthInterior(f, &gRegionTexture, 0.0f, scale[0] * f->chara.mouthScale[0], scale[1] * f->chara.mouthScale[1], 0.0f,
                    0, 3, 1.0f);
  const std::vector<float> rest = positions(f->mouthMesh[1]);
  ASSERT_EQ(drawn.size(), 45u * 3);
  for (size_t v = 0; v < 45; ++v) {
    EXPECT_FLOAT_EQ(drawn[3 * v], rest[3 * v]) << v;
    // Only y differs, by 0.005 in draw space. The sign matters: y grows upwards, so the drawn grid
    // is the lower of the two.
    EXPECT_NEAR(drawn[3 * v + 1], rest[3 * v + 1] - 0.005f, 1e-6f) << v;
  }
}

TEST_F(RegionMesh, TheMouthLineNeedsFivePoints) {
  MpFace* full = prepared(documentOf(39));
  PortraitFaceDocument d = documentOf(39);
  d.chara.segment[kMpSegMouthLine].num = 4;
  MpFace* shortLine = prepared(d);
  ASSERT_NE(full, nullptr);
  ASSERT_NE(shortLine, nullptr);
  ASSERT_NE(full->mouthLineMesh, nullptr);
  // Four points are not an error: set-up succeeds and leaves the mesh null, and the draw below
  // still returns 1 with the slot marked as not drawn.
  EXPECT_EQ(shortLine->mouthLineMesh, nullptr);
  ASSERT_EQ(mpDrawFace(full, 0, 0, 256, 256), 1);
  ASSERT_EQ(mpDrawFace(shortLine, 0, 0, 256, 256), 1);
  EXPECT_EQ(mpGetSlotDrawn(full, kMpSlotMouthLine), 1);
  EXPECT_EQ(mpGetSlotDrawn(shortLine, kMpSlotMouthLine), 0);
  // The strip straddles the line by 0.02 in face space (0.08 in draw space) before any deformation.
  const std::vector<float> p = positions(full->mouthLineMesh);
  // Element 16 is the y of vertex 5, the first of the second row, since a row has five points. The
  // rows lie 0.02 either side of the line, so they are 0.04 apart, or 0.16 after the scale of 4.
  EXPECT_NEAR(p[1] - p[16], 0.16f, 1e-3f);
}

TEST_F(RegionMesh, VariantsGetTheMeshOfTheirIdRange) {
  PortraitFaceDocument d = documentOf(39);
  d.mode = 0;  // photo faces draw the eye areas, with the eye-area layer (key 1)
  d.parts.insert(d.parts.begin() + 1, qvtools::portraitPart(1, 0));
  for (int32_t id : {14, 15}) d.texRects.push_back(qvtools::portraitTexRect(id, {0, 0, 1, 1}, {0, 0, 0.5f, 0.5f}));
  d.texRects.push_back(qvtools::portraitTexRect(330, {0, 0, 1, 1}, {0, 0, 0.25f, 0.25f}));
  d.texRects.push_back(qvtools::portraitTexRect(170, {0.45f, 0.29f, 0.55f, 0.35f}, {0, 0, 0.25f, 0.25f}));
  d.texRects.push_back(qvtools::portraitTexRect(171, {0.45f, 0.29f, 0.55f, 0.35f}, {0, 0, 0.25f, 0.25f}));
  MpFace* f = created(d);
  ASSERT_NE(f, nullptr);
  // Three of the added rectangles, 330, 170 and 171, join the one variant the example already has.
  // Ids 14 and 15 are the eye areas' own pictures and do not count.
  ASSERT_EQ(f->variantNum, 4);
  int32_t at330 = -1, at150 = -1, at170 = -1;
  for (int32_t i = 0; i < f->variantNum; ++i) {
    if (f->variantRect[i].id == 330) at330 = i;
    if (f->variantRect[i].id == 170) at170 = i;
    if (f->variantRect[i].id == 171) at150 = i;
  }
  ASSERT_GE(at330, 0);
  ASSERT_GE(at150, 0);
  // The id is changed between creation and preparation, so the entry is already counted as a
  // variant when set-up looks for its range and finds none. Its mesh must then stay null.
  f->variantRect[at150].id = 150;  // below every variant range
  ASSERT_TRUE(prepare(f)) << mpGetErrorReason();
  EXPECT_EQ(f->variantData[at150], nullptr);
  ASSERT_NE(f->variantData[at330], nullptr);
  ASSERT_NE(f->eyeAreaMesh[0], nullptr);
  // A variant of the eye area has to match the vertex count of the mesh it replaces, while 170
  // below gets a 45-vertex grid like the mouth's.
  EXPECT_EQ(f->variantData[at330]->vertexCount, f->eyeAreaMesh[0]->vertexCount);
  ASSERT_NE(f->variantData[at170], nullptr);
  EXPECT_EQ(f->variantData[at170]->vertexCount, 45);
  // Swapped in, the variant is what the eye-area pass draws.
  mpSetPart(f, 8, 10);
  // Value 10 of kind 8 selects id 330. The current part is the variant's own record, not a copy,
  // so drawing it writes to that mesh.
  EXPECT_EQ(f->partCur[8], f->variantData[at330]);
  ASSERT_EQ(mpDrawFace(f, 0, 0, 256, 256), 1);
  EXPECT_EQ(mpGetSlotDrawn(f, kMpSlotEyeAreaRight), 1);
}

TEST_F(RegionMesh, OverlaySlotsStayEmptyAndTheDrawIsUnchanged) {
  MpFace* f = prepared(documentOf(39));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->lensList, nullptr);
  EXPECT_EQ(f->frameAccessory, nullptr);
  EXPECT_EQ(f->surfaceList, nullptr);
  const char outline[] = "6\n0.1 0.1\n0.2 0.2\n0.3 0.3\n0.4 0.4\n0.5 0.5\n0.6 0.6\n";
  const uint8_t data[16 + 3 * 272] = {'S', 'L', 'G', 'M'};
  mpGetError();
  // Each of the three creators must answer null and raise its own error, so the error is read
  // after each call.
  EXPECT_EQ(mpCreateLens(outline, data), nullptr);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  EXPECT_EQ(mpCreateFrameAccessory(data, sizeof data), nullptr);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  EXPECT_EQ(mpCreateSurfaceOverlay(outline), nullptr);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
  // Attaching or detaching null must leave the lists empty: a null entry in them would no longer
  // count as an empty slot.
  mpAttachLens(f, nullptr);
  mpAttachSurfaceOverlay(f, nullptr);
  mpDetachLens(f, nullptr);
  EXPECT_EQ(f->lensList, nullptr);
  EXPECT_EQ(f->surfaceList, nullptr);

  // The glasses pass hidden or not, empty slots leave the draw log as it was.
  ASSERT_EQ(mpDrawFace(f, 0, 0, 256, 256), 1);
  // The log is copied out because the next draw fills it again. The depths are compared exactly as
  // well, so a hidden pass may not shift those of the other slots.
  std::vector<uint8_t> shown(kMpDrawSlots);
  std::vector<float> depth(kMpDrawSlots);
  for (int32_t s = 0; s < kMpDrawSlots; ++s) {
    shown[s] = mpGetSlotDrawn(f, s);
    depth[s] = mpGetSlotDepth(f, s);
  }
  setPassHidden(f, 9, 1);
  ASSERT_EQ(mpDrawFace(f, 0, 0, 256, 256), 1);
  for (int32_t s = 0; s < kMpDrawSlots; ++s) {
    EXPECT_EQ(mpGetSlotDrawn(f, s), shown[s]) << s;
    EXPECT_EQ(mpGetSlotDepth(f, s), depth[s]) << s;
  }
  // Nothing to draw counts as success for drawOverlayList but gives 0 from mpDrawLensList, so the
  // two results cannot be read alike.
  EXPECT_EQ(drawOverlayList(f, nullptr), 1);
  EXPECT_EQ(mpDrawLensList(nullptr, f), 0);
}

}  // namespace
}  // namespace portraittest
