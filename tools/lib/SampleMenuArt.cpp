/*
 * Paints the sample data's cursors, hero and item pictures, library lights, event plates, magic
 * circle and loading sparkle in code, and writes the animations that move them. The sheet
 * functions draw on a canvas and return TID bytes, while the matching SSA functions fill a writer
 * document with keyed parts and serialise it. Sheet and animation are tied only by numbers: cell
 * rectangles and origins are half the canvas texel coordinates, so a shape moved on a sheet needs
 * its cell moved too. Positions are multiplied by the document's scale, but size and opacity keys
 * are raw numbers. No state is kept between calls.
 */
#include "SampleMenuArt.h"

#include <cmath>

#include "SampleArt.h"
#include "SampleUnitArt.h"
#include "TextPicture.h"
#include "TidWriter.h"
#include "SsaWriter.h"
#include "anim2d/ssa/SsaData.h"

namespace qvtools {

namespace {

// One key at frame 0 that holds its colour, which is enough to tint a part for the whole
// animation. The bytes run alpha, blue, green, red from the top, so 0xFFFFE0B0 is red B0, green
// E0, blue FF: a pale blue, not a pale orange.
SsaWriterColorKey tint(uint32_t abgr) { return {0, 1, 1, kSsaHold, {}, {abgr, 0, 0, 0}}; }

}  // namespace

// Paints rim, body and highlight in that order, each covering part of the last. The tip at texel
// (60, 32) is what sampleListCursorSsa takes as its origin, halved to (30, 16).
std::vector<uint8_t> sampleListCursorSheet(const char* name) {
  ArtCanvas c(64, 64);
  const std::vector<std::pair<float, float>> arrow = {{60, 32}, {22, 8}, {22, 22}, {4, 22}, {4, 42}, {22, 42}, {22, 56}};
  // A dark rim first: the same arrow grown by a few texels.
  std::vector<std::pair<float, float>> rim;
  // Grows each corner away from the canvas centre (32, 32). The tip goes from x 60 to 32 + 28 *
  // 1.12 = 63.36 and the tail from 4 to 0.64, so the rim just fits the 64 texels; a factor of 1.15
  // would push the tip past the edge.
  for (const auto& [x, y] : arrow) rim.emplace_back(32 + (x - 32) * 1.12f, 32 + (y - 32) * 1.14f);
  c.polygon(rim, artRgb(40, 28, 20));
  c.polygon(arrow, artRgb(250, 200, 70));
  c.polygon({{56, 32}, {24, 12}, {24, 24}, {8, 24}, {8, 30}, {50, 30}}, artRgb(255, 240, 170));
  return c.tid(name);
}

std::vector<uint8_t> sampleListCursorSsa() {
  SsaWriterDocument d = ssaWriterLoopingDocument();
  const int32_t s = static_cast<int32_t>(d.scale);
  // The tip is the part's origin: the arrow fills the small square right of and below the point it
  // is drawn at, left of the row or tab it points at, and bobs towards it.
  SsaWriterPart arrow = ssaWriterPart("arrow", 0, -1, {0, 0, 32, 32}, 30, 16);
  arrow.values[kSsaPrio] = ssaWriterConstant(0);
  // Two bobs of 4 pixels a loop. The key at 60 repeats the one at 0, as in the other looping
  // tracks here, so the arrow does not jump when the loop restarts.
  arrow.values[kSsaPosX] = artKeys({{0, 10 * s}, {15, 14 * s}, {30, 10 * s}, {45, 14 * s}, {60, 10 * s}});
  arrow.values[kSsaPosY] = ssaWriterConstant(8 * s);
  arrow.values[kSsaScaX] = ssaWriterConstant(560);
  arrow.values[kSsaScaY] = ssaWriterConstant(560);
  d.parts.push_back(arrow);
  return writeSsa(d);
}

// Paints from back to front, since later shapes cover earlier ones: flames, cape and sword, back
// hair, body, arms, head, and the fringe last so that it falls over the forehead and brows. Almost
// every x is an offset from cx, so the figure moves as a whole when cx changes.
std::vector<uint8_t> sampleCharacterPicture(const std::string& name, int32_t id, bool blazing) {
  constexpr uint32_t w = 852, h = 816;
  ArtCanvas c(w, h);
  // Each hero wears the outfit and hair of its figure and face, so the roll shows the one the menus
  // show; the second form burns orange.
  uint8_t cl[3] = {}, hr[3] = {};
  sampleHeroColours(id, false, cl, hr);
  // The blazing form ignores the hero's own cloth and hair colours, so two ids with the same
  // outline also look alike when blazing.
  const ArtColor cloth = blazing ? artRgb(230, 100, 40) : artRgb(cl[0], cl[1], cl[2]);
  const ArtColor hair = blazing ? artRgb(250, 210, 90) : artRgb(hr[0], hr[1], hr[2]);
  const ArtColor skin = artRgb(250, 218, 190), line = artRgb(50, 36, 40), metal = artRgb(200, 205, 215);
  const float cx = 470;
  if (blazing) {
    c.glow(cx, 420, 400, artRgb(255, 150, 50, 0.55f), 1.5f);
    for (int i = 0; i < 9; ++i) {
      // Nine overlapping tongues centred on cx, from cx - 260 to cx + 260. The sine only makes
      // their heights uneven in a repeatable way: the first tops out at y 180, the second at about
      // 239.
      const float x = cx - 260 + 65 * i, top = 180 + 60 * std::abs(std::sin(i * 1.7f));
      // Green climbs from 120 to 120 + 12 * 8 = 216 across the row, which stays within a colour
      // byte; many more tongues at this step would not.
      c.polygon({{x - 40, 816}, {x, top}, {x + 40, 816}}, artRgb(255, 120 + 12 * i, 40, 0.35f));
    }
  }
  // The cape behind, the sword's hilt over the shoulder.
  c.polygon({{cx - 190, 330}, {cx + 190, 330}, {cx + 260, 816}, {cx - 260, 816}}, artScaled(cloth, 0.55f));
  c.line(cx + 90, 360, cx + 210, 150, 22, artRgb(110, 80, 50));
  c.line(cx + 170, 205, cx + 240, 250, 18, metal);
  c.ellipse(cx + 214, 142, 16, 16, artRgb(240, 200, 80));
  // Back hair.
  c.polygon({{cx - 130, 170}, {cx + 130, 170}, {cx + 150, 420}, {cx + 60, 380}, {cx - 60, 380}, {cx - 150, 420}},
            artScaled(hair, 0.8f));
  // Body: the tunic, the collar, the belt and the shoulder guards.
  c.polygon({{cx - 175, 400}, {cx + 175, 400}, {cx + 150, 816}, {cx - 150, 816}}, cloth);
  c.polygon({{cx - 50, 400}, {cx + 50, 400}, {cx, 520}}, artScaled(cloth, 0.7f));
  c.rect(cx - 152, 700, cx + 152, 740, artRgb(90, 60, 40));
  c.rect(cx - 20, 696, cx + 20, 744, artRgb(230, 190, 80));
  c.ellipse(cx - 175, 420, 62, 48, metal);
  c.ellipse(cx + 175, 420, 62, 48, metal);
  c.ellipse(cx - 175, 410, 44, 26, artRgb(235, 238, 245));
  c.ellipse(cx + 175, 410, 44, 26, artRgb(235, 238, 245));
  // Arms down the sides.
  c.polygon({{cx - 230, 430}, {cx - 150, 440}, {cx - 170, 760}, {cx - 240, 750}}, artScaled(cloth, 0.85f));
  c.polygon({{cx + 150, 440}, {cx + 230, 430}, {cx + 240, 750}, {cx + 170, 760}}, artScaled(cloth, 0.85f));
  // Neck and head.
  c.rect(cx - 34, 330, cx + 34, 410, artScaled(skin, 0.9f));
  c.ellipse(cx, 250, 112, 128, skin);
  c.ellipse(cx - 108, 262, 18, 28, skin);
  c.ellipse(cx + 108, 262, 18, 28, skin);
  // Eyes with their shine, brows, the mouth and a little blush.
  for (const float side : {-1.0f, 1.0f}) {
    const float ex = cx + side * 46;
    c.ellipse(ex, 262, 22, 30, line);
    c.ellipse(ex, 266, 16, 22, blazing ? artRgb(240, 120, 40) : artScaled(cloth, 0.6f));
    c.ellipse(ex - 6, 254, 7, 9, artRgb(255, 255, 255));
    c.line(ex - 26, 218, ex + 24, 214 - side * 4, 7, artScaled(hair, 0.7f));
    c.ellipse(ex + side * 18, 308, 20, 9, artRgb(250, 170, 170, 0.6f));
  }
  c.line(cx - 16, 330, cx + 16, 328, 5, artRgb(170, 80, 80));
  // The fringe over the forehead: spikes of hair.
  c.ellipse(cx, 168, 128, 80, hair);
  for (int i = 0; i < 7; ++i) {
    const float x = cx - 120 + 40 * i;
    // Tips lean towards the middle and shorten outwards: the centre spike (i = 3) ends at y 236,
    // the outermost at 236 - 36 = 200. The centre one reaches below the tops of the eyes at y 232
    // but falls in the gap between them.
    c.polygon({{x - 26, 170}, {x + 26, 170}, {x + 6 - (i - 3) * 4.0f, 236 - std::abs(i - 3) * 12.0f}}, hair);
  }
  c.polygon({{cx - 130, 160}, {cx - 150, 300}, {cx - 104, 220}}, hair);
  c.polygon({{cx + 130, 160}, {cx + 150, 300}, {cx + 104, 220}}, hair);
  c.ellipse(cx - 40, 130, 40, 12, artRgb(255, 255, 255, 0.3f));
  return c.tid(name);
}

// Id 2 gives the large blue flask and any other id the small red one. Everything is placed from
// cx, cy and r, and both sizes fit the 256 texels: the large one runs from its cork at 160 - 78 -
// 66 = 16 down to its rim at 160 + 78 + 4 = 242.
std::vector<uint8_t> sampleItemPicture(const std::string& name, int32_t id) {
  ArtCanvas c(256, 256);
  const bool large = id == 2;
  const ArtColor liquid = large ? artRgb(60, 150, 240) : artRgb(230, 60, 70);
  const ArtColor glass = artRgb(220, 235, 245, 0.55f), rim = artRgb(60, 50, 60);
  const float cx = 128, cy = large ? 160 : 168, r = large ? 78 : 62;
  c.glow(cx, cy, r + 40, artRgb(255, 255, 255, 0.25f), 1.5f);
  // The neck and its cork, then the round flask with the draught inside and a shine.
  c.rect(cx - 20, cy - r - 46, cx + 20, cy - r + 10, rim);
  c.rect(cx - 16, cy - r - 42, cx + 16, cy - r + 10, glass);
  c.rect(cx - 22, cy - r - 66, cx + 22, cy - r - 40, artRgb(170, 120, 70));
  // The rim disc is 4 texels larger than the glass drawn over it, and that difference is the
  // outline. The glass is translucent, so the dark disc also deepens its colour.
  c.ellipse(cx, cy, r + 4, r + 4, rim);
  c.ellipse(cx, cy, r, r, glass);
  // The surface slants, from 8 below the middle on the left to 4 above it on the right. The lower
  // corners lie almost on the circle, as 0.7 and 0.72 of r give a distance of about 1.004 r, so
  // the liquid follows the flask without spilling out.
  c.polygon({{cx - r * 0.95f, cy + 8}, {cx + r * 0.95f, cy - 4}, {cx + r * 0.7f, cy + r * 0.72f}, {cx, cy + r},
             {cx - r * 0.7f, cy + r * 0.72f}},
            liquid);
  c.ellipse(cx - r * 0.4f, cy - r * 0.4f, r * 0.18f, r * 0.3f, artRgb(255, 255, 255, 0.8f));
  c.star(cx + r * 0.45f, cy + r * 0.35f, 14, 3, artRgb(255, 255, 255, 0.9f));
  // A label tied round the neck.
  c.polygon({{cx + 18, cy - r - 20}, {cx + 60, cy - r - 30}, {cx + 70, cy - r + 4}, {cx + 28, cy - r + 14}},
            artRgb(245, 230, 190));
  return c.tid(name);
}

// Two cells share the sheet: a round glow on the left half and an upright beam on the right, which
// sampleLibraryBackgroundSsa picks by rectangle. Both are white so that the animation can tint
// them.
std::vector<uint8_t> sampleLibraryBackgroundSheet(const char* name) {
  ArtCanvas c(256, 128);
  c.glow(64, 64, 62, artRgb(255, 255, 255), 1.2f);
  c.shadeRect(128, 0, 256, 128, [](uint32_t x, uint32_t y) {
    // Runs from nearly 0 at either side of the beam to nearly 1 in the middle; the half texel
    // samples pixel centres and keeps both sides symmetric. Squaring it below narrows the bright
    // core.
    const float across = 1.0f - std::abs((x - 128 + 0.5f) / 64.0f - 1.0f);
    const float along = 1.0f - std::abs((y + 0.5f) / 64.0f - 1.0f);
    // The factor 3 keeps the beam at full strength along most of its length and fades only the
    // ends: along * 3 reaches 1 at row 21, about a third of the way to the middle.
    return artRgb(255, 255, 255, across * across * std::min(1.0f, along * 3.0f));
  });
  return c.tid(name);
}

// Picks one of three effects by n: up to 2 a single orb that plays once, 3 a pair of beams,
// anything higher six sparks, the latter two looping. The frame rate grows with n, so 60 frames
// take about 4.6 seconds at n = 1 (13 fps) but 2.4 at n = 4 (25 fps).
std::vector<uint8_t> sampleLibraryBackgroundSsa(uint32_t n) {
  if (n <= 2) {
    // A soft orb of light that swells and fades once.
    SsaWriterDocument d = artOnceDocument(60);
    d.fps = 9 + 4 * n;
    const int32_t s = static_cast<int32_t>(d.scale);
    SsaWriterPart orb = ssaWriterPart("orb", 0, -1, {0, 0, 64, 64}, 32, 32);
    orb.blendType = 2;
    orb.values[kSsaPrio] = ssaWriterConstant(0);
    orb.values[kSsaPosY] = artKeys({{0, 0}, {60, -30 * s}});
    orb.values[kSsaScaX] = artKeys({{0, 600}, {60, 1400}});
    orb.values[kSsaScaY] = orb.values[kSsaScaX];
    // Opacity starts and ends at 0, so the orb neither pops in nor is cut off when its single run
    // ends.
    orb.values[kSsaTran] = artKeys({{0, 0}, {20, 260}, {60, 0}});
    orb.color = SsaWriterTrack<SsaWriterColorKey>{0, 10000, {tint(n == 1 ? 0xFFFFE0B0u : 0xFFB0E8FFu)}};
    d.parts.push_back(orb);
    return writeSsa(d);
  }
  SsaWriterDocument d = ssaWriterLoopingDocument();
  d.fps = 9 + 4 * n;
  const int32_t s = static_cast<int32_t>(d.scale);
  if (n == 3) {
    // Two slanting beams of light over the right half, breathing out of step.
    for (int32_t i = 0; i < 2; ++i) {
      SsaWriterPart beam = ssaWriterPart(i == 0 ? "beam_a" : "beam_b", i, -1, {64, 0, 128, 64}, 32, 32);
      beam.blendType = 2;
      beam.values[kSsaPrio] = ssaWriterConstant(i * s);
      beam.values[kSsaPosX] = artKeys({{0, (640 + 190 * i) * s}, {30, (660 + 190 * i) * s}, {60, (640 + 190 * i) * s}});
      beam.values[kSsaPosY] = ssaWriterConstant(250 * s);
      beam.values[kSsaAngl] = ssaWriterConstant(350);
      beam.values[kSsaScaX] = ssaWriterConstant(1600 + 600 * i);
      beam.values[kSsaScaY] = ssaWriterConstant(11000);
      // The two tracks mirror each other: at frames 0, 30 and 60 the opacities add up to 200, so
      // one beam brightens as the other dims and the overall light stays even.
      beam.values[kSsaTran] = i == 0 ? artKeys({{0, 60}, {30, 150}, {60, 60}}) : artKeys({{0, 140}, {30, 50}, {60, 140}});
      beam.color = SsaWriterTrack<SsaWriterColorKey>{0, 10000, {tint(0xFFFFE8C8u)}};
      d.parts.push_back(beam);
    }
    return writeSsa(d);
  }
  // Small lights twinkling in turn across the screen.
  static const int32_t kAt[6][2] = {{560, 80}, {700, 150}, {880, 60}, {620, 330}, {900, 260}, {760, 420}};
  for (int32_t i = 0; i < 6; ++i) {
    SsaWriterPart spark = ssaWriterPart("spark", i, -1, {0, 0, 64, 64}, 32, 32);
    spark.blendType = 2;
    spark.values[kSsaPrio] = ssaWriterConstant(i * s);
    spark.values[kSsaPosX] = ssaWriterConstant(kAt[i][0] * s);
    spark.values[kSsaPosY] = ssaWriterConstant(kAt[i][1] * s);
    spark.values[kSsaScaX] = ssaWriterConstant(220 + 40 * (i % 3));
    spark.values[kSsaScaY] = spark.values[kSsaScaX];
    // Each spark starts 7 frames after the one before and is lit for 20, so up to three overlap.
    // The last peaks at 47 and is dark by 57, before the closing key at 60; a seventh would end at
    // 64 and put the keys out of order.
    const int32_t peak = 2 + 7 * i;
    spark.values[kSsaTran] = artKeys({{0, 0}, {peak, 0}, {peak + 10, 700}, {peak + 20, 0}, {60, 0}});
    d.parts.push_back(spark);
  }
  return writeSsa(d);
}

std::vector<uint8_t> sampleEventCursorSheet(const char* name) {
  ArtCanvas c(64, 64);
  c.polygon({{8, 14}, {56, 14}, {32, 54}}, artRgb(30, 30, 50));
  c.polygon({{14, 18}, {50, 18}, {32, 47}}, artRgb(255, 255, 255));
  c.polygon({{20, 21}, {32, 21}, {30, 34}}, artRgb(200, 225, 255));
  return c.tid(name);
}

// The origin is the centre of the 32 pixel cell, and only y is keyed, so the arrow bobs between 2
// above and 3 below the point it is drawn at.
std::vector<uint8_t> sampleEventCursorSsa() {
  SsaWriterDocument d = ssaWriterLoopingDocument();
  const int32_t s = static_cast<int32_t>(d.scale);
  SsaWriterPart arrow = ssaWriterPart("event_cursor", 0, -1, {0, 0, 32, 32}, 16, 16);
  arrow.values[kSsaPrio] = ssaWriterConstant(0);
  arrow.values[kSsaPosY] = artKeys({{0, -2 * s}, {15, 3 * s}, {30, -2 * s}, {45, 3 * s}, {60, -2 * s}});
  arrow.values[kSsaScaX] = ssaWriterConstant(600);
  arrow.values[kSsaScaY] = ssaWriterConstant(600);
  d.parts.push_back(arrow);
  return writeSsa(d);
}

namespace {

// Shared by the sheet and its animation, so both agree on where a plate begins. The canvas doubles
// them, giving 192 x 192 texels for the three plates.
constexpr int32_t kIconW = 96, kIconH = 32;  // layout pixels a plate; the sheet stacks three

}  // namespace

// Stacks the plates in the order stop, skip, auto, which is also the order of the names and rows
// in sampleEventIconSsa; a change to one has to be made in the other.
std::vector<uint8_t> sampleEventIconSheet(const char* name) {
  constexpr int w = kIconW * 2, h = kIconH * 2 * 3;
  ArtCanvas c(w, h);
  const ArtColor ink = artRgb(255, 255, 255);
  for (int i = 0; i < 3; ++i) {
    const float top = static_cast<float>(i * kIconH * 2);
    c.rect(4, top + 4, w - 4, top + 60, artRgb(20, 24, 44, 0.75f));
    c.rect(4, top + 56, w - 4, top + 60, artRgb(120, 200, 255, 0.9f));
    const float cy = top + 30;
    if (i == 0) c.rect(16, cy - 11, 38, cy + 11, ink);
    // Stop gets a square, skip two triangles and auto one: this line draws the first triangle for
    // both skip and auto, the next adds the second for skip. The marks end by x 52, clear of the
    // words starting at 62.
    if (i >= 1) c.polygon({{14, cy - 13}, {34, cy}, {14, cy + 13}}, ink);
    if (i == 1) c.polygon({{32, cy - 13}, {52, cy}, {32, cy + 13}}, ink);
  }
  // The words are drawn into a copy of the pixels, after all canvas work, so a shape added to the
  // canvas below this point would not reach the sheet. That is also why the sheet is written from
  // the buffer and not with c.tid.
  std::vector<uint8_t> rgba = c.rgba();
  static const char* const kWords[3] = {"STOP", "SKIP", "AUTO"};
  std::string error;
  for (int i = 0; i < 3; ++i)
    drawPictureText(rgba, w, h, 62, i * kIconH * 2 + 44, 34, kWords[i], {255, 255, 255}, error);
  return writeRgbaTid(name, static_cast<uint32_t>(w), static_cast<uint32_t>(h), std::move(rgba));
}

std::vector<uint8_t> sampleEventIconSsa(uint32_t mode) {
  static const char* const kNames[3] = {"event_stop", "event_skip", "event_auto"};
  SsaWriterDocument d = ssaWriterLoopingDocument();
  // The modulo keeps the row on the sheet for any mode: mode 4 gives row 1, the skip plate at
  // layout rows 32 to 64.
  const int32_t top = static_cast<int32_t>(mode % 3) * kIconH;
  SsaWriterPart plate = ssaWriterPart(kNames[mode % 3], 0, -1, {0, top, kIconW, top + kIconH}, kIconW / 2, kIconH / 2);
  plate.values[kSsaPrio] = ssaWriterConstant(0);
  plate.values[kSsaTran] = artKeys({{0, 1000}, {30, 820}, {60, 1000}});
  d.parts.push_back(plate);
  return writeSsa(d);
}

}  // namespace qvtools

