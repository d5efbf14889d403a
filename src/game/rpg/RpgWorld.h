#pragma once
// The unit world inside the RPG core: the loaded dungeon part's models (30 map models, 20 object
// groups, 4 collision models, placed objects, 10 effect works, 128 shared textures) and the pool of
// 68 units with the five lists a unit can belong to. The dungeon's map loader decides what a part
// holds; this layer loads, shares and releases it, and builds and undoes a battle's line-up.

#include <cstddef>
#include <cstdint>

#include "database/tables/DbRecords.h"
#include "game/rpg/RpgUnit.h"
#include "model/object/IsmObject.h"
#include "runtime/util/NodeList.h"

struct CwdLoaderSlot;

constexpr int32_t kRpgUnitPoolSize = 68;
constexpr int32_t kRpgMapModelSlots = 30;
constexpr int32_t kRpgObjectGroupSlots = 20;
constexpr int32_t kRpgCollisionSlots = 4;
constexpr int32_t kRpgPlacedObjectSlots = 256;
constexpr int32_t kRpgExtraObjectSlots = 4;
constexpr int32_t kRpgEffectWorks = 10;
constexpr int32_t kRpgSharedTextures = 128;
constexpr int32_t kRpgSlotTextureMax = 32;
constexpr int32_t kRpgFieldEnemyMax = 15;
constexpr int32_t kRpgMarkerMax = 32;

// Slot numbers of the first groups.
constexpr int32_t kRpgSlotObjectGroup = 30;
constexpr int32_t kRpgSlotCollision = 50;
constexpr int32_t kRpgSlotGround = 50;
constexpr int32_t kRpgSlotPlaced = 54;
constexpr int32_t kRpgSlotExtra = kRpgSlotPlaced + kRpgPlacedObjectSlots;
constexpr int32_t kRpgWorldSlotCount = kRpgSlotExtra + kRpgExtraObjectSlots;

// World completion kinds.
constexpr int32_t kRpgWorldKindMap = 0;
constexpr int32_t kRpgWorldKindAction = 1;
constexpr int32_t kRpgWorldKindCollision = 2;
constexpr int32_t kRpgWorldKindTreasure = 3;
constexpr int32_t kRpgWorldKindCoin = 4;
constexpr int32_t kRpgWorldKindBreak = 5;

// State word bits.
constexpr uint32_t kRpgWorldPlaced = 0x4;

struct RpgWorldModelSlot {
  uint32_t flags;  // bit 0 used, bit 1 loading
  uint32_t textureCount;
  TextureRecord* textures[kRpgSlotTextureMax];
  IsmObject* model;
  void* fileBuffer;
  FileLoadRequest* request;
  AdvIsmTransform transform;
  uint32_t serial;  // new for every model the slot takes; 0 while it has none
};

struct RpgWorldEffect {
  CwdLoaderSlot* work;
  float colour[3];
  bool running;
};

struct RpgSharedTexture {
  TextureRecord* texture;
  char name[32];
};

// A marker node of the part ("save%02u", "out%03u", "loc%02u", "warpA%02u"/"warpB%02u").
struct RpgMarker {
  int32_t number;
  float position[3];
  float radius;
  char name[16];
};

enum class RpgMarkerTable : int32_t { Save, Out, Loc, Warp, Count };

// The last "enemy%03u" marker looked up, for the ground model with the serial. The battle asks for
// its arena's marker several times a frame; markers stand still, as the other marker tables assume.
struct RpgEnemyMarkerCache {
  uint32_t serial;
  const IsmObject* model;
  int32_t number;
  bool found;
  float position[3];
  float radius;
};

struct RpgWorld {
  uint32_t state;
  int32_t dungeonId;
  int32_t partIndex;
  const stDungeon* dungeon;
  char partFolder[96];
  RpgSharedTexture sharedTextures[kRpgSharedTextures];
  RpgWorldModelSlot slots[kRpgWorldSlotCount];
  RpgWorldEffect effects[kRpgEffectWorks];
  int32_t fieldEnemyCount;
  // Units.
  RpgUnit* units;  // kRpgUnitPoolSize, owned by the core
  NodeList freeList;
  NodeList partyList;
  NodeList fieldList;
  NodeList objectList;
  NodeList battleList;
  NodeList extraList;
  // Marker tables of the part.
  int32_t markerCount[static_cast<int32_t>(RpgMarkerTable::Count)];
  RpgMarker markers[static_cast<int32_t>(RpgMarkerTable::Count)][kRpgMarkerMax];
  mutable RpgEnemyMarkerCache enemyMarker;
};

