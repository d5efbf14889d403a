#pragma once
// RD_Enemy Index_%02d, the field enemies: each emerges at its home point, wanders inside its
// territory (wait, turn, walk), notices the player within its sight range and view cone, chases in
// bursts and gives up when the player leaves the territory. Touching the player starts an encounter
// through collision's contact step.

#include <cstdint>

#include "game/dungeon/DungeonMain.h"
#include "graphics/math/VectorMath.h"

PruvTask* rdEnemyCreate(PruvTask** slot, RdEnemyWork* work, int32_t index);
int rdEnemyTaskProc(PruvTaskManager* manager, int type, PruvTask* task);
// The actor of slot 0..14 while it appears or is active (state 2 or 3), else null.
RpgActor* rdEnemyActorOf(int32_t slot);
bool rdEnemyIsActive(const RdEnemyWork* work);

// What the notice test reads.
struct RdEnemySight {
  Vector3 home;
  float territory;  // radius; negative: no territory
  float range;      // world units; below 1 never notices
  float halfAngle;  // degrees
};
// Whether the player (P, radius pr) is inside the territory.
bool rdEnemyPlayerInTerritory(const RdEnemySight& sight, const Vector3& p, float pr);
// The notice test: the player inside the territory, the gap strictly between 0 and the range, and
// strictly inside the view cone from E under yaw.
bool rdEnemyCanSee(const RdEnemySight& sight, const Vector3& p, float pr, const Vector3& e, float er, float yaw);
// Frames an enemy may take to appear: a pop effect that never reports its end still lets it show.
constexpr float kRdEnemyPopLimit = 120.0f;
// A defeated enemy waits at most this many frames for the field script to load, then vanishes.
constexpr float kRdEnemyVanishLoadLimit = 120.0f;
bool rdEnemyAppearOver(bool popFinished, float waited);
// Wander turn in degrees: a random value between the bounds, or the lower bound x the frame step when
// they are (nearly) equal.
float rdEnemyTurnAngle(float lo, float hi, float step, float (*random)(float, float));

// The reaction icon over a field enemy that noticed the player (cue 37); it fades out by itself.
PruvTask* rdEnemyIconCreate(RdEnemyWork* work);
void rdEnemyIconRemove(RdEnemyWork* work);
// Stops the field script and kills the tasks of defeated enemies (the mode switch leaving the field).
void rdEnemyKillDefeated();
