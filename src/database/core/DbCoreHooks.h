#pragma once
// Calls the database core makes into code that comes later: the game-state parts of the database
// itself (save image, script commands, progress, character records) and the subsystems above it
// (2D animation players, the UI sprite table, the battle interface parts, the script loader). Each
// owner fills its record at start-up; until then a missing call is logged once and the core goes on
// without it (a player that cannot be made stays null, a part that cannot be loaded is not waited
// for). Setting a record replaces the whole record; a default-constructed one empties it.

#include <cstdint>

class SsaPlayer;
struct FileLoadRequest;
struct Stcm2LoaderSlot;
struct TextureRecord;
struct stDungeon;

// The database's own later parts.
struct DbStateHooks {
  void (*clearSaveData)() = nullptr;           // zeroes the save image and applies the default settings
  void (*registerScriptCommands)() = nullptr;  // the game-data script commands
  void (*missionNoticeStep)() = nullptr;       // once per frame while the block exists
  void (*missionNoticeClose)() = nullptr;      // closes an open mission-clear notice window
  bool (*museumFlag)(int32_t flag) = nullptr;
  bool (*systemFlag)(int32_t flag) = nullptr;
  int32_t (*partyCount)() = nullptr;
  int32_t (*statusIcon)(int32_t slot, int32_t count) = nullptr;  // the icon of a status slot's strength
  // Whether a carried-out plan of that kind (31 or 32) names the dungeon: its current variant.
  bool (*dungeonPlanDone)(const stDungeon* dungeon, int32_t planKind) = nullptr;
};

// The sprite-animation players of the 2D animation subsystem.
struct DbAnimHooks {
  SsaPlayer* (*create)(int32_t banks, int32_t textures) = nullptr;  // null when it cannot be made
  void (*destroy)(SsaPlayer* player) = nullptr;
  bool (*loadBank)(SsaPlayer* player, int32_t bank, const void* data, uint64_t size) = nullptr;
  void (*setTexture)(SsaPlayer* player, int32_t index, TextureRecord* texture, int32_t width, int32_t height) = nullptr;
  // Speed 1, looping, draw flag cleared, no rotation, scale 1.
  void (*startLooping)(SsaPlayer* player) = nullptr;
  bool (*copy)(SsaPlayer* to, const SsaPlayer* from) = nullptr;
};

// The window framework: fills the UI sprite slots from the global textures once after loading.
struct DbUiHooks {
  void (*spriteTableInit)() = nullptr;
};

// The battle interface's part loaders. loadAnim queues ssa file `index` of a part kind into the
// request slot (cleared by the file layer when it completes) and parses it into the player's bank.
struct DbBattlePartHooks {
  TextureRecord* (*loadTexture)(int32_t kind, int32_t index) = nullptr;
  bool (*loadAnim)(FileLoadRequest** slot, int32_t kind, int32_t bank, SsaPlayer* player, int32_t index) = nullptr;
};

// The script loader pool (load flags as the pool takes them; priority 3, flags 2 here).
struct DbScriptHooks {
  Stcm2LoaderSlot* (*load)(int32_t volume, const char* path, int32_t priority, uint32_t flags) = nullptr;
  void (*release)(Stcm2LoaderSlot* slot) = nullptr;
};

void dbSetStateHooks(const DbStateHooks& hooks);
void dbSetAnimHooks(const DbAnimHooks& hooks);
void dbSetUiHooks(const DbUiHooks& hooks);
void dbSetBattlePartHooks(const DbBattlePartHooks& hooks);
void dbSetScriptHooks(const DbScriptHooks& hooks);
const DbStateHooks& dbStateHooks();
const DbAnimHooks& dbAnimHooks();
const DbUiHooks& dbUiHooks();
const DbBattlePartHooks& dbBattlePartHooks();
const DbScriptHooks& dbScriptHooks();

// Logs "database: nothing is registered for <what> yet" the first time it is asked for each name; true when
// it logged. Tests may forget what was logged.
bool dbHookMissing(const char* what);
void dbHookMissingReset();
