#pragma once
// The one UTF-8 decoder: well-formed sequences only (shortest form, no surrogates, at most U+10FFFF).

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qv {

// Length (1 to 4) of the well-formed sequence starting at text[at], with its code point; 0 when the
// bytes there are not one (or `at` is past the end).
size_t utf8Decode(std::string_view text, size_t at, uint32_t& codePoint);

}  // namespace qv
