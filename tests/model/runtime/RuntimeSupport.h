#pragma once
// Shared by the model runtime tests: a recording stand-in for the GPU services an instance uses, a
// recording heap behind the instance memory hooks, and writer-made models.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "../file/Ism2TestSupport.h"
#include "model/runtime/Ism2RtGpu.h"

namespace rttest {

struct GpuBlock {
  int32_t handle = 0;
  uint32_t bytes = 0;
  uint8_t* data = nullptr;
  bool freed = false;
};

struct GpuBuffer {
  uint32_t name = 0;
  bool index = false;
  uint32_t elementSize = 0;  // the stride for vertex buffers
  uint32_t count = 0;
  std::vector<uint8_t> bytes;  // what was uploaded
  bool deleted = false;
};

// Installs itself as the instance GPU services for its lifetime; blocks are plain memory.
class RecordingGpu {
 public:
  RecordingGpu();
  ~RecordingGpu();
  RecordingGpu(const RecordingGpu&) = delete;
  RecordingGpu& operator=(const RecordingGpu&) = delete;

  std::vector<GpuBlock> blocks;
  std::vector<GpuBuffer> buffers;
  // Blocks handed out before the next request is refused (-1: never refuse).
  int allowBlocks = -1;

  size_t liveBlocks() const;
  size_t liveBuffers() const;
  std::vector<const GpuBuffer*> indexBuffers() const;
  std::vector<const GpuBuffer*> vertexBuffers() const;

  static RecordingGpu* current;
};

// Installs recording memory hooks for its lifetime.
class RecordingHeap {
 public:
  RecordingHeap();
  ~RecordingHeap();
  RecordingHeap(const RecordingHeap&) = delete;
  RecordingHeap& operator=(const RecordingHeap&) = delete;

  size_t live() const { return blocks.size(); }
  bool holdsTag(const std::string& tag) const;
  // Requests allowed before the next is refused (-1: never refuse).
  int allow = -1;
  std::map<void*, std::string> blocks;
  std::vector<std::string> tags;  // every tag asked for, in order

  static RecordingHeap* current;
};

// A skinned model: "root" (slot 0) with a skinned-mesh attachment, "spine" (slot 1), "tip" (slot 2),
// and a "BoundNode" node at (5, 2, 3); the skin's mesh (key 9) has three 32-byte vertices whose
// bytes 20..27 hold four 16-bit values, and one triangle; one light on "root".
qvtools::Ism2Document rigDocument();
// A mesh of 32-byte vertices at the given positions and triangles, drawn with material "ground",
// under one node.
qvtools::Ism2Document gridDocument(const std::vector<float>& positions, const std::vector<uint32_t>& indices,
                                   uint32_t indexType = kIsm2TypeU32);
// A float curve of one component.
qvtools::Ism2WCurve floatCurve(uint32_t interpolation, uint32_t targetType, uint32_t components,
                               uint32_t valuesPerRow, const std::vector<float>& values);

}  // namespace rttest
