/*
 * Builds the battle interface's animations as writer documents and paints the sheet they cut their
 * shapes from. sampleHudAnimation picks a recipe by kind; a part begins as a piece with constant
 * priority, place and tint, then has some of those tracks replaced by keys before it is copied
 * into the document, so keys must be set before the push_back. The sheet and the animations meet
 * only through the hud_cell rectangles: a shape moved in sampleHudSheet needs its cell moved too.
 * Track values are thousandths: 1000 is scale 1, one pixel or full opacity, and angles are
 * thousandths of a radian.
 */
#include "SampleBattleHudArt.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "SampleArt.h"
#include "TextPicture.h"
#include "TidWriter.h"
#include "anim2d/ssa/SsaData.h"

namespace qvtools {
namespace {

using Area = std::array<int32_t, 4>;
using namespace hud_cell;
// countPlate and feverStart each have a local part named word, and inside its own initializer that
// name already means the part, so the cell function has to be reached under another name.
Area wordCell(int32_t k) { return word(k); }

constexpr float kPi = 3.14159265f;

SsaWriterPart piece(const char* name, int32_t id, Area area, float x, float y, uint32_t rgb, int32_t prio) {
  return sampleHudPiece(name, id, area, x, y, rgb, prio);
}

// Both axes get the same keys, so a shape keeps its proportions. Parts that stretch, such as
// plates and bands, set the two tracks themselves.
void scale(SsaWriterPart& p, std::initializer_list<std::pair<int32_t, int32_t>> keys) {
  p.values[kSsaScaX] = artKeys(keys);
  p.values[kSsaScaY] = artKeys(keys);
}

// A flip track is added only for the axis that needs it; an unflipped part keeps the flags it came
// with.
void flip(SsaWriterPart& p, bool h, bool v) {
  if (h) p.flags[kSsaFlph] = SsaWriterTrack<SsaWriterFlagKey>{0, 10000, {{0, 1}}};
  if (v) p.flags[kSsaFlpv] = SsaWriterTrack<SsaWriterFlagKey>{0, 10000, {{0, 1}}};
}

// Converts whole turns to the angle track's thousandths of a radian: a quarter turn gives 1571, a
// full one 6283, and a negative count turns the other way.
int32_t turns(float t) { return static_cast<int32_t>(std::lround(t * 2.0f * kPi * 1000.0f)); }

// Four corner brackets round the box (x0, y0) .. (x1, y1), breathing in and out over the loop.
void brackets(SsaWriterDocument& d, int32_t& id, float x0, float y0, float x1, float y1, uint32_t rgb, float size) {
  // Half of a 16 pixel cell at this size, so the bracket's outer edges touch the box while its
  // centre lies inside. At size 1.6 the inset is 12.8 pixels.
  const float inset = 8.0f * size;
  const struct {
    float x, y;
    bool h, v;
  } corners[4] = {{x0 + inset, y0 + inset, false, false}, {x1 - inset, y0 + inset, true, false},
                  {x0 + inset, y1 - inset, false, true}, {x1 - inset, y1 - inset, true, true}};
  // The sheet holds only the top-left bracket; the other three corners mirror it. The id is the
  // caller's counter and moves on by four, so parts added afterwards can go on counting from it.
  for (const auto& c : corners) {
    SsaWriterPart p = piece("bracket", id++, kBracket, c.x, c.y, rgb, 2);
    flip(p, c.h, c.v);
    // The same flags that mirror a corner give its outward direction: right corners move 3 pixels
    // right, left ones 3 left, and likewise down and up. The keys are absolute positions replacing
    // the constant from piece, and frame 60 repeats frame 0 so the loop closes without a jump.
    const float out = 3.0f;
    p.values[kSsaPosX] = artKeys({{0, static_cast<int32_t>(c.x * 1000)},
                                  {30, static_cast<int32_t>((c.x + (c.h ? out : -out)) * 1000)},
                                  {60, static_cast<int32_t>(c.x * 1000)}});
    p.values[kSsaPosY] = artKeys({{0, static_cast<int32_t>(c.y * 1000)},
                                  {30, static_cast<int32_t>((c.y + (c.v ? out : -out)) * 1000)},
                                  {60, static_cast<int32_t>(c.y * 1000)}});
    const int32_t s = static_cast<int32_t>(size * 1000);
    scale(p, {{0, s}});
    p.values[kSsaTran] = artKeys({{0, 1000}, {30, 650}, {60, 1000}});
    d.parts.push_back(p);
  }
}

// A disc whose opacity swings from lo to hi and back, both in thousandths. Its priority is 0, so
// whatever the callers set over it uses 1.
SsaWriterPart additiveGlow(int32_t id, float x, float y, uint32_t rgb, float size, int32_t lo, int32_t hi) {
  SsaWriterPart p = piece("glow", id, kDisc, x, y, rgb, 0);
  p.blendType = 2;
  scale(p, {{0, static_cast<int32_t>(size * 1000)}});
  p.values[kSsaTran] = artKeys({{0, lo}, {30, hi}, {60, lo}});
  return p;
}

// A pressed command's ring: it widens and fades, with a quick flash in its middle.
SsaWriterDocument pushRing(int32_t bank) {
  static constexpr uint32_t kHues[4] = {0xFFD850, 0x60D8FF, 0x70F080, 0xF070E0};
  SsaWriterDocument d = artOnceDocument(18);
  // A bank outside 0 to 3 takes the nearest colour instead of reading past the table.
  const uint32_t hue = kHues[std::clamp(bank, 0, 3)];
  SsaWriterPart ring = piece("ring", 0, kRing, 0, 0, hue, 1);
  scale(ring, {{0, 600}, {18, 2600}});
  ring.values[kSsaTran] = artKeys({{0, 1000}, {18, 0}});
  d.parts.push_back(ring);
  SsaWriterPart flash = piece("flash", 1, kDisc, 0, 0, 0xFFFFFF, 2);
  flash.blendType = 2;
  // The flash shrinks and is gone by frame 10, while the ring goes on widening until the
  // document's last frame, 18.
  scale(flash, {{0, 2000}, {10, 600}});
  flash.values[kSsaTran] = artKeys({{0, 900}, {10, 0}});
  d.parts.push_back(flash);
  return d;
}

// The plate the hit count or the total damage stands on: it slides in from the right as a count
// lands, with its caption and a flash where the digits are. The battle draws it 6 pixels below the
// line its digits are centred on, and its rim holds their full height. The digits end at the plate's
// right; the caption stands left of as many as the count shows at most, each grown by its pulse: two
// for the hit count, five for the chain damage, whose plate is the longer.
SsaWriterDocument countPlate(bool total) {
  SsaWriterDocument d = artOnceDocument(20);
  // Lifts the parts by the 6 pixels the battle draws the plate too low, which centres them on the
  // digits' line again.
  const float y = -6.0f;
  // Centres, chosen with the scales below so that both plates end near the same right edge. The 64
  // pixel cell at 2.2 reaches -30 + 70.4 = 40.4, and at 3.8 it reaches -80 + 121.6 = 41.6; the
  // extra length all goes to the left.
  const int32_t plateX = total ? -80 : -30, captionX = total ? -176 : -62;
  SsaWriterPart plate = piece("plate", 0, kPlate, static_cast<float>(plateX), y, total ? 0xF0A040 : 0xFFD850, 0);
  plate.values[kSsaPosX] = artKeys({{0, (plateX + 40) * 1000}, {6, plateX * 1000}});
  plate.values[kSsaScaX] = artKeys({{0, total ? 3800 : 2200}});
  plate.values[kSsaScaY] = artKeys({{0, total ? 1800 : 1900}});
  plate.values[kSsaTran] = artKeys({{0, 0}, {6, 920}});
  d.parts.push_back(plate);
  SsaWriterPart word = piece("caption", 1, wordCell(total ? 1 : 0), static_cast<float>(captionX), y, 0xFFF4D8, 1);
  // The caption makes the same 40 pixel slide over the same six frames as the plate, so the two
  // arrive as one piece.
  word.values[kSsaPosX] = artKeys({{0, (captionX + 40) * 1000}, {6, captionX * 1000}});
  scale(word, {{0, total ? 620 : 760}});
  word.values[kSsaTran] = artKeys({{0, 0}, {6, 1000}});
  d.parts.push_back(word);
  SsaWriterPart flash = piece("flash", 2, kDisc, 14, y, 0xFFF0C0, 2);
  flash.blendType = 2;
  flash.values[kSsaScaX] = artKeys({{0, 4200}, {12, 2400}});
  flash.values[kSsaScaY] = artKeys({{0, 2600}, {12, 1400}});
  flash.values[kSsaTran] = artKeys({{0, 800}, {12, 0}});
  d.parts.push_back(flash);
  return d;
}

// The fever's opening: a magenta band opens across the screen's middle, the word sweeps through it
// with sparks either side, and the band closes again.
SsaWriterDocument feverStart() {
  SsaWriterDocument d = artOnceDocument(72);
  SsaWriterPart band = piece("band", 0, kSquare, 480, 272, 0xC02890, 0);
  // 64 times the 16 pixel square is 1024 pixels, enough to cover the 960 pixel screen from its
  // centre.
  band.values[kSsaScaX] = artKeys({{0, 64000}});
  band.values[kSsaScaY] = artKeys({{0, 0}, {8, 6400}, {58, 6000}, {68, 0}});
  band.values[kSsaTran] = artKeys({{0, 850}});
  d.parts.push_back(band);
  int32_t id = 1;
  for (float edge : {-1.0f, 1.0f}) {
    SsaWriterPart line = piece("edge", id++, kSquare, 480, 272, 0xFFD0F0, 1);
    // The lines ride the band's rims, so these offsets follow its height keys: 6.4 x 16 is 102.4
    // pixels, half of it about 51, and 6.0 x 16 is 96, half of it 48. Change one set and the other
    // must follow.
    line.values[kSsaPosY] = artKeys({{0, 272000}, {8, static_cast<int32_t>((272.0f + edge * 51.0f) * 1000)},
                                     {58, static_cast<int32_t>((272.0f + edge * 48.0f) * 1000)}, {68, 272000}});
    line.values[kSsaScaX] = artKeys({{0, 64000}});
    line.values[kSsaScaY] = artKeys({{0, 250}});
    line.values[kSsaTran] = artKeys({{0, 0}, {4, 1000}, {62, 1000}, {68, 0}});
    d.parts.push_back(line);
  }
  SsaWriterPart word = piece("word", id++, wordCell(0), 480, 272, 0xFFFFFF, 3);
  // A fast entry, a slow drift past the centre and a fast exit. At scale 2.6 the word is about 166
  // pixels wide, so centres of 1300 and -340 hold it wholly off the screen at both ends.
  word.values[kSsaPosX] = artKeys({{0, 1300000}, {12, 500000}, {54, 460000}, {66, -340000}});
  scale(word, {{0, 2600}});
  d.parts.push_back(word);
  for (int32_t i = 0; i < 6; ++i) {
    const float x = 120.0f + 144.0f * static_cast<float>(i), y = 272.0f + (i % 2 == 0 ? -30.0f : 30.0f);
    SsaWriterPart spark = piece("spark", id++, kSpark, x, y, 0xFFE0FF, 2);
    spark.blendType = 2;
    // The sparks light one after another from left to right, five frames apart. The last starts at
    // 33 and is gone by 53, before the band begins to close at 58.
    const int32_t start = 8 + 5 * i;
    spark.values[kSsaAngl] = artKeys({{0, 0}, {72, turns(0.5f)}});
    scale(spark, {{0, 0}, {start, 0}, {start + 8, 1800}, {start + 20, 0}});
    d.parts.push_back(spark);
  }
  return d;
}

}  // namespace

// The origin is half the cell, so position, scale and angle all work about the shape's middle. The
// tracks set here are constants that a caller may replace; x and y are rounded to thousandths of a
// pixel.
SsaWriterPart sampleHudPiece(const char* name, int32_t id, std::array<int32_t, 4> area, float x, float y, uint32_t rgb,
                             int32_t prio) {
  SsaWriterPart p = ssaWriterPart(name, id, -1, area, (area[2] - area[0]) / 2, (area[3] - area[1]) / 2);
  p.values[kSsaPrio] = ssaWriterConstant(prio);
  p.values[kSsaPosX] = ssaWriterConstant(static_cast<int32_t>(std::lround(x * 1000.0f)));
  p.values[kSsaPosY] = ssaWriterConstant(static_cast<int32_t>(std::lround(y * 1000.0f)));
  const uint32_t r = rgb >> 16 & 0xFF, g = rgb >> 8 & 0xFF, b = rgb & 0xFF;
  // The key wants red in the lowest byte, so the 0xRRGGBB order is reversed under a full alpha:
  // 0xFFD850 becomes 0xFF50D8FF.
  p.color = SsaWriterTrack<SsaWriterColorKey>{0, 10000, {{0, 1, 1, kSsaHold, {}, {0xFF000000u | b << 16 | g << 8 | r, 0, 0, 0}}}};
  return p;
}

std::vector<uint8_t> sampleHudSheet(const std::string& name, const std::vector<std::string>& words) {
  // Texel coordinates here are twice the hud_cell units: the ring's cell {32, 0, 48, 16} is the
  // square from (64, 0) to (96, 32).
  ArtCanvas c(256, 256);
  const ArtColor white = artRgb(255, 255, 255);
  // The soft disc and the solid square, where the other sheets have them too.
  c.glow(16, 16, 15, white, 1.0f);
  c.rect(32, 0, 64, 32, white);
  // A ring, a chevron pointing down, a four-pointed spark, a diamond and a corner bracket.
  c.shadeRect(64, 0, 96, 32, [&](uint32_t x, uint32_t y) {
    const float dx = x + 0.5f - 80.0f, dy = y + 0.5f - 16.0f, d = std::sqrt(dx * dx + dy * dy);
    ArtColor k = white;
    // Coverage from the distance to the cell's centre: full inside the band from 10 to 14.5
    // texels, one half on either rim and none half a texel beyond, which smooths both edges.
    k.a = std::clamp(std::min(d - 10.0f, 14.5f - d) + 0.5f, 0.0f, 1.0f);
    return k;
  });
  c.polygon({{99, 8}, {109, 8}, {112, 16}, {115, 8}, {125, 8}, {112, 27}}, white);
  c.star(16, 48, 15, 4, white);
  c.polygon({{48, 34}, {62, 48}, {48, 62}, {34, 48}}, white);
  c.rect(66, 34, 94, 40, white);
  c.rect(66, 40, 72, 62, white);
  // The plate: a dark slanted body inside a light rim, tinted by the part that draws it.
  c.polygon({{14, 82}, {128, 82}, {114, 110}, {0, 110}}, white);
  c.polygon({{17, 85}, {123, 85}, {111, 107}, {5, 107}}, artRgb(40, 36, 48, 0.9f));
  // The shapes must be finished by here, as the text is drawn into this byte copy and not on the
  // canvas.
  std::vector<uint8_t> px = c.rgba();
  // The words: white with a dark edge, as large as a 128 x 32 cell takes them.
  for (size_t k = 0; k < words.size() && k < 8; ++k) {
    const std::string& w = words[k];
    // Shrinks from 26 until the word is at most 120 texels wide, leaving 4 on each side of the
    // cell for the 2 texel dark edge. The search stops at 10, whether or not the word fits by
    // then.
    int size = 26;
    while (size > 10 && pictureTextWidth(w, size) > 120) --size;
    // Centres the word in its cell on the right half and sets the baseline a little below the
    // row's middle: size 26 adds 26 * 7 / 20 = 9, so word 0 stands on texel row 25 and word 1 on
    // 57.
    const int x = 128 + (128 - pictureTextWidth(w, size)) / 2, base = static_cast<int>(32 * k) + 16 + size * 7 / 20;
    std::string error;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (dx != 0 || dy != 0) drawPictureText(px, 256, 256, x + dx, base + dy, size, w, {30, 20, 40}, error);
    drawPictureText(px, 256, 256, x, base, size, w, {255, 255, 255}, error);
    // A second pass one texel to the right thickens the strokes.
    drawPictureText(px, 256, 256, x + 1, base, size, w, {255, 255, 255}, error);
  }
  return writeRgbaTid(name, 256, 256, std::move(px));
}

// Only PushRing, Signal and Impact read the variant; the other kinds ignore it.
SsaWriterDocument sampleHudAnimation(HudAnim kind, int32_t variant) {
  switch (kind) {
    case HudAnim::OrderFrame: {
      SsaWriterDocument d = ssaWriterLoopingDocument();
      int32_t id = 0;
      // Round the current actor's face and its backing, not the whole cell the face leaves clear.
      brackets(d, id, 2, 12, 84, 78, 0xFFD040, 1.0f);
      return d;
    }
    case HudAnim::TurnMarker: {
      SsaWriterDocument d = ssaWriterLoopingDocument();
      d.parts.push_back(additiveGlow(0, 0, -36, 0xFFC040, 2.2f, 250, 550));
      SsaWriterPart arrow = piece("arrow", 1, kChevron, 0, -36, 0xFFD850, 1);
      // The arrow bobs 4 pixels either side of the glow's fixed height of -36.
      arrow.values[kSsaPosY] = artKeys({{0, -40000}, {30, -32000}, {60, -40000}});
      scale(arrow, {{0, 1300}});
      d.parts.push_back(arrow);
      return d;
    }
    case HudAnim::PushRing: return pushRing(variant);
    case HudAnim::ChargeLayer: {
      SsaWriterDocument d = ssaWriterLoopingDocument();
      SsaWriterPart none = piece("none", 0, kDisc, 0, 0, 0xFFFFFF, 0);
      // The single part is kept at zero opacity, so the animation loops and has a part but shows
      // nothing.
      none.values[kSsaTran] = ssaWriterConstant(0);
      d.parts.push_back(none);
      return d;
    }
    case HudAnim::ChargeSpark: {
      SsaWriterDocument d = ssaWriterLoopingDocument();
      d.parts.push_back(additiveGlow(0, 0, 0, 0x60D0FF, 1.6f, 400, 800));
      SsaWriterPart spark = piece("spark", 1, kSpark, 0, 0, 0xE0F8FF, 1);
      spark.blendType = 2;
      spark.values[kSsaAngl] = artKeys({{0, 0}, {60, turns(1.0f)}});
      scale(spark, {{0, 900}, {15, 1300}, {30, 900}, {45, 1300}, {60, 900}});
      d.parts.push_back(spark);
      return d;
    }
    case HudAnim::HitPlate: return countPlate(false);
    case HudAnim::DamagePlate: return countPlate(true);
    case HudAnim::FeverStart: return feverStart();
    case HudAnim::FeverIcon: {
      SsaWriterDocument d = ssaWriterLoopingDocument();
      d.parts.push_back(additiveGlow(0, 0, 0, 0xF040D0, 1.8f, 300, 700));
      SsaWriterPart spark = piece("spark", 1, kSpark, 0, 0, 0xFFB0F0, 1);
      spark.blendType = 2;
      // The spark has four points, so a quarter turn brings it back to the same outline and the
      // loop shows no jump.
      spark.values[kSsaAngl] = artKeys({{0, 0}, {60, turns(0.25f)}});
      scale(spark, {{0, 800}, {30, 1150}, {60, 800}});
      d.parts.push_back(spark);
      return d;
    }
    case HudAnim::FeverPanel: {
      SsaWriterDocument d = ssaWriterLoopingDocument();
      SsaWriterPart base = additiveGlow(0, 0, 0, 0xE040C0, 1.0f, 300, 500);
      // These replace the even scale from additiveGlow, stretching the disc to 144 by 24 pixels
      // along the panel.
      base.values[kSsaScaX] = artKeys({{0, 9000}});
      base.values[kSsaScaY] = artKeys({{0, 1500}});
      d.parts.push_back(base);
      for (int32_t i = 0; i < 3; ++i) {
        const float x = -60.0f + 60.0f * static_cast<float>(i);
        SsaWriterPart mote = piece("mote", 1 + i, kDiamond, x, 0, 0xFFA0F0, 1);
        mote.blendType = 2;
        const int32_t a = 20 * i, b = a + 40;
        mote.values[kSsaPosY] = artKeys({{0, 0}, {a, 0}, {b, -48000}});
        mote.values[kSsaTran] = artKeys({{0, 0}, {a, 0}, {a + 6, 900}, {b, 0}});
        scale(mote, {{0, 600}});
        d.parts.push_back(mote);
      }
      return d;
    }
    case HudAnim::FeverCorners: {
      SsaWriterDocument d = ssaWriterLoopingDocument();
      int32_t id = 0;
      brackets(d, id, 0, 0, 892, 476, 0xFF7800, 1.6f);
      return d;
    }
    case HudAnim::Signal: {
      // Two arrows sliding out past the end-turn command, the way a unit leaves (escape) or one
      // comes in (assign).
      SsaWriterDocument d = ssaWriterLoopingDocument();
      // Variant 0 is the escape look; any other value gives the assign look, here and in the turn
      // and direction below.
      const uint32_t hue = variant == 0 ? 0x60D0FF : 0xFFD850;
      for (int32_t i = 0; i < 2; ++i) {
        const int32_t x = -40 + 14 * i, y = 95;
        SsaWriterPart arrow = piece("arrow", i, kChevron, static_cast<float>(x), y, hue, i);
        arrow.values[kSsaAngl] = ssaWriterConstant(turns(variant == 0 ? -0.25f : 0.25f));
        const int32_t step = variant == 0 ? 6000 : -6000;
        arrow.values[kSsaPosX] = artKeys({{0, x * 1000}, {40, x * 1000 + step}, {60, x * 1000 + step}});
        arrow.values[kSsaTran] = artKeys({{0, 1000}, {40, 250}, {60, 1000}});
        scale(arrow, {{0, 1000}});
        d.parts.push_back(arrow);
      }
      return d;
    }
    case HudAnim::Impact: {
      SsaWriterDocument d = artOnceDocument(16);
      // Levels 0, 1 and 2 give sizes 1, 1.5 and 2, and others are clamped. At level 1 the ring
      // grows from scale 1.2 to 4.8 while the spark shrinks from 4.5 to 1.2.
      const float size = 1.0f + 0.5f * static_cast<float>(std::clamp(variant, 0, 2));
      SsaWriterPart spark = piece("spark", 0, kSpark, 0, 0, 0xFFF0C0, 1);
      spark.blendType = 2;
      scale(spark, {{0, static_cast<int32_t>(3000 * size)}, {16, static_cast<int32_t>(800 * size)}});
      spark.values[kSsaTran] = artKeys({{0, 1000}, {16, 0}});
      d.parts.push_back(spark);
      SsaWriterPart ring = piece("ring", 1, kRing, 0, 0, 0xFFC060, 0);
      scale(ring, {{0, static_cast<int32_t>(800 * size)}, {16, static_cast<int32_t>(3200 * size)}});
      ring.values[kSsaTran] = artKeys({{0, 1000}, {16, 0}});
      d.parts.push_back(ring);
      return d;
    }
  }
  // Each named kind returns inside the switch, so only a value outside the enum gets here, and it
  // receives a document without parts.
  return artOnceDocument(1);
}

}  // namespace qvtools
