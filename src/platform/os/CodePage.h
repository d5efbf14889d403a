#pragma once
// Conversion between code page 932 (the game's Japanese multi-byte text) and UTF-8. Conversions are
// bounded: at most dstSize - 1 bytes of whole characters, then a terminator; nothing is written past
// dstSize.

#include <cstddef>

namespace platform::os {

enum class ConvertStatus {
  Ok,
  Truncated,    // the destination held only the leading characters
  Invalid,      // the source is not valid text in its code page, or has no equivalent in the other
  Unavailable,  // the system has no converter for code page 932
};

// With dst null (or dstSize 0) nothing is written and *written is the byte count the whole text needs,
// without the terminator. Otherwise *written is the count stored before the terminator. An Invalid
// source stores an empty string.
ConvertStatus cp932ToUtf8(const char* src, size_t srcLen, char* dst, size_t dstSize, size_t* written);
ConvertStatus utf8ToCp932(const char* src, size_t srcLen, char* dst, size_t dstSize, size_t* written);

// The first byte of a double-byte character of code page 932.
constexpr bool isCp932LeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// True when all of the bytes form well-formed UTF-8 (shortest forms, no surrogates, at most U+10FFFF).
bool isValidUtf8(const char* text, size_t length);

}  // namespace platform::os
