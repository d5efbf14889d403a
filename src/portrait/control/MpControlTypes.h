#pragma once
// The controller records a face carries (three head sways, blink, eye jitter, idle animation, pose,
// look and eye-target tweens, expression blend, lip clip, eye closure, one-shot blink, presets) and
// their output record. Every time field is milliseconds of the caller's clock; a start of 0 means the
// controller has not started and takes the time of its next update.

#include <cstdint>

// One tweened value.
struct MpTweenValue {
  float cur, from, to;
};

struct MpSway {
  int32_t enabled;
  int32_t elapsed;
  int32_t start;
  int32_t interval;
  float value;  // the output
  float from, to;
  float amplitude;
  float intervalScale;
  int32_t easeType;  // 1 ease, else the steeper ease2
};

struct MpBlink {
  int32_t enabled;
  int32_t elapsed;
  int32_t start;
  int32_t interval;
  float intervalScale;
  int32_t kindWeight[3];
  float depth;
  int32_t kind;  // 0 normal, 1 long half-close, 2 double
  float level[4];
  float levelWeight[4];
};

struct MpGaze {
  int32_t enabled;
  int32_t elapsed;
  int32_t start;
  int32_t interval;
  float dx, prevDx, dy;
  float limitX, limitY;
  float intervalScale;
};

struct MpIdle {
  int32_t on;        // sine phases 1..6 advance
  int32_t breathOn;  // phase 0 advances and expression 4 follows the breath
  int32_t active;    // triangle waves of expressions 5 and above run
  int32_t stopping;
  uint32_t stopDuration;
  int32_t stopStarted;
  int32_t stopStart;
  int32_t* animOn;  // numExpr entries each
  int32_t* startTime;
  int32_t* delay;
  float* speed;
  float* amplitude;
  float* phase;  // degrees
  float* output;
  float speedDiv;
  float breathDiv;
  float* gain;
};

struct MpPoseTween {
  int32_t elapsed;
  int32_t start;
  int32_t duration;
  MpTweenValue x, y, z, w;
};

struct MpLook {
  int32_t elapsed;
  int32_t start;
  int32_t duration;
  MpTweenValue shiftX, shiftY, angleX, angleY;
  float unused;
  MpTweenValue weight;
  float eyeDown;
  float minShiftX, maxShiftX, minShiftY, maxShiftY, minAngle, maxAngle, downFactor;
};

struct MpEyeTarget {
  int32_t hold;
  int32_t elapsed;
  int32_t start;
  int32_t duration;
  MpTweenValue x, y, weight;
};

struct MpExprBlend {
  int32_t elapsed;
  int32_t start;
  int32_t duration;
  float* cur;  // numExpr entries each
  float* from;
  float* to;
  MpTweenValue weight;  // the global weight
};

struct MpLipTrack {
  int32_t elapsed;
  int32_t start;
  int32_t segDuration;
  int32_t prevShape;
  int32_t curShape;
  float outPrev;
  float outCur;
  float mouth[3];
};

// A lip clip the caller keeps alive while it plays.
struct MpClip {
  float gain;           // limited to 0..1 in place when the clip starts
  int32_t rate;         // samples per second, above 0
  float startProgress;  // 0..1
  int32_t count;        // samples, above 0
  const uint8_t* samples;  // bits 0..1 the mouth shape 0..3, the byte / 255 the loudness
};

// Clip states of mpGetClipState.
constexpr int32_t kMpClipIdle = 0;
constexpr int32_t kMpClipPaused = 1;
constexpr int32_t kMpClipPlaying = 2;
constexpr int32_t kMpClipFadingIn = 3;
constexpr int32_t kMpClipFadingOut = 4;
constexpr int32_t kMpClipStopped = 5;

struct MpClipPlayer {
  int32_t elapsed;
  int32_t start;
  int32_t duration;
  MpTweenValue weight;  // the share the face's own mouth expressions keep
  int32_t fadeIn;
  int32_t fadeOut;
  MpLipTrack lip;
  MpClip* data;
  float progress;
  int32_t state;
  int32_t restart;
  int32_t layerSlot[3];  // the expressions the mouth shapes drive
};

struct MpFadeTween {
  int32_t elapsed;
  int32_t start;
  int32_t duration;
  float cur, from, to;
  float complement;  // 1 - cur
};

struct MpBlinkShot {
  int32_t enabled;
  int32_t elapsed;
  int32_t start;
  float depth;
  int32_t kind;
  float level[4];
  float levelWeight[4];
};

struct MpPresetPlayer {
  int32_t elapsed;
  int32_t start;
  int32_t unused;
  int32_t pendingStart;
  int32_t pendingEnd;
  int32_t row;
};

struct MpMotion;

// Motion playback in a face: the motion playing and the one fading in over it.
struct MpMotionPlayer {
  uint32_t lastTime;  // time of the last motion update
  uint32_t fadeStart;
  int32_t fading;
  int32_t fadeDuration;  // ms
  float fadeProgress;    // 0..1
  MpMotion* cur;
  MpMotion* next;
  float* work;  // the two sides' expression and part values, sized by the face
  int32_t workSize;
};

// The controllers' results that the drawing reads.
struct FaceOutput {
  float eyeR[3];  // right pupil offset; z is written by the drawing
  float eyeL[3];
  float headRot[3];  // degrees
  float bodyMove[3];
  float* weights;  // numExpr expression weights
  float blinkR[4];
  float blinkWR[4];
  float blinkL[4];
  float blinkWL[4];
  float fade[2];  // right, left: the eye closure the lids never open beyond
};
