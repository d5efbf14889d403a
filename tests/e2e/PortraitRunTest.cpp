// Portraits in the game (--portrait N on the sample data): the game core opens the portrait runtime,
// portrait 1 is loaded and shown in the middle of the layout, moving with its motion, and the
// runtime closes at exit, and by the frames it runs its looping motion turns its head right and left
// and blinks; a portrait without files is logged by path and the program goes on. In the opening event
// portrait 1 speaks voice 2 with its mouth open in the long vowel and shut in the rest; a damaged face in
// its place is refused and the event goes on without it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "E2eRun.h"
#include "NewGameRun.h"
#include "PngRead.h"
#include "RunQvtool.h"
#include "SampleProgram.h"
#include "StandInArt.h"

namespace {

// Mean channel difference over columns x0..x1 of two pictures of one size.
double columnsDiffer(const qvtest::PngImage& a, const qvtest::PngImage& b, uint32_t x0, uint32_t x1) {
  double sum = 0.0;
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) {
        const size_t i = (static_cast<size_t>(y) * a.width + x) * 4 + c;
        sum += std::abs(static_cast<int>(a.rgba[i]) - static_cast<int>(b.rgba[i]));
      }
  return sum / (3.0 * a.height * (x1 - x0));
}

// Counts over a rectangle given in 960 x 544 screen units, scaled to the picture.
struct Area {
  float x0, y0, x1, y1;
};
template <typename Pixel>
void eachPixel(const qvtest::PngImage& p, const Area& a, Pixel pixel) {
  const float sx = static_cast<float>(p.width) / 960.0f, sy = static_cast<float>(p.height) / 544.0f;
  for (auto y = static_cast<uint32_t>(a.y0 * sy); y < static_cast<uint32_t>(a.y1 * sy) && y < p.height; ++y)
    for (auto x = static_cast<uint32_t>(a.x0 * sx); x < static_cast<uint32_t>(a.x1 * sx) && x < p.width; ++x)
      pixel(static_cast<float>(x) / sx, &p.rgba[(static_cast<size_t>(y) * p.width + x) * 4]);
}
// The irises' blue (blue well over red): how many pixels, and their mean x in screen units.
std::pair<size_t, double> irisBlue(const qvtest::PngImage& p, const Area& a) {
  size_t n = 0;
  double sum = 0.0;
  eachPixel(p, a, [&](float x, const uint8_t* px) {
    if (px[2] > 120 && px[2] > px[0] + 60) {
      ++n;
      sum += x;
    }
  });
  return {n, n > 0 ? sum / static_cast<double>(n) : 0.0};
}
size_t mouthDark(const qvtest::PngImage& p, const Area& a) {
  size_t n = 0;
  eachPixel(p, a, [&](float, const uint8_t* px) { n += px[0] < 120 && px[1] < 60 && px[2] < 70 ? 1 : 0; });
  return n;
}

