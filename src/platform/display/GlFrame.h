#pragma once
// The few GL calls the window layer makes on its own window: the per-frame clear and the
// window-sized viewport. Both make the window's context current first; false for a window without GL.

#include "platform/display/Display.h"

namespace platform::display {

// Clears the colour buffer to (red, green, blue, alpha) and the depth buffer to 1.
bool clearWindow(Window* window, float red, float green, float blue, float alpha);
// Sets both the viewport and the scissor rectangle (GL's bottom-left origin).
bool setWindowViewport(Window* window, int x, int y, int width, int height);

}  // namespace platform::display
