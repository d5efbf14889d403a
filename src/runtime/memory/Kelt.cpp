#include "runtime/memory/Kelt.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "base/Log.h"

struct KeltHeap {
  struct HandleEntry {
    uintptr_t owner;   // handle of the block that starts at this granule
    uint32_t granule;  // granule of the block that this entry's handle owns
  };

  std::recursive_mutex lock;
  KeltOomCallback oomCallback = nullptr;
  void* oomUser = nullptr;
  uint32_t granuleCount = 0;
  uint8_t* dataBase = nullptr;
  size_t dataSize = 0;
  uint32_t granuleSize = 0;
  uint32_t granuleShift = 0;
  uint32_t freeGranules = 0;
  // Every free block lies in [lowSearch, highSearch); lowSearch is a block start and highSearch the
  // end of the highest free block, so scans skip the fully used ends.
  uint32_t lowSearch = 0;
  uint32_t highSearch = 0;
  uint8_t* tagsEnd = nullptr;
  uint8_t* lockCounts = nullptr;
  HandleEntry* handles = nullptr;
  char* name = nullptr;
  uint32_t flags = 0;
  uint32_t heapTag = 0;
  std::thread::id walker;
  uint32_t walkDepth = 0;

  uint8_t* tags() { return reinterpret_cast<uint8_t*>(this) + sizeof(KeltHeap); }
};

namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr uint8_t kKindMask = 0xF0;
constexpr uint8_t kMoreDigits = 0x08;
constexpr uint32_t kCompactMayHelp = 0x01;
constexpr int kMaxOomRetries = 100;
constexpr uint32_t kNone = UINT32_MAX;
constexpr uint8_t kFixedKind = kKeltTagAllocated | kKeltTagLocked;
constexpr uint8_t kMovableKind = kKeltTagAllocated | kKeltTagMovable;
constexpr size_t kMaxGranule = size_t(1) << 30;
constexpr int kMaxDigits = 11;  // octal digits of a 32-bit granule count

const char* heapName(const KeltHeap& h) { return h.name ? h.name : "(unnamed)"; }

uint32_t digitCount(uint32_t s) {
  uint32_t d = 1;
  while (s >= 8) {
    s >>= 3;
    ++d;
  }
  return d;
}

// Writes the size at both ends of the block's tag run, keeping the kind bits of the bytes written.
void writeSize(KeltHeap& h, uint32_t start, uint32_t s) {
  uint8_t* t = h.tags();
  const uint32_t d = digitCount(s);
  for (uint32_t i = 0; i < d; ++i) {
    const uint8_t digit = static_cast<uint8_t>((s >> (3 * (d - 1 - i))) & 7);
    const uint8_t more = (i + 1 < d) ? kMoreDigits : 0;
    t[start + i] = static_cast<uint8_t>((t[start + i] & kKindMask) | more | digit);
  }
  const uint32_t first = start + s - d;  // least significant digit first, most significant last
  for (uint32_t i = 0; i < d; ++i) {
    const uint8_t digit = static_cast<uint8_t>((s >> (3 * i)) & 7);
    const uint8_t more = (i > 0) ? kMoreDigits : 0;
    t[first + i] = static_cast<uint8_t>((t[first + i] & kKindMask) | more | digit);
  }
}

void writeFree(KeltHeap& h, uint32_t start, uint32_t s) {
  h.tags()[start] = 0;
  writeSize(h, start, s);
}

void writeBlock(KeltHeap& h, uint32_t start, uint32_t s, uint8_t kind) {
  writeSize(h, start, s);
  h.tags()[start] = static_cast<uint8_t>((h.tags()[start] & ~kKindMask) | kind);
}

// Size of the block starting at pos, 0 when the tags there do not hold one.
uint32_t sizeAt(KeltHeap& h, uint32_t pos) {
  const uint8_t* t = h.tags();
  uint64_t v = 0;
  for (int i = 0; i < kMaxDigits; ++i) {
    if (pos + static_cast<uint64_t>(i) >= h.granuleCount) return 0;
    const uint8_t b = t[pos + i];
    v = v * 8 + (b & 7);
    if (!(b & kMoreDigits)) {
      if (v == 0 || pos + v > h.granuleCount) return 0;
      return static_cast<uint32_t>(v);
    }
  }
  return 0;
}

// Size of the block whose last granule is `last`, 0 when the tags there do not hold one.
uint32_t sizeBack(KeltHeap& h, uint32_t last) {
  const uint8_t* t = h.tags();
  uint64_t v = 0;
  for (int i = 0; i < kMaxDigits; ++i) {
    if (static_cast<uint32_t>(i) > last) return 0;
    const uint8_t b = t[last - i];
    v = v * 8 + (b & 7);
    if (!(b & kMoreDigits)) {
      if (v == 0 || v > static_cast<uint64_t>(last) + 1) return 0;
      return static_cast<uint32_t>(v);
    }
  }
  return 0;
}

