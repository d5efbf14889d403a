#pragma once
// Copying game text (string tables, names, messages) into the fixed buffers of common windows.
// Game text is never used as a format: a stray "%s" or "%d" would read arguments that are not there.
// The string tables write a percent sign as "%%", so that pair gives one "%"; every other byte is
// copied as it stands. A text that does not fit is cut before the
// first character that would not fit whole (UTF-8 or Shift-JIS, by the text language).

#include <cstddef>

// Writes text (null = empty) into out[size]; always terminated when size > 0. The bytes written.
size_t uiCopyText(char* out, size_t size, const char* text);
// The same, appended after the text already in out.
size_t uiAppendText(char* out, size_t size, const char* text);
// Appends text as it stands (our own markup, or text copied in already), with the same cut.
size_t uiAppendRaw(char* out, size_t size, const char* text);
