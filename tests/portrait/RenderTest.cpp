// Render set-up and face drawing without a GPU: the draw lists, the draw log that every draw fills,
// the deformation, the eye lids and eyeballs, and set-up's failures. The host layer runs without a
// context, so meshes are built and written but nothing reaches a device.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <algorithm>

#include "LogCapture.h"
#include "PortraitFixture.h"
#include "portrait/control/MpControl.h"
#include "portrait/render/MpEyeContour.h"
#include "portrait/render/MpLookup.h"
#include "portrait/render/MpRender.h"
#include "runtime/util/CrtRandom.h"

namespace portraittest {
namespace {

MpTextureBinding gTexture{};

PortraitFaceDocument photo() {
  PortraitFaceDocument d = documentOf(39);
  d.mode = 0;
  return d;
}

class Render : public RuntimeTest {
 protected:
  void TearDown() override {
    for (MpFace* f : faces_) mpDestroyFace(f);
    RuntimeTest::TearDown();
  }
  // A prepared face with the face texture set, or null (the test then fails).
  MpFace* prepared(const PortraitFaceDocument& d) {
    crtSrand(5);
    MpFace* f = make(d);
    EXPECT_NE(f, nullptr) << mpGetErrorReason();
    if (f == nullptr) return nullptr;
    faces_.push_back(f);
    mpSetFaceTexture(f, &gTexture);
    EXPECT_EQ(mpPrepareFace(f), 1) << mpGetErrorReason();
    return f;
  }
  static std::vector<int32_t> list(const int32_t* ids, int32_t n) { return std::vector<int32_t>(ids, ids + n); }
  static std::vector<float> positions(const MpMeshRecord* m) {
    std::vector<float> out;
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

TEST_F(Render, DrawListsFollowTheStyleAndTheParts) {
  PortraitFaceDocument bare = photo();
  bare.parts.clear();
  // Without parts only the built-in rectangles (ids below 31) have a place.
  std::erase_if(bare.texRects, [](const MpTexRect& t) { return t.id >= 31 && t.id < kMpVariantFirstId; });
  const MpFace* a = prepared(bare);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(list(a->drawList, a->drawListCount),
            (std::vector<int32_t>{17, 18, 1, 3, 5, 6, 8, 10, 21, 30, 11, 13, 0, 32, 12, 14, 22, 23}));
  EXPECT_EQ(a->drawListCount2, 0);

  const std::vector<int32_t> anime = {17, 18, 1, 2, 3, 4, 5, 19, 6, 7, 8, 9, 10, 20, 21, 30, 11, 12, 24, 13, 14, 25, 0};
  const MpFace* b = prepared(documentOf(39));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(list(b->drawList, b->drawListCount), anime);
  EXPECT_EQ(list(b->drawList2, b->drawListCount2), anime);

  // Parts 0, 2 and 3, with the marker and the eye covers after the key-3 part.
  PortraitFaceDocument parts = photo();
  parts.parts[1].markerAfter = parts.parts[1].eyesAfter = 0;
  parts.parts[2].markerAfter = parts.parts[2].eyesAfter = 1;
  const MpFace* c = prepared(parts);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(list(c->drawList, c->drawListCount),
            (std::vector<int32_t>{17, 18, 1, 3, 5, 6, 8, 10, 21, 30, 11, 13, 0, 32, 22, 23, 33}));
  EXPECT_EQ(list(c->drawList2, c->drawListCount2),
            (std::vector<int32_t>{17, 18, 1, 3, 5, 6, 8, 10, 161, 163, 165, 166, 168, 170, 21, 30, 175, 11, 13, 171,
                                  173, 0, 32, 22, 23, 33, 176, 172, 174}));
}

TEST_F(Render, ExpressionsMoveInnerVerticesAndNeverTheBorder) {
  // One control point wide enough to reach the border of the 8 x 8 grid, in an expression the base
  // layer's mask lets through.
  PortraitFaceDocument d = documentOf(39);
  MpCtrlPoint& wide = d.expressions[5].ctrlPoint[0];
  wide.fx = wide.fy = 4.0f;
  wide.dx = 0.05f;
  MpFace* f = prepared(d);
  ASSERT_NE(f, nullptr);
  std::vector<float> all(static_cast<size_t>(f->numExpr), 1.0f);
  mpSetWeights(f, all.data());
  std::memset(f->out.eyeR, 0, sizeof f->out.eyeR);
  std::memset(f->out.eyeL, 0, sizeof f->out.eyeL);
  ASSERT_EQ(mpDrawFace(f, 0, 0, 544, 544), 1);
  int32_t n = 0;
  const float* base = basePositions(f, 0, &n);
  const float* current = currentPositions(f, 0, &n);
  ASSERT_NE(current, nullptr);
  int32_t moved = 0;
  for (int32_t v = 0; v < n; ++v) {
    const float x = base[2 * v], y = base[2 * v + 1];
    const bool border = x == 0.0f || x == 1.0f || y == 0.0f || y == 1.0f;
    const bool still = current[3 * v] == x && current[3 * v + 1] == y;
    if (border) {
      EXPECT_TRUE(still) << "border vertex " << v;
    }
    moved += still ? 0 : 1;
  }
  EXPECT_GT(moved, 0);
  // The mouth opening is the eased weights times the factors.
  float open = 0.0f;
  for (int32_t i = 0; i < f->numExpr; ++i) open += f->expr[i].factor;
  EXPECT_NEAR(f->mouthOpen, open, 1e-4f);
}

TEST_F(Render, TheDrawLogShowsWhatEachPassDrew) {
  MpFace* anime = prepared(documentOf(39));
  MpFace* photoFace = prepared(photo());
  ASSERT_NE(anime, nullptr);
  ASSERT_NE(photoFace, nullptr);
  EXPECT_EQ(mpDrawFace(anime, 0, 0, 0, 544), 0);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);

  ASSERT_EQ(mpDrawFace(anime, 0, 0, 544, 544), 1);
  EXPECT_EQ(mpGetSlotDrawn(anime, 30), 1);
  // Anime faces run neither the front-layer pass nor the eye areas.
  for (int32_t slot : {32, 12, 14, 15, 16}) EXPECT_EQ(mpGetSlotDrawn(anime, slot), 0) << slot;
  for (int32_t slot : {1, 2, 3, 4, 5, 6, 10, 11, 13, 19, 20, 24, 25, 22, 23, 33}) EXPECT_EQ(mpGetSlotDrawn(anime, slot), 1) << slot;

  EXPECT_EQ(setPassHidden(anime, 3, 1), 8u);
  ASSERT_EQ(mpDrawFace(anime, 0, 0, 544, 544), 1);
  EXPECT_EQ(mpGetSlotDrawn(anime, 30), 0);
  for (int32_t slot : {1, 6, 11, 13}) EXPECT_EQ(mpGetSlotDrawn(anime, slot), 1) << slot;
  EXPECT_EQ(setPassHidden(anime, 3, 0), 0u);

  ASSERT_EQ(mpDrawFace(photoFace, 10, 20, 300, 400), 1);
  // Photo eyeballs draw quads 0, 2 and 4 of each side; the front layer and eye covers follow part 2.
  for (int32_t slot : {1, 3, 5, 6, 8, 10, 32, 12, 14}) EXPECT_EQ(mpGetSlotDrawn(photoFace, slot), 1) << slot;
  for (int32_t slot : {2, 4, 7, 9}) EXPECT_EQ(mpGetSlotDrawn(photoFace, slot), 0) << slot;
  int32_t x = 0, y = 0, w = 0, h = 0;
  EXPECT_EQ(mpGetSlotViewport(photoFace, 30, &x, &y, &w, &h), -1);  // the full viewport, no scissor
  EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{10, 20, 300, 400}));
  EXPECT_EQ(mpGetSlotMaskMode(photoFace, 30), 0);
  EXPECT_EQ(mpGetSlotMaskMode(photoFace, 1), 1);
}

TEST_F(Render, LidsCloseFromTheContoursToNineteenTwentieths) {
  MpFace* f = prepared(documentOf(39));
  ASSERT_NE(f, nullptr);
  MpEyeContour c;
  ASSERT_TRUE(mpEyeContour(f, 0, 4, c));
  const MpMeshRecord* lid = f->eyeLidMesh[0];
  ASSERT_NE(lid, nullptr);
  ASSERT_EQ(lid->vertexCount, c.count * c.rows);
  for (const float closure : {0.0f, 0.5f, 1.0f}) {
    drawEyeLid(f, 0, &gTexture, closure, 1.0f, 0.0f, 1.0f, 2, 0, kMpSlotEyeLidRight);
    const std::vector<float> p = positions(lid);
    for (int32_t j = 0; j < c.count; ++j) {
      const float* U = c.upper[j];
      const float* L = c.lower[j];
      const float* upperRow = &p[static_cast<size_t>(3 * ((c.rows - 3) * c.count + j))];
      const float* lowerRow = &p[static_cast<size_t>(3 * ((c.rows - 2) * c.count + j))];
      for (int32_t a = 0; a < 2; ++a) {
        EXPECT_NEAR(upperRow[a], 4.0f * (U[a] + (L[a] - U[a]) * 0.95f * closure) - 2.0f, 1e-5f) << closure;
        EXPECT_NEAR(lowerRow[a], 4.0f * (L[a] + (U[a] - L[a]) * 0.05f * closure) - 2.0f, 1e-5f) << closure;
      }
    }
  }
  // An open eye at a later blink level keeps the last positions.
  const std::vector<float> before = positions(lid);
  drawEyeLid(f, 0, &gTexture, 0.0f, 0.7f, 0.0f, 1.0f, 1, 2, kMpSlotEyeLidRight);
  EXPECT_EQ(positions(lid), before);
  EXPECT_FLOAT_EQ(lid->colorScale[3], 0.7f * 0.9f);
}

TEST_F(Render, EyeballsTakeTheirColoursAndStayBetweenTheCorners) {
  PortraitFaceDocument d = documentOf(39);
  for (int32_t s : {kMpSegRightEyeFine, kMpSegLeftEyeFine})
    for (int32_t i = 0; i < 3; ++i) d.chara.segment[s].v[kMpFineEyeColor + i] = 0.0f;
  MpFace* f = prepared(d);
  ASSERT_NE(f, nullptr);
  const float still[3] = {0, 0, 0}, head[3] = {0, 0, 0}, gaze[3] = {0.05f, 0.02f, 0};
  drawEyeballAnime(f, 0, still, head, 1.0f);
  const std::vector<float> white = positions(f->eyeQuad[0][0]);
  const float ring[3] = {f->eyeQuad[0][1]->colorScale[0], f->eyeQuad[0][1]->colorScale[1],
                         f->eyeQuad[0][1]->colorScale[2]};
  EXPECT_NEAR(ring[0], 0.5f * 0.31372f, 1e-6f);
  EXPECT_NEAR(ring[1], 0.5f * 0.15686f, 1e-6f);
  EXPECT_NEAR(ring[2], 0.5f * 0.03921f, 1e-6f);
  EXPECT_NEAR(f->eyeQuad[0][3]->colorScale[0], 0.3f * 0.31372f, 1e-6f);
  // With the gaze moved, the white's corners move back by as much as its origin moves.
  drawEyeballAnime(f, 0, gaze, head, 1.0f);
  const std::vector<float> moved = positions(f->eyeQuad[0][0]);
  EXPECT_NEAR(moved[0], white[0] - gaze[0], 1e-5f);
  EXPECT_NEAR(moved[3], white[3] - gaze[0], 1e-5f);
}

TEST_F(Render, ScratchBuffersTooSmallForAMeshAreNotOverrun) {
  PortraitFaceDocument small = documentOf(39);
  small.scratchUvSize = 8;
  small.scratchColorSize = 16;
  MpFace* a = prepared(small);
  MpFace* b = prepared(documentOf(39));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->memInfoOn, 1);
  const MpMeshRecord* x = a->eyeLidMesh[1];
  const MpMeshRecord* y = b->eyeLidMesh[1];
  const size_t bytes = static_cast<size_t>(x->vertexCount) * static_cast<size_t>(mpHostLayoutStride(1));
  EXPECT_EQ(std::memcmp(x->vertices, y->vertices, bytes), 0);
}

