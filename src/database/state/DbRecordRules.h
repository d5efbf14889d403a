#pragma once
// Small questions that menus, the battle and the dungeon ask of item, skill and dungeon records: who
// may equip an item, where it can be used, which icon, name and cost a skill shows, and which
// monsters live in a dungeon. Icon numbers are text-markup "Icon" numbers, texts strSystem ids.
// Every function takes a null record and answers "no" (0, false or null).

#include <cstdint>

#include "database/tables/DbRecords.h"

// Whether a battle runs, asked of the battle layer above (the RPG core registers it); empty: logged
// once, no battle.
using DbBattleActiveSource = bool (*)();
void dbSetBattleActiveSource(DbBattleActiveSource source);
DbBattleActiveSource dbGetBattleActiveSource();

// Items.
bool dbItemIsEquipFor(const stItem* item, int32_t charaId);
// Only in the dungeon scene; in battle everything but whole-party items, outside battle only items
// that target everyone or restore something.
bool dbItemIsUsable(const stItem* item);
bool dbItemTargetsAll(const stItem* item);
int32_t dbItemGetCollectionModel(const stItem* item);

// Skills: icons and names.
int32_t dbSkillGetIcon(const stSkill* skill);
int32_t dbSkillGetElementIcon(const stSkill* skill);
int32_t dbSkillGetIconClassIcon(const stSkill* skill);
const char* dbSkillGetTypeName(const stSkill* skill);
const char* dbSkillGetAttackKindName(const stSkill* skill);
const char* dbSkillGetAttributeName(const stSkill* skill);
// The strSystem ids behind the three names above (-1 when there is no name).
int32_t dbSkillGetTypeNameId(const stSkill* skill);
int32_t dbSkillGetAttackKindNameId(const stSkill* skill);
int32_t dbSkillGetAttributeNameId(const stSkill* skill);

// Skills: kinds and groups.
bool dbSkillIsDamageKind(const stSkill* skill);
bool dbSkillIsType10(const stSkill* skill);
bool dbSkillIsGroup3(const stSkill* skill);
bool dbSkillIsGroup2Flagged(const stSkill* skill);
bool dbSkillIsSpecialPaid(const stSkill* skill);
bool dbSkillIsScope1(const stSkill* skill);
bool dbSkillIsCircle10(const stSkill* skill);

enum class DbSkillAreaKind : int32_t { Circle = 0, Grid = 1, None = 2 };
struct DbSkillArea {
  DbSkillAreaKind kind = DbSkillAreaKind::None;
  float radius = 0.0f;
  uint8_t grid[15][15] = {};  // cell [row][column], 1 when covered
  uint8_t arenaWide = 0;      // the circle of 10 (scope word 0x8064) stands for the whole arena
};
bool dbSkillAreaIsArenaWide(const DbSkillArea* area);
bool dbSkillGetScope(const stSkill* skill, DbSkillArea* out);  // always true (false for a null out)

int32_t dbSkillGetGroup2Code(const stSkill* skill, int32_t k);  // k 0..7; 0 outside group 2
int32_t dbSkillGetGroup2Value(int32_t code);                    // 0, 1, 2, 3 -> 6, 3, 5, 0
int32_t dbSkillGetAiTargetClass(const stSkill* skill);
int32_t dbSkillGetSpecialNo(const stSkill* skill);
bool dbSkillIsSpecialNo3(const stSkill* skill);

// Combo skills (type 9): every member named by the skill is in `ids` (and at least one is named).
bool dbSkillComboMembersIn(const stSkill* skill, const int32_t* ids, int32_t n);
// The same, each member also present in the party, in the given transformed state and, with
// spNeeded above 0, holding at least that much SP. Other skill types are always ready.
bool dbSkillComboMembersReady(const stSkill* skill, const int32_t* ids, int32_t n, bool transformed, int32_t spNeeded);

// Dungeons: monsters of the encounters 0..14 of a variant (above 2: the current one).
int32_t dbDungeonCountEnemySlots(const stDungeon* dungeon, int32_t variant);
// Distinct monster records in walk order; 0 when a valid slot comes while `out` is already full.
int32_t dbDungeonListEnemies(const stDungeon* dungeon, const stChara** out, int32_t n, int32_t variant);
