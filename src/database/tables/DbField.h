#pragma once
// Little-endian field reads and writes at a byte offset of a record. Table records and the save
// image are read this way, field by field, never by laying a struct over the bytes. A null record
// reads as zeros and takes no writes, so an accessor handed a failed search's null gives 0.

#include <cstdint>
#include <cstring>

inline uint8_t dbU8(const void* record, uint32_t offset) {
  return record != nullptr ? static_cast<const uint8_t*>(record)[offset] : 0;
}

inline uint16_t dbU16(const void* record, uint32_t offset) {
  if (record == nullptr) return 0;
  const auto* p = static_cast<const uint8_t*>(record) + offset;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t dbU32(const void* record, uint32_t offset) {
  if (record == nullptr) return 0;
  const auto* p = static_cast<const uint8_t*>(record) + offset;
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

inline int16_t dbI16(const void* record, uint32_t offset) { return static_cast<int16_t>(dbU16(record, offset)); }
inline int32_t dbI32(const void* record, uint32_t offset) { return static_cast<int32_t>(dbU32(record, offset)); }

inline float dbF32(const void* record, uint32_t offset) {
  const uint32_t bits = dbU32(record, offset);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

inline void dbPutU16(void* record, uint32_t offset, uint16_t value) {
  if (record == nullptr) return;
  auto* p = static_cast<uint8_t*>(record) + offset;
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

inline void dbPutU32(void* record, uint32_t offset, uint32_t value) {
  if (record == nullptr) return;
  auto* p = static_cast<uint8_t*>(record) + offset;
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}
