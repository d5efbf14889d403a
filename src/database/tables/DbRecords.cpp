/*
 * Reads single values out of raw database records by fixed byte offset, using the dbU16 family of
 * readers. Most getters are one read, with an index check where the field is an array; texts go
 * through dbRecordText, which needs a bound table set. Some answers depend on more than the
 * record: dungeon variants and status icons ask the state hooks, while skill links and face
 * portraits search other tables. Returned pointers to encounters, pages and parameter blocks point
 * into the record itself, so they're valid only as long as it is. The battle parameter setters are
 * the code here that writes to a record.
 */
#include "database/tables/DbRecords.h"

#include "database/core/DbCoreHooks.h"
#include "database/core/DbTableSet.h"
#include "database/tables/DbField.h"
#include "database/tables/DbTables.h"

namespace {

// Bounds the parameter index for items and level entries. It must match the element count of 22
// that the param fields have in DbLayouts.cpp.
constexpr int32_t kRecordsParamCount = 22;
constexpr int32_t kStatusSlots = 22;
// The highest id accepted, so the valid range is 0 to 128 inclusive.
constexpr int32_t kMaxEffectId = 128;

// Gives a byte pointer, so that the offsets added to it count bytes and not whole records.
const uint8_t* raw(const void* record) { return static_cast<const uint8_t*>(record); }

// Variants 0..2 as given; a larger one is the dungeon's current variant, chosen by a plan kind.
int32_t variantOf(const stDungeon* d, int32_t variant, int32_t planKind) {
  // Explicit variants bypass the hook. A negative one falls to 0, and only values of 3 and up go
  // on to ask about the plan, which can yield 0 or 1 but never 2.
  if (variant >= 0 && variant <= 2) return variant;
  if (variant < 0) return 0;
  const DbStateHooks& h = dbStateHooks();
  // Without the hook the choice can't be made, so the gap is reported and the base variant 0 is
  // used.
  if (h.dungeonPlanDone == nullptr) {
    dbHookMissing("the dungeon variant test");
    return 0;
  }
  return h.dungeonPlanDone(d, planKind) ? 1 : 0;
}

}  // namespace

// Texts are stored as offsets, and only the bound table set can turn one into a string. The result
// is null when the record is null or no set is bound, so callers must be ready for null even with
// a valid record.
const char* dbRecordText(const void* record, uint32_t offset) {
  const DbTableSet* set = dbTablesBound();
  return record != nullptr && set != nullptr ? set->recordText(record, offset) : nullptr;
}

// Adds the values of all entries with this id, so duplicates stack: (7, 10) and (7, -3) give 7 for
// id 7. The block must hold five pairs, 20 bytes, each an unsigned id followed by a signed value.
// An id that isn't present gives 0, the same as entries that cancel out.
int32_t dbEffectBlockSum(const uint8_t* block, int32_t effectId) {
  if (block == nullptr || effectId < 0 || effectId > kMaxEffectId) return 0;
  int32_t sum = 0;
  for (uint32_t k = 0; k < 5; ++k)
    if (dbU16(block, 4 * k) == static_cast<uint32_t>(effectId)) sum += dbI16(block, 4 * k + 2);
  return sum;
}

