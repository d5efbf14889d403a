// The skill list, learnable abilities, skill slots, skill-set application, listings, costs and the
// recovery effect.

#include "database/state/DbSkills.h"

#include <cstring>
#include <initializer_list>

#include "base/Log.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbParty.h"
#include "database/state/DbRecordRules.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTableDefs.h"
#include "database/tables/DbTables.h"

using namespace dbchara;
namespace ss = dbskillset;

namespace {

constexpr uint32_t kSkillEntry = 8;  // {u32 id, i32 uses}
constexpr uint32_t kLearnableEntries = 5;
constexpr uint32_t kLearnableEntry = 12;  // {key, minimum level, event flag}
constexpr int32_t kSlotKinds = 5;
constexpr int32_t kSlotsPerKind = 3;
constexpr uint32_t kComboEntries = 244;  // four {u16 character id, u16 word}
constexpr uint32_t kItemAbilityEquipSlots = 5;
constexpr uint32_t kFormationAbility = 8;
constexpr uint32_t kHeaderSkill = 12;
constexpr uint32_t kHeaderAbility = 16;
constexpr uint32_t kHeaderClassSkill = 20;
constexpr uint32_t kClassEntrySlots = 96;
constexpr int32_t kDefaultSlots = 3;
// A finished plan of this kind, with an id from 100 to 1000 and the character as its first target,
// is worth one extra slot in slotCountOf.
constexpr int32_t kSlotPlanKind = 7;
constexpr int32_t kSlotPlanFirst = 100;
constexpr int32_t kSlotPlanLast = 1000;
constexpr uint32_t kTransEntrySkills = 4;     // four u32 after the i32 minimum level
constexpr uint32_t kTransEntryAbilities = 20;  // then four u32 keys
// Bound for the skills taken from the character's own list; Collected has 16 more places for what
// class, pairs, equipment and formation add.
constexpr int32_t kCollectCap = 128;
constexpr int32_t kTransformMenuFlag = 24;
constexpr int32_t kSpecialMenuFlag = 28;
constexpr int32_t kSpecialCost = 1250;
// Number of bytes dbApplyRecoveryEffect clears in the result, so it must agree with the size of
// RbCalcResult.
constexpr uint32_t kResultSize = 216;
constexpr uint32_t kResultHp = 4;
constexpr uint32_t kResultSp = 12;
constexpr uint32_t kResultHpUp = 0x80;
constexpr uint32_t kResultSpUp = 0x200;

// Effect ids are shifted by one in the table: effect 29 is read from element 30.
int32_t effect(const int32_t* table, int32_t id) { return table[id + 1]; }

uint32_t skillAt(const stChara* c, int32_t i) { return dbU32(c, kSkills + kSkillEntry * static_cast<uint32_t>(i)); }

// Id 0 marks a free entry and is therefore never found. The result is a 0-based position, or -1
// for a missing skill or a null character.
int32_t indexOf(const stChara* c, uint32_t id) {
  if (c == nullptr || id == 0) return -1;
  for (int32_t i = 0; i < kDbSkillListSize; ++i) {
    if (skillAt(c, i) == id) return i;
  }
  return -1;
}

// Only players have a skill set; for others, and while the hook is not installed, the result is
// null and callers treat it as no set.
uint8_t* skillSetOf(const stChara* c) {
  const auto fn = dbCharaHooks().skillSet;
  return fn != nullptr && dbCharaIsPlayer(c) ? fn(dbCharaGetId(c)) : nullptr;
}

// Harmless for non-players: their set is null and dbCharaApplySkillSet returns at once.
void reapply(stChara* c) { dbCharaApplySkillSet(c, skillSetOf(c)); }

// Reports a missing hook before looking at the id, and id 0 gives null without a search.
stChara* partyMember(int32_t id) {
  const auto fn = dbCharaHooks().searchPartyMember;
  if (fn == nullptr) {
    dbHookMissing("the party member search");
    return nullptr;
  }
  return id != 0 ? fn(id) : nullptr;
}

// The record of a list entry, as its transformed variant while the character is transformed.
const stSkill* listedSkill(const stChara* c, uint32_t id) {
  // An id above 0x7FFFFFFF would turn negative in the search's signed parameter.
  if (id == 0 || id > 0x7FFFFFFFu) return nullptr;
  const stSkill* s = dbSearchSkill(static_cast<int32_t>(id));
  if (s != nullptr && dbCharaIsTransformed(c)) s = dbSkillGetTransVariant(s);
  return s;
}

// Group 1 skills answer to a mode (flags & 3) and a mask (flags >> 2) against their per-mode byte.
bool passesMode(const stSkill* s, uint32_t flags) {
  // Mode 3 matches nothing, which is why callers that want no mode filter pass 3 in the low bits.
  // Flags of 6 mean mode 2 with mask 1, so the skill passes when bit 0 of its mode 2 byte is set.
  const int32_t mode = static_cast<int32_t>(flags & 3u);
  return dbSkillIsGroup1(s) && mode < 3 && ((flags >> 2) & dbSkillGetBitSet(s, mode)) != 0;
}

// An entry needs a key and at least one condition, and each condition given must hold. Level 10
// with flag 0 opens at level 10; level 0 with flag 5 opens once event flag 5 is set; with both at
// 0 it stays closed.
bool learnableOpen(const stChara* c, uint32_t i) {
  const uint32_t at = kLearnable + kLearnableEntry * i;
  const uint32_t key = dbU32(c, at), level = dbU32(c, at + 4), flag = dbU32(c, at + 8);
  if (key == 0 || (level == 0 && flag == 0)) return false;
  if (static_cast<uint32_t>(dbCharaGetLevel(c)) < level) return false;
  if (flag == 0) return true;
  // The flag number comes from the record, so it is checked against the flag array before it is
  // used as an index.
  return flag < static_cast<uint32_t>(dbimg::kEventFlagCount) && dbGetEventFlag(static_cast<int32_t>(flag)) != 0;
}

// An ability key names a record only when the search finds that very key (a miss gives the first).
const stAbility* abilityOf(uint32_t key) {
  if (key == 0 || key > 0x7FFFFFFFu) return nullptr;
  const stAbility* a = dbSearchAbility(static_cast<int32_t>(key));
  return a != nullptr && static_cast<uint32_t>(dbItemGetId(a)) == key ? a : nullptr;
}

// Gives null for id 0 and for ids that do not fit the signed search, so results can go straight
// into Collected::add. Unlike listedSkill it does not switch to the transformed variant.
const stSkill* skillOf(uint32_t id) {
  return id != 0 && id <= 0x7FFFFFFFu ? dbSearchSkill(static_cast<int32_t>(id)) : nullptr;
}

// Gathers skills and abilities in the order they are found. Null entries and those past the
// arrays' end are dropped, so callers can add lookup results unchecked.
struct Collected {
  const stSkill* skills[kCollectCap + 16] = {};
  int32_t skillCount = 0;
  const stAbility* abilities[kCollectCap + 16] = {};
  int32_t abilityCount = 0;
  void add(const stSkill* s) {
    if (s != nullptr && skillCount < kCollectCap + 16) skills[skillCount++] = s;
  }
  void add(const stAbility* a) {
    if (a != nullptr && abilityCount < kCollectCap + 16) abilities[abilityCount++] = a;
  }
};

// Starts from the class's slot count, adds one for each matching finished plan and limits the sum
// to 0..kMaxSlots. A class entry with 3 and two finished plans give 5 before the limit. Without an
// entry the start is 3.
int32_t slotCountOf(const stChara* c) {
  int32_t slots = kDefaultSlots;
  const auto entryOf = dbStateOps().classLevelEntry;
  if (entryOf != nullptr) {
    // The entry for level 1 is used whatever level the character has.
    const DbClassParamEntry* entry = entryOf(dbCharaGetClassId(c), 1);
    if (entry != nullptr) slots = dbI32(entry, kClassEntrySlots);
  } else {
    dbHookMissing("the class level entry");
  }
  const auto done = dbCharaHooks().planDone;
  if (done == nullptr) {
    dbHookMissing("the plan-done test");
  } else {
    const uint32_t plans = dbTableGetNum(kDbPlan);
    for (uint32_t i = 0; i < plans; ++i) {
      const auto* plan = reinterpret_cast<const stPlan*>(dbTableGet(kDbPlan, i));
      const int32_t id = dbPlanGetId(plan);
      // The cheap id and kind tests come first, so the target and the plan-done hook are consulted
      // for slot plans only.
      if (id < kSlotPlanFirst || id > kSlotPlanLast || dbPlanGetKind(plan) != kSlotPlanKind) continue;
      if (dbPlanGetTarget(plan, 0) == dbCharaGetId(c) && done(id)) ++slots;
    }
  }
  return dbClampInt(slots, 0, ss::kMaxSlots);
}

// Link values 0 and 1 name no player record; only larger ones are searched.
const stChara* linkedPlayer(const stChara* c) {
  const uint32_t link = dbCharaGetLinkValue(c);
  return link > 1 && link <= 0x7FFFFFFFu ? dbSearchCharaPlayer(static_cast<int32_t>(link)) : nullptr;
}

// Writes all kCapacity places and fills those past n with 0, so a shorter list leaves nothing
// behind from a longer one.
void writeList(uint8_t* set, uint32_t at, uint32_t countAt, const uint32_t* ids, int32_t n, const stChara* c,
               const char* what) {
  // The stored count is cut along with the list, so it cannot exceed the number of ids present.
  // What was collected first is what stays.
  if (n > ss::kCapacity) {
    QV_LOG_WARN("skill set of character %d: %d %s collected, the first %d kept", dbCharaGetId(c), n, what,
                ss::kCapacity);
    n = ss::kCapacity;
  }
  for (int32_t i = 0; i < ss::kCapacity; ++i) dbImageSetU32(set, at + 4u * i, i < n ? ids[i] : 0);
  dbImageSetU32(set, countAt, static_cast<uint32_t>(n));
}

}  // namespace

