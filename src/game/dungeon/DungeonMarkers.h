#pragma once
// What a dungeon map's ground collision model tells the game: its named nodes are the markers (save
// points, entrances, exits, locations, effects, warps, flags) and the object placements (treasures,
// gather points, breakables, coins, gimmicks), read here into fixed tables and a 32 x 32 cell grid
// per placement kind. The readers see the ground through RdGround (its string table and node
// lookup), so the game's model objects and a bare file image (qvtool, tests) read alike; nothing
// here loads files or touches the game state except through the context it is given.

#include <cstddef>
#include <cstdint>

#include "database/state/DbDungeon.h"
#include "model/file/Ism2Image.h"

// The ground model as the readers see it.
struct RdGround {
  const void* ctx = nullptr;
  // String i of the model's string table; null past the end.
  const char* (*name)(const void* ctx, uint32_t i) = nullptr;
  // Model-space position and Z axis of the named node; false when absent.
  bool (*node)(const void* ctx, const char* name, float pos[3], float axis[3]) = nullptr;
};
// Over a prepared file image (the image must outlive the view).
RdGround rdGroundOfImage(const Ism2Image* image);

// ---- Markers ----
enum RdMarkerTable : int32_t {
  kRdMarkSave,
  kRdMarkEntrance,
  kRdMarkExit,
  kRdMarkLocation,
  kRdMarkEffect,
  kRdMarkWarp,
  kRdMarkFlag,
  kRdMarkTableCount,
};
constexpr int32_t kRdMarkerCapacity[kRdMarkTableCount] = {3, 6, 6, 10, 30, 10, 2};

enum RdMarkerKind : uint32_t {
  kRdKindSave = 1,
  kRdKindEntrance = 3,
  kRdKindExit = 4,
  kRdKindLocation = 5,
  kRdKindEffect = 7,
  kRdKindWarp = 8,
  kRdKindFlag = 9,
};

struct MarkerRecord {
  uint32_t flags;  // bit 0 valid
  uint32_t kind;
  uint32_t data;
  uint32_t extra;
  float position[3];
  float size;  // length of the node's axis
  float axis[3];
  void* effectWork;
  float matrix[16];
};

// ---- Placements ----
enum RdPlacementType : uint32_t {
  kRdPlaceNone = 0,
  kRdPlaceTreasure = 1,
  kRdPlaceGatherA,
  kRdPlaceGatherB,
  kRdPlaceBreak,
  kRdPlaceCoin,
  kRdPlaceExCoin,
  kRdPlaceGimmick,
  kRdPlaceTypeCount,
};
// Capacity of each list (indexed by type; an id must be below it).
constexpr uint32_t kRdPlacementCapacity[kRdPlaceTypeCount] = {0, 32, 128, 128, 128, 256, 32, 32};
constexpr uint32_t kRdPlacementTotal = 32 + 128 + 128 + 128 + 256 + 32 + 32;
constexpr int32_t kRdGridCells = 32;
// The scratch the index lists were once built in; a larger list is still built, and logged.
constexpr uint32_t kRdGridScratchEntries = 32768 / 2;

struct PlacementRecord {
  uint32_t flags;  // bit 0 valid; bits 1 and 2 belong to the contact queries
  uint32_t type;
  uint32_t id;
  uint32_t variant;
  float position[3];
  float axis[3];
  float yaw;
  void* instance;
  uint32_t instanceIndex;
  const void* breakDef;
  const void* shadowSource;
  float shadowSize;
};

struct PlacementCell {
  uint16_t first;
  uint16_t count;
};

struct PlacementGrid {
  float min[3];
  float max[3];
  float extent[3];
  float cellX, cellHeight, cellZ;
  uint32_t indexCount;
  uint16_t* indices;
  PlacementCell cells[kRdGridCells][kRdGridCells];  // x-major
};

// Every table the map reading fills.
struct RdMapTables {
  uint32_t markerCount[kRdMarkTableCount];
  MarkerRecord save[3];
  MarkerRecord entrance[6];
  MarkerRecord exit[6];
  MarkerRecord location[10];
  MarkerRecord effect[30];
  MarkerRecord warp[10];
  MarkerRecord flag[2];
  uint32_t placementCount[kRdPlaceTypeCount];
  PlacementRecord placements[kRdPlacementTotal];
  PlacementGrid grids[kRdPlaceTypeCount];
  uint16_t breakCounts[256];
};

