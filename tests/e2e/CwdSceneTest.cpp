// The program starts the sample data's CWD scene from its script (quorvale --scene): the script spawns
// the scene, the scene's 2D node attaches its effect model and moves it across the screen, and two
// pictures of one run, taken 60 frames apart, show the square further along its track and nothing
// else changed outside it and the loading indicator.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "E2eRun.h"
#include "PngRead.h"
#include "SampleScene.h"

namespace {

struct Box {
  uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
  size_t pixels = 0;
  double centreX() const { return (left + right) / 2.0; }
  double centreY() const { return (top + bottom) / 2.0; }
};

bool isSquare(const uint8_t* p) { return p[0] > 200 && p[1] > 150 && p[1] < 235 && p[2] < 110; }

Box squareOf(const qvtest::PngImage& picture) {
  Box b;
  for (uint32_t y = 0; y < picture.height; ++y)
    for (uint32_t x = 0; x < picture.width; ++x) {
      if (!isSquare(&picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4])) continue;
      ++b.pixels;
      b.left = std::min(b.left, x);
      b.right = std::max(b.right, x);
      b.top = std::min(b.top, y);
      b.bottom = std::max(b.bottom, y);
    }
  return b;
}

bool inside(const Box& b, uint32_t x, uint32_t y, uint32_t margin) {
  return x + margin >= b.left && x <= b.right + margin && y + margin >= b.top && y <= b.bottom + margin;
}

TEST(ProgramScene, TheSampleSceneMovesItsSquareAcrossTheScreen) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.args = " --scene /script/sample_scene.CL3";
  spec.smallWindow = false;
  spec.frameLimit = 3000;
  spec.script =
      "wait scene preview: \"/script/sample_scene.CL3\" started on thread\n"
      "59 shot @/shot0.png\n"
      "119 shot @/shot1.png\n"
      "119 quit\n";
  const qvtest::E2eRun r = own.run("scene", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("scene preview: \"/script/sample_scene.CL3\" started on thread"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("work: work shader program"), std::string::npos)
      << "the scene draws no effect model from graphics memory, so no work program is made\n" << r.err;
  qvtest::PngImage pictures[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(qvtest::readPng(r.file("shot" + std::to_string(i) + ".png"), pictures[i])) << r.err;
    ASSERT_EQ(pictures[i].width, 1280u);
    ASSERT_EQ(pictures[i].height, 720u);
  }
  const Box a = squareOf(pictures[0]), b = squareOf(pictures[1]);
  const double side = 2.0 * qvtools::kSampleSceneHalfSize;
  for (const Box* box : {&a, &b}) {
    ASSERT_GT(box->pixels, static_cast<size_t>(side * side * 0.9));
    EXPECT_NEAR(box->right - box->left + 1, side, 3.0);
    EXPECT_NEAR(box->bottom - box->top + 1, side, 3.0);
    EXPECT_NEAR(box->centreY(), 360.0, 3.0) << "the canvas origin is the middle of the screen";
  }
  // The square keeps to its track and the later picture shows it further along.
  EXPECT_GT(b.centreX(), a.centreX() + 4.0);
  EXPECT_GE(a.centreX(), 640.0 + qvtools::kSampleSceneStartX - 1.0);
  EXPECT_LE(b.centreX(), 640.0 + qvtools::kSampleSceneEndX + 1.0);

  // The pictures differ only where the square was or is (and where the loading indicator turns).
  size_t elsewhere = 0;
  for (uint32_t y = 0; y < 720; ++y)
    for (uint32_t x = 0; x < 1280; ++x) {
      if (inside(a, x, y, 2) || inside(b, x, y, 2) || (x > 1040 && y > 520)) continue;
      const size_t at = (static_cast<size_t>(y) * 1280 + x) * 4;
      for (int c = 0; c < 3; ++c)
        if (std::abs(pictures[0].rgba[at + c] - pictures[1].rgba[at + c]) > 8) {
          ++elsewhere;
          break;
        }
    }
  EXPECT_EQ(elsewhere, 0u);
}

}  // namespace
