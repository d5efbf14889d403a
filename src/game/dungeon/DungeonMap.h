#pragma once
// Loading a dungeon into the RPG core's world: its collision, part and object models, then, once all
// are in, its markers and placements (read from the ground model), the party at its entrance, the
// field enemies at their markers, the part models' draw set-up, and the map's post effects, lights
// and music. The RPG core reaches the loading steps through its dungeon seam; DungeonMain polls them.

#include <cstdint>

#include "game/dungeon/DungeonMarkers.h"

struct RpgWorld;
struct IsmObject;

// World flag bits of the map (kept beside the RPG core's world).
constexpr uint32_t kRdMapInUse = 1u << 0;
constexpr uint32_t kRdMapLoading = 1u << 1;
constexpr uint32_t kRdMapDrawSetUp = 1u << 2;
constexpr uint32_t kRdMapPartyPlaced = (1u << 3) | (1u << 4);
constexpr uint32_t kRdMapEnemiesPlaced = (1u << 5) | (1u << 6);
constexpr uint32_t kRdMapObjectsPlaced = 1u << 7;
constexpr uint32_t kRdMapSaveRead = 1u << 8;
constexpr uint32_t kRdMapEntranceRead = 1u << 10;
constexpr uint32_t kRdMapExitRead = 1u << 11;
constexpr uint32_t kRdMapLocationRead = 1u << 12;
constexpr uint32_t kRdMapEffectRead = 1u << 14;
constexpr uint32_t kRdMapWarpRead = 1u << 15;
constexpr uint32_t kRdMapFlagRead = 1u << 16;
constexpr uint32_t kRdMapPlacementsBuilt = 1u << 19;
constexpr uint32_t kRdMapBreakRequested = 1u << 20;
constexpr uint32_t kRdMapFromSave = 1u << 31;

// The map's state: flags, the entrance, the marker and placement tables.
struct RdMapState {
  uint32_t flags;
  int32_t entrance;
  RdMapTables tables;
};
RdMapState* rdMapGetState();

// The ground view of a loaded model: names from its file's string table, nodes through the RPG
// layer's model services.
RdGround rdGroundOfModel(const IsmObject* model);
// Where the names of a loaded ground come from (null: its file's string table); for tests whose
// models are not the model system's.
using RdGroundNames = const char* (*)(const IsmObject* model, uint32_t i);
void rdMapSetGroundNames(RdGroundNames names);

// The seam's operations (the RPG core calls them through rdMapLoadGround and its siblings).
bool rdMapOpLoadGround(int32_t dungeonId);
bool rdMapOpLoadModels(RpgWorld* world, int32_t sceneMode, int32_t dungeonId, int32_t entrance, uint32_t flags);
bool rdMapOpPlaceObjects(RpgWorld* world);
// Places the field enemies at their markers, once per map (the seam's rdMapReadEnemyMarkers).
bool rdMapOpReadEnemyMarkers(RpgWorld* world);
void rdMapOpClearTables(RpgWorld* world);
void rdMapOpOffsetEffects(float x, float y, float z);
void rdMapOpPlayBgm();

bool rdMapCheckDungeon(int32_t dungeonId);
bool rdMapIsCollisionLoading(const RpgWorld* world);
bool rdMapApplyDrawFlags(RpgWorld* world);
// Places the model objects ("mobj%02u_%03u") once, during the draw set-up; the number placed.
int32_t rdMapReadObjectMarkers(RpgWorld* world);
// Starts a work of each effect marker's group at its node (after the effect markers are read).
int32_t rdMapSpawnEffectWorks(RpgWorld* world);
bool rdMapReadEntrances(RpgWorld* world);
bool rdMapApplyPostEffect();
bool rdMapApplyLight();
void rdMapReleasePlacements(RpgWorld* world);
// The per-visit reset of a dungeon state: its gatherA, gatherB and break bitmaps.
void rdMapResetGatherState(uint8_t* state);
// The post-effect values a map key selects (contrast 0, contrast 4, level, channel 0, channel 1).
struct RdPostValues {
  float contrast0, contrast4, level, channel0, channel1;
};
RdPostValues rdMapPostValues(int32_t mapKey);
// The music of a dungeon: BGM 18 in dungeon 46 once event 1133 is done, else the record's.
int32_t rdMapBgmOf(int32_t dungeonId, int32_t recordBgm, bool event1133Done);