// ---- Skill kinds ------------------------------------------------------------------------------------

bool dbSkillIsSpecial(const stSkill* s) {
  const uint8_t group = dbSkillGetGroup(s), type = dbSkillGetType(s);
  return s != nullptr && (group == 0 || group == 3) && (type == 6 || type == 9 || type == 10);
}
bool dbSkillIsTransformKind(const stSkill* s) {
  const uint8_t kind = dbSkillGetAttackKind(s);
  return s != nullptr && (kind == 9 || kind == 10);
}
bool dbSkillIsGroup1(const stSkill* s) { return s != nullptr && dbSkillGetGroup(s) == 1; }
bool dbSkillIsGroup2(const stSkill* s) { return s != nullptr && dbSkillGetGroup(s) == 2; }
bool dbSkillIsCoupleSkill(const stSkill* s) { return dbSkillIsGroup2(s) && dbSkillGetType(s) == 7; }
// Together with the couple test this splits group 2 in two: type 7 is a couple skill and every
// other type a combo skill.
bool dbSkillIsComboSkill(const stSkill* s) { return dbSkillIsGroup2(s) && dbSkillGetType(s) != 7; }
bool dbSkillIsCostedBasic(const stSkill* s) {
  const uint8_t type = dbSkillGetType(s);
  // Type 6 in group 0 belongs to dbSkillIsSpecial and type 12 is handled as recovery, so neither
  // counts as a basic skill.
  return s != nullptr && dbSkillGetGroup(s) == 0 && dbU16(s, 16) != 0 && type != 6 && type != 12;
}

bool dbSkillNamesComboMember(const stSkill* s, int32_t memberId) {
  // Member id 0 is refused, as it would match an empty combo entry. Only type 10 skills can name a
  // member.
  if (s == nullptr || memberId == 0 || dbSkillGetType(s) != 10) return false;
  // The entries are 4 bytes apart with the character id in the first half; the first two entries
  // are compared.
  return dbU16(s, kComboEntries) == memberId || dbU16(s, kComboEntries + 4) == memberId;
}

// ---- Skill list -------------------------------------------------------------------------------------

