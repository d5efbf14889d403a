#pragma once
// Reads a PNG back as 8-bit RGBA for tests that check a written picture. Header-only: only the suites
// that link libpng include it.

#include <png.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct PngImage {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // rows top first, 4 bytes a pixel
};

inline bool readPng(const std::string& path, PngImage& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

// A box on the 960 x 544 logical screen, whatever size the picture was taken at.
struct Region {
  double x0, y0, x1, y1;
};

// Pixels of `img` inside `r` that `keep` accepts.
inline size_t countIn(const PngImage& img, const Region& r, bool (*keep)(const uint8_t*)) {
  const double sx = img.width / 960.0, sy = img.height / 544.0;
  size_t n = 0;
  for (uint32_t y = static_cast<uint32_t>(r.y0 * sy); y < static_cast<uint32_t>(r.y1 * sy) && y < img.height; ++y)
    for (uint32_t x = static_cast<uint32_t>(r.x0 * sx); x < static_cast<uint32_t>(r.x1 * sx) && x < img.width; ++x)
      n += keep(&img.rgba[(static_cast<size_t>(y) * img.width + x) * 4]) ? 1 : 0;
  return n;
}

}  // namespace qvtest
