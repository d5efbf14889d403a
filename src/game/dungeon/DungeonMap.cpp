/*
 * Takes a dungeon from a database id to a map ready to draw. rdMapOpLoadModels requests the
 * models; rdMapOpPlaceObjects is then polled and, once they are in, asks for the break models the
 * ground calls for, waits again, and turns the ground's nodes into marker tables, placements and
 * the party's position. rdMapOpReadEnemyMarkers and rdMapApplyDrawFlags do nothing until loading
 * is over; the latter sets up drawing, light, object units and effect works. The steps share
 * g_rdMap, whose flag bits keep a step from repeating until a new load or rdMapOpClearTables
 * resets them.
 */
#include "game/dungeon/DungeonMap.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbDecision.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/event/AdvSystem.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgServices.h"
#include "game/rpg/RpgUnit.h"
#include "game/rpg/RpgWorld.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/device/PostEffect.h"
#include "middleware/fileload/FileLoadManager.h"
#include "model/file/Ism2Access.h"
#include "model/object/IsmDraw.h"
#include "model/object/IsmObject.h"
#include "runtime/memory/MlMemory.h"
#include "script/cwd/CwdLoader.h"
#include "script/work/JsWork.h"

namespace {

constexpr int32_t kRdmpPathMax = 128;
constexpr uint32_t kRdmpMaxStrings = 1u << 16;
constexpr int32_t kRdmpTreasureSlot = kRpgSlotExtra;  // then the second treasure, then two coins
// rdmpReadMarkers sets these bits together. The effect bit is left out because effect markers are
// read later, in rdMapApplyDrawFlags.
constexpr uint32_t kRdmpMarkersRead =
    kRdMapSaveRead | kRdMapEntranceRead | kRdMapExitRead | kRdMapLocationRead | kRdMapWarpRead | kRdMapFlagRead;

RdMapState g_rdMap{};
RdGroundNames g_rdmpNames = nullptr;

// A source set through rdMapSetGroundNames replaces the file's string table entirely, index limit
// included. Without one, an index of kRdmpMaxStrings or more, or a model without file data, gives
// null.
const char* rdmpName(const void* ctx, uint32_t i) {
  if (g_rdmpNames != nullptr) return g_rdmpNames(static_cast<const IsmObject*>(ctx), i);
  const Ism2Image image = ism2ObjGetFile(static_cast<const IsmObject*>(ctx));
  return i < kRdmpMaxStrings && image.data != nullptr ? ism2FileGetString(image, i) : nullptr;
}

bool rdmpNode(const void* ctx, const char* name, float pos[3], float axis[3]) {
  const RpgServices& sv = rpgServices();
  return sv.nodeLocal != nullptr && sv.nodeLocal(static_cast<const IsmObject*>(ctx), name, pos, axis);
}

void* rdmpGridAlloc(size_t bytes) { return mlMemory::AllocInterface(bytes, "RpgObjectGroup"); }
void rdmpGridFree(void* p) { mlMemory::FreeInterface(p); }

// The user pointer is the dungeon id itself, packed by rdmpContext, and must not be dereferenced.
// A result of kind 5 supplies the event number; no result or another kind gives 0.
int32_t rdmpLocationEvent(void* user, int32_t n) {
  const auto dungeonId = static_cast<int32_t>(reinterpret_cast<intptr_t>(user));
  const uint8_t* result = dbDecisionGetResult(dbRunDecision(6, dungeonId, n));
  return result != nullptr && dbDecisionResultKind(result) == 5 ? dbDecisionResultArg(result, 0) : 0;
}

// Gathers what the marker readers need beyond the ground model. Without a world or dungeon, just
// the two memory functions are filled in. The state pointer aims into the record dbGetDungeonState
// returns, with no copy made.
RdMapContext rdmpContext(const RpgWorld* w) {
  RdMapContext c;
  c.alloc = rdmpGridAlloc;
  c.free = rdmpGridFree;
  if (w == nullptr || w->dungeon == nullptr) return c;
  // Exits are numbered from 1 and database links from 0, so exit 3 takes link 2. A link to a
  // dungeon the database does not hold becomes 0.
  for (int32_t n = 1; n <= 5; ++n) {
    const int32_t target = dbDungeonGetLink(w->dungeon, n - 1);
    c.exitTarget[n] = target > 0 && dbSearchDungeon(target) != nullptr ? target : 0;
  }
  c.locationEvent = rdmpLocationEvent;
  c.user = reinterpret_cast<void*>(static_cast<intptr_t>(w->dungeonId));
  DungeonState* s = dbGetDungeonState(w->dungeonId);
  c.state = s != nullptr ? s->raw : nullptr;
  return c;
}

RdGround rdmpGround(const RpgWorld* w) { return rdGroundOfModel(rpgWorldGetPartScene(w, 0)); }

bool rdmpReady(const RpgWorld* w) {
  return w != nullptr && w->dungeon != nullptr && rpgWorldGetPartScene(w, 0) != nullptr && !rpgWorldIsLoading(w);
}

// The RPG core's marker tables, for callers that read them through rpgCoreGet*Marker.
void rdmpMirror(RpgWorld* w, RpgMarkerTable to, int32_t from, const char* format) {
  const MarkerRecord* list = rdMarkerTable(&g_rdMap.tables, from);
  const auto t = static_cast<int32_t>(to);
  int32_t n = 0;
  for (uint32_t i = 0; i < g_rdMap.tables.markerCount[from] && n < kRpgMarkerMax; ++i, ++n) {
    RpgMarker& m = w->markers[t][n];
    // The number is the low 16 bits of data, so 0x00010003 gives 3 and a save marker is named
    // save03.
    m.number = static_cast<int32_t>(list[i].data & 0xFFFFu);
    std::memcpy(m.position, list[i].position, sizeof m.position);
    m.radius = list[i].size;
    if (from == kRdMarkWarp) {
      // Number 2 becomes warpA02 when extra is 0 and warpB02 otherwise. The format argument plays
      // no part for warps, so rdmpReadMarkers passes an empty one.
      std::snprintf(m.name, sizeof m.name, "warp%c%02d", list[i].extra == 0 ? 'A' : 'B', m.number);
    } else {
      std::snprintf(m.name, sizeof m.name, format, m.number);
    }
  }
  w->markerCount[t] = n;
}

void rdmpReadMarkers(RpgWorld* w) {
  const RdGround g = rdmpGround(w);
  const RdMapContext c = rdmpContext(w);
  RdMapTables* t = &g_rdMap.tables;
  rdReadSaveMarkers(t, g);
  rdReadEntranceMarkers(t, g);
  rdReadExitMarkers(t, g, c);
  rdReadLocationMarkers(t, g, c);
  rdReadWarpMarkers(t, g);
  rdReadFlagMarkers(t, g);
  g_rdMap.flags |= kRdmpMarkersRead;
  rdmpMirror(w, RpgMarkerTable::Save, kRdMarkSave, "save%02d");
  rdmpMirror(w, RpgMarkerTable::Out, kRdMarkExit, "out%03d");
  rdmpMirror(w, RpgMarkerTable::Loc, kRdMarkLocation, "loc%02d");
  rdmpMirror(w, RpgMarkerTable::Warp, kRdMarkWarp, "");
}

void rdmpRequestBreakModels(RpgWorld* w) {
  rdCountBreakVariants(&g_rdMap.tables, rdmpGround(w));
  const RpgServices& sv = rpgServices();
  for (int32_t v = 1; v <= 255; ++v) {
    if (g_rdMap.tables.breakCounts[v] == 0) continue;
    char path[kRdmpPathMax];
    std::snprintf(path, sizeof path, "/MODEL/DUNGEON/OBJECT/BREAK/%03d/obj.ism2", v);
    int32_t number = v;
    // A variant without a model file borrows model 001 but keeps its own slot: variant 7 then
    // loads BREAK/001/obj.ism2 into kRpgSlotPlaced + 7, and slots still follow the variant number.
    if (sv.fileSize(kFsoVolumeGame2, path) == 0) {
      std::snprintf(path, sizeof path, "/MODEL/DUNGEON/OBJECT/BREAK/%03d/obj.ism2", 1);
      number = 1;
    }
    rpgWorldLoadModel(w, kRpgSlotPlaced + v, kRpgWorldKindBreak, number, kFsoVolumeGame2, path, 2);
  }
}

}  // namespace

