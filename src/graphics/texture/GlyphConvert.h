#pragma once
// Glyph converters that the font glyph cache reaches through a table of conversion hooks: 1-, 2-,
// 4-bit and run-length glyphs into 4-bit atlas cells, and 4-bit glyphs into 32-bit texels.

#include <cstddef>
#include <cstdint>

constexpr int32_t kGlyphGroup32 = 0;
constexpr int32_t kGlyphGroup4 = 1;
constexpr int32_t kGlyphGroup8 = 2;
constexpr int32_t kGlyphModes = 6;
constexpr int32_t kGlyphGrid = 128;  // glyphs are decoded through a 128 x 128 scratch grid

// Where a glyph goes: a cell of width x height texels at (x, y) in an atlas of `pitch` texels a row.
struct GlyphTarget {
  uint8_t* pixels = nullptr;
  size_t size = 0;  // bytes of `pixels`; texels outside are not written
  int32_t pitch = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// A glyph as the font file gives it.
struct GlyphSource {
  const uint8_t* data = nullptr;
  size_t size = 0;          // bytes of `data`
  uint32_t glyphWidth = 0;  // texels a row (run-length glyphs wrap after it)
  uint32_t rows = 0;        // source rows; 0 counts as one row of one byte
  uint32_t byteCount = 0;   // source bytes of the glyph
  uint8_t fontFlags = 0;    // bit 0: palette colours and background fill
  uint8_t background = 0;
  const uint8_t* palette = nullptr;  // 16 entries of 4 bytes (32-bit target with flag bit 0)
  int32_t channelOrder = 0;
};

using GlyphConverter = int (*)(const GlyphTarget& target, const GlyphSource& source);

struct TexConvertHooks {
  void* (*allocate)(size_t size) = nullptr;
  void* (*allocateAligned)(size_t size, size_t alignment) = nullptr;
  void (*release)(void* block) = nullptr;
  GlyphConverter glyph[3 * kGlyphModes] = {};  // group x 6 + mode
};

// The process-wide hook table, its glyph entries filled.
TexConvertHooks& texConvertHooks();
// Converts through the table: -1 (nothing written) for an unsupported group and mode, else 0.
int texConvertGlyph(int32_t group, int32_t mode, const GlyphTarget& target, const GlyphSource& source);

int texGlyph4From1(const GlyphTarget& target, const GlyphSource& source);
int texGlyph4From2(const GlyphTarget& target, const GlyphSource& source);
int texGlyph4From4(const GlyphTarget& target, const GlyphSource& source);
int texGlyph4FromRle(const GlyphTarget& target, const GlyphSource& source);
int texGlyph32From4(const GlyphTarget& target, const GlyphSource& source);
