/*
 * Holds the game's data files in slots and turns their raw bytes into sorted record lists, id
 * indexes and key searches. The add methods check a file and keep a pointer to it without copying;
 * false means the set did not take it, so the caller still has to deal with the buffer. finish()
 * sorts the lists, builds the searches and address ranges, and closes the set to more files until
 * release() empties it. Lists, indexes and ranges all point into the file buffers, so these must
 * stay in place until then.
 */
#include "database/core/DbTableSet.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <utility>

#include "base/Log.h"
#include "middleware/gst/Gst.h"

namespace {

// One partition step of the table sort over [first, last], then the smaller side by recursion and
// the larger by iteration. Which side goes first does not change the result (the two ranges are
// disjoint); taking the smaller one keeps the depth logarithmic whatever the data.
void sortRange(int32_t* keys, const uint8_t** records, int64_t first, int64_t last) {
  while (first < last) {
    // The pivot lies above the first element, even for two elements, where it is the last. That
    // keeps both sides of the split non-empty; a pivot taken from the first position could leave
    // one side empty and the loop without progress.
    const int32_t pivot = keys[first + (last - first) / 2 + 1];
    int64_t i = first, j = last;
    for (;;) {
      while (keys[i] < pivot) ++i;
      while (keys[j] > pivot) --j;
      // With keys 5, 3, 8, 1 the pivot is 8: the scans stop at 8 and 1, swap them to 5, 3, 1, 8,
      // and then cross with i = 3. The left part is 0 to 2 and the right part 3 to 3. When the
      // scans meet on one element it equals the pivot and goes to the right part.
      if (i >= j) break;
      std::swap(keys[i], keys[j]);
      std::swap(records[i], records[j]);
      ++i;
      --j;
    }
    if (i - 1 - first < last - i) {
      sortRange(keys, records, first, i - 1);
      first = i;
    } else {
      sortRange(keys, records, i, last);
      last = i - 1;
    }
  }
}

void clearSlot(DbFileSlot& slot) {
  slot.data = nullptr;
  slot.size = 0;
  slot.recordCount = 0;
  slot.records = nullptr;
  slot.gbn = GbnTable();
}

// Keeps a checked file in its slot.
void keep(DbFileSlot& slot, uint8_t* data, uint64_t size) {
  slot.data = data;
  slot.size = size;
  slot.recordCount = slot.gbn.recordCount();
  slot.records = data + slot.gbn.footer().recordOffset;
}

bool addEntryFile(DbFileSlot& slot, uint8_t* data, uint64_t size, uint32_t entrySize, const char* what) {
  // Tested before the new file is parsed, because parsing writes into slot.gbn and would spoil the
  // copy already kept.
  if (slot.data != nullptr) {
    QV_LOG_WARN("database: %s arrived twice; the second copy is dropped", what);
    return false;
  }
  // A failed check may leave the table view partly set, so the slot is cleared and can take a
  // later file.
  if (!dbCheckTablePart(data, size, entrySize, what, &slot.gbn)) {
    clearSlot(slot);
    return false;
  }
  keep(slot, data, size);
  return true;
}

bool addCapPart(DbLevelCapSet& set, uint32_t part, uint8_t* data, uint64_t size, uint32_t entrySize,
                const char* what) {
  if (part >= static_cast<uint32_t>(kDbLevelCapParts)) return false;
  if (!addEntryFile(set.parts[part], data, size, entrySize, what)) return false;
  ++set.loadedCount;
  set.highestPart = std::max(set.highestPart, part);
  return true;
}

// A slot without data is already clear (a dropped file clears its slot), and most slots never get one.
void releaseSlot(DbFileSlot& slot, void (*freeFile)(void*)) {
  if (slot.data == nullptr) return;
  if (freeFile != nullptr) freeFile(slot.data);
  clearSlot(slot);
}

}  // namespace

// Checks run from cheap to detailed, and each relies on the one before: the minimum size keeps
// size - kGbnBlockSize from wrapping below zero. The record area is multiplied in 64 bits, since
// 70000 records of 70000 bytes would wrap in 32. On failure *gbn may already be written.
bool dbCheckTablePart(const uint8_t* data, uint64_t size, uint32_t recordSize, const char* what, GbnTable* gbn) {
  if (data == nullptr || size < kGbnBlockSize) {
    QV_LOG_WARN("database: %s: %" PRIu64 " bytes cannot hold a GBN table; dropped", what, size);
    return false;
  }
  if (gbnSetup(data, static_cast<size_t>(size), gbn) != 0) {
    QV_LOG_WARN("database: %s is not a sound GBN table; dropped", what);
    return false;
  }
  const GbnFooter& f = gbn->footer();
  if (f.recordSize != recordSize) {
    QV_LOG_WARN("database: %s has %u-byte records where %u are expected; dropped", what, f.recordSize, recordSize);
    return false;
  }
  // The records must end before the footer, not merely inside the file.
  if (!qv::rangeInside(f.recordOffset, static_cast<uint64_t>(f.recordCount) * f.recordSize, size - kGbnBlockSize)) {
    QV_LOG_WARN("database: %s: %u records of %u bytes at %u run into the footer; dropped", what, f.recordCount,
                f.recordSize, f.recordOffset);
    return false;
  }
  return true;
}