TEST_F(Render, EveryFailedAllocationOfTheSetUpIsOutOfMemory) {
  int32_t failures = 0;
  for (int64_t k = 0; k < 200; ++k) {
    MpFace* f = make(documentOf(39));
    ASSERT_NE(f, nullptr);
    mpSetFaceTexture(f, &gTexture);
    allocations().refuseFrom = static_cast<int64_t>(allocations().requests.size()) + k;
    const int32_t result = mpPrepareFace(f);
    allocations().refuseFrom = -1;
    if (result == 1) {
      mpDestroyFace(f);
      break;
    }
    ++failures;
    EXPECT_EQ(mpGetError(), MP_ERR_MEMORY) << "allocation " << k;
    mpDestroyFace(f);
  }
  // The draw log alone is 186 blocks.
  EXPECT_GT(failures, 186);
}

TEST_F(Render, ControlPointsCountFullyAboveTheirThreshold) {
  MpFace* f = prepared(documentOf(39));
  ASSERT_NE(f, nullptr);
  MpCtrlPoint p{1, 0.5f, 0.42f, 0, 0, 0.05f, 0.05f, 0};
  float centre[2], scale[2];
  const float at[2] = {p.x, p.y};
  ASSERT_TRUE(mapQuadPoint(f->animRect, f->faceQuad, at, centre, scale));
  // Where the plain weight is about 0.6: a plateau of 0.5 (threshold 0.5) makes it 1, none leaves it.
  const float dx = std::sqrt(-0.0032f * std::log(0.6f)) * p.fx * scale[0];
  float w = 0.0f;
  ASSERT_TRUE(controlPointWeight(f, p, centre[0] + dx, centre[1], 1.0f, &w));
  EXPECT_NEAR(w, 0.6f, 1e-3f);
  ASSERT_TRUE(controlPointWeight(f, p, centre[0] + dx, centre[1], 0.5f, &w));
  EXPECT_EQ(w, 1.0f);
  p.fy = 0.0f;
  EXPECT_FALSE(controlPointWeight(f, p, centre[0], centre[1], 1.0f, &w));
  EXPECT_EQ(mpGetError(), MP_ERR_DATA);
}