// stDungeon --------------------------------------------------------------------------------------------------
uint16_t dbDungeonGetId(const stDungeon* d) { return dbU16(d, 0); }
uint16_t dbDungeonGetBgm(const stDungeon* d) { return dbU16(d, 2); }
const uint8_t* dbDungeonGetInfo(const stDungeon* d) { return d != nullptr ? raw(d) + 4 : nullptr; }
const char* dbDungeonGetName(const stDungeon* d) { return dbRecordText(d, 28); }
uint16_t dbDungeonGetGroupA(const stDungeon* d) { return dbU16(d, 24); }
uint16_t dbDungeonGetGroupB(const stDungeon* d) { return dbU16(d, 26); }
uint16_t dbDungeonGetValue32(const stDungeon* d) { return dbU16(d, 32); }
uint16_t dbDungeonGetValue34(const stDungeon* d) { return dbU16(d, 34); }
uint16_t dbDungeonGetValue36(const stDungeon* d) { return dbU16(d, 36); }
// Nine words, so index 8 is the last, at offset 54, just before the treasure objects at 56.
uint16_t dbDungeonGetValue38(const stDungeon* d, int32_t i) {
  return i >= 0 && i <= 8 ? dbU16(d, 38 + 2 * static_cast<uint32_t>(i)) : 0;
}
// The 15 slots of a variant take 15 * 108 = 1620 bytes. Slot 3 of variant 2 lies at 356 + 3240 +
// 324 = 3920. A variant above 2 is resolved with plan kind 32, while dbDungeonGetEntry5216 uses
// 31, so the two can settle on different variants for the same dungeon.
const BattleParam* dbDungeonGetEncounter(const stDungeon* d, int32_t slot, int32_t variant) {
  if (d == nullptr || slot < 0 || slot > 14) return nullptr;
  const int32_t v = variantOf(d, variant, 32);
  return reinterpret_cast<const BattleParam*>(raw(d) + 356 + 1620 * v + 108 * slot);
}
// Offset 62 is the monster of the encounter's first slot; the other five slots are not looked at.
uint16_t dbDungeonGetEnemyId(const stDungeon* d, int32_t slot, int32_t variant) {
  const BattleParam* p = dbDungeonGetEncounter(d, slot, variant);
  return p != nullptr ? dbU16(p, 62) : 0;
}
// Each variant has 30 entries of 16 bytes, hence the step of 480. Entry 29 of variant 2 starts at
// 5216 + 960 + 464 = 6640 and ends at 6656, where the links begin.
const uint8_t* dbDungeonGetEntry5216(const stDungeon* d, int32_t entry, int32_t variant) {
  if (d == nullptr || entry < 0 || entry > 29) return nullptr;
  return raw(d) + 5216 + 480 * variantOf(d, variant, 31) + 16 * entry;
}
int32_t dbDungeonGetLink(const stDungeon* d, int32_t i) {
  return d != nullptr && i >= 0 && i < 5 ? dbI32(d, 6656 + 4 * static_cast<uint32_t>(i)) : 0;
}
int32_t dbDungeonGetTreasureObject(const stDungeon* d, int32_t box) {
  return d != nullptr && box >= 0 && box < 10 ? dbI32(d, 56 + 4 * static_cast<uint32_t>(box)) : 0;
}

// stItem and stAbility -------------------------------------------------------------------------------------------
const char* dbItemGetName(const stItem* item) { return item != nullptr ? dbRecordText(item, 8) : nullptr; }
int32_t dbItemGetId(const stItem* item) { return item != nullptr ? dbI32(item, 4) : 0; }
uint32_t dbItemGetFlags(const stItem* item) { return dbU32(item, 0); }
uint16_t dbItemGetModelId(const stItem* item) { return dbU16(item, 12); }
uint16_t dbItemGetTextureId(const stItem* item) { return dbU16(item, 14); }
// The character index picks one of 32 words, and an index outside 0 to 31 gives 0.
// dbItemGetCharaTextureId applies the same rule to the array that follows.
uint16_t dbItemGetCharaModelId(const stItem* item, int32_t chara) {
  return chara >= 0 && chara < 32 ? dbU16(item, 16 + 2 * static_cast<uint32_t>(chara)) : 0;
}
uint16_t dbItemGetCharaTextureId(const stItem* item, int32_t chara) {
  return chara >= 0 && chara < 32 ? dbU16(item, 80 + 2 * static_cast<uint32_t>(chara)) : 0;
}
// Each output is optional: pass null for a value that isn't wanted.
void dbItemGetTrailValues(const stItem* item, float* a, float* b, float* c) {
  if (a != nullptr) *a = dbF32(item, 144);
  if (b != nullptr) *b = dbF32(item, 148);
  if (c != nullptr) *c = dbF32(item, 152);
}
uint32_t dbItemGetCharaBits(const stItem* item) { return dbU32(item, 156); }
uint32_t dbItemGetSlotKind(const stItem* item) { return dbU32(item, 160); }
uint16_t dbItemGetCategory(const stItem* item) { return dbU16(item, 164); }
uint16_t dbItemGetStackMax(const stItem* item) { return dbU16(item, 166); }
uint32_t dbItemGetPrice(const stItem* item) { return dbU32(item, 168); }
uint32_t dbItemGetSellPrice(const stItem* item) { return dbU32(item, 172); }
bool dbItemHasPrice(const stItem* item) { return dbItemGetPrice(item) != 0; }
bool dbItemHasSellPrice(const stItem* item) { return dbItemGetSellPrice(item) != 0; }
int32_t dbItemGetParam(const stItem* item, int32_t param) {
  return param >= 0 && param < kRecordsParamCount ? dbI32(item, 176 + 4 * static_cast<uint32_t>(param)) : 0;
}
const uint8_t* dbItemGetParams(const stItem* item) { return item != nullptr ? raw(item) + 176 : nullptr; }
// Hands the five pairs at 264 to dbEffectBlockSum, so an effect listed twice on the item counts
// twice.
int32_t dbItemGetEffect(const stItem* item, int32_t effectId) {
  return item != nullptr ? dbEffectBlockSum(raw(item) + 264, effectId) : 0;
}
// Flag 0x10 suppresses the skill: the word at 286 is then not reported, whatever it holds. Go
// through this getter and not the raw field, or such items would appear to carry a skill.
uint16_t dbItemGetSkillId(const stItem* item) {
  if (item == nullptr || (dbItemGetFlags(item) & 0x10u) != 0) return 0;
  return dbU16(item, 286);
}
// Id 0 means no skill and is never searched for. A non-zero id may still give null if the search
// finds nothing.
const stSkill* dbItemGetSkill(const stItem* item) {
  const uint16_t id = dbItemGetSkillId(item);
  return id != 0 ? dbSearchSkill(id) : nullptr;
}
// The word at 284 counts only while flag 0x8 is set; otherwise the rank is 0.
uint16_t dbItemGetBondRank(const stItem* item) { return (dbItemGetFlags(item) & 0x8u) != 0 ? dbU16(item, 284) : 0; }
uint16_t dbItemGetAbilityKey(const stItem* item) { return dbU16(item, 288); }
const char* dbItemGetText(const stItem* item) { return dbRecordText(item, 292); }