bool dbCharaLearnSkill(stChara* c, const stSkill* s, bool again) {
  const uint16_t id = dbSkillGetId(s);
  // A skill already in the list is refused, so learning never creates a duplicate entry.
  if (id == 0 || !dbCharaIsWritable(c) || indexOf(c, id) >= 0) return false;
  bool stored = false;
  for (int32_t i = 0; i < kDbSkillListSize && !stored; ++i) {
    // Takes the first free entry, which may be a gap left by dbCharaForgetSkill, so list order is
    // not learning order.
    if (skillAt(c, i) != 0) continue;
    dbPutU32(c, kSkills + kSkillEntry * i, id);
    dbPutU32(c, kSkills + kSkillEntry * i + 4, 0);
    stored = true;
  }
  // The rebuild also runs when the list was full and nothing was stored; only the return value
  // tells the two apart.
  if (again) reapply(c);
  return stored;
}

bool dbCharaForgetSkill(stChara* c, const stSkill* s, bool again) {
  const uint16_t id = dbSkillGetId(s);
  if (id == 0 || !dbCharaIsWritable(c)) return false;
  // Goes through the whole list without stopping at the first match, and the other entries keep
  // their positions, which the skill slots refer to. The result is true even if the skill was not
  // there.
  for (int32_t i = 0; i < kDbSkillListSize; ++i) {
    if (skillAt(c, i) != id) continue;
    dbPutU32(c, kSkills + kSkillEntry * i, 0);
    dbPutU32(c, kSkills + kSkillEntry * i + 4, 0);
  }
  if (again) reapply(c);
  return true;
}

bool dbCharaHasSkill(const stChara* c, const stSkill* s) { return indexOf(c, dbSkillGetId(s)) >= 0; }

bool dbCharaCountSkillUse(stChara* c, const stSkill* s) {
  const int32_t i = indexOf(c, dbSkillGetId(s));
  // False means the skill is not in the list. A counter that is not raised still gives true.
  if (i < 0) return false;
  const uint32_t at = kSkills + kSkillEntry * i + 4;
  const int32_t uses = dbI32(c, at);
  // -1 marks a counter that is not kept; the top stops the count instead of wrapping into it.
  if (uses != -1 && uses != INT32_MAX && dbCharaIsWritable(c)) dbPutU32(c, at, static_cast<uint32_t>(uses + 1));
  return true;
}

int32_t dbCharaGetSkillPos(const stChara* c, int32_t skillId) {
  // Three answers are possible: 0 when no skill is asked for, a position from 1 upwards when
  // found, and kDbSkillAbsent when missing.
  if (skillId == 0) return 0;
  const int32_t i = indexOf(c, static_cast<uint32_t>(skillId));
  return i >= 0 ? i + 1 : kDbSkillAbsent;
}

int32_t dbCharaLearnLevelSkills(stChara* c, const stSkill** out, int32_t n, bool again) {
  // The result counts the skills written to out, not those learned: with a null out, as the
  // registered hook passes, it is 0 although skills were learned.
  if (!dbCharaIsWritable(c)) return 0;
  const int32_t id = dbCharaGetId(c);
  const int32_t level = dbCharaGetLevel(c);
  int32_t written = 0;
  const uint32_t count = dbGetSkillNum();
  // Record 0 is left out; it is the first record, which dbCharaSetSkillSlot uses to empty a slot.
  for (uint32_t i = 1; i < count; ++i) {
    const stSkill* s = dbGetSkill(i);
    if (s == nullptr || dbSkillGetOwner(s) != id || dbSkillGetLearnLevel(s) > level) continue;
    // Learning comes first in the condition, so it happens for every matching skill even after out
    // is full.
    if (dbCharaLearnSkill(c, s, again) && out != nullptr && written < n) out[written++] = s;
  }
  return written;
}

bool dbCharaHasComboSkillFor(const stChara* c, int32_t memberId) {
  if (c == nullptr || memberId == 0) return false;
  for (int32_t i = 0; i < kDbSkillListSize; ++i) {
    // Free entries need no test of their own: skillOf gives null for id 0 and the callee answers
    // false.
    if (dbSkillNamesComboMember(skillOf(skillAt(c, i)), memberId)) return true;
  }
  return false;
}

bool dbCharaComboMembersReady(const stChara* c, const stSkill* s, int32_t spNeeded) {
  int32_t ids[4] = {};
  int32_t n = 0;
  for (int32_t slot = 0; slot < 4; ++slot) {
    // Empty formation slots are skipped, so the ids are packed at the front: members 7, 0, 9, 0
    // are passed as 7, 9 with a count of 2.
    if (const int32_t id = dbGetFormationMember(slot); id != 0) ids[n++] = id;
  }
  return dbSkillComboMembersReady(s, ids, n, c != nullptr && dbCharaIsTransformed(c), spNeeded);
}

// ---- Learnable abilities ------------------------------------------------------------------------------

int32_t dbCharaGetLearnedAbilityNum(const stChara* c) {
  int32_t n = 0;
  // The null test covers the whole term, so a null character counts as having no open entries.
  for (uint32_t i = 0; i < kLearnableEntries; ++i) n += c != nullptr && learnableOpen(c, i) ? 1 : 0;
  return n;
}

const stAbility* dbCharaGetLearnedAbility(const stChara* c, int32_t i) {
  // The index counts open entries only. With entries 0 and 2 open, index 1 gives the ability of
  // entry 2. The null returned past the last one is what ends the loops in dbCharaApplySkillSet
  // and dbCharaListAbilities.
  if (c == nullptr || i < 0) return nullptr;
  for (uint32_t k = 0; k < kLearnableEntries; ++k) {
    if (!learnableOpen(c, k)) continue;
    if (i-- == 0) return dbSearchAbility(dbI32(c, kLearnable + kLearnableEntry * k));
  }
  return nullptr;
}

const char* dbCharaGetLearnedAbilityName(const stChara* c, int32_t i) {
  const stAbility* a = dbCharaGetLearnedAbility(c, i);
  // When nothing is open at that index, the name of the first item record is returned instead.
  return dbItemGetName(a != nullptr ? a : dbGetItemFirst());
}

