#include "BenchGl.h"

#include "graphics/gpu/LibWinProgram.h"
#include "platform/display/Display.h"

namespace pd = platform::display;

pd::Window* benchOpenGlWindow(int width, int height) {
  pd::VideoOptions options;
  options.driver = "offscreen";
  if (!pd::videoInit(options)) return nullptr;
  pd::WindowDesc desc;
  desc.title = "bench";
  desc.width = width;
  desc.height = height;
  desc.openGl = true;
  desc.vsync = false;
  pd::Window* window = pd::createWindow(desc);
  if (window == nullptr || !libWinCgInit()) {
    benchCloseGlWindow(window);
    return nullptr;
  }
  return window;
}

void benchCloseGlWindow(pd::Window* window) {
  // The program layer goes with its context: a benchmark opens a window for each of its runs, and a
  // layer kept from the last would hand the new context the old one's programs and mapped buffers.
  libWinCgRelease();
  if (window != nullptr) pd::destroyWindow(window);
  pd::videoShutdown();
}
