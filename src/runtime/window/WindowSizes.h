#pragma once
// The window size table and the search for the display's largest mode.

#include <cstdint>
#include <vector>

#include "platform/display/Display.h"

struct LibWinSize {
  int32_t width;
  int32_t height;
};

// 16:9, ascending.
constexpr LibWinSize kLibWinSizeTable[] = {{640, 360},   {720, 405},   {800, 450},   {1024, 576},
                                           {1152, 648},  {1280, 720},  {1360, 765},  {1366, 768},
                                           {1600, 900},  {1920, 1080}, {2880, 1620}, {3840, 2160}};
constexpr int32_t kLibWinSizeCount =
    static_cast<int32_t>(sizeof(kLibWinSizeTable) / sizeof(kLibWinSizeTable[0]));

// Starting from the first mode's size, each later mode at least as wide or at least as tall takes
// over; 640 x 360 for an empty list.
LibWinSize libWinFindLargestMode(const std::vector<platform::display::DisplayMode>& modes);
// How many leading table entries fit inside the size (neither wider nor taller).
int32_t libWinCountFittingSizes(int32_t width, int32_t height);
