/*
 * Keeps one process-wide table of function pointers through which GPU memory and buffer objects
 * are obtained and released. The table starts out with the GPU layer's functions; the setter
 * overwrites it in place, so a reference obtained earlier sees the new functions. A second,
 * heap-backed table can be built for use without a GL context, and takes effect only once it is
 * passed to the setter.
 */
#include "model/runtime/Ism2RtGpu.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"

namespace {

constexpr uint32_t kReadWrite = 3;

void* layerAlloc(uint32_t bytes, int32_t* outHandle) { return grMemAllocBuffer(bytes, kReadWrite, outHandle); }

Ism2RtGpu ism2RtGpuLayerGpu() {
  Ism2RtGpu g;
  g.allocBuffer = layerAlloc;
  g.freeDeferred = grMemFreeDeferred;
  g.createVertexBuffer = libWinCreateVertexBuffer;
  g.deleteVertexBuffer = libWinDeleteVertexBuffer;
  g.createIndexBuffer = libWinCreateIndexBuffer;
  g.deleteIndexBuffer = libWinDeleteIndexBuffer;
  return g;
}

Ism2RtGpu& current() {
  static Ism2RtGpu g = ism2RtGpuLayerGpu();
  return g;
}

// Memory-only blocks are found again by handle.
struct MemoryBlocks {
  std::mutex mutex;
  std::unordered_map<int32_t, void*> blocks;
  int32_t next = 1;
};

MemoryBlocks& memoryBlocks() {
  static MemoryBlocks m;
  return m;
}

void* memoryAlloc(uint32_t bytes, int32_t* outHandle) {
  // A request for 0 bytes still takes one, because calloc may return null for size 0 and that
  // would read as a refusal.
  void* block = std::calloc(1, bytes == 0 ? 1 : bytes);
  if (block == nullptr) return nullptr;
  MemoryBlocks& m = memoryBlocks();
  std::lock_guard<std::mutex> lock(m.mutex);
  const int32_t handle = m.next++;
  if (m.next <= 0) m.next = 1;
  m.blocks[handle] = block;
  if (outHandle != nullptr) *outHandle = handle;
  return block;
}

// Frees at once, with no deferral, since no GPU frame reads these blocks. An unknown or already
// freed handle is ignored.
void memoryFree(int32_t handle) {
  MemoryBlocks& m = memoryBlocks();
  std::lock_guard<std::mutex> lock(m.mutex);
  const auto it = m.blocks.find(handle);
  if (it == m.blocks.end()) return;
  std::free(it->second);
  m.blocks.erase(it);
}

// Reports failure and leaves the output name untouched, so the caller's own initial value stands.
bool noBuffer(const void*, uint32_t, uint32_t, uint32_t*) { return false; }
bool noDelete(uint32_t) { return true; }

}  // namespace

// Null members fall back to the layer's functions, not to those installed before, so passing a
// default-constructed table restores the layer completely. Release blocks before switching: their
// handles would otherwise go to the new table's free function.
void ism2RtSetGpu(const Ism2RtGpu& gpu) {
  const Ism2RtGpu layer = ism2RtGpuLayerGpu();
  Ism2RtGpu& g = current();
  g.allocBuffer = gpu.allocBuffer ? gpu.allocBuffer : layer.allocBuffer;
  g.freeDeferred = gpu.freeDeferred ? gpu.freeDeferred : layer.freeDeferred;
  g.createVertexBuffer = gpu.createVertexBuffer ? gpu.createVertexBuffer : layer.createVertexBuffer;
  g.deleteVertexBuffer = gpu.deleteVertexBuffer ? gpu.deleteVertexBuffer : layer.deleteVertexBuffer;
  g.createIndexBuffer = gpu.createIndexBuffer ? gpu.createIndexBuffer : layer.createIndexBuffer;
  g.deleteIndexBuffer = gpu.deleteIndexBuffer ? gpu.deleteIndexBuffer : layer.deleteIndexBuffer;
}

const Ism2RtGpu& ism2RtGetGpu() { return current(); }

Ism2RtGpu ism2RtMemoryOnlyGpu() {
  Ism2RtGpu g;
  g.allocBuffer = memoryAlloc;
  g.freeDeferred = memoryFree;
  g.createVertexBuffer = noBuffer;
  g.deleteVertexBuffer = noDelete;
  g.createIndexBuffer = noBuffer;
  g.deleteIndexBuffer = noDelete;
  return g;
}
