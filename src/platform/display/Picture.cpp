/*
 * Checks that a picture's size and byte count agree, then hands it to libpng's simplified write
 * API.
 */
#include "platform/display/Picture.h"

#include <png.h>

#include <cstring>

#include "base/Log.h"

namespace platform::display {

bool writePng(const std::string& path, const Picture& picture) {
  // Widened before multiplying so large sizes don't overflow int; 2x3 needs 24 bytes. Negative
  // sizes are caught by the next test.
  const size_t expected = static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 4;
  if (picture.width <= 0 || picture.height <= 0 || picture.rgba.size() != expected) {
    QV_LOG_ERROR("png: no picture to write to \"%s\"", path.c_str());
    return false;
  }
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  // Row stride 0 means tightly packed rows, top first.
  if (png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), 0, nullptr) == 0) {
    QV_LOG_ERROR("png: cannot write \"%s\" (%s)", path.c_str(), image.message);
    png_image_free(&image);
    return false;
  }
  return true;
}

}  // namespace platform::display
