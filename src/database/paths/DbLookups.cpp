// Icon, motion and id lookups and the item-drop roll.

#include "database/paths/DbLookups.h"

#include <cstdio>
#include <cstring>

#include "database/core/DbCoreHooks.h"
#include "database/state/DbCharaHooks.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/util/Random.h"

namespace {

// Motion indices 0 to 55 have irregular file numbers, so they are listed; dbGetMotionFileNo
// computes the higher indices with offsets. The position is the index: index 16 gives 21 and index
// 55 gives 173.
constexpr int32_t kMotionTable[56] = {0,   1,   2,   4,   5,   6,   7,   8,   9,   11,  12,  13,  14,  15,
                                      16,  17,  21,  31,  41,  51,  52,  61,  71,  72,  81,  82,  91,  92,
                                      93,  101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 121, 131, 141,
                                      142, 143, 144, 145, 151, 152, 153, 154, 155, 161, 162, 171, 172, 173};

constexpr int32_t kDropBonusPlan = 18;
constexpr uint32_t kPlanBonusValue = 40;  // the first value word of an stPlan record

struct Tier {
  int32_t low, high;
};
// Both bounds are inclusive and the ranges adjoin without overlapping, so a value from 2 to 49 has
// exactly one tier, while 1 and 50 have none and tierOf gives null.
constexpr Tier kTiers[] = {{2, 11}, {12, 20}, {21, 49}};

const Tier* tierOf(int32_t a) {
  for (const Tier& t : kTiers)
    if (a >= t.low && a <= t.high) return &t;
  return nullptr;
}

// The 4 skips the header word of the drop table; entry 2 starts at 4 + 16 * 2 = 36. The index is
// not checked here, so callers must keep it within 0 to kDbDropEntries - 1.
const uint8_t* entryAt(const void* table, int32_t i) {
  return static_cast<const uint8_t*>(table) + 4 + kDbDropEntrySize * static_cast<size_t>(i);
}

// Percentage points that dbRollDrop adds to an entry's chance. Without the plan hook the bonus is
// 0 and rolls go on with the plain chance.
int32_t dropBonus() {
  const auto planDone = dbCharaHooks().planDone;
  if (planDone == nullptr) {
    dbHookMissing("plan states");
    return 0;
  }
  if (!planDone(kDropBonusPlan)) return 0;
  return dbI32(dbTableIndex(kDbPlan, kDropBonusPlan), kPlanBonusValue);
}

}  // namespace

int32_t dbGetItemCategoryIcon(int32_t category) { return category >= 0 && category < 53 ? 139 + category : 139; }
int32_t dbGetItemListKindIcon(int32_t kind) { return kind >= 0 && kind < 13 ? 205 + kind : 139; }
const char* dbGetItemListKindName(int32_t kind) { return kind >= 0 && kind < 13 ? dbGetStrSystem(296 + kind) : nullptr; }
// The fallback 227 is also the regular icon of n = 4, so a caller can't tell the two apart;
// dbGetIcon236 does the same with 240.
int32_t dbGetIcon223(int32_t n) { return n >= 0 && n < 6 ? 223 + n : 227; }
int32_t dbGetIcon236(int32_t n) { return n >= 0 && n < 5 ? 236 + n : 240; }

// The icon numbers form one run: 103 to 107 for status 0 to 4, 108 to 121 raised, 122 to 135
// lowered, and 136 to 138 for status 19 to 21. Status 5 thus gives 108 or 122 by the sign of the
// value.
int32_t dbGetStatusIcon(int32_t status, const DbStatusIconState* state) {
  if (status < 0 || status > 21 || state == nullptr || !state->active) return 0;
  if (status <= 4) return 103 + status;
  if (status >= 19) return 117 + status;
  if (state->value > 0) return 103 + status;
  if (state->value < 0) return 117 + status;
  return 0;
}

// Each range above the table starts a new block of file numbers: 56 gives 201, 117 gives 301, 178
// gives 401, 180 gives 501 and 184 gives 901.
int32_t dbGetMotionFileNo(int32_t i) {
  if (i >= 0 && i <= 55) return kMotionTable[i];
  if (i >= 56 && i <= 116) return i + 145;
  if (i >= 117 && i <= 177) return i + 184;
  if (i == 178 || i == 179) return i + 223;
  if (i == 180 || i == 181) return i + 321;
  if (i == 182) return 801;
  if (i == 183) return 802;
  if (i >= 184 && i <= 283) return i + 717;
  return kMotionTable[0];
}

// The result depends on n alone: with a null or too small buffer nothing is written, yet the
// result is still true for n up to 320.
bool dbFormatCharaCode(uint32_t n, char* buffer, size_t size) {
  if (n <= 320 && buffer != nullptr && size > 6) std::snprintf(buffer, size, "C%03u", n);
  return n < 321;
}

bool dbFormatModelCode(uint32_t modelId, char* buffer, size_t size) {
  return dbFormatCharaCode(modelId, buffer, size);
}

