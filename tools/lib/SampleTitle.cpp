// The title screen's files: a background, the label and cursor sheets and the animations, so that
// the sample data set reaches a title with its picture and menu.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "SampleArt.h"
#include "SampleData.h"
#include "SsaWriter.h"
#include "TextPicture.h"
#include "TidWriter.h"
#include "anim2d/ssa/SsaData.h"

namespace qvtools {

namespace {

struct Rgb {
  uint8_t r, g, b;
};

// A dusk sky: deep blue at the top to warm orange at the horizon (three quarters down), early stars
// high up, and a darker ground below.
std::vector<uint8_t> background(const char* name) {
  constexpr uint32_t w = 512, h = 256, horizon = h * 3 / 4;
  ArtCanvas c(w, h);
  c.shadeRect(0, 0, w, h, [](uint32_t x, uint32_t y) {
    if (y >= horizon) return artRgb(static_cast<uint8_t>(30 + x / 64), 24, 40);
    const float t = (y + 0.5f) * 96.0f / horizon;
    return ArtColor{(20 + t * 2) / 255.0f, (30 + t) / 255.0f, (120 - t / 2) / 255.0f, 1.0f};
  });
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int i = 0; i < 70; ++i) {
    const float x = static_cast<float>(next(w)), y = static_cast<float>(next(horizon / 2));
    const float bright = 0.35f + static_cast<float>(next(60)) / 100.0f * (1.0f - y / (horizon / 2.0f));
    c.glow(x, y, 1.6f + static_cast<float>(next(10)) / 10.0f, artRgb(235, 235, 255, bright), 1.0f);
  }
  return c.tid(name);
}

// The menu sheet: four label rows of 32 pixels (the strips draw a row across 640 design pixels, so
// one sheet pixel is one design pixel), each a coloured plate at its left with its entry's word. The
// strips overlap, so a plate stays inside the part of its strip the next one leaves uncovered. The
// last row of the first sheets is the key-guide band; the exit label sits in the third row of its own.
constexpr uint32_t kLabelSheetW = 640;
constexpr uint32_t kLabelRowH = 32;

struct Label {
  const char* word;
  Rgb plate;
  uint32_t plateW;
};

std::vector<uint8_t> labelSheet(const char* name, bool exitSheet) {
  static const Label kRows[3] = {
      {"New Game", {240, 220, 120}, 220}, {"Load", {140, 220, 250}, 210}, {"Settings", {160, 240, 160}, 285}};
  // The exit strip starts 186 pixels short of the screen's right edge: its plate ends before it.
  static const Label kExit = {"Exit", {250, 150, 150}, 175};
  const uint32_t h = kLabelRowH * 4;
  std::vector<uint8_t> rgba(static_cast<size_t>(kLabelSheetW) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    const uint32_t row = y / kLabelRowH, inRow = y % kLabelRowH;
    for (uint32_t x = 0; x < kLabelSheetW; ++x) {
      // Between the plates the strips are clear, so the under-layer's band shows through.
      Rgb c{30, 30, 50};
      uint8_t alpha = 0;
      if (row == 3 && !exitSheet) {
        // The key-guide band: a thin gold rule fading out towards both ends.
        const double edge = std::min(x, kLabelSheetW - 1 - x) / 120.0;
        if (inRow >= 14 && inRow < 18) {
          c = {230, 200, 120};
          alpha = static_cast<uint8_t>(std::lround(255.0 * std::min(1.0, edge)));
        }
      } else if (row < 3) {
        const Label& l = exitSheet && row == 2 ? kExit : kRows[row];
        if (x < l.plateW && inRow >= 3 && inRow < kLabelRowH - 3) {
          c = l.plate;
          alpha = 0xFF;
        }
      }
      uint8_t* p = &rgba[(static_cast<size_t>(y) * kLabelSheetW + x) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = alpha;
    }
  }
  for (uint32_t row = 0; row < 3; ++row) {
    const Label& l = exitSheet && row == 2 ? kExit : kRows[row];
    std::string error;
    drawPictureText(rgba, static_cast<int>(kLabelSheetW), static_cast<int>(h), 12,
                    static_cast<int>(row * kLabelRowH + 23), 20, l.word, {20, 20, 40}, error);
  }
  return writeRgbaTid(name, kLabelSheetW, h, std::move(rgba));
}

// The cursor's sheets: the example animation's pieces in their 64-texel corner (the title's particles
// cut them from the same sheet), and below it one row of 64 texels (32 screen pixels at two texels a
// pixel) for each entry: its label lit, a lighter plate with a white rim, as the cursor shows the
// chosen entry. The exit sheet holds the exit label in its third row, as the label sheets do.
constexpr uint32_t kCursorRowsTop = 64;
constexpr uint32_t kBandLeft = 256;  // texels; the band runs to the sheet's right edge
// Where the particles' pieces lie on the cursor sheet, in layout pixels (half texels).
constexpr std::array<int32_t, 4> kStarArea = {0, 0, 32, 32};
constexpr std::array<int32_t, 4> kMoteArea = {32, 0, 64, 32};
constexpr std::array<int32_t, 4> kFireflyArea = {64, 0, 96, 32};
constexpr std::array<int32_t, 4> kBandArea = {static_cast<int32_t>(kBandLeft / 2), 0, static_cast<int32_t>(kLabelSheetW), 32};

std::vector<uint8_t> cursorSheet(const char* name, bool exitSheet) {
  static const Label kRows[3] = {
      {"New Game", {255, 240, 160}, 220}, {"Load", {190, 240, 255}, 210}, {"Settings", {200, 255, 200}, 285}};
  static const Label kExit = {"Exit", {255, 195, 195}, 175};
  const uint32_t w = kLabelSheetW * 2, h = kCursorRowsTop + 3 * kLabelRowH * 2;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
  // The particles' pieces along the top strip (32 layout pixels high): a four-pointed star, a soft
  // mote, a firefly with a bright core, and the under-layer's band, dark and fading out at its ends.
  {
    ArtCanvas strip(w, kCursorRowsTop);
    strip.star(32, 32, 30, 5, artRgb(255, 255, 255));
    strip.glow(96, 32, 30, artRgb(255, 255, 255), 1.6f);
    strip.glow(160, 32, 30, artRgb(255, 255, 255, 0.6f), 2.5f);
    strip.glow(160, 32, 9, artRgb(255, 255, 255), 1.0f);
    strip.shadeRect(kBandLeft, 0, w, kCursorRowsTop, [](uint32_t x, uint32_t y) {
      const double across = std::min(x - kBandLeft, kLabelSheetW * 2 - 1 - x) / 200.0;
      const double down = 1.0 - std::abs((y + 0.5) / kCursorRowsTop * 2.0 - 1.0);
      const float a = static_cast<float>(0.7 * std::min(1.0, across) * std::min(1.0, down * 2.5));
      return artRgb(10, 8, 24, a);
    });
    const std::vector<uint8_t> px = strip.rgba();
    std::copy(px.begin(), px.end(), rgba.begin());
  }
  for (uint32_t row = 0; row < 3; ++row) {
    if (exitSheet && row != 2) continue;
    const Label& l = exitSheet ? kExit : kRows[row];
    const uint32_t top = kCursorRowsTop + row * kLabelRowH * 2, plateW = l.plateW * 2, rowH = kLabelRowH * 2;
    for (uint32_t y = 2; y + 2 < rowH; ++y)
      for (uint32_t x = 0; x < plateW; ++x) {
        const bool rim = y < 6 || y + 6 >= rowH || x < 4 || x + 4 >= plateW;
        const Rgb c = rim ? Rgb{255, 255, 255} : l.plate;
        uint8_t* p = &rgba[(static_cast<size_t>(top + y) * w + x) * 4];
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 0xFF;
      }
    std::string error;
    drawPictureText(rgba, static_cast<int>(w), static_cast<int>(h), 24, static_cast<int>(top + 46), 40, l.word,
                    {20, 20, 40}, error);
  }
  return writeRgbaTid(name, w, h, std::move(rgba));
}

// The cursor on entry `entry` (0 new game, 1 load, 2 settings, 3 exit): its lit label laid where the
// entry's strip lies (x from 29, 261, 479 and 774, y 442), the title drawing the cursor 125 pixels left
// of where it stands (170 right for exit).
std::vector<uint8_t> cursorSsa(uint32_t entry) {
  static const int32_t kStripLeft[4] = {29, 261, 479, 774};
  const bool exit = entry == 3;
  const int32_t row = exit ? 2 : static_cast<int32_t>(entry);
  SsaWriterDocument d = ssaWriterLoopingDocument();
  const int32_t s = static_cast<int32_t>(d.scale);
  const auto top = static_cast<int32_t>(kCursorRowsTop / 2 + kLabelRowH * row);
  SsaWriterPart lit = ssaWriterPart("cursor", 0, -1,
                                    {0, top, static_cast<int32_t>(kLabelSheetW), top + static_cast<int32_t>(kLabelRowH)},
                                    0, 0);
  lit.values[kSsaPrio] = ssaWriterConstant(0);
  lit.values[kSsaPosX] = ssaWriterConstant((kStripLeft[entry] + (exit ? -170 : 125)) * s);
  lit.values[kSsaPosY] = ssaWriterConstant(442 * s);
  d.parts.push_back(lit);
  return writeSsa(d);
}

// The moon over the dusk (sheet tex01, 128 layout pixels square): a pale disc with a soft halo.
std::vector<uint8_t> moonSheet(const char* name) {
  ArtCanvas c(256, 256);
  c.glow(128, 128, 126, artRgb(255, 236, 200, 0.55f), 2.2f);
  c.ellipse(128, 128, 38, 38, artRgb(250, 244, 225));
  c.ellipse(116, 118, 9, 8, artRgb(222, 214, 196));
  c.ellipse(140, 142, 6, 6, artRgb(226, 218, 200));
  c.ellipse(138, 110, 4, 4, artRgb(228, 220, 202));
  return c.tid(name);
}

// The castle on its hill (sheet tex03, 512 x 256 layout pixels): a dark silhouette against the sky
// with warm lit windows; its foot is the sheet's bottom edge.
std::vector<uint8_t> castleSheet(const char* name) {
  ArtCanvas c(1024, 512);
  const ArtColor dark = artRgb(26, 20, 40), lit = artRgb(255, 200, 110);
  c.polygon({{0, 512}, {120, 440}, {300, 400}, {520, 390}, {760, 405}, {930, 450}, {1024, 512}}, dark);
  auto tower = [&](float x, float w, float top) {
    c.rect(x, top, x + w, 420, dark);
    c.polygon({{x - 8, top}, {x + w / 2, top - w * 1.3f}, {x + w + 8, top}}, dark);
  };
  c.rect(330, 250, 700, 420, dark);
  for (float x = 330; x < 700; x += 30) c.rect(x, 236, x + 16, 252, dark);
  tower(300, 60, 190);
  tower(470, 80, 150);
  tower(660, 60, 170);
  tower(420, 40, 215);
  tower(590, 40, 225);
  c.line(510, 50, 510, 8, 3, dark);
  c.polygon({{511, 8}, {548, 18}, {511, 28}}, artRgb(170, 40, 50));
  for (const auto& [x, y] : std::vector<std::pair<float, float>>{
           {318, 230}, {318, 290}, {500, 180}, {500, 230}, {490, 280}, {680, 220}, {680, 290}, {380, 310}, {600, 300}})
    c.rect(x, y, x + 12, y + 22, lit);
  c.rect(490, 350, 530, 420, artRgb(60, 40, 40));
  return c.tid(name);
}

// The logo (sheet tex04, 512 x 128 layout pixels): the game's name in gold with a dark rim, a
// subtitle below and a thin rule between.
std::vector<uint8_t> logoSheet(const char* name) {
  const int w = 1024, h = 256;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
  std::string error;
  const std::string title = "QUORVALE", sub = "A Sample Adventure";
  const int big = 150, small = 44;
  const int tx = (w - pictureTextWidth(title, big)) / 2, sx = (w - pictureTextWidth(sub, small)) / 2;
  for (int dy = -5; dy <= 5; dy += 1)
    for (int dx = -5; dx <= 5; dx += 1)
      if (dx * dx + dy * dy <= 25) drawPictureText(rgba, w, h, tx + dx, 150 + dy, big, title, {40, 20, 50}, error);
  drawPictureText(rgba, w, h, tx, 150, big, title, {250, 214, 110}, error);
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) drawPictureText(rgba, w, h, sx + dx, 236 + dy, small, sub, {30, 20, 40}, error);
  drawPictureText(rgba, w, h, sx, 236, small, sub, {245, 236, 220}, error);
  ArtCanvas rule(w, h);
  rule.line(212, 182, 812, 182, 4, artRgb(250, 214, 110));
  rule.star(512, 182, 18, 4, artRgb(255, 240, 190));
  const std::vector<uint8_t> lines = rule.rgba();
  for (size_t i = 0; i < rgba.size(); i += 4) {
    const float a = lines[i + 3] / 255.0f;
    if (a <= 0.0f) continue;
    const float under = rgba[i + 3] / 255.0f, out = a + under * (1.0f - a);
    for (int k = 0; k < 3; ++k)
      rgba[i + k] = static_cast<uint8_t>(std::lround((lines[i + k] * a + rgba[i + k] * under * (1.0f - a)) / out));
    rgba[i + 3] = static_cast<uint8_t>(std::lround(out * 255.0f));
  }
  return writeRgbaTid(name, static_cast<uint32_t>(w), static_cast<uint32_t>(h), std::move(rgba));
}

SsaWriterColorKey tint(uint32_t abgr) { return {0, 1, 1, kSsaHold, {}, {abgr, 0, 0, 0}}; }

// The moon, drawn full screen from the corner: it hangs high on the right, its halo breathing.
std::vector<uint8_t> moonSsa() {
  SsaWriterDocument d = ssaWriterLoopingDocument();
  const int32_t s = static_cast<int32_t>(d.scale);
  SsaWriterPart moon = ssaWriterPart("moon", 0, -1, {0, 0, 128, 128}, 64, 64);
  moon.values[kSsaPrio] = ssaWriterConstant(0);
  moon.values[kSsaPosX] = ssaWriterConstant(770 * s);
  moon.values[kSsaPosY] = ssaWriterConstant(96 * s);
  d.parts.push_back(moon);
  SsaWriterPart halo = ssaWriterPart("halo", 1, -1, {0, 0, 128, 128}, 64, 64);
  halo.blendType = 2;
  halo.values[kSsaPrio] = ssaWriterConstant(s);
  halo.values[kSsaPosX] = ssaWriterConstant(770 * s);
  halo.values[kSsaPosY] = ssaWriterConstant(96 * s);
  halo.values[kSsaScaX] = ssaWriterConstant(1600);
  halo.values[kSsaScaY] = ssaWriterConstant(1600);
  halo.values[kSsaTran] = artKeys({{0, 100}, {30, 220}, {60, 100}});
  halo.color = SsaWriterTrack<SsaWriterColorKey>{0, 10000, {tint(0xFFA0D8FFu)}};
  d.parts.push_back(halo);
  return writeSsa(d);
}

// A star that twinkles once where it is placed: it flares, turns a little and fades.
std::vector<uint8_t> twinkleSsa() {
  SsaWriterDocument d = artOnceDocument(40);
  SsaWriterPart star = ssaWriterPart("twinkle", 0, -1, kStarArea, 16, 16);
  star.blendType = 2;
  star.values[kSsaPrio] = ssaWriterConstant(0);
  star.values[kSsaScaX] = artKeys({{0, 100}, {12, 900}, {40, 100}});
  star.values[kSsaScaY] = star.values[kSsaScaX];
  star.values[kSsaAngl] = artKeys({{0, 0}, {40, 800}});
  star.values[kSsaTran] = artKeys({{0, 0}, {12, 900}, {40, 0}});
  d.parts.push_back(star);
  return writeSsa(d);
}

// A mote of light drifting up and fading, in one of four tints and drifts.
std::vector<uint8_t> moteSsa(uint32_t n) {
  static const uint32_t kTint[4] = {0xFFF0F8FFu, 0xFFA0E0FFu, 0xFFFFD8B0u, 0xFFE0C0FFu};
  static const int32_t kDrift[4] = {-14, 10, -6, 18};
  SsaWriterDocument d = artOnceDocument(90);
  const int32_t s = static_cast<int32_t>(d.scale);
  SsaWriterPart mote = ssaWriterPart("mote", 0, -1, kMoteArea, 16, 16);
  mote.blendType = 2;
  mote.values[kSsaPrio] = ssaWriterConstant(0);
  mote.values[kSsaPosX] = artKeys({{0, 0}, {90, kDrift[n] * s}});
  mote.values[kSsaPosY] = artKeys({{0, 0}, {90, -40 * s}});
  mote.values[kSsaScaX] = ssaWriterConstant(300 + 60 * static_cast<int32_t>(n));
  mote.values[kSsaScaY] = mote.values[kSsaScaX];
  mote.values[kSsaTran] = artKeys({{0, 0}, {30, 450}, {60, 450}, {90, 0}});
  mote.color = SsaWriterTrack<SsaWriterColorKey>{0, 10000, {tint(kTint[n])}};
  d.parts.push_back(mote);
  return writeSsa(d);
}

// A firefly rising from the fields with a lazy sway, glowing up and dimming out.
std::vector<uint8_t> fireflySsa(uint32_t n) {
  static const uint32_t kTint[4] = {0xFF60FFD0u, 0xFF80F0FFu, 0xFF50E8F0u, 0xFF90FFE0u};
  SsaWriterDocument d = artOnceDocument(120);
  const int32_t s = static_cast<int32_t>(d.scale), sway = (n % 2 == 0 ? 8 : -8) * s;
  SsaWriterPart fly = ssaWriterPart("firefly", 0, -1, kFireflyArea, 16, 16);
  fly.blendType = 2;
  fly.values[kSsaPrio] = ssaWriterConstant(0);
  fly.values[kSsaPosX] = artKeys({{0, 0}, {30, sway}, {60, -sway / 2}, {90, sway}, {120, 0}});
  fly.values[kSsaPosY] = artKeys({{0, 0}, {120, -(50 + 15 * static_cast<int32_t>(n)) * s}});
  fly.values[kSsaScaX] = ssaWriterConstant(450);
  fly.values[kSsaScaY] = fly.values[kSsaScaX];
  fly.values[kSsaTran] = artKeys({{0, 0}, {25, 800}, {50, 350}, {75, 850}, {120, 0}});
  fly.color = SsaWriterTrack<SsaWriterColorKey>{0, 10000, {tint(kTint[n])}};
  d.parts.push_back(fly);
  return writeSsa(d);
}

// The castle rising gently into place on the right of the horizon as the title fades in.
std::vector<uint8_t> castleSsa() {
  SsaWriterDocument d = artOnceDocument(100);
  const int32_t s = static_cast<int32_t>(d.scale);
  SsaWriterPart castle = ssaWriterPart("castle", 0, -1, {0, 0, 512, 256}, 256, 256);
  castle.values[kSsaPrio] = ssaWriterConstant(0);
  castle.values[kSsaPosX] = ssaWriterConstant(700 * s);
  castle.values[kSsaPosY] = artKeys({{0, 440 * s}, {40, 420 * s}});
  castle.values[kSsaScaX] = ssaWriterConstant(800);
  castle.values[kSsaScaY] = ssaWriterConstant(800);
  castle.values[kSsaTran] = artKeys({{0, 0}, {40, 1000}});
  d.parts.push_back(castle);
  return writeSsa(d);
}

// The logo settling from a little larger as it fades in, high in the middle.
std::vector<uint8_t> logoSsa() {
  SsaWriterDocument d = artOnceDocument(60);
  const int32_t s = static_cast<int32_t>(d.scale);
  SsaWriterPart logo = ssaWriterPart("logo", 0, -1, {0, 0, 512, 128}, 256, 64);
  logo.values[kSsaPrio] = ssaWriterConstant(0);
  logo.values[kSsaPosX] = ssaWriterConstant(470 * s);
  logo.values[kSsaPosY] = ssaWriterConstant(150 * s);
  logo.values[kSsaScaX] = artKeys({{0, 1150}, {12, 1000}});
  logo.values[kSsaScaY] = logo.values[kSsaScaX];
  logo.values[kSsaTran] = artKeys({{0, 0}, {12, 1000}});
  d.parts.push_back(logo);
  return writeSsa(d);
}

// The dark band under the menu row, fading in; the menu takes input near its end.
std::vector<uint8_t> underSsa() {
  SsaWriterDocument d = artOnceDocument(180);
  const int32_t s = static_cast<int32_t>(d.scale);
  SsaWriterPart band = ssaWriterPart("band", 0, -1, kBandArea, 0, 16);
  band.values[kSsaPrio] = ssaWriterConstant(0);
  band.values[kSsaPosX] = ssaWriterConstant(0);
  band.values[kSsaPosY] = ssaWriterConstant(458 * s);
  band.values[kSsaScaX] = ssaWriterConstant(960 * s / (kBandArea[2] - kBandArea[0]));
  band.values[kSsaScaY] = ssaWriterConstant(2000);
  band.values[kSsaTran] = artKeys({{0, 0}, {10, 1000}});
  d.parts.push_back(band);
  return writeSsa(d);
}

}  // namespace

