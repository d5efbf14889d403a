/*
 * Converts one UTF-8 sequence or one wide character at a time, carrying undecodable bytes through
 * a range of surrogate values, which valid UTF-8 never encodes.
 */
#include "runtime/store/WideText.h"

#include <cstdint>

#include "base/Utf8.h"

namespace {

constexpr uint32_t kEscapeBase = 0xDC00;

void encodeOne(uint32_t c, std::string& out) {
  if (c >= kEscapeBase && c <= kEscapeBase + 0xFF) {
    // For example 0xDCFF goes out as the single byte 0xFF.
    out += static_cast<char>(c - kEscapeBase);
    return;
  }
  qv::utf8Append(out, c);
}

}  // namespace

std::wstring utf8ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t codePoint = 0;
    const size_t length = qv::utf8Decode(text, i, codePoint);
    if (length == 0) {
      out += static_cast<wchar_t>(kEscapeBase + static_cast<uint8_t>(text[i]));
      // Skips just the one bad byte, so decoding resumes at the very next.
      ++i;
    } else {
      out += static_cast<wchar_t>(codePoint);
      i += length;
    }
  }
  return out;
}

std::string wideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (const wchar_t c : text) encodeOne(static_cast<uint32_t>(c), out);
  return out;
}
