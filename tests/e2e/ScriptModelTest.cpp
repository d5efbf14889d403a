// The program runs the sample data's model script (quorvale --scene): the script creates a model
// object from the model data it holds and the stand-in camera shows it standing in the middle of the
// screen. The picture is checked by where the model shows and against a stored reference picture
// made by this project (QV_UPDATE_GOLDEN=1 rewrites it). The picture is taken once the boot has
// finished beside the scene (the tables loaded, the model given the shared override textures), so it
// does not depend on how far the loads got on a busy machine.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "E2eRun.h"
#include "GoldenPicture.h"
#include "LogOrder.h"
#include "SampleModelScript.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr uint32_t kShrink = 4;  // the reference keeps every 4 by 4 block as its mean

// The loading indicator turns in the lower right whatever the scene shows.
bool underIndicator(uint32_t x, uint32_t y) { return x > 1040 && y > 520; }

TEST(ProgramScriptModel, TheSampleScriptShowsItsModelInTheMiddleOfThePicture) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.args = " --scene /script/sample_model.CL3";
  spec.smallWindow = false;
  spec.frameLimit = 3000;
  spec.script = "wait scene preview: \"/script/sample_model.CL3\" started on thread\n119 shot @/shot.png\n119 quit\n";
  const qvtest::E2eRun r = own.run("model", spec);
  const std::string png = r.file("shot.png");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("scene preview: \"/script/sample_model.CL3\" started on thread"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("warning: script models:"), std::string::npos) << "no model command failed\n" << r.err;
  EXPECT_TRUE(qvtest::inOrder(r.err, {"model: renderer ready", "model shaders: the first model draw builds its sets"}))
      << r.err;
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
      if (underIndicator(x, y) || !qvtest::colourDiffers(&picture.rgba[(static_cast<size_t>(y) * kWidth + x) * 4], background, 8))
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

  EXPECT_TRUE(qvtest::matchesGolden(qvtest::shrinkPicture(picture, kShrink, underIndicator), "script_model", 12, 0.005,
                                    r.file("script_model.actual.png")));
}

}  // namespace
