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
// An icon no screen shows: a dim slate tile with a faint rim, so a stray one reads as an empty slot.
constexpr uint8_t kPlainFace = 249;
constexpr uint8_t kPlainEdge = 250;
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
  set(kPlainFace, 46, 50, 62, 0xFF);
  set(kPlainEdge, 84, 88, 102, 0xFF);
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

// The level change's rise and fall arrows (241 up, 242 down): a narrow triangle in the cell's right
// half, clear elsewhere, so the value before them, which may reach into the cell, stays readable. Green
// for a rise and red for a fall, so they read on the status pages' dark plate.
bool statusArrowIcon(int32_t n) { return n == 241 || n == 242; }
uint8_t statusArrowColour(int32_t n) { return n == 241 ? kGreenMark : kRedMark; }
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

// The icons past the pad's buttons: what each stands for and how the sheet shows it. A symbol or word
// of the system font in white with a dark outline, on a face that tells the sets apart.
enum class Face : uint8_t { Plain, Disc, Plate, Word, Status, Badge, Label };
struct IconLook {
  std::string name;   // empty: a plain colour tile, for an icon no screen of the sample shows
  std::string glyph;  // the symbol or word
  Face face = Face::Plain;
  uint8_t colour = kSampleWindowArtClear;
  int8_t arrow = 0;  // Status: 1 raised, -1 lowered
  // Drawn smaller than its cell: the marks that lead a line of text (a name written right after the
  // mark) or end a settings row 29 pixels from the next keep clear of what stands beside them.
  bool inset = false;
};

uint8_t hueAt(int32_t degrees) { return static_cast<uint8_t>(kFirstHue + (degrees % 360) * kSampleWindowArtHues / 360); }

// The parameters of the status pages and the change panel: a badge in the parameter's colour (icons
// 60 to 70) and its word (71 to 81), which the screens lay over the badge.
struct ParamLook {
  const char* name;
  const char* word;
  int16_t degrees;
};
constexpr ParamLook kParamLooks[11] = {
    {"maximum HP", "HP", 0},       {"maximum SP", "SP", 215},     {"attack", "ATK", 25},
    {"defence", "DEF", 195},       {"magic attack", "MAT", 285},  {"magic defence", "MDF", 250},
    {"speed", "SPD", 115},         {"accuracy", "ACC", 50},       {"evasion", "EVA", 310},
    {"second accuracy", "AC2", 75}, {"movement", "MOV", 165},
};

// Elements 0 to 4 as the sample's texts name them (neutral, fire, water, wind, earth), for the resistance
// rows and the skills' icons.
struct ElementLook {
  const char* name;
  const char* symbol;
  int16_t degrees;
};
constexpr ElementLook kElementLooks[5] = {{"neutral", "\u2727", 55},
                                          {"fire", "\u2668", 10},
                                          {"water", "\u2652", 215},
                                          {"wind", "\u224B", 130},
                                          {"earth", "\u25B2", 40}};

// The statuses by slot: the first five have one icon each, slots 5 to 18 one raised and one lowered,
// 19 to 21 one each. Slots the game gives no fixed meaning carry their number in the name.
struct StatusLook {
  const char* name;
  const char* symbol;
  bool harmful;  // slots 0 to 4 and 19 to 21 only
};
constexpr StatusLook kStatusLooks[22] = {
    {"poison", "\u2620", true},       {"heavy", "\u2693", true},          {"status 2", "\u2716", true},
    {"regeneration", "\u271A", false}, {"status 4", "\u26A0", true},      {"attack", "\u2694", false},
    {"defence", "\u2617", false},     {"magic attack", "\u2734", false},  {"magic defence", "\u2756", false},
    {"speed", "\u27B6", false},       {"accuracy", "\u25CE", false},      {"status 11", "\u2727", false},
    {"second accuracy", "\u2299", false}, {"status 13", "\u2660", false}, {"status 14", "\u2663", false},
    {"status 15", "\u2666", false},   {"status 16", "\u2600", false},     {"status 17", "\u263E", false},
    {"status 18", "\u266A", false},   {"status 19", "\u263C", false},     {"status 20", "\u273F", false},
    {"status 21", "\u2740", false},
};