RdMapState* rdMapGetState() { return &g_rdMap; }
void rdMapSetGroundNames(RdGroundNames names) { g_rdmpNames = names; }

RdGround rdGroundOfModel(const IsmObject* model) {
  RdGround g;
  g.ctx = model;
  if (model != nullptr) {
    g.name = rdmpName;
    g.node = rdmpNode;
  }
  return g;
}

bool rdMapCheckDungeon(int32_t) { return true; }

// Loads nothing: it answers whether the dungeon is in the database, has a map folder, and has a
// col_ground.ism2 that is not empty.
bool rdMapOpLoadGround(int32_t dungeonId) {
  const stDungeon* d = dbSearchDungeon(dungeonId);
  int32_t volume = 0;
  char folder[kRdmpPathMax];
  if (d == nullptr || !pathModelDungeonMapDir(d, &volume, folder, sizeof folder)) return false;
  char path[kRdmpPathMax + 24];
  std::snprintf(path, sizeof path, "%s/col_ground.ism2", folder);
  return rpgServices().fileSize(volume, path) > 0;
}

// Requests a dungeon's models and leaves the rest to rdMapOpPlaceObjects. The checks that return
// false come before the release, so a dungeon that cannot be found leaves the current map as it
// was.
bool rdMapOpLoadModels(RpgWorld* w, int32_t sceneMode, int32_t dungeonId, int32_t entrance, uint32_t flags) {
  if (w == nullptr) return false;
  if (w->dungeon != nullptr && dungeonId == w->dungeonId) {
    // The same map: only the arrival point moves.
    w->partIndex = entrance;
    g_rdMap.entrance = entrance;
    // Clearing the party bits lets rdMapReadEntrances place the party once more; the loaded models
    // and marker tables stay.
    g_rdMap.flags = (g_rdMap.flags & ~kRdMapPartyPlaced) | (flags & kRdMapFromSave);
    return true;
  }
  const stDungeon* d = dbSearchDungeon(dungeonId);
  int32_t volume = 0;
  char folder[kRdmpPathMax];
  if (d == nullptr || !pathModelDungeonMapDir(d, &volume, folder, sizeof folder)) return false;
  if ((flags & kRdMapFromSave) == 0) dbRecordDungeonEntry(sceneMode, d, entrance);
  rpgWorldRelease(w);
  // A plain assignment drops the once-only bits of the previous map, so its steps run afresh.
  // kRdMapLoading tells rdMapOpPlaceObjects that the markers are still to be read.
  g_rdMap.flags = flags | kRdMapInUse | kRdMapLoading;
  g_rdMap.entrance = entrance;
  std::memset(g_rdMap.tables.markerCount, 0, sizeof g_rdMap.tables.markerCount);
  // Play time stands still from here until rdMapApplyDrawFlags resumes it, so loading is not
  // counted.
  dbPausePlayTime();
  w->dungeon = d;
  w->dungeonId = dungeonId;
  w->partIndex = entrance;
  std::snprintf(w->partFolder, sizeof w->partFolder, "%.*s", static_cast<int>(sizeof w->partFolder) - 1, folder);
  rpgWorldLoadCollisionModels(w, volume, folder, false);
  const RpgServices& sv = rpgServices();
  for (int32_t i = 0; i < kRpgMapModelSlots; ++i) {
    char path[kRdmpPathMax + 24];
    std::snprintf(path, sizeof path, "%s/model%02d.ism2", folder, i);
    if (sv.fileSize(volume, path) > 0) rpgWorldLoadModel(w, i, kRpgWorldKindMap, i, volume, path, 2);
  }
  // Files 001 and 002 of each sort share four slots in a row: treasures at kRdmpTreasureSlot + 0
  // and + 1, coins at + 2 and + 3. A missing file just leaves its slot unrequested.
  for (int32_t n = 0; n < 2; ++n) {
    char path[kRdmpPathMax];
    std::snprintf(path, sizeof path, "/MODEL/DUNGEON/OBJECT/TREASURE/%03d/obj.ism2", n + 1);
    if (sv.fileSize(kFsoVolumeGame2, path) > 0)
      rpgWorldLoadModel(w, kRdmpTreasureSlot + n, kRpgWorldKindTreasure, n, kFsoVolumeGame2, path, 2);
    std::snprintf(path, sizeof path, "/MODEL/DUNGEON/OBJECT/COIN/%03d/obj.ism2", n + 1);
    if (sv.fileSize(kFsoVolumeGame2, path) > 0)
      rpgWorldLoadModel(w, kRdmpTreasureSlot + 2 + n, kRpgWorldKindCoin, n, kFsoVolumeGame2, path, 2);
  }
  return true;
}

