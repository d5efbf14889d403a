/*
 * Keeps keys, states and item bytes together in one slot array that Create must allocate before
 * anything can be inserted. Searches start at key % capacity and walk forward, wrapping at the
 * end. Removal leaves a deleted mark rather than a free one, so probe still reaches keys stored
 * further along. Item pointers point into the array and end with Free or the next Create.
 */
#include "runtime/util/KeyHashTable.h"

#include <cstring>
#include <new>

#include "base/Log.h"

namespace {

constexpr uint32_t kSlotHeader = 8;  // key, state
constexpr uint64_t kMaxTableBytes = 1ull << 31;

bool isPrime(uint64_t n) {
  for (uint64_t d = 2; d * d <= n; ++d) {
    if (n % d == 0) return false;
  }
  return true;
}

// Settles small requests first, because isPrime would accept 0 and 1. A request for 8 gives 11.
uint64_t primeAtLeast(uint64_t n) {
  if (n <= 2) return 2;
  while (!isPrime(n)) ++n;
  return n;
}

}  // namespace

void KeyHashTable::Clear() {
  slots_ = nullptr;
  stride_ = 0;
  itemSize_ = 0;
  capacity_ = 0;
  count_ = 0;
}

int32_t KeyHashTable::Create(uint32_t itemSize, uint32_t capacity) {
  // The old table goes first, so a failed Create leaves an empty table, not the previous one.
  Free();
  const uint64_t slots = primeAtLeast(capacity);
  const uint64_t stride = static_cast<uint64_t>(itemSize) + kSlotHeader;
  // Both factors are held below 2^32 before they are multiplied, so the 64-bit product cannot
  // overflow. 100 items of 16 bytes need 101 slots of 24 bytes, 2424 in all.
  if (stride > UINT32_MAX || slots > UINT32_MAX || slots * stride > kMaxTableBytes) {
    QV_LOG_ERROR("KeyHashTable: %u items of %u bytes is too large", capacity, itemSize);
    return -1;
  }
  slots_ = new (std::nothrow) uint8_t[slots * stride];
  if (slots_ == nullptr) {
    QV_LOG_ERROR("KeyHashTable: out of memory for %u slots", static_cast<uint32_t>(slots));
    return -1;
  }
  std::memset(slots_, 0, slots * stride);
  stride_ = static_cast<uint32_t>(stride);
  itemSize_ = itemSize;
  capacity_ = static_cast<uint32_t>(slots);
  count_ = 0;
  // Zero is not a slot state, so clearing the memory is not enough: probe stops early only at
  // kFree.
  for (uint32_t i = 0; i < capacity_; ++i) setSlot(i, 0, kFree);
  return 0;
}

void KeyHashTable::Free() {
  delete[] slots_;
  Clear();
}

uint32_t KeyHashTable::stateAt(uint32_t index) const {
  uint32_t state;
  // Copied bytewise because slots need not be aligned: 5-byte items give a stride of 13.
  std::memcpy(&state, slot(index) + 4, 4);
  return state;
}

uint32_t KeyHashTable::keyAt(uint32_t index) const {
  uint32_t key;
  std::memcpy(&key, slot(index), 4);
  return key;
}

void KeyHashTable::setSlot(uint32_t index, uint32_t key, uint32_t state) {
  std::memcpy(slot(index), &key, 4);
  std::memcpy(slot(index) + 4, &state, 4);
}

// With capacity 7, key 20 starts at slot 6 and goes on at slot 0. The step limit ends the search
// when no slot is free.
int64_t KeyHashTable::probe(uint32_t key) const {
  if (capacity_ == 0) return -1;
  uint32_t index = key % capacity_;
  for (uint32_t n = 0; n < capacity_; ++n) {
    const uint32_t state = stateAt(index);
    if (state == kFree) return -1;
    if (state == kUsed && keyAt(index) == key) return index;
    if (++index == capacity_) index = 0;
  }
  return -1;
}

int32_t KeyHashTable::Insert(uint32_t key, const void* item) {
  if (capacity_ == 0) return -1;
  uint32_t index = key % capacity_;
  for (uint32_t n = 0;; ++n) {
    if (n == capacity_) return -1;
    if (stateAt(index) != kUsed) break;
    if (keyAt(index) == key) return 1;
    if (++index == capacity_) index = 0;
  }
  setSlot(index, key, kUsed);
  if (itemSize_ != 0) {
    // A reused slot may still hold a removed item's bytes, so a null item has to clear them.
    if (item != nullptr)
      std::memcpy(slot(index) + kSlotHeader, item, itemSize_);
    else
      std::memset(slot(index) + kSlotHeader, 0, itemSize_);
  }
  ++count_;
  return 0;
}

void* KeyHashTable::Find(uint32_t key) const {
  const int64_t index = probe(key);
  return index < 0 ? nullptr : slot(static_cast<uint32_t>(index)) + kSlotHeader;
}

int32_t KeyHashTable::Remove(uint32_t key) {
  const int64_t index = probe(key);
  if (index < 0) return -1;
  setSlot(static_cast<uint32_t>(index), 0, kDeleted);
  --count_;
  return 1;
}

void* KeyHashTable::GetAt(int32_t index) const {
  if (!IsUsedAt(index)) return nullptr;
  return slot(static_cast<uint32_t>(index)) + kSlotHeader;
}

// 0 is also a valid key, so ask IsUsedAt to tell it from an empty slot.
uint32_t KeyHashTable::GetKeyAt(int32_t index) const {
  return inRange(index) ? keyAt(static_cast<uint32_t>(index)) : 0;
}

bool KeyHashTable::IsUsedAt(int32_t index) const {
  return inRange(index) && stateAt(static_cast<uint32_t>(index)) == kUsed;
}

int32_t KeyHashTable::RemoveAt(int32_t index) {
  if (!inRange(index)) return -1;
  // Only a used slot holds an item to count off; a free or deleted one would drive the count wrong.
  if (stateAt(static_cast<uint32_t>(index)) == kUsed) --count_;
  setSlot(static_cast<uint32_t>(index), 0, kDeleted);
  return 1;
}

// Counts from slot 0 on each call; to visit the whole table, stepping GetAt through the slots
// takes a single pass.
void* KeyHashTable::GetNth(uint32_t n) const {
  for (uint32_t i = 0; i < capacity_; ++i) {
    if (stateAt(i) != kUsed) continue;
    if (n == 0) return slot(i) + kSlotHeader;
    --n;
  }
  return nullptr;
}