// A face whose preparation failed (a control point without a radius) has no controllers: drawing or
// updating it is refused, never a read of weights it does not have.
TEST_F(Render, AFaceWhosePreparationFailedIsRefusedByTheDrawing) {
  PortraitFaceDocument d = documentOf(39);
  d.expressions[5].ctrlPoint[0].fy = 0.0f;
  MpFace* f = make(d);
  ASSERT_NE(f, nullptr);
  faces_.push_back(f);
  mpSetFaceTexture(f, &gTexture);
  EXPECT_EQ(mpPrepareFace(f), 0);
  EXPECT_EQ(mpGetError(), MP_ERR_DATA);
  EXPECT_EQ(mpUpdateFace(f, 100), 0);
  EXPECT_EQ(mpDrawFace(f, 0, 0, 544, 544), 0);
  EXPECT_EQ(mpGetError(), MP_ERR_ARGUMENT);
}

// A face whose expression has an interpolation the drawing does not know is refused every frame, its
// reason logged once for that face.
TEST_F(Render, AFaceRefusedForItsDataEveryFrameIsLoggedOnce) {
  PortraitFaceDocument d = documentOf(39);
  d.expressions[2].iType = 9;
  qvtest::LogCapture log;
  MpFace* first = prepared(d);
  MpFace* second = prepared(d);
  ASSERT_TRUE(first != nullptr && second != nullptr);
  for (int frame = 0; frame < 5; ++frame) {
    for (MpFace* f : {first, second}) {
      mpUpdateFace(f, 16 * frame);
      EXPECT_EQ(mpDrawFace(f, 0, 0, 544, 544), 0);
      EXPECT_EQ(mpGetError(), MP_ERR_DATA);
      EXPECT_NE(std::string(mpGetErrorReason()).find("interpolation 9"), std::string::npos);
    }
  }
  size_t warned = 0;
  for (const std::string& line : log.lines())
    if (line.find("expression 2 has interpolation 9") != std::string::npos) ++warned;
  EXPECT_EQ(warned, 2u) << "once for each face";
}

