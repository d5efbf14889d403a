#include "SampleWindowArt.h"

#include <algorithm>
#include <cmath>

#include "SampleInterfaceArt.h"
#include "TidWriter.h"
#include "game/core/GameWndRes.h"

namespace qvtools {

namespace {

constexpr uint8_t kSampleWindowArtClear = 0;
constexpr uint8_t kEdge = 1;
constexpr uint8_t kSampleWindowArtWhite = 2;
constexpr uint8_t kDark = 3;
constexpr uint8_t kFirstHue = 8;
constexpr int32_t kSampleWindowArtHues = 240;

std::vector<uint8_t> sampleWindowArtPalette() {
  std::vector<uint8_t> p(256 * 4, 0);
  auto set = [&](int32_t i, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    p[i * 4] = a;
    p[i * 4 + 1] = r;
    p[i * 4 + 2] = g;
    p[i * 4 + 3] = b;
  };
  set(kEdge, 220, 220, 230, 0xFF);
  set(kSampleWindowArtWhite, 255, 255, 255, 0xFF);
  set(kDark, 30, 30, 40, 0xFF);
  for (int32_t i = 0; i < kSampleWindowArtHues; ++i) {
    // Around the colour wheel in six ramps.
    const int32_t sector = i * 6 / kSampleWindowArtHues;
    const auto f = static_cast<uint8_t>(40 + (i * 6 % kSampleWindowArtHues) * 200 / kSampleWindowArtHues);
    const auto g = static_cast<uint8_t>(240 - (f - 40));
    const uint8_t rgb[6][3] = {{240, f, 40}, {g, 240, 40}, {40, 240, f}, {40, g, 240}, {f, 40, 240}, {240, 40, g}};
    set(kFirstHue + i, rgb[sector][0], rgb[sector][1], rgb[sector][2], 0xFF);
  }
  return p;
}

// The battle's status icons (103 to 131) and the dropped-item mark (313) carry their last two digits in
// white, so a pop-up shows which status it names.
bool iconNumberBlock(int32_t n, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  if (!(n >= 103 && n <= 131) && n != 313) return false;
  // Two 3 x 5 digits with a block between: 7 x 5 blocks inside a margin of one eighth.
  const uint32_t block = std::min((w - w / 4) / 7, (h - h / 4) / 5);
  if (block == 0) return false;
  const uint32_t left = (w - 7 * block) / 2, top = (h - 5 * block) / 2;
  if (x < left || y < top) return false;
  const uint32_t bx = (x - left) / block, by = (y - top) / block;
  if (bx >= 7 || by >= 5 || bx == 3) return false;
  const int32_t digit = bx < 3 ? (n / 10) % 10 : n % 10;
  return sampleDigitBlock(digit, static_cast<int32_t>(bx < 3 ? bx : bx - 4), static_cast<int32_t>(by));
}

// The level change's rise and fall arrows (241 up, 242 down): a narrow triangle in the cell's right
// half, clear elsewhere, so the value before them, which may reach into the cell, stays readable.
bool statusArrowIcon(int32_t n) { return n == 241 || n == 242; }
bool inStatusArrow(int32_t n, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
  float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
  if (n == 242) v = 1.0f - v;
  // Apex at the top, base across the bottom, between u 0.55 and 0.95.
  const float t = (v - 0.15f) / 0.7f;
  return t >= 0.0f && t <= 1.0f && std::fabs(u - 0.75f) <= 0.2f * t;
}

}  // namespace

uint8_t sampleIconColour(int32_t n) {
  if (!gameWndIconPlace(n, nullptr)) return kSampleWindowArtClear;
  if (n == kGameWndTrademarkIcon || n == kGameWndRegisteredIcon) return kDark;
  return static_cast<uint8_t>(kFirstHue + (n * 37) % kSampleWindowArtHues);
}

std::vector<uint8_t> sampleIconSheet() {
  const uint32_t w = kSampleIconSheetWidth, h = kSampleIconSheetHeight;
  std::vector<uint8_t> index(static_cast<size_t>(w) * h, kSampleWindowArtClear);
  for (int32_t n = 1; n <= kGameWndIconCount; ++n) {
    GameWndIconPlace place;
    if (!gameWndIconPlace(n, &place)) continue;
    const auto x0 = static_cast<uint32_t>(place.x * 2), y0 = static_cast<uint32_t>(place.y * 2);
    const auto x1 = static_cast<uint32_t>((place.x + place.w) * 2), y1 = static_cast<uint32_t>((place.y + place.h) * 2);
    for (uint32_t y = y0; y < y1 && y < h; ++y)
      for (uint32_t x = x0; x < x1 && x < w; ++x) {
        const bool edge = x < x0 + 2 || y < y0 + 2 || x + 2 >= x1 || y + 2 >= y1;
        // The two signs carry a white mark in the middle, so text shows where they stand.
        const bool mark = ((n == kGameWndTrademarkIcon || n == kGameWndRegisteredIcon) && x > x0 + 16 &&
                           x + 16 < x1 && y > y0 + 16 && y + 16 < y1) ||
                          iconNumberBlock(n, x - x0, y - y0, x1 - x0, y1 - y0);
        if (statusArrowIcon(n)) {
          if (inStatusArrow(n, x - x0, y - y0, x1 - x0, y1 - y0)) index[static_cast<size_t>(y) * w + x] = sampleIconColour(n);
          continue;
        }
        index[static_cast<size_t>(y) * w + x] = edge ? kEdge : mark ? kSampleWindowArtWhite : sampleIconColour(n);
      }
  }
  TidDocument doc;
  doc.argb = true;
  doc.palette = sampleWindowArtPalette();
  TidWriterImage image;
  image.name = "icon01";
  image.width = w;
  image.height = h;
  image.bitDepth = 8;
  image.data = std::move(index);
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

}  // namespace qvtools
