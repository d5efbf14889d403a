// Portraits in the game (--portrait N on the sample data): the game core opens the portrait runtime,
// portrait 1 is loaded and shown in the right half of the layout, moving with its motion, and the
// runtime closes at exit; a portrait without files is logged by path and the program goes on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "E2eRun.h"
#include "PngRead.h"
#include "RunQvtool.h"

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

TEST(PortraitRun, TheSamplePortraitIsShownMovesAndTheRuntimeClosesAtExit) {
  qvtest::E2eOwnRun own;
  qvtest::E2eSpec spec;
  spec.args = " --portrait 1";
  spec.frameLimit = 3000;
  spec.script = "wait portrait: 1 shown\n60 shot @/early.png\n180 shot @/late.png\n190 quit\n";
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
  // The portrait fills x 320..960 of 1280 (a quarter to three quarters of the picture); the motion and
  // the blink change it, and nothing is drawn left of it.
  const uint32_t w = early.width;
  EXPECT_GT(columnsDiffer(early, late, w / 4, 3 * w / 4), 1.0);
  EXPECT_EQ(columnsDiffer(early, late, 0, w / 4 - 2), 0.0);
  // The left quarter stays the clear colour, the portrait's rectangle is the face's background.
  const size_t centre = (static_cast<size_t>(early.height) / 2 * w + w / 2) * 4;
  const size_t left = (static_cast<size_t>(early.height) / 2 * w + w / 8) * 4;
  EXPECT_NE(early.rgba[centre] + early.rgba[centre + 1] + early.rgba[centre + 2],
            early.rgba[left] + early.rgba[left + 1] + early.rgba[left + 2]);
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

}  // namespace
