#include "SampleRoomArt.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "SampleArt.h"
#include "TidWriter.h"

namespace qvtools {
namespace {

using Points = std::vector<std::pair<float, float>>;

// The room in one-point perspective: x across (the walls at -1 and 1), y down from the eye (the floor
// at kFloor, the ceiling at kCeiling), z away from the eye (the picture's edges at 1, the far wall at
// kFar).
constexpr float kVpX = 240.0f, kVpY = 112.0f, kFocal = 240.0f;
constexpr float kFloor = 0.78f, kCeiling = -0.58f, kFar = 2.667f;

std::pair<float, float> at(float x, float y, float z) { return {kVpX + kFocal * x / z, kVpY + kFocal * y / z}; }

// Where the warm light falls: the hanging lamp over the middle, and the desk lamp or the window low
// at the far end. Far from both the room sinks into brown shadow.
struct Light {
  float x, y, reach, strength;
};
struct Lighting {
  std::vector<Light> lights;
  ArtColor apply(ArtColor c, float x, float y) const {
    float k = 0.42f;
    for (const Light& l : lights) {
      const float dx = (x - l.x) / l.reach, dy = (y - l.y) / l.reach;
      k += l.strength * std::exp(-(dx * dx + dy * dy));
    }
    // Lit surfaces warm towards the lamp's amber, shadows cool a little.
    const float warm = std::clamp(k - 0.6f, 0.0f, 0.6f);
    return {std::min(1.0f, c.r * k * (1.0f + warm * 0.25f)), std::min(1.0f, c.g * k * (1.0f + warm * 0.08f)),
            std::min(1.0f, c.b * k * (1.0f - warm * 0.25f)), c.a};
  }
};

// A quad on a side wall (x = -1 or 1) from depth z0 to z1 and height y0 (top) to y1.
Points wallQuad(float side, float z0, float z1, float y0, float y1) {
  const auto a = at(side, y0, z0), b = at(side, y0, z1), c = at(side, y1, z1), d = at(side, y1, z0);
  return {a, b, c, d};
}

Points floorQuad(float x0, float x1, float z0, float z1, float y = kFloor) {
  return {at(x0, y, z0), at(x1, y, z0), at(x1, y, z1), at(x0, y, z1)};
}

// A rectangle on the far wall.
Points farQuad(float x0, float y0, float x1, float y1) {
  return {at(x0, y0, kFar), at(x1, y0, kFar), at(x1, y1, kFar), at(x0, y1, kFar)};
}

float middleX(const Points& p) {
  float s = 0;
  for (const auto& q : p) s += q.first;
  return s / static_cast<float>(p.size());
}
float middleY(const Points& p) {
  float s = 0;
  for (const auto& q : p) s += q.second;
  return s / static_cast<float>(p.size());
}

const ArtColor kBookColours[] = {artRgb(128, 38, 34),  artRgb(44, 82, 58),   artRgb(42, 58, 98),  artRgb(168, 128, 58),
                                 artRgb(108, 68, 40),  artRgb(78, 48, 88),   artRgb(196, 176, 136), artRgb(150, 70, 40),
                                 artRgb(60, 96, 104),  artRgb(92, 30, 40)};
constexpr size_t kBookColourCount = sizeof kBookColours / sizeof kBookColours[0];
const ArtColor kWoodDark = artRgb(58, 36, 24), kWood = artRgb(92, 60, 38), kWoodLight = artRgb(128, 86, 52);
const ArtColor kGold = artRgb(214, 174, 90);

// One shelf of books along a side wall between depths z0 and z1, standing on the board at height
// `base`, at most `tall` high; a few lean, some gaps.
void sideShelfBooks(ArtCanvas& c, const Lighting& light, float side, float z0, float z1, float base, float tall, uint32_t seed) {
  float z = z0 + 0.01f;
  for (int32_t i = 0; z < z1 - 0.02f; ++i) {
    const float thick = 0.028f + 0.04f * artHash(i, 1, seed);
    if (artHash(i, 2, seed) < 0.07f) {  // a gap
      z += thick * 1.5f;
      continue;
    }
    const float zEnd = std::min(z1 - 0.01f, z + thick);
    const float h = tall * (0.68f + 0.3f * artHash(i, 3, seed));
    const ArtColor colour = kBookColours[static_cast<size_t>(artHash(i, 4, seed) * 9973.0f) % kBookColourCount];
    const Points spine = wallQuad(side, z, zEnd, base - h, base);
    const ArtColor lit = light.apply(artScaled(colour, 0.85f + 0.3f * artHash(i, 5, seed)), middleX(spine), middleY(spine));
    c.polygon(spine, lit);
    // Bands across the spine near its top and foot, and a title plate on the tall ones.
    c.polygon(wallQuad(side, z, zEnd, base - h * 0.86f, base - h * 0.8f), artWithAlpha(light.apply(kGold, middleX(spine), middleY(spine)), 0.7f));
    c.polygon(wallQuad(side, z, zEnd, base - h * 0.16f, base - h * 0.11f), artWithAlpha(light.apply(kGold, middleX(spine), middleY(spine)), 0.55f));
    if (h > tall * 0.85f)
      c.polygon(wallQuad(side, z + thick * 0.2f, zEnd - thick * 0.2f, base - h * 0.66f, base - h * 0.5f),
                artWithAlpha(artScaled(lit, 0.6f), 0.8f));
    // The gap between spines.
    c.polygon(wallQuad(side, zEnd - 0.003f, zEnd, base - h, base), artRgb(20, 12, 10, 0.6f));
    z = zEnd;
  }
}

// How a room's cases are built and what they keep. The library's tall bays hold bound books; the
// archive keeps its records in lower, narrower bays of darker wood: lidded boxes with label plates
// and ledgers stacked flat.
struct Shelving {
  int32_t rows;
  float bay;
  ArtColor wood, woodLight, woodDark;
  bool records;
  uint32_t seed;
};

const Shelving kLibraryShelving{6, 0.55f, kWood, kWoodLight, kWoodDark, false, 11};
const Shelving kArchiveShelving{5, 0.42f, artRgb(74, 40, 30), artRgb(112, 64, 44), artRgb(44, 24, 20), true, 131};

// A shelf's face: along a side wall (x = side) or across the far wall (side 0). `a` runs along the
// shelf: depth on a side wall, x on the far wall.
struct ShelfFace {
  float side;
  Points quad(float a0, float a1, float y0, float y1) const {
    return side != 0 ? wallQuad(side, a0, a1, y0, y1) : farQuad(a0, y0, a1, y1);
  }
};

const ArtColor kBoxColours[] = {artRgb(178, 156, 112), artRgb(104, 116, 92), artRgb(86, 94, 110), artRgb(126, 70, 56),
                                artRgb(150, 122, 86)};
constexpr size_t kBoxColourCount = sizeof kBoxColours / sizeof kBoxColours[0];

// One shelf of records between a0 and a1, standing on the board at height `base`, at most `tall`
// high: mostly boxes, some stacks of ledgers lying flat, a few gaps.
void recordShelf(ArtCanvas& c, const Lighting& light, const ShelfFace& face, float a0, float a1, float base, float tall,
                 uint32_t seed) {
  float a = a0 + 0.01f;
  for (int32_t i = 0; a < a1 - 0.04f; ++i) {
    const float kind = artHash(i, 2, seed);
    if (kind < 0.1f) {  // a gap
      a += 0.05f;
      continue;
    }
    if (kind < 0.4f) {  // ledgers laid flat, their page edges pale between the covers
      const float aEnd = std::min(a1 - 0.01f, a + 0.1f + 0.04f * artHash(i, 1, seed));
      const int32_t count = 2 + static_cast<int32_t>(artHash(i, 3, seed) * 3.0f);
      const float slab = tall * 0.15f;
      for (int32_t k = 0; k < count; ++k) {
        const float y1 = base - slab * static_cast<float>(k), y0 = y1 - slab;
        const float inset = 0.01f * artHash(i, 10 + k, seed);
        const Points cover = face.quad(a + inset, aEnd - inset, y0, y1);
        const ArtColor colour = kBookColours[static_cast<size_t>(artHash(i, 20 + k, seed) * 9973.0f) % kBookColourCount];
        c.polygon(cover, light.apply(artScaled(colour, 0.75f), middleX(cover), middleY(cover)));
        c.polygon(face.quad(a + inset + 0.008f, aEnd - inset, y0 + slab * 0.3f, y1 - slab * 0.3f),
                  light.apply(artRgb(222, 208, 174), middleX(cover), middleY(cover)));
      }
      a = aEnd + 0.01f;
      continue;
    }
    const float aEnd = std::min(a1 - 0.01f, a + 0.09f + 0.05f * artHash(i, 1, seed));
    const float h = tall * (0.66f + 0.14f * artHash(i, 3, seed));
    const ArtColor colour = kBoxColours[static_cast<size_t>(artHash(i, 4, seed) * 9973.0f) % kBoxColourCount];
    const Points box = face.quad(a, aEnd, base - h, base);
    const ArtColor lit = light.apply(artScaled(colour, 0.85f + 0.25f * artHash(i, 5, seed)), middleX(box), middleY(box));
    c.polygon(box, lit);
    // The lid's rim, a label plate with its line of writing, and the pull below it.
    c.polygon(face.quad(a, aEnd, base - h, base - h * 0.88f), artMix(lit, artRgb(255, 240, 210), 0.2f));
    const float w = aEnd - a;
    const Points label = face.quad(a + w * 0.25f, aEnd - w * 0.25f, base - h * 0.7f, base - h * 0.48f);
    c.polygon(label, light.apply(artRgb(236, 226, 200), middleX(label), middleY(label)));
    c.polygon(face.quad(a + w * 0.32f, aEnd - w * 0.32f, base - h * 0.61f, base - h * 0.57f), artRgb(60, 44, 36, 0.7f));
    c.polygon(face.quad(a + w * 0.42f, aEnd - w * 0.42f, base - h * 0.34f, base - h * 0.26f), artRgb(30, 20, 16, 0.75f));
    c.polygon(face.quad(aEnd - 0.004f, aEnd, base - h, base), artRgb(20, 12, 10, 0.6f));
    a = aEnd + 0.008f;
  }
}

// A side wall's bookcase: its back in shadow, uprights every bay, boards between the rows, a crown
// along its top and a plinth at its foot.
void sideBookcase(ArtCanvas& c, const Lighting& light, float side, const Shelving& s, uint32_t seed) {
  const float top = -0.52f, bottom = 0.7f;
  const Points back = wallQuad(side, 1.0f, kFar, top, kFloor);
  c.polygon(back, light.apply(artRgb(40, 26, 20), middleX(back), middleY(back)));
  const int32_t rows = s.rows;
  const float pitch = (bottom - top) / static_cast<float>(rows);
  for (float z0 = 1.0f; z0 < kFar - 0.01f; z0 += s.bay) {
    const float z1 = std::min(kFar, z0 + s.bay);
    for (int32_t r = 0; r < rows; ++r) {
      const float base = top + pitch * static_cast<float>(r + 1) - 0.012f;
      const uint32_t shelfSeed = seed + static_cast<uint32_t>(r * 31) + static_cast<uint32_t>(z0 * 100);
      if (s.records) recordShelf(c, light, ShelfFace{side}, z0 + 0.03f, z1 - 0.03f, base, pitch * 0.86f, shelfSeed);
      else sideShelfBooks(c, light, side, z0 + 0.03f, z1 - 0.03f, base, pitch * 0.86f, shelfSeed);
    }
    const Points upright = wallQuad(side, z0 - 0.03f, z0 + 0.03f, top, kFloor);
    c.polygon(upright, light.apply(s.wood, middleX(upright), middleY(upright)));
  }
  for (int32_t r = 0; r <= rows; ++r) {
    const float y = top + pitch * static_cast<float>(r);
    const Points board = wallQuad(side, 1.0f, kFar, y - 0.012f, y + 0.018f);
    c.polygon(board, light.apply(s.woodLight, middleX(board), middleY(board)));
    // The board's shadow on the books' tops below it.
    c.polygon(wallQuad(side, 1.0f, kFar, y + 0.018f, y + 0.05f), artRgb(16, 10, 8, 0.35f));
  }
  const Points crown = wallQuad(side, 1.0f, kFar, kCeiling, top);
  c.polygon(crown, light.apply(s.woodDark, middleX(crown), middleY(crown)));
  c.polygon(wallQuad(side, 1.0f, kFar, top - 0.03f, top), light.apply(kGold, middleX(crown), middleY(crown) + 20));
  const Points plinth = wallQuad(side, 1.0f, kFar, bottom + 0.018f, kFloor);
  c.polygon(plinth, light.apply(s.woodDark, middleX(plinth), middleY(plinth)));
}

// A bookcase on the far wall between x0 and x1: flat rows of spines, or of records.
void farBookcase(ArtCanvas& c, const Lighting& light, float x0, float x1, const Shelving& s, uint32_t seed) {
  const float top = -0.52f, bottom = 0.7f;
  const Points back = farQuad(x0, top, x1, kFloor);
  c.polygon(back, light.apply(artRgb(40, 26, 20), middleX(back), middleY(back)));
  const int32_t rows = s.rows;
  const float pitch = (bottom - top) / static_cast<float>(rows);
  for (int32_t r = 0; r < rows; ++r) {
    const float base = top + pitch * static_cast<float>(r + 1) - 0.012f;
    if (s.records) {
      recordShelf(c, light, ShelfFace{0}, x0 + 0.01f, x1 - 0.01f, base, pitch * 0.86f, seed + static_cast<uint32_t>(r));
      continue;
    }
    float x = x0 + 0.02f;
    for (int32_t i = 0; x < x1 - 0.03f; ++i) {
      const float thick = 0.035f + 0.04f * artHash(i, 1, seed + r);
      const float xEnd = std::min(x1 - 0.02f, x + thick);
      const float h = pitch * 0.86f * (0.68f + 0.3f * artHash(i, 3, seed + r));
      const ArtColor colour = kBookColours[static_cast<size_t>(artHash(i, 4, seed + r) * 9973.0f) % kBookColourCount];
      const Points spine = farQuad(x, base - h, xEnd, base);
      const ArtColor lit = light.apply(artScaled(colour, 0.85f + 0.3f * artHash(i, 5, seed + r)), middleX(spine), middleY(spine));
      c.polygon(spine, lit);
      c.polygon(farQuad(x, base - h * 0.86f, xEnd, base - h * 0.8f), artWithAlpha(light.apply(kGold, middleX(spine), middleY(spine)), 0.6f));
      c.polygon(farQuad(xEnd - 0.004f, base - h, xEnd, base), artRgb(20, 12, 10, 0.6f));
      x = xEnd;
    }
  }
  for (int32_t r = 0; r <= rows; ++r) {
    const float y = top + pitch * static_cast<float>(r);
    const Points board = farQuad(x0, y - 0.012f, x1, y + 0.018f);
    c.polygon(board, light.apply(s.woodLight, middleX(board), middleY(board)));
  }
  for (const float x : {x0, x1}) {
    const Points side = farQuad(x - 0.025f, top, x + 0.025f, kFloor);
    c.polygon(side, light.apply(s.wood, middleX(side), middleY(side)));
  }
  const Points crown = farQuad(x0 - 0.03f, kCeiling, x1 + 0.03f, top);
  c.polygon(crown, light.apply(s.woodDark, middleX(crown), middleY(crown)));
}

// The floor: long boards running away from the eye, each its own shade, over the whole floor; a red
// rug with a gold border down the middle.
void floorAndRug(ArtCanvas& c, const Lighting& light) {
  for (int32_t i = 0; i < 16; ++i) {
    const float x0 = -1.0f + i * 0.125f, x1 = x0 + 0.125f;
    float z = 1.0f - artHash(i, 7, 3) * 0.5f;
    for (int32_t j = 0; z < kFar; ++j) {
      const float z1 = std::min(kFar, z + 0.6f + 0.5f * artHash(i, j, 5));
      const Points board = floorQuad(x0, x1, std::max(0.5f, z), z1);
      const ArtColor tone = artMix(artRgb(104, 66, 40), artRgb(130, 86, 50), artHash(i, j, 9));
      c.polygon(board, light.apply(tone, middleX(board), middleY(board)));
      c.polygon(floorQuad(x0, x0 + 0.006f, std::max(0.5f, z), z1), artRgb(30, 18, 12, 0.7f));
      c.polygon(floorQuad(x0, x1, z1 - 0.008f, z1), artRgb(30, 18, 12, 0.6f));
      z = z1;
    }
  }
  const Points rug = floorQuad(-0.55f, 0.55f, 1.05f, 2.35f);
  c.polygon(rug, light.apply(kGold, middleX(rug), middleY(rug)));
  const Points field = floorQuad(-0.5f, 0.5f, 1.1f, 2.3f);
  c.polygon(field, light.apply(artRgb(122, 34, 36), middleX(field), middleY(field)));
  const Points inner = floorQuad(-0.36f, 0.36f, 1.3f, 2.1f);
  c.polygon(inner, light.apply(artRgb(92, 26, 34), middleX(inner), middleY(inner)));
  // A diamond in the rug's middle and its fringe.
  c.polygon({at(0, kFloor, 1.45f), at(0.22f, kFloor, 1.7f), at(0, kFloor, 1.95f), at(-0.22f, kFloor, 1.7f)},
            light.apply(artRgb(196, 150, 80), 240, 220));
  for (int32_t i = 0; i <= 22; ++i) {
    const float x = -0.55f + i * 0.05f;
    const auto a = at(x, kFloor, 1.05f), b = at(x, kFloor, 1.0f);
    c.line(a.first, a.second, b.first, b.second, 1.0f, light.apply(artRgb(220, 200, 150), a.first, a.second));
  }
}

void ceiling(ArtCanvas& c, const Lighting& light) {
  c.polygon({at(-1, kCeiling, 1.0f), at(1, kCeiling, 1.0f), at(1, kCeiling, kFar), at(-1, kCeiling, kFar)},
            light.apply(artRgb(50, 32, 22), 240, 30));
  // Beams across the room, their lit faces towards the lamp.
  for (float z = 1.1f; z < kFar; z += 0.4f) {
    const Points beam = {at(-1, kCeiling, z), at(1, kCeiling, z), at(1, kCeiling, z + 0.1f), at(-1, kCeiling, z + 0.1f)};
    c.polygon(beam, light.apply(kWood, middleX(beam), middleY(beam)));
    c.polygon({at(-1, kCeiling + 0.06f, z), at(1, kCeiling + 0.06f, z), at(1, kCeiling, z), at(-1, kCeiling, z)},
              light.apply(kWoodDark, middleX(beam), middleY(beam) + 4));
  }
}

// The hanging lamp over the rug: its chain, a brass cage round the flame and the light it throws.
void hangingLamp(ArtCanvas& c, float x, float y) {
  c.glow(x, y + 8, 200, artRgb(255, 190, 110, 0.35f), 1.6f);
  c.glow(x, y + 8, 60, artRgb(255, 214, 150, 0.55f), 1.5f);
  c.line(x, 0, x, y - 8, 1.2f, artRgb(60, 44, 30));
  c.polygon({{x - 9, y - 6}, {x + 9, y - 6}, {x + 12, y + 16}, {x - 12, y + 16}}, artRgb(250, 214, 140, 0.9f));
  c.ellipse(x, y + 6, 5, 8, artRgb(255, 246, 214));
  c.polygon({{x - 11, y - 10}, {x + 11, y - 10}, {x + 7, y - 4}, {x - 7, y - 4}}, artRgb(150, 110, 50));
  c.rect(x - 13, y + 15, x + 13, y + 19, artRgb(150, 110, 50));
  for (const float dx : {-8.0f, 0.0f, 8.0f}) c.line(x + dx * 0.8f, y - 6, x + dx * 1.3f, y + 16, 1.2f, artRgb(130, 94, 44));
}

// The library's far end: a tall arched window on an evening sky, the light laid across the floor.
void libraryWindow(ArtCanvas& c, const Lighting& light) {
  const float x0 = -0.36f, x1 = 0.36f, top = -0.3f, sill = 0.42f;
  const Points wall = farQuad(-0.42f, kCeiling, 0.42f, kFloor);
  c.polygon(wall, light.apply(artRgb(96, 72, 56), middleX(wall), middleY(wall)));
  // Plain copies, not bindings: the shading lambdas below capture them.
  const auto [leftAt, topAt] = at(x0, top, kFar);
  const auto [rightAt, sillAt] = at(x1, sill, kFar);
  const float left = leftAt, topY = topAt, right = rightAt, sillY = sillAt;
  const float cx = (left + right) / 2, rx = (right - left) / 2;
  // The opening: the sky from a deep blue down to amber, the range's outline and the first star.
  Points opening{{left, sillY}, {left, topY}};
  for (int32_t i = 0; i <= 16; ++i) {
    const float a = 3.14159265f * static_cast<float>(i) / 16.0f;
    opening.emplace_back(cx - rx * std::cos(a), topY - rx * std::sin(a));
  }
  opening.emplace_back(right, sillY);
  c.polygon(opening, artRgb(250, 190, 120));
  const float skyTop = topY - rx;
  c.shadeRect(static_cast<uint32_t>(left), static_cast<uint32_t>(skyTop), static_cast<uint32_t>(right + 1),
              static_cast<uint32_t>(sillY), [&](uint32_t x, uint32_t y) {
                const float t = (static_cast<float>(y) - skyTop) / (sillY - skyTop);
                const ArtColor sky = t < 0.55f ? artMix(artRgb(40, 52, 110), artRgb(150, 100, 140), t / 0.55f)
                                               : artMix(artRgb(150, 100, 140), artRgb(250, 178, 110), (t - 0.55f) / 0.45f);
                const float fx = static_cast<float>(x);
                const float ridge = sillY - 10 - 6 * std::sin(fx * 0.21f) - 4 * std::sin(fx * 0.47f + 1.0f);
                // Only inside the arch (the opening is already painted there).
                const float dx = (fx + 0.5f - cx) / rx, dy = (static_cast<float>(y) + 0.5f - topY) / rx;
                if (fx < left || fx >= right || (dy < 0 && dx * dx + dy * dy > 1.0f)) return ArtColor{0, 0, 0, 0};
                return static_cast<float>(y) > ridge ? artRgb(70, 60, 96) : sky;
              });
  c.star(cx + rx * 0.45f, topY - rx * 0.35f, 3.0f, 0.8f, artRgb(255, 250, 230));
  // Mullions and the arch's frame.
  c.line(cx, topY - rx, cx, sillY, 2.2f, artRgb(60, 40, 28));
  for (int32_t k = 1; k < 4; ++k) {
    const float y = topY + (sillY - topY) * static_cast<float>(k) / 4.0f;
    c.line(left, y, right, y, 1.6f, artRgb(60, 40, 28));
  }
  Points frame;
  for (int32_t i = 0; i <= 16; ++i) {
    const float a = 3.14159265f * static_cast<float>(i) / 16.0f;
    frame.emplace_back(cx - (rx + 3) * std::cos(a), topY - (rx + 3) * std::sin(a));
  }
  for (int32_t i = 16; i >= 0; --i) {
    const float a = 3.14159265f * static_cast<float>(i) / 16.0f;
    frame.emplace_back(cx - rx * std::cos(a), topY - rx * std::sin(a));
  }
  c.polygon(frame, artRgb(70, 46, 30));
  c.rect(left - 3, topY, left, sillY + 3, artRgb(70, 46, 30));
  c.rect(right, topY, right + 3, sillY + 3, artRgb(70, 46, 30));
  c.rect(left - 6, sillY, right + 6, sillY + 4, artRgb(120, 84, 52));
  // The window's light on the floor and in the air, with dust in it.
  c.glow(cx, sillY - 20, 70, artRgb(255, 190, 120, 0.35f), 1.4f);
  c.polygon({{left, sillY + 4}, {right, sillY + 4}, at(0.55f, kFloor, 1.6f), at(-0.55f, kFloor, 1.6f)}, artRgb(255, 196, 130, 0.1f));
  c.polygon({{left, topY}, {right, topY}, at(0.45f, kFloor, 1.8f), at(-0.45f, kFloor, 1.8f)}, artRgb(255, 200, 140, 0.06f));
  for (int32_t i = 0; i < 40; ++i) {
    const float t = artHash(i, 1, 77), u = artHash(i, 2, 77);
    const auto near = at(-0.5f + u, kFloor * t, 1.6f + 0.8f * t);
    c.ellipse(near.first, near.second, 0.8f, 0.8f, artRgb(255, 230, 190, 0.35f + 0.3f * artHash(i, 3, 77)));
  }
}

// The archive's far end: a framed map of the northern range over a writing desk, a lamp on the desk,
// papers and an open ledger under it.
void archiveDesk(ArtCanvas& c, const Lighting& light) {
  const Points wall = farQuad(-0.42f, kCeiling, 0.42f, kFloor);
  c.polygon(wall, light.apply(artRgb(96, 72, 56), middleX(wall), middleY(wall)));
  // Wainscot along the wall's foot.
  const Points panel = farQuad(-0.42f, 0.3f, 0.42f, kFloor);
  c.polygon(panel, light.apply(kWood, middleX(panel), middleY(panel)));
  // The map: parchment, the coast and the range inked on it, a river, a compass.
  const Points frame = farQuad(-0.34f, -0.42f, 0.34f, 0.02f);
  c.polygon(frame, light.apply(artRgb(150, 104, 44), middleX(frame), middleY(frame)));
  const Points paper = farQuad(-0.31f, -0.39f, 0.31f, -0.01f);
  c.polygon(paper, light.apply(artRgb(226, 204, 160), middleX(paper), middleY(paper)));
  const auto [mx0, my0] = at(-0.31f, -0.39f, kFar);
  const auto [mx1, my1] = at(0.31f, -0.01f, kFar);
  const float mw = mx1 - mx0, mh = my1 - my0;
  const ArtColor ink = artRgb(110, 70, 40, 0.85f);
  Points coast;
  for (int32_t i = 0; i <= 12; ++i) coast.emplace_back(mx0 + mw * (0.05f + 0.06f * std::sin(i * 1.3f)), my0 + mh * i / 12.0f);
  for (size_t i = 1; i < coast.size(); ++i) c.line(coast[i - 1].first, coast[i - 1].second, coast[i].first, coast[i].second, 0.8f, ink);
  for (int32_t i = 0; i < 6; ++i) {
    const float x = mx0 + mw * (0.3f + 0.1f * i), y = my0 + mh * (0.3f + 0.08f * std::sin(i * 2.1f));
    c.polygon({{x - 4, y + 4}, {x, y - 4}, {x + 4, y + 4}}, artRgb(110, 70, 40, 0.7f));
  }
  for (int32_t i = 1; i < 10; ++i)
    c.line(mx0 + mw * (0.35f + 0.05f * (i - 1)), my0 + mh * (0.5f + 0.04f * std::sin(i * 1.0f)), mx0 + mw * (0.35f + 0.05f * i),
           my0 + mh * (0.5f + 0.04f * std::sin((i + 1) * 1.0f)) + mh * 0.04f, 0.8f, artRgb(70, 100, 140, 0.8f));
  c.star(mx0 + mw * 0.85f, my0 + mh * 0.75f, 4.0f, 1.2f, artRgb(140, 50, 40, 0.8f));
  // The desk: its top, front and legs; a ledger open on it, a stack of papers, an inkwell and a lamp.
  const float deskTop = 0.38f, deskZ0 = kFar - 0.35f;
  const Points top = {at(-0.3f, deskTop, deskZ0), at(0.3f, deskTop, deskZ0), at(0.3f, deskTop, kFar), at(-0.3f, deskTop, kFar)};
  c.polygon(top, light.apply(kWoodLight, middleX(top), middleY(top)));
  const Points front = {at(-0.3f, deskTop, deskZ0), at(0.3f, deskTop, deskZ0), at(0.3f, deskTop + 0.1f, deskZ0),
                        at(-0.3f, deskTop + 0.1f, deskZ0)};
  c.polygon(front, light.apply(kWood, middleX(front), middleY(front)));
  for (const float x : {-0.28f, 0.25f}) {
    const Points leg = {at(x, deskTop + 0.1f, deskZ0), at(x + 0.04f, deskTop + 0.1f, deskZ0), at(x + 0.04f, kFloor, deskZ0),
                        at(x, kFloor, deskZ0)};
    c.polygon(leg, light.apply(kWoodDark, middleX(leg), middleY(leg)));
  }
  c.polygon({at(-0.2f, deskTop - 0.005f, deskZ0 + 0.08f), at(0.0f, deskTop - 0.012f, deskZ0 + 0.06f), at(0.0f, deskTop - 0.012f, deskZ0 + 0.25f),
             at(-0.2f, deskTop - 0.005f, deskZ0 + 0.27f)},
            artRgb(240, 226, 196));
  c.polygon({at(0.0f, deskTop - 0.012f, deskZ0 + 0.06f), at(0.2f, deskTop - 0.005f, deskZ0 + 0.08f), at(0.2f, deskTop - 0.005f, deskZ0 + 0.27f),
             at(0.0f, deskTop - 0.012f, deskZ0 + 0.25f)},
            artRgb(228, 212, 180));
  for (int32_t i = 0; i < 4; ++i) {
    const auto a = at(-0.17f, deskTop - 0.006f, deskZ0 + 0.11f + 0.035f * i), b = at(-0.03f, deskTop - 0.01f, deskZ0 + 0.11f + 0.035f * i);
    c.line(a.first, a.second, b.first, b.second, 0.6f, artRgb(90, 70, 60, 0.6f));
  }
  const auto ink0 = at(0.24f, deskTop, deskZ0 + 0.12f);
  c.ellipse(ink0.first, ink0.second - 2, 2.5f, 3, artRgb(30, 30, 50));
  c.line(ink0.first + 1, ink0.second - 4, ink0.first + 6, ink0.second - 14, 0.8f, artRgb(240, 236, 226));
  const auto lamp = at(-0.25f, deskTop, deskZ0 + 0.15f);
  c.glow(lamp.first, lamp.second - 12, 90, artRgb(255, 196, 110, 0.45f), 1.6f);
  c.rect(lamp.first - 1, lamp.second - 12, lamp.first + 1, lamp.second, artRgb(150, 110, 50));
  c.ellipse(lamp.first, lamp.second, 5, 1.5f, artRgb(150, 110, 50));
  c.polygon({{lamp.first - 6, lamp.second - 12}, {lamp.first + 6, lamp.second - 12}, {lamp.first + 3, lamp.second - 20},
             {lamp.first - 3, lamp.second - 20}},
            artRgb(255, 226, 160));
}

// The guild hall's far wall: dark planks holding a wide cork board, its errands pinned up at slants.
void noticeBoard(ArtCanvas& c, const Lighting& light) {
  const Points wall = farQuad(-1.0f, kCeiling, 1.0f, kFloor);
  c.polygon(wall, light.apply(artRgb(70, 46, 30), middleX(wall), middleY(wall)));
  for (int32_t i = 0; i < 20; ++i) {
    const float x = -1.0f + 0.1f * static_cast<float>(i);
    const Points plank = farQuad(x, kCeiling, x + 0.1f, kFloor);
    c.polygon(plank, artWithAlpha(light.apply(artScaled(kWood, 0.75f + 0.3f * artHash(i, 7, 61)), middleX(plank), middleY(plank)), 0.7f));
    c.polygon(farQuad(x + 0.096f, kCeiling, x + 0.1f, kFloor), artRgb(20, 12, 8, 0.6f));
  }
  const float x0 = -0.78f, x1 = 0.78f, top = -0.4f, bottom = 0.46f;
  const Points frame = farQuad(x0 - 0.05f, top - 0.05f, x1 + 0.05f, bottom + 0.05f);
  c.polygon(frame, light.apply(kWoodLight, middleX(frame), middleY(frame)));
  const Points cork = farQuad(x0, top, x1, bottom);
  c.polygon(cork, light.apply(artRgb(176, 128, 78), middleX(cork), middleY(cork)));
  // Flecks in the cork.
  const auto [left, upper] = at(x0, top, kFar);
  const auto [right, lower] = at(x1, bottom, kFar);
  for (int32_t i = 0; i < 260; ++i) {
    const float fx = left + (right - left) * artHash(i, 1, 71), fy = upper + (lower - upper) * artHash(i, 2, 71);
    c.rect(fx, fy, fx + 1, fy + 1, artRgb(110, 70, 40, 0.5f));
  }
  // The notices: a grid jittered so no two hang alike.
  const ArtColor kPaper[] = {artRgb(236, 222, 188), artRgb(226, 210, 170), artRgb(240, 232, 210), artRgb(214, 196, 150)};
  const ArtColor kPins[] = {artRgb(200, 40, 36), artRgb(40, 90, 170), artRgb(220, 180, 50)};
  const float cellW = (right - left) / 5.0f, cellH = (lower - upper) / 2.0f;
  for (int32_t row = 0; row < 2; ++row) {
    for (int32_t col = 0; col < 5; ++col) {
      const int32_t k = row * 5 + col;
      const float cx = left + cellW * (static_cast<float>(col) + 0.5f) + (artHash(k, 3, 83) - 0.5f) * cellW * 0.2f;
      const float cy = upper + cellH * (static_cast<float>(row) + 0.5f) + (artHash(k, 4, 83) - 0.5f) * cellH * 0.15f;
      const float hw = cellW * (0.3f + 0.08f * artHash(k, 5, 83)), hh = cellH * (0.36f + 0.06f * artHash(k, 6, 83));
      const float tilt = (artHash(k, 7, 83) - 0.5f) * 0.22f, cs = std::cos(tilt), sn = std::sin(tilt);
      auto corner = [&](float dx, float dy) { return std::pair<float, float>{cx + dx * cs - dy * sn, cy + dx * sn + dy * cs}; };
      Points shadow{corner(-hw + 2, -hh + 2), corner(hw + 2, -hh + 2), corner(hw + 2, hh + 2), corner(-hw + 2, hh + 2)};
      c.polygon(shadow, artRgb(40, 22, 12, 0.45f));
      Points paper{corner(-hw, -hh), corner(hw, -hh), corner(hw, hh), corner(-hw, hh)};
      c.polygon(paper, light.apply(kPaper[k % 4], cx, cy));
      // A heading and lines of writing.
      const auto h0 = corner(-hw * 0.6f, -hh * 0.62f), h1 = corner(hw * 0.6f, -hh * 0.62f);
      c.line(h0.first, h0.second, h1.first, h1.second, 1.6f, artRgb(90, 30, 24, 0.85f));
      for (int32_t l = 0; l < 4; ++l) {
        const float ly = -hh * 0.3f + hh * 0.26f * static_cast<float>(l);
        const float len = hw * (0.55f + 0.3f * artHash(k, 10 + l, 83));
        const auto a = corner(-hw * 0.75f, ly), b = corner(-hw * 0.75f + 2 * len * 0.85f, ly);
        c.line(a.first, a.second, b.first, b.second, 0.7f, artRgb(50, 40, 36, 0.7f));
      }
      const auto pin = corner(0, -hh * 0.86f);
      c.ellipse(pin.first, pin.second, 2.2f, 2.2f, kPins[k % 3]);
    }
  }
  // A sconce either side of the board.
  for (const float x : {-0.9f, 0.9f}) {
    const auto p = at(x, -0.1f, kFar);
    c.glow(p.first, p.second - 6, 40, artRgb(255, 196, 110, 0.4f), 1.6f);
    c.rect(p.first - 1.5f, p.second - 6, p.first + 1.5f, p.second + 4, artRgb(150, 110, 50));
    c.ellipse(p.first, p.second - 9, 2, 3.5f, artRgb(255, 226, 160));
  }
}

// The shop's far wall: shelves of flasks and jars behind a long counter, a pair of scales on it.
void shopWall(ArtCanvas& c, const Lighting& light) {
  const Points wall = farQuad(-1.0f, kCeiling, 1.0f, kFloor);
  c.polygon(wall, light.apply(artRgb(104, 80, 58), middleX(wall), middleY(wall)));
  const ArtColor kDraughts[] = {artRgb(190, 40, 40), artRgb(50, 110, 200), artRgb(60, 160, 80), artRgb(220, 180, 60),
                                artRgb(150, 70, 170)};
  const float left = -0.9f, right = 0.9f, top = -0.46f, pitch = 0.24f;
  for (int32_t r = 0; r < 4; ++r) {
    const float base = top + pitch * static_cast<float>(r + 1);
    float x = left + 0.03f;
    for (int32_t i = 0; x < right - 0.08f; ++i) {
      const float wide = 0.05f + 0.04f * artHash(i, 1, 91 + r);
      const float tall = pitch * (0.45f + 0.35f * artHash(i, 2, 91 + r));
      const auto [bx0, by] = at(x, base, kFar);
      const auto [bx1, ty] = at(x + wide, base - tall, kFar);
      const float cx = (bx0 + bx1) / 2, rx = (bx1 - bx0) / 2, neck = std::max(1.0f, rx * 0.35f);
      const ArtColor draught = light.apply(kDraughts[static_cast<size_t>(artHash(i, 3, 91 + r) * 997.0f) % 5], cx, by);
      if (artHash(i, 4, 91 + r) < 0.5f) {
        // A round flask: its belly, neck and cork.
        c.ellipse(cx, by - rx, rx, rx, draught);
        c.ellipse(cx - rx * 0.35f, by - rx * 1.35f, rx * 0.25f, rx * 0.25f, artRgb(255, 255, 255, 0.5f));
        c.rect(cx - neck, ty, cx + neck, by - rx * 1.8f, artWithAlpha(draught, 0.8f));
        c.rect(cx - neck, ty - 2, cx + neck, ty + 1, light.apply(kWoodLight, cx, ty));
      } else {
        // A jar with a cloth over its mouth.
        c.rect(bx0, ty, bx1, by, draught);
        c.rect(bx0 + 1, ty + 2, bx0 + 2, by - 2, artRgb(255, 255, 255, 0.35f));
        c.rect(bx0 - 1, ty - 2, bx1 + 1, ty + 1, light.apply(artRgb(220, 210, 180), cx, ty));
      }
      x += wide + 0.02f + 0.03f * artHash(i, 5, 91 + r);
    }
    const Points shelf = farQuad(left, base, right, base + 0.025f);
    c.polygon(shelf, light.apply(kWoodLight, middleX(shelf), middleY(shelf)));
  }
  for (const float x : {left, right}) {
    const Points post = farQuad(x - 0.03f, top, x + 0.03f, kFloor);
    c.polygon(post, light.apply(kWood, middleX(post), middleY(post)));
  }
  // The counter stands out from the wall, its top catching the lamp.
  const float front = kFar - 0.35f, counterTop = 0.42f;
  const Points face = {at(-0.95f, counterTop, front), at(0.95f, counterTop, front), at(0.95f, kFloor, front),
                       at(-0.95f, kFloor, front)};
  c.polygon(face, light.apply(kWood, middleX(face), middleY(face)));
  for (int32_t i = 1; i < 8; ++i) {
    const float x = -0.95f + 1.9f * static_cast<float>(i) / 8.0f;
    const auto a = at(x, counterTop + 0.04f, front), b = at(x, kFloor, front);
    c.line(a.first, a.second, b.first, b.second, 1.2f, artRgb(30, 18, 12, 0.6f));
  }
  const Points counter = {at(-0.97f, counterTop, kFar - 0.05f), at(0.97f, counterTop, kFar - 0.05f),
                          at(0.97f, counterTop, front - 0.02f), at(-0.97f, counterTop, front - 0.02f)};
  c.polygon(counter, light.apply(kWoodLight, middleX(counter), middleY(counter)));
  const auto scale = at(0.45f, counterTop, front + 0.12f);
  c.line(scale.first, scale.second, scale.first, scale.second - 22, 1.5f, kGold);
  c.line(scale.first - 14, scale.second - 20, scale.first + 14, scale.second - 20, 1.2f, kGold);
  for (const float dx : {-14.0f, 14.0f}) c.ellipse(scale.first + dx, scale.second - 10, 5, 1.6f, kGold);
  c.ellipse(scale.first, scale.second, 6, 1.8f, artScaled(kGold, 0.7f));
  // A little heap of coins and a ledger beside them.
  const auto coins = at(-0.3f, counterTop, front + 0.1f);
  for (int32_t i = 0; i < 6; ++i) c.ellipse(coins.first + 3.0f * static_cast<float>(i % 3), coins.second - 2.0f * static_cast<float>(i / 3), 3, 1.2f, kGold);
  const auto book = at(-0.62f, counterTop, front + 0.12f);
  c.polygon({{book.first - 12, book.second}, {book.first + 12, book.second}, {book.first + 9, book.second - 5}, {book.first - 9, book.second - 5}},
            artRgb(228, 212, 180));
}

// The training hall's far wall: a rack of practice blades and spears between two round shields, and a
// straw dummy on its post before it.
void trainingWall(ArtCanvas& c, const Lighting& light) {
  const Points wall = farQuad(-1.0f, kCeiling, 1.0f, kFloor);
  c.polygon(wall, light.apply(artRgb(120, 104, 90), middleX(wall), middleY(wall)));
  // Rough stone courses.
  for (int32_t r = 0; r < 9; ++r) {
    const float y = kCeiling + (kFloor - kCeiling) * static_cast<float>(r) / 9.0f;
    const Points course = farQuad(-1.0f, y, 1.0f, y + 0.006f);
    c.polygon(course, artRgb(40, 32, 28, 0.5f));
    for (int32_t i = 0; i < 8; ++i) {
      const float x = -1.0f + 0.25f * static_cast<float>(i) + ((r % 2) != 0 ? 0.125f : 0.0f);
      c.polygon(farQuad(x, y, x + 0.006f, y + (kFloor - kCeiling) / 9.0f), artRgb(40, 32, 28, 0.4f));
    }
  }
  const Points rack = farQuad(-0.5f, -0.3f, 0.5f, -0.24f);
  c.polygon(rack, light.apply(kWoodLight, middleX(rack), middleY(rack)));
  const Points foot = farQuad(-0.5f, 0.5f, 0.5f, 0.56f);
  c.polygon(foot, light.apply(kWood, middleX(foot), middleY(foot)));
  const ArtColor steel = artRgb(196, 200, 210);
  for (int32_t i = 0; i < 7; ++i) {
    const float x = -0.42f + 0.14f * static_cast<float>(i);
    const auto top = at(x, (i % 2) != 0 ? -0.46f : -0.2f, kFar), bottom = at(x, 0.52f, kFar);
    if ((i % 2) != 0) {
      // A spear: shaft and head.
      c.line(top.first, top.second + 8, bottom.first, bottom.second, 1.6f, light.apply(kWoodLight, top.first, top.second));
      c.polygon({{top.first, top.second}, {top.first + 3, top.second + 9}, {top.first - 3, top.second + 9}}, light.apply(steel, top.first, top.second));
    } else {
      // A sword, point down: blade, guard and grip.
      c.polygon({{bottom.first, bottom.second}, {top.first + 2.5f, top.second + 14}, {top.first - 2.5f, top.second + 14}},
                light.apply(steel, top.first, bottom.second));
      c.rect(top.first - 7, top.second + 12, top.first + 7, top.second + 15, kGold);
      c.rect(top.first - 1.5f, top.second, top.first + 1.5f, top.second + 12, artRgb(90, 50, 30));
    }
  }
  for (const float x : {-0.75f, 0.75f}) {
    const auto p = at(x, -0.05f, kFar);
    c.ellipse(p.first, p.second, 18, 18, light.apply(artRgb(120, 36, 32), p.first, p.second));
    c.ellipse(p.first, p.second, 14, 14, light.apply(artRgb(150, 46, 40), p.first, p.second));
    c.ellipse(p.first, p.second, 4, 4, kGold);
    for (int32_t k = 0; k < 8; ++k) {
      const float a = 0.785398f * static_cast<float>(k);
      c.ellipse(p.first + 16 * std::cos(a), p.second + 16 * std::sin(a), 1.2f, 1.2f, kGold);
    }
  }
  // The dummy: a post, a cross-bar for arms and a sack of straw for a head and body.
  const float z = kFar - 0.7f;
  const auto base = at(0.55f, kFloor, z), neck = at(0.55f, -0.05f, z);
  c.line(base.first, base.second, neck.first, neck.second, 3.0f, light.apply(kWood, base.first, base.second));
  const auto arm0 = at(0.42f, 0.12f, z), arm1 = at(0.68f, 0.12f, z);
  c.line(arm0.first, arm0.second, arm1.first, arm1.second, 2.5f, light.apply(kWood, arm0.first, arm0.second));
  const auto body = at(0.55f, 0.22f, z);
  c.ellipse(body.first, body.second, 11, 17, light.apply(artRgb(200, 170, 96), body.first, body.second));
  c.ellipse(neck.first, neck.second, 8, 8, light.apply(artRgb(210, 180, 104), neck.first, neck.second));
  c.line(body.first - 9, body.second - 4, body.first + 9, body.second - 4, 1.2f, artRgb(120, 60, 40));
}

// The music room's far wall: the gold pipes of an organ rising over its dark console, a harp beside it.
void organWall(ArtCanvas& c, const Lighting& light) {
  const Points wall = farQuad(-1.0f, kCeiling, 1.0f, kFloor);
  c.polygon(wall, light.apply(artRgb(70, 40, 52), middleX(wall), middleY(wall)));
  const Points casing = farQuad(-0.62f, -0.5f, 0.62f, 0.3f);
  c.polygon(casing, light.apply(kWoodDark, middleX(casing), middleY(casing)));
  for (int32_t i = 0; i < 17; ++i) {
    const float x = -0.58f + 0.07f * static_cast<float>(i);
    const float d = std::abs(static_cast<float>(i) - 8.0f) / 8.0f;
    const float top = -0.46f + 0.34f * d * d, foot = 0.22f;
    const Points pipe = farQuad(x, top, x + 0.05f, foot);
    c.polygon(pipe, light.apply(kGold, middleX(pipe), middleY(pipe)));
    c.polygon(farQuad(x + 0.008f, top + 0.02f, x + 0.016f, foot), artRgb(255, 240, 200, 0.5f));
    c.polygon(farQuad(x + 0.01f, foot - 0.08f, x + 0.04f, foot - 0.05f), artRgb(30, 18, 12, 0.85f));
  }
  const Points console = farQuad(-0.4f, 0.3f, 0.4f, kFloor);
  c.polygon(console, light.apply(kWood, middleX(console), middleY(console)));
  for (int32_t i = 0; i < 26; ++i) {
    const float x = -0.36f + 0.0277f * static_cast<float>(i);
    c.polygon(farQuad(x, 0.36f, x + 0.024f, 0.44f), artRgb(236, 230, 214));
    if (i % 7 != 2 && i % 7 != 6) c.polygon(farQuad(x + 0.016f, 0.36f, x + 0.032f, 0.405f), artRgb(20, 16, 14));
  }
  // The harp: its column, neck and sound box, strung in gold.
  const auto base = at(0.75f, kFloor, kFar - 0.3f), crown = at(0.75f, -0.3f, kFar - 0.3f), tip = at(0.95f, 0.6f, kFar - 0.3f);
  c.line(base.first, base.second, crown.first, crown.second, 2.5f, light.apply(kGold, base.first, base.second));
  c.line(crown.first, crown.second, tip.first, tip.second, 3.0f, light.apply(kWoodLight, tip.first, tip.second));
  for (int32_t k = 1; k < 9; ++k) {
    const float t = static_cast<float>(k) / 9.0f;
    const float x = crown.first + (tip.first - crown.first) * t, y = crown.second + (tip.second - crown.second) * t;
    c.line(x, y, x, crown.second + (base.second - crown.second) * 0.05f * static_cast<float>(k) + 4, 0.5f,
           artRgb(255, 230, 160, 0.7f));
  }
}

// The viewing room's far wall: a little stage between red curtains drawn aside, a light on its boards.
void stageWall(ArtCanvas& c, const Lighting& light) {
  const Points wall = farQuad(-1.0f, kCeiling, 1.0f, kFloor);
  c.polygon(wall, light.apply(artRgb(60, 30, 36), middleX(wall), middleY(wall)));
  const Points opening = farQuad(-0.7f, -0.42f, 0.7f, 0.5f);
  c.polygon(opening, artRgb(18, 14, 24));
  const auto spot = at(0.0f, 0.45f, kFar);
  c.glow(spot.first, spot.second, 70, artRgb(255, 220, 160, 0.45f), 1.5f);
  const Points boards = farQuad(-0.75f, 0.5f, 0.75f, 0.58f);
  c.polygon(boards, light.apply(kWoodLight, middleX(boards), middleY(boards)));
  const ArtColor red = artRgb(150, 28, 36);
  for (const float side : {-1.0f, 1.0f}) {
    for (int32_t k = 0; k < 6; ++k) {
      const float x0 = side * (0.72f - 0.05f * static_cast<float>(k)), x1 = side * (0.76f - 0.05f * static_cast<float>(k));
      const float inward = 0.1f * static_cast<float>(5 - k) / 5.0f;
      const Points fold = {at(x0, -0.45f, kFar), at(x1, -0.45f, kFar), at(x1 + side * inward, 0.52f, kFar),
                           at(x0 + side * inward, 0.52f, kFar)};
      c.polygon(fold, light.apply(artScaled(red, (k % 2) != 0 ? 0.75f : 1.0f), middleX(fold), middleY(fold)));
    }
    const auto tie = at(side * 0.6f, 0.1f, kFar);
    c.ellipse(tie.first, tie.second, 3, 3, kGold);
  }
  const Points valance = farQuad(-0.8f, -0.5f, 0.8f, -0.38f);
  c.polygon(valance, light.apply(red, middleX(valance), middleY(valance)));
  c.polygon(farQuad(-0.8f, -0.39f, 0.8f, -0.37f), light.apply(kGold, 240, 60));
}

ArtCanvas paintRoom(SampleRoom room) {
  ArtCanvas c(kSampleRoomWidth, kSampleRoomHeight);
  const bool library = room == SampleRoom::Library;
  Lighting light;
  light.lights.push_back({240.0f, 84.0f, 170.0f, 0.75f});
  light.lights.push_back(library ? Light{240.0f, 150.0f, 70.0f, 0.5f} : Light{215.0f, 166.0f, 60.0f, 0.6f});
  ceiling(c, light);
  floorAndRug(c, light);
  const Shelving& shelving = room == SampleRoom::Archive ? kArchiveShelving : kLibraryShelving;
  sideBookcase(c, light, -1.0f, shelving, shelving.seed);
  sideBookcase(c, light, 1.0f, shelving, shelving.seed + 18);
  if (room == SampleRoom::MissionBoard) {
    noticeBoard(c, light);
  } else if (room == SampleRoom::Shop) {
    shopWall(c, light);
  } else if (room == SampleRoom::ClassChange) {
    trainingWall(c, light);
  } else if (room == SampleRoom::Music) {
    organWall(c, light);
  } else if (room == SampleRoom::EventView) {
    stageWall(c, light);
  } else {
    farBookcase(c, light, -1.0f, -0.42f, shelving, shelving.seed + 36);
    farBookcase(c, light, 0.42f, 1.0f, shelving, shelving.seed + 42);
    if (library) libraryWindow(c, light);
    else archiveDesk(c, light);
  }
  // Where the walls meet the floor and the far wall: a line of shadow.
  for (const float side : {-1.0f, 1.0f}) {
    const auto a = at(side, kFloor, 1.0f), b = at(side, kFloor, kFar);
    c.line(a.first, a.second, b.first, b.second, 3.0f, artRgb(16, 10, 8, 0.5f));
  }
  hangingLamp(c, 240, 62);
  // A ladder against the left bookcase.
  for (const float z : {1.55f, 1.75f}) {
    const auto a = at(-0.9f, kFloor, z), b = at(-1.0f, -0.45f, z + 0.05f);
    c.line(a.first, a.second, b.first, b.second, 3.0f, light.apply(kWoodLight, a.first, a.second - 60));
  }
  for (int32_t k = 1; k < 12; ++k) {
    const float t = static_cast<float>(k) / 12.0f;
    const auto a = at(-0.9f + (-0.1f) * t, kFloor + (-0.45f - kFloor) * t, 1.55f + 0.05f * t);
    const auto b = at(-0.9f + (-0.1f) * t, kFloor + (-0.45f - kFloor) * t, 1.75f + 0.05f * t);
    c.line(a.first, a.second, b.first, b.second, 1.6f, light.apply(kWood, a.first, a.second));
  }
  // The corners fall into shadow, so the lists the screens lay over the middle read on the light.
  const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
  c.shadeRect(0, 0, c.width(), c.height(), [&](uint32_t x, uint32_t y) {
    const float dx = (static_cast<float>(x) - w / 2) / (w / 2), dy = (static_cast<float>(y) - h * 0.45f) / (h * 0.6f);
    return artRgb(12, 6, 4, std::clamp((dx * dx + dy * dy - 0.45f) * 0.45f, 0.0f, 0.55f));
  });
  return c;
}

}  // namespace

std::vector<uint8_t> sampleRoomPicture(SampleRoom room) {
  std::vector<uint8_t> px = paintRoom(room).rgba();
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 0xFF;
  return px;
}

std::vector<uint8_t> sampleRoomTid(SampleRoom room) {
  const char* name = room == SampleRoom::Library ? "library_room" : room == SampleRoom::Archive      ? "archive_room"
                           : room == SampleRoom::MissionBoard ? "guild_board"
                           : room == SampleRoom::Shop         ? "shop_room"
                           : room == SampleRoom::ClassChange  ? "training_hall"
                           : room == SampleRoom::Music        ? "music_room"
                                                              : "viewing_room";
  return writeRgbaTid(name, kSampleRoomWidth, kSampleRoomHeight, sampleRoomPicture(room));
}

}  // namespace qvtools
