// The size table: what a display offers, the nearest entry, and the fit to the desktop.

#include <gtest/gtest.h>

#include <vector>

#include "WindowFixture.h"
#include "runtime/window/LibWin.h"
#include "runtime/window/WindowSizes.h"

namespace {

namespace pd = platform::display;

TEST(WindowSizeTable, LargestModeAndTheEntriesItOffers) {
  struct Case {
    const char* name;
    std::vector<pd::DisplayMode> modes;
    LibWinSize largest;
    int32_t offered;
  };
  const Case cases[] = {
      {"no modes", {}, {640, 360}, 1},
      {"full HD list", {{1920, 1080, 60, 32}, {1600, 900, 60, 32}, {1280, 720, 60, 32}}, {1920, 1080}, 10},
      {"4:3 desktop", {{1024, 768, 60, 32}}, {1024, 768}, 4},
      {"a later, taller mode takes over", {{2560, 1080, 60, 32}, {1920, 1200, 60, 32}}, {1920, 1200}, 10},
      {"1366 wide laptop", {{1366, 768, 60, 32}, {1280, 720, 60, 32}}, {1366, 768}, 8},
      {"4K", {{3840, 2160, 60, 32}}, {3840, 2160}, 12},
      {"smaller than every entry", {{600, 400, 60, 32}}, {600, 400}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LibWinSize got = libWinFindLargestMode(c.modes);
    EXPECT_EQ(got.width, c.largest.width);
    EXPECT_EQ(got.height, c.largest.height);
    EXPECT_EQ(libWinCountFittingSizes(got.width, got.height), c.offered);
  }
}

class WindowSizes : public qvtest::WindowFixture {};

TEST_F(WindowSizes, NearestEntryPrefersWidthThenHeightThenTheEarlier) {
  ASSERT_TRUE(startNull());
  ASSERT_EQ(libWinGetWindowSizeCount(), 10);
  struct Case {
    float width, height;
    int32_t index;
  };
  const Case cases[] = {
      {1000, 600, 3},    // 1024 is 24 away, 800 is 200
      {3840, 2160, 9},   // only the offered entries count
      {680, 400, 1},     // 640 and 720 tie on width: height decides
      {680, 382.5f, 0},  // a tie on both: the earlier
      {1366, 700, 7},    // width decides before height
      {1360, 768, 6},
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    EXPECT_EQ(libWinNearestWindowSize(c.width, c.height), c.index);
  }
}

TEST_F(WindowSizes, OnlyOfferedEntriesAreGivenAndFullScreenSizesStayWhole) {
  ASSERT_TRUE(startNull());  // a fresh settings file starts in full screen
  float w = -1.0f, h = -1.0f;
  EXPECT_FALSE(libWinGetWindowSize(10, &w, &h, true));
  EXPECT_FALSE(libWinGetWindowSize(-1, &w, &h, true));
  EXPECT_EQ(w, -1.0f);
  EXPECT_EQ(h, -1.0f);
  ASSERT_TRUE(libWinGetWindowSize(9, &w, &h, true));
  EXPECT_EQ(w, 1920.0f);
  EXPECT_EQ(h, 1080.0f);
}

TEST_F(WindowSizes, WindowedDesktopSizedEntryShrinksUntilItsFramedWindowFits) {
  setGraphics(L"0", L"3840", L"2160");
  pd::NullDisplayConfig desk;
  desk.frame = {2, 31, 2, 2};
  ASSERT_TRUE(startNull(desk));

  // The configured 3840 x 2160 maps to the largest offered entry, then shrinks in 1% steps.
  const float w = libWinGetConfigWidth(), h = libWinGetConfigHeight();
  EXPECT_LE(w + 4, 1920.0f);
  EXPECT_LE(h + 33, 1080.0f);
  EXPECT_TRUE(w / 0.99f + 4 > 1920.0f || h / 0.99f + 33 > 1080.0f) << "shrank one step too many";
  EXPECT_NEAR(w / h, 16.0f / 9.0f, 0.01f);
  EXPECT_EQ(clientWidth(), static_cast<int>(w));
  EXPECT_EQ(clientHeight(), static_cast<int>(h));
  EXPECT_EQ(libWinGetOuterWidth(), static_cast<float>(clientWidth() + 4));
  EXPECT_EQ(libWinGetOuterHeight(), static_cast<float>(clientHeight() + 33));
  // The fitted size is what the settings keep.
  EXPECT_EQ(graphicsValue(L"Width"), std::to_wstring(static_cast<int>(w)));
  EXPECT_EQ(graphicsValue(L"Height"), std::to_wstring(static_cast<int>(h)));

  // An entry smaller than the desktop on both sides stays as it is.
  float w8 = 0, h8 = 0;
  ASSERT_TRUE(libWinGetWindowSize(8, &w8, &h8, true));
  EXPECT_EQ(w8, 1600.0f);
  EXPECT_EQ(h8, 900.0f);
}

TEST_F(WindowSizes, DisplayOfferingNoEntryKeepsTheCallersDefaults) {
  pd::NullDisplayConfig tiny;
  tiny.desktop = {600, 400, 60, 32};
  tiny.modes = {{600, 400, 60, 32}};
  setGraphics(L"0", L"1920", L"1080");
  ASSERT_TRUE(startNull(tiny));
  EXPECT_EQ(libWinGetWindowSizeCount(), 0);
  EXPECT_EQ(libWinNearestWindowSize(1920, 1080), -1);
  EXPECT_EQ(clientWidth(), 1280);
  EXPECT_EQ(clientHeight(), 720);
}

}  // namespace
