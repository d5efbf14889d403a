/*
 * Keeps a table of heap blocks that can be found, freed or listed by name, by key or by address.
 * The table is itself a movable block of the first heap in the allocator chain, so code locks it
 * to get an entry pointer and unlocks it when done. Entries hold a packed 32-bit reference and a
 * key; names are not in the table but are read from the blocks' trailers. Init must succeed before
 * the other calls do anything. Lookups and changes run under the first heap's re-entrant lock,
 * which keeps an index or entry valid between steps.
 */
#include "runtime/memory/LibDolf.h"

#include <algorithm>
#include <cstring>

#include "base/Log.h"
#include "runtime/memory/LibKelt.h"

namespace {

constexpr const char* kTableName = "libDolf";
constexpr uint32_t kTableFlags = kKeltMovable;

// A table entry keeps a block in 32 bits: the heap of the allocator chain it lies in, whether it is a
// handle, and its granule or handle slot.
constexpr uint32_t kRefHandle = 0x80000000u;
// Bit 31 is the handle flag, bits 28 to 30 the depth and bits 0 to 27 the index. A handle in slot
// 5 of the third heap in the chain (depth 2) becomes 0x80000000 | 0x20000000 | 5 = 0xA0000005.
constexpr uint32_t kRefDepthShift = 28;
constexpr uint32_t kRefMaxDepth = 7;
constexpr uint32_t kRefIndexMask = (1u << kRefDepthShift) - 1;

// Scope guard for the heap's lock. Re-entrancy matters because Register holds one guard while
// FindByName takes another. Copying is disabled since a copy would leave the lock twice.
class LibDolfHeapLock {
 public:
  explicit LibDolfHeapLock(CLibKelt* allocator) : heap_(allocator ? allocator->heap() : nullptr) {
    keltEnterLock(heap_);
  }
  ~LibDolfHeapLock() { keltLeaveLock(heap_); }
  LibDolfHeapLock(const LibDolfHeapLock&) = delete;
  LibDolfHeapLock& operator=(const LibDolfHeapLock&) = delete;

 private:
  KeltHeap* heap_;
};

}  // namespace

// Frees the registered blocks from the last entry down, then the table, which has to go last
// because it holds their references. The allocator must therefore outlive the registry.
CLibDolfAm::~CLibDolfAm() {
  if (!allocator_) return;
  LibDolfHeapLock lock(allocator_);
  if (DolfEntry* table = lockTable()) {
    while (count_ > 0) removeAt(table, count_ - 1);
    unlockTable();
  }
  allocator_->Free(table_);
  table_ = nullptr;
}

// Capacity is read back from the block instead of the request, so any spare room in the block
// becomes usable slots.
uint32_t CLibDolfAm::capacityOf(void* table) {
  return static_cast<uint32_t>(std::min<size_t>(allocator_->GetPayloadSize(table) / sizeof(DolfEntry),
                                                UINT32_MAX));
}

uint32_t CLibDolfAm::Init(CLibKelt* allocator, int mode, uint32_t capacity) {
  // A second table would orphan the first one together with its entries.
  if (table_) {
    QV_LOG_WARN("CLibDolfAm: registry is already set up");
    return 0;
  }
  if (!allocator || !allocator->heap() || mode < kAnyNames || mode > kUniqueNamesPerKey) return 0;
  const size_t bytes = static_cast<size_t>(std::max<uint32_t>(capacity, 1)) * sizeof(DolfEntry);
  LibDolfHeapLock lock(allocator);
  void* table = allocator->AllocNamed(kTableFlags, bytes, kTableName);
  if (!table) {
    QV_LOG_WARN("CLibDolfAm: no room for a table of %u entries", capacity);
    return 0;
  }
  // Members are set only once the table exists, so a failed call leaves the registry as it was.
  allocator_ = allocator;
  table_ = table;
  mode_ = mode;
  count_ = 0;
  capacity_ = capacityOf(table);
  return capacity_;
}

