/*
 * Turns level 0 of the first image in a TID block into row-major R, G, B, A bytes. tidDecodeRgba
 * picks the path: DXT1, DXT3 and DXT5 go to decodeDxt, while the ARGB and RGBA formats are split
 * by bit depth into direct 32-bit texels and 4- or 8-bit palette indices. Swizzled data is put in
 * row order before channels are reordered or indices looked up. A failed call leaves the output
 * vector empty.
 */
#include "graphics/texture/TidDecode.h"

#include <algorithm>

#include "base/Log.h"
#include "graphics/texture/DxtCodec.h"
#include "graphics/texture/Swizzle.h"
#include "graphics/texture/Tid.h"

namespace {

bool decodeDxt(const TidImage& tid, uint32_t w, uint32_t h, std::vector<uint8_t>& out) {
  if (!tidIsSwizzled(tid)) {
    out.assign(static_cast<size_t>(w) * h * 4, 0);
    if (!texDecodeTidDxt(tid, 0, w, h, out.data())) return false;
  } else {
    // Blocks lie in Morton order: decode them as one strip, put each block's texels in swizzled
    // order, and unswizzle the padded image.
    const uint32_t wp = std::max<uint32_t>(nextPowerOfTwo(w), 4), hp = std::max<uint32_t>(nextPowerOfTwo(h), 4);
    // A 20 x 12 image pads to 32 x 16, which gives 8 * 4 = 32 blocks, decoded as a strip of 128 x
    // 4 texels. A block is 16 texels of 4 bytes, so each buffer holds 32 * 64 = 2048 bytes.
    const uint32_t blocks = wp / 4 * (hp / 4);
    std::vector<uint8_t> strip(static_cast<size_t>(blocks) * 64), swizzled(strip.size()), padded(strip.size());
    if (!texDecodeTidDxt(tid, 0, blocks * 4, 4, strip.data())) return false;
    libWinBlockToMorton(swizzled.data(), strip.data(), blocks * 4, 4, 32);
    libWinUnswizzle(padded.data(), swizzled.data(), wp, hp, 32);
    out.assign(static_cast<size_t>(w) * h * 4, 0);
    // Drops the padding: rows are wp texels apart in `padded` but w texels apart in `out`.
    for (uint32_t y = 0; y < h; ++y)
      std::copy_n(padded.begin() + static_cast<size_t>(y) * wp * 4, static_cast<size_t>(w) * 4,
                  out.begin() + static_cast<size_t>(y) * w * 4);
  }
  for (size_t i = 0; i < out.size(); i += 4) std::swap(out[i], out[i + 2]);  // B, G, R, A to R, G, B, A
  return true;
}

}  // namespace

bool tidDecodeRgba(const TidImage& tid, std::vector<uint8_t>& rgba) {
  rgba.clear();
  if (tid.bytes.data() == nullptr) return false;
  const int32_t format = tidGetFormat(tid);
  const uint32_t w = tidGetWidth(tid), h = tidGetHeight(tid), bits = tidGetBitDepth(tid);
  const bool swizzled = tidIsSwizzled(tid);
  const uint8_t* data = tidGetData(tid);
  const size_t available = tidGetDataAvailable(tid);
  char name[8];
  tidFormatName(format, name, sizeof name);

  // DXT2 and DXT4 are not taken here; the format check below refuses them.
  if (format == kTidDxt1 || format == kTidDxt3 || format == kTidDxt5) {
    if (decodeDxt(tid, w, h, rgba)) return true;
    QV_LOG_WARN("tid: the %s data does not cover the %u x %u image", name, w, h);
    rgba.clear();
    return false;
  }
  if (format != kTidArgb && format != kTidRgba) {
    QV_LOG_WARN("tid: no RGBA decoding for format %s", name);
    return false;
  }
  if (bits != 4 && bits != 8 && bits != 32) {
    QV_LOG_WARN("tid: no RGBA decoding for %u bits per texel", bits);
    return false;
  }

  const size_t texels = static_cast<size_t>(w) * h;
  // Linear texels have no row padding, so only the total is rounded up to a byte: 5 x 3 texels at
  // 4 bits are 60 bits, or 8 bytes.
  const uint64_t need = swizzled ? swizzledSpan(w, h, bits) : (static_cast<uint64_t>(texels) * bits + 7) / 8;
  if (need > available) {
    QV_LOG_WARN("tid: %llu bytes of pixel data needed, %zu present", static_cast<unsigned long long>(need), available);
    return false;
  }
  rgba.assign(texels * 4, 0);

  if (bits == 32) {
    std::vector<uint8_t> linear(data, data + texels * 4);
    if (swizzled) libWinUnswizzle(linear.data(), data, w, h, 32);
    const bool argb = tidHasArgbOrder(tid);
    for (size_t i = 0; i < texels; ++i) {
      const uint8_t* p = &linear[i * 4];
      uint8_t* o = &rgba[i * 4];
      if (argb) {
        o[0] = p[1];
        o[1] = p[2];
        o[2] = p[3];
        o[3] = p[0];
      } else {
        std::copy_n(p, 4, o);
      }
    }
    return true;
  }

  // Palette images: one index per texel in row-major order.
  std::vector<uint8_t> indices(texels);
  if (bits == 8) {
    if (swizzled)
      libWinUnswizzle(indices.data(), data, w, h, 8);
    else
      std::copy_n(data, texels, indices.begin());
  } else if (swizzled) {
    // Unswizzled 4-bit rows are padded to an even width, even texels in the low nibble.
    const uint32_t pitch = (w + 1) & ~1u;
    std::vector<uint8_t> packed(static_cast<size_t>(pitch) * h / 2);
    libWinUnswizzle4(packed.data(), data, w, h);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        // With w = 5 the pitch is 6, so x = 1, y = 2 gives 13: odd, hence the high nibble of
        // packed[6].
        const size_t at = static_cast<size_t>(y) * pitch + x;
        indices[static_cast<size_t>(y) * w + x] = (at & 1u) != 0 ? packed[at / 2] >> 4 : packed[at / 2] & 15;
      }
  } else {
    // Linear 4-bit data has the opposite nibble order, high nibble first, and runs on across row
    // ends, so with an odd width a row can start in the middle of a byte.
    for (size_t i = 0; i < texels; ++i) indices[i] = (i & 1u) == 0 ? data[i / 2] >> 4 : data[i / 2] & 15;
  }
  for (size_t i = 0; i < texels; ++i) {
    uint8_t* o = &rgba[i * 4];
    tidGetPaletteColor(tid, indices[i], &o[0], &o[1], &o[2], &o[3]);
  }
  return true;
}
