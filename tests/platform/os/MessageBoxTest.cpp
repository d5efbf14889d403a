/*
 * Checks when a message box may open a window and where its text goes otherwise. The decision is a
 * pure function of three strings, so it is tested by table; the fallback is tested by forcing a
 * driver without a display.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/MessageBox.h"

namespace {

namespace os = platform::os;

TEST(MessageBox, UsesAWindowOnlyWithADisplay) {
  struct Case {
    const char* driver;
    const char* x11;
    const char* wayland;
    bool window;
  };
  // Null and empty both mean that no display is set. The offscreen and dummy drivers rule out a
  // window even when a display is named.
  const Case cases[] = {
      {nullptr, ":0", nullptr, true},
      {nullptr, nullptr, "wayland-0", true},
      {"x11", ":1", nullptr, true},
      {nullptr, nullptr, nullptr, false},
      {nullptr, "", "", false},
      {"offscreen", ":0", nullptr, false},
      {"dummy", ":0", "wayland-0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(os::messageBoxCanUseWindow(c.driver, c.x11, c.wayland), c.window)
        << (c.driver ? c.driver : "-") << " " << (c.x11 ? c.x11 : "-") << " "
        << (c.wayland ? c.wayland : "-");
  }
}

TEST(MessageBox, HeadlessTextGoesToStderr) {
  const char* previous = std::getenv("SDL_VIDEODRIVER");
  // A copy is needed because setenv may invalidate the pointer from getenv.
  const std::string saved = previous != nullptr ? previous : "";
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  testing::internal::CaptureStderr();
  const bool shown = os::showMessageBox(os::MessageBoxKind::Error, "Multiple load error.",
                                        "The game has already been loaded.");
  const std::string err = testing::internal::GetCapturedStderr();
  // The variable is restored before the expectations so that later tests see the old environment.
  if (previous != nullptr) {
    setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
  } else {
    unsetenv("SDL_VIDEODRIVER");
  }
  EXPECT_FALSE(shown);
  EXPECT_NE(err.find("Multiple load error."), std::string::npos);
  EXPECT_NE(err.find("The game has already been loaded."), std::string::npos);
}

}  // namespace
