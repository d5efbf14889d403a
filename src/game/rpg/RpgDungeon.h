#pragma once
// The seam between the RPG core and the dungeon: what the scene entries, the world and the units ask
// of the dungeon's work, map loader, mini map, player and collision. The dungeon registers its
// operations with rpgSetDungeonOps; until it exists a stand-in serves: it loads the part's collision
// models, places field enemies at the ground model's "enemy%03u" markers, reports the part ready,
// keeps an encounter position, answers flat ground, and its DungeonMain, outside a battle, logs once
// and leaves for the base the dungeon was entered from (else the world base).

#include <cstdint>

struct PruvTask;
struct RpgWorld;
struct RpgActor;

struct RpgEncounterPos {
  float position[3];
  float direction;
};

struct RpgDungeonOps {
  void* (*workCreate)() = nullptr;  // "memDungeon"
  void (*workDestroy)(void* work) = nullptr;
  PruvTask* (*mainCreate)(void* work) = nullptr;  // DungeonMain
  bool (*loadGround)(int32_t dungeonId) = nullptr;
  bool (*loadModels)(RpgWorld* world, int32_t sceneMode, int32_t dungeonId, int32_t part, uint32_t flags) = nullptr;
  bool (*isSceneLoading)(const RpgWorld* world) = nullptr;
  bool (*placeObjects)(RpgWorld* world) = nullptr;  // true while still loading
  void (*readEnemyMarkers)(RpgWorld* world) = nullptr;
  void (*clearTables)(RpgWorld* world) = nullptr;
  void (*playBgm)() = nullptr;
  PruvTask* (*miniMapCreate)() = nullptr;
  void (*miniMapKill)(PruvTask* task) = nullptr;
  bool (*isPartReady)() = nullptr;
  RpgEncounterPos* (*encounterPos)() = nullptr;
  void (*applyPartPostEffect)() = nullptr;
  void (*applyPartLight)() = nullptr;
  void (*playerShow)(bool on) = nullptr;
  void (*companionActive)(bool on) = nullptr;
  PruvTask* (*unitStatusTask)() = nullptr;
  RpgActor* (*enemyActor)(int32_t slot) = nullptr;
  bool (*groundHeight)(float x, float z, float* y) = nullptr;
  // The part's effect markers move their works by the world offset (x, y, z).
  void (*offsetEffects)(float x, float y, float z) = nullptr;
};

void rpgSetDungeonOps(const RpgDungeonOps& ops);
const RpgDungeonOps& rpgGetDungeonOps();
// The stand-in's operations (the default until the dungeon registers its own).
RpgDungeonOps rpgDungeonStandInOps();

// ---- The calls, as the RPG layers make them (each safe without a dungeon) ----
void* rdMainGetWork();
bool rdMainIsPartReady();
RpgEncounterPos* rdMainGetEncounterPos();
void rdMainApplyPartPostEffect();
void rdMainApplyPartLight();
PruvTask* rdMainGetUnitStatusTask();
bool rdMapLoadGround(int32_t dungeonId);
bool rdMapLoadModels(RpgWorld* world, int32_t sceneMode, int32_t dungeonId, int32_t part, uint32_t flags);
bool rdMapIsSceneLoading(const RpgWorld* world);
bool rdMapPlaceObjects(RpgWorld* world);
void rdMapReadEnemyMarkers(RpgWorld* world);
void rdMapClearTables(RpgWorld* world);
void rdMapOffsetEffects(float x, float y, float z);
void rdMapPlayBgm();
PruvTask* rdMiniMapRenderCreate();
void rdMiniMapRenderKill(PruvTask* task);
void rdPlayerObjectShow(bool on);
void rdCompanionTaskActive(bool on);
RpgActor* rdEnemyGetActor(int32_t slot);
bool rpgCollisionGroundHeight(float x, float z, float* y);
