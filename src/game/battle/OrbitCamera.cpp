/*
 * Turns move, turn and zoom requests into curves or values held in an RpgCamera, then writes the
 * results to the game core's camera through gameCore setters. Start calls only set up a curve; the
 * matching update call steps it and writes its value. Pad input changes pitch and zoom without
 * limits, so rpgCameraApply has to follow it to bring them back into range. For a shake,
 * rpgOriginUpdate works out the offsets, rpgCameraUpdateTarget writes the plain target, and
 * rpgCameraOffsetTarget then adds the offsets to it.
 */
#include "game/battle/OrbitCamera.h"

#include <cmath>
#include <initializer_list>

#include "database/state/DbSettings.h"
#include "runtime/pad/Pad.h"
#include "runtime/util/Random.h"
#include "ui/pass/UiMouse.h"

namespace {

constexpr float kOcPi = 3.14159265358979f;
constexpr float kOcTwoPi = 2.0f * kOcPi;
constexpr float kOcTimeBand = 10000.0f;
// Radians per unit of mouse drag, 1/128: a drag of 64 turns the camera by 0.5 radians.
constexpr float kOcMouseTurn = 0.0078125f;

// The values are matched to the struct's fields by position, so reordering the fields changes the
// rates without a compile error.
constexpr RpgCameraRates kOcRates = {0.005f, 0.045f, 0.00875f, 0.02625f, 20.0f, 20.0f};

float ocRad(float degrees) { return degrees * kOcPi / 180.0f; }

// A curve with time 0 and duration 0 counts as finished, which is what makes a zero-length move or
// a cleared curve idle.
bool ocRunning(const TweenCurve& t) { return t.time < t.duration; }

// A time parked outside the band freezes the tween.
void ocAdvance(TweenCurve& t, float step) {
  // The band is tested before the step is added, so a finished curve that is still being stepped
  // stops growing just past 10000.
  if (t.time >= -kOcTimeBand && t.time <= kOcTimeBand) t.time += step;
}

TweenCurve ocCurve(uint32_t kind, float start, float end, float duration) {
  TweenCurve t;
  t.type = kind;
  t.start = start;
  t.end = end;
  t.time = 0.0f;
  t.duration = duration;
  t.amplitude = 0.0f;
  return t;
}

float ocClamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// t is not limited here: a zoom slightly above 1 gives a distance beyond far until rpgCameraApply
// clamps it.
float ocDistanceAt(const RpgCamera* c, float t) { return c->distanceNear + (c->distanceFar - c->distanceNear) * t; }

// The projection scale for a distance between the near and far settings.
float ocScaleForDistance(const RpgCamera* c, float d) {
  // Inverse of ocDistanceAt carried over to scale: with distances 10 to 30 and scales 1 to 2, a
  // distance of 20 gives 1 + 1 * 10 / 20 = 1.5.
  const float span = c->distanceFar - c->distanceNear;
  if (span == 0.0f) return c->scaleNear;  // a flat range has one scale, not a division by zero
  return c->scaleNear + (c->scaleFar - c->scaleNear) * (d - c->distanceNear) / span;
}

// Without restart only the end and the curve type change: start, time and duration carry on and
// the duration argument is ignored, so a move under way can be redirected. A relative move counts
// from the target currently in the game core, not from the old end.
void ocMoveAxis(TweenCurve& t, float current, uint32_t kind, float v, float duration, bool restart, bool relative) {
  if (v >= 9999.0f) return;
  t.end = relative ? current + v : v;
  if (restart) {
    t.start = current;
    t.time = 0.0f;
    t.duration = duration;
  }
  t.type = kind;
  t.amplitude = 0.0f;
}

// Shifts the start by a full turn when the goal is more than half a turn away. From 6.0 to 0.5,
// the start becomes 6.0 - 6.283 = -0.283, so the camera turns 0.783 forward instead of 5.5 back.
// With a positive duration the caller's value stays as it was until rpgCameraUpdateAngles runs.
void ocTurn(RpgCamera* c, float& value, TweenCurve& turn, float angle, float duration, void (*write)(float)) {
  if (ocRunning(turn)) return;
  float from = value;
  if (angle > from + kOcPi) {
    from += kOcTwoPi;
  } else if (angle < from - kOcPi) {
    from -= kOcTwoPi;
  }
  // No duration means a jump: the value takes the angle now, and the curve built below is finished
  // from the start.
  if (duration <= 0.0f) {
    value = angle;
    from = angle;
  }
  turn = ocCurve(kTweenEaseOut, from, angle, duration);
  // The start may have been shifted outside one turn, so it is wrapped before the game core gets
  // it.
  write(rpgAngleWrap(from));
  (void)c;
}

RpgOriginChannel* ocChannel(RpgOrigin* o, int32_t i) { return o != nullptr && i >= 0 && i <= 2 ? &o->channels[i] : nullptr; }
const RpgOriginChannel* ocChannel(const RpgOrigin* o, int32_t i) {
  return o != nullptr && i >= 0 && i <= 2 ? &o->channels[i] : nullptr;
}

}  // namespace

