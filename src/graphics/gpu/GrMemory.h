#pragma once
// The graphics device's memory: named kernel memory blocks of three kinds, with a per-frame deferred
// release. A block freed during frame N is released at the end of frame N+1, after the frame that
// could still read it was presented; a full queue degrades to an immediate release.

#include <cstdint>

constexpr uint32_t kGrMemKindTexture = 0x09408060;     // rounded up to 256 KiB
constexpr uint32_t kGrMemKindBuffer = 0x0C208060;      // rounded up to 4 KiB
constexpr uint32_t kGrMemKindContiguous = 0x0C20D060;  // rounded up to 4 KiB
constexpr int32_t kGrMemDeferredCapacity = 2048;

// Texture-kind requests below the small-block limit become buffer kind while more than 4 MiB is free;
// buffer and contiguous requests become texture kind while less is free. A refused texture-kind block
// is tried once more as buffer kind. Null (and *outId untouched) when the kernel refuses the block or
// its base cannot be read. `access` is the GPU mapping mode (1 read, 3 read and write); mapping has
// nothing to do over OpenGL.
void* grMemAlloc(uint32_t kind, uint32_t size, uint32_t access, int32_t* outId);
void* grMemAllocTexture(uint32_t size, uint32_t access, int32_t* outId);
void* grMemAllocBuffer(uint32_t size, uint32_t access, int32_t* outId);
void* grMemAllocContiguous(uint32_t size, uint32_t access, int32_t* outId);
// Program-code blocks ("gr_v_usse", "gr_f_usse"), buffer kind, 4 KiB rounding; the offset is 0.
void* grMemAllocUsseVertex(uint32_t size, int32_t* outId, uint32_t* outOffset);
void* grMemAllocUsseFragment(uint32_t size, int32_t* outId, uint32_t* outOffset);
void grMemFreeUsseVertex(int32_t id);
void grMemFreeUsseFragment(int32_t id);
// Negative ids are ignored.
void grMemFree(int32_t id);
void grMemFreeDeferred(int32_t id);
// Once per frame after the swap: frees the other queue and makes it the current one.
void grMemFrameFlip();
// Empties both queues (without freeing) and selects the first.
void grMemInit();
void grMemSetSmallLimit(uint32_t bytes);
int32_t grMemBlockCount();
// Ids waiting in the current queue.
int32_t grMemDeferredCount();

// The kernel calls the allocator makes; tests replace them to watch kinds and sizes or to refuse
// blocks. Null restores the kernel's own.
struct GrMemKernel {
  int32_t (*alloc)(const char* name, uint32_t kind, uint32_t size);
  int32_t (*free)(int32_t id);
  int32_t (*base)(int32_t id, void** out);
  // Bytes free; -1 when the system cannot tell.
  int64_t (*freeMemory)();
};
void grMemSetKernel(const GrMemKernel* kernel);
