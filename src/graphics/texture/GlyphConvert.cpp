/*
 * Converts font glyphs into atlas cells through a table indexed by target group and source mode.
 * For 4-bit atlases a glyph is unpacked into a scratch grid, which is then copied to the cell, so
 * the source formats share one clipped writer. The 32-bit path skips the grid and writes texels
 * straight from the source nibbles. Both stay within the stated source and target sizes, and a
 * short glyph leaves fill values instead of stopping the conversion with an error.
 */
#include "graphics/texture/GlyphConvert.h"

#include <algorithm>
#include <cstring>

namespace {

// Expands the three value bits of a run-length nibble to a 4-bit texel when font flag bit 0 is
// clear; with the flag set the bits are used as they are.
constexpr uint8_t kRleTable[8] = {0, 2, 4, 5, 7, 10, 13, 15};

int unsupported(const GlyphTarget&, const GlyphSource&) { return -1; }

struct Grid {
  uint8_t texel[kGlyphGrid * kGlyphGrid];
  void put(uint32_t row, uint32_t column, uint8_t v) {
    if (row < kGlyphGrid && column < kGlyphGrid) texel[row * kGlyphGrid + column] = v;
  }
  // Merges into the fill value instead of replacing it, so a set bit over background 8 gives 8 | 3
  // = 11.
  void orInto(uint32_t row, uint32_t column, uint8_t v) {
    if (row < kGlyphGrid && column < kGlyphGrid) texel[row * kGlyphGrid + column] |= v;
  }
};

// Source rows and bytes per row; glyphs taller than the grid stop at its last row.
struct Layout {
  uint32_t rows;
  uint32_t rowBytes;
  size_t bytes;  // readable source bytes
};

Layout layoutOf(const GlyphSource& s) {
  Layout l;
  if (s.rows == 0) {
    l.rows = 1;
    l.rowBytes = 1;
  } else {
    l.rows = s.rows;
    // The division drops any remainder: 96 bytes over 24 rows give 4 bytes a row, which is 32
    // one-bit or 8 four-bit texels.
    l.rowBytes = s.byteCount / s.rows;
  }
  l.bytes = s.data != nullptr ? std::min<size_t>(s.size, s.rows == 0 ? 1 : s.byteCount) : 0;
  return l;
}

// Unpacks fixed-width texels (1, 2 or 4 bits, most significant first) row by row into the grid.
void decodePacked(Grid& g, const GlyphSource& s, uint32_t bits, bool orThree) {
  const Layout l = layoutOf(s);
  const uint32_t perByte = 8 / bits, mask = (1u << bits) - 1;
  for (uint32_t r = 0; r < l.rows && r < kGlyphGrid; ++r) {
    for (uint32_t b = 0; b < l.rowBytes; ++b) {
      const size_t at = static_cast<size_t>(r) * l.rowBytes + b;
      if (at >= l.bytes) return;
      const uint8_t byte = s.data[at];
      for (uint32_t k = 0; k < perByte; ++k) {
        // For 2-bit texels, byte 0xB4 yields 2, 3, 1, 0 from left to right.
        const uint8_t v = static_cast<uint8_t>((byte >> (8 - bits * (k + 1))) & mask);
        const uint32_t column = b * perByte + k;
        if (orThree) {
          if (v != 0) g.orInto(r, column, 3);
        } else {
          g.put(r, column, v);
        }
      }
    }
  }
}

// Nibble stream: a nibble without bit 3 is one texel; with bit 3 it starts a run whose 12-bit length
// follows in three nibbles. Rows wrap after the glyph width; texels past the grid are dropped.
void decodeRle(Grid& g, const GlyphSource& s) {
  const Layout l = layoutOf(s);
  const uint32_t width = s.glyphWidth;
  if (width == 0) return;
  const uint32_t rows = std::min<uint32_t>(l.rows, kGlyphGrid);
  const uint8_t* table = (s.fontFlags & 1u) != 0 ? nullptr : kRleTable;
  // Both the nibble count and the row limit bound the loop below, so a stream that ends early
  // leaves the rest of the grid at its fill value.
  const size_t nibbles = l.bytes * 2;
  size_t n = 0;
  auto nibble = [&](size_t i) -> uint8_t { return (i & 1u) == 0 ? s.data[i / 2] >> 4 : s.data[i / 2] & 15; };
  uint32_t row = 0, column = 0;
  auto emit = [&](uint8_t v) {
    g.put(row, column, v);
    if (++column == width) {
      column = 0;
      ++row;
    }
  };
  while (n < nibbles && row < rows) {
    const uint8_t head = nibble(n++);
    const uint8_t value = table != nullptr ? table[head & 7] : static_cast<uint8_t>(head & 7);
    if ((head & 8u) == 0) {
      emit(value);
      continue;
    }
    // A run whose length is cut off by the end of the data is dropped whole.
    if (n + 3 > nibbles) break;
    uint32_t count = 0;
    // The nibbles 9, 0, 1, 4 mean value bits 1 repeated 0x014 = 20 times. A run may cross row
    // ends, since emit does the wrapping, and a length of 0 writes nothing.
    for (int k = 0; k < 3; ++k) count = (count << 4) | nibble(n++);
    for (uint32_t i = 0; i < count && row < rows; ++i) emit(value);
  }
}

// Copies the cell from the grid into the 4-bit atlas, even texels in the low nibble.
void copyTo4(const Grid& g, const GlyphTarget& t) {
  if (t.pixels == nullptr || t.pitch <= 0 || t.x < 0 || t.y < 0) return;
  const uint32_t width = static_cast<uint32_t>(std::clamp(t.width, 0, kGlyphGrid));
  const uint32_t height = static_cast<uint32_t>(std::clamp(t.height, 0, kGlyphGrid));
  const uint64_t rowBytes = static_cast<uint64_t>(t.pitch) / 2;
  // Texels are stored in pairs, starting from the byte that holds x, so x and the pitch are
  // expected to be even. Pitch 512 with x = 6 and y = 2 starts at byte (1024 + 6) / 2 = 515. An
  // odd width also writes the grid's next column.
  const uint64_t first = (static_cast<uint64_t>(t.pitch) * static_cast<uint64_t>(t.y) + static_cast<uint64_t>(t.x)) / 2;
  for (uint32_t r = 0; r < height; ++r) {
    for (uint32_t c = 0; c < width; c += 2) {
      const uint64_t at = first + r * rowBytes + c / 2;
      if (at >= t.size) continue;
      const uint8_t lo = g.texel[r * kGlyphGrid + c];
      const uint8_t hi = c + 1 < kGlyphGrid ? g.texel[r * kGlyphGrid + c + 1] : 0;
      t.pixels[at] = static_cast<uint8_t>((lo & 15) | ((hi & 15) << 4));
    }
  }
}

int to4(const GlyphTarget& t, const GlyphSource& s, int mode) {
  // One grid for each thread keeps 16 KB off the stack and lets threads convert at the same time.
  // It still holds the previous glyph, so it must be refilled before decoding.
  static thread_local Grid grid;
  std::memset(grid.texel, (s.fontFlags & 1u) != 0 ? s.background : 0, sizeof grid.texel);
  if (s.data != nullptr) {
    switch (mode) {
      case 1: decodePacked(grid, s, 1, true); break;
      case 2: decodePacked(grid, s, 2, false); break;
      case 3: decodePacked(grid, s, 4, false); break;
      default: decodeRle(grid, s); break;
    }
  }
  copyTo4(grid, t);
  // The result is 0 even without source data, in which case the cell receives only the fill value.
  return 0;
}

void put32(const GlyphTarget& t, uint32_t column, uint32_t row, const uint8_t v[4]) {
  // Pitch is in texels here, so the index is multiplied by 4 to get bytes; a texel that would not
  // fit entirely is skipped.
  const uint64_t at = (static_cast<uint64_t>(t.y + row) * static_cast<uint64_t>(t.pitch) + t.x + column) * 4;
  if (at + 4 <= t.size) std::memcpy(t.pixels + at, v, 4);
}

}  // namespace

