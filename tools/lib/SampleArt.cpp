/*
 * Rasterises simple shapes onto a float RGBA canvas and starts the tracks and documents of SSA
 * animations. Each shape is reduced to a coverage fraction per texel, which goes to blend, the
 * single place that changes px_ after construction. Rectangles, stars and straight lines become
 * point lists for polygon, while ellipse, glow and path work out coverage in their own ways. Calls
 * composite over earlier ones, so a picture has to be drawn back to front. Exporting only reads
 * the canvas, so drawing can go on afterwards.
 */
#include "SampleArt.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "TidWriter.h"
#include "anim2d/ssa/SsaData.h"

namespace qvtools {

ArtColor artRgb(uint8_t r, uint8_t g, uint8_t b, float a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a}; }

ArtColor artMix(ArtColor a, ArtColor b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Not clamped: a `k` above 1 can push channels past 1, and they stay so on the canvas until rgba
// clamps them.
ArtColor artScaled(ArtColor c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

ArtColor artWithAlpha(ArtColor c, float a) { return {c.r, c.g, c.b, a}; }

// The casts make negative coordinates wrap as unsigned, so they hash repeatably too. Both ends, 0
// and 1, can come out, so a result scaled to an array size can equal that size.
float artHash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
}

ArtCanvas::ArtCanvas(uint32_t width, uint32_t height) : w_(width), h_(height), px_(size_t{width} * height, ArtColor{0, 0, 0, 0}) {}

// Source-over with straight alpha: the colours are weighted by alpha and divided by the resulting
// one. On an empty texel a coverage of 0.25 gives out = 0.25 and the colour is exactly `c`, so
// soft edges pick up no black from the cleared canvas. Half-covering opaque black with white gives
// 0.5 grey at alpha 1.
void ArtCanvas::blend(int32_t x, int32_t y, ArtColor c, float amount) {
  // Glow does not clip its own loops and relies on this test.
  if (x < 0 || y < 0 || x >= static_cast<int32_t>(w_) || y >= static_cast<int32_t>(h_)) return;
  const float a = std::clamp(c.a * amount, 0.0f, 1.0f);
  if (a <= 0.0f) return;
  ArtColor& d = px_[static_cast<size_t>(y) * w_ + static_cast<size_t>(x)];
  const float out = a + d.a * (1.0f - a);
  if (out <= 0.0f) return;
  d.r = (c.r * a + d.r * d.a * (1.0f - a)) / out;
  d.g = (c.g * a + d.g * d.a * (1.0f - a)) / out;
  d.b = (c.b * a + d.b * d.a * (1.0f - a)) / out;
  // Stored last because the three colour lines still need the old alpha.
  d.a = out;
}

// The box only limits the scan and `inside` decides the shape, so a box that is too small cuts the
// shape off. A texel with 8 of its 16 sub-sample middles inside is blended at 0.5.
template <typename Inside>
void ArtCanvas::cover(float x0, float y0, float x1, float y1, ArtColor c, Inside inside) {
  const int32_t left = std::max(0, static_cast<int32_t>(std::floor(x0))), top = std::max(0, static_cast<int32_t>(std::floor(y0)));
  const int32_t right = std::min(static_cast<int32_t>(w_), static_cast<int32_t>(std::ceil(x1)) + 1);
  const int32_t bottom = std::min(static_cast<int32_t>(h_), static_cast<int32_t>(std::ceil(y1)) + 1);
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) {
      int n = 0;
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) n += inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f) ? 1 : 0;
      if (n > 0) blend(x, y, c, n / 16.0f);
    }
}