// Only the first byte of an allocated block carries kind bits (frees clear them), so a single byte
// tells whether a granule starts an allocated block.
bool isAllocatedStart(KeltHeap& h, uint32_t pos) { return (h.tags()[pos] & kKeltTagAllocated) != 0; }
bool isFreeStart(KeltHeap& h, uint32_t pos) { return (h.tags()[pos] & kKindMask) == 0; }

uint8_t* addressOf(KeltHeap& h, uint32_t g) {
  return h.dataBase + (static_cast<size_t>(g) << h.granuleShift);
}

uintptr_t handleOf(KeltHeap& h, uint32_t slot) {
  return ~reinterpret_cast<uintptr_t>(h.tags() + 1 + slot);
}

uint32_t slotOf(KeltHeap& h, uintptr_t handle) {
  const uintptr_t x = ~handle;
  const uintptr_t base = reinterpret_cast<uintptr_t>(h.tags() + 1);
  if (x < base || x - base >= h.granuleCount) return kNone;
  return static_cast<uint32_t>(x - base);
}

// Finds the allocated block a pointer or handle names: a valid handle, or a pointer to the first byte
// of an allocated block.
bool resolve(KeltHeap& h, void* block, uint32_t* start, bool* isHandle) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(block);
  if (v == 0) return false;
  if (h.handles) {
    const uint32_t k = slotOf(h, v);
    if (k != kNone) {
      const uint32_t g = h.handles[k].granule;
      if (g >= h.granuleCount || !isAllocatedStart(h, g)) return false;
      *start = g;
      *isHandle = true;
      return true;
    }
  }
  const uintptr_t base = reinterpret_cast<uintptr_t>(h.dataBase);
  if (v < base || v - base >= h.dataSize) return false;
  const uintptr_t off = v - base;
  if (off & (h.granuleSize - 1)) return false;
  const uint32_t g = static_cast<uint32_t>(off >> h.granuleShift);
  if (!isAllocatedStart(h, g)) return false;
  *start = g;
  *isHandle = false;
  return true;
}

uint64_t gapGranules(KeltHeap& h, uint32_t pos, size_t alignment) {
  if (alignment <= h.granuleSize) return 0;
  const uintptr_t addr = reinterpret_cast<uintptr_t>(addressOf(h, pos));
  const uintptr_t mis = addr & (alignment - 1);
  return mis ? (alignment - mis) >> h.granuleShift : 0;
}

bool fits(KeltHeap& h, uint32_t pos, uint32_t size, uint32_t g, size_t alignment) {
  return static_cast<uint64_t>(g) + gapGranules(h, pos, alignment) <= size;
}

void fixLow(KeltHeap& h) {
  if (h.freeGranules == 0) {
    h.lowSearch = h.granuleCount;
    return;
  }
  uint32_t pos = h.lowSearch;
  while (pos < h.granuleCount && !isFreeStart(h, pos)) {
    const uint32_t s = sizeAt(h, pos);
    if (!s) break;
    pos += s;
  }
  h.lowSearch = pos;
}

void fixHigh(KeltHeap& h) {
  if (h.freeGranules == 0) {
    h.highSearch = 0;
    return;
  }
  uint32_t pos = h.highSearch;
  while (pos > 0) {
    const uint32_t s = sizeBack(h, pos - 1);
    if (!s) break;
    if (isFreeStart(h, pos - s)) break;
    pos -= s;
  }
  h.highSearch = pos;
}

struct Found {
  uint32_t start = kNone;
  uint32_t size = 0;
};

Found searchLow(KeltHeap& h, uint32_t g, size_t alignment) {
  uint32_t pos = h.lowSearch;
  while (pos < h.highSearch) {
    const uint32_t s = sizeAt(h, pos);
    if (!s) break;
    if (isFreeStart(h, pos) && fits(h, pos, s, g, alignment)) return {pos, s};
    pos += s;
  }
  return {};
}

Found searchHigh(KeltHeap& h, uint32_t g, size_t alignment) {
  uint32_t pos = h.highSearch;
  while (pos > h.lowSearch) {
    const uint32_t s = sizeBack(h, pos - 1);
    if (!s) break;
    const uint32_t start = pos - s;
    if (isFreeStart(h, start) && fits(h, start, s, g, alignment)) return {start, s};
    pos = start;
  }
  return {};
}

Found searchBoth(KeltHeap& h, uint32_t g, size_t alignment) {
  uint32_t lo = h.lowSearch;
  uint32_t hi = h.highSearch;
  while (lo < hi) {
    const uint32_t ls = sizeAt(h, lo);
    if (!ls) break;
    if (isFreeStart(h, lo) && fits(h, lo, ls, g, alignment)) return {lo, ls};
    lo += ls;
    if (lo >= hi) break;
    const uint32_t hs = sizeBack(h, hi - 1);
    if (!hs) break;
    const uint32_t start = hi - hs;
    if (isFreeStart(h, start) && fits(h, start, hs, g, alignment)) return {start, hs};
    hi = start;
  }
  return {};
}

