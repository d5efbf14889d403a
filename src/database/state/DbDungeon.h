#pragma once
// Dungeon states and the dungeon-entry record of the save image.
//
// Every dungeon the player has met keeps one 8,348-byte state in a list of 60, in creation order. A
// query creates the state of a dungeon that has a table record (id and area only) while a slot is
// free; with 60 in use a dungeon without a state behaves as never met, but one that has a state keeps
// working. Calls that name a record work on the state of the record's id.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"

namespace dbdungeon {
constexpr int32_t kCapacity = 60;
constexpr size_t kFlags = 0;  // u16
constexpr size_t kId = 2;
constexpr size_t kArea = 4;
constexpr size_t kBitSetA = 8;
constexpr size_t kBitSetB = 10;
constexpr size_t kEnemyGroups = 12;
constexpr size_t kBitSetC = 14;
constexpr size_t kEvent = 18;
constexpr size_t kModifiers = 20;  // A, B: {u32 mode, u32 visits}; C, D, E: {f32 rate, u32 visits}
constexpr size_t kMapRecord = 60;
constexpr size_t kMapRecordSize = 8192;
constexpr size_t kVisitByte = 8252;
constexpr size_t kCollectionBits = 8340;

// Flag bits.
constexpr uint16_t kNew = 1u << 0;
constexpr uint16_t kOpen = 1u << 1;
constexpr uint16_t kNewsMark = 1u << 2;
constexpr uint16_t kOpenedMarks = 0x000F;  // what opening sets
constexpr uint16_t kVisitMark = 1u << 4;
constexpr uint16_t kMark5 = 1u << 5;
constexpr uint16_t kMark6 = 1u << 6;
constexpr uint16_t kMark8 = 1u << 8;
constexpr uint16_t kGroupsReady = 1u << 15;  // in the enemy-group word

// Entry record (image offsets).
constexpr size_t kEntrySize = 344;
constexpr size_t kEntryKind = 878205;
constexpr size_t kEntryDungeon = 878206;
constexpr size_t kEntryValue = 878208;
constexpr size_t kEntrance = 878212;  // f32[4]
constexpr size_t kTreasures = 878228;
constexpr size_t kTreasureSize = 32;  // u32 treasure id, u32 items drawn, three {item, count}
constexpr int32_t kTreasureCount = 10;
}  // namespace dbdungeon

struct DungeonState {
  uint8_t raw[8348];
};
static_assert(sizeof(DungeonState) == 8348, "a dungeon state keeps its stored size");

enum class DbModifier : int32_t { A = 0, B, C, D, E };

// What the dungeon states ask of the decision rules and the dungeon layer, which come later. A member
// left empty is logged once and skipped: no rule answers, no modifier A or B is set, no per-visit reset.
struct DbDungeonHooks {
  // Result kind of the first rule of the context (kind, key, key2); 0 when none.
  int32_t (*firstRuleResult)(int32_t kind, int32_t key, int32_t key2) = nullptr;
  // The rule operations that set modifier A or B on one dungeon; false without a state.
  bool (*applyModifierA)(const stDungeon* dungeon, int32_t value) = nullptr;
  bool (*applyModifierB)(const stDungeon* dungeon, int32_t value) = nullptr;
  // The dungeon layer's per-visit reset of a state, after an entry was recorded.
  void (*newVisit)(DungeonState* state) = nullptr;
};
void dbSetDungeonHooks(const DbDungeonHooks& hooks);
const DbDungeonHooks& dbDungeonHooks();

// States ---------------------------------------------------------------------------------------------
int32_t dbGetDungeonStateCount();
// The state of the id, created (zeroed, with id and area) when absent, a slot is free and stDungeon
// has the id; otherwise null. Id 0 never has a state.
DungeonState* dbGetDungeonState(int32_t id);
// The state of the id when it exists; never creates one.
DungeonState* dbFindDungeonState(int32_t id);
DungeonState* dbGetDungeonStateAt(int32_t index);  // list order, null past the count
uint16_t dbDungeonStateGetId(const DungeonState* s);
uint16_t dbDungeonStateGetFlags(const DungeonState* s);
// The stored area with 0 counted as area 5.
int32_t dbDungeonStateGetArea(const DungeonState* s);

// Flags (record calls create the state as dbGetDungeonState does, unless said otherwise).
bool dbSetDungeonOpen(const stDungeon* dungeon, bool open);
bool dbIsDungeonOpen(const stDungeon* dungeon);
bool dbIsDungeonNew(const stDungeon* dungeon);
bool dbIsDungeonNewsMark(const stDungeon* dungeon);
bool dbClearDungeonNew(const stDungeon* dungeon);
// Also unlocks the achievement of dungeons 18, 28, 38 (30), 29, 39 (31) and 41 (32).
bool dbClearDungeonNewsMark(const stDungeon* dungeon);
bool dbSetDungeonMark8(const stDungeon* dungeon, bool set);  // dungeons 1..65 and 67..89 only
bool dbTestDungeonFlags(const stDungeon* dungeon, uint32_t mask);  // never creates a state
bool dbSetDungeonVisitMark(const stDungeon* dungeon, bool set);
bool dbIsDungeonVisitMark(const stDungeon* dungeon);
bool dbSetDungeonMark5(const stDungeon* dungeon, bool set);
bool dbIsDungeonNotMark5(const stDungeon* dungeon);
// Also on every dungeon linked to it.
bool dbSetDungeonMark6(const stDungeon* dungeon, bool set);
bool dbIsDungeonFlag6(const stDungeon* dungeon);
// Over all 60 slots: the visit mark cleared and bit set B and the enemy groups zeroed (leaving a
// dungeon, the end of an event).
void dbResetVisitMarks();
void dbClearVisitMarks();
void dbClearBitSetB();
void dbClearEnemyGroups();

