// Setting up a face's controllers and the operations that start, stop and tune them.

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "portrait/control/MpControl.h"
#include "base/Log.h"
#include "portrait/face/MpFace.h"

namespace mp_control_api {

// Not-a-number is held to the low end.
float limitTo(float v, float lo, float hi) { return !(v >= lo) ? lo : v > hi ? hi : v; }

// Passes the condition through and records the error when it is false, so a setter can test
// everything in one expression and return before it changes anything.
bool argument(bool ok) {
  if (!ok) mpSetError(MP_ERR_ARGUMENT);
  return ok;
}

// The phase array stands for all the arrays: mpInitControllers either allocates every one or
// releases them all again, and releasing sets the pointer to null.
bool prepared(const MpFace* face) { return face != nullptr && face->idle.phase != nullptr; }

template <typename T>
void freeArray(T*& block) {
  mpFree(block);
  block = nullptr;
}

// The float settings by number; zero is refused where it would divide.
float* floatSetting(MpFace* face, int32_t number, bool& zeroAllowed) {
  zeroAllowed = false;
  switch (number) {
    // These scale an interval. Zero would make it run out at every update, so it is refused like a
    // divisor.
    case 3: case 4: case 5: return &face->sway[number - 3].intervalScale;
    // Zero amplitude is a legal way to keep a sway still.
    case 6: case 7: case 8: zeroAllowed = true; return &face->sway[number - 6].amplitude;
    case 10: return &face->blink.intervalScale;
    case 13: return &face->gaze.intervalScale;
    case 14: zeroAllowed = true; return &face->gaze.limitX;
    case 15: zeroAllowed = true; return &face->gaze.limitY;
    // Both are divided by in updateIdle.
    case 17: return &face->idle.speedDiv;
    case 18: return &face->idle.breathDiv;
    default: return nullptr;
  }
}

// Shares one numbering with floatSetting but no number, so asking for a setting through the wrong
// type gives null and is refused.
int32_t* intSetting(MpFace* face, int32_t number) {
  switch (number) {
    case 0: case 1: case 2: return &face->sway[number].enabled;
    case 9: return &face->blink.enabled;
    case 12: return &face->gaze.enabled;
    case 16: return &face->idle.on;
    case 20: return &face->idle.breathOn;
    default: return nullptr;
  }
}

// A setting that may not be zero may not be subnormal either: as a divisor it overflows all the same.
bool storeFloat(MpFace* face, int32_t number, float value) {
  bool zeroAllowed = false;
  float* slot = floatSetting(face, number, zeroAllowed);
  // Infinities are refused along with not-a-number, also for settings that may be zero.
  if (slot == nullptr || !std::isfinite(value)) return false;
  if (!zeroAllowed && std::fpclassify(value) != FP_NORMAL) return false;
  *slot = value;
  return true;
}

// The sum must be above 0 and fit 32 bits, because updateBlink adds the weights as int32 and takes
// a remainder by the sum. It is therefore checked in 64 bits. Refused weights leave the old ones
// in place.
bool storeKindWeights(MpFace* face, const int32_t values[3]) {
  if (values[0] < 0 || values[1] < 0 || values[2] < 0) return false;
  if (static_cast<int64_t>(values[0]) + values[1] + values[2] <= 0 ||
      static_cast<int64_t>(values[0]) + values[1] + values[2] > INT32_MAX)
    return false;
  std::memcpy(face->blink.kindWeight, values, 12);
  return true;
}

// Aims a tween at a new target from wherever it is now, so a change in mid-motion does not jump.
// The caller must also set the duration and clear the start.
void look(MpTweenValue& v, float target) {
  v.from = v.cur;
  v.to = target;
}

}  // namespace mp_control_api

using namespace mp_control_api;

