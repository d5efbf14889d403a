// Gauges, dials, digit rows and pop-up entries against the recording batcher.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SpriteRecorder.h"
#include "ui/sprite/UiDraw.h"
#include "ui/sprite/UiPopup.h"

namespace {

using spritetest::Drawn;
using spritetest::SpriteRecorderTest;

// Calls the drawing functions and reads back what reached the recording batcher: sprite numbers,
// edges, texture coordinates and colours. Textures come from fakes, either put into a sprite slot
// or returned by host callbacks, which take effect once the changed host is set again. Digit rows
// work in two steps: setup turns a value into one record a place, with the units first, and a
// drawer then places the records. Pop-ups move entries from a fixed pool between a free and an
// active list; update advances them and prepares the state that draw reads.
class Gauges : public SpriteRecorderTest {};

TEST_F(Gauges, FillIsCutToLeadPlusFractionOfItsSpan) {
  // The standard fill is a lead of 3 plus 106 pixels for a full gauge, 109 together; 7.0 is cut to
  // 1.0 and gives the same. At 0.01 the first gauge's share is below one pixel and is raised to
  // one, so 3 + 1 = 4.
  const struct {
    const char* name;
    int which;
    float fraction;
    int32_t frame, fill;
    float frameWidth, fillWidth;
  } cases[] = {
      {"58 at 0.01 raised to one pixel", 0, 0.01f, 251, 250, 64, 4},
      {"standard full", 1, 1.0f, 7, 5, 112, 109},
      {"standard over full", 1, 7.0f, 7, 5, 112, 109},
      {"short full", 2, 1.0f, 29, 28, 40, 36},
      {"wide half", 3, 0.5f, 511, 510, 88, 43},
  };
  for (const auto& c : cases) {
    drawn().clear();
    switch (c.which) {
      case 0: ASSERT_TRUE(uiDrawGauge58(100, 50, 0, 1, c.fraction, 1)); break;
      case 1: ASSERT_TRUE(uiDrawGauge(0, 100, 50, 0, 1, c.fraction, 1, 0, false)); break;
      case 2: ASSERT_TRUE(uiDrawGauge32(100, 50, 0, 1, c.fraction)); break;
      default: ASSERT_TRUE(uiDrawGaugeWide(100, 50, 0, 1, c.fraction, 1, 1)); break;
    }
    // At least two, because some gauges add a cap after the frame and the fill.
    ASSERT_GE(drawn().size(), 2u) << c.name;
    EXPECT_EQ(drawn()[0].slot(), c.frame) << c.name;
    EXPECT_EQ(drawn()[1].slot(), c.fill) << c.name;
    EXPECT_FLOAT_EQ(drawn()[0].right() - drawn()[0].left(), c.frameWidth) << c.name;
    EXPECT_FLOAT_EQ(drawn()[1].left(), 100) << c.name;
    EXPECT_FLOAT_EQ(drawn()[1].right() - drawn()[1].left(), c.fillWidth) << c.name;
    EXPECT_EQ(drawn()[0].blend, kPrimBlendAlpha);
  }
}

TEST_F(Gauges, FillTextureCoordinateFollowsTheCutAndCapsFollowTheScale) {
  // The fill's texture is 2048 wide: 1024 layout pixels; 3 + 106 pixels shown.
  TextureRecord* sheet = fakeTexture(2048, 1024);
  UiSpriteSlot* fill = uiGetSprite(5);
  fill->texture = sheet;
  ASSERT_TRUE(uiDrawGauge(0, 100, 50, 0, 1, 1, 1, 0, false));
  ASSERT_EQ(drawn().size(), 3u);
  // The whole part equals the fill's sprite number, 5; the fraction is the 109 shown pixels out of
  // 1024, so the picture is cut and not squeezed.
  EXPECT_FLOAT_EQ(drawn()[1].v[1].u, 5 + 109.0f / 1024.0f);
  // The cap is the third draw and sits 2 pixels left of the gauge's position and 16 above it.
  EXPECT_EQ(drawn()[2].slot(), 3);
  EXPECT_FLOAT_EQ(drawn()[2].left(), 98);
  EXPECT_FLOAT_EQ(drawn()[2].top(), 34);

  drawn().clear();
  ASSERT_TRUE(uiDrawGauge(1, 100, 50, 0, 1, 0, 0.5f, 0, true));  // empty, half width: frame only
  ASSERT_EQ(drawn().size(), 1u);
  // Half of the frame's 112 pixels.
  EXPECT_FLOAT_EQ(drawn()[0].right() - drawn()[0].left(), 56);
  // Kind 2 does not exist here and is refused.
  EXPECT_FALSE(uiDrawGauge(2, 0, 0, 0, 1, 1, 1, 0, false));

  drawn().clear();
  // An empty gauge of this kind is a success that draws nothing, so the result does not tell
  // whether something was drawn.
  ASSERT_TRUE(uiDrawGauge87(0, 0, 0, 1, 0));
  EXPECT_TRUE(drawn().empty());
}

TEST_F(Gauges, SweepRotatesTheSecondCoordinateUnderTheExtendedProgram) {
  TextureRecord* dial = fakeTexture(512, 512);
  ASSERT_TRUE(uiDrawSweep(dial, 10, 20, 0, 1, 1, 1, 1, 0.5f));
  ASSERT_EQ(drawn().size(), 1u);
  const Drawn& d = drawn()[0];
  EXPECT_EQ(d.variant, 2);
  ASSERT_EQ(d.ex.size(), 4u);
  // A 512-pixel texture is drawn at half size, 256, so the far corner is at 10 + 256 and 20 + 256.
  EXPECT_FLOAT_EQ(d.ex[2].x, 266);
  EXPECT_FLOAT_EQ(d.ex[2].y, 276);
  // A quarter turn: the top-left corner (-0.5, -0.5) goes to (0.5, -0.5) + 0.5.
  EXPECT_NEAR(d.ex[0].u2, 1, 1e-6);
  EXPECT_NEAR(d.ex[0].v2, 0, 1e-6);
  // The first coordinate pair stays as it was; the turn goes into the second pair alone.
  EXPECT_FLOAT_EQ(d.ex[0].u, 0);
  drawn().clear();
  // A full fraction leaves the second pair unturned: the top-right corner keeps (1, 0). At 0.5 it
  // was a quarter turn away from that.
  uiDrawSweep(dial, 0, 0, 0, 1, 1, 1, 1, 1);
  EXPECT_NEAR(drawn()[0].ex[1].u2, 1, 1e-6);
  EXPECT_NEAR(drawn()[0].ex[1].v2, 0, 1e-6);
}

TEST_F(Gauges, FeverDialPlacesThePercentageDigitsFromTheRight) {
  static TextureRecord* sDial;
  // The host callback captures nothing, so the texture has to be reached through a static pointer.
  sDial = fakeTexture(512, 512);
  host_.battlePartTexture = [](int32_t) { return sDial; };
  uiSpriteSetHost(host_);
  // 5000 is the maximum and shows as 100, so 2500 shows as 50 and 250 as 5. Digit d is sprite 83 +
  // d, units first, which makes 50 the sprites 83 and 88. A single digit moves to 97, and a
  // negative value shows 0.
  const struct {
    int32_t value;
    std::vector<std::pair<int32_t, float>> digits;  // sprite, left edge relative to x
  } cases[] = {
      {2500, {{83, 107}, {88, 89}}},
      {5000, {{83, 107}, {83, 89}, {84, 77}}},
      {9999, {{83, 107}, {83, 89}, {84, 77}}},  // clamped to the maximum
      {250, {{88, 97}}},
      {-5, {{83, 97}}},
  };
  for (const auto& c : cases) {
    drawn().clear();
    ASSERT_TRUE(uiDrawFeverDial(1000, 0, 0, 1, c.value, 0));
    std::vector<std::pair<int32_t, float>> seen;
    // The digits are the sprites whose y is 121; the test passes over the dial's other pieces.
    for (const Drawn& d : drawn())
      if (d.isSprite && d.y == 121) seen.emplace_back(d.slot(), d.x - 1000);
    EXPECT_EQ(seen, c.digits) << c.value;
  }
  drawn().clear();
  ASSERT_TRUE(uiDrawFeverDial(0, 0, 0, 1, 2500, 1));  // the second look: labels and digits 12 on
  EXPECT_EQ(drawn()[0].variant, 2);
  bool label = false;
  for (const Drawn& d : drawn()) label = label || (d.isSprite && d.slot() == 93 && d.x == 83 && d.y == 103);
  EXPECT_TRUE(label);
}

TEST_F(Gauges, ApDialNeedlePointsByTheFraction) {
  static TextureRecord* sDial;
  sDial = fakeTexture(512, 512);
  host_.battlePartTexture = [](int32_t) { return sDial; };
  uiSpriteSetHost(host_);
  const struct {
    float current;
    float dx, dy;  // the needle's direction from the centre
  } cases[] = {{1.0f, 0, -1}, {0.5f, -1, 0}};
  for (const auto& c : cases) {
    drawn().clear();
    ASSERT_TRUE(uiDrawApDial(0, 0, 0, 1, c.current, 0, 0));
    const std::vector<Drawn> needle = of(133);
    ASSERT_EQ(needle.size(), 1u);
    float cx = 0, cy = 0;
    for (const PrimVertex& v : needle[0].v) {
      cx += v.x / 4;
      cy += v.y / 4;
    }
    // Averages the needle's four corners and measures along the expected direction from the dial's
    // centre at (128, 128). Anything other than about 85 means a wrong angle or a wrong distance.
    EXPECT_NEAR((cx - 128) * c.dx + (cy - 128) * c.dy, 85, 1.0) << c.current;
  }
  drawn().clear();
  ASSERT_TRUE(uiDrawApDial(0, 0, 0, 1, 0, 0.5f, 0));  // only the preview arc
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_EQ(drawn()[0].variant, 2);
}

class Digits : public SpriteRecorderTest {};

// The digit each record shows (its sheet rectangle's x) or -1 for a blank place.
std::vector<int> shown(const SpriteDrawParam* r, int count, float x0, float pitch) {
  // Works back from the sheet position: with the first digit at 10 and 18 pixels a digit, x 100 is
  // digit 5.
  std::vector<int> out;
  for (int i = 0; i < count; ++i)
    out.push_back(r[i].texture == nullptr ? -1 : static_cast<int>(std::lround((r[i].texcoord[0] - x0) / pitch)));
  return out;
}

TEST_F(Digits, SetupBlanksLeadingPlacesAndClampsToWhatFits) {
  TextureRecord* sheet = fakeTexture(1024, 1024);
  // Digits are stored units first, so 105 reads 5, 0, 1. Zero keeps one shown digit, 1234 is too
  // big for three places and becomes 999, and a negative value becomes 0.
  const struct {
    int32_t value;
    bool zeroPad;
    std::vector<int> digits;
  } cases[] = {
      {0, false, {0, -1, -1}},  {0, true, {0, 0, 0}},     {7, false, {7, -1, -1}},
      {105, false, {5, 0, 1}},  {1234, false, {9, 9, 9}}, {-42, false, {0, -1, -1}},
  };
  for (const auto& c : cases) {
    SpriteDrawParam r[3];
    ASSERT_TRUE(uiDigitsSetup(r, sheet, 3, c.value, 10, 20, 17, 24, 1, c.zeroPad, 1, 1, 1, 0.5f));
    EXPECT_EQ(shown(r, 3, 10, 18), c.digits) << c.value;
    EXPECT_EQ(r[0].texcoordMode, 2);
    EXPECT_EQ(r[0].halfSize, 1);
    // The pivot is the middle of the 17-pixel width, which is why the drawers work with digit
    // centres.
    EXPECT_FLOAT_EQ(r[0].pivotX, 8.5f);
    EXPECT_FLOAT_EQ(r[0].a, 0.5f);
  }
  SpriteDrawParam r[3];
  // Without a sheet or with no places the setup fails.
  EXPECT_FALSE(uiDigitsSetup(r, nullptr, 3, 1, 0, 0, 1, 1, 0, false, 1, 1, 1, 1));
  EXPECT_FALSE(uiDigitsSetup(r, sheet, 0, 1, 0, 0, 1, 1, 0, false, 1, 1, 1, 1));
}

TEST_F(Digits, DrawersPlaceDigitCentres) {
  TextureRecord* sheet = fakeTexture(1024, 1024);
  // The pitch is 18, the width 17 plus a gap of 1. Drawer 1 goes left from x, with the units at
  // 82. Drawer 2 puts the leading digit at x and leaves out the blanks, so the 2 of 42 is at 118.
  const struct {
    int32_t drawer;
    int32_t value;
    std::vector<float> centres;  // in drawing order
  } cases[] = {
      {1, 123, {82, 64, 46}},
      {0, 5, {100, 118, 136}},  // the fixed field: blanks take room, only the units drawn
      {2, 42, {118, 100}},
  };
  for (const auto& c : cases) {
    drawn().clear();
    SpriteDrawParam r[3];
    ASSERT_TRUE(uiDigitsSetup(r, sheet, 3, c.value, 0, 0, 17, 24, 1, false, 1, 1, 1, 1));
    ASSERT_TRUE(uiDigitsDraw(r, 3, 100, 0, 0, 1, c.drawer));
    std::vector<float> xs;
    for (const Drawn& d : drawn()) xs.push_back(d.x);
    if (c.drawer == 0) {
      ASSERT_EQ(xs.size(), 1u);
      EXPECT_FLOAT_EQ(xs[0], 136);
    } else {
      EXPECT_EQ(xs, c.centres) << c.drawer;
    }
  }
  SpriteDrawParam r[3];
  ASSERT_TRUE(uiDigitsSetup(r, sheet, 3, 1, 0, 0, 17, 24, 1, false, 1, 1, 1, 1));
  // There are drawers 0 to 2; 3 is refused.
  EXPECT_FALSE(uiDigitsDraw(r, 3, 0, 0, 0, 1, 3));
}

TEST_F(Digits, ThreeDigitLevelIsCentredOnItsShownDigits) {
  static TextureRecord* sSheet;
  sSheet = fakeTexture(2048, 2048);
  // Answers for texture 235 alone, so a request for another number would leave the digits without
  // a sheet.
  host_.globalTexture = [](int32_t n) { return n == 235 ? sSheet : nullptr; };
  uiSpriteSetHost(host_);
  ASSERT_TRUE(uiDrawDigits3(100, 50, 0, 0, 1));
  ASSERT_EQ(drawn().size(), 3u);
  // With a pitch of 15 the three digits lie evenly around 57.5, the same place where the single 7
  // is drawn below.
  EXPECT_FLOAT_EQ(drawn()[0].x, 72.5f);
  EXPECT_FLOAT_EQ(drawn()[1].x, 57.5f);
  EXPECT_FLOAT_EQ(drawn()[2].x, 42.5f);
  EXPECT_FLOAT_EQ(drawn()[2].sprite.texcoord[0], 586 + 18);  // digit 1
  drawn().clear();
  ASSERT_TRUE(uiDrawDigits3(7, 50, 0, 0, 1));
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_FLOAT_EQ(drawn()[0].x, 57.5f);
}

// The guild rank's big digits come from the map frame's sheet, cut in that sheet's own pixels as the
// frame's pieces are (not at half size, as the parts sheets' small digits are).
TEST_F(Digits, BigDigitsReadTheirSheetInItsOwnPixels) {
  TextureRecord* sheet = fakeTexture(1024, 512);
  ASSERT_TRUE(uiDrawDigits3Big(sheet, 12, 100, 0, 0, 1));
  // 12 in three places: the blank hundreds place is not drawn.
  ASSERT_EQ(drawn().size(), 2u);
  for (const spritetest::Drawn& d : drawn()) EXPECT_EQ(d.sprite.halfSize, 0);
  EXPECT_FLOAT_EQ(drawn()[0].sprite.texcoord[0], 1 + 2 * 27);  // the units digit, 2
  EXPECT_FLOAT_EQ(drawn()[0].sprite.texcoord[1], 203);
}

TEST_F(Digits, SplitAndSlotRowsAndLabelPlates) {
  int32_t out[3];
  EXPECT_EQ(uiDigitsSplit(out, 5, 3, 0, 999, false), 1);
  EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{5, -1, -1}));
  uiDigitsSplit(out, 5, 3, 0, 999, true);
  EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{5, 0, 0}));
  uiDigitsSplit(out, 1500, 3, 0, 999, false);
  EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{9, 9, 9}));
  // The lower limit of -100 lets -20 through, so the zero here does not come from the limits.
  uiDigitsSplit(out, -20, 3, -100, 999, false);  // never a negative digit
  EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{0, -1, -1}));

  // Slot rows: digit d from sprite 8 + d; a slot without texture fails.
  const int32_t small[10] = {8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  SpriteDrawParam r[2];
  // The slots have no textures at this point, so the same call that works further down fails.
  EXPECT_FALSE(uiDigitsSetupSlots(r, 2, 12, small, false, 1));
  TextureRecord* sheet = fakeTexture(2048, 2048);
  for (int32_t n = 8; n <= 17; ++n) {
    UiSpriteSlot* s = uiGetSprite(n);
    s->texture = sheet;
    // Slot coordinates are fractions of a 1024-pixel layout, although the sheet is 2048 wide.
    // Setup turns them back into pixels: the units digit 2 is at 333 + 2 x 15.
    s->uMin = (333.0f + 15.0f * static_cast<float>(n - 8)) / 1024.0f;
    s->vMin = 84.0f / 1024.0f;
  }
  ASSERT_TRUE(uiDigitsSetupSlots(r, 2, 12, small, false, 1));
  EXPECT_NEAR(r[0].texcoord[0], 333 + 30, 1e-3);
  EXPECT_NEAR(r[1].texcoord[0], 333 + 15, 1e-3);
  EXPECT_FLOAT_EQ(r[0].width, 14);

  static int32_t sArea;
  // Returns the static area number, so the loop can change the area without setting the host
  // again.
  host_.currentAreaId = [] { return sArea; };
  uiSpriteSetHost(host_);
  const struct {
    int32_t kind, area;
    bool result;
    float pictureY;  // -1: nothing drawn
  } plates[] = {{0, 3, false, -1}, {3, 0, true, 244}, {4, 3, true, 114}, {4, 1, true, 155}, {4, 9, true, -1}};
  for (const auto& p : plates) {
    drawn().clear();
    sArea = p.area;
    EXPECT_EQ(uiDrawLabelPlate(sheet, p.kind, 0, 0, 0, 1), p.result);
    if (p.pictureY < 0) {
      EXPECT_TRUE(drawn().empty());
    } else {
      ASSERT_EQ(drawn().size(), 1u);
      EXPECT_FLOAT_EQ(drawn()[0].sprite.texcoord[1], p.pictureY);
      EXPECT_FLOAT_EQ(drawn()[0].x, 123);
    }
  }
}

