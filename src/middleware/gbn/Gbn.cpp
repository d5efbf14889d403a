/*
 * Checks a table image once and then serves records, fields and texts straight from it.
 * GbnTable::setup reads the 64-byte block, checks the record area, the descriptors and the text
 * offsets in that order, and fills the members only when all of them hold, so a failed table stays
 * empty. record() cuts out one bounded record, the field readers work on that, and text() adds the
 * pool offset to a field's value. gbnSetup looks for the block at the end of the image.
 */
#include "middleware/gbn/Gbn.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"

namespace {

// Bytes a field of this type occupies inside its record.
uint32_t fieldWidth(int16_t type) {
  switch (type) {
    case kGbnFieldInt:
    case kGbnFieldU32:
    // A text field holds a 32-bit offset into the pool, not the characters.
    case kGbnFieldText: return 4;
    case kGbnFieldU16: return 2;
    default: return 1;  // the width of other types is the caller's; the offset must still lie inside
  }
}

}  // namespace

int GbnTable::setup(const void* image, size_t size, size_t blockOffset, const char* magic) {
  *this = GbnTable();
  if (image == nullptr || !qv::rangeInside(blockOffset, kGbnBlockSize, size)) {
    QV_LOG_WARN("%s: %zu bytes cannot hold the 64-byte table block", magic, size);
    return -1;
  }
  const auto* bytes = static_cast<const uint8_t*>(image);
  const uint8_t* block = bytes + blockOffset;
  if (std::memcmp(block, magic, 3) != 0) {
    QV_LOG_WARN("%s: magic missing", magic);
    return 1;
  }
  GbnFooter f;
  std::memcpy(f.raw, block, kGbnBlockSize);
  f.byteOrder = static_cast<char>(block[3]);
  // The results of these reads need no check: the furthest one ends at byte 48 of the 64.
  qv::ByteReader b(block, kGbnBlockSize, qv::Endian::Little);
  uint16_t descriptors;
  b.u16At(4, f.version);
  b.u32At(12, f.word12);
  b.u32At(16, f.flags);
  b.u32At(20, f.recordOffset);
  b.u32At(24, f.recordCount);
  b.u32At(28, f.recordSize);
  b.u16At(32, descriptors);
  // A stored count of 32,768 or more turns negative here and is then treated as no descriptors.
  f.descriptorCount = static_cast<int16_t>(descriptors);
  b.u32At(36, f.descriptorOffset);
  b.u32At(44, f.poolOffset);

  qv::ByteReader img(image, size, qv::Endian::Little);
  // The product is taken in 64 bits: 65,536 records of 65,536 bytes would wrap to 0 in 32 bits and
  // pass.
  if (!img.contains(f.recordOffset, static_cast<uint64_t>(f.recordCount) * f.recordSize)) {
    QV_LOG_WARN("%s: %u records of %u bytes at %u run past the %zu-byte image", magic, f.recordCount,
                f.recordSize, f.recordOffset, size);
    return -1;
  }
  std::vector<GbnDescriptor> descs;
  if (f.descriptorCount > 0) {
    const uint32_t n = static_cast<uint32_t>(f.descriptorCount);
    if (!img.contains(f.descriptorOffset, static_cast<uint64_t>(n) * 4)) {
      QV_LOG_WARN("%s: %u field descriptors at %u run past the image", magic, n, f.descriptorOffset);
      return -1;
    }
    for (uint32_t i = 0; i < n; ++i) {
      uint16_t type, offset;
      img.u16At(f.descriptorOffset + 4 * i, type);
      img.u16At(f.descriptorOffset + 4 * i + 2, offset);
      GbnDescriptor d{static_cast<int16_t>(type), static_cast<int16_t>(offset)};
      // In a 12-byte record a text field at 8 ends at 12 and fits, while one at 9 is refused.
      // Without records there is nothing to read through the descriptors, so their offsets are let
      // through.
      if (f.recordCount > 0 && (d.offset < 0 || static_cast<uint32_t>(d.offset) + fieldWidth(d.type) > f.recordSize)) {
        QV_LOG_WARN("%s: field %u (type %d at %d) lies outside the %u-byte record", magic, i, d.type, d.offset,
                    f.recordSize);
        return -1;
      }
      descs.push_back(d);
    }
  }

  std::vector<uint16_t> textFields;
  if ((f.flags & 1u) != 0) {
    for (const GbnDescriptor& d : descs)
      if (d.type == kGbnFieldText) textFields.push_back(static_cast<uint16_t>(d.offset));
  }
  if (!textFields.empty() && f.recordCount > 0) {
    // Any text start at or before the last NUL of the image has its terminator inside the image.
    const void* lastNul = nullptr;
    for (size_t i = size; i > 0; --i) {
      if (bytes[i - 1] == 0) {
        lastNul = bytes + i - 1;
        break;
      }
    }
    // With the last NUL at byte 199 and the pool at 150, a value of 49 is the last one accepted
    // (an empty text) and 50 is refused.
    const uint64_t limit = lastNul != nullptr ? static_cast<uint64_t>(static_cast<const uint8_t*>(lastNul) - bytes) : 0;
    for (uint32_t r = 0; r < f.recordCount; ++r) {
      const uint64_t rec = f.recordOffset + static_cast<uint64_t>(r) * f.recordSize;
      for (uint16_t off : textFields) {
        uint32_t v;
        img.u32At(static_cast<size_t>(rec + off), v);
        const uint64_t at = static_cast<uint64_t>(f.poolOffset) + v;
        if (lastNul == nullptr || at > limit) {
          QV_LOG_WARN("%s: record %u text field at %u points outside the string pool (%u + %u)", magic, r, off,
                      f.poolOffset, v);
          return -1;
        }
      }
    }
  }

  image_ = img;
  footer_ = f;
  descriptors_ = std::move(descs);
  textFields_ = std::move(textFields);
  valid_ = true;
  return 0;
}