Found search(KeltHeap& h, uint32_t flags, uint32_t g, size_t alignment) {
  const bool low = flags & kKeltLow, high = flags & kKeltHigh;
  if (low && high) return searchBoth(h, g, alignment);
  if (high) return searchHigh(h, g, alignment);
  return searchLow(h, g, alignment);
}

// Places a block of g granules in the free block [start, start + size); the rest stays free.
uint32_t place(KeltHeap& h, Found f, uint32_t g, size_t alignment, bool atTop, uint8_t kind) {
  uint32_t at;
  if (atTop) {
    at = f.start + f.size - g;
    if (alignment > h.granuleSize) {
      const uintptr_t addr = reinterpret_cast<uintptr_t>(addressOf(h, at));
      at -= static_cast<uint32_t>((addr & (alignment - 1)) >> h.granuleShift);
    }
  } else {
    at = f.start + static_cast<uint32_t>(gapGranules(h, f.start, alignment));
  }
  const uint32_t below = at - f.start;
  const uint32_t above = f.start + f.size - (at + g);
  if (below) writeFree(h, f.start, below);
  if (above) writeFree(h, at + g, above);
  writeBlock(h, at, g, kind);
  if (h.lockCounts) h.lockCounts[at] = (kind & kKeltTagMovable) ? 0 : 1;
  h.freeGranules -= g;
  fixLow(h);
  fixHigh(h);
  return at;
}

struct Run {
  uint32_t start;
  uint32_t end;  // one past the last granule
};

// Frees the allocated block at start and merges it with its free neighbours.
Run freeBlock(KeltHeap& h, uint32_t start) {
  const uint32_t s = sizeAt(h, start);
  h.tags()[start] &= static_cast<uint8_t>(~kKindMask);
  if (h.lockCounts) h.lockCounts[start] = 0;
  uint32_t a = start, b = start + s;
  while (b < h.granuleCount && isFreeStart(h, b)) {
    const uint32_t ns = sizeAt(h, b);
    if (!ns) break;
    b += ns;
  }
  while (a > 0) {
    const uint32_t ps = sizeBack(h, a - 1);
    if (!ps || !isFreeStart(h, a - ps)) break;
    a -= ps;
  }
  writeFree(h, a, b - a);
  h.freeGranules += s;
  h.flags |= kCompactMayHelp;
  h.lowSearch = std::min(h.lowSearch, a);
  h.highSearch = std::max(h.highSearch, b);
  return {a, b};
}

void* resultOf(KeltHeap& h, uint32_t start) {
  if (h.tags()[start] & kKeltTagMovable) return reinterpret_cast<void*>(h.handles[start].owner);
  return addressOf(h, start);
}

bool granulesFor(KeltHeap& h, size_t bytes, uint32_t* g) {
  if (bytes > h.dataSize) return false;
  *g = static_cast<uint32_t>((bytes + h.granuleSize - 1) >> h.granuleShift);
  return true;
}

bool alignmentOk(KeltHeap& h, size_t alignment) {
  if (alignment & (alignment - 1)) {
    QV_LOG_WARN("kelt heap \"%s\": alignment %zu is not a power of two", heapName(h), alignment);
    return false;
  }
  return true;
}

void* allocLocked(KeltHeap& h, uint32_t flags, size_t alignment, size_t bytes) {
  if (bytes == 0 || !alignmentOk(h, alignment)) return nullptr;
  if (!(flags & (kKeltMovable | kKeltFixed))) flags |= kKeltFixed;
  const bool movable = (flags & kKeltMovable) && h.handles;
  if (flags & kKeltCompactFirst) keltCompact(&h);

  uint32_t g = 0;
  const bool sizeOk = granulesFor(h, bytes, &g);
  KeltOomInfo info{alignment, sizeOk ? static_cast<size_t>(g) << h.granuleShift : bytes};
  if (h.oomCallback && h.oomCallback(&h, kKeltOomBeforeAlloc, &info, h.oomUser) != 0) return nullptr;

  Found f;
  for (int attempt = 0; sizeOk; ++attempt) {
    f = search(h, flags, g, alignment);
    if (f.start != kNone || !h.oomCallback || attempt >= kMaxOomRetries) break;
    const size_t freeBytes = static_cast<size_t>(h.freeGranules) << h.granuleShift;
    const int reason = freeBytes < bytes ? kKeltOomNoMemory : kKeltOomFragmented;
    if (h.oomCallback(&h, reason, &info, h.oomUser) != 0) break;
  }
  if (f.start == kNone) {
    QV_LOG_WARN("kelt heap \"%s\": no room for %zu bytes (alignment %zu, %zu bytes free)", heapName(h),
                bytes, alignment, static_cast<size_t>(h.freeGranules) << h.granuleShift);
    return nullptr;
  }
  uint8_t kind = movable ? kMovableKind : kFixedKind;
  if (alignment > h.granuleSize) kind |= kKeltTagOverAligned;
  const bool atTop = (flags & kKeltHigh) != 0;
  const uint32_t at = place(h, f, g, alignment, atTop, kind);
  if (flags & kKeltZeroFill) std::memset(addressOf(h, at), 0, static_cast<size_t>(g) << h.granuleShift);
  return resultOf(h, at);
}