bool rdMapIsCollisionLoading(const RpgWorld* w) { return rpgWorldIsSceneLoading(w); }

// True means call again, because models are still loading or the break models have just been
// requested. False means there is nothing more to wait for, which includes a world without a
// dungeon and a map without ground.
bool rdMapOpPlaceObjects(RpgWorld* w) {
  if (w == nullptr || w->dungeon == nullptr) return false;
  if (rpgWorldIsLoading(w)) return true;
  if (rpgWorldGetPartScene(w, 0) == nullptr) {
    // Without its ground the map has nothing to read; play goes on without markers.
    if ((g_rdMap.flags & kRdMapLoading) != 0) QV_LOG_WARN("dungeon map: dungeon %d has no usable ground", w->dungeonId);
    g_rdMap.flags &= ~kRdMapLoading;
    w->state |= kRpgWorldPlaced;
    return false;
  }
  // The ground has to be loaded before its break variants can be counted, so they form a second
  // round of loading. Returning true makes the next call wait for them before placements are
  // built.
  if ((g_rdMap.flags & kRdMapBreakRequested) == 0) {
    rdmpRequestBreakModels(w);
    g_rdMap.flags |= kRdMapBreakRequested;
    return true;
  }
  // Runs once per load. On re-entry to the same map the bit is already clear, so the tables are
  // kept and the call goes straight on to rdMapReadEntrances.
  if ((g_rdMap.flags & kRdMapLoading) != 0) {
    g_rdMap.flags &= ~kRdMapLoading;
    rdmpReadMarkers(w);
    rdBuildPlacements(&g_rdMap.tables, rdmpGround(w), rdmpContext(w));
    g_rdMap.flags |= kRdMapPlacementsBuilt;
    const RdMapTables& t = g_rdMap.tables;
    uint32_t placements = 0;
    for (uint32_t n : t.placementCount) placements += n;
    QV_LOG_INFO("dungeon map: dungeon %d markers: save %u, entrance %u, exit %u, location %u, warp %u, flag %u; "
                "%u placements",
                w->dungeonId, t.markerCount[kRdMarkSave], t.markerCount[kRdMarkEntrance], t.markerCount[kRdMarkExit],
                t.markerCount[kRdMarkLocation], t.markerCount[kRdMarkWarp], t.markerCount[kRdMarkFlag], placements);
  }
  rdMapReadEntrances(w);
  // The battle arena and the field units wait on this.
  w->state |= kRpgWorldPlaced;
  return false;
}

