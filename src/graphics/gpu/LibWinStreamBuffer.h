#pragma once
// Streamed buffer objects: vertex and index data the CPU rewrites every frame. Each frame starts by
// orphaning the buffer (fresh storage, so the draws of the frame before keep reading theirs while the
// GPU finishes them) and the frame's ranges are then written before the draws that read them. Writes
// are unsynchronized: a caller never rewrites, in one storage, a range a draw issued since the last
// orphaning has read (other than with the same bytes); it orphans the buffer first. Unlike the
// layer's static buffers these exist whatever the vendor flag says. Main thread only.

#include <cstdint>

// A buffer of `bytes` bytes with undefined contents; false (logged) when GL gives none.
bool libWinStreamBufferCreate(uint32_t bytes, uint32_t* outName);
// Name 0 is ignored.
void libWinStreamBufferDelete(uint32_t name);
// New storage of `bytes` bytes for the draws to come.
bool libWinStreamBufferOrphan(uint32_t name, uint32_t bytes);
// Copies `bytes` bytes into the buffer at `offset` without waiting for earlier draws (see above);
// false for name 0 or a null source.
bool libWinStreamBufferWrite(uint32_t name, uint32_t offset, const void* data, uint32_t bytes);
// Storage the driver was asked for (creations and orphanings) since start-up; for tests and diagnostics.
uint64_t libWinStreamBufferStorageCount();

// A buffer of `bytes` bytes kept mapped for its whole life: the CPU writes straight into `*outMemory`
// and draws read those bytes through the buffer, with no copy on either side. The mapping is coherent
// (a write is seen by every draw issued after it) and readable. Writes are unsynchronized as above,
// and as the storage cannot be orphaned, a caller reuses a range only once a fence placed after its
// draws has been passed. False (name 0, memory null) when the driver cannot keep buffers mapped or
// has no fences; delete with libWinStreamBufferDelete.
bool libWinMappedBufferCreate(uint32_t bytes, uint32_t* outName, void** outMemory);

// Fences: a point in the command stream that the CPU can wait for, so that a caller may reuse a
// buffer's storage once the draws issued before the fence have read it, instead of orphaning it.
// Null when the driver has no fences (the caller orphans then).
struct LibWinFence;
bool libWinFencesAvailable();
LibWinFence* libWinFenceInsert();
// Waits until the GPU has passed the fence, then deletes it; null is ignored.
void libWinFenceFinish(LibWinFence* fence);
// Deletes a fence without waiting; null is ignored.
void libWinFenceDelete(LibWinFence* fence);
