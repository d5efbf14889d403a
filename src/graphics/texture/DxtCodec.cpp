/*
 * Turns texels into DXT blocks, turns blocks back into texels, and mirrors compressed levels
 * without decoding them. Compression either goes to libsquish or walks the image block by block,
 * using slightly narrowed channel bounds as endpoints and picking an index for each texel.
 * Decoding writes the colour of a block first and lays any separate alpha over it. Source texels
 * have red first but decoded ones have blue first, so a round trip swaps bytes 0 and 2.
 * Destination sizes are not passed in, so the caller must provide enough room.
 */
#include "graphics/texture/DxtCodec.h"

#include <squish.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "graphics/texture/Swizzle.h"
#include "graphics/texture/Tid.h"

namespace {

bool dxtCodecIsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

struct Block {
  uint8_t texel[16][4];
};

void readBlock(const uint8_t* rgba, uint32_t width, uint32_t bx, uint32_t by, Block& b) {
  for (uint32_t y = 0; y < 4; ++y)
    std::memcpy(b.texel[y * 4], rgba + ((static_cast<size_t>(by) + y) * width + bx) * 4, 16);
}

// Min and max per channel over the block, each pulled in by a sixteenth of the range.
void insetBounds(const Block& b, int channels, uint8_t mn[4], uint8_t mx[4]) {
  // With three channels, entry 3 of mn and mx stays unset, so it may be read only when four were
  // asked for.
  for (int c = 0; c < channels; ++c) {
    int lo = 255, hi = 0;
    for (const auto& t : b.texel) {
      lo = std::min<int>(lo, t[c]);
      hi = std::max<int>(hi, t[c]);
    }
    // A channel running from 16 to 240 has a range of 224, so the inset is 14 and the bounds
    // become 30 and 226; ranges below 16 are not narrowed. The upper result never drops below the
    // lower one, which the endpoint order in the emitters relies on.
    const int inset = (hi - lo) >> 4;
    mn[c] = static_cast<uint8_t>(std::min(lo + inset, 255));
    mx[c] = static_cast<uint8_t>(std::max(hi - inset, 0));
  }
}

uint16_t to565(const uint8_t c[4]) {
  return static_cast<uint16_t>(((c[0] >> 3) << 11) | ((c[1] >> 2) << 5) | (c[2] >> 3));
}

void emit16(uint8_t*& out, uint16_t v) {
  *out++ = static_cast<uint8_t>(v);
  *out++ = static_cast<uint8_t>(v >> 8);
}

void emitColour(uint8_t*& out, const Block& b, const uint8_t mn[4], const uint8_t mx[4]) {
  // With the upper bound first, the first packed endpoint is never the smaller, so a DXT1 decoder
  // uses four colours whenever the two differ. If they pack to the same value, all four distances
  // below tie, the strict comparisons fail and every index is 0; index 3, which then means
  // transparent black, is not emitted.
  emit16(out, to565(mx));
  emit16(out, to565(mn));
  int pal[4][3];
  for (int c = 0; c < 3; ++c) {
    const int hi = mx[c], lo = mn[c];
    // The palette starts from the endpoints as they survive 5:6:5 packing, not from the original
    // bytes, so distances are measured against colours close to the decoded ones. The top bits are
    // repeated at the bottom: 226 in a five-bit channel becomes 224 | 7 = 231.
    pal[0][c] = c == 1 ? ((hi & 0xFC) | (hi >> 6)) : ((hi & 0xF8) | (hi >> 5));
    pal[1][c] = c == 1 ? ((lo & 0xFC) | (lo >> 6)) : ((lo & 0xF8) | (lo >> 5));
    pal[2][c] = (2 * pal[0][c] + pal[1][c]) / 3;
    pal[3][c] = (pal[0][c] + 2 * pal[1][c]) / 3;
  }
  uint32_t indices = 0;
  for (int i = 15; i >= 0; --i) {
    int d[4];
    for (int k = 0; k < 4; ++k) {
      d[k] = 0;
      for (int c = 0; c < 3; ++c) d[k] += std::abs(b.texel[i][c] - pal[k][c]);
    }
    // These comparisons yield the index of the nearest palette entry without a search. Distances
    // 90, 10, 60, 30 give x0 = 0, x1 = 0 and x2 = 1, hence index 1, the second endpoint.
    const uint32_t x0 = (d[1] > d[2]) && (d[0] > d[2]);
    const uint32_t x1 = (d[0] > d[3]) && (d[1] > d[3]);
    const uint32_t x2 = (d[0] > d[3]) && (d[2] > d[3]);
    indices |= (x2 | ((x0 | x1) << 1)) << (2 * i);
  }
  emit16(out, static_cast<uint16_t>(indices));
  emit16(out, static_cast<uint16_t>(indices >> 16));
}

void emitAlpha(uint8_t*& out, const Block& b, uint8_t mn, uint8_t mx) {
  *out++ = mx;
  *out++ = mn;
  // Half a step of the seven-step ramp, added to each ramp value so that the thresholds lie about
  // midway between neighbouring values.
  const int hi = mx, lo = mn, mid = (hi - lo) / 14;
  const uint8_t t[7] = {
      static_cast<uint8_t>(lo + mid),
      static_cast<uint8_t>((6 * hi + lo) / 7 + mid),
      static_cast<uint8_t>((5 * hi + 2 * lo) / 7 + mid),
      static_cast<uint8_t>((4 * hi + 3 * lo) / 7 + mid),
      static_cast<uint8_t>((3 * hi + 4 * lo) / 7 + mid),
      static_cast<uint8_t>((2 * hi + 5 * lo) / 7 + mid),
      static_cast<uint8_t>((hi + 6 * lo) / 7 + mid),
  };
  uint64_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    const uint8_t a = b.texel[i][3];
    // k counts the thresholds at or above the texel, then is mapped to DXT5 order, where 0 is the
    // maximum, 1 the minimum and 2 to 7 descend between them. For hi 140 and lo 0, alpha 125 is
    // only under threshold 130, so k = 2, which stands for 120. Alpha 5 is under all seven: k = 8
    // wraps to 0 and becomes index 1. Alpha 135 keeps k = 1 and becomes index 0.
    int k = 1;
    for (uint8_t threshold : t) k += a <= threshold ? 1 : 0;
    k &= 7;
    const uint64_t index = k < 2 ? static_cast<uint64_t>(k ^ 1) : static_cast<uint64_t>(k);
    bits |= index << (3 * i);
  }
  for (int i = 0; i < 6; ++i) *out++ = static_cast<uint8_t>(bits >> (8 * i));
}

