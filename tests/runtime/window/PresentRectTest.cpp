// The picture's place in windows of any shape, and window points in logical coordinates.

#include <gtest/gtest.h>

#include "runtime/window/LibWin.h"

namespace {

TEST(PresentRect, PictureKeepsSixteenByNineWithBarsWhereTheWindowDoesNot) {
  struct Case {
    const char* name;
    int32_t windowW, windowH;
    LibWinRect want;
  };
  // The picture is the largest centred 16:9 rectangle, its size rounded and its offset cut to
  // whole pixels. For 1920 x 1200 the height is 1920 * 9 / 16 = 1080 and each bar is 60. For 1000
  // x 1000 the height 562.5 becomes 563 and the offset 218.5 becomes 218. An empty or negative
  // window gives an all-zero rectangle.
  const Case cases[] = {
      {"16:9", 1280, 720, {0, 0, 1280, 720}},
      {"16:10 letterbox", 1920, 1200, {0, 60, 1920, 1080}},
      {"21:9 pillarbox", 2560, 1080, {320, 0, 1920, 1080}},
      {"4:3 letterbox", 1024, 768, {0, 96, 1024, 576}},
      {"square, half-pixel height rounds", 1000, 1000, {0, 218, 1000, 563}},
      {"a 16:9 size cut to whole pixels fills", 1900, 1069, {0, 0, 1900, 1069}},
      {"the table's 1366 x 768 fills", 1366, 768, {0, 0, 1366, 768}},
      {"tall and narrow", 360, 1280, {0, 538, 360, 203}},
      {"empty", 0, 0, {0, 0, 0, 0}},
      {"negative", -640, 360, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LibWinRect r = libWinGetPresentRect(c.windowW, c.windowH);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.width, c.want.width);
    EXPECT_EQ(r.height, c.want.height);
  }
}

TEST(PresentRect, WindowPointsMapThroughThePictureNotTheWholeWindow) {
  struct Case {
    const char* name;
    int32_t windowW, windowH;
    float x, y;
    bool inside;
    float lx, ly;
  };
  // The logical area is 960 x 544, so the picture's centre maps to 480, 272. Bars are taken off
  // before scaling: y 1139.9 in the 1920 x 1200 window gives (1139.9 - 60) * 544 / 1080 = 543.95.
  // The left edge belongs to the picture and the right one does not, so x = 320 + 1920 = 2240 is
  // outside.
  const Case cases[] = {
      {"16:9 centre", 1280, 720, 640, 360, true, 480, 272},
      {"pillarbox: picture's top left", 2560, 1080, 320, 0, true, 0, 0},
      {"pillarbox: centre", 2560, 1080, 1280, 540, true, 480, 272},
      {"pillarbox: left bar", 2560, 1080, 100, 540, false, -1, -1},
      {"pillarbox: right edge is outside", 2560, 1080, 2240, 540, false, -1, -1},
      {"letterbox: centre", 1920, 1200, 960, 600, true, 480, 272},
      {"letterbox: top bar", 1920, 1200, 960, 30, false, -1, -1},
      {"letterbox: last row", 1920, 1200, 0, 1139.9f, true, 0, 543.95f},
      {"1366 x 768: last column", 1366, 768, 1365.5f, 384, true, 959.65f, 272},
      {"no window", 0, 0, 10, 10, false, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from 7 shows that the outputs are written as -1 for a point outside, and not left
    // alone.
    float lx = 7, ly = 7;
    EXPECT_EQ(libWinWindowToLogical(c.x, c.y, c.windowW, c.windowH, &lx, &ly), c.inside);
    EXPECT_NEAR(lx, c.lx, 0.01f);
    EXPECT_NEAR(ly, c.ly, 0.01f);
  }
}

}  // namespace
