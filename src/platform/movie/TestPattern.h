#pragma once
// A picture that carries its frame number, for movies made as test data: the top half is a grid of
// 16 cells (8 by 2), white for a set bit and black for a clear one, holding a 12-bit frame number
// and a 4-bit check; the bottom half is three bars, red, green and blue. The cells are large enough
// to survive lossy compression, and the bars tell whether the colour channels arrived in order.

#include <cstddef>
#include <cstdint>

namespace platform::movie {

constexpr int32_t kTestPatternMaxFrame = 4095;

// Draws frame `frame` (0 .. 4095) into width x height RGBA pixels, rows top-down.
void drawTestPattern(uint8_t* rgba, int32_t width, int32_t height, int32_t frame);
// The frame number of such a picture (pitch: bytes per row), or -1 when it is not one (the check or
// the bars do not match).
int32_t readTestPattern(const uint8_t* rgba, int32_t width, int32_t height, size_t pitch);

}  // namespace platform::movie
