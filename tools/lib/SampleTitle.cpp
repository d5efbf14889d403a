// The title screen's files: a background, the label and cursor sheets and the animations, so that
// the sample data set reaches a title with its picture and menu.

#include <cmath>
#include <cstdio>
#include <string>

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

std::vector<uint8_t> tid(const char* name, uint32_t w, uint32_t h, Rgb (*pixel)(uint32_t x, uint32_t y)) {
  TidDocument doc;
  TidWriterImage image;
  image.name = name;
  image.width = w;
  image.height = h;
  image.data.reserve(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const Rgb c = pixel(x, y);
      image.data.insert(image.data.end(), {c.r, c.g, c.b, 0xFF});
    }
  }
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

// A dusk sky: deep blue at the top to warm orange at the horizon, with a darker ground below.
Rgb background(uint32_t x, uint32_t y) {
  if (y >= 96) return {static_cast<uint8_t>(30 + x / 16), 24, 40};
  return {static_cast<uint8_t>(20 + y * 2), static_cast<uint8_t>(30 + y), static_cast<uint8_t>(120 - y / 2)};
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
      Rgb c{30, 30, 50};
      if (row == 3 && !exitSheet) {
        c = {90, 80, 140};
      } else if (row < 3) {
        const Label& l = exitSheet && row == 2 ? kExit : kRows[row];
        if (x < l.plateW && inRow >= 3 && inRow < kLabelRowH - 3) c = l.plate;
      }
      uint8_t* p = &rgba[(static_cast<size_t>(y) * kLabelSheetW + x) * 4];
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = 0xFF;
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

std::vector<uint8_t> cursorSheet(const char* name, bool exitSheet) {
  static const Label kRows[3] = {
      {"New Game", {255, 240, 160}, 220}, {"Load", {190, 240, 255}, 210}, {"Settings", {200, 255, 200}, 285}};
  static const Label kExit = {"Exit", {255, 195, 195}, 175};
  const uint32_t w = kLabelSheetW * 2, h = kCursorRowsTop + 3 * kLabelRowH * 2;
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 0);
  // The example's disc and square, which the particles use.
  for (uint32_t y = 0; y < 32; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      uint8_t alpha = 255;
      if (x < 32) {
        const double dx = x + 0.5 - 16.0, dy = y + 0.5 - 16.0, r = std::sqrt(dx * dx + dy * dy) / 15.0;
        alpha = r >= 1.0 ? 0 : static_cast<uint8_t>(std::lround(255.0 * (1.0 - r * r)));
      }
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = alpha;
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

}  // namespace

void addTitleSample(SampleArchive& archive) {
  archive.add("TITLE/bg01.tid", tid("title_bg", 128, 128, background), "title background (TID)");
  for (const char* sheet : {"parts00", "parts00_e", "parts00_e2"}) {
    archive.add(std::string("TITLE/") + sheet + ".tid", labelSheet(sheet, std::string(sheet) == "parts00_e2"),
                "title menu labels (TID)");
  }
  for (const char* sheet : {"tex01", "tex02_e", "tex03", "tex04"}) {
    archive.add(std::string("TITLE/parts/") + sheet + ".tid", ssaExampleTexture(sheet), "title animation sheet (TID)");
  }
  archive.add("TITLE/parts/tex02.tid", cursorSheet("tex02", false), "title cursor sheet (TID)");
  archive.add("TITLE/parts/tex02_e2.tid", cursorSheet("tex02_e2", true), "title cursor sheet for exit (TID)");
  // Each bank is the example animation with its last part named after the bank, so no two files match.
  auto animationNamed = [](const char* bank) {
    SsaWriterDocument doc = ssaExampleAnimation();
    if (!doc.parts.empty()) doc.parts.back().name = bank;
    return writeSsa(doc);
  };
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
    archive.add(path, animationNamed(path), "title cube particle (ssa)");
    std::snprintf(path, sizeof path, "TITLE/parts/title_number%02u.ssa", n);
    archive.add(path, animationNamed(path), "title number particle (ssa)");
  }
  for (const char* name : {"title_wa01", "title_wa02", "title_chara01", "title_logo01", "title_shitaji01"}) {
    archive.add(std::string("TITLE/parts/") + name + ".ssa", animationNamed(name), "title animation (ssa)");
  }
}

}  // namespace qvtools
