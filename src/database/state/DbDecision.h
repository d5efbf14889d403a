#pragma once
// Decision rules: the stDecision and stAvtDec tables hold rules "in context (kind, key, key2), when
// these conditions hold, then this result". A rule is a run of records ending with the first record
// that carries a result; every record of the run adds its four conditions. The walk applies the
// results that change the game state itself and goes on; the others stop it and are handed back.
// A rule pointer points into the table's record pointer array at the rule's result record.

#include <cstdint>

#include "database/tables/DbRecords.h"

// Result kinds.
enum : int32_t {
  DBT_DECRES_WORLD = 1,
  DBT_DECRES_AREA = 2,
  DBT_DECRES_TOWN = 3,
  DBT_DECRES_ROOM = 4,
  DBT_DECRES_DUNGEON = 6,
  DBT_DECRES_SHOPITEM = 7,
  DBT_DECRES_QUEST = 8,
  DBT_DECRES_MISSION = 9,
  DBT_DECRES_AVATAR = 10,
  DBT_DECRES_AREA_ENTRY = 11,
  DBT_DECRES_TOWN_ENTRY = 12,
  DBT_DECRES_DUNGEON_ENTRY = 13,
  DBT_DECRES_GALLERY_ENTRY = 14,
  DBT_DECRES_DUNGEON_ACTIVE = 17,
  DBT_DECRES_GIMMICK = 18,
  DBT_DECRES_REPEAT = 19,
};

// What the rules ask of the progress records and unlock lists kept beside them. A member left empty
// is logged once: its condition is false and its result does nothing.
struct DbDecisionHooks {
  // Missions: the state word of mission id (false when it has none), the active mission, and the
  // available missions (their total count; the first n ids go to `out`, which may be null).
  bool (*missionState)(int32_t id, uint32_t* state) = nullptr;
  int32_t (*activeMission)() = nullptr;
  int32_t (*listAvailableMissions)(int32_t* out, int32_t n) = nullptr;
  void (*setShopItem)(int32_t itemId, bool on) = nullptr;
  void (*openMission)(int32_t id) = nullptr;
  void (*unlockGallery)(int32_t id) = nullptr;
  // Unlock lists: an area record opened or closed with its stored value, and seen avatar messages.
  void (*setAreaEntry)(const stArea* area, bool open, int32_t value) = nullptr;
  bool (*avtMsgSeen)(int32_t id) = nullptr;
};
void dbSetDecisionHooks(const DbDecisionHooks& hooks);
const DbDecisionHooks& dbDecisionHooks();

using DbRule = const stDecision* const*;
// Avatar rules share the rule layout, so the avatar walks hand out the same pointer type.
using DbAvtRule = const stAvtDec* const*;

// Walks.
DbRule dbRunDecision(int32_t kind, int32_t key, int32_t key2);
DbRule dbRunDecisionFrom(int32_t kind, int32_t key, int32_t key2, DbRule after);
DbAvtRule dbRunAvtDec(int32_t kind, int32_t key, int32_t key2);  // kinds 1..3 only
DbAvtRule dbRunAvtDecFrom(int32_t kind, int32_t key, int32_t key2, DbAvtRule after);
// The walk over any record array (the two above use the loaded tables); for tools and tests.
DbRule dbRunDecisionIn(DbRule begin, DbRule end, int32_t kind, int32_t key, int32_t key2, DbRule after);

// Results: the block is the result kind followed by its four arguments.
const uint8_t* dbDecisionGetResult(DbRule rule);  // null for null or a record without a result
int32_t dbDecisionResultKind(const uint8_t* block);
int32_t dbDecisionResultArg(const uint8_t* block, int32_t i);  // i 0..3, else 0
DbRule dbDecisionNextRule(DbRule record);
DbRule dbAvtDecNextRule(DbRule record);

// Conditions: a 20-byte {kind, a, b, c, d} block.
bool dbCheckCondition(const uint8_t* condition);

// Bit arrays of 32-bit words.
bool dbBitTest(const uint32_t* words, int32_t n);
void dbBitSet(uint32_t* words, int32_t n, bool on);

// The inventory and shop filter: true when any bit of `mask` selects the item.
bool dbItemMatchesFilter(const stItem* item, uint32_t mask);
bool dbItemIsFilterKind(const stItem* item, int32_t bit);  // one bit 0..11
#define QV_DB_FILTER_KIND(n) \
  inline bool dbItemIsFilterKind##n(const stItem* item) { return dbItemIsFilterKind(item, n); }
QV_DB_FILTER_KIND(0) QV_DB_FILTER_KIND(1) QV_DB_FILTER_KIND(2) QV_DB_FILTER_KIND(3) QV_DB_FILTER_KIND(4)
QV_DB_FILTER_KIND(5) QV_DB_FILTER_KIND(6) QV_DB_FILTER_KIND(7) QV_DB_FILTER_KIND(8) QV_DB_FILTER_KIND(9)
QV_DB_FILTER_KIND(10) QV_DB_FILTER_KIND(11)
#undef QV_DB_FILTER_KIND

// Dungeon states: the object word and gimmick word taken as one 64-bit array, the gimmick bits
// (0..31) and the count of set object bits. Missing state: false / 0.
struct DungeonState;
bool dbDungeonStateTestBit(const DungeonState* state, int32_t n);
bool dbDungeonStateSetGimmick(DungeonState* state, int32_t n, bool on);
int32_t dbDungeonStateCountBits(const DungeonState* state);

// Modifiers on one dungeon's state (created when needed); false without a state.
bool dbApplyModifierA(const stDungeon* dungeon, int32_t visits);
bool dbApplyModifierB(const stDungeon* dungeon, int32_t visits);
bool dbApplyModifierC(const stDungeon* dungeon, float rate, int32_t visits);
bool dbApplyModifierD(const stDungeon* dungeon, float rate, int32_t visits);
bool dbApplyModifierE(const stDungeon* dungeon, float rate, int32_t visits);
bool dbSetDungeonFlag6(const stDungeon* dungeon, bool on);
struct DbDungeonModifier {
  int32_t kind = 0;  // 1, 2: plans 31, 32; 3, 4, 5: modifiers C, D, E; 0 none
  float rate = 0.0f;
  int32_t value = 0;
  int32_t active = 0;
};
bool dbDungeonGetModifier(const stDungeon* dungeon, DbDungeonModifier* out);
int32_t dbModifierTextId(const DbDungeonModifier* m);  // -1 for none
const char* dbModifierText(const DbDungeonModifier* m);
int32_t dbModifierIcon(const DbDungeonModifier* m);

// Bond grades 1..5, and the whole Bond table cleared.
int32_t dbBondGrade(int32_t value);
void dbClearBond();

// Roster records in a save image (live or not): a present one of the id (not away) in `image`, or
// in the live image the first of the id, away or not.
const stChara* dbImageFindRosterRecord(const uint8_t* image, int32_t id);
stChara* dbFindRosterRecord(int32_t id);
