// Formations, class records, plan states, the shop item list and the menu memory on the save image.

#include "database/state/DbProgress.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/core/DbCoreHooks.h"
#include "database/state/DbChara.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbInventory.h"
#include "database/state/DbLifecycle.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace {

constexpr uint8_t kPlanOpen = 1u << 0;
constexpr uint8_t kPlanDone = 1u << 1;
constexpr int32_t kPlanLevelCapKind = 6;
constexpr int32_t kPlanClassKind = 5;
constexpr int32_t kPlanSkillSlotKind = 7;
constexpr int32_t kPlanItemKindFirst = 41;
constexpr int32_t kPlanItemKindLast = 50;
constexpr int32_t kLevelCapPlanFirst = 100;
constexpr int32_t kLevelCapPlanLast = 1000;
constexpr int32_t kPlanItemCounterMax = 100;
constexpr uint32_t kPlanRequiredItem = 10;
constexpr uint32_t kPlanLinked = 20;
constexpr uint32_t kPlanCarryOut = 30;
// A shop entry stores the item id in 16 bits, so larger ids cannot be listed.
constexpr int32_t kMaxItemId = 65535;
constexpr uint16_t kShopNew = 1u << 0;
constexpr uint32_t kFormationAbility = 8;
constexpr uint32_t kFormationRangeA = 164;
constexpr uint32_t kFormationRangeB = 180;
// Byte offset in a class level entry, like the three below. A nonzero word here stops the level
// cap just below that level.
constexpr uint32_t kEntryLocked = 4;
constexpr uint32_t kEntryParams = 8;
constexpr uint32_t kEntrySkill = 100;
constexpr uint32_t kEntryAbility = 104;
constexpr int32_t kParamCount = 22;
constexpr int32_t kPartyMax = 32;

DbProgressHooks gHooks;

uint8_t* image() { return dbGetSaveImage(); }

bool planIdOk(int32_t id) { return id >= 0 && id < dbimg::kPlanCount; }
bool classIdOk(int32_t id) { return id >= 0 && id < dbimg::kClassCount; }

// Class records -------------------------------------------------------------------------------------

uint8_t* classRecord(int32_t classId) {
  uint8_t* im = image();
  if (im == nullptr || !classIdOk(classId)) return nullptr;
  return im + dbimg::kClassRecords + dbimg::kClassRecordSize * static_cast<size_t>(classId);
}

uint8_t* validClassRecord(int32_t classId) {
  uint8_t* r = classRecord(classId);
  return r != nullptr && dbU32(r, dbclass::kValid) != 0 ? r : nullptr;
}

int32_t storedLevel(const uint8_t* r) { return dbI32(r, dbclass::kLevel); }

void levelCounts(int32_t classId, uint32_t* c1, uint32_t* c2) {
  *c1 = *c2 = 0;
  if (classId <= 0 || classId >= dbimg::kClassCount) return;
  // Class levels run through the class's own entries (c1) and then through those of its part 0
  // (c2). A table without data counts as 0, so a nonzero count means that its data pointer is not
  // null, which dbGetClassLevelEntry relies on.
  if (dbGetClassParamData(classId, c1) == nullptr) *c1 = 0;
  if (dbGetClassParamPartData(classId, 0, c2) == nullptr) *c2 = 0;
}

// The item of an item plan (kinds 41..50): a priced record enters the shop list.
void itemPlanOpened(const stPlan* plan, bool open) {
  const int32_t itemId = dbPlanGetTarget(plan, 0);
  if (itemId == 0) return;
  const stItem* item = dbSearchItem(itemId);
  if (item == nullptr || dbItemGetId(item) == 0) return;
  if (dbItemHasPrice(item)) dbSetShopItem(itemId, open);
  // Closing takes the item off the list but leaves the counter alone. On opening, the counter
  // moves even for an item without a price, and stops at 100.
  if (!open) return;
  uint8_t* im = image();
  const uint32_t counter = dbImageGetU32(im, dbimg::kPlanItemCounter);
  dbImageSetU32(im, dbimg::kPlanItemCounter, std::min<uint32_t>(counter + 1, kPlanItemCounterMax));
}

