// The character record: field access, flags, HP and statuses, equipment, forms and pictures,
// partners and the monster battle fields.

#include "database/state/DbChara.h"

#include <cstring>

#include "database/core/DbCoreHooks.h"
#include "database/state/DbCharaHooks.h"
#include "database/state/DbCharaParams.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"
#include "runtime/util/Random.h"

namespace {

using namespace dbchara;

// putEquip compares the scene mode with this; in any other mode an equipment change also refills
// HP and clears the statuses.
constexpr int32_t kDungeonSceneMode = 7;

uint32_t flagsOf(const stChara* c) { return dbU32(c, kFlags); }
bool hasBit(const stChara* c, uint32_t bit) { return (flagsOf(c) & bit) != 0; }

// Changes one bit and keeps the others. It checks nothing itself, so the caller must have ruled
// out a null record.
void putBit(stChara* c, uint32_t bit, bool on) {
  const uint32_t f = flagsOf(c);
  dbPutU32(c, kFlags, on ? (f | bit) : (f & ~bit));
}

// False means the record was null or a table record and nothing was written. True means the write
// took place, not that the bit differed before.
bool setChecked(stChara* c, uint32_t bit, bool on) {
  if (!dbCharaIsWritable(c)) return false;
  putBit(c, bit, on);
  return true;
}

void putI32(stChara* c, uint32_t offset, int32_t value) { dbPutU32(c, offset, static_cast<uint32_t>(value)); }

bool slotOk(int32_t slot, int32_t count) { return slot >= 0 && slot < count; }

// Each slot is two 32-bit words, the count at +0 and the turns at +4, so slot 3 starts 24 bytes
// into the status block.
uint32_t statusOffset(int32_t slot) { return kStatus + 8u * static_cast<uint32_t>(slot); }

// Common path of the picture getters. A monster gets null before the hook is looked at, while a
// missing hook is reported under the name in what. In both cases x, y, w and h are not written.
TextureRecord* face(DbFaceTextureFn fn, const char* what, const stChara* c, float* x, float* y, float* w, float* h) {
  if (!dbCharaIsPlayer(c)) return nullptr;
  if (fn == nullptr) {
    dbHookMissing(what);
    return nullptr;
  }
  return fn(dbCharaGetFaceId(c), x, y, w, h);
}

// The item record of an equipped id for model lookups: null for an empty slot or an unknown id.
const stItem* equippedRecord(const stChara* c, int32_t slot) {
  const uint32_t id = dbCharaGetEquipId(c, slot);
  return id != 0 ? dbSearchItemRaw(static_cast<int32_t>(id)) : nullptr;
}

}  // namespace

// A null source zero-fills the target. Otherwise the whole record is copied and its description
// word is zeroed; dbCharaGetDescription finds the text of such a copy through its id.
void dbCharaCopyRecord(stChara* to, const stChara* from) {
  if (to == nullptr) return;
  if (from == nullptr) {
    std::memset(to->raw, 0, sizeof(to->raw));
    return;
  }
  // memcpy must not be given overlapping memory, so copying a record onto itself skips it. The
  // description word is cleared either way.
  if (to != from) std::memcpy(to->raw, from->raw, sizeof(to->raw));
  dbPutU32(to, kDescription, 0);
}

// The write gate of the setters: records inside the character table are the source that lookups
// return, so they are refused like null.
bool dbCharaIsWritable(const stChara* c) { return c != nullptr && !dbIsTableChara(c); }

