// The display front and its null backend: argument checks, the window registry, display-mode
// cleaning and posted events, on a desktop the test describes.

#include <gtest/gtest.h>

#include <vector>

#include "LogCapture.h"
#include "platform/display/Display.h"
#include "platform/display/NullDisplay.h"

namespace {

namespace pd = platform::display;

pd::WindowDesc plainWindow(int width = 640, int height = 360) {
  pd::WindowDesc d;
  d.title = "null";
  d.width = width;
  d.height = height;
  return d;
}

class NullDisplay : public ::testing::Test {
 protected:
  // The configuration goes in before videoInit so that the backend comes up with it. A failed
  // ASSERT here leaves only this helper, not the test that called it.
  void start(const pd::NullDisplayConfig& config = {}) {
    pd::setNullDisplayConfig(config);
    pd::VideoOptions o;
    o.backend = pd::Backend::Null;
    ASSERT_TRUE(pd::videoInit(o));
  }
  // Some tests have already shut video down by now, so a second shutdown must do no harm. The
  // configuration is global and is reset so that the next test does not inherit it.
  void TearDown() override {
    pd::videoShutdown();
    pd::setNullDisplayConfig({});
  }
};

TEST_F(NullDisplay, ModeListIsCleanedSortedAndNeverEmpty) {
  struct Case {
    const char* name;
    std::vector<pd::DisplayMode> listed;
    std::vector<pd::DisplayMode> want;
  };
  // big and big75 differ only in refresh rate, so they must count as two modes and not as
  // duplicates.
  const pd::DisplayMode big{1920, 1080, 60, 32}, big75{1920, 1080, 75, 32}, small{800, 600, 60, 32};
  const pd::DisplayMode desk{1366, 768, 60, 32}, zero{0, 0, 0, 32}, negative{-5, 100, 60, 32};
  // The second case shows the rules together: small, big, small, big75 loses the repeated small,
  // then the larger size comes first and, at equal size, the higher refresh rate, giving big75,
  // big, small. The desktop mode is used only when no entry is left.
  const Case cases[] = {
      {"already clean", {big, small}, {big, small}},
      {"unsorted with duplicates", {small, big, small, big75}, {big75, big, small}},
      {"zero and negative sizes dropped", {zero, small, negative}, {small}},
      {"nothing usable: the desktop mode", {zero}, {desk}},
      {"nothing listed: the desktop mode", {}, {desk}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pd::NullDisplayConfig config;
    config.desktop = desk;
    config.modes = c.listed;
    start(config);
    std::vector<pd::DisplayMode> got;
    ASSERT_TRUE(pd::displayModes(0, got));
    // Fatal on purpose: the loop below indexes both lists with the same counter.
    ASSERT_EQ(got.size(), c.want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].width, c.want[i].width);
      EXPECT_EQ(got[i].height, c.want[i].height);
      EXPECT_EQ(got[i].refreshRate, c.want[i].refreshRate);
    }
    // The next pass starts video again, and videoInit refuses while video is up.
    pd::videoShutdown();
  }
}

TEST_F(NullDisplay, WindowKeepsItsStateAndHasNoGl) {
  start();
  pd::WindowDesc desc = plainWindow(1280, 720);
  desc.openGl = true;  // a headless run asks for GL like any other and goes on without it
  pd::Window* w = pd::createWindow(desc);
  ASSERT_NE(w, nullptr);
  // Creation succeeds without GL, so callers have to ask for the context and not infer it from a
  // non-null window.
  EXPECT_FALSE(pd::hasGlContext(w));
  EXPECT_FALSE(pd::makeCurrent(w));
  pd::GlInfo info;
  EXPECT_FALSE(pd::glInfo(w, info));

  // The escaped bytes are multi-byte UTF-8, and the title must come back byte for byte.
  EXPECT_TRUE(pd::setWindowTitle(w, "Quorvale [REV: 187] \xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88"));
  EXPECT_EQ(pd::windowTitle(w), "Quorvale [REV: 187] \xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88");
  EXPECT_TRUE(pd::setWindowSize(w, 800, 450, true));
  int cw = 0, ch = 0;
  pd::clientSize(w, cw, ch);
  EXPECT_EQ(cw, 800);
  EXPECT_EQ(ch, 450);
  // The frame is counted although there is no GL context to present.
  pd::swapBuffers(w);
  EXPECT_EQ(pd::presentedFrames(w), 1u);
  pd::destroyWindow(w);
}

