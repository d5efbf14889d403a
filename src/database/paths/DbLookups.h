#pragma once
// Small maps from game numbers to other numbers: text-markup icon numbers, motion file numbers, the
// character code, three-part ids, tiered level steps, and the item-drop roll of treasure and enemy
// records. All are pure functions of their arguments except the drop roll, which draws random
// numbers and looks items up.

#include <cstddef>
#include <cstdint>

// Icon numbers of the "#Icon[%u]" markup; out-of-range input gives the fallback.
int32_t dbGetItemCategoryIcon(int32_t category);  // 139 + c below 53, else 139
int32_t dbGetItemListKindIcon(int32_t kind);      // 205 + k below 13, else 139
const char* dbGetItemListKindName(int32_t kind);  // strSystem 296 + k below 13, else null
int32_t dbGetIcon223(int32_t n);                  // 223 + n below 6, else 227
int32_t dbGetIcon236(int32_t n);                  // 236 + n below 5, else 240

struct DbStatusIconState {
  int32_t value = 0;
  bool active = false;
};
// Status 0..21: 0 for an inactive or missing state. 0..4 and 19..21 have one icon; 5..18 have a
// raised (value above 0) and a lowered one, and none at value 0.
int32_t dbGetStatusIcon(int32_t status, const DbStatusIconState* state);

// Motion index 0..283 to the number of its motion file; any other index gives 0.
int32_t dbGetMotionFileNo(int32_t index);
// "C%03u" for n up to 320 into a buffer of more than 6 bytes; whether n is below 321.
bool dbFormatCharaCode(uint32_t n, char* buffer, size_t size);
// The same code for a model id, under the name the model attachments use.
bool dbFormatModelCode(uint32_t modelId, char* buffer, size_t size);
int32_t dbComposeId3(int32_t a, int32_t b, int32_t c);  // a * 10000 + b * 100 + c
// Tiers 2..11, 12..20 and 21..49: the values from a to its tier's top; 1 outside the tiers.
int32_t dbTierRemaining(int32_t a);
// a + b when that stays in a's tier (outside the tiers only b = 0), else a.
int32_t dbTierAdvance(int32_t a, int32_t b);

// Drops. An entry is four i32 words {item, chance in percent, minimum, maximum}; a drop table is a
// header word and three entries (treasure and enemy records).
struct DbDrop {
  int32_t item = 0;
  int32_t count = 0;
};
constexpr int32_t kDbDropEntries = 3;
constexpr size_t kDbDropEntrySize = 16;
bool dbDropEntryIsValid(const void* entry);
bool dbDropTableHasEntries(const void* table);
// One roll: the item and a count between minimum and maximum when the chance (plus the bonus of
// plan 18 once carried out) is met and the item exists; {0, 0} otherwise. Returns the count.
int32_t dbRollDrop(const void* entry, DbDrop* out);
// Rolls the three entries in order into up to n results (all n cleared first); how many stood.
int32_t dbRollDrops(const void* table, DbDrop* out, int32_t n);
// The same with n = 3 into a result record: u32 at 4 the count, three {item, count} pairs from 8.
int32_t dbRollDropsInto(const void* table, uint8_t* result);

// Record words read by list windows.
int32_t dbRecordWord0(const void* record);
int32_t dbRecordWord1(const void* record);
int32_t dbRecordWord2Not5(const void* record);  // the value 5 reads as 0
int32_t dbRecordWord4(const void* record);
