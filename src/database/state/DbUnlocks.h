#pragma once
// What the player has unlocked or seen, kept in small lists of the save image: gallery pictures, help
// pages, the monster library, videos, seen avatar messages, and the area and avatar states of the
// world map, with the "new" marks behind the menus' badges. Each list is a u32 count followed by a
// fixed array; entries are found by linear search, appended at the end and removed by moving the last
// entry into the hole. A full list refuses only new entries: an entry that exists can always change.
// Sorted lists are sorted stably, so entries with equal keys keep their order.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"

namespace dbimg {
constexpr size_t kCompletionRate = 81200;  // u32 percent
constexpr size_t kAreaStates = 309836;     // {u16 flags, u16 area id, u16 pending}
constexpr size_t kAreaStateSize = 6;
constexpr uint32_t kAreaCapacity = 16;
constexpr size_t kAvatarStates = 309936;  // {u16 flags, u16 avatar id, u16 value, u16 pending}
constexpr size_t kAvatarStateSize = 8;
constexpr uint32_t kAvatarCapacity = 64;
constexpr size_t kHelpEntries = 811336;  // {byte flags, byte key}
constexpr uint32_t kHelpCapacity = 128;
constexpr size_t kGalleryEntries = 811596;  // {u16 id, u16 flags}
constexpr uint32_t kGalleryCapacity = 256;
constexpr size_t kMonsterLibrary = 812624;  // {u16 monster id, u16 flags, u32 defeats}
constexpr uint32_t kMonsterLibraryCapacity = 1024;
constexpr size_t kSeenMessages = 820820;  // u16 message ids
constexpr uint32_t kSeenMessageCapacity = 2048;
constexpr size_t kVideoEntries = 829032;  // {u16 video id, u16 flags, u32 order value}
constexpr uint32_t kVideoCapacity = 512;
}  // namespace dbimg

// Area and avatar state flags. Opening sets new, open and the two further marks at once.
enum DbPlaceFlag : uint16_t {
  kPlaceNew = 1u << 0,
  kPlaceOpen = 1u << 1,
  kPlaceMark2 = 1u << 2,
  kPlaceMark3 = 1u << 3,
  kPlaceMark8 = 1u << 8,  // a second open mark of the world map
};

// Monster library flags: bits 2..4 are the drops 0..2 seen.
enum DbMonsterFlag : uint16_t {
  kMonsterNew = 1u << 0,
  kMonsterDrop0Seen = 1u << 2,
};

enum DbVideoFlag : uint16_t {
  kVideoUnlocked = 1u << 0,
  kVideoMark1 = 1u << 1,
  kVideoNew = 1u << 2,
};

// What the news tests ask of the decision rules, the dungeon states and the world-map base. A rule
// pointer points into the table's record pointer array at the rule's result record. A member left
// empty is logged once and answers "none".
struct DbUnlockHooks {
  const stDecision* const* (*runDecision)(int32_t kind, int32_t key, int32_t key2) = nullptr;
  const stDecision* const* (*runDecisionFrom)(int32_t kind, int32_t key, int32_t key2,
                                              const stDecision* const* after) = nullptr;
  const stAvtDec* const* (*runAvtDec)(int32_t kind, int32_t key, int32_t key2) = nullptr;
  const stAvtDec* const* (*runAvtDecFrom)(int32_t kind, int32_t key, int32_t key2,
                                          const stAvtDec* const* after) = nullptr;
  // The stDungeon records of open dungeon states of an area (0 counts as area 5), in list order.
  int32_t (*listOpenDungeons)(int32_t area, const stDungeon** out, int32_t n) = nullptr;
  bool (*dungeonHasNews)(const stDungeon* dungeon) = nullptr;
  // The place a decision rule leads to as the world-map base builds it: returns the place kind
  // (0 an area with its stArea record, 3 a dungeon with its stDungeon record, 4 a place the base
  // tests itself) and sets `target`; -1 for none.
  int32_t (*ruleTarget)(const stDecision* const* rule, const void** target) = nullptr;
  bool (*baseTargetHasNews)(const void* target) = nullptr;
};
void dbSetUnlockHooks(const DbUnlockHooks& hooks);
const DbUnlockHooks& dbUnlockHooks();

// The entry of the live image's area, avatar or video list whose id is the low 16 bits of `id`;
// null when none (or without a save image).
uint8_t* dbFindAreaState(int32_t id);
uint8_t* dbFindAvatarState(int32_t id);
uint8_t* dbFindVideoState(int32_t id);