TEST_F(NullDisplay, ModeSwitchesResizeToTheDisplayAndARefusalChangesNothing) {
  pd::NullDisplayConfig config;
  config.desktop = {2560, 1440, 60, 32};
  config.frame = {1, 30, 1, 1};
  start(config);
  pd::Window* w = pd::createWindow(plainWindow());
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(pd::frameExtents(w).top, 30);

  const pd::DisplayMode hd{1920, 1080, 60, 32};
  // A given mode decides the size: the client area becomes 1920x1080, not the desktop's 2560x1440.
  // The frame goes as well, so its top drops from 30 to 0.
  ASSERT_TRUE(pd::setWindowMode(w, pd::WindowMode::FullScreen, &hd));
  int cw = 0, ch = 0;
  pd::clientSize(w, cw, ch);
  EXPECT_EQ(cw, 1920);
  EXPECT_EQ(ch, 1080);
  EXPECT_EQ(pd::frameExtents(w).top, 0);

  // Borderless follows the desktop, so the 1920x1080 of the mode before must not linger.
  ASSERT_TRUE(pd::setWindowMode(w, pd::WindowMode::Borderless));
  pd::clientSize(w, cw, ch);
  EXPECT_EQ(cw, 2560);
  EXPECT_EQ(ch, 1440);
  EXPECT_EQ(pd::windowMode(w), pd::WindowMode::Borderless);
  pd::destroyWindow(w);
  pd::videoShutdown();

  // Only the refusal is added; the desktop and frame stay as configured. After the refused switch
  // the window must still report windowed mode and its width of 640.
  config.refuseFullScreen = true;
  start(config);
  w = pd::createWindow(plainWindow());
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(pd::setWindowMode(w, pd::WindowMode::FullScreen));
  EXPECT_EQ(pd::windowMode(w), pd::WindowMode::Windowed);
  pd::clientSize(w, cw, ch);
  EXPECT_EQ(cw, 640);
  // 7 names no window mode, and the cast gets it past the compiler, so the check has to happen at
  // run time.
  EXPECT_FALSE(pd::setWindowMode(w, static_cast<pd::WindowMode>(7)));
  pd::destroyWindow(w);
}

TEST_F(NullDisplay, BadCallsAreRefusedWithAReason) {
  qvtest::LogCapture log;
  EXPECT_EQ(pd::createWindow(plainWindow()), nullptr);  // video not up
  EXPECT_TRUE(log.contains("before videoInit"));

  start();
  pd::VideoOptions again;
  again.backend = pd::Backend::Null;
  // Asking for the same backend again is refused too. The running one is not disturbed, as the
  // window created further down shows.
  EXPECT_FALSE(pd::videoInit(again));
  EXPECT_TRUE(log.contains("already up", qv::LogLevel::Error));

  // Zero, negative and too large, each tried once as the width and once as the height, with a
  // valid 100 on the other side.
  const int badSides[] = {0, -1, 16385};
  for (int side : badSides) {
    SCOPED_TRACE(side);
    EXPECT_EQ(pd::createWindow(plainWindow(side, 100)), nullptr);
    EXPECT_EQ(pd::createWindow(plainWindow(100, side)), nullptr);
  }
  pd::WindowDesc elsewhere = plainWindow();
  elsewhere.display = 3;
  EXPECT_EQ(pd::createWindow(elsewhere), nullptr);
  EXPECT_TRUE(log.contains("no display 3"));

  pd::Window* w = pd::createWindow(plainWindow());
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(pd::setWindowSize(w, 0, 10, false));
  EXPECT_FALSE(pd::setSwapInterval(w, 5));
  pd::destroyWindow(w);
  // Emptied so that the message looked for next can come only from the second destroy.
  log.clear();
  // A second destroy and calls on the closed window are refused instead of touching freed memory.
  pd::destroyWindow(w);
  EXPECT_TRUE(log.contains("not open", qv::LogLevel::Warn));
  EXPECT_FALSE(pd::setWindowTitle(w, "x"));
  int cw = 1, ch = 1;
  EXPECT_FALSE(pd::clientSize(w, cw, ch));
  // A refused call still writes its outputs: the width starts at 1 and must come back as 0, so a
  // caller that ignores the result does not go on with an old size.
  EXPECT_EQ(cw, 0);
}

