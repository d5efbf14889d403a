#pragma once
// An offscreen window with its GL context, for tests that draw and read pixels back.

namespace platform::display {
struct Window;
}

namespace qvtest {

// Starts video on the offscreen driver and opens the window; null when either fails.
platform::display::Window* openTestWindow(const char* title, int width, int height);

}  // namespace qvtest
