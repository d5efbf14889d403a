#pragma once
// How a character's record changes over time: experience and levels from its level table, the level
// scaling of monster copies for a battle, the change of class, the link transformation of characters
// 1 and 6 for the length of a battle, and the drop rolls that turn a defeated monster into spoils.
// Writers leave records of a loaded table alone unless said otherwise.
//
// A level table entry e takes a character from level e + 1 to e + 2; its threshold is the total
// experience level e + 2 needs. With n entries the highest level is n + 1.

#include <cstdint>

#include "database/tables/DbRecords.h"

// Experience and levels.
uint32_t dbCharaGetNextLevelExp(const stChara* c);  // 0 at the highest level and for monsters
float dbCharaGetLevelProgress(const stChara* c);    // 0..1 of the way to the next level; 1 at the top
int32_t dbCharaGetMaxLevel(const stChara* c);       // players: entries + 1; monsters: their level
bool dbCharaIsMaxLevel(const stChara* c);
// One level step: base parameters grow by the entry, HP refills. Returns the next level's entry or
// null (also when no step was possible).
const DbLevelEntry* dbCharaLevelUpOnce(stChara* c);
int32_t dbCharaLevelUp(stChara* c, int32_t n);  // levels gained
// Adds experience to a player (with the bonus of effect 33), capped at the last threshold, and takes
// the level steps it pays for. Returns the levels gained.
int32_t dbCharaAddExp(stChara* c, uint32_t amount);
// Monster growth by n levels up to the level cap: parameters and rewards grow, bonus rebuilt. No
// table-record check: it is meant for battle copies.
void dbCharaAddLevels(stChara* c, int32_t n);
// value / level step levels of monster growth; a level step of 0 or below scales nothing.
void dbCharaScaleLevel(stChara* c, int32_t value);

// Classes.
const stClassHeader* dbCharaGetClassHeader(const stChara* c);  // null for class 0
uint8_t* dbCharaGetClassRecord(const stChara* c);             // the ClassRecord when the header exists
// Only to a class whose header names this character. HP and SP keep their share of the maxima;
// outside a dungeon both refill and statuses clear. `skillSet` null: the player's own.
bool dbCharaChangeClass(stChara* c, uint8_t* skillSet, int32_t classId);
// The skills (abilities) the class entries grant for the class levels above `fromLevel` up to
// `toLevel`, at most n. Returns the number written.
int32_t dbCharaListClassSkills(const stChara* c, int32_t fromLevel, int32_t toLevel, const stSkill** out, int32_t n);
int32_t dbCharaListClassAbilities(const stChara* c, int32_t fromLevel, int32_t toLevel, const stAbility** out,
                                  int32_t n);
// The same for any class by its id (0 without a header).
int32_t dbClassListSkills(int32_t classId, int32_t fromLevel, int32_t toLevel, const stSkill** out, int32_t n);
int32_t dbClassListAbilities(int32_t classId, int32_t fromLevel, int32_t toLevel, const stAbility** out, int32_t n);

// Link transformation of characters 1 and 6 for a battle (link values 1 and 7..10). Character 6 takes
// the parameters, grown to its own level, and the skills of the player record its link value names.
bool dbCharaLinkTransform(stChara* c);
// Undoes it at battle end; character 6 takes its parameters and skills back from `backup` when given.
bool dbCharaLinkRestore(stChara* c, const stChara* backup);

// Drops. The spoils list holds {item id, count} entries; id 0 ends the used part.
struct DbSpoil {
  uint32_t itemId = 0;
  uint32_t count = 0;
};
constexpr uint32_t kDbSpoilMaxCount = 99;
constexpr int32_t kDbCharaDrops = 3;
// Rolls the monster's drops with the rate factor (0..100, 1 = as listed) into the spoils and records
// the defeat. `outIds` (room for 3) receives the items rolled and `outCount` their number, either may be
// null. Returns the index of the first free spoils entry.
int32_t dbCharaRollDrops(const stChara* c, float rateFactor, DbSpoil* spoils, int32_t capacity, uint32_t* outIds,
                         int32_t* outCount);
// One extra drop chosen among the monster's droppable items. When both are given, the item is
// appended at outIds[*outCount] (room for one more is the caller's) and the count raised. Returns the
// number of used spoils entries.
int32_t dbCharaPickBonusDrop(const stChara* c, DbSpoil* spoils, int32_t capacity, uint32_t* outIds,
                             int32_t* outCount);
