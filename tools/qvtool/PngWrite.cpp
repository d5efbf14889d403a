/*
 * Passes the whole pixel buffer to libpng's simplified API in one call; bad dimensions and libpng
 * failures alike come back as false with a text in reason.
 */
#include "PngWrite.h"

#include <png.h>

#include <cstring>

namespace qvtool {

bool writePngRgba(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
                  std::string& reason) {
  if (width == 0 || height == 0 || rgba.size() < static_cast<size_t>(width) * height * 4) {
    reason = "no pixels to write";
    return false;
  }
  png_image image;
  // libpng requires the opaque pointer to be null before the write, which zeroing the struct
  // ensures.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  if (png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) == 0) {
    reason = std::string("cannot write the PNG: ") + image.message;
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace qvtool