const RpgCameraRates& rpgCameraRates() { return kOcRates; }

// Corrects by one turn at most: -0.5 becomes 5.783 and 7.0 becomes 0.717, but an angle more than a
// full turn outside the range stays outside.
float rpgAngleWrap(float a) {
  if (a < 0.0f) return a + kOcTwoPi;
  if (a >= kOcTwoPi) return a - kOcTwoPi;
  return a;
}

// Leaves the near and far settings at zero, so rpgCameraSetRange and then rpgCameraSetZoom have to
// run before the distance and scale mean anything.
void rpgCameraInit(RpgCamera* c) {
  if (c == nullptr) return;
  *c = RpgCamera{};
  rpgActorOriginInit(&c->shake);
  c->zoom = 0.75f;
  c->overrideBlend = ocCurve(kTweenEaseOut, 0.0f, 0.0f, 0.0f);
}

// Only stores the settings. Distances in the camera stay as they were until a zoom, apply or
// distance update recomputes them. Near may be larger than far.
void rpgCameraSetRange(RpgCamera* c, float pitchNear, float pitchFar, float distanceNear, float distanceFar,
                       float scaleNear, float scaleFar) {
  if (c == nullptr) return;
  c->pitchNear = pitchNear;
  c->pitchFar = pitchFar;
  c->distanceNear = distanceNear;
  c->distanceFar = distanceFar;
  c->scaleNear = scaleNear;
  c->scaleFar = scaleFar;
}

float rpgCameraGetScaleAt(const RpgCamera* c, float t) {
  return c != nullptr ? c->scaleNear + (c->scaleFar - c->scaleNear) * t : 0.0f;
}
float rpgCameraGetScale(const RpgCamera* c) { return c != nullptr ? rpgCameraGetScaleAt(c, c->zoom) : 0.0f; }

// Puts the distance in force back to the full zoom distance, dropping any shortening. t is used as
// given; the percent form is the one that clamps.
void rpgCameraSetZoom(RpgCamera* c, float t) {
  if (c == nullptr) return;
  c->zoom = t;
  c->baseDistance = c->distance = ocDistanceAt(c, t);
  // The start pitch is always 0.4 of the range, whatever the zoom.
  gameCoreSetCameraPitch(ocRad(c->pitchNear + (c->pitchFar - c->pitchNear) * 0.4f));
  gameCoreSetCameraRoll(0.0f);
  gameCoreSetCameraDistance(c->baseDistance);
  gameCoreSetFovFromScale(rpgCameraGetScaleAt(c, t));
  // Both angles are read back from the game core so that later turns and pad input start from what
  // the core holds.
  c->pitch = gameCoreGetCameraPitch();
  c->yaw = gameCoreGetCameraYaw();
}

void rpgCameraSetZoomPercent(RpgCamera* c, int32_t percent) {
  // The cast comes before the division, so 75 gives 0.75 and not an integer 0. A percent of 150
  // ends up as 1.
  rpgCameraSetZoom(c, ocClamp(static_cast<float>(percent) / 100.0f, 0.0f, 1.0f));
}

void rpgCameraResetZoom(RpgCamera* c) { rpgCameraSetZoom(c, 0.75f); }

// ---- Target ----

