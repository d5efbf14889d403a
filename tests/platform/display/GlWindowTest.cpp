// The real path: SDL's offscreen driver with Mesa's software GL, no display server.

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "LogCapture.h"
#include "platform/display/Display.h"

namespace {

namespace pd = platform::display;

pd::VideoOptions offscreen() {
  pd::VideoOptions o;
  o.backend = pd::Backend::Sdl;
  o.driver = "offscreen";
  return o;
}

// The GL request is left at its default, and the tests below rely on that default giving the
// window a context.
pd::WindowDesc smallWindow() {
  pd::WindowDesc d;
  d.title = "display test";
  d.width = 64;
  d.height = 48;
  return d;
}

struct Rgba {
  int r, g, b, a;
};

// Reads from the context that is current, with y counted from the bottom row. Call it before
// swapBuffers, since the back buffer's content is undefined after a swap. The array starts at
// zero, so a failed read gives zeros and not stray bytes.
Rgba pixelAt(int x, int y) {
  uint8_t px[4] = {};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
  return {px[0], px[1], px[2], px[3]};
}

// One step of difference is allowed because a channel may be rounded either way: 0.25 * 255 is
// 63.75, which may be stored as 63 or 64.
void expectNear(const Rgba& got, const Rgba& want) {
  EXPECT_LE(std::abs(got.r - want.r), 1);
  EXPECT_LE(std::abs(got.g - want.g), 1);
  EXPECT_LE(std::abs(got.b - want.b), 1);
  EXPECT_LE(std::abs(got.a - want.a), 1);
}

class GlWindow : public ::testing::Test {
 protected:
  // A fatal failure here skips the test body, but TearDown still runs, so videoShutdown has to
  // cope with video that did not start.
  void SetUp() override { ASSERT_TRUE(pd::videoInit(offscreen())); }
  void TearDown() override { pd::videoShutdown(); }
};

TEST_F(GlWindow, CompatibilityContextClearsAndReadsBack) {
  pd::Window* w = pd::createWindow(smallWindow());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(pd::hasGlContext(w));

  pd::GlInfo info;
  ASSERT_TRUE(pd::glInfo(w, info));
  EXPECT_TRUE(info.major > 2 || (info.major == 2 && info.minor >= 1)) << info.version;
  EXPECT_TRUE(info.compatibility) << info.version;
  EXPECT_FALSE(info.renderer.empty());
  EXPECT_FALSE(info.shadingLanguage.empty());
  std::printf("GL %s | %s | %s\n", info.version.c_str(), info.renderer.c_str(), info.vendor.c_str());

  int cw = 0, ch = 0;
  ASSERT_TRUE(pd::clientSize(w, cw, ch));
  EXPECT_EQ(cw, 64);
  EXPECT_EQ(ch, 48);

  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // 0.25, 0.5 and 0.75 of 255 are 63.75, 127.5 and 191.25, hence 64, 128 and 191. Reading two
  // opposite corners of the 64x48 window shows that the clear reached its whole area.
  expectNear(pixelAt(0, 0), {64, 128, 191, 255});
  expectNear(pixelAt(63, 47), {64, 128, 191, 255});

  // Entry points beyond GL 1.1 come from GLEW; a buffer and a compiled shader prove they dispatch.
  GLuint buffer = 0;
  glGenBuffers(1, &buffer);
  EXPECT_NE(buffer, 0u);
  glDeleteBuffers(1, &buffer);
  const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
  // With no version line this is GLSL 1.10, where gl_FragColor is built in.
  const char* src = "void main() { gl_FragColor = vec4(1.0); }";
  glShaderSource(shader, 1, &src, nullptr);
  glCompileShader(shader);
  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  EXPECT_EQ(compiled, GL_TRUE);
  glDeleteShader(shader);
  // GL keeps an error flag until it is read, so this one check also covers the earlier calls.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  pd::swapBuffers(w);
  pd::swapBuffers(w);
  EXPECT_EQ(pd::presentedFrames(w), 2u);
  EXPECT_TRUE(pd::setSwapInterval(w, 0));
  pd::destroyWindow(w);
  // The handle is stale here, so the query must look it up among the open windows and not read
  // through it.
  EXPECT_FALSE(pd::isWindowOpen(w));
}

TEST_F(GlWindow, OffscreenDisplayListsUsableModes) {
  ASSERT_GE(pd::displayCount(), 1);
  pd::DisplayMode desk;
  ASSERT_TRUE(pd::desktopMode(0, desk));
  EXPECT_GT(desk.width, 0);
  EXPECT_GT(desk.height, 0);
  // The offscreen driver itself lists a single 0x0 mode.
  std::vector<pd::DisplayMode> modes;
  // The list must hold usable sizes even so, which means dropping the 0x0 entry and putting
  // something in its place.
  ASSERT_TRUE(pd::displayModes(0, modes));
  ASSERT_FALSE(modes.empty());
  for (const pd::DisplayMode& m : modes) {
    EXPECT_GT(m.width, 0);
    EXPECT_GT(m.height, 0);
  }
}

TEST_F(GlWindow, PumpTranslatesWindowEventsAndFeedsHooks) {
  int nativeSeen = 0;
  // The lambda captures nothing so that it can become a plain function pointer; the counter
  // travels through ctx instead. It is kept in a variable because removal needs the same function
  // and context pair.
  auto hook = [](const void* e, void* ctx) {
    if (e != nullptr) ++*static_cast<int*>(ctx);
  };
  // Added before the window exists, so events raised by its creation are counted too.
  pd::addNativeEventHook(hook, &nativeSeen);
  pd::Window* w = pd::createWindow(smallWindow());
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(pd::setWindowSize(w, 80, 60, true));

  int translated = 0;
  bool sawResize = false;
  pd::Event e;
  while (pd::pollEvent(e)) {
    ++translated;
    if (e.type == pd::EventType::Resized) {
      EXPECT_EQ(e.window, w);
      EXPECT_EQ(e.x, 80);
      EXPECT_EQ(e.y, 60);
      sawResize = true;
    }
  }
  // The hook holds the address of a local variable, so it must be gone before this function
  // returns.
  pd::removeNativeEventHook(hook, &nativeSeen);
  EXPECT_TRUE(sawResize);
  // The hook sees raw events, and some of those translate to nothing, so its count may be higher
  // but not lower.
  EXPECT_GE(nativeSeen, translated);
  int cw = 0, ch = 0;
  pd::clientSize(w, cw, ch);
  EXPECT_EQ(cw, 80);
  EXPECT_EQ(ch, 60);
  pd::destroyWindow(w);
}

TEST_F(GlWindow, FullScreenModesCoverTheDesktopAndWindowedComesBack) {
  pd::DisplayMode desk;
  ASSERT_TRUE(pd::desktopMode(0, desk));
  pd::Window* w = pd::createWindow(smallWindow());
  ASSERT_NE(w, nullptr);
  struct Step {
    pd::WindowMode mode;
    int width, height;
  };
  // The order matters: windowed mode is entered from both full-screen kinds, and borderless goes
  // straight to full screen. Each return must bring back 64x48, although the last size the window
  // had was the desktop's.
  const Step steps[] = {{pd::WindowMode::FullScreen, desk.width, desk.height},
                        {pd::WindowMode::Windowed, 64, 48},
                        {pd::WindowMode::Borderless, desk.width, desk.height},
                        {pd::WindowMode::FullScreen, desk.width, desk.height},
                        {pd::WindowMode::Windowed, 64, 48}};
  for (const Step& s : steps) {
    SCOPED_TRACE(static_cast<int>(s.mode));
    ASSERT_TRUE(pd::setWindowMode(w, s.mode));
    EXPECT_EQ(pd::windowMode(w), s.mode);
    int cw = 0, ch = 0;
    pd::clientSize(w, cw, ch);
    EXPECT_EQ(cw, s.width);
    EXPECT_EQ(ch, s.height);
  }
  pd::destroyWindow(w);
}

// Runs the whole cycle twice: a second window and a second video start must not see leftovers of
// the first (GL attributes, GLEW state, SDL's video subsystem).
TEST(GlWindowLifecycle, VideoAndWindowComeUpTwiceInARow) {
  // Each video start uses its own colour, so pixels left over from the first run would fail the
  // second. With two rounds per start, four windows are made in all.
  const Rgba colours[] = {{255, 0, 0, 255}, {0, 255, 0, 255}};
  for (const Rgba& c : colours) {
    ASSERT_TRUE(pd::videoInit(offscreen()));
    EXPECT_EQ(pd::videoDriverName(), "offscreen");
    for (int round = 0; round < 2; ++round) {
      pd::Window* w = pd::createWindow(smallWindow());
      ASSERT_NE(w, nullptr);
      // GL calls act on the current context, so the new window's context is made current before
      // the clear.
      ASSERT_TRUE(pd::makeCurrent(w));
      glClearColor(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      // Read before the swap, while the back buffer still holds what was cleared.
      expectNear(pixelAt(10, 10), c);
      pd::swapBuffers(w);
      pd::destroyWindow(w);
    }
    pd::videoShutdown();
    EXPECT_FALSE(pd::videoIsInitialised());
  }
}

TEST(GlWindowLifecycle, UnknownDriverFailsWithAReasonAndLeavesVideoDown) {
  qvtest::LogCapture log;
  pd::VideoOptions bad;
  // Only the driver name is set; the backend stays at its default, which the SDL message below
  // shows to be the SDL one.
  bad.driver = "no-such-driver";
  EXPECT_FALSE(pd::videoInit(bad));
  EXPECT_FALSE(pd::videoIsInitialised());
  EXPECT_TRUE(log.contains("SDL video did not start", qv::LogLevel::Error));
  // A failed start leaves nothing behind.
  ASSERT_TRUE(pd::videoInit(offscreen()));
  pd::videoShutdown();
}

}  // namespace