// Moves the block to a fresh place; on failure the old block is rebuilt exactly as it was.
uint32_t moveBlock(KeltHeap& h, uint32_t start, uint32_t g, uint32_t flags, size_t alignment) {
  const uint32_t s = sizeAt(h, start);
  const uint8_t oldKind = h.tags()[start] & kKindMask;
  const uint8_t oldLock = h.lockCounts ? h.lockCounts[start] : 0;
  const uint32_t saveLow = h.lowSearch, saveHigh = h.highSearch, saveFree = h.freeGranules;
  const uint32_t saveFlags = h.flags;
  uint8_t* src = addressOf(h, start);

  const Run run = freeBlock(h, start);
  const Found f = search(h, flags, g, alignment);
  if (f.start == kNone) {
    if (run.start < start) writeFree(h, run.start, start - run.start);
    if (start + s < run.end) writeFree(h, start + s, run.end - (start + s));
    writeBlock(h, start, s, oldKind);
    if (h.lockCounts) h.lockCounts[start] = oldLock;
    h.lowSearch = saveLow;
    h.highSearch = saveHigh;
    h.freeGranules = saveFree;
    h.flags = saveFlags;
    return kNone;
  }
  const uint32_t at = place(h, f, g, alignment, (flags & kKeltHigh) != 0, kFixedKind);
  const size_t oldBytes = static_cast<size_t>(s) << h.granuleShift;
  const size_t newBytes = static_cast<size_t>(g) << h.granuleShift;
  std::memmove(addressOf(h, at), src, std::min(oldBytes, newBytes));
  if ((flags & kKeltZeroFill) && newBytes > oldBytes)
    std::memset(addressOf(h, at) + oldBytes, 0, newBytes - oldBytes);
  return at;
}

void* reallocLocked(KeltHeap& h, void* block, uint32_t flags, size_t alignment, size_t bytes) {
  if (!block) return allocLocked(h, flags, alignment, bytes);
  if (!alignmentOk(h, alignment)) return nullptr;
  uint32_t start;
  bool isHandle;
  if (!resolve(h, block, &start, &isHandle)) {
    QV_LOG_WARN("kelt heap \"%s\": resize of %p, which is not an allocated block", heapName(h), block);
    return nullptr;
  }
  const uint32_t s = sizeAt(h, start);
  const uint8_t oldKind = h.tags()[start] & kKindMask;
  bool movable;
  if (flags & kKeltMovable)
    movable = h.handles != nullptr;
  else if (flags & kKeltFixed)
    movable = false;
  else
    movable = (oldKind & kKeltTagMovable) != 0;
  uint32_t g = s;
  if (bytes && !granulesFor(h, bytes, &g)) {
    QV_LOG_WARN("kelt heap \"%s\": no room to resize to %zu bytes", heapName(h), bytes);
    return nullptr;
  }

  bool move = (flags & kKeltAlwaysMove) || gapGranules(h, start, alignment) != 0;
  if (!move && g > s) {
    const uint32_t next = start + s, need = g - s;
    const uint32_t ns = next < h.granuleCount && isFreeStart(h, next) ? sizeAt(h, next) : 0;
    if (ns < need) {
      move = true;
    } else {
      const uint32_t rest = ns - need;
      const bool lowWasNext = h.lowSearch == next;
      writeSize(h, start, g);
      if (rest) writeFree(h, start + g, rest);
      h.freeGranules -= need;
      h.flags |= kCompactMayHelp;
      if (lowWasNext) h.lowSearch = rest ? start + g : start;
      fixLow(h);
      fixHigh(h);
      if (flags & kKeltZeroFill)
        std::memset(addressOf(h, next), 0, static_cast<size_t>(need) << h.granuleShift);
    }
  } else if (!move && g < s) {
    const uint32_t tail = start + g;
    uint32_t end = start + s;
    writeSize(h, start, g);
    while (end < h.granuleCount && isFreeStart(h, end)) {
      const uint32_t ns = sizeAt(h, end);
      if (!ns) break;
      end += ns;
    }
    writeFree(h, tail, end - tail);
    h.freeGranules += s - g;
    h.flags |= kCompactMayHelp;
    h.lowSearch = std::min(h.lowSearch, tail);
    h.highSearch = std::max(h.highSearch, end);
  }

  uint32_t at = start;
  if (move) {
    at = moveBlock(h, start, g, flags, alignment);
    if (at == kNone) {
      QV_LOG_WARN("kelt heap \"%s\": no room to move a block of %zu bytes", heapName(h),
                  static_cast<size_t>(g) << h.granuleShift);
      return nullptr;
    }
  }
  uint8_t* t = h.tags();
  if (movable) {
    // A movable block resized in place keeps its locks: its holders still use the address.
    const bool keepLock = !move && (oldKind & kKeltTagMovable);
    const uint8_t locked = keepLock ? (oldKind & kKeltTagLocked) : 0;
    t[at] = static_cast<uint8_t>((t[at] & ~kKindMask) | kMovableKind | locked);
    if (h.lockCounts && !keepLock) h.lockCounts[at] = 0;
  } else {
    t[at] = static_cast<uint8_t>((t[at] & ~kKindMask) | kFixedKind);
    if (h.lockCounts) h.lockCounts[at] = 1;
  }
  return resultOf(h, at);
}

