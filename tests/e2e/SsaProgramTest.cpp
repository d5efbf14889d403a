// The program sets the sprite-animation runtime up before the game starts, with its work block streamed
// to the GPU and its programs made, plays the sample data's loading indicator in the lower right
// corner of the screen, and releases it all at the end.

#include <gtest/gtest.h>

#include <string>

#include "PngRead.h"
#include "RunQvtool.h"
#include "TempDir.h"

namespace {

using qvtest::quoted;

qvtest::ToolResult run(const qvtest::TempDir& dir, const std::string& options) {
  return qvtest::runCommand("env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy QV_LOG=info QUORVALE_COUNTRY=US " +
                                quoted(QV_QUORVALE_PATH) + " --store " + quoted(dir.file("store")) + " " + options,
                            dir, "run");
}

TEST(ProgramSsa, TheRuntimeIsReadyForTheGameAndReleasedAfterIt) {
  qvtest::TempDir dir;
  const qvtest::ToolResult r = run(dir, "--frames 5");
  ASSERT_EQ(r.status, 0) << r.err;
  const size_t ready = r.err.find("ssa: runtime ready (work block of 524288 bytes streamed to the GPU, programs made)");
  ASSERT_NE(ready, std::string::npos) << r.err;
  const size_t released = r.err.find("ssa: runtime released");
  ASSERT_NE(released, std::string::npos) << r.err;
  EXPECT_LT(ready, released);
  EXPECT_EQ(r.err.find("ssa: the programs"), std::string::npos) << "no program failed to compile";
  EXPECT_NE(r.err.find("ssa: no loading indicator in the data"), std::string::npos) << r.err;
}

TEST(ProgramSsa, TheSampleLoadingIndicatorPlaysInTheLowerRightCorner) {
  qvtest::TempDir dir;
  const qvtest::ToolResult sample =
      qvtest::runCommand(quoted(QV_QVTOOL_PATH) + " sample " + quoted(dir.file("data")), dir, "sample");
  ASSERT_EQ(sample.status, 0) << sample.err;
  const std::string png = dir.file("shot.png");
  const qvtest::ToolResult r =
      run(dir, "--frames 20 --data " + quoted(dir.file("data")) + " --screenshot " + quoted(png));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("ssa: loading indicator shown (/global/loading/loading.ssa)"), std::string::npos) << r.err;

  qvtest::PngImage picture;
  ASSERT_TRUE(qvtest::readPng(png, picture));
  ASSERT_EQ(picture.width, 1280u);
  ASSERT_EQ(picture.height, 720u);
  // The indicator's centre stands 64 layout pixels in from the corner of the 960 x 544 screen; its dots
  // circle it at 40 (53 and 53 window pixels at 1280 x 720).
  const double cx = (960.0 - 64.0) * 1280.0 / 960.0, cy = (544.0 - 64.0) * 720.0 / 544.0;
  size_t inside = 0, outside = 0, red = 0, green = 0, blue = 0;
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      const uint8_t* p = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
      if (p[0] < 24 && p[1] < 24 && p[2] < 24) continue;
      const double dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy > 80.0 * 80.0) {
        ++outside;
        continue;
      }
      ++inside;
      red += p[0] > 150 && p[1] < 110 && p[2] < 110;
      green += p[1] > 150 && p[0] < 110 && p[2] < 110;
      blue += p[2] > 150 && p[0] < 110 && p[1] < 110;
    }
  }
  EXPECT_EQ(outside, 0u) << "nothing is drawn away from the indicator";
  EXPECT_GT(inside, 1000u);
  // Each dot is a disc about 20 window pixels across.
  EXPECT_GT(red, 50u);
  EXPECT_GT(green, 50u);
  EXPECT_GT(blue, 50u);
}

}  // namespace
