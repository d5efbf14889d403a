// The sample data holds its portrait where the event scenes look for portrait 1: the face file checks
// out as the golden listing when read from the GAME archive, its texture atlas has the size the face
// data gives and is clamped at its edges, and its motion is the sample motion; drawn with that motion,
// the face matches its reference picture, keeps its proportions on its square, blinks and turns its
// head when the motion does, and its mouth opens for the lip sync's A.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "GoldenPicture.h"
#include "PortraitFaceMarks.h"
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
  EXPECT_NE(texture.out.find("512 x 512, 32 bits"), std::string::npos) << texture.out;
  // Clamped (TID addressing 1): a rectangle on the atlas's edge (the hair's) takes no texels from the
  // other side.
  EXPECT_NE(texture.out.find("wrap 1/1"), std::string::npos) << texture.out;
  EXPECT_NE(face.out.find("texture-size 512 512\n"), std::string::npos);
  const qvtest::ToolResult motion = qvtest::runCommand(
      quoted(QV_QVTOOL_PATH) + " portrait motion --pack " + pack + " EVENT/MP/0001/anm/0001.amb", dir_, "motion");
  ASSERT_EQ(motion.status, 0) << motion.err;
  EXPECT_EQ(motion.out, qvtest::readWholeFile(std::string(QV_PORTRAIT_GOLDEN_DIR) + "/motion_example.txt"));
}

// Pixels of the rectangle with the iris's blue (blue well over red), and their mean x.
struct Blue {
  size_t count = 0;
  double x = 0.0;
};
Blue irisBlue(const qvtest::PngImage& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  Blue b;
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) {
      const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      if (px[2] > 120 && px[2] > px[0] + 60) {
        ++b.count;
        b.x += x;
      }
    }
  if (b.count > 0) b.x /= static_cast<double>(b.count);
  return b;
}

// Pixels of the rectangle as dark as the mouth's inside.
size_t mouthDark(const qvtest::PngImage& p, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  size_t n = 0;
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) {
      const uint8_t* px = &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4];
      if (px[0] < 120 && px[1] < 60 && px[2] < 70) ++n;
    }
  return n;
}

TEST_F(PortraitSample, TheSampleFaceDrawnWithItsMotionMatchesItsPictureBlinksTurnsAndSpeaks) {
  const std::string pack = quoted(data() + "/data/GAME.cpk");
  auto render = [&](const std::string& name, int ms, const std::string& more, qvtest::PngImage& out) {
    const std::string png = dir_.file(name + ".png");
    const qvtest::ToolResult r = qvtest::runCommand(
        "env SDL_VIDEODRIVER=offscreen " + quoted(QV_QVTOOL_PATH) + " portrait render --pack " + pack +
            " EVENT/MP/0001/face.mpb EVENT/MP/0001/tex_all.tid " + quoted(png) +
            " --motion EVENT/MP/0001/anm/0001.amb --ms " + std::to_string(ms) + more,
        dir_, name);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(qvtest::readPng(png, out));
    ASSERT_EQ(out.width, 960u);
    ASSERT_EQ(out.height, 544u);
  };
  qvtest::PngImage first, right, open, shut, left, speaking;
  render("portrait_first", 500, "", first);
  EXPECT_TRUE(qvtest::matchesGolden(qvtest::shrinkPicture(first, 4), "portrait_motion_500", 12, 0.005,
                                    dir_.file("portrait_motion_500.actual.png")));
  // The bust fills the 544-pixel square at x 208, the head in its upper part: the eyes lie between
  // rows 110 and 190, the mouth between 210 and 258 in columns 440 to 520.
  render("portrait_right", 1000, "", right);   // motion frame 30: turned right
  render("portrait_open", 2170, "", open);     // frame 65: eyes open
  render("portrait_shut", 2470, "", shut);     // frame 74: the blink
  render("portrait_left", 2970, "", left);     // frame 89: turned left
  render("portrait_speaking", 2170, " --expression 7=1", speaking);
  // On the square it is drawn in, the face keeps the proportions she was drawn with.
  const qvtest::PortraitFaceMarks marks = qvtest::portraitFaceMarks(open, 208, 100, 752, 200);
  ASSERT_GT(marks.lips, 20u);
  EXPECT_NEAR(marks.proportion(), 0.77, 0.03) << "the irises' spacing over the eye line's height above the mouth";
  const Blue o = irisBlue(open, 208, 110, 752, 190), s = irisBlue(shut, 208, 110, 752, 190);
  EXPECT_GT(o.count, 100u) << "both irises show";
  EXPECT_LT(s.count, o.count / 20) << "the lids cover them";
  // Turned to its right the face moves to the picture's left, and the other way round.
  const Blue r = irisBlue(right, 208, 110, 752, 190), l = irisBlue(left, 208, 110, 752, 190);
  ASSERT_GT(r.count, 100u);
  ASSERT_GT(l.count, 100u);
  EXPECT_GT(l.x - r.x, 25.0);
  // Nothing is painted in the square's right tenth above the shoulders, turned either way: the hair's
  // rectangle ends on the atlas's right edge, which is clamped, so no texel of the skin's side shows.
  for (const qvtest::PngImage* p : {&first, &right, &left}) {
    size_t painted = 0;
    for (uint32_t y = 0; y < 400; ++y)
      for (uint32_t x = 208 + 490; x < 208 + 544; ++x) {
        const uint8_t* px = &p->rgba[(static_cast<size_t>(y) * p->width + x) * 4];
        painted += px[0] + px[1] + px[2] > 0 ? 1 : 0;
      }
    EXPECT_EQ(painted, 0u);
  }
  // The mouth: shut to a line at rest, open wide with the A shape.
  const size_t rest = mouthDark(open, 440, 210, 520, 258), wide = mouthDark(speaking, 440, 210, 520, 258);
  EXPECT_GT(rest, 30u) << "the line between the lips";
  EXPECT_GT(wide, 2 * rest);
}

}  // namespace
