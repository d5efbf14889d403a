#pragma once
// Registry of named blocks over one allocator: each block it allocates is remembered with a group key,
// so blocks can be found again by name (and key) and freed one by one or a whole group at once. The
// name of a block is its name trailer; the registry stores only {block, key}. Every operation holds
// the allocator's heap lock, so registry and heap share one lock.

#include <cstddef>
#include <cstdint>

class CLibKelt;

// One table entry as it lies in the table block: the block in its compact 32-bit form and the key.
struct DolfEntry {
  uint32_t ref;
  uint32_t key;
};
static_assert(sizeof(DolfEntry) == 8, "registry entries are 8 bytes");

struct DolfEntryInfo {
  void* block = nullptr;
  uint32_t key = 0;
};

struct DolfWalkInfo {
  bool named = false;
  bool registered = false;
  void* address = nullptr;
  uint32_t key = 0;
  char* nameBuffer = nullptr;  // filled when the block is named and the name fits
  size_t nameBufferSize = 0;
};

class CLibDolfAm {
 public:
  enum Mode : int { kAnyNames = 0, kUniqueNames = 1, kUniqueNamesPerKey = 2 };

  CLibDolfAm() = default;
  // Frees every registered block, then the table.
  virtual ~CLibDolfAm();
  CLibDolfAm(const CLibDolfAm&) = delete;
  CLibDolfAm& operator=(const CLibDolfAm&) = delete;

  // Allocates the table for max(capacity, 1) entries; returns the entries that fit (the table block's
  // usable size / 8, which may exceed the request), or 0.
  uint32_t Init(CLibKelt* allocator, int mode, uint32_t capacity);

  // Allocates a named block under the key. Null on a duplicate name (modes 1 and 2), when the table
  // cannot grow or when the block cannot be allocated.
  void* Register(const char* name, uint32_t key, uint32_t flags, size_t bytes);

  void* FindByName(const char* name);
  void* FindByNameAndKey(const char* name, uint32_t key);
  void* FindByKey(uint32_t key);

  // Frees one registered block and drops its entry; a block that is not registered is left alone.
  void Free(void* block);
  void FreeByKey(void* block) { Free(block); }
  // Frees every block registered under the key.
  void UnregisterByKey(uint32_t key);
  // Mode 1: the first match only; modes 0 and 2: every match.
  void FreeByName(const char* name);
  // Modes 1 and 2: the first match only; mode 0: every match.
  void FreeByNameAndKey(const char* name, uint32_t key);

  // The entry of a registered block, or null. On success the table stays locked (heap lock and table
  // block) until ReleaseEntry.
  DolfEntry* FindEntry(void* block);
  void ReleaseEntry();
  void* EntryBlock(const DolfEntry& entry);
  // Removes the last entry (its block stays allocated) and copies it out.
  bool PopEntry(DolfEntryInfo* out);

  // Blocks, free and allocated, in the allocator's heap.
  uint32_t CountHeapBlocks();
  // One keltWalkBlocks step over the allocator's heap that also describes the block.
  uint32_t WalkInfo(uint32_t position, int* kind, uint32_t* granules, void** address, DolfWalkInfo* info);

  uint32_t count() const { return count_; }
  uint32_t capacity() const { return capacity_; }
  int mode() const { return mode_; }
  CLibKelt* allocator() const { return allocator_; }

 private:
  DolfEntry* lockTable();
  void unlockTable();
  bool encode(void* block, uint32_t* ref);
  void* decode(uint32_t ref);
  bool nameMatches(void* block, const char* name, size_t length);
  int64_t findIndex(const char* name, const uint32_t* key);
  void removeAt(DolfEntry* table, uint32_t index);
  uint32_t capacityOf(void* table);

  CLibKelt* allocator_ = nullptr;
  void* table_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
  int mode_ = kAnyNames;
};
