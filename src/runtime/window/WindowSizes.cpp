// The window size table: which entries a display offers and the nearest one to a wanted size.

#include "runtime/window/WindowSizes.h"

#include <cmath>

#include "runtime/window/LibWin.h"
#include "runtime/window/WindowState.h"

// The order of the list matters. With 1280 x 720, 1920 x 1080, 1280 x 1024 the second takes over
// and the third, both narrower and shorter, does not, giving 1920 x 1080.
LibWinSize libWinFindLargestMode(const std::vector<platform::display::DisplayMode>& modes) {
  if (modes.empty()) return {640, 360};
  LibWinSize largest{modes.front().width, modes.front().height};
  for (size_t i = 1; i < modes.size(); ++i) {
    if (modes[i].width >= largest.width || modes[i].height >= largest.height) {
      largest = {modes[i].width, modes[i].height};
    }
  }
  return largest;
}

// The table ascends in width and height, so the fitting entries are the leading ones and the count
// doubles as the limit for valid indices. A display of 1920 x 1080 gives 10, indices 0 to 9.
int32_t libWinCountFittingSizes(int32_t width, int32_t height) {
  int32_t count = 0;
  for (const LibWinSize& s : kLibWinSizeTable) {
    if (s.width <= width && s.height <= height) ++count;
  }
  return count;
}

int32_t libWinGetWindowSizeCount() { return libwin::display().windowSizeNum; }

int32_t libWinNearestWindowSize(float width, float height) {
  const int32_t offered = libwin::display().windowSizeNum;
  int32_t best = -1;
  float bestDw = 0.0f, bestDh = 0.0f;
  for (int32_t i = 0; i < offered && i < kLibWinSizeCount; ++i) {
    const float dw = std::fabs(static_cast<float>(kLibWinSizeTable[i].width) - width);
    const float dh = std::fabs(static_cast<float>(kLibWinSizeTable[i].height) - height);
    // Height decides only between equal width distances: for 1320 x 720, the entries 1280 x 720
    // and 1360 x 765 are both 40 away in width, and the first wins with height distance 0 against
    // 45.
    if (best < 0 || dw < bestDw || (dw == bestDw && dh < bestDh)) {
      best = i;
      bestDw = dw;
      bestDh = dh;
    }
  }
  return best;
}

bool libWinGetWindowSize(int32_t index, float* widthOut, float* heightOut, bool fitToScreen) {
  const libwin::DisplaySettings& d = libwin::display();
  if (index < 0 || index >= d.windowSizeNum || index >= kLibWinSizeCount) return false;
  const LibWinSize entry = kLibWinSizeTable[index];
  auto width = static_cast<float>(entry.width);
  auto height = static_cast<float>(entry.height);
  if (fitToScreen && d.fullScreenMode == kLibWinWindowed &&
      (entry.width == d.desktopWidth || entry.height == d.desktopHeight)) {
    const auto deskW = static_cast<float>(d.desktopWidth);
    const auto deskH = static_cast<float>(d.desktopHeight);
    // A frame as large as the desktop could never fit; the size floor ends the loop then.
    do {
      // Shrinks at least once, even without a frame. On a 1920 x 1080 desktop with a frame adding
      // 40 to the height, 1080 takes four steps to about 1037.4, where 1077.4 fits; the width is
      // then about 1844.3.
      width *= 0.99f;
      height *= 0.99f;
    } while ((libwin::outerWidthOf(width) > deskW || libwin::outerHeightOf(height) > deskH) &&
             width > 16.0f && height > 9.0f);
  }
  if (widthOut != nullptr) *widthOut = width;
  if (heightOut != nullptr) *heightOut = height;
  return true;
}
