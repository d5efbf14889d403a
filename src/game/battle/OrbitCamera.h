#pragma once
// The orbit-and-follow camera controller that the battle camera and the dungeon camera keep in their
// works: pitch, yaw and a zoom between a near and a far setting, look-at target tweens, yaw and pitch
// turns, a three-axis target shake and stick, button and mouse control. It writes its result into
// the game core's one camera; the owning task calls it once a frame (it has no task of its own).
// Angles are radians unless named degrees; times are frames of 1/60 s advanced by a frame step.

#include <cstdint>

#include "game/core/GameCore.h"
#include "game/rpg/RpgActor.h"
#include "runtime/util/Tween.h"

struct PadState;
struct RpgCamera;

using RpgCameraHook = void (*)(RpgCamera* camera);

struct RpgCamera {
  RpgOrigin shake;
  TweenCurve targetX, targetY, targetZ;
  TweenCurve yawTurn;
  TweenCurve pitchTurn;
  float pitch;
  float yaw;  // [0, 2 pi)
  float zoom;  // 0 near .. 1 far
  float distanceOffset;
  float pitchNear, pitchFar;  // degrees
  float distanceNear, distanceFar;
  float scaleNear, scaleFar;
  float baseDistance;  // what the zoom asks for
  float distance;      // in force (a wall may shorten it)
  TweenCurve distanceTween;
  GameCamera savedCamera;
  GameLightBlock savedLights;
  RpgCameraHook onZoomChanged;
  uint8_t padLocked;
  uint8_t collisionOff;
  float override[7];  // target x, y, z, pitch, yaw, roll, distance
  TweenCurve overrideBlend;
  uint8_t overrideTarget, overrideAngles, overrideDistance;
};

// The control rates, shared with the battle camera.
struct RpgCameraRates {
  float turnMin, turnMax;  // radians a frame at camera speed 0 and 100
  float zoomMin, zoomMax;
  float turnBehindFrames;
  float distanceSmoothFrames;
};
const RpgCameraRates& rpgCameraRates();

// Button masks the controller reads.
constexpr uint32_t kRpgCameraZoomInButton = 0x10;
constexpr uint32_t kRpgCameraZoomOutButton = 0x40;
constexpr uint32_t kRpgCameraBehindButton = 0x100;

float rpgAngleWrap(float angle);

void rpgCameraInit(RpgCamera* c);
void rpgCameraSetRange(RpgCamera* c, float pitchNear, float pitchFar, float distanceNear, float distanceFar,
                       float scaleNear, float scaleFar);
void rpgCameraSetZoom(RpgCamera* c, float t);
void rpgCameraSetZoomPercent(RpgCamera* c, int32_t percent);
void rpgCameraResetZoom(RpgCamera* c);
float rpgCameraGetScaleAt(const RpgCamera* c, float t);
float rpgCameraGetScale(const RpgCamera* c);

// Target moves; an axis value of 9999 or more leaves that axis alone.
void rpgCameraMoveTarget(RpgCamera* c, uint32_t kind, float x, float y, float z, float duration, bool restart,
                         bool relative);
void rpgCameraMoveTargetX(RpgCamera* c, uint32_t kind, float v, float duration, bool restart, bool relative);
void rpgCameraMoveTargetY(RpgCamera* c, uint32_t kind, float v, float duration, bool restart, bool relative);
void rpgCameraMoveTargetZ(RpgCamera* c, uint32_t kind, float v, float duration, bool restart, bool relative);
void rpgCameraUpdateTarget(RpgCamera* c, float step);
bool rpgCameraIsTargetMoving(const RpgCamera* c);
bool rpgCameraIsTargetXMoving(const RpgCamera* c);
bool rpgCameraIsTargetYMoving(const RpgCamera* c);
bool rpgCameraIsTargetZMoving(const RpgCamera* c);
float rpgCameraGetTargetProgress(const RpgCamera* c);

// Turns take the short way; a running turn makes a new one a no-op unless the reset form is used.
void rpgCameraTurnYaw(RpgCamera* c, float angle, float duration);
void rpgCameraTurnYawReset(RpgCamera* c, float angle, float duration);
bool rpgCameraIsYawTurning(const RpgCamera* c);
void rpgCameraTurnPitch(RpgCamera* c, float angle, float duration);
void rpgCameraTurnPitchReset(RpgCamera* c, float angle, float duration);
bool rpgCameraIsPitchTurning(const RpgCamera* c);
void rpgCameraUpdateAngles(RpgCamera* c, float step);
void rpgCameraSetPitch(RpgCamera* c, float angle);
void rpgCameraSetYaw(RpgCamera* c, float angle);

void rpgCameraSetDistance(RpgCamera* c, float distance);
void rpgCameraUpdateDistance(RpgCamera* c, float step);
void rpgCameraSetDistanceOffset(RpgCamera* c, float offset);
void rpgCameraSetDistanceOffset2(RpgCamera* c, float offset);

void rpgCameraPadControl(RpgCamera* c, const PadState* pad, float step, bool zoomEnabled, const RpgActor* actor);
void rpgCameraApply(RpgCamera* c);

void rpgCameraSaveGameCamera(RpgCamera* c);
void rpgCameraRestoreGameCamera(const RpgCamera* c);
void rpgCameraRestoreCameraOnly(const RpgCamera* c);
void rpgCameraRestoreLightsOnly(const RpgCamera* c);

void rpgCameraStartAuxTween(RpgCamera* c, float target, float duration);
void rpgCameraUpdateOverrideBlend(RpgCamera* c, float step);
float rpgCameraGetAuxValue(const RpgCamera* c);

// The movement stick turned by `angle`; false while it rests. Outputs may be null.
bool rpgCameraReadStick(float angle, float* x, float* y, float* magnitude);
bool rpgCameraReadStickCameraRelative(float* x, float* y, float* magnitude);

void rpgCameraClearState(RpgCamera* c);
bool rpgCameraIsPadLocked(const RpgCamera* c);
void rpgCameraSetPadLocked(RpgCamera* c, bool on);
void rpgCameraSetCollisionOff(RpgCamera* c, bool on);
void rpgCameraOffsetTarget(const RpgCamera* c);
void rpgCameraOffsetTarget2(const RpgCamera* c);

// ---- The shake block (also inside every actor) ----
void rpgOriginStartChannel(RpgOrigin* o, int32_t channel, uint8_t randomSwing, uint32_t kind, float start, float end,
                           float duration, int32_t swingCurve, float period);
void rpgOriginStartChannelFull(RpgOrigin* o, int32_t channel, uint8_t randomSwing, uint32_t kind, float start,
                               float end, float duration, int32_t swingCurve, float period);
void rpgOriginStartChannelSimple(RpgOrigin* o, int32_t channel, uint8_t randomSwing, uint32_t kind, float start,
                                 float end, float duration);
// Envelope only: the envelope value is computed at once.
void rpgOriginStartEnvelope(RpgOrigin* o, int32_t channel, uint8_t randomSwing, uint32_t kind, float start, float end,
                            float duration);
// A new period that keeps the swing's progress.
void rpgOriginSetPeriod(RpgOrigin* o, int32_t channel, float period);
void rpgOriginUpdate(RpgOrigin* o, float step);
bool rpgOriginIsSettled(const RpgOrigin* o);
bool rpgOriginIsSettled2(const RpgOrigin* o);
float rpgOriginGetEnvelopeValue(const RpgOrigin* o, int32_t channel);
float rpgOriginGetEnvelopeEnd(const RpgOrigin* o, int32_t channel);
float rpgOriginGetSwingValue(const RpgOrigin* o, int32_t channel);
