// The sample data holds the example portrait where the event scenes look for portrait 1: the face file
// checks out as the golden listing when read from the GAME archive, its texture atlas has the size the
// face data gives, and its motion is the example motion; drawn with that motion, the face matches its
// reference picture and shuts its eyes when the motion does.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GoldenPicture.h"
#include "SampleProgram.h"

namespace {

using qvtest::quoted;

class PortraitSample : public qvtest::SampleDataTest {};

TEST_F(PortraitSample, TheSampleFaceAndItsTextureAreInTheGameArchive) {
  const std::string pack = quoted(data() + "/data/GAME.cpk");
  const qvtest::ToolResult face =
      qvtest::runCommand(quoted(QV_QVTOOL_PATH) + " portrait info --pack " + pack + " EVENT/MP/0001/face.mpb", dir_,
                         "face");
  ASSERT_EQ(face.status, 0) << face.err;
  EXPECT_EQ(face.out, qvtest::readWholeFile(std::string(QV_PORTRAIT_GOLDEN_DIR) + "/face_example_info.txt"));
  const qvtest::ToolResult texture = qvtest::runCommand(
      quoted(QV_QVTOOL_PATH) + " tid info --pack " + pack + " EVENT/MP/0001/tex_all.tid", dir_, "texture");
  ASSERT_EQ(texture.status, 0) << texture.err;
  EXPECT_NE(texture.out.find("256 x 256, 32 bits"), std::string::npos) << texture.out;
  EXPECT_NE(face.out.find("texture-size 256 256\n"), std::string::npos);
  const qvtest::ToolResult motion = qvtest::runCommand(
      quoted(QV_QVTOOL_PATH) + " portrait motion --pack " + pack + " EVENT/MP/0001/anm/0001.amb", dir_, "motion");
  ASSERT_EQ(motion.status, 0) << motion.err;
  EXPECT_EQ(motion.out, qvtest::readWholeFile(std::string(QV_PORTRAIT_GOLDEN_DIR) + "/motion_example.txt"));
}

// The mean colour difference over a rectangle of two pictures of one size.
double meanDifference(const qvtest::PngImage& a, const qvtest::PngImage& b, uint32_t x0, uint32_t y0, uint32_t x1,
                      uint32_t y1) {
  double sum = 0.0;
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) {
        const size_t i = (static_cast<size_t>(y) * a.width + x) * 4 + c;
        sum += std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i]));
      }
  return sum / (3.0 * (x1 - x0) * (y1 - y0));
}

TEST_F(PortraitSample, TheSampleFaceDrawnWithItsMotionMatchesItsPictureAndBlinks) {
  const std::string pack = quoted(data() + "/data/GAME.cpk");
  auto render = [&](const std::string& name, int ms, qvtest::PngImage& out) {
    const std::string png = dir_.file(name + ".png");
    const qvtest::ToolResult r = qvtest::runCommand(
        "env SDL_VIDEODRIVER=offscreen " + quoted(QV_QVTOOL_PATH) + " portrait render --pack " + pack +
            " EVENT/MP/0001/face.mpb EVENT/MP/0001/tex_all.tid " + quoted(png) +
            " --motion EVENT/MP/0001/anm/0001.amb --ms " + std::to_string(ms),
        dir_, name);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(qvtest::readPng(png, out));
    ASSERT_EQ(out.width, 960u);
    ASSERT_EQ(out.height, 544u);
  };
  qvtest::PngImage open, shut;
  render("portrait_open", 500, open);
  render("portrait_shut", 1330, shut);
  EXPECT_TRUE(qvtest::matchesGolden(qvtest::shrinkPicture(open, 4), "portrait_motion_500", 12, 0.005,
                                    dir_.file("portrait_motion_500.actual.png")));
  // The motion shuts both eyes over frames 36..44: the lids cover the eyes (face space 0.35..0.65 wide,
  // 0.5..0.6 high in the 544-pixel square at x 208), while the chin below them hardly changes.
  const double eyes = meanDifference(open, shut, 208 + 190, 544 - 327, 208 + 354, 544 - 272);
  const double chin = meanDifference(open, shut, 208 + 230, 544 - 110, 208 + 314, 544 - 60);
  EXPECT_GT(eyes, 10.0);
  EXPECT_LT(chin, eyes / 4.0);
}

}  // namespace