// Gallery: keys are stGallery ids 1..65,535 with a record; the list is kept in descending id order.
bool dbSetGalleryOpen(int32_t key, bool add);
bool dbIsGalleryOpen(int32_t key);
bool dbIsGalleryNew(int32_t key);
bool dbClearGalleryNewMark(int32_t key);
// The highest gallery number over the records after the first, and the pages of 12 it fills
// (1 when there is none).
bool dbGetGalleryPageInfo(int32_t* highest, int32_t* pages);
// Records after the first, each at index number - 1 when that is below n; the rest null. Returns n.
int32_t dbListGalleryByNumber(const stGallery** out, int32_t n);
// Completion = done x 100 / total, kept when total is not above 0.
void dbSetCompletionRate(int32_t done, int32_t total);
uint32_t dbGetCompletionRate();

// Help: keys are stHelp keys 1..255 with a record (the list stores one byte), kept ascending.
bool dbSetHelpOpen(int32_t key, bool add);
bool dbIsHelpOpen(int32_t key);
bool dbIsHelpNew(int32_t key);
bool dbClearHelpNewMark(int32_t key);
bool dbGetHelpOpenCount(int32_t* count);
// The records of the open help keys in list order (the buffer is cleared first); returns the number
// stored. The category forms keep only records of that category.
int32_t dbListOpenHelp(const stHelp** out, int32_t n);
bool dbIsHelpCategoryOpen(int32_t category);
int32_t dbListOpenHelpOfCategory(int32_t category, const stHelp** out, int32_t n);

// Monster library: stCharaMonster ids, kept ascending.
// Records a sighting (the battle passes the drops seen as bits 2..4): ORs the flags into the entry and
// counts the defeat, or adds a new entry. True without recording for a monster that has no library
// entry.
bool dbAddMonsterSeen(int32_t id, uint32_t flags);
bool dbClearMonsterNewMark(int32_t id);
bool dbGetMonsterSeenCount(int32_t* count);
// The entry of an id (8 bytes of the live image) or null.
uint8_t* dbSearchMonsterEntry(int32_t id);
// A row of the monster book. A drop is the item's record once it has been seen, the id-0 item as a
// placeholder where there is nothing to show (no drop, a rate of 0, no item), and null for a drop that
// exists but has not been seen yet.
struct DbMonsterRow {
  const stChara* monster = nullptr;
  const stItem* drops[3] = {nullptr, nullptr, nullptr};
  uint32_t reserved = 0;
  uint32_t defeats = 0;
};
// Clears n rows and fills them in library order, skipping ids without a record. Returns n.
int32_t dbListMonsterEntries(DbMonsterRow* rows, int32_t n);

// Videos, kept ascending by the record's order value. Unlocking marks the entry new and remembers it
// as the last unlocked; locking clears only the unlocked bit. False for a null record, id 0 or a new
// entry in a full list.
bool dbSetVideoUnlocked(const stVideo* video, bool unlock);
bool dbIsVideoNew(const stVideo* video);
bool dbClearVideoNewMark(const stVideo* video);
int32_t dbCountUnlockedVideos();
int32_t dbListUnlockedVideos(const stVideo** out, int32_t n);
uint32_t dbGetLastUnlockedVideo();

// Seen avatar messages: ids inside the stAvtMsg index with a record.
bool dbSetAvtMsgSeen(int32_t id);
bool dbIsAvtMsgSeen(int32_t id);

// Areas: the state of an stArea record, found by its id. Setters create the state when it is missing.
bool dbSetAreaOpen(const stArea* area, bool open);
bool dbSetAreaMark8(const stArea* area, bool set);
bool dbIsAreaOpen(const stArea* area);
bool dbIsAreaNew(const stArea* area);
bool dbIsAreaMark2(const stArea* area);
bool dbIsAreaVisible(const stArea* area);  // open or bit 8
bool dbClearAreaNew(const stArea* area);
bool dbClearAreaMark2(const stArea* area);
bool dbSetAreaPending(const stArea* area, int32_t value);  // false without state
int32_t dbTakeAreaPending(const stArea* area);
int32_t dbCountOpenAreas();  // area 5 is never counted
int32_t dbListOpenAreas(const stArea** out, int32_t n);
bool dbAreaHasNews(const stArea* area);
bool dbAreaHasAvatarNews(const stArea* area);

// Avatars: the state of an stAvatar record, found by its id. Opening also stores the record's value.
bool dbSetAvatarOpen(const stAvatar* avatar, bool open);
bool dbIsAvatarOpen(const stAvatar* avatar);
bool dbIsAvatarNew(const stAvatar* avatar);
bool dbIsAvatarMark2(const stAvatar* avatar);
bool dbClearAvatarNew(const stAvatar* avatar);
bool dbClearAvatarMark2(const stAvatar* avatar);
bool dbSetAvatarPending(const stAvatar* avatar, int32_t value);
int32_t dbTakeAvatarPending(const stAvatar* avatar);
// Open avatar states whose value equals `value` (every open one for 0).
int32_t dbCountOpenAvatars(int32_t value);
bool dbAvatarHasNews(const stAvatar* avatar);