namespace qvtools {

// Whatever is added here must look the same after a sixth of a turn, because sampleMenuCircleSsa
// turns only that far before it loops. The counts keep this: 48 ticks make 8 a sixth and 12 runes
// make 2, both even, so long and short ticks and the two kinds of rune still fall on their own
// kind.
std::vector<uint8_t> sampleMenuCircleSheet(const char* name) {
  ArtCanvas c(256, 256);
  constexpr float kPi = 3.14159265f, cx = 128, cy = 128;
  const ArtColor line = artRgb(255, 255, 255, 0.9f), faint = artRgb(255, 255, 255, 0.5f);
  // Approximates a circle by 96 straight strokes, 16 to each sixth of a turn.
  const auto ring = [&](float r, float width, ArtColor k) {
    for (int i = 0; i < 96; ++i) {
      const float a0 = 2 * kPi * i / 96, a1 = 2 * kPi * (i + 1) / 96;
      c.line(cx + r * std::cos(a0), cy + r * std::sin(a0), cx + r * std::cos(a1), cy + r * std::sin(a1), width, k);
    }
  };
  ring(124, 2.5f, line);
  ring(116, 1.2f, faint);
  ring(92, 2.0f, line);
  ring(40, 1.5f, line);
  // Everything between the rings repeats every sixth of a turn, so a turn of a sixth loops seamlessly.
  for (int i = 0; i < 48; ++i) {
    const float a = 2 * kPi * i / 48, inner = i % 2 == 0 ? 108 : 112;
    c.line(cx + inner * std::cos(a), cy + inner * std::sin(a), cx + 116 * std::cos(a), cy + 116 * std::sin(a), 1.2f, line);
  }
  for (int i = 0; i < 12; ++i) {
    // The half step puts runes at 15, 45, 75 degrees and so on, so none sits on a star point at a
    // multiple of 60. At radius 100 with a reach of 5 they stay between the ring at 92 and the
    // ticks starting at 108.
    const float a = 2 * kPi * (i + 0.5f) / 12, r = 100;
    const float x = cx + r * std::cos(a), y = cy + r * std::sin(a);
    // A small rune: a ring with a stroke through it, or a diamond, in turn.
    if (i % 2 == 0) {
      for (int k = 0; k < 12; ++k) {
        const float b0 = 2 * kPi * k / 12, b1 = 2 * kPi * (k + 1) / 12;
        c.line(x + 4 * std::cos(b0), y + 4 * std::sin(b0), x + 4 * std::cos(b1), y + 4 * std::sin(b1), 1.2f, line);
      }
      c.line(x - 5 * std::cos(a), y - 5 * std::sin(a), x + 5 * std::cos(a), y + 5 * std::sin(a), 1.2f, line);
    } else {
      // The long axis points outwards from the centre and the short one, built from (-sin a, cos
      // a), runs along the ring, so each diamond is turned to match its place.
      c.polygon({{x + 5 * std::cos(a), y + 5 * std::sin(a)}, {x - 3 * std::sin(a), y + 3 * std::cos(a)},
                 {x - 5 * std::cos(a), y - 5 * std::sin(a)}, {x + 3 * std::sin(a), y - 3 * std::cos(a)}},
                faint);
    }
  }
  // The six-pointed star between the inner rings, and its points' small circles.
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < 3; ++i) {
      // Each t draws one triangle with corners a third of a turn apart. The second is shifted by a
      // sixth, so corners fall at 0, 120, 240 and then 60, 180, 300 degrees, where the glows below
      // are placed.
      const float a0 = 2 * kPi * (i / 3.0f + t / 6.0f), a1 = 2 * kPi * ((i + 1) / 3.0f + t / 6.0f);
      c.line(cx + 92 * std::cos(a0), cy + 92 * std::sin(a0), cx + 92 * std::cos(a1), cy + 92 * std::sin(a1), 1.8f, line);
    }
  for (int i = 0; i < 6; ++i) {
    const float a = 2 * kPi * i / 6;
    c.glow(cx + 92 * std::cos(a), cy + 92 * std::sin(a), 9, artRgb(255, 255, 255, 0.9f));
  }
  c.glow(cx, cy, 38, artRgb(255, 255, 255, 0.35f), 1.5f);
  return c.tid(name);
}

