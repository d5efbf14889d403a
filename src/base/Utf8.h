#pragma once
// The one UTF-8 decoder and encoder: well-formed sequences only (shortest form, no surrogates, at most
// U+10FFFF).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// Length (1 to 4) of the well-formed sequence starting at text[at], with its code point; 0 when the
// bytes there are not one (or `at` is past the end).
size_t utf8Decode(std::string_view text, size_t at, uint32_t& codePoint);

// Appends the code point's sequence; a surrogate or a value above U+10FFFF appends U+FFFD.
void utf8Append(std::string& out, uint32_t codePoint);

}  // namespace qv
