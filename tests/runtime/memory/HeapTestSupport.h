#pragma once
// Test helpers for the Kelt heap: an aligned area to build heaps in, an independent reader of the tag
// bytes, and a whole-heap consistency check.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/memory/Kelt.h"

namespace heaptest {

class Area {
 public:
  explicit Area(size_t bytes) : words_((bytes + 7) / 8), bytes_(bytes) {}
  void* data() { return words_.data(); }
  size_t bytes() const { return bytes_; }
  KeltHeap* heap() { return static_cast<KeltHeap*>(data()); }

 private:
  std::vector<uint64_t> words_;
  size_t bytes_;
};

// Size read from the digit bytes at the start of a block; 0 when malformed.
inline uint32_t tagSizeForward(const uint8_t* tags, uint32_t pos, uint32_t n) {
  uint64_t v = 0;
  for (uint32_t i = 0; pos + i < n && i < 11; ++i) {
    v = v * 8 + (tags[pos + i] & 7);
    if (!(tags[pos + i] & 8)) return static_cast<uint32_t>(v);
  }
  return 0;
}

// Size read backwards from the last digit byte of a block; 0 when malformed.
inline uint32_t tagSizeBackward(const uint8_t* tags, uint32_t last) {
  uint64_t v = 0;
  for (uint32_t i = 0; i <= last && i < 11; ++i) {
    v = v * 8 + (tags[last - i] & 7);
    if (!(tags[last - i] & 8)) return static_cast<uint32_t>(v);
  }
  return 0;
}

// Walks the tags both ways and checks that they describe the same blocks, that the blocks cover the
// heap, that no two free blocks touch and that the free count matches.
inline ::testing::AssertionResult heapConsistent(KeltHeap* heap) {
  KeltInfo info{};
  if (!keltGetInfo(heap, &info)) return ::testing::AssertionFailure() << "no info";
  const uint32_t n = info.granuleCount;
  const uint8_t* t = info.tagsStart;
  std::vector<uint32_t> starts;
  uint64_t freeGranules = 0;
  bool prevFree = false;
  for (uint32_t pos = 0; pos < n;) {
    const uint32_t s = tagSizeForward(t, pos, n);
    if (s == 0 || pos + s > n) return ::testing::AssertionFailure() << "bad size at " << pos;
    if (tagSizeBackward(t, pos + s - 1) != s)
      return ::testing::AssertionFailure() << "end tag of block at " << pos << " disagrees";
    const bool isFree = (t[pos] & 0x80) == 0;
    if (isFree && prevFree) return ::testing::AssertionFailure() << "two free blocks touch at " << pos;
    if (isFree) freeGranules += s;
    prevFree = isFree;
    starts.push_back(pos);
    pos += s;
  }
  // Backwards the same block starts must come out.
  size_t i = starts.size();
  for (uint32_t end = n; end > 0;) {
    const uint32_t s = tagSizeBackward(t, end - 1);
    if (s == 0 || s > end || i == 0 || starts[--i] != end - s)
      return ::testing::AssertionFailure() << "backward walk disagrees at " << end;
    end -= s;
  }
  if (freeGranules * info.granuleSize != keltGetFreeBytes(heap))
    return ::testing::AssertionFailure() << "free count " << keltGetFreeBytes(heap) << " but tags hold "
                                         << freeGranules * info.granuleSize;
  return ::testing::AssertionSuccess();
}

inline uint32_t freeBlockCount(KeltHeap* heap) {
  uint32_t count = 0, pos = 0;
  do {
    int kind;
    pos = keltWalkBlocks(heap, pos, &kind, nullptr, nullptr);
    if (kind == kKeltKindFree) ++count;
  } while (pos != 0);
  return count;
}

}  // namespace heaptest
