/*
 * Checks and sorts the glyphs, folds neighbouring codes into ranges, packs the bitmaps and only
 * then writes the file front to back. The header holds the offsets of all later blocks, so their
 * sizes must be known before the first byte goes out. Ranges, glyph entries and bitmaps all follow
 * the sorted glyph order, and a range finds its glyphs by the index of its first one.
 */
#include "FfuWriter.h"

#include <algorithm>

#include "ByteWriter.h"

namespace qvtools {
namespace {

constexpr uint16_t kSignature = 0x4655;
constexpr size_t kHeaderSize = 40;
constexpr size_t kPaletteBytes = 16 * 16 * 4;

std::vector<uint8_t> failed(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return {};
}

std::vector<uint8_t> packRows(const FfuWriterGlyph& g) {
  // Two pixels share a byte, the left one in the high half, and each row starts on a new byte: a
  // width of 5 takes 3 bytes.
  const size_t rowBytes = (static_cast<size_t>(g.width) + 1) / 2;
  std::vector<uint8_t> out(rowBytes * g.height, 0);
  for (size_t y = 0; y < g.height; ++y) {
    for (size_t x = 0; x < g.width; ++x) {
      const uint8_t v = static_cast<uint8_t>(g.levels[y * g.width + x] & 15);
      out[y * rowBytes + x / 2] |= (x & 1) == 0 ? static_cast<uint8_t>(v << 4) : v;
    }
  }
  return out;
}

}  // namespace

std::vector<uint8_t> writeFfu(const FfuDocument& doc, std::string* error) {
  std::vector<const FfuWriterGlyph*> glyphs;
  for (const FfuWriterGlyph& g : doc.glyphs) {
    // packRows indexes the levels by width and height without checking, so the sizes must agree
    // here.
    if (g.levels.size() != static_cast<size_t>(g.width) * g.height)
      return failed(error, "glyph 0x" + std::to_string(g.code) + ": levels do not match its size");
    glyphs.push_back(&g);
  }
  // A range stores its first glyph's index in 16 bits, so 65535 is the highest index possible.
  if (glyphs.size() > 0x10000) return failed(error, "more than 65536 glyphs");
  // Both the search for repeated codes and the building of ranges compare direct neighbours and
  // need this order.
  std::sort(glyphs.begin(), glyphs.end(), [](const auto* a, const auto* b) { return a->code < b->code; });
  for (size_t i = 1; i < glyphs.size(); ++i)
    if (glyphs[i]->code == glyphs[i - 1]->code) return failed(error, "code " + std::to_string(glyphs[i]->code) + " twice");

  struct Range {
    uint32_t first, end;
    uint16_t glyph;
  };
  std::vector<Range> ranges;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    // The end is one past the last code. Codes 0x41, 0x42 and 0x44 give 0x41..0x43 from glyph 0
    // and 0x44..0x45 from glyph 2.
    if (!ranges.empty() && ranges.back().end == glyphs[i]->code && ranges.back().end != 0xFFFFFFFFu) {
      ++ranges.back().end;
    } else {
      ranges.push_back(Range{glyphs[i]->code, glyphs[i]->code + 1, static_cast<uint16_t>(i)});
    }
  }
  if (ranges.size() > 0xFFFF) return failed(error, "more than 65535 code ranges");

  std::vector<uint8_t> bitmaps;
  std::vector<std::pair<uint32_t, uint16_t>> placed;  // offset, size
  for (const FfuWriterGlyph* g : glyphs) {
    const std::vector<uint8_t> rows = packRows(*g);
    // The size always fits 16 bits: the largest glyph, 255 x 255, packs into 128 * 255 = 32640
    // bytes.
    placed.emplace_back(static_cast<uint32_t>(bitmaps.size()), static_cast<uint16_t>(rows.size()));
    bitmaps.insert(bitmaps.end(), rows.begin(), rows.end());
  }

  const size_t rangeOffset = kHeaderSize + (doc.palette ? kPaletteBytes : 0);
  // 12 and 8 are the bytes written per range and per glyph below and must change with them. Two
  // ranges and three glyphs without a palette put the blocks at 40, 64 and 88.
  const size_t glyphOffset = rangeOffset + ranges.size() * 12;
  const size_t bitmapOffset = glyphOffset + glyphs.size() * 8;
  ByteWriter w;
  w.u16(kSignature);
  w.u16(static_cast<uint16_t>(ranges.size()));
  w.u32(static_cast<uint32_t>(glyphs.size()));
  w.u8(doc.pixelEncoding);
  w.u8(doc.cellWidth);
  w.u8(doc.cellHeight);
  w.u8(3);
  w.u8(doc.textEncoding);
  w.u8(doc.topTrim);
  w.u8(doc.bottomTrim);
  w.u8(doc.palette ? 1 : 0);
  w.u32(0);
  w.u32(static_cast<uint32_t>(rangeOffset));
  w.u32(static_cast<uint32_t>(glyphOffset));
  w.u32(static_cast<uint32_t>(bitmapOffset));
  // Brings the header to exactly kHeaderSize bytes, on which the offsets above rely.
  w.zeros(8);
  if (doc.palette) {
    for (const auto& palette : doc.palettes) {
      for (const auto& c : palette) {
        w.u8(c[2]);
        w.u8(c[1]);
        w.u8(c[0]);
        w.u8(c[3]);
      }
    }
  }
  for (const Range& r : ranges) {
    w.u32(r.first);
    w.u32(r.end);
    w.u16(r.glyph);
    w.u16(0);
  }
  // Entry i of the placed list belongs to sorted glyph i; its offset counts from the start of the
  // bitmap block.
  for (size_t i = 0; i < glyphs.size(); ++i) {
    w.u8(glyphs[i]->width);
    w.u8(glyphs[i]->height);
    w.u16(placed[i].second);
    w.u32(placed[i].first);
  }
  w.bytes(bitmaps);
  return w.take();
}

FfuWriterGlyph ffuSolidGlyph(uint32_t code, uint8_t width, uint8_t height, uint8_t level) {
  FfuWriterGlyph g;
  g.code = code;
  g.width = width;
  g.height = height;
  g.levels.assign(static_cast<size_t>(width) * height, static_cast<uint8_t>(level & 15));
  return g;
}

}  // namespace qvtools
