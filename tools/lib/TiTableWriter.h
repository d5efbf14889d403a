#pragma once
// Builds TIB/TIL tables (as found in CL3 containers): the magic, the offset word at 16 and the
// 780-byte entries with their names at 512, each entry being one reference slot. A table that is a
// sprite sheet also has its cells (148-byte records, offset and count at 24 and 28) and parts
// (208-byte records, at 32 and 36); the texture entries then come last, so the entry count that
// readers take from the rest of the data stays exact.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

struct TiSheetCell {
  uint32_t flags = 0;                // 0x10000: corners 1 to 3 are the explicit ones
  int32_t corners[4][2] = {};        // integer corner points
  float uv[4][2] = {};
  float anchor[2] = {};
  uint32_t texture = 0;              // texture entry index
  float explicitCorners[3][2] = {};  // corners 1 to 3 (corner 0 is the anchor)
  uint32_t blend = 0;                // 1 and 2 choose blend modes 2 and 3
};

struct TiSheetPart {
  uint32_t identity = 0;
  uint32_t firstCell = 0, cellCount = 0;
  float offset[2] = {};
  uint32_t firstChild = 0, childCount = 0;
};

struct TiTableDocument {
  bool bigEndian = false;  // "TIB" with a big-endian offset word, else "TIL"
  std::vector<std::string> entryNames;
  std::vector<TiSheetCell> cells;
  std::vector<TiSheetPart> parts;
};

std::vector<uint8_t> writeTiTable(const TiTableDocument& document);

}  // namespace qvtools
