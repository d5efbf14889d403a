#include "game/dungeon/DungeonCollision.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/Log.h"
#include "database/state/DbDungeon.h"
#include "database/state/DbProgress.h"
#include "game/dungeon/CameraCollision.h"
#include "game/dungeon/CollisionGeometry.h"
#include "game/dungeon/CollisionWallBuild.h"
#include "game/dungeon/DungeonCamera.h"
#include "game/dungeon/DungeonMain.h"
#include "game/dungeon/DungeonPartShift.h"
#include "game/rpg/RpgActor.h"
#include "game/rpg/RpgDungeon.h"
#include "game/rpg/RpgUnit.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/task/PruvTask.h"
#include "runtime/task/PruvTaskManager.h"
#include "sources/kernel/Kernel.h"

namespace {

constexpr int32_t kRdcThreadPriority = 166;
constexpr int32_t kRdcThreadStack = 0x4000;
constexpr uint32_t kRdcThreadAttributes = 0x70000;
constexpr float kRdcPickLimit = 1.5f;
constexpr float kRdcCutKeep = 0.001f;

RdCollisionPlayerHooks g_rdcPlayer;
RdCollisionObjectHooks g_rdcObjects;

inline Vector3 rdcV(float x, float y, float z) { return Vector3{x, y, z}; }
inline float rdcFlat(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x;
  const float dz = a.z - b.z;
  return static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dz * dz)));
}
inline bool rdcSame(const Vector3& a, const Vector3& b) {
  return std::fabs(a.x - b.x) <= kRdCollisionVertexTolerance && std::fabs(a.y - b.y) <= kRdCollisionVertexTolerance &&
         std::fabs(a.z - b.z) <= kRdCollisionVertexTolerance;
}

bool rdcCopyInto(CollisionTriangleSet* set, const std::vector<CollisionTriangle>& from, const char* name) {
  if (from.empty()) return true;
  if (rpgCollisionAllocSet(set, static_cast<int32_t>(from.size()), name) != kRpgCollisionBuilt) return false;
  std::memcpy(static_cast<void*>(set->triangles), from.data(), sizeof(CollisionTriangle) * from.size());
  return true;
}

// Main thread, after the thread finished: the staged walls and jump set become the work's.
void rdcAdoptStage(CollisionWork* w) {
  auto* stage = static_cast<RdWallStage*>(w->wallStage);
  if (stage == nullptr) return;
  w->wallStage = nullptr;
  if (w->wall.triangles == nullptr && !rdcCopyInto(&w->wall, stage->walls, "RD_Collision_Wall"))
    QV_LOG_WARN("dungeon collision: no memory for %zu wall triangles; the part has no walls", stage->walls.size());
  if (w->jump.triangles == nullptr && rdcCopyInto(&w->jump, stage->jumps, "RD_Collision_Jump")) {
    w->jumpCountCopy = w->jump.count;
  }
  QV_LOG_INFO("dungeon collision: wall thread: %d open edges, %d wall triangles, jump set %d", stage->openEdges,
              w->wall.count, w->jump.count);
  delete stage;
}

int32_t rdcWallThreadMain(uint32_t argSize, void* argBlock) {
  if (argSize != sizeof(CollisionWork*) || argBlock == nullptr) return 1;
  CollisionWork* w = *static_cast<CollisionWork**>(argBlock);
  auto* stage = static_cast<RdWallStage*>(w->wallStage);
  if (stage != nullptr) rdCollisionBuildStage(w->ground.triangles, w->ground.count, stage);
  w->threadFlags.fetch_or(kRdCollisionThreadFinished, std::memory_order_release);
  return 0;
}

bool rdcThreadRunning(const CollisionWork* w) {
  const uint32_t f = w->threadFlags.load(std::memory_order_acquire);
  return (f & kRdCollisionThreadStarted) != 0 && (f & kRdCollisionThreadFinished) == 0;
}

