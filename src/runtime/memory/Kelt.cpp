#include "runtime/memory/Kelt.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "base/Log.h"
#include "runtime/memory/HeapLock.h"
#include "runtime/memory/ZeroFill.h"

struct KeltHeap {
  struct HandleEntry {
    uintptr_t owner;   // handle of the block that starts at this granule
    uint32_t granule;  // granule of the block that this entry's handle owns
  };

  HeapLock lock;
  KeltOomCallback oomCallback = nullptr;
  void* oomUser = nullptr;
  uint32_t granuleCount = 0;
  uint8_t* dataBase = nullptr;
  size_t dataSize = 0;
  uint32_t granuleSize = 0;
  uint32_t granuleShift = 0;
  uint32_t freeGranules = 0;
  // Every free block lies in [lowSearch, highSearch); lowSearch is the start of the lowest free block
  // and highSearch the end of the highest one (n and 0 when nothing is free).
  uint32_t lowSearch = 0;
  uint32_t highSearch = 0;
  uint8_t* tagsEnd = nullptr;
  uint8_t* lockCounts = nullptr;
  HandleEntry* handles = nullptr;
  char* name = nullptr;
  uint32_t flags = 0;
  uint32_t heapTag = 0;
  uint32_t walkDepth = 0;

  // Free-space index, kept outside the area so that the area's layout stays as callers see it: the
  // size of every free block at its first and its last granule, 0 at all other granules (so that a
  // block's neighbours show whether they are free, and how large, without decoding tags or testing
  // bits), a bitmap of the granules where a free block starts, and a tree over its 64-granule words
  // (leaves at [leafBase, 2 leafBase)) that bounds from above the largest free block starting in each
  // word and under each node. Bounds are raised at once but lowered only when a search finds one too
  // high, so taking space out of a large free block does not climb the tree on every allocation.
  std::unique_ptr<uint64_t[]> freeStartsMemory;
  std::unique_ptr<uint32_t[]> freeSizeMemory;
  std::unique_ptr<uint32_t[]> boundMemory;
  std::unique_ptr<uint64_t[]> summaryMemory;
  // One word more than the granules need, so that granule n can be looked up: it never starts a block.
  uint64_t* freeStarts = nullptr;
  // Granules -1 to n: the entries just outside the heap, always 0, spare the short ways a test at
  // either end.
  uint32_t* freeSize = nullptr;
  uint32_t* bound = nullptr;
  // Which words of freeStarts hold a mark, and which words of that hold a bit, so that the nearest
  // free block in either direction is found in a few steps however far away it lies.
  uint64_t* startWords = nullptr;
  uint64_t* startGroups = nullptr;
  uint32_t groupWords = 0;  // words in startGroups
  uint32_t words = 0;
  uint32_t leafBase = 0;
  // Where the short ways apply (0 where they do not): requests of up to this many bytes, and frees of
  // blocks that start below this granule.
  size_t shortAllocBytes = 0;
  uint32_t shortFreeGranules = 0;
  // How often recent frees merged, in 1/4096ths (a moving average over about 64 frees): it picks the
  // free's short way that costs least at that rate.
  uint32_t mergeShare = 0;

  uint8_t* tags() { return reinterpret_cast<uint8_t*>(this) + sizeof(KeltHeap); }
};

// The header's size fixes where the tags start and so how many granules an area of a given size holds
// and where its data begins: it stays 256 bytes whatever the index keeps.
static_assert(sizeof(KeltHeap) == 256, "the Kelt heap header is 256 bytes");

