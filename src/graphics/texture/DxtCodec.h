#pragma once
// DXT compression (libsquish in three quality modes and a fast encoder of our own), DXT1/3/5
// decoding to B, G, R, A texels, and the vertical flip of DXT levels.

#include <cstddef>
#include <cstdint>

struct TidImage;

// Compression qualities of texCompressDxt.
constexpr int32_t kDxtModeIterativeClusterFit = 1;
constexpr int32_t kDxtModeClusterFit = 2;
constexpr int32_t kDxtModeRangeFit = 3;
constexpr int32_t kDxtModeFast = 4;

// RGBA source texels to DXT blocks of a TID format id (3 DXT1, 5 DXT3, 7 DXT5). 0 on success; -1 for
// the fast mode when the size does not suit it (width a power of two, both sides multiples of 4) or
// a buffer is missing; -2 for a format the mode does not offer; -3 for a mode outside 1 to 4.
int texCompressDxt(const uint8_t* rgba, uint8_t* destination, uint32_t width, uint32_t height, int32_t format,
                   int32_t mode);
// The fast encoders: width a power of two, both sides multiples of 4 (else -1). Bytes 0, 1, 2 of a
// source texel land in the high, middle and low bits of the 5:6:5 endpoints.
int texFastDxt1(const uint8_t* rgba, uint8_t* destination, uint32_t width, uint32_t height, uint32_t* bytesOut);
int texFastDxt5(const uint8_t* rgba, uint8_t* destination, uint32_t width, uint32_t height, uint32_t* bytesOut);

// Decodes blocks in storage order into width x height texels (4 bytes each: B, G, R, A); only texels
// inside the image are written. False for formats other than 3, 5, 7 or when `size` cannot hold the
// blocks.
bool texDecodeDxt(const uint8_t* blocks, size_t size, int32_t format, uint32_t width, uint32_t height,
                  uint8_t* destination);
// Decodes one level of the first image of a TID file. False for an invalid block, a non-DXT image,
// DXT2 and DXT4, a level past the mip count, or a size whose blocks the file does not hold.
bool texDecodeTidDxt(const TidImage& tid, uint32_t level, uint32_t width, uint32_t height, uint8_t* destination);
// Writes every level flipped top to bottom (block rows reversed, rows inside each block reversed).
// 0, or -1 for a format outside 3 to 7 or levels that `size` does not hold.
int texFlipDxtVertical(int32_t format, const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                       uint32_t levels, uint8_t* destination, uint32_t blockSize);
