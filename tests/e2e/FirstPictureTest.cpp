// The program's first picture: run headless, the presented frame is written as a PNG at the window's
// size and shows the frame's clear colour (opaque black) everywhere.

#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"

namespace {

struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

bool readPng(const std::string& path, Picture& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
  image.format = PNG_FORMAT_RGBA;
  out.width = image.width;
  out.height = image.height;
  out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
  return png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

int run(const std::string& store, const std::string& png, const std::string& log) {
  const std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QUORVALE_COUNTRY=US " +
                              quoted(QV_QUORVALE_PATH) + " --frames 5 --store " + quoted(store) +
                              " --screenshot " + quoted(png) + " >/dev/null 2>" + quoted(log) + " </dev/null";
  const int raw = std::system(command.c_str());
  return (raw & 0x7f) == 0 ? (raw >> 8) & 0xff : -1;
}

std::string readText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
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
    const std::string png = dir.file("out.png"), log = dir.file("err.txt");
    ASSERT_EQ(run(store, png, log), 0) << readText(log);

    Picture picture;
    ASSERT_TRUE(readPng(png, picture));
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