DolfEntry* CLibDolfAm::lockTable() {
  return table_ ? static_cast<DolfEntry*>(allocator_->Lock(table_)) : nullptr;
}

void CLibDolfAm::unlockTable() { allocator_->Unlock(table_); }

// Tries the heaps along the chain until one recognises the block. A heapless allocator still
// counts as a depth, as decode steps over it too. Depths are positions, so the chain's order must
// not change while entries exist. Fails for a block beyond depth 7 or with an index over 28 bits.
bool CLibDolfAm::encode(void* block, uint32_t* ref) {
  uint32_t depth = 0;
  for (CLibKelt* a = allocator_; a && depth <= kRefMaxDepth; a = a->next(), ++depth) {
    uint32_t index;
    bool isHandle;
    if (!a->heap() || !keltBlockToIndex(a->heap(), block, &index, &isHandle)) continue;
    if (index > kRefIndexMask) return false;
    *ref = (isHandle ? kRefHandle : 0) | (depth << kRefDepthShift) | index;
    return true;
  }
  return false;
}

void* CLibDolfAm::decode(uint32_t ref) {
  CLibKelt* a = allocator_;
  // The mask drops the handle flag, which the shift leaves in bit 3: 0xA0000005 >> 28 is 10, and
  // 10 & 7 gives depth 2.
  for (uint32_t depth = (ref >> kRefDepthShift) & kRefMaxDepth; a && depth > 0; --depth) a = a->next();
  if (!a) return nullptr;
  return keltBlockFromIndex(a->heap(), ref & kRefIndexMask, (ref & kRefHandle) != 0);
}

bool CLibDolfAm::nameMatches(void* block, const char* name, size_t length) {
  KeltNameTrailer trailer;
  const bool named = allocator_->ReadTrailer(block, &trailer);
  // The trailer's length counts the terminator: "abc" has length 3 and matches a trailer length of
  // 4. Comparing lengths first also bounds the memcmp.
  const bool match =
      named && trailer.length == length + 1 && std::memcmp(trailer.name, name, length) == 0;
  allocator_->Unlock(block);
  return match;
}

// Returns the first entry that passes the given tests, or -1; a null name or key skips that test.
// The 64-bit result keeps -1 apart from every 32-bit index. The index holds only while the caller
// keeps the heap lock.
int64_t CLibDolfAm::findIndex(const char* name, const uint32_t* key) {
  DolfEntry* table = lockTable();
  if (!table) return -1;
  const size_t length = name ? std::strlen(name) : 0;
  int64_t found = -1;
  for (uint32_t i = 0; i < count_ && found < 0; ++i) {
    // The key is compared first because it is in the entry, while a name test has to decode and
    // read the block.
    if (key && table[i].key != *key) continue;
    if (name && !nameMatches(decode(table[i].ref), name, length)) continue;
    found = i;
  }
  unlockTable();
  return found;
}

// Frees the block and fills the gap with the last entry, so order is not kept. With 4 entries,
// removing index 1 copies entry 3 into slot 1 and leaves 3. The table must be locked by the
// caller.
void CLibDolfAm::removeAt(DolfEntry* table, uint32_t index) {
  allocator_->Free(decode(table[index].ref));
  --count_;
  table[index] = table[count_];
}

