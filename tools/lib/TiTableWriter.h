#pragma once
// Builds TIB/TIL tables (as found in CL3 containers): the magic, the offset word at 16 and the
// 780-byte entries with their names at 512, each entry being one reference slot.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

struct TiTableDocument {
  bool bigEndian = false;  // "TIB" with a big-endian offset word, else "TIL"
  std::vector<std::string> entryNames;
};

std::vector<uint8_t> writeTiTable(const TiTableDocument& document);

}  // namespace qvtools