// Brings all controllers to their defaults and gives the face its per-expression arrays, each of
// numExpr elements. It can be called again on a prepared face, which loses everything set since.
bool mpInitControllers(MpFace* face) {
  if (face == nullptr) {
    mpSetError(MP_ERR_ARGUMENT);
    return false;
  }
  // Frees the arrays of an earlier call, which the allocations below would otherwise leak. The
  // pointers must therefore be null or valid on entry.
  mpReleaseControllers(face);
  const int32_t n = face->numExpr;
  MpIdle& d = face->idle;
  d.animOn = static_cast<int32_t*>(mpAllocZero(n, 4));
  d.startTime = static_cast<int32_t*>(mpAllocZero(n, 4));
  d.delay = static_cast<int32_t*>(mpAllocZero(n, 4));
  d.speed = static_cast<float*>(mpAllocZero(n, 4));
  d.amplitude = static_cast<float*>(mpAllocZero(n, 4));
  d.phase = static_cast<float*>(mpAllocZero(n, 4));
  d.output = static_cast<float*>(mpAllocZero(n, 4));
  d.gain = static_cast<float*>(mpAllocZero(n, 4));
  MpExprBlend& b = face->exprBlend;
  b.cur = static_cast<float*>(mpAllocZero(n, 4));
  b.from = static_cast<float*>(mpAllocZero(n, 4));
  b.to = static_cast<float*>(mpAllocZero(n, 4));
  face->out.weights = static_cast<float*>(mpAllocZero(n, 4));
  // All allocations are tried first and checked together; the release copes with a mixture of
  // blocks and nulls, so no partly prepared face remains.
  if (d.animOn == nullptr || d.startTime == nullptr || d.delay == nullptr || d.speed == nullptr ||
      d.amplitude == nullptr || d.phase == nullptr || d.output == nullptr || d.gain == nullptr || b.cur == nullptr ||
      b.from == nullptr || b.to == nullptr || face->out.weights == nullptr) {
    mpReleaseControllers(face);
    mpSetError(MP_ERR_MEMORY);
    return false;
  }
  const int32_t ease[3] = {2, 1, 1};
  for (int32_t a = 0; a < 3; ++a) {
    face->sway[a] = MpSway{};
    face->sway[a].enabled = 1;
    face->sway[a].intervalScale = 1.0f;
    face->sway[a].amplitude = 6.0f;
    face->sway[a].easeType = ease[a];
  }
  face->blink = MpBlink{};
  face->blink.enabled = 1;
  face->blink.intervalScale = 1.0f;
  // With weights 5, 1 and 1, five blinks in seven are of kind 0 on average.
  face->blink.kindWeight[0] = 5;
  face->blink.kindWeight[1] = face->blink.kindWeight[2] = 1;
  face->gaze = MpGaze{};
  face->gaze.enabled = 1;
  face->gaze.intervalScale = 1.0f;
  face->gaze.limitX = 0.1f;
  face->gaze.limitY = 0.05f;
  d.on = d.breathOn = 1;
  d.active = d.stopping = d.stopStarted = d.stopStart = 0;
  d.stopDuration = 0;
  d.speedDiv = d.breathDiv = 1.0f;
  for (int32_t i = 0; i < n; ++i) {
    // The sine of -90 degrees is -1, so outputs 0, 1 and 4 begin at their lowest value: 0.3 * -1 +
    // 0.3 = 0.
    d.phase[i] = -90.0f;
    d.speed[i] = d.amplitude[i] = 1.0f;
    d.gain[i] = 1.0f;
  }
  face->headTween = MpPoseTween{};
  // The target is set along with the present value, because a finished tween copies its target
  // over the present value at each update.
  face->headTween.w.cur = face->headTween.w.to = 1.0f;
  face->bodyTween = MpPoseTween{};
  face->look = MpLook{};
  face->look.weight.cur = face->look.weight.to = 1.0f;
  // In the order of mpGetLookLimits. The last one is negative so that a downward angle, itself
  // negative, gives a positive eyelid floor.
  const float limits[7] = {0.07f, -0.07f, 0.05f, -0.05f, 8.0f, -8.0f, -0.0375f};
  mpSetLookLimits(face, limits);
  face->eyeTarget = MpEyeTarget{};
  face->eyeTarget.weight.cur = face->eyeTarget.weight.to = 1.0f;
  b.weight = MpTweenValue{1.0f, 0.0f, 1.0f};
  b.elapsed = b.start = b.duration = 0;
  MpClipPlayer& c = face->clip;
  c = MpClipPlayer{};
  // Weight 1 leaves the mouth expressions wholly to the other animation until a clip fades in.
  c.weight.cur = 1.0f;
  c.layerSlot[0] = 5;
  c.layerSlot[1] = 6;
  c.layerSlot[2] = 7;
  face->fadeTween = MpFadeTween{};
  face->fadeTween.complement = 1.0f;
  face->blinkShot = MpBlinkShot{};
  face->motion = MpMotionPlayer{};
  face->preset = MpPresetPlayer{};
  for (int32_t k = 0; k < kMpPartKeys; ++k) {
    face->fadeIn[k][0] = face->fadeOut[k][0] = 1.0f;
    face->fadeIn[k][1] = face->fadeOut[k][1] = 0.0f;
  }
  // Makes the next mpUpdateFace count as the first, so it measures no time from before.
  face->lastTime = 0;
  face->presetActive = 0;
  return true;
}

