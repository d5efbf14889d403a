#pragma once
// What a character knows and can use: its 90-entry skill list, the learnable abilities, the 15 skill
// slots, the player's SkillSet block (the battle's usable skills and the abilities in force, with
// the bonus parameters derived from them), the battle and event skill listings, costs and usability,
// and the recovery effect of recovery skills and items.
//
// SkillSet (340 bytes per player id in the save image), little-endian:
//   0 slot count 3..5 | 4 eight {skill id, ability key} chosen pairs | 68 class skill id |
//   72 weapon skill id | 76 u32[32] skill ids | 204 count | 208 u32[32] ability keys | 336 count

#include <cstdint>

#include "database/tables/DbRecords.h"

// The battle's per-target action result (216 bytes); only its flag word and amounts are written here.
struct RbCalcResult;
struct DbSkillArea;

namespace dbskillset {
constexpr uint32_t kSlotCount = 0;
constexpr uint32_t kPairs = 4;  // eight {u32 skill id, u32 ability key}
constexpr uint32_t kClassSkill = 68;
constexpr uint32_t kWeaponSkill = 72;
constexpr uint32_t kSkillIds = 76;
constexpr uint32_t kSkillCount = 204;
constexpr uint32_t kAbilityKeys = 208;
constexpr uint32_t kAbilityCount = 336;
constexpr int32_t kCapacity = 32;
constexpr int32_t kPairCount = 8;
constexpr int32_t kMaxSlots = 5;
}  // namespace dbskillset

constexpr int32_t kDbSkillListSize = 90;
constexpr int32_t kDbSkillAbsent = 91;  // position of a skill that is not in the list

// Fills the skill members of the character hooks and state ops (skill-set application, level skills).
void dbSkillsRegisterHooks();

// Skill kinds.
bool dbSkillIsSpecial(const stSkill* s);        // fever skills: group 0 or 3, type 6, 9 or 10
bool dbSkillIsTransformKind(const stSkill* s);  // attack kind 9 or 10
bool dbSkillIsGroup1(const stSkill* s);
bool dbSkillIsGroup2(const stSkill* s);
bool dbSkillIsCoupleSkill(const stSkill* s);  // group 2, type 7
bool dbSkillIsComboSkill(const stSkill* s);   // group 2, other types
bool dbSkillIsCostedBasic(const stSkill* s);  // group 0, a cost, type neither 6 nor 12
// A type-10 skill whose first or second combo entry names `memberId`.
bool dbSkillNamesComboMember(const stSkill* s, int32_t memberId);

// The skill list. Learning and forgetting re-apply the skill set when asked.
bool dbCharaLearnSkill(stChara* c, const stSkill* s, bool reapply);
bool dbCharaForgetSkill(stChara* c, const stSkill* s, bool reapply);
bool dbCharaHasSkill(const stChara* c, const stSkill* s);
bool dbCharaCountSkillUse(stChara* c, const stSkill* s);
int32_t dbCharaGetSkillPos(const stChara* c, int32_t skillId);  // 1..90; 91 absent; 0 for id 0
// Learns every skill owned by the character's id up to its level; the newly learned go to `out`
// while `n` allows. Returns the number written.
int32_t dbCharaLearnLevelSkills(stChara* c, const stSkill** out, int32_t n, bool reapply);
// The record has a type-10 skill naming `memberId`.
bool dbCharaHasComboSkillFor(const stChara* c, int32_t memberId);
// A type-9 skill's members (at least one) all stand in the current formation in the record's
// transformed state and, with spNeeded above 0, hold that much SP. Other types: true. The plain
// id-list test is dbSkillComboMembersIn.
bool dbCharaComboMembersReady(const stChara* c, const stSkill* s, int32_t spNeeded);

// Learnable abilities.
int32_t dbCharaGetLearnedAbilityNum(const stChara* c);
const stAbility* dbCharaGetLearnedAbility(const stChara* c, int32_t i);  // null past the end
const char* dbCharaGetLearnedAbilityName(const stChara* c, int32_t i);

// Skill slots: kinds 1..5 of three slots each ({owner id, list position}); kind 0 is the weapon.
struct DbSkillRef {
  stChara* owner = nullptr;
  const stSkill* skill = nullptr;
};
// `ref` null: the slot is emptied (the record itself with the first skill record).
bool dbCharaSetSkillSlot(stChara* c, int32_t slot, int32_t kind, const DbSkillRef* ref);
bool dbCharaGetSkillSlot(stChara* c, int32_t slot, int32_t kind, DbSkillRef* out, bool useVariant);
bool dbCharaClearForeignPairSlots(stChara* c);
const stSkill* dbCharaGetWeaponSkill(const stChara* c);

// The skill set.
uint8_t* dbCharaGetSkillSet(const stChara* c);  // players only
void dbCharaApplySkillSet(stChara* c, uint8_t* skillSet);
void dbCharaApplyAllSkillSets();
// Bonus parameters from the skill set's effects; HP keeps its share of a changed maximum.
void dbCharaRebuildBonus(stChara* c, const uint8_t* skillSet, int32_t oldHp, int32_t oldMaxHp);
bool dbCharaSetSkillSetPair(stChara* c, int32_t i, uint32_t skillId, uint32_t abilityKey);
const stSkill* dbCharaGetWeaponSkillStep(const stChara* c, int32_t a);
const stSkill* dbCharaGetClassSkill(const stChara* c);
int32_t dbCharaListAbilities(const stChara* c, const stAbility** out, int32_t n);

// Listings.
constexpr uint32_t kDbListAll = 0x800;
constexpr uint32_t kDbListGroup2 = 0x80;
constexpr uint32_t kDbListCouple = 0x100;
constexpr uint32_t kDbListBasic = 0x200;
constexpr uint32_t kDbListSpecial = 0x400;
int32_t dbCharaListSkillsBy(const stChara* c, uint32_t flags, const stSkill** out, int32_t n);
int32_t dbCharaListSkills(const stChara* c, const stSkill** out, int32_t n);
int32_t dbCharaCountComboSkills(const stChara* c, uint32_t flags);
struct DbCharaSkillPair {
  const stChara* chara = nullptr;
  const stSkill* skill = nullptr;
};
int32_t dbCharaListComboSkills(const stChara* c, uint32_t flags, DbCharaSkillPair* out, int32_t n);

// Costs and checks; `effects` is a 130-word effect table or null (computed with the skill set).
int32_t dbCharaGetSkillCost(const stChara* c, const stSkill* s, const int32_t* effects);
int32_t dbCharaGetSpecialCost(const stChara* c, const stSkill* s, const int32_t* effects);
bool dbCharaCanUseSkill(const stChara* c, const stSkill* s, const int32_t* effects, bool useMaxSp);
float dbCharaGetSkillRange(const stChara* c, const stSkill* s);
// The skill's area; a circle of radius above 0 grows by effect 98 (type 12) or 99 (other types) when
// that effect is positive. False only for a null out.
bool dbCharaGetSkillArea(const stChara* c, const stSkill* s, DbSkillArea* out);

// Recovery. With a null result the effect is only tested.
bool dbApplyRecoveryEffect(const stSkill* s, const stChara* user, stChara* target, RbCalcResult* result);
bool dbItemApplyRecovery(const stItem* item, stChara* target, RbCalcResult* result);
bool dbItemCanApplyRecovery(const stItem* item, stChara* target);
