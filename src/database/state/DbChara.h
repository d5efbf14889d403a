#pragma once
// The character record stChara (1,528 bytes): players, monsters, the save image's roster and the
// battle's private copies all share it, so it is a file format and is read and written field by
// field. Records of a loaded table are read-only: every writer asks dbIsTableChara first and
// leaves such a record alone (reporting false). Getters take null and read it as zeros.
//
// Players are records with flag bit 2 set; everything else is a monster.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"

struct TextureRecord;

namespace dbchara {
constexpr uint32_t kFlags = 0;
constexpr uint32_t kBossRank = 6;
constexpr uint32_t kId = 8;
constexpr uint32_t kClassId = 10;
constexpr uint32_t kCategory = 12;
constexpr uint32_t kName = 14;
constexpr uint32_t kNameSize = 34;
constexpr uint32_t kExp = 48;  // monsters: the borrowed player id
constexpr uint32_t kLevelTable = 52;
constexpr uint32_t kLevel = 54;
constexpr uint32_t kLevelCap = 56;
constexpr uint32_t kLevelStep = 58;
constexpr uint32_t kFaceId = 60;
constexpr uint32_t kModelId = 62;
constexpr uint32_t kTextureId = 64;
constexpr uint32_t kPairAbility = 66;  // u16[3]
constexpr uint32_t kPartner = 72;
constexpr uint32_t kAssistShare = 74;
constexpr uint32_t kAssistChance = 75;
constexpr uint32_t kHp = 76;
constexpr uint32_t kSp = 84;
constexpr uint32_t kGauge = 88;
constexpr uint32_t kBaseParams = 92;
constexpr uint32_t kGrowth = 180;
constexpr uint32_t kBonusParams = 268;
constexpr uint32_t kWeaponMask = 356;
constexpr uint32_t kEquip = 360;     // u32[11]
constexpr uint32_t kStatus = 404;    // 22 x {count, turns}
constexpr uint32_t kEffects = 580;   // 5 x {u16 id, i16 value}
constexpr uint32_t kLearnable = 600; // 5 x {key, level, event flag}
constexpr uint32_t kSkills = 660;    // 90 x {id, uses}
constexpr uint32_t kSkillSlots = 1380;
constexpr uint32_t kMove1 = 1440;
constexpr uint32_t kMove2 = 1444;
constexpr uint32_t kBattleAi = 1448;
constexpr uint32_t kVoiceBase = 1460;
constexpr uint32_t kReward2 = 1464;
constexpr uint32_t kReward1 = 1472;
constexpr uint32_t kReward3 = 1480;
constexpr uint32_t kDropChance = 1488;
constexpr uint32_t kDropRate = 1492;
constexpr uint32_t kDropItem = 1504;
constexpr uint32_t kLink = 1516;
constexpr uint32_t kDescription = 1524;

constexpr int32_t kEquipSlots = 11;
constexpr int32_t kStatusSlots = 22;
constexpr int32_t kParamCount = 22;
constexpr int32_t kEffectTableSize = 130;  // word id + 1 holds effect id 0..128
constexpr int32_t kMaxEffectId = 128;
}  // namespace dbchara

// Flag word bits.
enum DbCharaFlag : uint32_t {
  kCharaCoupleSwapped = 1u << 0,
  kCharaPlayer = 1u << 2,
  kCharaDefending = 1u << 4,
  kCharaTransformed = 1u << 5,
  kCharaAura = 1u << 6,
  kCharaAway = 1u << 7,
  kCharaLibrary = 1u << 9,
  kCharaEnemyOption0 = 1u << 11,
  kCharaTransformBlocked = 1u << 14,
  kCharaMonsterOnly = 1u << 15,
  kCharaBattleState16 = 1u << 16,
  kCharaGuest = 1u << 17,
  kCharaSpecialTrans = 1u << 18,
  kCharaLink = 1u << 19,
  kCharaDoubleHp = 1u << 20,
  kCharaBattleState21 = 1u << 21,
  kCharaFreeTransformSkills = 1u << 22,
  kCharaPaidBoost = 1u << 23,
};

