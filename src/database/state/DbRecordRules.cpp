/*
 * Answers questions about item, skill and dungeon records: who may equip an item, which icon or
 * text id a skill shows, what area it covers, which monsters a dungeon holds. The answers come
 * from record fields read on each call, with small local helpers folding out-of-range values and
 * empty slots into a default. Item usability also depends on the scene mode and on a battle query
 * installed through dbSetBattleActiveSource, and combo readiness on the current party members. The
 * installed query is the one piece of state kept here.
 */
#include "database/state/DbRecordRules.h"

#include "database/core/DbCoreHooks.h"
#include "database/state/DbChara.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbParty.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace {

bool (*gBattleActive)() = nullptr;

constexpr int32_t kDungeonScene = 7;
constexpr int32_t kNoIcon = 139;

// Without an installed query the answer is "no battle", so dbItemIsUsable then applies its rule
// for use outside battle.
bool battleActive() {
  if (gBattleActive == nullptr) {
    dbHookMissing("the battle-active query");
    return false;
  }
  return gBattleActive();
}

// Items whose skill is used through the item (flag bit 0) and not blocked (flag bit 4).
bool itemCarriesSkill(const stItem* item) {
  const uint32_t flags = dbItemGetFlags(item);
  return item != nullptr && (flags & 1u) != 0 && (flags & 0x10u) == 0;
}

const stSkill* itemSkill(const stItem* item) {
  const uint16_t id = dbU16(item, 286);
  return id != 0 ? dbSearchSkill(id) : nullptr;
}

// Elements from 5 up fold to 0, which keeps each block of five icon ids (82, 87 and 92 onward)
// from running into the next.
int32_t elementOf(const stSkill* s) {
  const uint8_t e = dbSkillGetElement(s);
  return e < 5 ? e : 0;
}

// The kind is narrowed to a signed byte, so 255 becomes -1 and falls through to the default name
// in dbSkillGetAttackKindNameId.
int32_t signedAttackKind(const stSkill* s) { return static_cast<int8_t>(dbSkillGetAttackKind(s)); }

// The ids sit 4 bytes apart, at offsets 244, 248, 252 and 256, and the low 16 bits of each entry
// are read.
int32_t comboId(const stSkill* s, int32_t i) { return dbU16(s, 244 + 4u * static_cast<uint32_t>(i)); }
constexpr int32_t kComboEntries = 4;

bool inList(int32_t id, const int32_t* ids, int32_t n) {
  for (int32_t i = 0; ids != nullptr && i < n; ++i)
    if (ids[i] == id) return true;
  return false;
}

// Walks the named combo members; `each` may refuse one. False when none is named or one is missing.
template <typename Each>
bool comboMembers(const stSkill* skill, const int32_t* ids, int32_t n, Each each) {
  // Skills of any type but 9 name no combo members, so they pass whatever the list holds.
  if (dbSkillGetType(skill) != 9) return true;
  bool any = false;
  for (int32_t i = 0; i < kComboEntries; ++i) {
    const int32_t id = comboId(skill, i);
    if (id == 0) continue;
    // The list is tested first, so `each` runs just for ids the caller supplied.
    if (!inList(id, ids, n) || !each(id)) return false;
    any = true;
  }
  return any;
}

// Offsets for slot 0; each further slot lies 8 bytes on, so slot 2 has its monster id at 78 and
// its two bounds at 80 and 82.
constexpr uint32_t kSlotMonster = 62;
constexpr uint32_t kSlotMin = 64;
constexpr uint32_t kSlotMax = 66;

const stChara* slotMonster(const BattleParam* p, int32_t slot) {
  const uint32_t at = 8u * static_cast<uint32_t>(slot);
  const uint16_t id = dbU16(p, kSlotMonster + at);
  // A slot counts as filled when it has an id and at least one of its two bounds is not zero.
  if (id == 0 || (dbU16(p, kSlotMin + at) == 0 && dbU16(p, kSlotMax + at) == 0)) return nullptr;
  return dbSearchCharaMonster(id);
}

}  // namespace