void rdcBuildGuideMap(CollisionWork* w) {
  if (w->guideMap != nullptr || w->ground.count < 1) return;
  const int64_t bytes = static_cast<int64_t>(w->ground.count) * kRdGuideMapFloats * static_cast<int64_t>(sizeof(float));
  auto* buffer = static_cast<float*>(rpgCollisionAlloc(bytes, "GuidmapVertexBuffer"));
  if (buffer == nullptr) {
    QV_LOG_WARN("dungeon collision: no memory for the guide-map buffer of %d triangles", w->ground.count);
    return;
  }
  for (int32_t i = 0; i < w->ground.count; ++i) {
    const CollisionTriangle& t = w->ground.triangles[i];
    const Vector3* corners[3] = {&t.a, &t.b, &t.c};
    for (int32_t k = 0; k < 3; ++k) {
      float* v = buffer + static_cast<size_t>(i) * kRdGuideMapFloats + static_cast<size_t>(k) * 10;
      const float values[10] = {corners[k]->x, 0.0f, corners[k]->z, 1.0f, 50.0f / 255.0f, 150.0f / 255.0f,
                                230.0f / 255.0f, 0.85f, 0.0f, 0.0f};
      std::memcpy(v, values, sizeof values);
    }
  }
  w->guideMap = buffer;
}

PruvTaskManager* rdcManager() { return gtfGetManager(); }

RpgActor* rdcPlayer() { return rdPlayerGetActor(); }

bool rdcSlotTaken(int32_t i) {
  PruvTask** table = rdMainGetTaskTable();
  return table != nullptr && table[kRdEntryEnemy0 + i] != nullptr;
}

}  // namespace

// ---- Task ----

PruvTask* rdCollisionCreate(PruvTask** slot, CollisionWork* work) {
  if (work == nullptr) return nullptr;
  work->wallThread = -1;
  PruvTask* t = rdMainCreateSubTask("RD_Collision", 100, 100, rdCollisionTaskProc, work);
  if (slot != nullptr) *slot = t;
  work->handleSlot = slot;
  if (t == nullptr) QV_LOG_WARN("dungeon: RD_Collision cannot be created");
  return t;
}

int rdCollisionTaskProc(PruvTaskManager* manager, int type, PruvTask* task) {
  auto* w = static_cast<CollisionWork*>(manager != nullptr ? manager->GetTaskWork(task) : nullptr);
  if (w == nullptr) return kPruvRunChildren;
  if (type == kPruvTaskDestroy) {
    rdCollisionRelease(w);
    if (w->handleSlot != nullptr && *w->handleSlot == task) *w->handleSlot = nullptr;
    w->handleSlot = nullptr;
  } else if (type >= kPruvTaskRun) {
    rdCollisionStep(w, task);
  }
  return kPruvRunChildren;
}

void rdCollisionStep(CollisionWork* w, PruvTask* task) {
  if (w == nullptr) return;
  if (w->state == 0) {
    if (rdCollisionBuild(w) != 1) return;
    w->state = 1;
    QV_LOG_INFO("dungeon collision: built: ground %d, wall %d, roof %d, camera %d, jump %d, colours %d", w->ground.count,
                w->wall.count, w->roof.count, w->camera.count, w->jump.count, w->colors.count);
    // The leader starts on the floor under its entrance.
    if (RpgActor* p = rdcPlayer(); p != nullptr && p->unit != nullptr) {
      const Vector3 before = rpgCollisionActorPos(p);
      for (int k = 0; k < 3; ++k) p->storedPosition[k] = (&before.x)[k];
      if (rpgCollisionTestActorMove(p, w->ground.triangles, w->ground.count)) {
        const Vector3 at = rpgCollisionActorPos(p);
        QV_LOG_INFO("dungeon collision: leader on the floor at (%.2f, %.2f, %.2f)", static_cast<double>(at.x),
                    static_cast<double>(at.y), static_cast<double>(at.z));
      } else {
        QV_LOG_WARN("dungeon collision: no floor under the leader at (%.2f, %.2f)", static_cast<double>(before.x),
                    static_cast<double>(before.z));
      }
    }
    if (PruvTaskManager* m = rdcManager(); m != nullptr && task != nullptr) m->DisableTask(task);
    return;
  }
  if (w->state != 1) return;
  if (PruvTaskManager* m = rdcManager(); m != nullptr && task != nullptr && !m->IsEnabled(task)) return;
  rdCollisionPickTarget();
  rdCollisionSnapEnemies();
  rdCollisionUpdateCamera(w);
  // The save image keeps where the leader stands, so a game saved here resumes at this spot.
  if (RpgActor* p = rdcPlayer(); p != nullptr && p->unit != nullptr) {
    const Vector3 at = rpgCollisionActorPos(p);
    float rx = 0.0f, yaw = 0.0f, rz = 0.0f;
    rpgActorGetRot(p, &rx, &yaw, &rz);
    dbSetDungeonEntrance(at.x, at.y, at.z, yaw);
  }
}