void* CLibDolfAm::Register(const char* name, uint32_t key, uint32_t flags, size_t bytes) {
  if (!allocator_) return nullptr;
  LibDolfHeapLock lock(allocator_);
  // An unnamed block skips both duplicate checks.
  if (name && mode_ == kUniqueNames && FindByName(name)) return nullptr;
  if (name && mode_ == kUniqueNamesPerKey && FindByNameAndKey(name, key)) return nullptr;
  if (count_ >= capacity_) {
    if (capacity_ == UINT32_MAX) return nullptr;
    // Asks for room for one more entry; table_ and capacity_ change only if that succeeds.
    const size_t bytesNeeded = (static_cast<size_t>(capacity_) + 1) * sizeof(DolfEntry);
    void* grown = allocator_->ReallocNamed(table_, kTableFlags, bytesNeeded, kTableName);
    if (!grown) {
      QV_LOG_WARN("CLibDolfAm: table of %u entries cannot grow", capacity_);
      return nullptr;
    }
    table_ = grown;
    capacity_ = capacityOf(grown);
  }
  void* block = allocator_->AllocNamed(flags, bytes, name);
  if (!block) return nullptr;
  uint32_t ref;
  if (!encode(block, &ref)) {
    QV_LOG_WARN("CLibDolfAm: block %p of \"%.32s\" cannot be recorded", block, name ? name : "");
    // A block without a reference could never be found again through the table, so it is given
    // back.
    allocator_->Free(block);
    return nullptr;
  }
  // The table is locked only now, after the allocations, so the pointer reflects wherever the
  // table lies by this time.
  DolfEntry* table = lockTable();
  table[count_++] = {ref, key};
  unlockTable();
  return block;
}

void* CLibDolfAm::FindByName(const char* name) {
  if (!allocator_ || !name) return nullptr;
  LibDolfHeapLock lock(allocator_);
  const int64_t i = findIndex(name, nullptr);
  if (i < 0) return nullptr;
  DolfEntry* table = lockTable();
  void* block = decode(table[i].ref);
  unlockTable();
  return block;
}

void* CLibDolfAm::FindByNameAndKey(const char* name, uint32_t key) {
  if (!allocator_ || !name) return nullptr;
  LibDolfHeapLock lock(allocator_);
  const int64_t i = findIndex(name, &key);
  if (i < 0) return nullptr;
  DolfEntry* table = lockTable();
  void* block = decode(table[i].ref);
  unlockTable();
  return block;
}

void* CLibDolfAm::FindByKey(uint32_t key) {
  if (!allocator_) return nullptr;
  LibDolfHeapLock lock(allocator_);
  const int64_t i = findIndex(nullptr, &key);
  if (i < 0) return nullptr;
  DolfEntry* table = lockTable();
  void* block = decode(table[i].ref);
  unlockTable();
  return block;
}

// Frees only registered blocks; one that is not in the table is left allocated. Comparing
// references works because encode gives the same value for the same block.
void CLibDolfAm::Free(void* block) {
  if (!allocator_ || !block) return;
  LibDolfHeapLock lock(allocator_);
  uint32_t ref;
  if (!encode(block, &ref)) return;
  DolfEntry* table = lockTable();
  for (uint32_t i = 0; i < count_; ++i) {
    if (table[i].ref == ref) {
      removeAt(table, i);
      break;
    }
  }
  unlockTable();
}

// Removes every entry with the key and frees the blocks as well.
void CLibDolfAm::UnregisterByKey(uint32_t key) {
  if (!allocator_) return;
  LibDolfHeapLock lock(allocator_);
  DolfEntry* table = lockTable();
  for (uint32_t i = 0; i < count_;) {
    if (table[i].key == key)
      removeAt(table, i);  // the last entry moved into slot i: look at it again
    else
      ++i;
  }
  unlockTable();
}

void CLibDolfAm::FreeByName(const char* name) {
  if (!allocator_ || !name) return;
  LibDolfHeapLock lock(allocator_);
  // Under kUniqueNames at most one entry can have the name, so the scan stops at the first; other
  // modes free all matches.
  const bool firstOnly = mode_ == kUniqueNames;
  const size_t length = std::strlen(name);
  DolfEntry* table = lockTable();
  for (uint32_t i = 0; i < count_;) {
    if (nameMatches(decode(table[i].ref), name, length)) {
      removeAt(table, i);
      if (firstOnly) break;
    } else {
      ++i;
    }
  }
  unlockTable();
}

