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
  // A staff behind the hand. A sword is not painted: the weapon model stands in the hand.
  if (k.staff) {
    c.line(hx, 56, hx, 8, 2.6f, artRgb(0x8A, 0x5A, 0x30));
    c.ellipse(hx, 7, 4.2f, 4.2f, artRgb(0x60, 0xC8, 0xFF));
    c.ellipse(hx - 1.2f, 5.8f, 1.5f, 1.5f, artRgb(0xE8, 0xF8, 0xFF));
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

// The same figure seen from behind, drawn where the front's parts are so that it keeps its outline:
// the back of the head all hair, a cape from the shoulders in the outfit's darker shade with its trim
// at the collar, no face. The weapon stays in the same hand, which from behind is the viewer's right.
void paintHeroBack(ArtCanvas& c, const HeroLook& k) {
  const float hx = 12.8f, hy = 25.6f;
  const ArtColor skin = k.horns ? k.cloth : kSkin;
  // The transformed form's armour covers its back too: no cape over it.
  const ArtColor cape = k.horns ? k.cloth : artMix(k.cloth, kOutline, 0.35f);
  c.rect(26, 46, 31, 61, k.legs);
  c.rect(35, 46, 40, 61, k.legs);
  c.rect(25, 56, 32, 63, kLeather);
  c.rect(34, 56, 41, 63, kLeather);
  c.polygon({{22, 27}, {46, 27}, {49, 49}, {19, 49}}, k.cloth);
  c.line(24, 30, hx + 1.5f, hy + 1.5f, 5, k.cloth);
  c.line(44, 30, 49, 42, 5, k.cloth);
  c.ellipse(hx + 0.5f, hy + 1, 3.2f, 3.0f, skin);
  c.ellipse(49.5f, 43, 2.8f, 2.8f, skin);
  // The cape over the back, folds in it, and the belt showing at its sides.
  c.rect(19.5f, 38, 23, 41, kLeather);
  c.rect(45, 38, 48.5f, 41, kLeather);
  c.polygon({{24, 27}, {44, 27}, {47.5f, 51}, {20.5f, 51}}, cape);
  for (const float x : {29.0f, 34.0f, 39.0f}) c.line(x, 32, x + (x - 34.0f) * 0.25f, 50, 0.8f, artMix(cape, kOutline, 0.4f));
  c.polygon({{24, 27}, {44, 27}, {42, 30}, {26, 30}}, k.trim);
  // The staff in front of the hand now, its length over the arm.
  if (k.staff) {
    c.line(hx, 56, hx, 8, 2.6f, artRgb(0x8A, 0x5A, 0x30));
    c.ellipse(hx, 7, 4.2f, 4.2f, artRgb(0x60, 0xC8, 0xFF));
  }
  // The back of the head: the neck, then hair over all of it, a shine across it.
  c.rect(31, 23, 37, 28, artMix(skin, kOutline, 0.2f));
  c.ellipse(34, 17, 9, 9.5f, k.hair);
  c.polygon({{24.5f, 16}, {26, 8}, {32, 5}, {38, 5}, {43, 9}, {43.5f, 16}, {42, 22}, {26, 22}}, k.hair);
  c.ellipse(31, 11, 4, 1.5f, artMix(k.hair, artRgb(0xFF, 0xFF, 0xFF), 0.35f));
  for (const float x : {29.0f, 34.0f, 39.0f}) c.line(x, 12, x + (x - 34.0f) * 0.2f, 24, 0.7f, artMix(k.hair, kOutline, 0.35f));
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
void paintSlime(ArtCanvas& c, const CreatureLook& k, bool back = false) {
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
  if (back) return;  // seen from behind: the drop without its face
  for (float ex : {25.0f, 39.0f}) {
    c.ellipse(ex, 42, 3.4f, 4.6f, kOutline);
    c.ellipse(ex - 1.0f, 40.5f, 1.2f, 1.4f, artRgb(0xFF, 0xFF, 0xFF));
  }
  c.polygon({{28, 50}, {36, 50}, {32, 53.5f}}, artMix(kOutline, k.shade, 0.3f));
}

// A hero's face picture: head and shoulders over a backdrop in a light shade of the outfit, the hair,
// skin, eyes and the outfit's colour the painted figure wears. Laid out on the picture's width (the
// head a third of it across) so tall pictures keep the face round, the outfit reaching further down.
// What a hero looks like once transformed: hero 2 in its form's armour and horned helm; the others
// keep their outfit, their hair turned to flame gold.
HeroLook transformedLook(int32_t id) {
  if (id == 2) return heroLook(12);
  HeroLook k = heroLook(id);
  k.hair = artRgb(0xFA, 0xD2, 0x5A);
  k.trim = artRgb(0xFF, 0xE0, 0x80);
  return k;
}

// `headAt` < 0 centres the head for the face cuts; otherwise it is the head's height as a share of the
// picture, and the bust then stands on a clear ground.
void paintHeroFace(ArtCanvas& c, const HeroLook& k, bool empty, bool transformed = false, float headAt = -1.0f,
                   float headX = 0.5f) {
  const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
  const float s = std::min(w, h * 0.85f);
  // A tall picture keeps its head in the middle, where the cuts that frame the face look.
  const float cx = w * headX, cy = headAt >= 0.0f ? h * headAt : std::min(h - s * 0.62f, h * 0.5f), r = s * 0.3f;
  const ArtColor top = artMix(k.cloth, artRgb(0xFF, 0xFF, 0xFF), 0.55f), bottom = artMix(k.cloth, kOutline, 0.45f);
  const bool backdrop = headAt < 0.0f;
  if (backdrop)
    c.shadeRect(0, 0, c.width(), c.height(), [&](uint32_t, uint32_t y) { return artMix(top, bottom, static_cast<float>(y) / h); });
  if (transformed && backdrop) {
    // The form's power burns behind it: an ember glow and tongues of flame rising past the shoulders.
    c.shadeRect(0, 0, c.width(), c.height(), [&](uint32_t, uint32_t y) {
      return artMix(artRgb(0x60, 0x10, 0x10), artRgb(0xF0, 0x70, 0x20), static_cast<float>(y) / h);
    });
    c.glow(cx, cy, s * 0.75f, artRgb(0xFF, 0xC0, 0x50, 0.7f), 1.4f);
    for (int i = 0; i < 7; ++i) {
      const float x = w * (0.05f + 0.15f * static_cast<float>(i)), tip = h * (0.1f + 0.25f * std::fabs(std::sin(i * 1.9f)));
      c.polygon({{x - s * 0.09f, h}, {x + s * 0.02f, tip}, {x + s * 0.09f, h}}, artRgb(0xFF, 0x90 + 0x10 * (i % 3), 0x30, 0.45f));
    }
  }
  if (empty) {
    // A member's place left open: the dim outline of a bust and nothing in it.
    c.ellipse(cx, cy, r * 1.05f, r * 1.15f, artRgb(0x20, 0x22, 0x2C, 0.5f));
    c.polygon({{cx - s * 0.46f, h}, {cx - s * 0.36f, cy + r * 1.2f}, {cx + s * 0.36f, cy + r * 1.2f}, {cx + s * 0.46f, h}},
              artRgb(0x20, 0x22, 0x2C, 0.5f));
    return;
  }
  const float line = std::max(1.0f, s * 0.02f);
  const bool longHair = k.hair.r > 0.8f || k.hair.b > 0.8f;  // the fair-haired heroes wear it long
  // Hair behind the head, down to the shoulders when long.
  c.ellipse(cx, cy - r * 0.1f, r * 1.2f + line, r * 1.15f + line, kOutline);
  c.ellipse(cx, cy - r * 0.1f, r * 1.2f, r * 1.15f, artMix(k.hair, kOutline, 0.2f));
  if (longHair) c.rect(cx - r * 1.2f, cy, cx + r * 1.2f, cy + r * 1.3f, artMix(k.hair, kOutline, 0.2f));
  // Shoulders in the outfit, its trim at the collar, and the neck.
  const float shoulder = cy + r * 1.25f;
  c.polygon({{cx - s * 0.5f - line, h}, {cx - s * 0.4f - line, shoulder - line}, {cx + s * 0.4f + line, shoulder - line},
             {cx + s * 0.5f + line, h}},
            kOutline);
  c.polygon({{cx - s * 0.5f, h}, {cx - s * 0.4f, shoulder}, {cx + s * 0.4f, shoulder}, {cx + s * 0.5f, h}}, k.cloth);
  c.polygon({{cx - r * 0.55f, shoulder}, {cx + r * 0.55f, shoulder}, {cx, shoulder + r * 0.7f}}, k.trim);
  c.rect(cx - r * 0.32f, cy + r * 0.7f, cx + r * 0.32f, shoulder + r * 0.15f, artMix(kSkin, kOutline, 0.18f));
  c.polygon({{cx - r * 0.32f, shoulder}, {cx + r * 0.32f, shoulder}, {cx, shoulder + r * 0.45f}}, artMix(kSkin, kOutline, 0.18f));
  // The head with its ears.
  for (const float side : {-1.0f, 1.0f}) {
    c.ellipse(cx + side * r * 0.98f, cy + r * 0.1f, r * 0.2f + line, r * 0.28f + line, kOutline);
    c.ellipse(cx + side * r * 0.98f, cy + r * 0.1f, r * 0.2f, r * 0.28f, kSkin);
  }
  c.ellipse(cx, cy, r + line, r * 1.08f + line, kOutline);
  c.ellipse(cx, cy, r, r * 1.08f, kSkin);
  // Eyes: white, an iris in a deep shade of the outfit, its pupil and shine; brows; the mouth, a blush.
  for (const float side : {-1.0f, 1.0f}) {
    const float ex = cx + side * r * 0.4f, ey = cy + r * 0.12f;
    c.ellipse(ex, ey, r * 0.2f, r * 0.25f, artRgb(0xFF, 0xFF, 0xFF));
    c.ellipse(ex, ey + r * 0.03f, r * 0.14f, r * 0.2f, transformed ? artRgb(0xF0, 0x90, 0x20) : artMix(k.cloth, kOutline, 0.45f));
    c.ellipse(ex, ey + r * 0.05f, r * 0.07f, r * 0.1f, kOutline);
    c.ellipse(ex - r * 0.05f, ey - r * 0.06f, r * 0.05f, r * 0.05f, artRgb(0xFF, 0xFF, 0xFF));
    c.line(ex - r * 0.2f, ey - r * 0.33f, ex + r * 0.2f, ey - r * 0.36f - side * r * 0.03f, std::max(1.0f, r * 0.07f),
           artMix(k.hair, kOutline, 0.4f));
    c.ellipse(ex + side * r * 0.12f, cy + r * 0.48f, r * 0.15f, r * 0.07f, artRgb(0xF0, 0x90, 0x90, 0.5f));
  }
  c.line(cx - r * 0.15f, cy + r * 0.62f, cx + r * 0.15f, cy + r * 0.6f, std::max(1.0f, r * 0.06f), artRgb(0xA0, 0x50, 0x40));
  // The fringe: a cap of hair over the forehead, cut in points.
  Pts fringe = {{cx - r * 1.08f, cy + r * 0.05f}, {cx - r * 1.1f, cy - r * 0.6f}, {cx - r * 0.6f, cy - r * 1.12f},
                {cx + r * 0.6f, cy - r * 1.12f}, {cx + r * 1.1f, cy - r * 0.6f}, {cx + r * 1.08f, cy + r * 0.05f}};
  for (int i = 4; i >= 0; --i) {
    const float x = cx - r * 0.9f + r * 0.45f * static_cast<float>(i);
    fringe.emplace_back(x + r * 0.22f, cy - r * 0.45f);
    fringe.emplace_back(x + r * 0.05f, cy - r * (0.12f + 0.08f * static_cast<float>(i % 2)));
  }
  c.polygon(fringe, k.hair);
  c.ellipse(cx - r * 0.35f, cy - r * 0.8f, r * 0.3f, r * 0.08f, artRgb(0xFF, 0xFF, 0xFF, 0.35f));
  if (!k.horns) return;
  // The horned helm over the crown, in the armour's colour with a gold band, its horns sweeping up.
  for (const float side : {-1.0f, 1.0f}) {
    const Pts horn = {{cx + side * r * 0.7f, cy - r * 0.7f}, {cx + side * r * 1.45f, cy - r * 1.25f},
                      {cx + side * r * 1.3f, cy - r * 1.75f}, {cx + side * r * 1.2f, cy - r * 1.3f},
                      {cx + side * r * 0.55f, cy - r * 0.95f}};
    Pts rim;
    for (const auto& [x, y] : horn) rim.emplace_back(cx + (x - cx) * 1.04f, cy + (y - cy) * 1.03f);
    c.polygon(rim, kOutline);
    c.polygon(horn, artRgb(0xF0, 0xE6, 0xD0));
  }
  Pts helm;
  for (int i = 0; i <= 16; ++i) {
    const float a = 3.14159265f * static_cast<float>(i) / 16.0f;
    helm.emplace_back(cx - r * 1.12f * std::cos(a), cy - r * 0.35f - r * 0.85f * std::sin(a));
  }
  Pts helmRim;
  for (const auto& [x, y] : helm) helmRim.emplace_back(cx + (x - cx) * 1.05f, cy - r * 0.35f + (y - cy + r * 0.35f) * 1.06f);
  c.polygon(helmRim, kOutline);
  c.polygon(helm, k.cloth);
  c.rect(cx - r * 1.12f, cy - r * 0.5f, cx + r * 1.12f, cy - r * 0.32f, k.trim);
  c.polygon({{cx, cy - r * 1.05f}, {cx + r * 0.16f, cy - r * 0.6f}, {cx, cy - r * 0.45f}, {cx - r * 0.16f, cy - r * 0.6f}},
            artRgb(0xFF, 0xF0, 0xB0));
}

}  // namespace

UnitArt sampleUnitArt(int32_t id, bool golden) {
  const bool creature = id >= 100 || golden;
  ArtCanvas front(UnitArt::kSize, UnitArt::kSize), back(UnitArt::kSize, UnitArt::kSize);
  if (creature) {
    paintSlime(front, creatureLook(id, golden));
    paintSlime(back, creatureLook(id, golden), true);
  }
  // The figure without what its hand holds, which tells the held cells from the body's.
  ArtCanvas bare(UnitArt::kSize, UnitArt::kSize);
  bool holds = false;
  if (!creature) {
    const HeroLook look = heroLook(id);
    paintHero(front, look);
    paintHeroBack(back, look);
    holds = look.staff;
    if (holds) {
      HeroLook without = look;
      without.staff = false;
      paintHero(bare, without);
    }
  }
  const std::vector<uint8_t> drawn = front.rgba(), behind = back.rgba(), drawnBare = holds ? bare.rgba() : std::vector<uint8_t>{};
  const uint32_t n = UnitArt::kSize;
  const auto alphaIn = [&](const std::vector<uint8_t>& texels, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= static_cast<int32_t>(n) || y >= static_cast<int32_t>(n)) return 0;
    return static_cast<int>(texels[(static_cast<size_t>(y) * n + static_cast<size_t>(x)) * 4 + 3]);
  };
  // Whether a texel is within the line's reach of the figure painted in `texels`.
  const auto solidIn = [&](const std::vector<uint8_t>& texels, uint32_t x, uint32_t y) {
    int near = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx)
        if (dx * dx + dy * dy <= 4) near = std::max(near, alphaIn(texels, static_cast<int32_t>(x) + dx, static_cast<int32_t>(y) + dy));
    return near >= 128;
  };
  // A dark line a texel and a half round the figure, and every texel opaque: what the card keeps of
  // the outline's surroundings shows as the line, not as a stray colour. The back half of the
  // picture is laid over the same line, so both sides keep the front's outline.
  UnitArt art;
  art.rgba.resize(static_cast<size_t>(UnitArt::kWidth) * n * 4);
  std::vector<bool> solid(static_cast<size_t>(n) * n), held(holds ? static_cast<size_t>(n) * n : 0);
  const uint8_t line[3] = {static_cast<uint8_t>(kOutline.r * 255), static_cast<uint8_t>(kOutline.g * 255),
                           static_cast<uint8_t>(kOutline.b * 255)};
  for (uint32_t y = 0; y < n; ++y)
    for (uint32_t x = 0; x < n; ++x) {
      const size_t i = static_cast<size_t>(y) * n + x;
      solid[i] = solidIn(drawn, x, y);
      if (holds) held[i] = solid[i] && !solidIn(drawnBare, x, y);
      for (const auto& [source, column] : {std::pair{&drawn, x}, std::pair{&behind, x + n}}) {
        const size_t o = (static_cast<size_t>(y) * UnitArt::kWidth + column) * 4;
        // The back keeps to the front's shape: outside it only the line shows.
        const float a = static_cast<float>((*source)[i * 4 + 3]) / 255.0f * (source == &behind ? static_cast<float>(drawn[i * 4 + 3]) / 255.0f : 1.0f);
        for (int k = 0; k < 3; ++k) art.rgba[o + k] = static_cast<uint8_t>(std::lround((*source)[i * 4 + k] * a + line[k] * (1.0f - a)));
        art.rgba[o + 3] = 0xFF;
      }
    }
  const uint32_t step = n / UnitArt::kCells;
  art.cells.resize(static_cast<size_t>(UnitArt::kCells) * UnitArt::kCells);
  art.held.resize(art.cells.size());
  for (uint32_t cy = 0; cy < UnitArt::kCells; ++cy)
    for (uint32_t cx = 0; cx < UnitArt::kCells; ++cx) {
      int count = 0, heldCount = 0;
      for (uint32_t y = cy * step; y < (cy + 1) * step; ++y)
        for (uint32_t x = cx * step; x < (cx + 1) * step; ++x) {
          count += solid[static_cast<size_t>(y) * n + x] ? 1 : 0;
          heldCount += holds && held[static_cast<size_t>(y) * n + x] ? 1 : 0;
        }
      const size_t c = static_cast<size_t>(cy) * UnitArt::kCells + cx;
      art.cells[c] = 2 * count >= static_cast<int>(step * step);
      // A cell the held thing shares with the body, where the staff passes behind the hand or meets
      // the tunic's hem, is the body's.
      art.held[c] = art.cells[c] && 2 * heldCount > count;
    }
  return art;
}

