#include "database/tables/DbKeyIndex.h"

#include <cstddef>

void DbKeyIndex::build(const std::vector<const uint8_t*>& records, DbKey key) {
  clear();
  key_ = key;
  if (key.kind == DbKeyKind::None) return;
  // At most half full, so a miss ends after a probe or two.
  uint32_t bits = 3;
  while (bits < 31 && (std::size_t{1} << bits) < records.size() * 2) ++bits;
  slots_.assign(std::size_t{1} << bits, Slot{});
  mask_ = (1u << bits) - 1;
  shift_ = 32 - bits;
  for (const uint8_t* r : records) {
    const int32_t value = dbKeyRead(r, key);
    for (uint32_t i = hash(value);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.record == nullptr) {
        s = {r, value};
        break;
      }
      if (s.key == value) break;  // an earlier record has this key: the walk would stop there
    }
  }
  built_ = true;
}

void DbKeyIndex::clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  mask_ = 0;
  shift_ = 32;
  key_ = DbKey{};
  built_ = false;
}