void dbSetBattleActiveSource(DbBattleActiveSource source) { gBattleActive = source; }
DbBattleActiveSource dbGetBattleActiveSource() { return gBattleActive; }

// Items ------------------------------------------------------------------------------------------------------
bool dbItemIsEquipFor(const stItem* item, int32_t charaId) {
  // The 1 to 32 range also keeps the shift below within the 32-bit mask.
  if (item == nullptr || dbItemGetSlotKind(item) >= 11 || charaId < 1 || charaId > 32) return false;
  const uint32_t mask = dbItemGetCharaBits(item);
  // An empty mask admits every character. Otherwise id 1 is bit 0, so a mask of 5 admits
  // characters 1 and 3.
  return mask == 0 || (mask >> (charaId - 1) & 1u) != 0;
}

bool dbItemIsUsable(const stItem* item) {
  if (!itemCarriesSkill(item)) return false;
  const stSkill* skill = itemSkill(item);
  if (skill == nullptr || dbGetSceneMode() != kDungeonScene) return false;
  const bool all = dbSkillGetTargetType(skill) == 3;
  // In battle, items that target everyone are refused. Outside battle they are accepted, while
  // other items need an HP or SP amount.
  if (battleActive()) return !all;
  return all || dbSkillGetHpAmount(skill) + dbSkillGetSpAmount(skill) != 0;
}

bool dbItemTargetsAll(const stItem* item) {
  if (!itemCarriesSkill(item)) return false;
  const stSkill* skill = itemSkill(item);
  return skill != nullptr && dbSkillGetTargetType(skill) == 3;
}

int32_t dbItemGetCollectionModel(const stItem* item) {
  if (item == nullptr) return 0;
  const int32_t category = dbItemGetCategory(item);
  // Categories 43 to 51 prefer the item's own model. Without one they use the category model, so
  // 45 gives 90045, while 1 to 32 all share 90001.
  if (category >= 43 && category <= 51 && dbItemGetModelId(item) != 0) return dbItemGetModelId(item);
  if (category == 0) return 0;
  return category <= 32 ? 90001 : 90000 + category;
}

// Skills -----------------------------------------------------------------------------------------------------
int32_t dbSkillGetIcon(const stSkill* s) {
  if (dbSkillGetId(s) == 0) return kNoIcon;
  const int32_t kind = dbSkillGetAttackKind(s);
  // Kinds 1 and 3 use icons 92 to 96, kinds 0 and 2 use 87 to 91: kind 1 with element 3 gives 95.
  if (kind == 1 || kind == 3) return 92 + elementOf(s);
  if (kind >= 4) return 97;
  return 87 + elementOf(s);
}

int32_t dbSkillGetElementIcon(const stSkill* s) { return 82 + elementOf(s); }

int32_t dbSkillGetIconClassIcon(const stSkill* s) {
  const int32_t c = dbSkillGetIconClass(s);
  if (s == nullptr || c == 0) return kNoIcon;
  // Classes 1 to 4 map to 201 to 204, and higher ones stay at 204.
  return c <= 4 ? 200 + c : 204;
}