// The sum is built in 64 bits so the multiplication can't overflow before the cast. Parts 12, 3
// and 4 give 120304; b and c must stay within 0 to 99 for the parts to remain separable.
int32_t dbComposeId3(int32_t a, int32_t b, int32_t c) {
  return static_cast<int32_t>(static_cast<int64_t>(a) * 10000 + static_cast<int64_t>(b) * 100 + c);
}

// The count includes a itself: 12 gives 20 + 1 - 12 = 9.
int32_t dbTierRemaining(int32_t a) {
  const Tier* t = tierOf(a);
  return t != nullptr ? t->high + 1 - a : 1;
}

// A step that would leave the tier is dropped whole, not clamped: from 10 a step of 1 gives 11,
// but a step of 2 leaves 10.
int32_t dbTierAdvance(int32_t a, int32_t b) {
  const Tier* t = tierOf(a);
  if (t == nullptr) return a;  // outside the tiers only a step of 0 stays, which leaves a as it is
  const int64_t next = static_cast<int64_t>(a) + b;
  return next >= t->low && next <= t->high ? static_cast<int32_t>(next) : a;
}

// Drops ------------------------------------------------------------------------------------------------

bool dbDropEntryIsValid(const void* entry) {
  if (entry == nullptr) return false;
  // Added in 64 bits so that two large bounds can't overflow. The entry counts as empty when the
  // bounds sum to 0.
  const int64_t span = static_cast<int64_t>(dbI32(entry, 8)) + dbI32(entry, 12);
  return dbI32(entry, 4) != 0 && dbI32(entry, 0) != 0 && span != 0;
}

bool dbDropTableHasEntries(const void* table) {
  if (table == nullptr) return false;
  for (int32_t i = 0; i < kDbDropEntries; ++i)
    if (dbDropEntryIsValid(entryAt(table, i))) return true;
  return false;
}

int32_t dbRollDrop(const void* entry, DbDrop* out) {
  DbDrop drop;
  if (entry != nullptr) {
    // Held as a signed 64-bit value so adding the bonus can't overflow and a negative chance
    // compares below each roll.
    int64_t chance = dbI32(entry, 4);
    // The bonus only raises a chance the entry has; a chance of 0 means the item never drops.
    if (chance != 0) chance += dropBonus();
    // The roll is 0 to 99, so a chance of 30 hits on 0 to 29 and 100 hits each time. It is drawn
    // even when the chance is 0; moving it would shift the random sequence.
    const uint32_t r = randGet() % 100u;
    if (static_cast<int64_t>(r) < chance) {
      const int32_t item = dbI32(entry, 0);
      const int32_t count = randGetRange(dbI32(entry, 8), dbI32(entry, 12));
      if (item != 0 && count != 0 && dbItemGetId(dbSearchItem(item)) != 0) drop = {item, count};
    }
  }
  if (out != nullptr) *out = drop;
  return drop.count;
}

int32_t dbRollDrops(const void* table, DbDrop* out, int32_t n) {
  if (out == nullptr || n <= 0) return 0;
  // Cleared before the table is tested, so a null table still leaves n empty results.
  for (int32_t i = 0; i < n; ++i) out[i] = DbDrop{};
  if (table == nullptr) return 0;
  int32_t produced = 0;
  // Rolling stops once n results stand, so later entries then draw no random numbers.
  for (int32_t i = 0; i < kDbDropEntries && produced < n; ++i) {
    DbDrop drop;
    dbRollDrop(entryAt(table, i), &drop);
    // Results are packed: if entry 0 misses and entry 1 hits, entry 1's drop lands in out[0].
    if (drop.count != 0) out[produced++] = drop;
  }
  return produced;
}

int32_t dbRollDropsInto(const void* table, uint8_t* result) {
  if (result == nullptr) return 0;
  DbDrop drops[kDbDropEntries];
  const int32_t n = dbRollDrops(table, drops, kDbDropEntries);
  dbPutU32(result, 4, static_cast<uint32_t>(n));
  // All three pairs are written, with zeros for those not produced, so old contents don't survive.
  // The last word ends at byte 32, which the result must hold; the word at 0 is left alone.
  for (int32_t i = 0; i < kDbDropEntries; ++i) {
    dbPutU32(result, 8 + 8u * i, static_cast<uint32_t>(drops[i].item));
    dbPutU32(result, 12 + 8u * i, static_cast<uint32_t>(drops[i].count));
  }
  return n;
}

int32_t dbRecordWord0(const void* record) { return dbI32(record, 0); }
int32_t dbRecordWord1(const void* record) { return dbI32(record, 4); }
int32_t dbRecordWord2Not5(const void* record) {
  const int32_t v = dbI32(record, 8);
  return v == 5 ? 0 : v;
}
int32_t dbRecordWord4(const void* record) { return dbI32(record, 16); }
