#pragma once
// Names and texts taken from a file, made safe to print in a listing: a name may hold any bytes, and an
// escape sequence or a line break printed raw would recolour the terminal or split the record. Every
// command that prints a name from its input goes through here, so all listings escape alike.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qvtool {

// Quotes and backslashes escaped with a backslash, bytes outside printable ASCII (control bytes, DEL,
// bytes of other encodings) as \xNN; at most `limit` bytes, stopping at a zero byte. The result holds
// no byte below 0x20 or above 0x7E, so it stays on its line and between its quotes.
std::string printable(const char* text, size_t limit = SIZE_MAX);
inline std::string printable(std::string_view text) { return printable(text.data(), text.size()); }

}  // namespace qvtool
