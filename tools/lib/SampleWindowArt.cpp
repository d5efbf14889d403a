#include "SampleWindowArt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "SampleInterfaceArt.h"
#include "TextPicture.h"
#include "TidWriter.h"
#include "game/core/GameWndRes.h"

namespace qvtools {

namespace {

constexpr uint8_t kSampleWindowArtClear = 0;
constexpr uint8_t kEdge = 1;
constexpr uint8_t kSampleWindowArtWhite = 2;
constexpr uint8_t kDark = 3;
constexpr uint8_t kRedMark = 4;  // the face buttons' marks
constexpr uint8_t kBlueMark = 5;
constexpr uint8_t kPinkMark = 6;
constexpr uint8_t kGreenMark = 7;
constexpr uint8_t kFirstHue = 8;
constexpr uint8_t kGoldMark = 248;  // past the hues (8 to 247)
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
  set(kRedMark, 235, 70, 70, 0xFF);
  set(kBlueMark, 90, 140, 250, 0xFF);
  set(kPinkMark, 240, 120, 210, 0xFF);
  set(kGreenMark, 70, 215, 130, 0xFF);
  set(kGoldMark, 230, 185, 60, 0xFF);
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

bool statusMarkIcon(int32_t n) { return n >= 103 && n <= 131; }

// The battle's status icons (103 to 131) carry their last two digits in white, so a pop-up shows
// which status it names.
bool iconNumberBlock(int32_t n, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  if (!statusMarkIcon(n)) return false;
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

// The link badge (313): the formation board puts it between two linked members and writes their bond
// level on it, a skill list writes the couple skill's count on it, and a dropped item without a
// picture shows it. A gold ring round a dark middle, so the white number laid over it reads.
constexpr int32_t kLinkBadgeIcon = 313;
uint8_t linkBadgePixel(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const float cx = w * 0.5f, cy = h * 0.5f, r = std::min(w, h) * 0.47f;
  const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
  if (d > r) return kSampleWindowArtClear;
  if (d >= r - 2.0f) return kEdge;
  return d >= r * 0.62f ? kGoldMark : kDark;
}

// The pad's buttons as the key guide and the help show them, icons 1 to 27: what each stands for.
enum class Glyph : uint8_t { None, FaceButton, Pill, Stick, Shoulder, Pad, Touch };
struct ButtonIcon {
  Glyph glyph;
  uint8_t mark;       // face buttons: 0 circle, 1 cross, 2 square, 3 triangle
  const char* label;  // the words on a pill, stick or shoulder
  uint8_t arms;       // d-pad arms or stick arrows lit: 1 up, 2 right, 4 down, 8 left
};
constexpr ButtonIcon kButtonIcons[28] = {
    {Glyph::None, 0, nullptr, 0},
    {Glyph::FaceButton, 0, nullptr, 0},  // 1 decide
    {Glyph::FaceButton, 1, nullptr, 0},  // 2 cancel
    {Glyph::FaceButton, 0, nullptr, 0},  // 3, 4: the same two buttons
    {Glyph::FaceButton, 1, nullptr, 0},
    {Glyph::FaceButton, 2, nullptr, 0},  // 5 the third button
    {Glyph::FaceButton, 3, nullptr, 0},  // 6 the fourth button
    {Glyph::Pill, 0, "START", 0},        // 7
    {Glyph::Pill, 0, "SELECT", 0},       // 8
    {Glyph::Stick, 0, "L", 15},          // 9 left stick
    {Glyph::Stick, 0, "R", 15},          // 10 right stick
    {Glyph::Shoulder, 0, "L", 0},        // 11
    {Glyph::Shoulder, 0, "R", 0},        // 12
    {Glyph::Touch, 0, nullptr, 0},       // 13 a touch
    {Glyph::Touch, 1, nullptr, 0},       // 14 two fingers
    {Glyph::Stick, 0, "L", 10},          // 15 left stick across
    {Glyph::Stick, 0, "L", 5},           // 16 left stick up and down
    {Glyph::Pad, 0, nullptr, 5},         // 17 d-pad up and down
    {Glyph::Pad, 0, nullptr, 10},        // 18 d-pad across
    {Glyph::Pad, 0, nullptr, 1},         // 19 up
    {Glyph::Pad, 0, nullptr, 4},         // 20 down
    {Glyph::Pad, 0, nullptr, 8},         // 21 left
    {Glyph::Pad, 0, nullptr, 2},         // 22 right
    {Glyph::Pad, 0, nullptr, 15},        // 23 every way
    {Glyph::Stick, 0, "R", 0},           // 24 right stick pressed
    {Glyph::Stick, 0, "R", 10},          // 25 right stick across
    {Glyph::Stick, 0, "L", 0},           // 26 left stick pressed
    {Glyph::Stick, 0, "R", 5},           // 27 right stick up and down
};

// A w x h patch of palette indices (stored pixels), clear where nothing is drawn.
struct Patch {
  uint32_t w, h;
  std::vector<uint8_t> px;
  void put(int32_t x, int32_t y, uint8_t c) {
    if (x >= 0 && y >= 0 && static_cast<uint32_t>(x) < w && static_cast<uint32_t>(y) < h) px[static_cast<size_t>(y) * w + x] = c;
  }
};

// Words in the system font, white, centred on (cx, baseline).
void patchWords(Patch& p, const char* say, int32_t size, int32_t cx, int32_t baseline) {
  std::vector<uint8_t> rgba(static_cast<size_t>(p.w) * p.h * 4, 0);
  const int32_t wide = pictureTextWidth(say, size);
  std::string error;
  if (wide <= 0 || !drawPictureText(rgba, static_cast<int>(p.w), static_cast<int>(p.h), cx - wide / 2, baseline, size, say,
                                    {255, 255, 255}, error))
    return;
  for (uint32_t i = 0; i < p.w * p.h; ++i)
    if (rgba[i * 4 + 3] >= 112) p.px[i] = kSampleWindowArtWhite;
}

// A small arrow head at distance `reach` from the centre, pointing out along direction d (0 up, 1 right,
// 2 down, 3 left).
void arrowHead(Patch& p, float cx, float cy, float reach, int32_t d, float size, uint8_t c) {
  const float dx[4] = {0, 1, 0, -1}, dy[4] = {-1, 0, 1, 0};
  for (uint32_t y = 0; y < p.h; ++y)
    for (uint32_t x = 0; x < p.w; ++x) {
      const float rx = x + 0.5f - cx, ry = y + 0.5f - cy;
      const float along = rx * dx[d] + ry * dy[d] - (reach - size), across = std::fabs(rx * dy[d] - ry * dx[d]);
      if (along >= 0 && along <= size && across <= size - along) p.put(static_cast<int32_t>(x), static_cast<int32_t>(y), c);
    }
}

void buttonGlyph(Patch& p, const ButtonIcon& b) {
  const float cx = p.w * 0.5f, cy = p.h * 0.5f, r = std::min(p.w, p.h) * 0.47f;
  auto each = [&](auto&& f) {
    for (uint32_t y = 0; y < p.h; ++y)
      for (uint32_t x = 0; x < p.w; ++x) f(static_cast<int32_t>(x), static_cast<int32_t>(y), x + 0.5f - cx, y + 0.5f - cy);
  };
  switch (b.glyph) {
    case Glyph::FaceButton:
    case Glyph::Stick:
    case Glyph::Touch:
      each([&](int32_t x, int32_t y, float dx, float dy) {
        const float d = std::sqrt(dx * dx + dy * dy);
        if (b.glyph == Glyph::Touch) {
          // A fingertip (or two) with the rings of its touch around it.
          const float off = b.mark == 1 ? r * 0.35f : 0.0f;
          const float d1 = std::sqrt((dx - off) * (dx - off) + dy * dy), d2 = std::sqrt((dx + off) * (dx + off) + dy * dy);
          const float e = std::min(d1, d2);
          if (e <= r * 0.22f) p.put(x, y, kSampleWindowArtWhite);
          else if (e <= r * 0.9f && std::fmod(e, r * 0.3f) < r * 0.08f) p.put(x, y, kEdge);
          return;
        }
        if (d <= r) p.put(x, y, d >= r - 3.0f ? kEdge : kDark);
        if (b.glyph == Glyph::Stick && d <= r * 0.62f && d >= r * 0.62f - 2.5f) p.put(x, y, kEdge);
        if (b.glyph != Glyph::FaceButton) return;
        const float m = r * 0.42f, t = r * 0.13f;
        bool in = false;
        uint8_t colour = kRedMark;
        switch (b.mark) {
          case 0: in = d <= m && d >= m - 2.0f * t; break;
          case 1:
            in = std::fabs(dx) <= m && std::fabs(dy) <= m && (std::fabs(dx - dy) <= 1.5f * t || std::fabs(dx + dy) <= 1.5f * t);
            colour = kBlueMark;
            break;
          case 2:
            in = std::max(std::fabs(dx), std::fabs(dy)) <= m * 0.85f && std::max(std::fabs(dx), std::fabs(dy)) >= m * 0.85f - 2.0f * t;
            colour = kPinkMark;
            break;
          default: {
            // An outlined triangle, point up.
            const float top = -m, bottom = m * 0.7f, halfAt = (dy - top) / (bottom - top) * m * 1.05f;
            const bool inside = dy >= top && dy <= bottom && std::fabs(dx) <= halfAt;
            const float inTop = top + 3.2f * t, inBottom = bottom - 2.0f * t;
            const bool hole = dy >= inTop && dy <= inBottom && std::fabs(dx) <= (dy - top) / (bottom - top) * m * 1.05f - 2.4f * t;
            in = inside && !hole;
            colour = kGreenMark;
          }
        }
        if (in) p.put(x, y, colour);
      });
      break;
    case Glyph::Pill:
    case Glyph::Shoulder:
      each([&](int32_t x, int32_t y, float dx, float dy) {
        // A rounded plate: the pill low and wide, the shoulder tall with a rounded top.
        const float hw = b.glyph == Glyph::Pill ? r : r * 0.8f, hh = b.glyph == Glyph::Pill ? r * 0.55f : r * 0.8f;
        const float round = b.glyph == Glyph::Pill ? hh : hw * 0.6f;
        const float qx = std::max(std::fabs(dx) - (hw - round), 0.0f);
        const float qy = b.glyph == Glyph::Pill || dy < 0 ? std::max(std::fabs(dy) - (hh - round), 0.0f)
                                                           : (std::fabs(dy) <= hh ? 0.0f : round + 1);
        const float e = std::sqrt(qx * qx + qy * qy);
        if (e <= round) p.put(x, y, e >= round - 3.0f || std::fabs(dy) >= hh - 3.0f ? kEdge : kDark);
      });
      break;
    case Glyph::Pad:
      each([&](int32_t x, int32_t y, float dx, float dy) {
        const float arm = r * 0.34f;
        const bool across = std::fabs(dy) <= arm && std::fabs(dx) <= r, upright = std::fabs(dx) <= arm && std::fabs(dy) <= r;
        if (!across && !upright) return;
        const bool rim = (across && (std::fabs(dy) >= arm - 2.5f || std::fabs(dx) >= r - 2.5f) && !(upright && std::fabs(dy) < arm - 2.5f)) ||
                         (upright && (std::fabs(dx) >= arm - 2.5f || std::fabs(dy) >= r - 2.5f) && !(across && std::fabs(dx) < arm - 2.5f));
        // The arms that the item moves with are lit.
        const int32_t way = std::fabs(dx) <= arm && std::fabs(dy) <= arm ? -1 : std::fabs(dy) > std::fabs(dx) ? (dy < 0 ? 1 : 4) : (dx > 0 ? 2 : 8);
        const bool lit = way > 0 && (b.arms & way) != 0;
        p.put(x, y, rim ? kEdge : lit ? kSampleWindowArtWhite : kDark);
      });
      break;
    case Glyph::None: break;
  }
  if (b.label != nullptr) {
    int32_t size = b.glyph == Glyph::Pill ? static_cast<int32_t>(p.h * 0.3f) : static_cast<int32_t>(p.h * 0.42f);
    // A long word is set smaller until it fits inside the plate's rounded ends.
    const int32_t room = static_cast<int32_t>(p.w) - 12, wide = pictureTextWidth(b.label, size);
    if (wide > room && wide > 0) size = size * room / wide;
    patchWords(p, b.label, size, static_cast<int32_t>(cx), static_cast<int32_t>(cy + size * 0.36f));
  }
  if (b.glyph == Glyph::Stick)
    for (int32_t d = 0; d < 4; ++d)
      if ((b.arms & (1u << d)) != 0) arrowHead(p, cx, cy, r * 0.98f, d, r * 0.3f, kSampleWindowArtWhite);
}

}  // namespace

const char* sampleButtonIconName(int32_t n) {
  static const char* const kNames[28] = {
      nullptr,          "decide button",  "cancel button",  "decide button", "cancel button", "third button",
      "fourth button",  "Start",          "Select",         "left stick",    "right stick",   "L shoulder",
      "R shoulder",     "touch",          "two-finger touch", "left stick across", "left stick up and down",
      "d-pad up and down", "d-pad across", "d-pad up",      "d-pad down",    "d-pad left",    "d-pad right",
      "d-pad",          "right stick pressed", "right stick across", "left stick pressed", "right stick up and down"};
  return n >= 1 && n <= 27 ? kNames[n] : nullptr;
}

std::string sampleIconArt(int32_t n) {
  if (!gameWndIconPlace(n, nullptr)) return {};
  if (const char* button = sampleButtonIconName(n)) return button;
  if (n == kGameWndTrademarkIcon) return "trademark sign";
  if (n == kGameWndRegisteredIcon) return "registered sign";
  if (n == kLinkBadgeIcon) return "link badge";
  if (statusArrowIcon(n)) return n == 241 ? "rise arrow" : "fall arrow";
  if (statusMarkIcon(n)) return "status mark " + std::to_string(n % 100);
  return "colour tile";
}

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
    if (n < 28 && kButtonIcons[n].glyph != Glyph::None) {
      Patch p{static_cast<uint32_t>(place.w * 2), static_cast<uint32_t>(place.h * 2), {}};
      p.px.assign(static_cast<size_t>(p.w) * p.h, kSampleWindowArtClear);
      buttonGlyph(p, kButtonIcons[n]);
      const auto px0 = static_cast<uint32_t>(place.x * 2), py0 = static_cast<uint32_t>(place.y * 2);
      for (uint32_t y = 0; y < p.h && py0 + y < h; ++y)
        for (uint32_t x = 0; x < p.w && px0 + x < w; ++x) index[static_cast<size_t>(py0 + y) * w + px0 + x] = p.px[y * p.w + x];
      continue;
    }
    const auto x0 = static_cast<uint32_t>(place.x * 2), y0 = static_cast<uint32_t>(place.y * 2);
    const auto x1 = static_cast<uint32_t>((place.x + place.w) * 2), y1 = static_cast<uint32_t>((place.y + place.h) * 2);
    for (uint32_t y = y0; y < y1 && y < h; ++y)
      for (uint32_t x = x0; x < x1 && x < w; ++x) {
        const bool edge = x < x0 + 2 || y < y0 + 2 || x + 2 >= x1 || y + 2 >= y1;
        // The two signs carry a white mark in the middle, so text shows where they stand.
        const bool mark = ((n == kGameWndTrademarkIcon || n == kGameWndRegisteredIcon) && x > x0 + 16 &&
                           x + 16 < x1 && y > y0 + 16 && y + 16 < y1) ||
                          iconNumberBlock(n, x - x0, y - y0, x1 - x0, y1 - y0);
        if (n == kLinkBadgeIcon) {
          index[static_cast<size_t>(y) * w + x] = linkBadgePixel(x - x0, y - y0, x1 - x0, y1 - y0);
          continue;
        }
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
