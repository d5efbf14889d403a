/*
 * Brings caller paths into the lower-case, single-separator form used for lookups and hashes that
 * form to 16 bits. A path goes through packSkipPathPrefix first and then packNormalizePath, and
 * the hash is taken over the result, so different spellings of one path give one hash. Nothing
 * here allocates or keeps state: the CRC table is a compile-time constant.
 */
#include "middleware/pack/PackPath.h"

#include <cstring>

#include "platform/os/CodePage.h"

namespace {

struct CrcTable {
  uint16_t v[256];
  constexpr CrcTable() : v() {
    for (int i = 0; i < 256; ++i) {
      uint16_t crc = static_cast<uint16_t>(i << 8);
      // Entry 1 starts as 0x0100, reaches 0x8000 after seven shifts and becomes 0x1021 on the
      // eighth.
      for (int b = 0; b < 8; ++b)
        crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
      v[i] = crc;
    }
  }
};
constexpr CrcTable kCrc;

}  // namespace

bool packNormalizePath(const char* src, char* dst, size_t dstSize) {
  if (dstSize == 0) return false;
  size_t o = 0;
  auto put = [&](char c) {
    // One byte stays reserved for the terminator, so a 260-byte dst holds at most 259 path bytes.
    if (o + 1 >= dstSize) return false;
    dst[o++] = c;
    return true;
  };
  const char* s = src;
  while (*s != '\0') {
    const uint8_t c = static_cast<uint8_t>(*s);
    bool fits;
    if (platform::os::isCp932LeadByte(c)) {
      // The trail byte may be '\' or a letter: it belongs to the character and stays as it is. The
      // character goes in whole or not at all.
      const size_t width = s[1] != '\0' ? 2 : 1;
      fits = o + width < dstSize;
      for (size_t k = 0; fits && k < width; ++k) dst[o++] = *s++;
    } else if ((c == '/' && s[1] == '/') || (c == '\\' && s[1] == '\\')) {
      fits = put('\\');
      s += 2;
    } else if (c == '/') {
      fits = put('\\');
      ++s;
    } else {
      fits = put(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : static_cast<char>(c));
      ++s;
    }
    if (!fits) {
      dst[o] = '\0';
      return false;
    }
  }
  dst[o] = '\0';
  return true;
}

const char* packSkipPathPrefix(const char* path) {
  // Each test works on what the previous ones left: ".//a" loses "./" and then "/".
  if (path[0] == '.' && path[1] == '\\') path += 2;
  if (path[0] == '.' && path[1] == '/') path += 2;
  if (path[0] == '/' && path[1] == '/') path += 2;
  if (path[0] == '\\') path += 1;
  if (path[0] == '/') path += 1;
  return path;
}

uint16_t packPathHash(const uint8_t* bytes, size_t length) {
  uint16_t crc = 0;
  for (size_t i = 0; i < length; ++i) crc = static_cast<uint16_t>((crc << 8) ^ kCrc.v[(crc >> 8) ^ bytes[i]]);
  return crc;
}

uint16_t packPathHash(const char* normalized) {
  return packPathHash(reinterpret_cast<const uint8_t*>(normalized), std::strlen(normalized));
}
