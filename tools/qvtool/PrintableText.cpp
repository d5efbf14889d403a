/*
 * Builds an escaped ASCII copy of a text, one byte at a time.
 */
#include "PrintableText.h"

#include <cstdio>

namespace qvtool {

std::string printable(const char* text, size_t limit) {
  std::string out;
  // The limit is tested before the byte is read, so a full-width field without a zero is not
  // overrun.
  for (size_t i = 0; text != nullptr && i < limit && text[i] != '\0'; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 32 && c < 127) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

}  // namespace qvtool
