#include "SampleExtras.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "DbTableWriter.h"
#include "SampleArt.h"
#include "SampleData.h"
#include "SampleEventArt.h"
#include "SampleMenuArt.h"
#include "SampleRoomArt.h"
#include "SampleWorld.h"
#include "SsaWriter.h"
#include "TextPicture.h"
#include "TidWriter.h"
#include "anim2d/ssa/SsaData.h"
#include "database/tables/DbTableDefs.h"

namespace qvtools {
namespace sample_extras {

constexpr int32_t kGalleryUnlockRule = 14;  // the decision result that unlocks a gallery number

// The gallery's pictures, by gallery number: what each shows (a scene of the story, or one of them
// at another hour or season) and its picture number.
enum class Grade { None, Night, Snow, Sunset, Deep, Dusk, Ember };
struct GalleryShot {
  int32_t scene;  // sampleStoryPicture's number; 0 the chapter's night sky
  Grade grade;
};
GalleryShot galleryShot(int32_t n) {
  switch (n) {
    case 1: return {1, Grade::None};
    case 2: return {2, Grade::None};
    case 3: return {5, Grade::None};
    case 4: return {3, Grade::None};
    case 5: return {4, Grade::None};
    case 6: return {1, Grade::Night};
    case 7: return {1, Grade::Snow};
    case 9: return {2, Grade::Sunset};
    case 10: return {3, Grade::Deep};
    case 11: return {0, Grade::None};
    case 12: return {2, Grade::Dusk};
    default: return {4, Grade::Ember};
  }
}

// For number 3 (an animation) the number names the event's animated still 1.
int32_t galleryPicture(int32_t n) { return n == 3 ? 1 : n < kSampleGalleryHole ? n : n - 1; }

struct Picture {
  uint32_t w = 0, h = 0;
  std::vector<uint8_t> rgba;
  uint8_t* at(uint32_t x, uint32_t y) { return &rgba[(static_cast<size_t>(y) * w + x) * 4]; }
};

// The same place at another hour or season: colours moved per pixel, lit windows and flames kept.
void grade(Picture& p, Grade g) {
  if (g == Grade::None) return;
  for (uint32_t y = 0; y < p.h; ++y)
    for (uint32_t x = 0; x < p.w; ++x) {
      uint8_t* c = p.at(x, y);
      float r = c[0] / 255.0f, gr = c[1] / 255.0f, b = c[2] / 255.0f;
      const bool lamp = r > 0.95f && gr > 0.75f && b < 0.52f;
      const float lum = 0.3f * r + 0.55f * gr + 0.15f * b, fy = static_cast<float>(y) / static_cast<float>(p.h);
      switch (g) {
        case Grade::Night:
          if (!lamp) {
            r = r * 0.22f + 0.02f;
            gr = gr * 0.28f + 0.03f;
            b = b * 0.5f + 0.1f;
            if (fy < 0.45f && artHash(x, y, 3) > 0.997f) r = gr = b = 0.9f;  // stars
          }
          break;
        case Grade::Snow: {
          // Snow lies on what faces up (the lower half) and the air is grey with flakes.
          const float lie = fy > 0.62f ? 0.75f : 0.25f;
          r = r + (0.92f - r) * lie * (0.4f + lum);
          gr = gr + (0.94f - gr) * lie * (0.4f + lum);
          b = b + (0.98f - b) * lie * (0.4f + lum);
          r = r * 0.85f + 0.1f;
          gr = gr * 0.87f + 0.1f;
          b = b * 0.9f + 0.12f;
          if (artHash(x / 2, y / 2, 9) > 0.985f) r = gr = b = 1.0f;
          break;
        }
        case Grade::Sunset:
          r = std::min(1.0f, r * 1.05f + 0.12f * (1.0f - fy));
          gr = gr * 0.72f + 0.04f;
          b = b * 0.5f + 0.06f;
          break;
        case Grade::Deep:
          if (!lamp) {
            r *= 0.45f;
            gr *= 0.55f;
            b = b * 0.8f + 0.05f;
          }
          break;
        case Grade::Dusk:
          r = r * 0.75f + 0.08f;
          gr = gr * 0.55f + 0.04f;
          b = b * 0.8f + 0.12f;
          break;
        case Grade::Ember:
          r = std::min(1.0f, r * 1.15f + 0.08f);
          gr *= 0.7f;
          b *= 0.55f;
          break;
        case Grade::None:
          break;
      }
      c[0] = static_cast<uint8_t>(std::lround(std::clamp(r, 0.0f, 1.0f) * 255.0f));
      c[1] = static_cast<uint8_t>(std::lround(std::clamp(gr, 0.0f, 1.0f) * 255.0f));
      c[2] = static_cast<uint8_t>(std::lround(std::clamp(b, 0.0f, 1.0f) * 255.0f));
    }
}

Picture storyPicture(int32_t scene) {
  if (scene == 0) {
    // The chapter's night sky comes as a TID; paint it again as rows.
    ArtCanvas c(kSampleEventBgWidth, kSampleEventBgHeight);
    c.shadeRect(0, 0, c.width(), c.height(), [](uint32_t, uint32_t y) {
      return artMix(artRgb(10, 14, 44), artRgb(70, 72, 136), static_cast<float>(y) / kSampleEventBgHeight);
    });
    for (uint32_t i = 0; i < 260; ++i) {
      const float x = artHash(i, 1, 77) * 480, y = artHash(i, 2, 77) * 200, k = artHash(i, 3, 77);
      c.ellipse(x, y, 0.5f + k, 0.5f + k, artRgb(230, 232, 255, 0.3f + k * 0.6f));
    }
    // The band of the sky's river of stars, and the moon over the range.
    for (uint32_t i = 0; i < 600; ++i) {
      const float t = artHash(i, 4, 78), x = t * 480, y = 30 + t * 120 + (artHash(i, 5, 78) - 0.5f) * 40;
      c.ellipse(x, y, 0.6f, 0.6f, artRgb(210, 214, 255, 0.4f));
    }
    c.glow(380, 60, 50, artRgb(200, 210, 255, 0.3f));
    c.ellipse(380, 60, 11, 11, artRgb(244, 242, 226));
    c.ellipse(385, 57, 10, 10, artRgb(20, 26, 64, 0.9f));
    std::vector<std::pair<float, float>> range{{-4, 273}};
    for (float x = -4; x <= 484; x += 4)
      range.emplace_back(x, 190 - std::fabs(std::sin(x * 0.021f)) * 40 - std::sin(x * 0.063f) * 8);
    range.emplace_back(484, 273);
    c.polygon(range, artRgb(28, 30, 74));
    std::vector<std::pair<float, float>> hills{{-4, 273}};
    for (float x = -4; x <= 484; x += 4) hills.emplace_back(x, 236 + std::sin(x * 0.017f + 1.0f) * 10);
    hills.emplace_back(484, 273);
    c.polygon(hills, artRgb(14, 16, 46));
    return {c.width(), c.height(), c.rgba()};
  }
  const uint32_t side = scene == 5 ? 512 : kSampleEventBgWidth;
  return {side, scene == 5 ? 512 : kSampleEventBgHeight, sampleStoryPicture(scene)};
}

// Rows y0 .. y0 + h of a picture.
Picture rows(const Picture& p, uint32_t y0, uint32_t h) {
  Picture out{p.w, h, {}};
  out.rgba.assign(p.rgba.begin() + static_cast<std::ptrdiff_t>(y0) * p.w * 4,
                  p.rgba.begin() + static_cast<std::ptrdiff_t>(y0 + h) * p.w * 4);
  return out;
}

// The tall picture: the village at dawn under the last of the night, to be scrolled from the stars
// down to the houses.
Picture tallVillage() {
  const Picture village = storyPicture(1);
  constexpr uint32_t kSky = 368;
  ArtCanvas c(village.w, kSky);
  c.shadeRect(0, 0, c.width(), kSky, [](uint32_t, uint32_t y) {
    const float t = static_cast<float>(y) / kSky;
    return t < 0.5f ? artMix(artRgb(8, 10, 34), artRgb(24, 30, 80), t * 2.0f)
                    : artMix(artRgb(24, 30, 80), artRgb(48, 56, 118), (t - 0.5f) * 2.0f);
  });
  for (uint32_t i = 0; i < 320; ++i) {
    const float x = artHash(i, 1, 91) * 480, y = artHash(i, 2, 91) * kSky, k = artHash(i, 3, 91);
    const float fade = 1.0f - y / kSky;  // fading into the dawn
    c.ellipse(x, y, 0.5f + k * 0.9f, 0.5f + k * 0.9f, artRgb(236, 236, 255, (0.25f + 0.65f * k) * fade));
  }
  c.star(120, 70, 9, 1.6f, artRgb(250, 250, 255, 0.9f));
  c.glow(120, 70, 16, artRgb(200, 210, 255, 0.4f));
  c.glow(390, 120, 40, artRgb(200, 210, 255, 0.25f));
  c.ellipse(390, 120, 14, 14, artRgb(244, 240, 222));
  c.ellipse(396, 116, 13, 13, artRgb(18, 24, 68, 0.92f));
  // The same warm wash as the village's sky, so the two meet without a seam.
  c.shadeRect(0, 0, c.width(), kSky, [](uint32_t, uint32_t) { return artRgb(255, 170, 100, 0.06f); });
  Picture p{village.w, kSky + village.h, c.rgba()};
  p.rgba.insert(p.rgba.end(), village.rgba.begin(), village.rgba.end());
  return p;
}

Picture galleryPictureOf(int32_t n) {
  if (n == 1) return tallVillage();
  const GalleryShot shot = galleryShot(n);
  Picture p = storyPicture(shot.scene);
  if (n == 2) p = rows(p, 40, 200);  // the wide strip, the road from the pass down to the meadow
  grade(p, shot.grade);
  return p;
}

// A box-filtered copy of the rectangle (x0, y0, w, h) of `p` at `ow` x `oh`.
std::vector<uint8_t> shrink(const Picture& p, float x0, float y0, float w, float h, uint32_t ow, uint32_t oh) {
  std::vector<uint8_t> out(static_cast<size_t>(ow) * oh * 4);
  for (uint32_t y = 0; y < oh; ++y)
    for (uint32_t x = 0; x < ow; ++x) {
      const auto sx0 = static_cast<uint32_t>(x0 + w * x / ow), sx1 = std::max(sx0 + 1, static_cast<uint32_t>(x0 + w * (x + 1) / ow));
      const auto sy0 = static_cast<uint32_t>(y0 + h * y / oh), sy1 = std::max(sy0 + 1, static_cast<uint32_t>(y0 + h * (y + 1) / oh));
      uint32_t sum[4] = {}, n = 0;
      for (uint32_t sy = sy0; sy < sy1 && sy < p.h; ++sy)
        for (uint32_t sx = sx0; sx < sx1 && sx < p.w; ++sx, ++n)
          for (int k = 0; k < 4; ++k) sum[k] += p.rgba[(static_cast<size_t>(sy) * p.w + sx) * 4 + static_cast<size_t>(k)];
      for (int k = 0; k < 4; ++k) out[(static_cast<size_t>(y) * ow + x) * 4 + static_cast<size_t>(k)] = static_cast<uint8_t>(n ? sum[k] / n : 0);
    }
  return out;
}

// A card's thumbnail: the middle of its picture (the tall one's village) at the card's proportions.
std::vector<uint8_t> thumbnail(int32_t n, uint32_t w, uint32_t h) {
  const Picture p = galleryPictureOf(n);
  const float aspect = static_cast<float>(w) / static_cast<float>(h);
  float cw = static_cast<float>(p.w), ch = cw / aspect;
  if (ch > static_cast<float>(p.h)) {
    ch = static_cast<float>(p.h);
    cw = ch * aspect;
  }
  const float y0 = n == 1 ? static_cast<float>(p.h) - ch : (static_cast<float>(p.h) - ch) / 2.0f;
  return shrink(p, (static_cast<float>(p.w) - cw) / 2.0f, y0, cw, ch, w, h);
}

// Area 1's small map: parchment with the plains, the river in the east, the hills with the cave's
// mouth at their foot where the dungeon stands on area 1's map, the road to it from the village, and
// their marks. Marks and strokes are sized for a 128-texel-wide map and grow with it.
std::vector<uint8_t> areaMinimap(uint32_t w, uint32_t h) {
  ArtCanvas c(w, h);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h), k = fw / 128.0f;
  // The map spans the 1280 x 720 the dungeon screen places marks in.
  const float caveX = fw * kSampleAreaDungeonX / 1280.0f, caveY = fh * kSampleAreaDungeonY / 720.0f;
  c.shadeRect(0, 0, w, h, [](uint32_t x, uint32_t y) {
    return artMix(artRgb(226, 210, 170), artRgb(200, 180, 136), 0.5f * artHash(x / 3, y / 3, 5) + 0.3f * (y % 7 == 0));
  });
  c.ellipse(fw * 0.5f, fh * 0.55f, fw * 0.46f, fh * 0.42f, artRgb(128, 164, 96, 0.85f));
  c.ellipse(fw * 0.3f, fh * 0.6f, fw * 0.2f, fh * 0.22f, artRgb(150, 180, 110, 0.8f));
  // The hills, in a bow behind the cave.
  for (const auto& [dx, dy] : {std::pair{-16.0f, -9.0f}, {-5.0f, -13.0f}, {7.0f, -12.0f}, {17.0f, -7.0f}}) {
    const float x = caveX + dx * k, y = caveY + dy * k;
    c.polygon({{x - 8 * k, y + 7 * k}, {x, y - 7 * k}, {x + 8 * k, y + 7 * k}}, artRgb(120, 100, 84));
    c.polygon({{x - 3 * k, y - 2 * k}, {x, y - 7 * k}, {x + 3 * k, y - 2 * k}}, artRgb(240, 240, 240));
  }
  // The river, down the east side: one stroke, so its bends stay whole.
  std::vector<std::pair<float, float>> river;
  for (int i = 0; i <= 12; ++i) {
    const float t = i / 11.0f;
    river.emplace_back(fw * (0.92f - 0.12f * t) + std::sin(t * 9) * 3 * k, fh * (0.05f + 0.9f * t));
  }
  c.path(river, 2.5f * k, artRgb(80, 130, 200));
  // The road from the village to the cave.
  const float villageX = fw * 0.25f, villageY = fh * 0.75f;
  for (int i = 0; i < 10; ++i) {
    const float t = i / 10.0f, t2 = t + 0.05f;
    c.line(villageX + (caveX - villageX) * t, villageY + (caveY - villageY) * t, villageX + (caveX - villageX) * t2,
           villageY + (caveY - villageY) * t2, 1.5f * k, artRgb(140, 96, 60));
  }
  // The village (roofs) and the cave (a dark arch in the hillside).
  for (float d : {-5.0f, 3.0f}) {
    const float vx = villageX + d * k, vy = villageY;
    c.rect(vx - 3 * k, vy - 2 * k, vx + 3 * k, vy + 4 * k, artRgb(236, 220, 190));
    c.polygon({{vx - 4 * k, vy - 2 * k}, {vx, vy - 6 * k}, {vx + 4 * k, vy - 2 * k}}, artRgb(170, 60, 44));
  }
  c.ellipse(caveX, caveY - 2 * k, 7 * k, 6 * k, artRgb(90, 80, 76));
  c.ellipse(caveX, caveY, 4 * k, 4 * k, artRgb(24, 20, 20));
  const float edge = 2 * k;
  c.rect(0, 0, fw, edge, artRgb(120, 90, 60));
  c.rect(0, fh - edge, fw, fh, artRgb(120, 90, 60));
  c.rect(0, 0, edge, fh, artRgb(120, 90, 60));
  c.rect(fw - edge, 0, fw, fh, artRgb(120, 90, 60));
  return c.rgba();
}

// Top half: the cursor, a gold frame with bright corners; bottom half: the card's frame, dark wood
// with a thin gilt line inside. Both are clear in the middle, where the thumbnail shows.
std::vector<uint8_t> galleryParts(uint32_t w, uint32_t h) {
  ArtCanvas c(w, h);
  const float fw = static_cast<float>(w), half = static_cast<float>(h) / 2.0f;
  const auto frame = [&](float top, float band, ArtColor outer, ArtColor inner) {
    c.rect(0, top, fw, top + band, outer);
    c.rect(0, top + half - band, fw, top + half, outer);
    c.rect(0, top + band, band, top + half - band, outer);
    c.rect(fw - band, top + band, fw, top + half - band, outer);
    c.rect(band - 2, top + band - 2, fw - band + 2, top + band - 1, inner);
    c.rect(band - 2, top + half - band + 1, fw - band + 2, top + half - band + 2, inner);
    c.rect(band - 2, top + band - 2, band - 1, top + half - band + 2, inner);
    c.rect(fw - band + 1, top + band - 2, fw - band + 2, top + half - band + 2, inner);
  };
  frame(0, 6, artRgb(255, 208, 64), artRgb(255, 246, 200));
  for (const auto& [x, y] : {std::pair{3.0f, 3.0f}, {fw - 3, 3.0f}, {3.0f, half - 3}, {fw - 3, half - 3}}) {
    c.glow(x, y, 12, artRgb(255, 240, 170, 0.8f));
    c.star(x, y, 8, 2, artRgb(255, 255, 235));
  }
  frame(half, 6, artRgb(74, 52, 40), artRgb(214, 180, 96));
  c.shadeRect(0, static_cast<uint32_t>(half), w, static_cast<uint32_t>(half) + 3, [](uint32_t, uint32_t) { return artRgb(120, 90, 70); });
  return c.rgba();
}

// The mission board's pictures, kept at twice their drawn size.
// The detail pane (400 x 428 drawn): a dark blue board inside a gold double border, a lighter band
// for the mission's name and type, rules above the description and the targets, and a plate at the
// foot where the rank stars stand.
std::vector<uint8_t> missionPane(uint32_t w, uint32_t h) {
  ArtCanvas c(w, h);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  c.shadeRect(0, 0, w, h, [&](uint32_t x, uint32_t y) {
    const float t = static_cast<float>(y) / fh, grain = artHash(x / 4, y / 4, 17) * 0.06f;
    return artMix(artRgb(30, 44, 78, 0.92f), artRgb(16, 24, 46, 0.92f), t + grain);
  });
  const ArtColor gold = artRgb(214, 180, 96), dark = artRgb(110, 84, 40);
  const auto border = [&](float inset, float width, ArtColor k) {
    c.rect(inset, inset, fw - inset, inset + width, k);
    c.rect(inset, fh - inset - width, fw - inset, fh - inset, k);
    c.rect(inset, inset, inset + width, fh - inset, k);
    c.rect(fw - inset - width, inset, fw - inset, fh - inset, k);
  };
  border(0, 4, dark);
  border(4, 4, gold);
  border(16, 2, artWithAlpha(gold, 0.7f));
  for (const auto& [x, y] : {std::pair{18.0f, 18.0f}, {fw - 18, 18.0f}, {18.0f, fh - 18}, {fw - 18, fh - 18}}) {
    c.star(x, y, 14, 3, artRgb(255, 230, 150));
    c.ellipse(x, y, 4, 4, artRgb(255, 246, 210));
  }
  // The name and type band, and the rules.
  c.rect(24, 24, fw - 24, 200, artRgb(60, 80, 124, 0.55f));
  c.rect(24, 198, fw - 24, 202, artWithAlpha(gold, 0.8f));
  c.rect(40, 430, fw - 40, 433, artWithAlpha(gold, 0.6f));
  // The box of the rank stars: the board draws them in 32-pixel cells from 392 (784 texels) down, so
  // the box runs from above them to the pane's inner rule, which is its foot.
  c.rect(56, kSampleMissionStarBoxTop, 480, fh - 18, artRgb(10, 14, 30, 0.6f));
  c.rect(56, kSampleMissionStarBoxTop, 480, kSampleMissionStarBoxTop + 3, artWithAlpha(gold, 0.6f));
  return c.rgba();
}

// The failure highlight across the list (drawn four times its size): a red glow, brightest along its
// middle, fading to both ends.
std::vector<uint8_t> missionHighlight(uint32_t w, uint32_t h) {
  ArtCanvas c(w, h);
  c.shadeRect(0, 0, w, h, [&](uint32_t x, uint32_t y) {
    const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(w), v = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
    const float across = std::sin(3.14159265f * v), along = std::min(1.0f, std::min(u, 1.0f - u) * 6.0f);
    return artRgb(255, 90, 70, 0.55f * across * across * along);
  });
  return c.rgba();
}

// The 9-slice box (3-pixel corners drawn): a dark fill inside a thin gold line with rounded corners.
std::vector<uint8_t> missionBox(uint32_t w, uint32_t h) {
  ArtCanvas c(w, h);
  const float fw = static_cast<float>(w), fh = static_cast<float>(h);
  c.rect(3, 0, fw - 3, fh, artRgb(214, 180, 96));
  c.rect(0, 3, fw, fh - 3, artRgb(214, 180, 96));
  for (const auto& [x, y] : {std::pair{3.0f, 3.0f}, {fw - 3, 3.0f}, {3.0f, fh - 3}, {fw - 3, fh - 3}})
    c.ellipse(x, y, 3, 3, artRgb(214, 180, 96));
  c.rect(2, 2, fw - 2, fh - 2, artRgb(14, 20, 40));
  c.rect(2, 2, fw - 2, 3, artRgb(40, 52, 86));
  return c.rgba();
}

// A heading word of the pane in light gold with a dark edge, from its left.
std::vector<uint8_t> missionWord(const char* word, uint32_t w, uint32_t h) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4, 0);
  std::string error;
  const int size = static_cast<int>(h) * 3 / 4, base = static_cast<int>(h) * 3 / 4;
  for (int dx = -2; dx <= 2; ++dx)
    for (int dy = -2; dy <= 2; ++dy)
      if (dx != 0 || dy != 0) drawPictureText(px, static_cast<int>(w), static_cast<int>(h), 6 + dx, base + dy, size, word, {30, 22, 12}, error);
  drawPictureText(px, static_cast<int>(w), static_cast<int>(h), 6, base, size, word, {250, 226, 150}, error);
  return px;
}

}  // namespace sample_extras

