#include "SampleEventArt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <tuple>
#include <utility>

#include "SampleArt.h"

namespace qvtools {
namespace {

using Points = std::vector<std::pair<float, float>>;
using Pairs = std::initializer_list<std::pair<float, float>>;
using Triples = std::initializer_list<std::tuple<float, float, float>>;

// ---- Painting helpers -----------------------------------------------------------------------------

// Smooth value noise, 0..1, one lattice cell per unit.
float valueNoise(float x, float y, uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
  float tx = x - fx, ty = y - fy;
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  const float a = artHash(ix, iy, seed), b = artHash(ix + 1, iy, seed), c = artHash(ix, iy + 1, seed),
              d = artHash(ix + 1, iy + 1, seed);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

float fbm(float x, float y, uint32_t seed) {
  return valueNoise(x, y, seed) * 0.55f + valueNoise(x * 2.1f, y * 2.1f, seed + 7) * 0.3f +
         valueNoise(x * 4.3f, y * 4.3f, seed + 13) * 0.15f;
}

// Rows from y0 to y1 coloured by a list of (row, colour) stops.
void skyGradient(ArtCanvas& c, uint32_t y0, uint32_t y1, std::vector<std::pair<float, ArtColor>> stops) {
  c.shadeRect(0, y0, c.width(), y1, [&](uint32_t, uint32_t y) {
    const float fy = static_cast<float>(y);
    if (fy <= stops.front().first) return stops.front().second;
    for (size_t i = 1; i < stops.size(); ++i)
      if (fy <= stops[i].first)
        return artMix(stops[i - 1].second, stops[i].second,
                      (fy - stops[i - 1].first) / (stops[i].first - stops[i - 1].first));
    return stops.back().second;
  });
}

// Land whose upper edge is `top(x)`, filled down to the bottom of the canvas.
void land(ArtCanvas& c, const std::function<float(float)>& top, ArtColor colour, float step = 3.0f) {
  Points p;
  const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
  for (float x = -step; x <= w + step; x += step) p.emplace_back(x, top(x));
  p.emplace_back(w + step, h + 1);
  p.emplace_back(-step, h + 1);
  c.polygon(p, colour);
}

// Grass or earth: `base` varied by noise, over the canvas below `top(x)`.
void texturedLand(ArtCanvas& c, const std::function<float(float)>& top, ArtColor base, float variation, float scale,
                  uint32_t seed) {
  const uint32_t y0 = static_cast<uint32_t>(std::max(0.0f, top(0) - 80));
  c.shadeRect(0, y0, c.width(), c.height(), [&](uint32_t x, uint32_t y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float edge = fy - top(fx);
    if (edge < 0) return ArtColor{0, 0, 0, 0};
    const float n = fbm(fx / scale, fy / (scale * 0.5f), seed);
    return artWithAlpha(artScaled(base, 1.0f + (n - 0.5f) * variation), std::min(1.0f, edge + 0.5f));
  });
}

float ridgeNoise(float x, float a, float b, float c) {
  return std::sin(x * a) * 0.5f + std::sin(x * b + 1.3f) * 0.3f + std::sin(x * c + 4.1f) * 0.2f;
}

// A mountain range: peaks (x, top y) joined by rough slopes, with snow above `snowLine`.
void mountains(ArtCanvas& c, const Points& peaks, float base, ArtColor rock, ArtColor shade, ArtColor snow,
               float snowLine, uint32_t seed) {
  Points outline;
  outline.emplace_back(-4.0f, base);
  for (size_t i = 0; i < peaks.size(); ++i) {
    const auto [px, py] = peaks[i];
    const float nx = i + 1 < peaks.size() ? peaks[i + 1].first : static_cast<float>(c.width()) + 20;
    const float ny = i + 1 < peaks.size() ? peaks[i + 1].second : base;
    const float saddle = std::max(py, ny) + (base - std::max(py, ny)) * 0.45f;
    outline.emplace_back(px, py);
    for (int s = 1; s < 8; ++s) {
      const float t = static_cast<float>(s) / 8.0f;
      const float x = px + (nx - px) * t;
      const float valley = t < 0.5f ? py + (saddle - py) * (t * 2) : saddle + (ny - saddle) * ((t - 0.5f) * 2);
      outline.emplace_back(x, valley + (artHash(static_cast<int32_t>(x), s, seed) - 0.5f) * 6.0f);
    }
  }
  outline.emplace_back(static_cast<float>(c.width()) + 4.0f, base);
  outline.emplace_back(static_cast<float>(c.width()) + 4.0f, base + 2);
  outline.emplace_back(-4.0f, base + 2);
  c.polygon(outline, rock);
  // The shaded flank of each peak (right of it, the light comes from the left) and its snow cap.
  for (const auto& [px, py] : peaks) {
    const float h = base - py;
    c.polygon({{px, py}, {px + h * 0.9f, base}, {px + h * 0.25f, base}}, artWithAlpha(shade, 0.55f));
    if (py < snowLine) {
      const float d = snowLine - py;
      Points cap{{px, py}};
      for (int s = 0; s <= 6; ++s) {
        const float t = static_cast<float>(s) / 6.0f;
        const float x = px + d * 0.85f - t * d * 1.7f;
        cap.emplace_back(x, snowLine - (s % 2 == 0 ? 0.0f : d * 0.25f));
      }
      c.polygon(cap, snow);
      c.polygon({{px, py}, {px + d * 0.85f, snowLine}, {px + d * 0.2f, snowLine - d * 0.2f}}, artWithAlpha(shade, 0.35f));
    }
  }
}

void pine(ArtCanvas& c, float x, float base, float h, ArtColor colour) {
  c.rect(x - h * 0.04f, base - h * 0.2f, x + h * 0.04f, base, artRgb(70, 50, 35));
  for (int tier = 0; tier < 3; ++tier) {
    const float top = base - h + tier * h * 0.22f, bottom = base - h * 0.15f - (2 - tier) * h * 0.18f;
    const float half = h * (0.18f + tier * 0.07f);
    c.polygon({{x, top}, {x + half, bottom}, {x - half, bottom}}, artScaled(colour, 1.0f - tier * 0.08f));
  }
}

void roundTree(ArtCanvas& c, float x, float base, float r, ArtColor leaves, ArtColor light) {
  c.rect(x - r * 0.12f, base - r * 1.2f, x + r * 0.12f, base, artRgb(80, 58, 40));
  c.ellipse(x, base - r * 1.6f, r, r * 0.9f, leaves);
  c.ellipse(x - r * 0.35f, base - r * 1.85f, r * 0.55f, r * 0.45f, artWithAlpha(light, 0.6f));
}

// A cottage with its front wall lit and its gable end in shade; `lit` windows glow.
void cottage(ArtCanvas& c, float x, float base, float w, float h, ArtColor wall, ArtColor roof, bool lit) {
  const float side = w * 0.35f;
  c.rect(x, base - h, x + w, base, wall);
  c.polygon({{x + w, base - h}, {x + w + side, base - h - side * 0.3f}, {x + w + side, base - side * 0.3f}, {x + w, base}},
            artScaled(wall, 0.72f));
  c.polygon({{x - 3, base - h}, {x + w * 0.5f, base - h - h * 0.75f}, {x + w + 3, base - h}}, roof);
  c.polygon({{x + w * 0.5f, base - h - h * 0.75f}, {x + w + side + 2, base - h - side * 0.3f - h * 0.75f},
             {x + w + side + 2, base - h - side * 0.3f}, {x + w + 3, base - h}},
            artScaled(roof, 0.75f));
  const ArtColor glass = lit ? artRgb(255, 214, 120) : artRgb(70, 70, 90);
  c.rect(x + w * 0.15f, base - h * 0.7f, x + w * 0.35f, base - h * 0.4f, glass);
  c.rect(x + w * 0.62f, base - h * 0.55f, x + w * 0.85f, base, artRgb(95, 60, 40));
  if (lit) c.glow(x + w * 0.25f, base - h * 0.55f, w * 0.35f, artRgb(255, 200, 110, 0.35f));
}

// A cloud: a shaded flat base and puffs along its top, nearly opaque so that their overlaps do not
// show; `colour`'s alpha thins the whole cloud.
void softCloud(ArtCanvas& c, float x, float y, float w, ArtColor colour) {
  const ArtColor base = artWithAlpha(artScaled(colour, 0.9f), colour.a * 0.9f), top = artWithAlpha(colour, colour.a * 0.95f);
  c.ellipse(x, y + w * 0.02f, w * 0.5f, w * 0.07f, base);
  const float puffs[5][3] = {{-0.3f, 0.0f, 0.11f}, {-0.13f, -0.05f, 0.15f}, {0.05f, -0.07f, 0.17f}, {0.22f, -0.03f, 0.13f},
                             {0.36f, 0.0f, 0.09f}};
  for (const auto& p : puffs) c.ellipse(x + p[0] * w, y + p[1] * w, p[2] * w, p[2] * w * 0.62f, top);
  c.ellipse(x, y + w * 0.035f, w * 0.46f, w * 0.045f, base);
}

// ---- Backgrounds -------------------------------------------------------------------------------------

ArtCanvas villageAtDawn() {
  ArtCanvas c(kSampleEventBgWidth, kSampleEventBgHeight);
  skyGradient(c, 0, 200, {{0, artRgb(48, 56, 118)}, {70, artRgb(120, 100, 150)}, {130, artRgb(226, 142, 120)},
                          {175, artRgb(252, 204, 140)}});
  c.glow(350, 146, 150, artRgb(255, 214, 150, 0.7f), 1.5f);
  c.ellipse(350, 146, 13, 13, artRgb(255, 244, 210));
  softCloud(c, 110, 60, 150, artRgb(236, 164, 172));
  softCloud(c, 300, 95, 180, artRgb(250, 186, 156));
  softCloud(c, 430, 45, 120, artRgb(206, 150, 176));
  land(c, [](float x) { return 150 + ridgeNoise(x, 0.021f, 0.047f, 0.11f) * 12; }, artRgb(126, 104, 150));
  land(c, [](float x) { return 170 + ridgeNoise(x + 70, 0.015f, 0.038f, 0.09f) * 10; }, artRgb(88, 96, 110));
  const auto field = [](float x) { return 186 + ridgeNoise(x + 200, 0.012f, 0.03f, 0.07f) * 5; };
  texturedLand(c, field, artRgb(96, 122, 64), 0.35f, 26, 11);
  // The path from the foreground up between the houses.
  c.polygon({{190, 273}, {300, 273}, {262, 230}, {246, 200}, {238, 188}, {232, 188}, {234, 200}, {222, 230}},
            artRgb(176, 146, 104));
  c.polygon({{205, 273}, {228, 273}, {232, 230}, {236, 200}, {234, 200}, {224, 230}}, artRgb(150, 122, 88, 0.6f));
  // Trees behind the houses, then the houses, left and right of the path.
  for (const auto& t : Pairs{{30.0f, 190.0f}, {150.0f, 186.0f}, {330.0f, 186.0f}, {455.0f, 192.0f}})
    roundTree(c, t.first, t.second, 16, artRgb(52, 84, 56), artRgb(140, 140, 80));
  cottage(c, 48, 214, 46, 26, artRgb(232, 212, 178), artRgb(150, 64, 48), true);
  cottage(c, 120, 204, 36, 22, artRgb(224, 204, 170), artRgb(120, 70, 56), false);
  cottage(c, 300, 206, 40, 24, artRgb(230, 210, 176), artRgb(140, 60, 46), true);
  cottage(c, 370, 222, 52, 30, artRgb(236, 216, 184), artRgb(160, 72, 52), true);
  c.glow(78, 170, 14, artRgb(200, 200, 210, 0.35f));  // chimney smoke
  c.glow(86, 150, 18, artRgb(200, 200, 210, 0.25f));
  roundTree(c, 455, 260, 26, artRgb(40, 70, 48), artRgb(120, 130, 70));
  roundTree(c, 14, 262, 22, artRgb(44, 74, 50), artRgb(120, 130, 70));
  // A fence along the field and grass in the foreground.
  for (float x = 120; x < 200; x += 14) c.rect(x, 236, x + 3, 252, artRgb(110, 80, 55));
  c.rect(118, 240, 200, 243, artRgb(120, 88, 60));
  for (int i = 0; i < 140; ++i) {
    const float x = artHash(i, 1, 5) * 480, y = 250 + artHash(i, 2, 5) * 24;
    c.line(x, y, x + (artHash(i, 3, 5) - 0.5f) * 6, y - 6 - artHash(i, 4, 5) * 8, 1.2f, artRgb(70, 104, 52, 0.8f));
  }
  // The low sun warms the whole scene a little.
  c.shadeRect(0, 0, c.width(), c.height(), [](uint32_t, uint32_t y) { return artRgb(255, 170, 100, 0.06f + y * 0.0002f); });
  return c;
}

ArtCanvas northRoad() {
  ArtCanvas c(kSampleEventBgWidth, kSampleEventBgHeight);
  skyGradient(c, 0, 170, {{0, artRgb(88, 140, 210)}, {90, artRgb(150, 190, 230)}, {150, artRgb(214, 226, 236)}});
  softCloud(c, 90, 40, 160, artRgb(255, 255, 255, 0.8f));
  softCloud(c, 330, 34, 150, artRgb(255, 255, 255, 0.7f));  // clear of the mode icon's corner
  softCloud(c, 250, 70, 120, artRgb(250, 250, 255, 0.5f));
  mountains(c, {{40, 70}, {130, 34}, {205, 92}, {290, 98}, {360, 44}, {450, 80}}, 150, artRgb(118, 128, 166),
            artRgb(70, 78, 120), artRgb(240, 244, 252), 72, 3);
  land(c, [](float x) { return 146 + ridgeNoise(x, 0.02f, 0.05f, 0.12f) * 8; }, artRgb(96, 126, 120));
  const auto meadow = [](float x) { return 160 + ridgeNoise(x + 40, 0.014f, 0.035f, 0.08f) * 6; };
  texturedLand(c, meadow, artRgb(104, 150, 78), 0.35f, 24, 21);
  // The river from the pass down to the lower right, catching the light.
  Points river;
  for (int s = 0; s <= 20; ++s) {
    const float t = static_cast<float>(s) / 20.0f, y = 150 + t * 125;
    river.emplace_back(250 + t * 200 + std::sin(t * 7) * 18 - (1 + t * 38), y);
  }
  for (int s = 20; s >= 0; --s) {
    const float t = static_cast<float>(s) / 20.0f, y = 150 + t * 125;
    river.emplace_back(250 + t * 200 + std::sin(t * 7) * 18 + (1 + t * 38), y);
  }
  c.polygon(river, artRgb(110, 160, 206));
  for (int i = 0; i < 40; ++i) {
    const float t = artHash(i, 9, 2), y = 150 + t * 125, x = 250 + t * 200 + std::sin(t * 7) * 18;
    c.line(x - t * 20, y, x + t * 10, y, 1.0f, artRgb(230, 240, 250, 0.7f));
  }
  // The road climbing to the pass.
  Points road;
  for (int s = 0; s <= 16; ++s) {
    const float t = static_cast<float>(s) / 16.0f;
    road.emplace_back(244 - t * 80 + std::sin(t * 5) * 14 - (1 + t * 46), 148 + t * 126);
  }
  for (int s = 16; s >= 0; --s) {
    const float t = static_cast<float>(s) / 16.0f;
    road.emplace_back(244 - t * 80 + std::sin(t * 5) * 14 + (1 + t * 46), 148 + t * 126);
  }
  c.polygon(road, artRgb(190, 168, 126));
  c.shadeRect(0, 148, c.width(), c.height(), [&](uint32_t x, uint32_t y) {
    const float n = fbm(x / 10.0f, y / 5.0f, 31);
    return artRgb(90, 70, 50, n > 0.62f ? 0.25f : 0.0f);
  });
  // Rocks and pines along the way, larger nearer.
  for (const auto& r : Pairs{{60.0f, 236.0f}, {300.0f, 200.0f}, {120.0f, 262.0f}}) {
    c.ellipse(r.first, r.second, 14, 8, artRgb(128, 124, 118));
    c.ellipse(r.first - 4, r.second - 3, 8, 4, artRgb(170, 166, 156));
  }
  for (const auto& t : Triples{{20.0f, 200.0f, 60.0f}, {58.0f, 186.0f, 44.0f}, {98.0f, 178.0f, 34.0f},
                        {330.0f, 172.0f, 30.0f}, {396.0f, 196.0f, 50.0f}, {452.0f, 240.0f, 90.0f},
                        {14.0f, 274.0f, 110.0f}})
    pine(c, std::get<0>(t), std::get<1>(t), std::get<2>(t), artRgb(34, 78, 56));
  for (int i = 0; i < 120; ++i) {
    const float x = artHash(i, 1, 8) * 480, y = 244 + artHash(i, 2, 8) * 30;
    if (x > 150 && x < 260) continue;  // not on the road
    c.line(x, y, x + (artHash(i, 3, 8) - 0.5f) * 6, y - 5 - artHash(i, 4, 8) * 7, 1.2f, artRgb(70, 118, 56, 0.8f));
  }
  return c;
}

// ---- The speaker -------------------------------------------------------------------------------------

void paintSpeaker(ArtCanvas& c) {
  const ArtColor skin = artRgb(242, 204, 172), skinShade = artRgb(218, 170, 140), hair = artRgb(58, 44, 40);
  const ArtColor coat = artRgb(58, 100, 76), coatLight = artRgb(78, 126, 96), coatDark = artRgb(40, 72, 56);
  // Coat and shoulders.
  c.polygon({{18, 500}, {26, 310}, {62, 262}, {122, 240}, {178, 240}, {238, 262}, {274, 310}, {282, 500}}, coat);
  c.polygon({{26, 310}, {62, 262}, {122, 240}, {100, 300}, {70, 500}, {18, 500}}, coatLight);
  c.polygon({{238, 262}, {274, 310}, {282, 500}, {248, 500}, {236, 320}}, coatDark);
  // Shirt, lapels and buttons.
  c.polygon({{124, 240}, {176, 240}, {150, 318}}, artRgb(232, 226, 208));
  c.polygon({{122, 240}, {150, 318}, {138, 400}, {104, 300}}, coatDark);
  c.polygon({{178, 240}, {150, 318}, {162, 400}, {196, 300}}, artScaled(coatDark, 1.15f));
  for (float y : {340.0f, 380.0f, 420.0f}) c.ellipse(150, y, 5, 5, artRgb(200, 170, 90));
  // A leather strap across the chest.
  c.line(70, 268, 236, 500, 15, artRgb(112, 72, 42));
  c.line(72, 272, 236, 502, 3, artRgb(150, 104, 62));
  c.rect(140, 384, 162, 404, artRgb(210, 180, 96));
  c.rect(145, 389, 157, 399, artRgb(112, 72, 42));
  // Neck and scarf.
  c.rect(128, 196, 172, 246, skinShade);
  c.ellipse(150, 244, 52, 15, artRgb(178, 128, 64));
  c.ellipse(150, 240, 46, 9, artRgb(202, 152, 84));
  c.polygon({{118, 248}, {138, 250}, {132, 320}, {112, 316}}, artRgb(178, 128, 64));
  c.polygon({{112, 316}, {132, 320}, {130, 330}, {110, 326}}, artRgb(140, 96, 50));
  // Hair behind the head, ears, face and jaw.
  c.ellipse(150, 122, 60, 58, hair);
  c.ellipse(100, 152, 9, 14, skinShade);
  c.ellipse(200, 152, 9, 14, skinShade);
  c.ellipse(150, 142, 50, 58, skin);
  c.polygon({{101, 150}, {199, 150}, {188, 188}, {166, 208}, {150, 214}, {134, 208}, {112, 188}}, skin);
  c.polygon({{182, 118}, {199, 150}, {188, 188}, {166, 208}, {184, 170}}, artWithAlpha(skinShade, 0.3f));
  c.ellipse(124, 178, 10, 5, artRgb(240, 150, 140, 0.3f));
  c.ellipse(176, 178, 10, 5, artRgb(240, 150, 140, 0.3f));
  // Eyes: white, green iris, pupil, a light; the upper lid and the brow in the hair's colour.
  for (float ex : {128.0f, 172.0f}) {
    c.ellipse(ex, 152, 10, 6.5f, artRgb(250, 250, 248));
    c.ellipse(ex, 152, 5.5f, 6, artRgb(70, 132, 92));
    c.ellipse(ex, 152, 2.8f, 3.2f, artRgb(20, 30, 24));
    c.ellipse(ex - 2, 150, 1.6f, 1.6f, artRgb(255, 255, 255));
    c.line(ex - 11, 147, ex, 144.5f, 2.6f, hair);
    c.line(ex, 144.5f, ex + 11, 147, 2.6f, hair);
  }
  c.line(116, 135, 140, 131, 3.6f, hair);
  c.line(160, 131, 184, 135, 3.6f, hair);
  // Nose.
  c.line(151, 160, 147, 178, 2.0f, artWithAlpha(skinShade, 0.9f));
  c.line(147, 178, 154, 180, 2.0f, artWithAlpha(skinShade, 0.9f));
  // Bangs over the forehead, spiky, with a light on them.
  c.polygon({{90, 140},  {94, 96},   {118, 68},  {150, 58},  {184, 68},  {206, 96},  {210, 140}, {198, 112},
             {188, 130}, {178, 104}, {164, 124}, {152, 100}, {140, 124}, {126, 104}, {114, 130}, {104, 112}},
            hair);
  c.line(120, 76, 160, 66, 3.0f, artRgb(110, 90, 84, 0.7f));
  // The open mouth, beside the figure: lips, the dark inside, teeth along the top and the tongue. The
  // mouth layer squeezes it to a closed line and opens it as the voice goes.
  const float mx = (kSpeakerMouthTexels[0] + kSpeakerMouthTexels[2]) / 2, my = (kSpeakerMouthTexels[1] + kSpeakerMouthTexels[3]) / 2;
  const float rx = (kSpeakerMouthTexels[2] - kSpeakerMouthTexels[0]) / 2 - 1, ry = (kSpeakerMouthTexels[3] - kSpeakerMouthTexels[1]) / 2 - 1;
  c.ellipse(mx, my, rx, ry, artRgb(176, 92, 88));
  c.ellipse(mx, my, rx - 2, ry - 2, artRgb(96, 30, 36));
  c.ellipse(mx, my - ry + 3.5f, rx - 5, 2.5f, artRgb(248, 246, 240));
  c.ellipse(mx, my + ry - 4, rx - 7, 3, artRgb(206, 96, 104));
}

// ---- The still -----------------------------------------------------------------------------------------

// The still's picture lies this far in from the screen's top left corner.
constexpr float kStillAt[2] = {32.0f, 16.0f};
// The figure's parts on texture 1 (left, top, right, bottom), each drawn in its own box's coordinates,
// and where each box's top left lies in the picture.
constexpr float kBodyBox[4] = {0, 0, 128, 256};
constexpr float kCapeBox[4] = {128, 0, 256, 256};
constexpr float kHairBox[4] = {256, 0, 384, 128};
constexpr float kScarfBox[4] = {256, 128, 512, 176};
constexpr float kFigureAt[2] = {106.0f, 222.0f};  // the body, cape and hair boxes
constexpr float kScarfAt[2] = {106.0f + 60.0f, 222.0f + 60.0f - 14.0f};  // its root at her neck

void paintLandscape(ArtCanvas& c) {
  skyGradient(c, 0, 330, {{0, artRgb(52, 58, 118)}, {120, artRgb(120, 96, 150)}, {230, artRgb(232, 146, 120)},
                          {300, artRgb(252, 206, 140)}});
  c.glow(356, 246, 170, artRgb(255, 214, 150, 0.75f), 1.5f);
  c.ellipse(356, 248, 15, 15, artRgb(255, 246, 214));
  softCloud(c, 140, 90, 220, artRgb(222, 156, 178));
  softCloud(c, 420, 150, 180, artRgb(250, 186, 156));
  mountains(c, {{30, 230}, {120, 190}, {210, 240}, {290, 214}, {430, 236}, {500, 220}}, 304, artRgb(124, 104, 150),
            artRgb(84, 70, 120), artRgb(248, 222, 222), 222, 9);
  land(c, [](float x) { return 300 + ridgeNoise(x, 0.02f, 0.045f, 0.1f) * 8; }, artRgb(100, 96, 120));
  const auto valley = [](float x) { return 330 + ridgeNoise(x + 50, 0.012f, 0.03f, 0.08f) * 6; };
  texturedLand(c, valley, artRgb(86, 110, 82), 0.3f, 30, 23);
  // Fields in the valley, lit on their far edges, and trees between them.
  for (int i = 0; i < 14; ++i) {
    const float x = artHash(i, 5, 3) * 480, y = 352 + artHash(i, 6, 3) * 70, w = 30 + artHash(i, 7, 3) * 40;
    const ArtColor f = i % 3 == 0 ? artRgb(150, 140, 80) : (i % 3 == 1 ? artRgb(104, 130, 76) : artRgb(120, 112, 72));
    c.polygon({{x, y}, {x + w, y - 3}, {x + w + 8, y + 10}, {x + 6, y + 13}}, artWithAlpha(f, 0.8f));
  }
  for (int i = 0; i < 24; ++i) {
    const float x = artHash(i, 8, 3) * 512, y = 345 + artHash(i, 9, 3) * 80;
    c.ellipse(x, y, 4 + artHash(i, 10, 3) * 3, 3 + artHash(i, 11, 3) * 2, artRgb(50, 74, 56));
  }
  // The river through the valley, the village's roofs by it.
  Points river;
  for (int s = 0; s <= 14; ++s) river.emplace_back(200 + s * 22.0f, 338 + s * 2.0f + std::sin(s * 0.9f) * 6 - 1 - s * 0.2f);
  for (int s = 14; s >= 0; --s) river.emplace_back(200 + s * 22.0f, 338 + s * 2.0f + std::sin(s * 0.9f) * 6 + 1 + s * 0.4f);
  c.polygon(river, artRgb(250, 214, 168));
  for (int i = 0; i < 9; ++i) {
    const float x = 300 + i * 14.0f + artHash(i, 0, 4) * 8, y = 372 + artHash(i, 1, 4) * 12;
    c.rect(x, y, x + 7, y + 5, artRgb(226, 206, 176));
    c.polygon({{x - 1, y}, {x + 3.5f, y - 4}, {x + 8, y}}, artRgb(150, 70, 54));
  }
  // The hill she stands on, its crest lit by the sun.
  const auto hill = [](float x) { return 440 + x * 0.12f + ridgeNoise(x, 0.03f, 0.07f, 0.15f) * 3; };
  texturedLand(c, hill, artRgb(64, 88, 56), 0.4f, 20, 17);
  for (float x = 0; x < 512; x += 2) c.rect(x, hill(x) - 0.5f, x + 2, hill(x) + 1.5f, artRgb(226, 190, 110, 0.7f));
  for (int i = 0; i < 160; ++i) {
    const float x = artHash(i, 1, 6) * 512, y = hill(x) + 4 + artHash(i, 2, 6) * 60;
    c.line(x, y, x + 2 + artHash(i, 3, 6) * 4, y - 6 - artHash(i, 4, 6) * 8, 1.2f, artRgb(92, 122, 70, 0.8f));
  }
  // A frame: a dark edge, a gold line inside it.
  const float w = static_cast<float>(c.width()), h = static_cast<float>(c.height());
  c.shadeRect(0, 0, c.width(), c.height(), [&](uint32_t x, uint32_t y) {
    const float d = std::min({static_cast<float>(x), static_cast<float>(y), w - 1 - x, h - 1 - y});
    if (d < 4) return artRgb(58, 44, 30);
    if (d < 6) return artRgb(222, 188, 112);
    return artRgb(30, 20, 30, std::max(0.0f, 0.28f - d * 0.006f));
  });
}

void paintFigureParts(ArtCanvas& c) {
  const ArtColor hair = artRgb(104, 62, 38), hairLight = artRgb(160, 104, 60), rim = artRgb(250, 190, 120);
  // The body box: legs, boots, tunic, the shirt's shoulders and sleeve, the neck and a walking staff.
  {
    const float ox = kBodyBox[0], oy = kBodyBox[1];
    auto P = [&](std::initializer_list<std::pair<float, float>> pts) {
      Points p;
      for (const auto& [x, y] : pts) p.emplace_back(ox + x, oy + y);
      return p;
    };
    c.polygon(P({{49, 172}, {62, 172}, {61, 236}, {49, 236}}), artRgb(62, 56, 72));
    c.polygon(P({{66, 172}, {79, 172}, {80, 236}, {68, 236}}), artRgb(54, 48, 64));
    c.polygon(P({{46, 230}, {63, 230}, {64, 248}, {42, 248}}), artRgb(86, 56, 36));
    c.polygon(P({{66, 230}, {82, 230}, {86, 248}, {65, 248}}), artRgb(74, 48, 30));
    c.polygon(P({{42, 66}, {86, 66}, {92, 176}, {36, 176}}), artRgb(196, 184, 160));
    c.polygon(P({{38, 148}, {90, 148}, {96, 188}, {32, 188}}), artRgb(96, 74, 62));
    c.rect(ox + 57, oy + 46, ox + 71, oy + 68, artRgb(214, 172, 142));
    c.ellipse(ox + 64, oy + 36, 18, 20, hair);
    c.line(ox + 98, oy + 64, ox + 103, oy + 248, 4.5f, artRgb(120, 84, 50));
    c.line(ox + 99, oy + 64, ox + 104, oy + 248, 1.5f, artRgb(170, 124, 76));
    c.line(ox + 84, oy + 70, ox + 97, oy + 114, 10, artRgb(196, 184, 160));
    c.ellipse(ox + 98, oy + 118, 5, 6, artRgb(226, 180, 148));
  }
  // The cape box: the red cape from the shoulders to the knees, its folds and its sunlit edge.
  {
    const float ox = kCapeBox[0], oy = kCapeBox[1];
    Points cape;
    for (const auto& [x, y] : Pairs{{44.0f, 58.0f}, {84.0f, 58.0f}, {94.0f, 80.0f}, {100.0f, 150.0f},
                               {106.0f, 192.0f}, {96.0f, 196.0f}, {86.0f, 190.0f}, {76.0f, 198.0f}, {64.0f, 192.0f},
                               {52.0f, 199.0f}, {42.0f, 191.0f}, {30.0f, 197.0f}, {22.0f, 190.0f}, {28.0f, 150.0f},
                               {34.0f, 80.0f}})
      cape.emplace_back(ox + x, oy + y);
    c.polygon(cape, artRgb(164, 40, 46));
    for (float x : {46.0f, 60.0f, 74.0f, 88.0f})
      c.line(ox + x + 2, oy + 90, ox + x + (x - 64) * 0.25f, oy + 190, 3.0f, artRgb(112, 24, 32, 0.6f));
    c.line(ox + 84, oy + 60, ox + 104, oy + 190, 2.5f, artWithAlpha(rim, 0.6f));
    c.polygon({{ox + 40, oy + 56}, {ox + 88, oy + 56}, {ox + 84, oy + 66}, {ox + 44, oy + 66}}, artRgb(132, 30, 38));
  }
  // The hair box: her hair from behind, falling past the shoulders, and the red ribbon's bow.
  {
    const float ox = kHairBox[0], oy = kHairBox[1];
    c.ellipse(ox + 64, oy + 34, 20, 22, hair);
    c.polygon({{ox + 45, oy + 36}, {ox + 83, oy + 36}, {ox + 88, oy + 72}, {ox + 82, oy + 98}, {ox + 64, oy + 106},
               {ox + 47, oy + 98}, {ox + 40, oy + 72}},
              hair);
    for (float x : {52.0f, 60.0f, 68.0f, 76.0f})
      c.line(ox + x, oy + 24, ox + x + (x - 64) * 0.2f, oy + 96, 1.4f, artWithAlpha(hairLight, 0.7f));
    c.line(ox + 82, oy + 26, ox + 86, oy + 90, 2.0f, artWithAlpha(rim, 0.55f));
    c.ellipse(ox + 56, oy + 22, 7, 5, artRgb(206, 36, 48));
    c.ellipse(ox + 72, oy + 22, 7, 5, artRgb(206, 36, 48));
    c.ellipse(ox + 64, oy + 23, 3, 3, artRgb(150, 20, 30));
  }
  // The scarf box: a gold scarf trailing from her neck to the right, sagging as it goes, its end
  // frayed into two tails.
  {
    const float ox = kScarfBox[0], oy = kScarfBox[1];
    const auto mid = [](float t) { return std::pair{t * 150.0f, 14.0f + t * 14.0f + std::sin(t * 3.1f) * 4.0f}; };
    Points scarf;
    for (int s = 0; s <= 12; ++s) {
      const auto [x, y] = mid(static_cast<float>(s) / 12.0f);
      scarf.emplace_back(ox + x, oy + y - 6.0f + s * 0.2f);
    }
    scarf.emplace_back(ox + 162, oy + 36);
    scarf.emplace_back(ox + 150, oy + 34);
    scarf.emplace_back(ox + 160, oy + 44);
    for (int s = 12; s >= 0; --s) {
      const auto [x, y] = mid(static_cast<float>(s) / 12.0f);
      scarf.emplace_back(ox + x, oy + y + 6.0f - s * 0.2f);
    }
    c.polygon(scarf, artRgb(226, 176, 64));
    for (float t : {0.25f, 0.5f, 0.75f}) {
      const auto [x, y] = mid(t);
      c.line(ox + x - 2, oy + y - 5, ox + x + 2, oy + y + 5, 2.5f, artRgb(176, 118, 40, 0.8f));
    }
  }
}

// A layer over the box (left, top, right, bottom) of a 512-texel sheet, drawn with its box's top left
// at `at`: the texels show at their own size.
MaWriterLayer boxLayer(const char* name, const float (&box)[4], uint32_t columns, uint32_t rows, float atX, float atY) {
  MaWriterLayer l = maGridLayer(name, columns, rows, 512, 512);
  for (MaWriterVertex& v : l.vertices) {
    v.x = (box[0] + v.x * (box[2] - box[0])) / 512.0f;
    v.y = (box[1] + v.y * (box[3] - box[1])) / 512.0f;
    v.weight = 0;
  }
  l.offset = {atX - box[0], atY - box[1], 0};
  return l;
}

// A wind wave over a layer: vertices weigh by how far they lie from `pinned` (0 there, 1 at `free`),
// along y when `vertical`, else along x.
void windWave(MaWriterLayer& l, const float (&box)[4], float pinned, float free, bool vertical, float ampX, float ampY,
              float freqX, float freqY, float stepX, float stepY) {
  l.kind = 3;
  l.stiffness = stepX;
  l.damping = stepY;
  l.gravity = freqY;
  l.frequencyX = freqX;
  l.amplitudeX = ampX;
  l.amplitudeY = ampY;
  for (MaWriterVertex& v : l.vertices) {
    const float at = vertical ? v.y * 512.0f - box[1] : v.x * 512.0f - box[0];
    v.weight = std::clamp((at - pinned) / (free - pinned), 0.0f, 1.0f);
  }
}

// ---- The cave and its battle ----------------------------------------------------------------------------

// Rough rock: `base` mottled by noise and darkened towards the canvas's edges.
ArtColor rock(ArtColor base, float x, float y, uint32_t seed) {
  const float n = fbm(x / 18.0f, y / 12.0f, seed);
  return artScaled(base, 0.7f + n * 0.6f);
}

// Inside the first cave, looking back to its mouth: daylight and a green slope beyond the arch, the
// floor running out to it, the chest floating in a soft glow, a torch on the wall, and stalactites.
ArtCanvas caveMouth() {
  ArtCanvas c(kSampleEventBgWidth, kSampleEventBgHeight);
  // Outside: sky and a meadow, seen through the arch.
  skyGradient(c, 0, 272, {{40, artRgb(150, 196, 236)}, {140, artRgb(226, 236, 240)}});
  land(c, [](float x) { return 150 + ridgeNoise(x, 0.03f, 0.06f, 0.13f) * 8; }, artRgb(110, 156, 86));
  land(c, [](float x) { return 176 + ridgeNoise(x + 50, 0.02f, 0.05f, 0.1f) * 5; }, artRgb(84, 132, 70));
  pine(c, 200, 166, 40, artRgb(40, 90, 60));
  pine(c, 300, 160, 30, artRgb(44, 96, 64));
  // The cave around the arch: rock everywhere but an uneven opening.
  c.shadeRect(0, 0, c.width(), c.height(), [](uint32_t x, uint32_t y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float dx = (fx - 250.0f) / (120.0f + ridgeNoise(fy, 0.05f, 0.11f, 0.23f) * 8.0f);
    const float dy = (fy - 200.0f) / 135.0f;
    const bool open = dx * dx + dy * dy < 1.0f && fy < 214.0f;
    if (open) return ArtColor{0, 0, 0, 0};
    const float edge = std::clamp(std::sqrt(dx * dx + dy * dy) - 1.0f, 0.0f, 1.0f);
    ArtColor r = rock(artRgb(92, 80, 74), fx, fy, 41);
    // Lit by the daylight near the opening, dark far from it.
    return artScaled(r, 1.05f - 0.75f * std::min(1.0f, edge * 1.6f));
  });
  // The floor: damp stone out to the light, a puddle catching the sky.
  c.shadeRect(0, 206, c.width(), c.height(), [](uint32_t x, uint32_t y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float light = std::max(0.0f, 1.0f - std::fabs(fx - 250.0f) / 260.0f) * (0.6f + 0.4f * (272.0f - fy) / 66.0f);
    return artScaled(rock(artRgb(96, 86, 78), fx, fy * 2.0f, 43), 0.45f + 0.6f * light);
  });
  c.ellipse(300, 240, 46, 7, artRgb(170, 200, 226, 0.55f));
  c.ellipse(292, 238, 20, 2, artRgb(240, 246, 250, 0.6f));
  // Stalactites from the ceiling, and a few stones on the floor.
  for (const auto& [x, len] : Pairs{{40.0f, 46.0f}, {72.0f, 28.0f}, {118.0f, 38.0f}, {170.0f, 24.0f}, {340.0f, 30.0f},
                                     {390.0f, 52.0f}, {436.0f, 34.0f}})
    c.polygon({{x - 9, 0}, {x + 9, 0}, {x + 1.5f, len}, {x - 1.5f, len}}, artRgb(62, 54, 52));
  for (const auto& [x, y] : Pairs{{90.0f, 250.0f}, {150.0f, 232.0f}, {400.0f, 256.0f}}) {
    c.ellipse(x, y, 16, 7, artRgb(58, 52, 50));
    c.ellipse(x - 4, y - 3, 8, 3, artRgb(96, 88, 82));
  }
  // The torch on the left wall.
  c.glow(64, 118, 70, artRgb(255, 170, 80, 0.45f), 1.4f);
  c.rect(61, 120, 67, 150, artRgb(96, 64, 40));
  c.polygon({{56, 120}, {72, 120}, {64, 96}}, artRgb(255, 150, 60));
  c.polygon({{60, 120}, {68, 120}, {64, 106}}, artRgb(255, 230, 150));
  // The chest floating before the entrance, in its glow.
  c.glow(250, 168, 44, artRgb(255, 236, 170, 0.5f));
  c.ellipse(250, 204, 22, 4, artRgb(0, 0, 0, 0.3f));
  c.rect(232, 160, 268, 184, artRgb(140, 86, 44));
  c.ellipse(250, 160, 18, 8, artRgb(160, 100, 52));
  c.rect(232, 158, 268, 162, artRgb(214, 176, 84));
  c.rect(247, 162, 253, 172, artRgb(230, 196, 100));
  for (float x : {234.0f, 264.0f}) c.rect(x, 156, x + 3, 184, artRgb(200, 164, 76));
  c.star(266, 152, 7, 1.6f, artRgb(255, 250, 220));
  return c;
}

// A hero seen from behind (left, sword raised), the two others beside her, against a slime and a bat
// in the cave, at the moment the first blow lands.
ArtCanvas caveBattle() {
  ArtCanvas c(kSampleEventBgWidth, kSampleEventBgHeight);
  c.shadeRect(0, 0, c.width(), c.height(), [](uint32_t x, uint32_t y) {
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    const float glow = std::max(0.0f, 1.0f - std::hypot(fx - 300.0f, (fy - 150.0f) * 1.4f) / 330.0f);
    return artScaled(rock(artRgb(84, 76, 92), fx, fy, 57), 0.35f + 0.75f * glow);
  });
  // The arena floor, a wide pale ring of stone.
  c.ellipse(260, 232, 250, 52, artRgb(112, 104, 110));
  c.ellipse(260, 230, 230, 44, artRgb(130, 122, 124));
  for (const auto& [x, len] : Pairs{{30.0f, 40.0f}, {96.0f, 24.0f}, {200.0f, 34.0f}, {380.0f, 44.0f}, {450.0f, 30.0f}})
    c.polygon({{x - 8, 0}, {x + 8, 0}, {x + 1.5f, len}, {x - 1.5f, len}}, artRgb(52, 46, 56));
  // The slime: a green dome with a shine and two eyes, its shadow; a bat above it.
  c.ellipse(352, 222, 46, 9, artRgb(0, 0, 0, 0.35f));
  c.polygon({{306, 222}, {312, 194}, {330, 172}, {352, 164}, {374, 172}, {392, 194}, {398, 222}}, artRgb(82, 176, 96));
  c.ellipse(352, 218, 46, 10, artRgb(60, 140, 74));
  c.ellipse(336, 182, 12, 7, artRgb(200, 246, 200, 0.7f));
  for (float ex : {340.0f, 364.0f}) {
    c.ellipse(ex, 196, 6, 8, artRgb(250, 250, 250));
    c.ellipse(ex - 1.5f, 198, 3, 4.5f, artRgb(20, 30, 26));
  }
  c.polygon({{420, 84}, {402, 70}, {392, 82}, {406, 84}, {414, 94}}, artRgb(60, 44, 70));
  c.polygon({{428, 84}, {446, 70}, {456, 82}, {442, 84}, {434, 94}}, artRgb(60, 44, 70));
  c.ellipse(424, 86, 8, 7, artRgb(76, 56, 88));
  c.ellipse(421, 85, 1.4f, 1.4f, artRgb(255, 80, 80));
  c.ellipse(427, 85, 1.4f, 1.4f, artRgb(255, 80, 80));
  // The two companions, further back: a tall one with a staff, a short one with a shield.
  const auto figure = [&](float x, float base, float h, ArtColor cloth, ArtColor hair) {
    c.ellipse(x, base, h * 0.3f, h * 0.06f, artRgb(0, 0, 0, 0.3f));
    c.polygon({{x - h * 0.2f, base}, {x - h * 0.16f, base - h * 0.62f}, {x + h * 0.16f, base - h * 0.62f}, {x + h * 0.2f, base}}, cloth);
    c.ellipse(x, base - h * 0.76f, h * 0.15f, h * 0.16f, hair);
  };
  figure(200, 214, 70, artRgb(120, 60, 110), artRgb(220, 200, 120));
  c.line(222, 140, 228, 214, 3, artRgb(120, 84, 50));
  c.ellipse(222, 138, 5, 5, artRgb(140, 220, 255));
  c.glow(222, 138, 14, artRgb(140, 220, 255, 0.6f));
  figure(90, 236, 66, artRgb(150, 120, 60), artRgb(60, 44, 40));
  c.ellipse(108, 206, 14, 18, artRgb(170, 170, 180));
  c.ellipse(108, 206, 7, 9, artRgb(200, 60, 60));
  // The leading hero, nearest, her back to us: red cape, brown hair, the sword swung at the slime.
  c.ellipse(160, 262, 34, 7, artRgb(0, 0, 0, 0.35f));
  c.polygon({{128, 262}, {134, 196}, {150, 176}, {170, 176}, {186, 196}, {192, 262}}, artRgb(176, 40, 44));
  c.polygon({{128, 262}, {134, 196}, {150, 176}, {156, 200}, {146, 262}}, artRgb(206, 60, 58));
  c.ellipse(160, 166, 16, 17, artRgb(110, 66, 40));
  c.ellipse(155, 160, 6, 5, artRgb(150, 96, 60, 0.7f));
  c.ellipse(171, 152, 5, 3, artRgb(215, 40, 60));
  c.line(184, 186, 214, 160, 6, artRgb(176, 40, 44));  // her arm
  c.line(214, 160, 300, 120, 4, artRgb(220, 226, 236));
  c.line(214, 160, 300, 120, 1.5f, artRgb(255, 255, 255));
  c.line(208, 150, 220, 170, 4, artRgb(200, 164, 76));
  // The blow: a bright arc across the slime, sparks where it lands.
  for (int i = 0; i < 28; ++i) {
    const float a = -0.9f + i * 0.06f, r = 74.0f;
    const float x0 = 340 + std::cos(a) * r, y0 = 190 + std::sin(a) * r;
    const float x1 = 340 + std::cos(a + 0.06f) * r, y1 = 190 + std::sin(a + 0.06f) * r;
    c.line(x0 - 60, y0 - 40, x1 - 60, y1 - 40, 2.0f + 3.0f * std::sin(i / 27.0f * 3.14159f), artRgb(255, 250, 210, 0.85f));
  }
  c.glow(330, 186, 40, artRgb(255, 240, 170, 0.55f));
  c.star(330, 186, 20, 4, artRgb(255, 252, 230));
  c.star(352, 168, 9, 2, artRgb(255, 230, 150));
  c.star(312, 204, 7, 1.5f, artRgb(255, 230, 150));
  return c;
}

}  // namespace

std::vector<uint8_t> sampleEventBackground(int32_t n) {
  return n == 2 ? northRoad().tid("bg0002") : villageAtDawn().tid("bg0001");
}

std::vector<uint8_t> sampleStoryPicture(int32_t n) {
  switch (n) {
    case 2:
      return northRoad().rgba();
    case 3:
      return caveMouth().rgba();
    case 4:
      return caveBattle().rgba();
    case 5: {
      ArtCanvas c(512, 512);
      paintLandscape(c);
      return c.rgba();
    }
    default:
      return villageAtDawn().rgba();
  }
}

std::vector<uint8_t> sampleChapterBackdrop(uint32_t width, uint32_t height) {
  ArtCanvas c(width, height);
  const float h = static_cast<float>(height), w = static_cast<float>(width);
  skyGradient(c, 0, height, {{0, artRgb(12, 16, 48)}, {h * 0.6f, artRgb(24, 28, 80)}, {h, artRgb(36, 40, 96)}});
  for (int i = 0; i < 220; ++i) {
    const float x = artHash(i, 1, 77) * w, y = artHash(i, 2, 77) * h * 0.75f, b = artHash(i, 3, 77);
    c.ellipse(x, y, 0.6f + b * 1.1f, 0.6f + b * 1.1f, artRgb(230, 232, 255, 0.35f + b * 0.5f));
  }
  c.glow(w * 0.8f, h * 0.2f, h * 0.2f, artRgb(200, 210, 255, 0.25f));
  c.ellipse(w * 0.8f, h * 0.2f, h * 0.035f, h * 0.035f, artRgb(240, 240, 226));
  // The northern range along the bottom, faint against the sky, then the nearer hills.
  const float s = w / 960.0f;
  land(c, [&](float x) { return h * 0.74f + ridgeNoise(x / s, 0.011f, 0.027f, 0.06f) * h * 0.06f - std::abs(std::sin(x / w * 7.0f)) * h * 0.08f; },
       artRgb(30, 34, 82), 4);
  land(c, [&](float x) { return h * 0.85f + ridgeNoise(x / s + 90, 0.008f, 0.02f, 0.05f) * h * 0.03f; },
       artRgb(16, 18, 50), 4);
  return c.tid("chapter_bg");
}

std::vector<uint8_t> sampleEventFacePicture(int32_t who) {
  ArtCanvas c(64, 64);
  if (who == 2) {
    // Bren: dark spiky hair, green eyes, the tan scarf over his green coat.
    skyGradient(c, 0, 64, {{0, artRgb(110, 140, 120)}, {64, artRgb(44, 62, 56)}});
    const ArtColor hair = artRgb(58, 44, 40), skin = artRgb(242, 204, 172);
    c.polygon({{8, 64}, {14, 55}, {26, 51}, {38, 51}, {50, 55}, {56, 64}}, artRgb(58, 100, 76));
    c.ellipse(32, 52, 15, 4, artRgb(202, 152, 84));
    c.rect(27, 42, 37, 50, artRgb(218, 170, 140));
    c.ellipse(32, 24, 19, 18, hair);
    c.ellipse(15.5f, 33, 2.5f, 4, artRgb(218, 170, 140));
    c.ellipse(48.5f, 33, 2.5f, 4, artRgb(218, 170, 140));
    c.ellipse(32, 31, 15, 16, skin);
    c.polygon({{17, 33}, {47, 33}, {43, 42}, {32, 48}, {21, 42}}, skin);
    c.polygon({{13, 32}, {14, 18}, {22, 9}, {32, 6}, {42, 9}, {50, 18}, {51, 32}, {47, 24}, {44, 29}, {41, 21},
               {37, 27}, {33, 20}, {29, 27}, {25, 21}, {22, 29}, {18, 23}},
              hair);
    for (float ex : {26.0f, 38.0f}) {
      c.ellipse(ex, 33, 3.4f, 2.2f, artRgb(250, 250, 248));
      c.ellipse(ex, 33, 1.9f, 2.1f, artRgb(70, 132, 92));
      c.ellipse(ex, 33.2f, 0.9f, 1.1f, artRgb(20, 30, 24));
      c.line(ex - 3.8f, 31.2f, ex + 3.8f, 31.2f, 1.0f, hair);
      c.line(ex - 4, 28.4f, ex + 4, 28.0f + (ex < 32 ? 0.0f : 0.4f), 1.4f, hair);
    }
    c.line(32.5f, 35, 31.5f, 39.5f, 1.0f, artRgb(210, 160, 130));
    c.line(29.5f, 43.5f, 34.5f, 43.5f, 1.2f, artRgb(190, 110, 100));
    return c.tid("face002");
  }
  // Ayla, as her portrait shows her: brown hair cut in bangs, blue eyes, a red ribbon.
  skyGradient(c, 0, 64, {{0, artRgb(88, 110, 150)}, {64, artRgb(40, 50, 84)}});
  const ArtColor hair = artRgb(104, 60, 34), skin = artRgb(254, 225, 203);
  c.ellipse(32, 30, 21, 22, hair);  // hair behind
  c.rect(11, 30, 53, 52, hair);
  c.polygon({{10, 64}, {16, 56}, {26, 52}, {38, 52}, {48, 56}, {54, 64}}, artRgb(52, 62, 110));  // collar
  c.rect(28, 46, 36, 55, artRgb(236, 200, 176));
  c.ellipse(32, 36, 15, 17, skin);
  c.polygon({{17, 38}, {47, 38}, {42, 47}, {32, 53}, {22, 47}}, skin);
  // Bangs in scallops across the brow.
  c.ellipse(32, 20, 17, 9, hair);
  for (float x : {20.0f, 27.0f, 34.0f, 41.0f, 45.0f}) c.ellipse(x, 25, 4.5f, 4.5f, hair);
  c.rect(15, 22, 19, 44, hair);
  c.rect(45, 22, 49, 44, hair);
  for (float ex : {26.0f, 38.0f}) {
    c.ellipse(ex, 36, 3.6f, 2.6f, artRgb(255, 255, 255));
    c.ellipse(ex, 36.2f, 2.2f, 2.4f, artRgb(54, 96, 196));
    c.ellipse(ex, 36.4f, 1.0f, 1.2f, artRgb(20, 24, 50));
    c.ellipse(ex - 0.8f, 35.3f, 0.6f, 0.6f, artRgb(255, 255, 255));
    c.line(ex - 4, 33.6f, ex + 4, 33.6f, 1.0f, artRgb(70, 40, 30));
  }
  c.ellipse(23, 41, 3, 1.6f, artRgb(250, 170, 160, 0.5f));
  c.ellipse(41, 41, 3, 1.6f, artRgb(250, 170, 160, 0.5f));
  c.line(29.5f, 45.5f, 34.5f, 45.5f, 1.2f, artRgb(200, 100, 100));
  c.ellipse(44, 16, 4.5f, 3, artRgb(220, 30, 44));  // the ribbon
  c.ellipse(51, 14, 4.5f, 3, artRgb(220, 30, 44));
  c.ellipse(47.5f, 15.5f, 1.8f, 1.8f, artRgb(160, 20, 30));
  return c.tid("face001");
}

std::vector<uint8_t> sampleSpeakerSheet(const std::string& name) {
  ArtCanvas c(kSpeakerSheet, kSpeakerSheet);
  paintSpeaker(c);
  return c.tid(name);
}

MaWriterDocument sampleEventStillMa() {
  MaWriterDocument d;
  d.textures.push_back({"part0.png", 512, 512});
  d.textures.push_back({"part1.png", 512, 512});
  const float full[4] = {0, 0, 512, 512};
  MaWriterGroup scene;
  scene.texture = 0;
  scene.layers.push_back(boxLayer("scene", full, 1, 1, kStillAt[0], kStillAt[1]));
  d.groups.push_back(scene);

  MaWriterGroup figure;
  figure.texture = 1;
  const float fx = kStillAt[0] + kFigureAt[0], fy = kStillAt[1] + kFigureAt[1];
  figure.layers.push_back(boxLayer("body", kBodyBox, 2, 4, fx, fy));
  MaWriterLayer cape = boxLayer("cape", kCapeBox, 6, 10, fx, fy);
  windWave(cape, kCapeBox, 60, 198, true, 0.008f, 0.002f, 0.05f, 0.3f, 0.03f, 0.035f);
  figure.layers.push_back(cape);
  MaWriterLayer scarf = boxLayer("scarf", kScarfBox, 12, 2, kStillAt[0] + kScarfAt[0], kStillAt[1] + kScarfAt[1]);
  windWave(scarf, kScarfBox, 0, 162, false, 0.004f, 0.01f, 0.2f, 0.1f, 0.04f, 0.06f);
  figure.layers.push_back(scarf);
  MaWriterLayer hair = boxLayer("hair", kHairBox, 4, 6, fx, fy);
  windWave(hair, kHairBox, 40, 106, true, 0.005f, 0.001f, 0.05f, 0.4f, 0.04f, 0.04f);
  figure.layers.push_back(hair);
  d.groups.push_back(figure);

  // The global set keeps the time factor and the breathing gain at 1.
  MaWriterMotionSet global;
  for (uint32_t c = 0; c < 2; ++c) global.channels.push_back({0x2, 1.0f});
  MaWriterMotion still;
  still.tracks = {{{0, {1, 0, 0, 0}, 0, {}, {}}}, {{0, {1, 0, 0, 0}, 0, {}, {}}}};
  global.motions = {still, still};
  d.global = global;
  return d;
}

std::vector<uint8_t> sampleEventStillTexture(uint32_t index, const std::string& name) {
  ArtCanvas c(512, 512);
  if (index == 0)
    paintLandscape(c);
  else
    paintFigureParts(c);
  return c.tid(name);
}

}  // namespace qvtools
