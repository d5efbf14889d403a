/*
 * Builds and tears down a pointer heap inside a kernel memory block, driven by two hooks that the
 * kernel receives, and answers size queries on it through the shared gHeap. The allocation
 * functions do not touch that heap: they go to the C library, and aligned blocks carry a header of
 * their own. Plain and aligned blocks must therefore each go back through their matching free
 * function.
 */
#include "runtime/memory/UserHeap.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "runtime/memory/Kelt.h"
#include "sources/kernel/ConsoleServices.h"
#include "sources/kernel/Kernel.h"

namespace {

constexpr uint32_t kUserHeapBytes = 0x1800000;
constexpr uint32_t kUserHeapGranule = 128;
constexpr uint32_t kUserHeapMemKindCode = 0x0C20D060;

int32_t gBlockId = -1;
KeltHeap* gHeap = nullptr;

// Zero needs its own test, since v & (v - 1) is 0 for it too.
bool isPowerOfTwo(size_t v) { return v && !(v & (v - 1)); }

}  // namespace

size_t userHeapInit() {
  gHeap = nullptr;
  gBlockId = kernelAllocMemBlock("user_malloc", kUserHeapMemKindCode, kUserHeapBytes, nullptr);
  if (gBlockId < 0) {
    kernelReportFatal(1);
    return 0;
  }
  void* base = nullptr;
  if (kernelGetMemBlockBase(gBlockId, &base) < 0 || !base) {
    kernelReportFatal(2);
    return 0;
  }
  // The heap is built at the start of the block, so base doubles as the heap pointer; userHeapTerm
  // compares the two.
  const size_t dataBytes = keltInit(kKeltModePointer, base, kUserHeapBytes, kUserHeapGranule, "malloc");
  if (!dataBytes) {
    kernelReportFatal(3);
    return 0;
  }
  gHeap = static_cast<KeltHeap*>(base);
  return dataBytes;
}

void userHeapTerm() {
  // The kernel's shutdown may have freed every memory block already; only a heap whose block is still
  // ours may be touched.
  void* base = nullptr;
  if (gHeap && gBlockId >= 0 && kernelGetMemBlockBase(gBlockId, &base) >= 0 && base == gHeap) {
    // The heap lives inside the block, so it is ended before the block is freed.
    keltTerm(gHeap);
    kernelFreeMemBlock(gBlockId);
  }
  gHeap = nullptr;
  gBlockId = -1;
}

void memoryRegisterKernelHooks(KernelHooks& hooks) {
  hooks.userHeapInit = [] { userHeapInit(); };
  hooks.userHeapTerm = userHeapTerm;
}

void* userMalloc(size_t bytes) { return std::malloc(bytes); }

void* userCalloc(size_t count, size_t bytes) { return std::calloc(count, bytes); }

void* userRealloc(void* block, size_t bytes) { return std::realloc(block, bytes); }

// Aligned blocks keep the process-heap pointer and their size just below the address handed out, so
// an aligned resize knows how much to copy and userFreeAligned what to free.
namespace {
struct AlignedHeader {
  void* raw;
  size_t bytes;
};
}  // namespace

void* userMemalign(size_t alignment, size_t bytes) {
  if (!isPowerOfTwo(alignment)) return nullptr;
  // A header just below an address with at least this alignment is itself aligned.
  if (alignment < alignof(AlignedHeader)) alignment = alignof(AlignedHeader);
  if (bytes > SIZE_MAX - alignment - sizeof(AlignedHeader)) return nullptr;
  void* raw = std::malloc(bytes + alignment + sizeof(AlignedHeader));
  if (!raw) return nullptr;
  const uintptr_t first = reinterpret_cast<uintptr_t>(raw) + sizeof(AlignedHeader);
  // Rounds up past the header: raw 0x1010 with a 16-byte header and alignment 64 gives first
  // 0x1020 and aligned 0x1040, with the header at 0x1030.
  auto* aligned = reinterpret_cast<uint8_t*>((first + alignment - 1) & ~(alignment - 1));
  reinterpret_cast<AlignedHeader*>(aligned)[-1] = {raw, bytes};
  return aligned;
}

void* userReallocalign(void* block, size_t bytes, size_t alignment) {
  if (!block) return userMemalign(alignment, bytes);
  // The new block comes first, so on failure the old one is untouched and still the caller's.
  void* moved = userMemalign(alignment, bytes);
  if (!moved) return nullptr;
  const AlignedHeader& old = static_cast<AlignedHeader*>(block)[-1];
  std::memcpy(moved, block, old.bytes < bytes ? old.bytes : bytes);
  userFreeAligned(block);
  return moved;
}

void userFree(void* block) { std::free(block); }

void userFreeAligned(void* block) {
  if (block) std::free(static_cast<AlignedHeader*>(block)[-1].raw);
}

KeltHeap* userHeapGet() { return gHeap; }
size_t userHeapGetDataSize() { return keltGetDataSize(gHeap); }
size_t userHeapGetUsedBytes() { return keltGetUsedBytes(gHeap); }
size_t userHeapGetBlockSize(void* block) { return keltGetBlockSize(gHeap, block); }

void userPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  qv::logWriteV(qv::LogLevel::Info, format, args);
  va_end(args);
}