void reapplySkillSet(stChara* c) {
  const DbCharaHooks& hooks = dbCharaHooks();
  if (c == nullptr) return;
  if (hooks.applySkillSet == nullptr) {
    dbHookMissing("the skill-set application");
    return;
  }
  uint8_t* set = hooks.skillSet != nullptr ? hooks.skillSet(dbCharaGetId(c)) : nullptr;
  hooks.applySkillSet(c, set);
}

// Shop list -------------------------------------------------------------------------------------------

int32_t shopCount() {
  const uint8_t* im = image();
  // Limits the stored count to the capacity, so a damaged count cannot lead the loops past the end
  // of the list.
  return im != nullptr ? static_cast<int32_t>(std::min<uint32_t>(dbImageGetU32(im, dbimg::kShopCount), dbimg::kShopCapacity)) : 0;
}

// An entry is 4 bytes: the item id in the first two, flags in the next two.
size_t shopEntry(int32_t i) { return dbimg::kShopEntries + 4u * static_cast<size_t>(i); }

int32_t findShopEntry(int32_t itemId) {
  const uint8_t* im = image();
  if (im == nullptr || itemId <= 0 || itemId > kMaxItemId) return -1;
  const int32_t n = shopCount();
  for (int32_t i = 0; i < n; ++i) {
    if (dbImageGetU16(im, shopEntry(i)) == itemId) return i;
  }
  return -1;
}

// Ascending by item id. Ids in the list are unique, but the sort keeps equal keys in place anyway
// so that a damaged list never reorders under a first-match search.
void sortShopList(uint8_t* im, int32_t n) {
  // Whole 32-bit entries are moved, so the new mark stays with its item; the comparison masks it
  // out and uses the low 16 bits, the id.
  std::vector<uint32_t> entries(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) entries[static_cast<size_t>(i)] = dbImageGetU32(im, shopEntry(i));
  std::stable_sort(entries.begin(), entries.end(),
                   [](uint32_t a, uint32_t b) { return (a & 0xFFFFu) < (b & 0xFFFFu); });
  for (int32_t i = 0; i < n; ++i) dbImageSetU32(im, shopEntry(i), entries[static_cast<size_t>(i)]);
}

}  // namespace

void dbSetProgressHooks(const DbProgressHooks& hooks) { gHooks = hooks; }
const DbProgressHooks& dbProgressHooks() { return gHooks; }

// Formations -----------------------------------------------------------------------------------------

int32_t dbGetFormationTableSize() { return dbimg::kFormationCount; }

uint8_t* dbGetFormationFlags(int32_t id) {
  uint8_t* im = image();
  if (im == nullptr || id < 0 || id >= dbimg::kFormationCount) return nullptr;
  return im + dbimg::kFormationFlags + 4u * static_cast<size_t>(id);
}

void dbUnlockFormation(int32_t id) {
  uint8_t* flags = dbGetFormationFlags(id);
  if (flags == nullptr || dbSearchFormation(id) == nullptr) return;
  // Sets bit 0 and keeps the other bits of the word.
  dbPutU32(flags, 0, dbU32(flags, 0) | 1u);
}

// dbSetFormationChoice does not check the unlock bit, so choosing alone would leave formation 1
// locked.
void dbInitFormationChoice() {
  dbUnlockFormation(1);
  dbSetFormationChoice(1);
}

void dbSetFormationChoice(int32_t id) {
  uint8_t* im = image();
  if (im == nullptr || dbSearchFormation(id) == nullptr) return;
  // Stored before the members are reapplied, so the new formation is in force if the application
  // asks for it.
  dbImageSetI32(im, dbimg::kFormationChoice, id);
  const auto list = dbStateOps().listPartyMembers;
  if (list == nullptr) {
    dbHookMissing("the party list");
    return;
  }
  stChara* members[kPartyMax] = {};
  // The hook's count is limited to the buffer, so a wrong or negative value cannot run the loop
  // outside `members`.
  const int32_t n = std::clamp(list(members, kPartyMax), 0, kPartyMax);
  for (int32_t i = 0; i < n; ++i) reapplySkillSet(members[i]);
}

