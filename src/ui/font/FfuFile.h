#pragma once
// The ".ffu" bitmap font file: a little-endian header, a table of code ranges, a table of glyph
// records and an area of glyph bitmaps (rows of 4-bit pixels, high nibble on the left). The header
// holds no glyph count, and only the records the range walk reaches are ever read, so ffuOpen checks
// the header and the range table and ffuGlyph checks each record, and its bitmap, when it is read: a
// damaged glyph is refused alone and the rest of the font stays usable. Everything read through an
// FfuFont lies inside the file.

#include <cstddef>
#include <cstdint>

constexpr uint16_t kFfuSignature = 0x4655;  // the bytes 'U' 'F'
constexpr size_t kFfuHeaderSize = 40;
constexpr size_t kFfuPaletteOffset = 40;
constexpr size_t kFfuPaletteBytes = 16 * 16 * 4;  // 16 palettes of 16 colours, B G R A
constexpr size_t kFfuRangeSize = 12;
constexpr size_t kFfuGlyphSize = 8;
constexpr uint8_t kFfuFlagPalette = 0x1;
constexpr uint8_t kFfuPixel4 = 3;         // 4 bits a pixel: the encoding glyph atlases take
constexpr uint8_t kFfuTextSjis = 0;
constexpr uint8_t kFfuTextUtf8 = 1;

struct FfuGlyph {
  uint8_t width = 0;
  uint8_t height = 0;   // rows stored
  uint16_t size = 0;    // bitmap bytes
  const uint8_t* bitmap = nullptr;  // inside the file
};

struct FfuRange {
  uint32_t first = 0;
  uint32_t end = 0;  // exclusive
  uint16_t glyph = 0;  // glyph index of `first`
};

// A checked view of a font file; the bytes must outlive it.
struct FfuFont {
  const uint8_t* data = nullptr;
  size_t size = 0;
  uint16_t rangeCount = 0;
  uint32_t value4 = 0;   // stored words nothing in the layout reads
  uint32_t value16 = 0;
  uint8_t pixelEncoding = 0;
  uint8_t cellWidth = 0;
  uint8_t cellHeight = 0;
  uint8_t value11 = 0;
  uint8_t textEncoding = 0;
  uint8_t topTrim = 0;
  uint8_t bottomTrim = 0;
  uint8_t flags = 0;
  uint32_t rangeOffset = 0;
  uint32_t glyphOffset = 0;
  uint32_t bitmapOffset = 0;
};

// Checks the header and the range table. False (with the reason logged) for a null or short file, a
// wrong signature, palettes, a range table or a bitmap area that do not lie inside the file.
bool ffuOpen(FfuFont& font, const uint8_t* data, size_t size);

FfuRange ffuRange(const FfuFont& font, uint32_t index);
// Walks the ranges in file order (sorted by first code) and stops at the first one that begins above
// the code. -1 when the code has no glyph.
int32_t ffuFindGlyph(const FfuFont& font, uint32_t code);
enum class FfuGlyphStatus { Ok, RecordOutside, BitmapOutside };
// The glyph record, checked now: its 8 bytes must lie inside the file and its bitmap inside the
// bitmap area. Anything but Ok leaves `out` empty.
FfuGlyphStatus ffuReadGlyph(const FfuFont& font, uint32_t index, FfuGlyph& out);
inline bool ffuGlyph(const FfuFont& font, uint32_t index, FfuGlyph& out) {
  return ffuReadGlyph(font, index, out) == FfuGlyphStatus::Ok;
}
// Records the ranges name (highest glyph index + 1, 65536 when a range wraps the 16-bit index); what
// a tool can show, not a count the file stores or the cache relies on.
uint32_t ffuNamedGlyphCount(const FfuFont& font);
// Colour `colour` of palette `palette` as R, G, B, A; false without the palette flag.
bool ffuPaletteColour(const FfuFont& font, uint32_t palette, uint32_t colour, uint8_t rgba[4]);
// A valid trim band (bottom set and below the top).
inline bool ffuHasTrim(const FfuFont& font) { return font.bottomTrim != 0 && font.bottomTrim > font.topTrim; }
