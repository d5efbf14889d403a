#pragma once
// A hidden window with the engine's GL context for the benchmarks that draw.

namespace platform::display {
struct Window;
}

// Null when there is no video or no GL context; what was opened is closed again.
platform::display::Window* benchOpenGlWindow(int width, int height);
void benchCloseGlWindow(platform::display::Window* window);