int32_t rdCollisionBuild(CollisionWork* w) {
  if (w == nullptr) return 0;
  if (rdcThreadRunning(w)) return 0;
  if (rpgCollisionLoadSet(&w->camera, kRpgCollisionCamera) != kRpgCollisionDone) return 0;
  if (rpgCollisionLoadSet(&w->ground, kRpgCollisionGround) != kRpgCollisionDone) return 0;
  if (rpgCollisionLoadColors(&w->colors, kRpgCollisionGround) != kRpgCollisionDone) return 0;
  if (w->climb.polygons == nullptr && w->climb.indexCount == 0 && w->crawlDone == 0) {
    // One try: a ground without marked faces has no climbing set.
    rpgCollisionBuildClimb(&w->climb, &w->ground, &w->colors);
    if (w->climb.polygons != nullptr)
      QV_LOG_INFO("dungeon collision: %d climbable face(s), %d top and %d bottom exit(s)", w->climb.polygonCount,
                  w->climb.topExitCount, w->climb.bottomExitCount);
  }
  if (rpgCollisionLoadSet(&w->wall, kRpgCollisionWall) != kRpgCollisionDone) return 0;
  if ((w->threadFlags.load(std::memory_order_acquire) & kRdCollisionThreadFinished) != 0) rdcAdoptStage(w);
  if (w->wall.triangles == nullptr && rdCollisionStartWallThread(w)) return 0;
  if (rpgCollisionLoadSet(&w->roof, kRpgCollisionRoof) != kRpgCollisionDone) return 0;
  if (w->crawlDone == 0) {
    rpgCollisionLoadCrawl(&w->crawlList, &w->crawlCount, &w->crawlDone);
    w->crawlDone = 1;
  }
  if (w->ropeDone == 0) {
    rpgCollisionLoadRope(&w->ropeList, &w->ropeCount, &w->ropeDone);
    w->ropeDone = 1;
  }
  rdcBuildGuideMap(w);
  return 1;
}

bool rdCollisionStartWallThread(CollisionWork* w) {
  if (w == nullptr || w->ground.count < 1 || w->threadFlags.load(std::memory_order_acquire) != 0) return false;
  w->threadFlags.store(0, std::memory_order_relaxed);
  const int32_t id = kernelCreateThread("RD_CollisionWallThread", rdcWallThreadMain, kRdcThreadPriority,
                                        kRdcThreadStack, kRdcThreadAttributes, 0, nullptr);
  if (id < 0) {
    QV_LOG_WARN("dungeon collision: the wall thread cannot be created; the part has no walls");
    return false;
  }
  w->wallStage = new RdWallStage;
  w->wallThread = id;
  // Started is set before the thread runs, so that finished (set last by the thread) follows it.
  w->threadFlags.store(kRdCollisionThreadStarted, std::memory_order_release);
  CollisionWork* arg = w;
  if (kernelStartThread(id, sizeof arg, &arg) != 0) {
    QV_LOG_WARN("dungeon collision: the wall thread cannot start; the part has no walls");
    delete static_cast<RdWallStage*>(w->wallStage);
    w->wallStage = nullptr;
    w->wallThread = -1;
    w->threadFlags.store(kRdCollisionThreadStarted | kRdCollisionThreadFinished, std::memory_order_release);
    return false;
  }
  QV_LOG_INFO("dungeon collision: wall thread started on %d ground triangles", w->ground.count);
  return true;
}

void rdCollisionBuildWalls(CollisionWork* w) {
  if (w == nullptr) return;
  auto* stage = new RdWallStage;
  rdCollisionBuildStage(w->ground.triangles, w->ground.count, stage);
  delete static_cast<RdWallStage*>(w->wallStage);
  w->wallStage = stage;
  rdcAdoptStage(w);
}

