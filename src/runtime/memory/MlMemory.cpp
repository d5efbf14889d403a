/*
 * Runs two heaps for named blocks, each inside its own kernel memory block and each with a
 * registry, and offers them through static and free functions. Setup builds both or neither;
 * before it, allocations return null and sizes read 0. The allocation functions go straight to a
 * heap's allocator, so the registries do not know those blocks. Release takes both heaps down,
 * after which Setup can run again.
 */
#include "runtime/memory/MlMemory.h"

#include <memory>

#include "base/Log.h"
#include "runtime/memory/LibDolf.h"
#include "runtime/memory/LibKelt.h"
#include "runtime/memory/MemReport.h"
#include "sources/kernel/Kernel.h"

namespace {

constexpr uint32_t kMemKindCode = 0x0C20D060;  // accepted and ignored by the kernel
constexpr uint32_t kNamedLow = kKeltFixed | kKeltZeroFill;               // 0x12
constexpr uint32_t kNamedHigh = kKeltFixed | kKeltHigh | kKeltZeroFill;  // 0x1A
constexpr uint32_t kRegistryEntries = 1000;

struct NamedHeap {
  int32_t blockId = -1;
  std::unique_ptr<CLibKeltNamed> allocator;
  std::unique_ptr<CLibDolfAm> registry;

  // Builds in order of dependence: kernel block, heap inside it, registry on that heap. A failing
  // step returns at once and leaves the earlier ones in place, so the caller has to run release(),
  // as Setup does.
  bool setup(const char* blockName, const char* heapName, size_t bytes, size_t granule) {
    // The kernel call takes a 32-bit size; without this test the cast below would cut 0x100000010
    // bytes down to 0x10.
    if (bytes > UINT32_MAX) {
      QV_LOG_ERROR("mlMemory: heap \"%s\" of %zu bytes is larger than a kernel memory block", heapName,
                   bytes);
      return false;
    }
    blockId = kernelAllocMemBlock(blockName, kMemKindCode, static_cast<uint32_t>(bytes), nullptr);
    void* base = nullptr;
    if (blockId < 0 || kernelGetMemBlockBase(blockId, &base) < 0 || !base) {
      QV_LOG_ERROR("mlMemory: no kernel memory block of %zu bytes for \"%s\"", bytes, heapName);
      return false;
    }
    allocator = std::make_unique<CLibKeltNamed>();
    if (!allocator->Create(kKeltModePointer, base, bytes, granule, heapName)) {
      QV_LOG_ERROR("mlMemory: heap \"%s\" cannot be built in %zu bytes", heapName, bytes);
      return false;
    }
    registry = std::make_unique<CLibDolfAm>();
    // The table comes out of the new heap itself: 1000 entries of 8 bytes, so a heap that cannot
    // spare 8000 bytes fails here.
    if (!registry->Init(allocator.get(), CLibDolfAm::kAnyNames, kRegistryEntries)) {
      QV_LOG_ERROR("mlMemory: no registry for heap \"%s\"", heapName);
      return false;
    }
    return true;
  }

  void release() {
    // The kernel's shutdown frees every memory block; a heap whose block is gone must not be touched,
    // so its two small objects are let go without running their destructors.
    void* base = nullptr;
    // The id must still resolve, and to the address the heap was built at, since the same id could
    // by now stand for another block. When setup failed before the heap existed, there is no
    // address to compare.
    const bool alive = blockId >= 0 && kernelGetMemBlockBase(blockId, &base) >= 0 &&
                       (!allocator || !allocator->heap() || base == static_cast<void*>(allocator->heap()));
    if (alive) {
      // The registry goes first because its destructor frees blocks and its table through the
      // allocator. The kernel block goes last because the heap lives in it.
      registry.reset();
      allocator.reset();
      kernelFreeMemBlock(blockId);
    } else {
      (void)registry.release();
      (void)allocator.release();
    }
    blockId = -1;
  }
};

struct MemoryState {
  NamedHeap interface;
  NamedHeap resource;
  bool ready = false;
};

// Never destroyed: the heaps live in kernel memory blocks that kernelTerm may already have freed when
// static destructors run, so an orderly release happens only through mlMemory::Release.
MemoryState& state() {
  static MemoryState* s = new MemoryState();
  return *s;
}

// A null name gives a plain block, which the live block report can only list as "unknown".
void* allocFrom(NamedHeap& heap, uint32_t flags, size_t bytes, const char* name) {
  return heap.allocator ? heap.allocator->AllocNamed(flags, bytes, name) : nullptr;
}

int freeFrom(NamedHeap& heap, void* block) { return heap.allocator ? heap.allocator->Free(block) : 1; }

size_t freeOf(NamedHeap& heap) { return heap.allocator ? keltGetFreeBytes(heap.allocator->heap()) : 0; }
size_t sizeOf(NamedHeap& heap) { return heap.allocator ? keltGetDataSize(heap.allocator->heap()) : 0; }

}  // namespace