// Frees the arrays and sets their pointers to null, after which prepared() is false and the
// functions that need the arrays refuse the face.
void mpReleaseControllers(MpFace* face) {
  if (face == nullptr) return;
  MpIdle& d = face->idle;
  freeArray(d.animOn);
  freeArray(d.startTime);
  freeArray(d.delay);
  freeArray(d.speed);
  freeArray(d.amplitude);
  freeArray(d.phase);
  freeArray(d.output);
  freeArray(d.gain);
  freeArray(face->exprBlend.cur);
  freeArray(face->exprBlend.from);
  freeArray(face->exprBlend.to);
  freeArray(face->out.weights);
  // The motion player's work arrays go with the controllers whose output they blend.
  mpFree(face->motion.work);
  face->motion.work = nullptr;
  // The size goes to 0 with the block, so the two always agree.
  face->motion.workSize = 0;
}

// The caller's own expression ends a preset: with the pending marks cleared, a running clip can no
// longer start the preset's blends over it.
int32_t mpSetExpression(MpFace* face, int32_t duration, const float* weights, float globalWeight) {
  if (!argument(prepared(face) && duration > 0 && weights != nullptr)) return 0;
  mpStartBlend(face, duration, weights, globalWeight);
  face->presetActive = 0;
  face->preset.pendingStart = face->preset.pendingEnd = 0;
  return 1;
}

int32_t mpGetExpressionState(const MpFace* face, uint32_t t) {
  if (face == nullptr) return 0;
  const MpExprBlend& b = face->exprBlend;
  // mpStartBlend leaves the start at 0 until the next mpUpdateFace, so a blend that was only just
  // requested reports 0.
  if (b.start == 0) return 0;
  const int32_t e = static_cast<int32_t>(t - static_cast<uint32_t>(b.start));
  if (e < 0 || e == b.duration) return 0;
  return e < b.duration ? 1 : 2;
}

// Blends to the row's end weights at once. The row stays active, and a clip started later plays
// its start and end blends through updatePresets.
int32_t mpApplyPreset(MpFace* face, int32_t row) {
  if (!prepared(face) || face->presetNum <= 0 || row >= face->presetNum) return -1;
  if (row == -2) return face->presetNum;
  if (row < 0) {
    // Null weights stand for all zeros, and the global weight 0 fades out the idle expressions as
    // well.
    mpStartBlend(face, 500, nullptr, 0.0f);
    face->presetActive = 0;
    face->preset.pendingStart = face->preset.pendingEnd = 0;
    return 1;
  }
  const MpPreset& p = face->presetRow[row];
  float* weights = static_cast<float*>(mpAllocZero(face->numExpr, 4));
  if (weights == nullptr) {
    mpSetError(MP_ERR_MEMORY);
    return -1;
  }
  for (int32_t i = 0; i < p.count; ++i) weights[p.index[i]] = p.endWeights[i];
  mpStartBlend(face, p.duration, weights, p.weight);
  mpFree(weights);
  face->presetActive = 1;
  face->preset.row = row;
  // Nothing is timed until a clip starts; mpStartClip then sets both marks.
  face->preset.pendingStart = face->preset.pendingEnd = 0;
  return 1;
}

