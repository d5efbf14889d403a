#pragma once
// The loaded game tables, level tables, class parameter files and string files: what the database
// core fills while it loads and what the table access API reads afterwards. Every file stays as it
// was loaded; records are reached through pointers into those images and read field by field, and
// text fields keep their pool offsets until a reader asks for the text.
//
// The set takes files one at a time (a part that is damaged, of the wrong record size or whose records
// run into its footer is dropped with a logged reason), then finish() sorts the tables, builds their
// search indexes and the part ranges that resolve texts and tell table records from copies. The set never frees a file itself: release()
// hands every kept file to the caller's free function. qvtool, the fuzz target and the benchmark use
// a set directly; the core fills its own from the file manager's completions.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "database/tables/DbKeyIndex.h"
#include "database/tables/DbTableDefs.h"
#include "middleware/gbn/Gbn.h"

struct FileLoadRequest;
struct GstHandle;
struct GstGroup;

// One loaded file.
struct DbFileSlot {
  uint8_t* data = nullptr;           // the whole file (null while absent or when dropped)
  uint64_t size = 0;
  uint32_t recordCount = 0;
  const uint8_t* records = nullptr;  // the first record inside data
  GbnTable gbn;                      // the file's table, for its text fields
  std::atomic<uint32_t> state{0};    // bit 0: requested and not yet completed
  FileLoadRequest* request = nullptr;  // the pending request (cleared by the file layer)
};

// Up to three part files of one level-cap or class parameter set.
struct DbLevelCapSet {
  uint32_t loadedCount = 0;
  uint32_t highestPart = 0;  // the highest part slot that loaded (meaningful when loadedCount > 0)
  DbFileSlot parts[kDbLevelCapParts];
};

struct DbStrFile {
  uint8_t* data = nullptr;
  uint64_t size = 0;
  GstHandle* table = nullptr;
  FileLoadRequest* request = nullptr;
};

struct DbTable {
  std::vector<const uint8_t*> records;  // load order until finish() sorts them
  std::unique_ptr<DbFileSlot[]> parts;
  uint32_t partCount = 0;
  int32_t number = -1;
  std::vector<const uint8_t*> index;    // record by id (tables with an index size)
  uint32_t indexSize = 0;
  // Built by finish(): the first record by the table's search key, and by the second key a table is
  // searched by (stVideo's event id). Until then the searches walk the records.
  DbKeyIndex searches[2];
};

class DbTableSet {
 public:
  DbTableSet();
  ~DbTableSet();
  DbTableSet(const DbTableSet&) = delete;
  DbTableSet& operator=(const DbTableSet&) = delete;

  // Makes the part slots of a table (extra parts + 1) when it has none; sets its number and index
  // size. Idempotent.
  void prepareTable(int32_t table);
  // A loaded part of a table. True when its records joined the table (the slot keeps the data);
  // false when dropped (reason logged; the caller still owns the data).
  bool addTablePart(int32_t table, uint32_t part, uint8_t* data, uint64_t size);
  // Level-up file n (0..31), level-cap part `part` (0..2) of level table n, the class parameter file
  // of class c (1..255) and its part `part` (0..2): the same checks, entries of 92 and 108 bytes.
  bool addLevelUp(int32_t n, uint8_t* data, uint64_t size);
  bool addLevelCapPart(int32_t n, uint32_t part, uint8_t* data, uint64_t size);
  bool addClassParam(int32_t c, uint8_t* data, uint64_t size);
  bool addClassParamPart(int32_t c, uint32_t part, uint8_t* data, uint64_t size);
  // String file k (0..7), opened as a GST table and joined to the group.
  bool addStrings(int32_t k, uint8_t* data, uint64_t size);

  // Once everything is in: sorts, builds the search indexes and the part ranges. Runs once.
  void finish();
  bool finished() const { return finished_; }

  // Hands every kept file to `freeFile` and empties the set (the string group stays, emptied).
  void release(void (*freeFile)(void* data));

  // The text of a text field of a table record, resolved through the part that holds the record;
  // null for a field that is not a text field, an empty pool entry is "". Null for pointers into no
  // part (copies of records, for instance). Valid after finish().
  const char* recordText(const void* record, uint32_t offset) const;
  // The table whose loaded part holds this record start, or -1 (valid after finish()).
  int32_t tableOf(const void* record) const;

  DbTable tables[kDbTableCount];
  DbFileSlot levelUp[kDbLevelTableSlots];
  DbLevelCapSet levelCaps[kDbLevelTableSlots];
  DbFileSlot classParams[kDbClassSlots];
  DbLevelCapSet classParamSets[kDbClassSlots];
  DbStrFile strings[kDbStringFileCount];
  GstGroup* stringGroup = nullptr;

 private:
  struct PartRange {
    const uint8_t* begin;
    const uint8_t* end;
    const DbFileSlot* slot;
    int32_t table;
    uint32_t recordSize;
  };
  const PartRange* rangeOf(const void* record) const;

  std::vector<PartRange> ranges_;
  bool finished_ = false;
};

// Sorts a record array by a key with the table sort (an in-place quicksort whose order of equal keys
// the first-match searches rely on). Nothing happens for fewer than two records or no key.
void dbTableSort(std::vector<const uint8_t*>& records, DbKey key);

// Checks one loaded file as a table part: a sound GBN table (read little-endian) whose records are
// `recordSize` bytes and lie before its footer. Fills `gbn`; false (reason logged, naming `what`)
// otherwise.
bool dbCheckTablePart(const uint8_t* data, uint64_t size, uint32_t recordSize, const char* what, GbnTable* gbn);
