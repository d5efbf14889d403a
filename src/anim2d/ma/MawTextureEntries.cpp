/*
 * Finds texture entries inside a block of MA data and turns a texture name into the path of the
 * file to load. Entry lookups go through the count, so an index is checked against both the stated
 * number and the bytes present. Nothing is kept between calls.
 */
#include "anim2d/ma/MawTextureEntries.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/ByteReader.h"
#include "base/Log.h"

uint32_t mawDataGetTextureCount(const uint8_t* data, uint32_t size) {
  if (data == nullptr || size < 24) return 0;
  const uint32_t offset = qv::loadU32(data + 16, qv::Endian::Little);
  const uint32_t count = qv::loadU32(data + 20, qv::Endian::Little);
  if (offset > size) return 0;
  // The division drops a partial last entry: with 2000 bytes, an offset of 100 and a stated count
  // of 5, 1900 / 780 gives 2.
  return std::min<uint32_t>(count, (size - offset) / kMawTextureEntrySize);
}

const uint8_t* mawDataGetTextureEntry(const uint8_t* data, uint32_t size, uint32_t i) {
  if (i >= mawDataGetTextureCount(data, size)) return nullptr;
  return data + qv::loadU32(data + 16, qv::Endian::Little) + static_cast<size_t>(i) * kMawTextureEntrySize;
}

bool mawTextureFilePath(const char* directory, const char* name, char* out, size_t size) {
  if (directory == nullptr || name == nullptr || name[0] == '\0') return false;
  // The name comes from the file: it may only name a file inside the texture directory.
  if (std::strchr(name, '/') != nullptr || std::strstr(name, "..") != nullptr) {
    QV_LOG_WARN("MA texture name \"%s\" refused", name);
    return false;
  }
  const size_t length = std::strlen(name);
  if (length >= kMawTextureNameMax) {
    QV_LOG_WARN("MA texture name of %zu characters refused", length);
    return false;
  }
  // A name has at most 63 characters here, so even with a trailing dot the 62 before it, ".tid"
  // and the NUL take 67 of these 68 bytes.
  char file[kMawTextureNameMax + 4];
  const char* dot = std::strrchr(name, '.');
  if (dot != nullptr) {
    std::snprintf(file, sizeof(file), "%.*s.tid", static_cast<int>(dot - name), name);
  } else {
    std::snprintf(file, sizeof(file), "%s", name);
  }
  const int written = std::snprintf(out, size, "%s/%s", directory, file);
  if (written < 0 || static_cast<size_t>(written) >= size || static_cast<size_t>(written) >= kMawTexturePathMax) {
    QV_LOG_WARN("MA texture path for \"%s\" is too long", name);
    return false;
  }
  return true;
}
