#pragma once
// Software decoding of a TID image to plain RGBA texels (bytes R, G, B, A, rows top to bottom), for
// tools and checks: linear or swizzled 32-bit texels, 4- and 8-bit palette images, DXT1/3/5.

#include <cstdint>
#include <vector>

struct TidImage;

// Level 0 of the first image. False with a logged reason for formats it does not decode or data
// that does not cover the image.
bool tidDecodeRgba(const TidImage& tid, std::vector<uint8_t>& rgba);
