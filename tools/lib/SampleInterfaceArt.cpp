#include "SampleInterfaceArt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "SampleTexts.h"
#include "TextPicture.h"
#include "TidWriter.h"
#include "ui/sprite/UiSprite.h"

namespace qvtools {
namespace {

// Palette indices: a few fixed colours, then a ring of hues for pieces that only need to differ.
enum : uint8_t {
  kClear = 0,
  kWhite,
  kBlack,
  kBody,    // panel and plate fill
  kBorder,  // outlines
  kGlowSoft,  // translucent white, for glows laid over the backdrop
  kOrange,
  kYellow,
  kGreen,
  kCyan,
  kBlue,
  kBand,        // the key-guide band: dark and half see-through
  kGrey,        // the anti-aliased rim between white words and their outline
  kDarkYellow,  // the same for yellow words
  kPlate,       // the speaker's name plate, behind its dark letters
  kGlow,        // the glows' brighter core
  kHueFirst = 16,
};
constexpr int32_t kHues = 240;

uint8_t hue(int32_t n) { return static_cast<uint8_t>(kHueFirst + (static_cast<uint32_t>(n) * 37u) % kHues); }

// Stored A, R, G, B in ARGB-ordered files. `opaqueBody`: the window frames' sheet and the parts sheet
// (whose tab bars and list plates carry text too), whose body is opaque, since a player reads that
// text over whatever lies behind it.
std::vector<uint8_t> palette(bool opaqueBody = false) {
  std::vector<uint8_t> p(256 * 4, 0);
  auto set = [&](int32_t i, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 0xFF) {
    p[i * 4] = a;
    p[i * 4 + 1] = r;
    p[i * 4 + 2] = g;
    p[i * 4 + 3] = b;
  };
  set(kClear, 0, 0, 0, 0);
  set(kWhite, 255, 255, 255);
  set(kBlack, 0, 0, 0);
  set(kBody, 40, 52, 84, opaqueBody ? 0xFF : 0xE0);
  set(kBorder, 200, 200, 210);
  set(kOrange, 240, 140, 20);
  set(kYellow, 250, 220, 40);
  set(kGreen, 40, 220, 60);
  set(kCyan, 40, 210, 230);
  set(kBlue, 50, 90, 240);
  set(kGrey, 128, 128, 128);
  set(kDarkYellow, 125, 110, 20);
  set(kPlate, 236, 228, 200);
  set(kGlow, 255, 255, 255, 0x90);
  set(kGlowSoft, 255, 255, 255, 0x38);
  set(kBand, 16, 20, 36, 0xC0);
  for (int32_t i = 0; i < kHues; ++i) {
    const float h = static_cast<float>(i) * 6.0f / kHues, f = h - std::floor(h);
    const uint8_t up = static_cast<uint8_t>(40 + 200 * f), down = static_cast<uint8_t>(240 - 200 * f);
    const uint8_t rgb[6][3] = {{240, up, 40},  {down, 240, 40}, {40, 240, up},
                               {40, down, 240}, {up, 40, 240},  {240, 40, down}};
    const uint8_t* c = rgb[static_cast<int32_t>(h) % 6];
    set(kHueFirst + i, c[0], c[1], c[2]);
  }
  return p;
}

constexpr uint16_t kGlyphs[10] = {
    // Rows top to bottom, three bits each (left column highest).
    075557, 026227, 071747, 071717, 055711, 074717, 074757, 071111, 075757, 075717,
};

// One sheet in stored pixels (twice the layout pixels in each direction).
struct Sheet {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> index;

  void fill(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t c) {
    const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    const int32_t x1 = std::min(x + w, width), y1 = std::min(y + h, height);
    for (int32_t j = y0; j < y1; ++j)
      for (int32_t i = x0; i < x1; ++i) index[static_cast<size_t>(j) * width + i] = c;
  }
};

// A piece's rectangle in stored pixels.
struct Box {
  int32_t x, y, w, h;
};

Box stored(float x, float y, float w, float h) {
  return {static_cast<int32_t>(x * 2), static_cast<int32_t>(y * 2), static_cast<int32_t>(w * 2),
          static_cast<int32_t>(h * 2)};
}

// A piece's own edge: an eighth of its shorter side, at least two stored pixels.
int32_t edgeThickness(const Box& b) { return std::max(2, std::min(b.w, b.h) / 8); }

// Outline of `t` stored pixels on the chosen sides.
void border(Sheet& s, const Box& b, uint8_t c, bool left, bool top, bool right, bool bottom, int32_t t) {
  if (left) s.fill(b.x, b.y, t, b.h, c);
  if (right) s.fill(b.x + b.w - t, b.y, t, b.h, c);
  if (top) s.fill(b.x, b.y, b.w, t, c);
  if (bottom) s.fill(b.x, b.y + b.h - t, b.w, t, c);
}

void border(Sheet& s, const Box& b, uint8_t c, bool left, bool top, bool right, bool bottom) {
  border(s, b, c, left, top, right, bottom, edgeThickness(b));
}

// The glyph fills the box less an eighth of it on each side: 3 x 5 blocks.
void digit(Sheet& s, const Box& b, int32_t d, uint8_t c) {
  const int32_t mx = b.w / 8, my = b.h / 8;
  const int32_t bw = (b.w - 2 * mx) / 3, bh = (b.h - 2 * my) / 5;
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t col = 0; col < 3; ++col)
      if (sampleDigitBlock(d, col, r)) s.fill(b.x + mx + col * bw, b.y + my + r * bh, bw, bh, c);
}

// The status numbers' digits, 5 x 5 blocks (rows top to bottom, five bits each, left column highest):
// a glyph as wide as its cell allows, since the row of places keeps to the cell's 14-pixel pitch.
constexpr uint32_t kWideGlyphs[10] = {
    0x1F8C63F, 0x046108E, 0x1F0FE1F, 0x1F0BC3F, 0x118FC21, 0x1F87C3F, 0x1F87E3F, 0x1F08421, 0x1F8FE3F, 0x1F8FC3F,
};

bool wideDigitBlock(int32_t d, int32_t column, int32_t row) {
  return (kWideGlyphs[d] >> ((4 - row) * 5 + (4 - column)) & 1u) != 0;
}

// Fills the box's width but for about half a layout pixel a side, in even strokes.
void wideDigit(Sheet& s, const Box& b, int32_t d, uint8_t c) {
  const int32_t bw = (b.w - 2) / 5, bh = b.h / 5;
  const int32_t left = b.x + (b.w - 5 * bw) / 2, top = b.y + (b.h - 5 * bh) / 2;
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t col = 0; col < 5; ++col)
      if (wideDigitBlock(d, col, r)) s.fill(left + col * bw, top + r * bh, bw, bh, c);
}

// A number written small in the top-left of a plate, so labels and titles tell apart.
bool gNumbered = false;  // set when a cell falls back to a numbered plate

void number(Sheet& s, const Box& b, int32_t value, uint8_t c) {
  gNumbered = true;
  // Two digits fit the plate's width, and large pictures keep the number small in their corner.
  const int32_t ch = std::min({b.h * 2 / 3, (b.w - b.h / 3) * 5 / 6, 40}), cw = ch * 3 / 5;
  if (ch < 10) return;
  const Box first{b.x + std::min(b.h / 6, ch / 2), b.y + std::min((b.h - ch) / 2, ch / 2), cw, ch};
  const int32_t tens = value / 10, units = value % 10;
  if (tens > 0) digit(s, first, tens, c);
  digit(s, {first.x + (tens > 0 ? cw : 0), first.y, cw, ch}, units, c);
}

// The few capitals the pop-up plates spell, in the digits' 3 x 5 blocks.
uint16_t letterBlocks(char c) {
  switch (c) {
    case 'A': return 025755;
    case 'E': return 074747;
    case 'I': return 072227;
    case 'K': return 056465;
    case 'M': return 057755;
    case 'R': return 065655;
    case 'S': return 074717;
    case 'T': return 072222;
    case 'U': return 055557;
    case 'W': return 055775;
    default: return 0;
  }
}

// A word centred in the plate, as large as its height and width allow; digits among the letters.
void text(Sheet& s, const Box& b, const char* word, uint8_t c) {
  int32_t n = 0;
  while (word[n] != 0) ++n;
  if (n == 0) return;
  // Each character is 3 blocks wide with one block between: 4 n - 1 blocks across, 5 down.
  const int32_t block = std::min((b.h * 2 / 3) / 5, (b.w - b.h / 3) / (4 * n - 1));
  if (block < 1) return;
  const int32_t x0 = b.x + (b.w - block * (4 * n - 1)) / 2, y0 = b.y + (b.h - 5 * block) / 2;
  for (int32_t k = 0; k < n; ++k) {
    const char ch = word[k];
    const bool isDigit = ch >= '0' && ch <= '9';
    const uint16_t bits = isDigit ? kGlyphs[ch - '0'] : letterBlocks(ch);
    for (int32_t r = 0; r < 5; ++r)
      for (int32_t col = 0; col < 3; ++col)
        if ((bits >> ((4 - r) * 3 + (2 - col)) & 1u) != 0)
          s.fill(x0 + (4 * k + col) * block, y0 + r * block, block, block, c);
  }
}