// ---- Skill slots ------------------------------------------------------------------------------------

bool dbCharaSetSkillSlot(stChara* c, int32_t slot, int32_t kind, const DbSkillRef* ref) {
  if (!dbCharaIsWritable(c)) return false;
  const stChara* owner = c;
  // A null ref means the first skill record on the character itself. If its id is 0, position 0 is
  // stored, which reads back as an empty slot.
  const stSkill* skill = dbGetSkillFirst();
  if (ref != nullptr) {
    if (ref->owner == nullptr || ref->skill == nullptr) return false;
    owner = ref->owner;
    skill = ref->skill;
  }
  int32_t position = 0;
  if (dbSkillGetId(skill) != 0) {
    // The skill must be in its owner's list, because a slot stores the owner and the list
    // position, not the skill id. Whatever that entry holds later is what the slot yields.
    const int32_t i = indexOf(owner, dbSkillGetId(skill));
    if (i < 0) return false;
    position = i + 1;
  }
  if (kind < 1 || kind > kSlotKinds || slot < 0 || slot >= kSlotsPerKind) return false;
  // Each slot is 4 bytes, the owner id and then the position, with three slots per kind. Kind 2,
  // slot 1 is index 4, at byte 16.
  const uint32_t at = kSkillSlots + 4u * static_cast<uint32_t>((kind - 1) * kSlotsPerKind + slot);
  dbPutU16(c, at, static_cast<uint16_t>(dbCharaGetId(owner)));
  dbPutU16(c, at + 2, static_cast<uint16_t>(position));
  return true;
}

bool dbCharaGetSkillSlot(stChara* c, int32_t slot, int32_t kind, DbSkillRef* out, bool useVariant) {
  DbSkillRef ref;
  bool ok = false;
  if (kind == 0) {
    // Kind 0 is the equipped weapon's skill, which is not stored in the slots, so the slot number
    // is ignored.
    ref = {c, dbCharaGetWeaponSkill(c)};
    if (useVariant && dbCharaIsTransformed(c)) ref.skill = dbSkillGetTransVariant(ref.skill);
    ok = true;
  } else if (kind >= 1 && kind <= kSlotKinds && slot >= 0 && slot < kSlotsPerKind) {
    const uint32_t at = kSkillSlots + 4u * static_cast<uint32_t>((kind - 1) * kSlotsPerKind + slot);
    const uint16_t ownerId = dbU16(c, at), position = dbU16(c, at + 2);
    // A position past the skill list fails before out is written.
    if (position > kDbSkillListSize) return false;
    ref = {c, dbGetSkillFirst()};
    ok = true;
    // An owner or position of 0 is an empty slot: the call succeeds and gives the first skill
    // record.
    if (ownerId != 0 && position != 0) {
      stChara* owner = partyMember(ownerId);
      if (owner == nullptr) {
        // An owner who is not found makes the call fail, yet out still receives the character with
        // the first skill record.
        ok = false;
      } else {
        // The stored position starts at 1, hence the minus one. The variant depends on whether the
        // owner is transformed, not on the character holding the slot.
        ref = {owner, skillOf(skillAt(owner, position - 1))};
        if (useVariant && dbCharaIsTransformed(owner)) ref.skill = dbSkillGetTransVariant(ref.skill);
      }
    }
  } else {
    return false;
  }
  if (out != nullptr) *out = ref;
  return ok;
}

bool dbCharaClearForeignPairSlots(stChara* c) {
  if (!dbCharaIsWritable(c)) return false;
  bool cleared = false;
  for (int32_t slot = 0; slot < kSlotsPerKind; ++slot) {
    // Only the last kind is visited, slot indexes 12 to 14. Entries that are empty or name the
    // character itself are kept.
    const uint32_t at = kSkillSlots + 4u * static_cast<uint32_t>((kSlotKinds - 1) * kSlotsPerKind + slot);
    const uint16_t owner = dbU16(c, at);
    if (owner == 0 || owner == dbCharaGetId(c)) continue;
    // One 4-byte write clears the owner and the position together.
    dbPutU32(c, at, 0);
    cleared = true;
  }
  return cleared;
}

const stSkill* dbCharaGetWeaponSkill(const stChara* c) {
  // Equipment slot 0 holds the weapon; a skill id of 0 gives null.
  return skillOf(dbItemGetSkillId(dbCharaGetEquipItem(c, 0)));
}

// ---- Skill set --------------------------------------------------------------------------------------

uint8_t* dbCharaGetSkillSet(const stChara* c) { return skillSetOf(c); }

