#pragma once
// An RGBA picture in memory and its PNG file. Kept apart from the window's read-back so that tools
// writing a PNG link libpng and nothing of the display or GL.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::display {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top first, 4 bytes a pixel
};

// 8-bit RGBA PNG; false, with the reason logged, when the file cannot be written.
bool writePng(const std::string& path, const Picture& picture);

}  // namespace platform::display