// Words in the system font, outlined in black so that they read on any plate behind them. FreeType
// draws them into a clear patch of the box's size; its coverage is then put on the palette: ink, a
// half-tone rim for the anti-aliased edge, and the outline around both. Too long a text is drawn
// smaller until it fits the box less a margin on each side.
void words(Sheet& s, const Box& b, const std::string& say, uint8_t ink, uint8_t rim, bool centred) {
  const int32_t margin = std::max(4, b.h / 6);
  int32_t size = b.h * 7 / 10;
  const int32_t wide = pictureTextWidth(say, size);
  if (wide <= 0 || b.w <= 2 * margin) return;
  if (wide > b.w - 2 * margin) size = size * (b.w - 2 * margin) / wide;
  if (size < 6) return;
  std::vector<uint8_t> patch(static_cast<size_t>(b.w) * static_cast<size_t>(b.h) * 4, 0);
  const int32_t x = centred ? (b.w - pictureTextWidth(say, size)) / 2 : margin;
  std::string error;
  if (!drawPictureText(patch, b.w, b.h, x, (b.h + size * 7 / 10) / 2, size, say, {255, 255, 255}, error)) return;
  const auto cover = [&](int32_t i, int32_t j) -> int32_t {
    if (i < 0 || j < 0 || i >= b.w || j >= b.h) return 0;
    return patch[(static_cast<size_t>(j) * static_cast<size_t>(b.w) + static_cast<size_t>(i)) * 4 + 3];
  };
  const int32_t edge = std::max(1, b.h / 24);
  for (int32_t j = 0; j < b.h; ++j)
    for (int32_t i = 0; i < b.w; ++i) {
      const int32_t c = cover(i, j);
      uint8_t colour = kClear;
      if (c >= 144) {
        colour = ink;
      } else if (c >= 48) {
        colour = rim;
      } else {
        for (int32_t dj = -edge; dj <= edge && colour == kClear; ++dj)
          for (int32_t di = -edge; di <= edge && colour == kClear; ++di)
            if (cover(i + di, j + dj) >= 96) colour = kBlack;
      }
      if (colour != kClear) s.fill(b.x + i, b.y + j, 1, 1, colour);
    }
}

// Screen titles by title id (sprite 446 + id), named as the screens that show them.
constexpr const char* kTitleWords[30] = {
    "Menu",       "Items",          "Equipment", "Party",      "Library",    "System",
    "Party Order", "Formation",     "Plans",     "Missions",   "Characters", "Dungeons",
    "Monsters",   "Play Data",      "Help",      "Settings",   "Archive",    "Events",
    "Gallery",    "Sound Test",     "Guild",     "Take a Mission", "Report", "Give Up",
    "Shop",       "Buy and Equip",  "Buy",       "Sell",       "Equip",      "Class Change"};

// Command labels by the wheel's sprite index u (sprites 330 + u and 359 + u): commands 1 to 18 are
// u 0 to 17, 23 to 28 are u 18 to 23, and the shop's 21, 19, 20, 22 are u 24 to 27.
constexpr const char* kCommandWords[29] = {
    "Items",      "Equip",    "Party",    "Library",  "System",    "Party Order",
    "Formation",  "Plans",    "Missions", "Characters", "Dungeons", "Monsters",
    "Play Data",  "Help",     "Save",     "Load",     "Settings",  "To Title",
    "Events",     "Gallery",  "Sound Test", "Take a Mission", "Report", "Give Up",
    "Buy and equip", "Buy",   "Sell",     "Equip",    nullptr};

void shape(Sheet& s, const Box& b, int32_t kind, uint8_t c) {
  const float cx = b.x + b.w * 0.5f, cy = b.y + b.h * 0.5f, r = std::min(b.w, b.h) * 0.42f;
  for (int32_t j = b.y; j < b.y + b.h; ++j)
    for (int32_t i = b.x; i < b.x + b.w; ++i) {
      const float dx = (i + 0.5f - cx) / r, dy = (j + 0.5f - cy) / r;
      bool in = false;
      switch (kind % 4) {
        case 0: in = dx * dx + dy * dy <= 1.0f; break;                   // disc
        case 1: in = std::fabs(dx) + std::fabs(dy) <= 1.0f; break;       // diamond
        case 2: in = dy <= 0.8f && std::fabs(dx) * 2.0f <= dy + 1.0f; break;  // triangle
        default: in = std::fabs(dx) <= 0.8f && std::fabs(dy) <= 0.8f; break;  // square
      }
      if (in) s.fill(i, j, 1, 1, c);
    }
}

// A triangle pointing right, filling the box.
void arrow(Sheet& s, const Box& b, uint8_t c) {
  for (int32_t j = 0; j < b.h; ++j) {
    const int32_t half = b.h / 2, reach = b.w * (half - std::abs(j - half)) / std::max(half, 1);
    s.fill(b.x, b.y + j, reach, 1, c);
  }
}

bool inRange(int32_t n, int32_t first, int32_t last) { return n >= first && n <= last; }

// A white sparkle on a clear cell, for the field's particle bursts to tint: a four-pointed star
// (pointed) or a round glint.
void sparkle(Sheet& s, const Box& b, bool pointed) {
  const float cx = b.x + b.w * 0.5f, cy = b.y + b.h * 0.5f, r = std::min(b.w, b.h) * 0.45f;
  for (int32_t j = b.y; j < b.y + b.h; ++j)
    for (int32_t i = b.x; i < b.x + b.w; ++i) {
      const float dx = std::fabs(i + 0.5f - cx) / r, dy = std::fabs(j + 0.5f - cy) / r;
      const bool in = pointed ? std::sqrt(dx) + std::sqrt(dy) <= 1.0f : dx * dx + dy * dy <= 0.5f;
      if (in) s.fill(i, j, 1, 1, kWhite);
    }
}

// The digit sets: first slot of each and its colour.
struct DigitSet {
  int32_t first;
  uint8_t colour;
};
constexpr DigitSet kDigitSets[] = {{8, kWhite}, {39, kYellow}, {69, kWhite}, {83, kCyan}, {95, kOrange}};

// Three-piece bars and the panel pieces: which outer sides each piece carries.
struct Framed {
  int32_t first, count;
  uint8_t sides[9];  // bits: 1 left, 2 top, 4 right, 8 bottom
};
constexpr Framed kFramed[] = {
    {225, 3, {11, 10, 14}}, {228, 3, {11, 10, 14}}, {275, 3, {11, 10, 14}}, {278, 3, {11, 10, 14}},
    {497, 3, {11, 10, 14}}, {506, 3, {11, 10, 14}}, {518, 3, {11, 10, 14}}, {261, 3, {7, 5, 13}},
    {264, 3, {7, 5, 13}},   {267, 3, {7, 5, 13}},
    {308, 9, {3, 2, 6, 1, 4, 9, 8, 12, 0}},        {488, 9, {3, 2, 6, 1, 0, 4, 9, 8, 12}},
    {305, 3, {11, 10, 14}},  // the full map's name plate
    {317, 9, {3, 2, 6, 1, 0, 4, 9, 8, 12}},        // the map legend's frame
};

const char* drawNamedCell(Sheet* s, int32_t n, const Box& b);
void disc(Sheet& s, const Box& b, uint8_t fill, uint8_t edge, float scale);
void plate(Sheet& s, const Box& b, uint8_t fill, uint8_t edge, int32_t line = 4);

// The columns of an order-column cell (of 96) that a member's face covers.
constexpr int32_t kOrderFaceWidth = 73;

