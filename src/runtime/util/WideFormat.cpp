#include "runtime/util/WideFormat.h"

#include <cstdarg>
#include <cwchar>
#include <vector>

namespace {

constexpr size_t kLargestResult = 1 << 16;

}  // namespace

int32_t wstrFormat(wchar_t* buffer, size_t size, const wchar_t* format, ...) {
  if (buffer == nullptr || size == 0) return -1;
  buffer[0] = L'\0';
  if (format == nullptr) return -1;
  // vswprintf cannot tell "too small" from "not formattable", so the text is built in a scratch
  // buffer that grows until it fits, then cut to the caller's size.
  std::vector<wchar_t> scratch(size < 256 ? 256 : size + 1);
  int written = -1;
  while (true) {
    va_list args;
    va_start(args, format);
    written = std::vswprintf(scratch.data(), scratch.size(), format, args);
    va_end(args);
    if (written >= 0 || scratch.size() >= kLargestResult) break;
    scratch.resize(scratch.size() * 2);
  }
  if (written < 0) return -1;
  const size_t kept = static_cast<size_t>(written) < size ? static_cast<size_t>(written) : size - 1;
  std::wmemcpy(buffer, scratch.data(), kept);
  buffer[kept] = L'\0';
  return static_cast<int32_t>(kept);
}
