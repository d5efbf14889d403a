#pragma once
// The save image: the whole persistent game state as one flat little-endian record of 878,576 bytes
// at the head of the game-data block. It holds ids, counts, bit arrays and fixed lists, never
// pointers, so a save is a byte copy out and a load a byte copy back. Fields are read and written
// through the accessors below, never by casting the bytes to structs.
//
// A save file may come from elsewhere, so a load checks the header words and every list count and
// id range before the image is used; see dbSaveImageCheck.

#include <cstddef>
#include <cstdint>

#include "database/core/DbCore.h"
#include "database/tables/DbRecords.h"

// Image offsets of the regions this file owns and of the list counts the load checks.
namespace dbimg {
constexpr size_t kStatus = 0;
constexpr size_t kLastSlot = 2;
constexpr size_t kScrambleSeed = 4;
constexpr size_t kScrambleWords = 8;
constexpr size_t kSaveCount = 12;
constexpr size_t kSecondCounter = 16;
constexpr size_t kImageSize = 20;
constexpr size_t kSceneMode = 24;
constexpr size_t kHeaderSize = 24;  // the scramble leaves these bytes alone
constexpr size_t kGameVars = 28;
constexpr size_t kGameFlags = 2076;
constexpr size_t kObjectFlags = 2204;
constexpr size_t kEventFlags = 2332;
constexpr size_t kSystemFlags = 3584;
constexpr size_t kMuseumFlags = 3600;
constexpr size_t kPlayTime = 3616;  // u32[6]: h, m, s, ms, us, ns
constexpr size_t kStats = 3640;
constexpr size_t kCycleCount = kStats;  // u32, the first statistic: the times the game was cleared
constexpr size_t kMissionSortMode = 3820;
constexpr size_t kSaveTitle = 3948;
constexpr size_t kShares = 3996;
constexpr size_t kRoster = 4016;
constexpr size_t kCharaSize = 1528;
constexpr size_t kVoiceLetters = 52912;
constexpr size_t kSkillSets = 56240;
constexpr size_t kBond = 67120;
constexpr size_t kLeader = 69168;
constexpr size_t kFormationSlots = 69172;
constexpr size_t kInventoryCount = 69180;  // u16
constexpr size_t kInventory = 69184;
constexpr size_t kMoney = 81184;
constexpr size_t kFormationChoice = 81220;
constexpr size_t kFormationFlags = 81224;
constexpr size_t kClassRecords = 81480;
constexpr size_t kAreaCount = 309832;
constexpr size_t kAvatarCount = 309932;
constexpr size_t kDungeonCount = 310448;
constexpr size_t kDungeonStates = 310452;
constexpr size_t kDungeonStateSize = 8348;
constexpr size_t kHelpCount = 811332;
constexpr size_t kGalleryCount = 811592;
constexpr size_t kMonsterCount = 812620;
constexpr size_t kSeenMessageCount = 820816;
constexpr size_t kPlanItemCounter = 824916;
constexpr size_t kClearScratch = 824920;
constexpr size_t kLastVideo = 829024;
constexpr size_t kVideoCount = 829028;
constexpr size_t kAddOns = 833132;
constexpr size_t kAddOnSize = 68;
constexpr size_t kShopCount = 846732;
constexpr size_t kPlanStates = 858736;
constexpr size_t kActiveMission = 861808;
constexpr size_t kMissionStates = 861812;
constexpr size_t kCurrentArea = 878196;
constexpr size_t kCurrentTown = 878198;
constexpr size_t kCurrentAvatar = 878200;
constexpr size_t kDungeonEntry = 878204;
constexpr size_t kSettings = 878548;
constexpr size_t kSettingsSize = 28;

constexpr int32_t kGameVarCount = 512;
constexpr int32_t kGameFlagCount = 1024;
constexpr int32_t kObjectFlagCount = 1024;
constexpr int32_t kEventFlagCount = 10016;
constexpr int32_t kSystemFlagCount = 128;
constexpr int32_t kMuseumFlagCount = 128;
constexpr size_t kSaveTitleSize = 48;
constexpr int32_t kRosterSize = 32;
constexpr int32_t kMissionCount = 1024;
}  // namespace dbimg

// Little-endian field access on any image (the live one or a buffer held by the save front end).
// The offset must lie inside the image; the image checks its own ranges before calling these.
uint16_t dbImageGetU16(const uint8_t* image, size_t offset);
uint32_t dbImageGetU32(const uint8_t* image, size_t offset);
uint64_t dbImageGetU64(const uint8_t* image, size_t offset);
void dbImageSetU16(uint8_t* image, size_t offset, uint16_t value);
void dbImageSetU32(uint8_t* image, size_t offset, uint32_t value);
void dbImageSetU64(uint8_t* image, size_t offset, uint64_t value);
inline int32_t dbImageGetI32(const uint8_t* image, size_t offset) {
  return static_cast<int32_t>(dbImageGetU32(image, offset));
}
inline void dbImageSetI32(uint8_t* image, size_t offset, int32_t value) {
  dbImageSetU32(image, offset, static_cast<uint32_t>(value));
}
// The save step's own marks on a given image (tools write them without the live game state).
void dbImageSetLastSlot(uint8_t* image, uint16_t value);
void dbImageAddSaveCount(uint8_t* image, uint32_t n);  // stops at the top instead of wrapping