// Puts the party's leader at the arrival point once per arrival and returns true if it acted. The
// bits are set before the leader is looked up, so a missing leader is not tried again on the next
// call.
bool rdMapReadEntrances(RpgWorld* w) {
  if (!rdmpReady(w) || (g_rdMap.flags & kRdMapPartyPlaced) == kRdMapPartyPlaced) return false;
  g_rdMap.flags |= kRdMapPartyPlaced;
  rpgWorldSyncPartyUnits();
  RpgUnit* leader = rpgWorldGetUnit(1, 0);
  float pos[3] = {0, 0, 0};
  float yaw = 0.0f;
  if ((g_rdMap.flags & kRdMapFromSave) != 0) {
    dbGetDungeonEntrance(&pos[0], &pos[1], &pos[2], &yaw);
  } else {
    // The result is 0 when the wanted entrance exists, 1 when in000 stood in for it, and another
    // value when the fixed point (66, 0, 0) did.
    const int32_t which = rdFindEntrance(rdmpGround(w), g_rdMap.entrance, pos, &yaw);
    if (which != 0)
      QV_LOG_WARN("dungeon map: entrance %d of dungeon %d is missing; arriving at %s", g_rdMap.entrance, w->dungeonId,
                  which == 1 ? "in000" : "(66, 0, 0)");
  }
  if (leader == nullptr) return true;
  rpgUnitSetPosition(leader, pos[0], pos[1], pos[2]);
  rpgUnitSetRotation(leader, 0.0f, yaw, 0.0f, -1.0f);
  QV_LOG_INFO("dungeon map: the party arrives at (%.2f, %.2f, %.2f)", pos[0], pos[1], pos[2]);
  return true;
}