class Popups : public SpriteRecorderTest {};

TEST_F(Popups, StartRecyclesTheOldestActiveEntryWhenThePoolIsUsedUp) {
  PopupManager m;
  PopupEntry pool[3];
  ASSERT_TRUE(uiPopupInit(&m, pool, 3));
  static int32_t sStarted;
  sStarted = 0;
  // Adds up the values it is given, so the sum proves that a recycled entry is started like a new
  // one: 10 + 20 + 30 + 40 = 100.
  m.start = [](PopupManager*, PopupEntry*, PopupState* s) { sStarted += s->value; };
  PopupEntry* a = uiPopupStart(&m, 0, 10, 1, 2, 3, 0, 0, 0, 0);
  PopupEntry* b = uiPopupStart(&m, 0, 20, 1, 2, 3, 0, 0, 0, 0);
  PopupEntry* c = uiPopupStart(&m, 0, 30, 1, 2, 3, 0, 0, 0, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(m.freeList.count, 0);
  EXPECT_EQ(m.activeList.count, 3);
  // The pool is used up, so the oldest entry, at the head of the active list, is taken over and
  // moves to the tail. A caller that still holds the old pointer now sees the new pop-up.
  PopupEntry* d = uiPopupStart(&m, 1, 40, 5, 6, 7, 2, 0, 0, 0);
  EXPECT_EQ(d, a);
  EXPECT_EQ(m.activeList.head, b);
  EXPECT_EQ(m.activeList.tail, a);
  EXPECT_EQ(sStarted, 100);
  EXPECT_EQ(a->state.value, 40);
  EXPECT_FLOAT_EQ(a->screenX, 5);

  uiPopupRelease(&m, b);
  EXPECT_EQ(m.freeList.count, 1);
  EXPECT_EQ(m.activeList.count, 2);
  EXPECT_EQ(m.activeList.head, c);
  // A released entry is the next one handed out.
  EXPECT_EQ(uiPopupTakeFree(&m), b);

  PopupManager empty;
  // An empty pool can be set up, but starting an entry on it gives null.
  ASSERT_TRUE(uiPopupInit(&empty, nullptr, 0));
  EXPECT_EQ(uiPopupStart(&empty, 0, 1, 0, 0, 0, 0, 0, 0, 0), nullptr);
}

TEST_F(Popups, JitterStaysInsideTheDefaultRanges) {
  PopupManager m;
  PopupEntry pool[4];
  ASSERT_TRUE(uiPopupInit(&m, pool, 4));
  // 200 starts on a pool of 4 recycle entries all the time. The x range is 48 to either side of
  // the 10 passed in, -38 to 58; the y offset goes upwards by at most 48.
  for (int i = 0; i < 200; ++i) {
    PopupEntry* e = uiPopupStart(&m, 0, 1, 0, 0, 0, 0, kPopupJitter, 10, 0);
    ASSERT_GE(e->offsetX, -38);
    ASSERT_LE(e->offsetX, 58);
    ASSERT_LE(e->offsetY, 0);
    ASSERT_GE(e->offsetY, -48);
  }
}

TEST_F(Popups, GlyphTakesScaleOffsetAndCornerColours) {
  PopupManager m;
  ASSERT_TRUE(uiPopupGlyphFromSprite(&m, 0, 39));  // 26 x 24
  const PopupGlyph* g = uiPopupGlyphAt(&m, 0);
  EXPECT_FLOAT_EQ(g->quad.v[0].y, -12);
  // An index past the glyph table gives null.
  EXPECT_EQ(uiPopupGlyphAt(&m, 22), nullptr);

  PopupDrawState s;
  s.scaleX = 2;
  s.offsetX = 5;
  uiPopupColorTop(&s, 1, 0, 0, 1);
  uiPopupColorBottom(&s, 1, 1, 0, 1);
  // Comes after the two colour calls, because they set alpha as well and would overwrite it. It
  // changes corners 1 and 3 and leaves corner 0 at 1.
  uiPopupAlphaDiagB(&s, 0.5f);
  SpriteQuad q;
  ASSERT_TRUE(uiPopupDrawGlyph(&q, g, &s, 100, 200));
  // The glyph's left edge is its origin, so x is 100 + 5, and the doubled width of 26 ends at 157.
  // Vertically it is centred, 12 to either side of 200.
  EXPECT_FLOAT_EQ(q.v[0].x, 105);
  EXPECT_FLOAT_EQ(q.v[1].x, 157);  // twice as wide
  EXPECT_FLOAT_EQ(q.v[0].y, 188);
  EXPECT_FLOAT_EQ(q.v[3].y, 212);  // height kept
  EXPECT_FLOAT_EQ(q.v[0].g, 0);    // red on top
  EXPECT_FLOAT_EQ(q.v[2].g, 1);    // yellow below
  EXPECT_FLOAT_EQ(q.v[1].a, 0.5f);
  EXPECT_FLOAT_EQ(q.v[0].a, 1);
  EXPECT_EQ(drawn().size(), 1u);

  uiPopupColorCorner(&s, 4, 0, 0, 0, 0);  // out of range: ignored
  EXPECT_FLOAT_EQ(s.corners[3][3], 0.5f);
}

TEST_F(Popups, ANumberDrawsItsDigitsLeftwardsFromItsRightEdgeOrCentred) {
  PopupManager m;
  PopupEntry pool[2];
  ASSERT_TRUE(uiPopupInit(&m, pool, 2));
  for (int d = 0; d < 10; ++d) ASSERT_TRUE(uiPopupSetDigitSprite(&m, d, 39 + d));
  const float w = uiPopupDigitW(&m, 0);
  ASSERT_GT(w, 0.0f);
  ASSERT_TRUE(uiPopupAdd(&m, 0, 500, 100, 305, 0, 0, 0));
  uiPopupUpdate(&m);  // copies the screen point into the state the draw reads
  uiPopupDraw(&m);
  ASSERT_EQ(drawn().size(), 3u);
  // 305 is drawn units first: digit d is sprite 39 + d, so 5, 0, 3 are 44, 39, 42.
  EXPECT_EQ(drawn()[0].slot(), 44);
  EXPECT_EQ(drawn()[1].slot(), 39);
  EXPECT_EQ(drawn()[2].slot(), 42);
  EXPECT_FLOAT_EQ(drawn()[0].right(), 500.0f) << "right-aligned: the last digit ends at x";
  EXPECT_LT(drawn()[2].left(), drawn()[1].left());
  const float width = uiPopupNumberWidth(&m, 305);
  // The width function and the drawing must agree, or a number would not line up with its point.
  EXPECT_FLOAT_EQ(drawn()[2].left(), 500.0f - width);

  // Centred: half the width on each side; a zero is one digit.
  uiPopupClearAll(&m);
  drawn().clear();
  ASSERT_TRUE(uiPopupAdd(&m, 0, 500, 100, 0, kPopupCentred, 0, 0));
  uiPopupUpdate(&m);
  uiPopupDraw(&m);
  ASSERT_EQ(drawn().size(), 1u);
  EXPECT_FLOAT_EQ(drawn()[0].left(), 500.0f - w * 0.5f);
}

TEST_F(Popups, PausedEntriesAreDrawnButNeitherMoveNorExpire) {
  PopupManager m;
  PopupEntry pool[2];
  int32_t users[2] = {};
  ASSERT_TRUE(uiPopupInit(&m, pool, 2));
  ASSERT_TRUE(uiPopupSetDigitSprite(&m, 7, 46));
  static int sUpdates;
  sUpdates = 0;
  // Start gives the entry three lives in its own user record, which setting the callbacks attached
  // to it.
  auto init = [](PopupManager*, PopupEntry*, PopupState* s) { *static_cast<int32_t*>(s->user) = 3; };
  // Lives three updates.
  auto update = [](PopupManager*, PopupEntry*, PopupState* s) {
    ++sUpdates;
    // Returning false ends the entry. Counting from 3, two updates keep it and the third sends it
    // back to the free list.
    return --*static_cast<int32_t*>(s->user) > 0;
  };
  auto style = [](PopupManager*, PopupEntry*, PopupState*, PopupDrawState*) {};
  auto glyph = [](PopupManager*, PopupEntry*, PopupState*, PopupDrawState*, int32_t) {};
  ASSERT_TRUE(uiPopupSetCallbacks(&m, users, 2, sizeof(int32_t), init, update, style, glyph));
  // The user records are handed out by index, one to an entry, using the size passed in.
  EXPECT_EQ(pool[1].user, &users[1]);
  ASSERT_TRUE(uiPopupAdd(&m, 0, 10, 10, 7, 0, 0, 0));
  uiPopupPause(&m);
  uiPopupPause(&m);
  for (int i = 0; i < 10; ++i) uiPopupUpdate(&m);
  // Pauses are counted: after two pauses one resume leaves the entries still, so the next update
  // does not reach the callback either.
  uiPopupResume(&m);
  uiPopupUpdate(&m);
  EXPECT_EQ(sUpdates, 0) << "paused twice, resumed once";
  uiPopupDraw(&m);
  EXPECT_EQ(drawn().size(), 1u);
  uiPopupResume(&m);
  uiPopupResume(&m);  // not below zero
  EXPECT_EQ(m.pauseCount, 0);
  // The ten paused updates cost no lifetime, so it takes exactly three more to end the entry.
  for (int i = 0; i < 3; ++i) uiPopupUpdate(&m);
  EXPECT_EQ(m.activeList.count, 0);
  EXPECT_EQ(sUpdates, 3);
}

TEST_F(Popups, CallbacksAreRefusedWithoutAUserRecordForEveryEntry) {
  PopupManager m;
  PopupEntry pool[3];
  int32_t users[3] = {};
  ASSERT_TRUE(uiPopupInit(&m, pool, 3));
  auto init = [](PopupManager*, PopupEntry*, PopupState*) {};
  // Its one use is inside the NDEBUG block below, so other builds would warn about it.
  [[maybe_unused]] auto update = [](PopupManager*, PopupEntry*, PopupState*) { return true; };
  auto style = [](PopupManager*, PopupEntry*, PopupState*, PopupDrawState*) {};
  auto glyph = [](PopupManager*, PopupEntry*, PopupState*, PopupDrawState*, int32_t) {};
  // A missing update callback is enough for a refusal.
  EXPECT_FALSE(uiPopupSetCallbacks(&m, users, 3, 4, init, nullptr, style, glyph));
#ifdef NDEBUG
  // Two user records cannot serve three entries. The check is compiled when NDEBUG is defined,
  // which is also when assert does nothing.
  EXPECT_FALSE(uiPopupSetCallbacks(&m, users, 2, 4, init, update, style, glyph));
#endif
  // A refused call leaves the manager and its entries as they were, with no callback or record
  // half attached.
  EXPECT_EQ(m.start, nullptr);
  EXPECT_EQ(pool[0].user, nullptr);
}

}  // namespace