// Behind the library, the archive and the shop: a large circle of light turning slowly at the lower
// right and a smaller one the other way at the upper left, both breathing, added over the backdrop.
std::vector<uint8_t> sampleMenuCircleSsa() {
  SsaWriterDocument d = ssaWriterLoopingDocument();
  d.fps = 6;  // ten seconds a loop, a sixth of a turn
  const int32_t s = static_cast<int32_t>(d.scale);
  // Angles are radians times the document's scale, so a scale of 1000 would give 1047. Rounding
  // leaves less than one unit of error at the loop's seam.
  const int32_t sixth = static_cast<int32_t>(std::lround(2.0 * 3.14159265358979 / 6.0 * s));
  const struct {
    const char* name;
    int32_t x, y, scale, turn;
    SsaWriterTrack<SsaWriterValueKey> alpha;
    uint32_t colour;
  } circles[2] = {{"circle_large", 800, 400, 2400, sixth, artKeys({{0, 260}, {30, 400}, {60, 260}}), 0xFFFFE0A0u},
                  {"circle_small", 140, 130, 1300, -sixth, artKeys({{0, 340}, {30, 200}, {60, 340}}), 0xFFFFD0C0u}};
  for (int32_t i = 0; i < 2; ++i) {
    SsaWriterPart p = ssaWriterPart(circles[i].name, i, -1, {0, 0, 128, 128}, 64, 64);  // the whole sheet
    p.blendType = 2;
    p.values[kSsaPrio] = ssaWriterConstant(i * s);
    p.values[kSsaPosX] = ssaWriterConstant(circles[i].x * s);
    p.values[kSsaPosY] = ssaWriterConstant(circles[i].y * s);
    p.values[kSsaScaX] = ssaWriterConstant(circles[i].scale);
    p.values[kSsaScaY] = ssaWriterConstant(circles[i].scale);
    // The track ends a sixth of a turn from where it began, and the jump back to 0 goes unseen
    // because the sheet repeats at that angle. The sign of turn makes the two circles go opposite
    // ways.
    p.values[kSsaAngl] = artKeys({{0, 0}, {60, circles[i].turn}});
    p.values[kSsaTran] = circles[i].alpha;
    p.color = SsaWriterTrack<SsaWriterColorKey>{0, 10000, {tint(circles[i].colour)}};
    d.parts.push_back(p);
  }
  return writeSsa(d);
}

}  // namespace qvtools

