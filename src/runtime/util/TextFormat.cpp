/*
 * Builds the window markup for a pair of icons with one bounded snprintf call.
 */
#include "runtime/util/TextFormat.h"

#include <cstdio>

bool wndFormatIconPair(char* buffer, size_t size, int32_t x, int32_t y, uint32_t firstIcon,
                       uint32_t secondIcon) {
  if (buffer == nullptr || size == 0) return false;
  // Widened before adding 12, so an x near the int32_t maximum cannot overflow.
  const int n = std::snprintf(buffer, size, "#FontPos[%d,%d]#Icon[%u]#FontPos[%lld,%d]#Icon[%u]", x, y,
                              firstIcon, static_cast<long long>(x) + 12, y, secondIcon);
  return n >= 0 && static_cast<size_t>(n) < size;
}