void rdCollisionRelease(CollisionWork* w) {
  if (w == nullptr) return;
  // The thread reads the ground set: it ends before anything is freed.
  if ((w->threadFlags.load(std::memory_order_acquire) & kRdCollisionThreadStarted) != 0 && w->wallThread >= 0) {
    kernelJoinThread(w->wallThread, nullptr);
    w->wallThread = -1;
  }
  delete static_cast<RdWallStage*>(w->wallStage);
  w->wallStage = nullptr;
  rpgCollisionFreeSet(&w->ground);
  rpgCollisionFreeSet(&w->wall);
  rpgCollisionFreeSet(&w->roof);
  rpgCollisionFreeSet(&w->camera);
  rpgCollisionFreeSet(&w->jump);
  w->jumpCountCopy = 0;
  rpgCollisionFreeColors(&w->colors);
  rpgCollisionFreeClimb(&w->climb);
  rpgCollisionFreeCrawl(&w->crawlList, &w->crawlCount);
  rpgCollisionFreeRope(&w->ropeList, &w->ropeCount);
  rpgCollisionFree(w->guideMap);
  w->guideMap = nullptr;
}

// ---- Queries ----

CollisionWork* rdCollisionGetWork() {
  DungeonShared* s = rdMainGetShared();
  if (s == nullptr || s->collision.handleSlot == nullptr || *s->collision.handleSlot == nullptr) return nullptr;
  return &s->collision;
}

bool rdCollisionIsReady() {
  const CollisionWork* w = rdCollisionGetWork();
  return w == nullptr || w->state != 0;
}

bool rdCollisionGetGroundHeight(float x, float z, float* height) {
  const CollisionWork* w = rdCollisionGetWork();
  if (w == nullptr || w->state == 0) return false;
  return rpgCollisionHasGround(x, z, w->ground.triangles, w->ground.count, height);
}

int32_t rdCollisionFindGroundTriangle(float x, float z, float* height) {
  const CollisionWork* w = rdCollisionGetWork();
  if (w == nullptr || w->state == 0) return 0;
  return rpgCollisionFindGround(x, z, w->ground.triangles, w->ground.count, height);
}

void rdCollisionRaiseActor(RpgActor* actor) {
  if (actor == nullptr) return;
  actor->storedPosition[1] += actor->radius;
  Vector3 p = rpgCollisionActorPos(actor);
  p.y += actor->radius;
  rpgCollisionSetActorPos(actor, p);
}

void rdCollisionLowerActor(RpgActor* actor) {
  if (actor == nullptr) return;
  actor->storedPosition[1] -= actor->radius;
  Vector3 p = rpgCollisionActorPos(actor);
  p.y -= actor->radius;
  rpgCollisionSetActorPos(actor, p);
}

bool rdCollisionSlideWalls(RpgActor* actor, bool player, bool pushBack, const CollisionTriangleSet* walls) {
  CollisionWork* w = rdCollisionGetWork();
  if (w == nullptr || actor == nullptr) return false;
  const CollisionTriangleSet* set = walls != nullptr ? walls : &w->wall;
  if (!player) return rpgCollisionSlideActor(actor, set->triangles, set->count, nullptr, 0, true, 1.0f);
  int32_t jumpCount = w->jumpCountCopy;
  float scale = 1.0f;
  const bool committed = g_rdcPlayer.isSpecialMotionCommitted != nullptr && g_rdcPlayer.isSpecialMotionCommitted();
  if (committed) {
    jumpCount = w->jump.count;
    rdCollisionRaiseActor(actor);
    scale = 0.5f;
  }
  if (pushBack) scale = 0.0f;
  const bool hit = rpgCollisionSlideActor(actor, set->triangles, set->count, w->jump.triangles, jumpCount, true, scale);
  if (committed) rdCollisionLowerActor(actor);
  return hit;
}

