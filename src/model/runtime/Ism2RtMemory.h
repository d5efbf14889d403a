#pragma once
// Where every block of a model instance comes from: three process-wide hooks (allocate, allocate
// aligned, free), installed together by the model layer before any instance exists. Both allocating
// hooks return zero-filled blocks; the instance records rely on it, every field a build step does not
// set starting at 0. Each request carries a tag naming its owner, which a named heap keeps with the
// block. Until hooks are installed the runtime uses its own: zero-filled aligned blocks of the C++
// heap.

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

using Ism2RtAllocFn = void* (*)(size_t bytes, const char* tag);
using Ism2RtAllocAlignedFn = void* (*)(size_t alignment, size_t bytes, const char* tag);
using Ism2RtFreeFn = void (*)(void* block);

// Ignored unless all three are given.
void ism2RtSetMemoryHooks(Ism2RtAllocFn allocate, Ism2RtAllocAlignedFn allocateAligned, Ism2RtFreeFn free);
// Back to the built-in hooks.
void ism2RtResetMemoryHooks();

// Null for a zero size or when the hook refuses.
void* ism2RtAlloc(size_t bytes, const char* tag);
void* ism2RtAllocAligned(size_t alignment, size_t bytes, const char* tag);
void ism2RtFree(void* block);

// `count` value-initialised records from the hooks (their memory is zero-filled as well); null for
// a count of 0, an overflowing size or a refused block. The records must be trivially destructible:
// they are given back with ism2RtFree.
template <typename T>
T* ism2RtNewArray(size_t count, const char* tag, size_t alignment = alignof(T)) {
  static_assert(std::is_trivially_destructible_v<T>);
  if (count == 0 || count > SIZE_MAX / sizeof(T)) return nullptr;
  void* block = alignment > alignof(std::max_align_t) ? ism2RtAllocAligned(alignment, count * sizeof(T), tag)
                                                      : ism2RtAlloc(count * sizeof(T), tag);
  if (block == nullptr) return nullptr;
  T* records = static_cast<T*>(block);
  for (size_t i = 0; i < count; ++i) new (records + i) T();
  return records;
}