int32_t dbGetFormationChoice() {
  const uint8_t* im = image();
  return im != nullptr ? dbImageGetI32(im, dbimg::kFormationChoice) : 0;
}

const stFormation* dbGetFormationRecord() {
  const int32_t choice = dbGetFormationChoice();
  return choice >= 1 && choice < dbimg::kFormationCount ? dbSearchFormation(choice) : nullptr;
}

uint8_t* dbGetFormationChoiceFlags() {
  const int32_t choice = dbGetFormationChoice();
  return choice > 0 ? dbGetFormationFlags(choice) : nullptr;
}

void dbGetFormationRange(int32_t column, float* a, float* b) {
  const stFormation* f = dbGetFormationRecord();
  int64_t lo = 0, hi = 0;
  if (f != nullptr && column >= 0 && column < 4) {
    // The stored value is shifted, then scaled: 5 in the first range gives (5 - 3) * 1.2 = 2.4, 5
    // in the second gives (5 + 1) * 1.2 = 7.2. The 64-bit type keeps the shift from overflowing.
    // Without a formation, or with a column outside 0..3, both results are 0.
    lo = static_cast<int64_t>(dbI32(f, kFormationRangeA + 4u * static_cast<uint32_t>(column))) - 3;
    hi = static_cast<int64_t>(dbI32(f, kFormationRangeB + 4u * static_cast<uint32_t>(column))) + 1;
  }
  if (a != nullptr) *a = static_cast<float>(lo) * 1.2f;
  if (b != nullptr) *b = static_cast<float>(hi) * 1.2f;
}

int32_t dbGetFormationAbilityValue(int32_t effect) {
  const stFormation* f = dbGetFormationRecord();
  const int32_t key = f != nullptr ? dbI32(f, kFormationAbility) : 0;
  if (key == 0) return 0;
  const stAbility* ability = dbSearchAbility(key);
  // A record with a different id than the one asked for counts as not found.
  if (ability == nullptr || dbItemGetId(ability) != key) return 0;
  return dbItemGetEffect(ability, effect);
}

// Classes --------------------------------------------------------------------------------------------------

int32_t dbGetClassTableSize() { return dbimg::kClassCount; }

int32_t dbGetClassExpNeeded(int32_t level) {
  const stClassExp* e = dbSearchClassExp(level);
  return e != nullptr ? dbClassExpGetNeeded(e) : 0;
}

int32_t dbGetClassLevelCount(int32_t classId) {
  uint32_t c1 = 0, c2 = 0;
  levelCounts(classId, &c1, &c2);
  return static_cast<int32_t>(std::min<uint64_t>(static_cast<uint64_t>(c1) + c2, INT32_MAX));
}

const DbClassParamEntry* dbGetClassLevelEntry(int32_t classId, int32_t level) {
  if (!classIdOk(classId) || dbSearchClassHeader(classId) == nullptr) return nullptr;
  uint32_t c1 = 0, c2 = 0;
  levelCounts(classId, &c1, &c2);
  const int64_t total = static_cast<int64_t>(c1) + c2;
  if (total == 0) return nullptr;
  // The level is clamped and not rejected. With c1 = 50 and c2 = 20, level 50 is entry 49 of the
  // first table, 51 is entry 0 of the second, and 99 becomes 70, entry 19 of the second. A caller
  // that must not see the last entry repeated has to check the range itself.
  const int64_t l = std::clamp<int64_t>(level, 1, total);
  if (l <= c1) return dbGetClassParamData(classId, nullptr) + (l - 1);
  return dbGetClassParamPartData(classId, 0, nullptr) + (l - c1 - 1);
}