// Arms a clip without needing the time: the start of 0 makes the next update its beginning. The
// fades are at least 1 ms, and count and rate must be above 0 because the length is computed from
// them.
int32_t mpStartClip(MpFace* face, MpClip* clip, int32_t fadeIn, int32_t fadeOut) {
  if (!argument(prepared(face) && clip != nullptr && fadeIn >= 1 && fadeOut >= 1 && clip->count > 0 && clip->rate > 0 &&
                clip->samples != nullptr))
    return 0;
  // The limited gain is written back into the caller's clip.
  clip->gain = limitTo(clip->gain, 0.0f, 1.0f);
  MpClipPlayer& c = face->clip;
  // Durations stay far inside int32 so fade-in + duration + fade-out cannot wrap.
  const int64_t duration = static_cast<int64_t>(clip->count) * 1000 / clip->rate;
  // The three lengths are each held to 536870911, so their sum of at most 1610612733 fits an
  // int32. An ordinary clip of 24000 samples at 8000 per second lasts 3000 ms.
  c.duration = static_cast<int32_t>(duration > (INT32_MAX / 4) ? INT32_MAX / 4 : duration);
  // Starting while another clip plays or fades goes on from the present weight instead of jumping
  // back to 1.
  c.weight.from = c.weight.cur;
  c.weight.to = 0.0f;
  c.fadeIn = fadeIn > INT32_MAX / 4 ? INT32_MAX / 4 : fadeIn;
  c.fadeOut = fadeOut > INT32_MAX / 4 ? INT32_MAX / 4 : fadeOut;
  c.lip = MpLipTrack{};
  // Only the pointer is kept, so the clip and its samples must stay alive until mpStopClip or
  // until another clip replaces it.
  c.data = clip;
  c.progress = limitTo(clip->startProgress, 0.0f, 1.0f);
  c.state = kMpClipIdle;
  c.restart = 0;
  c.start = c.elapsed = 0;
  // Lets an active preset blend once near the clip's start and once near its end.
  if (face->presetActive != 0) face->preset.pendingStart = face->preset.pendingEnd = 1;
  return 1;
}

void mpStopClip(MpFace* face) {
  if (face == nullptr) return;
  MpClipPlayer& c = face->clip;
  // With no lengths left, the next update falls through to the branch after the end. That returns
  // the mouth to the other animation at once, without a fade-out, and keeps the stopped state.
  c.duration = c.fadeIn = c.fadeOut = 0;
  c.state = kMpClipStopped;
  // The caller frees the clip's data after stopping it.
  c.data = nullptr;
}

void mpPauseClip(MpFace* face) {
  if (face != nullptr) face->clip.state = kMpClipPaused;
}

// Goes on from the stored progress, not from the old start time. The restart places elapsed behind
// the fade-in, so a resumed clip does not fade in again.
void mpResumeClip(MpFace* face) {
  if (face == nullptr) return;
  face->clip.restart = 1;
  face->clip.state = kMpClipPlaying;
}

// Only notes the place; the next update moves the start to match it and resets the lip track,
// whose times belong to the old place.
void mpSeekClip(MpFace* face, float progress) {
  if (face == nullptr) return;
  face->clip.progress = limitTo(progress, 0.0f, 1.0f);
  face->clip.restart = 1;
}

float mpGetClipProgress(const MpFace* face) { return face != nullptr ? face->clip.progress : 0.0f; }
int32_t mpGetClipState(const MpFace* face) { return face != nullptr ? face->clip.state : kMpClipIdle; }

// Advances the same clip state that mpUpdateFace uses, but not the face's last update time.
// Nothing is written for a face without arrays.
void mpGetClipMouth(MpFace* face, uint32_t t, float out[3]) {
  if (!prepared(face) || out == nullptr) return;
  mpUpdateClip(face, t);
  for (int32_t s = 0; s < 3; ++s) out[s] = face->clip.lip.mouth[s];
}

int32_t mpSetLayerSlots(MpFace* face, int32_t a, int32_t b, int32_t c) {
  if (face == nullptr) return -1;
  // All three are checked before any is stored, so a refused call leaves the old slots whole.
  // writeOutput uses them as indexes without a further check.
  for (int32_t x : {a, b, c})
    if (x < 0 || x >= face->numExpr) return -1;
  face->clip.layerSlot[0] = a;
  face->clip.layerSlot[1] = b;
  face->clip.layerSlot[2] = c;
  return 1;
}

namespace mp_control_api {

// Head and body share this through a pointer to the member to change. A duration of 0 is allowed:
// the next update then goes straight to the target. No per-expression array is touched, so the
// face need not be prepared.
int32_t startPose(MpFace* face, MpPoseTween MpFace::*tween, int32_t duration, const float xyz[3], float w) {
  if (!argument(face != nullptr && duration >= 0 && xyz != nullptr)) return 0;
  MpPoseTween& p = face->*tween;
  look(p.x, xyz[0]);
  look(p.y, xyz[1]);
  look(p.z, xyz[2]);
  look(p.w, limitTo(w, 0.0f, 1.0f));
  p.duration = duration;
  p.start = p.elapsed = 0;
  return 1;
}

}  // namespace mp_control_api