std::vector<uint8_t> sampleMissionPane() { return sample_extras::missionPane(kSampleMissionPaneW, kSampleMissionPaneH); }

void addSampleGalleryRecords(std::vector<std::vector<DbRecordDraft>>& tables) {
  static const char* const kTitles[] = {"Village at dawn", "The road north", "Setting out", "The cave",
                                        "First blow",      "Night watch",    "Snowfall",    "",
                                        "Last light",      "Deeper in",      "Stars over the range",
                                        "Homecoming",      "Against the odds"};
  // The first record of the table is never shown.
  tables[kDbGallery].push_back(dbDraft(kDbGallery));
  for (int32_t n = 1; n <= kSampleGalleryLast; ++n) {
    if (n == kSampleGalleryHole) continue;
    DbRecordDraft g = dbDraft(kDbGallery);
    // Number 1 is the tall picture, 2 the wide one, 3 the event's animated still 1 (an MA); every other
    // number has a picture of its own.
    g.setText("title", kTitles[n - 1]).set("id", n).set("kind", n == 3 ? 2 : 0).set("picture", sample_extras::galleryPicture(n));
    if (n == 1) g.setText("caption", "The start of it all.");
    tables[kDbGallery].push_back(g);
    if (n <= 12) {
      DbRecordDraft r = dbDraft(kDbDecision);
      r.set("trigger", 1).set("key", 0).set("condKind", 0, 0).set("resultKind", sample_extras::kGalleryUnlockRule);
      r.set("result", n, 0);
      tables[kDbDecision].push_back(r);
    }
  }
}

