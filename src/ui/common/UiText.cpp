#include "ui/common/UiText.h"

#include <cstring>

#include "ui/text/WndText.h"

namespace {

size_t copyAt(char* out, size_t used, size_t size, const char* text, bool escapes = true) {
  if (text == nullptr) {
    out[used] = '\0';
    return used;
  }
  const bool utf8 = wndTextIsUtf8();
  const char* p = text;
  while (*p != '\0') {
    if (escapes && p[0] == '%' && p[1] == '%') {
      if (used + 1 >= size) break;
      out[used++] = '%';
      p += 2;
      continue;
    }
    size_t n = static_cast<size_t>(wndCharBytes(p, utf8));
    if (n == 0) n = 1;  // a malformed byte is kept alone rather than ending the text early
    if (used + n >= size) break;
    std::memcpy(out + used, p, n);
    used += n;
    p += n;
  }
  out[used] = '\0';
  return used;
}

}  // namespace

size_t uiCopyText(char* out, size_t size, const char* text) {
  if (out == nullptr || size == 0) return 0;
  out[0] = '\0';
  return copyAt(out, 0, size, text);
}

size_t uiAppendText(char* out, size_t size, const char* text) {
  if (out == nullptr || size == 0) return 0;
  size_t used = 0;
  while (used + 1 < size && out[used] != '\0') ++used;
  return copyAt(out, used, size, text) - used;
}

size_t uiAppendRaw(char* out, size_t size, const char* text) {
  if (out == nullptr || size == 0) return 0;
  size_t used = 0;
  while (used + 1 < size && out[used] != '\0') ++used;
  return copyAt(out, used, size, text, false) - used;
}