// Rebuilds the set from its sources: learned skills and abilities, class header, transformation
// entry or chosen pairs, equipment, then formation. The order is a priority, since writeList keeps
// the first entries when too many are collected. Bonus parameters and HP follow from the finished
// set.
void dbCharaApplySkillSet(stChara* c, uint8_t* set) {
  if (set == nullptr || !dbCharaIsWritable(c)) return;
  // Taken before anything changes, because dbCharaRebuildBonus scales HP by the old maximum.
  const int32_t hp = dbCharaGetHp(c);
  const int32_t maxHp = dbCharaGetMaxHp(c);
  // The pairs are not cleared: they are the player's choice and serve as input further down.
  for (uint32_t at : {ss::kClassSkill, ss::kWeaponSkill, ss::kSkillCount, ss::kAbilityCount}) dbImageSetU32(set, at, 0);
  for (int32_t i = 0; i < ss::kCapacity; ++i) {
    dbImageSetU32(set, ss::kSkillIds + 4u * i, 0);
    dbImageSetU32(set, ss::kAbilityKeys + 4u * i, 0);
  }
  const bool player = dbCharaIsPlayer(c);
  const int32_t slots = player ? slotCountOf(c) : 0;
  if (player) dbImageSetU32(set, ss::kSlotCount, static_cast<uint32_t>(slots));

  Collected collected;
  const stSkill* listed[kCollectCap];
  // The all flag takes every listed skill, and mode 3 adds no mode filter. A transformed
  // character's skills arrive here as their variants.
  const int32_t n = dbCharaListSkillsBy(c, kDbListAll | 3u, listed, kCollectCap);
  for (int32_t i = 0; i < n; ++i) collected.add(listed[i]);
  for (int32_t i = 0; const stAbility* a = dbCharaGetLearnedAbility(c, i); ++i) collected.add(a);

  const int32_t classId = dbCharaGetClassId(c);
  const stClassHeader* own = classId > 0 ? dbSearchClassHeader(classId) : nullptr;
  const stClassHeader* header = own;
  const stChara* linked = linkedPlayer(c);
  bool linkedHeader = false;
  if (player && own != nullptr) {
    const int32_t linkedClass = dbCharaGetClassId(linked);
    const stClassHeader* other = linked != nullptr && linkedClass > 0 ? dbSearchClassHeader(linkedClass) : nullptr;
    if (other != nullptr) {
      // A linked player with a class of its own replaces the character's header for the class
      // skill, skill and ability below.
      header = other;
      linkedHeader = true;
    }
    collected.add(skillOf(dbU32(header, kHeaderSkill)));
    collected.add(abilityOf(dbU32(header, kHeaderAbility)));
    if (linkedHeader) {
      // The entry is chosen by link value and level; a null entry ends the loop before it starts.
      const uint8_t* entry = dbGetTransSkillEntry(static_cast<int32_t>(dbCharaGetLinkValue(c)), dbCharaGetLevel(c));
      for (uint32_t k = 0; entry != nullptr && k < 4; ++k) {
        collected.add(skillOf(dbU32(entry, kTransEntrySkills + 4 * k)));
        collected.add(abilityOf(dbU32(entry, kTransEntryAbilities + 4 * k)));
      }
    } else {
      // Only the first pairs, as many as there are slots, take effect. Later ones stay stored and
      // count again once the character gains slots.
      for (int32_t i = 0; i < slots; ++i) {
        collected.add(skillOf(static_cast<uint32_t>(dbImageGetI32(set, ss::kPairs + 8u * i))));
        collected.add(abilityOf(static_cast<uint32_t>(dbImageGetI32(set, ss::kPairs + 8u * i + 4))));
      }
    }
  }
  if (player) {
    for (uint32_t slot = 0; slot < kItemAbilityEquipSlots; ++slot) {
      collected.add(abilityOf(dbItemGetAbilityKey(dbCharaGetEquipItem(c, static_cast<int32_t>(slot)))));
    }
    const auto formation = dbCharaHooks().currentFormation;
    if (formation != nullptr) {
      collected.add(abilityOf(dbU32(formation(), kFormationAbility)));
    } else {
      dbHookMissing("the current formation");
    }
    // This returns before the lists are written, so what was collected up to here is discarded and
    // the bonus parameters are not rebuilt.
    if (dbCharaGetId(c) == 0 || own == nullptr) {
      // Without a class the character keeps an empty set rather than skills it cannot be granted.
      QV_LOG_WARN("skill set of character %d: class %d has no header; nothing applied", dbCharaGetId(c), classId);
      return;
    }
    // While linked, the weapon skill comes from the linked player's weapon.
    const stChara* weaponOwner = linked != nullptr ? linked : c;
    dbImageSetU32(set, ss::kWeaponSkill, dbItemGetSkillId(dbCharaGetEquipItem(weaponOwner, 0)));
    dbImageSetU32(set, ss::kClassSkill, dbU32(header, kHeaderClassSkill));
  }

  // Used for both lists in turn, so it has to be as long as the arrays in Collected.
  uint32_t ids[kCollectCap + 16];
  for (int32_t i = 0; i < collected.skillCount; ++i) ids[i] = dbSkillGetId(collected.skills[i]);
  writeList(set, ss::kSkillIds, ss::kSkillCount, ids, collected.skillCount, c, "skills");
  for (int32_t i = 0; i < collected.abilityCount; ++i) ids[i] = static_cast<uint32_t>(dbItemGetId(collected.abilities[i]));
  writeList(set, ss::kAbilityKeys, ss::kAbilityCount, ids, collected.abilityCount, c, "abilities");

  // Must come last, since the ability effects are computed from the set just written.
  dbCharaRebuildBonus(c, set, hp, maxHp);
}

void dbCharaApplyAllSkillSets() {
  for (int32_t i = 0; i < dbimg::kRosterSize; ++i) {
    stChara* c = dbGetRosterRecord(i);
    // Roster records with id 0 are unused and are skipped.
    if (dbCharaGetId(c) != 0) reapply(c);
  }
}

// The last two parameters are HP and maximum HP from before the change; a negative one rebuilds
// the bonuses and leaves HP alone.
void dbCharaRebuildBonus(stChara* c, const uint8_t* set, int32_t h0, int32_t m0) {
  if (!dbCharaIsWritable(c)) return;
  // Clears every bonus first, including those that no line below fills in.
  for (int32_t k = 0; k < kParamCount; ++k) dbPutU32(c, kBonusParams + 4u * k, 0);
  int32_t t[kEffectTableSize];
  dbCharaGetAbilityTableFor(c, set, t, true);
  // Adds in 64 bits and limits the total to the 32-bit range, so large effects stop at the end
  // instead of wrapping.
  auto sum = [&](std::initializer_list<int32_t> ids) {
    int64_t v = 0;
    for (int32_t id : ids) v += effect(t, id);
    return static_cast<uint32_t>(static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : v)));
  };
  dbPutU32(c, kBonusParams + 0, sum({117}));
  // Four effects are shared between two parameters each: 118 counts here and at offset 16, 119 at
  // 20 and 24, 120 here and at 20, 121 at 16 and 24.
  dbPutU32(c, kBonusParams + 12, sum({122, 120, 118}));
  dbPutU32(c, kBonusParams + 16, sum({123, 121, 118}));
  dbPutU32(c, kBonusParams + 20, sum({124, 120, 119}));
  dbPutU32(c, kBonusParams + 24, sum({125, 121, 119}));
  dbPutU32(c, kBonusParams + 28, sum({126}));
  dbPutU32(c, kBonusParams + 32, sum({127}));
  dbPutU32(c, kBonusParams + 40, sum({128}));

  if (h0 < 0 || m0 < 0) return;
  // Read after the bonuses are written, to be compared with the old maximum. When either is 0 or
  // both are equal, HP stays as it is.
  const int32_t m = dbCharaGetMaxHp(c);
  if (m == 0 || m0 == 0 || m == m0) return;
  // HP keeps its share of the maximum; whole-number arithmetic so 30 of 100 becomes exactly 60 of 200.
  const int64_t share = h0 >= m0 ? m : static_cast<int64_t>(m) * h0 / m0;
  int32_t hp = static_cast<int32_t>(share < 0 ? 0 : (share > m ? m : share));
  // Rounding down could kill a living character: 1 of 100 scaled to a maximum of 50 gives 0 and is
  // raised to 1.
  if (hp < 1 && h0 >= 1 && dbCharaGetHp(c) >= 1) hp = 1;
  dbCharaSetHp(c, hp);
}