namespace {

// The clear stamp: "CLEAR" in red ink inside a double rounded border, a little worn.
std::vector<uint8_t> clearStampSheet() {
  ArtCanvas c(256, 128);
  const ArtColor ink = artRgb(214, 36, 40, 0.92f);
  const auto rounded = [&](float x0, float y0, float x1, float y1, float r, ArtColor k) {
    c.rect(x0 + r, y0, x1 - r, y1, k);
    c.rect(x0, y0 + r, x0 + r, y1 - r, k);
    c.rect(x1 - r, y0 + r, x1, y1 - r, k);
    for (const auto& [cx, cy] : {std::pair{x0 + r, y0 + r}, {x1 - r, y0 + r}, {x0 + r, y1 - r}, {x1 - r, y1 - r}})
      c.ellipse(cx, cy, r, r, k);
  };
  rounded(4, 4, 252, 124, 18, ink);
  std::vector<uint8_t> px = c.rgba();
  // Cut the border's inside out (the canvas only blends over), leaving a 7-texel band, then a thin
  // second line inside it.
  const auto inside = [](float x, float y, float x0, float y0, float x1, float y1, float r) {
    const float qx = std::max(std::max(x0 + r - x, x - (x1 - r)), 0.0f), qy = std::max(std::max(y0 + r - y, y - (y1 - r)), 0.0f);
    return x > x0 && x < x1 && y > y0 && y < y1 && qx * qx + qy * qy < r * r;
  };
  for (int32_t y = 0; y < 128; ++y)
    for (int32_t x = 0; x < 256; ++x) {
      const float fx = x + 0.5f, fy = y + 0.5f;
      uint8_t* p = &px[(static_cast<size_t>(y) * 256 + static_cast<size_t>(x)) * 4];
      if (inside(fx, fy, 11, 11, 245, 117, 12) && !(inside(fx, fy, 15, 15, 241, 113, 10) && !inside(fx, fy, 18, 18, 238, 110, 8)))
        p[3] = 0;
      // Worn ink: a few speckles where the stamp did not take.
      const uint32_t h = (static_cast<uint32_t>(x) * 73856093u) ^ (static_cast<uint32_t>(y) * 19349663u);
      if (p[3] > 0 && h % 29 == 0) p[3] = static_cast<uint8_t>(p[3] / 3);
    }
  std::string error;
  const int size = 64, wide = pictureTextWidth("CLEAR", size);
  for (int dx = -1; dx <= 1; ++dx)
    for (int dy = -1; dy <= 1; ++dy)
      drawPictureText(px, 256, 128, (256 - wide) / 2 + dx, 86 + dy, size, "CLEAR", {214, 36, 40}, error);
  return writeRgbaTid("mission_stamp", 256, 128, std::move(px));
}

// The stamp comes down tilted from above the pane, lands with a small bounce and a ring of ink dust,
// and stays. It lands centred 35 above the pane's foot and 70 left of its right edge, so it keeps to
// less than half its sheet's size there.
SsaWriterDocument clearStampSsa() {
  SsaWriterDocument d = artOnceDocument(20);
  SsaWriterPart stamp = ssaWriterPart("mission_clear", 0, -1, {0, 0, 128, 64}, 64, 32);
  stamp.values[kSsaPrio] = ssaWriterConstant(1);
  stamp.values[kSsaAngl] = ssaWriterConstant(-220);
  stamp.values[kSsaScaX] = artKeys({{0, 1170}, {6, 396}, {9, 468}, {12, 450}});
  stamp.values[kSsaScaY] = stamp.values[kSsaScaX];
  stamp.values[kSsaTran] = artKeys({{0, 0}, {5, 1000}});
  d.parts.push_back(stamp);
  return d;
}

}  // namespace