// stSkill ----------------------------------------------------------------------------------------------------------
uint16_t dbSkillGetId(const stSkill* s) { return dbU16(s, 0); }
// Falls back to the skill itself when the id is 0 or not found, so a valid skill never yields
// null. It takes one step only: the variant's own variant id isn't followed.
const stSkill* dbSkillGetTransVariant(const stSkill* s) {
  const uint16_t id = dbU16(s, 2);
  const stSkill* variant = id != 0 ? dbSearchSkill(id) : nullptr;
  return variant != nullptr ? variant : s;
}
const char* dbSkillGetName(const stSkill* s) { return dbRecordText(s, 4); }
// A missing or empty display name gives way to the plain name, which can itself be null.
const char* dbSkillGetDisplayName(const stSkill* s) {
  const char* display = dbRecordText(s, 8);
  return display != nullptr && display[0] != '\0' ? display : dbSkillGetName(s);
}
uint8_t dbSkillGetBitSet(const stSkill* s, int32_t position) {
  return position >= 0 && position < 4 ? dbU8(s, 12 + static_cast<uint32_t>(position)) : 0;
}
// position selects one of four bytes and bit a place within it. A position out of range reads as 0
// and so tests false.
bool dbSkillTestBit(const stSkill* s, int32_t position, int32_t bit) {
  return bit >= 0 && bit < 8 && ((dbSkillGetBitSet(s, position) >> bit) & 1) != 0;
}
// Attack kind 9 has a fixed cost of 200, and the stored word is ignored for it.
uint16_t dbSkillGetCost(const stSkill* s) { return dbSkillGetAttackKind(s) == 9 ? 200 : dbU16(s, 16); }
uint16_t dbSkillGetIconClass(const stSkill* s) { return dbU16(s, 18); }
uint8_t dbSkillGetSlotCost(const stSkill* s) { return dbU8(s, 20); }
uint8_t dbSkillGetValue21(const stSkill* s) { return dbU8(s, 21); }
uint16_t dbSkillGetPayValue(const stSkill* s) { return dbU16(s, 22); }
uint8_t dbSkillGetGroup(const stSkill* s) { return dbU8(s, 24); }
uint8_t dbSkillGetType(const stSkill* s) { return dbU8(s, 25); }
uint8_t dbSkillGetAttackKind(const stSkill* s) { return dbU8(s, 26); }
uint8_t dbSkillGetElement(const stSkill* s) { return dbU8(s, 27); }
uint8_t dbSkillGetAttribute(const stSkill* s) { return dbU8(s, 28); }
uint8_t dbSkillGetValue29(const stSkill* s) { return dbU8(s, 29); }
bool dbSkillHasRange(const stSkill* s) { return dbU8(s, 34) != 0; }
// Ranges are stored as whole tenths, so 25 means 2.5 and the largest possible value is 25.5. Zero
// means there is no range, which dbSkillHasRange tells apart.
float dbSkillGetRange(const stSkill* s) { return static_cast<float>(dbU8(s, 34) / 10.0); }
uint16_t dbSkillGetScopeWord(const stSkill* s) { return dbU16(s, 36); }
// Attack kinds 9 and 10 have target type 1 whatever the record says.
uint8_t dbSkillGetTargetType(const stSkill* s) {
  const uint8_t kind = dbSkillGetAttackKind(s);
  return kind == 9 || kind == 10 ? 1 : dbU8(s, 38);
}
bool dbSkillHasRange2(const stSkill* s) { return dbU8(s, 39) != 0; }
float dbSkillGetRange2(const stSkill* s) { return static_cast<float>(dbU8(s, 39) / 10.0); }
// Knock-back and the second range are the same byte, 39, so changing one changes the other.
bool dbSkillHasKnockBack(const stSkill* s) { return dbSkillHasRange2(s); }
float dbSkillGetKnockBack(const stSkill* s) { return dbSkillGetRange2(s); }
uint16_t dbSkillGetHitCount(const stSkill* s) { return dbU16(s, 40); }
uint16_t dbSkillGetPower(const stSkill* s) { return dbU16(s, 42); }
uint16_t dbSkillGetHitCount2(const stSkill* s) { return dbU16(s, 44); }
uint16_t dbSkillGetPower2(const stSkill* s) { return dbU16(s, 46); }
bool dbSkillHasRange3(const stSkill* s) { return dbU8(s, 48) != 0; }
float dbSkillGetRange3(const stSkill* s) { return static_cast<float>(dbU8(s, 48) / 10.0); }
uint8_t dbSkillGetValue49(const stSkill* s) { return dbU8(s, 49); }
// The top bit of the word says that the amount is a rate, and the lower 15 bits are the amount.
// 0x8032 is a rate of 50, and 0x0032 a plain 50. The word at 52 is split in the same way for SP.
bool dbSkillIsHpRate(const stSkill* s) { return (dbU16(s, 50) & 0x8000u) != 0; }
uint16_t dbSkillGetHpAmount(const stSkill* s) { return dbU16(s, 50) & 0x7fffu; }
bool dbSkillIsSpRate(const stSkill* s) { return (dbU16(s, 52) & 0x8000u) != 0; }
uint16_t dbSkillGetSpAmount(const stSkill* s) { return dbU16(s, 52) & 0x7fffu; }
uint16_t dbSkillGetValue54(const stSkill* s) { return dbU16(s, 54); }
uint16_t dbSkillGetValue56(const stSkill* s) { return dbU16(s, 56); }
// A status counts only if both its count and its turns are non-zero. With a count of 3 and 0
// turns, both this and dbSkillGetStatusTurns give 0.
int32_t dbSkillGetStatusCount(const stSkill* s, int32_t status) {
  if (status < 0 || status >= kStatusSlots) return 0;
  const uint32_t at = 60 + 8 * static_cast<uint32_t>(status);
  return dbI32(s, at + 4) != 0 ? dbI32(s, at) : 0;
}
int32_t dbSkillGetStatusTurns(const stSkill* s, int32_t status) {
  if (status < 0 || status >= kStatusSlots) return 0;
  const uint32_t at = 60 + 8 * static_cast<uint32_t>(status);
  return dbI32(s, at) != 0 ? dbI32(s, at + 4) : 0;
}
int32_t dbSkillGetStatusIcon(const stSkill* s, int32_t status) {
  if (status < 0 || status >= kStatusSlots) return 0;
  const DbStateHooks& h = dbStateHooks();
  if (h.statusIcon == nullptr) {
    dbHookMissing("the status icon table");
    return 0;
  }
  // Passes the raw count, without the test on the turns that dbSkillGetStatusCount makes.
  return h.statusIcon(status, dbI32(s, 60 + 8 * static_cast<uint32_t>(status)));
}
uint16_t dbSkillGetOwner(const stSkill* s) { return dbU16(s, 236); }
uint16_t dbSkillGetLearnLevel(const stSkill* s) { return dbU16(s, 238); }
uint32_t dbSkillGetLinkWord(const stSkill* s) { return dbU32(s, 264); }
// Looks at the first of the four combo pairs only, so a formula has to start there to be noticed.
bool dbSkillHasComboFormula(const stSkill* s) { return dbU16(s, 244) != 0 || dbU16(s, 246) != 0; }
const char* dbSkillGetText(const stSkill* s) { return dbRecordText(s, 268); }
bool dbSkillIsEmpty(const stSkill* s) { return dbSkillGetId(s) == 0; }
uint16_t dbSkillGetEffectNumber(const stSkill* s) { return dbU16(s, 30); }