// Reads each key once into a parallel array, and sortRange moves keys and pointers together, so
// the record bytes stay put. Records with equal keys may change their order. A table without a
// sort key keeps the order in which its parts arrived.
void dbTableSort(std::vector<const uint8_t*>& records, DbKey key) {
  if (records.size() < 2 || key.kind == DbKeyKind::None) return;
  std::vector<int32_t> keys(records.size());
  for (size_t i = 0; i < records.size(); ++i) keys[i] = dbKeyRead(records[i], key);
  sortRange(keys.data(), records.data(), 0, static_cast<int64_t>(records.size()) - 1);
}

DbTableSet::DbTableSet() : stringGroup(gstrGroupCreate()) {}

DbTableSet::~DbTableSet() {
  // Files belong to whoever filled the set; only what the set made itself goes here.
  for (DbStrFile& s : strings) s.table = gstrClose(s.table);
  gstrGroupDestroy(stringGroup);
}

// May be called again for the same table: the part slots are made only while there are none, so
// loaded parts survive. release() drops the slots, and the next call makes them anew.
void DbTableSet::prepareTable(int32_t table) {
  const DbTableDef* def = dbTableDef(table);
  if (def == nullptr) return;
  DbTable& t = tables[table];
  if (t.parts == nullptr) {
    t.partCount = def->extraParts + 1;
    t.parts = std::make_unique<DbFileSlot[]>(t.partCount);
    t.records.clear();
  }
  t.number = table;
  t.indexSize = def->indexSize;
}

bool DbTableSet::addTablePart(int32_t table, uint32_t part, uint8_t* data, uint64_t size) {
  const DbTableDef* def = dbTableDef(table);
  if (def == nullptr || finished_) return false;
  // Must come before the test of part, as partCount is set there.
  prepareTable(table);
  DbTable& t = tables[table];
  if (part >= t.partCount) return false;
  char what[64];
  std::snprintf(what, sizeof what, "%s part %u", def->name, part);
  DbFileSlot& slot = t.parts[part];
  if (!addEntryFile(slot, data, size, def->recordSize, what)) return false;

  const size_t before = t.records.size();
  t.records.reserve(before + slot.recordCount);
  for (uint32_t i = 0; i < slot.recordCount; ++i)
    t.records.push_back(slot.records + static_cast<size_t>(i) * def->recordSize);
  if (t.indexSize != 0) {
    // The index points at the record bytes and not into t.records, so neither growth of that
    // vector nor the later sort disturbs it. For duplicate ids the order of arrival decides, not
    // the part number.
    if (t.index.empty()) t.index.assign(t.indexSize, nullptr);
    // A later record with the same key takes the entry; keys outside the index are left out.
    for (size_t i = before; i < t.records.size(); ++i) {
      const int32_t key = dbKeyRead(t.records[i], def->indexKey);
      if (key >= 0 && static_cast<uint32_t>(key) < t.indexSize) t.index[static_cast<size_t>(key)] = t.records[i];
    }
  }
  return true;
}

bool DbTableSet::addLevelUp(int32_t n, uint8_t* data, uint64_t size) {
  if (n < 0 || n >= kDbLevelTableSlots || finished_) return false;
  char what[48];
  std::snprintf(what, sizeof what, "level-up file %d", n + 1);
  return addEntryFile(levelUp[n], data, size, kDbLevelEntrySize, what);
}

bool DbTableSet::addLevelCapPart(int32_t n, uint32_t part, uint8_t* data, uint64_t size) {
  if (n < 0 || n >= kDbLevelTableSlots || finished_) return false;
  char what[48];
  std::snprintf(what, sizeof what, "level-cap file %d part %u", n + 1, part + 1);
  return addCapPart(levelCaps[n], part, data, size, kDbLevelEntrySize, what);
}

bool DbTableSet::addClassParam(int32_t c, uint8_t* data, uint64_t size) {
  if (c <= 0 || c >= kDbClassSlots || finished_) return false;
  char what[48];
  std::snprintf(what, sizeof what, "class parameter file %03d", c);
  return addEntryFile(classParams[c], data, size, kDbClassParamEntrySize, what);
}

bool DbTableSet::addClassParamPart(int32_t c, uint32_t part, uint8_t* data, uint64_t size) {
  if (c <= 0 || c >= kDbClassSlots || finished_) return false;
  char what[48];
  std::snprintf(what, sizeof what, "class parameter file %03d part %02u", c, part);
  return addCapPart(classParamSets[c], part, data, size, kDbClassParamEntrySize, what);
}

