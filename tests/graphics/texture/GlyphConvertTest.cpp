#include "graphics/texture/GlyphConvert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A 4-bit atlas of `pitch` texels a row and `rows` rows, filled with a marker.
struct Atlas4 {
  int32_t pitch;
  std::vector<uint8_t> bytes;
  Atlas4(int32_t p, int32_t rows) : pitch(p), bytes(static_cast<size_t>(p) * rows / 2, 0xEE) {}
  GlyphTarget cell(int32_t x, int32_t y, int32_t w, int32_t h) {
    return GlyphTarget{bytes.data(), bytes.size(), pitch, x, y, w, h};
  }
  int texel(int32_t x, int32_t y) const {
    const size_t at = static_cast<size_t>(y) * pitch + x;
    return (at & 1) != 0 ? bytes[at / 2] >> 4 : bytes[at / 2] & 15;
  }
};

GlyphSource source(const std::vector<uint8_t>& data, uint32_t width, uint32_t rows, uint8_t flags = 1) {
  GlyphSource s;
  s.data = data.data();
  s.size = data.size();
  s.glyphWidth = width;
  s.rows = rows;
  s.byteCount = static_cast<uint32_t>(data.size());
  s.fontFlags = flags;
  return s;
}

TEST(GlyphConvert, RunLengthNibbles) {
  // 0x9 starts a run of value 1 whose length 0x005 follows; then single texels 3 and 2.
  const std::vector<uint8_t> data = {0x90, 0x05, 0x32};
  Atlas4 atlas(8, 2);
  ASSERT_EQ(texConvertGlyph(kGlyphGroup4, 5, atlas.cell(0, 0, 8, 1), source(data, 8, 1)), 0);
  const int expected[] = {1, 1, 1, 1, 1, 3, 2, 0};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(atlas.texel(x, 0), expected[x]) << x;
  EXPECT_EQ(atlas.texel(0, 1), 0xE);  // outside the cell: untouched

  // Without flag bit 0 values map through the fixed table and the background is 0.
  GlyphSource plain = source(data, 8, 1, 0);
  plain.background = 9;
  ASSERT_EQ(texConvertGlyph(kGlyphGroup4, 5, atlas.cell(0, 0, 8, 1), plain), 0);
  const int mapped[] = {2, 2, 2, 2, 2, 5, 4, 0};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(atlas.texel(x, 0), mapped[x]) << x;
}

TEST(GlyphConvert, RunsAndSizesStayInsideTheGrid) {
  // Runs of 4095 texels in a 128-wide glyph of 200 rows fill rows past 64 and stop at the grid.
  const std::vector<uint8_t> data = {0xBF, 0xFF, 0xBF, 0xFF, 0xBF, 0xFF, 0xBF, 0xFF, 0xBF, 0xFF};
  Atlas4 atlas(256, 256);
  GlyphSource tall = source(data, 128, 200);
  ASSERT_EQ(texConvertGlyph(kGlyphGroup4, 5, atlas.cell(0, 0, 300, 300), tall), 0);
  EXPECT_EQ(atlas.texel(0, 100), 3);
  EXPECT_EQ(atlas.texel(127, 127), 3);
  EXPECT_EQ(atlas.texel(128, 0), 0xE);  // the cell is clamped to 128 x 128
  EXPECT_EQ(atlas.texel(0, 128), 0xE);

  // A glyph wider than the grid wraps after its own width; texels past column 127 are dropped.
  const std::vector<uint8_t> wide = {0x9F, 0xFF, 0x91, 0x2C, 0x20};  // 4095 x 1, then 300 x 1, then 2
  GlyphSource w = source(wide, 300, 30);
  ASSERT_EQ(texConvertGlyph(kGlyphGroup4, 5, atlas.cell(0, 0, 128, 20), w), 0);
  EXPECT_EQ(atlas.texel(0, 13), 1);
  EXPECT_EQ(atlas.texel(0, 14), 1);
  EXPECT_EQ(atlas.texel(0, 15), 0);
}