int32_t mlMemory::Setup(size_t interfaceBytes, size_t interfaceGranule, size_t resourceBytes,
                        size_t resourceGranule) {
  MemoryState& s = state();
  // A second call leaves the running heaps and their blocks alone; Release has to come first.
  if (s.ready) {
    QV_LOG_WARN("mlMemory: already set up");
    return -1;
  }
  // The test stops at the first failure, so the second heap may never have been started. Release
  // copes with that: an untouched heap has blockId -1 and null pointers.
  if (!s.interface.setup("mlMemory::Setup : si", "memInterface", interfaceBytes, interfaceGranule) ||
      !s.resource.setup("mlMemory::Setup : sr", "memResource", resourceBytes, resourceGranule)) {
    Release();
    return -1;
  }
  s.ready = true;
  return 0;
}

void mlMemory::Release() {
  MemoryState& s = state();
  s.interface.release();
  s.resource.release();
  s.ready = false;
}

bool mlMemory::IsSetUp() { return state().ready; }

void* mlMemory::AllocInterface(size_t bytes, const char* name) {
  return allocFrom(state().interface, kNamedLow, bytes, name);
}
void* mlMemory::AllocInterfaceHigh(size_t bytes, const char* name) {
  return allocFrom(state().interface, kNamedHigh, bytes, name);
}
int mlMemory::FreeInterface(void* block) { return freeFrom(state().interface, block); }

void* mlMemory::AllocResource(size_t bytes, const char* name) {
  return allocFrom(state().resource, kNamedLow, bytes, name);
}
void* mlMemory::AllocResourceHigh(size_t bytes, const char* name) {
  return allocFrom(state().resource, kNamedHigh, bytes, name);
}
int mlMemory::FreeResource(void* block) { return freeFrom(state().resource, block); }

size_t mlMemory::GetInterfaceFree() { return freeOf(state().interface); }
size_t mlMemory::GetInterfaceSize() { return sizeOf(state().interface); }
size_t mlMemory::GetResourceFree() { return freeOf(state().resource); }
size_t mlMemory::GetResourceSize() { return sizeOf(state().resource); }

CLibKeltNamed* mlMemory::GetInterfaceAllocator() { return state().interface.allocator.get(); }
CLibKeltNamed* mlMemory::GetResourceAllocator() { return state().resource.allocator.get(); }
CLibDolfAm* mlMemory::GetInterfaceRegistry() { return state().interface.registry.get(); }
CLibDolfAm* mlMemory::GetResourceRegistry() { return state().resource.registry.get(); }

void mlMemory::ReportLiveBlocks() {
  MemoryState& s = state();
  if (s.interface.allocator) memLogLiveBlocks(*s.interface.allocator, "memInterface");
  if (s.resource.allocator) memLogLiveBlocks(*s.resource.allocator, "memResource");
}

int32_t mlSetup(size_t interfaceBytes, size_t interfaceGranule, size_t resourceBytes,
                size_t resourceGranule) {
  return mlMemory::Setup(interfaceBytes, interfaceGranule, resourceBytes, resourceGranule);
}
CLibKelt* mlGetInterfaceHeap() { return mlMemory::GetInterfaceAllocator(); }
CLibKelt* mlGetResourceHeap() { return mlMemory::GetResourceAllocator(); }
void* mlAllocInterface(size_t bytes, const char* name) { return mlMemory::AllocInterface(bytes, name); }
void* mlAllocResource(size_t bytes, const char* name) { return mlMemory::AllocResource(bytes, name); }

// The default name keeps a call without one from producing a plain block.
void* customIsm2Alloc(size_t bytes, const char* name) {
  return allocFrom(state().resource, kNamedHigh, bytes, name ? name : "customIsm2Alloc");
}

// Calls the allocator directly because allocFrom takes no alignment, and so needs its own null
// test for calls before Setup.
void* customIsm2Align(size_t alignment, size_t bytes, const char* name) {
  CLibKeltNamed* a = mlMemory::GetResourceAllocator();
  return a ? a->AllocNamedAligned(kNamedHigh, alignment, bytes, name ? name : "customIsm2Align") : nullptr;
}

void customIsm2Free(void* block) { freeFrom(state().resource, block); }

void* ssaAlloc(size_t bytes) { return allocFrom(state().resource, kNamedHigh, bytes, "ssaAlloc"); }

// Returns 0 whatever freeFrom answers, so a caller cannot tell from the result whether the block
// was freed.
int ssaFree(void* block) {
  freeFrom(state().resource, block);
  return 0;
}

CLibKelt* customGetResourceAllocator() { return mlMemory::GetResourceAllocator(); }
