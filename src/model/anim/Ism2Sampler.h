#pragma once
// Turns the play state of the banks into matrices, once per frame for every instance queued for
// drawing: the curves of the current and the next layer's banks are evaluated at their frames into
// the two layers' node records, the poses are blended with the next layer's weight, each node's
// model-space matrix is built through the hierarchy, and the skinning palette of the frame slot is
// written. Runs on one worker per instance; each touches only its own instance and reads the
// animation images.

#include <cstdint>

#include "model/file/Ism2Access.h"
#include "model/file/Ism2Image.h"

struct CIsm2RuntimeDB;
struct Ism2RtBank;
struct ISM2RUNTIMEJOINT;
struct Matrix44;

// Interpolation kinds.
enum : uint32_t {
  kIsm2CurveNone = 0,
  kIsm2CurveLinear = 1,
  kIsm2CurveBezier = 2,
  kIsm2CurveHermite = 3,
  kIsm2CurveBSpline = 4,
  kIsm2CurveStep = 5,
  kIsm2CurveCatmullRom = 6,
};

// Target types: what the first values of a curve's result set in a node record.
enum : uint32_t {
  kIsm2TargetNone = 0,
  kIsm2TargetTranslation = 1,
  kIsm2TargetRotateX = 2,
  kIsm2TargetRotateY = 3,
  kIsm2TargetRotateZ = 4,
  kIsm2TargetScale = 5,
};

// The interpolator of a kind at t in 0..1 over four control values; 0 for kind 0 and above 6.
float ism2Interpolate(uint32_t kind, float t, const float c[4]);

// One layer's work for the update.
struct Ism2LayerEval {
  Ism2Image model{};     // the image the channels are bound to
  Ism2Block channels{};  // the bank's animation list; null: no channels
  float frame = 0.0f;
  float endFrame = 0.0f;
  float weight = 0.0f;
};

// Evaluates a curve at `frame`: up to four component values into out (the rest 0). False when the
// curve sets nothing (no key rows, no components, an unknown key type).
bool ism2CurveEvaluate(Ism2Block curve, float frame, float endFrame, float out[4]);
// Every node-bound channel of the layer, last to first, into the layer's records (`rows` of them).
void ism2RtApplyChannels(const Ism2LayerEval& layer, Ism2NodeTransform* records, uint32_t rows);
// The same from a bank's tracks (Ism2Anim.h), which hold what binding found; the channel targets are
// read again every frame.
void ism2RtApplyTracks(Ism2RtBank* bank, Ism2Image model, Ism2NodeTransform* records, uint32_t rows);
// Samples the pose of both layers (weight `a` for layer 1) into the node matrices and the palette.
void ism2RtSamplePose(ISM2RUNTIMEJOINT* joints, float a, Matrix44* palette);
// palette[i] = transposedBind[i] x palette[i] for the n nodes.
void ism2RtSkinPalette(Matrix44* palette, const Matrix44* transposedBind, uint32_t n);
// The per-instance update for a frame slot (0..2).
void ism2RtUpdateAnimation(CIsm2RuntimeDB* handle, int32_t slot);
// The renderer's frame start: each handle gets its own address and the slot in its worker fields and
// its update runs on a user-level thread "ism2spurs" of the engine's runtime (on the calling thread
// without one); all are joined in queue order before this returns. Null entries are skipped.
// Returns the number of handles updated.
uint32_t ism2RtRunUpdates(CIsm2RuntimeDB* const* handles, uint32_t count, int32_t slot);