TEST(GlyphConvert, PackedModes) {
  Atlas4 atlas(8, 2);
  // Mode 1: set bits OR the value 3 into the background.
  GlyphSource one = source({0xA1, 0x80}, 8, 2);
  const std::vector<uint8_t> oneData = {0xA1, 0x80};
  one.data = oneData.data();
  one.background = 4;
  ASSERT_EQ(texConvertGlyph(kGlyphGroup4, 1, atlas.cell(0, 0, 8, 2), one), 0);
  EXPECT_EQ(atlas.texel(0, 0), 7);
  EXPECT_EQ(atlas.texel(1, 0), 4);
  EXPECT_EQ(atlas.texel(7, 0), 7);
  EXPECT_EQ(atlas.texel(0, 1), 7);
  // Mode 2: four 2-bit texels a byte, most significant first.
  const std::vector<uint8_t> two = {0x1B};
  ASSERT_EQ(texConvertGlyph(kGlyphGroup4, 2, atlas.cell(0, 0, 4, 1), source(two, 4, 1)), 0);
  EXPECT_EQ(atlas.texel(0, 0), 0);
  EXPECT_EQ(atlas.texel(3, 0), 3);
  // Mode 3: two nibbles a byte, high first; a row count of 0 reads one byte.
  const std::vector<uint8_t> four = {0x5A, 0x77};
  ASSERT_EQ(texConvertGlyph(kGlyphGroup4, 3, atlas.cell(0, 0, 4, 1), source(four, 4, 0, 0)), 0);
  EXPECT_EQ(atlas.texel(0, 0), 5);
  EXPECT_EQ(atlas.texel(1, 0), 10);
  EXPECT_EQ(atlas.texel(2, 0), 0);
}

TEST(GlyphConvert, FourBitGlyphTo32BitTexels) {
  const std::vector<uint8_t> data = {0x1F};
  std::vector<uint8_t> pixels(4 * 4 * 2, 0xEE);
  GlyphTarget t{pixels.data(), pixels.size(), 4, 0, 0, 3, 2};
  GlyphSource s = source(data, 2, 1, 0);
  s.channelOrder = 1;
  ASSERT_EQ(texConvertGlyph(kGlyphGroup32, 3, t, s), 0);
  const uint8_t first[] = {255, 255, 255, 17}, second[] = {255, 255, 255, 255}, cleared[] = {0, 0, 0, 0},
                nextRow[] = {255, 255, 255, 0};
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), std::vector<uint8_t>(first, first + 4));
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 4, pixels.begin() + 8), std::vector<uint8_t>(second, second + 4));
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 8, pixels.begin() + 12), std::vector<uint8_t>(cleared, cleared + 4));
  EXPECT_EQ(pixels[12], 0xEE);  // past the cell
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 16, pixels.begin() + 20), std::vector<uint8_t>(nextRow, nextRow + 4));

  // With flag bit 0 the palette entry goes out in the channel order (2: bytes 2, 1, 0, 3).
  std::vector<uint8_t> palette(64, 0);
  palette[4] = 10;
  palette[5] = 20;
  palette[6] = 30;
  palette[7] = 40;
  s.fontFlags = 1;
  s.palette = palette.data();
  s.channelOrder = 2;
  ASSERT_EQ(texConvertGlyph(kGlyphGroup32, 3, t, s), 0);
  const uint8_t ordered[] = {30, 20, 10, 40};
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4), std::vector<uint8_t>(ordered, ordered + 4));
}

TEST(GlyphConvert, UnsupportedEntriesWriteNothing) {
  const std::vector<uint8_t> data = {0xFF};
  Atlas4 atlas(8, 1);
  const std::pair<int32_t, int32_t> unsupported[] = {{kGlyphGroup4, 0}, {kGlyphGroup4, 4}, {kGlyphGroup32, 1},
                                                     {kGlyphGroup8, 3}, {3, 1},            {kGlyphGroup4, 6}};
  for (const auto& [group, mode] : unsupported) {
    EXPECT_EQ(texConvertGlyph(group, mode, atlas.cell(0, 0, 8, 1), source(data, 8, 1)), -1) << group << "/" << mode;
    EXPECT_EQ(atlas.bytes[0], 0xEE);
  }
}

}  // namespace