bool dbCharaSetSkillSetPair(stChara* c, int32_t i, uint32_t skillId, uint32_t abilityKey) {
  uint8_t* set = skillSetOf(c);
  if (set == nullptr || i < 0 || i >= ss::kPairCount) return false;
  // The ids are stored as given. An id or key without a matching record is passed over by skillOf
  // and abilityOf when the set is applied.
  dbImageSetU32(set, ss::kPairs + 8u * i, skillId);
  dbImageSetU32(set, ss::kPairs + 8u * i + 4, abilityKey);
  dbCharaApplySkillSet(c, set);
  return true;
}

const stSkill* dbCharaGetWeaponSkillStep(const stChara* c, int32_t a) {
  const uint8_t* set = skillSetOf(c);
  if (set == nullptr) return nullptr;
  // Steps from the weapon skill's id by plain addition, so 40 with a step of 2 asks for skill 42.
  // The sum is 64-bit to keep it from overflowing before the range test.
  const int64_t id = static_cast<int64_t>(dbImageGetI32(set, ss::kWeaponSkill)) + a;
  return id > 0 && id <= INT32_MAX ? dbSearchSkill(static_cast<int32_t>(id)) : nullptr;
}

const stSkill* dbCharaGetClassSkill(const stChara* c) {
  const uint8_t* set = skillSetOf(c);
  return set != nullptr ? skillOf(static_cast<uint32_t>(dbImageGetI32(set, ss::kClassSkill))) : nullptr;
}

int32_t dbCharaListAbilities(const stChara* c, const stAbility** out, int32_t n) {
  if (c == nullptr || out == nullptr) return 0;
  int32_t written = 0;
  // Players are read from the applied set, which includes class, equipment and formation
  // abilities. Others have no set, so their open learnable entries are listed directly.
  if (dbCharaIsPlayer(c)) {
    const uint8_t* set = skillSetOf(c);
    if (set == nullptr) return 0;
    // The count comes from saved data, so it is limited to the list's capacity before it drives
    // the loop.
    const int32_t count = dbClampInt(dbImageGetI32(set, ss::kAbilityCount), 0, ss::kCapacity);
    for (int32_t i = 0; i < count && written < n; ++i) {
      const stAbility* a = abilityOf(static_cast<uint32_t>(dbImageGetI32(set, ss::kAbilityKeys + 4u * i)));
      if (a != nullptr) out[written++] = a;
    }
    return written;
  }
  for (int32_t i = 0; written < n; ++i) {
    const stAbility* a = dbCharaGetLearnedAbility(c, i);
    if (a == nullptr) break;
    out[written++] = a;
  }
  return written;
}

// ---- Listings ---------------------------------------------------------------------------------------

int32_t dbCharaListSkillsBy(const stChara* c, uint32_t flags, const stSkill** out, int32_t n) {
  if (c == nullptr || out == nullptr) return 0;
  int32_t written = 0;
  for (int32_t i = 0; i < kDbSkillListSize && written < n; ++i) {
    const stSkill* s = listedSkill(c, skillAt(c, i));
    if (s == nullptr) continue;
    // One matching test is enough. The mode test at the end does not depend on a list flag.
    const bool take = (flags & kDbListAll) != 0 || ((flags & kDbListGroup2) != 0 && dbSkillIsGroup2(s)) ||
                      ((flags & kDbListCouple) != 0 && dbSkillIsCoupleSkill(s)) ||
                      ((flags & kDbListBasic) != 0 && (dbSkillIsCostedBasic(s) || dbSkillIsTransformKind(s))) ||
                      ((flags & kDbListSpecial) != 0 && dbSkillIsSpecial(s)) || passesMode(s, flags);
    if (take) out[written++] = s;
  }
  return written;
}

int32_t dbCharaListSkills(const stChara* c, const stSkill** out, int32_t n) {
  if (c == nullptr || out == nullptr) return 0;
  // Non-players have no set and get their own skill list without the menu filters below.
  if (!dbCharaIsPlayer(c)) return dbCharaListSkillsBy(c, kDbListAll | 3u, out, n);
  const uint8_t* set = skillSetOf(c);
  if (set == nullptr) return 0;
  const int32_t count = dbClampInt(dbImageGetI32(set, ss::kSkillCount), 0, ss::kCapacity);
  const bool transformMenu = dbGetSystemFlag(kTransformMenuFlag) != 0 && !dbCharaIsTransformBlocked(c);
  const bool specialMenu = dbGetSystemFlag(kSpecialMenuFlag) != 0;
  int32_t written = 0;
  for (int32_t i = 0; i < count && written < n; ++i) {
    const stSkill* s = skillOf(static_cast<uint32_t>(dbImageGetI32(set, ss::kSkillIds + 4u * i)));
    if (s == nullptr) continue;
    // The kind decides which menu applies: a transform skill is judged by the transform menu
    // alone, even if it is also special. Skills of neither kind always pass.
    if (dbSkillIsTransformKind(s) ? !transformMenu : dbSkillIsSpecial(s) && !specialMenu) continue;
    // The set stores ids, so the variant is chosen on each read from the character's present
    // state.
    out[written++] = dbCharaIsTransformed(c) ? dbSkillGetTransVariant(s) : s;
  }
  return written;
}