// Identity ------------------------------------------------------------------------------------------------------
const char* dbCharaGetName(const stChara* c) { return c != nullptr ? reinterpret_cast<const char*>(c->raw + kName) : nullptr; }
int32_t dbCharaGetId(const stChara* c) { return dbU16(c, kId); }
// The word at kExp has two meanings: experience for a player and the borrowed character id for a
// monster.
uint32_t dbCharaGetBorrowedId(const stChara* c) { return dbCharaIsPlayer(c) ? 0 : dbU32(c, kExp); }
// A monster acts under the id it borrows, a player under its own. A borrowed value above 0xFFFF
// cannot be a 16-bit id and becomes 0.
int32_t dbCharaGetEffectiveId(const stChara* c) {
  if (dbCharaIsPlayer(c)) return dbCharaGetId(c);
  const uint32_t borrowed = dbU32(c, kExp);
  return borrowed <= 0xFFFFu ? static_cast<int32_t>(borrowed) : 0;
}
int32_t dbCharaGetBossRank(const stChara* c) { return dbU16(c, kBossRank); }
bool dbCharaIsBoss(const stChara* c) { return dbCharaGetBossRank(c) != 0; }
int32_t dbCharaGetClassId(const stChara* c) { return dbU16(c, kClassId); }
int32_t dbCharaGetCategory(const stChara* c) { return dbU16(c, kCategory); }
// A category outside 0..9 is refused rather than clamped, and the stored one stays.
bool dbCharaSetCategory(stChara* c, int32_t category) {
  if (!dbCharaIsWritable(c) || category < 0 || category > 9) return false;
  dbPutU16(c, kCategory, static_cast<uint16_t>(category));
  return true;
}
// Categories 0..9 map to icons 30..39, so category 4 gives 34. Anything from 10 up shares icon 30
// with category 0.
int32_t dbCharaGetCategoryIcon(const stChara* c) {
  const int32_t category = dbCharaGetCategory(c);
  return category >= 10 ? 30 : 30 + category;
}
const stAbility* dbCharaGetCategoryAbility(const stChara* c) { return dbSearchAbility(dbCharaGetCategory(c)); }
// If the category has no ability record, the name comes from the first item record instead; the
// text getter below falls back the same way.
const char* dbCharaGetCategoryAbilityName(const stChara* c) {
  const stAbility* a = dbCharaGetCategoryAbility(c);
  return dbItemGetName(a != nullptr ? a : dbGetItemFirst());
}
const char* dbCharaGetCategoryAbilityText(const stChara* c) {
  const stAbility* a = dbCharaGetCategoryAbility(c);
  return dbItemGetText(a != nullptr ? a : dbGetItemFirst());
}
int32_t dbCharaGetLevel(const stChara* c) { return dbU16(c, kLevel); }
// Reads the raw word without a player check, so for a monster this is its borrowed id.
uint32_t dbCharaGetExp(const stChara* c) { return dbU32(c, kExp); }
// The stored byte is one above the table index, with 0 and 1 both meaning table 0: a stored 3
// gives 2.
int32_t dbCharaGetLevelTable(const stChara* c) {
  const int32_t stored = dbU8(c, kLevelTable);
  return stored > 1 ? stored - 1 : 0;
}
int32_t dbCharaGetLevelCap(const stChara* c) { return dbU16(c, kLevelCap); }
int32_t dbCharaGetLevelStep(const stChara* c) { return dbU16(c, kLevelStep); }
int32_t dbCharaGetFaceId(const stChara* c) { return dbU16(c, kFaceId); }
int32_t dbCharaGetPartnerId(const stChara* c) { return dbCharaIsPlayer(c) ? dbU16(c, kPartner) : 0; }
// The same field as the partner id, read with the opposite player test, so at most one of these
// two getters gives a nonzero value for a record.
int32_t dbCharaGetQueuedMonsterId(const stChara* c) { return dbCharaIsPlayer(c) ? 0 : dbU16(c, kPartner); }
uint32_t dbCharaGetLinkValue(const stChara* c) { return dbU32(c, kLink); }
bool dbCharaSetLinkValue(stChara* c, uint32_t value) {
  if (!dbCharaIsWritable(c)) return false;
  dbPutU32(c, kLink, value);
  return true;
}
uint32_t dbCharaGetWeaponMask(const stChara* c) { return dbU32(c, kWeaponMask); }
uint32_t dbCharaGetVoiceBase(const stChara* c) { return dbU32(c, kVoiceBase); }

// A table record carries its own text. Any other record is looked up by id, and the player bit
// must choose the table because the two kinds are searched separately. The result is null if no
// record is found.
const char* dbCharaGetDescription(const stChara* c) {
  if (c == nullptr) return nullptr;
  if (dbIsTableChara(c)) return dbRecordText(c, kDescription);
  const int32_t id = dbCharaGetId(c);
  if (id == 0) return nullptr;  // id 0 would find the first record, not this character's
  const stChara* table = dbCharaIsPlayer(c) ? dbSearchCharaPlayer(id) : dbSearchCharaMonster(id);
  return table != nullptr ? dbRecordText(table, kDescription) : nullptr;
}

float dbCharaGetUnitRadius(const stChara* c) { return dbCharaIsPlayer(c) ? 0.6f : 1.2f; }

// Flags ----------------------------------------------------------------------------------------------------------
uint32_t dbCharaGetFlags(const stChara* c) { return flagsOf(c); }
bool dbCharaIsCoupleSwapped(const stChara* c) { return hasBit(c, kCharaCoupleSwapped); }
bool dbCharaIsPlayer(const stChara* c) { return hasBit(c, kCharaPlayer); }
bool dbCharaIsDefending(const stChara* c) { return hasBit(c, kCharaDefending); }
bool dbCharaIsTransformed(const stChara* c) { return hasBit(c, kCharaTransformed); }
bool dbCharaHasAura(const stChara* c) { return hasBit(c, kCharaAura); }
bool dbCharaIsAway(const stChara* c) { return hasBit(c, kCharaAway); }
bool dbCharaHasLibraryEntry(const stChara* c) { return hasBit(c, kCharaLibrary); }
// For monsters the first pair-ability word holds the library id, and dbCharaHasAllyAssist tests
// that same word. For players it is the first of three ability keys, hence the 0.
int32_t dbCharaGetLibraryId(const stChara* c) {
  return c == nullptr || dbCharaIsPlayer(c) ? 0 : dbU16(c, kPairAbility);
}
// The three options are neighbouring bits, so option 2 is the first one shifted by 2. The range
// test comes first, so a negative shift is not evaluated.
bool dbCharaGetEnemyOption(const stChara* c, int32_t option) {
  return option >= 0 && option <= 2 && hasBit(c, kCharaEnemyOption0 << option);
}
bool dbCharaIsTransformBlocked(const stChara* c) { return hasBit(c, kCharaTransformBlocked); }
bool dbCharaHasTransformPicture(const stChara* c) {
  const int32_t id = dbCharaGetId(c);
  return hasBit(c, kCharaPlayer) && id >= 1 && id <= 5 && !hasBit(c, kCharaTransformBlocked);
}
bool dbCharaIsMonsterOnly(const stChara* c) { return hasBit(c, kCharaMonsterOnly); }
// A table record does not report itself as a guest, even if the bit is set in its data.
bool dbCharaIsGuest(const stChara* c) { return dbCharaIsWritable(c) && hasBit(c, kCharaGuest); }
bool dbCharaIsSpecialTrans(const stChara* c) { return hasBit(c, kCharaSpecialTrans); }
bool dbCharaIsDoubleHp(const stChara* c) { return hasBit(c, kCharaDoubleHp); }
bool dbCharaGetBattleState21(const stChara* c) { return hasBit(c, kCharaBattleState21); }
bool dbCharaIsFreeTransformSkills(const stChara* c) { return hasBit(c, kCharaFreeTransformSkills); }
bool dbCharaHasPaidBoost(const stChara* c) { return hasBit(c, kCharaPaidBoost); }

