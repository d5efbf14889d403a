#pragma once
// RD_Player, the task that moves the party leader through a dungeon: its state machine (control, the
// field attack, warps, the exit prompt, rebinding to a new leader), the buttons it turns into mode
// switch requests, and the queries the camera, collision and the enemies ask of it. Walking itself
// is the movement controller's (rpgMoveUpdate).

#include <cstdint>

#include "game/dungeon/DungeonMain.h"
#include "graphics/math/VectorMath.h"

// Player states.
enum RdPlayerState : int32_t {
  kRdPlayerStarting = 0,
  kRdPlayerEnter = 1,
  kRdPlayerControl = 2,
  kRdPlayerAttack = 3,
  kRdPlayerAttackResolved = 4,
  kRdPlayerHeld = 5,
  kRdPlayerWarpOut = 6,
  kRdPlayerWarpOutWait = 7,
  kRdPlayerWarpIn = 8,
  kRdPlayerWarpInWait = 9,
  kRdPlayerExitPrompt = 10,
  kRdPlayerRebind = 11,
  kRdPlayerRebindWait = 12,
  kRdPlayerRebindDone = 13,
};

constexpr uint32_t kRdPlayerStopRequested = 0x2;

PruvTask* rdPlayerCreate(PruvTask** slot, RdPlayerWork* work);
int rdPlayerTaskProc(PruvTaskManager* manager, int type, PruvTask* task);

RdPlayerWork* rdPlayerGetWork();
bool rdPlayerIsStarted();
bool rdPlayerIsFieldActive();
bool rdPlayerIsInMotion7();
bool rdPlayerIsSpecialMotion();
bool rdPlayerIsSpecialMotionCommitted();
void rdPlayerRequestStop(int32_t value);
// Writes a motion request the one way every caller does (queued -1, previous <- current).
void rdPlayerRequestMotion(RpgActor* actor, int32_t motion);

// What decide does with a guided object: save, location event, warp, exit prompt, or use it.
bool rdPlayerUseObject(RdPlayerWork* work, RdObjectWork* object);

// One enemy the field attack may strike.
struct RdAttackTarget {
  int32_t slot;
  Vector3 position;
  float radius;
};
// The slot the swing strikes from P facing yaw: within radius + 2.0 and strictly inside the 45
// degree cone; the highest slot among several; -1 for none.
int32_t rdPlayerPickAttackTarget(const Vector3& player, float yaw, const RdAttackTarget* targets, int32_t count);
// The field attack's hit test of states 3 and 4.
void rdPlayerAttackHitEnemies(RdPlayerWork* work);
// The highest level among the party members (0 without one).
int32_t rdPlayerHighestPartyLevel();
// What a swing does to an enemy 10 or more levels below the party once plan 7 is carried out: it
// vanishes without a battle, or with plan 8 its battle starts with the battle-start byte 1.
enum RdWeakStrike : int32_t { kRdWeakNone = 0, kRdWeakDefeated = 1, kRdWeakBattle = 2 };
RdWeakStrike rdPlayerWeakStrike(bool plan7, bool plan8, int32_t partyLevel, int32_t enemyLevel);

// Where a warp sets the player down at its partner marker (position, direction, the player's
// radius): a radius out along the marker's direction (normalised unless zero), facing it, with the
// camera behind it (the camera yaw points from the player to the eye, wrapped into 0..2 pi).
struct RdWarpArrival {
  float position[3];
  float yaw;
  float cameraYaw;
};
RdWarpArrival rdPlayerWarpArrival(const float position[3], const float direction[3], float radius);
