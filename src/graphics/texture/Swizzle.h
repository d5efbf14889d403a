#pragma once
// The console's swizzled (Morton-order) texel layout and the 4x4-block order of DXT data.

#include <cstddef>
#include <cstdint>

uint32_t nextPowerOfTwo(uint32_t n);  // 1 for 0 and 1
uint32_t floorLog2(uint32_t v);       // 0 for 0 and 1
// Index of texel (x, y) in a swizzled image padded to wp x hp (powers of two): bits of y and x
// interleave (y in the even bits) up to the smaller side, then the larger side's high bits follow.
uint32_t mortonIndex(uint32_t x, uint32_t y, uint32_t wp, uint32_t hp);
// Bytes a swizzled image of width x height texels spans (the last texel's index + 1).
size_t swizzledSpan(uint32_t width, uint32_t height, uint32_t bitsPerTexel);

// Row-major destination of width x height texels from a swizzled source. Bits per texel 4 goes to
// libWinUnswizzle4; other values must be multiples of 8. The source holds swizzledSpan bytes.
void libWinUnswizzle(void* destination, const void* source, uint32_t width, uint32_t height, uint32_t bitsPerTexel);
// 4-bit texels: texel i of a buffer is its low nibble for even i, its high nibble for odd i;
// destination rows are (width + 1) & ~1 texels.
void libWinUnswizzle4(void* destination, const void* source, uint32_t width, uint32_t height);
// Rearranges a row-major 32-bit image into 4x4-block order (blocks row by row, texels inside a
// block in swizzled order). Images narrower or lower than 4 are copied; false (nothing written)
// for other bit depths or sizes that are not multiples of 4.
bool libWinBlockToMorton(void* destination, const void* source, uint32_t width, uint32_t height,
                         uint32_t bitsPerTexel);
// Copies 32-bit rows bottom to top; nothing for other depths.
void texFlipRows32(void* destination, const void* source, uint32_t width, uint32_t height, uint32_t bitsPerTexel);
