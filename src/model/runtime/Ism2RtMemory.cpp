/*
 * Routes instance allocations through a replaceable set of three hooks, with a built-in set over
 * calloc and free as the default. The wrappers handle zero sizes and null blocks themselves, so
 * hooks never see either. A block must be freed while the hooks that allocated it are still
 * installed.
 */
#include "model/runtime/Ism2RtMemory.h"

#include <cstdlib>
#include <cstring>

namespace {

// The built-in hooks keep the block's size in front of it so that alignment need not be remembered
// by the caller: [padding][offset to the block start (u32)][block].
void* builtinAlignedAlloc(size_t alignment, size_t bytes, const char*) {
  if (alignment < alignof(std::max_align_t)) alignment = alignof(std::max_align_t);
  // The mask arithmetic below needs a power of two, and the second test keeps the total from
  // wrapping.
  if ((alignment & (alignment - 1)) != 0 || bytes > SIZE_MAX - alignment - sizeof(uint32_t)) return nullptr;
  const size_t total = bytes + alignment + sizeof(uint32_t);
  uint8_t* raw = static_cast<uint8_t*>(std::calloc(1, total));
  if (raw == nullptr) return nullptr;
  const uintptr_t first = reinterpret_cast<uintptr_t>(raw) + sizeof(uint32_t);
  // Rounds up past the offset word. With raw at 0x1000 and alignment 16, first is 0x1004, aligned
  // is 0x1010, and the offset 16 is stored at 0x100C.
  const uintptr_t aligned = (first + alignment - 1) & ~(static_cast<uintptr_t>(alignment) - 1);
  const uint32_t back = static_cast<uint32_t>(aligned - reinterpret_cast<uintptr_t>(raw));
  std::memcpy(reinterpret_cast<uint8_t*>(aligned) - sizeof(uint32_t), &back, sizeof back);
  return reinterpret_cast<void*>(aligned);
}

// Alignment 0 is raised to that of max_align_t.
void* builtinAlloc(size_t bytes, const char* tag) { return builtinAlignedAlloc(0, bytes, tag); }

void builtinFree(void* block) {
  if (block == nullptr) return;
  uint32_t back = 0;
  std::memcpy(&back, static_cast<uint8_t*>(block) - sizeof(uint32_t), sizeof back);
  std::free(static_cast<uint8_t*>(block) - back);
}

struct Hooks {
  Ism2RtAllocFn allocate = builtinAlloc;
  Ism2RtAllocAlignedFn allocateAligned = builtinAlignedAlloc;
  Ism2RtFreeFn free = builtinFree;
};

Hooks& hooks() {
  static Hooks h;
  return h;
}

}  // namespace

void ism2RtSetMemoryHooks(Ism2RtAllocFn allocate, Ism2RtAllocAlignedFn allocateAligned, Ism2RtFreeFn free) {
  if (allocate == nullptr || allocateAligned == nullptr || free == nullptr) return;
  hooks() = Hooks{allocate, allocateAligned, free};
}

void ism2RtResetMemoryHooks() { hooks() = Hooks{}; }

void* ism2RtAlloc(size_t bytes, const char* tag) {
  return bytes == 0 ? nullptr : hooks().allocate(bytes, tag);
}

void* ism2RtAllocAligned(size_t alignment, size_t bytes, const char* tag) {
  return bytes == 0 ? nullptr : hooks().allocateAligned(alignment, bytes, tag);
}

void ism2RtFree(void* block) {
  if (block != nullptr) hooks().free(block);
}
