/*
 * Hands out kernel memory blocks for graphics and takes them back, at once or through two queues
 * that swap each frame. The state sits in one static Memory, and its block calls go through a
 * replaceable table. grMemAlloc chooses kind and rounding by how much memory is free, while
 * allocCode always asks for the buffer kind. Both count a block only after its address is known.
 */
#include "graphics/gpu/GrMemory.h"

#include "base/Log.h"
#include "sources/kernel/Kernel.h"

namespace {

int32_t kernelAlloc(const char* name, uint32_t kind, uint32_t size) {
  return kernelAllocMemBlock(name, kind, size, nullptr);
}

int64_t kernelFree() {
  KernelFreeMemoryInfo info{};
  info.size = sizeof info;
  if (kernelGetFreeMemory(&info) != 0) return -1;
  return info.availableMain;
}

constexpr GrMemKernel kKernel = {kernelAlloc, kernelFreeMemBlock, kernelGetMemBlockBase, kernelFree};

struct Memory {
  GrMemKernel kernel = kKernel;
  int32_t blocks = 0;
  // 0 until grMemSetSmallLimit is called, so by default no texture request is turned into a
  // buffer.
  uint32_t smallLimit = 0;
  int32_t queues[2][kGrMemDeferredCapacity] = {};
  int32_t counts[2] = {0, 0};
  int current = 0;
};

Memory& memory() {
  static Memory m;
  return m;
}

// Works in 64 bits, so a size near 4 GiB does not wrap: 5000 becomes 8192 in units of 4096, and 0
// stays 0.
uint64_t roundUp(uint64_t size, uint64_t unit) { return (size + unit - 1) / unit * unit; }

// The block's address, or null (the block freed again) when the kernel cannot tell it.
void* baseOf(int32_t id, const char* name) {
  Memory& m = memory();
  void* base = nullptr;
  if (m.kernel.base(id, &base) != 0 || base == nullptr) {
    QV_LOG_ERROR("grMem: no address for block %d (%s)", id, name);
    m.kernel.free(id);
    return nullptr;
  }
  return base;
}

void* allocCode(const char* name, uint32_t size, int32_t* outId, uint32_t* outOffset) {
  Memory& m = memory();
  const uint64_t rounded = roundUp(size, 4096);
  // The limit applies after rounding: 0x7FFFFFFF itself rounds up to 0x80000000 and is refused.
  if (rounded > 0x7FFFFFFFu) return nullptr;
  const int32_t id = m.kernel.alloc(name, kGrMemKindBuffer, static_cast<uint32_t>(rounded));
  if (id < 0) return nullptr;
  void* base = baseOf(id, name);
  if (base == nullptr) return nullptr;
  ++m.blocks;
  if (outId != nullptr) *outId = id;
  if (outOffset != nullptr) *outOffset = 0;
  return base;
}

}  // namespace

void* grMemAlloc(uint32_t kind, uint32_t size, uint32_t access, int32_t* outId) {
  (void)access;
  Memory& m = memory();
  int64_t available = m.kernel.freeMemory();
  // An unknown amount, or one above 2 GiB, counts as 0 and so takes the short-of-memory path
  // below.
  if (available < 0 || available > 0x80000000LL) available = 0;

  // This test and the one below split at the same 4 MiB, so a request made a buffer here is not
  // turned back there.
  if (kind == kGrMemKindTexture && available > 0x3FFFFF && size < m.smallLimit) kind = kGrMemKindBuffer;
  uint64_t rounded = roundUp(size, kind == kGrMemKindTexture ? 0x40000 : 0x1000);
  if (kind != kGrMemKindTexture && available < 0x400000) {
    kind = kGrMemKindTexture;
    rounded = roundUp(size, 0x40000);
  }
  int32_t id = rounded <= 0x7FFFFFFFu ? m.kernel.alloc("graphic", kind, static_cast<uint32_t>(rounded)) : -1;
  // The smaller unit may still fit: 5000 bytes ask for 8192 here instead of 262144. Buffer
  // requests that were turned into texture kind come through here as well.
  if (id < 0 && kind == kGrMemKindTexture) {
    rounded = roundUp(size, 0x1000);
    if (rounded <= 0x7FFFFFFFu)
      id = m.kernel.alloc("graphic", kGrMemKindBuffer, static_cast<uint32_t>(rounded));
  }
  if (id < 0) {
    QV_LOG_ERROR("grMem: no block of %u bytes (kind 0x%08X)", size, kind);
    return nullptr;
  }
  void* base = baseOf(id, "graphic");
  if (base == nullptr) return nullptr;
  ++m.blocks;
  if (outId != nullptr) *outId = id;
  return base;
}

void* grMemAllocTexture(uint32_t size, uint32_t access, int32_t* outId) {
  return grMemAlloc(kGrMemKindTexture, size, access, outId);
}

void* grMemAllocBuffer(uint32_t size, uint32_t access, int32_t* outId) {
  return grMemAlloc(kGrMemKindBuffer, size, access, outId);
}

void* grMemAllocContiguous(uint32_t size, uint32_t access, int32_t* outId) {
  return grMemAlloc(kGrMemKindContiguous, size, access, outId);
}

void* grMemAllocUsseVertex(uint32_t size, int32_t* outId, uint32_t* outOffset) {
  return allocCode("gr_v_usse", size, outId, outOffset);
}

void* grMemAllocUsseFragment(uint32_t size, int32_t* outId, uint32_t* outOffset) {
  return allocCode("gr_f_usse", size, outId, outOffset);
}

void grMemFreeUsseVertex(int32_t id) { grMemFree(id); }

void grMemFreeUsseFragment(int32_t id) { grMemFree(id); }

void grMemFree(int32_t id) {
  Memory& m = memory();
  if (id < 0) return;
  // A block the kernel refuses to free stays counted.
  if (m.kernel.free(id) == 0 && m.blocks > 0) --m.blocks;
}

void grMemFreeDeferred(int32_t id) {
  Memory& m = memory();
  if (id < 0) return;
  int32_t& count = m.counts[m.current];
  if (count >= kGrMemDeferredCapacity) {
    grMemFree(id);
    return;
  }
  m.queues[m.current][count++] = id;
}

void grMemFrameFlip() {
  Memory& m = memory();
  // An id queued in queue 0 survives the flip that ends its frame, which empties queue 1 and
  // selects it; the next flip frees it.
  const int other = 1 - m.current;
  for (int32_t i = 0; i < m.counts[other]; ++i) grMemFree(m.queues[other][i]);
  m.counts[other] = 0;
  m.current = other;
}

void grMemInit() {
  Memory& m = memory();
  m.counts[0] = m.counts[1] = 0;
  m.current = 0;
}

void grMemSetSmallLimit(uint32_t bytes) { memory().smallLimit = bytes; }

int32_t grMemBlockCount() { return memory().blocks; }

int32_t grMemDeferredCount() { return memory().counts[memory().current]; }

// Frees use the table set at that moment, so blocks from the old one should be released or flushed
// from the queues before a switch.
void grMemSetKernel(const GrMemKernel* kernel) { memory().kernel = kernel != nullptr ? *kernel : kKernel; }
