#pragma once
// Allocator objects over a Kelt heap. Every operation tries the object's own heap first and then the
// next allocator of its chain. Named blocks carry their owner's name in a trailer at the end of the
// block (name, terminator, 4-byte heap tag, 4-byte name length with terminator), so a leak report or a
// registry can tell who owns a block without any table.

#include <cstddef>
#include <cstdint>

#include "runtime/memory/Kelt.h"

inline constexpr const char* kKeltClibVersion =
    "KWD/Kelt-CLIB Ver:2.10 Build:REL-WIN32(v120) Jul 27 2015 12:25:00";

// Bytes a name trailer adds to a block for a name of `nameLength` characters.
inline constexpr size_t keltTrailerBytes(size_t nameLength) { return nameLength + 9; }

struct KeltNameTrailer {
  bool named = false;
  const char* name = nullptr;  // inside the block; valid while the block stays locked and allocated
  uint32_t length = 0;         // with the terminator
  size_t blockBytes = 0;
};

class CLibKelt {
 public:
  CLibKelt() = default;
  virtual ~CLibKelt();
  CLibKelt(const CLibKelt&) = delete;
  CLibKelt& operator=(const CLibKelt&) = delete;

  // Builds a heap in the area; 0 when a heap is already set or the area cannot hold one.
  size_t Create(int mode, void* area, size_t bytes, size_t granule, const char* name);
  // Deletes the heap's lock and forgets it; returns the area for the caller to free.
  void* Destroy();
  bool Attach(KeltHeap* heap);
  bool Detach();
  // Only when none is set and the chain would not loop back to this allocator.
  bool SetNext(CLibKelt* next);

  void* Alloc(uint32_t flags, size_t bytes);
  void* AllocLow(uint32_t flags, size_t bytes);
  void* AllocHigh(size_t bytes);
  void* AllocAligned(uint32_t flags, size_t alignment, size_t bytes);
  void* AllocAlignedHigh(size_t alignment, size_t bytes);
  void* Realloc(void* block, uint32_t flags, size_t bytes);
  void* ReallocMoveHigh(void* block, size_t bytes);
  void* ReallocAligned(void* block, uint32_t flags, size_t alignment, size_t bytes);
  void* ReallocAlignedHigh(void* block, size_t alignment, size_t bytes);

  // A null name makes a plain block.
  void* AllocNamed(uint32_t flags, size_t bytes, const char* name);
  void* AllocNamedHigh(size_t bytes, const char* name);
  void* AllocNamedAligned(uint32_t flags, size_t alignment, size_t bytes, const char* name);
  void* AllocNamedAlignedHigh(size_t alignment, size_t bytes, const char* name);
  // A null name keeps the block's old name (a plain block stays plain). Null on failure, and the old
  // block stays valid.
  void* ReallocNamed(void* block, uint32_t flags, size_t bytes, const char* name);
  void* ReallocNamedMoveHigh(void* block, size_t bytes, const char* name);
  void* ReallocNamedAligned(void* block, uint32_t flags, size_t alignment, size_t bytes, const char* name);
  void* ReallocNamedAlignedHigh(void* block, size_t alignment, size_t bytes, const char* name);

  // 0 when freed, non-zero when no allocator of the chain holds the block.
  int Free(void* block);

  void* Lock(void* block);
  uint32_t Unlock(void* block);
  void* GetHandle(void* block);
  size_t IsAllocated(void* block);

  // Whole block bytes; CLibKeltNamed leaves out the name trailer.
  virtual size_t GetSize(void* block);
  // Bytes the caller may use: the block without its name trailer, whatever the allocator class.
  size_t GetPayloadSize(void* block);
  uint32_t GetGranuleCount() const;
  uint32_t GetGranuleSize() const;

  // Reads the name trailer of a block of this chain. Locks a movable block: call Unlock afterwards
  // (also when the block has no name).
  bool ReadTrailer(void* block, KeltNameTrailer* out);

  // keltWalkBlocks over the own heap, plus a name: "free", the trailer's name, or "unknown".
  uint32_t WalkNamed(uint32_t position, int* kind, void** address, uint32_t* granules, const char** name);

  KeltHeap* heap() const { return heap_; }
  CLibKelt* next() const { return next_; }

 private:
  // The allocator of the chain whose heap holds the block, or null.
  CLibKelt* holderOf(void* block);
  CLibKelt* lastOfChain();
  void* allocImpl(uint32_t flags, size_t alignment, size_t bytes);
  void* reallocImpl(void* block, uint32_t flags, size_t alignment, size_t bytes);
  void* allocNamedImpl(uint32_t flags, size_t alignment, size_t bytes, const char* name);
  void* reallocNamedImpl(void* block, uint32_t flags, size_t alignment, size_t bytes, const char* name);
  void writeTrailer(void* block, const char* name, size_t length);

  KeltHeap* heap_ = nullptr;
  bool attached_ = false;
  CLibKelt* next_ = nullptr;
};

class CLibKeltNamed : public CLibKelt {
 public:
  size_t GetSize(void* block) override;
};