MarkerRecord* rdMarkerTable(RdMapTables* t, int32_t table);
const MarkerRecord* rdMarkerTable(const RdMapTables* t, int32_t table);
// List of one placement type (its capacity entries, indexed by id); null for type 0 or above 7.
PlacementRecord* rdPlacementList(RdMapTables* t, uint32_t type);
const PlacementRecord* rdPlacementList(const RdMapTables* t, uint32_t type);
const char* rdPlacementPrefix(uint32_t type);

// The taken-object bitmaps and the visit's rare-gather byte of a dungeon's save state (its 8,348 bytes).
constexpr size_t kRdVisitBonusByte = 8252;
constexpr size_t kRdTakenTreasure = 8256;
constexpr size_t kRdTakenGatherA = 8260;
constexpr size_t kRdTakenGatherB = 8276;
constexpr size_t kRdTakenBreak = 8292;
constexpr size_t kRdTakenCoin = 8308;
constexpr size_t kRdTakenExCoin = 8340;
constexpr size_t kRdTakenGimmick = 8344;
constexpr size_t kRdStateSize = 8348;
bool rdTakenTest(const uint8_t* state, size_t bitmap, uint32_t bits, uint32_t n);
void rdTakenSet(uint8_t* state, size_t bitmap, uint32_t bits, uint32_t n, bool on);
// The found-object (coin) bitmap of a dungeon state: bit n (0..255; others are never set) and whether
// all 256 are set.
bool dungeonStateTestFoundBit(const DungeonState* state, int32_t n);
bool dungeonStateAllFound(const DungeonState* state);

// What the readers need beyond the ground.
struct RdMapContext {
  // Linked dungeon of exit n (1..5), 0 when none or when that dungeon has no record.
  int32_t exitTarget[6] = {};
  // Event id of location n (1..10), 0 for none; null: no events.
  int32_t (*locationEvent)(void* user, int32_t n) = nullptr;
  void* user = nullptr;
  // The dungeon's save state (taken bitmaps), null when there is none.
  uint8_t* state = nullptr;
  // Index-list memory; null members use the C heap.
  void* (*alloc)(size_t bytes) = nullptr;
  void (*free)(void* p) = nullptr;
  // Every skipped name with its reason (qvtool); null: skips go to the log only.
  void (*skipped)(void* user, const char* name, const char* reason) = nullptr;
};

// Parses up to `width` characters of `s` as a signed decimal (stops at the first non-digit).
int32_t rdParseBounded(const char* s, size_t width);
// Which placement prefix a name starts with (first match in type order), 0 for none.
uint32_t rdPlacementTypeOf(const char* name);

// Marker readers: each clears and fills its table and returns the entry count.
uint32_t rdReadSaveMarkers(RdMapTables* t, const RdGround& g);
uint32_t rdReadEntranceMarkers(RdMapTables* t, const RdGround& g);
uint32_t rdReadExitMarkers(RdMapTables* t, const RdGround& g, const RdMapContext& c);
uint32_t rdReadLocationMarkers(RdMapTables* t, const RdGround& g, const RdMapContext& c);
uint32_t rdReadWarpMarkers(RdMapTables* t, const RdGround& g);
uint32_t rdReadFlagMarkers(RdMapTables* t, const RdGround& g);
// Effect markers of the groups 1..9 for which `hasGroup` says an effect is loaded.
uint32_t rdReadEffectMarkers(RdMapTables* t, const RdGround& g, bool (*hasGroup)(void* user, int32_t group),
                             void* user);
// The per-variant counts the break models are requested by (variant 1 for short names and below 1).
void rdCountBreakVariants(RdMapTables* t, const RdGround& g);
// The placement lists, counts and grids; coins absent from the map are marked taken in the state.
void rdBuildPlacements(RdMapTables* t, const RdGround& g, const RdMapContext& c);
// Frees the grids' index lists and clears every placement list and count.
void rdReleasePlacements(RdMapTables* t, const RdMapContext& c);
// Where the party arrives: "in%03u" of the entrance (0..5; others read as 0), else "in000", else
// (66, 0, 0) facing yaw 0. Returns which: 0 the entrance, 1 in000, 2 the fallback.
int32_t rdFindEntrance(const RdGround& g, int32_t entrance, float pos[3], float* yaw);
