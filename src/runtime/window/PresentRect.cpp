// Where the picture lies in the window, and window points in logical screen coordinates.

#include <algorithm>
#include <cmath>

#include "runtime/window/LibWin.h"

LibWinRect libWinGetPresentRect(int32_t windowWidth, int32_t windowHeight) {
  LibWinRect r;
  if (windowWidth <= 0 || windowHeight <= 0) return r;
  const int64_t w = windowWidth;
  const int64_t h = windowHeight;
  if (w * 9 > h * 16) {
    // Wider than 16:9: full height, bars left and right.
    r.height = windowHeight;
    r.width = static_cast<int32_t>(std::min<int64_t>(w, std::llround(static_cast<double>(h) * 16.0 / 9.0)));
  } else {
    r.width = windowWidth;
    r.height = static_cast<int32_t>(std::min<int64_t>(h, std::llround(static_cast<double>(w) * 9.0 / 16.0)));
  }
  // A window of the size table that is not exactly 16:9 (1366 x 768) shows the picture stretched over
  // all of it, not with a one-pixel bar.
  if (windowWidth - r.width <= 1) r.width = windowWidth;
  if (windowHeight - r.height <= 1) r.height = windowHeight;
  r.x = (windowWidth - r.width) / 2;
  r.y = (windowHeight - r.height) / 2;
  return r;
}

bool libWinWindowToLogical(float x, float y, int32_t windowWidth, int32_t windowHeight, float* logicalX,
                           float* logicalY) {
  float lx = -1.0f, ly = -1.0f;
  const LibWinRect r = libWinGetPresentRect(windowWidth, windowHeight);
  bool inside = false;
  if (r.width > 0 && r.height > 0) {
    const float px = (x - static_cast<float>(r.x)) * kLibWinLogicalWidth / static_cast<float>(r.width);
    const float py = (y - static_cast<float>(r.y)) * kLibWinLogicalHeight / static_cast<float>(r.height);
    inside = px >= 0.0f && px < kLibWinLogicalWidth && py >= 0.0f && py < kLibWinLogicalHeight;
    if (inside) {
      lx = px;
      ly = py;
    }
  }
  if (logicalX != nullptr) *logicalX = lx;
  if (logicalY != nullptr) *logicalY = ly;
  return inside;
}