void dbCreateClassRecord(int32_t classId) {
  uint8_t* r = classRecord(classId);
  if (classId <= 0) return;
  if (r == nullptr) {
    QV_LOG_WARN("database: class %d has no class record (ids 1..255)", classId);
    return;
  }
  // An existing record keeps its level and experience, so creating it again changes nothing.
  if (dbU32(r, dbclass::kValid) != 0) return;
  std::memset(r, 0, dbimg::kClassRecordSize);
  dbPutU32(r, dbclass::kClassId, static_cast<uint32_t>(classId));
  dbPutU32(r, dbclass::kLevel, 1);
  // Must be set before the recompute, which ignores a record that is not valid.
  dbPutU32(r, dbclass::kValid, 1);
  dbRecomputeClassRecord(classId);
}

uint8_t* dbGetClassRecord(int32_t classId) { return classRecord(classId); }

bool dbIsClassRecordValid(int32_t classId) { return validClassRecord(classId) != nullptr; }

int32_t dbGetClassLevelCap(int32_t classId) {
  const int32_t total = dbGetClassLevelCount(classId);
  const stClassHeader* header = classIdOk(classId) ? dbSearchClassHeader(classId) : nullptr;
  if (header != nullptr) {
    // One finished plan of the level-cap kind, aimed at the class's character key, lifts the locks
    // for the whole class. The search can walk 901 plan ids per call, so loops should fetch the
    // cap once, as dbRecomputeClassRecord does.
    const int32_t key = dbClassHeaderGetCharaKey(header);
    for (int32_t id = kLevelCapPlanFirst; id <= kLevelCapPlanLast; ++id) {
      const stPlan* plan = dbSearchPlan(id);
      if (plan != nullptr && dbPlanGetKind(plan) == kPlanLevelCapKind && dbPlanGetTarget(plan, 0) == key &&
          dbIsPlanDone(id)) {
        return total;
      }
    }
  }
  for (int32_t l = 1; l <= total; ++l) {
    // With the first lock on level 51 of 70 the cap is 50; a lock on level 1 gives 0.
    if (dbU32(dbGetClassLevelEntry(classId, l), kEntryLocked) != 0) return l - 1;
  }
  return total;
}

int32_t dbGetClassLevel(int32_t classId) {
  const uint8_t* r = classRecord(classId);
  // A stored level above the cap is hidden and not rewritten: stored 60 with cap 50 reads as 50.
  return r != nullptr ? std::min(storedLevel(r), dbGetClassLevelCap(classId)) : 0;
}

bool dbIsClassMaxed(int32_t classId) {
  const uint8_t* r = validClassRecord(classId);
  return r != nullptr && storedLevel(r) >= dbGetClassLevelCap(classId);
}

int32_t dbGetClassExp(int32_t classId) {
  const uint8_t* r = validClassRecord(classId);
  return r != nullptr ? dbI32(r, dbclass::kExp) : 0;
}

int32_t dbGetClassNextExp(int32_t classId) {
  const uint8_t* r = validClassRecord(classId);
  if (r == nullptr || dbSearchClassHeader(classId) == nullptr) return 0;
  const int32_t level = storedLevel(r);
  // Compares with the full level count, not the cap, so a class held at a locked level still
  // reports the need of the next one.
  if (level >= dbGetClassLevelCount(classId) || level >= dbclass::kLevelMax) return 0;
  return dbGetClassExpNeeded(level + 1);
}

int32_t dbGetClassExpToNext(int32_t classId) {
  return std::max(0, static_cast<int32_t>(std::clamp<int64_t>(
                         static_cast<int64_t>(dbGetClassNextExp(classId)) - dbGetClassExp(classId), INT32_MIN, INT32_MAX)));
}