// The eyeball is drawn with whatever mesh its part kind has now: a variant switched in by kind 2 or by
// kind 10 (all six eye quads) is the one written and drawn, and switching back restores the own quad.
TEST_F(Render, ASwitchedEyeVariantIsTheQuadTheEyeballDraws) {
  MpFace* f = prepared(documentOf(39));
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(f->variantNum, 1);
  MpMeshRecord* variant = f->variantData[0];  // id 201: the right eye's quad 2 (its iris)
  MpMeshRecord* own = f->eyeQuad[0][2];
  ASSERT_NE(variant, nullptr);
  const float still[3] = {0, 0, 0}, head[3] = {0, 0, 0};
  const float s = 8.0f * f->chara.rEyeSize;
  const std::vector<float> square = {-s, s, 0, s, s, 0, -s, -s, 0, s, -s, 0};
  auto near = [](const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::fabs(a[i] - b[i]) > 1e-5f) return false;
    return true;
  };
  for (const int32_t kind : {2, 10}) {
    const std::vector<float> ownBefore = positions(own);
    mpSetPart(f, kind, 1);
    ASSERT_EQ(f->partCur[2], variant) << kind;
    drawEyeballAnime(f, 0, still, head, 1.0f);
    EXPECT_TRUE(near(positions(variant), square)) << "the variant is the iris drawn, kind " << kind;
    EXPECT_EQ(positions(own), ownBefore) << "the own quad is left alone, kind " << kind;
    mpSetPart(f, kind, 0);
    setQuadPositions(variant, 0, 0, 0, 0, 0);
    drawEyeballAnime(f, 0, still, head, 1.0f);
    EXPECT_TRUE(near(positions(own), square)) << kind;
    EXPECT_FALSE(near(positions(variant), square)) << kind;
  }
}

