#pragma once
// The progress records of the save image: the formation choice and formation flags, the 256 class
// records (level, experience, accumulated bonuses, granted skills and abilities), the 3,072 plan
// states, the shop item list and the menu memory words. Missions live in DbMissions.h.
//
// Every lookup outside its table range answers null, 0 or false; nothing is created for an id
// without a table record (a class record is the one exception: it needs no class header).

#include <cstddef>
#include <cstdint>

#include "database/state/DbSaveImage.h"
#include "database/tables/DbRecords.h"

namespace dbimg {
constexpr size_t kClassRecordSize = 892;
constexpr int32_t kClassCount = 256;
constexpr int32_t kPlanCount = 3072;
constexpr int32_t kFormationCount = 64;
constexpr int32_t kShopCapacity = 3000;
constexpr size_t kShopEntries = kShopCount + 4;  // {u16 item id, u16 flags}
constexpr int32_t kMenuMemoryWords = 32;
}  // namespace dbimg

// ClassRecord fields.
namespace dbclass {
constexpr size_t kValid = 0;
constexpr size_t kClassId = 4;
constexpr size_t kLevel = 8;
constexpr size_t kExp = 12;
constexpr size_t kBonuses = 16;  // i32[22]
constexpr size_t kSkills = 104;  // {u32 skill id, 4 bytes zero} x 90
constexpr size_t kSkillCount = 824;
constexpr size_t kAbilities = 828;  // {u32 ability id, 8 bytes zero} x 5
constexpr size_t kAbilityCount = 888;
constexpr int32_t kSkillCapacity = 90;
constexpr int32_t kAbilityCapacity = 5;
constexpr int32_t kExpMax = 99999999;
constexpr int32_t kLevelMax = 255;
}  // namespace dbclass

// What the progress records ask of the layers above them. A member left empty is logged once and
// answers "no": the shop list lists nothing, no event counts as running, no notice window opens.
struct DbProgressHooks {
  // The item filter of the decision rules (filter kinds of the shop and item menus).
  bool (*itemFilter)(const stItem* item, int32_t filter) = nullptr;
  // Whether an event scene is playing now.
  bool (*eventRunning)() = nullptr;
  // The mission-clear notice window: open makes "MissionClearAnnounce" (null when it cannot be
  // made); its procedure calls dbMissionNoticeText, dbMissionNoticeFrame and dbMissionNoticeUnlinked.
  void* (*openNotice)() = nullptr;
  void (*closeNotice)(void* window) = nullptr;
  void (*noticeInput)(void* window) = nullptr;  // passes this frame's input to the window
};
void dbSetProgressHooks(const DbProgressHooks& hooks);
const DbProgressHooks& dbProgressHooks();

// Formations ---------------------------------------------------------------------------------------
int32_t dbGetFormationTableSize();
const stFormation* dbSearchFormation(int32_t id);  // null outside 0..63 or without record
uint8_t* dbGetFormationFlags(int32_t id);          // the u32 flag word; null outside 0..63
void dbUnlockFormation(int32_t id);
void dbInitFormationChoice();
// Chooses a formation with a record (availability is not consulted); every present party member
// re-applies its skill set.
void dbSetFormationChoice(int32_t id);
int32_t dbGetFormationChoice();
const stFormation* dbGetFormationRecord();
uint8_t* dbGetFormationChoiceFlags();
// The chosen formation's reach in column 0..3, scaled by 1.2 (0 and 0 without a choice).
void dbGetFormationRange(int32_t column, float* a, float* b);
int32_t dbGetFormationAbilityValue(int32_t effect);

// Classes ------------------------------------------------------------------------------------------
// Levels of class c are the entries of its class parameter file, then those of its set's part 00;
// level l is entry l - 1 of that run.
int32_t dbGetClassTableSize();
const stClassExp* dbSearchClassExp(int32_t level);
int32_t dbGetClassExpNeeded(int32_t level);
int32_t dbGetClassLevelCount(int32_t classId);
const DbClassParamEntry* dbGetClassLevelEntry(int32_t classId, int32_t level);
void dbCreateClassRecord(int32_t classId);
uint8_t* dbGetClassRecord(int32_t classId);  // null outside 0..255
bool dbIsClassRecordValid(int32_t classId);
// The first locked level minus one, unless a kind-6 plan for the class's character is carried out.
int32_t dbGetClassLevelCap(int32_t classId);
int32_t dbGetClassLevel(int32_t classId);
bool dbIsClassMaxed(int32_t classId);
int32_t dbGetClassExp(int32_t classId);
int32_t dbGetClassNextExp(int32_t classId);
int32_t dbGetClassExpToNext(int32_t classId);
float dbGetClassExpRate(int32_t classId);
int32_t dbAddClassExp(int32_t classId, int32_t amount);  // levels gained
int32_t dbAddClassLevels(int32_t classId, int32_t n);    // levels gained
// Rebuilds the bonuses and the granted lists from the level entries up to the reachable level; the
// lists keep their first 90 skills and 5 abilities.
void dbRecomputeClassRecord(int32_t classId);
// The skills and abilities the created classes of a character grant up to their reachable levels,
// appended while capacity lasts.
void dbListCharaClassGrants(int32_t charaId, uint32_t* skills, int32_t* skillCount, int32_t skillCapacity,
                            uint32_t* abilities, int32_t* abilityCount, int32_t abilityCapacity);

// Plans (ids 0..3071; bit 0 open, bit 1 carried out) ---------------------------------------------------
int32_t dbGetPlanTableSize();
const stPlan* dbSearchPlan(int32_t id);
const stPlan* dbSearchPlanByItem(int32_t itemId);  // the highest id requiring the item
uint8_t* dbGetPlanStateByte(int32_t id);           // null outside 0..3071
void dbSetPlanOpen(int32_t id, int32_t open);
// Carrying a plan out withdraws its linked plans; the first time has the kind's effect.
void dbSetPlanDone(int32_t id, int32_t done);
bool dbIsPlanOpen(int32_t id);
bool dbIsPlanDone(int32_t id);
bool dbIsPlan7Done();
bool dbIsPlan12Done();
bool dbIsPlan13Done();
// Opens the plans that require an item just added to the inventory, open ones included.
void dbOpenPlansForItem(int32_t itemId);

// Shop item list (sorted by item id; flag bit 0 new) -------------------------------------------------
bool dbSetShopItem(int32_t itemId, bool add);
bool dbIsShopItem(int32_t itemId);
bool dbIsShopItemNew(int32_t itemId);
bool dbClearShopItemNewMark(int32_t itemId);
int32_t dbGetShopItemCount();
int32_t dbGetShopItemIdAt(int32_t index);
// The listed items the item filter accepts, in list order, at most n (null buffer: count only).
int32_t dbListShopItems(const stItem** buffer, int32_t n, int32_t filter);

// Menu memory: index 0 is the mission list sort mode.
uint32_t dbGetMenuMemory(int32_t i);
void dbSetMenuMemory(int32_t i, uint32_t value);
