// Drivers without a screen: the desktop the video options describe, and full-screen modes run as a
// window of its size.

#include <gtest/gtest.h>

#include <vector>

#include "platform/display/Display.h"

namespace {

namespace pd = platform::display;

// One window goes through five mode changes, and its client area is read after each, so a size
// left over from an earlier mode would show. The offscreen driver has no real screen, so the sizes
// come from the options given to videoInit.
TEST(VirtualDesktop, OffscreenReportsTheConfiguredDesktopAndSizesFullScreenToIt) {
  pd::VideoOptions o;
  o.driver = "offscreen";
  o.virtualDesktopWidth = 1600;
  o.virtualDesktopHeight = 900;
  ASSERT_TRUE(pd::videoInit(o));
  pd::DisplayMode desk;
  ASSERT_TRUE(pd::desktopMode(0, desk));
  EXPECT_EQ(desk.width, 1600);
  EXPECT_EQ(desk.height, 900);
  std::vector<pd::DisplayMode> modes;
  ASSERT_TRUE(pd::displayModes(0, modes));
  ASSERT_EQ(modes.size(), 1u);
  EXPECT_EQ(modes[0].width, 1600);

  pd::WindowDesc d;
  d.width = 320;
  d.height = 180;
  pd::Window* w = pd::createWindow(d);
  ASSERT_NE(w, nullptr);
  const pd::DisplayMode small{1280, 720, 60, 32};
  struct Step {
    pd::WindowMode mode;
    const pd::DisplayMode* asked;
    int width, height;
  };
  // Full screen without a requested mode takes the 1600 x 900 desktop, with one it takes 1280 x
  // 720, and borderless takes the desktop again. Both windowed steps must give back the 320 x 180
  // the window was created with.
  const Step steps[] = {{pd::WindowMode::FullScreen, nullptr, 1600, 900},
                        {pd::WindowMode::Windowed, nullptr, 320, 180},
                        {pd::WindowMode::FullScreen, &small, 1280, 720},
                        {pd::WindowMode::Borderless, nullptr, 1600, 900},
                        {pd::WindowMode::Windowed, nullptr, 320, 180}};
  for (const Step& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.mode));
    ASSERT_TRUE(pd::setWindowMode(w, s.mode, s.asked));
    int cw = 0, ch = 0;
    pd::clientSize(w, cw, ch);
    EXPECT_EQ(cw, s.width);
    EXPECT_EQ(ch, s.height);
  }
  pd::destroyWindow(w);
  pd::videoShutdown();
}

}  // namespace
