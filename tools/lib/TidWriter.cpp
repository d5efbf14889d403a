/*
 * Serialises TID textures and rearranges texels, nibbles and DXT blocks into Morton order.
 * writeTid streams header, records, palette and image data through one ByteWriter, leaving data
 * offsets at zero until the positions are known and then patching them. It copies image data as
 * given and only sets the swizzled flag, so a caller who wants that layout runs a swizzle helper
 * first and stores its result in the image.
 */
#include "TidWriter.h"

#include <cstring>
#include <utility>

#include "ByteWriter.h"
#include "graphics/texture/Swizzle.h"

namespace qvtools {

std::vector<uint8_t> writeTid(const TidDocument& d) {
  ByteWriter w(d.endian);
  uint8_t flags = 0;
  if (d.endian == qv::Endian::Big) flags |= 0x01;
  if (d.argb) flags |= 0x02;
  if (d.swizzled) flags |= 0x04;
  if (d.linearFilter) flags |= 0x10;
  if (d.extended) flags |= 0x80;
  const size_t count = d.images.size();

  // The base header is 16 bytes: magic with flags, a zero word, the data offset and the image
  // count. The extended header adds 16 more, hence 32.
  size_t recordOffset = d.extended ? 32 : 16;
  // Extended palettes sit at 128; with more than one record the records move past it.
  if (d.extended && !d.palette.empty() && count > 1) recordOffset = 128 + d.palette.size();

  w.bytes("TID", 3);
  w.u8(flags);
  w.u32(0);
  const size_t dataOffsetField = w.size();
  w.u32(0);
  w.u32(d.imageCountField.value_or(static_cast<uint32_t>(count)));
  if (d.extended) {
    w.i32(d.pixelFormatSwitch);
    w.u32(static_cast<uint32_t>(recordOffset));
    w.zeros(8);
  }
  std::vector<size_t> offsetFields;
  // Pads up to recordOffset and remembers where each record's data offset field lies, because the
  // data positions are not known yet.
  auto writeRecords = [&] {
    while (w.size() < recordOffset) w.u8(0);
    for (const auto& img : d.images) {
      w.fixedString(img.name, 32);
      w.u32(0);
      w.u32(img.width);
      w.u32(img.height);
      w.u32(img.bitDepth);
      w.u16(0);
      w.u16(img.mipCount);
      w.u32(0);
      w.u32(img.imageSize.value_or(static_cast<uint32_t>(img.data.size())));
      offsetFields.push_back(w.size());
      w.u32(0);
      if (d.extended) {
        w.u32(img.pixelFormatFlags);
        w.u32(img.fourCC);
        w.zeros(16);
        w.u8(img.wrapU);
        w.u8(img.wrapV);
        w.zeros(6);
      }
    }
  };
  if (d.extended && !d.palette.empty()) {
    if (count > 1) {
      w.zeros(128 - w.size());
      w.bytes(d.palette);
      writeRecords();
    } else {
      // One extended record is 96 bytes, so it runs from 32 to exactly 128. The padding after it
      // matters only when there are no images.
      writeRecords();
      while (w.size() < 128) w.u8(0);
      w.bytes(d.palette);
    }
  } else {
    writeRecords();
    w.bytes(d.palette);
  }
  for (size_t i = 0; i < count; ++i) {
    w.alignTo(16);
    const uint32_t at = static_cast<uint32_t>(w.size());
    // The header repeats the first image's offset.
    if (i == 0) w.patchU32(dataOffsetField, at);
    w.patchU32(offsetFields[i], at);
    w.bytes(d.images[i].data);
  }
  if (count == 0) w.patchU32(dataOffsetField, static_cast<uint32_t>(w.size()));
  return w.take();
}

std::vector<uint8_t> swizzleTexels(const uint8_t* texels, uint32_t width, uint32_t height, uint32_t bytesPerTexel) {
  std::vector<uint8_t> out(swizzledSpan(width, height, bytesPerTexel * 8), 0);
  // Addresses are computed on power-of-two extents: a 5x3 picture is spread over an 8x4 grid.
  const uint32_t wp = nextPowerOfTwo(width), hp = nextPowerOfTwo(height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      std::memcpy(&out[static_cast<size_t>(mortonIndex(x, y, wp, hp)) * bytesPerTexel],
                  texels + (static_cast<size_t>(y) * width + x) * bytesPerTexel, bytesPerTexel);
  return out;
}

std::vector<uint8_t> swizzleNibbles(const uint8_t* indices, uint32_t width, uint32_t height) {
  std::vector<uint8_t> out(swizzledSpan(width, height, 4), 0);
  const uint32_t wp = nextPowerOfTwo(width), hp = nextPowerOfTwo(height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t to = mortonIndex(x, y, wp, hp);
      const uint8_t v = indices[static_cast<size_t>(y) * width + x] & 15;
      // Two texels share a byte, so each is ORed into the zeroed output. Address 5 with value 9
      // puts 0x90 into byte 2.
      out[to / 2] |= (to & 1u) != 0 ? static_cast<uint8_t>(v << 4) : v;
    }
  return out;
}

std::vector<uint8_t> mortonBlocks(const std::vector<uint8_t>& blocks, uint32_t width, uint32_t height,
                                  uint32_t blockBytes) {
  // Partial blocks count as whole ones: a width of 10 gives 3 blocks, addressed on a grid 4 wide.
  const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
  const uint32_t bwp = nextPowerOfTwo(bw), bhp = nextPowerOfTwo(bh);
  std::vector<uint8_t> out(static_cast<size_t>(bwp) * bhp * blockBytes, 0);
  for (uint32_t by = 0; by < bh; ++by)
    for (uint32_t bx = 0; bx < bw; ++bx)
      std::memcpy(&out[static_cast<size_t>(mortonIndex(bx, by, bwp, bhp)) * blockBytes],
                  &blocks[(static_cast<size_t>(by) * bw + bx) * blockBytes], blockBytes);
  return out;
}

std::vector<uint8_t> writeRgbaTid(std::string name, uint32_t width, uint32_t height, std::vector<uint8_t> rgba) {
  TidDocument doc;
  TidWriterImage image;
  image.name = std::move(name);
  image.width = width;
  image.height = height;
  image.data = std::move(rgba);
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

}  // namespace qvtools
