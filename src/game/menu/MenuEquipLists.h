#pragma once
// The windows the equipment screen arranges around the unit: the row of three category tabs
// (equipment, skills, class), the class list, the skill slot list and the candidate list of one slot.
// Every call takes a null window and then does nothing (queries answer 0, null or false).

#include <cstdint>

#include "database/tables/DbRecords.h"
#include "ui/core/WndTypes.h"

constexpr int32_t kMenuEquipTabEquip = 0;
constexpr int32_t kMenuEquipTabSkill = 1;
constexpr int32_t kMenuEquipTabClass = 2;

constexpr int32_t kMenuEquipClassRows = 32;
constexpr int32_t kMenuEquipCandidateRows = 256;
constexpr int32_t kMenuEquipSlotRows = 8;
constexpr int32_t kMenuEquipListVisible = 10;
constexpr int32_t kMenuEquipSkillSetSize = 340;

// Tabs --------------------------------------------------------------------------------------------------
WndObject* menuEquipTabCreate();
void menuEquipTabClear(WndObject* tabs);
void menuEquipTabAdd(WndObject* tabs, int32_t key);
void menuEquipTabSelect(WndObject* tabs, int32_t key);  // index of the key, 0 when absent; fades in
WndObject* menuEquipTabClose(WndObject* tabs);          // fades out and closes itself; null
// Left / right (newly pressed: wrap; held: stop at the ends) or a click on a tab circle; true on a change.
bool menuEquipTabInput(WndObject* tabs);
int32_t menuEquipTabGetCurrent(const WndObject* tabs);
void menuEquipTabUpdateExp(const WndObject* tabs, WndObject* bar);
// The tab whose circle (radius `radius`) holds the point, -1 none.
int32_t menuEquipTabHit(float x, float y, float radius);

// Rows the lists are built from (also what the tests check).
struct MenuEquipRow {
  const stSkill* skill;
  const stAbility* ability;
  int32_t classId;
  uint8_t locked;  // slot rows beyond the skill set's slot count
  uint8_t used;    // a candidate already held by another slot
};
// Owned classes of the unit's character, at most n (the class list keeps 32).
int32_t menuEquipCollectClasses(const stChara* unit, int32_t* out, int32_t n);
// Rows 0..4 the skill set's pairs (locked beyond its slot count), 5 the class's skill and ability,
// 6 the class's second skill, 7 the unit's special attack. `skillSet` null: the unit's own.
void menuEquipCollectSlots(const stChara* unit, const uint8_t* skillSet, MenuEquipRow (&rows)[kMenuEquipSlotRows]);
// An empty first row when the slot holds something, then the skills and abilities learned in every class
// the character owns (each up to that class's level), at most n.
int32_t menuEquipCollectCandidates(const stChara* unit, uint32_t skillId, uint32_t abilityKey, MenuEquipRow* out,
                                   int32_t n);

// Class list ----------------------------------------------------------------------------------------------
WndObject* menuEquipClassListCreate(const stChara* unit, int32_t classId);
WndObject* menuEquipClassListClose(WndObject* list);
bool menuEquipClassListInput(WndObject* list);  // true when the cursor moved
bool menuEquipClassListSetChara(WndObject* list, const stChara* unit, int32_t classId);
int32_t menuEquipClassListGetClass(const WndObject* list);
int32_t menuEquipClassListGetCount(const WndObject* list);
void menuEquipClassListUpdateExp(const WndObject* list, WndObject* bar);

// Skill slot list -----------------------------------------------------------------------------------------------
// `skillSet` null: the unit's own (a class preview passes the previewed copy's).
WndObject* menuEquipSkillListCreate(const stChara* unit, int32_t row, const uint8_t* skillSet = nullptr);
WndObject* menuEquipSkillListClose(WndObject* list);
bool menuEquipSkillListInput(WndObject* list);
bool menuEquipSkillListSetChara(WndObject* list, const stChara* unit);
int32_t menuEquipSkillListGetIndex(const WndObject* list);
bool menuEquipSkillListIsUsable(const WndObject* list);
bool menuEquipSkillListIsEditable(const WndObject* list);
const stSkill* menuEquipSkillListGetSkill(const WndObject* list);
const stAbility* menuEquipSkillListGetAbility(const WndObject* list);
void menuEquipSkillListUpdateExp(const WndObject* list, WndObject* bar);

// Candidate list ------------------------------------------------------------------------------------------------
WndObject* menuEquipCandidateCreate(const stChara* unit, uint32_t skillId, uint32_t abilityKey);
WndObject* menuEquipCandidateClose(WndObject* list);
bool menuEquipCandidateInput(WndObject* list);
const stSkill* menuEquipCandidateGetSkill(const WndObject* list);
const stAbility* menuEquipCandidateGetAbility(const WndObject* list);
bool menuEquipCandidateIsUsable(const WndObject* list);
int32_t menuEquipCandidateGetCount(const WndObject* list);
void menuEquipCandidateUpdateExp(const WndObject* list, WndObject* bar);

// Puts a candidate into slot 0..4 of the unit's skill set and re-applies it; false outside the slot
// count or without a skill set.
bool menuEquipSetSkillSlot(stChara* unit, int32_t slot, const stSkill* skill, const stAbility* ability);

int32_t menuEquipTabProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
int32_t menuEquipListProc(WndObject* win, uint32_t msg, int32_t a, intptr_t b);
