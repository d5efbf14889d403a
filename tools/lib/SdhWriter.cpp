/*
 * Writes a table of section keys with zero offsets, then the section bodies, patching each offset
 * once its body's start is known.
 */
#include "SdhWriter.h"

#include "ByteWriter.h"

namespace qvtools {

std::vector<uint8_t> writeSdh(const SdhDocument& document) {
  ByteWriter w(document.endian);
  w.bytes("SD_H", 4);
  w.u32(document.marker);
  w.u32(static_cast<uint32_t>(document.sections.size()));
  std::vector<size_t> offsets;
  for (const SdhSection& s : document.sections) {
    w.u32(s.key);
    offsets.push_back(w.size());
    w.u32(0);
  }
  for (size_t i = 0; i < document.sections.size(); ++i) {
    const SdhSection& s = document.sections[i];
    // Counted from the start of the output: with three sections the first body lands at 12 + 3 * 8
    // = 36.
    w.patchU32(offsets[i], static_cast<uint32_t>(w.size()));
    // An override of 0 or more changes only the stored count; the entries are all still written.
    w.u32(s.countOverride >= 0 ? static_cast<uint32_t>(s.countOverride) : static_cast<uint32_t>(s.entries.size()));
    for (const SdhEntry& e : s.entries) {
      w.i16(e.a);
      w.i16(e.b);
      switch (s.key) {
        case 2:
        case 4:
          w.f32(e.f1);
          break;
        case 5:
          w.fixedString(e.nameA, 16);
          w.fixedString(e.nameB, 16);
          break;
        case 7:
          w.f32(e.f1);
          w.f32(e.f2);
          break;
        case 8:
          w.i32(e.i1);
          break;
        case 9:
          w.i32(e.i1);
          w.i32(e.i2);
          break;
        default:
          break;
      }
    }
  }
  return w.take();
}

}  // namespace qvtools
