/*
 * Reads a font file in place: ffuOpen copies the header fields into an FfuFont, and the other
 * functions work out positions from those offsets on each call. A glyph is reached by turning a
 * code into an index with ffuFindGlyph, then reading that index with ffuReadGlyph. These readers
 * lean on the checks ffuOpen made, so an FfuFont must come from it or be empty; an empty one gives
 * no ranges, no glyphs and no colours.
 */
#include "ui/font/FfuFile.h"

#include <algorithm>

#include "base/ByteReader.h"
#include "base/Log.h"

namespace {

uint16_t u16(const uint8_t* p) { return qv::loadU16(p, qv::Endian::Little); }
uint32_t u32(const uint8_t* p) { return qv::loadU32(p, qv::Endian::Little); }

bool refuse(const char* reason, uint64_t a = 0, uint64_t b = 0) {
  QV_LOG_WARN("font: refused: %s (%llu, %llu)", reason, static_cast<unsigned long long>(a),
              static_cast<unsigned long long>(b));
  return false;
}

}  // namespace

bool ffuOpen(FfuFont& font, const uint8_t* data, size_t size) {
  font = FfuFont();
  if (data == nullptr) return refuse("no data");
  if (size < kFfuHeaderSize) return refuse("shorter than its header", size, kFfuHeaderSize);
  if (u16(data) != kFfuSignature) return refuse("not a font file (signature)", u16(data), kFfuSignature);
  // Filled apart from the caller's font, so a refusal below leaves that one empty rather than half
  // read.
  FfuFont f;
  f.data = data;
  f.size = size;
  f.rangeCount = u16(data + 2);
  f.value4 = u32(data + 4);
  f.pixelEncoding = data[8];
  f.cellWidth = data[9];
  f.cellHeight = data[10];
  f.value11 = data[11];
  f.textEncoding = data[12];
  f.topTrim = data[13];
  f.bottomTrim = data[14];
  f.flags = data[15];
  f.value16 = u32(data + 16);
  f.rangeOffset = u32(data + 20);
  f.glyphOffset = u32(data + 24);
  f.bitmapOffset = u32(data + 28);
  if ((f.flags & kFfuFlagPalette) != 0 && !qv::rangeInside(kFfuPaletteOffset, kFfuPaletteBytes, size))
    return refuse("palette flag set but the palettes do not fit", size, kFfuPaletteOffset + kFfuPaletteBytes);
  if (!qv::rangeInside(f.rangeOffset, static_cast<uint64_t>(f.rangeCount) * kFfuRangeSize, size))
    return refuse("code range table outside the file", f.rangeOffset, f.rangeCount);
  // ffuReadGlyph subtracts this offset from the size; an offset past the end would wrap that
  // difference to a huge bound.
  if (f.bitmapOffset > size) return refuse("bitmap area outside the file", f.bitmapOffset, size);
  font = f;
  return true;
}

uint32_t ffuNamedGlyphCount(const FfuFont& font) {
  // Indexes are 16-bit and wrap, so a range of 65536 codes or more names every one.
  uint32_t count = 0;
  for (uint32_t i = 0; i < font.rangeCount; ++i) {
    const FfuRange r = ffuRange(font, i);
    if (r.end <= r.first) continue;
    // Codes 0x20 up to 0x7F starting at glyph 10 name 95 glyphs: last is 104, so the count is at
    // least 105.
    const uint64_t last = static_cast<uint64_t>(r.glyph) + (r.end - r.first) - 1;
    count = std::max<uint32_t>(count, last > 0xFFFF ? 0x10000 : static_cast<uint32_t>(last) + 1);
  }
  return count;
}

FfuRange ffuRange(const FfuFont& font, uint32_t index) {
  FfuRange r;
  if (font.data == nullptr || index >= font.rangeCount) return r;
  const uint8_t* p = font.data + font.rangeOffset + static_cast<size_t>(index) * kFfuRangeSize;
  r.first = u32(p);
  r.end = u32(p + 4);
  r.glyph = u16(p + 8);
  return r;
}

int32_t ffuFindGlyph(const FfuFont& font, uint32_t code) {
  for (uint32_t i = 0; i < font.rangeCount; ++i) {
    const FfuRange r = ffuRange(font, i);
    if (r.first > code) break;
    // Unsigned arithmetic cut to 16 bits: with first 0x41 and glyph 10, code 0x43 gives 12, and a
    // sum of 65537 wraps to 1.
    if (code < r.end) return static_cast<uint16_t>(r.glyph - r.first + code);
  }
  return -1;
}

FfuGlyphStatus ffuReadGlyph(const FfuFont& font, uint32_t index, FfuGlyph& out) {
  out = FfuGlyph();
  if (font.data == nullptr) return FfuGlyphStatus::RecordOutside;
  // Worked out in 64 bits, so a large index cannot wrap back into the file.
  const uint64_t at = static_cast<uint64_t>(font.glyphOffset) + static_cast<uint64_t>(index) * kFfuGlyphSize;
  if (!qv::rangeInside(at, kFfuGlyphSize, font.size)) return FfuGlyphStatus::RecordOutside;
  const uint8_t* g = font.data + at;
  const uint16_t bytes = u16(g + 2);
  const uint32_t offset = u32(g + 4);
  if (!qv::rangeInside(offset, bytes, font.size - font.bitmapOffset)) return FfuGlyphStatus::BitmapOutside;
  out.width = g[0];
  out.height = g[1];
  out.size = bytes;
  out.bitmap = font.data + font.bitmapOffset + offset;
  return FfuGlyphStatus::Ok;
}

bool ffuPaletteColour(const FfuFont& font, uint32_t palette, uint32_t colour, uint8_t rgba[4]) {
  if (font.data == nullptr || (font.flags & kFfuFlagPalette) == 0 || palette > 15 || colour > 15) return false;
  // The flag implies that ffuOpen found the palette bytes present. Palette 1, colour 2 is entry
  // 18, at byte 40 + 72 = 112.
  const uint8_t* p = font.data + kFfuPaletteOffset + (palette * 16 + colour) * 4;
  rgba[0] = p[2];
  rgba[1] = p[1];
  rgba[2] = p[0];
  rgba[3] = p[3];
  return true;
}