float dbGetClassExpRate(int32_t classId) {
  const int32_t next = dbGetClassNextExp(classId);
  // Without a next level the rate reads as full, and a division by 0 is avoided.
  if (next == 0) return 1.0f;
  return static_cast<float>(dbGetClassExp(classId)) / static_cast<float>(next);
}

int32_t dbAddClassExp(int32_t classId, int32_t amount) {
  uint8_t* r = validClassRecord(classId);
  if (r == nullptr) return 0;
  const int32_t cap = dbGetClassLevelCap(classId);
  const int32_t before = storedLevel(r);
  if (before >= cap) return 0;
  // A negative amount can empty the experience but not lower the level.
  int64_t exp = std::clamp<int64_t>(static_cast<int64_t>(dbI32(r, dbclass::kExp)) + amount, 0, dbclass::kExpMax);
  int32_t level = before;
  // Level 3 with 80 experience plus 150 makes 230. If level 4 needs 100 and level 5 needs 200, the
  // class rises to 4, keeps 130 and stops there. The step limit ends the loop even if the table
  // holds needs of 0.
  for (int32_t step = 0; step < cap && level < dbclass::kLevelMax; ++step) {
    const stClassExp* record = dbSearchClassExp(level + 1);
    if (record == nullptr) break;
    const int64_t need = dbClassExpGetNeeded(record);
    if (exp < need) break;
    ++level;
    exp = std::max<int64_t>(exp - need, 0);
    if (level >= cap) {
      // Reaching the cap discards the leftover experience, so nothing is stored up for a later
      // rise of the cap.
      level = cap;
      exp = 0;
      break;
    }
  }
  // Stored before the recompute, which sums up to the level found in the record.
  dbPutU32(r, dbclass::kLevel, static_cast<uint32_t>(level));
  dbPutU32(r, dbclass::kExp, static_cast<uint32_t>(exp));
  dbRecomputeClassRecord(classId);
  return level - before;
}

int32_t dbAddClassLevels(int32_t classId, int32_t n) {
  uint8_t* r = validClassRecord(classId);
  if (r == nullptr) return 0;
  const int32_t cap = dbGetClassLevelCap(classId);
  const int32_t before = storedLevel(r);
  int64_t level = before;
  if (before < cap) level += std::max(n, 0);
  // A class already above its cap also comes through here: stored 60 with cap 50 is set to 50,
  // then brought back to 60 below, while its experience is cleared.
  if (level >= cap) {
    level = cap;
    dbPutU32(r, dbclass::kExp, 0);
  }
  level = std::max<int64_t>(level, before);  // a level never falls
  dbPutU32(r, dbclass::kLevel, static_cast<uint32_t>(level));
  dbRecomputeClassRecord(classId);
  return static_cast<int32_t>(level - before);
}

