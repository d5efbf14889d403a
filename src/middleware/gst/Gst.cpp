/*
 * Looks up strings by id in a GST table held in memory. gstrAttach checks the image through
 * GbnTable and builds the slots, a hash table with linear probing keyed by id; gstrOpen does the
 * same in a handle it allocates. probe() answers id lookups for single tables and for groups,
 * while gstrGetString and gstrGetKey take a record index instead. Strings are returned as pointers
 * into the image, which must outlive them. A group asks its tables in the order they were
 * inserted.
 */
#include "middleware/gst/Gst.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "base/Log.h"

namespace {

constexpr uint32_t kKeyField = 0;
constexpr uint32_t kIdField = 4;
constexpr uint32_t kTextField = 8;
constexpr uint32_t kMinRecordSize = 12;

GstReportFn gReport = nullptr;

uint32_t slotOf(int32_t id, size_t slotCount) {
  // Ids are meant to be non-negative; a negative one from damaged data still lands in range.
  const int64_t n = static_cast<int64_t>(slotCount);
  // With 5 slots, id 8 gives 3, and id -7 gives -2, which adding 5 turns into 3.
  return static_cast<uint32_t>(((static_cast<int64_t>(id) % n) + n) % n);
}

// Goes on past empty slots and stops only after a full round, so an unknown id costs a look at
// each slot. When an id occurs twice, the record with the lower index is found, as it was entered
// first.
int32_t probe(const GstHandle* h, int32_t id) {
  if (h == nullptr || h->slots.empty()) return -1;
  const size_t n = h->slots.size();
  size_t s = slotOf(id, n);
  for (size_t i = 0; i < n; ++i) {
    const int32_t index = h->slots[s].index;
    if (index >= 0 && h->table.fieldI32(static_cast<uint32_t>(index), kIdField, -1) == id) return index;
    s = s + 1 == n ? 0 : s + 1;
  }
  return -1;
}

bool inRange(const GstHandle* h, int32_t index) {
  return h != nullptr && index >= 0 && static_cast<uint32_t>(index) < h->table.recordCount();
}

void report(const char* line) {
  if (gReport != nullptr) {
    gReport(line);
  } else {
    std::fputs(line, stdout);
  }
}

}  // namespace

// Gives the smallest prime not below count, so each record has a slot: 8 records get 11 slots,
// since 2 divides 8 and 10 and 3 divides 9, while 7 records get exactly 7.
uint32_t gstrSlotCount(uint32_t count) {
  if (count <= 2) return 2;
  // A candidate is taken when nothing from count/2 down to 2 divides it. Trying divisors only up to
  // its square root decides the same, since a candidate is never below count.
  for (uint64_t b = count;; ++b) {
    const uint64_t top = std::min<uint64_t>(count / 2, static_cast<uint64_t>(std::sqrt(static_cast<double>(b))) + 1);
    bool divisible = false;
    for (uint64_t n = 2; n <= top && !divisible; ++n) divisible = b % n == 0 && n < b;
    if (!divisible) return static_cast<uint32_t>(b);
  }
}

GstHandle* gstrAttach(const void* image, size_t size, GstHandle* handle, int* error) {
  int dummy;
  int& err = error != nullptr ? *error : dummy;
  if (image == nullptr || handle == nullptr) {
    err = kGstNoImage;
    return nullptr;
  }
  *handle = GstHandle();
  handle->image = static_cast<const uint8_t*>(image);
  handle->size = size;
  const int setup = handle->table.setup(image, size, 0, "GST");
  if (setup == 1) {
    err = kGstNotGst;
    return nullptr;
  }
  if (setup != 0) {
    err = kGstNoImage;
    return nullptr;
  }
  // setup accepts any record size that fits the image, but the id and the texts are read at fixed
  // offsets that need 12 bytes.
  if (handle->table.recordCount() > 0 && handle->table.recordSize() < kMinRecordSize) {
    QV_LOG_WARN("GST: %u-byte records cannot hold key, id and text", handle->table.recordSize());
    handle->table = GbnTable();
    err = kGstNoImage;
    return nullptr;
  }

  const uint32_t count = handle->table.recordCount();
  handle->slots.assign(gstrSlotCount(count), GstSlot{});
  const size_t n = handle->slots.size();
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t id = handle->table.fieldI32(i, kIdField, -1);
    handle->lowestId = std::min(handle->lowestId, id);
    handle->highestId = std::max(handle->highestId, id);
    size_t s = slotOf(id, n);
    size_t tried = 0;
    // Ids 3, 8 and 13 entered in that order into 5 empty slots all start at 3 and end up in slots
    // 3, 4 and 0.
    while (handle->slots[s].index >= 0 && tried < n) {
      s = s + 1 == n ? 0 : s + 1;
      ++tried;
    }
    if (tried == n) {
      handle->slots.clear();
      err = kGstNoSlot;
      return nullptr;
    }
    handle->slots[s].index = static_cast<int32_t>(i);
  }
  err = kGstOk;
  return handle;
}