int fastEncode(const uint8_t* rgba, uint8_t* destination, uint32_t width, uint32_t height, bool withAlpha,
               uint32_t* bytesOut) {
  // Whole 4x4 blocks are read, so both sides must be multiples of 4.
  if (rgba == nullptr || destination == nullptr || !dxtCodecIsPowerOfTwo(width) || width % 4 != 0 || height == 0 ||
      height % 4 != 0)
    return -1;
  // The destination needs width * height / 2 bytes without alpha and width * height with it: 2048
  // or 4096 for 64 x 64.
  uint8_t* out = destination;
  Block b;
  for (uint32_t by = 0; by < height; by += 4) {
    for (uint32_t bx = 0; bx < width; bx += 4) {
      readBlock(rgba, width, bx, by, b);
      uint8_t mn[4], mx[4];
      insetBounds(b, withAlpha ? 4 : 3, mn, mx);
      // The alpha half must come before the colour half; the decoder expects colour at byte 8.
      if (withAlpha) emitAlpha(out, b, mn[3], mx[3]);
      emitColour(out, b, mn, mx);
    }
  }
  if (bytesOut != nullptr) *bytesOut = static_cast<uint32_t>(out - destination);
  return 0;
}

// A texel of 5:6:5 components (and alpha) before widening to 8 bits.
struct Colour {
  int r, g, b, a;
};

void decodeColourBlock(const uint8_t* p, bool fourAlways, uint8_t out[16][4]) {
  const uint16_t c0 = static_cast<uint16_t>(p[0] | (p[1] << 8));
  const uint16_t c1 = static_cast<uint16_t>(p[2] | (p[3] << 8));
  Colour pal[4];
  pal[0] = {c0 >> 11, (c0 >> 5) & 63, c0 & 31, 255};
  pal[1] = {c1 >> 11, (c1 >> 5) & 63, c1 & 31, 255};
  // In DXT1 the order of the endpoints selects the mode: a first value that is not greater means
  // three colours plus transparent black. DXT3 and DXT5 colour blocks ignore the order, hence the
  // override.
  if (fourAlways || c0 > c1) {
    pal[2] = {(2 * pal[0].r + pal[1].r + 1) / 3, (2 * pal[0].g + pal[1].g + 1) / 3, (2 * pal[0].b + pal[1].b + 1) / 3,
              255};
    pal[3] = {(pal[0].r + 2 * pal[1].r + 1) / 3, (pal[0].g + 2 * pal[1].g + 1) / 3, (pal[0].b + 2 * pal[1].b + 1) / 3,
              255};
  } else {
    pal[2] = {(pal[0].r + pal[1].r) / 2, (pal[0].g + pal[1].g) / 2, (pal[0].b + pal[1].b) / 2, 255};
    pal[3] = {0, 0, 0, 0};
  }
  uint8_t wide[4][4];
  for (int k = 0; k < 4; ++k) {
    const bool black = pal[k].a == 0;
    // Components are widened only after interpolation, and blue goes first to give B, G, R, A. A
    // five-bit 16 becomes 16 * 255 / 31 = 131.
    wide[k][0] = black ? 0 : static_cast<uint8_t>(pal[k].b * 255 / 31);
    wide[k][1] = black ? 0 : static_cast<uint8_t>(pal[k].g * 255 / 63);
    wide[k][2] = black ? 0 : static_cast<uint8_t>(pal[k].r * 255 / 31);
    wide[k][3] = static_cast<uint8_t>(pal[k].a);
  }
  const uint32_t indices = static_cast<uint32_t>(p[4]) | (static_cast<uint32_t>(p[5]) << 8) |
                           (static_cast<uint32_t>(p[6]) << 16) | (static_cast<uint32_t>(p[7]) << 24);
  for (int i = 0; i < 16; ++i) std::memcpy(out[i], wide[(indices >> (2 * i)) & 3], 4);
}

