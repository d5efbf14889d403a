#pragma once
// The record that moves one unit in the field, in dungeon events and in battle: its motion state,
// voices, collision circle, rotation, fades, the three-axis shake block and the dungeon movement
// state. Dungeon players, event characters and battle characters each embed one.

#include <cstdint>

#include "runtime/util/Tween.h"

struct RpgUnit;
struct IsmObject;
struct stChara;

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

struct ClimbExit;
struct ClimbPolygon;
struct RopePath;

// What the climbing, crawl and rope search found for the field movement (and what the climb move
// reports back).
struct TraversalProbe {
  int32_t kind;  // 0 nothing, 1 climb down at a top exit, 2 climb a face, 4 crawl, 5 catch a rope, 6 rope end
  float grab[3];
  const ClimbExit* topExit;
  const ClimbPolygon* polygon;
  float crawlStart[3];
  float crawlEnd[3];
  float crawlDirection[3];
  float crawlLength;
  const RopePath* path;
  float segmentStart[3];
  float segmentEnd[3];
  float segmentDirection[3];
  float segmentLength;
  uint8_t startEndDown;
  uint8_t farEndDown;
  float facing;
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
  // Stepping onto a rope waits until this has run down to 0.
  float ropeDelay;
  TraversalProbe probe;
  float idleTime;  // seconds in the idle motion, for the idle remark
  uint8_t pushCounted;  // the wall and path push times have grown this frame
  // The ledge let go of at one of its exits (by its start point): not taken again while the contact
  // stays on it.
  uint8_t ledgeLeft;
  float ledgeLeftStart[3];
};

// Actor flag bits.
constexpr uint32_t kRpgActorSnapshot = 0x1;
constexpr uint32_t kRpgActorTurning = 0x2;
constexpr uint32_t kRpgActorVoicesOff = 0x4;
constexpr uint32_t kRpgActorEquipped = 0x8;
constexpr uint32_t kRpgActorMotionChanged = 0x10;
constexpr uint32_t kRpgActorWeaponsShown = 0x20;
constexpr uint32_t kRpgActorEventSlot = 0x100;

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
inline void rpgActorMoveInit(MoveState* move) { rpgMoveStateInit(move); }
void rpgActorClearTraversal(TraversalProbe* probe);
// Places the unit at (x, y, z) plus the shake offset; nothing without a unit.
void rpgActorSetPos(RpgActor* actor, float x, float y, float z);
// Nothing without a unit. Sets the rotation target; smooth turns the unit at 0.275 radians a frame
// (0.05 for model 428), otherwise at once.
void rpgActorSetRot(RpgActor* actor, float x, float yaw, float z, bool smooth);
// The same at a given speed; a negative speed turns at once.
void rpgActorSetRotSpeed(RpgActor* actor, float x, float yaw, float z, float speed);
// Drops the queued motion; a different motion (or force) becomes current, the old one previous.
void rpgActorSetMotion(RpgActor* actor, int32_t motion, bool force);
void rpgActorSetScale(RpgActor* actor, float x, float y, float z);
void rpgActorSetColor(RpgActor* actor, float r, float g, float b, float a);

// ---- Bring-up, position and model ----
// Once a frame until true: loads, equipment, the first motion, then the collision extent.
bool rpgActorUpdate(RpgActor* actor);
void rpgActorGetPos(const RpgActor* actor, float* x, float* y, float* z);
void rpgActorGetRot(const RpgActor* actor, float* x, float* yaw, float* z);
IsmObject* rpgActorGetModel(const RpgActor* actor);
// The weapon model in the right or left hand of the shown form; null without a unit.
IsmObject* rpgActorGetRightWeaponModel(const RpgActor* actor);
IsmObject* rpgActorGetLeftWeaponModel(const RpgActor* actor);
// Tells the weapon ribbons' sampling how to read actors: model, weapons, flags and hand matrices.
void rpgActorRegisterWeaponAura();
int32_t rpgActorGetModelId(const RpgActor* actor);
bool rpgActorIsModel428(const RpgActor* actor);

// ---- Motions ----
bool rpgActorRequestMotion(RpgActor* actor, int32_t motionId, bool loop);
bool rpgActorReleaseMotion(RpgActor* actor, int32_t motionId);
// Readiness tests answer true without a unit, so that no caller waits for ever.
bool rpgActorIsMotionRequested(const RpgActor* actor, int32_t motionId);
bool rpgActorIsAnyMotionRequested(const RpgActor* actor);
bool rpgActorIsAnyBaseMotionRequested(const RpgActor* actor);  // motions 9..54
bool rpgActorIsMotionReady(const RpgActor* actor, int32_t motionId);
void rpgActorUpdateMotion(RpgActor* actor, bool advance, bool blend);
void rpgActorApplyMotion(RpgActor* actor, float speed, bool blend);
bool rpgActorIsMoveMotion(const RpgActor* actor);
void rpgActorContinueTurn(RpgActor* actor);
// True when a motion mark f fires as the frame moves from `from` to `to` (a loop may wrap).
bool rpgActorMarkPassed(float from, float to, float mark);

