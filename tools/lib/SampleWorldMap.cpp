#include "SampleWorldMap.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "SampleArt.h"
#include "SampleWorld.h"

namespace qvtools {
namespace {

using Point = std::pair<float, float>;
using Points = std::vector<Point>;

// Smooth value noise in 0..1 over a lattice of unit cells, and three octaves of it.
float valueNoise(float x, float y, uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int32_t xi = static_cast<int32_t>(fx), yi = static_cast<int32_t>(fy);
  const float tx = x - fx, ty = y - fy, sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float a = artHash(xi, yi, seed), b = artHash(xi + 1, yi, seed);
  const float c = artHash(xi, yi + 1, seed), d = artHash(xi + 1, yi + 1, seed);
  return a + (b - a) * sx + (c - a) * sy + (a - b - c + d) * sx * sy;
}
float fbm(float x, float y, uint32_t seed) {
  return (4 * valueNoise(x, y, seed) + 2 * valueNoise(x * 2.1f, y * 2.1f, seed + 1) + valueNoise(x * 4.3f, y * 4.3f, seed + 2)) / 7;
}

float distanceToPath(const Points& p, float x, float y) {
  float best = 1e9f;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const float dx = p[i + 1].first - p[i].first, dy = p[i + 1].second - p[i].second, len2 = dx * dx + dy * dy;
    const float t = len2 > 0 ? std::clamp(((x - p[i].first) * dx + (y - p[i].second) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    best = std::min(best, std::hypot(x - p[i].first - t * dx, y - p[i].second - t * dy));
  }
  return best;
}

// A road that bows to one side between two places and wanders a little on its way: a quadratic
// curve through 14 points.
Points road(Point a, Point b, float bow) {
  const float mx = (a.first + b.first) / 2, my = (a.second + b.second) / 2;
  const float dx = b.first - a.first, dy = b.second - a.second;
  const Point ctrl{mx - dy * bow, my + dx * bow};
  Points out;
  for (int i = 0; i <= 13; ++i) {
    const float t = i / 13.0f, u = 1 - t, len = std::hypot(dx, dy);
    const float wander = len > 0 ? std::sin(t * 3.14159265f) * 5 * std::sin(t * 11 + a.first * 0.1f) / len : 0;
    out.emplace_back(u * u * a.first + 2 * u * t * ctrl.first + t * t * b.first - dy * wander,
                     u * u * a.second + 2 * u * t * ctrl.second + t * t * b.second + dx * wander);
  }
  return out;
}

// Map pixels to texels.
struct View {
  float sx, sy;
  Point at(Point p) const { return {p.first * sx, p.second * sy}; }
  Points at(const Points& p) const {
    Points out;
    for (const Point& q : p) out.push_back(at(q));
    return out;
  }
};

void strokeRoad(ArtCanvas& c, const View& v, const Points& p, float width) {
  const float k = std::sqrt(v.sx * v.sy);
  c.path(v.at(p), (width + 3) * k, artRgb(128, 104, 70));
  c.path(v.at(p), width * k, artRgb(212, 190, 136));
}

// Mounds of a range, back to front: a lit west face, a shaded east one, a dark foot line.
void hills(ArtCanvas& c, const View& v, const Points& tops, float size, ArtColor ground, bool snow) {
  Points sorted = tops;
  std::sort(sorted.begin(), sorted.end(), [](const Point& a, const Point& b) { return a.second < b.second; });
  for (const auto& [x, y] : sorted) {
    const float w = size * (0.9f + 0.3f * artHash(static_cast<int32_t>(x), static_cast<int32_t>(y), 31)), h = w * 0.8f;
    Points lit, shade;
    for (int i = 0; i <= 12; ++i) {
      const float a = 3.14159265f * i / 12.0f;
      const Point p{x - w * std::cos(a), y - h * std::pow(std::sin(a), snow ? 1.4f : 0.8f)};
      (i <= 6 ? lit : shade).push_back(p);
    }
    lit.push_back({x, y});
    shade.insert(shade.begin(), {x, y - h});
    shade.push_back({x, y});
    c.polygon(v.at(lit), artScaled(ground, 1.15f));
    c.polygon(v.at(shade), artScaled(ground, 0.8f));
    if (snow) c.polygon(v.at(Points{{x - w * 0.28f, y - h * 0.72f}, {x, y - h}, {x + w * 0.3f, y - h * 0.7f}, {x, y - h * 0.8f}}),
                        artRgb(244, 246, 250));
    c.path(v.at(Points{{x - w, y}, {x + w, y}}), 1.5f * std::sqrt(v.sx * v.sy), artScaled(ground, 0.55f));
  }
}

// Round crowns on a jittered lattice inside a circle, each with its shadow and a lit side, leaving
// room round the places and along the roads.
void forest(ArtCanvas& c, const View& v, Point centre, float radius, const Points& keepClear,
            const std::vector<Points>& roads, uint32_t seed) {
  const float k = std::sqrt(v.sx * v.sy);
  for (float gy = centre.second - radius; gy <= centre.second + radius; gy += 13) {
    for (float gx = centre.first - radius; gx <= centre.first + radius; gx += 14) {
      const int32_t ix = static_cast<int32_t>(gx), iy = static_cast<int32_t>(gy);
      const float x = gx + (artHash(ix, iy, seed) - 0.5f) * 9, y = gy + (artHash(ix, iy, seed + 1) - 0.5f) * 8;
      const float edge = radius * (0.75f + 0.25f * artHash(ix, iy, seed + 2));
      if (std::hypot(x - centre.first, y - centre.second) > edge) continue;
      bool clear = true;
      for (const auto& [px, py] : keepClear) clear = clear && std::hypot(x - px, (y - py) * 0.8f) > 62;
      for (const Points& r : roads) clear = clear && distanceToPath(r, x, y) > 13;
      if (!clear) continue;
      const float r = 6.5f + 2.5f * artHash(ix, iy, seed + 3);
      const Point at = v.at(Point{x, y});
      c.ellipse(at.first + 2 * k, at.second + 3 * k, r * v.sx, r * 0.7f * v.sy, artRgb(20, 48, 24, 0.45f));
      c.ellipse(at.first, at.second, r * v.sx, r * v.sy, artRgb(34, 88, 42));
      c.ellipse(at.first - r * 0.3f * v.sx, at.second - r * 0.3f * v.sy, r * 0.5f * v.sx, r * 0.5f * v.sy,
                artRgb(70, 132, 62, 0.9f));
    }
  }
}

// The places of the world map: the dungeon and every avatar, at their feet.
Points worldPlaces() {
  Points out{{static_cast<float>(kSampleWorldDungeonX), static_cast<float>(kSampleWorldDungeonY)}};
  for (const SampleWorldSymbol& s : sampleWorldAvatars()) out.emplace_back(static_cast<float>(s.x), static_cast<float>(s.y));
  return out;
}

Point placeOfType(int32_t type) {
  for (const SampleWorldSymbol& s : sampleWorldAvatars())
    if (s.type == type) return {static_cast<float>(s.x), static_cast<float>(s.y)};
  return {0, 0};
}

}  // namespace

std::vector<uint8_t> sampleWorldMapPicture(uint32_t w, uint32_t h, float mapW, float mapH) {
  ArtCanvas c(w, h);
  const View v{static_cast<float>(w) / mapW, static_cast<float>(h) / mapH};
  const Points places = worldPlaces();
  const Point lake{370, 525};
  // Above 0 land, below it water; about 0.01 to 4 map pixels at the coast. Every place stands on a
  // rise of its own, whatever the coast's noise does.
  const auto land = [&](float x, float y) {
    const float nx = std::abs(x - 516) / 478, ny = std::abs(y - 452) / 322;
    float l = 1 - std::pow(std::pow(nx, 4.0f) + std::pow(ny, 4.0f), 1 / 4.0f);
    l += 0.3f * (fbm(x / 150, y / 150, 11) - 0.5f) + 0.09f * (fbm(x / 40, y / 40, 17) - 0.5f);
    for (const auto& [px, py] : places) l = std::max(l, 0.05f - std::hypot(x - px, y - py) / 2000);
    const float lx = (x - lake.first) / 52, ly = (y - lake.second) / 27;
    return std::min(l, (std::sqrt(lx * lx + ly * ly) - 1) * 0.08f + 0.06f * (fbm(x / 20, y / 20, 23) - 0.5f));
  };
  c.shadeRect(0, 0, w, h, [&](uint32_t tx, uint32_t ty) {
    const float x = (tx + 0.5f) / v.sx, y = (ty + 0.5f) / v.sy, l = land(x, y);
    if (l < 0) {
      // Shallows along the coast, deep water beyond, long faint swells.
      const float deep = std::clamp(-l / 0.06f, 0.0f, 1.0f);
      const float swell = 0.5f + 0.5f * std::sin(y * 0.11f + 6 * fbm(x / 60, y / 60, 5));
      return artMix(artMix(artRgb(74, 126, 180), artRgb(38, 78, 156), deep), artRgb(58, 100, 172), 0.25f * swell * deep);
    }
    if (l < 0.012f) return artRgb(222, 204, 150);  // the beach
    const float g = fbm(x / 70, y / 70, 3), fine = artHash(static_cast<int32_t>(x / 2), static_cast<int32_t>(y / 2), 9);
    ArtColor grass = artMix(artRgb(70, 128, 56), artRgb(106, 156, 74), g);
    return artScaled(grass, 0.95f + 0.08f * fine);
  });
  // A dark line where the coast meets the water.
  c.shadeRect(0, 0, w, h, [&](uint32_t tx, uint32_t ty) {
    const float x = (tx + 0.5f) / v.sx, y = (ty + 0.5f) / v.sy, l = land(x, y);
    return artRgb(40, 56, 60, l < 0 && l > -0.004f ? 0.6f : 0.0f);
  });

  const auto type = placeOfType;
  const Point cave{static_cast<float>(kSampleWorldDungeonX), static_cast<float>(kSampleWorldDungeonY)};
  std::vector<Points> roads;
  // The high street through the northern row, the southern row's lane, the middle road from the
  // storyteller past the cave to the facilities in the east, and the roads between them.
  const int32_t north[] = {0, 1, 3, 4, 5, 6, 7, 8}, south[] = {9, 10, 11, 14, 15, 16, 17};
  for (size_t i = 0; i + 1 < std::size(north); ++i) roads.push_back(road(type(north[i]), type(north[i + 1]), i % 2 ? 0.13f : -0.1f));
  for (size_t i = 0; i + 1 < std::size(south); ++i) roads.push_back(road(type(south[i]), type(south[i + 1]), i % 2 ? -0.12f : 0.1f));
  roads.push_back(road(type(2), cave, 0.08f));
  roads.push_back(road(cave, type(19), -0.06f));
  roads.push_back(road(type(19), type(18), 0.08f));
  roads.push_back(road(type(3), type(2), 0.1f));
  roads.push_back(road(type(6), type(19), -0.08f));
  roads.push_back(road(cave, type(15), 0.06f));
  roads.push_back(road(type(18), type(17), -0.05f));
  for (const Points& r : roads) strokeRoad(c, v, r, 6);

  // Forests and hills in the open country between the places.
  uint32_t seed = 100;
  for (const auto& [centre, radius] : {std::pair{Point{165, 340}, 72.0f}, {Point{215, 520}, 58.0f}, {Point{815, 535}, 46.0f},
                                       {Point{420, 300}, 36.0f}, {Point{610, 305}, 28.0f}, {Point{120, 580}, 30.0f},
                                       {Point{250, 160}, 26.0f}, {Point{900, 330}, 30.0f}})
    forest(c, v, centre, radius, places, roads, seed += 7);
  hills(c, v, {{585, 510}, {628, 535}, {560, 560}, {655, 500}, {605, 565}, {680, 548}}, 28, artRgb(150, 130, 86), false);
  hills(c, v, {{795, 300}, {840, 312}, {770, 320}, {818, 280}}, 26, artRgb(140, 122, 100), true);
  return c.rgba();
}

std::vector<uint8_t> sampleAreaMapPicture(uint32_t w, uint32_t h) {
  ArtCanvas c(w, h);
  const View v{1, 1};
  const Point cave{static_cast<float>(kSampleAreaDungeonX), static_cast<float>(kSampleAreaDungeonY)};
  const Point village{300, 560};
  Points river;
  for (int i = 0; i <= 16; ++i) {
    const float y = -20 + i * 51.0f;
    river.emplace_back(935 + 28 * std::sin(y / 95) + 10 * std::sin(y / 31), y);
  }
  // Fields: the nearest of a jittered lattice of farms picks each texel's crop; hedges where two
  // fields meet.
  c.shadeRect(0, 0, w, h, [&](uint32_t tx, uint32_t ty) {
    const float x = tx + 0.5f, y = ty + 0.5f;
    const int32_t cx = static_cast<int32_t>(std::floor(x / 80)), cy = static_cast<int32_t>(std::floor(y / 64));
    float best = 1e9f, second = 1e9f;
    int32_t id = 0;
    for (int32_t j = cy - 1; j <= cy + 1; ++j)
      for (int32_t i = cx - 1; i <= cx + 1; ++i) {
        const float fx = (i + 0.2f + 0.6f * artHash(i, j, 41)) * 80, fy = (j + 0.2f + 0.6f * artHash(i, j, 42)) * 64;
        const float d = std::hypot(x - fx, y - fy);
        if (d < best) {
          second = best;
          best = d;
          id = static_cast<int32_t>(artHash(i, j, 43) * 4);
        } else {
          second = std::min(second, d);
        }
      }
    static const ArtColor kCrops[] = {artRgb(150, 108, 76), artRgb(140, 102, 70), artRgb(158, 122, 82), artRgb(134, 110, 72)};
    ArtColor crop = artScaled(kCrops[id], 0.94f + 0.1f * fbm(x / 25, y / 25, 7));
    // Furrows across each field.
    if (static_cast<int32_t>(x + y * (id % 2 ? 1.0f : -1.0f) + 1000) % 9 == 0) crop = artScaled(crop, 0.9f);
    return second - best < 2.5f ? artRgb(104, 104, 62) : crop;
  });
  // The river's banks, then its water.
  c.path(river, 30, artRgb(110, 120, 70));
  c.path(river, 22, artRgb(60, 110, 180));
  c.path(river, 8, artRgb(90, 140, 200, 0.6f));
  // The road from the village to the cave, and one along the river north and south.
  std::vector<Points> roads{road(village, cave, -0.12f), road({-10, 600}, village, 0.1f), road(cave, {870, 770}, 0.1f)};
  for (const Points& r : roads) strokeRoad(c, v, r, 6);
  // The range behind the cave.
  hills(c, v, {{600, 380}, {650, 345}, {760, 350}, {810, 385}, {705, 320}}, 44, artRgb(130, 112, 96), true);
  for (const auto& [centre, radius] : {std::pair{Point{180, 250}, 80.0f}, {Point{470, 660}, 55.0f}, {Point{420, 180}, 50.0f}})
    forest(c, v, centre, radius, {cave, village}, roads, 300 + static_cast<uint32_t>(centre.first));
  // The village: a few roofs round the road's end.
  for (const auto& [dx, dy] : {Point{-30, -14}, Point{8, -22}, Point{-12, 14}, Point{26, 6}}) {
    const float x = village.first + dx, y = village.second + dy;
    c.rect(x - 9, y - 5, x + 9, y + 8, artRgb(236, 220, 190));
    c.polygon({{x - 11, y - 5}, {x, y - 15}, {x + 11, y - 5}}, artRgb(170, 60, 44));
  }
  return c.rgba();
}

}  // namespace qvtools