bool dbSetDungeonEvent(const stDungeon* dungeon, int32_t event);
int32_t dbTakeDungeonEvent(const stDungeon* dungeon);

// Bit sets A, B and C and the enemy groups are 16-bit words: n must be 0..15 (0..14 for the groups,
// whose bit 15 is the ready mark). Others are refused and logged.
bool dbTestBitSetA(const stDungeon* dungeon, int32_t n);
bool dbSetBitSetA(const stDungeon* dungeon, int32_t n);
bool dbTestBitSetB(const stDungeon* dungeon, int32_t n);
bool dbSetBitSetB(const stDungeon* dungeon, int32_t n, bool set);
bool dbTestEnemyGroup(const stDungeon* dungeon, int32_t n);
bool dbSetEnemyGroup(const stDungeon* dungeon, int32_t n, bool set);
bool dbSetEnemyGroupsReady(const stDungeon* dungeon);
bool dbAreEnemyGroupsReady(const stDungeon* dungeon);
bool dbTestBitSetC(const stDungeon* dungeon, int32_t n);
bool dbSetBitSetC(const stDungeon* dungeon, int32_t n, bool set);
// Marks the groups whose encounter of the current variant has an enemy whose slot flags have bit 0.
bool dbMarkEnemyGroupsFromTable(const stDungeon* dungeon);
uint8_t* dbGetDungeonMapRecord(const stDungeon* dungeon);  // 8,192 bytes; null without state

// Open dungeons of an area (0: every area), in list order.
int32_t dbCountOpenDungeons(int32_t area);
int32_t dbListOpenDungeons(int32_t area, const stDungeon** out, int32_t n);
// Open, or linked (depth first, at most 8 deep, each dungeon once on a path) to an open dungeon.
bool dbIsDungeonKnown(const stDungeon* dungeon);
// A pending event, or a rule of the dungeon (trigger 5) or of a linked dungeon's map (trigger 6,
// keys 1..10) whose first result is kind 5.
bool dbDungeonHasNews(const stDungeon* dungeon);
// A carried-out plan of kind 31 (or 32) that names the dungeon's id.
bool dbIsDungeonPlan31Done(const stDungeon* dungeon);
bool dbIsDungeonPlan32Done(const stDungeon* dungeon);
// Set collection bits summed over the states of dungeons that have a table record.
int32_t dbCountDungeonBits();

// Modifiers ------------------------------------------------------------------------------------------
bool dbIsModifierAActive(const stDungeon* dungeon);
bool dbIsModifierBActive(const stDungeon* dungeon);
bool dbSetModifierA(const stDungeon* dungeon, int32_t value);
bool dbSetModifierB(const stDungeon* dungeon, int32_t value);
bool dbSetModifierAMode(const stDungeon* dungeon, uint32_t value);
// On the dungeon and every linked dungeon that has a state: with visits not 0 the other four
// modifiers end; then the rate and visits are stored.
bool dbSetModifierC(const stDungeon* dungeon, float rate, uint32_t visits);
bool dbSetModifierD(const stDungeon* dungeon, float rate, uint32_t visits);
bool dbSetModifierE(const stDungeon* dungeon, float rate, uint32_t visits);
// The rate while visits remain, otherwise (and without a state) 1.0.
float dbGetModifierCRate(const stDungeon* dungeon);
float dbGetModifierDRate(const stDungeon* dungeon);
float dbGetModifierERate(const stDungeon* dungeon);
uint32_t dbGetModifierCVisits(const stDungeon* dungeon);
uint32_t dbGetModifierDVisits(const stDungeon* dungeon);
uint32_t dbGetModifierEVisits(const stDungeon* dungeon);
uint32_t dbGetModifierVisits(const stDungeon* dungeon, DbModifier which);
uint32_t dbGetModifierMode(const stDungeon* dungeon, DbModifier which);  // A and B only
// Every existing state's remaining visits go down by n, not below 0. True.
bool dbTickDungeonModifiers(int32_t n);

// Dungeon entry ---------------------------------------------------------------------------------------
// Clears the entry record, stores kind, id and value, initialises the enemy groups once, fills the
// ten treasure entries from the boxes whose object flag is clear, and draws modifier A's mode.
bool dbRecordDungeonEntry(int32_t kind, const stDungeon* dungeon, int32_t value);
int32_t dbGetDungeonEntryKind();
int32_t dbGetEnteredDungeonId();
int32_t dbGetDungeonEntryValue();
uint8_t* dbGetTreasureEntry(int32_t k);  // k 0..9, else null
void dbSetDungeonEntrance(float x, float y, float z, float direction);
void dbGetDungeonEntrance(float* x, float* y, float* z, float* direction);
void dbSetDungeonEntryFlag(bool flag);
bool dbGetDungeonEntryFlag();