TEST(PortraitRun, TheSamplePortraitIsShownMovesAndTheRuntimeClosesAtExit) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.args = " --portrait 1";
  spec.frameLimit = 3000;
  spec.smallWindow = false;  // its eyes are looked at
  // Timed by a new pass of the motion: turned right (motion frame 30), eyes open (65), blinking (74),
  // turned left (89).
  spec.script = "wait portrait: 1 shown\n60 shot @/early.png\n180 shot @/late.png\nwait portrait: motion 1 loops\n"
                "60 shot @/right.png\n130 shot @/eyes.png\n148 shot @/blink.png\n178 shot @/left.png\n190 quit\n";
  const qvtest::E2eRun r = own.run("portrait1", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << r.err;
  const size_t opened = r.err.find("portrait: runtime opened (grid 20 x 20)");
  const size_t shown = r.err.find("portrait: 1 shown");
  const size_t closed = r.err.find("portrait: runtime closed");
  ASSERT_NE(opened, std::string::npos) << r.err;
  ASSERT_NE(shown, std::string::npos) << r.err;
  ASSERT_NE(closed, std::string::npos) << r.err;
  EXPECT_LT(opened, shown);
  EXPECT_LT(shown, closed);

  qvtest::PngImage early, late;
  ASSERT_TRUE(qvtest::readPng(r.file("early.png"), early));
  ASSERT_TRUE(qvtest::readPng(r.file("late.png"), late));
  ASSERT_EQ(early.width, late.width);
  ASSERT_EQ(early.height, late.height);
  // The portrait's square fills x 280..1000 of 1280, its bust well inside a quarter to three quarters
  // of the picture; the motion and the blink change it, and nothing is drawn left of it.
  const uint32_t w = early.width;
  EXPECT_GT(columnsDiffer(early, late, w / 4, 3 * w / 4), 1.0);
  EXPECT_EQ(columnsDiffer(early, late, 0, w / 4 - 2), 0.0);
  // The left quarter stays the clear colour, the portrait's rectangle is the face's background.
  const size_t centre = (static_cast<size_t>(early.height) / 2 * w + w / 2) * 4;
  const size_t left = (static_cast<size_t>(early.height) / 2 * w + w / 8) * 4;
  EXPECT_NE(early.rgba[centre] + early.rgba[centre + 1] + early.rgba[centre + 2],
            early.rgba[left] + early.rgba[left + 1] + early.rgba[left + 2]);

  // The bust in the 540 x 544 square at x 210 of the screen: its eyes between rows 125 and 180.
  qvtest::PngImage p[4];
  const char* names[] = {"right.png", "eyes.png", "blink.png", "left.png"};
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(qvtest::readPng(r.file(names[i]), p[i])) << names[i];
  const Area eyes{330, 115, 630, 190};
  const auto open = irisBlue(p[1], eyes), blink = irisBlue(p[2], eyes);
  EXPECT_GT(open.first, 100u) << "both irises show";
  EXPECT_LT(blink.first, open.first / 10) << "the lids over the eyes";
  const auto turnedRight = irisBlue(p[0], eyes), turnedLeft = irisBlue(p[3], eyes);
  ASSERT_GT(turnedRight.first, 100u);
  ASSERT_GT(turnedLeft.first, 100u);
  EXPECT_GT(turnedLeft.second - turnedRight.second, 12.0) << "turned to its right the face moves left on the screen";
}

TEST(PortraitRun, AMissingPortraitIsLoggedByPathAndTheProgramGoesOn) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.args = " --portrait 2";
  spec.frameLimit = 3000;
  spec.script = "wait portrait: /EVENT/MP/0002/tex_all.tid did not load\n30 quit\n";
  const qvtest::E2eRun r = own.run("portrait2", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.endedBeforeItsLimit()) << r.err;
  EXPECT_EQ(r.err.find("portrait: 2 shown"), std::string::npos);
  EXPECT_NE(r.err.find("portrait: runtime closed"), std::string::npos) << r.err;
}

class PortraitEventRun : public qvtest::SampleDataTest {};

