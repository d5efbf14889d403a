#pragma once
// TID images for the texture object and pool tests, made by the project's TID writer.

#include <cstdint>
#include <string>
#include <vector>

#include "TidWriter.h"

namespace texturetest {

// A palette image: `indices` as stored (one byte per texel for 8 bits, two texels per byte for 4),
// `palette` 16 or 256 entries of four bytes as stored.
inline std::vector<uint8_t> paletteTid(uint32_t width, uint32_t height, uint32_t bits, bool argb,
                                       std::vector<uint8_t> indices, std::vector<uint8_t> palette,
                                       const std::string& name = "palette") {
  qvtools::TidDocument d;
  d.argb = argb;
  qvtools::TidWriterImage image;
  image.name = name;
  image.width = width;
  image.height = height;
  image.bitDepth = bits;
  image.data = std::move(indices);
  d.images.push_back(std::move(image));
  d.palette = std::move(palette);
  return qvtools::writeTid(d);
}

// A 32-bit image of width x height texels from a function giving each texel's stored bytes.
template <typename F>
std::vector<uint8_t> directTid(uint32_t width, uint32_t height, bool argb, F texel, const std::string& name = "direct",
                               bool linear = false) {
  qvtools::TidDocument d;
  d.argb = argb;
  d.linearFilter = linear;
  qvtools::TidWriterImage image;
  image.name = name;
  image.width = width;
  image.height = height;
  image.bitDepth = 32;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const std::vector<uint8_t> t = texel(x, y);
      image.data.insert(image.data.end(), t.begin(), t.end());
    }
  d.images.push_back(std::move(image));
  return qvtools::writeTid(d);
}

inline std::vector<uint8_t> solidTid(uint32_t width, uint32_t height, std::vector<uint8_t> rgba,
                                     const std::string& name = "solid") {
  return directTid(width, height, false, [&](uint32_t, uint32_t) { return rgba; }, name);
}

// 256 entries whose bytes are (i, 255 - i, i / 2, 200 + i % 50) as stored.
inline std::vector<uint8_t> rampPalette(uint32_t entries) {
  std::vector<uint8_t> p;
  for (uint32_t i = 0; i < entries; ++i) {
    p.push_back(static_cast<uint8_t>(i));
    p.push_back(static_cast<uint8_t>(255 - i));
    p.push_back(static_cast<uint8_t>(i / 2));
    p.push_back(static_cast<uint8_t>(200 + i % 50));
  }
  return p;
}

}  // namespace texturetest
