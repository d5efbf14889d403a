/*
 * Puts a chain of Kelt heaps behind one set of allocation calls and writes an owner name into the
 * tail of named blocks. Allocation and resize calls only pick flags and alignment, then share four
 * routines that try this object's heap first and follow next_ after that. A named request is
 * enlarged by the trailer, allocated like a plain block and stamped once its real size is known.
 * Reading a name locks the block, so each read needs an unlock.
 */
#include "runtime/memory/LibKelt.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/Log.h"

namespace {

// The allocator classes ask for 2 so that the granule alignment rules.
constexpr size_t kDefaultAlignment = 2;
constexpr uint32_t kHigh = kKeltFixed | kKeltHigh;       // 0x0A
constexpr uint32_t kMoveHigh = kKeltAlwaysMove | kHigh;  // 0x2A

uint32_t loadU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

void storeU32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, sizeof(v)); }

// Finds a trailer by measuring back from the block end. With the name "abc" in a 32-byte block,
// the name starts at 20, its terminator is at 23, the tag at 24 and the length word, holding 4, at
// 28. blockBytes is set even when there is no name, and GetPayloadSize relies on that.
bool parseTrailer(KeltHeap* heap, const uint8_t* data, size_t bytes, KeltNameTrailer* out) {
  out->named = false;
  out->name = nullptr;
  out->length = 0;
  out->blockBytes = bytes;
  // Nine bytes hold the two words and the terminator of an empty name; with fewer, the
  // subtractions below would wrap.
  if (!data || bytes < keltTrailerBytes(0)) return false;
  if (loadU32(data + bytes - 8) != keltGetHeapTag(heap)) return false;
  const uint32_t length = loadU32(data + bytes - 4);
  // The length must keep the start of the name inside the block, and the zero before the tag lets
  // the name be used as a C string.
  if (length == 0 || length > bytes - 8 || data[bytes - 9] != 0) return false;
  out->named = true;
  out->length = length;
  out->name = reinterpret_cast<const char*>(data + bytes - 8 - length);
  return true;
}

// A freed named block leaves its trailer behind in the heap's memory. A plain block that later ends
// at the same place would read as named (wrong name in leak reports and registry lookups, smaller
// size), so the heap word of a fresh plain block is cleared. Only bytes past keptBytes are touched:
// what lies before them is the caller's data.
void clearStaleTag(KeltHeap* heap, void* block, size_t keptBytes) {
  const size_t bytes = keltGetBlockSize(heap, block);
  if (bytes < keltTrailerBytes(0) || bytes - 8 < keptBytes) return;
  if (auto* data = static_cast<uint8_t*>(keltLock(heap, block))) storeU32(data + bytes - 8, 0);
  keltUnlock(heap, block);
}

}  // namespace

// Only a heap built by Create is terminated here; an attached one stays usable for whoever passed
// it in. The memory area itself is not freed.
CLibKelt::~CLibKelt() {
  if (heap_ && !attached_) keltTerm(heap_);
}

size_t CLibKelt::Create(int mode, void* area, size_t bytes, size_t granule, const char* name) {
  if (heap_) return 0;
  const size_t dataBytes = keltInit(mode, area, bytes, granule, name);
  if (dataBytes) {
    heap_ = static_cast<KeltHeap*>(area);
    attached_ = false;
  }
  return dataBytes;
}

void* CLibKelt::Destroy() {
  if (!heap_ || attached_) return nullptr;
  KeltHeap* area = heap_;
  keltTerm(heap_);
  heap_ = nullptr;
  return area;
}

bool CLibKelt::Attach(KeltHeap* heap) {
  if (heap_ || !heap) return false;
  heap_ = heap;
  attached_ = true;
  return true;
}

bool CLibKelt::Detach() {
  if (!heap_ || !attached_) return false;
  heap_ = nullptr;
  attached_ = false;
  return true;
}

// Chain walks end at a null next_, so a loop could keep them running forever. If B already leads
// to A, A.SetNext(B) meets A during the walk and returns false; passing the allocator itself fails
// the same way.
bool CLibKelt::SetNext(CLibKelt* next) {
  if (next_ || !next) return false;
  for (CLibKelt* a = next; a; a = a->next_)
    if (a == this) return false;
  next_ = next;
  return true;
}