void addGallerySample(SampleArchive& archive) {
  using namespace sample_extras;
  // The pictures are kept at half the size they are shown (960 wide).
  for (int32_t n = 1; n <= kSampleGalleryLast; ++n) {
    if (n == kSampleGalleryHole || n == 3) continue;
    Picture p = galleryPictureOf(n);
    char path[64], name[32];
    std::snprintf(path, sizeof path, "PICTURE/PRIVILEGE/%04d.tid", galleryPicture(n));
    std::snprintf(name, sizeof name, "privilege%d", galleryPicture(n));
    const char* what = n == 1 ? "tall gallery picture, 960 x 1280 shown (TID)"
                              : n == 2 ? "wide gallery picture, 960 x 400 shown (TID)" : "gallery picture, 960 x 544 shown (TID)";
    archive.add(path, writeRgbaTid(name, p.w, p.h, std::move(p.rgba)), what);
  }
  archive.add("ARCHIVE/parts00.tid", writeRgbaTid("parts00", 184, 220, galleryParts(184, 220)), "gallery card frame and cursor (TID)");
  // The mission board: pane frame (shown at half size from y 68, so it ends where the key guide's
  // band starts), failure highlight, 9-slice box (an 8 x 8 image), two words, and the clear stamp
  // with its sheet.
  const struct {
    const char* path;
    uint32_t w, h;
  } board[] = {{"MISSION/mission_frame00.tid", kSampleMissionPaneW, kSampleMissionPaneH}, {"MISSION/mission_frame01_.tid", 256, 64},
               {"MISSION/window01.tid", 16, 16},          {"MISSION/word01.tid", 160, 48},
               {"MISSION/word02.tid", 160, 48}};
  const std::vector<uint8_t> boardArt[5] = {missionPane(kSampleMissionPaneW, kSampleMissionPaneH), missionHighlight(256, 64), missionBox(16, 16),
                                            missionWord("Targets", 160, 48), missionWord("Report", 160, 48)};
  for (uint32_t i = 0; i < 5; ++i)
    archive.add(board[i].path, writeRgbaTid(board[i].path, board[i].w, board[i].h, boardArt[i]), "mission board picture (TID)");
  archive.add("MISSION/tex01.tid", clearStampSheet(), "mission clear stamp sheet (TID)");
  archive.add("MISSION/mission_clear.ssa", writeSsa(clearStampSsa()), "mission clear stamp (ssa)");
  // The library: the character screen's four background animations on one sheet (the first two play
  // once and wait to reappear elsewhere, so they run at different speeds), and area 1's small map for
  // the dungeon screen.
  for (uint32_t n = 1; n <= 4; ++n) {
    char path[64];
    std::snprintf(path, sizeof path, "MENU/LIB/CHARA/BG_ANIME/bg_anime%02u.ssa", n);
    archive.add(path, sampleLibraryBackgroundSsa(n), "library character screen background animation (ssa)");
  }
  archive.add("MENU/LIB/CHARA/BG_ANIME/tex01.tid", sampleLibraryBackgroundSheet("lib_bg_tex01"),
              "library character screen animation sheet (TID)");
  // The study behind the library's and the archive's screens.
  archive.add("MENU/LIB/bg.tid", sampleRoomTid(SampleRoom::Library), "library backdrop: the study's window end (TID)");
  archive.add("ARCHIVE/bg.tid", sampleRoomTid(SampleRoom::Archive), "archive backdrop: the study's map and desk (TID)");
  archive.add("MISSION/bg.tid", sampleRoomTid(SampleRoom::MissionBoard), "mission board backdrop: the guild hall's notice board (TID)");
  archive.add("SHOP/bg.tid", sampleRoomTid(SampleRoom::Shop), "shop backdrop: flasks on shelves behind the counter (TID)");
  archive.add("CLASSCHANGE/bg.tid", sampleRoomTid(SampleRoom::ClassChange), "class change backdrop: the training hall (TID)");
  archive.add("MUSIC/bg.tid", sampleRoomTid(SampleRoom::Music), "music backdrop: the organ and harp (TID)");
  archive.add("EVENT/VIEW/bg.tid", sampleRoomTid(SampleRoom::EventView), "event viewer backdrop: the little stage (TID)");
  // The dungeon screen shows an area's small map at half its texels, 379 x 251 screen pixels.
  archive.add("AREA/MINIMAP/001.tid", writeRgbaTid("minimap001", 758, 502, areaMinimap(758, 502)), "area 1 small map (TID)");
  for (uint32_t n = 1; n <= static_cast<uint32_t>(kSampleGalleryLast); ++n) {
    if (n == static_cast<uint32_t>(kSampleGalleryHole)) continue;
    char path[64];
    std::snprintf(path, sizeof path, "ARCHIVE/thum/%03u.tid", n);
    archive.add(path, writeRgbaTid(path, 184, 110, thumbnail(static_cast<int32_t>(n), 184, 110)), "gallery card thumbnail (TID)");
  }
}

}  // namespace qvtools
