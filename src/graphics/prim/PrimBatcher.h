#pragma once
// The primitive batcher behind Prim.h: a per-frame ring of three vertex and index buffers (one per
// frame, refilled three frames later), one draw call per run of equal state, programs chosen from a
// table built once by vertex variant, output mask and blend mode. It also owns the texture pool's
// life. The frame loop flushes it before the frame ends and advances the ring after the swap.
//
// A frame holds at most 81,920 indices and 2,621,440 vertex bytes: a primitive that would run past
// either flushes the pending batch and is refused (smaller ones may still fit). A batch never spans
// more than 65,536 vertices (indices are 16-bit): the batcher starts a new one.

#include <cstdint>

struct ThreadPair;

constexpr int32_t kPrimRingVertices = 81920;
constexpr int32_t kPrimRingIndices = 81920;
constexpr int32_t kPrimVertexBufferBytes = kPrimRingVertices * 32;
constexpr int32_t kPrimBatchVertexLimit = 65536;

// Creates the texture pool (1024 records, `threads` for its set-up threads), the programs and the
// ring for a screen of width x height; false when initialised already or on any failure (nothing
// stays made). Needs the graphics device.
bool primBatcherInit(int32_t screenWidth, int32_t screenHeight, const ThreadPair* threads);
bool primBatcherTerm();
bool primBatcherIsInitialised();
// After the frame's last flush: the next ring slot.
void primBatcherNextFrame();
void primBatcherFlush();

int32_t primBatcherPrevFrameIndexCount();
int32_t primBatcherIndexCapacity();
int32_t primBatcherPrevFrameVertexBytes();
int32_t primBatcherVertexBytes();
// This frame so far: draw calls issued, indices written (the slot's index buffer, batch-relative).
int32_t primBatcherFrameDrawCalls();
const uint16_t* primBatcherFrameIndices(int32_t* count);
