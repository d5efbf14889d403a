// The random item and transformation-skill threshold tables.

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "base/Log.h"

#include "database/state/DbInventory.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace {

constexpr uint32_t kRandomEntries = 8;
constexpr uint32_t kRandomEntrySize = 12;  // u32 item id, u32 weight, u32 minimum guild rank
constexpr uint32_t kTransEntries = 128;
constexpr uint32_t kTransEntrySize = 36;   // the first u32 is the threshold

template <typename T>
const T* as(const uint8_t* r) {
  return reinterpret_cast<const T*>(r);
}

}  // namespace

uint32_t dbGetRandomItemNum() { return dbTableGetNum(kDbRandomItem); }
const stRandomItem* dbGetRandomItem(uint32_t index) { return as<stRandomItem>(dbTableGet(kDbRandomItem, index)); }
int32_t dbPickRandomItem(const stRandomItem* record) {
  // The C library's generator, not the shared one: drops must not shift the game's seeded sequence.
  return record != nullptr ? dbPickRandomItemWith(record, std::rand() & 0x7FFF) : 0;
}

const stRandomItem* dbFindRareGather(int32_t itemId) { return itemId > 0 ? dbSearchRandomItem(itemId) : nullptr; }

int32_t dbPickRandomItemWith(const stRandomItem* record, int32_t draw) {
  if (record == nullptr) return 0;
  const int64_t rank = dbGetGuildRank();
  struct Entry {
    int32_t item;
    int64_t weight;
  } collected[kRandomEntries];
  uint32_t n = 0;
  int64_t total = 0;
  for (uint32_t k = 0; k < kRandomEntries; ++k) {
    const uint32_t at = 4 + kRandomEntrySize * k;
    const int64_t weight = dbU32(record, at + 4);
    if (static_cast<int64_t>(dbU32(record, at + 8)) > rank || weight < 1) continue;
    collected[n++] = {dbI32(record, at), weight * 100};
    total += weight * 100;
  }
  if (n == 0) return 0;
  // The draw is at most 32,767, so entries past that share of the total can never be picked. The
  // data may rely on it, so the rule stays; the table is named once per run of draws from it.
  static std::atomic<uint32_t> warnedKey{0xFFFFFFFFu};
  if (total > 0x7FFF && warnedKey.exchange(dbU32(record, 0)) != dbU32(record, 0))
    QV_LOG_WARN("random item table %u: weights total %lld, entries beyond 32767 cannot be drawn", dbU32(record, 0),
                static_cast<long long>(total));
  const int64_t x = (draw < 0 ? -static_cast<int64_t>(draw) : draw) % total;
  int32_t result = dbI32(record, 4);
  int64_t e = 0;
  for (uint32_t k = 0; k < n; ++k) {
    if (e < x && x <= e + collected[k].weight) {
      if (collected[k].item > 0) result = collected[k].item;
      break;
    }
    e += collected[k].weight;
  }
  if (result <= 0) return 0;
  // An id past the index reads as the table's first record; a hole is logged and gives nothing.
  return dbSearchItem(result) != nullptr ? result : 0;
}

uint32_t dbGetTransSkillNum() { return dbTableGetNum(kDbVornakTransSkill); }
const stVornakTransSkill* dbGetTransSkill(uint32_t index) {
  return as<stVornakTransSkill>(dbTableGet(kDbVornakTransSkill, index));
}
const uint8_t* dbGetTransSkillEntry(int32_t key, int32_t value) {
  const uint8_t* r = dbTableSearch(kDbVornakTransSkill, key);
  if (r == nullptr) {
    r = dbTableGet(kDbVornakTransSkill, 0);
    if (r == nullptr) return nullptr;
    // Asked for at every skill-set rebuild: the key is named once until another one misses.
    static std::atomic<int32_t> warnedKey{INT32_MIN};
    if (warnedKey.exchange(key) != key)
      QV_LOG_WARN("stVornakTransSkill has no record %d; the first record (key %u) grants the skills", key, dbU32(r, 0));
  }
  uint32_t k = 0;
  for (uint32_t i = 0; i < kTransEntries; ++i) {
    const int64_t threshold = dbU32(r, 4 + kTransEntrySize * i);
    if (threshold < 1 || threshold > value) break;
    k = i;
  }
  return r + 4 + kTransEntrySize * k;
}
