#pragma once
// A picture of what the window shows: its back buffer read back and written as a PNG file. Used by
// the program's --screenshot option and by end-to-end checks.

#include "platform/display/Display.h"
#include "platform/display/Picture.h"

namespace platform::display {

// Whatever the window's back buffer holds now, at the window's client size. False for a window
// without GL.
bool readBackBuffer(Window* window, Picture& out);

}  // namespace platform::display