bool dbCharaSetDefending(stChara* c, bool on) { return setChecked(c, kCharaDefending, on); }
bool dbCharaSetTransformed(stChara* c, bool on) { return setChecked(c, kCharaTransformed, on); }
bool dbCharaSetAura(stChara* c, bool on) { return setChecked(c, kCharaAura, on); }
bool dbCharaSetTransformBlocked(stChara* c, bool on) { return setChecked(c, kCharaTransformBlocked, on); }
bool dbCharaSetGuest(stChara* c, bool on) { return setChecked(c, kCharaGuest, on); }
bool dbCharaSetSpecialTrans(stChara* c, bool on) { return setChecked(c, kCharaSpecialTrans, on); }
bool dbCharaSetDoubleHp(stChara* c, bool on) { return setChecked(c, kCharaDoubleHp, on); }
bool dbCharaSetBattleState21(stChara* c, bool on) { return setChecked(c, kCharaBattleState21, on); }
bool dbCharaSetFreeTransformSkills(stChara* c, bool on) { return setChecked(c, kCharaFreeTransformSkills, on); }
bool dbCharaSetPaidBoost(stChara* c, bool on) { return setChecked(c, kCharaPaidBoost, on); }

void dbCharaSetEnemyOption(stChara* c, int32_t option, bool on) {
  if (c != nullptr && option >= 0 && option <= 2) putBit(c, kCharaEnemyOption0 << option, on);
}

// Asking to turn this on for a player clears the bit and still returns true, so the result does
// not tell whether the bit is now set.
bool dbCharaSetMonsterOnly(stChara* c, bool on) {
  return setChecked(c, kCharaMonsterOnly, on && !dbCharaIsPlayer(c));
}

// Turning the swap on takes effect only for a player with a partner. In other cases the bit is
// cleared, and the call still returns true when the record is writable.
bool dbCharaSetCoupleSwapped(stChara* c, bool on) {
  return setChecked(c, kCharaCoupleSwapped, on && dbCharaIsPlayer(c) && dbCharaGetPartnerId(c) != 0);
}

// Derived tests --------------------------------------------------------------------------------------------------
bool dbCharaIsTransformType(const stChara* c) {
  const int32_t e = dbCharaGetEffectiveId(c);
  return e >= 2 && e <= 5;
}
bool dbCharaCanTransform(const stChara* c) {
  const int32_t id = dbCharaGetId(c);
  return dbCharaIsPlayer(c) && id >= 2 && id <= 5 && !dbCharaIsTransformBlocked(c);
}
// Differs from dbCharaCanTransform only in also accepting id 1.
bool dbCharaCanTransformAny(const stChara* c) {
  const int32_t id = dbCharaGetId(c);
  return dbCharaIsPlayer(c) && id >= 1 && id <= 5 && !dbCharaIsTransformBlocked(c);
}
// Has no player test of its own, so a monster whose id is 1 or 6 passes too;
// dbCharaCanSpecialTransform adds that test and the block flag.
bool dbCharaHasSpecialForm(const stChara* c) {
  const int32_t id = dbCharaGetId(c);
  return id == 1 || id == 6;
}
bool dbCharaCanSpecialTransform(const stChara* c) {
  return dbCharaIsPlayer(c) && !dbCharaIsTransformBlocked(c) && dbCharaHasSpecialForm(c);
}
bool dbCharaCanCategoryTransform(const stChara* c) {
  return dbCharaIsPlayer(c) && dbCharaGetCategory(c) == 1 && !dbCharaIsTransformBlocked(c);
}
bool dbCharaIsTransformedBattleState(const stChara* c) {
  return hasBit(c, kCharaTransformed) && hasBit(c, kCharaBattleState16);
}
bool dbCharaIsDead(const stChara* c) { return dbCharaGetHp(c) == 0; }

namespace {
// Without the hook the level counts as 0, which makes the boost 100 percent and its price 0.
int32_t classLevel(const stChara* c) {
  const auto fn = dbCharaHooks().classLevel;
  if (fn == nullptr) {
    dbHookMissing("class levels");
    return 0;
  }
  return fn(dbCharaGetClassId(c));
}
}  // namespace

// Class level 5 gives 120 percent here and a price of 5000 below.
int32_t dbCharaGetPaidBoostPercent(const stChara* c) { return classLevel(c) * 4 + 100; }
int32_t dbCharaGetPaidBoostPrice(const stChara* c) { return classLevel(c) * 1000; }

