/*
 * Checks the texture codecs on images small enough to work out by hand: Morton texel order, DXT
 * compression and decoding, and the vertical flip of compressed levels. Swizzled data comes from
 * the qvtools writers and must return unchanged through libWinUnswizzle. Compressed data runs from
 * gradient() through an encoder and back through texDecodeDxt, where the loss is bounded, while
 * hand-written blocks pin the decoder to exact values. The last test joins these steps by wrapping
 * compressed levels in a TID container before decoding and flipping them. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "TidWriter.h"
#include "graphics/texture/DxtCodec.h"
#include "graphics/texture/Swizzle.h"
#include "graphics/texture/Tid.h"

namespace {

// Each channel runs its own way, red along x, green along y and alpha down the diagonal, so a
// swapped channel or axis shows. std::max keeps a side of one texel from dividing by zero.
std::vector<uint8_t> gradient(uint32_t w, uint32_t h) {
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = static_cast<uint8_t>(x * 255 / std::max<uint32_t>(w - 1, 1));
      p[1] = static_cast<uint8_t>(y * 255 / std::max<uint32_t>(h - 1, 1));
      p[2] = static_cast<uint8_t>(96 + (x + y) % 8);
      p[3] = static_cast<uint8_t>(255 - (x + y) * 255 / std::max<uint32_t>(w + h - 2, 1));
    }
  return rgba;
}

TEST(Swizzle, MortonIndexInterleavesThenAppendsTheLongerSide) {
  // y fills the lower bit of each pair. For (3, 1) in 4 x 4 the bits x1 y1 x0 y0 are 1011, which
  // is 11; in 4 x 2 the single y bit is used up and the rest of x goes on top, 111 or 7.
  EXPECT_EQ(mortonIndex(3, 1, 4, 4), 11u);
  EXPECT_EQ(mortonIndex(3, 1, 4, 2), 7u);
  EXPECT_EQ(mortonIndex(1, 3, 2, 4), 7u);
  EXPECT_EQ(mortonIndex(0, 0, 1, 1), 0u);
  const std::pair<uint32_t, uint32_t> pow2[] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {64, 64}, {65, 128}};
  for (const auto& [n, p] : pow2) EXPECT_EQ(nextPowerOfTwo(n), p) << n;
  EXPECT_EQ(floorLog2(0), 0u);
  EXPECT_EQ(floorLog2(1), 0u);
  EXPECT_EQ(floorLog2(96), 6u);
}

TEST(Swizzle, UnswizzleInvertsSwizzle) {
  const std::pair<uint32_t, uint32_t> sizes[] = {{1, 1}, {4, 4}, {8, 2}, {2, 8}, {5, 3}, {16, 16}, {3, 7}};
  for (const auto& [w, h] : sizes) {
    for (uint32_t bytes : {1u, 2u, 4u}) {
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(bytes));
      std::vector<uint8_t> linear(static_cast<size_t>(w) * h * bytes);
      // 13 is odd, so the pattern repeats only after 256 bytes and a misplaced texel differs from
      // its neighbours.
      for (size_t i = 0; i < linear.size(); ++i) linear[i] = static_cast<uint8_t>(i * 13 + 5);
      const auto swizzled = qvtools::swizzleTexels(linear.data(), w, h, bytes);
      EXPECT_EQ(swizzled.size(), swizzledSpan(w, h, bytes * 8));
      std::vector<uint8_t> back(linear.size(), 0xEE);
      // The writer counts bytes per texel and the reader bits, hence bytes * 8.
      libWinUnswizzle(back.data(), swizzled.data(), w, h, bytes * 8);
      EXPECT_EQ(back, linear);
    }
  }
  // 4-bit texels: rows padded to an even count, even texels in the low nibble.
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{4, 4}, {8, 2}, {2, 8}, {1, 1}}) {
    std::vector<uint8_t> indices(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i * 5 + 3) & 15);
    const auto swizzled = qvtools::swizzleNibbles(indices.data(), w, h);
    // A width of 1 becomes a pitch of 2, so each row starts on a whole byte; 4 stays 4.
    const uint32_t pitch = (w + 1) & ~1u;
    std::vector<uint8_t> packed(pitch * h / 2, 0);
    libWinUnswizzle(packed.data(), swizzled.data(), w, h, 4);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        const size_t at = static_cast<size_t>(y) * pitch + x;
        EXPECT_EQ((at & 1) ? packed[at / 2] >> 4 : packed[at / 2] & 15, indices[y * w + x]) << x << "," << y;
      }
  }
}

TEST(Swizzle, BlockOrderAndRowFlip) {
  std::vector<uint32_t> image(8 * 4), blocks(8 * 4, 0);
  for (uint32_t i = 0; i < image.size(); ++i) image[i] = i;  // texel (x, y) holds y * 8 + x
  ASSERT_TRUE(libWinBlockToMorton(blocks.data(), image.data(), 8, 4, 32));
  // Each 4 x 4 block is stored whole, in Morton order with y first: (0,0), (0,1), (1,0), (1,1).
  // The second block starts at index 16 with texel (4, 0), which holds 4.
  const uint32_t firstBlock[] = {0, 8, 1, 9, 16, 24, 17, 25, 2, 10, 3, 11, 18, 26, 19, 27};
  EXPECT_TRUE(std::equal(std::begin(firstBlock), std::end(firstBlock), blocks.begin()));
  EXPECT_EQ(blocks[16], 4u);
  EXPECT_FALSE(libWinBlockToMorton(blocks.data(), image.data(), 8, 4, 16));
  EXPECT_FALSE(libWinBlockToMorton(blocks.data(), image.data(), 6, 4, 32));
  std::vector<uint32_t> narrow(6, 0);
  // An image narrower than a block is copied in plain row order instead of being refused like the
  // width of 6.
  ASSERT_TRUE(libWinBlockToMorton(narrow.data(), image.data(), 2, 3, 32));
  EXPECT_TRUE(std::equal(narrow.begin(), narrow.end(), image.begin()));

  std::vector<uint32_t> flipped(8 * 4);
  texFlipRows32(flipped.data(), image.data(), 8, 4, 32);
  EXPECT_EQ(flipped[0], 24u);
  EXPECT_EQ(flipped[31], 7u);
}

TEST(DxtCompress, FrontEndCodes) {
  std::vector<uint8_t> src = gradient(96, 64), dst(96 * 64 * 2);
  // The codes tell the reasons apart: -1 for the size, -2 for a format the mode does not write, -3
  // for an unknown mode. 96 x 64 fails even though both sides are multiples of 4.
  EXPECT_EQ(texCompressDxt(src.data(), dst.data(), 64, 64, kTidDxt3, kDxtModeFast), -2);
  EXPECT_EQ(texCompressDxt(src.data(), dst.data(), 96, 64, kTidDxt1, kDxtModeFast), -1);
  EXPECT_EQ(texCompressDxt(src.data(), dst.data(), 64, 0, kTidDxt5, kDxtModeFast), -1);
  // Blocks are read whole, so a side that is not a multiple of 4 is refused too.
  EXPECT_EQ(texCompressDxt(src.data(), dst.data(), 64, 6, kTidDxt5, kDxtModeFast), -1);
  EXPECT_EQ(texCompressDxt(src.data(), dst.data(), 2, 4, kTidDxt1, kDxtModeFast), -1);
  EXPECT_EQ(texCompressDxt(src.data(), dst.data(), 64, 64, kTidDxt1, 7), -3);
  EXPECT_EQ(texCompressDxt(src.data(), dst.data(), 64, 64, kTidDxt1, 0), -3);
  EXPECT_EQ(texCompressDxt(src.data(), dst.data(), 64, 64, kTidDxt2, kDxtModeRangeFit), -2);
  for (int32_t mode : {kDxtModeIterativeClusterFit, kDxtModeClusterFit, kDxtModeRangeFit})
    for (int32_t format : {kTidDxt1, kTidDxt3, kTidDxt5})
      EXPECT_EQ(texCompressDxt(src.data(), dst.data(), 8, 8, format, mode), 0) << mode << " " << format;
  EXPECT_EQ(texCompressDxt(src.data(), dst.data(), 64, 12, kTidDxt5, kDxtModeFast), 0);
}

TEST(DxtCompress, FastEncoderBlocks) {
  std::vector<uint8_t> red(16 * 4);
  for (size_t i = 0; i < 16; ++i) {
    red[i * 4] = 255;
    red[i * 4 + 3] = 255;
  }
  uint8_t out[16];
  uint32_t bytes = 0;
  ASSERT_EQ(texFastDxt1(red.data(), out, 4, 4, &bytes), 0);
  EXPECT_EQ(bytes, 8u);
  // One colour gives two equal endpoints, 0xF800 with the low byte first, and index 0 for each
  // texel.
  const uint8_t dxt1[] = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(out, dxt1, 8), 0);

  std::vector<uint8_t> clear(16 * 4, 0);
  ASSERT_EQ(texFastDxt5(clear.data(), out, 4, 4, &bytes), 0);
  EXPECT_EQ(bytes, 16u);
  const uint8_t alpha[] = {0, 0, 0x49, 0x92, 0x24, 0x49, 0x92, 0x24};  // every index 1
  EXPECT_EQ(std::memcmp(out, alpha, 8), 0);

  // Encoded gradients decode close to the source (the decoder writes bytes 0 and 2 swapped).
  const auto src = gradient(16, 8);
  std::vector<uint8_t> blocks(16 * 8), decoded(16 * 8 * 4);
  ASSERT_EQ(texFastDxt5(src.data(), blocks.data(), 16, 8, nullptr), 0);
  ASSERT_TRUE(texDecodeDxt(blocks.data(), blocks.size(), kTidDxt5, 16, 8, decoded.data()));
  // Min/max endpoints cut the corner of blocks whose channels run apart, so bound the mean tightly.
  int worst = 0, total = 0;
  for (size_t i = 0; i < src.size(); i += 4) {
    const int order[] = {2, 1, 0, 3};
    for (int c = 0; c < 4; ++c) {
      const int e = std::abs(src[i + c] - decoded[i + order[c]]);
      worst = std::max(worst, e);
      total += e;
    }
  }
  EXPECT_LE(worst, 64);
  EXPECT_LE(total / static_cast<int>(src.size()), 12) << total;
}

TEST(DxtDecode, ColourAndAlphaModes) {
  uint8_t px[16 * 4];
  // c0 = c1: three-colour mode, index 3 is transparent black, index 0 the endpoint.
  const uint8_t same[] = {0x1F, 0x00, 0x1F, 0x00, 0xC0, 0, 0, 0};  // texel 3 index 3, others 0
  ASSERT_TRUE(texDecodeDxt(same, sizeof same, kTidDxt1, 4, 4, px));
  const uint8_t blue[] = {255, 0, 0, 255}, black[] = {0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(px, blue, 4), 0);
  EXPECT_EQ(std::memcmp(px + 12, black, 4), 0);
  // c0 > c1: four colours, interpolated on the 5- and 6-bit components before widening.
  const uint8_t four[] = {0x00, 0xF8, 0x1F, 0x00, 0x02, 0, 0, 0};  // texel 0 index 2
  ASSERT_TRUE(texDecodeDxt(four, sizeof four, kTidDxt1, 4, 4, px));
  // The bytes are blue, green, red, alpha. Index 2 takes two thirds of c0 and one third of c1: red
  // 21 of 31 widens to 172, blue 10 of 31 to 82.
  const uint8_t mixed[] = {82, 0, 172, 255};
  EXPECT_EQ(std::memcmp(px, mixed, 4), 0);

  const uint8_t dxt3[] = {0x21, 0xF0, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  ASSERT_TRUE(texDecodeDxt(dxt3, sizeof dxt3, kTidDxt3, 4, 4, px));
  // A 4-bit alpha is multiplied by 17, low nibble first: 0x21 gives texel 0 the value 1 * 17 and
  // texel 1 the value 2 * 17, and the 15 of texel 3 gives 255.
  EXPECT_EQ(px[3], 17);
  EXPECT_EQ(px[7], 34);
  EXPECT_EQ(px[15], 255);

  // Six interpolated alphas when a0 > a1; four plus 0 and 255 otherwise. Texel i has bits 3i.
  uint8_t dxt5[16] = {255, 0, 0x02, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
  ASSERT_TRUE(texDecodeDxt(dxt5, sizeof dxt5, kTidDxt5, 4, 4, px));
  // Index 2 with a0 > a1 is (6 * 255 + 0) / 7, rounded to 219. With the ends swapped below it is
  // (4 * 0 + 255) / 5 = 51.
  EXPECT_EQ(px[3], 219);
  dxt5[0] = 0;
  dxt5[1] = 255;
  dxt5[2] = 0xF2;  // texels 0, 1, 2 take indices 2, 6, 7
  dxt5[3] = 0x01;
  ASSERT_TRUE(texDecodeDxt(dxt5, sizeof dxt5, kTidDxt5, 4, 4, px));
  EXPECT_EQ(px[3], 51);
  EXPECT_EQ(px[7], 0);
  EXPECT_EQ(px[11], 255);

  // Edge blocks write only texels inside the image; short data is refused.
  std::vector<uint8_t> small(3 * 2 * 4, 0xEE);
  ASSERT_TRUE(texDecodeDxt(same, sizeof same, kTidDxt1, 3, 2, small.data()));
  EXPECT_EQ(small[0], 255);
  // Five texels across need two blocks, 16 bytes, and 8 are given.
  EXPECT_FALSE(texDecodeDxt(same, sizeof same, kTidDxt1, 5, 4, px));
  EXPECT_FALSE(texDecodeDxt(same, sizeof same, kTidDxt2, 4, 4, px));
}

TEST(DxtDecode, TidLevelsAndVerticalFlip) {
  for (int32_t format : {kTidDxt1, kTidDxt3, kTidDxt5}) {
    SCOPED_TRACE(format);
    const auto src = gradient(8, 8);
    const size_t level0 = static_cast<size_t>(tidDxtSize(8, 8, format)), level1 = static_cast<size_t>(tidDxtSize(4, 4, format));
    // Compression fills level 0 alone; level 1 keeps its zeros, which is why its decoded pixels
    // are not compared.
    std::vector<uint8_t> blocks(level0 + level1);
    ASSERT_EQ(texCompressDxt(src.data(), blocks.data(), 8, 8, format, kDxtModeClusterFit), 0);
    qvtools::TidDocument d;
    d.extended = true;
    qvtools::TidWriterImage img;
    img.width = img.height = 8;
    img.mipCount = 2;
    img.pixelFormatFlags = kTidPfDxt;
    img.fourCC = format == kTidDxt1 ? tidFourCC('D', 'X', 'T', '1') : format == kTidDxt3 ? tidFourCC('D', 'X', 'T', '3') : tidFourCC('D', 'X', 'T', '5');
    img.data = blocks;
    d.images.push_back(img);
    const auto bytes = qvtools::writeTid(d);
    TidImage tid;
    ASSERT_TRUE(tidOpen(tid, bytes.data(), bytes.size()));
    std::vector<uint8_t> plain(8 * 8 * 4), flippedPixels(8 * 8 * 4);
    ASSERT_TRUE(texDecodeTidDxt(tid, 0, 8, 8, plain.data()));
    EXPECT_TRUE(texDecodeTidDxt(tid, 1, 4, 4, flippedPixels.data()));
    EXPECT_FALSE(texDecodeTidDxt(tid, 2, 1, 1, flippedPixels.data()));
    // The size asked for has to match the level, 8 x 8 for level 0.
    EXPECT_FALSE(texDecodeTidDxt(tid, 0, 16, 16, flippedPixels.data()));

    std::vector<uint8_t> flipped(blocks.size());
    ASSERT_EQ(texFlipDxtVertical(format, blocks.data(), blocks.size(), 8, 8, 2, flipped.data(), format == kTidDxt1 ? 8 : 16), 0);
    ASSERT_TRUE(texDecodeDxt(flipped.data(), flipped.size(), format, 8, 8, flippedPixels.data()));
    // Equality is exact because the flip reorders blocks and the indices in them without
    // compressing again. A row is 8 * 4 = 32 bytes, and row 0 must match row 7.
    for (uint32_t y = 0; y < 8; ++y)
      EXPECT_EQ(std::memcmp(&flippedPixels[y * 32], &plain[(7 - y) * 32], 32), 0) << "row " << y;
    // The data ends after level 0 while two levels are asked for, so the flip is refused.
    EXPECT_EQ(texFlipDxtVertical(format, blocks.data(), level0, 8, 8, 2, flipped.data(), 16), -1);
  }
  uint8_t scratch[8];
  EXPECT_EQ(texFlipDxtVertical(kTidRgb, scratch, 8, 4, 4, 1, scratch, 8), -1);

  qvtools::TidDocument plain;
  qvtools::TidWriterImage rgba;
  rgba.width = rgba.height = 4;
  rgba.data.assign(64, 0);
  plain.images.push_back(rgba);
  const auto bytes = qvtools::writeTid(plain);
  TidImage tid;
  // The container opens like the others, but its image is not DXT, so texDecodeTidDxt has to
  // refuse it.
  ASSERT_TRUE(tidOpen(tid, bytes.data(), bytes.size()));
  uint8_t out[64];
  EXPECT_FALSE(texDecodeTidDxt(tid, 0, 4, 4, out));
}

}  // namespace
