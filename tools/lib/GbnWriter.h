#pragma once
// Builds GBN tables: records, field descriptors and a string pool, described by a 64-byte footer.

#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteReader.h"

namespace qvtools {

struct GbnWriterField {
  int16_t type = 0;  // 0 integer, 2 16-bit, 3 32-bit, 5 text
  int16_t offset = 0;
};

// One field value: `text` for text fields, `value` for the others.
struct GbnCell {
  uint32_t value = 0;
  std::string text;
  GbnCell() = default;
  GbnCell(uint32_t v) : value(v) {}  // NOLINT(google-explicit-constructor)
  GbnCell(int v) : value(static_cast<uint32_t>(v)) {}  // NOLINT(google-explicit-constructor)
  GbnCell(const char* t) : text(t) {}  // NOLINT(google-explicit-constructor)
  GbnCell(std::string t) : text(std::move(t)) {}  // NOLINT(google-explicit-constructor)
};

struct GbnDocument {
  char byteOrder = 'L';  // the mark only: the words are little-endian in every file
  uint16_t version = 1;
  uint32_t word12 = 0;
  bool textFlag = true;     // flags bit 0
  uint32_t recordSize = 0;  // 0: just past the last field
  uint32_t leadingBytes = 0;  // filler before the first record
  std::vector<GbnWriterField> fields;
  std::vector<std::vector<GbnCell>> records;  // one cell per field, in field order
  // Optional: the bytes record i starts from (cut or zero-padded to the record size); its cells are
  // written over them.
  std::vector<std::vector<uint8_t>> recordBytes;
};

std::vector<uint8_t> writeGbn(const GbnDocument& document);

// The same table with its 64-byte block under `magic`, at the end (GBN) or at the start (GST).
std::vector<uint8_t> writeTableImage(const GbnDocument& document, const char* magic, bool blockFirst);

}  // namespace qvtools