namespace qvtools {

// Holds the soft glow in the left cell and the sparkle in the right, both white for tinting by
// sampleLoadingSsa.
std::vector<uint8_t> sampleLoadingSheet(const char* name) {
  ArtCanvas c(128, 64);
  c.glow(32, 32, 31, artRgb(255, 255, 255), 1.6f);
  c.glow(96, 32, 14, artRgb(255, 255, 255, 0.8f));
  c.star(96, 32, 30, 5, artRgb(255, 255, 255));
  return c.tid(name);
}

// The glow and the spinner are each placed at (x, y), and the sparkles take their place from the
// spinner. Parts are pushed in the order of their indices 0 to 4, which the child list and the
// parent numbers rely on.
std::vector<uint8_t> sampleLoadingSsa(int32_t x, int32_t y) {
  SsaWriterDocument d = ssaWriterLoopingDocument();
  const int32_t s = static_cast<int32_t>(d.scale);
  // A warm glow breathing twice a loop, under three gold sparkles that circle it once a loop and
  // swell as they pass the top.
  SsaWriterPart glow = ssaWriterPart("glow", 0, -1, {0, 0, 32, 32}, 16, 16);
  glow.blendType = 2;
  glow.values[kSsaPrio] = ssaWriterConstant(0);
  glow.values[kSsaPosX] = ssaWriterConstant(x * s);
  glow.values[kSsaPosY] = ssaWriterConstant(y * s);
  glow.values[kSsaScaX] = artKeys({{0, 1500}, {15, 1900}, {30, 1500}, {45, 1900}, {60, 1500}});
  glow.values[kSsaScaY] = glow.values[kSsaScaX];
  glow.values[kSsaTran] = artKeys({{0, 350}, {15, 550}, {30, 350}, {45, 550}, {60, 350}});
  glow.color = SsaWriterTrack<SsaWriterColorKey>{0, 10000, {tint(0xFF60B0FFu)}};
  d.parts.push_back(glow);

  // A part with an empty cell that draws nothing itself: it carries the position and the rotation
  // for the sparkles. Its child list 2, 3, 4 has to match the indices given in the loop below,
  // whose parts name 1 as their parent.
  SsaWriterPart spinner = ssaWriterPart("spinner", 1, -1, {0, 0, 0, 0}, 0, 0);
  spinner.type = 2;
  spinner.children = std::vector<int32_t>{2, 3, 4};
  spinner.values[kSsaPosX] = ssaWriterConstant(x * s);
  spinner.values[kSsaPosY] = ssaWriterConstant(y * s);
  // A full turn is needed here, although three sparkles evenly spaced would line up after a third,
  // because they start at different sizes: 700, 850 and 1000.
  spinner.values[kSsaAngl] = artKeys({{0, 0}, {60, static_cast<int32_t>(std::lround(2.0 * 3.14159265358979 * s))}});
  spinner.values[kSsaPrio] = ssaWriterConstant(s);
  d.parts.push_back(spinner);
  for (int32_t i = 0; i < 3; ++i) {
    SsaWriterPart star = ssaWriterPart("sparkle", 2 + i, 1, {32, 0, 64, 32}, 16, 16);
    star.blendType = 2;
    const double a = 2.0 * 3.14159265358979 * i / 3.0;
    // Offsets from the spinner, on a circle of radius 26 at thirds of a turn: (26, 0), then about
    // (-13, 22.5) and (-13, -22.5). They stay constant, since the parent's angle does the moving.
    star.values[kSsaPosX] = ssaWriterConstant(static_cast<int32_t>(std::lround(26.0 * std::cos(a) * s)), 1);
    star.values[kSsaPosY] = ssaWriterConstant(static_cast<int32_t>(std::lround(26.0 * std::sin(a) * s)), 1);
    star.values[kSsaPrio] = ssaWriterConstant(2 * s);
    star.values[kSsaScaX] = artKeys({{0, 700 + 150 * i}, {20, 1100}, {40, 650}, {60, 700 + 150 * i}});
    star.values[kSsaScaY] = star.values[kSsaScaX];
    star.color = SsaWriterTrack<SsaWriterColorKey>{0, 10000, {tint(0xFF90E0FFu)}};
    d.parts.push_back(star);
  }
  return writeSsa(d);
}

}  // namespace qvtools
