// The icon sheet's layout, apart from the window code so that the sample-data writer can draw a sheet
// that matches it without linking the renderer.
#include "game/core/GameWndRes.h"

namespace {

// Runs of icons along the icon sheet: icon first + k lies at (x + step * k, y) with the given size.
struct IconRun {
  int16_t first, last;
  float x, y, w, h, step;
};
constexpr IconRun kIconRuns[] = {
    {1, 2, 672, 0, 32, 32, 32},      {3, 23, 0, 0, 32, 32, 32},       {24, 27, 768, 0, 32, 32, 32},
    {28, 28, 928, 0, 32, 32, 32},    {29, 29, 992, 0, 32, 32, 32},    {30, 49, 0, 64, 32, 32, 32},
    {50, 59, 1, 470, 56, 41, 57},    {60, 91, 0, 96, 32, 32, 32},     {92, 123, 0, 128, 32, 32, 32},
    {124, 139, 0, 160, 32, 32, 32},  {140, 149, 0, 32, 32, 32, 32},   {150, 163, 320, 32, 32, 32, 32},
    {172, 203, 0, 192, 32, 32, 32},  {204, 213, 0, 224, 32, 32, 32},  {216, 217, 320, 224, 32, 32, 32},
    {218, 222, 320, 320, 96, 32, 96}, {223, 235, 384, 224, 32, 32, 32}, {236, 240, 0, 256, 64, 32, 64},
    {241, 257, 320, 256, 32, 32, 32}, {258, 279, 0, 288, 32, 32, 32},  {280, 294, 0, 384, 32, 32, 32},
    {295, 295, 480, 384, 64, 32, 64}, {296, 296, 896, 350, 32, 32, 32}, {297, 299, 544, 384, 32, 32, 32},
    {300, 301, 640, 384, 64, 32, 64}, {302, 302, 448, 344, 96, 40, 96}, {303, 303, 768, 384, 64, 32, 64},
    {304, 335, 0, 416, 32, 32, 32},  {336, 353, 0, 512, 32, 32, 32},
};

}  // namespace

bool gameWndIconPlace(int32_t n, GameWndIconPlace* out) {
  for (const IconRun& r : kIconRuns) {
    if (n < r.first || n > r.last) continue;
    if (out != nullptr) *out = {kGameWndIconSheet, r.x + r.step * static_cast<float>(n - r.first), r.y, r.w, r.h};
    return true;
  }
  return false;
}
