/*
 * Finds the actors on the field and hands the two points of each active trail slot to the
 * registered trail update. What it knows of actors and models comes through the callbacks in
 * gWorld, so a pass finds nothing until they are registered. One pass covers a single group:
 * battle, event scene or dungeon. Set-up makes the ribbon pool first and the sampling task second,
 * and the caller's holder keeps both for the tear-down.
 */
#include "graphics/ribbon/WeaponAuraField.h"

#include "base/Log.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/ribbon/TrailSet.h"
#include "graphics/ribbon/WeaponAura.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kWeaponAuraFieldTaskName = "WasUpdatePoint";
constexpr const char* kPoolName = "RPG_WeaponAura WasBuf";
// The ribbon pool's own task is added with priority 0; this one has to run ahead of it, so that a
// frame's points are in place when the ribbons are drawn.
constexpr int32_t kTaskPriority = 0x7fffffff;

WeaponAuraWorld gWorld;
bool gSampleLogged = false;  // once a pool: the first ribbon point handed over
// Points at the caller's holder, not at a copy, so the holder must stay in place until
// rpgWeaponAuraTerm.
WeaponAuraHolder* gHolder = nullptr;

// The translation row of T(position) x matrix: the point carried by the hand's node.
Vector3 throughMatrix(const Vector3& p, const Matrix44& m) {
  // With an identity rotation and a translation row of (10, 0, 0), the point (1, 2, 3) becomes
  // (11, 2, 3).
  Vector3 out;
  out.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
  out.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
  out.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
  return out;
}

// When only the second node is missing, *a may already be written, so the points count only on
// true.
bool nodePair(IsmObject* model, const char* nodeA, const char* nodeB, Vector3* a, Vector3* b) {
  if (model == nullptr || gWorld.nodeWorldPos == nullptr) return false;
  Vector3 axis;
  return gWorld.nodeWorldPos(model, nodeA, a, &axis) && gWorld.nodeWorldPos(model, nodeB, b, &axis);
}

bool inHand(RpgActor* actor, IsmObject* (*weaponModel)(RpgActor*), void (*handMatrix)(RpgActor*, Matrix44*),
            const char* nodeA, const char* nodeB, Vector3* a, Vector3* b) {
  if (weaponModel == nullptr || handMatrix == nullptr) return false;
  IsmObject* weapon = weaponModel(actor);
  if (weapon == nullptr) return false;
  // Without the actorFlags callback the flags read 0, so the weapon counts as hidden and
  // sampleActor falls back to the actor's own model.
  const uint32_t flags = gWorld.actorFlags != nullptr ? gWorld.actorFlags(actor) : 0;
  if ((flags & kRpgActorWeaponShown) == 0) return false;
  Vector3 localA, localB;
  if (!nodePair(weapon, nodeA, nodeB, &localA, &localB)) return false;
  Matrix44 hand;
  mtxIdentity(&hand);
  handMatrix(actor, &hand);
  *a = throughMatrix(localA, hand);
  *b = throughMatrix(localB, hand);
  return true;
}

void sampleActor(RpgActor* actor) {
  if (actor == nullptr || gWorld.actorModel == nullptr || gWorld.trailActive == nullptr) return;
  IsmObject* model = gWorld.actorModel(actor);
  if (model == nullptr) return;
  for (int32_t slot = 0; slot < kTrailSlotCount; ++slot) {
    if (!gWorld.trailActive(model, slot)) continue;
    const char* nodeA = gWorld.trailNodeA != nullptr ? gWorld.trailNodeA(model, slot) : nullptr;
    const char* nodeB = gWorld.trailNodeB != nullptr ? gWorld.trailNodeB(model, slot) : nullptr;
    if (nodeA == nullptr || nodeB == nullptr) continue;
    Vector3 a, b;
    // The first source that has both nodes wins: right weapon, left weapon, then the actor's
    // model. If both weapons carry the named nodes, only the right one is sampled for this slot.
    const bool found = inHand(actor, gWorld.rightWeaponModel, gWorld.rightWeaponMatrix, nodeA, nodeB, &a, &b) ||
                       inHand(actor, gWorld.leftWeaponModel, gWorld.leftWeaponMatrix, nodeA, nodeB, &a, &b) ||
                       nodePair(model, nodeA, nodeB, &a, &b);
    if (found && gWorld.updateTrail != nullptr && gWorld.updateTrail(model, slot, a, b) && !gSampleLogged) {
      gSampleLogged = true;
      QV_LOG_INFO("weapon aura: a ribbon follows the trail nodes of an actor");
    }
  }
}

bool battleRuns() { return gWorld.battleMainTask != nullptr && gWorld.battleMainTask() != nullptr; }

// Occupied units come without gaps, so the first null ends the walk. The event and enemy loops
// skip nulls instead, since a later slot can still hold an actor.
template <typename Visit>
void forBattleActors(Visit visit) {
  if (!battleRuns() || gWorld.battleActor == nullptr) return;
  for (int32_t i = 0; i < kWeaponAuraBattleSlots; ++i) {
    RpgActor* actor = gWorld.battleActor(i);
    if (actor == nullptr) break;
    visit(actor);
  }
}

