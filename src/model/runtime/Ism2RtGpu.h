#pragma once
// The GPU services a model instance uses: GPU-visible memory blocks for vertex, index and
// texture-coordinate copies (released with the graphics memory's deferred free, since the frame in
// flight may still read them) and buffer objects made from those copies. They go to the GPU layer
// (graphics/gpu) unless a test or tool installs its own, such as a recorder or plain memory.

#include <cstdint>

struct Ism2RtGpu {
  // A block of `bytes` GPU-visible bytes and its handle; null when refused.
  void* (*allocBuffer)(uint32_t bytes, int32_t* outHandle) = nullptr;
  void (*freeDeferred)(int32_t handle) = nullptr;
  // Buffer objects of stride x count (vertices) or element size x count (indices) bytes. A name of 0
  // means none was made (the layer makes none while its vendor flag is clear).
  bool (*createVertexBuffer)(const void* data, uint32_t stride, uint32_t count, uint32_t* outName) = nullptr;
  bool (*deleteVertexBuffer)(uint32_t name) = nullptr;
  bool (*createIndexBuffer)(const void* data, uint32_t elementSize, uint32_t count, uint32_t* outName) = nullptr;
  bool (*deleteIndexBuffer)(uint32_t name) = nullptr;
};

// Members left null use the GPU layer's own functions.
void ism2RtSetGpu(const Ism2RtGpu& gpu);
const Ism2RtGpu& ism2RtGetGpu();

// Plain zero-filled memory blocks and no buffer objects: for tools, benchmarks and fuzzing, which
// build instances without a GL context.
Ism2RtGpu ism2RtMemoryOnlyGpu();