// HP, SP and gauge -----------------------------------------------------------------------------------------------
int32_t dbCharaGetHp(const stChara* c) { return dbI32(c, kHp); }
int32_t dbCharaGetSp(const stChara* c) { return dbI32(c, kSp); }
int32_t dbCharaGetGauge(const stChara* c) { return dbI32(c, kGauge); }

// Returns the maximum, not the value stored, and does so even when the record cannot be written.
// With a maximum of 300, a value of 450 stores 300 and -5 stores 0.
int32_t dbCharaSetHp(stChara* c, int32_t value) {
  const int32_t max = dbCharaGetMaxHp(c);
  if (dbCharaIsWritable(c)) putI32(c, kHp, dbClampInt(value, 0, max));
  return max;
}

int32_t dbCharaSetSp(stChara* c, int32_t value) {
  const int32_t max = dbCharaGetMaxSp(c);
  if (dbCharaIsWritable(c)) putI32(c, kSp, dbClampInt(value, 0, max));
  return max;
}

// Mode 0 fills SP, mode 1 gives a quarter and other modes use value. The division is in integers:
// a maximum of 90 gives 22.
int32_t dbCharaSetSpMode(stChara* c, int32_t mode, int32_t value) {
  const int32_t max = dbCharaGetMaxSp(c);
  const int32_t sp = mode == 0 ? max : mode == 1 ? max / 4 : value;
  if (dbCharaIsWritable(c)) putI32(c, kSp, dbClampInt(sp, 0, max));
  return max;
}

int32_t dbCharaGetGaugeMax(const stChara* c) { return dbCharaIsPlayer(c) ? 100 : 0; }

// The maximum is 0 for monsters, so whatever value is passed, a monster's gauge is stored as 0.
int32_t dbCharaSetGauge(stChara* c, int32_t value) {
  const int32_t max = dbCharaGetGaugeMax(c);
  if (dbCharaIsWritable(c)) putI32(c, kGauge, dbClampInt(value, 0, max));
  return max;
}

// The state is 0 from half HP up, 1 below half, 2 below a quarter and 3 at zero HP. 40 of 100
// gives 1, 20 gives 2, and exactly 50 stays at 0. dbCharaGetBattleAiIdNow uses it as an index, so
// the numbering must stay.
int32_t dbCharaGetHpState(const stChara* c) {
  const int32_t hp = dbCharaGetHp(c);
  if (hp == 0) return 3;
  const int32_t max = dbCharaGetMaxHp(c);
  // Guards the division below; such a record counts as healthy.
  if (max <= 0) return 0;
  const float r = static_cast<float>(hp) / static_cast<float>(max);
  return (r < 0.5f ? 1 : 0) + (r < 0.25f ? 1 : 0);
}

// HP is always filled, but SP only in modes 1 (full) and 2 (a quarter). The numbers differ from
// dbCharaSetSpMode, where mode 0 fills SP; here mode 0 leaves it alone.
void dbCharaRecover(stChara* c, int32_t mode) {
  if (!dbCharaIsWritable(c)) return;
  putI32(c, kHp, dbCharaGetMaxHp(c));
  if (mode == 1) putI32(c, kSp, dbCharaGetMaxSp(c));
  if (mode == 2) putI32(c, kSp, dbCharaGetMaxSp(c) / 4);
  dbCharaClearStatus(c);
}

// Rank 1 is the most severe. 4 of 100 HP gives 1, 10 gives 2 and 20 gives 3. From a quarter up,
// and at zero HP, the rank is 0. The tests must run from the smallest limit upwards.
int32_t dbCharaGetPinchRank(const stChara* c) {
  const int32_t hp = dbCharaGetHp(c);
  const int32_t max = dbCharaGetMaxHp(c);
  if (hp <= 0 || max <= 0) return 0;
  const float r = static_cast<float>(hp) / static_cast<float>(max);
  if (r < 0.05f) return 1;
  if (r < 0.15f) return 2;
  if (r < 0.25f) return 3;
  return 0;
}

// Status slots ---------------------------------------------------------------------------------------------------
bool dbCharaHasStatus(const stChara* c, int32_t slot) {
  return slotOk(slot, kStatusSlots) && dbI32(c, statusOffset(slot)) != 0;
}

// On a bad slot out keeps its old contents and nothing is reported, so the caller has to preset
// it.
void dbCharaGetStatus(const stChara* c, int32_t slot, DbStatusPair* out) {
  if (out == nullptr || !slotOk(slot, kStatusSlots)) return;
  out->count = dbI32(c, statusOffset(slot));
  out->turns = dbI32(c, statusOffset(slot) + 4);
}

// Zero means no status and a negative count a harmful one. The turns word is separate: setting the
// count to 0 leaves it as it was.
void dbCharaSetStatusCount(stChara* c, int32_t slot, int32_t value) {
  if (dbCharaIsWritable(c) && slotOk(slot, kStatusSlots)) putI32(c, statusOffset(slot), value);
}

void dbCharaSetStatusValue(stChara* c, int32_t slot, int32_t value) {
  if (dbCharaIsWritable(c) && slotOk(slot, kStatusSlots)) putI32(c, statusOffset(slot) + 4, value);
}

bool dbCharaClearStatus(stChara* c) {
  if (!dbCharaIsWritable(c)) return false;
  std::memset(c->raw + kStatus, 0, 8u * kStatusSlots);
  return true;
}