// What a save image fails, in the order the checks run.
enum class DbImageCheck : int32_t {
  kOk = 0,
  kTooSmall,      // the buffer holds fewer than 878,576 bytes
  kStatus,        // status word not 0
  kSizeWord,      // size word not 878,576
  kListCount,     // a list count above its capacity (repaired on load)
  kIdRange,       // an id outside its range (repaired on load)
};
const char* dbImageCheckName(DbImageCheck check);

// One list of the image with a count word: its name, where the count lives and its capacity.
struct DbImageList {
  const char* name;
  size_t countOffset;
  uint32_t capacity;
  bool count16;  // the inventory count is a u16
};
const DbImageList* dbImageLists(int32_t* count);

// Checks a buffer the way a load does; the first failing check is returned and, when `reason` is
// given, a short description of it (at most `reasonSize` bytes, always terminated).
DbImageCheck dbSaveImageCheck(const uint8_t* buffer, size_t size, char* reason = nullptr, size_t reasonSize = 0);
// Clamps every list count to its capacity and clears ids outside their ranges, logging each repair.
// Returns the number of repairs.
int32_t dbSaveImageRepairRanges(uint8_t* image);

// Lifecycle.
void dbClearSaveData();
size_t dbGetSaveImageSizeForSave();
bool dbCopySaveImageForSave(uint8_t* buffer, size_t size);
void dbStoreSaveData(uint8_t* destination);
// Refuses a buffer that fails the header checks and leaves the live image untouched; repairs out of
// range counts and ids in the copied image.
bool dbApplySaveImage(const uint8_t* buffer, size_t size, bool full);
void dbLoadSaveData(const uint8_t* image, bool resetRunClock);
// Stops BGM, voices and sound effects (looping players keep playing) and holds the mission notice.
void dbOnGameOver();
bool dbScrambleSave(uint8_t* buffer, size_t size);
bool dbUnscrambleSave(uint8_t* buffer);
// XORs `words` words from offset 24 with the key stream of `seed`; applying it twice is a no-op.
void dbImageScrambleWords(uint8_t* buffer, uint32_t seed, uint32_t words);

// The scene mode a save copy records; set by the game core (0 until then).
void dbSetSceneModeSource(int32_t (*source)());
// The game core's scene mode now (0 without a source).
int32_t dbGetSceneMode();

// Header and saved-image inspection; a null image means the live one.
int32_t dbGetSavedSceneMode();
bool dbImageIsOutsideField(const uint8_t* image);
uint16_t dbImageGetLastSlot(const uint8_t* image);
void dbSetLastSlot(uint8_t* image, uint16_t value);
void dbAddSaveCount(uint8_t* image, uint32_t n);
void dbAddSecondCounter(uint8_t* image, uint32_t n);
const char* dbImageGetSaveTitle(const uint8_t* image);
// The roster record with the image's leader id, away or not (null without one or when no roster
// record has its id); needs no game-data block, for tools. The game's reading is dbImageGetLeader.
const stChara* dbImageFindLeader(const uint8_t* image);
bool dbImageFormatPlayTime(const uint8_t* image, char* buffer, size_t size);
// strSystem 36 with the image's cycle count in place of its number directive; false (buffer untouched)
// when the count is 0.
bool dbImageFormatCycle(const uint8_t* image, char* buffer, size_t size);
// Unlocks the achievement tied to the end of event 1110, 1117, 1126 or 1137; other ids do nothing.
void dbUnlockEventAchievement(int32_t eventId);

// Play time.
void dbPausePlayTime();
void dbResumePlayTime();
void dbGetPlayTime(uint32_t* h, uint32_t* m, uint32_t* s, uint32_t* ms, uint32_t* us, uint32_t* ns);
void dbGetRunTime(uint32_t* h, uint32_t* m, uint32_t* s, uint32_t* ms, uint32_t* us, uint32_t* ns);

// Save title: a text of 48 bytes or more (and null) leaves it unchanged. True.
bool dbSetSaveTitle(const char* text);
const char* dbGetSaveTitle();

// Game variables and flags. An index outside its array is logged and ignored (getters return 0).
void dbSetGameVar(int32_t index, int32_t value);
int32_t dbGetGameVar(int32_t index);
void dbSetGameVarFloat(int32_t index, float value);
float dbGetGameVarFloat(int32_t index);
void dbSetGameVarBit(int32_t index, int32_t bit, int32_t set);
int32_t dbGetGameVarBit(int32_t index, int32_t bit);
void dbSetGameFlag(int32_t n, int32_t set);
int32_t dbGetGameFlag(int32_t n);
void dbSetObjectFlag(int32_t n, int32_t set);
int32_t dbGetObjectFlag(int32_t n);
void dbSetEventFlag(int32_t n, int32_t set);
int32_t dbGetEventFlag(int32_t n);
void dbSetSystemFlag(int32_t n, int32_t set);
int32_t dbGetSystemFlag(int32_t n);
void dbSetMuseumFlag(int32_t n, int32_t set);
int32_t dbGetMuseumFlag(int32_t n);

// Location words.
void dbSetCurrentAreaId(uint16_t id);
uint16_t dbGetCurrentAreaId();
void dbSetCurrentTownId(uint16_t id);
uint16_t dbGetCurrentTownId();
void dbSetCurrentAvatarId(uint16_t id);
uint16_t dbGetCurrentAvatarId();