namespace {

// The mode's combo type: modes 0, 1 and 2 take combo types 0, 2 and 1; mode 3 none.
int32_t comboTypeOf(uint32_t flags) {
  // The -1 for mode 3 equals no skill type, since types are unsigned bytes.
  constexpr int32_t kTypes[4] = {0, 2, 1, -1};
  return kTypes[flags & 3u];
}

// The partner's couple skills, for players with a couple partner and the group-2 flag.
template <typename Visit>
void forPartnerCoupleSkills(const stChara* c, uint32_t flags, Visit visit) {
  // The visitor returns false to end the walk early. Nothing is visited when the partner id is 0
  // or the partner is not found in the party.
  if ((flags & kDbListGroup2) == 0 || !dbCharaIsPlayer(c) || dbCharaGetPartnerId(c) == 0) return;
  const stChara* partner = partyMember(dbCharaGetPartnerId(c));
  if (partner == nullptr) return;
  for (int32_t i = 0; i < kDbSkillListSize; ++i) {
    const stSkill* s = listedSkill(partner, skillAt(partner, i));
    if (dbSkillIsCoupleSkill(s) && !visit(partner, s)) return;
  }
}

}  // namespace

int32_t dbCharaCountComboSkills(const stChara* c, uint32_t flags) {
  if (c == nullptr) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < kDbSkillListSize; ++i) {
    const stSkill* s = listedSkill(c, skillAt(c, i));
    if (s == nullptr) continue;
    // Combo skills of any type are counted, while dbCharaListComboSkills takes only the mode's own
    // type, so the two numbers can differ.
    if (((flags & kDbListGroup2) != 0 && dbSkillIsComboSkill(s)) || passesMode(s, flags)) ++n;
  }
  forPartnerCoupleSkills(c, flags, [&](const stChara*, const stSkill*) {
    ++n;
    return true;
  });
  return n;
}

int32_t dbCharaListComboSkills(const stChara* c, uint32_t flags, DbCharaSkillPair* out, int32_t n) {
  if (c == nullptr || out == nullptr) return 0;
  int32_t written = 0;
  // The character's own skills are listed first and the partner's fill the space left. Each pair
  // names whose skill it is.
  const int32_t comboType = comboTypeOf(flags);
  for (int32_t i = 0; i < kDbSkillListSize && written < n; ++i) {
    const stSkill* s = listedSkill(c, skillAt(c, i));
    if (s == nullptr) continue;
    const bool combo = (flags & kDbListGroup2) != 0 && dbSkillIsComboSkill(s) && dbSkillGetType(s) == comboType;
    if (passesMode(s, flags) || combo) out[written++] = {c, s};
  }
  forPartnerCoupleSkills(c, flags, [&](const stChara* partner, const stSkill* s) {
    if (written >= n) return false;
    out[written++] = {partner, s};
    return true;
  });
  return written;
}

// ---- Costs and checks -------------------------------------------------------------------------------

int32_t dbCharaGetSkillCost(const stChara* c, const stSkill* s, const int32_t* effects) {
  if (s == nullptr) return 0;
  int32_t own[kEffectTableSize];
  // Callers that check several costs can hand in a ready effect table; otherwise one is built on
  // the stack for this call.
  if (effects == nullptr) {
    dbCharaGetAbilityTable(c, own, true);
    effects = own;
  }
  const int32_t base = dbSkillGetCost(s);
  // A percentage added to the base cost: a base of 50 with a rate of -20 gives 40. The second
  // effect joins in only while transformed or with an aura.
  int32_t rate = effect(effects, 29);
  if (dbCharaIsTransformed(c) || dbCharaHasAura(c)) rate += effect(effects, 30);
  // The rate goes through single precision as stored tables were balanced with it.
  int32_t cost = base + static_cast<int32_t>(static_cast<double>(static_cast<float>(static_cast<int64_t>(base) * rate)) * 0.01);
  const uint8_t kind = dbSkillGetAttackKind(s);
  if ((kind == 1 || kind == 3) && (dbSkillIsCostedBasic(s) || dbSkillIsSpecial(s))) {
    // Doubles the cost after the rate has been applied, so 40 becomes 80.
    if (effect(effects, 80) >= 1) cost *= 2;
  } else if (kind == 9 || kind == 10) {
    // Any one of the two effects or the character's own free state makes transform skills cost
    // nothing.
    if (effect(effects, 110) != 0 || effect(effects, 109) != 0 || dbCharaIsFreeTransformSkills(c)) cost = 0;
  }
  return cost;
}

int32_t dbCharaGetSpecialCost(const stChara* c, const stSkill* s, const int32_t* effects) {
  if (!dbSkillIsSpecial(s)) return 0;
  int32_t own[kEffectTableSize];
  if (effects == nullptr) {
    dbCharaGetAbilityTable(c, own, true);
    effects = own;
  }
  const int32_t e = effect(effects, 103);
  // A positive effect is the percentage to pay, not a discount: 80 gives 1000 of 1250. Zero or
  // less means the full cost.
  return e >= 1 ? static_cast<int32_t>(static_cast<int64_t>(kSpecialCost) * e / 100) : kSpecialCost;
}

bool dbCharaCanUseSkill(const stChara* c, const stSkill* s, const int32_t* effects, bool useMaxSp) {
  if (c == nullptr || s == nullptr) return false;
  int32_t own[kEffectTableSize];
  if (effects == nullptr) {
    dbCharaGetAbilityTable(c, own, true);
    effects = own;
  }
  // With useMaxSp the test is whether a full SP bar would cover the cost, whatever is left now.
  const int64_t sp = useMaxSp ? dbCharaGetMaxSp(c) : dbCharaGetSp(c);
  // SP equal to the cost is enough.
  if (sp - dbCharaGetSkillCost(c, s, effects) < 0) return false;
  // Non-players need only the SP. A player's special skill also needs active fever and enough
  // gauge.
  if (!dbCharaIsPlayer(c) || !dbSkillIsSpecial(s)) return true;
  return dbIsFeverActive() && dbGetFeverGauge() >= dbCharaGetSpecialCost(c, s, effects);
}

