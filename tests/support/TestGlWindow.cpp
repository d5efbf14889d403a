/*
 * Starts video on the offscreen driver first and creates the window only when that worked, so a
 * null result covers both steps.
 */
#include "TestGlWindow.h"

#include "platform/display/Display.h"

namespace qvtest {

platform::display::Window* openTestWindow(const char* title, int width, int height) {
  platform::display::VideoOptions video;
  video.driver = "offscreen";
  if (!platform::display::videoInit(video)) return nullptr;
  platform::display::WindowDesc desc;
  desc.title = title;
  desc.width = width;
  desc.height = height;
  return platform::display::createWindow(desc);
}

}  // namespace qvtest
