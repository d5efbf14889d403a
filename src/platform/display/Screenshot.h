#pragma once
// A picture of what the window shows: its back buffer read back and written as a PNG file. Used by
// the program's --screenshot option, by end-to-end checks and by qvtool's texture export.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/display/Display.h"

namespace platform::display {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top first, 4 bytes a pixel
};

// Whatever the window's back buffer holds now, at the window's client size. False for a window
// without GL.
bool readBackBuffer(Window* window, Picture& out);
// 8-bit RGBA PNG; false, with the reason logged, when the file cannot be written.
bool writePng(const std::string& path, const Picture& picture);

}  // namespace platform::display