void rpgCameraMoveTargetX(RpgCamera* c, uint32_t kind, float v, float duration, bool restart, bool relative) {
  if (c != nullptr) ocMoveAxis(c->targetX, gameCoreGetCameraTargetX(), kind, v, duration, restart, relative);
}
void rpgCameraMoveTargetY(RpgCamera* c, uint32_t kind, float v, float duration, bool restart, bool relative) {
  if (c != nullptr) ocMoveAxis(c->targetY, gameCoreGetCameraTargetY(), kind, v, duration, restart, relative);
}
void rpgCameraMoveTargetZ(RpgCamera* c, uint32_t kind, float v, float duration, bool restart, bool relative) {
  if (c != nullptr) ocMoveAxis(c->targetZ, gameCoreGetCameraTargetZ(), kind, v, duration, restart, relative);
}
void rpgCameraMoveTarget(RpgCamera* c, uint32_t kind, float x, float y, float z, float duration, bool restart,
                         bool relative) {
  rpgCameraMoveTargetX(c, kind, x, duration, restart, relative);
  rpgCameraMoveTargetY(c, kind, y, duration, restart, relative);
  rpgCameraMoveTargetZ(c, kind, z, duration, restart, relative);
}

void rpgCameraUpdateTarget(RpgCamera* c, float step) {
  if (c == nullptr) return;
  // Finished curves are stepped and written too, so the target is rebuilt from the curves on each
  // call. This removes the shake offset added last time and overrides a target set directly in the
  // game core.
  for (TweenCurve* t : {&c->targetX, &c->targetY, &c->targetZ}) ocAdvance(*t, step);
  gameCoreSetCameraTarget(tweenGetValue(c->targetX), tweenGetValue(c->targetY), tweenGetValue(c->targetZ));
}

bool rpgCameraIsTargetXMoving(const RpgCamera* c) { return c != nullptr && ocRunning(c->targetX); }
bool rpgCameraIsTargetYMoving(const RpgCamera* c) { return c != nullptr && ocRunning(c->targetY); }
bool rpgCameraIsTargetZMoving(const RpgCamera* c) { return c != nullptr && ocRunning(c->targetZ); }
bool rpgCameraIsTargetMoving(const RpgCamera* c) {
  return rpgCameraIsTargetXMoving(c) || rpgCameraIsTargetYMoving(c) || rpgCameraIsTargetZMoving(c);
}

// Averages the axes still moving. Rates of 0.5 and 0.9 give 0.7, but once the second axis finishes
// only the first counts, so the result can drop during a move.
float rpgCameraGetTargetProgress(const RpgCamera* c) {
  if (c == nullptr) return 1.0f;
  float sum = 0.0f;
  int32_t n = 0;
  for (const TweenCurve* t : {&c->targetX, &c->targetY, &c->targetZ}) {
    if (!ocRunning(*t)) continue;
    sum += tweenGetRate(*t);
    ++n;
  }
  return n == 0 ? 1.0f : sum / static_cast<float>(n);
}

// ---- Angles ----

void rpgCameraTurnYaw(RpgCamera* c, float angle, float duration) {
  if (c != nullptr) ocTurn(c, c->yaw, c->yawTurn, angle, duration, gameCoreSetCameraYaw);
}
void rpgCameraTurnYawReset(RpgCamera* c, float angle, float duration) {
  if (c == nullptr) return;
  // Clearing the curve makes it idle, which lets the new turn in; it starts from the yaw reached
  // so far.
  c->yawTurn = TweenCurve{};
  rpgCameraTurnYaw(c, angle, duration);
}
bool rpgCameraIsYawTurning(const RpgCamera* c) { return c != nullptr && ocRunning(c->yawTurn); }

void rpgCameraTurnPitch(RpgCamera* c, float angle, float duration) {
  if (c != nullptr) ocTurn(c, c->pitch, c->pitchTurn, angle, duration, gameCoreSetCameraPitch);
}
void rpgCameraTurnPitchReset(RpgCamera* c, float angle, float duration) {
  if (c == nullptr) return;
  c->pitchTurn = TweenCurve{};
  rpgCameraTurnPitch(c, angle, duration);
}
bool rpgCameraIsPitchTurning(const RpgCamera* c) { return c != nullptr && ocRunning(c->pitchTurn); }

// Acts only on running turns, so idle angles are left to pad input, while a running turn
// overwrites what the pad changed. The stored angle can lie outside one turn during a turn that
// crosses zero; only the value sent to the game core is wrapped.
void rpgCameraUpdateAngles(RpgCamera* c, float step) {
  if (c == nullptr) return;
  if (ocRunning(c->yawTurn)) {
    ocAdvance(c->yawTurn, step);
    c->yaw = tweenGetValue(c->yawTurn);
    gameCoreSetCameraYaw(rpgAngleWrap(c->yaw));
  }
  if (ocRunning(c->pitchTurn)) {
    ocAdvance(c->pitchTurn, step);
    c->pitch = tweenGetValue(c->pitchTurn);
    gameCoreSetCameraPitch(rpgAngleWrap(c->pitch));
  }
}

