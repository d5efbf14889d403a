// The dungeon seam and the stand-in that serves it until the dungeon exists.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/Log.h"
#include "database/paths/DbPaths.h"
#include "database/state/DbDungeon.h"
#include "database/tables/DbTables.h"
#include "game/core/GameCore.h"
#include "game/core/GameSceneFlow.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgServices.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"

namespace {

// Size handed to pathModelDungeonMapDir for its output, so the buffer given to rdsFolder must hold
// at least this many characters. A full folder of 95 characters plus the 16 of "/col_ground.ism2"
// and the terminator makes 112, which fits the 128 of rdsLoadGround's path.
constexpr int32_t kRdsPathMax = 96;

// State of one open dungeon, shared by the operations and the main task. rdsLoadModels clears the
// three part flags for each new part; left and waitFrames start from the zeroing in rdsWorkCreate
// and carry over from part to part.
struct RdsWork {
  RpgEncounterPos encounter;
  bool partReady;
  bool enemiesPlaced;
  bool enemiesReported;
  bool left;
  int32_t waitFrames;
};

// Null while the core holds no dungeon work, so callers test it. The cast holds only for a block
// made by rdsWorkCreate.
RdsWork* rdsWork() { return static_cast<RdsWork*>(rpgCoreGetDungeonWork()); }

// The part folder ("/MODEL/DUNGEON/MAP/%04u/%03u" of the dungeon's map record).
bool rdsFolder(const stDungeon* d, int32_t* volume, char* out) {
  // The null test comes first, so callers can pass a failed dbSearchDungeon result straight in.
  return d != nullptr && pathModelDungeonMapDir(d, volume, out, kRdsPathMax);
}

void* rdsWorkCreate() {
  auto* w = static_cast<RdsWork*>(mlMemory::AllocInterface(sizeof(RdsWork), "memDungeon"));
  if (w != nullptr) std::memset(w, 0, sizeof *w);
  return w;
}

void rdsWorkDestroy(void* work) {
  if (work != nullptr) mlMemory::FreeInterface(work);
}

bool rdsLoadGround(int32_t dungeonId) {
  const stDungeon* d = dbSearchDungeon(dungeonId);
  int32_t volume = 0;
  char folder[kRdsPathMax];
  if (!rdsFolder(d, &volume, folder)) return false;
  char path[kRdsPathMax + 32];
  std::snprintf(path, sizeof path, "%s/col_ground.ism2", folder);
  // Only checks that the ground model exists, by a size above zero; nothing is loaded here.
  return rpgServices().fileSize(volume, path) > 0;
}

bool rdsLoadModels(RpgWorld* world, int32_t, int32_t dungeonId, int32_t part, uint32_t) {
  const stDungeon* d = dbSearchDungeon(dungeonId);
  int32_t volume = 0;
  char folder[kRdsPathMax];
  // Tested before the release below, so an unknown dungeon leaves the current world as it was.
  if (world == nullptr || !rdsFolder(d, &volume, folder)) return false;
  rpgWorldRelease(world);
  world->dungeon = d;
  world->dungeonId = dungeonId;
  world->partIndex = part;
  std::snprintf(world->partFolder, sizeof world->partFolder, "%s", folder);
  // The main task places and reports enemies again once these are cleared. partReady returns only
  // when rdsPlaceObjects next finds kRpgWorldPlaced clear in the world's state.
  if (RdsWork* w = rdsWork()) {
    w->partReady = false;
    w->enemiesPlaced = false;
    w->enemiesReported = false;
  }
  return rpgWorldLoadCollisionModels(world, volume, folder, false);
}

bool rdsIsSceneLoading(const RpgWorld* world) { return rpgWorldIsSceneLoading(world); }

// Field enemies at the ground model's "enemy%03u" markers 1..15, each with its encounter entry of the
// dungeon's current variant; markers whose entry names no monster are skipped.
void rdsReadEnemyMarkers(RpgWorld* world) {
  if (world == nullptr || world->dungeon == nullptr) return;
  int32_t placed = 0;
  for (int32_t n = 1; n <= kRpgFieldEnemyMax; ++n) {
    float pos[3];
    float radius = 0.0f;
    if (!rpgWorldFindEnemyMarker(world, n, pos, &radius)) continue;
    // Markers count from 1 and encounter entries from 0: marker enemy003 takes entry 2.
    const BattleParam* entry = dbDungeonGetEncounter(world->dungeon, n - 1, 3);
    const stChara* monster = dbSearchCharaMonster(bpGetLeadMonster(entry));
    if (monster == nullptr) continue;
    RpgUnit* u = rpgWorldCreateFieldUnit(const_cast<stChara*>(monster), kRpgLoadFieldMotions);
    // Running out of units ends the whole loop, while a missing marker or monster skips just that
    // number. Units created so far stay.
    if (u == nullptr) break;
    u->fieldIndex = n;
    u->fieldData = entry;
    u->homeX = pos[0];
    u->homeY = pos[1];
    u->homeZ = pos[2];
    u->homeRadius = radius;
    ++placed;
    QV_LOG_INFO("dungeon stand-in: field enemy %d (monster %d) at marker enemy%03d", u->poolIndex,
                dbCharaRecordGetId(monster), n);
  }
  // Taken from the list rather than from placed, so units already in the list count too.
  world->fieldEnemyCount = static_cast<int32_t>(world->fieldList.GetCount());
  (void)placed;
}

// Polled until it returns false. The first call after loading ends does the one-time setup,
// guarded by kRpgWorldPlaced; later calls change nothing. A null world also gives false, so a
// caller does not wait on it.
bool rdsPlaceObjects(RpgWorld* world) {
  if (world == nullptr) return false;
  if (rpgWorldIsSceneLoading(world)) return true;
  if ((world->state & kRpgWorldPlaced) == 0) {
    world->state |= kRpgWorldPlaced;
    if (RdsWork* w = rdsWork()) {
      w->partReady = true;
      float axis[3];
      IsmObject* ground = rpgWorldGetPartScene(world, 0);
      // The position of node "in000" becomes the encounter position; without the ground model or
      // the node it falls back to the origin. The axis is discarded, so the encounter's direction
      // is not set here.
      if (ground == nullptr || !rpgServices().nodeLocal(ground, "in000", w->encounter.position, axis))
        std::memset(w->encounter.position, 0, sizeof w->encounter.position);
    }
  }
  return false;
}

void rdsClearTables(RpgWorld*) {}
void rdsPlayBgm() {
  const stDungeon* d = rpgCoreGetDungeonRecord();
  if (d != nullptr && !rpgEventIsRunning()) gameCorePlayBgm(dbDungeonGetBgm(d));
}
PruvTask* rdsMiniMapCreate() { return nullptr; }
void rdsMiniMapKill(PruvTask* task) {
  if (task != nullptr) gameCoreKillTask(task);
}
bool rdsIsPartReady() { return rdsWork() != nullptr && rdsWork()->partReady; }
RpgEncounterPos* rdsEncounterPos() { return rdsWork() != nullptr ? &rdsWork()->encounter : nullptr; }
bool rdsGroundHeight(float, float, float* y) {
  if (y != nullptr) *y = 0.0f;
  return true;
}

// DungeonMain of the stand-in: brings the part and its field enemies up, then (outside a battle)
// leaves, as no dungeon can be played yet.
int rdsMainTask(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type != kPruvTaskRun) return kPruvRunChildren;
  auto* w = static_cast<RdsWork*>(manager != nullptr ? manager->GetTaskWork(task) : nullptr);
  RpgWorld* world = rpgCoreGetWorld();
  // Once left is set the task idles, so the dungeon is left only once.
  if (w == nullptr || world == nullptr || w->left) return kPruvRunChildren;
  if (rdMapPlaceObjects(world)) return kPruvRunChildren;
  if (!w->enemiesPlaced) {
    w->enemiesPlaced = true;
    rpgCorePlaceFieldEnemies();
  }
  // Every unit is asked each frame, without stopping at the first unfinished one, so all of them
  // advance together. The wait counter rises only while something is loading: frames 1 to 599
  // return early, and the 600th goes on with whatever is there.
  bool loading = false;
  for (ListNode* n = world->fieldList.GetHead(); n != nullptr; n = n->next) {
    if (!rpgUnitAttachEquipment(rpgUnitOf(n))) loading = true;
  }
  // A broken load must not hold the stand-in for ever.
  if (loading && ++w->waitFrames < 600) return kPruvRunChildren;
  if (!w->enemiesReported) {
    w->enemiesReported = true;
    for (ListNode* n = world->fieldList.GetHead(); n != nullptr; n = n->next) {
      const RpgUnit* u = rpgUnitOf(n);
      int32_t motions = 0;
      for (int32_t id = 0; id < kRpgUnitMotionCount; ++id) motions += rpgUnitIsMotionReady(u, id, 2) ? 1 : 0;
      QV_LOG_INFO("dungeon stand-in: field enemy %d ready: body %s, %d motions, face %s", u->poolIndex,
                  rpgUnitGetModel(u, 2) != nullptr ? "loaded" : "missing", motions,
                  rpgUnitGetFace(u, 2) != nullptr ? "loaded" : "missing");
    }
  }
  // During a battle the task stops here each frame, and the first run after it goes on to leave.
  if (rpgCoreIsBattleActive()) return kPruvRunChildren;
  w->left = true;
  // Read before rpgCoreLeaveDungeon, so the choice below rests on the mode as it was before
  // leaving. Modes 3 to 6 start nothing more here; 2 or 7, for example, starts the world base.
  const int32_t from = rpgCoreGetSavedSceneMode();
  QV_LOG_INFO("dungeon stand-in: no dungeon to play yet; leaving dungeon %d", rpgCoreGetOpenDungeonId());
  rpgCoreLeaveDungeon(false);
  if (from < 3 || from > 6) gameCoreStartWorldBase();
  return kPruvRunChildren;
}

