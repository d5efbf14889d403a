/*
 * Copies text into fixed buffers through one routine, copyAt, which moves whole characters, stops
 * at the first that does not fit and terminates the result. The public functions differ in where
 * they start and in whether "%%" is folded. Text in UTF-8 is converted in one call where possible,
 * and one character at a time when some character has no code.
 */
#include "ui/common/UiText.h"

#include <cstring>

#include "base/Log.h"
#include "platform/os/CodePage.h"
#include "ui/text/WndText.h"

namespace {

// Needs used to be below size on entry, since the terminator is written even when nothing is
// copied; the callers reject size 0 and stop their scan at size - 1.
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
    // Keeps a byte for the terminator: with size 8 and 6 used, a two-byte character gives 8 and
    // ends the copy.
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
  // The scan stops at the last byte, so a full or unterminated buffer gains no text and ends up
  // terminated.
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

int32_t uiTextCells(const char* text) {
  if (text == nullptr) return 0;
  if (!wndTextIsUtf8()) return static_cast<int32_t>(std::strlen(text));
  int32_t cells = 0;
  for (const char* p = text; *p != '\0';) {
    const int32_t n = wndCharBytes(p, true);
    // A letter and a three-byte character give 1 + 2 = 3 cells.
    cells += n > 1 ? 2 : 1;
    p += n > 0 ? n : 1;  // a stray byte counts as one cell
  }
  return cells;
}

size_t uiTextFromUtf8(char* out, size_t size, const char* utf8) {
  if (out == nullptr || size == 0) return 0;
  out[0] = '\0';
  if (utf8 == nullptr) return 0;
  if (wndTextIsUtf8()) return uiAppendRaw(out, size, utf8);
  using platform::os::ConvertStatus;
  size_t written = 0;
  const ConvertStatus whole = platform::os::utf8ToCp932(utf8, std::strlen(utf8), out, size, &written);
  if (whole == ConvertStatus::Ok || whole == ConvertStatus::Truncated) return written;
  if (whole == ConvertStatus::Unavailable) {
    QV_LOG_WARN("text: no code page 932 converter; the text is left out");
    return 0;
  }
  // Some character has no code: convert one at a time and mark the ones that fail.
  size_t used = 0;
  // The loop starts again from the beginning of the text and overwrites whatever the failed
  // conversion left in out.
  bool marked = false;
  for (const char* p = utf8; *p != '\0';) {
    int32_t n = wndCharBytes(p, true);
    if (n <= 0) n = 1;
    char one[4] = {};
    size_t got = 0;
    if (platform::os::utf8ToCp932(p, static_cast<size_t>(n), one, sizeof one, &got) != ConvertStatus::Ok || got == 0) {
      one[0] = '?';
      got = 1;
      marked = true;
    }
    if (used + got >= size) break;
    std::memcpy(out + used, one, got);
    used += got;
    p += n;
  }
  out[used] = '\0';
  if (marked) QV_LOG_WARN("text: characters without a code page 932 code shown as \"?\"");
  return used;
}