// Creates a field unit for each enemy node with a monster behind it. Missing nodes or monsters
// skip one number, so enemy003 is placed even without enemy002, but a unit that cannot be created
// ends the loop.
bool rdMapOpReadEnemyMarkers(RpgWorld* w) {
  if (!rdmpReady(w) || (g_rdMap.flags & kRdMapEnemiesPlaced) == kRdMapEnemiesPlaced) return false;
  g_rdMap.flags |= kRdMapEnemiesPlaced;
  const RpgServices& sv = rpgServices();
  IsmObject* ground = rpgWorldGetPartScene(w, 0);
  for (int32_t n = 1; n <= kRpgFieldEnemyMax; ++n) {
    char node[16];
    std::snprintf(node, sizeof node, "enemy%03d", n);
    float pos[3];
    float axis[3];
    if (!sv.nodeLocal(ground, node, pos, axis)) continue;
    // Nodes count from 1 and encounters from 0, so enemy001 takes encounter 0.
    const BattleParam* entry = dbDungeonGetEncounter(w->dungeon, n - 1, 3);
    const stChara* monster = dbSearchCharaMonster(bpGetLeadMonster(entry));
    if (monster == nullptr) continue;
    RpgUnit* u = rpgWorldCreateFieldUnit(const_cast<stChara*>(monster), kRpgLoadFieldMotions);
    if (u == nullptr) break;
    u->fieldIndex = n;
    u->fieldData = entry;
    u->homeX = pos[0];
    u->homeY = pos[1];
    u->homeZ = pos[2];
    // The node's axis carries two values: its length is the home radius and its heading in the x-z
    // plane is the yaw. An axis of (3, 0, 4) gives radius 5 and a yaw of about 0.64 radians.
    u->homeRadius = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    rpgUnitSetPosition(u, pos[0], pos[1], pos[2]);
    rpgUnitSetRotation(u, 0.0f, std::atan2(axis[0], axis[2]), 0.0f, -1.0f);
  }
  w->fieldEnemyCount = static_cast<int32_t>(w->fieldList.GetCount());
  QV_LOG_INFO("dungeon map: %d field enemies placed", w->fieldEnemyCount);
  return true;
}


namespace {
bool rdmpHasEffectGroup(void* user, int32_t group) {
  const auto* w = static_cast<const RpgWorld*>(user);
  return group >= 0 && group < kRpgEffectWorks && w->effects[group].work != nullptr;
}
}  // namespace

// The ground's "mobj%02u_%03u" nodes stand model-only units of the object group's model (slot 30 +
// group), at the node with its turn, scaled by its axis; a node whose group has no model ends the
// reading (the flag stays clear). The number placed.
int32_t rdMapReadObjectMarkers(RpgWorld* w) {
  if (w == nullptr || (g_rdMap.flags & kRdMapObjectsPlaced) != 0) return 0;
  const RdGround g = rdmpGround(w);
  if (g.node == nullptr) return 0;
  int32_t placed = 0;
  char name[24];
  // Entries run from 1 to 4 and the first missing one ends its group, so mobj02_003 is not seen
  // without mobj02_002; the next group is still read.
  for (int32_t group = 0; group < kRpgObjectGroupSlots; ++group) {
    for (int32_t entry = 1; entry <= 4; ++entry) {
      std::snprintf(name, sizeof name, "mobj%02d_%03d", group, entry);
      float p[3] = {0.0f, 0.0f, 0.0f}, a[3] = {0.0f, 0.0f, 0.0f};
      if (!g.node(g.ctx, name, p, a)) break;
      if (w->slots[kRpgSlotObjectGroup + group].model == nullptr) {
        QV_LOG_WARN("dungeon map: %s has no model; the model objects stop there", name);
        return placed;
      }
      RpgUnit* u = rpgWorldCreateObjectUnit(kRpgSlotObjectGroup + group, placed);
      if (u == nullptr) continue;
      u->homeX = p[0];
      u->homeY = p[1];
      u->homeZ = p[2];
      // The axis length is a uniform scale: (0, 0, 2) gives double size and yaw 0.
      const float scale = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
      rpgUnitSetPosition(u, p[0], p[1], p[2]);
      rpgUnitSetRotation(u, 0.0f, std::atan2(a[0], a[2]), 0.0f, 0.0f);
      rpgUnitSetScale(u, scale, scale, scale);
      rpgUnitSetColor(u, 1.0f, 1.0f, 1.0f, 1.0f);
      rpgUnitAttachEquipment(u);
      rpgUnitApplyTransform(u);
      ++placed;
    }
  }
  g_rdMap.flags |= kRdMapObjectsPlaced;
  if (placed > 0) QV_LOG_INFO("dungeon map: %d model object(s) placed", placed);
  return placed;
}