void drawSlot(Sheet& s, int32_t n, const Box& b) {
  // The small digits fill the lower ten rows of their cells: the party's status cuts them four rows
  // lower than the cells lie, the status cards at the cells themselves, and both show these rows whole.
  if (inRange(n, 8, 17)) return wideDigit(s, {b.x, b.y + b.h * 4 / 14, b.w, b.h * 10 / 14}, n - 8, kWhite);
  if (drawNamedCell(&s, n, b) != nullptr) return;
  for (const DigitSet& set : kDigitSets)
    if (inRange(n, set.first, set.first + 9)) return digit(s, b, n - set.first, set.colour);
  switch (n) {
    case 5: case 28: case 250: return s.fill(b.x, b.y, b.w, b.h, kGreen);   // gauge fills
    case 6: return s.fill(b.x, b.y, b.w, b.h, kOrange);
    case 131: return s.fill(b.x, b.y, b.w, b.h, kCyan);
    case 24: return s.fill(b.x, b.y, b.w * kOrderFaceWidth / 96, b.h, kWhite);  // the order column's flash, added over a face
    case 510: return s.fill(b.x, b.y, b.w, b.h, kYellow);
    case 7: case 29: case 251: case 511:  // gauge frames: hollow, the fill shows inside
    case 328:                             // the corner map's frame: the map shows inside
      return border(s, b, kBorder, true, true, true, true);
    case 327: return s.fill(b.x, b.y, b.w, b.h, kBody);  // the corner map's backing, its mask
    case 285: return sparkle(s, b, false);  // the particle bursts' glint
    case 286: return sparkle(s, b, true);   // and their star
    default: break;
  }
  for (const Framed& f : kFramed)
    if (inRange(n, f.first, f.first + f.count - 1)) {
      const uint8_t sides = f.sides[n - f.first];
      // A three-piece bar's edges take its first end's thickness: a thin middle piece would otherwise
      // carry thinner edges, a notch in the bar wherever it is stretched.
      int32_t texture = 0;
      float x = 0, y = 0, w = 0, h = 0;
      const int32_t t = f.count == 3 && uiSpriteLayout(f.first, 0, &texture, &x, &y, &w, &h)
                            ? edgeThickness(stored(x, y, w, h))
                            : edgeThickness(b);
      // The lit plate (225) is the row under a list's cursor: it stands out from the plain one (228).
      if (f.first == 225) {
        s.fill(b.x, b.y, b.w, b.h, kBlue);
        return border(s, b, kCyan, sides & 1, sides & 2, sides & 4, sides & 8, t);
      }
      // The skill slot list's section bars (497) carry dark section heads: a light band like the list
      // heads', not a blue that reads as the cursor's row.
      s.fill(b.x, b.y, b.w, b.h, f.first == 497 ? static_cast<uint8_t>(kPlate) : f.first == 506 ? hue(f.first) : static_cast<uint8_t>(kBody));
      return border(s, b, kBorder, sides & 1, sides & 2, sides & 4, sides & 8, t);
    }
  if (inRange(n, 161, 224)) return shape(s, b, 0, hue(n));  // particle cells: one dot each
  // The battle pop-up plates: the miss and status words (the element marks are named cells).
  if (inRange(n, 142, 143)) return text(s, b, n == 142 ? "MISS" : "STATUS", n == 142 ? kWhite : kGreen);
  if (inRange(n, 388, 445) || inRange(n, 291, 307) || inRange(n, 514, 516) || inRange(n, 271, 274) || n == 270) {
    const int32_t k = inRange(n, 388, 445) ? (n - 388) % 29 : n;
    return shape(s, b, k, hue(k * 7 + 3));
  }
  // Labels and titles are words alone: the wheel's plates and the banner lie behind them.
  if (inRange(n, 330, 387) && kCommandWords[(n - 330) % 29] != nullptr)
    return words(s, b, kCommandWords[(n - 330) % 29], kWhite, kGrey, false);
  if (inRange(n, 446, 475)) return words(s, b, kTitleWords[n - 446], kYellow, kDarkYellow, true);
  // The level-up page: the arrow between an old and a new level (the new level's digits stand 42
  // pixels in, so the arrow keeps to the strip before them), and the frame over the member's face.
  if (n == 290) return arrow(s, {b.x + b.w * 8 / 100, b.y + b.h * 19 / 100, b.w * 11 / 100, b.h * 20 / 100}, kYellow);
  // The level-up page: its plate, light behind the face and dark where the name and levels stand, and
  // the frame round the face's cell (the face is 136 wide at the page's left).
  const int32_t faceCell = b.w * 138 / 424;
  if (n == 288) return plate(s, {b.x, b.y, faceCell, b.h}, kClear, kBorder, 6);
  if (n == 289) {
    plate(s, b, kBody, kBorder, 4);
    return s.fill(b.x + 4, b.y + 4, faceCell - 8, b.h - 8, kPlate);
  }
  // The result rows' panel: light from edge to edge under its heading band, as the rows' plates span
  // the panel's width.
  if (n == 287) {
    plate(s, b, kPlate, hue(n), 4);
    s.fill(b.x, b.y, b.w, b.h * 68 / 304, hue(n));
    return words(s, {b.x, b.y, b.w, b.h * 64 / 304}, "Results", kYellow, kDarkYellow, true);
  }
  s.fill(b.x, b.y, b.w, b.h, kBody);
  border(s, b, hue(n), true, true, true, true);
  // The battle result's words: its panel's heading, the record mark and the level label.
  if (n == 137) return words(s, b, "Record", kYellow, kDarkYellow, true);
  if (n == 249) return words(s, b, "Lv", kWhite, kGrey, true);
  if (inRange(n, 330, 387)) return number(s, b, (n - 330) % 29, kWhite);  // the label no command uses
  number(s, b, n % 100, hue(n + 120));
}

// Pieces drawn as what the screens use them for --------------------------------------------------

// A doorway with a round top, rimmed in `rim`, and a white arrow in it: up and out of the dungeon
// (`way` 0), on to the next area (1, right) or back the way the party came (-1, left).
void exitMark(Sheet& s, const Box& b, uint8_t rim, int32_t way) {
  const float w = b.w * 0.72f, left = b.x + (b.w - w) * 0.5f, top = b.y + b.h * 0.06f, bottom = b.y + b.h * 0.96f;
  const float r = w * 0.5f, cx = left + r, rimWidth = std::max(3.0f, w / 9.0f);
  for (int32_t j = b.y; j < b.y + b.h; ++j)
    for (int32_t i = b.x; i < b.x + b.w; ++i) {
      const float x = i + 0.5f, y = j + 0.5f;
      if (x < left || x > left + w || y < top || y > bottom) continue;
      // Distance inward from the doorway's outline.
      float in = std::min({x - left, left + w - x, bottom - y});
      if (y < top + r) in = std::min(in, r - std::hypot(x - cx, y - (top + r)));
      else in = std::min(in, y - top);
      if (in < 0.0f) continue;
      s.fill(i, j, 1, 1, in < rimWidth ? rim : static_cast<uint8_t>(kBody));
    }
  // The arrow: a shaft and a head, pointing its way, in the doorway's middle.
  const float mx = cx, my = top + (bottom - top) * 0.58f, len = w * 0.62f, shaft = w * 0.09f, head = w * 0.22f;
  for (int32_t j = b.y; j < b.y + b.h; ++j)
    for (int32_t i = b.x; i < b.x + b.w; ++i) {
      float along = i + 0.5f - mx, across = j + 0.5f - my;  // along the arrow, across it
      if (way == 0) {
        along = my - (j + 0.5f);
        across = i + 0.5f - mx;
      } else if (way < 0) {
        along = -along;
      }
      const float tip = len * 0.5f, neck = tip - head * 1.1f;
      const bool inShaft = along >= -tip && along <= neck && std::fabs(across) <= shaft;
      const bool inHead = along > neck && along <= tip && std::fabs(across) <= head * (tip - along) / (tip - neck);
      if (inShaft || inHead) s.fill(i, j, 1, 1, kWhite);
    }
}

// A plate: filled, with an outline of `line` stored pixels.
void plate(Sheet& s, const Box& b, uint8_t fill, uint8_t edge, int32_t line) {
  s.fill(b.x, b.y, b.w, b.h, fill);
  s.fill(b.x, b.y, b.w, line, edge);
  s.fill(b.x, b.y + b.h - line, b.w, line, edge);
  s.fill(b.x, b.y, line, b.h, edge);
  s.fill(b.x + b.w - line, b.y, line, b.h, edge);
}

// A disc of `fill` with a ring of `edge` (no ring when they are the same).
void disc(Sheet& s, const Box& b, uint8_t fill, uint8_t edge, float scale = 0.46f) {
  const float cx = b.x + b.w * 0.5f, cy = b.y + b.h * 0.5f, r = std::min(b.w, b.h) * scale;
  for (int32_t j = b.y; j < b.y + b.h; ++j)
    for (int32_t i = b.x; i < b.x + b.w; ++i) {
      const float d = std::hypot(i + 0.5f - cx, j + 0.5f - cy);
      if (d <= r) s.fill(i, j, 1, 1, d >= r - std::max(2.0f, r / 8) ? edge : fill);
    }
}

// A soft glow: a bright core fading to the translucent rim (a vertical column, or a round dot).
void glow(Sheet& s, const Box& b, bool column) {
  const float cx = b.x + b.w * 0.5f, cy = b.y + b.h * 0.5f;
  for (int32_t j = b.y; j < b.y + b.h; ++j)
    for (int32_t i = b.x; i < b.x + b.w; ++i) {
      const float dx = std::fabs(i + 0.5f - cx) / (b.w * 0.5f), dy = std::fabs(j + 0.5f - cy) / (b.h * 0.5f);
      const float d = column ? dx : std::hypot(dx, dy);
      if (d <= 0.35f) s.fill(i, j, 1, 1, column ? kGlow : kWhite);
      else if (d <= 0.7f) s.fill(i, j, 1, 1, column ? kGlowSoft : kGlow);
      else if (d <= 1.0f && !column) s.fill(i, j, 1, 1, kGlowSoft);
    }
}

// The menu backdrop's wave band: its width is stretched across the whole screen under the band's
// waves, so the light only changes downwards: a bright crest along the top, a soft glow under it, and
// clear towards the foot.
void lightBand(Sheet& s, const Box& b) {
  for (int32_t j = b.y; j < b.y + b.h; ++j) {
    const float v = (static_cast<float>(j - b.y) + 0.5f) / static_cast<float>(b.h);
    if (v <= 0.1f) s.fill(b.x, j, b.w, 1, kGlow);
    else if (v <= 0.6f) s.fill(b.x, j, b.w, 1, kGlowSoft);
  }
}