// Symbols for sets whose members differ only by number (categories, kinds): each member gets a
// symbol and a hue of its own.
constexpr const char* kSetSymbols[16] = {"\u2605", "\u25B2", "\u25A0", "\u25C6", "\u2660", "\u2663",
                                         "\u2665", "\u273F", "\u2600", "\u263E", "\u266A", "\u2691",
                                         "\u2618", "\u2742", "\u2698", "\u2302"};

// Icon n of such a set keeps the colour the sheet gave every icon before it had art (pictures and
// checks tell the battle's enemies apart by it).
uint8_t legacyIconColour(int32_t n) { return static_cast<uint8_t>(kFirstHue + (n * 37) % kSampleWindowArtHues); }

IconLook setMember(const std::string& name, int32_t n, int32_t k, Face face, int32_t spin) {
  return {name, kSetSymbols[(k + spin) % 16], face, legacyIconColour(n), 0};
}

IconLook statusLook(int32_t slot, int8_t arrow) {
  const StatusLook& s = kStatusLooks[slot];
  std::string name = std::string("status: ") + s.name;
  if (arrow != 0) name += arrow > 0 ? " raised" : " lowered";
  // Harm in crimson, help in green, a raised value in orange and a lowered one in blue.
  const int32_t degrees = arrow > 0 ? 30 : arrow < 0 ? 215 : s.harmful ? 345 : 125;
  return {name, s.symbol, Face::Status, hueAt(degrees), arrow};
}

IconLook markLook(int32_t n);

IconLook iconLook(int32_t n) {
  IconLook look = markLook(n);
  // Character, item and mission kinds (and the equipment list's transformation row), skills, abilities
  // and formation places lead the names in lists and texts.
  look.inset = (n >= 30 && n <= 39) || (n >= 82 && n <= 97) || (n >= 139 && n <= 191) || n == 193 ||
               (n >= 232 && n <= 235) || (n >= 328 && n <= 332) || n == 298 || n == 299;
  return look;
}