// Each effect marker gets a work of its group's effect scene, standing at the node with its turn.
// The roots live as long as the part's markers; the world's visibility runs and holds them.
namespace {
// Effect marker i uses root i, so the loops over markers stop at this limit as well as at the
// marker count.
constexpr uint32_t kRdEffectMarkerMax = 30;
JsWorkRoot g_rdEffectRoots[kRdEffectMarkerMax];
// The world offset a battle's arena puts on the part; the works stand at their node moved by it.
float g_rdEffectOffset[3] = {0.0f, 0.0f, 0.0f};

void rdmpPlaceEffectRoot(JsWorkRoot* root, const MarkerRecord& m) {
  root->position = {m.position[0] + g_rdEffectOffset[0], m.position[1] + g_rdEffectOffset[1],
                    m.position[2] + g_rdEffectOffset[2]};
  JS_WorkApplyTransform(root, nullptr);
}
}  // namespace

// The offset is stored as well as applied, so works that rdMapSpawnEffectWorks starts later are
// moved too.
void rdMapOpOffsetEffects(float x, float y, float z) {
  g_rdEffectOffset[0] = x;
  g_rdEffectOffset[1] = y;
  g_rdEffectOffset[2] = z;
  const uint32_t n = g_rdMap.tables.markerCount[kRdMarkEffect];
  for (uint32_t i = 0; i < n && i < kRdEffectMarkerMax; ++i) {
    const MarkerRecord& m = g_rdMap.tables.effect[i];
    // rdMapSpawnEffectWorks stores this pointer after a successful start; a marker without it has
    // no work to move.
    if (m.effectWork == &g_rdEffectRoots[i]) rdmpPlaceEffectRoot(&g_rdEffectRoots[i], m);
  }
}

int32_t rdMapSpawnEffectWorks(RpgWorld* w) {
  if (w == nullptr) return 0;
  int32_t spawned = 0;
  const uint32_t n = g_rdMap.tables.markerCount[kRdMarkEffect];
  for (uint32_t i = 0; i < n && i < kRdEffectMarkerMax; ++i) {
    MarkerRecord& m = g_rdMap.tables.effect[i];
    const int32_t group = static_cast<int32_t>(m.data);
    if ((m.flags & 1u) == 0 || group < 0 || group >= kRpgEffectWorks || w->effects[group].work == nullptr) continue;
    JsWorkRoot* root = &g_rdEffectRoots[i];
    JS_WorkResetTransform(root);
    root->rotation = {0.0f, std::atan2(m.axis[0], m.axis[2]), 0.0f};
    root->scale = {1.0f, 1.0f, 1.0f};
    // Rotation and scale have to be set by now, because this call also applies the transform.
    rdmpPlaceEffectRoot(root, m);
    CwdSpawnArgs args;
    args.root = root;
    if (cwlStart(w->effects[group].work, &args) < 0) {
      QV_LOG_WARN("dungeon map: the effect of marker %u (group %d) cannot start", i, group);
      continue;
    }
    m.effectWork = root;
    ++spawned;
  }
  if (spawned > 0) QV_LOG_INFO("dungeon map: %d effect work(s) started", spawned);
  return spawned;
}

