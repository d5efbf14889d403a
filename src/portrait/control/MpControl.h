#pragma once
// The controllers that bring a prepared face alive: three random head sways, a random blink and eye
// jitter, an idle animation of expressions, tweens for head pose, body offset, face direction, eye
// target and eye closure, the expression blend with its presets, a lip clip driving three mouth
// expressions and a one-shot blink. mpUpdateFace advances them to a time and combines them into the
// face's output record. Random numbers come from the 15-bit C-runtime generator (crtRand), so the
// same seed gives the same face on every platform.
//
// Times are milliseconds of one clock chosen by the caller; differences are taken wrap-safe, so a
// clock that passes 2^32 ms goes on working. Bad arguments set error 1 and change nothing.

#include <cstdint>

#include "portrait/control/MpControlTypes.h"

struct MpFace;
struct MpPartAnimEntry;
struct MpSettings;

// Allocates the per-expression arrays and sets every default; false with error 3.
bool mpInitControllers(MpFace* face);
void mpReleaseControllers(MpFace* face);

// 1 when the controllers advanced to t; 0 when t is not later than the last update (nothing changes).
int32_t mpUpdateFace(MpFace* face, uint32_t t);

// Blend from the current weights to `weights` (numExpr, each limited to 0..1) and the global weight
// over `duration` ms (above 0); ends any preset.
int32_t mpSetExpression(MpFace* face, int32_t duration, const float* weights, float globalWeight);
// 0 before the blend's start (and at exactly its end), 1 while blending, 2 after.
int32_t mpGetExpressionState(const MpFace* face, uint32_t t);
// -1 without presets or for a row past them; row -2: the preset count; other negative rows blend
// everything to 0 over 500 ms; else starts the row. 1 when started.
int32_t mpApplyPreset(MpFace* face, int32_t row);

int32_t mpStartClip(MpFace* face, MpClip* clip, int32_t fadeIn, int32_t fadeOut);
void mpStopClip(MpFace* face);
void mpPauseClip(MpFace* face);
void mpResumeClip(MpFace* face);
void mpSeekClip(MpFace* face, float progress);
float mpGetClipProgress(const MpFace* face);
int32_t mpGetClipState(const MpFace* face);
// Advances the clip alone to t (also a step of mpUpdateFace).
void mpUpdateClip(MpFace* face, uint32_t t);
// Advances the clip alone to t and writes its three mouth values.
void mpGetClipMouth(MpFace* face, uint32_t t, float out[3]);
// The expressions the clip's three mouth shapes drive; -1 when one is not below numExpr.
int32_t mpSetLayerSlots(MpFace* face, int32_t a, int32_t b, int32_t c);

int32_t mpSetHeadPose(MpFace* face, int32_t duration, const float xyz[3], float w);
int32_t mpSetBodyPose(MpFace* face, int32_t duration, const float xyz[3], float w);
int32_t mpSetLookAt(MpFace* face, int32_t duration, const float point[2], float weight);
// maxShiftX, minShiftX, maxShiftY, minShiftY, maxAngle, minAngle, downFactor.
void mpGetLookLimits(const MpFace* face, float out[7]);
void mpSetLookLimits(MpFace* face, const float limits[7]);
int32_t mpSetEyeTarget(MpFace* face, int32_t duration, const float point[2], float weight, int32_t hold);
int32_t mpStartFade(MpFace* face, int32_t duration, float value);
int32_t mpBlink(MpFace* face, int32_t kind, float depth);

// Idle animation of expressions 5 and above.
void mpSetPartsValue(MpFace* face, int32_t startTime);
// Winds the waves down over `duration` ms (above 0).
int32_t mpStopPartsValue(MpFace* face, int32_t duration);
int32_t mpSetPartAnim(MpFace* face, int32_t expr, int32_t delay, float speed, float amplitude, int32_t animOn);
void mpResetPartAnim(MpFace* face, int32_t expr);
// -1 for null; else applies the six entries and 1.
int32_t mpSetPartAnimTable(MpFace* face, const MpPartAnimEntry* table);

// Controller settings by number (the numbering of the face file's settings block).
int32_t mpSetSettingInt(MpFace* face, int32_t number, int32_t value);
int32_t mpGetSettingInt(const MpFace* face, int32_t number);
int32_t mpSetSettingFloat(MpFace* face, int32_t number, float value);
float mpGetSettingFloat(const MpFace* face, int32_t number);
int32_t mpSetSettingInts(MpFace* face, int32_t number, const int32_t values[3]);
int32_t mpGetSettingInts(const MpFace* face, int32_t number, int32_t out[3]);
int32_t mpSetExprGain(MpFace* face, int32_t number, const float* gains);
int32_t mpGetExprGain(const MpFace* face, int32_t number, float* out);
// Applies the face file's settings block, skipping (and logging) the values the setters refuse.
void mpApplySettings(MpFace* face);
// The same for any settings record (a motion's), without a log line: the number of the first float
// setting refused, -1 when none was. And the controllers' settings as they are now.
int32_t mpApplySettingsFrom(MpFace* face, const MpSettings& settings);
void mpReadSettings(const MpFace* face, MpSettings& settings);
// Starts a blend without ending a preset (presets blend through it).
void mpStartBlend(MpFace* face, int32_t duration, const float* weights, float globalWeight);
