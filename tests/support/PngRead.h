#pragma once
// Reads a PNG back as 8-bit RGBA for tests that check a written picture. Header-only: only the suites
// that link libpng include it.

#include <png.h>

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

}  // namespace qvtest
