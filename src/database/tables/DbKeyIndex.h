#pragma once
// A lookup by one key of a table's records that answers exactly as a walk over the record array
// would: the first record in array order whose key equals the value, null when none does. Built once
// the array has its final order (after the sort); an open-addressing hash of the first record of
// each key, so battles and menus that look skills up many times a frame pay one probe, not a walk.

#include <cstdint>
#include <vector>

#include "database/tables/DbTableDefs.h"

class DbKeyIndex {
 public:
  // Indexes `records` (in their order) by `key`; a key of kind None leaves the index empty.
  void build(const std::vector<const uint8_t*>& records, DbKey key);
  void clear();
  bool built() const { return built_; }
  DbKey key() const { return key_; }
  const uint8_t* find(int32_t value) const {
    if (!built_ || slots_.empty()) return nullptr;
    for (uint32_t i = hash(value);; i = (i + 1) & mask_) {
      const Slot& s = slots_[i];
      if (s.record == nullptr) return nullptr;
      if (s.key == value) return s.record;
    }
  }

 private:
  struct Slot {
    const uint8_t* record = nullptr;  // null: empty
    int32_t key = 0;
  };
  uint32_t hash(int32_t value) const { return (static_cast<uint32_t>(value) * 2654435769u) >> shift_; }

  std::vector<Slot> slots_;
  uint32_t mask_ = 0;
  uint32_t shift_ = 32;
  DbKey key_;
  bool built_ = false;
};