int texGlyph4From1(const GlyphTarget& t, const GlyphSource& s) { return to4(t, s, 1); }
int texGlyph4From2(const GlyphTarget& t, const GlyphSource& s) { return to4(t, s, 2); }
int texGlyph4From4(const GlyphTarget& t, const GlyphSource& s) { return to4(t, s, 3); }
int texGlyph4FromRle(const GlyphTarget& t, const GlyphSource& s) { return to4(t, s, 5); }

int texGlyph32From4(const GlyphTarget& t, const GlyphSource& s) {
  if (t.pixels == nullptr || t.pitch <= 0 || t.x < 0 || t.y < 0) return 0;
  const Layout l = layoutOf(s);
  const bool palette = (s.fontFlags & 1u) != 0 && s.palette != nullptr;
  const uint32_t width = static_cast<uint32_t>(std::clamp(t.width, 0, kGlyphGrid));
  const uint32_t height = static_cast<uint32_t>(std::clamp(t.height, 0, kGlyphGrid));
  const uint32_t columns = std::min<uint32_t>(width, l.rowBytes * 2);
  static const int kOrders[3][4] = {{3, 0, 1, 2}, {0, 1, 2, 3}, {2, 1, 0, 3}};
  const int* order = kOrders[std::clamp(s.channelOrder, 0, 2)];
  const uint8_t zero[4] = {0, 0, 0, 0};
  for (uint32_t r = 0; r < height; ++r) {
    // The row is cleared first, so columns beyond the source width end up as four zero bytes. Rows
    // beyond the source differ: they are drawn below as nibble 0, through the palette or as zero
    // intensity.
    for (uint32_t c = 0; c < width; ++c) put32(t, c, r, zero);
    for (uint32_t c = 0; c < columns; ++c) {
      uint8_t nib = 0;
      const size_t at = static_cast<size_t>(r) * l.rowBytes + c / 2;
      if (r < l.rows && at < l.bytes) nib = (c & 1u) == 0 ? s.data[at] >> 4 : s.data[at] & 15;
      uint8_t v[4];
      if (palette) {
        // The nibble reaches 15, so the palette must hold 64 bytes; the order table then picks
        // which entry byte goes to each output byte.
        const uint8_t* e = s.palette + nib * 4;
        for (int k = 0; k < 4; ++k) v[k] = e[order[k]];
      } else {
        v[1] = v[2] = 255;
        if (s.channelOrder == 0) {
          // Without a palette the nibble scales one byte and the others stay 255: nibble 8 gives
          // 136, 255, 255, 255 for order 0 and 255, 255, 255, 136 otherwise.
          v[0] = static_cast<uint8_t>(nib * 17);
          v[3] = 255;
        } else {
          v[0] = 255;
          v[3] = static_cast<uint8_t>(nib * 17);
        }
      }
      put32(t, c, r, v);
    }
  }
  return 0;
}