RdEnemyWork* rdCollisionPushFromEnemies(RpgActor* actor, bool pushBack) {
  if (actor == nullptr || rdCollisionGetWork() == nullptr) return nullptr;
  RdEnemyWork* touched = nullptr;
  for (int32_t i = 0; i < kRdEnemySlots; ++i) {
    if (!rdcSlotTaken(i)) continue;
    RpgActor* other = rdEnemyGetActor(i);
    if (other == nullptr || other == actor) continue;
    if (!rpgCollisionPushActor(actor, other, true, pushBack)) continue;
    RdEnemyWork* e = rdEnemyGetWork(i);
    if (e != nullptr && (e->state == 2 || e->state == 3)) touched = e;
  }
  return touched;
}

bool rdCollisionMoveActor(RpgActor* actor, bool encounter, bool pushBack, const CollisionTriangleSet* walls) {
  if (rdCollisionGetWork() == nullptr || actor == nullptr) return false;
  const bool hit = rdCollisionSlideWalls(actor, encounter, pushBack, walls);
  bool p = hit || pushBack;
  RdEnemyWork* e = rdCollisionPushFromEnemies(actor, p);
  if (e == nullptr) return hit;
  if (encounter && rpgActorIsFreeMoveState(actor)) rdCollisionStartEncounter(e);
  if (rdCollisionSlideWalls(actor, encounter, p, walls)) {
    p = true;
    rdCollisionPushFromEnemies(actor, p);
  } else if (hit || pushBack) {
    rdCollisionPushFromEnemies(actor, p);
  }
  return true;
}

bool rdCollisionEnemyStep(RdEnemyWork* enemy) {
  if (enemy == nullptr || rdCollisionGetWork() == nullptr) return false;
  EnemyCollisionCache* cache = rdMainGetEnemyCollision(enemy->index);
  RpgActor* actor = rdEnemyGetActor(enemy->index);
  if (cache == nullptr || actor == nullptr) return false;
  const bool hit = rdCollisionMoveActor(actor, false, true, &cache->wall);
  RpgActor* player = rdcPlayer();
  if (player != nullptr && rpgActorIsFreeMoveState(player) && rpgCollisionPushActor(actor, player, true, true)) {
    rdCollisionStartEncounter(enemy);
    return true;
  }
  return hit;
}

bool rdCollisionSlideOffSlopes(RpgActor* actor) {
  CollisionWork* w = rdCollisionGetWork();
  if (w == nullptr || actor == nullptr || w->jump.count < 1) return false;
  rdCollisionRaiseActor(actor);
  const bool r = rpgCollisionSlideOffSlopes(actor, w->wall.triangles, w->wall.count, w->jump.triangles, w->jump.count);
  rdCollisionLowerActor(actor);
  return r;
}

uint32_t rdCollisionEncounterKind(bool motion7, const Vector3& player, float yaw, const Vector3& enemy, bool plan9,
                                  bool plan10, bool* firstStrikeOff) {
  uint32_t kind = 0;
  if (motion7) kind = 1;
  const Vector3 p = rdcV(player.x, 0.0f, player.z);
  const Vector3 e = rdcV(enemy.x, 0.0f, enemy.z);
  if (geoFacingCosine(p, e, yaw) < -0.5f) kind = 1;
  if (firstStrikeOff != nullptr) *firstStrikeOff = false;
  if (plan9) kind = 0;
  if (plan10) {
    kind = 2;
    if (firstStrikeOff != nullptr) *firstStrikeOff = true;
  }
  return kind;
}

bool rdCollisionStartEncounter(RdEnemyWork* enemy) {
  RpgActor* player = rdcPlayer();
  if (player == nullptr || enemy == nullptr || enemy->state != 3) return false;
  RdPartShiftRequest* r = rdPartShiftRequestEncounter();
  if (r == nullptr) return false;
  r->enemy = enemy;
  r->contactKind = 0;
  const bool motion7 = g_rdcPlayer.isInMotion7 != nullptr && g_rdcPlayer.isInMotion7();
  if (motion7 && g_rdcPlayer.requestStop != nullptr) g_rdcPlayer.requestStop(0);
  float yaw = 0.0f;
  if (player->unit != nullptr) {
    float rx = 0.0f;
    float rz = 0.0f;
    rpgUnitGetRotation(player->unit, &rx, &yaw, &rz);
  }
  const Vector3 e = rpgCollisionActorPos(rdEnemyGetActor(enemy->index));
  bool firstStrikeOff = false;
  r->contactKind = rdCollisionEncounterKind(motion7, rpgCollisionActorPos(player), yaw, e, dbIsPlanDone(9),
                                            dbIsPlanDone(10), &firstStrikeOff);
  if (firstStrikeOff) r->battleExtra = 0;
  QV_LOG_INFO("dungeon collision: field enemy %d touched, contact kind %u", enemy->index, r->contactKind);
  return true;
}