// Through the title and the opening event to the three speakers alone with voice 2: pictures of the
// portrait (left, its canvas drawn 0.84 of its size, down to the screen's foot) with its mouth open in
// the voice's long vowel and shut in its rest.
TEST_F(PortraitEventRun, TheSpeakingPortraitOpensItsMouthInTheLongVowelAndShutsItInTheRest) {
  const std::string rest = qvtest::openingEventRest("", "", "", "speakers", "", "");
  const size_t cut = rest.find("wait events: character 3 speaks voice 2\n");
  ASSERT_NE(cut, std::string::npos) << rest;
  const std::string open = dir_.file("portrait-open.png"), shut = dir_.file("portrait-shut.png");
  const std::string keys = "wait events: line of 3 (name 1)\n200 Circle\n" + rest.substr(0, cut) +
                           "wait events: character 3 speaks voice 2\nwait portrait: mouth shape 0\n12 shot " + open +
                           "\nwait portrait: mouth shape 5\n12 shot " + shut + "\n14 quit\n";
  const qvtest::ToolResult r =
      qvtest::runNewGame(dir_, data(), "portraitevent", 20000, keys, "QV_VOICE_DECODER=null");
  ASSERT_EQ(r.status, 0) << r.err;
  qvtest::PngImage a, b;
  ASSERT_TRUE(qvtest::readPng(open, a)) << r.err;
  ASSERT_TRUE(qvtest::readPng(shut, b)) << r.err;
  const Area mouth{200, 228, 280, 262};
  const size_t wide = mouthDark(a, mouth), line = mouthDark(b, mouth);
  EXPECT_GT(line, 5u) << "the line between the lips";
  EXPECT_GT(wide, 2 * line) << "the mouth open in the long vowel";
  // Hero 1's model in the middle, where the scene's camera rig holds it from the scene's start: its
  // blue clothes there and none above the speakers' heads.
  const auto bluish = [](const uint8_t* c) { return c[2] > 120 && c[2] > c[0] + 60; };
  const double scale = (a.width / 960.0) * (a.height / 544.0);
  EXPECT_GT(qvtest::pixelsWhere(a, 420, 140, 550, 380, bluish), static_cast<size_t>(2500 * scale)) << "the model";
  EXPECT_LT(qvtest::pixelsWhere(a, 380, 0, 590, 110, bluish), static_cast<size_t>(50 * scale))
      << "the model risen to the top of the screen";
}

// A damaged face in portrait 1's place (a texture rectangle that is not a number, found by fuzzing) is
// refused with its reason, the portrait leaves, and the opening event goes on without it: Bren asks his
// question with nothing of her face where she would stand, and the choice list follows.
TEST_F(PortraitEventRun, ADamagedFaceIsRefusedAndTheEventGoesOnWithoutThePortrait) {
  using qvtest::quoted;
  const std::string tree = dir_.file("tree"), archives = data() + "/data";
  ASSERT_EQ(qvtest::runQvtool("unpack " + quoted(archives + "/GAME.cpk") + " " + quoted(tree), dir_).status, 0);
  const qvtest::ToolResult copy = qvtest::runCommand(
      "cp " + quoted(std::string(QV_FUZZ_SEEDS_DIR) + "/fuzz_portrait_face/portrait-nan-face.mpb") + " " +
          quoted(tree + "/event/mp/0001/face.mpb") + " && rm " + quoted(archives) + "/GAME.cpk " + quoted(archives) +
          "/GAME0*.pac",
      dir_, "copy");
  ASSERT_EQ(copy.status, 0) << copy.err;
  ASSERT_EQ(qvtest::runQvtool("pack " + quoted(tree) + " " + quoted(archives + "/GAME"), dir_).status, 0);
  const std::string shot = dir_.file("no-portrait.png");
  const qvtest::ToolResult r = qvtest::runNewGame(
      dir_, data(), "damagedface", 4000,
      "wait events: line of 3 (name 1)\n200 Circle\nwait events: line of -1 (name 2)\n140 shot " + shot +
          "\n150 Circle\n200 Circle\nwait events: choice list of 2\n10 quit\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("portrait: face /EVENT/MP/0001/face.mpb refused: section 12: texture rectangle 11 value 0 is "
                       "not a finite number"),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("events: portrait 1 has no face; it leaves"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("events: choice list of 2"), std::string::npos) << r.err;
  qvtest::PngImage p;
  ASSERT_TRUE(qvtest::readPng(shot, p)) << r.err;
  // Her face would fill this square with its skin (over 11,000 pixels of it at 640 x 360).
  const auto skin = [](const uint8_t* c) { return c[0] > 220 && c[1] > 180 && c[1] < 240 && c[2] < 225 && c[0] - c[2] > 20; };
  EXPECT_EQ(qvtest::pixelsWhere(p, 135, 75, 345, 287, skin), 0u) << "the portrait's face";
  // Bren stands on the right and his line's window is there.
  const auto dark = [](const uint8_t* c) { return c[0] < 60 && c[1] < 70 && c[2] > 60 && c[2] < 140; };
  EXPECT_GT(qvtest::pixelsWhere(p, 100, 400, 800, 500, dark), static_cast<size_t>(p.width * p.height / 20))
      << "the message window";
}

}  // namespace