void addTitleSample(SampleArchive& archive) {
  archive.add("TITLE/bg01.tid", background("title_bg"), "title background (TID)");
  for (const char* sheet : {"parts00", "parts00_e", "parts00_e2"}) {
    archive.add(std::string("TITLE/") + sheet + ".tid", labelSheet(sheet, std::string(sheet) == "parts00_e2"),
                "title menu labels (TID)");
  }
  archive.add("TITLE/parts/tex01.tid", moonSheet("tex01"), "title moon sheet (TID)");
  archive.add("TITLE/parts/tex03.tid", castleSheet("tex03"), "title castle sheet (TID)");
  archive.add("TITLE/parts/tex04.tid", logoSheet("tex04"), "title logo sheet (TID)");
  archive.add("TITLE/parts/tex02.tid", cursorSheet("tex02", false), "title cursor sheet (TID)");
  archive.add("TITLE/parts/tex02_e.tid", cursorSheet("tex02_e", false), "title cursor sheet (TID)");
  archive.add("TITLE/parts/tex02_e2.tid", cursorSheet("tex02_e2", true), "title cursor sheet for exit (TID)");
  char path[64];
  // Files 1 to 4 are the cursor on each entry, and so are the decided ones; file 5 of each, which no entry
  // plays, shows the exit's.
  for (unsigned n = 1; n <= 5; ++n) {
    const uint32_t entry = n <= 4 ? n - 1 : 3;
    std::snprintf(path, sizeof path, "TITLE/parts/title_cursor%02u.ssa", n);
    archive.add(path, cursorSsa(entry), "title cursor animation (ssa)");
    std::snprintf(path, sizeof path, "TITLE/parts/title_cursor%02uok.ssa", n);
    archive.add(path, cursorSsa(n == 5 ? 3 : entry), "title cursor animation, decided (ssa)");
  }
  for (unsigned n = 1; n <= 4; ++n) {
    std::snprintf(path, sizeof path, "TITLE/parts/title_cube%02u.ssa", n);
    archive.add(path, fireflySsa(n - 1), "title firefly particle (ssa)");
    std::snprintf(path, sizeof path, "TITLE/parts/title_number%02u.ssa", n);
    archive.add(path, moteSsa(n - 1), "title light mote particle (ssa)");
  }
  archive.add("TITLE/parts/title_wa01.ssa", moonSsa(), "title moon (ssa)");
  archive.add("TITLE/parts/title_wa02.ssa", twinkleSsa(), "title twinkling star (ssa)");
  archive.add("TITLE/parts/title_chara01.ssa", castleSsa(), "title castle (ssa)");
  archive.add("TITLE/parts/title_logo01.ssa", logoSsa(), "title logo (ssa)");
  archive.add("TITLE/parts/title_shitaji01.ssa", underSsa(), "title menu band (ssa)");
}

}  // namespace qvtools