// A triangle pointing left or right, filling the box less a margin.
void pointer(Sheet& s, const Box& b, bool right, uint8_t c) {
  const int32_t m = std::max(2, std::min(b.w, b.h) / 8);
  const Box in{b.x + m, b.y + m, b.w - 2 * m, b.h - 2 * m};
  for (int32_t j = 0; j < in.h; ++j) {
    const int32_t half = in.h / 2, reach = in.w * (half - std::abs(j - half)) / std::max(half, 1);
    s.fill(right ? in.x : in.x + in.w - reach, in.y + j, reach, 1, c);
  }
}

// The lists' cursor (and the bobbing marker that shares its cell): a gold arrow head pointing right
// with a dark rim and a light bevel along its upper edge. The cell is drawn 40 left of a list's rows,
// its middle a little above their text's: the arrow keeps to the cell's left part and a little below
// its middle, so that, swaying 3 pixels either way, it points at the row from outside the list's
// frame, even for a list 18 from the screen's edge.
void listCursorArrow(Sheet& s, const Box& b) {
  const float x0 = b.x + b.w * 6.0f / 32.0f, x1 = b.x + b.w * 16.0f / 32.0f;
  const float cy = b.y + b.h * 0.57f, half = b.h * 0.22f, rim = std::max(2.0f, b.w / 32.0f);
  const auto inside = [&](float x, float y, float grow) {
    return x >= x0 - grow && x <= x1 + grow && std::fabs(y - cy) <= half * (x1 - x) / (x1 - x0) + grow;
  };
  for (int32_t j = b.y; j < b.y + b.h; ++j)
    for (int32_t i = b.x; i < b.x + b.w; ++i) {
      const float x = i + 0.5f, y = j + 0.5f;
      if (inside(x, y, 0.0f)) s.fill(i, j, 1, 1, y < cy && !inside(x, y - rim, 0.0f) ? kPlate : kYellow);
      else if (inside(x, y, rim)) s.fill(i, j, 1, 1, kBlack);
    }
}

// A small picture over a menu icon's disc: `paint` gives the colour at a point of the cell (fractions
// 0..1 across and down; kClear for none), and a black rim goes round what it paints so the picture
// reads on any disc.
template <typename Paint>
void iconPicture(Sheet& s, const Box& b, Paint paint) {
  const int32_t rim = std::max(2, b.w / 32);
  std::vector<uint8_t> ink(static_cast<size_t>(b.w) * static_cast<size_t>(b.h), kClear);
  for (int32_t j = 0; j < b.h; ++j)
    for (int32_t i = 0; i < b.w; ++i)
      ink[static_cast<size_t>(j) * b.w + i] = paint((i + 0.5f) / b.w, (j + 0.5f) / b.h);
  const auto at = [&](int32_t i, int32_t j) {
    return i < 0 || j < 0 || i >= b.w || j >= b.h ? uint8_t{kClear} : ink[static_cast<size_t>(j) * b.w + i];
  };
  for (int32_t j = 0; j < b.h; ++j)
    for (int32_t i = 0; i < b.w; ++i) {
      uint8_t c = at(i, j);
      for (int32_t dj = -rim; dj <= rim && c == kClear; ++dj)
        for (int32_t di = -rim; di <= rim && c == kClear; ++di)
          if (di * di + dj * dj <= rim * rim && at(i + di, j + dj) != kClear) c = kBlack;
      if (c != kClear) s.fill(b.x + i, b.y + j, 1, 1, c);
    }
}

// Whether (x, y) lies in the ellipse round (cx, cy) with radii rx, ry.
bool inEllipse(float x, float y, float cx, float cy, float rx, float ry) {
  const float dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0f;
}

// A gold coin seen face on: a darker rim round a gold face with a struck bar down its middle.
uint8_t coinFace(float x, float y, float cx, float cy, float r) {
  if (!inEllipse(x, y, cx, cy, r, r)) return kClear;
  if (!inEllipse(x, y, cx, cy, r * 0.78f, r * 0.78f)) return kDarkYellow;
  return std::fabs(x - cx) < r * 0.12f && std::fabs(y - cy) < r * 0.45f ? kDarkYellow : kYellow;
}

// The shop's Buy: a drawstring purse, its neck tied with a gold cord, a coin stamped on its belly.
uint8_t coinPurse(float x, float y) {
  if (const uint8_t coin = coinFace(x, y, 0.5f, 0.66f, 0.12f); coin != kClear) return coin;
  if (inEllipse(x, y, 0.5f, 0.64f, 0.28f, 0.24f)) {
    // A light patch high on the left of the bag, as if lit from there.
    return inEllipse(x, y, 0.36f, 0.54f, 0.05f, 0.07f) ? kPlate : kOrange;
  }
  const float off = std::fabs(x - 0.5f);
  if (y >= 0.35f && y <= 0.43f && off <= 0.14f) return kYellow;  // the cord
  // The gathered cloth above it flares out to a frilled edge round the dark mouth.
  const float frill = 0.18f + 0.03f * std::fabs(std::sin(x * 40.0f));
  if (y >= frill && y < 0.35f && off <= 0.07f + (0.35f - y) * 0.9f)
    return inEllipse(x, y, 0.5f, 0.215f, 0.15f, 0.03f) ? kDarkYellow : kOrange;
  return kClear;
}

// The shop's Sell: a coin dropping onto a short stack in an open hand, whose sleeve's cuff shows at
// the wrist.
uint8_t coinsInHand(float x, float y) {
  if (const uint8_t coin = coinFace(x, y, 0.50f, 0.22f, 0.11f); coin != kClear) return coin;
  // The stack, seen a little from above: a gold top over the coins' edges, a light line between two.
  constexpr float kCx = 0.47f, kRx = 0.15f, kRy = 0.05f, kTop = 0.42f, kFoot = 0.54f;
  if (inEllipse(x, y, kCx, kTop, kRx, kRy)) return kYellow;
  if (std::fabs(x - kCx) <= kRx && y > kTop && (y <= kFoot || inEllipse(x, y, kCx, kFoot, kRx, kRy))) {
    const float below = y - kTop - kRy * std::sqrt(std::max(0.0f, 1.0f - (x - kCx) * (x - kCx) / (kRx * kRx)));
    return below > 0.0f && std::fmod(below, 0.045f) < 0.012f ? kYellow : kDarkYellow;
  }
  // The sleeve's cuff, slanting down to the right from the palm's end.
  const float slant = (x - 0.70f) * 0.5f;
  if (x >= 0.70f && x <= 0.84f && y >= 0.56f + slant && y <= 0.74f + slant) return kBlue;
  if (y >= 0.54f && inEllipse(x, y, 0.46f, 0.54f, 0.29f, 0.19f)) return kPlate;  // the cupped palm
  if (inEllipse(x, y, 0.19f, 0.50f, 0.06f, 0.10f)) return kPlate;               // the fingertips, curled up
  return kClear;
}

// The menu icons by the wheel's index: a sign on a disc of the command's colour (Buy and Sell are
// pictures instead).
constexpr const char* kCommandSigns[29] = {
    "\u2697", "\u2694", "\u263A", "\u2261", "\u2699", "\u21C5", "\u2237", "\u2691", "\u2709", "\u263A",
    "\u25B2", "\u2620", "\u25F7", "?",      "\u2193", "\u2191", "\u2699", "\u2302", "\u25B6", "\u25A3",
    "\u266A", "\u271A", "\u2713", "\u2717", "\u2694", "",       "",       "\u2694", "\u2605"};

// A pad button as the battle's command windows show it: a dark round button with its mark (0 circle,
// 1 cross, 2 square, 3 triangle) or its letters, at the left of its strip.
void padButton(Sheet& s, const Box& b, int32_t mark, const char* letters, bool lit) {
  const Box knob{b.x, b.y, b.h, b.h};
  disc(s, knob, kBlack, lit ? kYellow : kBorder, 0.48f);
  const float cx = knob.x + knob.w * 0.5f, cy = knob.y + knob.h * 0.5f, m = knob.h * 0.22f, t = knob.h * 0.06f + 1;
  static const uint8_t kMarks[4] = {kOrange, kCyan, kBorder, kGreen};
  if (letters != nullptr) return words(s, knob, letters, kWhite, kGrey, true);
  for (int32_t j = knob.y; j < knob.y + knob.h; ++j)
    for (int32_t i = knob.x; i < knob.x + knob.w; ++i) {
      const float dx = i + 0.5f - cx, dy = j + 0.5f - cy, d = std::hypot(dx, dy);
      bool in = false;
      switch (mark) {
        case 0: in = d <= m && d >= m - 2 * t; break;
        case 1: in = std::fabs(dx) <= m && std::fabs(dy) <= m && (std::fabs(dx - dy) <= 1.5f * t || std::fabs(dx + dy) <= 1.5f * t); break;
        case 2: in = std::max(std::fabs(dx), std::fabs(dy)) <= m && std::max(std::fabs(dx), std::fabs(dy)) >= m - 2 * t; break;
        default: in = dy <= m * 0.7f && dy >= -m && std::fabs(dx) <= (dy + m) * 0.6f; break;
      }
      if (in) s.fill(i, j, 1, 1, kMarks[mark]);
    }
}