// Harmful slots are those with a negative count. Both words are cleared, so no old turn number is
// left for the next status in that slot.
bool dbCharaClearHarmfulStatus(stChara* c) {
  if (!dbCharaIsWritable(c)) return false;
  for (int32_t slot = 0; slot < kStatusSlots; ++slot) {
    if (dbI32(c, statusOffset(slot)) < 0) std::memset(c->raw + statusOffset(slot), 0, 8);
  }
  return true;
}

// Slots 0..2 and 4 have only harmful icons (103..105 and 107), slots 3 and 19..21 only helpful
// ones (106 and 136..138). Slots 5..18 have both: 108..121 helpful and 122..135 harmful. A slot
// without an icon for the given sign gives 0.
int32_t dbStatusGetIcon(int32_t slot, const DbStatusPair* pair) {
  if (pair == nullptr || pair->count == 0) return 0;
  const bool harmful = pair->count < 0;
  if (slot >= 0 && slot <= 2) return harmful ? 103 + slot : 0;
  if (slot == 3) return harmful ? 0 : 106;
  if (slot == 4) return harmful ? 107 : 0;
  if (slot >= 5 && slot <= 18) return harmful ? slot + 117 : slot + 103;
  if (slot >= 19 && slot <= 21) return harmful ? 0 : 136 + (slot - 19);
  return 0;
}

// Slots above 4 end at a fixed number of turns. Only slots 0..4 with a nonzero count draw a random
// number, so the other slots do not advance the random sequence.
bool dbStatusRollEnd(int32_t slot, const DbStatusPair* pair) {
  if (pair == nullptr || pair->count == 0) return false;
  if (slot == 19) return pair->turns >= 3;
  if ((slot >= 5 && slot <= 18) || slot == 20 || slot == 21) return pair->turns >= 8;
  if (slot < 0 || slot > 4) return false;
  // Percent chance by turns: at 3 turns the chance is 30, so a draw of 0..29 ends the status. From
  // 8 turns on it is 100 and the status is certain to end.
  static constexpr uint32_t kChance[9] = {10, 10, 15, 30, 50, 70, 80, 90, 100};
  const int32_t turns = pair->turns < 0 ? 0 : (pair->turns > 8 ? 8 : pair->turns);
  return randGet() % 100u < kChance[turns];
}

// Equipment ------------------------------------------------------------------------------------------------------
uint32_t dbCharaGetEquipId(const stChara* c, int32_t slot) {
  return slotOk(slot, kEquipSlots) ? dbU32(c, kEquip + 4u * static_cast<uint32_t>(slot)) : 0;
}

// An empty slot and an unknown id both end in the lookup of record 0, whereas equippedRecord gives
// null for them. An id above 0x7FFFFFFF would turn negative in the cast, so it skips the first
// lookup.
const stItem* dbCharaGetEquipItem(const stChara* c, int32_t slot) {
  const uint32_t id = dbCharaGetEquipId(c, slot);
  const stItem* item = id <= 0x7FFFFFFFu ? dbSearchItem(static_cast<int32_t>(id)) : nullptr;
  return item != nullptr ? item : dbSearchItem(0);
}

namespace {

// Puts the item in, re-applies `set` when given (or when asked) and clamps HP and SP.
bool putEquip(stChara* c, int32_t slot, uint32_t itemId, uint8_t* set, bool reapply) {
  if (!dbCharaIsWritable(c) || !slotOk(slot, kEquipSlots)) return false;
  dbPutU32(c, kEquip + 4u * static_cast<uint32_t>(slot), itemId);
  const DbCharaHooks& hooks = dbCharaHooks();
  // With reapply the hook is called even when set is null. If the hook is missing this is
  // reported, but the item stays equipped and the steps below still run.
  if (reapply || set != nullptr) {
    if (hooks.applySkillSet != nullptr) {
      hooks.applySkillSet(c, set);
    } else {
      dbHookMissing("the skill-set application");
    }
  }
  // Read after the item and the skill set are in, so that any change they make to the maxima is
  // counted.
  const int32_t maxHp = dbCharaGetMaxHp(c);
  const int32_t maxSp = dbCharaGetMaxSp(c);
  if (dbCharaGetHp(c) > maxHp) putI32(c, kHp, maxHp);
  if (dbCharaGetSp(c) > maxSp) putI32(c, kSp, maxSp);
  // Outside the dungeon an equipment change also fills HP and removes the statuses. SP is not
  // refilled, only held to its maximum by the line above.
  if (dbGetSceneMode() != kDungeonSceneMode) {
    putI32(c, kHp, maxHp);
    dbCharaClearStatus(c);
  }
  return true;
}

// Null for a monster or when the hook is missing; putEquip then applies a set only if reapply asks
// for it.
uint8_t* ownSkillSetOf(const stChara* c) {
  const DbCharaHooks& hooks = dbCharaHooks();
  return dbCharaIsPlayer(c) && hooks.skillSet != nullptr ? hooks.skillSet(dbCharaGetId(c)) : nullptr;
}

}  // namespace

// When the character's own set is found, putEquip applies it whatever reapply says. The flag
// matters only when there is none.
bool dbCharaSetEquip(stChara* c, int32_t slot, uint32_t itemId, bool reapply) {
  return putEquip(c, slot, itemId, ownSkillSetOf(c), reapply);
}