void rdCollisionSnapEnemies() {
  CollisionWork* w = rdCollisionGetWork();
  if (w == nullptr) return;
  for (int32_t i = 0; i < kRdEnemySlots; ++i) {
    RpgActor* a = rdEnemyGetActor(i);
    if (a == nullptr) continue;
    const EnemyCollisionCache* c = rdMainGetEnemyCollision(i);
    const CollisionTriangleSet& g = rdCollisionEnemyCutsValid(c) && c != nullptr ? c->ground : w->ground;
    rpgCollisionTestActorMove(a, g.triangles, g.count);
  }
}

// ---- Target pick ----

int32_t rdCollisionChooseTarget(const RdTargetCandidate* candidates, int32_t count, const Vector3& player, float yaw,
                                float playerRadius, bool specialMotion, int32_t* flagObject) {
  if (flagObject != nullptr) *flagObject = -1;
  int32_t best = -1;
  float limit = kRdcPickLimit;
  for (int32_t i = 0; i < count; ++i) {
    const RdTargetCandidate& c = candidates[i];
    if (!c.present) continue;
    const float d = rdcFlat(player, c.position) - c.radius;
    if (c.kind == 2 && c.markerActive && c.markerKind == 5 && c.markerHasData && !c.markerHeld) {
      if (d < playerRadius && flagObject != nullptr) {
        *flagObject = i;
        return -1;
      }
      continue;
    }
    if (specialMotion) continue;
    if (c.kind == 4 && !(c.markerActive && c.markerKind == 8 && c.markerValue > 0.5f)) continue;
    if (!(d < limit)) continue;
    if (d < playerRadius || geoFacingCosine(player, c.position, yaw) > std::cos(1.5707963f)) {
      best = i;
      limit = d;
    }
  }
  return best;
}

void rdCollisionPickTarget() {
  RpgActor* player = rdcPlayer();
  if (player == nullptr || g_rdcObjects.candidates == nullptr) return;
  RdTargetCandidate candidates[kRdObjectSlots];
  int32_t n = g_rdcObjects.candidates(candidates, kRdObjectSlots);
  n = n < 0 ? 0 : (n > kRdObjectSlots ? kRdObjectSlots : n);
  float yaw = 0.0f;
  if (player->unit != nullptr) {
    float rx = 0.0f;
    float rz = 0.0f;
    rpgUnitGetRotation(player->unit, &rx, &yaw, &rz);
  }
  const bool special = g_rdcPlayer.isSpecialMotion != nullptr && g_rdcPlayer.isSpecialMotion();
  const Vector3 p = rpgCollisionActorPos(player);
  // A location asked once is asked again only after the leader has stepped off it and back on.
  for (int32_t i = 0; i < n; ++i) {
    const RdTargetCandidate& c = candidates[i];
    if (c.present && c.markerHeld && !(rdcFlat(p, c.position) - c.radius < player->radius) &&
        g_rdcObjects.releaseHeld != nullptr)
      g_rdcObjects.releaseHeld(i);
  }
  // A flag object is only taken when the mode switch accepts its event.
  int32_t flag = -1;
  int32_t best = -1;
  for (;;) {
    best = rdCollisionChooseTarget(candidates, n, p, yaw, player->radius, special, &flag);
    if (flag < 0) break;
    if (RdPartShiftRequest* r = rdPartShiftRequestFlagEvent()) {
      r->marker = candidates[flag].marker;
      best = -1;
      break;
    }
    // Refused: the scan goes on as if the object were not there.
    candidates[flag].present = false;
  }
  if (g_rdcObjects.setTarget != nullptr) g_rdcObjects.setTarget(best);
}

// ---- Field-enemy cut sets ----