// A non-zero block size is the test for holding a block, so one that no heap knows gives null, as
// a null block does.
CLibKelt* CLibKelt::holderOf(void* block) {
  if (!block) return nullptr;
  for (CLibKelt* a = this; a; a = a->next_)
    if (a->heap_ && keltGetBlockSize(a->heap_, block)) return a;
  return nullptr;
}

CLibKelt* CLibKelt::lastOfChain() {
  CLibKelt* a = this;
  while (a->next_) a = a->next_;
  return a;
}

void* CLibKelt::allocImpl(uint32_t flags, size_t alignment, size_t bytes) {
  for (CLibKelt* a = this; a; a = a->next_) {
    if (!a->heap_) continue;
    if (void* block = keltAlloc(a->heap_, flags, alignment, bytes)) {
      // Nothing in a fresh block is the caller's data yet, hence 0 kept bytes.
      if (!(flags & kKeltZeroFill)) clearStaleTag(a->heap_, block, 0);
      return block;
    }
  }
  return nullptr;
}

// Resizes inside the holding heap first and copies to another heap only when that fails. The
// search starts at this object, so a block can also move to an earlier member of the chain. The
// old block is freed after the copy and so outlives a failed search.
void* CLibKelt::reallocImpl(void* block, uint32_t flags, size_t alignment, size_t bytes) {
  if (!block) return allocImpl(flags, alignment, bytes);
  CLibKelt* holder = holderOf(block);
  if (!holder) {
    QV_LOG_WARN("CLibKelt: resize of %p, which no heap of the chain holds", block);
    return nullptr;
  }
  const size_t oldBytes = keltGetBlockSize(holder->heap_, block);
  if (void* resized = keltRealloc(holder->heap_, block, flags, alignment, bytes)) {
    clearStaleTag(holder->heap_, resized, oldBytes);
    return resized;
  }
  // Size 0 means the current size, which the new allocation below needs as a real number.
  if (bytes == 0) bytes = oldBytes;
  // The own heap has no room: move the block to another heap of the chain.
  for (CLibKelt* a = this; a; a = a->next_) {
    if (a == holder || !a->heap_) continue;
    void* moved = keltAlloc(a->heap_, flags & ~kKeltAlwaysMove, alignment, bytes);
    if (!moved) continue;
    void* dst = keltLock(a->heap_, moved);
    const void* src = keltLock(holder->heap_, block);
    // The smaller size limits the copy: going from 64 to 48 bytes copies 48, and so does going
    // from 48 to 64.
    std::memcpy(dst, src, std::min(oldBytes, keltGetBlockSize(a->heap_, moved)));
    keltUnlock(a->heap_, moved);
    clearStaleTag(a->heap_, moved, oldBytes);
    keltFree(holder->heap_, block);
    return moved;
  }
  return nullptr;
}

// Stamps the end of the actual block, not the spot right after the requested bytes, because a
// reader knows only the block size. Space gained by rounding therefore adds to the payload. A
// block too small for the name is left unstamped. The stored length counts the terminator.
void CLibKelt::writeTrailer(void* block, const char* name, size_t length) {
  CLibKelt* holder = holderOf(block);
  if (!holder) return;
  KeltHeap* heap = holder->heap_;
  auto* data = static_cast<uint8_t*>(keltLock(heap, block));
  const size_t bytes = keltGetBlockSize(heap, block);
  if (data && bytes >= keltTrailerBytes(length)) {
    uint8_t* end = data + bytes;
    std::memcpy(end - 8 - (length + 1), name, length);
    end[-9] = 0;
    storeU32(end - 8, keltGetHeapTag(heap));
    storeU32(end - 4, static_cast<uint32_t>(length + 1));
  }
  keltUnlock(heap, block);
}

void* CLibKelt::allocNamedImpl(uint32_t flags, size_t alignment, size_t bytes, const char* name) {
  if (!name) return allocImpl(flags, alignment, bytes);
  const size_t length = std::strlen(name);
  // The length with terminator must fit a 32-bit word, and the sum must not wrap: 100 bytes named
  // "abc" ask for 100 + 12 = 112.
  if (length > UINT32_MAX - 1 || bytes > SIZE_MAX - keltTrailerBytes(length)) {
    QV_LOG_WARN("CLibKelt: named block \"%.32s\" of %zu bytes is too large", name, bytes);
    return nullptr;
  }
  void* block = allocImpl(flags, alignment, bytes + keltTrailerBytes(length));
  if (block) writeTrailer(block, name, length);
  return block;
}

