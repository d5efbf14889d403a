#pragma once
// The game's two named heaps: "memInterface" for the work blocks of tasks and windows and
// "memResource" for loaded resources. Every block carries its owner's name tag and is freed by
// pointer. Each heap has a named-block registry beside it.

#include <cstddef>
#include <cstdint>

class CLibKelt;
class CLibKeltNamed;
class CLibDolfAm;

class mlMemory {
 public:
  // Builds both heaps over kernel memory blocks. 0, or -1 on the first failure (nothing stays set up).
  static int32_t Setup(size_t interfaceBytes, size_t interfaceGranule, size_t resourceBytes,
                       size_t resourceGranule);
  // Destroys the registries and the allocators and frees the memory blocks.
  static void Release();
  static bool IsSetUp();

  // Named, fixed, zero-filled: from the low end, or with High from the top down.
  static void* AllocInterface(size_t bytes, const char* name);
  static void* AllocInterfaceHigh(size_t bytes, const char* name);
  // 0 when freed, non-zero when the heap does not hold the block.
  static int FreeInterface(void* block);
  static void* AllocResource(size_t bytes, const char* name);
  static void* AllocResourceHigh(size_t bytes, const char* name);
  static int FreeResource(void* block);

  static size_t GetInterfaceFree();
  static size_t GetInterfaceSize();
  static size_t GetResourceFree();
  static size_t GetResourceSize();

  static CLibKeltNamed* GetInterfaceAllocator();
  static CLibKeltNamed* GetResourceAllocator();
  static CLibDolfAm* GetInterfaceRegistry();
  static CLibDolfAm* GetResourceRegistry();

  // Logs the live blocks of both heaps per name tag (count and bytes), for leak hunting.
  static void ReportLiveBlocks();
};

// The same as plain functions.
int32_t mlSetup(size_t interfaceBytes, size_t interfaceGranule, size_t resourceBytes, size_t resourceGranule);
CLibKelt* mlGetInterfaceHeap();
CLibKelt* mlGetResourceHeap();
void* mlAllocInterface(size_t bytes, const char* name);
void* mlAllocResource(size_t bytes, const char* name);

// Allocation hooks handed to the model and animation runtimes; all use the resource heap.
void* customIsm2Alloc(size_t bytes, const char* name);
void* customIsm2Align(size_t alignment, size_t bytes, const char* name);
void customIsm2Free(void* block);
void* ssaAlloc(size_t bytes);
int ssaFree(void* block);
CLibKelt* customGetResourceAllocator();
