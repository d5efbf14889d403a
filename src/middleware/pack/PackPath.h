#pragma once
// Paths inside a pack: how entry paths are stored and looked up (lower case, '\' separators) and the
// 16-bit hash that picks an index bucket.

#include <cstddef>
#include <cstdint>

// Size of a stored path field, terminator included.
constexpr size_t kPackPathMax = 260;

// Copies `src` into `dst` (of `dstSize` bytes, terminated): A-Z lower-cased, '/' and doubled '/' or
// '\' become one '\', double-byte characters copied unchanged. False (dst left terminated) when the
// result does not fit.
bool packNormalizePath(const char* src, char* dst, size_t dstSize);

// Drops the leading forms a caller may put in front of a pack path: ".\", "./", "//", "\", "/".
const char* packSkipPathPrefix(const char* path);

// CRC-16 with polynomial 0x1021, initial value 0, no reflection, no final XOR.
uint16_t packPathHash(const char* normalized);
uint16_t packPathHash(const uint8_t* bytes, size_t length);
