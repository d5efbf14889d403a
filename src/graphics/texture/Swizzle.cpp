/*
 * Converts texel layouts on the CPU: swizzled to row-major, row-major to 4x4 blocks, and rows
 * upside down. The swizzle functions share mortonIndex, which needs the image sides padded by
 * nextPowerOfTwo. The functions keep no state and write to buffers the caller supplies, which must
 * be large enough and must not overlap.
 */
#include "graphics/texture/Swizzle.h"

#include <cstring>

uint32_t nextPowerOfTwo(uint32_t n) {
  if (n <= 1) return 1;
  if (n > 0x80000000u) return 0x80000000u;
  // For 5 this takes floorLog2(9) = 3 and gives 8; for 8 it takes floorLog2(15) = 3 and stays at
  // 8.
  return 1u << floorLog2(2 * n - 1);
}

uint32_t floorLog2(uint32_t v) {
  uint32_t r = 0;
  while (v > 1) {
    v >>= 1;
    ++r;
  }
  return r;
}

uint32_t mortonIndex(uint32_t x, uint32_t y, uint32_t wp, uint32_t hp) {
  const uint32_t lw = floorLog2(wp), lh = floorLog2(hp);
  const uint32_t n = lw < lh ? lw : lh;
  uint32_t index = 0;
  for (uint32_t k = 0; k < n; ++k) {
    index |= ((y >> k) & 1u) << (2 * k);
    index |= ((x >> k) & 1u) << (2 * k + 1);
  }
  // With wp = 8 and hp = 2 one bit pair is interleaved: (5, 1) gives 3 from the loop, then 5 >> 1
  // = 2 shifted by 2 adds 8, so the index is 11.
  index |= (wp >= hp ? (x >> n) : (y >> n)) << (2 * n);
  return index;
}

size_t swizzledSpan(uint32_t width, uint32_t height, uint32_t bitsPerTexel) {
  if (width == 0 || height == 0) return 0;
  // A 3 x 3 image is padded to 4 x 4 and its last texel has index 12, so it spans 13 texels: 52
  // bytes at 32 bits, 7 at 4 bits.
  const uint64_t last = mortonIndex(width - 1, height - 1, nextPowerOfTwo(width), nextPowerOfTwo(height));
  return static_cast<size_t>(((last + 1) * bitsPerTexel + 7) / 8);
}

void libWinUnswizzle(void* destination, const void* source, uint32_t width, uint32_t height, uint32_t bitsPerTexel) {
  if (bitsPerTexel == 4) {
    libWinUnswizzle4(destination, source, width, height);
    return;
  }
  const uint32_t wp = nextPowerOfTwo(width), hp = nextPowerOfTwo(height);
  const uint32_t xMask = mortonIndex(wp - 1, 0, wp, hp), yMask = mortonIndex(0, hp - 1, wp, hp);
  const size_t bytes = bitsPerTexel / 8;
  auto* dst = static_cast<uint8_t*>(destination);
  const auto* src = static_cast<const uint8_t*>(source);
  // Subtracting a mask and masking again steps one coordinate's interleaved bits by one.
  uint32_t yCode = 0;
  for (uint32_t y = 0; y < height; ++y) {
    uint32_t xCode = 0;
    for (uint32_t x = 0; x < width; ++x) {
      std::memcpy(dst, src + bytes * (static_cast<size_t>(yCode) + xCode), bytes);
      dst += bytes;
      // In a 4 x 4 image xMask is 10, and xCode runs 0, 2, 8, 10 and back to 0.
      xCode = (xCode - xMask) & xMask;
    }
    yCode = (yCode - yMask) & yMask;
  }
}

void libWinUnswizzle4(void* destination, const void* source, uint32_t width, uint32_t height) {
  const uint32_t wp = nextPowerOfTwo(width), hp = nextPowerOfTwo(height);
  const uint32_t pitch = (width + 1) & ~1u;
  auto* dst = static_cast<uint8_t*>(destination);
  const auto* src = static_cast<const uint8_t*>(source);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t from = mortonIndex(x, y, wp, hp);
      const uint8_t texel = (from & 1u) != 0 ? src[from / 2] >> 4 : src[from / 2] & 15;
      const size_t to = static_cast<size_t>(y) * pitch + x;
      uint8_t& b = dst[to / 2];
      // Two texels share a byte, so the other nibble is kept. With an odd width the padding nibble
      // at the row's end keeps its old value.
      b = (to & 1u) != 0 ? static_cast<uint8_t>((b & 0x0F) | (texel << 4)) : static_cast<uint8_t>((b & 0xF0) | texel);
    }
  }
}

bool libWinBlockToMorton(void* destination, const void* source, uint32_t width, uint32_t height,
                         uint32_t bitsPerTexel) {
  if (bitsPerTexel != 32) return false;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  if (width < 4 || height < 4) {
    std::memcpy(destination, source, rowBytes * height);
    return true;
  }
  if (width % 4 != 0 || height % 4 != 0) return false;
  auto* dst = static_cast<uint8_t*>(destination);
  const auto* src = static_cast<const uint8_t*>(source);
  for (uint32_t by = 0; by < height; by += 4) {
    for (uint32_t bx = 0; bx < width; bx += 4) {
      for (uint32_t i = 0; i < 16; ++i) {
        // Inside a block texel i sits at x = bits 1 and 3 of i, y = bits 0 and 2.
        const uint32_t x = ((i >> 1) & 1u) | ((i >> 2) & 2u);
        // For example i = 6 gives x = 1 and y = 2.
        const uint32_t y = (i & 1u) | ((i >> 1) & 2u);
        std::memcpy(dst, src + (by + y) * rowBytes + (bx + x) * 4, 4);
        dst += 4;
      }
    }
  }
  return true;
}

void texFlipRows32(void* destination, const void* source, uint32_t width, uint32_t height, uint32_t bitsPerTexel) {
  if (bitsPerTexel != 32) return;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  auto* dst = static_cast<uint8_t*>(destination);
  const auto* src = static_cast<const uint8_t*>(source);
  for (uint32_t y = 0; y < height; ++y) std::memcpy(dst + y * rowBytes, src + (height - 1 - y) * rowBytes, rowBytes);
}