void rpgCameraSetPitch(RpgCamera* c, float angle) {
  if (c == nullptr) return;
  c->pitch = rpgAngleWrap(angle);
  gameCoreSetCameraPitch(c->pitch);
}

void rpgCameraSetYaw(RpgCamera* c, float angle) {
  if (c == nullptr) return;
  c->yaw = rpgAngleWrap(angle);
  gameCoreSetCameraYaw(c->yaw);
}

// ---- Distance ----

void rpgCameraSetDistance(RpgCamera* c, float x) {
  if (c == nullptr) return;
  float written = x;
  if (x > c->distance) {
    if (!ocRunning(c->distanceTween) && std::fabs(c->distance - x) > c->baseDistance * 0.125f) {
      // Moving far out is smoothed towards the zoom's distance; the distance in force stays.
      c->distanceTween = ocCurve(kTweenEaseOut, c->distance, c->baseDistance, kOcRates.distanceSmoothFrames);
      // The first frame is counted here, so the value written below has already begun to move.
      c->distanceTween.time += 1.0f;
      written = tweenGetValue(c->distanceTween);
    } else {
      c->distance = x;
    }
  } else {
    c->distanceTween = TweenCurve{};
    c->distance = x;
  }
  gameCoreSetCameraDistance(written);
  // The scale follows the distance just written, whereas rpgCameraUpdateDistance takes it from the
  // zoom.
  gameCoreSetFovFromScale(ocScaleForDistance(c, written));
}

// Writes the zoom's distance or the smoothing curve's value, plus the offset, and does not use the
// distance in force. Whichever of this and rpgCameraSetDistance runs last in a frame decides what
// the game core keeps.
void rpgCameraUpdateDistance(RpgCamera* c, float step) {
  if (c == nullptr) return;
  c->baseDistance = ocDistanceAt(c, c->zoom);
  float d = c->baseDistance;
  if (ocRunning(c->distanceTween)) {
    ocAdvance(c->distanceTween, step);
    d = tweenGetValue(c->distanceTween);
    c->baseDistance = c->distanceTween.end;
  }
  gameCoreSetCameraDistance(c->distanceOffset + d);
  gameCoreSetFovFromScale(rpgCameraGetScale(c));
}

// Takes effect at the next rpgCameraUpdateDistance; rpgCameraSetDistance does not add it.
void rpgCameraSetDistanceOffset(RpgCamera* c, float offset) {
  if (c != nullptr) c->distanceOffset = offset;
}
void rpgCameraSetDistanceOffset2(RpgCamera* c, float offset) { rpgCameraSetDistanceOffset(c, offset); }

// ---- Control ----