void dbRecomputeClassRecord(int32_t classId) {
  uint8_t* r = validClassRecord(classId);
  if (r == nullptr) return;
  // Rebuilds everything from kBonuses to the end of the record out of the tables, so repeated
  // calls give the same result and grants beyond a changed cap do not linger.
  std::memset(r + dbclass::kBonuses, 0, dbimg::kClassRecordSize - dbclass::kBonuses);
  const int32_t top = std::min(dbGetClassLevelCap(classId), storedLevel(r));
  int64_t bonus[kParamCount] = {};
  int32_t skills = 0, abilities = 0;
  bool overflow = false;
  for (int32_t l = 1; l <= top; ++l) {
    const DbClassParamEntry* e = dbGetClassLevelEntry(classId, l);
    if (e == nullptr) continue;
    for (int32_t k = 0; k < kParamCount; ++k) bonus[k] += dbI32(e, kEntryParams + 4u * static_cast<uint32_t>(k));
    if (const uint32_t skill = dbU32(e, kEntrySkill); skill != 0) {
      if (skills < dbclass::kSkillCapacity) {
        // A skill entry is 8 bytes and an ability entry 12; the grant fills the first word and the
        // rest stays zero from the memset.
        dbPutU32(r, static_cast<uint32_t>(dbclass::kSkills + 8u * static_cast<size_t>(skills++)), skill);
      } else {
        overflow = true;
      }
    }
    if (const uint32_t ability = dbU32(e, kEntryAbility); ability != 0) {
      if (abilities < dbclass::kAbilityCapacity) {
        dbPutU32(r, static_cast<uint32_t>(dbclass::kAbilities + 12u * static_cast<size_t>(abilities++)), ability);
      } else {
        overflow = true;
      }
    }
  }
  for (int32_t k = 0; k < kParamCount; ++k) {
    dbPutU32(r, static_cast<uint32_t>(dbclass::kBonuses + 4u * static_cast<size_t>(k)),
             static_cast<uint32_t>(static_cast<int32_t>(std::clamp<int64_t>(bonus[k], INT32_MIN, INT32_MAX))));
  }
  dbPutU32(r, dbclass::kSkillCount, static_cast<uint32_t>(skills));
  dbPutU32(r, dbclass::kAbilityCount, static_cast<uint32_t>(abilities));
  // Lives as long as the process, so a class is reported once and not on each recompute.
  static bool logged[dbimg::kClassCount] = {};
  if (overflow && !logged[classId]) {
    logged[classId] = true;
    QV_LOG_WARN("database: class %d grants more than %d skills or %d abilities; the rest are left out", classId,
                dbclass::kSkillCapacity, dbclass::kAbilityCapacity);
  }
}

void dbListCharaClassGrants(int32_t charaId, uint32_t* skills, int32_t* skillCount, int32_t skillCapacity,
                            uint32_t* abilities, int32_t* abilityCount, int32_t abilityCapacity) {
  int32_t ns = 0, na = 0;
  for (int32_t classId = 1; classId < dbimg::kClassCount; ++classId) {
    const uint8_t* r = validClassRecord(classId);
    const stClassHeader* header = r != nullptr ? dbSearchClassHeader(classId) : nullptr;
    if (header == nullptr || dbClassHeaderGetCharaKey(header) != charaId) continue;
    // Reads the level tables and not the lists in the class record, so the record's capacities do
    // not cut the result.
    const int32_t top = std::min(dbGetClassLevelCap(classId), storedLevel(r));
    for (int32_t l = 1; l <= top; ++l) {
      const DbClassParamEntry* e = dbGetClassLevelEntry(classId, l);
      if (e == nullptr) continue;
      const int32_t skill = dbI32(e, kEntrySkill);
      // Ids that the skill or ability table does not know are left out. A skill granted by two
      // levels is listed twice.
      if (skill != 0 && dbSearchSkill(skill) != nullptr && skills != nullptr && ns < skillCapacity) {
        skills[ns++] = static_cast<uint32_t>(skill);
      }
      const int32_t key = dbI32(e, kEntryAbility);
      const stAbility* ability = key != 0 ? dbSearchAbility(key) : nullptr;
      if (ability != nullptr && dbItemGetId(ability) == key && abilities != nullptr && na < abilityCapacity) {
        abilities[na++] = static_cast<uint32_t>(key);
      }
    }
  }
  // The number of entries written, not of grants found: a full array stops the count, and a null
  // array gives 0.
  if (skillCount != nullptr) *skillCount = ns;
  if (abilityCount != nullptr) *abilityCount = na;
}

// Plans ------------------------------------------------------------------------------------------------------

int32_t dbGetPlanTableSize() { return dbimg::kPlanCount; }

const stPlan* dbSearchPlanByItem(int32_t itemId) {
  if (itemId <= 0) return nullptr;
  // Runs downwards, so the plan with the highest id wins when several need the same item.
  for (int32_t id = dbimg::kPlanCount - 1; id >= 0; --id) {
    const stPlan* plan = dbSearchPlan(id);
    if (plan != nullptr && dbU16(plan, kPlanRequiredItem) == itemId) return plan;
  }
  return nullptr;
}

