/*
 * Serialises a table document in the byte order it asks for: a header, then cells, parts and
 * texture entries back to back. The offsets in the header are computed before any record is
 * written, so each record must come out at exactly the size assumed there.
 */
#include "TiTableWriter.h"

#include "ByteWriter.h"

namespace qvtools {

std::vector<uint8_t> writeTiTable(const TiTableDocument& d) {
  ByteWriter w(d.bigEndian ? qv::Endian::Big : qv::Endian::Little);
  w.bytes(d.bigEndian ? "TIB" : "TIL", 3);
  w.zeros(13);
  // Either array is enough to select the longer header, which then carries offset and count for
  // both, even if one is empty.
  const bool sheet = !d.cells.empty() || !d.parts.empty();
  const size_t header = sheet ? 48 : 32;
  // With 2 cells and 1 part: cells at 48, parts at 48 + 296 = 344, textures at 344 + 208 = 552.
  const size_t cells = header, parts = cells + 148 * d.cells.size(), textures = parts + 208 * d.parts.size();
  w.u32(static_cast<uint32_t>(sheet ? textures : header));
  w.u32(static_cast<uint32_t>(d.entryNames.size()));
  if (sheet) {
    w.u32(static_cast<uint32_t>(cells));
    w.u32(static_cast<uint32_t>(d.cells.size()));
    w.u32(static_cast<uint32_t>(parts));
    w.u32(static_cast<uint32_t>(d.parts.size()));
  }
  w.zeros(header - w.size());
  for (const TiSheetCell& c : d.cells) {
    const size_t at = w.size();
    w.u32(c.flags);
    w.zeros(4);
    for (const auto& p : c.corners) {
      w.u32(static_cast<uint32_t>(p[0]));
      w.u32(static_cast<uint32_t>(p[1]));
    }
    for (const auto& t : c.uv) {
      w.f32(t[0]);
      w.f32(t[1]);
    }
    w.f32(c.anchor[0]);
    w.f32(c.anchor[1]);
    w.u32(c.texture);
    w.zeros(4);
    for (const auto& p : c.explicitCorners) {
      w.f32(p[0]);
      w.f32(p[1]);
    }
    w.u32(c.blend);
    // Pads the cell to 148 bytes. The subtraction is unsigned, so the fields above must never
    // exceed that size.
    w.zeros(148 - (w.size() - at));
  }
  for (const TiSheetPart& p : d.parts) {
    const size_t at = w.size();
    w.zeros(64);
    w.u32(p.identity);
    w.zeros(4);
    w.u32(p.firstCell);
    w.u32(p.cellCount);
    w.f32(p.offset[0]);
    w.f32(p.offset[1]);
    w.u32(p.firstChild);
    w.u32(p.childCount);
    // Fills the part up to 208 bytes, the stride used for the texture offset.
    w.zeros(208 - (w.size() - at));
  }
  for (const std::string& name : d.entryNames) {
    w.zeros(512);
    w.fixedString(name, 268);
  }
  return w.take();
}

}  // namespace qvtools