void ArtCanvas::polygon(const std::vector<std::pair<float, float>>& p, ArtColor c) {
  if (p.size() < 3) return;
  float y0 = p[0].second, y1 = y0;
  for (const auto& pt : p) {
    y0 = std::min(y0, pt.second);
    y1 = std::max(y1, pt.second);
  }
  // Four sub-rows a texel row; on each, the spans between crossings (even-odd) cover the sub-columns
  // whose middles they hold.
  const int32_t top = std::max(0, static_cast<int32_t>(std::floor(y0)));
  const int32_t bottom = std::min(static_cast<int32_t>(h_), static_cast<int32_t>(std::ceil(y1)) + 1);
  std::vector<float> amount(w_);
  std::vector<float> xs;
  for (int32_t y = top; y < bottom; ++y) {
    std::fill(amount.begin(), amount.end(), 0.0f);
    // An empty range to begin with, so a row without spans skips the blending loop.
    int32_t left = static_cast<int32_t>(w_), right = -1;
    for (int sy = 0; sy < 4; ++sy) {
      const float yy = y + (sy + 0.5f) / 4.0f;
      xs.clear();
      for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const auto [xi, yi] = p[i];
        const auto [xj, yj] = p[j];
        // The half-open test counts a corner lying on the sub-row once for each edge that passes
        // through it, keeping the crossings even in number. It also rejects horizontal edges, so
        // the division never meets yj == yi.
        if ((yi > yy) != (yj > yy)) xs.push_back((xj - xi) * (yy - yi) / (yj - yi) + xi);
      }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2) {
        // Sub-column s of texel x has its middle at x + (s + 0.5) / 4.
        const int32_t first = std::max(0, static_cast<int32_t>(std::ceil(xs[k] * 4.0f - 0.5f)));
        // Both ends round the same way, so spans that meet share no sub-column. A span from 1.0 to
        // 2.5 gives first = 4 and last = 10: texel 1 gains 4/16 and texel 2 gains 2/16 on this
        // sub-row.
        const int32_t last = std::min(static_cast<int32_t>(w_) * 4, static_cast<int32_t>(std::ceil(xs[k + 1] * 4.0f - 0.5f)));
        for (int32_t sub = first; sub < last; ++sub) amount[static_cast<size_t>(sub / 4)] += 1.0f / 16.0f;
        if (first < last) {
          left = std::min(left, first / 4);
          right = std::max(right, (last - 1) / 4);
        }
      }
    }
    for (int32_t x = left; x <= right; ++x)
      if (amount[static_cast<size_t>(x)] > 0.0f) blend(x, y, c, amount[static_cast<size_t>(x)]);
  }
}

void ArtCanvas::ellipse(float cx, float cy, float rx, float ry, ArtColor c) {
  cover(cx - rx, cy - ry, cx + rx, cy + ry, c, [=](float x, float y) {
    const float dx = (x - cx) / rx, dy = (y - cy) / ry;
    return dx * dx + dy * dy <= 1.0f;
  });
}

void ArtCanvas::rect(float x0, float y0, float x1, float y1, ArtColor c) {
  polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, c);
}

// Sampled once per texel, at its middle, as the falloff is already smooth. With power 2, halfway
// out gives (1 - 0.25)^2 = 0.5625 of the colour's alpha.
void ArtCanvas::glow(float cx, float cy, float radius, ArtColor c, float power) {
  const int32_t left = static_cast<int32_t>(cx - radius) - 1, right = static_cast<int32_t>(cx + radius) + 1;
  const int32_t top = static_cast<int32_t>(cy - radius) - 1, bottom = static_cast<int32_t>(cy + radius) + 1;
  for (int32_t y = top; y <= bottom; ++y)
    for (int32_t x = left; x <= right; ++x) {
      const float dx = x + 0.5f - cx, dy = y + 0.5f - cy, d = std::sqrt(dx * dx + dy * dy) / radius;
      if (d < 1.0f) blend(x, y, c, std::pow(1.0f - d * d, power));
    }
}

void ArtCanvas::star(float cx, float cy, float arm, float waist, ArtColor c) {
  std::vector<std::pair<float, float>> p;
  for (int i = 0; i < 8; ++i) {
    // Starts straight up and steps 45 degrees; even points are arm tips, odd ones the inner
    // corners at distance `waist` from the centre.
    const float a = static_cast<float>(i) * 3.14159265f / 4.0f;
    const float r = i % 2 == 0 ? arm : waist;
    p.emplace_back(cx + r * std::sin(a), cy - r * std::cos(a));
  }
  polygon(p, c);
  glow(cx, cy, arm * 0.6f, c, 1.5f);
}

void ArtCanvas::line(float x0, float y0, float x1, float y1, float width, ArtColor c) {
  const float dx = x1 - x0, dy = y1 - y0, len = std::sqrt(dx * dx + dy * dy);
  if (len <= 0.0f) return;
  // Half the width along the unit normal: from (0, 0) to (10, 0) at width 4 it is (0, 2), so the
  // stroke spans y from -2 to 2.
  const float nx = -dy / len * width / 2.0f, ny = dx / len * width / 2.0f;
  polygon({{x0 + nx, y0 + ny}, {x1 + nx, y1 + ny}, {x1 - nx, y1 - ny}, {x0 - nx, y0 - ny}}, c);
}