PruvTask* rdsMainCreate(void* work) {
  return gameCoreCreateRootTask(0, "DungeonMain", 0, 10, rdsMainTask, work);
}

// Filled by a call during static initialisation, so rpgSetDungeonOps belongs in running code: a
// call from another file's static initialiser could be overwritten.
RpgDungeonOps g_rdOps = rpgDungeonStandInOps();

}  // namespace

RpgDungeonOps rpgDungeonStandInOps() {
  // Operations not assigned here stay null, and the wrappers below turn them into a no-op, false
  // or null.
  RpgDungeonOps o;
  o.workCreate = rdsWorkCreate;
  o.workDestroy = rdsWorkDestroy;
  o.mainCreate = rdsMainCreate;
  o.loadGround = rdsLoadGround;
  o.loadModels = rdsLoadModels;
  o.isSceneLoading = rdsIsSceneLoading;
  o.placeObjects = rdsPlaceObjects;
  o.readEnemyMarkers = rdsReadEnemyMarkers;
  o.clearTables = rdsClearTables;
  o.playBgm = rdsPlayBgm;
  o.miniMapCreate = rdsMiniMapCreate;
  o.miniMapKill = rdsMiniMapKill;
  o.isPartReady = rdsIsPartReady;
  o.encounterPos = rdsEncounterPos;
  o.groundHeight = rdsGroundHeight;
  return o;
}