IconLook markLook(int32_t n) {
  if (n >= 30 && n <= 39) return setMember("character category " + std::to_string(n - 30), n, n - 30, Face::Disc, 0);
  if (n >= 40 && n <= 49) return setMember("enemy mark of category " + std::to_string(n - 40), n, n - 40, Face::Plate, 0);
  if (n >= 50 && n <= 59) return setMember("enemy of category " + std::to_string(n - 50), n, n - 50, Face::Plate, 0);
  if ((n >= 60 && n <= 70) || (n >= 71 && n <= 81)) {
    const bool word = n >= 71;
    const ParamLook& p = kParamLooks[n - (word ? 71 : 60)];
    return {std::string(p.name) + (word ? " word" : " badge"), word ? p.word : "", word ? Face::Label : Face::Badge,
            hueAt(p.degrees), 0};
  }
  if (n == 82) return {"ability mark", kElementLooks[0].symbol, Face::Disc, hueAt(kElementLooks[0].degrees), 0};
  if (n >= 83 && n <= 86)
    return {std::string("element: ") + kElementLooks[n - 82].name, kElementLooks[n - 82].symbol, Face::Disc,
            hueAt(kElementLooks[n - 82].degrees), 0};
  if (n >= 87 && n <= 91)
    return {std::string("physical skill, ") + kElementLooks[n - 87].name, "\u2694", Face::Plate,
            hueAt(kElementLooks[n - 87].degrees), 0};
  if (n >= 92 && n <= 96)
    return {std::string("magic skill, ") + kElementLooks[n - 92].name, "\u2734", Face::Disc,
            hueAt(kElementLooks[n - 92].degrees), 0};
  if (n == 97) return {"special skill", "\u2605", Face::Disc, kGoldMark, 0};
  if (n >= 103 && n <= 107) return statusLook(n - 103, 0);
  if (n >= 108 && n <= 121) return statusLook(n - 103, 1);
  if (n >= 122 && n <= 135) return statusLook(n - 117, -1);
  if (n >= 136 && n <= 138) return statusLook(n - 117, 0);
  if (n == 139) return {"nothing", "\u2013", Face::Plate, hueAt(230), 0};
  if (n == 182) return {"item category 43 (consumables)", "\u2697", Face::Plate, hueAt(150), 0};
  if (n >= 140 && n <= 191) return setMember("item category " + std::to_string(n - 139), n, n - 139, Face::Plate, 3);
  if (n == 193) return {"transformation", "\u272A", Face::Disc, hueAt(300), 0};
  if (n >= 201 && n <= 204) {
    static const char* const kRoman[4] = {"\u2160", "\u2161", "\u2162", "\u2163"};
    return {"skill class " + std::to_string(n - 200), kRoman[n - 201], Face::Disc, hueAt(40 + 60 * (n - 201)), 0};
  }
  if (n >= 205 && n <= 217) return setMember("item list kind " + std::to_string(n - 205), n, n - 205, Face::Plate, 7);
  if (n >= 232 && n <= 235)
    return {"formation slot " + std::to_string(n - 231), std::to_string(n - 231), Face::Disc, hueAt(200 + 40 * (n - 232)), 0};
  if (n >= 280 && n <= 290) {
    if (n == 280) return {"no dungeon effect", "\u2013", Face::Disc, hueAt(230), 0};
    // Kinds 1 and 2 in two forms; kinds 3 to 5 raise or lower a rate.
    const int32_t kind = n <= 284 ? 1 + (n - 281) / 2 : 3 + (n - 285) / 2;
    const bool second = ((n - 281) % 2) == 1;
    const char* const symbols[6] = {nullptr, "\u2668", "\u2602", "\u2696", "\u2690", "\u267B"};
    if (kind <= 2)
      return {"dungeon effect " + std::to_string(kind) + (second ? ", strong" : ""), symbols[kind], Face::Disc,
              hueAt(kind * 90 + (second ? 30 : 0)), 0};
    return {"dungeon effect " + std::to_string(kind) + (second ? " lowered" : " raised"), symbols[kind], Face::Status,
            hueAt(second ? 215 : 30), static_cast<int8_t>(second ? -1 : 1)};
  }
  if (n >= 292 && n <= 295) {
    static const char* const kWords[4] = {"HP", "SP", "EXP", "NEXT"};
    static const int16_t kDegrees[4] = {120, 30, 55, 55};
    return {std::string("word \"") + kWords[n - 292] + "\"", kWords[n - 292], Face::Word, hueAt(kDegrees[n - 292]), 0};
  }
  if (n == 296) return {"new mark", "NEW", Face::Word, hueAt(50), 0};
  if (n == 298) return {"slider's low end", "\u2212", Face::Disc, hueAt(215), 0};
  if (n == 299) return {"slider's high end", "+", Face::Disc, hueAt(30), 0};
  // The map's and the mission board's badges: special or done, event or repeatable, a notice.
  if (n == 301) return {"star badge", "\u2605", Face::Plate, kGoldMark, 0};
  if (n == 303) return {"event badge", "!", Face::Plate, hueAt(0), 0};
  if (n == 307) return {"goal met", "\u2714", Face::Disc, hueAt(125), 0};
  if (n == 318) return {"dungeon flag", "\u2691", Face::Disc, hueAt(330), 0};
  if (n == 325) return {"notice", "\u2709", Face::Disc, hueAt(50), 0};
  if (n == 326) return {"last day", "\u25F7", Face::Disc, hueAt(10), 0};
  // The crown that leaves a member's place in the battle's order when its next turn is a majesty.
  if (n == 327) return {"majesty crown", "\u265B", Face::Disc, kGoldMark, 0};
  // Beside a dungeon of the library's list whose every treasure and gathering point is found.
  if (n == 333) return {"all found", "\u2605", Face::Plate, hueAt(125), 0};
  if (n >= 328 && n <= 332) return setMember("kind " + std::to_string(n - 328), n, n - 328, Face::Disc, 11);
  if (n == 352) return {"more to the right", "\u25B6", Face::Disc, hueAt(200), 0};
  if (n == 353) return {"more to the left", "\u25C0", Face::Disc, hueAt(200), 0};
  return {};
}

