// A new game on the sample data shows the opening event's pictures: it fades in from black over
// background 1, cross-fades to background 2 with a shake, shows the animated still over it and starts
// the effect container, whose sparkle circles the speaker's head, with the mode icon's banks loaded
// beforehand; Select then turns auto mode on and the mode icon shows at the upper right. One run, three
// pictures: the painted village, the still (a painted scene in a gold frame) over the road north, and
// the icon over that road's sky.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <set>
#include <string>

#include "E2eRun.h"
#include "GoldenPicture.h"
#include "LogOrder.h"
#include "NewGameRun.h"
#include "PngRead.h"
#include "StandInArt.h"

namespace {

const uint8_t* pixel(const qvtest::PngImage& png, uint32_t x, uint32_t y) {
  return &png.rgba[(static_cast<size_t>(y) * png.width + x) * 4];
}

// Pixels of the rectangle (960 x 544 screen units) where the two pictures differ by more than 12.
size_t changedPixels(const qvtest::PngImage& a, const qvtest::PngImage& b, double x0, double y0, double x1, double y1) {
  const double sx = a.width / 960.0, sy = a.height / 544.0;
  size_t n = 0;
  for (auto y = static_cast<uint32_t>(y0 * sy); y < static_cast<uint32_t>(y1 * sy); ++y)
    for (auto x = static_cast<uint32_t>(x0 * sx); x < static_cast<uint32_t>(x1 * sx); ++x)
      n += qvtest::colourDiffers(pixel(a, x, y), pixel(b, x, y), 12) ? 1 : 0;
  return n;
}

// The colours of the rectangle (in picture pixels), each channel cut to 16 levels.
size_t coarseColours(const qvtest::PngImage& png, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  std::set<uint32_t> seen;
  for (uint32_t y = y0; y < y1 && y < png.height; ++y)
    for (uint32_t x = x0; x < x1 && x < png.width; ++x) {
      const uint8_t* c = pixel(png, x, y);
      seen.insert((c[0] >> 4) << 8 | (c[1] >> 4) << 4 | (c[2] >> 4));
    }
  return seen.size();
}

TEST(ScenePictureRun, TheOpeningEventShowsItsBackgroundsAndTheAnimatedStillOverTheSecond) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.smallWindow = false;
  spec.frameLimit = 6000;
  // The fade-in takes a second and background 1 holds for longer; the still fades in over a second.
  spec.script = qvtest::newGameInput(
      "wait events: background 1 shown\n80 shot @/bg1.png\n"
      "wait events: animated still 1 shown\n70 shot @/still.png\n71 Select\n"
      "wait events: auto mode on\n20 shot @/auto.png\n21 quit\n");
  const qvtest::E2eRun r = own.run("pictures", spec);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(qvtest::inOrder(
      r.err, {"events: the mode icon is ready (3 of 3 banks)", "event 1: the script runs from \"main\"",
              "events: background 1 shown", "events: background 2 shown", "events: animated still 1 shown",
              "events: effect container \"/EVENT/EFFECT/001.CL3\" started"}))
      << r.err;
  EXPECT_EQ(r.err.find("not built yet"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("did not load"), std::string::npos) << r.err;

  qvtest::PngImage bg1, still;
  ASSERT_TRUE(qvtest::readPng(r.file("bg1.png"), bg1)) << r.err;
  ASSERT_TRUE(qvtest::readPng(r.file("still.png"), still)) << r.err;
  ASSERT_EQ(bg1.width, 1280u);
  // Background 1, faded in: the village under a dawn sky, a painting and not one flat colour; the sky
  // deep blue at the top, the sun light over the hills.
  EXPECT_GT(coarseColours(bg1, 0, 0, 1280, 720), 40u) << "a painted picture";
  const uint8_t* sky = pixel(bg1, 640, 10);
  EXPECT_GT(sky[2], sky[0] + 40) << "the sky's deep blue at the top";
  const uint8_t* sun = pixel(bg1, 933, 389);
  EXPECT_TRUE(sun[0] > 235 && sun[1] > 220 && sun[2] > 180) << "the sun, full bright once faded in";

  // The still lies over the left of the screen inside its gold frame; the right edge shows background 2
  // as the picture of auto mode does. None of the stand-in tiles' colours are left in it.
  const auto gold = [](const uint8_t* c) { return c[0] > 200 && c[1] > 165 && c[1] < 215 && c[2] > 80 && c[2] < 150; };
  EXPECT_GT(qvtest::pixelsWhere(still, 33, 14, 39, 500, gold), 300u) << "the frame's left edge";
  EXPECT_GT(qvtest::pixelsWhere(still, 40, 17, 530, 23, gold), 800u) << "the frame's top edge";
  size_t tiles = 0;
  for (const auto& c : {std::array<int, 3>{250, 240, 230}, {200, 80, 60}, {200, 140, 60}})
    tiles += qvtest::pixelsNear(still, 32, 16, 544, 528, c[0], c[1], c[2], 8);
  EXPECT_LT(tiles, 2000u) << "the stand-in tiles' colours";
  EXPECT_TRUE(qvtest::matchesGolden(qvtest::shrinkPicture(still, 8), "event_still_small", 32, 0.1,
                                    r.file("event_still_small.png")));
  // The effect's gold sparkle circles the head of the speaker it is linked to (standing at the right),
  // not the bottom of the screen.
  const auto sparkle = [](const uint8_t* c) { return c[0] > 245 && c[1] > 180 && c[1] < 240 && c[2] > 50 && c[2] < 170; };
  EXPECT_GT(qvtest::pixelsWhere(still, 638, 68, 833, 248, sparkle), 40u) << "the sparkle round the speaker's head";
  EXPECT_EQ(qvtest::pixelsWhere(still, 540, 450, 960, 544, sparkle), 0u) << "the sparkle at the screen's bottom";

  // Select turns auto mode on: the mode icon turns at the upper right, over the sky of background 2.
  qvtest::PngImage autoShot;
  ASSERT_TRUE(qvtest::readPng(r.file("auto.png"), autoShot)) << r.err;
  const auto light = [](const uint8_t* c) { return c[0] > 180 && c[1] > 180 && c[2] > 180; };
  EXPECT_EQ(qvtest::pixelsWhere(still, 860, 0, 960, 90, light), 0u) << "no icon before auto mode";
  size_t marked = 0;
  for (uint32_t y = 8; y < 104; y += 2)
    for (uint32_t x = 1172; x < 1268; x += 2) marked += qvtest::colourDiffers(pixel(still, x, y), pixel(autoShot, x, y), 12);
  EXPECT_GT(marked, 40u) << "the auto icon at the upper right";
  // The icon is a plate with its sign and word in white, not the loading indicator's coloured dots.
  EXPECT_EQ(qvtest::primaryDotPixels(autoShot, 860, 0, 960, 90), 0u) << "stand-in dots for the icon";
  EXPECT_GT(qvtest::pixelsWhere(autoShot, 860, 0, 960, 90, light), 60u) << "the icon's sign and word";
  // The still plays on: the wind waves her cape and scarf between the two pictures, the sky holds still.
  EXPECT_GT(changedPixels(still, autoShot, 160, 290, 370, 440), 100u) << "the cape and scarf in the wind";
  EXPECT_EQ(changedPixels(still, autoShot, 50, 40, 150, 200), 0u) << "the still's sky";
  for (auto [x, y] : {std::pair{1260u, 360u}, {1000u, 600u}})
    EXPECT_FALSE(qvtest::colourDiffers(pixel(still, x, y), pixel(autoShot, x, y), 6)) << "nothing else changed at " << x;
}

}  // namespace