TEST_F(NullDisplay, PostedEventsComeInOrderAndDieWithTheirWindow) {
  start();
  pd::Window* a = pd::createWindow(plainWindow());
  pd::Window* b = pd::createWindow(plainWindow());
  ASSERT_TRUE(a != nullptr && b != nullptr);
  // The queue holds a, b, a and an event with no window. Destroying a takes out its two events,
  // the first and the third, and leaves the close request and the device change in their order.
  pd::postEvent({pd::EventType::FocusLost, a, 0, 0});
  pd::postEvent({pd::EventType::CloseRequested, b, 0, 0});
  pd::postEvent({pd::EventType::Minimised, a, 0, 0});
  pd::postEvent({pd::EventType::DevicesChanged, nullptr, 0, 0});
  pd::destroyWindow(a);

  std::vector<pd::EventType> got;
  pd::Event e;
  while (pd::pollEvent(e)) {
    // Only the pointer value is compared; the window behind it is already gone.
    EXPECT_NE(e.window, a);
    got.push_back(e.type);
  }
  const std::vector<pd::EventType> want{pd::EventType::CloseRequested, pd::EventType::DevicesChanged};
  EXPECT_EQ(got, want);

  // Shutting down with a window open closes it; posted events do not survive either.
  pd::postEvent({pd::EventType::Exposed, b, 0, 0});
  pd::videoShutdown();
  EXPECT_FALSE(pd::isWindowOpen(b));
  EXPECT_FALSE(pd::pollEvent(e));
}

TEST(GlVersionText, ReadsMajorAndMinor) {
  struct Case {
    const char* text;
    bool ok;
    int major, minor;
  };
  // Text before the number is skipped, as in "OpenGL ES 3.2 Mesa", and whatever follows the minor
  // number is ignored, so "4.6.0" reads as 4 and 6. Both numbers are needed: "4" and "4." fail.
  // 99999999999 does not fit a 32-bit int and must be refused, not wrapped.
  const Case cases[] = {
      {"4.5 (Compatibility Profile) Mesa 22.3.6", true, 4, 5},
      {"2.1 Mesa 10.0", true, 2, 1},
      {"4.6.0 NVIDIA 535.54", true, 4, 6},
      {"OpenGL ES 3.2 Mesa", true, 3, 2},
      {"", false, 0, 0},
      {"4", false, 0, 0},
      {"4.", false, 0, 0},
      {"99999999999.1", false, 0, 0},
      {"driver", false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting at -1 shows that a failed parse sets both outputs to 0 and does not leave them as
    // they were.
    int major = -1, minor = -1;
    EXPECT_EQ(pd::parseGlVersion(c.text, major, minor), c.ok);
    EXPECT_EQ(major, c.major);
    EXPECT_EQ(minor, c.minor);
  }
  int major = -1, minor = -1;
  // glGetString can return null, so a null text must be an ordinary failure and not a crash.
  EXPECT_FALSE(pd::parseGlVersion(nullptr, major, minor));
}

}  // namespace