// `say` in the system font, its ink's box centred on (cx, cy) and no larger than `roomW` of the patch's
// width and `roomH` of its height, white with a dark outline; `grow` texels more ink round every
// stroke for words shown at half their stored size, whose thin bars would blur away.
void patchGlyph(Patch& p, const std::string& say, float roomW, float roomH, float cx, float cy, int32_t grow = 0) {
  const int32_t big = static_cast<int32_t>(p.h * 2);
  const int32_t cw = big * 4 + 8, ch = big * 2;
  std::vector<uint8_t> rgba(static_cast<size_t>(cw) * ch * 4, 0);
  std::string error;
  if (!drawPictureText(rgba, cw, ch, 4, big * 3 / 2, big, say, {255, 255, 255}, error)) return;
  int32_t x0 = cw, y0 = ch, x1 = -1, y1 = -1;
  for (int32_t y = 0; y < ch; ++y)
    for (int32_t x = 0; x < cw; ++x)
      if (rgba[(static_cast<size_t>(y) * cw + x) * 4 + 3] >= 64) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      }
  if (x1 < x0) return;
  const float inkW = static_cast<float>(x1 - x0 + 1), inkH = static_cast<float>(y1 - y0 + 1);
  const float scale = std::min(roomW * p.w / inkW, roomH * p.h / inkH);
  // Sampled down from the large drawing: each patch pixel takes the coverage under its middle.
  const auto cover = [&](int32_t px, int32_t py) -> int32_t {
    const float sx = x0 + (px + 0.5f - (cx - inkW * scale * 0.5f)) / scale, sy = y0 + (py + 0.5f - (cy - inkH * scale * 0.5f)) / scale;
    const auto ix = static_cast<int32_t>(std::floor(sx)), iy = static_cast<int32_t>(std::floor(sy));
    if (ix < 0 || iy < 0 || ix >= cw || iy >= ch) return 0;
    return rgba[(static_cast<size_t>(iy) * cw + ix) * 4 + 3];
  };
  std::vector<uint8_t> ink(static_cast<size_t>(p.w) * p.h, 0);
  for (uint32_t y = 0; y < p.h; ++y)
    for (uint32_t x = 0; x < p.w; ++x) ink[y * p.w + x] = cover(static_cast<int32_t>(x), static_cast<int32_t>(y)) >= 112 ? 1 : 0;
  if (grow > 0) {
    const std::vector<uint8_t> thin = ink;
    for (int32_t y = 0; y < static_cast<int32_t>(p.h); ++y)
      for (int32_t x = 0; x < static_cast<int32_t>(p.w); ++x)
        for (int32_t dy = -grow; dy <= grow && ink[y * p.w + x] == 0; ++dy)
          for (int32_t dx = -grow; dx <= grow; ++dx) {
            const int32_t nx = x + dx, ny = y + dy;
            if (nx >= 0 && ny >= 0 && nx < static_cast<int32_t>(p.w) && ny < static_cast<int32_t>(p.h) && thin[ny * p.w + nx] != 0) {
              ink[y * p.w + x] = 1;
              break;
            }
          }
  }
  const auto inkAt = [&](int32_t x, int32_t y) {
    return x >= 0 && y >= 0 && static_cast<uint32_t>(x) < p.w && static_cast<uint32_t>(y) < p.h && ink[y * p.w + x] != 0;
  };
  for (int32_t y = 0; y < static_cast<int32_t>(p.h); ++y)
    for (int32_t x = 0; x < static_cast<int32_t>(p.w); ++x) {
      if (inkAt(x, y)) {
        p.put(x, y, kSampleWindowArtWhite);
        continue;
      }
      bool rim = false;
      for (int32_t dy = -2; dy <= 2 && !rim; ++dy)
        for (int32_t dx = -2; dx <= 2 && !rim; ++dx) rim = dx * dx + dy * dy <= 5 && inkAt(x + dx, y + dy);
      if (rim) p.put(x, y, kDark);
    }
}

