#pragma once
// The records of the game tables and the one-line accessors that read their fields. A record is a
// fixed-size run of bytes inside a loaded table file (little-endian fields at fixed offsets); the
// types below give each table's records a name and their on-disk size, and are only ever reached
// through pointers into the loaded files (or into copies, such as the roster of the save image).
// Text fields hold offsets into their file's string pool and are resolved when read (null for a
// record that is not part of a loaded table). Records of loaded tables are read-only.

#include <cstddef>
#include <cstdint>

#define QV_DB_RECORD(Name, Size)          \
  struct Name {                           \
    uint8_t raw[Size];                    \
  };                                      \
  static_assert(sizeof(Name) == (Size), #Name " keeps its on-disk size")

QV_DB_RECORD(stChara, 1528);
QV_DB_RECORD(stDungeon, 6676);
QV_DB_RECORD(stItem, 296);
QV_DB_RECORD(stTreasure, 52);
QV_DB_RECORD(stDecision, 112);
QV_DB_RECORD(stAvatar, 20);
QV_DB_RECORD(stSkill, 272);
QV_DB_RECORD(stSkillScope, 32);
QV_DB_RECORD(stBattleAI, 36);
QV_DB_RECORD(stGallery, 56);
QV_DB_RECORD(stAvtMsg, 72);
QV_DB_RECORD(stHelp, 72);
QV_DB_RECORD(stHistory, 24);
QV_DB_RECORD(stVideo, 20);
QV_DB_RECORD(stArea, 52);
QV_DB_RECORD(stFacePortrait, 36);
QV_DB_RECORD(stMuseum, 8);
QV_DB_RECORD(stDungeonObject, 28);
QV_DB_RECORD(stDungeonObjectEffect, 32);
QV_DB_RECORD(stDungeonObjectEmit, 124);
QV_DB_RECORD(stFormation, 196);
QV_DB_RECORD(stClassHeader, 32);
QV_DB_RECORD(stClassExp, 8);
QV_DB_RECORD(stPlan, 72);
QV_DB_RECORD(stMission, 100);
QV_DB_RECORD(stScenarioTitle, 12);
QV_DB_RECORD(stBossPowerUp, 8);
QV_DB_RECORD(stRandomItem, 100);
QV_DB_RECORD(stVornakTransSkill, 4612);
// Entries of the level-up and level-cap files and of the class parameter files.
QV_DB_RECORD(DbLevelEntry, 92);
QV_DB_RECORD(DbClassParamEntry, 108);
// The record that starts a battle (built by the world map, stored 45 times in every stDungeon).
QV_DB_RECORD(BattleParam, 108);
// One page of an stHelp record: picture number and text.
QV_DB_RECORD(DbHelpPage, 8);
// The town record: its accessors exist, but no town table is loaded (every town search is null).
QV_DB_RECORD(DbTownRecord, 32);
// The data record a field enemy unit keeps.
QV_DB_RECORD(DbFieldEnemyData, 60);

#undef QV_DB_RECORD

// stAbility shares the item layout; stAvtDec the rule layout of stDecision.
using stAbility = stItem;
using stAvtDec = stDecision;

// The text of a text field of any loaded table record; null for copies and non-text fields.
const char* dbRecordText(const void* record, uint32_t offset);

// The sum of the values of an effect id in a 20-byte effect block (five {u16 id, i16 value} pairs);
// ids 129 and above are never summed.
int32_t dbEffectBlockSum(const uint8_t* block, int32_t effectId);

// stDungeon ---------------------------------------------------------------------------------------------
// Variants 0..2 choose a block; a larger value means the dungeon's current variant.
uint16_t dbDungeonGetId(const stDungeon* d);
uint16_t dbDungeonGetBgm(const stDungeon* d);
const uint8_t* dbDungeonGetInfo(const stDungeon* d);  // the 20-byte place block at 4
const char* dbDungeonGetName(const stDungeon* d);
uint16_t dbDungeonGetGroupA(const stDungeon* d);
uint16_t dbDungeonGetGroupB(const stDungeon* d);
uint16_t dbDungeonGetValue32(const stDungeon* d);
uint16_t dbDungeonGetValue34(const stDungeon* d);
uint16_t dbDungeonGetValue36(const stDungeon* d);
uint16_t dbDungeonGetValue38(const stDungeon* d, int32_t i);  // i 0..8, else 0
uint16_t dbDungeonGetEnemyId(const stDungeon* d, int32_t slot, int32_t variant);  // slot 0..14, else 0
const BattleParam* dbDungeonGetEncounter(const stDungeon* d, int32_t slot, int32_t variant);
const uint8_t* dbDungeonGetEntry5216(const stDungeon* d, int32_t entry, int32_t variant);  // entry 0..29
int32_t dbDungeonGetLink(const stDungeon* d, int32_t i);  // linked dungeon id i 0..4 (0 none)
int32_t dbDungeonGetTreasureObject(const stDungeon* d, int32_t box);  // box 0..9

// stItem and stAbility -----------------------------------------------------------------------------------
const char* dbItemGetName(const stItem* item);  // null for null
int32_t dbItemGetId(const stItem* item);        // 0 for null
uint32_t dbItemGetFlags(const stItem* item);
uint16_t dbItemGetModelId(const stItem* item);
uint16_t dbItemGetTextureId(const stItem* item);
uint16_t dbItemGetCharaModelId(const stItem* item, int32_t chara);    // index 0..31, else 0
uint16_t dbItemGetCharaTextureId(const stItem* item, int32_t chara);  // index 0..31, else 0
void dbItemGetTrailValues(const stItem* item, float* a, float* b, float* c);
uint32_t dbItemGetCharaBits(const stItem* item);
uint32_t dbItemGetSlotKind(const stItem* item);
uint16_t dbItemGetCategory(const stItem* item);
uint16_t dbItemGetStackMax(const stItem* item);
uint32_t dbItemGetPrice(const stItem* item);
uint32_t dbItemGetSellPrice(const stItem* item);
bool dbItemHasPrice(const stItem* item);
bool dbItemHasSellPrice(const stItem* item);
int32_t dbItemGetParam(const stItem* item, int32_t param);  // parameter bonus 0..21, else 0
const uint8_t* dbItemGetParams(const stItem* item);         // the 22 little-endian i32 bonuses
int32_t dbItemGetEffect(const stItem* item, int32_t effectId);  // 0 above 128
uint16_t dbItemGetSkillId(const stItem* item);   // 0 for null or when the item's skill is disabled
const stSkill* dbItemGetSkill(const stItem* item);
uint16_t dbItemGetBondRank(const stItem* item);  // when the item is Bond-gated, else 0
uint16_t dbItemGetAbilityKey(const stItem* item);
const char* dbItemGetText(const stItem* item);
#define QV_DB_ITEM_PARAM(n) \
  inline int32_t dbItemGetParam##n(const stItem* item) { return dbItemGetParam(item, n); }
QV_DB_ITEM_PARAM(0) QV_DB_ITEM_PARAM(1) QV_DB_ITEM_PARAM(2) QV_DB_ITEM_PARAM(3) QV_DB_ITEM_PARAM(4)
QV_DB_ITEM_PARAM(5) QV_DB_ITEM_PARAM(6) QV_DB_ITEM_PARAM(7) QV_DB_ITEM_PARAM(8) QV_DB_ITEM_PARAM(9)
QV_DB_ITEM_PARAM(10) QV_DB_ITEM_PARAM(11) QV_DB_ITEM_PARAM(12) QV_DB_ITEM_PARAM(13) QV_DB_ITEM_PARAM(14)
QV_DB_ITEM_PARAM(15) QV_DB_ITEM_PARAM(16) QV_DB_ITEM_PARAM(17) QV_DB_ITEM_PARAM(18) QV_DB_ITEM_PARAM(19)
QV_DB_ITEM_PARAM(20) QV_DB_ITEM_PARAM(21)
#undef QV_DB_ITEM_PARAM

// stSkill -------------------------------------------------------------------------------------------------
uint16_t dbSkillGetId(const stSkill* s);
const stSkill* dbSkillGetTransVariant(const stSkill* s);  // the transformed variant's record, else s
const char* dbSkillGetName(const stSkill* s);
const char* dbSkillGetDisplayName(const stSkill* s);  // the display name unless empty, else the name
uint8_t dbSkillGetBitSet(const stSkill* s, int32_t position);  // position 0..3, else 0
bool dbSkillTestBit(const stSkill* s, int32_t position, int32_t bit);
uint16_t dbSkillGetCost(const stSkill* s);  // 200 for attack kind 9
uint16_t dbSkillGetIconClass(const stSkill* s);
uint8_t dbSkillGetSlotCost(const stSkill* s);
uint8_t dbSkillGetValue21(const stSkill* s);
uint16_t dbSkillGetPayValue(const stSkill* s);
uint8_t dbSkillGetGroup(const stSkill* s);
uint8_t dbSkillGetType(const stSkill* s);
uint8_t dbSkillGetAttackKind(const stSkill* s);
uint8_t dbSkillGetElement(const stSkill* s);
uint8_t dbSkillGetAttribute(const stSkill* s);
uint8_t dbSkillGetValue29(const stSkill* s);
bool dbSkillHasRange(const stSkill* s);
float dbSkillGetRange(const stSkill* s);
uint16_t dbSkillGetScopeWord(const stSkill* s);
uint8_t dbSkillGetTargetType(const stSkill* s);  // 1 for attack kinds 9 and 10
bool dbSkillHasRange2(const stSkill* s);
float dbSkillGetRange2(const stSkill* s);
// The knock-back distance is the second range.
bool dbSkillHasKnockBack(const stSkill* s);
float dbSkillGetKnockBack(const stSkill* s);
uint16_t dbSkillGetHitCount(const stSkill* s);
uint16_t dbSkillGetPower(const stSkill* s);
uint16_t dbSkillGetHitCount2(const stSkill* s);
uint16_t dbSkillGetPower2(const stSkill* s);
bool dbSkillHasRange3(const stSkill* s);
float dbSkillGetRange3(const stSkill* s);
uint8_t dbSkillGetValue49(const stSkill* s);
bool dbSkillIsHpRate(const stSkill* s);
uint16_t dbSkillGetHpAmount(const stSkill* s);
bool dbSkillIsSpRate(const stSkill* s);
uint16_t dbSkillGetSpAmount(const stSkill* s);
uint16_t dbSkillGetValue54(const stSkill* s);
uint16_t dbSkillGetValue56(const stSkill* s);
int32_t dbSkillGetStatusCount(const stSkill* s, int32_t status);  // 0 outside 0..21
int32_t dbSkillGetStatusTurns(const stSkill* s, int32_t status);
int32_t dbSkillGetStatusIcon(const stSkill* s, int32_t status);
uint16_t dbSkillGetOwner(const stSkill* s);
uint16_t dbSkillGetLearnLevel(const stSkill* s);
uint32_t dbSkillGetLinkWord(const stSkill* s);
bool dbSkillHasComboFormula(const stSkill* s);
const char* dbSkillGetText(const stSkill* s);
bool dbSkillIsEmpty(const stSkill* s);
uint16_t dbSkillGetEffectNumber(const stSkill* s);  // the skill-effect script number

// stGallery -------------------------------------------------------------------------------------------------
const char* dbGalleryGetTitle(const stGallery* g);
uint16_t dbGalleryGetId(const stGallery* g);
uint16_t dbGalleryGetKind(const stGallery* g);
const char* dbGalleryGetCaption(const stGallery* g);
uint16_t dbGalleryGetValueA(const stGallery* g);  // kind 3 only, else 0
uint16_t dbGalleryGetValueB(const stGallery* g);
uint32_t dbGalleryGetMaNumber(const stGallery* g);  // kind 2 only, else 0
// The picture of a privilege picture (kind 0) or the event background (kind 1); 0 for other kinds.
uint32_t dbGalleryGetPicture(const stGallery* g);

// stHelp ----------------------------------------------------------------------------------------------------
int32_t dbHelpCountPages(const stHelp* h);                 // leading pages with a picture and a text
const DbHelpPage* dbHelpGetPage(const stHelp* h, int32_t k);  // null when empty or k outside 0..7
uint32_t dbHelpPageGetPicture(const DbHelpPage* page);
const char* dbHelpPageGetText(const DbHelpPage* page);     // null for null or a page without picture
const char* dbHelpGetTitle(const stHelp* h);
uint16_t dbHelpGetKey(const stHelp* h);
uint16_t dbHelpGetCategory(const stHelp* h);

// Town records (none are ever loaded) --------------------------------------------------------------------------
uint32_t dbTownGetId(const DbTownRecord* t);
uint32_t dbTownGetName(const DbTownRecord* t);
const uint8_t* dbTownGetInfo(const DbTownRecord* t);
uint16_t dbTownGetValue28(const DbTownRecord* t);
uint16_t dbTownGetBgm(const DbTownRecord* t);

// Field-enemy data ---------------------------------------------------------------------------------------------
float dbFieldEnemyGetValue4(const DbFieldEnemyData* e);
float dbFieldEnemyGetValue8(const DbFieldEnemyData* e);
int32_t dbFieldEnemyGetPair12(const DbFieldEnemyData* e, int32_t i);  // i 0..1, else 0
int32_t dbFieldEnemyGetPair20(const DbFieldEnemyData* e, int32_t i);
float dbFieldEnemyGetPair28(const DbFieldEnemyData* e, int32_t i);
int32_t dbFieldEnemyGetPair36(const DbFieldEnemyData* e, int32_t i);
int32_t dbFieldEnemyGetPair44(const DbFieldEnemyData* e, int32_t i);
float dbFieldEnemyGetValue52(const DbFieldEnemyData* e);
uint16_t dbFieldEnemyGetValue56(const DbFieldEnemyData* e);

// Battle parameter records --------------------------------------------------------------------------------------
void dbBattleParamClear(BattleParam* p);
void dbBattleParamSetValue2(BattleParam* p, uint16_t value);
// Enemy slot i (0..5): flags, monster id, and counts 1 and 1 for a monster (0 and 0 without one).
void dbBattleParamSetSlot(BattleParam* p, int32_t slot, uint16_t monsterId, uint16_t flags);
uint16_t dbBattleParamGetValue2(const BattleParam* p);
uint16_t dbBattleParamGetSlotMonster(const BattleParam* p, int32_t slot);

// Face portraits -------------------------------------------------------------------------------------------------
uint16_t dbFacePortraitGetKey(const stFacePortrait* f);
float dbFacePortraitGetX(const stFacePortrait* f);
float dbFacePortraitGetY(const stFacePortrait* f);
// Records whose group words hold the event id / 10 (not 0): counted, or listed in table order.
int32_t dbCountFacePortraitKeys(uint32_t eventId);
int32_t dbListFacePortraits(uint32_t eventId, const stFacePortrait** out, int32_t n);

// Small searches and key readers.
const stFacePortrait* dbFindFacePortraitByKey(const stFacePortrait* const* array, int32_t n, uint16_t key);
bool dbArrayContains(int32_t key, const int32_t* array, int32_t n);
uint16_t dbRecordGetKey4(const void* record);
uint16_t dbRecordGetKey0(const void* record);

// Small readers of the other tables ------------------------------------------------------------------------------
uint16_t dbAvatarGetId(const stAvatar* a);
uint16_t dbAvatarGetSymbolKind(const stAvatar* a);
uint8_t dbAvatarGetBgm(const stAvatar* a);
uint16_t dbAvtMsgGetId(const stAvtMsg* m);
uint32_t dbAvtMsgGetRequiredEvent(const stAvtMsg* m);
int32_t dbTreasureGetKey(const stTreasure* t);
uint16_t dbSkillScopeGetId(const stSkillScope* s);
bool dbSkillScopeTestCell(const stSkillScope* s, int32_t row, int32_t column);  // 15 x 15
int32_t dbBattleAIGetKey(const stBattleAI* a);
uint16_t dbHistoryGetKey(const stHistory* h);
uint16_t dbHistoryGetPicture(const stHistory* h);
uint16_t dbVideoGetId(const stVideo* v);
uint16_t dbVideoGetOrder(const stVideo* v);
int32_t dbVideoGetEventId(const stVideo* v);
uint16_t dbAreaGetId(const stArea* a);
uint16_t dbAreaGetBgm(const stArea* a);
uint16_t dbAreaGetPicture(const stArea* a);
const char* dbAreaGetName(const stArea* a);
int32_t dbMuseumGetFlag(const stMuseum* m);
const char* dbMuseumGetText(const stMuseum* m);
int32_t dbFormationGetId(const stFormation* f);
int32_t dbClassHeaderGetId(const stClassHeader* c);
int32_t dbClassHeaderGetCharaKey(const stClassHeader* c);
int32_t dbClassExpGetLevel(const stClassExp* c);
int32_t dbClassExpGetNeeded(const stClassExp* c);
uint16_t dbPlanGetId(const stPlan* p);
uint16_t dbPlanGetKind(const stPlan* p);
uint16_t dbPlanGetTarget(const stPlan* p, int32_t i);  // i 0..3, else 0
int32_t dbMissionGetId(const stMission* m);
bool dbMissionIsRepeatable(const stMission* m);
bool dbMissionForbidsGiveUp(const stMission* m);
// Reward k (0..2): the item id (0 for none or another k) and its count through `count`.
int32_t dbMissionGetReward(const stMission* m, int32_t k, int32_t* count);
const char* dbMissionGetDescription(const stMission* m);
const char* dbMissionGetClearedText(const stMission* m);
int32_t dbMissionGetPoints(const stMission* m);
const char* dbScenarioTitleGetText(const stScenarioTitle* s);
uint32_t dbLevelEntryGetExp(const DbLevelEntry* e);
int32_t dbLevelEntryGetParam(const DbLevelEntry* e, int32_t param);  // 0..21, else 0
uint16_t dbCharaRecordGetId(const stChara* c);  // the character id of a record (0 for null)