namespace {

using Guard = std::lock_guard<HeapLock>;

constexpr uint8_t kKindMask = 0xF0;
constexpr uint8_t kMoreDigits = 0x08;
constexpr uint32_t kCompactMayHelp = 0x01;
constexpr int kMaxOomRetries = 100;
constexpr uint32_t kNone = UINT32_MAX;
constexpr uint8_t kFixedKind = kKeltTagAllocated | kKeltTagLocked;
constexpr uint8_t kMovableKind = kKeltTagAllocated | kKeltTagMovable;
constexpr size_t kMaxGranule = size_t(1) << 30;
constexpr int kMaxDigits = 11;  // octal digits of a 32-bit granule count

// Helpers off the common path of an allocation or a free stay out of line, so that the inlined
// common path keeps its values in registers.
#define KELT_OUT_OF_LINE __attribute__((noinline))

const char* heapName(const KeltHeap& h) { return h.name ? h.name : "(unnamed)"; }

// Octal digits of s (at least 1).
uint32_t digitCount(uint32_t s) {
  const uint32_t bits = 32 - static_cast<uint32_t>(__builtin_clz(s | 1));
  return ((bits + 2) * 171) >> 9;  // (bits + 2) / 3 for up to 32 bits, without a division
}

uint8_t withDigit(uint8_t old, uint32_t digit, bool more) {
  return static_cast<uint8_t>((old & kKindMask) | (more ? kMoreDigits : 0) | (digit & 7));
}

constexpr int kKeepKind = -1;

// A size of more than eight octal digits (blocks of 16 Mi granules and more), a byte at a time.
KELT_OUT_OF_LINE void writeLongSize(KeltHeap& h, uint32_t start, uint32_t s, uint32_t d, int firstKind) {
  uint8_t* t = h.tags();
  const uint32_t last = start + s - 1;
  for (uint32_t i = 0; i < d; ++i) {  // most significant digit first
    t[start + i] = withDigit(t[start + i], s >> (3 * (d - 1 - i)), i + 1 < d);
  }
  for (uint32_t i = 0; i < d; ++i) {  // backwards from the last byte, most significant digit last
    t[last - i] = withDigit(t[last - i], s >> (3 * (d - 1 - i)), i + 1 < d);
  }
  if (firstKind != kKeepKind) t[start] = static_cast<uint8_t>((t[start] & ~kKindMask) | firstKind);
}

// Heaps of 16 granules to 16 Mi granules, where every size has at most eight octal digits and an
// 8-byte window over the tags always fits, take short ways that call no helper for frees, and for
// allocations while no out-of-memory callback is set (KeltHeap::shortFreeGranules, shortAllocBytes).
constexpr uint32_t kShortMinGranules = 16;
constexpr uint32_t kShortMaxGranules = uint32_t(1) << 24;

// Sizes from 8 up to this have two to eight octal digits.
constexpr uint32_t kWideLimit = uint32_t(1) << 24;

// A size of two to eight octal digits at both ends of a block, kind bits as writeSize keeps them. The
// block has eight granules at least, so an 8-byte window from its first tag byte and one up to its
// last lie inside the tags: the digits go into the top bytes of the end window, least significant
// first, and the start window takes the same bytes reversed.
inline void writeWideSize(KeltHeap& h, uint32_t start, uint32_t s, int firstKind) {
  uint8_t* const t = h.tags();
  const uint32_t top = 64 - 8 * digitCount(s);
  // Digit j (least significant first) in byte j: the 24 low bits of s spread 12, 6, then 3 at a time.
  uint64_t lsdFirst = (s & 0xFFFu) | (static_cast<uint64_t>(s & 0xFFF000u) << 20);
  lsdFirst = (lsdFirst & 0x0000003F0000003Full) | ((lsdFirst & 0x00000FC000000FC0ull) << 10);
  lsdFirst = (lsdFirst & 0x0007000700070007ull) | ((lsdFirst & 0x0038003800380038ull) << 5);
  // The continuation bit on every digit but the least significant.
  const uint64_t endDigits = (lsdFirst << top) | (0x0808080808080800ull << top);
  const uint64_t endMask = 0x0F0F0F0F0F0F0F0Full << top;
  uint64_t startDigits = __builtin_bswap64(endDigits), startMask = __builtin_bswap64(endMask);
  if (firstKind != kKeepKind) {
    startDigits |= static_cast<uint64_t>(firstKind);
    startMask |= kKindMask;
  }
  uint8_t* const first = t + start;
  uint8_t* const end = t + start + s - 8;
  uint64_t a, b;
  std::memcpy(&a, first, 8);
  if (s < 10) {
    // Each window then holds bytes that the other write changes: one write after the other. From
    // 10 granules on the two can be read before either is written back.
    a = (a & ~startMask) | startDigits;
    std::memcpy(first, &a, 8);
    std::memcpy(&b, end, 8);
  } else {
    std::memcpy(&b, end, 8);
    a = (a & ~startMask) | startDigits;
    std::memcpy(first, &a, 8);
  }
  b = (b & ~endMask) | endDigits;
  std::memcpy(end, &b, 8);
}

// Writes the size at both ends of the block's tag run, keeping the kind bits of the bytes written;
// a `firstKind` other than kKeepKind becomes the kind of the first byte. kShort: the heap takes the
// short ways.
template <bool kShort = false>
void writeSize(KeltHeap& h, uint32_t start, uint32_t s, int firstKind = kKeepKind) {
  uint8_t* t = h.tags();
  const uint32_t last = start + s - 1;
  if (s < 8) {  // one digit at each end (the same byte for a one-granule block, so the start goes last)
    const uint8_t kind = firstKind == kKeepKind ? (t[start] & kKindMask) : static_cast<uint8_t>(firstKind);
    t[last] = withDigit(t[last], s, false);
    t[start] = static_cast<uint8_t>(kind | s);
    return;
  }
  if (!kShort && s >= kWideLimit) {
    writeLongSize(h, start, s, digitCount(s), firstKind);
    return;
  }
  writeWideSize(h, start, s, firstKind);
}

// A new free block: its first byte loses any kind bits.
void writeFree(KeltHeap& h, uint32_t start, uint32_t s) { writeSize(h, start, s, 0); }

void writeBlock(KeltHeap& h, uint32_t start, uint32_t s, uint8_t kind) { writeSize(h, start, s, kind); }

// Size of the block starting at pos, 0 when the tags there do not hold one.
uint32_t sizeAt(KeltHeap& h, uint32_t pos) {
  const uint8_t* t = h.tags();
  uint8_t b = t[pos];
  if (!(b & kMoreDigits)) {
    const uint32_t v = b & 7;
    return v != 0 && pos + static_cast<uint64_t>(v) <= h.granuleCount ? v : 0;
  }
  uint64_t v = b & 7;
  for (int i = 1; i < kMaxDigits; ++i) {
    if (pos + static_cast<uint64_t>(i) >= h.granuleCount) return 0;
    b = t[pos + i];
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
  uint8_t b = t[last];
  if (!(b & kMoreDigits)) {
    const uint32_t v = b & 7;
    return v != 0 && v <= static_cast<uint64_t>(last) + 1 ? v : 0;
  }
  uint64_t v = b & 7;
  for (uint32_t i = 1; i < static_cast<uint32_t>(kMaxDigits); ++i) {
    if (i > last) return 0;
    b = t[last - i];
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

// --- Free-space index ---

uint32_t wordOf(uint32_t granule) { return granule >> 6; }

// Raises the bound of a word (and the maxima above it) to cover a free block of `size` granules.
void raiseBound(KeltHeap& h, uint32_t word, uint32_t size) {
  uint32_t i = h.leafBase + word;
  while (i >= 1 && h.bound[i] < size) {
    h.bound[i] = size;
    i >>= 1;
  }
}

// Sets a word's bound to `best`, the largest free block that starts in it, and lowers the nodes above
// to the maximum of their children where that is lower.
KELT_OUT_OF_LINE void tightenBound(KeltHeap& h, uint32_t word, uint32_t best) {
  uint32_t i = h.leafBase + word;
  h.bound[i] = best;
  for (i >>= 1; i >= 1; i >>= 1) {
    const uint32_t m = std::max(h.bound[2 * i], h.bound[2 * i + 1]);
    if (h.bound[i] == m) break;
    h.bound[i] = m;
  }
}

void setBit(uint64_t* bits, uint32_t i) { bits[wordOf(i)] |= uint64_t(1) << (i & 63); }
void clearBit(uint64_t* bits, uint32_t i) { bits[wordOf(i)] &= ~(uint64_t(1) << (i & 63)); }
bool testBit(const uint64_t* bits, uint32_t i) { return (bits[wordOf(i)] >> (i & 63)) & 1; }

// The summary bits of a word that got its first start mark.
KELT_OUT_OF_LINE void markWord(KeltHeap& h, uint32_t w) {
  if (!h.startWords[wordOf(w)]) setBit(h.startGroups, wordOf(w));
  setBit(h.startWords, w);
}

void markStart(KeltHeap& h, uint32_t start) {
  const uint32_t w = wordOf(start);
  if (!h.freeStarts[w]) {
    if (!h.startWords[wordOf(w)]) setBit(h.startGroups, wordOf(w));
    setBit(h.startWords, w);
  }
  setBit(h.freeStarts, start);
}

// The summary bits of a word that lost its last start mark.
KELT_OUT_OF_LINE void unmarkWord(KeltHeap& h, uint32_t w) {
  clearBit(h.startWords, w);
  if (!h.startWords[wordOf(w)]) clearBit(h.startGroups, wordOf(w));
}

void unmarkStart(KeltHeap& h, uint32_t start) {
  const uint32_t w = wordOf(start);
  clearBit(h.freeStarts, start);
  if (!h.freeStarts[w]) {
    clearBit(h.startWords, w);
    if (!h.startWords[wordOf(w)]) clearBit(h.startGroups, wordOf(w));
  }
}

// Lowest set bit at or after i in a bitmap of `words` words, or kNone.
KELT_OUT_OF_LINE uint32_t nextBit(const uint64_t* bits, uint32_t words, uint32_t i) {
  uint32_t w = wordOf(i);
  if (w >= words) return kNone;
  uint64_t b = bits[w] & (~uint64_t(0) << (i & 63));
  while (!b) {
    if (++w >= words) return kNone;
    b = bits[w];
  }
  return (w << 6) + static_cast<uint32_t>(__builtin_ctzll(b));
}

// Highest set bit at or before i, or kNone.
KELT_OUT_OF_LINE uint32_t prevBit(const uint64_t* bits, uint32_t i) {
  uint32_t w = wordOf(i);
  const uint32_t top = i & 63;
  uint64_t b = bits[w] & (top == 63 ? ~uint64_t(0) : (uint64_t(2) << top) - 1);
  while (!b) {
    if (w-- == 0) return kNone;
    b = bits[w];
  }
  return (w << 6) + 63 - static_cast<uint32_t>(__builtin_clzll(b));
}

uint32_t nextFreeStartAfterWord(KeltHeap& h, uint32_t w);

// The lowest free block starting at or after `from`, or kNone.
uint32_t nextFreeStart(KeltHeap& h, uint32_t from) {
  if (from >= h.granuleCount) return kNone;
  const uint32_t w = wordOf(from);
  const uint64_t b = h.freeStarts[w] & (~uint64_t(0) << (from & 63));
  if (b) return (w << 6) + static_cast<uint32_t>(__builtin_ctzll(b));
  return nextFreeStartAfterWord(h, w);
}

// The lowest free block starting in a word after w, or kNone.
KELT_OUT_OF_LINE uint32_t nextFreeStartAfterWord(KeltHeap& h, uint32_t w) {
  const uint32_t w1 = w + 1;
  if (w1 >= h.words) return kNone;
  const uint32_t group = wordOf(w1);
  const uint64_t inGroup = h.startWords[group] & (~uint64_t(0) << (w1 & 63));
  uint32_t word;
  if (inGroup) {
    word = (group << 6) + static_cast<uint32_t>(__builtin_ctzll(inGroup));
  } else {
    const uint32_t g = nextBit(h.startGroups, h.groupWords, group + 1);
    if (g == kNone) return kNone;
    word = (g << 6) + static_cast<uint32_t>(__builtin_ctzll(h.startWords[g]));
  }
  return (word << 6) + static_cast<uint32_t>(__builtin_ctzll(h.freeStarts[word]));
}

// The highest free block starting at or before `at`, or kNone.
KELT_OUT_OF_LINE uint32_t prevFreeStart(KeltHeap& h, uint32_t at) {
  if (at == kNone) return kNone;
  at = std::min(at, h.granuleCount - 1);
  const uint32_t w = wordOf(at);
  const uint32_t top = at & 63;
  const uint64_t b = h.freeStarts[w] & (top == 63 ? ~uint64_t(0) : (uint64_t(2) << top) - 1);
  if (b) return (w << 6) + 63 - static_cast<uint32_t>(__builtin_clzll(b));
  if (w == 0) return kNone;
  const uint32_t group = wordOf(w - 1);
  const uint64_t inGroup = h.startWords[group] & (((w - 1) & 63) == 63 ? ~uint64_t(0) : (uint64_t(2) << ((w - 1) & 63)) - 1);
  uint32_t word;
  if (inGroup) {
    word = (group << 6) + 63 - static_cast<uint32_t>(__builtin_clzll(inGroup));
  } else {
    if (group == 0) return kNone;
    const uint32_t g = prevBit(h.startGroups, group - 1);
    if (g == kNone) return kNone;
    word = (g << 6) + 63 - static_cast<uint32_t>(__builtin_clzll(h.startWords[g]));
  }
  return (word << 6) + 63 - static_cast<uint32_t>(__builtin_clzll(h.freeStarts[word]));
}

void setFreeSize(KeltHeap& h, uint32_t start, uint32_t size) {
  h.freeSize[start] = size;
  h.freeSize[start + size - 1] = size;
}

void indexAdd(KeltHeap& h, uint32_t start, uint32_t size) {
  markStart(h, start);
  setFreeSize(h, start, size);
  raiseBound(h, wordOf(start), size);
}

// The word's bound stays as it is: too high is allowed.
void indexRemove(KeltHeap& h, uint32_t start) {
  unmarkStart(h, start);
  const uint32_t size = h.freeSize[start];
  h.freeSize[start] = 0;
  h.freeSize[start + size - 1] = 0;
}

bool isMarkedFree(KeltHeap& h, uint32_t start) { return testBit(h.freeStarts, start); }
bool isMarkedFreeEnd(KeltHeap& h, uint32_t last) { return h.freeSize[last] != 0; }

void addFree(KeltHeap& h, uint32_t start, uint32_t size) {
  writeFree(h, start, size);
  indexAdd(h, start, size);
}

// First word at or after `word` whose bound reaches g, or kNone. A node found too high on the way
// down (neither child reaches g) is lowered and its words are skipped.
KELT_OUT_OF_LINE uint32_t nextWord(KeltHeap& h, uint32_t word, uint32_t g) {
  for (;;) {
    if (word >= h.words) return kNone;
    uint32_t i = h.leafBase + word;
    if (h.bound[i] >= g) return word;
    for (;;) {
      if (!(i & 1) && h.bound[i + 1] >= g) {
        ++i;
        break;
      }
      i >>= 1;
      if (i <= 1) return kNone;
    }
    while (i < h.leafBase) {
      const uint32_t l = 2 * i;
      if (h.bound[l] >= g) {
        i = l;
      } else if (h.bound[l + 1] >= g) {
        i = l + 1;
      } else {
        h.bound[i] = std::max(h.bound[l], h.bound[l + 1]);
        break;
      }
    }
    if (i >= h.leafBase) return i - h.leafBase;
    while (i < h.leafBase) i = 2 * i + 1;  // past the last word under the lowered node
    word = i - h.leafBase + 1;
  }
}

// Last word at or before `word` whose bound reaches g, or kNone; lowers stale nodes as nextWord does.
KELT_OUT_OF_LINE uint32_t prevWord(KeltHeap& h, uint32_t word, uint32_t g) {
  for (;;) {
    if (word == kNone) return kNone;
    uint32_t i = h.leafBase + word;
    if (h.bound[i] >= g) return word;
    for (;;) {
      if ((i & 1) && h.bound[i - 1] >= g) {
        --i;
        break;
      }
      i >>= 1;
      if (i <= 1) return kNone;
    }
    while (i < h.leafBase) {
      const uint32_t l = 2 * i;
      if (h.bound[l + 1] >= g) {
        i = l + 1;
      } else if (h.bound[l] >= g) {
        i = l;
      } else {
        h.bound[i] = std::max(h.bound[l], h.bound[l + 1]);
        break;
      }
    }
    if (i >= h.leafBase) return i - h.leafBase;
    while (i < h.leafBase) i = 2 * i;  // before the first word under the lowered node
    word = i == h.leafBase ? kNone : i - h.leafBase - 1;
  }
}

struct Found {
  uint32_t start = kNone;
  uint32_t size = 0;
};

// Looks through a word's free blocks (bits of it) for the lowest that fits. When the word was looked
// through whole without a fit its bound comes down to what it holds.
inline Found scanWord(KeltHeap& h, uint32_t word, uint64_t bits, bool whole, uint32_t g, size_t alignment) {
  const bool anyGap = alignment > h.granuleSize;
  uint32_t best = 0;
  for (; bits; bits &= bits - 1) {
    const uint32_t pos = (word << 6) + static_cast<uint32_t>(__builtin_ctzll(bits));
    const uint32_t s = h.freeSize[pos];
    if (s >= g && (!anyGap || fits(h, pos, s, g, alignment))) return {pos, s};
    best = std::max(best, s);
  }
  if (whole && h.bound[h.leafBase + word] > best) tightenBound(h, word, best);
  return {};
}

// The lowest free block that fits in the words after `word`.
KELT_OUT_OF_LINE Found findForwardAfter(KeltHeap& h, uint32_t word, uint32_t g, size_t alignment) {
  for (;;) {
    word = nextWord(h, word + 1, g);
    if (word == kNone) return {};
    const Found f = scanWord(h, word, h.freeStarts[word], true, g, alignment);
    if (f.start != kNone) return f;
  }
}

// The lowest free block starting at or after `from` that fits, as a walk forwards would find it.
Found findForward(KeltHeap& h, uint32_t from, uint32_t g, size_t alignment) {
  if (from >= h.granuleCount) return {};
  const uint32_t word = wordOf(from);
  if (h.bound[h.leafBase + word] >= g) {
    const uint64_t all = h.freeStarts[word];
    const uint64_t keep = ~uint64_t(0) << (from & 63);
    const Found f = scanWord(h, word, all & keep, (all & ~keep) == 0, g, alignment);
    if (f.start != kNone) return f;
  }
  return findForwardAfter(h, word, g, alignment);
}

// The highest free block starting before `before` that fits, as a walk backwards would find it.
KELT_OUT_OF_LINE Found findBackward(KeltHeap& h, uint32_t before, uint32_t g, size_t alignment) {
  if (before == 0) return {};
  before = std::min(before, h.granuleCount);
  const bool anyGap = alignment > h.granuleSize;
  uint32_t word = wordOf(before - 1);
  const uint32_t top = (before - 1) & 63;
  const uint64_t all = h.freeStarts[word];
  const uint64_t keep = top == 63 ? ~uint64_t(0) : (uint64_t(2) << top) - 1;
  uint64_t bits = h.bound[h.leafBase + word] >= g ? all & keep : 0;
  bool whole = bits != 0 && (all & ~keep) == 0;
  for (;;) {
    uint32_t best = 0;
    while (bits) {
      const uint32_t bit = 63 - static_cast<uint32_t>(__builtin_clzll(bits));
      const uint32_t pos = (word << 6) + bit;
      const uint32_t s = h.freeSize[pos];
      if (s >= g && (!anyGap || fits(h, pos, s, g, alignment))) return {pos, s};
      best = std::max(best, s);
      bits &= ~(uint64_t(1) << bit);
    }
    if (whole && h.bound[h.leafBase + word] > best) tightenBound(h, word, best);
    if (word == 0) return {};
    word = prevWord(h, word - 1, g);
    if (word == kNone) return {};
    bits = h.freeStarts[word];
    whole = true;
  }
}

// Moves the low search position to the lowest free block, as a walk forwards from it would.
void fixLow(KeltHeap& h) {
  if (h.freeGranules == 0) {
    h.lowSearch = h.granuleCount;
    return;
  }
  if (h.lowSearch < h.granuleCount && isMarkedFree(h, h.lowSearch)) return;
  const uint32_t next = nextFreeStart(h, h.lowSearch);
  h.lowSearch = next == kNone ? h.granuleCount : next;
}

// Moves the high search position to the end of the highest free block below it.
void fixHigh(KeltHeap& h) {
  if (h.freeGranules == 0) {
    h.highSearch = 0;
    return;
  }
  if (h.highSearch > 0 && isMarkedFreeEnd(h, h.highSearch - 1)) return;
  const uint32_t prev = h.highSearch > 0 ? prevFreeStart(h, h.highSearch - 1) : kNone;
  h.highSearch = prev == kNone ? 0 : prev + h.freeSize[prev];
}

Found searchLow(KeltHeap& h, uint32_t g, size_t alignment) {
  return findForward(h, h.lowSearch, g, alignment);
}

Found searchHigh(KeltHeap& h, uint32_t g, size_t alignment) {
  return findBackward(h, h.highSearch, g, alignment);
}

// Blocks that start in [from, to), counted up to one past `limit`: allocated ones by the kind bit of
// their first tag byte (no other byte carries it), free ones by their start marks. 64 granules at a
// time, eight tag bytes to a load.
KELT_OUT_OF_LINE uint32_t countBlocks(KeltHeap& h, uint32_t from, uint32_t to, uint32_t limit) {
  const uint8_t* t = h.tags();
  uint32_t count = 0;
  while (from < to && count <= limit) {
    const uint32_t chunkEnd = std::min(to, (from | 63) + 1);
    const uint32_t width = chunkEnd - from;
    const uint64_t mask = width == 64 ? ~uint64_t(0) : ((uint64_t(1) << width) - 1) << (from & 63);
    count += static_cast<uint32_t>(__builtin_popcountll(h.freeStarts[wordOf(from)] & mask));
    uint32_t pos = from;
    for (; pos + 8 <= chunkEnd; pos += 8) {
      uint64_t w;
      std::memcpy(&w, t + pos, 8);
      count += static_cast<uint32_t>(__builtin_popcountll(w & 0x8080808080808080ull));
    }
    for (; pos < chunkEnd; ++pos) count += t[pos] >> 7;
    from = chunkEnd;
  }
  return count;
}

// Both ends in turn, one block from each: the low candidate is taken when the forward walk reaches
// it no later than the backward walk reaches the high one. The walk from the low search position
// reaches the lowest fitting block after as many steps as blocks lie before it, the walk from the
// high one the highest fitting block after as many as lie above it; neither can pass the other
// first. So counting the blocks in the two stretches decides, and the shorter stretch is counted
// whole, the other only until it holds more.
Found searchBoth(KeltHeap& h, uint32_t g, size_t alignment) {
  const Found first = findForward(h, h.lowSearch, g, alignment);
  if (first.start == kNone) return {};
  const Found last = findBackward(h, h.highSearch, g, alignment);
  if (last.start == first.start) return first;
  const uint32_t lastEnd = last.start + last.size;
  if (first.start - h.lowSearch <= h.highSearch - lastEnd) {
    const uint32_t below = countBlocks(h, h.lowSearch, first.start, kNone);
    return countBlocks(h, lastEnd, h.highSearch, below) >= below ? first : last;
  }
  const uint32_t above = countBlocks(h, lastEnd, h.highSearch, kNone);
  return countBlocks(h, h.lowSearch, first.start, above) <= above ? first : last;
}

Found search(KeltHeap& h, uint32_t flags, uint32_t g, size_t alignment) {
  const bool low = flags & kKeltLow, high = flags & kKeltHigh;
  if (low && high) return searchBoth(h, g, alignment);
  if (high) return searchHigh(h, g, alignment);
  return searchLow(h, g, alignment);
}

// Places a block of g granules at `at` inside the free block f; the rest stays free.
inline uint32_t placeAt(KeltHeap& h, Found f, uint32_t at, uint32_t g, uint8_t kind) {
  const uint32_t end = f.start + f.size;
  const uint32_t below = at - f.start;
  const uint32_t above = end - (at + g);
  const bool wasLowest = f.start == h.lowSearch;
  const bool wasHighest = end == h.highSearch;
  // The free block's sizes go and what stays free gets its own; it keeps the start mark where it can.
  // Its bound stays too (too high is allowed), except that a rest in another word raises that word's.
  h.freeSize[f.start] = 0;
  h.freeSize[end - 1] = 0;
  if (below) {
    setFreeSize(h, f.start, below);
    writeFree(h, f.start, below);
  }
  if (above) {
    const uint32_t rest = at + g;
    if (!below && wordOf(rest) == wordOf(f.start)) {  // the start mark moves within its word
      h.freeStarts[wordOf(rest)] ^= (uint64_t(1) << (f.start & 63)) | (uint64_t(1) << (rest & 63));
    } else {
      if (!below) unmarkStart(h, f.start);
      markStart(h, rest);
    }
    setFreeSize(h, rest, above);
    writeFree(h, rest, above);
    raiseBound(h, wordOf(rest), above);
  } else if (!below) {
    unmarkStart(h, f.start);
  }
  writeBlock(h, at, g, kind);
  if (h.lockCounts) h.lockCounts[at] = (kind & kKeltTagMovable) ? 0 : 1;
  h.freeGranules -= g;
  // The search positions move only when the block was taken from the lowest or the highest free
  // block and nothing of it stays free on that side.
  if (wasLowest && !below) {
    if (above) {
      h.lowSearch = at + g;
    } else {
      const uint32_t next = nextFreeStart(h, end);
      h.lowSearch = next == kNone ? h.granuleCount : next;
    }
  }
  if (wasHighest && !above) {
    if (below) {
      h.highSearch = at;
    } else {
      const uint32_t prev = f.start > 0 ? prevFreeStart(h, f.start - 1) : kNone;
      h.highSearch = prev == kNone ? 0 : prev + h.freeSize[prev];
    }
  }
  return at;
}

// Places a block of g granules in the free block f, at its bottom or its top as far as alignment
// allows.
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
  return placeAt(h, f, at, g, kind);
}

// placeAt for a block at the bottom of f, the common case, in fewer steps.
inline uint32_t placeLow(KeltHeap& h, Found f, uint32_t g, uint8_t kind) {
  const uint32_t start = f.start, end = f.start + f.size;
  if (f.size == g) {
    // The free block's tags already give its size at both ends: the block only takes its kind.
    h.tags()[start] |= kind;
    unmarkStart(h, start);
    h.freeSize[start] = 0;
    h.freeSize[end - 1] = 0;
    if (start == h.lowSearch) {
      const uint32_t next = nextFreeStart(h, end);
      h.lowSearch = next == kNone ? h.granuleCount : next;
    }
    if (end == h.highSearch) {
      const uint32_t prev = start > 0 ? prevFreeStart(h, start - 1) : kNone;
      h.highSearch = prev == kNone ? 0 : prev + h.freeSize[prev];
    }
  } else {
    const uint32_t rest = start + g, above = f.size - g;
    if (wordOf(rest) == wordOf(start)) {
      h.freeStarts[wordOf(rest)] ^= (uint64_t(1) << (start & 63)) | (uint64_t(1) << (rest & 63));
    } else {
      unmarkStart(h, start);
      markStart(h, rest);
      raiseBound(h, wordOf(rest), above);
    }
    h.freeSize[start] = 0;
    setFreeSize(h, rest, above);
    writeFree(h, rest, above);
    writeBlock(h, start, g, kind);
    if (start == h.lowSearch) h.lowSearch = rest;
  }
  if (h.lockCounts) h.lockCounts[start] = (kind & kKeltTagMovable) ? 0 : 1;
  h.freeGranules -= g;
  return start;
}

// The short way for a request from the high end: the top of the highest free block that fits.
KELT_OUT_OF_LINE uint32_t allocHighQuick(KeltHeap& h, uint32_t g, uint8_t kind) {
  const uint32_t s = h.highSearch > 0 ? h.freeSize[h.highSearch - 1] : 0;
  const Found f = s >= g ? Found{h.highSearch - s, s} : findBackward(h, h.highSearch, g, 0);
  if (f.start == kNone) return kNone;
  return placeAt(h, f, f.start + f.size - g, g, kind);
}

struct Run {
  uint32_t start;
  uint32_t end;  // one past the last granule
};

// Frees the allocated block of s granules at start and merges it with its free neighbours, except
// that the tags of a merged block are left to the caller. Returns the merged block.
inline Run freeIndex(KeltHeap& h, uint32_t start, uint32_t s) {
  h.tags()[start] &= static_cast<uint8_t>(~kKindMask);
  if (h.lockCounts) h.lockCounts[start] = 0;
  // Free blocks never touch: one neighbour on each side at most, whose size goes from the granule
  // next to the block (the entries just outside the heap read 0).
  uint32_t a = start, b = start + s;
  const uint32_t right = h.freeSize[b];
  if (right) {
    unmarkStart(h, b);
    h.freeSize[b] = 0;
    b += right;
  }
  const uint32_t left = h.freeSize[static_cast<int64_t>(a) - 1];
  if (left) {
    h.freeSize[a - 1] = 0;
    a -= left;
  } else {
    markStart(h, a);
  }
  const uint32_t merged = b - a;
  setFreeSize(h, a, merged);
  raiseBound(h, wordOf(a), merged);
  h.freeGranules += s;
  h.flags |= kCompactMayHelp;
  h.lowSearch = std::min(h.lowSearch, a);
  h.highSearch = std::max(h.highSearch, b);
  return {a, b};
}

Run freeBlock(KeltHeap& h, uint32_t start) {
  const uint32_t s = sizeAt(h, start);
  const Run run = freeIndex(h, start, s);
  // The freed block's own digits already give its size at both ends.
  if (run.end - run.start != s) writeFree(h, run.start, run.end - run.start);
  return run;
}

// The ends of the short ways, where tags are to be written: out of line and reached by a tail call, so
// that the short ways themselves save no registers, with all they call inlined. They leave the lock.
KELT_OUT_OF_LINE __attribute__((flatten)) void* freeMergeAndLeave(KeltHeap& h, uint32_t start, uint32_t s) {
  const Run run = freeIndex(h, start, s);
  writeSize<true>(h, run.start, run.end - run.start, 0);
  h.lock.leaveBiased();
  return nullptr;
}

// The end of the short ways that made a free block of eight granules or more: its size at both ends,
// the kind bits of its first byte cleared. Reached by a tail call, so that the ways that write a
// single digit save no registers for it. Leaves the lock.
KELT_OUT_OF_LINE __attribute__((flatten)) void* writeFreeAndLeave(KeltHeap& h, uint32_t start, uint32_t s,
                                                                   void* result) {
  writeSize<true>(h, start, s, 0);
  h.lock.leaveBiased();
  return result;
}

// One octal digit at both ends of a free block of fewer than eight granules (its first byte without
// kind bits; the last keeps its own, none on a block's last byte unless it is also the first).
inline void writeSmallFree(KeltHeap& h, uint32_t start, uint32_t s) {
  uint8_t* const t = h.tags();
  const uint32_t last = start + s - 1;
  t[last] = static_cast<uint8_t>((t[last] & kKindMask) | s);
  t[start] = static_cast<uint8_t>(s);
}

// The summaries and the bound after a merge that changed which words hold free blocks or outgrew its
// word's bound (end: the granule after the freed block). Leaves the lock.
KELT_OUT_OF_LINE void* indexRestAndLeave(KeltHeap& h, uint32_t a, uint32_t merged, uint32_t end) {
  const uint32_t wa = wordOf(a), we = wordOf(end);
  if (!testBit(h.startWords, wa)) markWord(h, wa);
  if (!h.freeStarts[we] && testBit(h.startWords, we)) unmarkWord(h, we);
  if (h.bound[h.leafBase + wa] < merged) raiseBound(h, wa, merged);
  h.lock.leaveBiased();
  return nullptr;
}

// The end of a merge that made a block of more than one digit. Leaves the lock.
KELT_OUT_OF_LINE __attribute__((flatten)) void* mergeRestAndLeave(KeltHeap& h, uint32_t a, uint32_t merged,
                                                                   uint32_t end) {
  writeSize<true>(h, a, merged, 0);
  return indexRestAndLeave(h, a, merged, end);
}

// Frees take one of two short ways. Where frees merge often, whether a free merges is too much left to
// chance for a branch, so mergeAndLeave merges every block the same way; where they seldom merge, a
// predicted branch and the lighter way of a block without free neighbours cost less.
constexpr uint32_t kMergeShareShift = 6;
constexpr uint32_t kMergeShareOne = uint32_t(1) << 12;
constexpr uint32_t kMergeShareBranchFree = kMergeShareOne / 5;

// freeMergeAndLeave for a block of s granules at start, without a branch on its neighbours: a missing
// neighbour counts 0 granules, and its entry next to the block, 0 already, is written 0 again.
KELT_OUT_OF_LINE void* mergeAndLeave(KeltHeap& h, uint32_t start, uint32_t s) {
  const uint32_t end = start + s;
  // A block whose right neighbour starts in another word: the general way.
  if ((start ^ end) >> 6) [[unlikely]]
    return freeMergeAndLeave(h, start, s);
  // What needs only the freed block goes first, so that fewer values are live at once. A free
  // neighbour lies inside the search positions already, so they need only the freed block too.
  h.freeGranules += s;
  h.flags |= kCompactMayHelp;
  h.lowSearch = std::min(h.lowSearch, start);
  h.highSearch = std::max(h.highSearch, end);
  if (h.lockCounts) h.lockCounts[start] = 0;
  h.tags()[start] &= static_cast<uint8_t>(~kKindMask);
  uint32_t* const sizes = h.freeSize;
  const uint32_t left = sizes[static_cast<int64_t>(start) - 1], right = sizes[end];
  const uint32_t a = start - left, merged = end + right - a;
  sizes[static_cast<int64_t>(start) - 1] = 0;
  sizes[end] = 0;
  sizes[a] = merged;
  sizes[a + merged - 1] = merged;
  const uint32_t share = h.mergeShare, step = kMergeShareOne >> kMergeShareShift;
  h.mergeShare = share - (share >> kMergeShareShift) + ((left | right) ? step : 0);
  // In start's word, end loses its mark, if it had one, and start takes one unless it joins the block
  // on its left, which keeps its own. The word's address is known before the neighbours' sizes are,
  // so that later loads need not wait for this store's.
  uint64_t* const word = h.freeStarts + wordOf(start);
  const uint64_t had = *word;
  const uint64_t has = (had & ~(uint64_t(1) << (end & 63))) | (uint64_t(left == 0) << (start & 63));
  *word = has;
  if (merged >= 8) [[unlikely]]
    return mergeRestAndLeave(h, a, merged, end);
  writeSmallFree(h, a, merged);
  // The summaries change only for a word that had no mark or has none left.
  if (!had || !has || h.bound[h.leafBase + wordOf(a)] < merged) [[unlikely]]
    return indexRestAndLeave(h, a, merged, end);
  h.lock.leaveBiased();
  return nullptr;
}

// The end of the free of a block without free neighbours in a word that had no free block, or whose
// bound it outgrows: reached by a tail call, so that the short way saves no registers for it.
KELT_OUT_OF_LINE void* markWordAndLeave(KeltHeap& h, uint32_t w, uint32_t size) {
  if (!testBit(h.startWords, w)) markWord(h, w);
  raiseBound(h, w, size);
  h.lock.leaveBiased();
  return nullptr;
}

// A split that the short way leaves: a rest that starts in the next word. Leaves the lock.
KELT_OUT_OF_LINE __attribute__((flatten)) void* splitGeneralAndLeave(KeltHeap& h, uint32_t start, uint32_t s,
                                                                      uint32_t g) {
  placeLow(h, Found{start, s}, g, kFixedKind);
  h.lock.leaveBiased();
  return addressOf(h, start);
}

// The tags of a split whose block has more than one digit. Leaves the lock.
KELT_OUT_OF_LINE __attribute__((flatten)) void* writeSplitAndLeave(KeltHeap& h, uint32_t start, uint32_t g,
                                                                    uint32_t above) {
  writeSize<true>(h, start, g, kFixedKind);
  writeSize<true>(h, start + g, above, 0);
  h.lock.leaveBiased();
  return addressOf(h, start);
}

// The short way of an allocation that splits the free block of s granules at start: a fixed block of
// g granules there, the rest free behind it. Leaves the lock.
KELT_OUT_OF_LINE void* splitAndLeave(KeltHeap& h, uint32_t start, uint32_t s, uint32_t g) {
  const uint32_t end = start + s, rest = start + g, above = s - g;
  if (wordOf(rest) != wordOf(start)) [[unlikely]]
    return splitGeneralAndLeave(h, start, s, g);
  // The start mark moves within its word; the word's bound stays (too high is allowed).
  h.freeStarts[wordOf(rest)] ^= (uint64_t(1) << (start & 63)) | (uint64_t(1) << (rest & 63));
  uint32_t* const sizes = h.freeSize;
  sizes[start] = 0;
  sizes[rest] = above;
  sizes[end - 1] = above;
  const uint32_t low = h.lowSearch;
  h.lowSearch = start == low ? rest : low;
  if (h.lockCounts) h.lockCounts[start] = 1;
  h.freeGranules -= g;
  if (g >= 8) return writeSplitAndLeave(h, start, g, above);
  // The block's single digit at both ends (one byte for a one-granule block, so the start goes last).
  uint8_t* const t = h.tags();
  t[rest - 1] = static_cast<uint8_t>((t[rest - 1] & kKindMask) | g);
  t[start] = static_cast<uint8_t>(kFixedKind | g);
  if (above >= 8) return writeFreeAndLeave(h, rest, above, addressOf(h, start));
  writeSmallFree(h, rest, above);
  h.lock.leaveBiased();
  return addressOf(h, start);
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

__attribute__((noinline)) void* allocLocked(KeltHeap& h, uint32_t flags, size_t alignment, size_t bytes) {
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
  if (flags & kKeltZeroFill) qv::zeroFill(addressOf(h, at), static_cast<size_t>(g) << h.granuleShift);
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
    indexRemove(h, run.start);
    if (run.start < start) addFree(h, run.start, start - run.start);
    if (start + s < run.end) addFree(h, start + s, run.end - (start + s));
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
    qv::zeroFill(addressOf(h, at) + oldBytes, newBytes - oldBytes);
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
    const uint32_t ns = h.freeSize[next];  // 0 past the last granule
    if (ns < need) {
      move = true;
    } else {
      const uint32_t rest = ns - need;
      const bool lowWasNext = h.lowSearch == next;
      indexRemove(h, next);
      writeSize(h, start, g);
      if (rest) addFree(h, start + g, rest);
      h.freeGranules -= need;
      h.flags |= kCompactMayHelp;
      if (lowWasNext) h.lowSearch = rest ? start + g : start;
      fixLow(h);
      fixHigh(h);
      if (flags & kKeltZeroFill)
        qv::zeroFill(addressOf(h, next), static_cast<size_t>(need) << h.granuleShift);
    }
  } else if (!move && g < s) {
    const uint32_t tail = start + g;
    uint32_t end = start + s;
    writeSize(h, start, g);
    if (end < h.granuleCount && isMarkedFree(h, end)) {
      const uint32_t nextSize = h.freeSize[end];
      indexRemove(h, end);
      end += nextSize;
    }
    addFree(h, tail, end - tail);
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
    ++h.walkDepth;
    return true;
  }
  if (!h.lock.heldByCaller() || h.walkDepth == 0) {
    QV_LOG_WARN("kelt heap \"%s\": walk continued at %u without being started", heapName(h), position);
    return false;
  }
  return true;
}

void walkEnd(KeltHeap& h) {
  --h.walkDepth;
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

  const uint32_t words = (n + 63) / 64;
  uint32_t leafBase = 1;
  while (leafBase < words) leafBase <<= 1;
  std::unique_ptr<uint64_t[]> freeStarts(new (std::nothrow) uint64_t[words + 1]());
  std::unique_ptr<uint32_t[]> freeSize(new (std::nothrow) uint32_t[static_cast<size_t>(n) + 2]());
  std::unique_ptr<uint32_t[]> bound(new (std::nothrow) uint32_t[2 * static_cast<size_t>(leafBase)]());
  const uint32_t groups = (words + 63) / 64, groupWords = (groups + 63) / 64;
  std::unique_ptr<uint64_t[]> summary(new (std::nothrow) uint64_t[groups + groupWords]());
  if (!freeStarts || !freeSize || !bound || !summary) {
    QV_LOG_WARN("keltInit: no memory for the free-space index of %u granules", n);
    return 0;
  }

  KeltHeap* h = new (area) KeltHeap();
  Guard guard(h->lock);
  h->freeStarts = freeStarts.get();
  h->freeSize = freeSize.get() + 1;
  h->bound = bound.get();
  h->freeStartsMemory = std::move(freeStarts);
  h->freeSizeMemory = std::move(freeSize);
  h->boundMemory = std::move(bound);
  h->startWords = summary.get();
  h->startGroups = summary.get() + groups;
  h->groupWords = groupWords;
  h->summaryMemory = std::move(summary);
  h->words = words;
  h->leafBase = leafBase;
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
  if (n >= kShortMinGranules && n < kShortMaxGranules) {
    h->shortAllocBytes = h->dataSize;
    h->shortFreeGranules = n;
  }
  std::memset(tags, 0, n);
  addFree(*h, 0, n);
  if (withHandles) {
    std::memset(h->lockCounts, 0, n);
    for (uint32_t k = 0; k < n; ++k) h->handles[k] = {handleOf(*h, k), k};
  }
  return h->dataSize;
}

void keltTerm(KeltHeap* heap) {
  if (heap) heap->~KeltHeap();
}

namespace {

__attribute__((noinline, flatten)) void* allocGeneral(KeltHeap* heap, uint32_t flags, size_t alignment,
                                                     size_t bytes) {
  if (!heap) return nullptr;
  KeltHeap& h = *heap;
  Guard guard(h.lock);
  // Most requests ask for granule alignment from one end with no callback to consult: they take a
  // short way, and anything else (or a request that finds no room) the general one.
  constexpr uint32_t kUsual = kKeltMovable | kKeltFixed | kKeltLow | kKeltHigh | kKeltZeroFill;
  constexpr uint32_t kBothEnds = kKeltLow | kKeltHigh;
  if (!(flags & ~kUsual) && (flags & kBothEnds) != kBothEnds && !h.oomCallback && alignment <= h.granuleSize &&
      !(alignment & (alignment - 1)) && bytes - 1 < h.dataSize) {
    const uint32_t g = static_cast<uint32_t>((bytes + h.granuleSize - 1) >> h.granuleShift);
    const uint8_t kind = (flags & kKeltMovable) && h.handles ? kMovableKind : kFixedKind;
    uint32_t at;
    if (flags & kKeltHigh) {
      at = allocHighQuick(h, g, kind);
    } else {
      // The free block at the search position itself is tried first: with no gap to leave, a block
      // that fits there is the one the search would find.
      const uint32_t s = h.freeSize[h.lowSearch];  // 0 when lowSearch is n
      const Found f = s >= g ? Found{h.lowSearch, s} : findForward(h, h.lowSearch, g, 0);
      at = f.start != kNone ? placeLow(h, f, g, kind) : kNone;
    }
    if (at != kNone) {
      if (flags & kKeltZeroFill) qv::zeroFill(addressOf(h, at), static_cast<size_t>(g) << h.granuleShift);
      return kind == kMovableKind ? reinterpret_cast<void*>(h.handles[at].owner) : addressOf(h, at);
    }
  }
  return allocLocked(h, flags, alignment, bytes);
}

// What the short way of a low-end allocation leaves: fits beyond the low search position's word
// (wordSearched: that word holds none), and placements that move the search positions far. Out of
// line, so that the short way saves no registers for it. Leaves the lock; what it cannot finish goes
// the general way.
// The flags of the short way (fixed, from the low end, or neither) all mean what kKeltFixed means.
KELT_OUT_OF_LINE __attribute__((flatten)) void* allocShortRest(KeltHeap& h, size_t alignment, size_t bytes,
                                                                bool wordSearched) {
  const uint32_t g = static_cast<uint32_t>((bytes + h.granuleSize - 1) >> h.granuleShift);
  const Found f =
      wordSearched ? findForwardAfter(h, wordOf(h.lowSearch), g, 0) : findForward(h, h.lowSearch, g, 0);
  if (f.start != kNone) {
    const uint32_t at = placeLow(h, f, g, kFixedKind);
    h.lock.leaveBiased();
    return addressOf(h, at);
  }
  h.lock.leaveBiased();
  return allocGeneral(&h, kKeltFixed, alignment, bytes);
}

// An exact fit of the short way that moves a search position further than the short way looks: the
// general placement. Leaves the lock.
KELT_OUT_OF_LINE __attribute__((flatten)) void* takeWholeAndLeave(KeltHeap& h, uint32_t p, uint32_t g) {
  placeLow(h, Found{p, g}, g, kFixedKind);
  h.lock.leaveBiased();
  return addressOf(h, p);
}

// An exact fit of one granule at the low search position with no free block after it in its word, the
// usual case where holes are few and far apart: the word is left without free blocks (none lies below
// the lowest), and the low search position goes to the next word that has one. Taking the highest
// free block goes the general way, as it moves the high search position. Leaves the lock.
KELT_OUT_OF_LINE void* takeLowestAndLeave(KeltHeap& h, uint32_t low) {
  if (low + 1 == h.highSearch) return takeWholeAndLeave(h, low, 1);
  const uint32_t w = wordOf(low);
  h.freeSize[low] = 0;
  h.freeStarts[w] = 0;
  unmarkWord(h, w);
  h.lowSearch = nextFreeStartAfterWord(h, w);
  h.freeGranules -= 1;
  if (h.lockCounts) h.lockCounts[low] = 1;
  h.tags()[low] = kFixedKind | 1;
  h.lock.leaveBiased();
  return addressOf(h, low);
}

// The short way for more than one granule: the lowest free block from the low search position on, in
// its word, that fits. Leaves the lock. Takes the arguments of keltAlloc as they came, so that reaching
// it costs a jump.
KELT_OUT_OF_LINE void* allocLargerAndLeave(KeltHeap* heap, uint32_t, size_t alignment, size_t bytes) {
  KeltHeap& h = *heap;
  const uint32_t g = static_cast<uint32_t>((bytes + h.granuleSize - 1) >> h.granuleShift);
  const uint32_t low = h.lowSearch;
  uint64_t* const starts = h.freeStarts;
  uint32_t* const sizes = h.freeSize;
  const uint32_t base = low & ~63u;
  uint64_t bits = starts[wordOf(low)] & (~uint64_t(0) << (low & 63));
  uint32_t p, s;
  for (;; bits &= bits - 1) {
    if (!bits) return allocShortRest(h, alignment, bytes, true);
    p = base + static_cast<uint32_t>(__builtin_ctzll(bits));
    s = sizes[p];
    if (s >= g) break;
  }
  if (s != g) return splitAndLeave(h, p, s, g);
  const uint32_t end = p + s;
  if (end == h.highSearch || p == low) [[unlikely]]
    return takeWholeAndLeave(h, p, g);
  sizes[p] = 0;
  sizes[end - 1] = 0;
  // The word keeps the low search position's mark.
  starts[wordOf(p)] &= ~(uint64_t(1) << (p & 63));
  h.freeGranules -= g;
  if (h.lockCounts) h.lockCounts[p] = 1;
  h.tags()[p] |= kFixedKind;
  h.lock.leaveBiased();
  return addressOf(h, p);
}

}  // namespace

// The common request (a fixed block with granule alignment from the low end, on a heap used by the
// thread that built it, nothing nested) is served here when the lowest free block that fits it starts
// in the low search position's word: an exact fit at the low search position without a call, the
// others by a tail call; all else, and whatever this way cannot finish without a helper, goes to
// helpers that find the same block.
void* keltAlloc(KeltHeap* heap, uint32_t flags, size_t alignment, size_t bytes) {
  if (heap && !(flags & ~(kKeltFixed | kKeltLow)) && bytes - 1 < heap->shortAllocBytes &&
      alignment <= heap->granuleSize && !(alignment & (alignment - 1)) && heap->lock.tryEnterBiased()) {
    KeltHeap& h = *heap;
    // Through locals: stores into the index could otherwise alias the header's fields.
    uint64_t* const starts = h.freeStarts;
    uint32_t* const sizes = h.freeSize;
    // Requests of one granule, the most common, go on here; the others search from a helper. This
    // branch waits for nothing an earlier call wrote, so when it is mispredicted it is put right soon.
    if (bytes > h.granuleSize) return allocLargerAndLeave(heap, flags, alignment, bytes);
    // low is n when nothing is free: its size entry is 0. An exact fit and a split that leaves a rest
    // of one digit are the same steps here, without a branch between them: whether the lowest free
    // block has one granule is left to chance. The rest is above granules behind the block, none for
    // an exact fit.
    const uint32_t low = h.lowSearch;
    const uint32_t s = sizes[low];
    const uint32_t rest = low + 1, above = s - 1;
    if (above >= 8 || (rest & 63) == 0) [[unlikely]] {
      if (s == 1) return takeWholeAndLeave(h, low, 1);
      return s ? splitAndLeave(h, low, s, 1) : allocShortRest(h, alignment, bytes, false);
    }
    // The start mark leaves low, and a rest takes its own at low + 1. The low search position goes to
    // the next mark, found here within low's word: the rest, else the next free block (which the
    // general way finds when it lies further, or when this block was the highest, as its taking then
    // moves the high search position).
    const uint32_t w = wordOf(low);
    const uint64_t marks = (starts[w] & ~(uint64_t(1) << (low & 63))) | (uint64_t(above != 0) << (rest & 63));
    const uint64_t after = marks & (~uint64_t(0) << (rest & 63));
    if (!after) [[unlikely]]
      return takeLowestAndLeave(h, low);
    starts[w] = marks;
    // For an exact fit rest is the granule after a free block, so an allocated block's or n: its entry
    // is 0 and stays so, and low + above is low.
    sizes[low] = 0;
    sizes[rest] = above;
    sizes[low + above] = above;
    h.lowSearch = (low & ~63u) + static_cast<uint32_t>(__builtin_ctzll(after));
    h.freeGranules -= 1;
    if (h.lockCounts) h.lockCounts[low] = 1;
    // The rest's digit at both of its ends; for an exact fit both writes land on the block's own byte,
    // written last.
    uint8_t* const t = h.tags();
    t[low + above] = static_cast<uint8_t>((t[low + above] & kKindMask) | above);
    t[above ? rest : low] = static_cast<uint8_t>(above);
    t[low] = kFixedKind | 1;
    h.lock.leaveBiased();
    return addressOf(h, low);
  }
  return allocGeneral(heap, flags, alignment, bytes);
}

void* keltRealloc(KeltHeap* heap, void* block, uint32_t flags, size_t alignment, size_t bytes) {
  if (!heap) return nullptr;
  Guard guard(heap->lock);
  return reallocLocked(*heap, block, flags, alignment, bytes);
}

namespace {

__attribute__((noinline, flatten)) void* freeGeneral(KeltHeap* heap, void* block) {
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

// What the short way of a free leaves: blocks of more than two digits. Leaves the lock; what it
// cannot finish goes the general way.
KELT_OUT_OF_LINE __attribute__((flatten)) void* freeShortRest(KeltHeap& h, uint32_t start) {
  const uint32_t s = isAllocatedStart(h, start) ? sizeAt(h, start) : 0;
  if (s) return freeMergeAndLeave(h, start, s);
  h.lock.leaveBiased();
  return freeGeneral(&h, addressOf(h, start));
}

}  // namespace

// A data pointer freed by the thread that built the heap, with nothing nested, is freed here: without
// a call when its block is shorter than 64 granules and has no free neighbour, by a tail call when it
// merges; all else goes to helpers.
void* keltFree(KeltHeap* heap, void* block) {
  if (!heap) return block;
  // The first byte of a granule rotates into its granule number; anything else (null, a handle, an
  // address outside the data or inside a granule) into a number past the heap's granules, as the
  // data base is granule-aligned.
  const uintptr_t off = reinterpret_cast<uintptr_t>(block) - reinterpret_cast<uintptr_t>(heap->dataBase);
  const uint64_t start64 = std::rotr(static_cast<uint64_t>(off), static_cast<int>(heap->granuleShift));
  if (start64 < heap->shortFreeGranules && heap->lock.tryEnterBiased()) {
    KeltHeap& h = *heap;
    const uint32_t start = static_cast<uint32_t>(start64);
    uint8_t* const tag = h.tags() + start;
    // An allocated block with a size of one or two digits (not 0, and the block ends in the heap).
    // Only a block's first byte carries kind bits, so a two-digit size really has a second byte. The
    // size is taken by a branch, not by arithmetic on both bytes: whether this free merges is left
    // to chance, and a predicted one-digit size decides it sooner.
    const uint32_t n = h.granuleCount;
    const uint32_t first = *tag;
    const uint32_t second = tag[(first >> 3) & 1];  // the first byte again for a one-digit size
    const uint32_t s =
        __builtin_expect(first & kMoreDigits, 0) ? ((first & 7u) << 3) | (second & 7u) : first & 7u;
    // (s - 1 >= n - start: no size, or one past the heap's end.)
    if (!(first & kKeltTagAllocated) || (second & kMoreDigits) || s - 1 >= n - start)
      return freeShortRest(h, start);
    const uint32_t share = h.mergeShare;
    if (share >= kMergeShareBranchFree) return mergeAndLeave(h, start, s);
    const uint32_t end = start + s;
    // A free neighbour shows as a size at the granule next to the block (the entries past either end
    // of the heap read 0).
    uint32_t* const sizes = h.freeSize;
    if (sizes[static_cast<int64_t>(start) - 1] | sizes[end]) return mergeAndLeave(h, start, s);
    h.mergeShare = share - (share >> kMergeShareShift);
    sizes[start] = s;
    sizes[end - 1] = s;
    const uint32_t w = wordOf(start);
    const uint64_t starts = h.freeStarts[w];
    h.freeStarts[w] = starts | (uint64_t(1) << (start & 63));
    h.freeGranules += s;
    h.flags |= kCompactMayHelp;
    h.lowSearch = std::min(h.lowSearch, start);
    h.highSearch = std::max(h.highSearch, end);
    if (h.lockCounts) h.lockCounts[start] = 0;
    // The block's own digits already give its size at both ends.
    *tag &= static_cast<uint8_t>(~kKindMask);
    if (!starts || h.bound[h.leafBase + w] < s) [[unlikely]]
      return markWordAndLeave(h, w, s);
    h.lock.leaveBiased();
    return nullptr;
  }
  return freeGeneral(heap, block);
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

bool keltCheckIndex(KeltHeap* heap) {
  if (!heap) return false;
  Guard guard(heap->lock);
  KeltHeap& h = *heap;
  const char* name = heapName(h);
  std::unique_ptr<uint32_t[]> largest(new (std::nothrow) uint32_t[h.words]());
  if (!largest) return false;
  uint32_t lowest = h.granuleCount, highestEnd = 0, blocks = 0;
  uint64_t freeGranules = 0;
  for (uint32_t pos = 0; pos < h.granuleCount;) {
    uint32_t s;
    if (!validBlockAt(h, pos, &s)) {
      QV_LOG_WARN("kelt heap \"%s\": granule %u does not start a block", name, pos);
      return false;
    }
    const bool isFree = isFreeStart(h, pos);
    const bool marked = isMarkedFree(h, pos);
    if (isFree != marked) {
      QV_LOG_WARN("kelt heap \"%s\": the %s block at granule %u is %s the index", name,
                  isFree ? "free" : "allocated", pos, marked ? "in" : "missing from");
      return false;
    }
    // Every granule's entry: the block's size at its ends when it is free, else 0.
    const uint32_t last = pos + s - 1;
    for (uint32_t i = pos; i <= last; ++i) {
      if (h.freeSize[i] != (isFree && (i == pos || i == last) ? s : 0)) {
        QV_LOG_WARN("kelt heap \"%s\": the index has granule %u wrong (%s block at %u, %u granules)",
                    name, i, isFree ? "free" : "allocated", pos, s);
        return false;
      }
    }
    if (isFree) {
      ++blocks;
      freeGranules += s;
      largest[wordOf(pos)] = std::max(largest[wordOf(pos)], s);
      lowest = std::min(lowest, pos);
      highestEnd = pos + s;
    }
    pos += s;
  }
  if (h.freeSize[-1] || h.freeSize[h.granuleCount] || h.freeStarts[h.words]) {
    QV_LOG_WARN("kelt heap \"%s\": the index marks a free block outside the heap", name);
    return false;
  }
  uint32_t marks = 0;
  for (uint32_t w = 0; w < h.words; ++w) {
    marks += static_cast<uint32_t>(__builtin_popcountll(h.freeStarts[w]));
    const bool wordMarked = testBit(h.startWords, w);
    const bool groupMarked = testBit(h.startGroups, wordOf(w));
    if (wordMarked != (h.freeStarts[w] != 0) || groupMarked != (h.startWords[wordOf(w)] != 0)) {
      QV_LOG_WARN("kelt heap \"%s\": the summary of free-block marks has word %u wrong", name, w);
      return false;
    }
  }
  if (marks != blocks) {
    QV_LOG_WARN("kelt heap \"%s\": %u free blocks but %u start marks in the index", name, blocks, marks);
    return false;
  }
  for (uint32_t w = 0; w < h.leafBase; ++w) {
    const uint32_t want = w < h.words ? largest[w] : 0;
    if (h.bound[h.leafBase + w] < want) {
      QV_LOG_WARN("kelt heap \"%s\": word %u is bounded by %u but its largest free block has %u", name, w,
                  h.bound[h.leafBase + w], want);
      return false;
    }
  }
  for (uint32_t i = h.leafBase - 1; i >= 1; --i) {
    if (h.bound[i] < std::max(h.bound[2 * i], h.bound[2 * i + 1])) {
      QV_LOG_WARN("kelt heap \"%s\": index node %u is below one of its children", name, i);
      return false;
    }
  }
  if (freeGranules != h.freeGranules) {
    QV_LOG_WARN("kelt heap \"%s\": %u granules counted free, %llu found", name, h.freeGranules,
                static_cast<unsigned long long>(freeGranules));
    return false;
  }
  if (h.lowSearch != lowest || h.highSearch != highestEnd) {
    QV_LOG_WARN("kelt heap \"%s\": search positions %u..%u, free blocks lie in %u..%u", name, h.lowSearch,
                h.highSearch, lowest, highestEnd);
    return false;
  }
  return true;
}

bool keltSetOutOfMemoryCallback(KeltOomCallback callback, KeltHeap* heap, void* user) {
  if (!heap) return false;
  Guard guard(heap->lock);
  if (heap->oomCallback && heap->oomCallback(heap, kKeltOomDetach, nullptr, heap->oomUser) != 0) return false;
  if (callback && callback(heap, kKeltOomAttach, nullptr, user) != 0) return false;
  heap->oomCallback = callback;
  heap->oomUser = user;
  heap->shortAllocBytes = !callback && heap->shortFreeGranules ? heap->dataSize : 0;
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
