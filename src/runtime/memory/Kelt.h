#pragma once
// Kelt heap: one contiguous area managed as fixed-size granules. Blocks carry no header: one tag byte
// per granule, in front of the data area, records each block's size (octal digits written at both of
// its ends, so the heap can be walked in either direction) and its kind. Blocks are fixed (addressed
// by pointer) or movable (addressed by a handle, locked while used and slid together by compaction).
//
// The heap header lives at the start of the area handed to keltInit, so the area pointer is the heap.
// Blocks are passed as void*: a data pointer, or for movable blocks a handle (a large value that never
// points into the area).

#include <cstddef>
#include <cstdint>

struct KeltHeap;

inline constexpr const char* kKeltCoreVersion =
    "KWD/Kelt-CORE Ver:1.19 Build:REL-WIN32(v120) Jun 22 2015 14:45:22";

// keltInit modes.
inline constexpr int kKeltModePointer = 0;
inline constexpr int kKeltModeHandle = 1;

// Allocation flags.
inline constexpr uint32_t kKeltMovable = 0x01;       // handle block (fixed on a pointer heap)
inline constexpr uint32_t kKeltFixed = 0x02;         // the default kind
inline constexpr uint32_t kKeltLow = 0x04;           // search from the low end (default)
inline constexpr uint32_t kKeltHigh = 0x08;          // from the high end; with kKeltLow both ends in turn
inline constexpr uint32_t kKeltZeroFill = 0x10;      // zero the new block, or the grown part
inline constexpr uint32_t kKeltAlwaysMove = 0x20;    // a resize always moves the block
inline constexpr uint32_t kKeltCompactFirst = 0x40;  // compact before allocating

// Upper bits of a block's first tag byte.
inline constexpr uint8_t kKeltTagAllocated = 0x80;
inline constexpr uint8_t kKeltTagMovable = 0x40;
inline constexpr uint8_t kKeltTagLocked = 0x20;
inline constexpr uint8_t kKeltTagOverAligned = 0x10;

// Block kinds reported by the walks and keltGetBlockInfo.
inline constexpr int kKeltKindFree = 0;
inline constexpr int kKeltKindUnlocked = 1;
inline constexpr int kKeltKindLocked = 2;

// Out-of-memory callback reasons.
inline constexpr int kKeltOomAttach = 0;
inline constexpr int kKeltOomDetach = 1;
inline constexpr int kKeltOomNoMemory = 2;
inline constexpr int kKeltOomFragmented = 3;  // enough granules are free, but not in one piece
inline constexpr int kKeltOomBeforeAlloc = 4;  // a non-zero answer vetoes the allocation

struct KeltOomInfo {
  size_t alignment;
  size_t bytes;  // the request rounded up to whole granules
};
// info is null for attach and detach. A non-zero answer refuses (attach, detach), vetoes (before an
// allocation) or gives up (out of memory); 0 retries the search.
using KeltOomCallback = int (*)(KeltHeap* heap, int reason, const KeltOomInfo* info, void* user);

struct KeltInfo {
  const uint8_t* tagsStart;
  const uint8_t* tagsEnd;
  uint32_t tagCount;
  const void* handleTableStart;  // null on a pointer heap
  const void* handleTableEnd;
  size_t handleTableBytes;
  const uint8_t* dataStart;
  const uint8_t* dataEnd;
  size_t dataSize;
  float percentUsed;
  uint32_t lowSearch;   // granule positions
  uint32_t highSearch;
  size_t dataEndOffset;  // from the heap header
  uint32_t granuleSize;
  uint32_t granuleCount;
};

// Builds a heap in the area (mode 1 with handles, any other mode pointers only); the area comes from
// the C library's allocator, whose pages never written the zero fill leaves alone. The granule is
// rounded up to a power of two of at least 16. Returns the data bytes (granules x granule), or 0 when
// the area is null, misaligned or too small for one granule.
size_t keltInit(int mode, void* area, size_t areaBytes, size_t granule, const char* name);
// Deletes the heap's lock; the area belongs to the caller again.
void keltTerm(KeltHeap* heap);

