#pragma once
// The whole-image steps of a game's life beyond save and load: a new game, the carry-over of a
// finished game into the next cycle, and the repair after the tables change under a loaded game;
// plus the inspection of a stored image's leader and location. Their party, inventory, progress and
// skill steps belong to parts built beside the save image and are reached through DbStateOps; the
// layers a full load ends first register DbFullLoadHooks. A member left empty is logged once and
// skipped.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"

struct DbStateOps {
  // Party and inventory.
  bool (*addPartyMember)(int32_t id) = nullptr;
  void (*removePartyMember)(int32_t id) = nullptr;
  bool (*setFormationSlot)(int32_t id, int32_t slot) = nullptr;
  stChara* (*getPartyMember)(int32_t n) = nullptr;  // the n-th present record in roster order
  int32_t (*listPartyMembers)(stChara** out, int32_t n) = nullptr;  // present records, party order
  bool (*addItem)(int32_t id, int32_t amount, bool validRequired) = nullptr;
  // Progress.
  void (*setFormationChoice)(int32_t id) = nullptr;
  void (*setShopItem)(int32_t itemId, bool add) = nullptr;
  const DbClassParamEntry* (*classLevelEntry)(int32_t classId, int32_t level) = nullptr;
  // The skills and abilities the class records of a character grant (at most 64 each); counts out.
  void (*classGrants)(const stChara* c, uint32_t* skills, int32_t* skillCount, uint32_t* abilities,
                      int32_t* abilityCount) = nullptr;
  // Skills and classes.
  void (*learnLevelSkills)(stChara* c, bool reapply) = nullptr;
  void (*changeClass)(stChara* c, uint8_t* skillSet, int32_t classId) = nullptr;
  // Clears the couple links of the character and of its partner and refreshes both.
  void (*clearCoupleLinks)(stChara* c) = nullptr;
  // Unlock lists: the video of an event whose flag is set.
  void (*setVideoUnlocked)(const stVideo* video, bool unlock) = nullptr;
};
void dbSetStateOps(const DbStateOps& ops);
const DbStateOps& dbStateOps();

// What a full load ends first, in this order.
struct DbFullLoadHooks {
  void (*endAreaBase)() = nullptr;
  void (*endWorldBase)() = nullptr;
  void (*leaveDungeon)() = nullptr;
  void (*stopEvent)() = nullptr;
};
void dbSetFullLoadHooks(const DbFullLoadHooks& hooks);
const DbFullLoadHooks& dbFullLoadHooks();
// Runs the four in order (a missing one is logged and skipped).
void dbEndLayersForFullLoad();

// The roster record of the live image (0..31).
stChara* dbGetRosterRecord(int32_t index);
uint32_t dbGetLeaderId();
void dbSetLeaderId(uint32_t id);
int32_t dbGetFormationSlotId(int32_t slot);  // raw slot word 0..3
void dbSetFormationSlotId(int32_t slot, uint16_t id);

void dbNewGame();
void dbPrepareClearData();
void dbRepairGameState();

// The roster record of a stored image's leader: the first with its id that is not away; null without
// a leader or such a record.
const stChara* dbImageGetLeader(const uint8_t* image);
// The location label of a stored image (null: the live one), chosen by its scene mode; data texts
// are copied with only their one "%s" filled in. Always terminated; true.
bool dbImageFormatLocation(const uint8_t* image, char* buffer, size_t size);
// `pattern` with its first "%s" replaced by `text` and "%%" by "%"; everything else as it stands.
void dbFormatTextPattern(const char* pattern, const char* text, char* buffer, size_t size);