// One compaction move: fills the lowest hole with an unlocked movable block from above it.
bool compactOnce(KeltHeap& h) {
  if (!h.handles || h.freeGranules == 0) {
    h.flags &= ~kCompactMayHelp;
    return false;
  }
  fixLow(h);
  fixHigh(h);
  uint32_t hole = h.lowSearch;
  if (hole >= h.granuleCount || h.highSearch == 0) {
    h.flags &= ~kCompactMayHelp;
    return false;
  }
  const uint32_t highest = h.highSearch - sizeBack(h, h.highSearch - 1);
  uint32_t holeSize = sizeAt(h, hole);
  uint32_t chosen = kNone;
  while (chosen == kNone) {
    if (hole >= highest || !holeSize) {
      h.flags &= ~kCompactMayHelp;
      return false;
    }
    const uint32_t holeEnd = hole + holeSize;
    uint32_t smaller = kNone;
    for (uint32_t pos = highest; pos > holeEnd;) {
      const uint32_t bs = sizeBack(h, pos - 1);
      if (!bs) break;
      const uint32_t bst = pos - bs;
      if ((h.tags()[bst] & kKindMask) == kMovableKind) {
        if (bs == holeSize) {
          chosen = bst;
          break;
        }
        if (bs < holeSize) smaller = bst;
      }
      pos = bst;
    }
    if (chosen == kNone) chosen = smaller;
    if (chosen == kNone && holeEnd < h.granuleCount && (h.tags()[holeEnd] & kKindMask) == kMovableKind)
      chosen = holeEnd;
    if (chosen != kNone) break;
    // Nothing fits this hole: try the next larger one.
    uint32_t pos = holeEnd;
    while (pos < highest) {
      const uint32_t s = sizeAt(h, pos);
      if (!s) break;
      if (isFreeStart(h, pos) && s > holeSize) break;
      pos += s;
    }
    hole = pos;
    holeSize = pos < h.granuleCount ? sizeAt(h, pos) : 0;
  }

  const uint32_t cs = sizeAt(h, chosen);
  uint8_t* src = addressOf(h, chosen);
  freeBlock(h, chosen);
  const Found f{hole, sizeAt(h, hole)};
  const uint32_t at = place(h, f, cs, h.granuleSize, false, kMovableKind);
  std::memmove(addressOf(h, at), src, static_cast<size_t>(cs) << h.granuleShift);

  // The handle follows its data: swap the owners of the two granules and repoint both handles.
  const uintptr_t moved = h.handles[chosen].owner;
  const uintptr_t other = h.handles[at].owner;
  h.handles[chosen].owner = other;
  h.handles[at].owner = moved;
  h.handles[slotOf(h, moved)].granule = at;
  h.handles[slotOf(h, other)].granule = chosen;
  return true;
}

int kindOf(KeltHeap& h, uint32_t pos) {
  const uint8_t b = h.tags()[pos];
  if (!(b & kKeltTagAllocated)) return kKeltKindFree;
  return (b & kKeltTagLocked) ? kKeltKindLocked : kKeltKindUnlocked;
}

// Walk bookkeeping: the heap lock is held from the first call of a walk to the one that ends it.
bool walkStep(KeltHeap& h, uint32_t position) {
  if (position == 0) {
    h.lock.lock();
    if (h.walkDepth++ == 0) h.walker = std::this_thread::get_id();
    return true;
  }
  if (h.walkDepth == 0 || h.walker != std::this_thread::get_id()) {
    QV_LOG_WARN("kelt heap \"%s\": walk continued at %u without being started", heapName(h), position);
    return false;
  }
  return true;
}

void walkEnd(KeltHeap& h) {
  if (--h.walkDepth == 0) h.walker = std::thread::id();
  h.lock.unlock();
}

bool validBlockAt(KeltHeap& h, uint32_t pos, uint32_t* size) {
  if (pos >= h.granuleCount) return false;
  const uint32_t s = sizeAt(h, pos);
  if (!s || sizeBack(h, pos + s - 1) != s) return false;
  *size = s;
  return true;
}

}  // namespace

