#pragma once
// The work memory of the sprite-animation runtime: one block that hands out the vertex and index
// buffers of draw objects by pointer bumping, wrapping to its start when a request does not fit in
// what is left. Nothing is freed: a draw object's buffers stay valid until the block has wrapped past
// them, and every player rebuilds its draw object on each update.
//
// With the GPU the block is mirrored into streamed buffer objects: a draw writes its batch's bytes
// into the frame's buffer just before it reads them, so the GPU never reads bytes the CPU has
// overwritten since. Frames take turns over two sets of buffer objects, each reused once the GPU has
// passed the fence placed after the frame that filled it (without fences the set is renewed each
// frame instead). A frame that needs more than the block keeps what it allocated before the wrap:
// that part goes to the GPU whole at the wrap and later bytes go to a further buffer object (a few at
// most); without the GPU such a request is refused instead. A request larger than the block is always
// refused.

#include <cstddef>
#include <cstdint>

struct SsaSystemConfig;

constexpr uint32_t kSsaWorkBlockSize = 0x80000;
// Buffer objects one frame may fill before further requests are refused.
constexpr uint32_t kSsaWorkMaxBuffers = 8;
// Sets of buffer objects the frames take turns over.
constexpr uint32_t kSsaWorkFrameSets = 2;

// Allocates the block from graphics memory (and with `gpu` its first buffer object); false (logged)
// when it cannot be had or exists already.
bool ssaWorkBlockInit(uint32_t size, bool gpu);
void ssaWorkBlockTerm();
bool ssaWorkBlockIsUp();
// Work allocator, work free (does nothing), segment and resolve hooks into a runtime configuration.
void ssaWorkBlockConfigure(SsaSystemConfig* config);

void* ssaWorkBlockAlloc(size_t size);
int32_t ssaWorkBlockFree(void* block);
// The number of wraps so far: which fill of the block a fresh allocation belongs to.
uint32_t ssaWorkBlockSegment();
// Makes `bytes` at `data` (allocated in `segment`) readable by the next draw: the buffer object and
// byte offset that hold them. False without the GPU, for memory outside the block, or for bytes the
// block has overwritten since.
bool ssaWorkBlockResolve(uint32_t segment, const void* data, uint32_t bytes, uint32_t* buffer, uint32_t* offset);
// Once per frame after the picture is presented: the next frame starts with fresh buffer storage.
void ssaWorkBlockNextFrame();

// For tests and diagnostics.
uint32_t ssaWorkBlockOffset();
uint32_t ssaWorkBlockSize();
// Buffer objects in use by the current frame (1 until a wrap spills over).
uint32_t ssaWorkBlockFrameBuffers();