// ---- Pool and lists ----
// Numbers the units 0..67, gives each its two motion banks and puts them on the free list in order;
// clears the lists. The units and banks must come zero-filled (the resource heap's blocks do).
void rpgWorldInit(RpgWorld* world, RpgUnit* units, RpgUnitMotionSlot* motionSlots);
RpgUnit* rpgUnitOf(ListNode* node);
// The unit at the head of the free list, unlinked and initialised, appended to `list`; null when none.
RpgUnit* rpgWorldTakeUnit(RpgWorld* world, NodeList* list, stChara* record, int32_t loadFlags,
                          RpgUnit* cloneSource, int32_t priority);
// Unlinks, releases and appends to the free list. False for null.
bool rpgWorldReturnUnit(RpgWorld* world, RpgUnit* unit);
void rpgWorldReturnList(RpgWorld* world, NodeList* list);
// Moves a unit to the tail of another list.
void rpgWorldMoveUnit(RpgUnit* unit, NodeList* to);
RpgUnit* rpgWorldNthUnit(const NodeList* list, int32_t n);
uint32_t rpgWorldTotalUnits(const RpgWorld* world);

RpgUnit* rpgWorldGetUnit(int32_t kind, int32_t n);
RpgUnit* rpgWorldFindOrCreateUnit(stChara* record, int32_t loadFlags, int32_t priority);
RpgUnit* rpgWorldFindBattleUnit(const stChara* record);
RpgUnit* rpgWorldCreateFieldUnit(stChara* record, int32_t loadFlags);
RpgUnit* rpgWorldCreateObjectUnit(int32_t slot, int32_t fieldIndex);
RpgUnit* rpgWorldCreateCloneUnit(int32_t modelId, int32_t variant);
bool rpgWorldSyncPartyUnits();
// The model-set budget of a battle: frees inactive sets, then off-formation party units.
void rpgWorldApplyModelBudget();
bool rpgWorldSetupBattleArena(int32_t formationValue, BattleParam* param);
bool rpgWorldResetUnitsAfterBattle(bool resumeMusic);
bool rpgWorldGetBattleMarker(int32_t formationValue, float* x, float* y, float* z, float* radius);
// Sorts the line-up by speed and gives the first wait counters (the action order's start).
void rpgWorldInitialWaitCounters(RpgUnit** units, int32_t count, uint16_t battleFlags);

// ---- World models ----
bool rpgWorldLoadCollisionModels(RpgWorld* world, int32_t volume, const char* folder, bool checkOnly);
bool rpgWorldLoadObjectGroup(RpgWorld* world, int32_t i);
bool rpgWorldLoadEffectWork(RpgWorld* world, int32_t i);
// Starts a world model load into slot `slot` with completion kind `kind` and model number `number`.
bool rpgWorldLoadModel(RpgWorld* world, int32_t slot, int32_t kind, int32_t number, int32_t volume,
                       const char* path, int32_t priority);
int32_t rpgWorldModelLoaded(void* data, FileLoadRequest* request);
// Enters a texture into the shared table; false when the table is full (the texture stays unshared).
bool rpgWorldShareTexture(RpgWorld* world, const char* name, TextureRecord* texture);
TextureRecord* rpgWorldFindSharedTexture(RpgWorld* world, const char* name);
int32_t rpgWorldGetSharedTextureCount(const RpgWorld* world);
TextureRecord* rpgWorldGetSharedTexture(const RpgWorld* world, int32_t i);
int32_t rpgWorldGetMapModelCount(const RpgWorld* world);
RpgWorldModelSlot* rpgWorldGetMapModel(RpgWorld* world, int32_t i);
IsmObject* rpgWorldGetPartScene(const RpgWorld* world, int32_t i);
int32_t rpgWorldSlotIndex(const RpgWorld* world, const RpgWorldModelSlot* slot);
bool rpgWorldIsSceneLoading(const RpgWorld* world);
bool rpgWorldIsLoading(const RpgWorld* world);
void rpgWorldRelease(RpgWorld* world);
// The "enemy%03u" marker n (1..999) of the ground collision model.
bool rpgWorldFindEnemyMarker(const RpgWorld* world, int32_t n, float pos[3], float* radius);