template <typename Visit>
void forEventActors(Visit visit) {
  if (gWorld.eventCharaActor == nullptr) return;
  for (int32_t i = 0; i < kWeaponAuraEventSlots; ++i) {
    if (RpgActor* actor = gWorld.eventCharaActor(i)) visit(actor);
  }
}

template <typename Visit>
void forDungeonActors(Visit visit) {
  if (gWorld.dungeonPlayer != nullptr) {
    if (RpgActor* player = gWorld.dungeonPlayer()) visit(player);
  }
  if (gWorld.dungeonEnemy == nullptr) return;
  for (int32_t i = 0; i < kWeaponAuraEnemySlots; ++i) {
    if (RpgActor* enemy = gWorld.dungeonEnemy(i)) visit(enemy);
  }
}

void releaseActor(RpgActor* actor) {
  if (gWorld.actorModel == nullptr || gWorld.releaseTrails == nullptr) return;
  if (IsmObject* model = gWorld.actorModel(actor)) gWorld.releaseTrails(model);
}

bool dungeonPoolExists() { return gWorld.dungeonTrailPool != nullptr && gWorld.dungeonTrailPool() != nullptr; }

int samplingTask(PruvTaskManager*, int type, PruvTask*) {
  if (type >= kPruvTaskRun) rpgWeaponAuraSampleActors();
  return kPruvRunChildren;
}

}  // namespace

// Replaces the whole table, so a callback left null here is gone even if an earlier call had set
// it.
void rpgWeaponAuraSetWorld(const WeaponAuraWorld& world) { gWorld = world; }

const WeaponAuraWorld& rpgWeaponAuraGetWorld() { return gWorld; }

// A running battle takes precedence over an event scene, and the dungeon's actors are sampled only
// when neither is running.
void rpgWeaponAuraSampleActors() {
  if (battleRuns()) {
    forBattleActors(sampleActor);
  } else if (gWorld.eventDungeonWork != nullptr && gWorld.eventDungeonWork() != nullptr) {
    forEventActors(sampleActor);
  } else {
    forDungeonActors(sampleActor);
  }
}

// Failure leaves the holder's members null, so a later rpgWeaponAuraTerm on it does nothing.
bool rpgWeaponAuraInit(WeaponAuraHolder* holder) {
  if (holder == nullptr) return false;
  gSampleLogged = false;
  *holder = WeaponAuraHolder{nullptr, nullptr};
  const size_t bytes = weaponAuraPoolSize(kWeaponAuraPoolRibbons);
  void* pool = mlMemory::AllocInterface(bytes, kPoolName);
  if (pool == nullptr) {
    QV_LOG_ERROR("weapon aura: no memory for the ribbon pool; weapons leave no ribbons");
    return false;
  }
  if (!weaponAuraInit(pool, kWeaponAuraPoolRibbons)) {
    QV_LOG_ERROR("weapon aura: a ribbon pool is active already");
    mlMemory::FreeInterface(pool);
    return false;
  }
  PruvTask* task = effAddDrawEffectTask(kWeaponAuraFieldTaskName, kTaskPriority, samplingTask, holder);
  if (task == nullptr) {
    // The pool lives inside this memory and its task reads it, so it is torn down before the
    // memory is freed.
    weaponAuraTerm();
    mlMemory::FreeInterface(pool);
    return false;
  }
  *holder = WeaponAuraHolder{task, pool};
  gHolder = holder;
  return true;
}

void rpgWeaponAuraTerm(WeaponAuraHolder* holder) {
  if (holder == nullptr || holder->pool == nullptr) return;
  weaponAuraTerm();
  mlMemory::FreeInterface(holder->pool);
  if (effTaskIsLive(holder->task, kWeaponAuraFieldTaskName)) gtfGetManager()->KillTask(holder->task);
  if (gHolder == holder) gHolder = nullptr;
  *holder = WeaponAuraHolder{nullptr, nullptr};
}

void rpgWeaponAuraReleaseDungeon() {
  if (dungeonPoolExists()) forDungeonActors(releaseActor);
}

void rpgWeaponAuraReleaseEvent() {
  if (dungeonPoolExists()) forEventActors(releaseActor);
}

// The walk needs the battle's main task, so this has to be called before that task ends;
// afterwards it releases nothing.
void rpgWeaponAuraReleaseBattle() {
  if (dungeonPoolExists()) forBattleActors(releaseActor);
}

// Stops only the sampling. The pool's own task is not touched, so existing ribbons go on scrolling
// and drawing; weaponAuraSetPaused is what holds the scroll.
void rpgWeaponAuraPause() {
  if (gHolder != nullptr && effTaskIsLive(gHolder->task, kWeaponAuraFieldTaskName)) gtfGetManager()->DisableTask(gHolder->task);
}

void rpgWeaponAuraResume() {
  if (gHolder != nullptr && effTaskIsLive(gHolder->task, kWeaponAuraFieldTaskName)) gtfGetManager()->EnableTask(gHolder->task);
}