int32_t dbSkillGetTypeNameId(const stSkill* s) {
  const int32_t type = dbSkillGetType(s);
  return s != nullptr && type <= 12 ? 165 + type : -1;
}
int32_t dbSkillGetAttackKindNameId(const stSkill* s) {
  if (s == nullptr) return -1;
  const int32_t kind = signedAttackKind(s);
  const bool group3 = dbSkillGetGroup(s) == 3;
  if (kind == 1 || kind == 3) return group3 ? 182 : 180;
  if (kind == 0 || kind == 2) return group3 ? 181 : 179;
  // Kinds 4 to 10 give text ids 183 to 189, directly after the four ids used above.
  if (kind >= 4 && kind <= 10) return 179 + kind;
  return 178;
}
int32_t dbSkillGetAttributeNameId(const stSkill* s) {
  if (s == nullptr) return -1;
  const int32_t a = dbSkillGetAttribute(s);
  return a <= 5 ? 53 + a : 53;
}
namespace {
// The name id functions answer -1 for "no name", which becomes null here without a text lookup.
const char* text(int32_t id) { return id >= 0 ? dbGetStrSystem(id) : nullptr; }
}  // namespace
const char* dbSkillGetTypeName(const stSkill* s) { return text(dbSkillGetTypeNameId(s)); }
const char* dbSkillGetAttackKindName(const stSkill* s) { return text(dbSkillGetAttackKindNameId(s)); }
const char* dbSkillGetAttributeName(const stSkill* s) { return text(dbSkillGetAttributeNameId(s)); }

bool dbSkillIsDamageKind(const stSkill* s) { return s != nullptr && dbSkillGetAttackKind(s) <= 3; }
bool dbSkillIsType10(const stSkill* s) { return s != nullptr && dbSkillGetType(s) == 10; }
bool dbSkillIsGroup3(const stSkill* s) { return s != nullptr && dbSkillGetGroup(s) == 3; }
bool dbSkillIsGroup2Flagged(const stSkill* s) { return s != nullptr && dbSkillGetGroup(s) == 2 && (dbU8(s, 243) & 1u) != 0; }
bool dbSkillIsSpecialPaid(const stSkill* s) {
  if (s == nullptr) return false;
  const int32_t group = dbSkillGetGroup(s);
  const int32_t type = dbSkillGetType(s);
  return (group == 0 || group == 3) && (type == 6 || type == 9 || type == 10);
}
bool dbSkillIsScope1(const stSkill* s) { return s != nullptr && !dbSkillHasRange(s) && dbSkillGetScopeWord(s) == 1; }
bool dbSkillIsCircle10(const stSkill* s) { return s != nullptr && !dbSkillHasRange(s) && dbSkillGetScopeWord(s) == 0x8064; }

// False means only that there is no output. A skill whose scope word resolves to nothing still
// returns true, with the area left at its defaults.
bool dbSkillGetScope(const stSkill* s, DbSkillArea* out) {
  if (out == nullptr) return false;
  *out = DbSkillArea{};
  const uint16_t word = dbSkillGetScopeWord(s);
  const uint16_t low = word & 0x7FFF;
  // Bit 15 marks a circle whose low bits are the radius in tenths: 0x8064 holds 100, a radius of
  // 10.0. Without that bit the word is the id of a scope grid.
  if ((word & 0x8000) != 0 && low != 0) {
    out->kind = DbSkillAreaKind::Circle;
    out->radius = static_cast<float>(low) / 10.0f;
    out->arenaWide = word == 0x8064 ? 1 : 0;
  } else if (const stSkillScope* scope = low != 0 ? dbSearchSkillScope(low) : nullptr) {
    out->kind = DbSkillAreaKind::Grid;
    for (int32_t i = 0; i < 15; ++i)
      for (int32_t j = 0; j < 15; ++j) out->grid[i][j] = dbSkillScopeTestCell(scope, i, j) ? 1 : 0;
  }
  return true;
}

bool dbSkillAreaIsArenaWide(const DbSkillArea* area) {
  return area != nullptr && area->kind == DbSkillAreaKind::Circle && area->arenaWide != 0;
}

int32_t dbSkillGetGroup2Code(const stSkill* s, int32_t k) {
  if (s == nullptr || dbSkillGetGroup(s) != 2 || k < 0 || k > 7) return 0;
  // The word packs eight 2-bit codes, lowest first: 0x001B gives 3, 2, 1, 0 for k = 0 to 3.
  return dbU16(s, 240) >> (2 * k) & 3;
}
int32_t dbSkillGetGroup2Value(int32_t code) {
  static constexpr int32_t kValues[4] = {6, 3, 5, 0};
  return code >= 0 && code < 4 ? kValues[code] : 0;
}