void rpgSetDungeonOps(const RpgDungeonOps& ops) { g_rdOps = ops; }
const RpgDungeonOps& rpgGetDungeonOps() { return g_rdOps; }

void* rdMainGetWork() { return rpgCoreGetDungeonWork(); }
bool rdMainIsPartReady() { return g_rdOps.isPartReady != nullptr && g_rdOps.isPartReady(); }
RpgEncounterPos* rdMainGetEncounterPos() { return g_rdOps.encounterPos != nullptr ? g_rdOps.encounterPos() : nullptr; }
void rdMainApplyPartPostEffect() {
  // Besides the operation itself, this needs an open dungeon's work; rdMainApplyPartLight does the
  // same.
  if (g_rdOps.applyPartPostEffect != nullptr && rdMainGetWork() != nullptr) g_rdOps.applyPartPostEffect();
}
void rdMainApplyPartLight() {
  if (g_rdOps.applyPartLight != nullptr && rdMainGetWork() != nullptr) g_rdOps.applyPartLight();
}
PruvTask* rdMainGetUnitStatusTask() { return g_rdOps.unitStatusTask != nullptr ? g_rdOps.unitStatusTask() : nullptr; }
bool rdMapLoadGround(int32_t dungeonId) { return g_rdOps.loadGround != nullptr && g_rdOps.loadGround(dungeonId); }
bool rdMapLoadModels(RpgWorld* world, int32_t sceneMode, int32_t dungeonId, int32_t part, uint32_t flags) {
  return g_rdOps.loadModels != nullptr && g_rdOps.loadModels(world, sceneMode, dungeonId, part, flags);
}
bool rdMapIsSceneLoading(const RpgWorld* world) {
  return g_rdOps.isSceneLoading != nullptr && g_rdOps.isSceneLoading(world);
}
// False means finished, so a missing operation does not keep a polling caller waiting.
bool rdMapPlaceObjects(RpgWorld* world) { return g_rdOps.placeObjects != nullptr && g_rdOps.placeObjects(world); }
void rdMapReadEnemyMarkers(RpgWorld* world) {
  if (g_rdOps.readEnemyMarkers != nullptr) g_rdOps.readEnemyMarkers(world);
}
void rdMapClearTables(RpgWorld* world) {
  if (g_rdOps.clearTables != nullptr) g_rdOps.clearTables(world);
}
void rdMapOffsetEffects(float x, float y, float z) {
  if (g_rdOps.offsetEffects != nullptr) g_rdOps.offsetEffects(x, y, z);
}
void rdMapPlayBgm() {
  if (g_rdOps.playBgm != nullptr) g_rdOps.playBgm();
}
PruvTask* rdMiniMapRenderCreate() { return g_rdOps.miniMapCreate != nullptr ? g_rdOps.miniMapCreate() : nullptr; }
void rdMiniMapRenderKill(PruvTask* task) {
  if (task != nullptr && g_rdOps.miniMapKill != nullptr) g_rdOps.miniMapKill(task);
}
void rdPlayerObjectShow(bool on) {
  if (g_rdOps.playerShow != nullptr) g_rdOps.playerShow(on);
}
void rdCompanionTaskActive(bool on) {
  if (g_rdOps.companionActive != nullptr) g_rdOps.companionActive(on);
}
RpgActor* rdEnemyGetActor(int32_t slot) {
  // Slots run from 0 to kRpgFieldEnemyMax - 1, unlike fieldIndex, which starts at 1.
  return slot >= 0 && slot < kRpgFieldEnemyMax && g_rdOps.enemyActor != nullptr ? g_rdOps.enemyActor(slot) : nullptr;
}
bool rpgCollisionGroundHeight(float x, float z, float* y) {
  // Without the operation the result is false and y is left unwritten, so check the result before
  // using the height.
  return g_rdOps.groundHeight != nullptr && g_rdOps.groundHeight(x, z, y);
}