// A small triangle in the lower right corner: pointing up for a raised value, down for a lowered one.
void cornerArrow(Patch& p, int8_t arrow) {
  const float s = std::min(p.w, p.h) * 0.36f, left = p.w - s - 1.0f, top = p.h - s - 1.0f;
  for (uint32_t y = 0; y < p.h; ++y)
    for (uint32_t x = 0; x < p.w; ++x) {
      const float u = (x + 0.5f - left) / s, v = (y + 0.5f - top) / s;
      if (u < 0 || v < 0 || u > 1 || v > 1) continue;
      const float along = arrow > 0 ? v : 1.0f - v;  // 0 at the point, 1 at the base
      const float half = along * 0.5f;
      const float off = std::fabs(u - 0.5f);
      if (off <= half + 0.12f) p.put(static_cast<int32_t>(x), static_cast<int32_t>(y), off <= half - 0.04f && along < 0.9f ? kSampleWindowArtWhite : kDark);
    }
}

void iconFace(Patch& p, const IconLook& look) {
  const float cx = p.w * 0.5f, cy = p.h * 0.5f, r = std::min(p.w, p.h) * 0.47f;
  for (uint32_t y = 0; y < p.h; ++y)
    for (uint32_t x = 0; x < p.w; ++x) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
      float edge = -1.0f;  // distance inside the face's outline; negative outside
      switch (look.face) {
        case Face::Disc:
        case Face::Status: edge = r - std::sqrt(dx * dx + dy * dy); break;
        case Face::Plate: {
          const float hw = p.w * 0.47f, hh = p.h * 0.47f, round = std::min(hw, hh) * 0.35f;
          const float qx = std::max(std::fabs(dx) - (hw - round), 0.0f), qy = std::max(std::fabs(dy) - (hh - round), 0.0f);
          edge = round - std::sqrt(qx * qx + qy * qy);
          break;
        }
        case Face::Badge: {
          // A rounded plate with a lighter upper half, the backdrop of a word laid over it.
          const float hw = p.w * 0.49f, hh = p.h * 0.4f, round = hh * 0.45f;
          const float qx = std::max(std::fabs(dx) - (hw - round), 0.0f), qy = std::max(std::fabs(dy) - (hh - round), 0.0f);
          edge = round - std::sqrt(qx * qx + qy * qy);
          if (edge >= 2.5f && dy < -hh * 0.72f) {
            p.put(static_cast<int32_t>(x), static_cast<int32_t>(y), kEdge);
            continue;
          }
          break;
        }
        default: break;
      }
      if (edge >= 0.0f) p.put(static_cast<int32_t>(x), static_cast<int32_t>(y), edge < 2.5f ? kEdge : look.colour);
    }
  if (look.face == Face::Word) {
    // The new mark is a slimmer pill, centred like every icon so that it sits on a list row's text line;
    // the map lifts it clear of the event badge it stands over.
    const bool mark = look.glyph == "NEW";
    const float wordY = cy, wordH = mark ? p.h * 0.23f : p.h * 0.34f;
    // A word sits on a dark pill with a rim of its colour, so it reads on any window.
    for (uint32_t y = 0; y < p.h; ++y)
      for (uint32_t x = 0; x < p.w; ++x) {
        const float hw = p.w * 0.48f, hh = wordH;
        const float qx = std::max(std::fabs(x + 0.5f - cx) - (hw - hh), 0.0f), qy = std::fabs(y + 0.5f - wordY);
        const float e = hh - std::sqrt(qx * qx + qy * qy);
        if (e >= 0.0f) p.put(static_cast<int32_t>(x), static_cast<int32_t>(y), e < 2.5f ? look.colour : kDark);
      }
    // The new mark is read at half its stored size on the map and the lists: its letters are bolder.
    patchGlyph(p, look.glyph, 0.8f, mark ? 0.3f : 0.44f, cx, wordY, mark ? 1 : 0);
    // The word in its colour, the outline dark.
    for (uint8_t& c : p.px)
      if (c == kSampleWindowArtWhite) c = look.colour;
    return;
  }
  if (look.face == Face::Badge) return;
  if (look.face == Face::Label) {
    patchGlyph(p, look.glyph, 0.84f, 0.42f, cx, cy);
    return;
  }
  const bool arrow = look.face == Face::Status && look.arrow != 0;
  patchGlyph(p, look.glyph, arrow ? 0.5f : 0.56f, arrow ? 0.5f : 0.56f, arrow ? cx - p.w * 0.08f : cx, arrow ? cy - p.h * 0.06f : cy);
  if (arrow) cornerArrow(p, look.arrow);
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
  const IconLook look = iconLook(n);
  return look.name.empty() ? "colour tile" : look.name;
}

