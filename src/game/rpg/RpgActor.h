#pragma once
// The record that moves one unit in the field, in dungeon events and in battle: its motion state,
// voices, collision circle, rotation, fades, the three-axis shake block and the dungeon movement
// state. Dungeon players, event characters and battle characters each embed one.

#include <cstdint>

#include "runtime/util/Tween.h"

struct RpgUnit;

// One axis of a shake.
struct RpgOriginChannel {
  uint8_t randomSwing;
  TweenCurve envelope;
  float envelopeValue;
  float swingEnvelope;
  float period;
  int32_t swingCurve;
  TweenCurve swing;
  float sign;
};

// The three-axis shake carried by cameras and actors.
struct RpgOrigin {
  float offset[3];
  RpgOriginChannel channels[3];
};

// The unit transform record an actor snapshots.
struct RpgUnitTransform {
  float position[3];
  float rotation[3];
  float scale[3];
  float colour[4];
};

// What the dungeon collision fills each frame for a moving actor.
struct RpgMoveContact {
  int32_t kind;  // 1 climbable wall, 2 wall touched, 4 path start, 5 ledge below, 6 ledge above
  float point[3];
  int32_t faceIndex;
  float faceNormal[3];
  float pathStart[3];
  float pathDirection[3];
  float pathLength;
  float ledgeEnds[2][3];
  float ledgeDirection[3];
  float ledgeLength;
  uint8_t ledgeExitAllowed[2];
  uint8_t ledgeEndSide;
  float wallHeight;
};

struct RpgMoveWall {
  int32_t faceIndex;
  float point[3];
  float normal[3];
  float lean;
  uint8_t topEdge;
  uint8_t bottomEdge;
};

struct RpgMovePath {
  float start[3];
  float direction[3];
  float length;
  float speed;
  float progress;
  float heading;
};

struct RpgMoveLedge {
  float start[3];
  float direction[3];
  float length;
  uint8_t exitStart;
  uint8_t exitEnd;
  float target[3];
  float speed;
  float progress;
  uint8_t atStart;
  uint8_t atEnd;
};

// MoveState flag bits.
constexpr uint32_t kRpgMoveMotionEnded = 0x1;
constexpr uint32_t kRpgMoveTransient = 0x2;
constexpr uint32_t kRpgMoveAirborne = 0x4;
constexpr uint32_t kRpgMoveRising = 0x8;
constexpr uint32_t kRpgMoveFalling = 0x10;
constexpr uint32_t kRpgMoveForced = 0x20;
constexpr uint32_t kRpgMoveRunJump = 0x40;
constexpr uint32_t kRpgMoveFastFall = 0x80;
constexpr uint32_t kRpgMoveInputLocked = 0x100;

struct MoveState {
  float groundY;
  float prevGroundY;
  float aheadGroundY;
  float gravity;
  float moveSpeed;
  float jumpSpeed;
  float turnDivisor;
  uint8_t raisedGround;
  uint32_t flags;
  int32_t steps;
  int32_t state;
  int32_t prevState;
  int32_t subStep;
  float timer;
  int32_t actionRequest;
  float yaw;
  float targetYaw;
  float vx, vz, vy;
  float wallPushTime;
  float pathPushTime;
  RpgMoveContact contact;
  RpgMoveWall wall;
  RpgMovePath path;
  RpgMoveLedge ledge;
  float runHeading;
  float actionImpulse[2];
  float actionImpulseTime;
};

// Actor flag bits.
constexpr uint32_t kRpgActorSnapshot = 0x1;
constexpr uint32_t kRpgActorTurning = 0x2;
constexpr uint32_t kRpgActorVoicesOff = 0x4;
constexpr uint32_t kRpgActorEquipped = 0x8;
constexpr uint32_t kRpgActorMotionChanged = 0x10;

struct RpgActor {
  uint32_t flags;
  int32_t scriptThread;
  RpgUnit* unit;
  int32_t motion;
  int32_t queuedMotion;
  int32_t previousMotion;
  float motionSpeed;
  float oneShotSpeed;
  float oneShotFade;
  int32_t lastVoice;
  float radius;
  float baseRadius;
  float height;
  float rotation[3];  // x, yaw, z
  float storedPosition[3];
  int32_t groundIndex;
  TweenCurve fade;
  TweenCurve fade2;
  float fixedFocusY;
  uint8_t useFixedFocusY;
  RpgOrigin origin;
  RpgUnitTransform transformSnapshot;
  MoveState move;
  MoveState* moveStateRef;
};

void rpgActorInit(RpgActor* actor);
void rpgActorOriginInit(RpgOrigin* origin);
void rpgMoveStateInit(MoveState* move);
// Places the unit at (x, y, z) plus the shake offset; nothing without a unit.
void rpgActorSetPos(RpgActor* actor, float x, float y, float z);
// Stores the rotation; smooth turns the unit at 0.275 radians a frame (0.05 for model 428).
void rpgActorSetRot(RpgActor* actor, float x, float yaw, float z, bool smooth);