// The caller's skill set takes precedence, and the character's own is fetched only when that is
// null.
bool dbCharaEquipItem(stChara* c, int32_t slot, const stItem* item, uint8_t* skillSet) {
  return putEquip(c, slot, static_cast<uint32_t>(dbItemGetId(item)), skillSet != nullptr ? skillSet : ownSkillSetOf(c),
                  false);
}

bool dbCharaSetEquipItem(stChara* c, int32_t slot, const stItem* item, bool reapply) {
  return dbCharaSetEquip(c, slot, static_cast<uint32_t>(dbItemGetId(item)), reapply);
}

// The tests narrow step by step: slot kind, character, then weapon category. Kinds 5..10 need an
// effective id of 2..5, and kinds from 11 up cannot be equipped at all.
bool dbCharaCanEquip(const stChara* c, const stItem* item) {
  if (c == nullptr || item == nullptr) return false;
  const uint32_t kind = dbItemGetSlotKind(item);
  if (kind >= 11) return false;
  const int32_t e = dbCharaGetEffectiveId(c);
  if ((e < 2 || e > 5) && kind >= 5) return false;
  // Bit n-1 of a 32-bit mask: ids and categories outside 1..32 have no bit and never match.
  const uint32_t charaMask = dbItemGetCharaBits(item);
  if (charaMask != 0) {
    const int32_t id = dbCharaGetId(c);
    if (id < 1 || id > 32 || (charaMask & (1u << (id - 1))) == 0) return false;
  }
  // Only kind 0 is held to the weapon mask; the other kinds are accepted at this point.
  if (kind != 0) return true;
  const int32_t category = dbItemGetCategory(item);
  return category >= 1 && category <= 32 && (dbCharaGetWeaponMask(c) & (1u << (category - 1))) != 0;
}

bool dbItemIsEmpty(const stItem* item) { return item == nullptr || dbItemGetId(item) == 0; }

// Forms, models and pictures ----------------------------------------------------------------------------------------
int32_t dbCharaGetModelId(const stChara* c) {
  const uint16_t override = dbItemGetModelId(equippedRecord(c, 3));
  return override != 0 ? override : dbU16(c, kModelId);
}

int32_t dbCharaGetTextureId(const stChara* c) {
  const uint16_t override = dbItemGetTextureId(equippedRecord(c, 3));
  return override != 0 ? override : dbU16(c, kTextureId);
}

namespace {
// The transformed form's model or texture id; `special` is what character 1 takes while linked.
int32_t transformedId(const stChara* c, bool texture) {
  const uint32_t offset = texture ? kTextureId : kModelId;
  const uint32_t link = dbCharaGetLinkValue(c);
  const int32_t id = dbCharaGetId(c);
  // Character 1 gets fixed ids when linked, whatever the link value is, and the slot 5 item is not
  // looked at.
  if (link != 0 && id == 1) return texture ? 2 : 101;
  if (link != 0 && id == 6) {
    // A link value naming no player record keeps the record's own form.
    const stChara* linked = link <= 0xFFFFu ? dbSearchCharaPlayer(static_cast<int32_t>(link)) : nullptr;
    return linked != nullptr ? dbU16(linked, offset) : dbU16(c, offset);
  }
  const stItem* item = equippedRecord(c, 5);
  if (item != nullptr && dbItemGetId(item) != 0) {
    // The item's per-character ids are indexed from 0, so effective id 2 reads entry 1. A value of
    // 0 falls through to the record's own field.
    const int32_t e = dbCharaGetEffectiveId(c) - 1;
    const uint16_t v = texture ? dbItemGetCharaTextureId(item, e) : dbItemGetCharaModelId(item, e);
    if (v != 0) return v;
  }
  return dbU16(c, offset);
}
}  // namespace

int32_t dbCharaGetTransModelId(const stChara* c) { return transformedId(c, false); }
int32_t dbCharaGetTransTextureId(const stChara* c) { return transformedId(c, true); }
// The transformed flag alone decides which chain is used; the slot 3 replacement does not apply
// while it is set.
int32_t dbCharaGetCurModelId(const stChara* c) {
  return dbCharaIsTransformed(c) ? dbCharaGetTransModelId(c) : dbCharaGetModelId(c);
}
int32_t dbCharaGetCurTextureId(const stChara* c) {
  return dbCharaIsTransformed(c) ? dbCharaGetTransTextureId(c) : dbCharaGetTextureId(c);
}

// Either output may be null if only the other is wanted. The raw entries are given, so a 0 means
// the item has no id for this character.
void dbCharaGetItemModel(const stChara* c, const stItem* item, int32_t* model, int32_t* texture) {
  const int32_t e = dbCharaGetEffectiveId(c) - 1;
  if (model != nullptr) *model = dbItemGetCharaModelId(item, e);
  if (texture != nullptr) *texture = dbItemGetCharaTextureId(item, e);
}

