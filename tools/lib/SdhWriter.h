#pragma once
// Builds SD_H motion side data: a header with its conversion marker, a section table and packed
// sections of entries, stored big-endian as the game stores them (little-endian on request, and with
// the marker already set, to make data that claims to be converted).

#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteReader.h"

namespace qvtools {

// The fields an entry of any key may have; each key writes its own (see writeSdh).
struct SdhEntry {
  int16_t a = 0;             // first 16-bit field (the frame, or a jump-from frame)
  int16_t b = 0;             // second 16-bit field
  float f1 = 0;              // keys 2, 4 and 7
  float f2 = 0;              // key 7
  int32_t i1 = 0;            // key 8 (value), key 9 (id)
  int32_t i2 = 0;            // key 9 (value)
  std::string nameA, nameB;  // key 5, 16 bytes each
};

struct SdhSection {
  uint32_t key = 0;
  std::vector<SdhEntry> entries;
  // Written in place of entries.size() when set (damaged counts).
  int64_t countOverride = -1;
};

struct SdhDocument {
  qv::Endian endian = qv::Endian::Big;
  uint32_t marker = 0;
  std::vector<SdhSection> sections;
};

// Entry layouts: keys 1, 3, 6 {a, b}; 2, 4 {a, b, f1}; 5 {a, b, nameA, nameB}; 7 {a, b, f1, f2};
// 8 {a, b, i1}; 9 {a, b, i1, i2}; other keys {a, b}.
std::vector<uint8_t> writeSdh(const SdhDocument& document);

}  // namespace qvtools