int32_t mpSetHeadPose(MpFace* face, int32_t duration, const float xyz[3], float w) {
  return startPose(face, &MpFace::headTween, duration, xyz, w);
}

int32_t mpSetBodyPose(MpFace* face, int32_t duration, const float xyz[3], float w) {
  return startPose(face, &MpFace::bodyTween, duration, xyz, w);
}

int32_t mpSetLookAt(MpFace* face, int32_t duration, const float point[2], float weight) {
  if (!argument(face != nullptr && duration >= 0 && point != nullptr)) return 0;
  MpLook& l = face->look;
  // Maps 0..1 to -1..1 with 0.5 as straight ahead. For a point of (0.75, 0.5), px is 0.5: the
  // shift of 0.1 is held to the default 0.07, and angleY becomes -5 degrees.
  const float px = 2.0f * point[0] - 1.0f, py = 2.0f * point[1] - 1.0f;
  look(l.shiftX, limitTo(px * 0.2f, l.minShiftX, l.maxShiftX));
  look(l.shiftY, limitTo(py * 0.1f, l.minShiftY, l.maxShiftY));
  look(l.angleX, limitTo(py * 10.0f, l.minAngle, l.maxAngle));
  look(l.angleY, limitTo(-px * 10.0f, l.minAngle, l.maxAngle));
  look(l.weight, limitTo(weight, 0.0f, 1.0f));
  l.duration = duration;
  l.start = l.elapsed = 0;
  return 1;
}

void mpGetLookLimits(const MpFace* face, float out[7]) {
  if (face == nullptr || out == nullptr) return;
  const MpLook& l = face->look;
  const float values[7] = {l.maxShiftX, l.minShiftX, l.maxShiftY, l.minShiftY, l.maxAngle, l.minAngle, l.downFactor};
  std::memcpy(out, values, sizeof values);
}

// The shift and angle limits apply from the next mpSetLookAt, as targets already set are not
// limited again. The last value is read at each update and so acts at once.
void mpSetLookLimits(MpFace* face, const float limits[7]) {
  if (face == nullptr || limits == nullptr) return;
  MpLook& l = face->look;
  l.maxShiftX = limits[0];
  l.minShiftX = limits[1];
  l.maxShiftY = limits[2];
  l.minShiftY = limits[3];
  l.maxAngle = limits[4];
  l.minAngle = limits[5];
  l.downFactor = limits[6];
}

int32_t mpSetEyeTarget(MpFace* face, int32_t duration, const float point[2], float weight, int32_t hold) {
  if (!argument(face != nullptr && duration >= 0 && point != nullptr)) return 0;
  MpEyeTarget& e = face->eyeTarget;
  // The eyes' range is fixed here, apart from the look limits: 0.6 gives 0.04, while 0.9 gives
  // 0.16 and is held to 0.1.
  look(e.x, limitTo((2.0f * point[0] - 1.0f) * 0.2f, -0.1f, 0.1f));
  look(e.y, limitTo((2.0f * point[1] - 1.0f) * 0.2f, -0.07f, 0.07f));
  look(e.weight, limitTo(weight, 0.0f, 1.0f));
  // Stored as exactly 1, since updateEyeTarget compares with 1 to keep the target after the tween.
  e.hold = hold != 0 ? 1 : 0;
  e.duration = duration;
  e.start = e.elapsed = 0;
  return 1;
}

int32_t mpStartFade(MpFace* face, int32_t duration, float value) {
  if (!argument(face != nullptr && duration > 0)) return 0;
  MpFadeTween& f = face->fadeTween;
  f.from = f.cur;
  f.to = limitTo(value, 0.0f, 1.0f);
  f.duration = duration;
  f.start = f.elapsed = 0;
  return 1;
}

// Replaces the random blink in the output until its curve has run out; a call during such a blink
// starts it over. The depth matters only for kind 0, as the other curves are not scaled.
int32_t mpBlink(MpFace* face, int32_t kind, float depth) {
  if (!argument(face != nullptr && kind >= 0 && kind <= 2)) return 0;
  MpBlinkShot& s = face->blinkShot;
  s.enabled = 1;
  s.start = s.elapsed = 0;
  s.kind = kind;
  s.depth = limitTo(depth, 0.0f, 1.0f);
  return 1;
}

