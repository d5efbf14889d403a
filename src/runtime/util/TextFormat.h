#pragma once
// Small text builders for window markup.

#include <cstddef>
#include <cstdint>

// Two icons side by side, 12 pixels apart, starting at (x, y). The buffer always ends with a
// terminator; false when the text had to be cut to fit size bytes.
bool wndFormatIconPair(char* buffer, size_t size, int32_t x, int32_t y, uint32_t firstIcon,
                       uint32_t secondIcon);
