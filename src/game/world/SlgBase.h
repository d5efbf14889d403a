#pragma once
// The world base and the area bases: the scrolled map between dungeons and events, with symbols for
// dungeons, avatars and facilities, a cursor that snaps onto them and a symbol list. The world base
// runs in scene mode 3, an area base in scene mode 4; each has its own work block behind its own
// handle, and only one shows its map at a time.
//
// What the base hands to other scenes (facility screens, the camp menu, events, dungeons, battles)
// goes through SlgBaseHooks; an empty facility or menu hook refuses with the refusal sound.

#include <cstdint>

#include "database/state/DbWorldRecords.h"
#include "database/tables/DbRecords.h"

struct WndObject;

// Symbol kinds.
enum : uint8_t {
  kSlgSymbolNone = 0,
  kSlgSymbolPlace = 1,
  kSlgSymbolDungeon = 4,
  kSlgSymbolChat = 5,
  kSlgSymbolShop = 7,
  kSlgSymbolGallery = 15,
  kSlgSymbolSoundTest = 16,
  kSlgSymbolExit = 18,
  kSlgSymbolMissions = 19,
  kSlgSymbolLibrary = 20,
  kSlgSymbolArchive = 21,
  kSlgSymbolClassChange = 22,
  kSlgSymbolTimeLeap = 23,
};

// Where a symbol's data came from; kSlgSourceNone marks "no selection".
enum : int32_t { kSlgSourcePlace = 0, kSlgSourceDungeon = 3, kSlgSourceAvatar = 4, kSlgSourceNone = 5 };

// One avatar as the avatar placement rules put it on a map: what both the symbol table and the
// side block's lists keep. The placement carries the record, the event id, the map position and the
// three message-set ids.
struct SlgAvatarEntry {
  DbAvatarPlacement placement;
};

// A map symbol; also the shape of an entry location handed to the base starts and to
// slgReturnToBase (only kind, map x and map y are read from those).
struct SlgMapSymbol {
  uint8_t kind = 0;
  uint8_t zero = 0;
  uint16_t spare0 = 0;
  uint16_t areaId = 0;
  uint16_t pictureId = 0;
  uint16_t nameId = 0;
  uint16_t spare1 = 0;
  int32_t mapX = 0;
  int32_t mapY = 0;
  int32_t sourceKind = kSlgSourceNone;
  const stArea* area = nullptr;
  const stDungeon* dungeon = nullptr;
  SlgAvatarEntry avatar;
};

// Reads a 20-byte place block (a dungeon's info, an area's position) as an entry location.
SlgMapSymbol slgSymbolFromPlaceBlock(const uint8_t* block);

// ---- Starting and ending ----
bool slgBaseStartWorld(const SlgMapSymbol* entry);
bool slgBaseStartArea(int32_t areaId, const SlgMapSymbol* entry);
void slgBaseEndWorld();
void slgBaseEndArea();
bool slgBaseIsWorldIdle();
bool slgBaseIsAreaIdle();
bool slgBaseIsWorldClosed();
bool slgBaseIsAreaClosed();
// Back from a dungeon (`info` is its 20-byte place block, null for none). Always true.
bool slgReturnToBase(const uint8_t* info);

// ---- Place identifiers of the game state ----
int32_t slgGetPlaceKind();  // 3 world, 4 area, 5 town, 6 room
void slgSetCurrentArea(int32_t id);
void slgClearCurrentArea();
void slgSetCurrentTown(int32_t id);
void slgClearCurrentTown();
void slgSetCurrentRoom(int32_t id);
void slgClearCurrentRoom();

// ---- Decision query ----
struct SlgDecisionQuery {
  int32_t eventId = 0;
  int32_t second = 0;
  const void* cursor = nullptr;
  const uint8_t* result = nullptr;
};
// Base kind 0 world, 1 area, 2 town, 3 room. True with the event id in the query when an event rule
// applies.
bool slgBaseQueryDecisions(SlgDecisionQuery* query, int32_t baseKind, int32_t a, int32_t b);

// ---- The side block: avatar lists kept between bases ----
bool slgCoreCreate();
bool slgCoreDestroy();
constexpr int32_t kSlgListWorld = 0;
constexpr int32_t kSlgListArea = 1;
constexpr int32_t kSlgListCount = 3;
bool slgListAdd(int32_t list, const SlgAvatarEntry& entry);
int32_t slgListCount(int32_t list);
const SlgAvatarEntry* slgListEntry(int32_t list, int32_t index);
void slgListClear(int32_t list);
void slgListSort(int32_t list);

// ---- Script commands ----
struct Stcm2Vm;
int32_t slgBaseRegisterCommands(Stcm2Vm* vm);
void slgBaseRegisterCommandsOnHost();

// ---- What the base reaches outside its own folder ----
// Facility kinds by their symbol kind; open returns the window or null, isOpen polls it, close ends it.
struct SlgFacilityOps {
  WndObject* (*open)() = nullptr;
  bool (*isOpen)(WndObject* win) = nullptr;
  void (*close)(WndObject* win) = nullptr;
};
struct SlgBaseHooks {
  SlgFacilityOps shop, gallery, soundTest, missions, library, archive, classChange;
  // The camp menu: mode 0 from the base, 1 inside an event.
  SlgFacilityOps mainMenu;
  WndObject* (*mainMenuOpen)(int32_t mode) = nullptr;
  // Events; empty: the event scenes' own.
  bool (*startEvent)(int32_t id) = nullptr;
  bool (*eventRunning)() = nullptr;
  // The decision query of the base's states; empty: slgBaseQueryDecisions.
  bool (*queryDecisions)(SlgDecisionQuery* query, int32_t baseKind, int32_t a, int32_t b) = nullptr;
  // Dungeon entry and battle start; empty: the RPG core's.
  bool (*enterDungeon)(int32_t id, int32_t part, int32_t pendingEvent, int32_t flags) = nullptr;
  bool (*startBattle)(int32_t dungeonId, int32_t value, const BattleParam* param, int32_t flags) = nullptr;
};
void slgBaseSetHooks(const SlgBaseHooks& hooks);
const SlgBaseHooks& slgBaseGetHooks();

// Fills the game core's, the scene flow's and the RPG core's hooks with the bases.
void slgRegister();
