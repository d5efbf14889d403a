#pragma once
// The one formatter of the path builders: formats into a scratch buffer and copies only a path that
// fits, so a refused or too-long path leaves the caller's buffer and archive untouched.

#include <cstdint>

namespace dbpath {
constexpr int32_t kMaxPath = 512;
bool formatPath(int32_t volume, int32_t* archive, char* buffer, int32_t size, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
}  // namespace dbpath
