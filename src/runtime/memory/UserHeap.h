#pragma once
// The user heap: a 24 MiB kernel memory block holding the Kelt pointer heap "malloc", created and
// destroyed by the kernel's start-up and shutdown. No allocation is served from it: userMalloc and its
// kin use the process heap.

#include <cstddef>
#include <cstdint>

struct KeltHeap;
struct KernelHooks;

// Data bytes of the new heap, 0 when it could not be built (the kernel's fatal report is told).
size_t userHeapInit();
void userHeapTerm();
// Puts userHeapInit and userHeapTerm into the hooks record the start-up hands to kernelSetHooks.
void memoryRegisterKernelHooks(KernelHooks& hooks);

void* userMalloc(size_t bytes);
void* userCalloc(size_t count, size_t bytes);
void* userRealloc(void* block, size_t bytes);
void userFree(void* block);
// Aligned blocks (alignment a power of two) are resized and freed only by these two.
void* userMemalign(size_t alignment, size_t bytes);
void* userReallocalign(void* block, size_t bytes, size_t alignment);
void userFreeAligned(void* block);

KeltHeap* userHeapGet();
size_t userHeapGetDataSize();
size_t userHeapGetUsedBytes();
size_t userHeapGetBlockSize(void* block);
void userPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
