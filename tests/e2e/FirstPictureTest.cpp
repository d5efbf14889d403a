// The program's first picture: run headless, the presented frame is written as a PNG at the window's
// size and shows the frame's clear colour (opaque black) everywhere.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "PngRead.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;

qvtest::ToolResult run(const qvtest::TempDir& dir, const std::string& store, const std::string& png) {
  return qvtest::runCommand("env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_FRAME_CLOCK=1 QUORVALE_COUNTRY=US " +
                                quoted(QV_QUORVALE_PATH) + " --frames 5 --store " + quoted(store) +
                                " --screenshot " + quoted(png),
                            dir, "run");
}

TEST(FirstPicture, TheScreenshotShowsTheClearColourAtTheWindowSize) {
  const struct {
    const char* name;
    const char* settings;  // the settings file written before the run, or null for none
    uint32_t width, height;
  } cases[] = {
      {"default", nullptr, 1280, 720},
      {"settings", "[GRAPHICS]\nFullScreen = 0\nWidth = 800\nHeight = 450\n", 800, 450},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qvtest::TempDir dir;
    const std::string store = dir.file("store");
    ASSERT_EQ(std::system(("mkdir -p " + quoted(store)).c_str()), 0);
    if (c.settings != nullptr) std::ofstream(store + "/VelquinVS.ini") << c.settings;
    const std::string png = dir.file("out.png");
    const qvtest::ToolResult r = run(dir, store, png);
    ASSERT_EQ(r.status, 0) << r.err;

    qvtest::PngImage picture;
    ASSERT_TRUE(qvtest::readPng(png, picture));
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    size_t other = 0;
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
      const bool black = picture.rgba[i] == 0 && picture.rgba[i + 1] == 0 && picture.rgba[i + 2] == 0 &&
                         picture.rgba[i + 3] == 255;
      other += black ? 0 : 1;
    }
    EXPECT_EQ(other, 0u) << "pixels that are not the clear colour";
  }
}

}  // namespace
