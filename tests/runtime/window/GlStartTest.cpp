// The real start-up: SDL's offscreen driver (a virtual 1280 x 720 desktop) with Mesa's GL.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "LogCapture.h"
#include "WindowFixture.h"
#include "platform/display/GlFrame.h"
#include "platform/os/File.h"
#include "runtime/window/LibWin.h"

namespace {

namespace pd = platform::display;

// Reads one pixel as 0 to 255 per channel from the framebuffer bound for reading. It needs a
// current GL context, and y counts up from the bottom row.
std::array<int, 4> pixelAt(int x, int y) {
  uint8_t px[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return {px[0], px[1], px[2], px[3]};
}

class GlStart : public qvtest::WindowFixture {};

TEST_F(GlStart, FirstStartOpensAGlWindowAt1280By720AndRunsFrames) {
  libWinSetAppParams(nullptr, L"", 10, 101, L"Quorvale \x6226 [REV: 187] ");
  ASSERT_TRUE(startOffscreen());
  pd::Window* w = libWinGetWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(pd::hasGlContext(w));
  int cw = 0, ch = 0;
  ASSERT_TRUE(pd::clientSize(w, cw, ch));
  EXPECT_EQ(cw, 1280);
  EXPECT_EQ(ch, 720);
  EXPECT_EQ(clientWidth(), 1280);
  EXPECT_EQ(clientHeight(), 720);
  EXPECT_EQ(libWinGetFullScreenMode(), kLibWinFullScreen);
  EXPECT_NE(libWinGetVendor(), 0);
  // The wide title comes back as UTF-8: the character 6226 becomes the bytes E6 88 A6, and the
  // trailing space is kept.
  EXPECT_EQ(pd::windowTitle(w), "Quorvale \xE6\x88\xA6 [REV: 187] ");

  EXPECT_TRUE(platform::os::pathExists(store_.file("VelquinVS.ini")));
  // The test stored no settings of its own, so these values must have been written by the window
  // layer.
  EXPECT_EQ(graphicsValue(L"FullScreen"), L"1");
  EXPECT_EQ(graphicsValue(L"Width"), L"1280");
  EXPECT_EQ(graphicsValue(L"Height"), L"720");

  // Another colour is painted first, so that zeros in two opposite corners show that libWinClear
  // did the clearing and reached the whole area.
  glClearColor(1.0f, 0.5f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  libWinClear();
  EXPECT_EQ(pixelAt(0, 0), (std::array<int, 4>{0, 0, 0, 0}));
  EXPECT_EQ(pixelAt(1279, 719), (std::array<int, 4>{0, 0, 0, 0}));

  // The frame's clear waits for the present's pass into the window, and is made once.
  glClearColor(1.0f, 0.5f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  libWinClearAtPresent();
  // The painted colour is still there: 0.5 and 0.25 of 255 are 127.5 and 63.75, read back as 128
  // and 64.
  EXPECT_EQ(pixelAt(0, 0), (std::array<int, 4>{255, 128, 64, 255})) << "not at the frame's start";
  EXPECT_TRUE(pd::clearPendingWindow());
  EXPECT_EQ(pixelAt(1279, 719), (std::array<int, 4>{0, 0, 0, 0}));
  // The call above used up the waiting clear, so a second one finds nothing to do.
  EXPECT_FALSE(pd::clearPendingWindow());

  // With the switch off, a swap must not present, so the frame count stays at 0 until it is on
  // again.
  libWinSetSwapBuffersSw(false);
  libWinSwapBuffers();
  EXPECT_EQ(pd::presentedFrames(w), 0u);
  libWinSetSwapBuffersSw(true);
  libWinSwapBuffers();
  EXPECT_EQ(pd::presentedFrames(w), 1u);
  libWinPumpMessages();
  EXPECT_FALSE(libWinIsQuitRequested());
}

TEST_F(GlStart, WindowedSizeFromTheSettingsAndTheThreeModes) {
  // The stored size must outlast the other modes: each windowed step below expects 1024 x 576
  // again, while full screen and borderless take the desktop's 1280 x 720.
  setGraphics(L"0", L"1024", L"576");
  ASSERT_TRUE(startOffscreen());
  pd::Window* w = libWinGetWindow();
  ASSERT_NE(w, nullptr);
  struct Step {
    int32_t mode;
    pd::WindowMode platformMode;
    int width, height;
  };
  const Step steps[] = {{kLibWinWindowed, pd::WindowMode::Windowed, 1024, 576},
                        {kLibWinFullScreen, pd::WindowMode::FullScreen, 1280, 720},
                        {kLibWinWindowed, pd::WindowMode::Windowed, 1024, 576},
                        {kLibWinBorderless, pd::WindowMode::Borderless, 1280, 720},
                        {kLibWinFullScreen, pd::WindowMode::FullScreen, 1280, 720},
                        {kLibWinWindowed, pd::WindowMode::Windowed, 1024, 576}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.mode);
    ASSERT_TRUE(libWinChangeDisplayMode(s.mode));
    // Pumped first, so that window events raised by the mode change are handled before the sizes
    // are compared.
    libWinPumpMessages();
    EXPECT_EQ(pd::windowMode(w), s.platformMode);
    int cw = 0, ch = 0;
    pd::clientSize(w, cw, ch);
    EXPECT_EQ(cw, s.width);
    EXPECT_EQ(ch, s.height);
    EXPECT_EQ(clientWidth(), s.width);
    EXPECT_EQ(clientHeight(), s.height);
  }
}

TEST_F(GlStart, StartAndExitTwiceLeaveNothingBehind) {
  // The second round must also run exactly 2 frames, which fails if the quit request or the frame
  // count outlives the exit.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    libWinSetAppParams(nullptr, L"", 10, 101, L"Quorvale [REV: 187] ");
    ASSERT_TRUE(startOffscreen());
    pd::Window* w = libWinGetWindow();
    libWinSetFrameLimit(2);
    int frames = 0;
    // With a limit of 2, the quit request is due after the second counted frame; the bound of 50
    // only ends the loop if the request never comes.
    while (!libWinIsQuitRequested() && frames < 50) {
      libWinPumpMessages();
      libWinClear();
      libWinSwapBuffers();
      libWinCountFrame();
      ++frames;
    }
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(pd::presentedFrames(w), 2u);
    ASSERT_TRUE(libWinGraphicsExit());
    EXPECT_EQ(libWinGetWindow(), nullptr);
    EXPECT_FALSE(pd::isWindowOpen(w));
    EXPECT_FALSE(pd::videoIsInitialised());
  }
}

TEST_F(GlStart, NoGlContextStopsTheStartWithAReason) {
  qvtest::LogCapture log;
  EXPECT_FALSE(startOffscreen("dummy"));  // a driver without OpenGL
  EXPECT_TRUE(log.contains("OpenGL context", qv::LogLevel::Error));
  // A failed start must undo its own work, leaving no window and the video layer down.
  EXPECT_EQ(libWinGetWindow(), nullptr);
  EXPECT_FALSE(pd::videoIsInitialised());
  // The failed start leaves the way open for a good one.
  ASSERT_TRUE(startOffscreen());
  EXPECT_TRUE(pd::hasGlContext(libWinGetWindow()));
}

}  // namespace