bool DbTableSet::addStrings(int32_t k, uint8_t* data, uint64_t size) {
  if (k < 0 || k >= kDbStringFileCount || finished_ || data == nullptr) return false;
  DbStrFile& s = strings[k];
  if (s.table != nullptr) {
    QV_LOG_WARN("database: %s arrived twice; the second copy is dropped", dbStringFileName(k));
    return false;
  }
  int error = 0;
  GstHandle* handle = gstrOpen(data, static_cast<size_t>(size), &error);
  if (handle == nullptr) {
    QV_LOG_WARN("database: %s is not a sound string table (%d); dropped", dbStringFileName(k), error);
    return false;
  }
  s.data = data;
  s.size = size;
  s.table = handle;
  gstrGroupInsert(stringGroup, handle, 0);
  return true;
}

// Runs once per filling. The searches are built from the lists after sorting, so the sort has to
// stay first.
void DbTableSet::finish() {
  if (finished_) return;
  finished_ = true;
  for (int32_t t = 0; t < kDbTableCount; ++t) {
    DbTable& table = tables[t];
    dbTableSort(table.records, dbTableDef(t)->sortKey);
    table.searches[0].build(table.records, dbTableDef(t)->searchKey);
    if (t == kDbVideo) table.searches[1].build(table.records, kDbVideoEventKey);
    for (uint32_t p = 0; p < table.partCount; ++p) {
      const DbFileSlot& slot = table.parts[p];
      if (slot.records == nullptr || slot.recordCount == 0) continue;
      const uint32_t size = dbTableDef(t)->recordSize;
      // Each part with records becomes a half-open address range. rangeOf searches these by
      // halving, which needs them sorted by their start.
      ranges_.push_back({slot.records, slot.records + static_cast<size_t>(slot.recordCount) * size, &slot, t, size});
    }
  }
  std::sort(ranges_.begin(), ranges_.end(), [](const PartRange& a, const PartRange& b) { return a.begin < b.begin; });
  // The item search past its index gives the first record, which callers take for the empty item.
  const DbTable& items = tables[kDbItem];
  if (!items.records.empty()) {
    const int32_t lowest = dbKeyRead(items.records.front(), dbTableDef(kDbItem)->indexKey);
    if (lowest != 0)
      QV_LOG_INFO("database: stItem has no id-0 record; item ids past the index find its lowest id, %d", lowest);
  }
}

// Empties the set for another filling. With a null freeFile the buffers are only forgotten and
// stay with their owner. Record pointers taken earlier must not be used once the buffers are
// freed.
void DbTableSet::release(void (*freeFile)(void*)) {
  for (DbTable& t : tables) {
    for (uint32_t p = 0; p < t.partCount; ++p) releaseSlot(t.parts[p], freeFile);
    t.parts.reset();
    t.partCount = 0;
    t.records.clear();
    t.records.shrink_to_fit();
    t.index.clear();
    t.index.shrink_to_fit();
    for (DbKeyIndex& k : t.searches) k.clear();
  }
  for (DbFileSlot& s : levelUp) releaseSlot(s, freeFile);
  for (DbFileSlot& s : classParams) releaseSlot(s, freeFile);
  for (DbLevelCapSet* sets : {levelCaps, classParamSets}) {
    // The list holds plain pointers, which no longer carry the array length, so the count is
    // chosen by comparing the pointer.
    const int32_t n = sets == levelCaps ? kDbLevelTableSlots : kDbClassSlots;
    for (int32_t i = 0; i < n; ++i) {
      for (DbFileSlot& s : sets[i].parts) releaseSlot(s, freeFile);
      sets[i].loadedCount = 0;
      sets[i].highestPart = 0;
    }
  }
  gstrGroupDestroy(stringGroup);
  stringGroup = gstrGroupCreate();
  for (DbStrFile& s : strings) {
    // The handle was opened on this buffer, so it is closed before the buffer is freed.
    s.table = gstrClose(s.table);
    if (s.data != nullptr && freeFile != nullptr) freeFile(s.data);
    s.data = nullptr;
    s.size = 0;
  }
  ranges_.clear();
  finished_ = false;
}

// Finds the last range that starts at or before the pointer. With 40-byte records from 1000 to
// 1400, address 1080 is a record start, 1090 leaves a remainder of 10 and 1500 is past the end, so
// the last two give null. Before finish() there are no ranges and every pointer gives null.
const DbTableSet::PartRange* DbTableSet::rangeOf(const void* record) const {
  const auto* p = static_cast<const uint8_t*>(record);
  auto it = std::upper_bound(ranges_.begin(), ranges_.end(), p,
                             [](const uint8_t* q, const PartRange& r) { return q < r.begin; });
  if (it == ranges_.begin()) return nullptr;
  --it;
  if (p >= it->end || static_cast<size_t>(p - it->begin) % it->recordSize != 0) return nullptr;
  return &*it;
}

const char* DbTableSet::recordText(const void* record, uint32_t offset) const {
  const PartRange* r = rangeOf(record);
  if (r == nullptr) return nullptr;
  // The position counts within the one file that holds the record, not within the sorted list: 80
  // bytes into 40-byte records is index 2.
  const auto index = static_cast<uint32_t>((static_cast<const uint8_t*>(record) - r->begin) / r->recordSize);
  return r->slot->gbn.text(index, offset);
}

int32_t DbTableSet::tableOf(const void* record) const {
  const PartRange* r = rangeOf(record);
  return r != nullptr ? r->table : -1;
}