// Starts the waves of the expressions switched on at this moment and cancels a stop in progress.
// The time must come from the clock passed to mpUpdateFace, as each wave waits for its delay after
// it.
void mpSetPartsValue(MpFace* face, int32_t startTime) {
  if (!prepared(face)) return;
  MpIdle& d = face->idle;
  d.active = 1;
  d.stopping = d.stopStarted = 0;
  for (int32_t i = 5; i < face->numExpr; ++i)
    if (d.animOn[i] != 0) d.startTime[i] = startTime;
}

int32_t mpStopPartsValue(MpFace* face, int32_t duration) {
  // A stop of no length would divide by zero when the waves wind down.
  if (!argument(prepared(face) && duration > 0)) return 0;
  MpIdle& d = face->idle;
  // With no animation running there is nothing to stop, and the call still succeeds.
  if (d.active != 0) {
    d.stopping = 1;
    d.stopDuration = static_cast<uint32_t>(duration);
    // Lets the next update take its time as the beginning; a repeated stop counts its duration
    // anew.
    d.stopStarted = 0;
  }
  return 1;
}

// Expressions below 5 are refused because updateIdle computes them by fixed formulas. Switch a
// wave on before mpSetPartsValue, which gives a start time only to those already on.
int32_t mpSetPartAnim(MpFace* face, int32_t expr, int32_t delay, float speed, float amplitude, int32_t animOn) {
  if (!argument(prepared(face) && expr >= 5 && expr < face->numExpr)) return 0;
  MpIdle& d = face->idle;
  d.delay[expr] = delay;
  d.speed[expr] = speed;
  d.amplitude[expr] = amplitude;
  d.animOn[expr] = animOn;
  return 1;
}

void mpResetPartAnim(MpFace* face, int32_t expr) {
  if (!prepared(face) || expr < 5 || expr >= face->numExpr) return;
  face->idle.phase[expr] = face->idle.gain[expr] = face->idle.output[expr] = 0.0f;
}

int32_t mpSetPartAnimTable(MpFace* face, const MpPartAnimEntry* table) {
  if (table == nullptr || !prepared(face)) return -1;
  MpIdle& d = face->idle;
  // The table describes the whole animation, so expressions it does not name are switched off and
  // lose their earlier tuning. If one appears twice, the later entry holds.
  for (int32_t i = 5; i < face->numExpr; ++i) {
    d.delay[i] = 0;
    d.speed[i] = d.amplitude[i] = 1.0f;
    d.animOn[i] = 0;
  }
  for (int32_t k = 0; k < kMpPartAnimEntries; ++k) {
    const MpPartAnimEntry& e = table[k];
    // 0 and -1 mark empty entries; other negative numbers address nothing either.
    if (e.expr <= 0 || e.expr >= face->numExpr) continue;
    d.delay[e.expr] = e.delay;
    d.speed[e.expr] = e.speed;
    d.amplitude[e.expr] = e.amplitude;
    d.animOn[e.expr] = 1;
  }
  return 1;
}

// The value is stored as given, and the flags are not all read alike: a sway picks new targets
// only at exactly 1, while blinks and gaze drift start at any value but 0.
int32_t mpSetSettingInt(MpFace* face, int32_t number, int32_t value) {
  int32_t* slot = face != nullptr ? intSetting(face, number) : nullptr;
  if (!argument(slot != nullptr)) return 0;
  *slot = value;
  return 1;
}

int32_t mpGetSettingInt(const MpFace* face, int32_t number) {
  const int32_t* slot = face != nullptr ? intSetting(const_cast<MpFace*>(face), number) : nullptr;
  // A stored value may itself be -1, so only the recorded error marks a refusal.
  if (!argument(slot != nullptr)) return -1;
  return *slot;
}

int32_t mpSetSettingFloat(MpFace* face, int32_t number, float value) {
  return argument(face != nullptr && storeFloat(face, number, value)) ? 1 : 0;
}

float mpGetSettingFloat(const MpFace* face, int32_t number) {
  bool zeroAllowed = false;
  const float* slot = face != nullptr ? floatSetting(const_cast<MpFace*>(face), number, zeroAllowed) : nullptr;
  if (!argument(slot != nullptr)) return 0.0f;
  return *slot;
}

