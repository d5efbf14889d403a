// Start-up from the settings, the three display modes, and the window's events, on the null display
// backend (a desktop the test describes, a display that may refuse full screen).

#include <gtest/gtest.h>

#include <string>

#include "LogCapture.h"
#include "WindowFixture.h"
#include "platform/os/File.h"
#include "runtime/window/LibWin.h"

namespace {

namespace pd = platform::display;

// Drives the window layer through its start, its mode switches and its events without a real
// display. A test writes the graphics settings, describes a desktop if the default will not do,
// calls startNull, then compares the mode, client size and outer size the layer reports. Events go
// into the display queue and take effect when the messages are pumped, so post does both and its
// result can be checked at once. Hooks report back through counters at namespace scope, which
// outlive a test and are therefore zeroed before the events that count. Tests that start more than
// once call libWinGraphicsExit between the starts.
class WindowModes : public qvtest::WindowFixture {
 protected:
  void post(pd::EventType type) {
    pd::Event e;
    e.type = type;
    e.window = libWinGetWindow();
    pd::postEvent(e);
    libWinPumpMessages();
  }
  void expectSizes(int clientW, int clientH, int outerW, int outerH) {
    EXPECT_EQ(clientWidth(), clientW);
    EXPECT_EQ(clientHeight(), clientH);
    EXPECT_EQ(static_cast<int>(libWinGetOuterWidth()), outerW);
    EXPECT_EQ(static_cast<int>(libWinGetOuterHeight()), outerH);
  }
};

// The file must be absent before the start, or the values read afterwards could come from an
// earlier run instead of the defaults.
TEST_F(WindowModes, FirstStartWritesTheGraphicsKeysWithTheDefaults) {
  const std::string ini = store_.file("VelquinVS.ini");
  ASSERT_FALSE(platform::os::pathExists(ini));
  ASSERT_TRUE(startNull());
  EXPECT_TRUE(platform::os::pathExists(ini));
  EXPECT_EQ(graphicsValue(L"FullScreen"), L"1");
  EXPECT_EQ(graphicsValue(L"Width"), L"1920");
  EXPECT_EQ(graphicsValue(L"Height"), L"1080");
  EXPECT_EQ(libWinGetFullScreenMode(), kLibWinFullScreen);
  expectSizes(1920, 1080, 1920, 1080);
  EXPECT_TRUE(libWinIsActive());
  EXPECT_FALSE(libWinIsInactive());
}

TEST_F(WindowModes, SettingsPickModeAndSizeAndAreWrittenBackNormalised) {
  struct Case {
    const wchar_t *fullScreen, *width, *height;
    int32_t mode;
    int clientW, clientH;
    const wchar_t *savedMode, *savedWidth;
  };
  // Zero gives a window and 1 gives full screen, while 5 and -1 both end up borderless and are
  // saved as 2. The two covering modes show the desktop's 1920 x 1080, yet the saved width remains
  // the chosen one, such as 1280, so a later window can use it.
  const Case cases[] = {
      {L"0", L"1024", L"576", kLibWinWindowed, 1024, 576, L"0", L"1024"},
      {L"0", L"1000", L"600", kLibWinWindowed, 1024, 576, L"0", L"1024"},  // the nearest entry
      {L"5", L"1024", L"576", kLibWinBorderless, 1920, 1080, L"2", L"1024"},
      {L"-1", L"800", L"450", kLibWinBorderless, 1920, 1080, L"2", L"800"},
      {L"1", L"1280", L"720", kLibWinFullScreen, 1920, 1080, L"1", L"1280"},
      {L"junk", L"800", L"450", kLibWinWindowed, 800, 450, L"0", L"800"},  // no number reads as 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
    setGraphics(c.fullScreen, c.width, c.height);
    ASSERT_TRUE(startNull());
    EXPECT_EQ(libWinGetFullScreenMode(), c.mode);
    EXPECT_EQ(clientWidth(), c.clientW);
    EXPECT_EQ(clientHeight(), c.clientH);
    EXPECT_EQ(graphicsValue(L"FullScreen"), c.savedMode);
    EXPECT_EQ(graphicsValue(L"Width"), c.savedWidth);
    // Each case needs its own start, because the settings are read there. Without this exit the
    // next case would meet a window that is still up.
    libWinGraphicsExit();
  }
}

TEST_F(WindowModes, ModesSwitchAndWindowedComesBackAtTheChosenSize) {
  setGraphics(L"0", L"1024", L"576");
  pd::NullDisplayConfig desk;
  // The frame adds 1 + 1 to the width and 30 + 1 to the height, so a 1024 x 576 client has an
  // outer size of 1026 x 607.
  desk.frame = {1, 30, 1, 1};
  ASSERT_TRUE(startNull(desk));
  expectSizes(1024, 576, 1026, 607);

  struct Step {
    int32_t mode;
    int clientW, clientH, outerW, outerH;
  };
  // The window is left for full screen and later for borderless. The last three steps go from
  // borderless straight to full screen before returning, so the windowed size has to survive two
  // covering modes in a row.
  const Step steps[] = {{kLibWinFullScreen, 1920, 1080, 1920, 1080},
                        {kLibWinWindowed, 1024, 576, 1026, 607},
                        {kLibWinBorderless, 1920, 1080, 1920, 1080},
                        {kLibWinFullScreen, 1920, 1080, 1920, 1080},
                        {kLibWinWindowed, 1024, 576, 1026, 607}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.mode);
    ASSERT_TRUE(libWinChangeDisplayMode(s.mode));
    EXPECT_EQ(libWinGetFullScreenMode(), s.mode);
    expectSizes(s.clientW, s.clientH, s.outerW, s.outerH);
  }
  EXPECT_TRUE(libWinChangeDisplayMode(kLibWinWindowed));  // already there
  // A number outside the three modes is turned down and leaves the current mode alone, whereas
  // asking for the current mode counts as success.
  EXPECT_FALSE(libWinChangeDisplayMode(3));
  EXPECT_EQ(libWinGetFullScreenMode(), kLibWinWindowed);

