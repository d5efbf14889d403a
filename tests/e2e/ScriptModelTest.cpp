// The program runs the sample data's model script (quorvale --scene): the script creates a model
// object from the model data it holds and the stand-in camera shows it standing in the middle of the
// screen. The picture is checked by where the model shows and against a stored reference picture
// made by this project (QV_UPDATE_GOLDEN=1 rewrites it).

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "PngRead.h"
#include "RunQvtool.h"
#include "SampleModelScript.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr uint32_t kShrink = 4;  // the reference keeps every 4 by 4 block as its mean

// The loading indicator turns in the lower right whatever the scene shows.
bool underIndicator(uint32_t x, uint32_t y) { return x > 1040 && y > 520; }

bool differs(const uint8_t* a, const uint8_t* b, int tolerance) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(a[c] - b[c]) > tolerance) return true;
  return false;
}

qvtest::PngImage shrunk(const qvtest::PngImage& full) {
  qvtest::PngImage s;
  s.width = full.width / kShrink;
  s.height = full.height / kShrink;
  s.rgba.assign(static_cast<size_t>(s.width) * s.height * 4, 0);
  for (uint32_t y = 0; y < s.height; ++y)
    for (uint32_t x = 0; x < s.width; ++x) {
      if (underIndicator(x * kShrink, y * kShrink) || underIndicator(x * kShrink + kShrink - 1, y * kShrink + kShrink - 1))
        continue;  // left black in both
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (uint32_t dy = 0; dy < kShrink; ++dy)
          for (uint32_t dx = 0; dx < kShrink; ++dx)
            sum += full.rgba[(static_cast<size_t>(y * kShrink + dy) * full.width + x * kShrink + dx) * 4 + c];
        s.rgba[(static_cast<size_t>(y) * s.width + x) * 4 + c] = static_cast<uint8_t>(sum / (kShrink * kShrink));
      }
    }
  return s;
}

bool writePng(const std::string& path, const qvtest::PngImage& p) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = p.width;
  image.height = p.height;
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, p.rgba.data(), 0, nullptr) != 0;
}

::testing::AssertionResult matchesReference(const qvtest::PngImage& picture, const std::string& name, int tolerance,
                                            double outliers, const std::string& actual) {
  const std::string golden = std::string(QV_E2E_GOLDEN_DIR) + "/" + name + ".png";
  const char* update = std::getenv("QV_UPDATE_GOLDEN");
  if (update != nullptr && update[0] == '1') {
    if (!writePng(golden, picture)) return ::testing::AssertionFailure() << "cannot write " << golden;
    return ::testing::AssertionSuccess();
  }
  qvtest::PngImage expected;
  if (!qvtest::readPng(golden, expected)) {
    writePng(actual, picture);
    return ::testing::AssertionFailure() << "no reference " << golden << "; this run's is " << actual;
  }
  if (expected.width != picture.width || expected.height != picture.height)
    return ::testing::AssertionFailure() << name << ": the reference has another size";
  size_t bad = 0;
  for (size_t i = 0; i < picture.rgba.size(); i += 4) bad += differs(&picture.rgba[i], &expected.rgba[i], tolerance) ? 1 : 0;
  if (bad > static_cast<size_t>(outliers * picture.width * picture.height)) {
    writePng(actual, picture);
    return ::testing::AssertionFailure() << name << ": " << bad << " pixels differ by more than " << tolerance
                                         << "; this run's is " << actual;
  }
  return ::testing::AssertionSuccess();
}

TEST(ProgramScriptModel, TheSampleScriptShowsItsModelInTheMiddleOfThePicture) {
  qvtest::TempDir dir;
  const qvtest::ToolResult sample =
      qvtest::runCommand(quoted(QV_QVTOOL_PATH) + " sample " + quoted(dir.file("data")), dir, "sample");
  ASSERT_EQ(sample.status, 0) << sample.err;
  const std::string png = dir.file("shot.png");
  const qvtest::ToolResult r = qvtest::runCommand(
      "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_LOG=info QUORVALE_COUNTRY=US " + quoted(QV_QUORVALE_PATH) +
          " --store " + quoted(dir.file("store")) + " --data " + quoted(dir.file("data")) +
          " --scene /script/sample_model.CL3 --frames 60 --screenshot " + quoted(png),
      dir, "run");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("scene preview: \"/script/sample_model.CL3\" started on thread"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("warning: script models:"), std::string::npos) << "no model command failed\n" << r.err;
  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(png, picture));
  ASSERT_EQ(picture.width, kWidth);
  ASSERT_EQ(picture.height, kHeight);

  // The model is what differs from the background, and nothing else does.
  const uint8_t* background = &picture.rgba[(10 * kWidth + 10) * 4];
  uint32_t left = kWidth, right = 0, top = kHeight, bottom = 0;
  size_t pixels = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      if (underIndicator(x, y) || !differs(&picture.rgba[(static_cast<size_t>(y) * kWidth + x) * 4], background, 8))
        continue;
      ++pixels;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  ASSERT_GT(pixels, 0u) << "the model is drawn";
  // Seen from 4 units with a 45 degree field of view, a unit is about 217 pixels of a 720-pixel height.
  const double unit = kHeight / (2.0 * 4.0 * std::tan(3.14159265 / 8.0));
  EXPECT_NEAR((left + right) / 2.0, kWidth / 2.0, 4.0) << "standing on the origin, under the camera";
  EXPECT_NEAR(right - left + 1.0, qvtools::kSampleModelWidth * unit, 0.15 * unit);
  EXPECT_NEAR(bottom - top + 1.0, qvtools::kSampleModelHeight * unit, 0.25 * unit);
  EXPECT_GT(pixels, static_cast<size_t>(0.8 * (right - left + 1) * (bottom - top + 1))) << "a solid strip, not specks";

  EXPECT_TRUE(matchesReference(shrunk(picture), "script_model", 12, 0.005, dir.file("script_model.actual.png")));
}

}  // namespace