// Resizes a block and stamps the name again, since the trailer has to sit at the new end. A given
// name replaces the old one and turns a plain block into a named one.
void* CLibKelt::reallocNamedImpl(void* block, uint32_t flags, size_t alignment, size_t bytes,
                                 const char* name) {
  if (!block) return allocNamedImpl(flags, alignment, bytes, name);
  CLibKelt* holder = holderOf(block);
  if (!holder) {
    QV_LOG_WARN("CLibKelt: resize of %p, which no heap of the chain holds", block);
    return nullptr;
  }
  KeltNameTrailer old;
  ReadTrailer(block, &old);
  // Copy the old name out: a move may overwrite the old block before the new trailer is written.
  std::string keep;
  bool named = false;
  if (name) {
    keep = name;
    named = true;
  } else if (old.named) {
    keep.assign(old.name, old.length - 1);
    named = true;
  }
  // Size 0 keeps the payload, so the old trailer is taken off before a new one is added: a 32-byte
  // block named "abc" gives 32 - (4 + 8) = 20.
  if (bytes == 0) bytes = old.blockBytes - (old.named ? old.length + 8 : 0);

  void* result = nullptr;
  if (named) {
    if (bytes > SIZE_MAX - keltTrailerBytes(keep.size())) {
      QV_LOG_WARN("CLibKelt: named block \"%.32s\" of %zu bytes is too large", keep.c_str(), bytes);
    } else {
      result = reallocImpl(block, flags, alignment, bytes + keltTrailerBytes(keep.size()));
      if (result) writeTrailer(result, keep.c_str(), keep.size());
    }
  } else {
    result = reallocImpl(block, flags, alignment, bytes);
  }
  // Gives back the lock the trailer read took (a no-op when the block moved and its handle died).
  keltUnlock(holder->heap_, block);
  return result;
}

void* CLibKelt::Alloc(uint32_t flags, size_t bytes) { return allocImpl(flags, kDefaultAlignment, bytes); }

// A high request wins: the low flag is added only when the high flag is absent.
void* CLibKelt::AllocLow(uint32_t flags, size_t bytes) {
  if (!(flags & kKeltHigh)) flags |= kKeltLow;
  return allocImpl(flags, kDefaultAlignment, bytes);
}

void* CLibKelt::AllocHigh(size_t bytes) { return allocImpl(kHigh, kDefaultAlignment, bytes); }

void* CLibKelt::AllocAligned(uint32_t flags, size_t alignment, size_t bytes) {
  return allocImpl(flags, alignment, bytes);
}

void* CLibKelt::AllocAlignedHigh(size_t alignment, size_t bytes) {
  return allocImpl(kHigh, alignment, bytes);
}

void* CLibKelt::Realloc(void* block, uint32_t flags, size_t bytes) {
  return reallocImpl(block, flags, kDefaultAlignment, bytes);
}

void* CLibKelt::ReallocMoveHigh(void* block, size_t bytes) {
  return reallocImpl(block, kMoveHigh, kDefaultAlignment, bytes);
}

void* CLibKelt::ReallocAligned(void* block, uint32_t flags, size_t alignment, size_t bytes) {
  return reallocImpl(block, flags, alignment, bytes);
}

void* CLibKelt::ReallocAlignedHigh(void* block, size_t alignment, size_t bytes) {
  return reallocImpl(block, kHigh, alignment, bytes);
}

void* CLibKelt::AllocNamed(uint32_t flags, size_t bytes, const char* name) {
  return allocNamedImpl(flags, kDefaultAlignment, bytes, name);
}

void* CLibKelt::AllocNamedHigh(size_t bytes, const char* name) {
  return allocNamedImpl(kHigh, kDefaultAlignment, bytes, name);
}

void* CLibKelt::AllocNamedAligned(uint32_t flags, size_t alignment, size_t bytes, const char* name) {
  return allocNamedImpl(flags, alignment, bytes, name);
}

void* CLibKelt::AllocNamedAlignedHigh(size_t alignment, size_t bytes, const char* name) {
  return allocNamedImpl(kHigh, alignment, bytes, name);
}

void* CLibKelt::ReallocNamed(void* block, uint32_t flags, size_t bytes, const char* name) {
  return reallocNamedImpl(block, flags, kDefaultAlignment, bytes, name);
}

void* CLibKelt::ReallocNamedMoveHigh(void* block, size_t bytes, const char* name) {
  return reallocNamedImpl(block, kMoveHigh, kDefaultAlignment, bytes, name);
}

