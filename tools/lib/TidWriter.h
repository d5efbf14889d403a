#pragma once
// Builds TID texture files (base or extended header, either byte order) and lays texels out the way
// swizzled files store them.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/ByteReader.h"

namespace qvtools {

struct TidWriterImage {
  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitDepth = 32;
  uint16_t mipCount = 1;
  std::vector<uint8_t> data;  // every level, as stored
  std::optional<uint32_t> imageSize;  // written in place of data.size() when set
  // Extended header only.
  uint32_t pixelFormatFlags = 0;
  uint32_t fourCC = 0;
  uint8_t wrapU = 0;
  uint8_t wrapV = 0;
};

struct TidDocument {
  qv::Endian endian = qv::Endian::Little;  // big-endian sets flag bit 0
  bool argb = false;                       // flag bit 1
  bool swizzled = false;                   // flag bit 2
  bool linearFilter = false;               // flag bit 4
  bool extended = false;                   // flag bit 7
  int32_t pixelFormatSwitch = 1;
  // 16 or 256 entries of 4 bytes, as stored: at 128 in the extended header (every image), after
  // the last record in the base header (that image's palette).
  std::vector<uint8_t> palette;
  std::vector<TidWriterImage> images;
  std::optional<uint32_t> imageCountField;  // written in place of images.size() when set
};

std::vector<uint8_t> writeTid(const TidDocument& document);
// A file of one little-endian 32-bit image with the base header, as most sample pictures are.
std::vector<uint8_t> writeRgbaTid(std::string name, uint32_t width, uint32_t height, std::vector<uint8_t> rgba);

// Texels of `bytesPerTexel` bytes in rows, laid out in swizzled order (the span swizzled readers
// expect; gaps of non-power-of-two sizes are zero).
std::vector<uint8_t> swizzleTexels(const uint8_t* texels, uint32_t width, uint32_t height, uint32_t bytesPerTexel);
// 4-bit indices, one per byte in rows, packed in swizzled order (even texel in the low nibble).
std::vector<uint8_t> swizzleNibbles(const uint8_t* indices, uint32_t width, uint32_t height);
// DXT blocks in rows (ceil(w/4) x ceil(h/4)) put in Morton order, for power-of-two sizes.
std::vector<uint8_t> mortonBlocks(const std::vector<uint8_t>& blocks, uint32_t width, uint32_t height,
                                  uint32_t blockBytes);

}  // namespace qvtools