// stGallery -----------------------------------------------------------------------------------------------------------
const char* dbGalleryGetTitle(const stGallery* g) { return dbRecordText(g, 0); }
uint16_t dbGalleryGetId(const stGallery* g) { return dbU16(g, 4); }
uint16_t dbGalleryGetKind(const stGallery* g) { return dbU16(g, 6); }
const char* dbGalleryGetCaption(const stGallery* g) { return dbRecordText(g, 52); }
// Offset 8 holds different things by kind, so these four getters check it first and give 0 for a
// kind that isn't theirs. Without the check, a picture number would be read as two unrelated
// halves.
uint16_t dbGalleryGetValueA(const stGallery* g) { return dbGalleryGetKind(g) == 3 ? dbU16(g, 8) : 0; }
uint16_t dbGalleryGetValueB(const stGallery* g) { return dbGalleryGetKind(g) == 3 ? dbU16(g, 10) : 0; }
uint32_t dbGalleryGetMaNumber(const stGallery* g) { return dbGalleryGetKind(g) == 2 ? dbU32(g, 8) : 0; }
uint32_t dbGalleryGetPicture(const stGallery* g) { return dbGalleryGetKind(g) <= 1 ? dbU32(g, 8) : 0; }

// stHelp ---------------------------------------------------------------------------------------------------------------
const DbHelpPage* dbHelpGetPage(const stHelp* h, int32_t k) {
  if (h == nullptr || k < 0 || k > 7) return nullptr;
  const auto* page = reinterpret_cast<const DbHelpPage*>(raw(h) + 8 + 8 * k);
  const char* text = dbHelpPageGetText(page);
  return text != nullptr && text[0] != '\0' ? page : nullptr;
}
// Stops at the first page that is missing, so pages after a gap are not counted, though
// dbHelpGetPage still returns them by index.
int32_t dbHelpCountPages(const stHelp* h) {
  int32_t n = 0;
  while (n < 8 && dbHelpGetPage(h, n) != nullptr) ++n;
  return n;
}
uint32_t dbHelpPageGetPicture(const DbHelpPage* page) { return page != nullptr ? dbU32(page, 0) : 0; }
const char* dbHelpPageGetText(const DbHelpPage* page) {
  if (page == nullptr || dbU32(page, 0) == 0) return nullptr;
  // The page lies inside its help record: the text is field 12 + 8k of that record.
  const DbTableSet* set = dbTablesBound();
  if (set == nullptr) return nullptr;
  // A page doesn't know its index, so each of the eight is tried by stepping back to where the
  // record would start. Page 2 lies at 8 + 16 = 24, so k = 2 reaches the record and its text
  // offset is 12 + 16 = 28. The page must therefore be a pointer into its record and not a copy.
  for (uint32_t k = 0; k < 8; ++k) {
    const uint8_t* record = raw(page) - 8 - 8 * k;
    if (set->tableOf(record) == kDbHelp) return set->recordText(record, 12 + 8 * k);
  }
  return nullptr;
}
const char* dbHelpGetTitle(const stHelp* h) { return dbRecordText(h, 0); }
uint16_t dbHelpGetKey(const stHelp* h) { return dbU16(h, 4); }
uint16_t dbHelpGetCategory(const stHelp* h) { return dbU16(h, 6); }