void decodeDxt3Alpha(const uint8_t* p, uint8_t out[16][4]) {
  for (int y = 0; y < 4; ++y) {
    const uint16_t row = static_cast<uint16_t>(p[2 * y] | (p[2 * y + 1] << 8));
    // Each row is one little-endian word with its leftmost texel in the low nibble; times 17
    // spreads 0 to 15 over 0 to 255, so 8 becomes 136.
    for (int x = 0; x < 4; ++x) out[4 * y + x][3] = static_cast<uint8_t>(((row >> (4 * x)) & 15) * 17);
  }
}

void decodeDxt5Alpha(const uint8_t* p, uint8_t out[16][4]) {
  const int a0 = p[0], a1 = p[1];
  int v[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
  // A greater first endpoint gives six steps in between; otherwise there are four, and indices 6
  // and 7 are fixed at 0 and 255. With endpoints 140 and 0, index 2 is (6 * 140 + 3) / 7 = 120.
  if (a0 > a1) {
    for (int k = 1; k <= 6; ++k) v[k + 1] = ((7 - k) * a0 + k * a1 + 3) / 7;
  } else {
    for (int k = 1; k <= 4; ++k) v[k + 1] = ((5 - k) * a0 + k * a1 + 2) / 5;
    v[6] = 0;
    v[7] = 255;
  }
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(p[2 + i]) << (8 * i);
  for (int i = 0; i < 16; ++i) out[i][3] = static_cast<uint8_t>(v[(bits >> (3 * i)) & 7]);
}

uint32_t blockBytes(int32_t format) { return format == kTidDxt1 ? 8 : 16; }

}  // namespace

int texFastDxt1(const uint8_t* rgba, uint8_t* destination, uint32_t width, uint32_t height, uint32_t* bytesOut) {
  return fastEncode(rgba, destination, width, height, false, bytesOut);
}

int texFastDxt5(const uint8_t* rgba, uint8_t* destination, uint32_t width, uint32_t height, uint32_t* bytesOut) {
  return fastEncode(rgba, destination, width, height, true, bytesOut);
}

int texCompressDxt(const uint8_t* rgba, uint8_t* destination, uint32_t width, uint32_t height, int32_t format,
                   int32_t mode) {
  // Mode is checked before format, and format before the buffers, so a call with several bad
  // arguments reports the first of these.
  if (mode < kDxtModeIterativeClusterFit || mode > kDxtModeFast) return -3;
  if (mode == kDxtModeFast) {
    if (format != kTidDxt1 && format != kTidDxt5) return -2;
    return format == kTidDxt1 ? texFastDxt1(rgba, destination, width, height, nullptr)
                              : texFastDxt5(rgba, destination, width, height, nullptr);
  }
  int flags;
  switch (format) {
    case kTidDxt1: flags = squish::kDxt1; break;
    case kTidDxt3: flags = squish::kDxt3; break;
    case kTidDxt5: flags = squish::kDxt5; break;
    default: return -2;
  }
  if (rgba == nullptr || destination == nullptr) return -1;
  flags |= mode == kDxtModeIterativeClusterFit ? squish::kColourIterativeClusterFit
           : mode == kDxtModeClusterFit        ? squish::kColourClusterFit
                                               : squish::kColourRangeFit;
  squish::CompressImage(rgba, static_cast<int>(width), static_cast<int>(height), destination, flags);
  return 0;
}

