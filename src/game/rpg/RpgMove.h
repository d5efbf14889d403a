#pragma once
// The dungeon player's movement controller: stick and buttons become a movement state, a velocity
// and a facing; a fixed-step integrator applies gravity, damping and the dungeon collision; special
// states climb walls, crawl along paths, hang from and shimmy along ledges and play the field action.
// It also drives the dungeon camera's override pose while those states run.
//
// Distances are world units, velocities units per 1/60-s step, timers frames of 1/60 s. The frame
// step is 60 / the frame rate; `steps` is the frame clock's whole number of 1/60-s steps (1..10).
//
// The collision and the dungeon's control state are asked through RpgMoveOps, which the dungeon
// registers; without them there is no ground, no contact and no control (the decision keeps the
// state), so nothing moves on its own.

#include <cstdint>

#include "game/rpg/RpgActor.h"

struct RpgCamera;
struct PadState;

// Movement states.
enum : int32_t {
  kRpgMoveStand = 0,
  kRpgMoveWalk = 1,
  kRpgMoveRun = 2,
  kRpgMoveSkid = 3,
  kRpgMoveJump = 4,
  kRpgMoveLand = 5,
  kRpgMoveClimb = 6,
  kRpgMoveCrawl = 7,
  kRpgMoveLedge = 8,
  kRpgMoveAction = 9,
};

// Contact kinds the collision reports.
enum : int32_t {
  kRpgContactClimbWall = 1,
  kRpgContactTouchWall = 2,
  kRpgContactPath = 4,
  kRpgContactLedgeBelow = 5,
  kRpgContactLedgeAbove = 6,
};

constexpr uint32_t kRpgMoveRunButton = 0x200;
constexpr int32_t kRpgMoveActionRequest = 9;

// One triangle of the collision's face list.
struct RpgMoveFace {
  float v[3][3];
  float normal[3];
};

// What a cast across the face mesh reached: kind 1 the top edge, 2 the bottom edge, 3 another hit,
// 0 nothing.
struct RpgMoveFaceRay {
  int32_t kind;
  float point[3];
  int32_t face;
};

struct RpgMoveOps {
  // The dungeon is open / its mode switch is busy / its interaction task runs.
  bool (*dungeonOpen)() = nullptr;
  bool (*partShiftBusy)() = nullptr;
  bool (*interactionTask)() = nullptr;
  RpgCamera* (*camera)() = nullptr;
  // The collision exists.
  bool (*collisionPresent)() = nullptr;
  // Resolves the actor's unit against the ground set, snapping it onto the ground; false over none.
  bool (*testActorMove)(RpgActor* actor) = nullptr;
  // A step or object floor at the actor.
  bool (*floorAbove)(RpgActor* actor, float* height) = nullptr;
  void (*rayContact)(RpgMoveContact* contact, RpgActor* actor) = nullptr;
  bool (*pushOut)(RpgActor* actor, float position[3]) = nullptr;
  void (*resolveWalls)(RpgActor* actor) = nullptr;
  void (*resolveObjects)(RpgActor* actor) = nullptr;
  bool (*rayFace)(RpgMoveFaceRay* out, int32_t face, const float from[3], const float to[3]) = nullptr;
  int32_t (*faceCount)() = nullptr;
  bool (*face)(int32_t index, RpgMoveFace* out) = nullptr;
};
void rpgMoveSetOps(const RpgMoveOps& ops);
const RpgMoveOps& rpgMoveGetOps();

// The per-frame update.
void rpgMoveUpdate(RpgActor* actor);
// -1 does nothing.
void rpgActorSetMoveState(RpgActor* actor, int32_t state);
int32_t rpgActorGetMoveState(const RpgActor* actor);
bool rpgActorSetMoveParam(RpgActor* actor, int32_t value);
// rpgActorIsFreeMoveState is in RpgActor.h.
bool rpgActorIsInActionHitWindow(const RpgActor* actor);
bool rpgActorTeleport(RpgActor* actor, float x, float y, float z, float yaw);
void rpgActorSetYawTarget(RpgActor* actor, float xAngle, float yaw, float zAngle);
// The stick as a direction on the ground (rpgActorStickVector: x and z, stick up away from the
// camera), with its magnitude; false when control is not allowed or the stick rests.
bool rpgActorReadMoveInput(const RpgActor* actor, float* x, float* y, float* magnitude);
// The pad when control is allowed, else null.
const PadState* rpgMoveGetControlPad(const RpgActor* actor);
// Floor height at a point (the unit is moved there for the query and put back).
bool rpgMoveGroundHeight(RpgActor* actor, float* height, uint8_t* raised, float x, float y, float z);
// The whole 1/60-s steps of this frame (the frame clock's), 1..10.
int32_t rpgMoveFrameSteps();