uint8_t sampleIconColour(int32_t n) {
  if (!gameWndIconPlace(n, nullptr)) return kSampleWindowArtClear;
  if (n == kGameWndTrademarkIcon || n == kGameWndRegisteredIcon) return kDark;
  const IconLook look = iconLook(n);
  if (!look.name.empty()) return look.colour;
  return kPlainFace;
}

std::vector<uint8_t> sampleIconSheet() {
  const uint32_t w = kSampleIconSheetWidth, h = kSampleIconSheetHeight;
  std::vector<uint8_t> index(static_cast<size_t>(w) * h, kSampleWindowArtClear);
  for (int32_t n = 1; n <= kGameWndIconCount; ++n) {
    GameWndIconPlace place;
    if (!gameWndIconPlace(n, &place)) continue;
    const IconLook look = n < 28 ? IconLook{} : iconLook(n);
    if ((n < 28 && kButtonIcons[n].glyph != Glyph::None) || !look.name.empty()) {
      // An inset mark keeps 27 of the cell's 32 pixels, centred.
      const uint32_t cut = look.inset ? static_cast<uint32_t>(place.w * 2) * 5 / 64 : 0;
      Patch p{static_cast<uint32_t>(place.w * 2) - 2 * cut, static_cast<uint32_t>(place.h * 2) - 2 * cut, {}};
      p.px.assign(static_cast<size_t>(p.w) * p.h, kSampleWindowArtClear);
      if (n < 28) buttonGlyph(p, kButtonIcons[n]);
      else iconFace(p, look);
      const auto px0 = static_cast<uint32_t>(place.x * 2) + cut, py0 = static_cast<uint32_t>(place.y * 2) + cut;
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
        const bool mark = (n == kGameWndTrademarkIcon || n == kGameWndRegisteredIcon) && x > x0 + 16 && x + 16 < x1 &&
                          y > y0 + 16 && y + 16 < y1;
        if (n == kLinkBadgeIcon) {
          index[static_cast<size_t>(y) * w + x] = linkBadgePixel(x - x0, y - y0, x1 - x0, y1 - y0);
          continue;
        }
        if (statusArrowIcon(n)) {
          if (inStatusArrow(n, x - x0, y - y0, x1 - x0, y1 - y0)) index[static_cast<size_t>(y) * w + x] = statusArrowColour(n);
          continue;
        }
        const bool sign = n == kGameWndTrademarkIcon || n == kGameWndRegisteredIcon;
        index[static_cast<size_t>(y) * w + x] = edge ? (sign ? kEdge : kPlainEdge) : mark ? kSampleWindowArtWhite : sampleIconColour(n);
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