// ---- Fades, sounds and the transform snapshot ----
bool rpgActorFade(RpgActor* actor, bool on, bool immediate);
bool rpgActorFade2(RpgActor* actor, bool on, bool immediate);
bool rpgActorIsFadeRunning(const RpgActor* actor);
bool rpgActorIsFade2Running(const RpgActor* actor);
void rpgActorPlayFootstep(RpgActor* actor, int32_t foot);
void rpgActorPlayLandingSteps(RpgActor* actor);
void rpgActorApplyOrigin(RpgActor* actor);
void rpgActorSyncPosition(RpgActor* actor);
// The actor's own shake (a channel of `origin`, moved each rpgActorUpdateMotion); settled once every
// channel's amplitude heads for 0.
void rpgActorStartOriginChannel(RpgActor* actor, int32_t channel, uint8_t randomSwing, uint32_t kind, float start,
                                float end, float duration, int32_t swingCurve, float period);
void rpgActorStartOriginChannel2(RpgActor* actor, int32_t channel, uint8_t randomSwing, uint32_t kind, float start,
                                 float end, float duration);
bool rpgActorIsOriginSettled(const RpgActor* actor);
void rpgActorSetWeaponTrailColour(RpgActor* actor);

// The ground lists footsteps read: entries of 12 floats, the first carrying the material in tenths.
struct RpgGroundList {
  int32_t count;
  const float* entries;
};
// Where ground lists come from; an empty source gives no list (no footstep). The battle fills
// `battle` while it runs.
struct RpgActorGroundSources {
  bool (*battle)(RpgGroundList* out) = nullptr;
  bool (*fieldEnemy)(int32_t slot, RpgGroundList* out) = nullptr;
  bool (*dungeon)(RpgGroundList* out) = nullptr;
};
void rpgActorSetGroundSources(const RpgActorGroundSources& sources);
const RpgActorGroundSources& rpgActorGetGroundSources();

// ---- Field-script binding (scripted appear and vanish) ----
bool rpgActorBindScript(RpgActor* actor);
bool rpgActorSyncFromScript(RpgActor* actor);
bool rpgActorIsScriptBound(const RpgActor* actor);
void rpgActorUnbindScript(RpgActor* actor);
void* rpgActorGetFieldScript();
bool rpgActorIsFieldScriptReady();

// ---- Queries ----
// Free unless in movement states 6, 7 or 8.
inline bool rpgActorIsFreeMoveState(const RpgActor* actor) {
  return actor != nullptr && (actor->move.state < 6 || actor->move.state > 8);
}
float rpgActorGetWalkSpeed(const RpgActor* actor);
float rpgActorGetRunSpeed(const RpgActor* actor);
float rpgActorGetHeight(const RpgActor* actor);
float rpgActorGetExtraHeightA(const RpgActor* actor);
float rpgActorGetExtraHeightB(const RpgActor* actor);
void rpgActorGetHeightVector(const RpgActor* actor, float* x, float* y, float* z);
void rpgActorGetFocusPoint(const RpgActor* actor, float* x, float* y, float* z, bool clamp);
bool rpgActorGetGroundProbe(const RpgActor* actor, float point[3], float* halfSize);
bool rpgActorGetWallProbe(const RpgActor* actor, float point[3], float* size, float* halfSize);
stChara* rpgActorGetRecord(const RpgActor* actor);
int32_t rpgActorGetRecordValue(const RpgActor* actor);
float rpgActorSqrt(float value);

// Record values; 0 without a unit or record. Adds return the change that took place.
int32_t rpgActorGetHp(const RpgActor* actor);
int32_t rpgActorSetHp(RpgActor* actor, int32_t value);
int32_t rpgActorGetMaxHp(const RpgActor* actor);
int32_t rpgActorGetHpPercent(const RpgActor* actor);
int32_t rpgActorAddHp(RpgActor* actor, int32_t delta);
int32_t rpgActorGetSp(const RpgActor* actor);
int32_t rpgActorSetSp(RpgActor* actor, int32_t value);
int32_t rpgActorGetMaxSp(const RpgActor* actor);
int32_t rpgActorAddSp(RpgActor* actor, int32_t delta);
int32_t rpgActorGetGauge(const RpgActor* actor);
int32_t rpgActorSetGauge(RpgActor* actor, int32_t value);
int32_t rpgActorGetGaugeMax(const RpgActor* actor);
int32_t rpgActorAddGauge(RpgActor* actor, int32_t delta);

// A record of three integers (null outputs skipped).
struct RpgActorTriple {
  int32_t a, b, c;
};
void rpgActorTripleSet(RpgActorTriple* triple, int32_t a, int32_t b, int32_t c);
void rpgActorTripleGet(const RpgActorTriple* triple, int32_t* a, int32_t* b, int32_t* c);
