#pragma once
// A small RGBA canvas for the sample's hand-drawn pictures (title particles, cursors, character art):
// shapes are covered with 4 x 4 sub-samples so their edges are smooth, and every fill is blended over
// what is drawn already, straight alpha throughout.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "SsaWriter.h"

namespace qvtools {

struct ArtColor {
  float r = 1, g = 1, b = 1, a = 1;  // 0..1
};

ArtColor artRgb(uint8_t r, uint8_t g, uint8_t b, float a = 1.0f);
// `t` from 0 (a) to 1 (b).
ArtColor artMix(ArtColor a, ArtColor b, float t);
// The colour with its red, green and blue times `k` (darker below 1), its alpha kept.
ArtColor artScaled(ArtColor c, float k);
ArtColor artWithAlpha(ArtColor c, float a);
// A repeatable value in 0..1 for a lattice point and a seed: the painted pictures' grain and scatter.
float artHash(int32_t x, int32_t y, uint32_t seed);

class ArtCanvas {
 public:
  ArtCanvas(uint32_t width, uint32_t height);
  uint32_t width() const { return w_; }
  uint32_t height() const { return h_; }

  // Blends `c` with coverage `cover` (0..1) over the texel.
  void blend(int32_t x, int32_t y, ArtColor c, float cover = 1.0f);
  // A polygon (any winding, even-odd) in texel coordinates.
  void polygon(const std::vector<std::pair<float, float>>& points, ArtColor c);
  void ellipse(float cx, float cy, float rx, float ry, ArtColor c);
  void rect(float x0, float y0, float x1, float y1, ArtColor c);
  // A disc whose opacity falls from `c` at the centre to nothing at `radius` (by (1 - d^2)^power).
  void glow(float cx, float cy, float radius, ArtColor c, float power = 2.0f);
  // A four-pointed star of arm length `arm`, arms `waist` wide at their root, with a soft core.
  void star(float cx, float cy, float arm, float waist, ArtColor c);
  // A straight stroke `width` wide with square ends.
  void line(float x0, float y0, float x1, float y1, float width, ArtColor c);
  // A stroke `width` wide through `points`, round at its bends and ends; every texel is blended once,
  // so the bends show neither notches where segments part nor darker wedges where they overlap.
  void path(const std::vector<std::pair<float, float>>& points, float width, ArtColor c);
  // Every texel of the rectangle gets its colour from `shade(x, y)` blended over it.
  template <typename Shade>
  void shadeRect(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1, Shade shade) {
    for (uint32_t y = y0; y < y1 && y < h_; ++y)
      for (uint32_t x = x0; x < x1 && x < w_; ++x) blend(static_cast<int32_t>(x), static_cast<int32_t>(y), shade(x, y));
  }

  // The texels as 8-bit RGBA rows, top first.
  std::vector<uint8_t> rgba() const;
  // A one-picture TID of the canvas.
  std::vector<uint8_t> tid(const std::string& name) const;

 private:
  template <typename Inside>
  void cover(float x0, float y0, float x1, float y1, ArtColor c, Inside inside);
  uint32_t w_, h_;
  std::vector<ArtColor> px_;
};

// A value track from (frame, value) keys, each easing linearly to the next; the last one holds.
SsaWriterTrack<SsaWriterValueKey> artKeys(std::initializer_list<std::pair<int32_t, int32_t>> keys);
// A document of `frames` frames at 30 fps that plays once (no loop marker), holding only its root.
SsaWriterDocument artOnceDocument(uint32_t frames);

}  // namespace qvtools
