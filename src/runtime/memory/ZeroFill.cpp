#include "runtime/memory/ZeroFill.h"

#include <cstdint>
#include <cstring>

#include "platform/os/System.h"

namespace qv {
namespace {

// Asking the system costs a call; below this a plain memset is quicker.
constexpr size_t kAskFrom = 64 * 1024;

}  // namespace

void zeroFill(void* dst, size_t bytes) {
  auto* p = static_cast<uint8_t*>(dst);
  if (bytes < kAskFrom) {
    std::memset(p, 0, bytes);
    return;
  }
  const uintptr_t page = platform::os::pageSize();
  uint8_t* const end = p + bytes;
  auto* pageStart = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(p) & ~(page - 1));
  constexpr size_t kBatch = 256;
  uint8_t inUse[kBatch];
  while (p < end) {
    const size_t left = static_cast<size_t>(end - pageStart + page - 1) / page;
    const size_t n = left < kBatch ? left : kBatch;
    if (!platform::os::pagesInUse(pageStart, n, inUse)) {
      std::memset(p, 0, static_cast<size_t>(end - p));
      return;
    }
    // Runs of pages in use are cleared with one memset each; the first and last may be partial.
    for (size_t i = 0; i < n;) {
      if (!inUse[i]) {
        ++i;
        continue;
      }
      size_t j = i + 1;
      while (j < n && inUse[j]) ++j;
      uint8_t* from = pageStart + i * page;
      uint8_t* to = pageStart + j * page;
      if (from < p) from = p;
      if (to > end) to = end;
      std::memset(from, 0, static_cast<size_t>(to - from));
      i = j;
    }
    pageStart += n * page;
    p = pageStart < end ? pageStart : end;
  }
}

}  // namespace qv
