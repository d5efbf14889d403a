#pragma once
// The table access API: counts, records by position, searches by key, the level tables and the
// string files of the loaded database. Everything reads the bound table set (the core binds its own
// while it exists; tools may bind one they filled), takes no lock and is meant for use once the
// database is ready; record pointers stay valid until the set is released. Null or 0 comes back for
// anything absent, and every call is safe without a bound set.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"
#include "database/tables/DbTableDefs.h"

class DbTableSet;

// The set the API reads; null unbinds. Returns the previous one.
const DbTableSet* dbTablesBind(const DbTableSet* set);
const DbTableSet* dbTablesBound();

// Any table by number ------------------------------------------------------------------------------------------
uint32_t dbTableGetNum(int32_t table);
const uint8_t* dbTableGet(int32_t table, uint32_t position);
// The first record in sorted order with the table's search key (a u16 key never matches an id outside
// 0..65535); null when none. Once the set is finished this is one probe of the table's search index.
const uint8_t* dbTableSearch(int32_t table, int32_t key);
// The same answer by walking the records, whatever the index holds.
const uint8_t* dbTableSearchWalk(int32_t table, int32_t key);
// The id index of an indexed table; null outside the index or for an empty entry.
const uint8_t* dbTableIndex(int32_t table, int32_t id);
// The record array in its (sorted) order: begin and one past the end.
const uint8_t* const* dbTableBegin(int32_t table);
const uint8_t* const* dbTableEnd(int32_t table);

// stCharaPlayer (0) and stCharaMonster (1) -------------------------------------------------------------------------
uint32_t dbGetCharaPlayerNum();
const stChara* dbGetCharaPlayer(uint32_t position);
const stChara* dbSearchCharaPlayer(int32_t id);  // id 0: the first record
const stChara* dbSearchCharaPlayerFile(int32_t id);  // in the first part file only
uint32_t dbGetCharaPlayerIndex(const stChara* record);  // 0 when absent
const stChara* dbGetCharaPlayerFirst();
uint32_t dbGetCharaMonsterNum();
const stChara* dbGetCharaMonster(uint32_t position);
const stChara* dbSearchCharaMonster(int32_t id);
uint32_t dbGetCharaMonsterIndex(const stChara* record);
const stChara* dbGetCharaMonsterFirst();
// True for the address of a record of a loaded stCharaPlayer or stCharaMonster part.
bool dbIsTableChara(const void* record);

// stDungeon (2) ------------------------------------------------------------------------------------------------------
uint32_t dbGetDungeonNum();
const stDungeon* dbGetDungeon(uint32_t position);
const stDungeon* dbSearchDungeon(int32_t id);
const stDungeon* dbSearchDungeonByGroup(uint16_t a, uint16_t b);
const stDungeon* dbGetDungeonFirst();
// Dungeons reachable through the five links (the start one included, each counted once; the record
// at position 0 never counts and ends a walk).
int32_t dbCountLinkedDungeons(const stDungeon* dungeon);
int32_t dbListLinkedDungeons(const stDungeon* dungeon, const stDungeon** out, int32_t n);
int32_t dbListLinkedDungeonsFirst(const stDungeon* dungeon, const stDungeon** out, int32_t n);

// stItem (3) and stAbility (4) --------------------------------------------------------------------------------------
uint32_t dbGetItemNum();
const stItem* dbGetItem(uint32_t position);
// Ids at or beyond 6000 give the first record (the empty id-0 item); an empty entry logs
// "dbSearchItem(%d) : NULL!" and gives null.
const stItem* dbSearchItem(int32_t id);
const stItem* dbSearchItemRaw(int32_t id);  // the same without the message
const stItem* dbGetItemFirst();
uint32_t dbGetAbilityNum();
const stAbility* dbGetAbility(uint32_t position);
const stAbility* dbSearchAbility(int32_t key);  // the first record when none matches
const stAbility* dbGetAbilityFirst();
int32_t dbAbilityGetIcon(const stAbility* ability);  // 82, the text-markup icon of every ability