// Towns ------------------------------------------------------------------------------------------------------------------
uint32_t dbTownGetId(const DbTownRecord* t) { return t != nullptr ? dbU32(t, 0) : 0; }
// Returns the stored number as it is, unlike the other name getters, which return a resolved
// string.
uint32_t dbTownGetName(const DbTownRecord* t) { return t != nullptr ? dbU32(t, 4) : 0; }
const uint8_t* dbTownGetInfo(const DbTownRecord* t) { return t != nullptr ? raw(t) + 8 : nullptr; }
uint16_t dbTownGetValue28(const DbTownRecord* t) { return t != nullptr ? dbU16(t, 28) : 0; }
uint16_t dbTownGetBgm(const DbTownRecord* t) { return t != nullptr ? dbU16(t, 30) : 0; }

// Field-enemy data ---------------------------------------------------------------------------------------------------------
float dbFieldEnemyGetValue4(const DbFieldEnemyData* e) { return dbF32(e, 4); }
float dbFieldEnemyGetValue8(const DbFieldEnemyData* e) { return dbF32(e, 8); }
// The index picks the first or second of two adjacent words, here 12 or 16, and any other index
// gives 0. The offsets from 4 to 56 read in this group are the same as those of the enc fields in
// kDungeon, counted from the start of a 108-byte record.
int32_t dbFieldEnemyGetPair12(const DbFieldEnemyData* e, int32_t i) { return i == 0 || i == 1 ? dbI32(e, 12 + 4 * i) : 0; }
int32_t dbFieldEnemyGetPair20(const DbFieldEnemyData* e, int32_t i) { return i == 0 || i == 1 ? dbI32(e, 20 + 4 * i) : 0; }
float dbFieldEnemyGetPair28(const DbFieldEnemyData* e, int32_t i) { return i == 0 || i == 1 ? dbF32(e, 28 + 4 * i) : 0.0f; }
int32_t dbFieldEnemyGetPair36(const DbFieldEnemyData* e, int32_t i) { return i == 0 || i == 1 ? dbI32(e, 36 + 4 * i) : 0; }
int32_t dbFieldEnemyGetPair44(const DbFieldEnemyData* e, int32_t i) { return i == 0 || i == 1 ? dbI32(e, 44 + 4 * i) : 0; }
float dbFieldEnemyGetValue52(const DbFieldEnemyData* e) { return dbF32(e, 52); }
uint16_t dbFieldEnemyGetValue56(const DbFieldEnemyData* e) { return dbU16(e, 56); }

