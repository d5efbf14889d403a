#pragma once
// Builds GST string tables: the 64-byte table block at the start, then records of key text, id and
// text (12 bytes each), their three field descriptors and the string pool.

#include <cstdint>
#include <string>
#include <vector>

#include "base/ByteReader.h"

namespace qvtools {

struct GstWriterEntry {
  std::string key;
  int32_t id = 0;
  std::string text;
};

struct GstDocument {
  char byteOrder = 'L';  // the mark only: the words are little-endian in every file
  uint16_t version = 1;
  std::vector<GstWriterEntry> entries;
};

std::vector<uint8_t> writeGst(const GstDocument& document);

}  // namespace qvtools
