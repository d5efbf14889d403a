#pragma once
// Copying game text (string tables, names, messages) into the fixed buffers of common windows.
// Game text is never used as a format: a stray "%s" or "%d" would read arguments that are not there.
// The string tables write a percent sign as "%%", so that pair gives one "%"; every other byte is
// copied as it stands. A text that does not fit is cut before the
// first character that would not fit whole (UTF-8 or Shift-JIS, by the text language).

#include <cstddef>
#include <cstdint>

// Writes text (null = empty) into out[size]; always terminated when size > 0. The bytes written.
size_t uiCopyText(char* out, size_t size, const char* text);
// The same, appended after the text already in out.
size_t uiAppendText(char* out, size_t size, const char* text);
// Appends text as it stands (our own markup, or text copied in already), with the same cut.
size_t uiAppendRaw(char* out, size_t size, const char* text);

// Half-width cells a text covers: one a byte in Shift-JIS, where a full-width character has two bytes,
// and in UTF-8 one for a single-byte character and two for any longer one. Widths laid out per byte of
// Shift-JIS text so come out the same in either encoding.
int32_t uiTextCells(const char* text);

// Text this program holds in UTF-8 (its own strings, not the game's tables) in the windows' encoding:
// UTF-8 as it is for text language 2, else code page 932 with "?" for a character it has no code for.
// Always terminated when size > 0; the bytes written.
size_t uiTextFromUtf8(char* out, size_t size, const char* utf8);