  // In full screen a new size is only remembered, for the way back.
  ASSERT_TRUE(libWinChangeDisplayMode(kLibWinBorderless));
  ASSERT_TRUE(libWinSetWindowSize(800, 450, true));
  expectSizes(1920, 1080, 1920, 1080);
  // The size set while borderless shows up only now: 800 + 2 by 450 + 31 gives the outer 802 x
  // 481.
  ASSERT_TRUE(libWinChangeDisplayMode(kLibWinWindowed));
  expectSizes(800, 450, 802, 481);
}

TEST_F(WindowModes, RefusedFullScreenTellsThePlayerAndKeepsTheWindowAsItWas) {
  setGraphics(L"1", L"1280", L"720");
  pd::NullDisplayConfig desk;
  desk.refuseFullScreen = true;
  // The capture has to exist before the start, since the warning is logged while the window is
  // being set up.
  qvtest::LogCapture log;
  ASSERT_TRUE(startNull(desk));
  EXPECT_TRUE(log.contains("full screen refused", qv::LogLevel::Warn));
  EXPECT_EQ(libWinGetFullScreenMode(), kLibWinWindowed);
  EXPECT_EQ(pd::windowMode(libWinGetWindow()), pd::WindowMode::Windowed);
  expectSizes(1280, 720, 1280, 720);
  // The player's choice stays in the settings for the next start.
  EXPECT_EQ(graphicsValue(L"FullScreen"), L"1");

  // A refusal after the start leaves the mode that was active, here borderless. Only the refused
  // start falls back to a window.
  ASSERT_TRUE(libWinChangeDisplayMode(kLibWinBorderless));
  EXPECT_FALSE(libWinChangeDisplayMode(kLibWinFullScreen));
  EXPECT_EQ(libWinGetFullScreenMode(), kLibWinBorderless);
  expectSizes(1920, 1080, 1920, 1080);
}

// answerQuit receives no context argument, so the answer to give and the record of the call pass
// through these globals. A test sets gAnswer before it posts the close request.
int gAsked = 0;
bool gAnswer = false;
std::string gCaption;
bool answerQuit(const char* caption, const char*) {
  ++gAsked;
  gCaption = caption;
  return gAnswer;
}

TEST_F(WindowModes, ClosingAsksInAWindowAndQuitsAtOnceInFullScreen) {
  setGraphics(L"0", L"1280", L"720");
  ASSERT_TRUE(startNull());
  // Without a display nobody can answer the question: Cancel, the box's default, stands.
  testing::internal::CaptureStderr();
  // No confirmQuit hook is set yet, so the question's text goes to stderr, where the capture finds
  // it.
  post(pd::EventType::CloseRequested);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Quit the game?"), std::string::npos);
  EXPECT_FALSE(libWinIsQuitRequested());

  LibWinHooks hooks;
  hooks.confirmQuit = answerQuit;
  libWinSetHooks(hooks);
  gAsked = 0;

  gAnswer = false;
  post(pd::EventType::CloseRequested);
  EXPECT_EQ(gAsked, 1);
  EXPECT_EQ(gCaption, "Game Exit");
  EXPECT_FALSE(libWinIsQuitRequested());

  ASSERT_TRUE(libWinChangeDisplayMode(kLibWinFullScreen));
  post(pd::EventType::CloseRequested);
  // The count is still 1 and gAnswer is still false, so the quit in full screen came without
  // asking.
  EXPECT_EQ(gAsked, 1);
  EXPECT_TRUE(libWinIsQuitRequested());

  // Answering OK in a window quits as well.
  libWinGraphicsExit();
  libWinSetAppParams(nullptr, L"", 10, 101, L"again");
  setGraphics(L"0", L"1280", L"720");
  ASSERT_TRUE(startNull());
  gAnswer = true;
  post(pd::EventType::CloseRequested);
  // The count rises from 1 to 2, which also shows that the hook set before the exit survives the
  // new start.
  EXPECT_EQ(gAsked, 2);
  EXPECT_TRUE(libWinIsQuitRequested());
}

