#pragma once
// "RB_Camera": the battle's camera sub-task. It owns one orbit controller set to the battle's zoom
// range and drives it each frame: target moves and yaw turns started by the turn modules, a distance
// offset that grows for large units, following the acting unit, keeping the view behind it, and the
// right stick during player input. In scene mode it only advances the shake and leaves the camera to
// the script.

#include <cstdint>

#include "game/battle/OrbitCamera.h"

struct BattleWork;
struct PruvTask;
struct RbCharaWork;
struct RpgUnit;

struct RbCameraWork {
  PruvTask** handleSlot;
  float moveFrames;  // default frames of moves and turns; 0 or less: 15 for moves, 20 for turns
  float offsetFrom;  // distance offset when the current follow began
  float offsetTo;    // distance offset wanted for the followed actor
  RbCharaWork* followed;
  RpgCamera camera;
};

// The battle zoom range.
constexpr float kRbCameraPitchNear = -25.0f;
constexpr float kRbCameraPitchFar = -5.0f;
constexpr float kRbCameraDistanceNear = 3.0f;
constexpr float kRbCameraDistanceFar = 10.0f;
constexpr float kRbCameraScaleNear = 4.5f;
constexpr float kRbCameraScaleFar = 3.5f;
constexpr float kRbCameraFollowDegrees = 30.0f;

PruvTask* rbCameraCreate(BattleWork* battle, PruvTask** slot);
RbCameraWork* rbCameraGetWork();
void rbCameraApplyOffset();
// frames < 0: the default move time.
void rbCameraMoveTarget(float x, float y, float z, bool restart, float frames);
void rbCameraSetTarget(float x, float y, float z);
bool rbCameraIsMoving();
bool rbCameraIsBelowProgress(float p);
void rbCameraSetDistance(float d);
// frames < 0: the default turn time.
void rbCameraTurnYaw(float yaw, float frames);
bool rbCameraIsTurning();
void rbCameraFollow(RbCharaWork* actor, bool restart, bool atOnce);
void rbCameraFollowBehind(RpgUnit* unit);
void rbCameraTurnToActor(RbCharaWork* actor);
// True when it started a turn back behind the actor.
bool rbCameraKeepBehind(RbCharaWork* actor);
void rbCameraPad(bool zoomButtons, bool withActor);
void rbCameraSetMoveFrames(float frames);
void rbCameraResetOffset();
void rbCameraClearFollowed();
void rbCameraRestore();
void rbCameraRestoreAlways();
void rbCameraRestoreCameraOnly();
void rbCameraRestoreLightsOnly();
// The view the battle opens on: the arena centre, behind the party.
void rbCameraApplyDefaultView();
// From the field view in force to the battle's default view over `frames`.
void rbCameraMoveFromFieldView(float frames);
