/*
 * Provides the memory handling behind both growable arrays. Allocate and arrayReserve take their
 * new size from one growth rule and resize with realloc, changing the stored capacity only after
 * that succeeds. Growth may move the block, so pointers into an array must not be kept across an
 * append.
 */
#include "sources/ctrl/StructArray.h"

#include <cstdlib>
#include <limits>

#include "base/Log.h"

namespace {

// The capacity for `needed` records: twice the old one or the count needed, whichever is larger.
bool grownCapacity(int32_t capacity, int32_t needed, int32_t& out) {
  if (needed < 0) return false;
  const int64_t doubled = static_cast<int64_t>(capacity) * 2;
  // Capacity 4 with 5 needed gives 8; capacity 0 with 1 needed gives 1. The 64-bit sum keeps the
  // doubling from overflowing.
  const int64_t want = doubled > needed ? doubled : needed;
  out = static_cast<int32_t>(want > std::numeric_limits<int32_t>::max() ? needed : want);
  return true;
}

}  // namespace

STRUCT_ARRAY::~STRUCT_ARRAY() { std::free(records); }

KeyBinding* STRUCT_ARRAY::Allocate(int32_t n) {
  if (n <= 0) return nullptr;
  // Compared by subtraction, since count + n could itself overflow.
  if (n > std::numeric_limits<int32_t>::max() - count) {
    QV_LOG_ERROR("STRUCT_ARRAY::Allocate - out of memory");
    return nullptr;
  }
  const int32_t needed = count + n;
  if (needed > capacity) {
    int32_t grown = 0;
    grownCapacity(capacity, needed, grown);
    // The result goes into a separate pointer because a failed realloc leaves the old block
    // allocated, and records must still own it.
    void* block = std::realloc(records, static_cast<size_t>(grown) * sizeof(KeyBinding));
    if (block == nullptr) {
      QV_LOG_ERROR("STRUCT_ARRAY::Allocate - out of memory");
      return nullptr;
    }
    records = static_cast<KeyBinding*>(block);
    capacity = grown;
  }
  KeyBinding* first = records + count;
  count = needed;
  return first;
}

void* arrayReserve(void* block, int32_t& capacity, int32_t needed, size_t elementSize, const char* name) {
  // A null block is allocated even if the capacity seems to suffice.
  if (needed <= capacity && block != nullptr) return block;
  int32_t grown = 0;
  void* bigger = nullptr;
  if (grownCapacity(capacity, needed, grown) && grown > 0) {
    bigger = std::realloc(block, static_cast<size_t>(grown) * elementSize);
  }
  if (bigger == nullptr) {
    QV_LOG_ERROR("ARRAY::Allocate(%s) - out of memory", name);
    return nullptr;
  }
  capacity = grown;
  return bigger;
}

void arrayRelease(void* block) { std::free(block); }

void arrayTraceDelete(int32_t index) { QV_LOG_DEBUG("DeleteFrom %d", index); }
