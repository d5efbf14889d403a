#pragma once
// What the null backend pretends the machine has, so window and display-mode logic can be tested on
// any desktop a test describes.

#include <vector>

#include "platform/display/Display.h"

namespace platform::display {

struct NullDisplayConfig {
  DisplayMode desktop{1920, 1080, 60, 32};
  // Largest first, as a real display lists them; empty means "the desktop mode only".
  std::vector<DisplayMode> modes{{1920, 1080, 60, 32}, {1600, 900, 60, 32}, {1280, 720, 60, 32},
                                 {1024, 768, 60, 32},  {800, 600, 60, 32},  {640, 480, 60, 32}};
  FrameExtents frame{};
  bool refuseFullScreen = false;  // a display that will not change its mode
};

// Takes effect at the next videoInit with the null backend.
void setNullDisplayConfig(const NullDisplayConfig& config);

}  // namespace platform::display
