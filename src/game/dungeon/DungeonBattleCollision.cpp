// What the battle field takes of the dungeon's collision: copies of the four sets around the arena in
// battle coordinates, and the ground and wall queries run on those copies.

#include <cmath>
#include <cstring>

#include "game/battle/RbField.h"
#include "game/core/GameCore.h"
#include "game/dungeon/CameraCollision.h"
#include "game/dungeon/CollisionSet.h"
#include "game/dungeon/DungeonCollision.h"
#include "runtime/memory/MlMemory.h"

namespace {

constexpr int32_t kRdbcFloatsPerTriangle = 12;
static_assert(sizeof(CollisionTriangle) == kRdbcFloatsPerTriangle * sizeof(float));

const CollisionTriangleSet* rdbcSource(const CollisionWork* w, int32_t kind) {
  switch (kind) {
    case 0: return &w->ground;
    case 1: return &w->wall;
    case 2: return &w->roof;
    case 3: return &w->camera;
    default: return nullptr;
  }
}

bool rdbcWithin(const Vector3& p, float cx, float cz, float r2) {
  const float dx = p.x - cx, dz = p.z - cz;
  return dx * dx + dz * dz <= r2;
}

// The copy's triangles as the collision's own records (same 48-byte layout).
const CollisionTriangle* rdbcTriangles(const RbTriangleSet* set) {
  return set != nullptr ? reinterpret_cast<const CollisionTriangle*>(set->triangles) : nullptr;
}
int32_t rdbcCount(const RbTriangleSet* set) { return set != nullptr && set->triangles != nullptr ? set->count : 0; }

bool rdbcGroundHeight(const RbTriangleSet* set, float x, float z, float* y) {
  return rdbcCount(set) > 0 && rpgCollisionHasGround(x, z, rdbcTriangles(set), set->count, y);
}

bool rdbcTestActorMove(RpgActor* actor, const RbTriangleSet* set) {
  return rdbcCount(set) > 0 && rpgCollisionTestActorMove(actor, rdbcTriangles(set), set->count);
}

bool rdbcPushOutOfWalls(RpgActor* actor, const RbTriangleSet* set) {
  return rdbcCount(set) > 0 && rpgCollisionSlideActorWalls(actor, rdbcTriangles(set), set->count, false, 1.0f);
}

}  // namespace

bool rdCollisionBattleCameraDistance(const RbTriangleSet* ground, const RbTriangleSet* b, const RbTriangleSet* a,
                                     float* distance) {
  if (distance == nullptr) return false;
  const CollisionTriangleSet sets[3] = {{rdbcCount(ground), const_cast<CollisionTriangle*>(rdbcTriangles(ground))},
                                        {rdbcCount(b), const_cast<CollisionTriangle*>(rdbcTriangles(b))},
                                        {rdbcCount(a), const_cast<CollisionTriangle*>(rdbcTriangles(a))}};
  if (sets[0].count + sets[1].count + sets[2].count == 0) return false;
  const Vector3 target{gameCoreGetCameraTargetX(), gameCoreGetCameraTargetY(), gameCoreGetCameraTargetZ()};
  Vector3 eye{};
  gameCoreGetCameraEye(&eye.x, &eye.y, &eye.z);
  *distance = rpgCollisionCameraDistance(target, eye, gameCoreGetCameraDistance(), sets, true, nullptr);
  return true;
}

bool rdCollisionCutForBattle(int32_t kind, float cx, float cy, float cz, float radius, RbTriangleSet* out,
                             int32_t** materials) {
  if (out == nullptr) return false;
  *out = RbTriangleSet{};
  // The dungeon keeps no material words; the battle reads none.
  if (materials != nullptr) *materials = nullptr;
  const CollisionWork* w = rdCollisionGetWork();
  const CollisionTriangleSet* source = w != nullptr && w->state != 0 ? rdbcSource(w, kind) : nullptr;
  if (source == nullptr || !(radius >= 0.0f)) return false;
  const int32_t total = source->triangles != nullptr ? source->count : 0;
  const float r2 = radius * radius;
  int32_t count = 0;
  for (int32_t i = 0; i < total; ++i) {
    const CollisionTriangle& t = source->triangles[i];
    if (rdbcWithin(t.a, cx, cz, r2) && rdbcWithin(t.b, cx, cz, r2) && rdbcWithin(t.c, cx, cz, r2)) ++count;
  }
  if (count == 0) return true;
  auto* copy = static_cast<float*>(
      mlMemory::AllocInterface(static_cast<size_t>(count) * sizeof(CollisionTriangle), "battle collision"));
  if (copy == nullptr) return false;
  const Vector3 centre{cx, cy, cz};
  int32_t n = 0;
  for (int32_t i = 0; i < total; ++i) {
    CollisionTriangle t = source->triangles[i];
    if (!rdbcWithin(t.a, cx, cz, r2) || !rdbcWithin(t.b, cx, cz, r2) || !rdbcWithin(t.c, cx, cz, r2)) continue;
    // Corners move into battle coordinates (arena centre at the origin); the normal stays.
    for (Vector3* p : {&t.a, &t.b, &t.c}) *p = {p->x - centre.x, p->y - centre.y, p->z - centre.z};
    std::memcpy(copy + static_cast<size_t>(n) * kRdbcFloatsPerTriangle, &t, sizeof t);
    ++n;
  }
  out->count = count;
  out->triangles = copy;
  return true;
}

void rdCollisionRegisterBattle() {
  RbCollisionQueries q;
  q.cutSet = rdCollisionCutForBattle;
  q.groundHeight = rdbcGroundHeight;
  q.testActorMove = rdbcTestActorMove;
  q.pushOutOfWalls = rdbcPushOutOfWalls;
  q.cameraDistance = rdCollisionBattleCameraDistance;
  rbCollisionSetQueries(q);
}