// Battle parameters ---------------------------------------------------------------------------------------------------------
void dbBattleParamClear(BattleParam* p) {
  if (p != nullptr) *p = BattleParam{};
}
void dbBattleParamSetValue2(BattleParam* p, uint16_t value) {
  if (p != nullptr) dbPutU16(p, 2, value);
}
// Fills one of six 8-byte slots. Slot 2 starts at 60 + 16 = 76, with flags at 76, the monster at
// 78 and the two counts at 80 and 82. A slot outside 0 to 5 changes nothing.
void dbBattleParamSetSlot(BattleParam* p, int32_t slot, uint16_t monsterId, uint16_t flags) {
  if (p == nullptr || slot < 0 || slot > 5) return;
  const uint32_t at = 60 + 8 * static_cast<uint32_t>(slot);
  // Minimum and maximum get the same number, so a slot with a monster holds exactly one, and id 0
  // leaves the slot empty. The flags are written in both cases.
  const uint16_t count = monsterId != 0 ? 1 : 0;
  dbPutU16(p, at, flags);
  dbPutU16(p, at + 2, monsterId);
  dbPutU16(p, at + 4, count);
  dbPutU16(p, at + 6, count);
}
uint16_t dbBattleParamGetValue2(const BattleParam* p) { return p != nullptr ? dbU16(p, 2) : 0; }
uint16_t dbBattleParamGetSlotMonster(const BattleParam* p, int32_t slot) {
  return p != nullptr && slot >= 0 && slot <= 5 ? dbU16(p, 62 + 8 * static_cast<uint32_t>(slot)) : 0;
}

