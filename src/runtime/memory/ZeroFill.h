#pragma once

#include <cstddef>

namespace qv {

// Sets `bytes` bytes at `dst` to zero like memset, for memory from the C library's allocator, but
// leaves the pages it has never handed to the process unwritten: they read zero already, and a
// write would make them resident. A large zeroed block carved from a fresh area thus costs no
// memory until it is used.
void zeroFill(void* dst, size_t bytes);

}  // namespace qv