uint8_t* dbGetPlanStateByte(int32_t id) {
  uint8_t* im = image();
  return im != nullptr && planIdOk(id) ? im + dbimg::kPlanStates + static_cast<size_t>(id) : nullptr;
}

void dbSetPlanOpen(int32_t id, int32_t open) {
  const stPlan* plan = dbSearchPlan(id);
  uint8_t* state = dbGetPlanStateByte(id);
  if (plan == nullptr || state == nullptr) return;
  *state = static_cast<uint8_t>(open != 0 ? (*state | kPlanOpen) : (*state & ~kPlanOpen));
  const int32_t kind = dbPlanGetKind(plan);
  if (kind >= kPlanItemKindFirst && kind <= kPlanItemKindLast) itemPlanOpened(plan, open != 0);
  // A plan with the carry-out byte set is finished as soon as it opens. Closing it does not take
  // the done bit back.
  if (open != 0 && dbU8(plan, kPlanCarryOut) != 0) dbSetPlanDone(id, 1);
}

void dbSetPlanDone(int32_t id, int32_t done) {
  const stPlan* plan = dbSearchPlan(id);
  uint8_t* state = dbGetPlanStateByte(id);
  if (plan == nullptr || state == nullptr) return;
  if (done != 0) {
    // Finishing a plan withdraws up to four linked plans. The recursion goes one level deep,
    // because a call with done = 0 skips this loop.
    for (uint32_t k = 0; k < 4; ++k) {
      const int32_t linked = dbU16(plan, kPlanLinked + 2 * k);
      // A plan linked to itself would withdraw what it is carrying out.
      if (linked != 0 && linked != id) dbSetPlanDone(linked, 0);
    }
  }
  // The effects run on the change from not done to done, and only for the value 1; another nonzero
  // value sets the bit without them.
  if (done == 1 && (*state & kPlanDone) == 0) {
    const int32_t kind = dbPlanGetKind(plan);
    const int32_t target = dbPlanGetTarget(plan, 0);
    if (kind == kPlanClassKind) {
      dbCreateClassRecord(target);
    } else if (kind == kPlanSkillSlotKind) {
      const auto search = dbCharaHooks().searchPartyMember;
      if (search == nullptr) {
        dbHookMissing("the roster search");
      } else if (stChara* c = search(target)) {
        reapplySkillSet(c);
      }
    }
  }
  *state = static_cast<uint8_t>(done != 0 ? (*state | kPlanDone) : (*state & ~kPlanDone));
}

bool dbIsPlanOpen(int32_t id) {
  const uint8_t* state = dbGetPlanStateByte(id);
  return state != nullptr && dbSearchPlan(id) != nullptr && (*state & kPlanOpen) != 0;
}

bool dbIsPlanDone(int32_t id) {
  const uint8_t* state = dbGetPlanStateByte(id);
  return state != nullptr && dbSearchPlan(id) != nullptr && (*state & kPlanDone) != 0;
}

bool dbIsPlan7Done() { return dbIsPlanDone(7); }
bool dbIsPlan12Done() { return dbIsPlanDone(12); }
bool dbIsPlan13Done() { return dbIsPlanDone(13); }

void dbOpenPlansForItem(int32_t itemId) {
  if (itemId <= 0 || image() == nullptr) return;
  // Opens each plan from id 1 up that needs the item, where dbSearchPlanByItem picks a single one.
  for (int32_t id = 1; id < dbimg::kPlanCount; ++id) {
    const stPlan* plan = dbSearchPlan(id);
    // An open plan is opened again: its item counts once more and a carry-out plan withdraws its
    // linked plans again, as each new copy of the item asserts the plan anew.
    if (plan == nullptr || dbU16(plan, kPlanRequiredItem) != itemId) continue;
    dbSetPlanOpen(id, 1);
  }
}

// Shop item list -----------------------------------------------------------------------------------------------

