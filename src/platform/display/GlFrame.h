#pragma once
// The few GL calls the window layer makes on its own window: the per-frame clear and the
// window-sized viewport. Both make the window's context current first; false for a window without GL.

#include "platform/display/Display.h"

namespace platform::display {

// Clears the colour buffer to (red, green, blue, alpha) and the depth buffer to 1.
bool clearWindow(Window* window, float red, float green, float blue, float alpha);
// The same clear, made when the window is next drawn into (`clearPendingWindow`): the frame's picture
// goes to the window only at its end, and a clear made at the frame's start would make a software
// driver finish the clear on its own, between the frame's other passes.
void clearWindowLater(Window* window, float red, float green, float blue, float alpha);
// Makes the clear asked for by clearWindowLater, if one waits; false when none did.
bool clearPendingWindow();
// The same, made after a picture covering `picture` (x, y, width, height; GL's bottom-left origin)
// was drawn into the window of width by height pixels: the colour outside the picture, the depth
// everywhere. A software driver that is asked for a clear before a draw sampling an earlier pass's
// target makes the clear a pass of its own.
bool clearPendingWindowAround(int width, int height, const int picture[4]);
// Sets both the viewport and the scissor rectangle (GL's bottom-left origin).
bool setWindowViewport(Window* window, int x, int y, int width, int height);

}  // namespace platform::display
