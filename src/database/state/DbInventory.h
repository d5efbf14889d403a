#pragma once
// Money, the day and mission counters, guild points, the fever gauge, the five shares and the
// inventory of the save image. Every counter clamps or saturates; none wraps. Item ids are 1..65,535;
// a record lookup goes through the item id index (a hole logs and counts as a missing record).

#include <cstdint>

#include "database/tables/DbRecords.h"

namespace dbimg {
constexpr size_t kFeverGauge = 81196;   // u16
constexpr size_t kFeverActive = 81198;  // one byte used
constexpr size_t kDay = 81204;
constexpr size_t kReportedMissions = 81208;
constexpr size_t kMissionCountSinceDay = 81212;
constexpr size_t kGuildPoints = 81216;
constexpr int32_t kInventoryCapacity = 3000;
constexpr size_t kInventoryEntrySize = 4;  // u16 id, byte count, byte flags
}  // namespace dbimg

enum DbInventoryFlag : uint8_t {
  kInventoryNew = 1u << 0,
  kInventoryCapped = 1u << 2,  // the last addition was cut at the stack limit
};

constexpr int32_t kDbMoneyMax = 99999999;
constexpr int32_t kDbDayMax = 999999;
constexpr int32_t kDbMissionCountMax = 999999;
constexpr int32_t kDbGuildPointsMax = 99999999;
constexpr int32_t kDbFeverGaugeMax = 5000;

// Money.
int32_t dbGetMoney();
int64_t dbPreviewMoney(int32_t amount);
// Earned and spent totals, the largest amount held and the millionaire achievement follow it.
void dbAddMoney(int32_t amount);

// Day and missions.
void dbAdvanceDay();
int32_t dbGetDay();
void dbAddMissionCount(int32_t amount);
int32_t dbGetMissionCount();
int32_t dbGetMissionCountSinceDay();

// Guild points and rank (100 points a rank; the total includes the monster library bonus).
int32_t dbGetGuildPoints();
int32_t dbGetGuildPointsTotal();
// Returns the ranks gained (negative when lost).
int32_t dbAddGuildPoints(int32_t amount);
int32_t dbGetGuildRank();

// Fever gauge 0..5,000; a larger stored value reads (and is written back) as 5,000.
int32_t dbGetFeverGaugeMax();
int32_t dbGetFeverGauge();
void dbAddFeverGauge(int32_t amount);
float dbGetFeverGaugeRate();
void dbSetFeverActive(int32_t flag);
bool dbIsFeverActive();

// Five shares kept summing to 100; a stored set that does not is normalised before every read.
bool dbSetShares(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e);
bool dbGetShares(int32_t* a, int32_t* b, int32_t* c, int32_t* d, int32_t* e);
bool dbGetShareFractions(float* a, float* b, float* c, float* d, float* e);
int32_t dbGetShare(int32_t i);
bool dbTransferShare(int32_t to, int32_t from, int32_t amount);

// Inventory. Entries are packed and unordered; removing one moves the last into its place.
int32_t dbGetInventoryCount();
int32_t dbGetItemCount(int32_t id);
bool dbGetInventoryEntry(int32_t id, int32_t* count, bool* isNew, bool* capped);
const stItem* dbGetInventoryItem(int32_t id);
int32_t dbGetInventoryIdAt(int32_t index);
int32_t dbGetInventoryCountAt(int32_t index);
bool dbGetInventoryNewAt(int32_t index);
const stItem* dbGetInventoryRecordAt(int32_t index);
bool dbIsItemNew(const stItem* item);
bool dbClearItemNewMark(int32_t id);
// Equipment slots holding the id over all roster records that are not away.
int32_t dbCountEquipped(int32_t id);
bool dbIsItemOwned(int32_t id);
// Adds (or with a negative amount removes) copies; the held count plus the equipped copies never
// passes the item's stack limit (or 255). False for a bad id, a removal of an item not held, a
// new entry in a full inventory, or, with `validRequired`, an id without a record.
bool dbAddItem(int32_t id, int32_t amount, bool validRequired);
bool dbCanBuyItem(const stItem* item, int32_t n);
// Adds the items and pays for them; the shop checks dbCanBuyItem first.
bool dbBuyItem(const stItem* item, int32_t n);

// Records of held items in entry order that the item filter `mask` accepts; category 47 never
// shows. Index holes are skipped.
int32_t dbListInventoryItems(const stItem** out, int32_t n, uint32_t mask);

// Random item tables: records by position or key, and a draw weighted by entry, for the current
// guild rank.
uint32_t dbGetRandomItemNum();
const stRandomItem* dbGetRandomItem(uint32_t index);
const stRandomItem* dbSearchRandomItem(int32_t key);
int32_t dbPickRandomItem(const stRandomItem* record);
// A gathered item's rare record is the random-item record keyed by the item's id; its pick is
// dbPickRandomItem's, by the guild rank like any random item.
const stRandomItem* dbFindRareGather(int32_t itemId);
// The same draw with the generator's raw value given (0..32,767); a draw that picks nothing gives the
// record's first item.
int32_t dbPickRandomItemWith(const stRandomItem* record, int32_t draw);

// Transformation-skill threshold tables.
uint32_t dbGetTransSkillNum();
const stVornakTransSkill* dbGetTransSkill(uint32_t index);
const stVornakTransSkill* dbSearchTransSkill(int32_t key);
// The 36-byte entry of the last of the leading thresholds (1..value) that `value` reaches; entry 0
// when none does. An unknown key reads the table's first record; null for an empty table.
const uint8_t* dbGetTransSkillEntry(int32_t key, int32_t value);

// Called for every plan whose record names an item that was just added (the progress records
// register it); null: nothing is opened.
void dbSetPlanItemOpener(void (*opener)(int32_t itemId));