// The battle's command buttons (sprites 113 to 121, lit 122 to 130): each shows the pad button that
// works its command. 113 the item list (square), 114 the jump (cross), 115 the direction (L), 116 the
// skill list (triangle), 117 the attack (circle), 118 and 119 the end of the turn (R), and 120 and
// 121 the decide and cancel of a list entry's target confirmation (circle and cross).
struct CommandButton {
  int32_t mark;         // -1 for letters
  const char* letters;
};
constexpr CommandButton kCommandButtons[9] = {{2, nullptr},  {1, nullptr},  {-1, "L"},      {3, nullptr},    {0, nullptr},
                                              {-1, "R"},     {-1, "R"},     {0, nullptr},   {1, nullptr}};

// The battle commands' labels by sprite 105 to 110: 107 stands on the skill list's command, 108 on
// the item list's, 109 on the jump's (the command whose click is the pad's jump button).
constexpr const char* kBattleLabels[6] = {"End Turn", "Escape", "Skills", "Items", "Jump", "Attack"};

// The equipment screen's tabs: its equipment, its skills, its classes.
constexpr const char* kTabWords[3] = {"Gear", "Skills", "Class"};

// What each element mark says, for the cell list.
const char* elementMarkSays(int32_t n) {
  static const std::array<std::string, 10> says = [] {
    std::array<std::string, 10> out;
    for (int32_t k = 0; k < 10; ++k)
      out[k] = std::string("element mark \"") + sampleElementName(k % 5) + (k < 5 ? "\", weak" : "\", resisted");
    return out;
  }();
  return says[n - 144].c_str();
}

// Draws the pieces whose use the screens name and says what each shows; null for the others.
// The element marks over a struck unit: the element's name as the sample's texts give it, and an arrow
// up in orange where the unit is weak to it (144 to 148) or down in cyan where it resists (149 to 153).
// Word and arrow keep to the middle of the cell: the mark pops up at twice its size, and foes may stand
// close together.
void elementMark(Sheet& s, const Box& b, int32_t n) {
  const bool weak = n <= 148;
  const char* name = sampleElementName(n - (weak ? 144 : 149));
  const uint8_t ink = weak ? kOrange : kCyan;
  const int32_t line = b.h * 13 / 16, margin = std::max(4, line / 6);
  const int32_t wordW = pictureTextWidth(name, line * 7 / 10) + 2 * margin;
  const int32_t tipW = b.h / 2, left = b.x + (b.w - wordW - tipW) / 2;
  words(s, {left, b.y + (b.h - line) / 2, wordW, line}, name, ink, weak ? kDarkYellow : kBlue, true);
  // The arrow, outlined in black as the word is.
  const int32_t edge = std::max(1, line / 24);
  const Box tip{left + wordW, b.y + b.h / 5, tipW, b.h * 3 / 5};
  for (int32_t pass = 0; pass < 2; ++pass) {
    const int32_t grow = pass == 0 ? edge : 0;
    const Box t{tip.x - grow, tip.y - grow, tip.w + 2 * grow, tip.h + 2 * grow};
    for (int32_t j = 0; j < t.h; ++j) {
      const int32_t row = weak ? j : t.h - 1 - j, reach = t.w * (row + 1) / t.h;
      s.fill(t.x + (t.w - reach) / 2, t.y + j, reach, 1, pass == 0 ? static_cast<uint8_t>(kBlack) : ink);
    }
  }
}

