#include "anim2d/ma/MawTextureEntries.h"

#include <algorithm>

#include "base/ByteReader.h"

uint32_t mawDataGetTextureCount(const uint8_t* data, uint32_t size) {
  if (data == nullptr || size < 24) return 0;
  const uint32_t offset = qv::loadU32(data + 16, qv::Endian::Little);
  const uint32_t count = qv::loadU32(data + 20, qv::Endian::Little);
  if (offset > size) return 0;
  return std::min<uint32_t>(count, (size - offset) / kMawTextureEntrySize);
}

const uint8_t* mawDataGetTextureEntry(const uint8_t* data, uint32_t size, uint32_t i) {
  if (i >= mawDataGetTextureCount(data, size)) return nullptr;
  return data + qv::loadU32(data + 16, qv::Endian::Little) + static_cast<size_t>(i) * kMawTextureEntrySize;
}
