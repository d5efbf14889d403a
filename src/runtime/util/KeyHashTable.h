#pragma once
// Open-addressing table of fixed-size items keyed by 32-bit keys, with linear probing from
// key % capacity. Items are copied in; Find hands out a pointer into the table. No lock.
//
// Insert stops probing at the first free or deleted slot, so a key stored behind a deleted slot on
// its probe path is not seen as present and can be inserted a second time.

#include <cstdint>

class KeyHashTable {
 public:
  KeyHashTable() = default;
  ~KeyHashTable() { Free(); }
  KeyHashTable(const KeyHashTable&) = delete;
  KeyHashTable& operator=(const KeyHashTable&) = delete;

  // Forgets the slot array without freeing it.
  void Clear();
  // The capacity is raised to the next prime (at least 2). 0, or -1 when memory runs out.
  int32_t Create(uint32_t itemSize, uint32_t capacity);
  void Free();

  // 0 inserted, 1 the key is present (item left as it was), -1 no free slot.
  int32_t Insert(uint32_t key, const void* item);
  void* Find(uint32_t key) const;
  // 1 removed, -1 absent.
  int32_t Remove(uint32_t key);

  uint32_t GetCapacity() const { return capacity_; }
  uint32_t GetCount() const { return count_; }
  uint32_t GetItemSize() const { return itemSize_; }
  void* GetAt(int32_t index) const;
  uint32_t GetKeyAt(int32_t index) const;
  bool IsUsedAt(int32_t index) const;
  // Marks the slot deleted whatever it held. 1, or -1 out of range.
  int32_t RemoveAt(int32_t index);
  // The n-th used item in slot order, or null.
  void* GetNth(uint32_t n) const;

  enum SlotState : uint32_t { kFree = 1, kUsed = 2, kDeleted = 3 };

 private:
  uint8_t* slot(uint32_t index) const { return slots_ + static_cast<uint64_t>(index) * stride_; }
  uint32_t stateAt(uint32_t index) const;
  uint32_t keyAt(uint32_t index) const;
  void setSlot(uint32_t index, uint32_t key, uint32_t state);
  bool inRange(int32_t index) const { return index >= 0 && static_cast<uint32_t>(index) < capacity_; }
  // Slot holding key, or -1; stops at the first free slot.
  int64_t probe(uint32_t key) const;

  uint8_t* slots_ = nullptr;
  uint32_t stride_ = 0;
  uint32_t itemSize_ = 0;
  uint32_t capacity_ = 0;
  uint32_t count_ = 0;
};