void rpgCameraPadControl(RpgCamera* c, const PadState* pad, float step, bool zoomEnabled, const RpgActor* actor) {
  if (c == nullptr || pad == nullptr || c->padLocked != 0) return;
  // Camera speed picks a point between the lowest and highest rate: 50 gives 0.005 + 0.04 * 0.5 =
  // 0.025 radians a frame, times the stick value.
  const float s = static_cast<float>(dbGetConfigCameraSpeed()) * 0.01f;
  const float r = (kOcRates.turnMin + (kOcRates.turnMax - kOcRates.turnMin) * s) * step;
  float pitchChange = r * padGetAnalog(pad, 0, 1);
  float yawChange = r * padGetAnalog(pad, 0, 0);
  float dx = 0.0f;
  float dy = 0.0f;
  // A drag replaces the stick's change instead of adding to it, and is not scaled by camera speed
  // or frame step.
  if (uiMouseDrag(&dx, &dy) == 1) {
    pitchChange = dy * kOcMouseTurn;
    yawChange = dx * kOcMouseTurn;
  }
  // The X setting reverses pitch and the Y setting reverses yaw, for stick and mouse alike.
  if (dbGetConfigCameraInvertX() != 0) pitchChange = -pitchChange;
  if (dbGetConfigCameraInvertY() != 0) yawChange = -yawChange;
  // Pitch is left unwrapped on purpose: a value just below zero has to stay below the lower limit,
  // since wrapping would send it near a full turn and the clamp would pick the upper limit.
  c->pitch += pitchChange;
  c->yaw = rpgAngleWrap(c->yaw + yawChange);
  gameCoreSetCameraPitch(c->pitch);
  gameCoreSetCameraYaw(c->yaw);
  if (actor != nullptr && padGetTrigger(pad, kRpgCameraBehindButton) != 0) {
    // The goal is half a turn from the actor's heading, kept within one turn: 1.0 gives 4.14 and
    // 4.0 gives 0.86. A press during a running yaw turn has no effect.
    const float y = actor->rotation[1];
    rpgCameraTurnYaw(c, y < kOcPi ? y + kOcPi : y - kOcPi, kOcRates.turnBehindFrames);
  }
  if (!zoomEnabled) return;
  const float z = (kOcRates.zoomMin + (kOcRates.zoomMax - kOcRates.zoomMin) * s) * step;
  const int32_t w = uiMouseWheel();
  // Only the buttons themselves zoom: the stick that walks the leader also sets the up and down bits,
  // and walking forward would otherwise pull the camera in to its nearest.
  const uint32_t buttons = padGetHoldMasked(pad);
  float change = 0.0f;
  // Zoom in wins over everything, then wheel down, then zoom out, then wheel up. The wheel triples
  // the speed, and with the zoom-in button held it does so in either direction.
  if ((buttons & kRpgCameraZoomInButton) != 0) {
    change = w != 0 ? -3.0f * z : -z;
  } else if (w < 0) {
    change = -3.0f * z;
  } else if ((buttons & kRpgCameraZoomOutButton) != 0) {
    change = w > 0 ? 3.0f * z : z;
  } else if (w > 0) {
    change = 3.0f * z;
  }
  if (change == 0.0f) return;
  // The distance in force moves by the same amount as the base, so a shortened camera keeps its
  // gap: base 20 to 21 takes distance 15 to 16.
  const float oldBase = c->baseDistance;
  c->zoom += change;
  c->baseDistance = ocDistanceAt(c, c->zoom);
  c->distance += c->baseDistance - oldBase;
  // The hook runs before the zoom is clamped, so it can see a value slightly outside 0 to 1.
  if (c->onZoomChanged != nullptr) c->onZoomChanged(c);
}

void rpgCameraApply(RpgCamera* c) {
  if (c == nullptr) return;
  // The limits are sorted first because the near pitch may be the larger one.
  const float lo = ocRad(c->pitchNear < c->pitchFar ? c->pitchNear : c->pitchFar);
  const float hi = ocRad(c->pitchNear < c->pitchFar ? c->pitchFar : c->pitchNear);
  c->pitch = ocClamp(c->pitch, lo, hi);
  c->yaw = rpgAngleWrap(c->yaw);
  c->zoom = ocClamp(c->zoom, 0.0f, 1.0f);
  // Takes back the distance gained by zooming past an end. With distances 10 to 30, a zoom of 1.02
  // had made the base 30.4; it returns to 30 and the distance in force drops by 0.4.
  const float oldBase = c->baseDistance;
  c->baseDistance = ocDistanceAt(c, c->zoom);
  c->distance += c->baseDistance - oldBase;
  gameCoreSetCameraPitch(c->pitch);
  gameCoreSetCameraYaw(c->yaw);
}

// ---- Saved camera ----

void rpgCameraSaveGameCamera(RpgCamera* c) {
  if (c == nullptr) return;
  gameCoreSaveCamera(&c->savedCamera);
  gameCoreSaveLights(&c->savedLights);
}
void rpgCameraRestoreCameraOnly(const RpgCamera* c) {
  if (c != nullptr) gameCoreRestoreCamera(&c->savedCamera);
}
void rpgCameraRestoreLightsOnly(const RpgCamera* c) {
  if (c != nullptr) gameCoreRestoreLights(&c->savedLights);
}
void rpgCameraRestoreGameCamera(const RpgCamera* c) {
  rpgCameraRestoreCameraOnly(c);
  rpgCameraRestoreLightsOnly(c);
}

// ---- Override blend ----

void rpgCameraStartAuxTween(RpgCamera* c, float target, float duration) {
  if (c == nullptr) return;
  // The current value is read before the curve is replaced, so a new blend can interrupt a running
  // one and continue from where it stands.
  c->overrideBlend = ocCurve(kTweenInOut, tweenGetValue(c->overrideBlend), target, duration);
}
void rpgCameraUpdateOverrideBlend(RpgCamera* c, float step) {
  if (c != nullptr && ocRunning(c->overrideBlend)) ocAdvance(c->overrideBlend, step);
}
float rpgCameraGetAuxValue(const RpgCamera* c) { return c != nullptr ? tweenGetValue(c->overrideBlend) : 0.0f; }