// Copies a table record into a roster or battle record. The description field is written as 0: in
// the table it is a text offset of that table's file, which means nothing in a copy (the
// description is always read from the table record).
void dbCharaCopyRecord(stChara* to, const stChara* from);
// True when the record may be written (not null, not part of a loaded table).
bool dbCharaIsWritable(const stChara* c);

// Identity and display.
const char* dbCharaGetName(const stChara* c);  // null for null
int32_t dbCharaGetId(const stChara* c);
int32_t dbCharaGetEffectiveId(const stChara* c);  // players: own id; monsters: the borrowed id
uint32_t dbCharaGetBorrowedId(const stChara* c);  // monsters only, else 0
int32_t dbCharaGetBossRank(const stChara* c);
bool dbCharaIsBoss(const stChara* c);
int32_t dbCharaGetClassId(const stChara* c);
int32_t dbCharaGetCategory(const stChara* c);
bool dbCharaSetCategory(stChara* c, int32_t category);  // refuses values above 9
int32_t dbCharaGetCategoryIcon(const stChara* c);
const stAbility* dbCharaGetCategoryAbility(const stChara* c);
const char* dbCharaGetCategoryAbilityName(const stChara* c);
const char* dbCharaGetCategoryAbilityText(const stChara* c);
int32_t dbCharaGetLevel(const stChara* c);
uint32_t dbCharaGetExp(const stChara* c);
int32_t dbCharaGetLevelTable(const stChara* c);  // 0 and 1 in the record both select table 0
int32_t dbCharaGetLevelCap(const stChara* c);
int32_t dbCharaGetLevelStep(const stChara* c);
int32_t dbCharaGetFaceId(const stChara* c);
int32_t dbCharaGetPartnerId(const stChara* c);         // players only
int32_t dbCharaGetQueuedMonsterId(const stChara* c);   // monsters only
uint32_t dbCharaGetLinkValue(const stChara* c);
bool dbCharaSetLinkValue(stChara* c, uint32_t value);  // refuses table records
uint32_t dbCharaGetWeaponMask(const stChara* c);
uint32_t dbCharaGetVoiceBase(const stChara* c);
const char* dbCharaGetDescription(const stChara* c);  // from the record's table record; null when none
float dbCharaGetUnitRadius(const stChara* c);

// Flags.
uint32_t dbCharaGetFlags(const stChara* c);
bool dbCharaIsCoupleSwapped(const stChara* c);
bool dbCharaIsPlayer(const stChara* c);
bool dbCharaIsDefending(const stChara* c);
bool dbCharaIsTransformed(const stChara* c);
bool dbCharaHasAura(const stChara* c);
bool dbCharaIsAway(const stChara* c);
bool dbCharaHasLibraryEntry(const stChara* c);
// A monster's library entry id (the u16 that players use for their pair ability); 0 for players.
int32_t dbCharaGetLibraryId(const stChara* c);
bool dbCharaGetEnemyOption(const stChara* c, int32_t option);  // options 0..2 (bits 11..13)
bool dbCharaIsTransformBlocked(const stChara* c);
// A player record of characters 1..5 without the no-transformation flag: it has a second picture.
bool dbCharaHasTransformPicture(const stChara* c);
bool dbCharaIsMonsterOnly(const stChara* c);
bool dbCharaIsGuest(const stChara* c);  // false for table records too
bool dbCharaIsSpecialTrans(const stChara* c);
bool dbCharaIsDoubleHp(const stChara* c);
bool dbCharaGetBattleState21(const stChara* c);
bool dbCharaIsFreeTransformSkills(const stChara* c);
bool dbCharaHasPaidBoost(const stChara* c);
bool dbCharaSetDefending(stChara* c, bool on);
bool dbCharaSetTransformed(stChara* c, bool on);
bool dbCharaSetAura(stChara* c, bool on);
bool dbCharaSetTransformBlocked(stChara* c, bool on);
bool dbCharaSetGuest(stChara* c, bool on);
bool dbCharaSetSpecialTrans(stChara* c, bool on);
bool dbCharaSetDoubleHp(stChara* c, bool on);
bool dbCharaSetBattleState21(stChara* c, bool on);
bool dbCharaSetFreeTransformSkills(stChara* c, bool on);
bool dbCharaSetPaidBoost(stChara* c, bool on);
// Battle copies only: no table check.
void dbCharaSetEnemyOption(stChara* c, int32_t option, bool on);
// Sets bit 15 on monsters, clears it on players.
bool dbCharaSetMonsterOnly(stChara* c, bool on);
// Set only for a player with a couple partner and `on`; cleared otherwise.
bool dbCharaSetCoupleSwapped(stChara* c, bool on);

