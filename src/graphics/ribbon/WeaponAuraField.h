#pragma once
// The field side of the weapon ribbons: the dungeon, event scenes and battles create the ribbon pool
// with a sampling task, "WasUpdatePoint", that runs first in the DrawEffect phase and hands every
// active trail slot of every actor on the field the world positions of its two nodes. Actors,
// units, models, battles, dungeons and event scenes are built above graphics: they register what
// this needs of them in WeaponAuraWorld; anything left unregistered reads as absent.

#include <cstdint>

#include "graphics/math/VectorMath.h"
#include "runtime/task/PruvTask.h"

struct RpgActor;
struct IsmObject;

struct WeaponAuraWorld {
  // Battle: its main task while one runs; the actor of the i-th occupied unit slot, null past the last.
  void* (*battleMainTask)() = nullptr;
  RpgActor* (*battleActor)(int32_t index) = nullptr;
  // Event scene in a dungeon: its block while one runs; the actor of character slot 0..31 or null.
  void* (*eventDungeonWork)() = nullptr;
  RpgActor* (*eventCharaActor)(int32_t slot) = nullptr;
  // Dungeon: the player; field enemy 0..14 while active; the dungeon's holder (null outside one).
  RpgActor* (*dungeonPlayer)() = nullptr;
  RpgActor* (*dungeonEnemy)(int32_t slot) = nullptr;
  void* (*dungeonTrailPool)() = nullptr;
  // Actors and units: the unit's current model object, the weapon models in either hand (null for
  // none), the actor's flag word (0x20 the weapon is shown), the world matrix of the hand's node.
  IsmObject* (*actorModel)(RpgActor* actor) = nullptr;
  IsmObject* (*rightWeaponModel)(RpgActor* actor) = nullptr;
  IsmObject* (*leftWeaponModel)(RpgActor* actor) = nullptr;
  uint32_t (*actorFlags)(RpgActor* actor) = nullptr;
  void (*rightWeaponMatrix)(RpgActor* actor, Matrix44* out) = nullptr;
  void (*leftWeaponMatrix)(RpgActor* actor, Matrix44* out) = nullptr;
  // Models: a trail slot holds a ribbon; the node names the current motion gives the slot (null for
  // none); a node's position in the model's space (false when absent); the slot's two points.
  bool (*trailActive)(IsmObject* model, int32_t slot) = nullptr;
  const char* (*trailNodeA)(IsmObject* model, int32_t slot) = nullptr;
  const char* (*trailNodeB)(IsmObject* model, int32_t slot) = nullptr;
  bool (*nodeWorldPos)(IsmObject* model, const char* node, Vector3* position, Vector3* axis) = nullptr;
  bool (*updateTrail)(IsmObject* model, int32_t slot, const Vector3& a, const Vector3& b) = nullptr;
  void (*releaseTrails)(IsmObject* model) = nullptr;
};

constexpr uint32_t kRpgActorWeaponShown = 0x20;
constexpr int32_t kWeaponAuraBattleSlots = 22;
constexpr int32_t kWeaponAuraEventSlots = 32;
constexpr int32_t kWeaponAuraEnemySlots = 15;

void rpgWeaponAuraSetWorld(const WeaponAuraWorld& world);
const WeaponAuraWorld& rpgWeaponAuraGetWorld();

// What the dungeon keeps: the sampling task and the pool memory.
struct WeaponAuraHolder {
  PruvTask* task;
  void* pool;
};

// The pool of 16 ribbons ("RPG_WeaponAura WasBuf" from "memInterface") and "WasUpdatePoint" with the
// holder as its work; false on any failure (nothing stays made).
bool rpgWeaponAuraInit(WeaponAuraHolder* holder);
void rpgWeaponAuraTerm(WeaponAuraHolder* holder);
// Free every trail slot of the current model of each dungeon actor (player and 15 field enemies),
// each event character or each battle actor; only while the dungeon's trail pool exists.
void rpgWeaponAuraReleaseDungeon();
void rpgWeaponAuraReleaseEvent();
void rpgWeaponAuraReleaseBattle();
// "WasUpdatePoint" stops or goes on sampling.
void rpgWeaponAuraPause();
void rpgWeaponAuraResume();
// One sampling pass over the actors on the field, as the task runs it each frame.
void rpgWeaponAuraSampleActors();
