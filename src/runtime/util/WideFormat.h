#pragma once
// printf-style formatting of wide-character text (window title, settings values and key names, save
// file names).

#include <cstddef>
#include <cstdint>

// Formats into buffer, which holds `size` characters; a result that does not fit is cut to size - 1
// characters and always terminated. Returns the characters stored, or -1 (an empty text) when the
// format or its arguments cannot be formatted. Nothing is written when size is 0.
int32_t wstrFormat(wchar_t* buffer, size_t size, const wchar_t* format, ...);
