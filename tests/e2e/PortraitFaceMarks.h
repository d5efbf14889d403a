#pragma once
// Where the sample portrait's eyes and mouth stand in a program picture, and the proportion they make:
// the irises' spacing over the height of the eye line above the mouth. The face is drawn with 0.2 of
// her head between the irises and 0.23 of it from the eye line down to the mouth, narrowed to 8/9 of
// its width, so a square canvas shows about 0.77; stretched to the canvas's width it would be 0.87.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "PngRead.h"

namespace qvtest {

struct PortraitFaceMarks {
  size_t iris = 0, lips = 0;               // pixels found
  double leftX = 0, rightX = 0, eyeY = 0;  // the irises' centres (picture pixels)
  double mouthY = 0;                       // the lips' centre
  double proportion() const { return mouthY > eyeY ? (rightX - leftX) / (mouthY - eyeY) : 0.0; }
};

// The irises (blue well over red) in the box (960 x 544 design space) round the eyes, one either side
// of their middle, then the lips (red well over green, not the bows' deeper red) between and below.
inline PortraitFaceMarks portraitFaceMarks(const PngImage& p, double x0, double y0, double x1, double y1) {
  const double sx = p.width / 960.0, sy = p.height / 544.0;
  auto at = [&](uint32_t x, uint32_t y) { return &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4]; };
  auto isIris = [](const uint8_t* c) { return c[2] > 120 && c[2] > c[0] + 60; };
  PortraitFaceMarks m;
  double sumX = 0;
  const auto bx0 = static_cast<uint32_t>(x0 * sx), by0 = static_cast<uint32_t>(y0 * sy);
  const uint32_t bx1 = std::min(p.width, static_cast<uint32_t>(x1 * sx));
  const uint32_t by1 = std::min(p.height, static_cast<uint32_t>(y1 * sy));
  for (uint32_t y = by0; y < by1; ++y)
    for (uint32_t x = bx0; x < bx1; ++x)
      if (isIris(at(x, y))) {
        ++m.iris;
        sumX += x;
      }
  if (m.iris == 0) return m;
  const double middle = sumX / static_cast<double>(m.iris);
  double n[2] = {0, 0}, xs[2] = {0, 0}, ys = 0;
  for (uint32_t y = by0; y < by1; ++y)
    for (uint32_t x = bx0; x < bx1; ++x)
      if (isIris(at(x, y))) {
        const int side = x < middle ? 0 : 1;
        n[side] += 1;
        xs[side] += x;
        ys += y;
      }
  if (n[0] == 0 || n[1] == 0) return m;
  m.leftX = xs[0] / n[0];
  m.rightX = xs[1] / n[1];
  m.eyeY = ys / static_cast<double>(m.iris);
  const double spacing = m.rightX - m.leftX;
  double lipY = 0;
  for (auto y = static_cast<uint32_t>(m.eyeY + 0.3 * spacing); y < std::min<double>(p.height, m.eyeY + 2.0 * spacing); ++y)
    for (auto x = static_cast<uint32_t>(m.leftX); x < static_cast<uint32_t>(m.rightX); ++x) {
      const uint8_t* c = at(x, y);
      const int redOverGreen = c[0] - c[1];
      if (c[0] > 180 && redOverGreen > 70 && redOverGreen < 140 && c[2] < 170) {
        ++m.lips;
        lipY += y;
      }
    }
  if (m.lips > 0) m.mouthY = lipY / static_cast<double>(m.lips);
  return m;
}

}  // namespace qvtest