size_t keltInit(int mode, void* area, size_t areaBytes, size_t granule, const char* name) {
  if (!area) return 0;
  if (reinterpret_cast<uintptr_t>(area) % alignof(KeltHeap)) {
    QV_LOG_WARN("keltInit: area %p is not aligned to %zu bytes", area, alignof(KeltHeap));
    return 0;
  }
  if (granule > kMaxGranule) {
    QV_LOG_WARN("keltInit: granule of %zu bytes is too large", granule);
    return 0;
  }
  size_t gran = 16;
  while (gran < granule) gran <<= 1;
  uint32_t shift = 0;
  while ((size_t(1) << shift) < gran) ++shift;
  const bool withHandles = mode == kKeltModeHandle;
  const size_t nameBytes = name ? std::strlen(name) + 1 : 0;
  const uintptr_t areaStart = reinterpret_cast<uintptr_t>(area);
  if (areaBytes > UINTPTR_MAX - areaStart) return 0;
  const uintptr_t areaEnd = areaStart + areaBytes;

  // Where the data area of a heap of n granules would end; 0 when it does not fit in the area.
  auto dataEndFor = [&](uint64_t n) -> uint64_t {
    constexpr uint64_t entryAlign = alignof(KeltHeap::HandleEntry);
    uint64_t p = areaStart + sizeof(KeltHeap) + n * (withHandles ? 2 : 1);
    if (withHandles) p = ((p + entryAlign - 1) & ~(entryAlign - 1)) + n * sizeof(KeltHeap::HandleEntry);
    p += nameBytes;
    p = (p + gran - 1) & ~uint64_t(gran - 1);
    p += n * gran;
    return p <= areaEnd ? p : 0;
  };
  const uint64_t perGranule = gran + (withHandles ? 2 + sizeof(KeltHeap::HandleEntry) : 1);
  uint64_t lo = 0, hi = std::min<uint64_t>(areaBytes / perGranule + 1, UINT32_MAX);
  while (lo < hi) {  // largest n that fits
    const uint64_t mid = lo + (hi - lo + 1) / 2;
    if (dataEndFor(mid))
      lo = mid;
    else
      hi = mid - 1;
  }
  const uint32_t n = static_cast<uint32_t>(lo);
  if (n == 0) {
    QV_LOG_WARN("keltInit: an area of %zu bytes cannot hold one granule of %zu bytes", areaBytes, gran);
    return 0;
  }

  KeltHeap* h = new (area) KeltHeap();
  Guard guard(h->lock);
  uint8_t* tags = h->tags();
  uint8_t* p = tags + n;
  if (withHandles) {
    h->lockCounts = p;
    p += n;
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    const uintptr_t al = alignof(KeltHeap::HandleEntry);
    p += ((a + al - 1) & ~(al - 1)) - a;
    h->handles = reinterpret_cast<KeltHeap::HandleEntry*>(p);
    p += static_cast<size_t>(n) * sizeof(KeltHeap::HandleEntry);
  }
  if (name) {
    h->name = reinterpret_cast<char*>(p);
    std::memcpy(h->name, name, nameBytes);
    p += nameBytes;
  }
  const uintptr_t dataAddr = (reinterpret_cast<uintptr_t>(p) + gran - 1) & ~uintptr_t(gran - 1);
  h->granuleCount = n;
  h->granuleSize = static_cast<uint32_t>(gran);
  h->granuleShift = shift;
  h->dataBase = reinterpret_cast<uint8_t*>(dataAddr);
  h->dataSize = static_cast<size_t>(n) * gran;
  h->freeGranules = n;
  h->lowSearch = 0;
  h->highSearch = n;
  h->tagsEnd = tags + n;
  const uint64_t self = reinterpret_cast<uintptr_t>(h);
  h->heapTag = static_cast<uint32_t>(self ^ (self >> 32) ^ 0x4B656C74u);
  if (h->heapTag == 0) h->heapTag = 0x4B656C74u;
  std::memset(tags, 0, n);
  writeFree(*h, 0, n);
  if (withHandles) {
    std::memset(h->lockCounts, 0, n);
    for (uint32_t k = 0; k < n; ++k) h->handles[k] = {handleOf(*h, k), k};
  }
  return h->dataSize;
}

void keltTerm(KeltHeap* heap) {
  if (heap) heap->~KeltHeap();
}

void* keltAlloc(KeltHeap* heap, uint32_t flags, size_t alignment, size_t bytes) {
  if (!heap) return nullptr;
  Guard guard(heap->lock);
  return allocLocked(*heap, flags, alignment, bytes);
}

void* keltRealloc(KeltHeap* heap, void* block, uint32_t flags, size_t alignment, size_t bytes) {
  if (!heap) return nullptr;
  Guard guard(heap->lock);
  return reallocLocked(*heap, block, flags, alignment, bytes);
}

void* keltFree(KeltHeap* heap, void* block) {
  if (!heap || !block) return block;
  Guard guard(heap->lock);
  uint32_t start;
  bool isHandle;
  if (!resolve(*heap, block, &start, &isHandle)) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(block);
    const uintptr_t base = reinterpret_cast<uintptr_t>(heap->dataBase);
    if ((v >= base && v - base < heap->dataSize) || (heap->handles && slotOf(*heap, v) != kNone))
      QV_LOG_WARN("kelt heap \"%s\": free of %p, which is not an allocated block (double free?)",
                  heapName(*heap), block);
    return block;
  }
  freeBlock(*heap, start);
  return nullptr;
}