GstHandle* gstrOpen(const void* image, size_t size, int* error) {
  if (image == nullptr) {
    if (error != nullptr) *error = kGstNoImage;
    return nullptr;
  }
  auto* h = new (std::nothrow) GstHandle();
  if (h == nullptr) {
    if (error != nullptr) *error = kGstNoImage;
    return nullptr;
  }
  if (gstrAttach(image, size, h, error) == nullptr) {
    delete h;
    return nullptr;
  }
  // Set last, because gstrAttach overwrites the whole handle.
  h->owned = true;
  return h;
}

// Frees only handles made by gstrOpen and then returns null; an attached handle comes back
// unchanged. A handle must not be closed while a group that holds it is still searched.
GstHandle* gstrClose(GstHandle* handle) {
  if (handle == nullptr || !handle->owned) return handle;
  delete handle;
  return nullptr;
}

uint32_t gstrGetCount(const GstHandle* handle) { return handle != nullptr ? handle->table.recordCount() : 0; }

const char* gstrGetString(const GstHandle* handle, int32_t index) {
  return inRange(handle, index) ? handle->table.text(static_cast<uint32_t>(index), kTextField) : nullptr;
}

const char* gstrGetKey(const GstHandle* handle, int32_t index) {
  return inRange(handle, index) ? handle->table.text(static_cast<uint32_t>(index), kKeyField) : nullptr;
}

int32_t gstrGetId(const GstHandle* handle, int32_t index) {
  return inRange(handle, index) ? handle->table.fieldI32(static_cast<uint32_t>(index), kIdField, -1) : -1;
}

int32_t gstrFindIndex(const GstHandle* handle, int32_t id) { return probe(handle, id); }

const char* gstrFindString(const GstHandle* handle, int32_t id) {
  const int32_t index = probe(handle, id);
  return index >= 0 ? gstrGetString(handle, index) : nullptr;
}

// Works without the slots, by reading the records in turn.
int32_t gstrSearchIndex(const GstHandle* handle, int32_t id) {
  for (uint32_t i = 0; i < gstrGetCount(handle); ++i)
    if (handle->table.fieldI32(i, kIdField, -1) == id) return static_cast<int32_t>(i);
  return -1;
}

GstGroup* gstrGroupCreate() { return new (std::nothrow) GstGroup(); }

void gstrGroupDestroy(GstGroup* group) { delete group; }

void gstrGroupInsert(GstGroup* group, GstHandle* handle, int check) {
  if (group == nullptr || handle == nullptr) return;
  if (check != 0) {
    for (const GstHandle* older : group->tables) {
      // A table is compared only when its id range encloses the new one: 100 to 200 is checked
      // against 150 to 160, but not against 150 to 250.
      if (older == handle || older->lowestId > handle->lowestId || older->highestId < handle->highestId) continue;
      for (uint32_t i = 0; i < gstrGetCount(handle); ++i) {
        const int32_t id = gstrGetId(handle, static_cast<int32_t>(i));
        const int32_t at = probe(older, id);
        if (at < 0) continue;
        const char* olderText = gstrGetString(older, at);
        const char* newText = gstrGetString(handle, static_cast<int32_t>(i));
        char line[1024];
        // A missing text is printed as an empty one, since %s must not be given null; long texts
        // are cut to fit the line.
        std::snprintf(line, sizeof line, "gstr duplicate: GroupHandle[%s,%d], InsertHandle[%s,%d]\n",
                      olderText != nullptr ? olderText : "", id, newText != nullptr ? newText : "", id);
        report(line);
      }
    }
  }
  // Duplicate ids are reported but do not keep the table out; the same handle is entered only
  // once.
  if (std::find(group->tables.begin(), group->tables.end(), handle) == group->tables.end())
    group->tables.push_back(handle);
}

// The index belongs to the table that matched first, and the result does not say which one that
// was.
int32_t gstrGroupFindIndex(const GstGroup* group, int32_t id) {
  if (group == nullptr) return -1;
  for (const GstHandle* h : group->tables) {
    const int32_t index = probe(h, id);
    if (index >= 0) return index;
  }
  return -1;
}

const char* gstrGroupFindString(const GstGroup* group, int32_t id) {
  if (group == nullptr) return nullptr;
  for (const GstHandle* h : group->tables) {
    const int32_t index = probe(h, id);
    if (index >= 0) return gstrGetString(h, index);
  }
  return nullptr;
}

// Null sends the reports back to standard output.
void gstrSetReportFunction(GstReportFn fn) { gReport = fn; }