TEST_F(WindowModes, SessionQuitEndsThePumpLoop) {
  ASSERT_TRUE(startNull());
  pd::Event e;
  e.type = pd::EventType::Quit;
  pd::postEvent(e);
  int passes = 0;
  // The limit of 100 passes makes a lost quit event fail the test instead of hanging it.
  while (!libWinIsQuitRequested() && passes < 100) {
    libWinPumpMessages();
    ++passes;
  }
  EXPECT_EQ(passes, 1);
}

int gPaused = 0, gResumed = 0, gAutoOff = 0, gDevices = 0, gMovie = 0;

TEST_F(WindowModes, MinimiseAndFocusPauseAndTheReturnSkipsTenFrames) {
  ASSERT_TRUE(startNull());
  LibWinHooks hooks;
  hooks.pauseMedia = [] { ++gPaused; };
  hooks.resumeMedia = [] { ++gResumed; };
  hooks.stopEventAutoModes = [] { ++gAutoOff; };
  libWinSetHooks(hooks);
  gPaused = gResumed = gAutoOff = 0;

  post(pd::EventType::Minimised);
  EXPECT_TRUE(libWinIsInactive());
  EXPECT_EQ(gPaused, 1);
  EXPECT_EQ(gAutoOff, 1);
  post(pd::EventType::Restored);
  EXPECT_FALSE(libWinIsInactive());
  // Coming back after a pause sets the skip count to 10, and each libWinSkipWait call takes one
  // off.
  EXPECT_EQ(libWinGetSkipCount(), 10);
  EXPECT_EQ(gResumed, 1);
  EXPECT_TRUE(libWinIsActive());

  // Ten calls bring the count to 0. The two extra ones check that it stops there and does not go
  // negative.
  for (int i = 0; i < 12; ++i) libWinSkipWait();
  EXPECT_EQ(libWinGetSkipCount(), 0);

  post(pd::EventType::FocusLost);
  EXPECT_FALSE(libWinIsActive());
  EXPECT_TRUE(libWinIsInactive());
  EXPECT_EQ(gPaused, 2);
  post(pd::EventType::FocusGained);
  EXPECT_TRUE(libWinIsActive());
  EXPECT_FALSE(libWinIsInactive());
  EXPECT_EQ(libWinGetSkipCount(), 10);
  // Activation without a pause before it leaves nothing to skip.
  for (int i = 0; i < 10; ++i) libWinSkipWait();
  post(pd::EventType::FocusGained);
  EXPECT_EQ(libWinGetSkipCount(), 0);
}

TEST_F(WindowModes, DeviceChangesAndMovieEventsReachTheirHandlers) {
  ASSERT_TRUE(startNull());
  LibWinHooks hooks;
  hooks.devicesChanged = [] { ++gDevices; };
  hooks.movieGraphEvent = [] { ++gMovie; };
  libWinSetHooks(hooks);
  gDevices = gMovie = 0;

  pd::Event e;
  e.type = pd::EventType::DevicesChanged;
  pd::postEvent(e);
  libWinPumpMessages();
  EXPECT_EQ(gDevices, 1);
  EXPECT_TRUE(libWinIsDeviceChanged());
  // The device flag stays up until the frame is counted, so code running later in the same frame
  // can still see it.
  libWinCountFrame();
  EXPECT_FALSE(libWinIsDeviceChanged());

  libWinNotifyMovieGraphEvent();
  EXPECT_EQ(gMovie, 0);  // handed on by the pump, on the main thread
  libWinPumpMessages();
  // The second pump checks that one notification is delivered once and not repeated.
  libWinPumpMessages();
  EXPECT_EQ(gMovie, 1);
}

TEST_F(WindowModes, FrameLimitRequestsQuitAfterThatManyFrames) {
  ASSERT_TRUE(startNull());
  libWinSetFrameLimit(3);
  int frames = 0;
  // The quit request is tested before each frame, so a limit of 3 lets exactly three frames
  // through: the third libWinCountFrame raises the request and the loop ends.
  while (!libWinIsQuitRequested() && frames < 100) {
    libWinPumpMessages();
    libWinClear();
    libWinSwapBuffers();
    libWinCountFrame();
    ++frames;
  }
  EXPECT_EQ(frames, 3);
  EXPECT_EQ(libWinGetFrameCount(), 3u);
}

}  // namespace