std::vector<uint8_t> sampleUnitArtTid(const UnitArt& art, const std::string& name) {
  TidDocument doc;
  TidWriterImage image;
  image.name = name;
  image.width = UnitArt::kWidth;
  image.height = UnitArt::kSize;
  image.data = art.rgba;
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}


void sampleHeroColours(int32_t id, bool transformed, uint8_t cloth[3], uint8_t hair[3]) {
  const HeroLook k = transformed ? transformedLook(id) : heroLook(id);
  const auto bytes = [](const ArtColor& c, uint8_t out[3]) {
    out[0] = static_cast<uint8_t>(std::lround(c.r * 255.0f));
    out[1] = static_cast<uint8_t>(std::lround(c.g * 255.0f));
    out[2] = static_cast<uint8_t>(std::lround(c.b * 255.0f));
  };
  bytes(k.cloth, cloth);
  bytes(k.hair, hair);
}

std::vector<uint8_t> sampleHeroFaceRgba(int32_t id, uint32_t width, uint32_t height, float headX) {
  ArtCanvas c(width, height);
  paintHeroFace(c, heroLook(id), id <= 0, false, -1.0f, headX);
  return c.rgba();
}

std::vector<uint8_t> sampleHeroFaceTid(const std::string& name, int32_t id, uint32_t width, uint32_t height, float headX) {
  return writeRgbaTid(name, width, height, sampleHeroFaceRgba(id, width, height, headX));
}

std::vector<uint8_t> sampleHeroBustRgba(int32_t id, bool transformed, uint32_t width, uint32_t height, float headAt) {
  ArtCanvas c(width, height);
  paintHeroFace(c, transformed ? transformedLook(id) : heroLook(id), false, transformed, headAt);
  return c.rgba();
}

std::vector<uint8_t> sampleHeroTransformedFaceRgba(int32_t id, uint32_t width, uint32_t height, float headX) {
  ArtCanvas c(width, height);
  paintHeroFace(c, transformedLook(id), false, true, -1.0f, headX);
  return c.rgba();
}

std::vector<uint8_t> sampleHeroTransformedFaceTid(const std::string& name, int32_t id, uint32_t width, uint32_t height,
                                                  float headX) {
  return writeRgbaTid(name, width, height, sampleHeroTransformedFaceRgba(id, width, height, headX));
}

}  // namespace qvtools
