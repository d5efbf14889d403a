#include "SampleUnitArt.h"

#include <algorithm>
#include <cmath>

#include "SampleArt.h"
#include "TidWriter.h"

namespace qvtools {
namespace {

using Pts = std::vector<std::pair<float, float>>;

const ArtColor kOutline = artRgb(0x1C, 0x16, 0x20);
const ArtColor kSkin = artRgb(0xF0, 0xC8, 0xA0);
const ArtColor kSteel = artRgb(0xD8, 0xDC, 0xE8);
const ArtColor kLeather = artRgb(0x5A, 0x3C, 0x24);

struct HeroLook {
  ArtColor cloth, trim, hair, legs;
  bool staff;  // a staff with an orb instead of a sword
  bool horns;  // the transformed form's horned helm, which covers its head in its armour's colour
};

HeroLook heroLook(int32_t id) {
  switch (id) {
    case 2: return {artRgb(0xC8, 0x3C, 0x30), artRgb(0xF0, 0xC0, 0x40), artRgb(0xF0, 0xD0, 0x60), artRgb(0x50, 0x38, 0x30), false, false};
    case 3: return {artRgb(0x38, 0x90, 0x58), artRgb(0xE8, 0xE0, 0xB0), artRgb(0x30, 0x28, 0x30), artRgb(0x30, 0x50, 0x38), true, false};
    case 4: return {artRgb(0x84, 0x50, 0xB8), artRgb(0xD8, 0xC8, 0xF0), artRgb(0xD8, 0xDC, 0xE8), artRgb(0x40, 0x30, 0x58), false, false};
    // The form's armour and legs keep the orange that its magenta vertex colour turns into a red
    // without green, which pictures tell the form by.
    case 12: return {artRgb(0xE0, 0x50, 0x20), artRgb(0xFF, 0xE0, 0x80), artRgb(0xA0, 0x30, 0x20), artRgb(0xE0, 0x50, 0x20), false, true};
    default: return {artRgb(0x40, 0x60, 0xC0), artRgb(0xE0, 0xE0, 0xF0), artRgb(0x70, 0x44, 0x24), artRgb(0x38, 0x38, 0x50), false, false};
  }
}

// A standing figure facing the viewer, feet on the bottom edge; its right hand (the viewer's left) is
// where the body's weapon node holds the weapon, at a fifth of the width and 0.6 of the height.
void paintHero(ArtCanvas& c, const HeroLook& k) {
  const float hx = 12.8f, hy = 25.6f;
  const ArtColor skin = k.horns ? k.cloth : kSkin;
  // Legs and boots.
  c.rect(26, 46, 31, 61, k.legs);
  c.rect(35, 46, 40, 61, k.legs);
  c.rect(25, 56, 32, 63, kLeather);
  c.rect(34, 56, 41, 63, kLeather);
  // The weapon, behind the hand.
  if (k.staff) {
    c.line(hx, 56, hx, 8, 2.6f, artRgb(0x8A, 0x5A, 0x30));
    c.ellipse(hx, 7, 4.2f, 4.2f, artRgb(0x60, 0xC8, 0xFF));
    c.ellipse(hx - 1.2f, 5.8f, 1.5f, 1.5f, artRgb(0xE8, 0xF8, 0xFF));
  } else {
    c.polygon({{hx - 1.8f, hy}, {hx - 1.8f, 5}, {hx, 2}, {hx + 1.8f, 5}, {hx + 1.8f, hy}}, kSteel);
    c.line(hx, hy - 1, hx, 5, 0.7f, artRgb(0xFF, 0xFF, 0xFF));
    c.rect(hx - 4.5f, hy - 1.5f, hx + 4.5f, hy + 0.5f, k.trim);
    c.rect(hx - 1, hy, hx + 1, hy + 5, kLeather);
  }
  // Tunic, belt and arms.
  c.polygon({{22, 27}, {46, 27}, {49, 49}, {19, 49}}, k.cloth);
  c.rect(21, 38, 47, 41, kLeather);
  c.rect(32, 39, 36, 41, k.trim);
  c.polygon({{22, 27}, {46, 27}, {45, 30}, {23, 30}}, k.trim);
  c.line(24, 30, hx + 1.5f, hy + 1.5f, 5, k.cloth);
  c.line(44, 30, 49, 42, 5, k.cloth);
  c.ellipse(hx + 0.5f, hy + 1, 3.2f, 3.0f, skin);
  c.ellipse(49.5f, 43, 2.8f, 2.8f, skin);
  // Head: face, hair, eyes.
  c.ellipse(34, 17, 9, 9.5f, skin);
  c.polygon({{24.5f, 16}, {26, 8}, {32, 5}, {38, 5}, {43, 9}, {43.5f, 16}, {40, 12}, {35, 13}, {31, 11}, {27, 14}}, k.hair);
  c.ellipse(30.5f, 18, 1.3f, 1.8f, kOutline);
  c.ellipse(37.5f, 18, 1.3f, 1.8f, kOutline);
  c.line(32, 23, 36, 23, 1.0f, artRgb(0xA0, 0x50, 0x40));
  if (k.horns) {
    c.polygon({{26, 10}, {20, 1}, {29, 7}}, k.trim);
    c.polygon({{42, 10}, {48, 1}, {39, 7}}, k.trim);
  }
}

struct CreatureLook {
  ArtColor body, shade, shine;
  bool horn;
};

CreatureLook creatureLook(int32_t id, bool golden) {
  if (golden) return {artRgb(0xF0, 0xC0, 0x20), artRgb(0xB0, 0x80, 0x10), artRgb(0xFF, 0xF4, 0xC0), true};
  switch (id) {
    case 102: return {artRgb(0x30, 0xA8, 0x88), artRgb(0x18, 0x70, 0x60), artRgb(0xC8, 0xFF, 0xEE), false};
    case 103: return {artRgb(0x88, 0xC8, 0x30), artRgb(0x58, 0x88, 0x18), artRgb(0xF0, 0xFF, 0xC8), true};
    default: return {artRgb(0x30, 0xA0, 0x40), artRgb(0x20, 0x78, 0x30), artRgb(0xD0, 0xFF, 0xD8), false};
  }
}

// A slime: a wobbling drop sitting on the bottom edge, glossy on top, with eyes and a small mouth.
void paintSlime(ArtCanvas& c, const CreatureLook& k) {
  Pts blob;
  for (int i = 0; i <= 40; ++i) {
    const float t = 3.14159265f * static_cast<float>(i) / 40.0f;  // from the right foot over the top to the left
    const float rx = 27.0f, ry = 34.0f;
    const float peak = std::pow(std::sin(t), 0.8f);
    blob.emplace_back(32.0f + rx * std::cos(t) * (1.0f - 0.12f * peak), 60.0f - ry * peak - 3.0f * std::pow(std::sin(t), 12.0f));
  }
  blob.emplace_back(4, 63);
  blob.emplace_back(60, 63);
  std::rotate(blob.begin(), blob.end() - 1, blob.end());
  c.polygon(blob, k.body);
  c.ellipse(32, 58, 25, 5, k.shade);
  c.rect(6, 58, 58, 63, k.shade);
  c.ellipse(22, 34, 6, 4, artMix(k.body, k.shine, 0.7f));
  c.ellipse(20, 32, 2.5f, 1.8f, k.shine);
  if (k.horn) c.polygon({{28, 28}, {32, 16}, {36, 28}}, artMix(k.shine, k.shade, 0.35f));
  for (float ex : {25.0f, 39.0f}) {
    c.ellipse(ex, 42, 3.4f, 4.6f, kOutline);
    c.ellipse(ex - 1.0f, 40.5f, 1.2f, 1.4f, artRgb(0xFF, 0xFF, 0xFF));
  }
  c.polygon({{28, 50}, {36, 50}, {32, 53.5f}}, artMix(kOutline, k.shade, 0.3f));
}

}  // namespace

UnitArt sampleUnitArt(int32_t id, bool golden) {
  ArtCanvas c(UnitArt::kSize, UnitArt::kSize);
  if (id >= 100 || golden) paintSlime(c, creatureLook(id, golden));
  else paintHero(c, heroLook(id));
  const std::vector<uint8_t> drawn = c.rgba();
  const uint32_t n = UnitArt::kSize;
  const auto alphaAt = [&](int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(n) || y >= static_cast<int32_t>(n)) return 0;
    return static_cast<int>(drawn[(static_cast<size_t>(y) * n + static_cast<size_t>(x)) * 4 + 3]);
  };
  // A dark line a texel and a half round the figure, and every texel opaque: what the card keeps of
  // the outline's surroundings shows as the line, not as a stray colour.
  UnitArt art;
  art.rgba.resize(static_cast<size_t>(n) * n * 4);
  std::vector<bool> solid(static_cast<size_t>(n) * n);
  const uint8_t line[3] = {static_cast<uint8_t>(kOutline.r * 255), static_cast<uint8_t>(kOutline.g * 255),
                           static_cast<uint8_t>(kOutline.b * 255)};
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const size_t i = static_cast<size_t>(y) * n + x;
      int near = 0;
      for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
          if (dx * dx + dy * dy <= 4) near = std::max(near, alphaAt(static_cast<int32_t>(x) + dx, static_cast<int32_t>(y) + dy));
      solid[i] = near >= 128;
      const float a = static_cast<float>(drawn[i * 4 + 3]) / 255.0f;
      for (int k = 0; k < 3; ++k)
        art.rgba[i * 4 + k] = static_cast<uint8_t>(std::lround(drawn[i * 4 + k] * a + line[k] * (1.0f - a)));
      art.rgba[i * 4 + 3] = 0xFF;
    }
  const uint32_t step = n / UnitArt::kCells;
  art.cells.resize(static_cast<size_t>(UnitArt::kCells) * UnitArt::kCells);
  for (uint32_t cy = 0; cy < UnitArt::kCells; ++cy)
    for (uint32_t cx = 0; cx < UnitArt::kCells; ++cx) {
      int count = 0;
      for (uint32_t y = cy * step; y < (cy + 1) * step; ++y)
        for (uint32_t x = cx * step; x < (cx + 1) * step; ++x) count += solid[static_cast<size_t>(y) * n + x] ? 1 : 0;
      art.cells[static_cast<size_t>(cy) * UnitArt::kCells + cx] = 2 * count >= static_cast<int>(step * step);
    }
  return art;
}

std::vector<uint8_t> sampleUnitArtTid(const UnitArt& art, const std::string& name) {
  TidDocument doc;
  TidWriterImage image;
  image.name = name;
  image.width = UnitArt::kSize;
  image.height = UnitArt::kSize;
  image.data = art.rgba;
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

}  // namespace qvtools