void ArtCanvas::path(const std::vector<std::pair<float, float>>& p, float width, ArtColor c) {
  if (p.empty()) return;
  const float r = width / 2.0f;
  float x0 = p[0].first, x1 = x0, y0 = p[0].second, y1 = y0;
  for (const auto& [x, y] : p) {
    x0 = std::min(x0, x);
    x1 = std::max(x1, x);
    y0 = std::min(y0, y);
    y1 = std::max(y1, y);
  }
  const int32_t left = std::max(0, static_cast<int32_t>(std::floor(x0 - r)));
  const int32_t top = std::max(0, static_cast<int32_t>(std::floor(y0 - r)));
  const int32_t right = std::min(static_cast<int32_t>(w_), static_cast<int32_t>(std::ceil(x1 + r)) + 1);
  const int32_t bottom = std::min(static_cast<int32_t>(h_), static_cast<int32_t>(std::ceil(y1 + r)) + 1);
  // Wholly off the canvas; a negative extent would turn into a huge buffer size below.
  if (left >= right || top >= bottom) return;
  // One bit per sub-sample, gathered over every segment before anything is blended.
  const int32_t bw = right - left;
  std::vector<uint16_t> bits(static_cast<size_t>(bw) * static_cast<size_t>(bottom - top), 0);
  for (size_t i = 0; i < p.size(); ++i) {
    const auto [ax, ay] = p[i];
    // The last point pairs with itself, so a lone point still draws a disc.
    const auto [bx, by] = p[i + 1 < p.size() ? i + 1 : i];
    const float dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    const int32_t sx0 = std::max(left, static_cast<int32_t>(std::floor(std::min(ax, bx) - r)));
    const int32_t sx1 = std::min(right, static_cast<int32_t>(std::ceil(std::max(ax, bx) + r)) + 1);
    const int32_t sy0 = std::max(top, static_cast<int32_t>(std::floor(std::min(ay, by) - r)));
    const int32_t sy1 = std::min(bottom, static_cast<int32_t>(std::ceil(std::max(ay, by) + r)) + 1);
    for (int32_t y = sy0; y < sy1; ++y)
      for (int32_t x = sx0; x < sx1; ++x) {
        uint16_t& b = bits[static_cast<size_t>(y - top) * static_cast<size_t>(bw) + static_cast<size_t>(x - left)];
        for (int s = 0; s < 16; ++s) {
          const float px = x + (s % 4 + 0.5f) / 4.0f - ax, py = y + (s / 4 + 0.5f) / 4.0f - ay;
          // Nearest point on the segment, clamped to its ends, which makes the caps and bends
          // round.
          const float t = len2 > 0.0f ? std::clamp((px * dx + py * dy) / len2, 0.0f, 1.0f) : 0.0f;
          const float ex = px - t * dx, ey = py - t * dy;
          if (ex * ex + ey * ey <= r * r) b = static_cast<uint16_t>(b | (1u << s));
        }
      }
  }
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x) {
      const uint16_t b = bits[static_cast<size_t>(y - top) * static_cast<size_t>(bw) + static_cast<size_t>(x - left)];
      // Counting bits makes overlapping segments count a shared sub-sample once.
      if (b != 0) blend(x, y, c, static_cast<float>(std::popcount(b)) / 16.0f);
    }
}

std::vector<uint8_t> ArtCanvas::rgba() const {
  std::vector<uint8_t> out;
  out.reserve(px_.size() * 4);
  // Rounds to nearest, so colours made by artRgb return to their original bytes when stored
  // unmixed.
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
  for (const ArtColor& c : px_) out.insert(out.end(), {byte(c.r), byte(c.g), byte(c.b), byte(c.a)});
  return out;
}

SsaWriterTrack<SsaWriterValueKey> artKeys(std::initializer_list<std::pair<int32_t, int32_t>> keys) {
  SsaWriterTrack<SsaWriterValueKey> t;
  for (const auto& [frame, value] : keys) t.keys.push_back({frame, value, kSsaLinear, {}});
  // The last key has no successor to ease towards; an empty list stays an empty track.
  if (!t.keys.empty()) t.keys.back().interpolation = kSsaHold;
  return t;
}

SsaWriterDocument artOnceDocument(uint32_t frames) {
  SsaWriterDocument d;
  d.frameCount = frames;
  d.fps = 30;
  d.scale = 1000;
  d.parts.push_back(ssaWriterRoot());
  return d;
}

std::vector<uint8_t> ArtCanvas::tid(const std::string& name) const { return writeRgbaTid(name, w_, h_, rgba()); }

}  // namespace qvtools