void* keltLock(KeltHeap* heap, void* handle) {
  if (!heap) return nullptr;
  if (!heap->handles) return handle;
  Guard guard(heap->lock);
  uint32_t start;
  bool isHandle;
  if (!resolve(*heap, handle, &start, &isHandle)) return nullptr;
  uint8_t& tag = heap->tags()[start];
  if (tag & kKeltTagMovable) {
    if (heap->lockCounts[start] < 255) ++heap->lockCounts[start];
    tag |= kKeltTagLocked;
  }
  return addressOf(*heap, start);
}

uint32_t keltUnlock(KeltHeap* heap, void* handle) {
  if (!heap || !heap->handles) return 0;
  Guard guard(heap->lock);
  uint32_t start;
  bool isHandle;
  if (!resolve(*heap, handle, &start, &isHandle)) return 256;
  uint8_t& tag = heap->tags()[start];
  uint8_t& count = heap->lockCounts[start];
  if (tag & kKeltTagMovable) {
    if (count > 0) --count;
    if (count == 0) tag &= static_cast<uint8_t>(~kKeltTagLocked);
  }
  return count;
}

void* keltGetHandle(KeltHeap* heap, void* block) {
  if (!heap) return nullptr;
  if (!heap->handles) return block;
  Guard guard(heap->lock);
  const uintptr_t v = reinterpret_cast<uintptr_t>(block);
  if (slotOf(*heap, v) != kNone) {
    uint32_t start;
    bool isHandle;
    return resolve(*heap, block, &start, &isHandle) ? block : nullptr;
  }
  const uintptr_t base = reinterpret_cast<uintptr_t>(heap->dataBase);
  if (v < base || v - base >= heap->dataSize) return nullptr;
  const uint32_t g = static_cast<uint32_t>((v - base) >> heap->granuleShift);
  if (!isAllocatedStart(*heap, g)) return nullptr;
  return reinterpret_cast<void*>(heap->handles[g].owner);
}

size_t keltGetBlockSize(KeltHeap* heap, void* block) {
  if (!heap) return 0;
  Guard guard(heap->lock);
  uint32_t start;
  bool isHandle;
  if (!resolve(*heap, block, &start, &isHandle)) return 0;
  return static_cast<size_t>(sizeAt(*heap, start)) << heap->granuleShift;
}

size_t keltIsAllocated(KeltHeap* heap, void* block) {
  if (!heap) return 0;
  Guard guard(heap->lock);
  const uintptr_t v = reinterpret_cast<uintptr_t>(block);
  if (heap->handles && slotOf(*heap, v) != kNone) return keltGetBlockSize(heap, block);
  const uintptr_t base = reinterpret_cast<uintptr_t>(heap->dataBase);
  if (v < base || v - base >= heap->dataSize) return 0;
  const uint32_t g = static_cast<uint32_t>((v - base) >> heap->granuleShift);
  for (uint32_t pos = 0; pos < heap->granuleCount;) {
    const uint32_t s = sizeAt(*heap, pos);
    if (!s) return 0;
    if (g < pos + s) return isAllocatedStart(*heap, pos) ? 1 : 0;
    pos += s;
  }
  return 0;
}

int keltCompact(KeltHeap* heap) {
  if (!heap) return 0;
  Guard guard(heap->lock);
  while ((heap->flags & kCompactMayHelp) && compactOnce(*heap)) {
  }
  return 0;
}

int keltCompactStep(KeltHeap* heap) {
  if (!heap) return 0;
  Guard guard(heap->lock);
  return compactOnce(*heap) ? 1 : 0;
}

bool keltGetBlockInfo(KeltHeap* heap, uint32_t index, int* kind, void** address, uint32_t* granules) {
  if (!heap) return false;
  Guard guard(heap->lock);
  uint32_t pos = 0;
  for (uint32_t i = 0; pos < heap->granuleCount; ++i) {
    const uint32_t s = sizeAt(*heap, pos);
    if (!s) return false;
    if (i == index) {
      if (kind) *kind = kindOf(*heap, pos);
      if (address)
        *address = isAllocatedStart(*heap, pos) ? resultOf(*heap, pos) : addressOf(*heap, pos);
      if (granules) *granules = s;
      return true;
    }
    pos += s;
  }
  return false;
}

uint32_t keltWalkBlocks(KeltHeap* heap, uint32_t position, int* kind, void** address, uint32_t* granules) {
  if (!heap || !walkStep(*heap, position)) return 0;
  uint32_t s;
  if (!validBlockAt(*heap, position, &s)) {
    QV_LOG_WARN("kelt heap \"%s\": walk position %u is not a block", heapName(*heap), position);
    walkEnd(*heap);
    return 0;
  }
  if (kind) *kind = kindOf(*heap, position);
  if (address)
    *address = isAllocatedStart(*heap, position) ? resultOf(*heap, position) : addressOf(*heap, position);
  if (granules) *granules = s;
  const uint32_t next = position + s;
  if (next >= heap->granuleCount) {
    walkEnd(*heap);
    return 0;
  }
  return next;
}

