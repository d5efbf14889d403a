// Feeds glyph records and glyph bytes as a font file gives them to every glyph converter of the hook
// table. The first 20 bytes choose the glyph record, font flags and the target cell; the rest is the
// glyph data. The atlas is exactly as large as its pitch and rows say, so the sanitizers see any write
// past it or any read past the glyph data.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/ByteReader.h"
#include "graphics/texture/GlyphConvert.h"

namespace {

constexpr size_t kParams = 20;
constexpr int32_t kAtlasPitch = 160;  // texels a row
constexpr int32_t kAtlasRows = 150;

uint16_t u16(const uint8_t* p) { return qv::loadU16(p, qv::Endian::Little); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kParams) return 0;
  const uint8_t* p = data;
  const int32_t group = p[0] % 3;
  const int32_t mode = p[1] % kGlyphModes;

  GlyphSource s;
  s.glyphWidth = u16(p + 2);
  s.rows = u16(p + 4);
  s.byteCount = u16(p + 6);
  s.fontFlags = p[8];
  s.background = p[9];
  s.channelOrder = static_cast<int8_t>(p[10]);
  std::vector<uint8_t> glyph(data + kParams, data + size);
  s.data = glyph.empty() ? nullptr : glyph.data();
  s.size = glyph.size();
  std::vector<uint8_t> palette(64);
  for (size_t i = 0; i < palette.size() && i < glyph.size(); ++i) palette[i] = glyph[i];
  s.palette = palette.data();

  // Cells may be larger than the grid or reach past the atlas; signed values test the refusals.
  GlyphTarget t;
  t.pitch = static_cast<int16_t>(u16(p + 11)) % (2 * kAtlasPitch);
  t.x = static_cast<int8_t>(p[13]) * 2;
  t.y = static_cast<int8_t>(p[14]) * 2;
  t.width = static_cast<int16_t>(u16(p + 15));
  t.height = static_cast<int16_t>(u16(p + 17));
  const size_t bytesPerTexelTimesTwo = group == kGlyphGroup32 ? 8 : 1;
  std::vector<uint8_t> atlas(static_cast<size_t>(kAtlasPitch) * kAtlasRows * bytesPerTexelTimesTwo / 2);
  t.pixels = atlas.data();
  t.size = atlas.size();

  texConvertGlyph(group, mode, t, s);
  return 0;
}
