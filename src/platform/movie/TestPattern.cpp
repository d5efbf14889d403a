/*
 * Draws a frame number as black and white cells above three colour bars, and reads it back from a
 * picture that may have been compressed. Both directions use the same cell and bar geometry and
 * the same check function, so a change to any of these must serve both.
 */
#include "platform/movie/TestPattern.h"

namespace platform::movie {
namespace {

// XORs the three 4-bit digits of n with 5: 0x12C gives C^2^1^5 = 0xA. Because of the constant, an
// all-black grid fails (0 needs check 5), and so does an all-white one (0xFFF needs 0xA, not 0xF).
uint32_t checkOf(uint32_t n) { return (n ^ (n >> 4) ^ (n >> 8) ^ 0x5) & 0xF; }

struct Box {
  int32_t x0, y0, x1, y1;
};

// Cell i of the top half.
Box cell(int32_t width, int32_t height, int i) {
  // Bits 0 to 7 are the upper row, 8 to 15 the lower. Multiplying before dividing makes neighbours
  // share an edge when the width isn't a multiple of 8: at width 20, cell 0 spans 0 to 2 and cell
  // 1 spans 2 to 5.
  const int32_t col = i % 8, row = i / 8;
  const int32_t half = height / 2;
  return {col * width / 8, row * half / 2, (col + 1) * width / 8, (row + 1) * half / 2};
}

// Bar b (0 red, 1 green, 2 blue) of the bottom half.
Box bar(int32_t width, int32_t height, int b) { return {b * width / 3, height / 2, (b + 1) * width / 3, height}; }

void fill(uint8_t* rgba, int32_t width, const Box& box, uint8_t r, uint8_t g, uint8_t b) {
  for (int32_t y = box.y0; y < box.y1; ++y) {
    for (int32_t x = box.x0; x < box.x1; ++x) {
      uint8_t* p = rgba + (static_cast<size_t>(y) * width + x) * 4;
      p[0] = r;
      p[1] = g;
      p[2] = b;
      p[3] = 255;
    }
  }
}

// Mean colour of the middle half of a box.
void mean(const uint8_t* rgba, size_t pitch, const Box& box, int out[3]) {
  const int32_t w = box.x1 - box.x0, h = box.y1 - box.y0;
  // A quarter is left out on each side, since compression blurs the edges: of a box 100 wide,
  // columns 25 to 74 count.
  const int32_t x0 = box.x0 + w / 4, x1 = box.x1 - w / 4, y0 = box.y0 + h / 4, y1 = box.y1 - h / 4;
  long sum[3] = {0, 0, 0};
  long n = 0;
  for (int32_t y = y0; y < y1; ++y) {
    for (int32_t x = x0; x < x1; ++x) {
      const uint8_t* p = rgba + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4;
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
      ++n;
    }
  }
  for (int c = 0; c < 3; ++c) out[c] = n > 0 ? static_cast<int>(sum[c] / n) : 0;
}

}  // namespace

void drawTestPattern(uint8_t* rgba, int32_t width, int32_t height, int32_t frame) {
  // At the smallest size, 16 by 8, each cell is 2 by 2 pixels.
  if (rgba == nullptr || width < 16 || height < 8) return;
  // Numbers above 4095 wrap, so 4096 draws as 0. Frame 300 is 0x12C with check 0xA, giving the
  // word 0xA12C.
  const uint32_t n = static_cast<uint32_t>(frame) & 0xFFF;
  const uint32_t word = n | checkOf(n) << 12;
  for (int i = 0; i < 16; ++i) {
    const uint8_t v = (word >> i & 1) != 0 ? 255 : 0;
    fill(rgba, width, cell(width, height, i), v, v, v);
  }
  fill(rgba, width, bar(width, height, 0), 255, 0, 0);
  fill(rgba, width, bar(width, height, 1), 0, 255, 0);
  fill(rgba, width, bar(width, height, 2), 0, 0, 255);
}

int32_t readTestPattern(const uint8_t* rgba, int32_t width, int32_t height, size_t pitch) {
  if (rgba == nullptr || width < 16 || height < 8 || pitch < static_cast<size_t>(width) * 4) return -1;
  int c[3];
  for (int b = 0; b < 3; ++b) {
    mean(rgba, pitch, bar(width, height, b), c);
    // A bar's own channel must be above 160 and the other two at most 96, so swapped red and blue
    // are refused.
    for (int k = 0; k < 3; ++k)
      if ((k == b) != (c[k] > 160) || (k != b && c[k] > 96)) return -1;
  }
  uint32_t word = 0;
  for (int i = 0; i < 16; ++i) {
    mean(rgba, pitch, cell(width, height, i), c);
    const int luma = (c[0] + c[1] + c[2]) / 3;
    if (luma > 64 && luma < 192) return -1;  // neither black nor white
    if (luma >= 192) word |= 1u << i;
  }
  const uint32_t n = word & 0xFFF;
  return (word >> 12) == checkOf(n) ? static_cast<int32_t>(n) : -1;
}

}  // namespace platform::movie