namespace {
// Equips the item for real, reads the id and puts the old item back, which is why it needs a
// writable record. A table record or a bad slot just reads the current id. HP and SP are saved
// first, because each equip call can clamp them or refill HP.
int32_t previewId(stChara* c, int32_t slot, const stItem* item, int32_t (*read)(const stChara*)) {
  if (!dbCharaIsWritable(c) || !slotOk(slot, kEquipSlots)) return read(c);
  const int32_t hp = dbCharaGetHp(c);
  const int32_t sp = dbCharaGetSp(c);
  const uint32_t old = static_cast<uint32_t>(dbItemGetId(dbCharaGetEquipItem(c, slot)));
  dbCharaSetEquip(c, slot, static_cast<uint32_t>(dbItemGetId(item)), false);
  const int32_t value = read(c);
  dbCharaSetEquip(c, slot, old, false);
  // The maxima are read again here, after the old item is back, so that the saved values are held
  // to the right limits.
  putI32(c, kHp, dbClampInt(hp, 0, dbCharaGetMaxHp(c)));
  putI32(c, kSp, dbClampInt(sp, 0, dbCharaGetMaxSp(c)));
  return value;
}
}  // namespace

int32_t dbCharaPreviewModelId(stChara* c, int32_t slot, const stItem* item) {
  return previewId(c, slot, item, dbCharaGetModelId);
}
int32_t dbCharaPreviewTextureId(stChara* c, int32_t slot, const stItem* item) {
  return previewId(c, slot, item, dbCharaGetTextureId);
}

TextureRecord* dbCharaGetFaceMini(const stChara* c, float* x, float* y, float* w, float* h) {
  return face(dbCharaHooks().faceIcon, "character face icons", c, x, y, w, h);
}
TextureRecord* dbCharaGetFaceMini2(const stChara* c, float* x, float* y, float* w, float* h) {
  return dbCharaGetFaceMini(c, x, y, w, h);
}
TextureRecord* dbCharaGetFaceMiniAlt(const stChara* c, float* x, float* y, float* w, float* h) {
  return face(dbCharaHooks().faceIconAlt, "character face icons", c, x, y, w, h);
}
// Character 6 keeps the normal bust even when transformed; the battle picture below follows the
// same rule.
TextureRecord* dbCharaGetFaceMenu(const stChara* c, float* x, float* y, float* w, float* h) {
  const bool alt = dbCharaIsTransformed(c) && dbCharaGetId(c) != 6;
  return face(alt ? dbCharaHooks().bustAlt : dbCharaHooks().bust, "character busts", c, x, y, w, h);
}
TextureRecord* dbCharaGetFaceBattle(const stChara* c, float* x, float* y, float* w, float* h) {
  const bool alt = dbCharaIsTransformed(c) && dbCharaGetId(c) != 6;
  return face(alt ? dbCharaHooks().bust2Alt : dbCharaHooks().bust2, "character busts", c, x, y, w, h);
}

// Pairs and partners -------------------------------------------------------------------------------------------------
const stAbility* dbCharaGetPairAbility(const stChara* c, int32_t i) {
  int32_t key = 0;
  if (dbCharaIsPlayer(c) && i >= 0 && i <= 2) key = dbU16(c, kPairAbility + 2u * static_cast<uint32_t>(i));
  return dbSearchAbility(key);
}
const char* dbCharaGetPairAbilityName(const stChara* c, int32_t i) { return dbItemGetName(dbCharaGetPairAbility(c, i)); }
const char* dbCharaGetPairAbilityText(const stChara* c, int32_t i) { return dbItemGetText(dbCharaGetPairAbility(c, i)); }
int32_t dbCharaGetPairAbilityBondRank(const stChara* c, int32_t i) {
  return dbItemGetBondRank(dbCharaGetPairAbility(c, i));
}

// Every 100 points make one rank, up to 10: 250 gives 2 and 1500 gives 10.
int32_t dbBondRank(int32_t value) {
  const int32_t rank = value / 100;
  return rank < 10 ? rank : 10;
}

// The required rank is read from the partner's record, not from c, and the partner must be found
// among the party members. Without a bond hook the bond counts as 0, which opens only abilities
// that ask for no rank.
bool dbCharaIsPairAbilityOpen(const stChara* c, int32_t i) {
  const int32_t partner = dbCharaGetPartnerId(c);
  if (!dbCharaIsPlayer(c) || partner == 0) return false;
  const DbCharaHooks& hooks = dbCharaHooks();
  const stChara* other = hooks.searchPartyMember != nullptr ? hooks.searchPartyMember(partner) : nullptr;
  if (other == nullptr) return false;
  const int32_t bond = hooks.bond != nullptr ? hooks.bond(dbCharaGetId(c), partner) : 0;
  return dbBondRank(bond) >= dbCharaGetPairAbilityBondRank(other, i);
}

// Returns the number of partners, and out may be null to get just that. Otherwise out needs room
// for 8 entries, one for each pair in the formation. A partner named in two pairs is listed twice.
int32_t dbCharaListFormationPartners(const stChara* c, int32_t* out) {
  const DbCharaHooks& hooks = dbCharaHooks();
  if (!dbCharaIsPlayer(c) || hooks.formationMember == nullptr) return 0;
  const int32_t id = dbCharaGetId(c);
  bool placed = false;
  // A character who stands in none of the four places has no formation partners, whatever the
  // formation says.
  for (int32_t slot = 0; slot < 4; ++slot) placed = placed || hooks.formationMember(slot) == id;
  const stFormation* formation = hooks.currentFormation != nullptr ? hooks.currentFormation() : nullptr;
  if (!placed || formation == nullptr) return 0;
  // The formation stores positions from 1 while the hook counts from 0. A position outside 1..4
  // gives 0, and the loop skips any pair with such a half.
  auto member = [&](int32_t oneBased) { return oneBased >= 1 && oneBased <= 4 ? hooks.formationMember(oneBased - 1) : 0; };
  int32_t n = 0;
  for (uint32_t k = 0; k < 8; ++k) {
    const int32_t a = member(dbI32(formation, 12 + 8 * k));
    const int32_t b = member(dbI32(formation, 16 + 8 * k));
    if (a == 0 || b == 0 || (a != id && b != id)) continue;
    // For character 3 the pair (3, 5) gives 5, and so does (5, 3).
    if (out != nullptr) out[n] = a == id ? b : a;
    ++n;
  }
  return n;
}