// ---- Stick ----

bool rpgCameraReadStick(float angle, float* x, float* y, float* magnitude) {
  // Outputs are cleared first, so a resting stick leaves zeros and not old values.
  for (float* out : {x, y, magnitude}) {
    if (out != nullptr) *out = 0.0f;
  }
  const PadState* pad = padGet(0);
  const float sx = padGetAnalog(pad, 1, 0);
  const float sy = padGetAnalog(pad, 1, 1);
  const float m = std::sqrt(sx * sx + sy * sy);
  // Readings shorter than 0.01 count as rest. The length is taken before the rotation, which does
  // not change it.
  if (m < 0.01f) return false;
  if (x != nullptr) *x = std::cos(angle) * sx - std::sin(angle) * sy;
  if (y != nullptr) *y = std::cos(angle) * sy + std::sin(angle) * sx;
  if (magnitude != nullptr) *magnitude = m;
  return true;
}

// Uses the yaw held by the game core, so it needs no RpgCamera and follows whatever wrote the yaw
// last.
bool rpgCameraReadStickCameraRelative(float* x, float* y, float* magnitude) {
  return rpgCameraReadStick(-gameCoreGetCameraYaw(), x, y, magnitude);
}

// Resets the shake alone; angles, zoom and running curves are kept.
void rpgCameraClearState(RpgCamera* c) {
  if (c != nullptr) rpgActorOriginInit(&c->shake);
}
bool rpgCameraIsPadLocked(const RpgCamera* c) { return c != nullptr && c->padLocked != 0; }
// The lock stops turning, zooming and the zoom hook in rpgCameraPadControl, but turns already
// running go on in rpgCameraUpdateAngles.
void rpgCameraSetPadLocked(RpgCamera* c, bool on) {
  if (c != nullptr) c->padLocked = on ? 1 : 0;
}
void rpgCameraSetCollisionOff(RpgCamera* c, bool on) {
  if (c != nullptr) c->collisionOff = on ? 1 : 0;
}

// Adds to the target already in the game core, so it belongs once after each
// rpgCameraUpdateTarget; repeated calls without one would pile the offset up.
void rpgCameraOffsetTarget(const RpgCamera* c) {
  if (c == nullptr) return;
  gameCoreSetCameraTarget(gameCoreGetCameraTargetX() + c->shake.offset[0],
                          gameCoreGetCameraTargetY() + c->shake.offset[1],
                          gameCoreGetCameraTargetZ() + c->shake.offset[2]);
}
void rpgCameraOffsetTarget2(const RpgCamera* c) { rpgCameraOffsetTarget(c); }

// ---- Shake ----

void rpgOriginStartChannel(RpgOrigin* o, int32_t channel, uint8_t randomSwing, uint32_t kind, float start, float end,
                           float duration, int32_t swingCurve, float period) {
  RpgOriginChannel* ch = ocChannel(o, channel);
  if (ch == nullptr) return;
  ch->randomSwing = randomSwing;
  ch->envelope = ocCurve(kind, start, end, duration);
  // Equal envelope values make the swing's scale 1 at the start. An envelope starting at 0 holds
  // the channel still until the next swing begins.
  ch->envelopeValue = ch->swingEnvelope = tweenGetValue(ch->envelope);
  // Keeps the swing's progress under the new period: time 5 of 20 becomes 10 of 40. The test
  // avoids dividing by zero before a first swing exists.
  if (ch->swing.duration != 0.0f) ch->swing.time *= period / ch->swing.duration;
  ch->swing.duration = period;
  ch->period = period;
  ch->swingCurve = swingCurve;
}

void rpgOriginStartChannelFull(RpgOrigin* o, int32_t channel, uint8_t randomSwing, uint32_t kind, float start,
                               float end, float duration, int32_t swingCurve, float period) {
  rpgOriginStartChannel(o, channel, randomSwing, kind, start, end, duration, swingCurve, period);
}

// A period of 0 makes each update with a forward step begin a new swing.
void rpgOriginStartChannelSimple(RpgOrigin* o, int32_t channel, uint8_t randomSwing, uint32_t kind, float start,
                                 float end, float duration) {
  rpgOriginStartChannel(o, channel, randomSwing, kind, start, end, duration, kTweenLinear, 0.0f);
}

