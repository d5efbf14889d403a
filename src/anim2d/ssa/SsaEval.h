#pragma once
// Frame evaluation of "ssa" animations: the key search, the four interpolation kinds, each track's
// value with its range and default, and the composition of every part with its parent. An evaluated
// frame is an SsaAnimData (SsaData.h) whose every track holds one sample, the track's value at that
// frame, with position, rotation, scale, opacity, visibility and flips already combined with the
// parent's.

#include <cstddef>
#include <cstdint>

struct SsaAnimData;
struct SsaPart;
struct SsaTrack;

// One interpolation: start and end frame, start and end value, curve parameters (real values).
struct SsaCurve {
  float t0, t1;
  float y0, y1;
  float a, b, c, d;
};

// Each clamps t to 0..1 first.
float ssaCurveLinear(const SsaCurve& curve, float t);
// Tangents are b - y0 and d - y1.
float ssaCurveHermite(const SsaCurve& curve, float t);
// A cubic in time and value through (t0, y0), (t0 + a, y0 + b), (t1 + c, y1 + d), (t1, y1); the curve
// parameter for the time is found by bisection to within 1/512.
float ssaCurveBezier(const SsaCurve& curve, float t);

// The last key at or before the frame and the first key after it (0 when none is after: the pair is
// then the last key and key 0); both 0 without keys or before key 0. Every key layout begins with its
// frame; `keySize` is the layout's size.
void ssaFindKeys(int32_t frame, int32_t count, const void* keys, size_t keySize, int32_t* previous, int32_t* next);

// Byte by byte: b x w + a x (1 - w), rounded, limited to 0..255.
uint32_t ssaColorMix(uint32_t a, uint32_t b, float w);

// A value track (PRIO to ORFY, not the flag, colour, palette, vertex or user tracks) at a frame, as
// the stored sample value (times the scale).
int32_t ssaEvalValueTrack(const SsaTrack& track, int32_t trackId, int32_t frame, int32_t scale);

// The animation at frame 0..frame count; null for a null or empty source, a frame count of 0, a frame
// outside that range, or no memory (nothing is left allocated then).
SsaAnimData* ssaDataEvalFrame(const SsaAnimData* source, int32_t frame);
// The same, without allocating when `into` is given: an earlier result for this source, overwritten
// and returned; it stays the caller's to release whatever the result. With `base`, the source's composed frame 0 (what composition
// measures against) is kept there from the first call that needs it, for the next calls on this
// source; the caller releases it with ssaDataRelease once the source goes.
SsaAnimData* ssaDataEvalFrameInto(const SsaAnimData* source, int32_t frame, SsaAnimData* into, SsaAnimData** base);

// One track of a part at a frame, as a frame's evaluation samples it before parents are composed: one
// key of the track's layout, written to `out` (a root part's tracks other than POSX, POSY, TRAN, HIDE
// and UDAT give a zero sample). False for a track id outside 0..19 or a null `out`.
bool ssaEvalTrack(const SsaPart& part, int32_t track, int32_t frame, int32_t scale, void* out);

// Other operations on animation data, offered beside the player ------------------------------------------

// Every frame of the animation at once: a copy (frame count kept) whose tracks hold frame count + 1
// samples each, sample k being the track in ssaDataEvalFrame(source, k). Null as for ssaDataEvalFrame.
SsaAnimData* ssaDataEvalAll(const SsaAnimData* source);
// Samples first..last of every track from one part into another (parts of ssaDataEvalAll copies); false,
// copying nothing, when the range is empty or a track of either part holds fewer samples.
bool ssaCopySamples(SsaPart* to, const SsaPart* from, int32_t first, int32_t last);
// Moves a rectangle (left, top, right, bottom) by an offset.
void ssaRectOffset(int32_t rect[4], int32_t dx, int32_t dy);
// Turns a point about the origin the way a part's angle turns its quad (radians).
void ssaRotatePoint(float x, float y, float angle, float* outX, float* outY);
// The bounding rectangle of a rectangle turned about the origin, its corners taken at pixel centres
// (+0.5) and the bounds rounded half away from zero.
void ssaRotatedBounds(const int32_t rect[4], float angle, int32_t out[4]);
float ssaLerp(float a, float b, float t);