// Face portraits ---------------------------------------------------------------------------------------------------------------
uint16_t dbFacePortraitGetKey(const stFacePortrait* f) { return dbU16(f, 6); }
float dbFacePortraitGetX(const stFacePortrait* f) { return dbF32(f, 16); }
float dbFacePortraitGetY(const stFacePortrait* f) { return dbF32(f, 20); }
namespace {
// Ten consecutive event ids share a group: 1230 to 1239 all belong to 123. A record can name up to
// three groups, and one match is enough.
bool facePortraitOfEvent(const uint8_t* r, uint32_t eventId) {
  const auto group = static_cast<uint16_t>(eventId / 10);
  for (uint32_t at : {0u, 2u, 4u}) {
    const uint16_t g = dbU16(r, at);
    // Zero marks an unused entry. Without this test, events 0 to 9, whose group is 0, would match
    // every record with a free entry.
    if (g != 0 && g == group) return true;
  }
  return false;
}
}  // namespace
// Runs the same search with no output array and the largest limit, so the count can't disagree
// with the list. Use it to size the array for dbListFacePortraits.
int32_t dbCountFacePortraitKeys(uint32_t eventId) { return dbListFacePortraits(eventId, nullptr, 0x7fffffff); }
// Walks the table in its own order and stops once n matches are found. out must have room for n
// pointers, or be null to count only. The pointers refer to the table's records, and n of 0 or
// less gives 0.
int32_t dbListFacePortraits(uint32_t eventId, const stFacePortrait** out, int32_t n) {
  int32_t written = 0;
  for (const uint8_t* const* r = dbTableBegin(kDbFacePortrait); r != dbTableEnd(kDbFacePortrait) && written < n; ++r) {
    if (!facePortraitOfEvent(*r, eventId)) continue;
    if (out != nullptr) out[written] = reinterpret_cast<const stFacePortrait*>(*r);
    ++written;
  }
  return written;
}
// Null entries are skipped, so a partly filled array can be searched. The first match wins, and
// null means that the key wasn't found.
const stFacePortrait* dbFindFacePortraitByKey(const stFacePortrait* const* array, int32_t n, uint16_t key) {
  for (int32_t i = 0; array != nullptr && i < n; ++i)
    if (array[i] != nullptr && dbFacePortraitGetKey(array[i]) == key) return array[i];
  return nullptr;
}
bool dbArrayContains(int32_t key, const int32_t* array, int32_t n) {
  for (int32_t i = 0; array != nullptr && i < n; ++i)
    if (array[i] == key) return true;
  return false;
}
// For records whose key is the word at 4, such as stGallery and stHelp; dbRecordGetKey0 serves
// those that start with it, such as stHistory. The type isn't checked, so the caller must choose
// the right one.
uint16_t dbRecordGetKey4(const void* record) { return dbU16(record, 4); }
uint16_t dbRecordGetKey0(const void* record) { return dbU16(record, 0); }

