#pragma once
// Counts in program pictures of what the sample showed before it had real art in a place: the loading
// indicator's dots and squares, each a pure red, green or blue (one channel high, the other two low),
// and pixels near a colour the real art has. Boxes are given in the 960 x 544 design space.

#include <cstdint>
#include <cstdlib>

#include "PngRead.h"

namespace qvtest {

template <typename Is>
size_t pixelsWhere(const PngImage& p, double x0, double y0, double x1, double y1, Is is) {
  const double sx = p.width / 960.0, sy = p.height / 544.0;
  size_t n = 0;
  for (auto y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy) && y < p.height; ++y)
    for (auto x = static_cast<uint32_t>(x0 * sx); x < static_cast<uint32_t>(x1 * sx) && x < p.width; ++x)
      n += is(&p.rgba[(static_cast<size_t>(y) * p.width + x) * 4]) ? 1 : 0;
  return n;
}

inline size_t primaryDotPixels(const PngImage& p, double x0, double y0, double x1, double y1) {
  return pixelsWhere(p, x0, y0, x1, y1, [](const uint8_t* c) {
    int high = 0, low = 0;
    for (int k = 0; k < 3; ++k) {
      high += c[k] >= 200 ? 1 : 0;
      low += c[k] <= 40 ? 1 : 0;
    }
    return high == 1 && low == 2;
  });
}

inline size_t pixelsNear(const PngImage& p, double x0, double y0, double x1, double y1, int r, int g, int b,
                         int tolerance) {
  return pixelsWhere(p, x0, y0, x1, y1, [=](const uint8_t* c) {
    return std::abs(c[0] - r) <= tolerance && std::abs(c[1] - g) <= tolerance && std::abs(c[2] - b) <= tolerance;
  });
}

}  // namespace qvtest