int32_t mpSetSettingInts(MpFace* face, int32_t number, const int32_t values[3]) {
  // The null tests come first, as storeKindWeights reads the face and the values without testing
  // them.
  return argument(face != nullptr && number == 11 && values != nullptr && storeKindWeights(face, values)) ? 1 : 0;
}

int32_t mpGetSettingInts(const MpFace* face, int32_t number, int32_t out[3]) {
  if (!argument(face != nullptr && number == 11 && out != nullptr)) return 0;
  std::memcpy(out, face->blink.kindWeight, 12);
  return 1;
}

int32_t mpSetExprGain(MpFace* face, int32_t number, const float* gains) {
  if (!argument(prepared(face) && number == 19 && gains != nullptr)) return 0;
  for (int32_t i = 0; i < face->numExpr; ++i) face->idle.gain[i] = limitTo(gains[i], 0.0f, 1.0f);
  return 1;
}

int32_t mpGetExprGain(const MpFace* face, int32_t number, float* out) {
  if (!argument(prepared(face) && number == 19 && out != nullptr)) return 0;
  // The caller's buffer must hold numExpr floats.
  std::memcpy(out, face->idle.gain, static_cast<size_t>(face->numExpr) * 4);
  return 1;
}

void mpApplySettings(MpFace* face) {
  if (face == nullptr) return;
  const int32_t refused = mpApplySettingsFrom(face, face->settings);
  // Reports only the first refused float setting; the number came from storeFloat calls with known
  // numbers, so the slot looked up for the log exists.
  if (refused >= 0) {
    bool zeroAllowed = false;
    QV_LOG_WARN("portrait: the face's setting %d is refused (0, subnormal or not a number); it keeps %g", refused,
                static_cast<double>(*floatSetting(face, refused, zeroAllowed)));
  }
}

// The counterpart of mpApplySettingsFrom: the two cover the same fields, so a record read here can
// later put the controllers back. Expression gains are not part of it.
void mpReadSettings(const MpFace* face, MpSettings& s) {
  if (face == nullptr) return;
  for (int32_t a = 0; a < 3; ++a) {
    s.swayEnabled[a] = face->sway[a].enabled;
    s.swayIntervalScale[a] = face->sway[a].intervalScale;
    s.swayAmplitude[a] = face->sway[a].amplitude;
  }
  s.blinkEnabled = face->blink.enabled;
  s.blinkIntervalScale = face->blink.intervalScale;
  std::memcpy(s.blinkKindWeight, face->blink.kindWeight, 12);
  s.gazeEnabled = face->gaze.enabled;
  s.gazeIntervalScale = face->gaze.intervalScale;
  s.gazeLimitX = face->gaze.limitX;
  s.gazeLimitY = face->gaze.limitY;
  s.idleOn = face->idle.on;
  s.idleBreathOn = face->idle.breathOn;
  s.idleSpeedDiv = face->idle.speedDiv;
  s.idleBreathDiv = face->idle.breathDiv;
}

int32_t mpApplySettingsFrom(MpFace* face, const MpSettings& s) {
  if (face == nullptr) return -1;
  int32_t refused = -1;
  const auto store = [&](int32_t number, float value) {
    // The store must stand first in the condition: with the operands swapped, every setting after
    // a refused one would be skipped. As it is, each valid value is applied and a refused one
    // keeps its former value.
    if (!storeFloat(face, number, value) && refused < 0) refused = number;
  };
  for (int32_t a = 0; a < 3; ++a) {
    face->sway[a].enabled = s.swayEnabled[a];
    store(3 + a, s.swayIntervalScale[a]);
    store(6 + a, s.swayAmplitude[a]);
  }
  face->blink.enabled = s.blinkEnabled;
  store(10, s.blinkIntervalScale);
  // Refused kind weights are not reported in the result, which numbers float settings only.
  storeKindWeights(face, s.blinkKindWeight);
  face->gaze.enabled = s.gazeEnabled;
  store(13, s.gazeIntervalScale);
  store(14, s.gazeLimitX);
  store(15, s.gazeLimitY);
  face->idle.on = s.idleOn;
  face->idle.breathOn = s.idleBreathOn;
  store(17, s.idleSpeedDiv);
  store(18, s.idleBreathDiv);
  return refused;
}