// Each anime eye quad maps the rectangle of the element it draws: the pupil the ring's, the highlight
// its own (not the skin's).
TEST_F(Render, AnimeEyeQuadsMapTheRectanglesOfTheirOwnElements) {
  MpFace* f = prepared(documentOf(39));
  ASSERT_NE(f, nullptr);
  auto uv = [](MpMeshRecord* m) {
    std::vector<float> out;
    for (int32_t v = 0; v < m->vertexCount; ++v) {
      float t[2];
      std::memcpy(t, mpHostLayoutTexcoord(m->vertices + v * mpHostLayoutStride(m->hasColor), m->hasColor), 8);
      out.insert(out.end(), t, t + 2);
    }
    return out;
  };
  for (int32_t side = 0; side < 2; ++side) {
    EXPECT_EQ(uv(f->eyeQuad[side][3]), uv(f->eyeQuad[side][1])) << "the pupil is the ring made small";
    const MpTexRect& r = f->texRect[19];
    const std::vector<float> highlight = {r.atlasRect[0], r.atlasRect[3], r.atlasRect[2], r.atlasRect[3],
                                          r.atlasRect[0], r.atlasRect[1], r.atlasRect[2], r.atlasRect[1]};
    EXPECT_EQ(uv(f->eyeQuad[side][4]), highlight);
  }
}