// Leaves the swing and its reference envelope alone, so a swing under way is rescaled: a reference
// of 4 and a new value of 2 halve it.
void rpgOriginStartEnvelope(RpgOrigin* o, int32_t channel, uint8_t randomSwing, uint32_t kind, float start, float end,
                            float duration) {
  RpgOriginChannel* ch = ocChannel(o, channel);
  if (ch == nullptr) return;
  ch->randomSwing = randomSwing;
  ch->envelope = ocCurve(kind, start, end, duration);
  ch->envelopeValue = tweenGetValue(ch->envelope);
}

void rpgOriginSetPeriod(RpgOrigin* o, int32_t channel, float period) {
  RpgOriginChannel* ch = ocChannel(o, channel);
  if (ch == nullptr) return;
  if (ch->swing.duration != 0.0f) ch->swing.time *= period / ch->swing.duration;
  ch->swing.duration = period;
  ch->period = period;
}

// Each axis swings between extremes sized by its envelope. swingEnvelope holds the envelope from
// when the swing began, and the ratio to the present value lets a fading shake shrink in
// mid-swing.
void rpgOriginUpdate(RpgOrigin* o, float step) {
  if (o == nullptr) return;
  for (int32_t i = 0; i < 3; ++i) {
    RpgOriginChannel& ch = o->channels[i];
    ocAdvance(ch.envelope, step);
    ch.envelopeValue = tweenGetValue(ch.envelope);
    ocAdvance(ch.swing, step);
    if (ch.swing.time >= ch.swing.duration) {
      // Starts the new swing where the scaled old one ended, avoiding a jump. An end of 4 set at
      // envelope 4, with the envelope now 3, gives a start of 3.
      const float f = ch.swingEnvelope != 0.0f ? ch.envelopeValue / ch.swingEnvelope : 0.0f;
      const float from = ch.swing.end * f;
      float to = 0.0f;
      if (ch.randomSwing != 0) {
        // Picks a side at random, then an extreme between half and all of the envelope: for 4,
        // between 2 and 4 on either side.
        const float e = randLookRange(0, 1) == 0 ? -ch.envelopeValue : ch.envelopeValue;
        to = randLookRangeF(e * 0.5f, e);
      } else {
        // Sides alternate by flipping the sign, which has to be nonzero already, since 0 would
        // keep the goal at 0.
        ch.sign = -ch.sign;
        to = ch.sign * ch.envelopeValue;
      }
      ch.swing = ocCurve(static_cast<uint32_t>(ch.swingCurve), from, to, ch.period);
      ch.swingEnvelope = ch.envelopeValue;
    }
    const float k = ch.swingEnvelope != 0.0f ? ch.envelopeValue / ch.swingEnvelope : 0.0f;
    // A copy is scaled so that the factor does not build up in the stored swing from frame to
    // frame.
    TweenCurve scaled = ch.swing;
    scaled.start *= k;
    scaled.end *= k;
    o->offset[i] = tweenGetValue(scaled);
  }
}

// Looks at where the envelopes end, not at their present values: a shake fading to 0 counts as
// settled from its first frame, while one that holds at 1 does not.
bool rpgOriginIsSettled(const RpgOrigin* o) {
  if (o == nullptr) return true;
  for (const RpgOriginChannel& ch : o->channels) {
    if (std::fabs(ch.envelope.end) > 0.01f) return false;
  }
  return true;
}
bool rpgOriginIsSettled2(const RpgOrigin* o) { return rpgOriginIsSettled(o); }

float rpgOriginGetEnvelopeValue(const RpgOrigin* o, int32_t channel) {
  const RpgOriginChannel* ch = ocChannel(o, channel);
  return ch != nullptr ? ch->envelopeValue : 0.0f;
}
float rpgOriginGetEnvelopeEnd(const RpgOrigin* o, int32_t channel) {
  const RpgOriginChannel* ch = ocChannel(o, channel);
  return ch != nullptr ? ch->envelope.end : 0.0f;
}
// Gives the swing before envelope scaling, so it can differ from the offset added to the target.
float rpgOriginGetSwingValue(const RpgOrigin* o, int32_t channel) {
  const RpgOriginChannel* ch = ocChannel(o, channel);
  return ch != nullptr ? tweenGetValue(ch->swing) : 0.0f;
}