// Derived tests.
bool dbCharaIsTransformType(const stChara* c);
bool dbCharaCanTransform(const stChara* c);
bool dbCharaCanTransformAny(const stChara* c);
bool dbCharaHasSpecialForm(const stChara* c);
bool dbCharaCanSpecialTransform(const stChara* c);
bool dbCharaCanCategoryTransform(const stChara* c);
bool dbCharaIsTransformedBattleState(const stChara* c);
bool dbCharaIsDead(const stChara* c);
int32_t dbCharaGetPaidBoostPercent(const stChara* c);
int32_t dbCharaGetPaidBoostPrice(const stChara* c);

// HP, SP and gauge (maxima from the parameter calculation).
int32_t dbCharaGetHp(const stChara* c);
int32_t dbCharaGetSp(const stChara* c);
int32_t dbCharaGetGauge(const stChara* c);
int32_t dbCharaSetHp(stChara* c, int32_t value);  // returns maximum HP
int32_t dbCharaSetSp(stChara* c, int32_t value);  // returns maximum SP
int32_t dbCharaSetSpMode(stChara* c, int32_t mode, int32_t value);
int32_t dbCharaGetGaugeMax(const stChara* c);
int32_t dbCharaSetGauge(stChara* c, int32_t value);  // returns the gauge maximum
int32_t dbCharaGetHpState(const stChara* c);         // 0 healthy, 1 below half, 2 below a quarter, 3 down
void dbCharaRecover(stChara* c, int32_t mode);
// 1, 2 or 3 for HP below 5, 15 and 25 percent of the maximum (the battle's 1.15, 1.10 and 1.05 bands),
// 0 otherwise and when down.
int32_t dbCharaGetPinchRank(const stChara* c);

// Status slots 0..21.
struct DbStatusPair {
  int32_t count = 0;  // strength: negative harmful, positive beneficial, 0 inactive
  int32_t turns = 0;
};
bool dbCharaHasStatus(const stChara* c, int32_t slot);
void dbCharaGetStatus(const stChara* c, int32_t slot, DbStatusPair* out);
void dbCharaSetStatusCount(stChara* c, int32_t slot, int32_t value);
void dbCharaSetStatusValue(stChara* c, int32_t slot, int32_t value);
bool dbCharaClearStatus(stChara* c);
bool dbCharaClearHarmfulStatus(stChara* c);
int32_t dbStatusGetIcon(int32_t slot, const DbStatusPair* pair);
// Whether a status ends at this turn end (called after its turns word was incremented).
bool dbStatusRollEnd(int32_t slot, const DbStatusPair* pair);