const char* drawNamedCell(Sheet* s, int32_t n, const Box& b) {
  const auto draw = [s](auto&& f) {
    if (s != nullptr) f(*s);
  };
  if (inRange(n, 144, 153)) {
    draw([&](Sheet& t) { elementMark(t, b, n); });
    return elementMarkSays(n);
  }
  switch (n) {
    case 3:
    case 4:
    case 509: {
      // Gauge labels: HP and SP a tab on the left end of their gauge, EXP before the wide one. The caps
      // are taller than the gaps the screens leave between stacked gauges (the status pane's HP gauge
      // ends where the SP cap's lower half begins), so each label keeps to the part of its cap that
      // no neighbour reaches: the lower half of HP and SP, the gauge's own row for EXP.
      const char* say = n == 3 ? "HP" : n == 4 ? "SP" : "EXP";
      const Box label = n == 509 ? Box{b.x, b.y, b.w, b.h * 2 / 3} : Box{b.x, b.y + b.h / 2, b.w * 13 / 16, b.h / 2};
      // The tab's capitals fill its height inside the rim: the words are set from a box 13/8 of the
      // tab's height centred on it, and having no descenders they still sit inside the tab.
      const Box ink = n == 509 ? label : Box{label.x, label.y - label.h * 5 / 16, label.w, label.h * 13 / 8};
      draw([&](Sheet& t) {
        plate(t, label, kBody, n == 3 ? kGreen : n == 4 ? kOrange : kYellow, 2);
        words(t, ink, say, kWhite, kGrey, true);
      });
      return n == 3 ? "label \"HP\"" : n == 4 ? "label \"SP\"" : "label \"EXP\"";
    }
    case 270: draw([&](Sheet& t) { listCursorArrow(t, b); }); return "list cursor";
    case 329: draw([&](Sheet& t) { plate(t, b, kBody, kBorder); }); return "talk portrait backdrop";
    case 132:
      // Drawn 21 right and 22 below the dial's corner, so the dial's middle (128, 128 from the corner)
      // stands at (107, 106) in the cell: a half ring round it, just outside the AP ring.
      draw([&](Sheet& t) {
        const float cx = static_cast<float>(b.x) + 214.0f, cy = static_cast<float>(b.y) + 212.0f;
        for (int32_t y = b.y; y < b.y + b.h; ++y)
          for (int32_t x = b.x; x < b.x + b.w; ++x) {
            const float d = std::hypot(static_cast<float>(x) + 0.5f - cx, static_cast<float>(y) + 0.5f - cy);
            if (d >= 196.0f && d < 206.0f) t.fill(x, y, 1, 1, kBorder);
          }
      });
      return "AP dial rim";
    case 133: draw([&](Sheet& t) { t.fill(b.x + b.w / 3, b.y, b.w - 2 * (b.w / 3), b.h, kYellow); }); return "AP dial needle";
    case 231: draw([&](Sheet& t) { lightBand(t, b); }); return "backdrop light band";
    case 232: draw([&](Sheet& t) { glow(t, b, false); }); return "backdrop glint";
    case 233:
      draw([&](Sheet& t) { words(t, b, "\u2713", kGreen, kGreen, true); });
      return "can-wear mark";
    case 234:
      draw([&](Sheet& t) {
        plate(t, {b.x + b.w / 2, b.y, b.w / 2, b.h / 2}, kYellow, kDarkYellow);
        words(t, {b.x + b.w / 2, b.y, b.w / 2, b.h / 2}, "E", kWhite, kGrey, true);
      });
      return "worn mark";
    case 235: draw([&](Sheet& t) { plate(t, b, kBlue, kCyan, 6); }); return "command plate, chosen";
    case 236: draw([&](Sheet& t) { plate(t, b, kBody, kBorder); }); return "command plate";
    case 237:
    case 238:
      draw([&](Sheet& t) {
        t.fill(b.x, b.y, b.w, b.h, kBody);
        t.fill(b.x, b.y + b.h - 6, b.w, 6, kYellow);
        if (n == 238) t.fill(b.x, b.y, 6, b.h, kYellow);
      });
      return n == 237 ? "menu banner" : "menu banner end";
    case 239: case 240: case 241: case 247:
      draw([&](Sheet& t) { plate(t, b, kBody, kBorder); });
      return n == 239 ? "name plate" : n == 240 ? "play-time plate" : n == 241 ? "money plate" : "member card";
    case 242: draw([&](Sheet& t) { words(t, b, "\u263A", kCyan, kCyan, true); }); return "name mark";
    case 527:
    case 528:
      // The shop's count: a yellow triangle above it pointing up (more), one below pointing down (fewer).
      draw([&](Sheet& t) {
        const int32_t m = std::max(2, b.h / 8), h = b.h - 2 * m, w = b.w - 2 * m;
        for (int32_t j = 0; j < h; ++j) {
          const int32_t depth = n == 527 ? j : h - 1 - j, reach = w * (depth + 1) / h;
          t.fill(b.x + m + (w - reach) / 2, b.y + m + j, reach, 1, kYellow);
        }
      });
      return n == 527 ? "count up mark" : "count down mark";
    case 243: draw([&](Sheet& t) { words(t, b, "\u25F7", kWhite, kGrey, true); }); return "clock mark";
    case 244:
      draw([&](Sheet& t) { disc(t, b, kYellow, kDarkYellow); });
      return "coin mark";
    case 245: draw([&](Sheet& t) { words(t, b, "G", kYellow, kDarkYellow, true); }); return "currency \"G\"";
    case 246:
      // A rim round the whole card, as thin as the card's own outline is.
      draw([&](Sheet& t) { plate(t, b, kClear, kYellow, 6); });
      return "card highlight";
    case 248:
      draw([&](Sheet& t) {
        plate(t, b, kBody, kBorder, 6);
        words(t, {b.x, b.y + b.h / 3, b.w, b.h / 8}, "Empty", kGrey, kGrey, true);
      });
      return "empty card";
    case 252: draw([&](Sheet& t) { words(t, b, "\u2605", kYellow, kDarkYellow, true); }); return "leader star";
    case 253: draw([&](Sheet& t) { glow(t, b, false); }); return "leader glow";
    case 254: case 255: case 256: case 257: {
      static const char* const kSlots[4] = {"1", "2", "3", "4"};
      draw([&](Sheet& t) {
        disc(t, b, kBlue, kCyan);
        words(t, b, kSlots[n - 254], kWhite, kGrey, true);
      });
      return "formation slot number";
    }
    case 258: draw([&](Sheet& t) { plate(t, b, kBody, kCyan); }); return "formation badge";
    case 259:
      // A thin frame round the picture's foot, and the light band the member's dark name is written on.
      draw([&](Sheet& t) {
        plate(t, b, kClear, kBorder);
        plate(t, {b.x, b.y + b.h * 36 / 60, b.w, b.h - b.h * 36 / 60}, kPlate, kBorder);
      });
      return "name band";
    case 260: draw([&](Sheet& t) { words(t, b, "Guest", kCyan, kCyan, true); }); return "guest mark";
    case 271: draw([&](Sheet& t) { pointer(t, b, false, kYellow); }); return "left arrow";
    case 272: draw([&](Sheet& t) { pointer(t, b, true, kYellow); }); return "right arrow";
    // A tab behind the icon, showing round it: the chosen one lit.
    case 273: draw([&](Sheet& t) { plate(t, b, kCyan, kWhite); }); return "category plate, chosen";
    case 274: draw([&](Sheet& t) { plate(t, b, kBody, kBorder); }); return "category plate";
    case 476: draw([&](Sheet& t) { pointer(t, b, false, kWhite); }); return "tab strip end";
    case 477: case 478: case 479: case 480: case 481: case 482: {
      const bool chosen = n <= 479;
      // Tabs stand 69 apart and the cursor points at a tab from 13 before its cell: the plate keeps to
      // the cell's first 50 pixels, so the cursor of the tab after it lies between the two.
      const Box tab{b.x, b.y + b.h / 4, b.w * 50 / 64, b.h / 2};
      draw([&](Sheet& t) {
        plate(t, tab, chosen ? kBlue : kBody, chosen ? kCyan : kBorder);
        words(t, tab, kTabWords[(n - 477) % 3], chosen ? kWhite : kGrey, kGrey, true);
      });
      return chosen ? "tab, chosen" : "tab";
    }
    case 26:  // an enemy's name plate, rimmed in the foes' red
      draw([&](Sheet& t) { plate(t, b, kBody, hue(26), std::max(2, std::min(b.w, b.h) / 8)); });
      return "enemy plate";
    case 1: case 111: case 112:
      // The battle's plates: a member's status panel, the command windows (the lit one brighter).
      draw([&](Sheet& t) { plate(t, b, kBody, n == 112 ? kYellow : kBorder); });
      return n == 1 ? "member panel" : "command plate";
    // The order column's cells. A member's face covers a cell's first 73 of its 96 columns (the width
    // of a menu face at the cell's face scale): the face cell and the plate, which backs a face or an
    // enemy's icon, keep to that width, and the clear rest leaves nothing beside the face. The current
    // actor's cell has a backing a little larger than its face.
    case 21:
      draw([&](Sheet& t) { plate(t, {b.x, b.y, b.w * 80 / 112, b.h * 70 / 72}, kBody, kBorder); });
      return "current actor's backing";
    case 22:
      draw([&](Sheet& t) { plate(t, {b.x, b.y, b.w * kOrderFaceWidth / 96 + 4, b.h}, kBody, kBorder); });
      return "order plate";
    case 23:
      draw([&](Sheet& t) { t.fill(b.x, b.y, b.w * kOrderFaceWidth / 96, b.h, kBody); });
      return "order face cell";
    case 18: case 19: case 20:
      // The skill-name banner: left cap, middle, right cap.
      draw([&](Sheet& t) {
        t.fill(b.x, b.y, b.w, b.h, kBody);
        border(t, b, kYellow, n == 18, true, n == 20, true);
      });
      return "banner piece";
    case 25: draw([&](Sheet& t) { pointer(t, {b.x + b.w / 2 - b.h / 2, b.y, b.h, b.h}, false, kWhite); }); return "order marker";
    case 81: case 93:
      // In the dial's two looks: its gauge's colour and the fever's.
      draw([&](Sheet& t) { words(t, b, "FEVER", n == 81 ? kYellow : kOrange, kDarkYellow, true); });
      return "label \"FEVER\"";
    case 82: case 94: draw([&](Sheet& t) { words(t, b, "%", kWhite, kGrey, true); }); return "label \"%\"";
    case 134: case 135:
      draw([&](Sheet& t) {
        for (int32_t j = 0; j < b.h; ++j) {
          const int32_t half = std::max(1, b.w * j / (2 * b.h));
          t.fill(b.x + b.w / 2 - half, b.y + j, 2 * half, 1, n == 134 ? kWhite : kYellow);
        }
      });
      return "dial needle";
    case 136: draw([&](Sheet& t) { plate(t, b, kPlate, kBorder); }); return "result row plate";
    case 138: case 139: case 140: case 141: {
      static const char* const kSigns[4] = {"\u2605", "G", "\u2694", "\u2726"};
      draw([&](Sheet& t) {
        const Box round{b.x + (b.w - b.h) / 2, b.y, b.h, b.h};
        disc(t, round, n == 139 ? kYellow : kBlue, kWhite);
        words(t, round, kSigns[n - 138], kWhite, kGrey, true);
      });
      return "result row mark";
    }
    case 154: case 155:
      // The formation's board and the bench: seven by three cells of 80, a face on each.
      draw([&](Sheet& t) {
        const uint8_t edge = n == 154 ? kCyan : kBorder;
        plate(t, b, kBody, edge);
        for (int32_t i = 1; i < 7; ++i) t.fill(b.x + b.w * i / 7 - 1, b.y, 2, b.h, edge);
        for (int32_t j = 1; j < 3; ++j) t.fill(b.x, b.y + b.h * j / 3 - 1, b.w, 2, edge);
      });
      return n == 154 ? "formation board" : "bench board";
    case 156: case 157:
      // The cursor round a cell (8 pixels beyond it on each side): yellow, orange while it holds a member.
      draw([&](Sheet& t) { plate(t, b, kClear, n == 156 ? kYellow : kOrange, 8); });
      return n == 156 ? "cell cursor" : "cell cursor, holding";
    case 158: case 159: case 160:
      // Stretched along the path between two linked slots: a bright core in a cyan band.
      draw([&](Sheet& t) {
        t.fill(b.x, b.y + b.h / 4, b.w, b.h / 2, kCyan);
        t.fill(b.x, b.y + b.h * 3 / 8, b.w, b.h / 4, kWhite);
      });
      return "link line";
    case 517: draw([&](Sheet& t) { words(t, b, "\u2605", kYellow, kDarkYellow, true); }); return "rank star";
    // The enemy's name band (left cap, stretched middle, right cap), laid under the name when the
    // plate shows it: the plate's dark body and the foes' red rim.
    case 30: case 31: case 32:
      draw([&](Sheet& t) {
        t.fill(b.x, b.y, b.w, b.h, kBand);
        border(t, b, hue(26), n == 30, true, n == 32, true);
      });
      return "enemy name band";
    // The round mark: where the dungeon lies on its area's map in the dungeon information.
    case 284:
      draw([&](Sheet& t) {
        disc(t, b, kClear, kYellow, 0.46f);
        disc(t, b, kYellow, kWhite, 0.22f);
      });
      return "place mark";
    case 487: draw([&](Sheet& t) { words(t, b, "Guest", kCyan, kCyan, true); }); return "guest mark";
    // In the equipment list's corner while its special form's row shows.
    case 512: draw([&](Sheet& t) { words(t, b, "\u2726", kOrange, kOrange, true); }); return "form mark";
    // The settings' sliders: the track's filled and empty parts, stretched to the value, and the knob.
    case 281:
    case 282:
      draw([&](Sheet& t) {
        const Box bar{b.x, b.y + b.h * 3 / 8, b.w, b.h / 4};
        t.fill(bar.x, bar.y, bar.w, bar.h, n == 281 ? kCyan : kBody);
        t.fill(bar.x, bar.y, bar.w, 2, kBorder);
        t.fill(bar.x, bar.y + bar.h - 2, bar.w, 2, kBorder);
      });
      return n == 281 ? "slider track, filled" : "slider track";
    case 283: draw([&](Sheet& t) { disc(t, b, kWhite, kGrey); }); return "slider knob";
    case 299:
      // The maps turn it with themselves: an arrowhead pointing north at the letter, which stands at
      // its tip, so that turned about the letter still lies the way the arrow points.
      draw([&](Sheet& t) {
        const int32_t tip = b.y + b.h / 2, base = b.y + b.h * 15 / 16;
        for (int32_t j = tip; j < base; ++j) {
          const int32_t half = std::max(1, b.w * 3 / 10 * (j - tip) / (base - tip));
          t.fill(b.x + b.w / 2 - half, j, 2 * half, 1, kYellow);
        }
        words(t, {b.x, b.y, b.w, tip - b.y}, "N", kWhite, kGrey, true);
      });
      return "north marker";
    // The marks floating over a dungeon's exits (in the colours of their icons on the maps) and its
    // gather points.
    case 301: draw([&](Sheet& t) { exitMark(t, b, hue(296 * 7 + 3), 1); }); return "next-area exit mark";
    case 302: draw([&](Sheet& t) { exitMark(t, b, hue(297 * 7 + 3), -1); }); return "way-back exit mark";
    case 303: draw([&](Sheet& t) { exitMark(t, b, hue(298 * 7 + 3), 0); }); return "dungeon exit mark";
    case 300:
      draw([&](Sheet& t) {
        disc(t, b, kClear, kGreen, 0.44f);
        sparkle(t, {b.x + b.w / 6, b.y + b.h / 6, b.w * 2 / 3, b.h * 2 / 3}, true);
      });
      return "gather mark";
    case 521:
    case 522:
    case 523:
      // The sparkles the mission board's banner sheds: glints of three sizes.
      draw([&](Sheet& t) {
        const int32_t inset = (n - 521) * b.w / 8;
        glow(t, {b.x + inset, b.y + inset, b.w - 2 * inset, b.h - 2 * inset}, false);
      });
      return "sparkle";
    // The bond view's partner card (160 x 105 of each piece): the card under the partner's face, the
    // rim and level badge over it, and the band the name stands on.
    case 526:
      draw([&](Sheet& t) { plate(t, {b.x, b.y, b.w * 4 / 5, b.h * 7 / 8}, kBody, kBorder); });
      return "bond card";
    case 524:
      draw([&](Sheet& t) {
        const Box card{b.x, b.y, b.w * 4 / 5, b.h * 7 / 8};
        border(t, card, kBorder, true, true, true, true);
        disc(t, {card.x + card.w * 70 / 100, card.y + card.h * 30 / 100, card.w * 27 / 100, card.w * 27 / 100}, kBody, kYellow);
      });
      return "bond card rim and level badge";
    case 525:
      draw([&](Sheet& t) { t.fill(b.x, b.y, b.w * 4 / 5, b.h, kBand); });
      return "bond card name band";
    case 500: case 501: case 502:
      return "list bar";  // drawn by the frame art
    case 503: case 504: case 505:
      return "row bar";  // drawn by the frame art
    // Opaque: the menu screens' lowest panes reach a few pixels under it, and should not show through.
    case 513:
      draw([&](Sheet& t) {
        t.fill(b.x, b.y, b.w, b.h, kBlack);
        t.fill(b.x, b.y, b.w, 2, kBorder);
      });
      return "key-guide band";
    default: break;
  }
  if (inRange(n, 33, 38)) {
    static const char* const kLetters[6] = {"A", "B", "C", "D", "E", "F"};
    draw([&](Sheet& t) { words(t, b, kLetters[n - 33], kWhite, kGrey, true); });
    return "enemy letter";
  }
  if (inRange(n, 105, 110)) {
    static const char* const kSays[6] = {"command label \"End Turn\"", "command label \"Escape\"",
                                         "command label \"Skills\"",   "command label \"Items\"",
                                         "command label \"Jump\"",     "command label \"Attack\""};
    draw([&](Sheet& t) { words(t, b, kBattleLabels[n - 105], kWhite, kGrey, false); });
    return kSays[n - 105];
  }
  if (inRange(n, 113, 130)) {
    const CommandButton& c = kCommandButtons[(n - 113) % 9];
    draw([&](Sheet& t) { padButton(t, b, c.mark, c.letters, n >= 122); });
    return "command button";
  }
  if (inRange(n, 388, 445)) {
    // The shop's Buy and Sell (wheel indices 25 and 26) are pictures of money changing hands.
    const int32_t j = (n - 388) % 29;
    draw([&](Sheet& t) {
      disc(t, b, hue(j * 7 + 3), kWhite);
      if (j == 25) return iconPicture(t, b, coinPurse);
      if (j == 26) return iconPicture(t, b, coinsInHand);
      words(t, b, kCommandSigns[j], kWhite, kGrey, true);
    });
    return j == 25 ? "menu icon, coin purse" : j == 26 ? "menu icon, coins in a hand" : "menu icon";
  }
  return nullptr;
}

