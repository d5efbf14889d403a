// The 2D routines against a recording batcher: which pieces they draw, where and how large.

#include <gtest/gtest.h>

#include <cmath>

#include "SpriteRecorder.h"
#include "ui/sprite/UiDraw.h"

namespace {

using spritetest::Drawn;
using spritetest::SpriteRecorderTest;

using SpriteDraw = SpriteRecorderTest;

TEST_F(SpriteDraw, SingleSpritesRefuseNumbersOffTheTableAndStretchFromTheTopLeft) {
  // One number above the table and one below it: the refusal must show both as a false result and
  // as nothing handed to the batcher.
  EXPECT_FALSE(uiDrawSpriteA(529, 0, 0, 0, 1));
  EXPECT_FALSE(uiDrawSpritePartA(-1, 0, 0, 0, 1, 1, 1));
  EXPECT_TRUE(drawn().empty());

  // Sprite 7 is 112 x 16: half width shows the whole picture squeezed into 56 pixels.
  ASSERT_TRUE(uiDrawSpritePart(7, 10, 20, 0.5f, 0.5f, 2, 0.25f, 2));
  ASSERT_EQ(drawn().size(), 1u);
  const Drawn& d = drawn()[0];
  EXPECT_EQ(d.type, kPrimTriangleFan);
  EXPECT_EQ(d.count, 2);
  EXPECT_EQ(d.blend, 2);
  // The scales multiply the stored size while x and y stay put: 112 * 0.5 = 56 ends at 66, and 16
  // * 2 = 32 ends at 52.
  EXPECT_FLOAT_EQ(d.left(), 10);
  EXPECT_FLOAT_EQ(d.right(), 66);
  EXPECT_FLOAT_EQ(d.top(), 20);
  EXPECT_FLOAT_EQ(d.bottom(), 52);
  EXPECT_FLOAT_EQ(d.v[1].u, 7.5f);  // texture coordinates untouched
  EXPECT_FLOAT_EQ(d.v[0].a, 0.25f);
  EXPECT_FLOAT_EQ(d.v[0].z, 0.5f);
}

TEST_F(SpriteDraw, TurnedSpriteSwapsItsSidesAndZoomKeepsTheCentre) {
  // Sprite 262 is stored 10 x 32 upright: turned it lies 32 wide and 10 high.
  ASSERT_TRUE(uiDrawSpriteTurned(262, 100, 50, 0, 2, 1, 1));
  // This refers into the recorder's vector, and the next draw may reallocate it, so finish the
  // checks on t before drawing again.
  const Drawn& t = drawn().back();
  EXPECT_FLOAT_EQ(t.right() - t.left(), 64);
  EXPECT_FLOAT_EQ(t.bottom() - t.top(), 10);
  EXPECT_FLOAT_EQ(t.v[0].u, 262.5f);  // top-left shows the picture's top-right corner
  EXPECT_FLOAT_EQ(t.v[0].v, 0);
  // v[3] is the bottom-left corner and shows the picture's left edge. Together with v[0] this
  // fixes the direction of the quarter turn, not just the swapped sides.
  EXPECT_FLOAT_EQ(t.v[3].u, 262);

  ASSERT_TRUE(uiDrawSpriteZoom(270, 0, 0, 0, 1, -2));  // 32 x 32, mirrored and doubled
  const Drawn& z = drawn().back();
  // The centre of the 32 pixel sprite lies at 16; doubled, it reaches 32 to each side, giving -16
  // and 48.
  EXPECT_FLOAT_EQ(z.left(), -16);
  EXPECT_FLOAT_EQ(z.right(), 48);
  EXPECT_FLOAT_EQ(z.v[0].x, 48);  // mirrored: the left corner went right
}

TEST_F(SpriteDraw, ThreePieceBarTooShortForItsCapsDrawsThemTouching) {
  ASSERT_TRUE(uiDrawBar3Std(10, 0, 0, 1, 100));
  ASSERT_EQ(drawn().size(), 3u);
  const Drawn& left = drawn()[0];
  const Drawn& middle = drawn()[1];
  const Drawn& right = drawn()[2];
  EXPECT_EQ(left.slot(), 500);
  EXPECT_EQ(middle.slot(), 501);
  EXPECT_EQ(right.slot(), 502);
  // From x = 10 the caps take 144 and 32, together 176, which overruns the requested 100. The
  // middle stops at 0 instead of going negative, and the bar ends at 186.
  EXPECT_FLOAT_EQ(left.right(), 154);
  EXPECT_FLOAT_EQ(middle.right() - middle.left(), 0);
  EXPECT_FLOAT_EQ(right.left(), 154);
  EXPECT_FLOAT_EQ(right.right(), 186);

  drawn().clear();
  ASSERT_TRUE(uiDrawBar3B(0, 0, 0, 1, 60));  // 10 + 40 + 10
  EXPECT_FLOAT_EQ(drawn()[1].right() - drawn()[1].left(), 40);
  EXPECT_FLOAT_EQ(drawn()[2].left(), 50);
}

TEST_F(SpriteDraw, PanelOfItsCornersAloneDrawsNoEdgesAndStretchesByTheCentrePiece) {
  // Corners are 12 x 12, so this size leaves 24 - 12 - 12 = 0 between them. The edges and the
  // centre are still recorded, hence nine draws, but without area.
  ASSERT_TRUE(uiDrawFrame9(0, 0, 0, 1, 24, 24));
  ASSERT_EQ(drawn().size(), 9u);
  for (const Drawn& d : drawn()) {
    const bool corner = d.slot() == 488 || d.slot() == 490 || d.slot() == 494 || d.slot() == 496;
    const float area = (d.right() - d.left()) * (d.bottom() - d.top());
    EXPECT_EQ(area > 0, corner) << d.slot();
  }
  drawn().clear();
  // 100 x 60: middle 76 x 36; the centre piece is 10 x 10, so the top edge (10 wide) spans 76.
  ASSERT_TRUE(uiDrawFrame9(5, 7, 0, 1, 100, 60));
  // Copied because of() returns a temporary vector. at(0) throws, and so fails the test, if the
  // piece was not drawn.
  const Drawn top = of(489).at(0);
  // The left corner ends at 5 + 12 = 17 and the edge at 17 + 76 = 93. The outer sides are 5 + 100
  // and 7 + 60.
  EXPECT_FLOAT_EQ(top.left(), 17);
  EXPECT_FLOAT_EQ(top.right(), 93);
  const Drawn bottomRight = of(496).at(0);
  EXPECT_FLOAT_EQ(bottomRight.right(), 105);
  EXPECT_FLOAT_EQ(bottomRight.bottom(), 67);
}

TEST_F(SpriteDraw, SliderBarPicksItsCapsAndKnobFromTheScrollPosition) {
  ASSERT_TRUE(uiDrawSliderBar(10, 0, 0, 0, 1, 10, 4, 6));  // raised to 16 pixels
  // Start inverted so that the first track piece sets both ends. The slot range below keeps the
  // knob pieces, 267 to 269, out of the measured width.
  float lo = 1e9f, hi = -1e9f;
  for (const Drawn& d : drawn())
    if (d.slot() >= 261 && d.slot() <= 266) {
      lo = std::fmin(lo, d.left());
      hi = std::fmax(hi, d.right());
    }
  EXPECT_FLOAT_EQ(lo, 0);
  EXPECT_FLOAT_EQ(hi, 16);
  EXPECT_EQ(of(261).size(), 1u);  // first is not 0
  // First 6 plus 4 visible reaches the item count of 10, which is what counts as the end.
  EXPECT_EQ(of(266).size(), 1u);  // at the end
  EXPECT_TRUE(of(263).empty());

  drawn().clear();
  // 116 wide: track 100; 4 of 10 visible from 0: knob 40 long from x + 8.
  ASSERT_TRUE(uiDrawSliderBar(116, 0, 0, 0, 1, 10, 4, 0));
  // With first at 0 and items left over, both caps change: 264 replaces 261 at the start and 263
  // replaces 266 at the end.
  EXPECT_EQ(of(264).size(), 1u);
  EXPECT_EQ(of(263).size(), 1u);
  EXPECT_FLOAT_EQ(of(267)[0].left(), 8);
  // The knob is 100 * 4 / 10 = 40 long, from 8 to 48. Its two end pieces take 1 pixel each,
  // leaving 38.
  EXPECT_FLOAT_EQ(of(268)[0].right() - of(268)[0].left(), 38);
  EXPECT_FLOAT_EQ(of(269)[0].right(), 48);

  drawn().clear();
  // No items: the track alone, no division by zero.
  ASSERT_TRUE(uiDrawSliderBar(116, 0, 0, 0, 1, 0, 0, 0));
  EXPECT_TRUE(of(268).empty());
  for (const Drawn& d : drawn())
    for (const PrimVertex& v : d.v) EXPECT_TRUE(std::isfinite(v.x));
}

TEST_F(SpriteDraw, LinkLineIsTheLinePieceTurnedAlongThePath) {
  // A path straight down needs no tilt, so the bounds measure the piece itself: 8 wide, centred on
  // the path and as long as it.
  ASSERT_TRUE(uiDrawLinkLine(0, 0, 0, 100, 0, 1));
  const Drawn& d = drawn().back();
  EXPECT_EQ(d.slot(), 159);
  EXPECT_NEAR(d.left(), -4, 1e-4);
  EXPECT_NEAR(d.right(), 4, 1e-4);
  EXPECT_NEAR(d.top(), 0, 1e-4);
  EXPECT_NEAR(d.bottom(), 100, 1e-4);

  ASSERT_TRUE(uiDrawLinkLine(10, 20, 40, 60, 0, 1));  // length 50 along (3, 4)
  const Drawn& e = drawn().back();
  // The bounds of a tilted quad say little, so the midpoints of its short ends are compared with
  // the path's: v[0] and v[3] at the start, v[1] and v[2] at the finish.
  EXPECT_NEAR((e.v[0].x + e.v[3].x) * 0.5f, 10, 1e-3);
  EXPECT_NEAR((e.v[1].x + e.v[2].x) * 0.5f, 40, 1e-3);
  EXPECT_NEAR((e.v[1].y + e.v[2].y) * 0.5f, 60, 1e-3);
}

TEST_F(SpriteDraw, PreparedBarCentresAndDropsAMiddleOfNoLength) {
  Bar3Record bar;
  // Caps of 10, middle asked 50 with both caps included: 30; centred on x = 100.
  ASSERT_TRUE(uiBar3Setup(&bar, 497, 498, 499, 100, 50, 50, 1, 0, 0, 1, kBar3CentreX | kBar3WithLeft | kBar3WithRight));
  // The bar is 10 + 30 + 10 = 50 long, so it starts at 100 - 25 = 75 and its middle ends at 115.
  // Setup only fills the record; the draws come from uiBar3Draw.
  EXPECT_FLOAT_EQ(bar.pieces[0].quad.v[0].x, 75);
  EXPECT_FLOAT_EQ(bar.pieces[1].quad.v[1].x, 115);
  EXPECT_FLOAT_EQ(bar.pieces[2].quad.v[1].x, 125);
  EXPECT_FLOAT_EQ(bar.pieces[0].quad.v[0].r, 1);
  EXPECT_FLOAT_EQ(bar.pieces[0].quad.v[0].g, 0);
  ASSERT_TRUE(uiBar3Draw(&bar));
  EXPECT_EQ(drawn().size(), 3u);

  drawn().clear();
  ASSERT_TRUE(uiBar3Setup(&bar, 497, 498, 499, 0, 50, 0, 1, 1, 1, 1, kBar3CentreY));
  // Type -1 makes uiBar3Draw skip the middle, leaving two draws, whereas uiDrawBar3Std still
  // records a middle of zero width.
  EXPECT_EQ(bar.pieces[1].type, -1);
  EXPECT_FLOAT_EQ(bar.pieces[0].quad.v[0].y, 38);  // 24 high, centred on 50
  ASSERT_TRUE(uiBar3Draw(&bar));
  EXPECT_EQ(drawn().size(), 2u);
}

TEST_F(SpriteDraw, RectanglesFadeToTheRightAndPartyFacesClampTheCharacter) {
  ASSERT_TRUE(uiDrawFadeRect(0, 0, 0, 10, 10, 1, 1, 1, 1));
  const Drawn& f = drawn().back();
  EXPECT_EQ(f.texture, nullptr);
  EXPECT_FLOAT_EQ(f.v[0].a, 0.4f);
  EXPECT_FLOAT_EQ(f.v[1].a, 0.2f);

  int32_t asked = -1;
  // Static storage lets the lambda reach asked without a capture. It points at a local, so the
  // hook must not run after this test returns; TearDown replaces the host.
  static int32_t* sAsked;
  sAsked = &asked;
  host_.globalTexture = [](int32_t n) -> TextureRecord* {
    *sAsked = n;
    return nullptr;
  };
  uiSpriteSetHost(host_);
  uiDrawPartyFace(40, 0, 0, 0, 1, 1, 1, 1);
  // 134 and 165 are the ends of the range: 40 is pulled down to the last face, -3 up to the first.
  // The quad is drawn even though the hook returns null.
  EXPECT_EQ(asked, 165);
  EXPECT_FLOAT_EQ(drawn().back().right(), 80);
  uiDrawPartyFace(-3, 0, 0, 0, 1, 1, 1, 1);
  EXPECT_EQ(asked, 134);

  drawn().clear();
  uiDrawStrip8(0, 0, 0, 1, 60);  // the dots repeat every 6 pixels
  EXPECT_FLOAT_EQ(drawn().back().v[1].u, 10);
  EXPECT_EQ(asked, 245);
}

TEST_F(SpriteDraw, BobMarkerStaysWithinAHalfTurn) {
  BobMarker m;
  uiBobMarkerInit(&m);
  for (int i = 0; i < 200; ++i) {
    uiBobMarkerUpdate(&m);
    // The limit lies just above pi, which leaves room for float rounding.
    ASSERT_LE(std::fabs(m.phase), 3.1416f);
  }
  m.x = 100;
  m.phase = 1.5707963f;
  ASSERT_TRUE(uiBobMarkerDraw(&m));
  // At a phase of pi / 2, where the sine is 1, the marker stands 3 pixels right of its x.
  EXPECT_NEAR(drawn().back().left(), 103, 1e-4);
}

}  // namespace
