#pragma once
// Builds ".ffu" bitmap font files: glyphs of 4-bit levels grouped into code ranges (one range per run
// of consecutive codes), with an optional palette block. FfuTrueType.h makes the glyphs from a
// TrueType font; tests build small ones by hand.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

struct FfuWriterGlyph {
  uint32_t code = 0;  // the character's bytes packed big-endian (Shift-JIS 0x82A0, UTF-8 0xE38182)
  uint8_t width = 0;
  uint8_t height = 0;            // rows stored, from the top of the cell
  std::vector<uint8_t> levels;   // width x height values 0..15, rows top to bottom
};

struct FfuDocument {
  uint8_t cellWidth = 0;
  uint8_t cellHeight = 0;
  uint8_t textEncoding = 0;    // 0 Shift-JIS, 1 UTF-8
  uint8_t pixelEncoding = 3;   // 3: 4 bits a pixel
  uint8_t topTrim = 0;
  uint8_t bottomTrim = 0;
  bool palette = false;
  uint8_t palettes[16][16][4] = {};  // R, G, B, A (stored B, G, R, A)
  std::vector<FfuWriterGlyph> glyphs;  // any order; codes must differ
};

// The file bytes; empty (with the reason in `error`) for repeated codes, more than 65536 glyphs or a
// glyph whose levels do not match its size.
std::vector<uint8_t> writeFfu(const FfuDocument& doc, std::string* error = nullptr);

// A glyph of width x height whose every pixel is `level` (0 leaves it blank).
FfuWriterGlyph ffuSolidGlyph(uint32_t code, uint8_t width, uint8_t height, uint8_t level);

}  // namespace qvtools