// stTreasure (5), stDecision (6), stAvtDec (12) ----------------------------------------------------------------------
uint32_t dbGetTreasureNum();
const stTreasure* dbGetTreasure(uint32_t position);
const stTreasure* dbSearchTreasure(int32_t key);  // the first record when none matches
const stTreasure* dbGetTreasureFirst();
uint32_t dbGetDecisionNum();
const stDecision* dbGetDecision(uint32_t position);
const stDecision* const* dbGetDecisionBegin();
const stDecision* const* dbGetDecisionEnd();
uint32_t dbGetAvtDecNum();
const stAvtDec* dbGetAvtDec(uint32_t position);
const stAvtDec* const* dbGetAvtDecBegin();
const stAvtDec* const* dbGetAvtDecEnd();

// Towns: no town table is loaded.
uint32_t dbGetTownNum();
const DbTownRecord* dbGetTown(uint32_t position);
const DbTownRecord* dbSearchTown(int32_t id);
const DbTownRecord* dbGetTownFirst();

// stAvatar (7), stSkill (8), stSkillScope (9), stBattleAI (10), stGallery (11), stAvtMsg (13) --------------------------
uint32_t dbGetAvatarNum();
const stAvatar* dbGetAvatar(uint32_t position);
const stAvatar* dbSearchAvatar(int32_t id);  // null at or beyond 512; an empty entry is logged
const stAvatar* dbGetAvatarFirst();
uint32_t dbGetSkillNum();
const stSkill* dbGetSkill(uint32_t position);
const stSkill* dbSearchSkill(int32_t id);
const stSkill* dbGetSkillFirst();
uint32_t dbGetSkillScopeNum();
const stSkillScope* dbGetSkillScope(uint32_t position);
const stSkillScope* dbSearchSkillScope(int32_t id);
const stSkillScope* dbGetSkillScopeFirst();
uint32_t dbGetBattleAINum();
const stBattleAI* dbGetBattleAI(uint32_t position);
const stBattleAI* dbSearchBattleAI(int32_t key);
const stBattleAI* dbGetBattleAIFirst();
uint32_t dbGetGalleryNum();
const stGallery* dbGetGallery(uint32_t position);
const stGallery* dbSearchGallery(int32_t id);
const stGallery* dbGetGalleryFirst();
uint32_t dbGetAvtMsgNum();
const stAvtMsg* dbGetAvtMsg(uint32_t position);
const stAvtMsg* dbSearchAvtMsg(int32_t id);  // null at or beyond 6000; an empty entry is logged
const stAvtMsg* dbGetAvtMsgFirst();

// stHelp (14), stVideo (16), stArea (17), stFacePortrait (18), stMuseum (19) --------------------------------------------
uint32_t dbGetHelpNum();
const stHelp* dbGetHelp(uint32_t position);
const stHelp* dbSearchHelp(int32_t key);
const stHelp* dbGetHelpFirst();
uint32_t dbGetVideoNum();
const stVideo* dbGetVideo(uint32_t position);
const stVideo* dbSearchVideo(int32_t id);
const stVideo* dbSearchVideoByEvent(int32_t eventId);
uint32_t dbGetAreaNum();
const stArea* dbGetArea(uint32_t position);
const stArea* dbSearchArea(int32_t id);
uint32_t dbGetFacePortraitNum();
const stFacePortrait* dbGetFacePortrait(uint32_t position);
// The first record whose group words hold eventId / 10 and whose key is the low 16 bits of `key`.
const stFacePortrait* dbSearchFacePortrait(uint32_t eventId, uint32_t key);
uint32_t dbGetMuseumNum();
const stMuseum* dbGetMuseum(uint32_t position);
struct DbMuseumEntry {
  int32_t bit = 0;             // the museum flag when set, else 0
  const char* text = nullptr;  // the record's text, or strSystem 306 while locked
};
int32_t dbListMuseum(DbMuseumEntry* out, int32_t n);

// The tables read through their indexes by the game state ----------------------------------------------------------------
const stDungeonObject* dbSearchDungeonObject(int32_t id);
const stDungeonObjectEffect* dbSearchDungeonObjectEffect(int32_t id);
const stDungeonObjectEmit* dbSearchDungeonObjectEmit(int32_t id);
const stClassHeader* dbSearchClassHeader(int32_t id);  // null above 255

