#pragma once
// Contacts between the player and the part's placements (treasure, gather points, breakables, coins,
// gimmicks): upright cylinders found through each kind's 32 x 32 grid. Coins are collected by touch,
// gather points and breakables are hit by the field attack, solid placements push the actor out (a
// treasure bumped from below opens) and their tops can be stood on. What collecting, hitting and
// opening do belongs to the visible objects, reached through RdContactHooks; without them the state
// bit is set and the event logged, so play goes on.

#include <cstdint>

#include "game/dungeon/DungeonMarkers.h"
#include "graphics/math/VectorMath.h"

struct RpgActor;

// Shape parameters of a placement kind (lengths in hundredths).
struct RdObjectParam {
  int16_t enable, radius, height;
  int16_t altEnable, altRadius, altHeight;
};

struct RdContactHooks {
  // The parameter record of a placement, or null.
  const RdObjectParam* (*param)(uint32_t kind, const PlacementRecord* placement) = nullptr;
  // Coin and ex-coin pickup (reward, sound, state bit); false when refused.
  bool (*takeCoin)(uint32_t kind, PlacementRecord* placement) = nullptr;
  // A gather point or breakable hit by the field attack.
  void (*hit)(uint32_t kind, PlacementRecord* placement) = nullptr;
  void (*openTreasure)(PlacementRecord* placement) = nullptr;
};
void rdCollisionSetContactHooks(const RdContactHooks& hooks);
const RdContactHooks& rdCollisionGetContactHooks();
// The contact parameters of a break-object definition (its 28-byte table record: six int16 from
// byte 12); false without one.
bool rdObjectParamRead(const void* definition, RdObjectParam* out);
// The dungeon's parameter hook: the definition the visible objects gave the placement.
const RdObjectParam* rdObjectParamOf(uint32_t kind, const PlacementRecord* placement);

// Per-frame placement bits used here.
constexpr uint32_t kRdPlacePushed = 0x2;
constexpr uint32_t kRdPlaceHit = 0x4;

// The placements and their save state.
struct RdContactScene {
  RdMapTables* tables;
  uint8_t* state;  // the dungeon's DungeonState bytes, or null
  // Whether the actor still rises: only a rising actor bumps a chest open from below (the movement
  // pushes out up to ten times a frame at one height, and a stopped rise must not bump again).
  bool rising = true;
};

// Cylinder of a placement: base, radius, height; the enabled flag.
bool rdObjectShape(const PlacementRecord* p, Vector3* base, float* radius, float* height, bool alternative,
                   uint32_t kind, const uint8_t* state);
bool rdPlacementUsedUp(const uint8_t* state, uint32_t kind, uint32_t id);

// Grid walk over (x, y, z) +- reach.
struct RdGridCursor {
  int32_t x, y, z;
  int32_t minX, minY, minZ, maxX, maxY, maxZ;
};
void rdObjectGridRange(const PlacementGrid& g, float x, float y, float z, float reach, int32_t out[6]);
void rdObjectGridBegin(RdGridCursor* c, const PlacementGrid& g, float x, float y, float z, float reach);
const PlacementCell* rdObjectGridNext(RdGridCursor* c, const PlacementGrid& g);

// The queries on a scene; positions are the actor's probes.
bool rdContactPickCoins(const RdContactScene& s, uint32_t kind, const Vector3& centre, float radius);
// Hit window and character id 6 (longer reach) come from the caller.
bool rdContactAttack(const RdContactScene& s, const Vector3& wallProbe, float yaw, bool longReach);
// True when a solid placement was touched; out = the averaged pushed-out position. `stopRise` is
// set when a treasure was bumped from below.
bool rdContactPush(const RdContactScene& s, const Vector3& feet, float bodyHeight, float radius,
                   const Vector3& stored, Vector3* out, bool* stopRise);
bool rdContactFloor(const RdContactScene& s, const Vector3& feet, float radius, float* out);

// The part's standing gimmicks (active, enabled by their parameters, not solved) as upright
// cylinders, at most `capacity`; the number written.
int32_t rdContactStandingGimmicks(Vector3* base, float* radius, float* height, int32_t capacity);

// The actor forms over the running dungeon.
bool rdCollisionPickCoins(RpgActor* actor);
bool rdCollisionPickExCoins(RpgActor* actor);
bool rdCollisionAttackObjects(RpgActor* actor);
bool rdCollisionPushFromObjects(RpgActor* actor, float out[3]);
bool rdCollisionObjectFloor(RpgActor* actor, float* out);
// The field movement's push-out and floor, and the player's contact checks.
void rdCollisionRegisterContacts();