// Small readers --------------------------------------------------------------------------------------------------------------
uint16_t dbAvatarGetId(const stAvatar* a) { return dbU16(a, 0); }
uint16_t dbAvatarGetSymbolKind(const stAvatar* a) { return dbU16(a, 8); }
// Reads one byte, although kAvatar describes a 16-bit word at this offset, so the byte at 11 is
// not part of the result.
uint8_t dbAvatarGetBgm(const stAvatar* a) { return dbU8(a, 10); }
uint16_t dbAvtMsgGetId(const stAvtMsg* m) { return dbU16(m, 0); }
uint32_t dbAvtMsgGetRequiredEvent(const stAvtMsg* m) { return dbU32(m, 44); }
int32_t dbTreasureGetKey(const stTreasure* t) { return dbI32(t, 0); }
uint16_t dbSkillScopeGetId(const stSkillScope* s) { return dbU16(s, 0); }
// The area is a grid of 15 by 15 cells, with a word for each row and a bit for each column. Row 2,
// column 3 is bit 3 of the word at 6, so a word of 0x0008 sets just that cell. Cells outside the
// grid are false.
bool dbSkillScopeTestCell(const stSkillScope* s, int32_t row, int32_t column) {
  if (row < 0 || row >= 15 || column < 0 || column >= 15) return false;
  return ((dbU16(s, 2 + 2 * static_cast<uint32_t>(row)) >> column) & 1) != 0;
}
int32_t dbBattleAIGetKey(const stBattleAI* a) { return dbI32(a, 0); }
uint16_t dbHistoryGetKey(const stHistory* h) { return dbU16(h, 0); }
uint16_t dbHistoryGetPicture(const stHistory* h) { return dbU16(h, 2); }
uint16_t dbVideoGetId(const stVideo* v) { return dbU16(v, 0); }
uint16_t dbVideoGetOrder(const stVideo* v) { return dbU16(v, 12); }
int32_t dbVideoGetEventId(const stVideo* v) { return dbI32(v, 16); }
uint16_t dbAreaGetId(const stArea* a) { return dbU16(a, 2); }
uint16_t dbAreaGetBgm(const stArea* a) { return dbU16(a, 40); }
uint16_t dbAreaGetPicture(const stArea* a) { return dbU16(a, 42); }
const char* dbAreaGetName(const stArea* a) { return dbRecordText(a, 44); }
int32_t dbMuseumGetFlag(const stMuseum* m) { return dbI32(m, 0); }
const char* dbMuseumGetText(const stMuseum* m) { return dbRecordText(m, 4); }
int32_t dbFormationGetId(const stFormation* f) { return dbI32(f, 0); }
int32_t dbClassHeaderGetId(const stClassHeader* c) { return dbI32(c, 0); }
int32_t dbClassHeaderGetCharaKey(const stClassHeader* c) { return dbI32(c, 8); }
int32_t dbClassExpGetLevel(const stClassExp* c) { return dbI32(c, 0); }
int32_t dbClassExpGetNeeded(const stClassExp* c) { return dbI32(c, 4); }
uint16_t dbPlanGetId(const stPlan* p) { return dbU16(p, 6); }
uint16_t dbPlanGetKind(const stPlan* p) { return dbU16(p, 8); }
// Four words from 12 to 19; the range check keeps a larger index from running into the linked
// plans at 20.
uint16_t dbPlanGetTarget(const stPlan* p, int32_t i) { return i >= 0 && i < 4 ? dbU16(p, 12 + 2 * static_cast<uint32_t>(i)) : 0; }
int32_t dbMissionGetId(const stMission* m) { return dbI32(m, 12); }
bool dbMissionIsRepeatable(const stMission* m) { return dbU16(m, 8) != 0; }
bool dbMissionForbidsGiveUp(const stMission* m) { return dbU16(m, 10) != 0; }
// Returns the item and writes its count: reward 1 has its item at 52 + 12 = 64 and its count at
// 68. For a null mission or a bad index both are 0, and count is still written, so the caller
// needn't set it beforehand.
int32_t dbMissionGetReward(const stMission* m, int32_t k, int32_t* count) {
  const bool valid = m != nullptr && k >= 0 && k < 3;
  // Uses 0 in place of a bad index, so that a negative k isn't turned into a huge unsigned offset.
  const uint32_t at = 52 + 12 * static_cast<uint32_t>(valid ? k : 0);
  if (count != nullptr) *count = valid ? dbI32(m, at + 4) : 0;
  return valid ? dbI32(m, at) : 0;
}
const char* dbMissionGetDescription(const stMission* m) { return dbRecordText(m, 92); }
const char* dbMissionGetClearedText(const stMission* m) { return dbRecordText(m, 96); }
int32_t dbMissionGetPoints(const stMission* m) { return dbI32(m, 88); }
const char* dbScenarioTitleGetText(const stScenarioTitle* s) { return dbRecordText(s, 8); }
uint32_t dbLevelEntryGetExp(const DbLevelEntry* e) { return dbU32(e, 0); }
// The parameters follow the experience word, so parameter 0 is at 4 and parameter 21, the last, at
// 88.
int32_t dbLevelEntryGetParam(const DbLevelEntry* e, int32_t param) {
  return param >= 0 && param < kRecordsParamCount ? dbI32(e, 4 + 4 * static_cast<uint32_t>(param)) : 0;
}
// The id is at 8 and not at the start of the record, which holds the flags. Player and monster
// records share this layout, so it works for both.
uint16_t dbCharaRecordGetId(const stChara* c) { return c != nullptr ? dbU16(c, 8) : 0; }