// Returns false until the map is ready, then true on the call that does the set-up and on later
// calls, which change nothing.
bool rdMapApplyDrawFlags(RpgWorld* w) {
  if (!rdmpReady(w)) return false;
  if ((g_rdMap.flags & kRdMapDrawSetUp) != 0) return true;
  const RpgServices& sv = rpgServices();
  for (int32_t i = 0; i < kRpgMapModelSlots; ++i) {
    IsmObject* m = w->slots[i].model;
    if (m == nullptr) continue;
    // Its textures were still loading when the model arrived; they are ready now.
    for (uint32_t t = 0; t < w->slots[i].textureCount && t < static_cast<uint32_t>(kRpgSlotTextureMax); ++t)
      if (w->slots[i].textures[t] != nullptr) sv.setTexture(m, static_cast<int32_t>(t), w->slots[i].textures[t]);
    float p[3];
    float a[3];
    // Nodes in a part model act as switches. For PostEffectOff, DepthOff, BlendAdd and cullFaceOff
    // just their presence counts, while ShadowPower gives a strength as its axis length, or 0 if
    // absent.
    const bool postOff = sv.nodeLocal(m, "PostEffectOff", p, a);
    ism2ObjStartDraw(m, 1500 - 100 * i, postOff ? gameCoreGetPhaseTask(GamePhase::DrawPostEffect) : nullptr);
    // The map casts and takes the field's shadows (the frame culls models only while casters exist).
    ism2ObjStartDrawShadow(m, 1500 - 100 * i);
    // A part marked "DepthOff" (a glow, a veil) is drawn without writing depth.
    if (sv.nodeLocal(m, "DepthOff", p, a)) ism2ObjSetDepthTest(m, 2, 0);
    ism2ObjSetShadowPower(m, sv.nodeLocal(m, "ShadowPower", p, a) ? std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]) : 0.0f);
    if (sv.nodeLocal(m, "BlendAdd", p, a)) ism2ObjSetBlendOp(m, 2);
    ism2ObjSetCullFace(m, !sv.nodeLocal(m, "cullFaceOff", p, a));
  }
  gameCoreResetCamera();
  gameCoreSetCameraYaw(0.0f);
  gameCoreSetFarClip(1000.0f);
  rdMapApplyPostEffect();
  rdMapApplyLight();
  g_rdMap.flags |= kRdMapDrawSetUp;
  rdMapReadObjectMarkers(w);
  // Reading comes before spawning because rdMapSpawnEffectWorks walks the table filled here. The
  // test passed in tells the reader which groups have an effect work loaded.
  rdReadEffectMarkers(&g_rdMap.tables, rdmpGround(w), rdmpHasEffectGroup, w);
  rdMapSpawnEffectWorks(w);
  g_rdMap.flags |= kRdMapEffectRead;
  dbResumePlayTime();
  grSetUseAltSceneSurface(false);
  return true;
}

// Starts from defaults that a known key overrides in part or in full. Key 2000 changes the level
// to 1.1 and keeps contrasts 0.5 and 1.55 and channels 1.1 and 1.0; key 1400 replaces all five.
RdPostValues rdMapPostValues(int32_t mapKey) {
  RdPostValues v{0.5f, 1.55f, 1.25f, 1.1f, 1.0f};
  switch (mapKey) {
    case 1300:
      v.contrast0 = 0.5f;
      v.contrast4 = 1.48f;
      break;
    case 1400:
      v = RdPostValues{0.4f, 1.6f, 1.3f, 1.0f, 1.1f};
      break;
    case 1600:
      v.contrast0 = 0.6f;
      v.contrast4 = 1.7f;
      break;
    case 2000:
      v.level = 1.1f;
      break;
    case 3300:
      v.contrast0 = 0.5f;
      v.contrast4 = 1.95f;
      v.channel0 = 0.95f;
      v.channel1 = 0.8f;
      break;
    default:
      break;
  }
  return v;
}