bool texDecodeDxt(const uint8_t* blocks, size_t size, int32_t format, uint32_t width, uint32_t height,
                  uint8_t* destination) {
  if (format != kTidDxt1 && format != kTidDxt3 && format != kTidDxt5) return false;
  if (blocks == nullptr || destination == nullptr) return false;
  const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
  // Partial blocks count as whole ones: 5 x 3 texels take 2 x 1 blocks, 16 bytes in DXT1 and 32 in
  // the others. The product is formed in 64 bits before it is compared with the size.
  const uint64_t need = static_cast<uint64_t>(bw) * bh * blockBytes(format);
  if (need > size) return false;
  const uint8_t* p = blocks;
  uint8_t texels[16][4];
  for (uint32_t by = 0; by < bh; ++by) {
    for (uint32_t bx = 0; bx < bw; ++bx) {
      if (format == kTidDxt1) {
        decodeColourBlock(p, false, texels);
      } else {
        // Colour has to be decoded first, because it fills all four bytes with alpha 255 and the
        // alpha decoder then replaces only the fourth.
        decodeColourBlock(p + 8, true, texels);
        if (format == kTidDxt3)
          decodeDxt3Alpha(p, texels);
        else
          decodeDxt5Alpha(p, texels);
      }
      p += blockBytes(format);
      for (uint32_t y = 0; y < 4; ++y) {
        for (uint32_t x = 0; x < 4; ++x) {
          const uint32_t px = bx * 4 + x, py = by * 4 + y;
          if (px < width && py < height)
            std::memcpy(destination + (static_cast<size_t>(py) * width + px) * 4, texels[4 * y + x], 4);
        }
      }
    }
  }
  return true;
}

bool texDecodeTidDxt(const TidImage& tid, uint32_t level, uint32_t width, uint32_t height, uint8_t* destination) {
  if (tid.bytes.data() == nullptr || !tidIsDxt(tid)) return false;
  const int32_t format = tidGetFormat(tid);
  const uint8_t* data = tidGetLevelData(tid, level);
  if (data == nullptr) return false;
  // Counts everything from the level's start to the end of the file, so the size check guards
  // against reading past the file, not past the level. The dimensions are the caller's and must be
  // those of this level.
  const size_t available = tid.bytes.size() - static_cast<size_t>(data - tid.bytes.data());
  return texDecodeDxt(data, available, format, width, height, destination);
}

int texFlipDxtVertical(int32_t format, const uint8_t* data, size_t size, uint32_t width, uint32_t height,
                       uint32_t levels, uint8_t* destination, uint32_t blockSize) {
  if (format < kTidDxt1 || format > kTidDxt5 || data == nullptr || destination == nullptr || blockSize == 0)
    return -1;
  // Offset of the four colour index bytes, one for each texel row, so swapping whole bytes mirrors
  // the rows. DXT2 to DXT5 have eight alpha bytes and four endpoint bytes ahead of them.
  const size_t indexAt = format == kTidDxt1 ? 4 : 12;
  if (blockSize < indexAt + 4) return -1;
  uint64_t used = 0;
  uint32_t w = width, h = height;
  for (uint32_t l = 0; l < levels; ++l) {
    const uint64_t rows = (h + 3) / 4, rowBytes = static_cast<uint64_t>((w + 3) / 4) * blockSize;
    // Each level is checked just before it is written, so on failure the earlier levels have
    // already been stored.
    if (used + rows * rowBytes > size) return -1;
    const uint8_t* src = data + used;
    uint8_t* dst = destination + used;
    for (uint64_t r = 0; r < rows; ++r) {
      // Rows are written from the top while they are read from the bottom, so source and
      // destination must be separate buffers.
      const uint8_t* from = src + (rows - 1 - r) * rowBytes;
      uint8_t* to = dst + r * rowBytes;
      for (uint64_t off = 0; off < rowBytes; off += blockSize) {
        const uint8_t* s = from + off;
        uint8_t* d = to + off;
        // Copies the whole block first, so the endpoints carry over and only the index and alpha
        // rows need rewriting.
        std::memcpy(d, s, blockSize);
        for (int k = 0; k < 4; ++k) d[indexAt + k] = s[indexAt + 3 - k];
        if (format == kTidDxt2 || format == kTidDxt3) {
          // Explicit alpha takes two bytes for each texel row, so the four pairs are reversed.
          for (int k = 0; k < 4; ++k) std::memcpy(d + 2 * k, s + 2 * (3 - k), 2);
        } else if (format == kTidDxt4 || format == kTidDxt5) {
          // Interpolated alpha takes 12 bits for each texel row, which does not fall on byte
          // boundaries, so the six index bytes are joined into one number first. For k = 0, bits
          // 36 to 47, the bottom row, move to bits 0 to 11.
          uint64_t bits = 0, flipped = 0;
          for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(s[2 + i]) << (8 * i);
          for (int k = 0; k < 4; ++k) flipped |= ((bits >> (12 * (3 - k))) & 0xFFFu) << (12 * k);
          for (int i = 0; i < 6; ++i) d[2 + i] = static_cast<uint8_t>(flipped >> (8 * i));
        }
      }
    }
    used += rows * rowBytes;
    w = std::max<uint32_t>(w / 2, 1);
    h = std::max<uint32_t>(h / 2, 1);
  }
  return 0;
}