bool GbnTable::record(uint32_t i, qv::ByteReader* out) const {
  if (!valid_ || i >= footer_.recordCount) return false;
  qv::ByteReader r;
  if (!image_.viewAt(footer_.recordOffset + static_cast<size_t>(i) * footer_.recordSize, footer_.recordSize, r))
    return false;
  if (out != nullptr) *out = r;
  return true;
}

// The reader ends with the record, so a field reaching past it fails instead of picking up bytes
// of the next record. The descriptors are not consulted: any offset that fits can be read as 32
// bits.
bool GbnTable::fieldU32(uint32_t i, uint32_t fieldOffset, uint32_t* out) const {
  qv::ByteReader r;
  uint32_t v;
  if (!record(i, &r) || !r.u32At(fieldOffset, v)) return false;
  if (out != nullptr) *out = v;
  return true;
}

bool GbnTable::fieldU16(uint32_t i, uint32_t fieldOffset, uint16_t* out) const {
  qv::ByteReader r;
  uint16_t v;
  if (!record(i, &r) || !r.u16At(fieldOffset, v)) return false;
  if (out != nullptr) *out = v;
  return true;
}

int32_t GbnTable::fieldI32(uint32_t i, uint32_t fieldOffset, int32_t fallback) const {
  uint32_t v;
  return fieldU32(i, fieldOffset, &v) ? static_cast<int32_t>(v) : fallback;
}

bool GbnTable::isTextField(uint32_t fieldOffset) const {
  return std::find(textFields_.begin(), textFields_.end(), fieldOffset) != textFields_.end();
}

// The text-field test comes first because setup checked only those offsets; another field's number
// would be taken for a place in the pool. The result points into the image.
const char* GbnTable::text(uint32_t i, uint32_t fieldOffset) const {
  uint32_t v;
  if (!isTextField(fieldOffset) || !fieldU32(i, fieldOffset, &v)) return nullptr;
  std::string_view s;
  if (!image_.cStringAt(static_cast<size_t>(footer_.poolOffset) + v, s)) return nullptr;
  return s.data();
}

bool gbnIsGbn(const void* image, size_t size) {
  return image != nullptr && size >= kGbnBlockSize &&
         std::memcmp(static_cast<const uint8_t*>(image) + size - kGbnBlockSize, "GBN", 3) == 0;
}

// Without a table the image is only checked, using a local one. footerOut is written on success
// alone.
int gbnSetup(const void* image, size_t size, GbnTable* table, GbnFooter* footerOut) {
  GbnTable local;
  GbnTable& t = table != nullptr ? *table : local;
  // Has to come before the subtraction below, which would wrap for a size under 64.
  if (image != nullptr && size < kGbnBlockSize) {
    t = GbnTable();
    QV_LOG_WARN("GBN: %zu bytes are shorter than the 64-byte footer", size);
    return -1;
  }
  const int result = t.setup(image, size, image != nullptr ? size - kGbnBlockSize : 0, "GBN");
  if (result == 0 && footerOut != nullptr) *footerOut = t.footer();
  return result;
}

// This and the next test look at the raw byte, so a default footer is neither, although its
// byteOrder says 'L'.
bool gbnIsLittleEndian(const GbnFooter& footer) { return footer.raw[3] == 'L'; }
bool gbnIsBigEndian(const GbnFooter& footer) { return footer.raw[3] == 'B'; }
uint32_t gbnGetRecordCount(const GbnFooter& footer) { return footer.recordCount; }
uint32_t gbnGetRecordSize(const GbnFooter& footer) { return footer.recordSize; }