int32_t dbSkillGetAiTargetClass(const stSkill* s) {
  const int32_t kind = dbSkillGetAttackKind(s);
  // Attack kinds 9 and 10 count as target 1 whatever byte 38 says.
  const int32_t t = kind == 9 || kind == 10 ? 1 : dbU8(s, 38);
  if (dbSkillGetType(s) == 5) return t == 1 ? 2 : 3;
  return t == 1 ? 1 : t == 2 ? 0 : 3;
}

int32_t dbSkillGetSpecialNo(const stSkill* s) {
  if (s == nullptr || dbSkillGetAttackKind(s) != 6) return 0;
  // Several ids can share a number: 7014 to 7017 repeat the numbers of 7003, 7004, 7006 and 7007.
  switch (dbSkillGetId(s)) {
    case 7001: return 1;
    case 7002: case 7003: case 7014: return 2;
    case 7004: case 7015: return 3;
    case 7005: return 4;
    case 7006: case 7016: return 5;
    case 7007: case 7017: return 6;
    case 7008: return 7;
    case 7009: return 8;
    case 7010: return 9;
    case 7011: return 10;
    case 7012: return 11;
    case 7013: return 12;
    default: return 0;
  }
}
bool dbSkillIsSpecialNo3(const stSkill* s) { return dbSkillGetSpecialNo(s) == 3; }

bool dbSkillComboMembersIn(const stSkill* s, const int32_t* ids, int32_t n) {
  return s != nullptr && comboMembers(s, ids, n, [](int32_t) { return true; });
}

// Beyond being listed, each member must be found in the party, be in the same transformed state as
// asked, and have the SP. An spNeeded of 0 or less skips the SP test.
bool dbSkillComboMembersReady(const stSkill* s, const int32_t* ids, int32_t n, bool transformed, int32_t spNeeded) {
  return s != nullptr && comboMembers(s, ids, n, [&](int32_t id) {
           const stChara* c = dbSearchPartyMember(id);
           return c != nullptr && dbCharaIsTransformed(c) == transformed && (spNeeded <= 0 || dbCharaGetSp(c) >= spNeeded);
         });
}

// Dungeons ---------------------------------------------------------------------------------------------------
int32_t dbDungeonCountEnemySlots(const stDungeon* d, int32_t variant) {
  // An encounter whose first slot is filled counts as six, whatever its other slots hold, so three
  // such encounters give 18. The result is therefore an upper limit, and a buffer of that size is
  // large enough for dbDungeonListEnemies with the same variant.
  int32_t n = 0;
  for (int32_t e = 0; d != nullptr && e < 15; ++e)
    if (slotMonster(dbDungeonGetEncounter(d, e, variant), 0) != nullptr) n += 6;
  return n;
}

int32_t dbDungeonListEnemies(const stDungeon* d, const stChara** out, int32_t n, int32_t variant) {
  if (d == nullptr || out == nullptr) return 0;
  int32_t count = 0;
  for (int32_t e = 0; e < 15; ++e) {
    const BattleParam* p = dbDungeonGetEncounter(d, e, variant);
    // An empty first slot drops the whole encounter, matching the rule in
    // dbDungeonCountEnemySlots.
    if (slotMonster(p, 0) == nullptr) continue;
    for (int32_t slot = 0; slot < 6; ++slot) {
      const stChara* m = slotMonster(p, slot);
      if (m == nullptr) continue;
      if (count >= n) return 0;  // no room reported as nothing, even for a monster already listed
      // Monsters are compared by record pointer, so one met in several slots or encounters is
      // listed once, at its first appearance.
      bool listed = false;
      for (int32_t i = 0; i < count && !listed; ++i) listed = out[i] == m;
      if (!listed) out[count++] = m;
    }
  }
  return count;
}
