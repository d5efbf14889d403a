// The per-frame work of a face against a recording draw host and a scripted random source: blink
// timing, mouth sets, overlay cells, pupil clipping and what the repaint hands the batcher.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FaceFixture.h"
#include "FakeRandom.h"
#include "anim2d/face/FaceAnime.h"

namespace {

using facetest::FaceDoc;
using facetest::FacePtr;
using facetest::HostCall;
using facetest::makeFace;
using facetest::RecordingHost;

// A face with its texture stored and pattern 0 bound through the checks.
struct BoundFace {
  RecordingHost host;
  TextureRecord* texture = nullptr;
  FacePtr face;
  explicit BoundFace(const FaceDoc& doc) : face(makeFace(doc)) {
    texture = host.texture("t0", 128, 64);
    for (int i = 0; i < faceAnimeGetTextureCount(face.get()); ++i) faceAnimeSetTexture(face.get(), i, texture);
    faceAnimeSetPattern(face.get(), 0);
  }
  FaceAnime* get() { return face.get(); }
};

TEST(FaceUpdate, AtThirtyFramesASecondTimersFallByTwoAndTheSecondEyeFollows) {
  qvtest::FakeRandom random({0});
  BoundFace f(facetest::standardFace());
  FaceAnimeSlot& eye = f.get()->slots[3];
  const FaceAnimeSlot& other = f.get()->slots[4];
  // Creation ran one update: the zero timer ran out at once and the blink began.
  ASSERT_EQ(eye.step, 1);
  ASSERT_FLOAT_EQ(eye.timer, 3.0f);
  EXPECT_EQ(eye.cell, 1 + 2 * 1);
  const struct {
    int32_t step;
    float timer;
  } expected[] = {{1, 1}, {2, 3}, {2, 1}, {3, 3}, {3, 1}, {0, 120}, {0, 118}};
  for (const auto& e : expected) {
    faceAnimeUpdate(f.get(), 30.0f);
    EXPECT_EQ(eye.step, e.step);
    EXPECT_FLOAT_EQ(eye.timer, e.timer);
    EXPECT_EQ(eye.cell, 1 + 2 * e.step);
    EXPECT_EQ(other.step, e.step) << "follows slot 3 in the same update";
    EXPECT_EQ(other.cell, 0 + 2 * e.step);
  }
  // A rate that is not positive moves no timer.
  faceAnimeUpdate(f.get(), 0.0f);
  faceAnimeUpdate(f.get(), -5.0f);
  EXPECT_FLOAT_EQ(eye.timer, 118.0f);
}

TEST(FaceUpdate, ADoubleBlinkNeedsALowBitsDrawOfOneAndTwoPlainBlinksBetween) {
  // Draws end blinks in order: 1 starts a double blink; then two ends must pass before the next.
  qvtest::FakeRandom random({1, 1, 1, 1});
  FaceDoc d = facetest::standardFace();
  d.patterns[0].blinkStepTime = 1.0f;
  d.patterns[0].blinkInterval = 10.0f;
  BoundFace f(d);
  FaceAnimeSlot& eye = f.get()->slots[3];
  std::vector<float> endTimers;
  for (int n = 0; n < 80 && endTimers.size() < 4; ++n) {
    const int32_t before = eye.step;
    faceAnimeUpdate(f.get(), 60.0f);
    if (before == 3 && eye.step == 0) endTimers.push_back(eye.timer);
  }
  ASSERT_EQ(endTimers.size(), 4u);
  EXPECT_FLOAT_EQ(endTimers[0], 1.0f) << "double blink: open for one step";
  EXPECT_FLOAT_EQ(endTimers[1], 10.0f);
  EXPECT_FLOAT_EQ(endTimers[2], 10.0f);
  EXPECT_FLOAT_EQ(endTimers[3], 1.0f);
  EXPECT_EQ(random.drawn(), 2u) << "no draw while the hold lasts";
}

TEST(FaceUpdate, TheLipLevelPicksTheMouthSetAndOddShapesRest) {
  BoundFace f(facetest::standardFace());
  const struct {
    int32_t shape, level, cell;
  } cases[] = {{2, 300, 12}, {2, 301, 22}, {0, 0, 10}, {4, 5000, 24}, {5, 301, 0}, {7, 301, 0}, {-1, 0, 0}};
  for (const auto& c : cases) {
    faceAnimeSetLipShape(f.get(), c.shape);
    faceAnimeSetLipValue(f.get(), c.level);
    faceAnimeUpdate(f.get(), 60.0f);
    EXPECT_EQ(f.get()->slots[7].cell, c.cell) << "shape " << c.shape << " level " << c.level;
  }
  // A voice that has ended (or no lip track at all) leaves the mouth at rest.
  faceAnimeSetLipShape(f.get(), 3);
  ASSERT_TRUE(faceAnimeFollowLip(f.get(), nullptr));
  EXPECT_EQ(f.get()->lipShape, kFaceAnimeLipRest);
  EXPECT_EQ(f.get()->lipLevel, 0);
  // Under caller control the mouth keeps its base cell and moves by the offset.
  faceAnimeSetPartControl(f.get(), 7, true);
  faceAnimeSetLipShape(f.get(), 1);
  faceAnimeUpdate(f.get(), 60.0f);
  EXPECT_EQ(f.get()->slots[7].cell, 0);
}

TEST(FaceUpdate, ANonLoopingOverlayPlaysToItsLastCellAndStays) {
  FaceDoc d = facetest::standardFace();
  d.overlays.push_back(facetest::overlay(0, 2, 5, 1.0f, false));
  d.overlays.push_back(facetest::overlay(0, 2, 4, 1.0f, true));
  d.overlays.push_back(facetest::overlay(0, 6, 6, 1.0f, false));
  d.overlays[2].fadeInTime = 4.0f;
  d.patterns[0].overlays[0] = 0;
  d.patterns[0].overlays[1] = 1;
  d.patterns[0].overlays[2] = 2;
  BoundFace f(d);  // binding restarted every overlay
  const FaceAnimeOverlaySlot& once = f.get()->overlaySlots[0];
  const FaceAnimeOverlaySlot& looping = f.get()->overlaySlots[1];
  const FaceAnimeOverlaySlot& still = f.get()->overlaySlots[2];
  const int32_t onceCells[] = {3, 4, 5, 5, 5};
  const int32_t loopCells[] = {3, 4, 2, 3, 4};
  const float stillAlpha[] = {0.25f, 0.5f, 0.75f, 1.0f, 1.0f};
  for (int n = 0; n < 5; ++n) {
    faceAnimeUpdate(f.get(), 60.0f);
    EXPECT_EQ(once.cell, onceCells[n]) << n;
    EXPECT_EQ(looping.cell, loopCells[n]) << n;
    EXPECT_EQ(still.cell, 6) << n;
    EXPECT_FLOAT_EQ(still.alpha, stillAlpha[n]) << n;
  }
  EXPECT_EQ(once.finishedPasses, 1);
  EXPECT_EQ(looping.finishedPasses, 0);
  EXPECT_FLOAT_EQ(once.alpha, 1.0f) << "no fade-in time: opaque at once";
  // The quad shows cell 5 of the 4 x 4 sheet, in the overlay's alpha.
  EXPECT_FLOAT_EQ(once.quad[0].u, 0.25f);
  EXPECT_FLOAT_EQ(once.quad[0].v, 0.25f);
  EXPECT_FLOAT_EQ(once.quad[2].u, 0.5f);
  EXPECT_FLOAT_EQ(once.quad[0].a, 1.0f);
}

TEST(FaceUpdate, AnOverlayFollowsItsSlotAndAWildSlotIndexFollowsSlotZero) {
  FaceDoc d = facetest::standardFace();
  d.overlays.push_back(facetest::overlay(1, 0, 0, 1.0f, false));
  d.overlays[0].followX = 1;
  d.overlays.push_back(facetest::overlay(-7, 0, 0, 1.0f, false));
  d.overlays[1].followY = 1;
  d.patterns[0].overlays[0] = 0;
  d.patterns[0].overlays[1] = 1;
  d.parts[1].factorNegX = d.parts[1].factorPosX = 10;
  BoundFace f(d);
  faceAnimeSetEyeOffset(f.get(), 0.5f, 1.0f);
  faceAnimeUpdate(f.get(), 60.0f);
  EXPECT_FLOAT_EQ(f.get()->overlaySlots[0].shiftX, 5.0f);
  EXPECT_FLOAT_EQ(f.get()->overlaySlots[0].shiftY, 0.0f);
  EXPECT_FLOAT_EQ(f.get()->overlaySlots[1].shiftY, 0.0f) << "slot 0 never moves";
  EXPECT_FLOAT_EQ(f.get()->overlaySlots[0].quad[0].x, 4 * (128 + 5 - 16));
}

// Slot 3's eye at (100, 100), 40 x 20 units: pixels 320..480 across, 360..440 down.
FaceDoc clippingFace(float pupilX, float pupilY) {
  FaceDoc d = facetest::standardFace();
  d.parts[3] = facetest::part(0, 100, 100, 40, 20);
  d.parts[1] = facetest::part(1, pupilX, pupilY, 20, 20);
  d.parts[1].factorNegX = 10, d.parts[1].factorNegY = 5;
  return d;
}

TEST(FaceUpdate, APupilHalfOutsideItsEyeIsCutWithItsTextureCoordinates) {
  const struct {
    const char* what;
    float x, y, inputX, inputY;
    float left, right, top, bottom;  // surface pixels, y down
    float u0, u1, v0, v1;
  } cases[] = {
      // 432..512 across: 32 of 80 pixels lie right of the eye.
      {"right edge", 118, 100, 0, 0, 432, 480, 360, 440, 0.0f, 0.6f, 0.0f, 1.0f},
      // Moved by (-10, -5) units to 392..472 x 340..420: 20 pixels above the eye.
      {"top edge after the look offset", 118, 100, -1, -1, 392, 472, 360, 420, 0.0f, 1.0f, 0.25f, 1.0f},
      // Left and bottom at once.
      {"left and bottom", 85, 105, 0, 0, 320, 380, 380, 440, 0.25f, 1.0f, 0.0f, 0.75f},
  };
  for (const auto& c : cases) {
    FaceDoc d = clippingFace(c.x, c.y);
    RecordingHost host;
    FacePtr face(makeFace(d));  // no texture stored: no inset, only the clip
    faceAnimeSetEyeOffset(face.get(), c.inputX, c.inputY);
    faceAnimeUpdate(face.get(), 60.0f);
    const PrimVertex* q = face->slots[1].quad;
    EXPECT_NEAR(q[0].x, c.left, 1e-3) << c.what;
    EXPECT_NEAR(q[1].x, c.right, 1e-3) << c.what;
    EXPECT_NEAR(1024 - q[0].y, c.top, 1e-3) << c.what;
    EXPECT_NEAR(1024 - q[3].y, c.bottom, 1e-3) << c.what;
    EXPECT_NEAR(q[0].u, c.u0, 1e-5) << c.what;
    EXPECT_NEAR(q[1].u, c.u1, 1e-5) << c.what;
    EXPECT_NEAR(q[0].v, c.v0, 1e-5) << c.what;
    EXPECT_NEAR(q[3].v, c.v1, 1e-5) << c.what;
    // The picture keeps its scale: 80 pixels per whole texture on both axes.
    EXPECT_NEAR((q[1].x - q[0].x) / (q[1].u - q[0].u), 80.0f, 1e-2) << c.what;
    EXPECT_NEAR((q[0].y - q[3].y) / (q[3].v - q[0].v), 80.0f, 1e-2) << c.what;
  }
}

TEST(FaceUpdate, PartsOverTheBaseAreInsetByATexelAndRotated) {
  FaceDoc d = facetest::standardFace();
  d.parts[5].angle = 90.0f;
  BoundFace f(d);  // a 128 x 64 texture
  faceAnimeUpdate(f.get(), 60.0f);
  const PrimVertex* base = f.get()->slots[0].quad;
  EXPECT_FLOAT_EQ(base[0].u, 0.0f) << "the base is drawn whole";
  const PrimVertex* brow = f.get()->slots[6].quad;
  EXPECT_FLOAT_EQ(brow[0].u, 1.0f / 128);
  EXPECT_FLOAT_EQ(brow[0].v, 1.0f / 64);
  EXPECT_FLOAT_EQ(brow[2].u, 1.0f - 1.0f / 128);
  EXPECT_FLOAT_EQ(brow[1].x - brow[0].x, 4 * 44.0f - 2);
  // A quarter turn: the first corner (-w/2, -h/2) goes to (h/2, -w/2) about the centre.
  const PrimVertex* turned = f.get()->slots[5].quad;
  const float cx = 4 * 160.0f, cy = 4 * 84.0f, hw = (4 * 44.0f - 2) / 2, hh = (4 * 12.0f - 2) / 2;
  EXPECT_NEAR(turned[0].x, cx + hh, 1e-3);
  EXPECT_NEAR(turned[0].y, 1024 - (cy - hw), 1e-3);
}

// The calls of a repaint in one line: names, with the argument that matters.
std::string summary(const std::vector<HostCall>& calls, const FaceAnime* face) {
  std::string out;
  for (const HostCall& c : calls) {
    if (!out.empty()) out += ' ';
    out += c.what;
    if (c.what == "push") {
      out += c.texture == face->surface ? "(main" : "(blow";
      out += c.a != 0 ? ",clear)" : ")";
    }
    if (c.what == "mask" || c.what == "variant" || c.what == "blend") out += std::to_string(c.a);
    if (c.what == "viewport") out += "(" + std::to_string(c.c) + "x" + std::to_string(c.d) + ")";
  }
  return out;
}

TEST(FaceDraw, PaintsBothSurfacesInOrderAndRestoresTheScreenState) {
  FaceDoc d = facetest::standardFace();
  d.parts[5].columns = 2;
  d.parts[5].baseCell = 1;
  d.overlays.push_back(facetest::overlay(0, 0, 0, 1.0f, false));
  d.overlays.push_back(facetest::overlay(9, 0, 0, 1.0f, false));  // after no slot: never drawn
  d.patterns[0].overlays[0] = 0;
  d.patterns[0].overlays[3] = 1;
  BoundFace f(d);
  faceAnimeAddSkipCell(f.get(), 0);  // slot 6's cell: no outline for it
  faceAnimeUpdate(f.get(), 60.0f);
  f.host.calls().clear();
  ASSERT_TRUE(faceAnimeDraw(f.get()));
  EXPECT_EQ(summary(f.host.calls(), f.get()),
            "flush push(main) viewport(1024x1024) viewportOrtho blend0 "
            "mask0 draw mask1 draw "  // base, then the overlay drawn after it
            "mask1 draw mask1 draw "  // pupils keep the surface's alpha
            "mask0 draw mask0 draw mask0 draw mask0 draw mask0 draw "
            "flush pop "
            "push(blow,clear) viewport(1024x1024) viewportOrtho blend0 "
            "variant1 mask0 draw variant1 mask0 draw "        // the eyes' faint shading
            "variant0 mask1 draw draw draw draw mask0 draw "  // slot 5 outlined; slot 6 skipped
            "flush pop mask0 variant0 viewport(1280x720) screenOrtho");
  EXPECT_EQ(f.get()->changed, 0);
  // The outline: slot 5's quad moved one pixel right, left, up the surface and down.
  const std::vector<HostCall> draws = f.host.callsNamed("draw");
  const PrimVertex* q = f.get()->slots[5].quad;
  const float moves[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (int k = 0; k < 4; ++k) {
    const HostCall& c = draws[draws.size() - 5 + k];
    for (int v = 0; v < 4; ++v) {
      EXPECT_FLOAT_EQ(c.quad[v].x, q[v].x + moves[k][0]) << k;
      EXPECT_FLOAT_EQ(c.quad[v].y, q[v].y + moves[k][1]) << k;
      EXPECT_FLOAT_EQ(c.quad[v].u, q[v].u) << k;
    }
  }
  EXPECT_EQ(draws.back().texture, f.texture);
}

TEST(FaceDraw, AnUnchangedFacePushesNoRenderTarget) {
  BoundFace f(facetest::standardFace());
  faceAnimeUpdate(f.get(), 60.0f);
  ASSERT_TRUE(faceAnimeDraw(f.get()));
  EXPECT_EQ(f.host.count("push"), 2u);
  f.host.calls().clear();
  ASSERT_TRUE(faceAnimeDraw(f.get()));
  faceAnimeUpdate(f.get(), 60.0f);  // the blink timer runs, no cell changes
  ASSERT_TRUE(faceAnimeDraw(f.get()));
  EXPECT_TRUE(f.host.calls().empty()) << summary(f.host.calls(), f.get());
  faceAnimeSetPartColor(f.get(), 0, 1, 0, 0);
  faceAnimeUpdate(f.get(), 60.0f);
  ASSERT_TRUE(faceAnimeDraw(f.get()));
  EXPECT_EQ(f.host.count("push"), 2u);
  EXPECT_FLOAT_EQ(f.host.callsNamed("draw")[0].quad[0].g, 0.0f);
}

TEST(FaceDraw, WhatIsNotReadyIsLeftOut) {
  BoundFace f(facetest::standardFace());
  f.host.setReady(f.get()->surface, false);
  f.host.calls().clear();
  EXPECT_TRUE(faceAnimeDraw(f.get()));
  EXPECT_TRUE(f.host.calls().empty()) << "a surface that is not ready is not drawn into";
  EXPECT_EQ(f.get()->changed, 1) << "and the change waits for it";
  f.host.setReady(f.get()->surface, true);
  f.host.setReady(f.texture, false);
  EXPECT_TRUE(faceAnimeDraw(f.get()));
  EXPECT_EQ(f.host.count("draw"), 0u);
  EXPECT_EQ(f.host.count("mask"), 8u + 1u) << "each slot still sets its mask; then the final reset";
}

TEST(FaceDraw, AFrozenFaceStandsStill) {
  BoundFace f(facetest::standardFace());
  faceAnimeDraw(f.get());
  faceAnimeSetFreeze(f.get(), true);
  const FaceAnimeSlot before = f.get()->slots[3];
  faceAnimeSetPartColor(f.get(), 0, 0, 0, 0);
  for (int n = 0; n < 10; ++n) EXPECT_TRUE(faceAnimeUpdate(f.get(), 60.0f));
  EXPECT_FLOAT_EQ(f.get()->slots[3].timer, before.timer);
  EXPECT_EQ(f.get()->changed, 0);
  faceAnimeSetFreeze(f.get(), false);
  faceAnimeUpdate(f.get(), 60.0f);
  EXPECT_EQ(f.get()->changed, 1);
}

}  // namespace