// The three-digit row that is cut straight from the parts sheet, 17 x 24 cells a layout pixel apart.
constexpr float kDigits3X = 586, kDigits3Y = 260, kDigits3W = 17, kDigits3H = 24;

std::vector<uint8_t> write(const std::string& name, const Sheet& sheet, bool opaqueBody = false) {
  TidDocument doc;
  doc.argb = true;
  doc.palette = palette(opaqueBody);
  TidWriterImage image;
  image.name = name;
  image.width = static_cast<uint32_t>(sheet.width);
  image.height = static_cast<uint32_t>(sheet.height);
  image.bitDepth = 8;
  image.data = sheet.index;
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

struct SheetFile {
  int32_t texture;
  const char* volume;
  const char* path;
};
constexpr SheetFile kSheets[] = {
    {235, "SYSTEM", "global/parts00.tid"},      {236, "SYSTEM", "global/parts01.tid"},
    {242, "GAME", "PARTY/party_frame01.tid"},   {243, "SYSTEM", "global/dungeon_particle.tid"},
    {246, "SYSTEM", "global/menu_title.tid"},   {247, "SYSTEM", "global/menu_command.tid"},
    {248, "SYSTEM", "global/menu_icon.tid"},    {kUiSpriteFrameTexture, "SYSTEM", "window/frame01.tid"},
};

// The list frames' nine-slice art: one box whose corners, edges and centre serve the plain list
// frame, and beside it the 24-pixel caption band the captioned list frame takes its top row from
// (its left corner, middle and right corner overlap across the band). The band is light: the heads
// the screens write on it are dark. Layout pixels.
constexpr Box kFrameBox{0, 0, 40, 40};
constexpr Box kFrameCaptionBand{0, 89, 24, 24};
constexpr int32_t kFrameLine = 4;  // stored pixels: two layout pixels

// The boxes the other framed windows cut their corners from, and the selection bar's strip (its
// left cap, stretched middle and right cap side by side). Layout pixels.
constexpr Box kPanelBox{0, 192, 192, 64};      // the explanation strip
// The strip stands from 456 to 520 over the menus' key guide, whose button icons reach up to 512: its
// outline ends this many layout pixels above the box's foot, the rows below left clear, so the icons
// show whole under it and a second line of text still stands inside it.
constexpr int32_t kPanelFootClear = 8;
constexpr Box kNamePlateBox{41, 0, 80, 40};    // the speaker's name plate
constexpr Box kTalkBox{232, 0, 280, 128};      // the talk window
constexpr Box kSelectionBar{0, 256, 192, 32};
constexpr float kFrameSheetRight = 512, kFrameSheetBottom = 288;

// A filled box with an outline three layout pixels thick; windows draw these corners one to one.
void framedBox(Sheet& s, const Box& layout, uint8_t fill, uint8_t edge) {
  constexpr int32_t kLine = 6;  // stored pixels
  const Box b = stored(layout.x, layout.y, layout.w, layout.h);
  s.fill(b.x, b.y, b.w, b.h, fill);
  s.fill(b.x, b.y, kLine, b.h, edge);
  s.fill(b.x + b.w - kLine, b.y, kLine, b.h, edge);
  s.fill(b.x, b.y, b.w, kLine, edge);
  s.fill(b.x, b.y + b.h - kLine, b.w, kLine, edge);
}

// The list windows' scroll bars (frames 4 to 6), cut by the window system from these places: the upper
// caps, the lower caps, the track (which the slider bar's middle shares) and the thumb, a light knob
// inside the track's rims. Layout pixels.
constexpr Box kScrollUpperCaps[2] = {{35, 56, 10, 8}, {51, 56, 10, 8}};
constexpr Box kScrollLowerCaps[2] = {{35, 96, 10, 8}, {51, 65, 10, 8}};
constexpr Box kScrollThumb{51, 75, 10, 6};

void scrollBarArt(Sheet& s) {
  constexpr int32_t kRim = 2;  // stored pixels, as the track's rims
  for (const Box& cap : kScrollUpperCaps) {
    const Box b = stored(cap.x, cap.y, cap.w, cap.h);
    s.fill(b.x, b.y, b.w, b.h, kBody);
    border(s, b, kBorder, true, true, true, false, kRim);
  }
  for (const Box& cap : kScrollLowerCaps) {
    const Box b = stored(cap.x, cap.y, cap.w, cap.h);
    s.fill(b.x, b.y, b.w, b.h, kBody);
    border(s, b, kBorder, true, false, true, true, kRim);
  }
  const Box t = stored(kScrollThumb.x, kScrollThumb.y, kScrollThumb.w, kScrollThumb.h);
  s.fill(t.x, t.y, t.w, t.h, kBorder);
  s.fill(t.x + kRim, t.y, kRim, t.h, kBody);
  s.fill(t.x + t.w - 2 * kRim, t.y, kRim, t.h, kBody);
}

void frameArt(Sheet& s) {
  const Box box = stored(kFrameBox.x, kFrameBox.y, kFrameBox.w, kFrameBox.h);
  s.fill(box.x, box.y, box.w, box.h, kBody);
  s.fill(box.x, box.y, kFrameLine, box.h, kBorder);
  s.fill(box.x + box.w - kFrameLine, box.y, kFrameLine, box.h, kBorder);
  s.fill(box.x, box.y, box.w, kFrameLine, kBorder);
  s.fill(box.x, box.y + box.h - kFrameLine, box.w, kFrameLine, kBorder);
  // The caption band is open at the bottom, where the box's side edges carry on; a rule parts it
  // from the list below.
  const Box band = stored(kFrameCaptionBand.x, kFrameCaptionBand.y, kFrameCaptionBand.w, kFrameCaptionBand.h);
  s.fill(band.x, band.y, band.w, band.h, kPlate);
  s.fill(band.x, band.y, kFrameLine, band.h, kBorder);
  s.fill(band.x + band.w - kFrameLine, band.y, kFrameLine, band.h, kBorder);
  s.fill(band.x, band.y, band.w, kFrameLine, kBorder);
  s.fill(band.x + kFrameLine, band.y + band.h - kFrameLine, band.w - 2 * kFrameLine, kFrameLine / 2, kCyan);
  framedBox(s, {kPanelBox.x, kPanelBox.y, kPanelBox.w, kPanelBox.h - kPanelFootClear}, kBody, kBorder);
  framedBox(s, kNamePlateBox, kPlate, kBorder);
  framedBox(s, kTalkBox, kBody, kBorder);
  // The frame with no corners (the explanation strip's page windows) draws the point (511, 0) over
  // its whole box, which is the talk box's corner: the box's corners are cut clear.
  const Box talk = stored(kTalkBox.x, kTalkBox.y, kTalkBox.w, kTalkBox.h);
  constexpr int32_t kCut = 4;  // stored pixels
  for (const int32_t x : {talk.x, talk.x + talk.w - kCut})
    for (const int32_t y : {talk.y, talk.y + talk.h - kCut}) s.fill(x, y, kCut, kCut, kClear);
  framedBox(s, kSelectionBar, kBlue, kCyan);
}

// The union of sprites first..last in stored pixels.
Box storedSpan(int32_t first, int32_t last) {
  float x0 = 1e9f, y0 = 1e9f, x1 = 0, y1 = 0;
  for (int32_t n = first; n <= last; ++n) {
    int32_t t = 0;
    float x, y, w, h;
    if (!uiSpriteLayout(n, 0, &t, &x, &y, &w, &h)) continue;
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x + w);
    y1 = std::max(y1, y + h);
  }
  return x1 > x0 ? stored(x0, y0, x1 - x0, y1 - y0) : Box{0, 0, 0, 0};
}