void CLibDolfAm::FreeByNameAndKey(const char* name, uint32_t key) {
  if (!allocator_ || !name) return;
  LibDolfHeapLock lock(allocator_);
  // Both unique modes rule out a repeated name and key pair, so only kAnyNames needs the full
  // scan.
  const bool firstOnly = mode_ != kAnyNames;
  const size_t length = std::strlen(name);
  DolfEntry* table = lockTable();
  for (uint32_t i = 0; i < count_;) {
    if (table[i].key == key && nameMatches(decode(table[i].ref), name, length)) {
      removeAt(table, i);
      if (firstOnly) break;
    } else {
      ++i;
    }
  }
  unlockTable();
}

// On success the heap lock and the table lock stay held so that the entry pointer remains valid,
// and the caller must then call ReleaseEntry. On null nothing is held and ReleaseEntry must not be
// called.
DolfEntry* CLibDolfAm::FindEntry(void* block) {
  uint32_t ref;
  if (!allocator_ || !block) return nullptr;
  keltEnterLock(allocator_->heap());
  if (encode(block, &ref)) {
    DolfEntry* table = lockTable();
    for (uint32_t i = 0; i < count_; ++i)
      if (table[i].ref == ref) return &table[i];
    unlockTable();
  }
  keltLeaveLock(allocator_->heap());
  return nullptr;
}

void CLibDolfAm::ReleaseEntry() {
  if (!allocator_) return;
  unlockTable();
  keltLeaveLock(allocator_->heap());
}

void* CLibDolfAm::EntryBlock(const DolfEntry& entry) { return allocator_ ? decode(entry.ref) : nullptr; }

// Takes the last entry off the table without freeing its block, which passes to the caller. The
// slot just past the new count still holds the entry, so it can be read after the decrement.
bool CLibDolfAm::PopEntry(DolfEntryInfo* out) {
  if (!allocator_ || !out) return false;
  LibDolfHeapLock lock(allocator_);
  if (count_ == 0) return false;
  DolfEntry* table = lockTable();
  --count_;
  out->block = decode(table[count_].ref);
  out->key = table[count_].key;
  unlockTable();
  return true;
}

// Counts free blocks and the table's own block too, in the first heap only. The loop runs to the
// end because the last walk call releases the heap lock.
uint32_t CLibDolfAm::CountHeapBlocks() {
  if (!allocator_) return 0;
  uint32_t blocks = 0;
  uint32_t pos = 0;
  do {
    pos = keltWalkBlocks(allocator_->heap(), pos, nullptr, nullptr, nullptr);
    ++blocks;
  } while (pos != 0);
  return blocks;
}

// One step of keltWalkBlocks plus name and registration details, so callers must also continue
// until it returns 0.
uint32_t CLibDolfAm::WalkInfo(uint32_t position, int* kind, uint32_t* granules, void** address,
                              DolfWalkInfo* info) {
  if (!allocator_) return 0;
  int k = kKeltKindFree;
  void* addr = nullptr;
  const uint32_t next = keltWalkBlocks(allocator_->heap(), position, &k, &addr, granules);
  if (kind) *kind = k;
  if (address) *address = addr;
  if (!info) return next;
  info->named = false;
  info->registered = false;
  info->address = addr;
  info->key = 0;
  if (k == kKeltKindFree) return next;

  LibDolfHeapLock lock(allocator_);  // held by the walk already; keeps this step whole after its last call
  KeltNameTrailer trailer;
  info->named = allocator_->ReadTrailer(addr, &trailer);
  // A name that does not fit with its terminator is not copied at all, though named stays true.
  if (info->named && info->nameBuffer && trailer.length <= info->nameBufferSize)
    std::memcpy(info->nameBuffer, trailer.name, trailer.length);
  allocator_->Unlock(addr);
  uint32_t ref;
  if (encode(addr, &ref)) {
    if (DolfEntry* table = lockTable()) {
      for (uint32_t i = 0; i < count_; ++i) {
        if (table[i].ref == ref) {
          info->registered = true;
          info->key = table[i].key;
          break;
        }
      }
      unlockTable();
    }
  }
  return next;
}