// alignment: a power of two in bytes; anything up to the granule just means granule alignment.
// Returns the handle of a movable block, the address of a fixed block, or null.
void* keltAlloc(KeltHeap* heap, uint32_t flags, size_t alignment, size_t bytes);
// A null block allocates; 0 bytes keeps the size. Returns the new pointer or handle, or null (the old
// block is then unchanged).
void* keltRealloc(KeltHeap* heap, void* block, uint32_t flags, size_t alignment, size_t bytes);
// Null when freed; the argument itself when it is not an allocated block of this heap (a double free
// or a block of another heap), so a caller can try the next heap.
void* keltFree(KeltHeap* heap, void* block);

// Locks a movable block and returns its current address (null for a handle that owns no block). On a
// pointer heap the argument comes back unchanged.
void* keltLock(KeltHeap* heap, void* handle);
// The new lock count; 256 for a handle that owns no block; 0 on a pointer heap.
uint32_t keltUnlock(KeltHeap* heap, void* handle);
void* keltGetHandle(KeltHeap* heap, void* block);
size_t keltGetBlockSize(KeltHeap* heap, void* block);
// For a handle its block size in bytes (0 when free); for a pointer 1 when it lies in an allocated
// block, else 0.
size_t keltIsAllocated(KeltHeap* heap, void* block);

// Slides unlocked movable blocks down into holes until nothing more can move. Handle heaps only.
int keltCompact(KeltHeap* heap);
// One move of the compaction; 1 when a block moved.
int keltCompactStep(KeltHeap* heap);

// The index-th block in address order. address: the handle of a movable block, else the data address.
bool keltGetBlockInfo(KeltHeap* heap, uint32_t index, int* kind, void** address, uint32_t* granules);
// Iterate by granule position starting at 0; the first call takes the heap lock and the call that
// reaches the end releases it and returns 0, so a walk must run to its end:
//   uint32_t pos = 0; do { pos = keltWalkBlocks(heap, pos, &kind, &addr, &n); ... } while (pos != 0);
uint32_t keltWalkBlocks(KeltHeap* heap, uint32_t position, int* kind, void** address, uint32_t* granules);
// As keltWalkBlocks, over runs: an allocated block joined with the one block after it when that has
// the same kind; free blocks are runs by themselves.
uint32_t keltWalkRuns(KeltHeap* heap, uint32_t position, int* kind, uint32_t* granules);

bool keltGetInfo(KeltHeap* heap, KeltInfo* out);
// Checks the free-space index and the search positions against a full walk of the tags: exactly the
// free blocks are marked, with their sizes; no node of the tree over the bitmap is below the largest
// free block under it (higher is allowed: bounds come down lazily); the search positions sit at the lowest free block and the end of the highest.
// False, with the first difference logged, when anything is off.
bool keltCheckIndex(KeltHeap* heap);
bool keltSetOutOfMemoryCallback(KeltOomCallback callback, KeltHeap* heap, void* user);

uint32_t keltGetGranuleCount(KeltHeap* heap);
uint32_t keltGetGranuleSize(KeltHeap* heap);
size_t keltGetDataSize(KeltHeap* heap);
size_t keltGetFreeBytes(KeltHeap* heap);
size_t keltGetUsedBytes(KeltHeap* heap);

// Helpers for the allocator classes and the registry built on the heap.
const char* keltGetName(KeltHeap* heap);
bool keltHasHandles(KeltHeap* heap);
// 32-bit identity of the heap written into the name trailers of its blocks.
uint32_t keltGetHeapTag(KeltHeap* heap);
// The heap's re-entrant lock, shared by layers that keep tables beside the heap.
void keltEnterLock(KeltHeap* heap);
void keltLeaveLock(KeltHeap* heap);
// Compact 32-bit form of an allocated block: its granule (fixed) or handle slot (movable).
bool keltBlockToIndex(KeltHeap* heap, void* block, uint32_t* index, bool* isHandle);
void* keltBlockFromIndex(KeltHeap* heap, uint32_t index, bool isHandle);