// Monster battle fields -------------------------------------------------------------------------------------------------
bool dbCharaHasAllyAssist(const stChara* c) { return !dbCharaIsPlayer(c) && dbU16(c, kPairAbility) != 0; }
int32_t dbCharaGetAllyAssistShare(const stChara* c) { return dbCharaIsPlayer(c) ? 0 : dbU8(c, kAssistShare); }
int32_t dbCharaGetAllyAssistChance(const stChara* c) { return dbCharaIsPlayer(c) ? 0 : dbU8(c, kAssistChance); }
// There is one AI id per HP state 0..2; other states give 0.
int32_t dbCharaGetBattleAiId(const stChara* c, int32_t state) {
  return state >= 0 && state <= 2 ? dbI32(c, kBattleAi + 4u * static_cast<uint32_t>(state)) : 0;
}
// At zero HP the state is 3, which has no entry, so the result is 0.
int32_t dbCharaGetBattleAiIdNow(const stChara* c) { return dbCharaGetBattleAiId(c, dbCharaGetHpState(c)); }
const stBattleAI* dbCharaGetBattleAi(const stChara* c, int32_t state) {
  return dbSearchBattleAI(dbCharaGetBattleAiId(c, state));
}
const stBattleAI* dbCharaGetBattleAiNow(const stChara* c) { return dbSearchBattleAI(dbCharaGetBattleAiIdNow(c)); }
uint32_t dbCharaGetReward(const stChara* c, int32_t n) {
  switch (n) {
    case 1: return dbU32(c, kReward1);
    case 2: return dbU32(c, kReward2);
    case 3: return dbU32(c, kReward3);
    default: return 0;
  }
}
float dbCharaGetFieldMove1(const stChara* c) { return dbF32(c, kMove1); }
float dbCharaGetFieldMove2(const stChara* c) { return dbF32(c, kMove2); }
// Ability 114 raises the speed by a third, as it does the scale below (1.5 to 2.0); change both
// together to keep them in proportion.
float dbCharaGetMoveSpeed(const stChara* c) {
  if (!dbCharaIsPlayer(c)) return 0.0f;
  return dbCharaGetAbility(c, 114) != 0 ? 0.2f : 0.15f;
}
float dbCharaGetMoveSpeedScale(const stChara* c) {
  if (!dbCharaIsPlayer(c)) return 0.0f;
  return dbCharaGetAbility(c, 114) != 0 ? 2.0f : 1.5f;
}

// Small operations -----------------------------------------------------------------------------------------------------
int32_t dbClampInt(int32_t value, int32_t low, int32_t high) {
  if (value < low) return low;
  return value > high ? high : value;
}

// Counts add with their signs, so +2 and -2 cancel to no status, while turns are kept from going
// below 0. Both arrays must have kStatusSlots entries.
void dbStatusArraySum(DbStatusPair* sum, const DbStatusPair* add) {
  if (sum == nullptr || add == nullptr) return;
  for (int32_t i = 0; i < kStatusSlots; ++i) {
    sum[i].count += add[i].count;
    sum[i].turns += add[i].turns;
    if (sum[i].turns < 0) sum[i].turns = 0;
  }
}

void dbEffectTableSum(int32_t* sum, const int32_t* add) {
  if (sum == nullptr || add == nullptr) return;
  // Entry 0 is skipped because effect id n lives at entry n + 1, as dbEffectBlockAdd writes it.
  for (int32_t i = 1; i < kEffectTableSize; ++i) sum[i] += add[i];
}

// A block holds five entries of 4 bytes, a 16-bit id and then a signed 16-bit amount. Id 7 with
// amount -20 lowers table[8] by 20, and a repeated id adds up.
void dbEffectBlockAdd(int32_t* table, const uint8_t* block) {
  if (table == nullptr || block == nullptr) return;
  for (uint32_t k = 0; k < 5; ++k) {
    const uint16_t id = dbU16(block, 4 * k);
    // An id above the limit is skipped, which keeps the write inside the table.
    if (id <= kMaxEffectId) table[id + 1] += dbI16(block, 4 * k + 2);
  }
}

// Entries are 8 bytes with the id in the first word; the second is not read. A zero id ends the
// list before n is reached, so searching for id 0 gives -1.
int32_t dbIdCountSearch(const uint8_t* entries, int32_t n, uint32_t id) {
  if (entries == nullptr) return -1;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t at = dbU32(entries, 8u * static_cast<uint32_t>(i));
    if (at == 0) break;
    if (at == id) return i;
  }
  return -1;
}