// Level tables (0..23 are loaded) and class parameter files -------------------------------------------------------------
// 300 x the level-cap parts that loaded + the level-up entries.
uint32_t dbGetLevelTableNum(int32_t table);
// Entry i of the level-up file, then of the highest level-cap part that loaded; null past both.
const DbLevelEntry* dbGetLevelEntry(int32_t table, uint32_t i);
uint32_t dbGetLevelCapSpan(int32_t table);  // 300 x the level-cap parts that loaded
uint32_t dbGetLevelCapCount(int32_t table);  // entries of the highest level-cap part that loaded
const DbLevelEntry* dbGetLevelCapData(int32_t table);
const DbLevelEntry* dbGetLevelUpData(int32_t table);
uint32_t dbGetLevelUpCount(int32_t table);
// Class parameter file of class c (1..255) and part p (0..2) of its set: entries and counts.
const DbClassParamEntry* dbGetClassParamData(int32_t classId, uint32_t* count);
const DbClassParamEntry* dbGetClassParamPartData(int32_t classId, int32_t part, uint32_t* count);
uint32_t dbGetClassParamPartsLoaded(int32_t classId);
int32_t dbGetClassParamHighestPart(int32_t classId);  // -1 when none loaded

// Strings ----------------------------------------------------------------------------------------------------------------
const char* dbGetStr(int32_t id);  // any of the eight files
const char* dbGetStrFile(int32_t file, int32_t id);
const char* dbGetStrSystem(int32_t id);
const char* dbGetStrMenu(int32_t id);
const char* dbGetStrShop(int32_t id);
const char* dbGetStrBattle(int32_t id);
const char* dbGetStrDungeon(int32_t id);
const char* dbGetStrTown(int32_t id);
const char* dbGetStrEvent(int32_t id);
const char* dbGetStrSystemHelp(int32_t id);
// strSystem text first + n for n 0..last, null beyond.
const char* dbGetStrSystemRange(int32_t first, int32_t last, int32_t n);
// Which texts this run asked for, by file (kDbStringFileCount for dbGetStr's search of all files; ids
// 0 to 8191): the words a run showed, for checking a data set's texts. dbLogStrUsed logs them as ranges.
bool dbStrWasUsed(int32_t file, int32_t id);
void dbForgetStrUsed();
void dbLogStrUsed();
const char* dbGetStrSystem83(int32_t n);   // n 0..9
const char* dbGetStrSystem93(int32_t n);   // n 0..21
const char* dbGetStrSystem112(int32_t n);  // n 0..128
const char* dbGetStrSystem190(int32_t n);  // n 0..52
const char* dbGetStrSystem22(int32_t n);   // n 0..4
const char* dbGetStrSystem48(int32_t n);   // n 0..4
const char* dbGetStrSystem53(int32_t n);   // n 0..5
// strSystem 14 with min(percent, 100) put in place of its one number directive ("%d", "%u" or "%i",
// with flags and width); "%%" gives "%". Other text, other directives included, is copied as it
// stands. Always true; the buffer is always terminated.
bool dbFormatPercent(uint32_t percent, char* buffer, size_t size);
bool dbFormatPercentFloat(float fraction, char* buffer, size_t size);  // fraction x 100, truncated
// The same substitution on any pattern (for tests and tools).
void dbFormatNumberPattern(const char* pattern, uint32_t value, char* buffer, size_t size);
// The general form: the first number directive takes `number`; with `withText` the first plain "%s"
// takes `text` (null reads as empty), else it stays as written. The result is cut at a UTF-8
// character boundary.
void dbFormatPattern(const char* pattern, int64_t number, bool withText, const char* text, char* buffer, size_t size);

// Small derived values ---------------------------------------------------------------------------------------------------
int32_t dbDungeonAreaIcon(int32_t area);  // 328 for area 5, else 328 + area
int32_t dbKindIcon(int32_t type);         // 329..332 for types 1..4, else 328
bool dbEquipPhotoOptionOpen();