float dbCharaGetSkillRange(const stChara* c, const stSkill* s) {
  float range = dbSkillGetRange(s);
  // The extra range is for type 12 skills that already have a range; one with range 0 stays at 0.
  if (dbSkillGetType(s) == 12 && range > 0) {
    const int32_t extra = dbCharaGetAbility(c, 97);
    if (extra > 0) range += static_cast<float>(extra);
  }
  return range;
}

bool dbCharaGetSkillArea(const stChara* c, const stSkill* s, DbSkillArea* out) {
  if (!dbSkillGetScope(s, out)) return false;
  if (out->kind == DbSkillAreaKind::Circle && out->radius > 0) {
    // Type 12 skills grow by effect 98 and the others by effect 99. Areas that are not circles, or
    // have no radius, are left unchanged.
    const int32_t extra = dbCharaGetAbility(c, dbSkillGetType(s) == 12 ? 98 : 99);
    if (extra > 0) out->radius += static_cast<float>(extra);
  }
  return true;
}

// ---- Recovery ---------------------------------------------------------------------------------------

namespace {

// Adds a recovery amount (percent of the maximum when `rate`) without passing the maximum.
int32_t recoverAmount(int32_t amount, bool rate, int32_t current, int32_t max) {
  // With 200 of 250 HP, 30 percent is 75, which is cut to the 50 still missing. A negative amount
  // or a full bar gives 0.
  int64_t a = rate ? static_cast<int64_t>(static_cast<double>(amount) * max / 100.0) : amount;
  const int64_t room = static_cast<int64_t>(max) - current;
  if (a > room) a = room;
  return a > 0 ? static_cast<int32_t>(a) : 0;
}

// Keeps the warning to one line per run, as the item check can reach it again and again.
bool gMapKindsLogged = false;

void resultAdd(RbCalcResult* result, uint32_t flag, uint32_t at, int32_t amount) {
  auto* r = reinterpret_cast<uint8_t*>(result);
  // Flags are combined in the first word and amounts are added to what is there, so HP and SP
  // recovery can share one result.
  dbPutU32(r, 0, dbU32(r, 0) | flag);
  dbPutU32(r, at, static_cast<uint32_t>(dbI32(r, at) + amount));
}

}  // namespace

bool dbApplyRecoveryEffect(const stSkill* s, const stChara* user, stChara* target, RbCalcResult* result) {
  // A null result makes the call a trial: nothing on the target changes, and the return value says
  // whether the skill would do something.
  if (result != nullptr) std::memset(result, 0, kResultSize);
  if (s == nullptr) return false;
  // Other skill types recover nothing here; only the target's side is tested. Target type 1 needs
  // both on the same side, type 2 on opposite sides, and the rest pass.
  if (dbSkillGetType(s) != 12) {
    const uint8_t targetType = dbSkillGetTargetType(s);
    const bool both = user != nullptr && target != nullptr;
    if (targetType == 1) return both && dbCharaIsPlayer(user) == dbCharaIsPlayer(target);
    if (targetType == 2) return both && dbCharaIsPlayer(user) != dbCharaIsPlayer(target);
    return true;
  }
  switch (dbSkillGetAttackKind(s)) {
    case 4:
      // Kind 4 works on the living and kind 5 on the dead, so one item cannot serve for both.
      if (target == nullptr || dbCharaIsDead(target)) return false;
      break;
    case 5:
      if (target == nullptr || !dbCharaIsDead(target)) return false;
      break;
    case 7:
    case 8:
      // Map marking and the dungeon request name a save flag the settings block does not have;
      // reporting nothing done keeps an item from being spent for no effect.
      if (!gMapKindsLogged) {
        QV_LOG_WARN("recovery skill %d: map-marking and dungeon-request kinds have no effect", dbSkillGetId(s));
        gMapKindsLogged = true;
      }
      return false;
    default:
      return false;
  }
  const int32_t hpMax = dbCharaGetMaxHp(target);
  // Both amounts are worked out before the target is touched, so the trial and the real call reach
  // the same answer.
  const int32_t hp = recoverAmount(dbSkillGetHpAmount(s), dbSkillIsHpRate(s), dbCharaGetHp(target), hpMax);
  const int32_t spMax = dbCharaGetMaxSp(target);
  const int32_t sp = recoverAmount(dbSkillGetSpAmount(s), dbSkillIsSpRate(s), dbCharaGetSp(target), spMax);
  if (result != nullptr && hp != 0) {
    dbCharaSetHp(target, dbCharaGetHp(target) + hp);
    resultAdd(result, kResultHpUp, kResultHp, hp);
  }
  if (result != nullptr && sp != 0) {
    dbCharaSetSp(target, dbCharaGetSp(target) + sp);
    resultAdd(result, kResultSpUp, kResultSp, sp);
  }
  // False when both bars are already full, which lets a caller keep the item.
  return hp != 0 || sp != 0;
}

bool dbItemApplyRecovery(const stItem* item, stChara* target, RbCalcResult* result) {
  // Recovery takes effect only with a non-null result; with null this does the same as
  // dbItemCanApplyRecovery.
  return dbApplyRecoveryEffect(dbItemGetSkill(item), nullptr, target, result);
}

bool dbItemCanApplyRecovery(const stItem* item, stChara* target) {
  return dbApplyRecoveryEffect(dbItemGetSkill(item), nullptr, target, nullptr);
}

void dbSkillsRegisterHooks() {
  // The hook tables are copied, changed and set back, so entries other modules have installed are
  // kept.
  DbCharaHooks chara = dbCharaHooks();
  chara.applySkillSet = dbCharaApplySkillSet;
  dbSetCharaHooks(chara);
  DbStateOps ops = dbStateOps();
  // Adapts the wider function to the hook's two arguments; the list of learned skills is not
  // wanted there.
  ops.learnLevelSkills = [](stChara* c, bool again) { dbCharaLearnLevelSkills(c, nullptr, 0, again); };
  dbSetStateOps(ops);
}