// Settings are read from the positions of ground nodes: a Dof node at (x, y, z) means focus x and
// range y, and without one both stay as they are. It works on the RPG core's current world.
bool rdMapApplyPostEffect() {
  RpgWorld* w = rpgCoreGetWorld();
  if (!rdmpReady(w)) return false;
  const RpgServices& sv = rpgServices();
  IsmObject* g = rpgWorldGetPartScene(w, 0);
  float p[3];
  float a[3];
  if (sv.nodeLocal(g, "Dof", p, a)) {
    gameCoreSetDofFocus(p[0]);
    gameCoreSetDofRange(p[1]);
  }
  float q[3];
  // The five bloom numbers come from two nodes, three from BloomP1 and two from BloomP2, so if
  // either is missing the whole default set is used.
  if (sv.nodeLocal(g, "BloomP1", p, a) && sv.nodeLocal(g, "BloomP2", q, a)) {
    gameCoreSetBloom(p[0], p[1], p[2], q[0], q[1]);
  } else {
    gameCoreSetBloom(0.75f, 0.56f, 2.0f, 0.5f, 1.0f);
  }
  gameCoreSetGlare(sv.nodeLocal(g, "Glare", p, a) ? p[0] : 0.4f);
  const RdPostValues v = rdMapPostValues(dbDungeonGetGroupA(w->dungeon));
  if (PostEffect* fx = postEffectGet()) {
    fx->SetContrastParam(0, v.contrast0);
    fx->SetContrastParam(4, v.contrast4);
    fx->SetLevel(0.0f, v.level);
    fx->SetChannelParam(0, v.channel0);
    fx->SetChannelParam(1, v.channel1);
  }
  gameCoreSetPostFlag400(true);
  return true;
}

bool rdMapApplyLight() {
  RpgWorld* w = rpgCoreGetWorld();
  if (!rdmpReady(w)) return false;
  const RpgServices& sv = rpgServices();
  IsmObject* g = rpgWorldGetPartScene(w, 0);
  float p[3];
  float a[3];
  float dir[3] = {-0.264562f, -0.848337f, -0.458619f};
  if (sv.nodeLocal(g, "LightVec", p, a)) std::memcpy(dir, p, sizeof dir);
  const float len = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + dir[2] * dir[2]);
  // The vector is scaled to length 1, so a LightVec at (0, -2, 0) gives (0, -1, 0). A zero vector
  // has no direction and leaves the current one in place instead of dividing by zero.
  if (len > 0.0f) gameCoreSetLightDirection(dir[0] / len, dir[1] / len, dir[2] / len);
  if (sv.nodeLocal(g, "LightDir", p, a)) {
    gameCoreSetAmbientColor(p[0], p[1], p[2], 1.0f);
  } else {
    gameCoreSetAmbientColor(1.0f, 1.0f, 1.0f, 1.0f);
  }
  if (sv.nodeLocal(g, "LightAmb", p, a)) {
    gameCoreSetLightColor(p[0], p[1], p[2], 1.0f);
  } else {
    gameCoreSetLightColor(1.0f, 1.0f, 1.0f, 1.0f);
  }
  gameCoreSetShadowBox(30.0f, 25.0f, 50.0f, 100.0f);
  return true;
}

int32_t rdMapBgmOf(int32_t dungeonId, int32_t recordBgm, bool event1133Done) {
  return dungeonId == 46 && event1133Done ? 18 : recordBgm;
}

void rdMapOpPlayBgm() {
  if (advIsEventRunning()) return;
  const stDungeon* d = rpgCoreGetDungeonRecord();
  if (d == nullptr) return;
  gameCorePlayBgm(rdMapBgmOf(dbDungeonGetId(d), dbDungeonGetBgm(d), dbGetEventFlag(1133) != 0));
}

// Passes the same memory functions that rdBuildPlacements received through rdmpContext, so blocks
// go back the way they came. The world argument is ignored.
void rdMapReleasePlacements(RpgWorld*) {
  RdMapContext c;
  c.alloc = rdmpGridAlloc;
  c.free = rdmpGridFree;
  rdReleasePlacements(&g_rdMap.tables, c);
}

// Zero flags let the once-only steps run again. The marker records are not wiped; counts of 0 put
// them out of use.
void rdMapOpClearTables(RpgWorld* w) {
  rdMapReleasePlacements(w);
  const uint32_t keep = 0;
  g_rdMap.flags = keep;
  std::memset(g_rdMap.tables.markerCount, 0, sizeof g_rdMap.tables.markerCount);
  std::memset(g_rdMap.tables.breakCounts, 0, sizeof g_rdMap.tables.breakCounts);
}

// Clears 16 bytes, or 128 bits, for each of the three bitmaps and leaves the rest of the state
// record alone.
void rdMapResetGatherState(uint8_t* state) {
  if (state == nullptr) return;
  std::memset(state + kRdTakenGatherA, 0, 16);
  std::memset(state + kRdTakenGatherB, 0, 16);
  std::memset(state + kRdTakenBreak, 0, 16);
}