void* CLibKelt::ReallocNamedAligned(void* block, uint32_t flags, size_t alignment, size_t bytes,
                                    const char* name) {
  return reallocNamedImpl(block, flags, alignment, bytes, name);
}

void* CLibKelt::ReallocNamedAlignedHigh(void* block, size_t alignment, size_t bytes, const char* name) {
  return reallocNamedImpl(block, kHigh, alignment, bytes, name);
}

// Offers the block to each heap in turn; a null answer from keltFree means it was freed and ends
// the walk. A null block returns 1 without a warning.
int CLibKelt::Free(void* block) {
  if (!block) return 1;
  for (CLibKelt* a = this; a; a = a->next_) {
    if (!a->heap_) continue;
    if (keltFree(a->heap_, block) == nullptr) return 0;
  }
  QV_LOG_WARN("CLibKelt: free of %p, which no heap of the chain holds (double free or foreign block)", block);
  return 1;
}

// A block that no heap claims, null included, goes to the last allocator's heap, so the Kelt call
// decides the answer. Unlock, GetHandle and IsAllocated follow the same rule.
void* CLibKelt::Lock(void* block) {
  CLibKelt* a = holderOf(block);
  if (!a) a = lastOfChain();
  return a->heap_ ? keltLock(a->heap_, block) : nullptr;
}

uint32_t CLibKelt::Unlock(void* block) {
  CLibKelt* a = holderOf(block);
  if (!a) a = lastOfChain();
  return a->heap_ ? keltUnlock(a->heap_, block) : 0;
}

void* CLibKelt::GetHandle(void* block) {
  CLibKelt* a = holderOf(block);
  if (!a) a = lastOfChain();
  return a->heap_ ? keltGetHandle(a->heap_, block) : nullptr;
}

size_t CLibKelt::IsAllocated(void* block) {
  CLibKelt* a = holderOf(block);
  if (!a) a = lastOfChain();
  return a->heap_ ? keltIsAllocated(a->heap_, block) : 0;
}

// Has no fallback: an unknown block gives 0. Resizing and trailer code ask keltGetBlockSize
// directly, so the override in CLibKeltNamed does not change them.
size_t CLibKelt::GetSize(void* block) {
  CLibKelt* a = holderOf(block);
  return a ? keltGetBlockSize(a->heap_, block) : 0;
}

// The Unlock pairs with the lock taken by ReadTrailer; the sizes used after it are copies, not
// reads from the block.
size_t CLibKelt::GetPayloadSize(void* block) {
  KeltNameTrailer trailer;
  const bool named = ReadTrailer(block, &trailer);
  Unlock(block);
  return named ? trailer.blockBytes - trailer.length - 8 : trailer.blockBytes;
}

size_t CLibKeltNamed::GetSize(void* block) { return GetPayloadSize(block); }

uint32_t CLibKelt::GetGranuleCount() const { return keltGetGranuleCount(heap_); }
uint32_t CLibKelt::GetGranuleSize() const { return keltGetGranuleSize(heap_); }

// Leaves the block locked because out->name points into it. Without a holder no lock is taken and
// out keeps its defaults.
bool CLibKelt::ReadTrailer(void* block, KeltNameTrailer* out) {
  *out = KeltNameTrailer();
  CLibKelt* holder = holderOf(block);
  if (!holder) return false;
  const auto* data = static_cast<const uint8_t*>(keltLock(holder->heap_, block));
  return parseTrailer(holder->heap_, data, keltGetBlockSize(holder->heap_, block), out);
}

// Covers the own heap only, not the chain. A trailer name still points into the block on return,
// so copy it before the next step, as memCollectLiveBlocks does by using it as a string key.
uint32_t CLibKelt::WalkNamed(uint32_t position, int* kind, void** address, uint32_t* granules,
                             const char** name) {
  int k = kKeltKindFree;
  void* addr = nullptr;
  const uint32_t next = keltWalkBlocks(heap_, position, &k, &addr, granules);
  if (kind) *kind = k;
  if (address) *address = addr;
  if (name) {
    *name = "free";
    if (k != kKeltKindFree) {
      // The heap lock is held for the walk, so the block cannot move while the name is read.
      KeltNameTrailer trailer;
      const auto* data = static_cast<const uint8_t*>(keltLock(heap_, addr));
      *name = parseTrailer(heap_, data, keltGetBlockSize(heap_, addr), &trailer) ? trailer.name : "unknown";
      keltUnlock(heap_, addr);
    }
  }
  return next;
}