// The standard list bar (500-502), the cursor's row in the lists, is a plate on its own pixels: its
// outline and fill take the whole 32-pixel cell, so a row's letters, set in the cell's middle, stand in
// the middle of the plate. The symbol list's row bar (503-505) lies under every row: a dark band with a
// thin cyan rule along its foot and a short tick rising at its left end, so stacked rows read as a ruled
// list rather than a pile of outlined boxes. The rule stops short of the bar's right end.
void listBarArt(Sheet& s) {
  constexpr int32_t kLine = 6;  // stored pixels: the plate's outline
  constexpr int32_t kRule = 4;  // and the row bar's rule
  const Box plate = storedSpan(500, 502);
  s.fill(plate.x, plate.y, plate.w, plate.h, kBorder);
  // Blue, so both the lit row's white letters and the light green of a row in use read on it.
  s.fill(plate.x + kLine, plate.y + kLine, plate.w - 2 * kLine, plate.h - 2 * kLine, kBlue);
  const Box row = storedSpan(503, 505);
  s.fill(row.x, row.y, row.w, row.h, kBand);
  s.fill(row.x + kRule, row.y + row.h - kRule, row.w - kRule - 16, kRule, kCyan);
  s.fill(row.x + kRule, row.y + row.h - 3 * kRule, kRule, 2 * kRule, kCyan);
}

// The rule strip between the rows of an icon column. The strip stands 8 layout pixels high at the top
// edge of each icon's cell, and the icons are inset from their cells' tops, so the rule keeps to the
// strip's first layout pixel: it falls in the gap between two icons instead of on the lower one's rim.
std::vector<uint8_t> lineSheet() {
  Sheet s{12, 16, std::vector<uint8_t>(12 * 16, kClear)};
  s.fill(0, 0, 12, 2, kBorder);
  return write("line", s);
}

}  // namespace

bool sampleDigitBlock(int32_t d, int32_t column, int32_t row) {
  if (d < 0 || d > 9 || column < 0 || column > 2 || row < 0 || row > 4) return false;
  return (kGlyphs[d] >> ((4 - row) * 3 + (2 - column)) & 1u) != 0;
}

std::vector<uint8_t> sampleInterfaceSheet(int32_t texture) {
  // Sized to the furthest piece, rounded up to 16 stored pixels.
  Sheet sheet;
  float right = 0, bottom = 0;
  for (int32_t n = 0; n <= kUiSpriteLast; ++n)
    for (int32_t language : {0, 1}) {
      int32_t t = 0;
      float x, y, w, h;
      if (uiSpriteLayout(n, language, &t, &x, &y, &w, &h) && t == texture) {
        right = std::max(right, x + w);
        bottom = std::max(bottom, y + h);
      }
    }
  if (texture == kUiSpriteFrameTexture) {
    right = std::max(right, kFrameSheetRight);
    bottom = std::max(bottom, kFrameSheetBottom);
  }
  if (texture == 235) {
    right = std::max(right, kDigits3X + 10 * (kDigits3W + 1));
    bottom = std::max(bottom, kDigits3Y + kDigits3H);
  }
  if (right <= 0) return {};
  sheet.width = (static_cast<int32_t>(right * 2) + 15) / 16 * 16;
  sheet.height = (static_cast<int32_t>(bottom * 2) + 15) / 16 * 16;
  sheet.index.assign(static_cast<size_t>(sheet.width) * sheet.height, kClear);
  if (texture == kUiSpriteFrameTexture) scrollBarArt(sheet);
  for (int32_t n = 0; n <= kUiSpriteLast; ++n)
    for (int32_t language : {0, 1}) {
      int32_t t = 0;
      float x, y, w, h;
      if (uiSpriteLayout(n, language, &t, &x, &y, &w, &h) && t == texture) drawSlot(sheet, n, stored(x, y, w, h));
    }
  if (texture == kUiSpriteFrameTexture) {
    frameArt(sheet);
    listBarArt(sheet);
  }
  if (texture == 235)
    for (int32_t d = 0; d < 10; ++d)
      digit(sheet, stored(kDigits3X + d * (kDigits3W + 1), kDigits3Y, kDigits3W, kDigits3H), d, kWhite);
  const bool frames = texture == kUiSpriteFrameTexture;
  return write(frames ? "frame01" : "parts" + std::to_string(texture), sheet, frames || texture == 235);
}

std::string sampleInterfaceCellArt(int32_t n) {
  int32_t texture = 0;
  float x, y, w, h;
  if (!uiSpriteLayout(n, 0, &texture, &x, &y, &w, &h)) return {};
  const Box box = stored(0, 0, w, h);
  if (const char* named = drawNamedCell(nullptr, n, box)) return named;
  // Drawn on a scratch sheet of the piece's size, to see whether it fell back to a numbered plate.
  Sheet scratch{box.w, box.h, std::vector<uint8_t>(static_cast<size_t>(box.w) * static_cast<size_t>(box.h), kClear)};
  gNumbered = false;
  drawSlot(scratch, n, box);
  const bool numbered = gNumbered;
  gNumbered = false;
  return numbered ? "numbered tile" : "drawn";
}

const char* sampleInterfaceSheetPath(int32_t texture) {
  for (const SheetFile& f : kSheets)
    if (f.texture == texture) return f.path;
  return nullptr;
}

SampleFiles sampleInterfaceSheets(const std::string& volume) {
  SampleFiles out;
  for (const SheetFile& f : kSheets)
    if (volume == f.volume) out.emplace_back(f.path, sampleInterfaceSheet(f.texture));
  if (volume == "SYSTEM") out.emplace_back("window/line.tid", lineSheet());
  return out;
}

}  // namespace qvtools
