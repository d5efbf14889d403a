#include "SampleMovieArt.h"

#include <algorithm>
#include <cmath>

namespace qvtools {
namespace {

// Everything is placed in units of the picture's height (x runs to the aspect ratio), so a movie of
// another size paints the same scene. Edges are blended over one pixel from signed distances, and
// the shading stays smooth: fine grain would cost the encoder more than it shows.
struct Col {
  float r, g, b;
};

Col mix(Col a, Col b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Col add(Col a, Col b, float k) { return {a.r + b.r * k, a.g + b.g * k, a.b + b.b * k}; }
Col scaled(Col a, float k) { return {a.r * k, a.g * k, a.b * k}; }
float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float smooth(float e0, float e1, float v) {
  const float t = clamp01((v - e0) / (e1 - e0));
  return t * t * (3.0f - 2.0f * t);
}
float hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return static_cast<float>((h ^ (h >> 16)) & 0xFFFFu) / 65535.0f;
}

struct Pixel {
  float x, y;  // the pixel's centre, in heights
  float px;    // one pixel, in heights
  // How much of the pixel lies inside a shape at signed distance d (negative inside).
  float cover(float d) const { return clamp01(0.5f - d / px); }
};

float segment(float x, float y, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float h = clamp01(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy));
  return std::hypot(x - ax - dx * h, y - ay - dy * h);
}

float box(float x, float y, float x0, float y0, float x1, float y1) {
  const float dx = std::max(x0 - x, x - x1), dy = std::max(y0 - y, y - y1);
  return dx > 0 && dy > 0 ? std::hypot(dx, dy) : std::max(dx, dy);
}

// A range's skyline: peaked ridges over a slow swell.
float ridge(float x, float base, float amp, float seed) {
  const float peaks = std::pow(1.0f - std::fabs(std::sin(1.9f * x + seed)), 1.5f);
  return base - amp * (0.6f * peaks + 0.25f * (1.0f + std::sin(4.7f * x + 2.0f * seed)) +
                       0.08f * std::sin(11.3f * x + 3.0f * seed));
}

// Pines standing on the skyline `ground`, `step` apart; their cover of the pixel.
template <typename Ground>
float pines(float x, float y, const Pixel& p, float step, Ground ground, uint32_t seed) {
  float c = 0;
  const int32_t cell = static_cast<int32_t>(std::floor(x / step));
  for (int32_t k = cell - 1; k <= cell + 1; ++k) {
    if (hash(k, 0, seed) < 0.35f) continue;
    const float cx = (static_cast<float>(k) + 0.3f + 0.4f * hash(k, 1, seed)) * step;
    const float foot = ground(cx) + 0.01f, tall = step * (0.9f + 0.9f * hash(k, 2, seed));
    const float top = foot - tall;
    if (y < top - p.px || y > foot + p.px) continue;
    const float half = 0.32f * step * clamp01((y - top) / tall);
    c = std::max(c, p.cover(std::fabs(x - cx) - half) * p.cover(top - y));
  }
  return c;
}

// The title's valley at dusk: the camera pans right over three ranges (the far one with the castle)
// and a lake, the moon rises, stars twinkle, the castle's windows flicker.
Col opening(const Pixel& p, float aspect, float t, float sec) {
  const float pan = 0.35f * t;
  const float horizon = 0.62f;
  const auto sky = [&](float y) {
    const float k = clamp01(y / horizon);
    return mix(Col{16, 24, 104}, Col{224, 128, 72}, std::pow(k, 1.8f));
  };
  Col c = sky(p.y);
  // Stars, fading out toward the glow.
  if (p.y < 0.45f) {
    const float cells = 26.0f, sx = (p.x + pan * 0.05f) * cells, sy = p.y * cells;
    const int32_t ix = static_cast<int32_t>(std::floor(sx)), iy = static_cast<int32_t>(std::floor(sy));
    for (int32_t j = iy - 1; j <= iy + 1; ++j)
      for (int32_t i = ix - 1; i <= ix + 1; ++i) {
        if (hash(i, j, 7) < 0.72f) continue;
        const float ox = (static_cast<float>(i) + 0.2f + 0.6f * hash(i, j, 8)) / cells - pan * 0.05f;
        const float oy = (static_cast<float>(j) + 0.2f + 0.6f * hash(i, j, 9)) / cells;
        const float d = std::hypot(p.x - ox, p.y - oy) / p.px;
        const float twinkle = 0.65f + 0.35f * std::sin(sec * 4.0f + 6.28f * hash(i, j, 10));
        const float high = clamp01(1.0f - oy / 0.45f);
        c = add(c, Col{235, 235, 255}, std::exp(-d * d * 0.9f) * twinkle * high * 0.9f);
      }
  }
  // The moon, rising.
  const float mx = 0.72f * aspect - 0.06f * t, my = 0.30f - 0.12f * (1.0f - (1.0f - t) * (1.0f - t)), mr = 0.05f;
  const float md = std::hypot(p.x - mx, p.y - my);
  c = add(c, Col{255, 226, 180}, 0.35f * std::exp(-(md / 0.11f) * (md / 0.11f)));
  const float lit = 1.0f - 0.18f * ((p.x - mx) + (p.y - my)) / mr;
  c = mix(c, scaled(Col{250, 242, 218}, lit), p.cover(md - mr));
  // The far range, hazed toward the sky, with the castle on its crest.
  const float xf = p.x + pan * 0.25f;
  const Col far{96, 70, 122};
  c = mix(c, mix(far, sky(horizon), 0.25f), p.cover(ridge(xf, 0.60f, 0.16f, 1.3f) - p.y));
  const float cx = 1.22f, ground = ridge(cx, 0.60f, 0.16f, 1.3f) + 0.01f;
  float castle = p.cover(box(xf, p.y, cx - 0.035f, ground - 0.085f, cx + 0.035f, ground));
  for (const float side : {-1.0f, 1.0f}) {
    const float tx = cx + side * 0.05f, top = ground - 0.12f - (side > 0 ? 0.01f : 0.0f);
    castle = std::max(castle, p.cover(box(xf, p.y, tx - 0.012f, top, tx + 0.012f, ground)));
    // A pointed roof over each tower.
    const float roofH = 0.035f, half = 0.017f * clamp01((p.y - (top - roofH)) / roofH);
    castle = std::max(castle, p.cover(std::fabs(xf - tx) - half) * p.cover(top - roofH - p.y) * p.cover(p.y - top));
  }
  c = mix(c, Col{58, 40, 84}, castle);
  for (int32_t w = 0; w < 3; ++w) {
    const float wx = cx - 0.02f + 0.02f * static_cast<float>(w), wy = ground - 0.055f;
    const float glow = 0.75f + 0.25f * std::sin(sec * 7.0f + static_cast<float>(w) * 2.1f);
    c = mix(c, scaled(Col{255, 196, 104}, glow), p.cover(box(xf, p.y, wx - 0.004f, wy - 0.008f, wx + 0.004f, wy)));
  }
  // The middle range, its crest caught by the afterglow.
  const float xm = p.x + pan * 0.55f, hm = ridge(xm, 0.68f, 0.10f, 4.1f);
  c = mix(c, mix(Col{92, 60, 86}, Col{46, 34, 62}, clamp01((p.y - hm) / 0.06f)), p.cover(hm - p.y));
  // The near hills with their pines, down to the lake shore.
  const float xn = p.x + pan, shore = 0.80f;
  const auto near = [](float x) { return ridge(x, 0.76f, 0.05f, 2.6f); };
  const float hill = std::max(p.cover(near(xn) - p.y), pines(xn, p.y, p, 0.055f, near, 3));
  c = mix(c, Col{30, 25, 44}, hill * p.cover(p.y - shore - p.px));
  if (p.y > shore) {
    // The lake: the sky mirrored and darkened, the moon's path rippling on it.
    const float mirrored = std::max(0.0f, horizon - (p.y - shore) * 2.6f);
    Col water = mix(Col{22, 22, 48}, sky(mirrored), 0.5f);
    const float sway = 0.012f * std::sin(p.y * 140.0f - sec * 3.0f) + 0.006f * std::sin(p.y * 61.0f + sec * 2.0f);
    const float path = std::exp(-std::pow((p.x - mx + sway) / (0.025f + (p.y - shore) * 0.2f), 2.0f));
    water = add(water, Col{250, 230, 190}, 0.55f * path);
    c = mix(water, Col{24, 20, 36}, clamp01(1.0f - (p.y - shore) / 0.006f));
  }
  // In from black over the first third of a second.
  return scaled(c, smooth(0.0f, 0.33f, sec));
}

// Dawn along the river: the sun comes up over far hills while the camera follows the water between
// the fields, birds crossing.
Col event(const Pixel& p, float aspect, float t, float sec) {
  const float horizon = 0.44f;
  const float sunX = 0.58f * aspect, sunY = 0.44f - 0.14f * t;
  const auto sky = [&](float y) {
    const float k = clamp01(y / horizon);
    return k < 0.6f ? mix(Col{84, 110, 176}, Col{236, 168, 152}, k / 0.6f) : mix(Col{236, 168, 152}, Col{255, 218, 142}, (k - 0.6f) / 0.4f);
  };
  Col c = sky(p.y);
  const float sd = std::hypot(p.x - sunX, p.y - sunY);
  c = add(c, Col{255, 200, 120}, 0.45f * std::exp(-(sd / 0.16f) * (sd / 0.16f)));
  c = mix(c, Col{255, 246, 216}, p.cover(sd - 0.05f));
  // Long clouds, lit from below, drifting.
  for (int32_t k = 0; k < 4; ++k) {
    const float fk = static_cast<float>(k);
    const float cx = std::fmod(0.3f + fk * 0.55f + sec * 0.03f, aspect + 0.4f) - 0.2f, cy = 0.10f + 0.07f * fk;
    const float dx = (p.x - cx) / (0.16f + 0.04f * fk), dy = (p.y - cy) / 0.022f;
    const float cloud = std::exp(-(dx * dx + dy * dy));
    c = mix(c, mix(Col{250, 190, 180}, Col{255, 226, 190}, clamp01((p.y - cy) / 0.03f + 0.5f)), 0.7f * cloud);
  }
  // Birds: three wings flapping across.
  for (int32_t k = 0; k < 3; ++k) {
    const float fk = static_cast<float>(k);
    const float bx = 0.25f * aspect + sec * 0.16f + fk * 0.07f, by = 0.20f + 0.03f * fk + 0.008f * std::sin(sec * 2 + fk);
    const float flap = 0.009f * std::sin(sec * 11.0f + fk * 1.7f), span = 0.016f;
    const float d = std::min(segment(p.x, p.y, bx - span, by - flap, bx, by), segment(p.x, p.y, bx, by, bx + span, by - flap));
    c = mix(c, Col{60, 50, 70}, p.cover(d - 0.6f * p.px));
  }
  // Far hills in the haze, nearer ones greener.
  c = mix(c, Col{136, 126, 174}, p.cover(ridge(p.x + sec * 0.004f, 0.455f, 0.07f, 0.7f) - p.y));
  c = mix(c, Col{98, 122, 116}, p.cover(ridge(p.x * 1.3f + sec * 0.012f, 0.475f, 0.035f, 2.2f) - p.y));
  const float vanish = 0.45f;
  if (p.y > 0.465f) {
    // The ground in perspective: rows farther up lie deeper; the camera moves along and sways with
    // the river's bends.
    const float below = p.y - vanish, depth = 0.1f / below, along = depth + sec * 0.9f;
    const auto course = [](float a) { return 0.5f * std::sin(a * 1.1f); };
    const float camera = 0.8f * course(0.3f + sec * 0.9f);
    const float scale = below * 2.2f;  // screen heights per world unit at this row
    const float world = (p.x - 0.5f * aspect) / scale + camera;
    const float patch = 0.5f + 0.5f * std::sin(along * 4.0f) * std::sin(world * 3.0f);
    Col field = mix(Col{84, 140, 64}, Col{128, 166, 80}, patch);
    field = mix(field, Col{176, 164, 84}, smooth(0.3f, 0.7f, std::sin(along * 2.0f + 1.0f) * std::cos(world * 2.0f)));
    Col water = mix(Col{255, 212, 150}, Col{118, 148, 204}, clamp01(below / 0.35f));
    const float glint = std::exp(-std::pow((p.x - sunX) / 0.04f, 2.0f)) * (0.7f + 0.3f * std::sin(along * 8.0f));
    water = add(water, Col{255, 240, 200}, 0.6f * glint * clamp01(1.0f - below / 0.3f));
    water = scaled(water, 0.94f + 0.06f * std::sin(along * 10.0f + world * 4.0f));
    const float edge = (std::fabs(world - course(along)) - 0.2f) * scale;  // in screen heights
    c = mix(field, Col{62, 92, 52}, p.cover(edge - 0.05f * scale));  // the banks
    c = mix(c, water, p.cover(edge));
    c = mix(c, Col{176, 164, 160}, std::exp(-below * 14.0f));  // haze far off
    c = mix(Col{98, 122, 116}, c, clamp01((p.y - 0.465f) / p.px));
  }
  return scaled(c, smooth(0.0f, 0.3f, sec));
}

// A start-up logo: an emblem of its own grows out of the dark and a light sweeps over it.
Col logo(const Pixel& p, float aspect, float t, int32_t n) {
  const float dx = p.x - 0.5f * aspect, dy = p.y - 0.5f;
  Col c = mix(Col{30, 32, 52}, Col{12, 13, 22}, clamp01(std::hypot(dx, dy) / 0.8f));
  const float grow = 0.75f + 0.25f * (1.0f - (1.0f - t) * (1.0f - t));
  const float u = dx / grow, v = dy / grow, px = p.px / grow;
  const auto cover = [&](float d) { return clamp01(0.5f - d / px); };
  static const Col kHue[4] = {{236, 196, 96}, {96, 164, 240}, {120, 204, 126}, {240, 120, 84}};
  float shape = 0;
  if (n == 0) {  // a ring round a four-pointed star
    shape = cover(std::fabs(std::hypot(u, v) - 0.3f) - 0.035f);
    // The star's edge is a level line of sqrt|u| + sqrt|v|: its distance is the level over the slope.
    const float au = std::fabs(u) + 1e-4f, av = std::fabs(v) + 1e-4f;
    const float level = std::sqrt(au) + std::sqrt(av) - 0.46f;
    shape = std::max(shape, cover(level / std::hypot(0.5f / std::sqrt(au), 0.5f / std::sqrt(av))));
  } else if (n == 1) {  // a diamond within a diamond
    const float d = (std::fabs(u) + std::fabs(v)) * 0.7071f;
    shape = std::max(cover(std::fabs(d - 0.24f) - 0.03f), cover(d - 0.11f));
  } else if (n == 2) {  // a peak under a sun
    shape = cover(std::max((1.2f * std::fabs(u) - 0.24f - v) / 1.562f, v - 0.2f));
    shape = std::max(shape, cover(std::hypot(u - 0.24f, v + 0.2f) - 0.07f));
  } else {  // three waves
    for (int32_t k = -1; k <= 1; ++k) {
      const float wave = v - 0.11f * static_cast<float>(k) - 0.04f * std::sin(u * 16.0f + static_cast<float>(k));
      shape = std::max(shape, cover(std::max(std::fabs(wave) * 0.8f - 0.022f, std::fabs(u) - 0.3f)));
    }
  }
  const float sweep = std::exp(-std::pow((u + v - (-0.7f + 1.6f * t)) / 0.08f, 2.0f));
  const Col hue = kHue[n & 3];
  c = mix(c, add(hue, Col{255, 255, 255}, 0.5f * sweep), shape * smooth(0.0f, 0.6f, t));
  return c;
}

}  // namespace

void paintSampleMovieFrame(uint8_t* rgba, int32_t width, int32_t height, int32_t frame, int32_t frames, int32_t scene) {
  const float h = static_cast<float>(height), aspect = static_cast<float>(width) / h;
  const float t = frames > 1 ? static_cast<float>(frame) / static_cast<float>(frames - 1) : 0.0f;
  const float sec = static_cast<float>(frame) / 30.0f;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      const Pixel p{(static_cast<float>(x) + 0.5f) / h, (static_cast<float>(y) + 0.5f) / h, 1.0f / h};
      const Col c = scene == kSampleMovieOpening ? opening(p, aspect, t, sec)
                    : scene == kSampleMovieEvent ? event(p, aspect, t, sec)
                                                 : logo(p, aspect, t, scene - kSampleMovieLogo0);
      uint8_t* out = rgba + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
      out[0] = static_cast<uint8_t>(std::lround(std::clamp(c.r, 0.0f, 255.0f)));
      out[1] = static_cast<uint8_t>(std::lround(std::clamp(c.g, 0.0f, 255.0f)));
      out[2] = static_cast<uint8_t>(std::lround(std::clamp(c.b, 0.0f, 255.0f)));
      out[3] = 255;
    }
  }
}

}  // namespace qvtools