// Equipment slots 0..10.
uint32_t dbCharaGetEquipId(const stChara* c, int32_t slot);
const stItem* dbCharaGetEquipItem(const stChara* c, int32_t slot);
bool dbCharaSetEquip(stChara* c, int32_t slot, uint32_t itemId, bool reapply);
bool dbCharaSetEquipItem(stChara* c, int32_t slot, const stItem* item, bool reapply);
// The same with a skill set of the caller's (a preview copy's), re-applied to it instead of the one the
// save holds for the character's id; null: the player's own.
bool dbCharaEquipItem(stChara* c, int32_t slot, const stItem* item, uint8_t* skillSet);
bool dbCharaCanEquip(const stChara* c, const stItem* item);
bool dbItemIsEmpty(const stItem* item);

// Forms, models and pictures.
int32_t dbCharaGetModelId(const stChara* c);
int32_t dbCharaGetTextureId(const stChara* c);
int32_t dbCharaGetTransModelId(const stChara* c);
int32_t dbCharaGetTransTextureId(const stChara* c);
int32_t dbCharaGetCurModelId(const stChara* c);
int32_t dbCharaGetCurTextureId(const stChara* c);
void dbCharaGetItemModel(const stChara* c, const stItem* item, int32_t* model, int32_t* texture);
int32_t dbCharaPreviewModelId(stChara* c, int32_t slot, const stItem* item);
int32_t dbCharaPreviewTextureId(stChara* c, int32_t slot, const stItem* item);
TextureRecord* dbCharaGetFaceMini(const stChara* c, float* x, float* y, float* w, float* h);
TextureRecord* dbCharaGetFaceMini2(const stChara* c, float* x, float* y, float* w, float* h);
TextureRecord* dbCharaGetFaceMiniAlt(const stChara* c, float* x, float* y, float* w, float* h);
TextureRecord* dbCharaGetFaceMenu(const stChara* c, float* x, float* y, float* w, float* h);
TextureRecord* dbCharaGetFaceBattle(const stChara* c, float* x, float* y, float* w, float* h);

// Pairs and partners.
const stAbility* dbCharaGetPairAbility(const stChara* c, int32_t i);
const char* dbCharaGetPairAbilityName(const stChara* c, int32_t i);
const char* dbCharaGetPairAbilityText(const stChara* c, int32_t i);
int32_t dbCharaGetPairAbilityBondRank(const stChara* c, int32_t i);
bool dbCharaIsPairAbilityOpen(const stChara* c, int32_t i);
int32_t dbBondRank(int32_t value);
int32_t dbCharaListFormationPartners(const stChara* c, int32_t* out);

// Monster battle fields.
bool dbCharaHasAllyAssist(const stChara* c);
int32_t dbCharaGetAllyAssistShare(const stChara* c);
int32_t dbCharaGetAllyAssistChance(const stChara* c);
int32_t dbCharaGetBattleAiId(const stChara* c, int32_t state);
int32_t dbCharaGetBattleAiIdNow(const stChara* c);
const stBattleAI* dbCharaGetBattleAi(const stChara* c, int32_t state);
const stBattleAI* dbCharaGetBattleAiNow(const stChara* c);
uint32_t dbCharaGetReward(const stChara* c, int32_t n);  // n 1..3
float dbCharaGetFieldMove1(const stChara* c);
float dbCharaGetFieldMove2(const stChara* c);
float dbCharaGetMoveSpeed(const stChara* c);
float dbCharaGetMoveSpeedScale(const stChara* c);

// Small operations on the same data.
int32_t dbClampInt(int32_t value, int32_t low, int32_t high);
// Adds 22 status pairs into `sum`: counts added, turns added and raised to 0.
void dbStatusArraySum(DbStatusPair* sum, const DbStatusPair* add);
void dbEffectTableSum(int32_t* sum, const int32_t* add);  // words 1..129
void dbEffectBlockAdd(int32_t* table, const uint8_t* block);
// Index of `id` in up to n {u32 id, u32 count} entries, stopping at the first empty one; -1 when absent.
int32_t dbIdCountSearch(const uint8_t* entries, int32_t n, uint32_t id);
