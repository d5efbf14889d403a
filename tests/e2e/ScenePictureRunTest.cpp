// A new game on the sample data shows the opening event's pictures: it fades in from black over
// background 1, cross-fades to background 2 with a shake, shows the animated still over it and starts
// the effect container, with the mode icon's banks loaded beforehand; Select then turns auto mode on
// and the mode icon shows at the upper right. One run, three pictures.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "E2eRun.h"
#include "GoldenPicture.h"
#include "LogOrder.h"
#include "NewGameRun.h"
#include "PngRead.h"
#include "SampleEvent.h"
#include "StandInArt.h"

namespace {

bool near(const uint8_t* p, const uint8_t (&rgb)[3], int tolerance) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(static_cast<int>(p[i]) - rgb[i]) > tolerance) return false;
  return true;
}

const uint8_t* pixel(const qvtest::PngImage& png, uint32_t x, uint32_t y) {
  return &png.rgba[(static_cast<size_t>(y) * png.width + x) * 4];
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
  for (auto [x, y] : {std::pair{20u, 20u}, {640u, 360u}, {1260u, 700u}})
    EXPECT_TRUE(near(pixel(bg1, x, y), qvtools::kSampleBg1, 6)) << "background 1, faded in, at " << x << " " << y;

  // The still lies over the upper left; the right edge shows background 2.
  size_t covered = 0, total = 0;
  for (uint32_t y = 40; y < 600; y += 8)
    for (uint32_t x = 40; x < 560; x += 8, ++total)
      if (!near(pixel(still, x, y), qvtools::kSampleBg2, 12)) ++covered;
  EXPECT_GT(covered, total / 2) << covered << " of " << total;
  EXPECT_TRUE(near(pixel(still, 1260, 360), qvtools::kSampleBg2, 6));
  EXPECT_TRUE(qvtest::matchesGolden(qvtest::shrinkPicture(still, 8), "event_still_small", 32, 0.1,
                                    r.file("event_still_small.png")));

  // Select turns auto mode on: the mode icon turns at the upper right, where the still's picture
  // showed only background 2.
  qvtest::PngImage autoShot;
  ASSERT_TRUE(qvtest::readPng(r.file("auto.png"), autoShot)) << r.err;
  auto markedAroundIcon = [](const qvtest::PngImage& png) {
    size_t n = 0;
    for (uint32_t y = 8; y < 104; y += 2)
      for (uint32_t x = 1172; x < 1268; x += 2)
        if (!near(pixel(png, x, y), qvtools::kSampleBg2, 12)) ++n;
    return n;
  };
  EXPECT_EQ(markedAroundIcon(still), 0u) << "no icon before auto mode";
  EXPECT_GT(markedAroundIcon(autoShot), 40u) << "the auto icon at the upper right";
  // The icon is a plate with its sign and word in white, not the loading indicator's coloured dots.
  EXPECT_EQ(qvtest::primaryDotPixels(autoShot, 860, 0, 960, 90), 0u) << "stand-in dots for the icon";
  const auto light = [](const uint8_t* c) { return c[0] > 180 && c[1] > 180 && c[2] > 180; };
  EXPECT_GT(qvtest::pixelsWhere(autoShot, 860, 0, 960, 90, light), 60u) << "the icon's sign and word";
  EXPECT_TRUE(near(pixel(autoShot, 1260, 360), qvtools::kSampleBg2, 6)) << "nothing else changed";
}

}  // namespace
