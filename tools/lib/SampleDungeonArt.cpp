#include "SampleDungeonArt.h"

#include <algorithm>
#include <cmath>

#include "TidWriter.h"

namespace qvtools {
namespace {

constexpr uint32_t kN = CavePicture::kSize;

uint32_t hash(uint32_t a, uint32_t b, uint32_t seed) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u ^ seed * 0xC2B2AE3Du;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  h *= 0x297A2D39u;
  return h ^ (h >> 15);
}

float unit(uint32_t h) { return static_cast<float>(h & 0xFFFFu) / 65535.0f; }

// Value noise on a `cells` x `cells` lattice that wraps round the picture, so the picture tiles.
float noise(float x, float y, uint32_t cells, uint32_t seed) {
  const float fx = x * static_cast<float>(cells) / kN, fy = y * static_cast<float>(cells) / kN;
  const auto x0 = static_cast<uint32_t>(std::floor(fx)), y0 = static_cast<uint32_t>(std::floor(fy));
  const float tx = fx - std::floor(fx), ty = fy - std::floor(fy);
  const auto at = [&](uint32_t i, uint32_t j) { return unit(hash(i % cells, j % cells, seed)); };
  const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
  const float top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
  const float bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
  return top + (bottom - top) * sy;
}

// Rough detail: three octaves of the lattice noise, 0..1.
float grain(float x, float y, uint32_t seed) {
  return (noise(x, y, 8, seed) * 0.5f + noise(x, y, 16, seed + 1) * 0.3f + noise(x, y, 32, seed + 2) * 0.2f);
}

// The nearest and second-nearest of `count` scattered points, distances measured round the picture's
// wrap; x distances are scaled by `stretch` (below 1 stretches the cells along x).
struct Cells {
  float first = 1e9f, second = 1e9f;
  uint32_t nearest = 0;
};
Cells cells(float x, float y, uint32_t count, uint32_t seed, float stretch) {
  Cells c;
  for (uint32_t i = 0; i < count; ++i) {
    const float px = unit(hash(i, 1, seed)) * kN, py = unit(hash(i, 2, seed)) * kN;
    float dx = std::fabs(x - px), dy = std::fabs(y - py);
    dx = std::min(dx, kN - dx) * stretch;
    dy = std::min(dy, kN - dy);
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d < c.first) {
      c.second = c.first;
      c.first = d;
      c.nearest = i;
    } else if (d < c.second) {
      c.second = d;
    }
  }
  return c;
}

struct Rgb {
  float r, g, b;
};
Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Rgb scale(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }

// Flagstones of grey-brown stone, each its own shade, set in dark packed earth, their edges worn.
Rgb floorTexel(float x, float y) {
  const Cells c = cells(x, y, 14, 11, 1.0f);
  const float edge = c.second - c.first;  // twice the distance to the joint
  const float tone = unit(hash(c.nearest, 3, 11));
  const Rgb stone = mix({150, 138, 118}, {118, 112, 104}, tone);
  const Rgb earth = {62, 50, 40};
  const float g = grain(x, y, 21);
  Rgb out = scale(stone, 0.82f + 0.3f * g);
  // Worn, darker rims a few texels in from the joint, then the joint itself.
  out = mix(out, scale(out, 0.72f), std::clamp(1.0f - (edge - 3.0f) / 5.0f, 0.0f, 1.0f));
  out = mix(out, scale(earth, 0.8f + 0.4f * g), std::clamp(1.0f - (edge - 1.0f) / 2.0f, 0.0f, 1.0f));
  // Pits and pebbles scattered over the stone.
  const float speck = noise(x, y, 64, 31);
  if (speck > 0.86f) out = scale(out, 0.7f);
  return out;
}

// Rock face: long slabs along the strata, a browner, darker stone than the floor's, deep cracks
// between them and bands of lighter and darker rock across them.
Rgb rockTexel(float x, float y) {
  const Cells c = cells(x, y, 12, 41, 0.3f);
  const float edge = c.second - c.first;
  const float tone = unit(hash(c.nearest, 5, 41));
  const Rgb rock = mix({120, 100, 80}, {86, 76, 68}, tone);
  const float g = grain(x, y, 51);
  const float bands = 0.5f + 0.5f * std::sin(6.2831853f * (y / kN * 8.0f + 0.8f * noise(x, y, 4, 61)));
  Rgb out = scale(rock, 0.8f + 0.35f * g + 0.2f * bands);
  out = mix(out, scale(out, 0.7f), std::clamp(1.0f - (edge - 2.0f) / 4.0f, 0.0f, 1.0f));
  out = mix(out, {30, 26, 26}, std::clamp(1.0f - (edge - 0.6f) / 1.2f, 0.0f, 1.0f));
  // A lit upper lip on each slab reads as relief.
  if (edge > 4.0f && noise(x, y - 2.0f, 32, 71) > 0.75f) out = scale(out, 1.15f);
  return out;
}

// Trodden sand: warm, grainy, with a few dark pebbles.
Rgb sandTexel(float x, float y) {
  const float g = grain(x, y, 81);
  Rgb out = mix({196, 166, 112}, {170, 138, 92}, g);
  out = scale(out, 0.92f + 0.16f * noise(x, y, 64, 91));
  const Cells c = cells(x, y, 9, 101, 1.0f);
  if (c.first < 1.6f + 1.2f * unit(hash(c.nearest, 7, 101))) out = mix({104, 92, 80}, {140, 128, 112}, unit(hash(c.nearest, 8, 101)));
  return out;
}

}  // namespace

CavePicture sampleCavePicture(CaveSurface surface) {
  CavePicture p;
  p.rgba.resize(static_cast<size_t>(kN) * kN * 4);
  for (uint32_t y = 0; y < kN; ++y)
    for (uint32_t x = 0; x < kN; ++x) {
      const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
      const Rgb c = surface == CaveSurface::Floor  ? floorTexel(fx, fy)
                    : surface == CaveSurface::Rock ? rockTexel(fx, fy)
                                                   : sandTexel(fx, fy);
      uint8_t* o = &p.rgba[(static_cast<size_t>(y) * kN + x) * 4];
      o[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 255.0f));
      o[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 255.0f));
      o[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 255.0f));
      o[3] = 0xFF;
    }
  return p;
}

const char* sampleCaveTextureName(CaveSurface surface) {
  switch (surface) {
    case CaveSurface::Floor: return "cave_floor";
    case CaveSurface::Rock: return "cave_rock";
    default: return "cave_sand";
  }
}

std::vector<uint8_t> sampleCaveTextureTid(CaveSurface surface) {
  return writeRgbaTid(sampleCaveTextureName(surface), kN, kN, sampleCavePicture(surface).rgba);
}

}  // namespace qvtools