// A photo face's eye areas without pictures of their own show the skin: they are drawn (slots 15 and
// 16, with the skin's texture the slot query names) and mapped as the skin layer is.
TEST_F(Render, EyeAreasWithoutTheirOwnPicturesAreDrawnWithTheSkin) {
  PortraitFaceDocument d = photo();
  d.parts.insert(d.parts.begin() + 1, qvtools::portraitPart(1, 0));
  MpFace* f = prepared(d);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(mpDrawFace(f, 0, 0, 544, 544), 1);
  for (int32_t slot : {15, 16}) {
    EXPECT_EQ(mpGetSlotDrawn(f, slot), 1) << slot;
    EXPECT_EQ(mpGetElementTexture(f, slot), &gTexture) << slot;
  }
  const MpGrid& g = f->grid[0];
  for (int32_t side = 0; side < 2; ++side) {
    const MpMeshRecord* m = f->eyeAreaMesh[side];
    ASSERT_NE(m, nullptr);
    const int32_t* range = f->eyeAreaRange[side];
    const int32_t width = range[1] - range[0] + 1;
    for (int32_t i = 0; i < m->vertexCount; ++i) {
      const int32_t v = (range[2] + i / width) * (g.cols + 1) + range[0] + i % width;
      float t[2];
      std::memcpy(t, mpHostLayoutTexcoord(m->vertices + i * mpHostLayoutStride(m->hasColor), m->hasColor), 8);
      EXPECT_NEAR(t[0], f->layerTexcoord[0][2 * v], 1e-6f) << side << " " << i;
      EXPECT_NEAR(t[1], f->layerTexcoord[0][2 * v + 1], 1e-6f) << side << " " << i;
    }
  }
}

// Faces up to version 32 keep their eye-area part (key 1) without a current buffer of its own, but it
// has depths like any key, so its pass runs and draws both eye areas (moved with the base layer).
TEST_F(Render, AnOldFacesEyeAreaPartIsDrawn) {
  PortraitFaceDocument d = documentOf(32);
  d.mode = 0;
  d.parts.insert(d.parts.begin() + 1, qvtools::portraitPart(1, 0));
  d.texRects.push_back(qvtools::portraitTexRect(14, {0, 0, 1, 1}, {0, 0, 0.25f, 0.25f}));
  d.texRects.push_back(qvtools::portraitTexRect(15, {0, 0, 1, 1}, {0.25f, 0, 0.5f, 0.25f}));
  MpFace* f = prepared(d);
  ASSERT_NE(f, nullptr);
  int32_t count = 0;
  EXPECT_EQ(currentPositions(f, 1, &count), nullptr);
  EXPECT_EQ(displacementTable(f, 1, nullptr), nullptr);
  ASSERT_NE(depthArray(f, 1), nullptr);
  ASSERT_EQ(mpDrawFace(f, 0, 0, 544, 544), 1);
  EXPECT_EQ(mpGetSlotDrawn(f, 15), 1);
  EXPECT_EQ(mpGetSlotDrawn(f, 16), 1);
}

// A face file gives atlas rectangles down from the picture's top, and a portrait texture holds the
// picture's bottom row first (v 0): the skin taken from the top quarter of the picture's left half has
// the face's top on the picture's top row (v 1) and its bottom a quarter down (v 0.75).
TEST_F(Render, AtlasRectanglesAreReadFromThePicturesTopAndMappedUpright) {
  PortraitFaceDocument d = documentOf(39);
  for (MpTexRect& t : d.texRects)
    if (t.id == 0) t = qvtools::portraitTexRect(0, {0, 0, 1, 1}, {0, 0, 0.5f, 0.25f});
  MpFace* f = prepared(d);
  ASSERT_NE(f, nullptr);
  EXPECT_FLOAT_EQ(f->texRect[0].atlasRect[1], 0.75f);
  EXPECT_FLOAT_EQ(f->texRect[0].atlasRect[3], 1.0f);
  const MpMeshRecord* m = f->layerMesh[0];
  ASSERT_NE(m, nullptr);
  const MpGrid& g = f->grid[0];
  auto uv = [&](int32_t v) {
    float t[2];
    std::memcpy(t, mpHostLayoutTexcoord(m->vertices + v * mpHostLayoutStride(m->hasColor), m->hasColor), 8);
    return std::vector<float>{t[0], t[1]};
  };
  ASSERT_EQ(g.pos[1], 1.0f);  // vertex 0 is the grid's top left
  EXPECT_EQ(uv(0), (std::vector<float>{0.0f, 1.0f}));
  const int32_t bottomRight = (g.cols + 1) * (g.rows + 1) - 1;
  EXPECT_EQ(uv(bottomRight), (std::vector<float>{0.5f, 0.75f}));
}

}  // namespace
}  // namespace portraittest