bool dbSetShopItem(int32_t itemId, bool add) {
  uint8_t* im = image();
  if (im == nullptr || itemId <= 0 || itemId > kMaxItemId) return false;
  const stItem* item = dbSearchItem(itemId);
  if (item == nullptr || dbItemGetId(item) == 0 || !dbItemHasPrice(item)) return false;
  const int32_t at = findShopEntry(itemId);
  int32_t n = shopCount();
  if (add) {
    // Refusing duplicates keeps ids unique, so the first match of findShopEntry is the item's one
    // entry.
    if (at >= 0 || n >= dbimg::kShopCapacity) return false;
    dbImageSetU16(im, shopEntry(n), static_cast<uint16_t>(itemId));
    dbImageSetU16(im, shopEntry(n) + 2, kShopNew);
    ++n;
  } else {
    if (at < 0) return false;
    // The last entry fills the gap and its old place is cleared; the sort then restores the order.
    // Removing 10 from 10, 20, 30 leaves 30, 20 and then 20, 30. When the entry is itself the
    // last, it is just cleared.
    dbImageSetU32(im, shopEntry(at), dbImageGetU32(im, shopEntry(n - 1)));
    dbImageSetU32(im, shopEntry(n - 1), 0);
    --n;
  }
  dbImageSetU32(im, dbimg::kShopCount, static_cast<uint32_t>(n));
  if (n > 1) sortShopList(im, n);
  return true;
}

bool dbIsShopItem(int32_t itemId) { return findShopEntry(itemId) >= 0; }

bool dbIsShopItemNew(int32_t itemId) {
  const int32_t at = findShopEntry(itemId);
  return at >= 0 && (dbImageGetU16(image(), shopEntry(at) + 2) & kShopNew) != 0;
}

bool dbClearShopItemNewMark(int32_t itemId) {
  const int32_t at = findShopEntry(itemId);
  if (at < 0) return false;
  uint8_t* im = image();
  dbImageSetU16(im, shopEntry(at) + 2, static_cast<uint16_t>(dbImageGetU16(im, shopEntry(at) + 2) & ~kShopNew));
  // True means that the item is listed; the mark may have been gone already.
  return true;
}

int32_t dbGetShopItemCount() { return shopCount(); }

int32_t dbGetShopItemIdAt(int32_t index) {
  // Positions follow ascending item ids, so an index can shift when an item is added or removed.
  return index >= 0 && index < shopCount() ? dbImageGetU16(image(), shopEntry(index)) : 0;
}

int32_t dbListShopItems(const stItem** buffer, int32_t n, int32_t filter) {
  if (gHooks.itemFilter == nullptr) {
    dbHookMissing("the item filter");
    return 0;
  }
  int32_t listed = 0;
  const int32_t count = shopCount();
  // With a null buffer n is ignored and the matches are just counted, which lets a caller size its
  // buffer first.
  for (int32_t i = 0; i < count && (buffer == nullptr || listed < n); ++i) {
    const stItem* item = dbSearchItem(dbGetShopItemIdAt(i));  // a hole is logged and skipped
    if (item == nullptr || !gHooks.itemFilter(item, filter)) continue;
    if (buffer != nullptr) buffer[listed] = item;
    ++listed;
  }
  return listed;
}

// Menu memory ----------------------------------------------------------------------------------------------------

uint32_t dbGetMenuMemory(int32_t i) {
  const uint8_t* im = image();
  if (im == nullptr || i < 0 || i >= dbimg::kMenuMemoryWords) return 0;
  // The words follow each other from kMissionSortMode, 4 bytes apart. An index outside the range
  // reads as 0 here and is ignored by dbSetMenuMemory.
  return dbImageGetU32(im, dbimg::kMissionSortMode + 4u * static_cast<size_t>(i));
}

void dbSetMenuMemory(int32_t i, uint32_t value) {
  uint8_t* im = image();
  if (im == nullptr || i < 0 || i >= dbimg::kMenuMemoryWords) return;
  dbImageSetU32(im, dbimg::kMissionSortMode + 4u * static_cast<size_t>(i), value);
}