TexConvertHooks& texConvertHooks() {
  // Built once, on first use. The reference is writable, so a replaced entry affects later
  // conversions in the whole process.
  static TexConvertHooks hooks = [] {
    TexConvertHooks h;
    // Every slot is filled first, so combinations not set below return -1 instead of calling a
    // null pointer.
    for (auto& g : h.glyph) g = unsupported;
    h.glyph[kGlyphGroup32 * kGlyphModes + 3] = texGlyph32From4;
    h.glyph[kGlyphGroup4 * kGlyphModes + 1] = texGlyph4From1;
    h.glyph[kGlyphGroup4 * kGlyphModes + 2] = texGlyph4From2;
    h.glyph[kGlyphGroup4 * kGlyphModes + 3] = texGlyph4From4;
    h.glyph[kGlyphGroup4 * kGlyphModes + 5] = texGlyph4FromRle;
    return h;
  }();
  return hooks;
}

int texConvertGlyph(int32_t group, int32_t mode, const GlyphTarget& target, const GlyphSource& source) {
  if (group < 0 || group > kGlyphGroup8 || mode < 0 || mode >= kGlyphModes) return -1;
  // Group 1 with mode 2 selects slot 1 * 6 + 2 = 8; the range check above keeps the highest at 17,
  // the last of 18.
  GlyphConverter fn = texConvertHooks().glyph[group * kGlyphModes + mode];
  return fn != nullptr ? fn(target, source) : -1;
}