bool rdCollisionUpdateEnemyGroundCut(EnemyCollisionCache* c, float x, float y, float z, float radius) {
  CollisionWork* w = rdCollisionGetWork();
  if (w == nullptr || c == nullptr) return true;
  if ((c->flags & kRdEnemyCutGround) != 0 && std::fabs(x - c->x) <= kRdcCutKeep && std::fabs(y - c->y) <= kRdcCutKeep &&
      std::fabs(z - c->z) <= kRdcCutKeep)
    return true;
  rdCollisionReleaseEnemyGround(c);
  rpgCollisionCutArea(&c->ground, &w->ground, x, y, z, radius, &c->colors, &w->colors);
  c->flags |= kRdEnemyCutGround;
  c->x = x;
  c->y = y;
  c->z = z;
  c->radius = radius;
  return true;
}

bool rdCollisionUpdateEnemyWallCut(EnemyCollisionCache* c, float x, float y, float z, float radius) {
  CollisionWork* w = rdCollisionGetWork();
  if (w == nullptr || c == nullptr) return true;
  if ((c->flags & kRdEnemyCutWall) != 0 && std::fabs(x - c->x) <= kRdcCutKeep && std::fabs(y - c->y) <= kRdcCutKeep &&
      std::fabs(z - c->z) <= kRdcCutKeep)
    return true;
  rdCollisionReleaseEnemyWall(c);
  rpgCollisionCutWalls(&c->wall, &w->wall, x, y, z, radius);
  c->flags |= kRdEnemyCutWall;
  c->x = x;
  c->y = y;
  c->z = z;
  return true;
}

void rdCollisionReleaseEnemyGround(EnemyCollisionCache* c) {
  if (c == nullptr) return;
  rpgCollisionFreeSet(&c->ground);
  rpgCollisionFreeColors(&c->colors);
  c->flags &= ~kRdEnemyCutGround;
}

void rdCollisionReleaseEnemyWall(EnemyCollisionCache* c) {
  if (c == nullptr) return;
  rpgCollisionFreeSet(&c->wall);
  c->flags &= ~kRdEnemyCutWall;
}

void rdCollisionReleaseEnemyCache(EnemyCollisionCache* c) {
  rdCollisionReleaseEnemyGround(c);
  rdCollisionReleaseEnemyWall(c);
}

bool rdCollisionEnemyGroundValid(const EnemyCollisionCache* c) {
  return c == nullptr || (c->flags & kRdEnemyCutGround) != 0;
}
bool rdCollisionEnemyWallValid(const EnemyCollisionCache* c) { return c == nullptr || (c->flags & kRdEnemyCutWall) != 0; }
bool rdCollisionEnemyCutsValid(const EnemyCollisionCache* c) {
  return c != nullptr && (c->flags & (kRdEnemyCutGround | kRdEnemyCutWall)) == (kRdEnemyCutGround | kRdEnemyCutWall);
}

// ---- Flag words and vertex raising ----

void rdCollisionFlagSet(uint32_t* flags, uint32_t bit) {
  if (flags != nullptr) *flags |= bit;
}
void rdCollisionFlagClear(uint32_t* flags, uint32_t bit) {
  if (flags != nullptr) *flags &= ~bit;
}
bool rdCollisionFlagTest(uint32_t flags, uint32_t bit) { return (flags & bit) != 0; }
bool rdCollisionFlagsEmpty(uint32_t flags) { return flags == 0; }
void rdCollisionFlagsReset(uint32_t* flags) {
  if (flags != nullptr) *flags = 0;
}

bool rdCollisionRaiseVertex(CollisionTriangle* t, const Vector3& p, float amount) {
  if (t == nullptr) return false;
  for (Vector3* v : {&t->a, &t->b, &t->c}) {
    if (rdcSame(*v, p)) {
      v->y += amount;
      return true;
    }
  }
  return false;
}

bool rdCollisionRaiseVertex2(CollisionTriangle* t, const Vector3& p, const Vector3& q, float amount) {
  const bool a = rdCollisionRaiseVertex(t, p, amount);
  const bool b = rdCollisionRaiseVertex(t, q, amount);
  return a || b;
}

void rdCollisionSetPlayerHooks(const RdCollisionPlayerHooks& hooks) { g_rdcPlayer = hooks; }
void rdCollisionSetObjectHooks(const RdCollisionObjectHooks& hooks) { g_rdcObjects = hooks; }
