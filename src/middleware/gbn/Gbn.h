#pragma once
// GBN tables: fixed-size records described by a 64-byte block at the end of the file (the same
// block heads a GST string table). Set-up checks the records, the field descriptors and every text
// field once; afterwards records, fields and texts are read in place. Every word is little-endian:
// the byte-order mark of the block ('L' or 'B') is kept and reported but never acted on.
// Text fields keep their pool offsets in the image (addresses do not fit a 32-bit field); text()
// adds the pool on access. The image is never changed and must outlive the table.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/ByteReader.h"

constexpr size_t kGbnBlockSize = 64;

enum GbnFieldType : int16_t {
  kGbnFieldInt = 0,
  kGbnFieldU16 = 2,
  kGbnFieldU32 = 3,
  kGbnFieldWide = 4,
  kGbnFieldText = 5,
};

struct GbnDescriptor {
  int16_t type = 0;
  int16_t offset = 0;
};

// The parsed 64-byte block.
struct GbnFooter {
  uint8_t raw[kGbnBlockSize] = {};
  char byteOrder = 'L';  // the mark as stored; the table is read little-endian whatever it says
  uint16_t version = 0;
  uint32_t word12 = 0;
  uint32_t flags = 0;  // bit 0: the records have text fields
  uint32_t recordOffset = 0;
  uint32_t recordCount = 0;
  uint32_t recordSize = 0;
  int16_t descriptorCount = 0;
  uint32_t descriptorOffset = 0;
  uint32_t poolOffset = 0;
};

class GbnTable {
 public:
  // Parses and checks the block at `blockOffset` whose magic is `magic` ("GBN" or "GST").
  // 1 when the magic is absent, 0 when the table is sound, -1 (reason logged) when damaged.
  int setup(const void* image, size_t size, size_t blockOffset, const char* magic);

  bool valid() const { return valid_; }
  const GbnFooter& footer() const { return footer_; }
  const qv::ByteReader& image() const { return image_; }
  uint32_t recordCount() const { return footer_.recordCount; }
  uint32_t recordSize() const { return footer_.recordSize; }
  bool hasText() const { return (footer_.flags & 1u) != 0; }

  size_t descriptorCount() const { return descriptors_.size(); }
  GbnDescriptor descriptor(size_t i) const { return i < descriptors_.size() ? descriptors_[i] : GbnDescriptor{}; }

  // Record i as a bounded reader (false past the count).
  bool record(uint32_t i, qv::ByteReader* out) const;
  // A 32-bit field of record i (false when record or field lies outside).
  bool fieldU32(uint32_t i, uint32_t fieldOffset, uint32_t* out) const;
  bool fieldU16(uint32_t i, uint32_t fieldOffset, uint16_t* out) const;
  int32_t fieldI32(uint32_t i, uint32_t fieldOffset, int32_t fallback) const;
  // The text of a text field (type 5) of record i; null for other fields, for tables without the
  // text flag, and for records past the count. The text is NUL-terminated inside the image.
  const char* text(uint32_t i, uint32_t fieldOffset) const;

 private:
  bool isTextField(uint32_t fieldOffset) const;

  qv::ByteReader image_;
  GbnFooter footer_;
  std::vector<GbnDescriptor> descriptors_;
  std::vector<uint16_t> textFields_;
  bool valid_ = false;
};

// True when the last 64 bytes start with "GBN".
bool gbnIsGbn(const void* image, size_t size);
// Sets a table up: 1 when the image is not a GBN table, -1 when it is damaged (reason logged), 0
// when it is sound. Calling it again on the same image gives the same table and changes nothing.
int gbnSetup(const void* image, size_t size, GbnTable* table, GbnFooter* footerOut = nullptr);
bool gbnIsLittleEndian(const GbnFooter& footer);
bool gbnIsBigEndian(const GbnFooter& footer);
uint32_t gbnGetRecordCount(const GbnFooter& footer);
uint32_t gbnGetRecordSize(const GbnFooter& footer);