uint32_t keltWalkRuns(KeltHeap* heap, uint32_t position, int* kind, uint32_t* granules) {
  if (!heap || !walkStep(*heap, position)) return 0;
  uint32_t s;
  if (!validBlockAt(*heap, position, &s)) {
    QV_LOG_WARN("kelt heap \"%s\": walk position %u is not a block", heapName(*heap), position);
    walkEnd(*heap);
    return 0;
  }
  const int k = kindOf(*heap, position);
  uint32_t next = position + s;
  if (k != kKeltKindFree && next < heap->granuleCount && kindOf(*heap, next) == k) {
    const uint32_t ns = sizeAt(*heap, next);
    s += ns;
    next += ns;
  }
  if (kind) *kind = k;
  if (granules) *granules = s;
  if (next >= heap->granuleCount) {
    walkEnd(*heap);
    return 0;
  }
  return next;
}

bool keltGetInfo(KeltHeap* heap, KeltInfo* out) {
  if (!heap || !out) return false;
  Guard guard(heap->lock);
  KeltHeap& h = *heap;
  out->tagsStart = h.tags();
  out->tagsEnd = h.tagsEnd;
  out->tagCount = h.granuleCount;
  out->handleTableStart = h.handles;
  out->handleTableEnd = h.handles ? h.handles + h.granuleCount : nullptr;
  out->handleTableBytes = h.handles ? h.granuleCount * sizeof(KeltHeap::HandleEntry) : 0;
  out->dataStart = h.dataBase;
  out->dataEnd = h.dataBase + h.dataSize;
  out->dataSize = h.dataSize;
  out->percentUsed = 100.0f * static_cast<float>(h.granuleCount - h.freeGranules) /
                     static_cast<float>(h.granuleCount);
  out->lowSearch = h.lowSearch;
  out->highSearch = h.highSearch;
  out->dataEndOffset = static_cast<size_t>(out->dataEnd - reinterpret_cast<uint8_t*>(heap));
  out->granuleSize = h.granuleSize;
  out->granuleCount = h.granuleCount;
  return true;
}

bool keltSetOutOfMemoryCallback(KeltOomCallback callback, KeltHeap* heap, void* user) {
  if (!heap) return false;
  Guard guard(heap->lock);
  if (heap->oomCallback && heap->oomCallback(heap, kKeltOomDetach, nullptr, heap->oomUser) != 0) return false;
  if (callback && callback(heap, kKeltOomAttach, nullptr, user) != 0) return false;
  heap->oomCallback = callback;
  heap->oomUser = user;
  return true;
}

uint32_t keltGetGranuleCount(KeltHeap* heap) { return heap ? heap->granuleCount : 0; }
uint32_t keltGetGranuleSize(KeltHeap* heap) { return heap ? heap->granuleSize : 0; }
size_t keltGetDataSize(KeltHeap* heap) { return heap ? heap->dataSize : 0; }

size_t keltGetFreeBytes(KeltHeap* heap) {
  if (!heap) return 0;
  Guard guard(heap->lock);
  return static_cast<size_t>(heap->freeGranules) << heap->granuleShift;
}

size_t keltGetUsedBytes(KeltHeap* heap) {
  if (!heap) return 0;
  Guard guard(heap->lock);
  return static_cast<size_t>(heap->granuleCount - heap->freeGranules) << heap->granuleShift;
}

const char* keltGetName(KeltHeap* heap) { return heap ? heap->name : nullptr; }
bool keltHasHandles(KeltHeap* heap) { return heap && heap->handles; }
uint32_t keltGetHeapTag(KeltHeap* heap) { return heap ? heap->heapTag : 0; }
void keltEnterLock(KeltHeap* heap) {
  if (heap) heap->lock.lock();
}
void keltLeaveLock(KeltHeap* heap) {
  if (heap) heap->lock.unlock();
}

bool keltBlockToIndex(KeltHeap* heap, void* block, uint32_t* index, bool* isHandle) {
  if (!heap) return false;
  Guard guard(heap->lock);
  uint32_t start;
  bool handle;
  if (!resolve(*heap, block, &start, &handle)) return false;
  *isHandle = handle;
  *index = handle ? slotOf(*heap, reinterpret_cast<uintptr_t>(block)) : start;
  return true;
}

void* keltBlockFromIndex(KeltHeap* heap, uint32_t index, bool isHandle) {
  if (!heap || index >= heap->granuleCount) return nullptr;
  if (isHandle) return heap->handles ? reinterpret_cast<void*>(handleOf(*heap, index)) : nullptr;
  return addressOf(*heap, index);
}
