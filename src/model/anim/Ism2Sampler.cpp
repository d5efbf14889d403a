/*
 * Turns the key curves of the current and next animation layers into node matrices and a skinning
 * palette. For one instance, ism2RtUpdateAnimation writes curve values into each layer's transform
 * records, blends both sets by the next layer's weight, chains the matrices from parent to child
 * and applies the bind matrices; ism2RtRunUpdates does this for many instances on user-level
 * threads. A target that no curve drives keeps the value already in its record. Frames and weights
 * are only read here, as the last animation step left them.
 */
#include "model/anim/Ism2Sampler.h"

#include <cmath>
#include <cstring>

#include "base/Log.h"
#include "graphics/math/Quaternion.h"
#include "model/anim/Ism2Anim.h"
#include "model/file/Ism2Half.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2Runtime.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "script/work/UtyUlthread.h"

namespace {

constexpr float kDegrees = 0.017453292f;

// The values of a curve's key array, as floats.
template <bool Half>
struct Keys {
  // Read through memcpy, so the keys need no particular alignment.
  const uint8_t* data;
  // Counts values, not bytes, so the same bound serves both key widths.
  uint32_t total;

  float at(uint64_t i) const {
    // Lets evaluate read four control values near the end of the array without checking each
    // index.
    if (i >= total) return 0.0f;
    if constexpr (Half) {
      uint16_t h;
      std::memcpy(&h, data + 2 * i, 2);
      return ism2HalfKeyToFloat(h);
    } else {
      float f;
      std::memcpy(&f, data + 4 * i, 4);
      return f;
    }
  }
};

// Blends one segment's control values at t in 0..1; the curve kind decides what the four values
// mean, and an unknown kind gives 0.
inline float interpolate(uint32_t kind, float t, const float c[4]) {
  const float u = 1.0f - t, t2 = t * t, t3 = t2 * t;
  switch (kind) {
    case kIsm2CurveLinear:
      return u * c[0] + t * c[1];
    case kIsm2CurveBezier:
      return u * u * u * c[0] + 3.0f * t * u * u * c[1] + 3.0f * t2 * u * c[2] + t3 * c[3];
    case kIsm2CurveHermite:
      // c[0] and c[1] are the end values, c[2] and c[3] the tangents at the start and the end.
      return (2.0f * t3 - 3.0f * t2 + 1.0f) * c[0] + (-2.0f * t3 + 3.0f * t2) * c[1] + (t3 - 2.0f * t2 + t) * c[2] +
             (t3 - t2) * c[3];
    case kIsm2CurveBSpline:
      // The curve need not pass through its control values: at t = 0 the weights are 1/6, 4/6, 1/6
      // and 0.
      return (u * u * u * c[0] + (3.0f * t3 - 6.0f * t2 + 4.0f) * c[1] + (-3.0f * t3 + 3.0f * t2 + 3.0f * t + 1.0f) * c[2] +
              t3 * c[3]) /
             6.0f;
    case kIsm2CurveStep:
      // Holds the first value for nearly the whole segment and switches to the second at t = 0.99.
      return t < 0.99f ? c[0] : c[1];
    case kIsm2CurveCatmullRom:
      // Runs from c[1] at t = 0 to c[2] at t = 1; the outer two values only shape the path.
      return 0.5f * ((-t3 + 2.0f * t2 - t) * c[0] + (3.0f * t3 - 5.0f * t2 + 2.0f) * c[1] +
                     (-3.0f * t3 + 4.0f * t2 + t) * c[2] + (t3 - t2) * c[3]);
    default:
      return 0.0f;
  }
}

// Key search and interpolation over rows of r values; false when there is nothing to evaluate.
template <bool Half>
bool evaluate(const Keys<Half>& keys, uint32_t r, uint32_t components, uint32_t kind, uint32_t target, float f, float e,
              float out[4]) {
  if (r == 0 || components == 0) return false;
  // Whole rows only; values left over after the last full row are not searched.
  const uint32_t rows = keys.total / r;
  if (rows == 0) return false;
  uint32_t row = 0;
  float t = 0.0f;
  if (rows > 1) {
    // Start from the proportional guess (the first row when there is no end frame) and walk.
    const float guess = e != 0.0f ? f / e * static_cast<float>(rows) : 0.0f;
    // With f = 15, e = 30 and 8 rows the guess is row 4. The cap at rows - 2 keeps row i + 1
    // valid, and the negated comparison also sends a NaN guess to row 0.
    uint32_t i = !(guess >= 0.0f) ? 0 : guess > static_cast<float>(rows - 2) ? rows - 2 : static_cast<uint32_t>(guess);
    const auto time = [&](uint32_t k) { return keys.at(static_cast<uint64_t>(k) * r); };
    if (time(i) > f) {
      // Walking down, an f before the first key finds no segment and leaves row 0 with t = 0.
      for (row = 0; i > 0; --i) {
        const float l = time(i - 1), g = time(i);
        if (l <= f && f < g) {
          row = i - 1;
          t = (f - l) / (g - l);
          break;
        }
      }
    } else {
      // Walking up, an f at or after the last key stays on the last row with t = 0. Keys with
      // equal times cannot satisfy g <= f < l, so they cause no division by zero.
      for (row = rows - 1; i < rows - 1; ++i) {
        const float g = time(i), l = time(i + 1);
        if (g <= f && f < l) {
          row = i;
          t = (f - g) / (l - g);
          break;
        }
      }
    }
  }
  // A row is its key time followed by one group of control values per component. With r = 13 and 3
  // components the slot is 4, the division dropping the time, and component 1 of row 2 starts at 2
  // x 13 + 1 + 4 = 31.
  const uint32_t slot = r / components;
  const bool unwrap = Half && kind == kIsm2CurveBezier && target >= kIsm2TargetRotateX && target <= kIsm2TargetRotateZ;
  for (uint32_t j = 0; j < components && j < 4; ++j) {
    const uint64_t base = static_cast<uint64_t>(row) * r + 1 + static_cast<uint64_t>(j) * slot;
    float c[4];
    // Four values are read whatever the kind. A linear curve uses just the first two, so with a
    // slot of 2 the others belong to the next component or row and are ignored.
    for (uint32_t m = 0; m < 4; ++m) c[m] = keys.at(base + m);
    if (unwrap) {
      // Angles stored as halves take the short way round from the segment's first value.
      for (uint32_t m = 1; m < 4; ++m) {
        // From 170 to -170 the difference is 340, so the second angle becomes 190 and the turn is
        // 20 degrees instead of 340.
        if (c[0] - c[m] > 180.0f) c[m] += 360.0f;
        else if (c[0] - c[m] < -180.0f) c[m] -= 360.0f;
      }
    }
    out[j] = interpolate(kind, t, c);
  }
  return true;
}

Quaternion quatOfDegrees(const float angles[3]) {
  Quaternion q;
  quatFromEulerXYZ(&q, Vector3{angles[0] * kDegrees, angles[1] * kDegrees, angles[2] * kDegrees});
  return q;
}

// Rotation R first, then orientation O.
Quaternion recordQuat(const Ism2NodeTransform& r) {
  const Quaternion rotation = quatOfDegrees(r.rotation);
  // A zero orientation is the identity, so the second conversion and the product can be skipped.
  if (r.orientation[0] == 0.0f && r.orientation[1] == 0.0f && r.orientation[2] == 0.0f) return rotation;
  const Quaternion orientation = quatOfDegrees(r.orientation);
  Quaternion q;
  return *quatMultiply(&q, orientation, rotation);
}

// Callers zero v before evaluation, so components the curve lacks are written as 0 rather than
// left alone.
void applyResult(Ism2NodeTransform& r, uint32_t target, const float v[4]) {
  switch (target) {
    case kIsm2TargetTranslation:
      std::memcpy(r.translation, v, sizeof r.translation);
      break;
    case kIsm2TargetRotateX:
    case kIsm2TargetRotateY:
    case kIsm2TargetRotateZ:
      // Relies on the three rotation targets being consecutive, in X, Y, Z order.
      r.rotation[target - kIsm2TargetRotateX] = v[0];
      break;
    case kIsm2TargetScale:
      std::memcpy(r.scale, v, sizeof r.scale);
      break;
    case kIsm2TargetNone:
      break;
    default:
      QV_LOG_DEBUG("pIsmAnimation->tChannel_.un32TargetType_ >= 6");
      break;
  }
}

}  // namespace

float ism2Interpolate(uint32_t kind, float t, const float c[4]) { return interpolate(kind, t, c); }

// False means nothing could be evaluated and the caller should keep the record; true with zeros is
// a real result that gets written.
bool ism2CurveEvaluate(Ism2Block curve, float f, float e, float out[4]) {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  const Ism2Block array = ism2CurveGetKeyArray(curve, 0);
  const uint32_t type = array.u32(16);
  // A key type that is neither float nor half leaves the result at 0.
  if (type != kIsm2TypeF32 && type != kIsm2TypeHalf) return true;
  const uint8_t* data = ism2DataArrayGetData(array);
  if (data == nullptr) return false;
  const uint32_t total = array.u32(8), r = array.u32(20), components = curve.u32(44);
  const uint32_t kind = curve.u32(24), target = curve.u32(48);
  if (type == kIsm2TypeHalf) return evaluate(Keys<true>{data, total}, r, components, kind, target, f, e, out);
  return evaluate(Keys<false>{data, total}, r, components, kind, target, f, e, out);
}

void ism2RtApplyChannels(const Ism2LayerEval& layer, Ism2NodeTransform* records, uint32_t rows) {
  const Ism2Block list = layer.channels;
  if (!list || records == nullptr) return;
  // Channels and curves run from last to first, so when several drive the same target the first in
  // the file is written last and wins.
  for (uint32_t c = ism2BlockGetCount(list); c-- > 0;) {
    const Ism2Block channel = ism2AnimationListGetChannel(list, c);
    if (!channel || channel.u32(16) == 0) continue;
    const Ism2Block target = ism2ChannelGetTarget(layer.model, channel);
    if (target.kind() != kIsm2KindNode && target.kind() != kIsm2KindNodeAlt) continue;
    const uint32_t index = target.u32(52);
    // The index comes from the model image, so it is checked against the record count before use.
    if (index >= rows) continue;
    Ism2NodeTransform& record = records[index];
    for (uint32_t k = ism2BlockGetCount(channel); k-- > 0;) {
      const Ism2Block curve = ism2ChannelGetCurve(channel, k);
      float v[4];
      if (!curve || !ism2CurveEvaluate(curve, layer.frame, layer.endFrame, v)) continue;
      applyResult(record, curve.u32(48), v);
    }
  }
}

// Does the work of ism2RtApplyChannels from the flat track list, already in applying order, so
// curve layouts are not parsed again each frame.
void ism2RtApplyTracks(Ism2RtBank* bank, Ism2Image model, Ism2NodeTransform* records, uint32_t rows) {
  if (bank == nullptr || records == nullptr) return;
  const Ism2Image animation = bank->animation;
  for (uint32_t i = 0; i < bank->trackCount; ++i) {
    Ism2RtTrack& t = bank->tracks[i];
    const Ism2Block channel{animation, t.channel};
    const uint32_t word = channel.u32(16);
    if (word == 0) continue;
    // The target's kind is looked up again only when the channel's target word differs from the
    // cached one.
    if (word != t.target) {
      const uint32_t kind = ism2ChannelGetTarget(model, channel).kind();
      t.target = word;
      t.targetIsNode = kind == kIsm2KindNode || kind == kIsm2KindNodeAlt ? 1 : 0;
    }
    if (t.targetIsNode == 0) continue;
    const uint32_t index = Ism2Block{model, word}.u32(52);
    if (index >= rows) continue;
    float v[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // Tracks with other key types skip evaluation but still write zeros, matching
    // ism2CurveEvaluate.
    if (t.keyed != 0) {
      const bool ok = t.keys != nullptr &&
                      (t.half != 0 ? evaluate(Keys<true>{t.keys, t.total}, t.perRow, t.components, t.kind, t.targetType,
                                              bank->frame, bank->endFrame, v)
                                   : evaluate(Keys<false>{t.keys, t.total}, t.perRow, t.components, t.kind, t.targetType,
                                              bank->frame, bank->endFrame, v));
      if (!ok) continue;
    }
    applyResult(records[index], t.targetType, v);
  }
}

// Blends the two layers' records by a (0 is layer 0, 1 is layer 1) and builds node matrices. Slot,
// parent and kind are taken from layer 0 for both layers.
void ism2RtSamplePose(ISM2RUNTIMEJOINT* j, float a, Matrix44* palette) {
  if (j == nullptr || j->layerCount < 2) return;
  const Ism2NodeTransform* layer0 = j->pptJointTransform_[0];
  const Ism2NodeTransform* layer1 = j->pptJointTransform_[1];
  Matrix44* nodes = j->pfNodeMatrix_;
  for (uint32_t k = 0; k < j->nodeCount; ++k) {
    const Ism2NodeTransform& r0 = layer0[k];
    const int32_t slot = ism2RtCheckSlot(j, r0.matrixSlot);
    if (slot < 0) continue;
    const Ism2NodeTransform& r1 = layer1[k];
    Quaternion q;
    Vector3 t, s;
    // Near either end one layer is used alone, which saves the second quaternion and the slerp.
    if (a >= 0.9999f || a <= 0.0001f) {
      const Ism2NodeTransform& r = a >= 0.9999f ? r1 : r0;
      q = recordQuat(r);
      t.Set(r.translation[0], r.translation[1], r.translation[2]);
      s.Set(r.scale[0], r.scale[1], r.scale[2]);
    } else {
      // Plain linear blend: 2 and 6 at a = 0.25 give 3.
      t.Set(r0.translation[0] + (r1.translation[0] - r0.translation[0]) * a,
            r0.translation[1] + (r1.translation[1] - r0.translation[1]) * a,
            r0.translation[2] + (r1.translation[2] - r0.translation[2]) * a);
      s.Set(r0.scale[0] + (r1.scale[0] - r0.scale[0]) * a, r0.scale[1] + (r1.scale[1] - r0.scale[1]) * a,
            r0.scale[2] + (r1.scale[2] - r0.scale[2]) * a);
      quatSlerp(&q, recordQuat(r0), recordQuat(r1), a);
    }
    Matrix44 local;
    mtxFromQuatTranslation(&local, q, t);
    // Scaling rows 0 to 2 and leaving row 3 applies the scale in the node's own space, before its
    // rotation. Children inherit it through the parent matrix.
    if (s.x != 1.0f || s.y != 1.0f || s.z != 1.0f) {
      const float f[3] = {s.x, s.y, s.z};
      for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) local.m[row][col] *= f[row];
    }
    const int32_t parent = r0.parent;
    const int32_t parentSlot =
        parent >= 0 && static_cast<uint32_t>(parent) < j->rows ? ism2RtCheckSlot(j, layer0[parent].matrixSlot) : -1;
    if (parentSlot >= 0) {
      // The parent's matrix must already be computed in this loop, so parents have to come before
      // their children in the records. The copy keeps the input apart from the output.
      const Matrix44 parentMatrix = nodes[parentSlot];
      parentMatrix.Multiply(&nodes[slot], local);  // local first, then the parent's
    } else {
      nodes[slot] = local;
    }
  }
  if (palette == nullptr) return;
  for (uint32_t k = 0; k < j->nodeCount; ++k) {
    const int32_t slot = ism2RtCheckSlot(j, layer0[k].matrixSlot);
    // Only nodes of this kind feed the palette; the others keep their matrix in the node array
    // alone.
    if (slot >= 0 && layer0[k].kind == kIsm2KindNodeAlt) palette[slot] = nodes[slot];
  }
}

void ism2RtSkinPalette(Matrix44* palette, const Matrix44* transposedBind, uint32_t n) {
  if (palette == nullptr || transposedBind == nullptr) return;
  for (uint32_t i = 0; i < n; ++i) {
    // The product is written over its own input, so the entry is copied first.
    const Matrix44 skin = palette[i];
    skin.Multiply(&palette[i], transposedBind[i]);  // the bind matrix first
  }
}

// Everything after a successful Lock must reach an Unlock, including the early return for an
// instance without joints.
void ism2RtUpdateAnimation(CIsm2RuntimeDB* handle, int32_t slot) {
  if (handle == nullptr || slot < 0 || slot >= kIsm2PaletteSlots) return;
  ISM2RUNTIME* r = handle->Lock();
  if (r == nullptr) return;
  ISM2RUNTIMEJOINT* j = r->joints;
  // A model without a skin is posed all the same (only the skinning step needs bind matrices): its
  // animated nodes are read by game code, as a scene's curve model is, even though nothing is skinned.
  if (j == nullptr || j->nodeCount == 0) {
    handle->Unlock();
    return;
  }
  // Cleared before the palette of this slot is overwritten; nothing in this function sets it
  // again.
  j->paletteReady[slot] = 0;
  ism2RtResetFrameWork(r);

  if (Ism2RtLight* light = ism2RtGetLight(r, 0)) {
    Matrix44 m;
    ism2RtRotationMatrix(r, &m);
    // Starts from the base direction each time, so rotations do not accumulate. Only the 3 x 3
    // part is used, since a direction has no position.
    const Vector3 d = light->baseDirection;
    light->direction.Set(d.x * m.m[0][0] + d.y * m.m[1][0] + d.z * m.m[2][0],
                         d.x * m.m[0][1] + d.y * m.m[1][1] + d.z * m.m[2][1],
                         d.x * m.m[0][2] + d.y * m.m[1][2] + d.z * m.m[2][2]);
  }

  // A skinned model with no motion still needs its palette: its nodes' own transforms (the rest
  // pose, or the last pose a motion left), or every vertex would collapse onto the origin.
  float nextWeight = 0.0f;
  const ISM2RUNTIMEANIMATIONS* a = r->ptAnimations_;
  if (a != nullptr && a->bankCount != 0) {
    // While the instance is all but invisible the next layer does not show.
    const bool faint = r->colour[3] < 0.01f;
    Ism2LayerEval layers[2];
    Ism2RtBank* banks[2] = {a->currentBank, a->nextBank};
    const float weights[2] = {a->currentWeight, a->nextWeight};
    for (int k = 0; k < 2; ++k) {
      Ism2LayerEval& e = layers[k];
      e.model = r->model;
      const Ism2RtBank* b = banks[k];
      if (b == nullptr || !b->timing) continue;
      e.channels = b->timing;
      e.frame = b->frame;
      e.endFrame = b->endFrame;
      e.weight = faint ? 0.0f : weights[k];
    }
    // Both layers' records are updated even when the next layer has no weight. Banks without
    // tracks take the slower walk through the image.
    for (int k = 0; k < 2; ++k) {
      Ism2RtBank* b = banks[k];
      if (b != nullptr && b->tracks != nullptr) ism2RtApplyTracks(b, r->model, j->pptJointTransform_[k], j->rows);
      else ism2RtApplyChannels(layers[k], j->pptJointTransform_[k], j->rows);
    }
    nextWeight = layers[1].weight;
  }
  // With no banks the weight stays 0 and layer 0's records alone give the pose. Sampling must
  // precede skinning, which multiplies the fresh palette in place.
  ism2RtSamplePose(j, nextWeight, j->palette[slot]);
  ism2RtSkinPalette(j->palette[slot], j->transposedBind, j->nodeCount);
  // The pose has changed, so the skinned mark of each vertex stream is dropped.
  for (uint32_t i = 0, n = ism2RtGetGeometryCount(r); i < n; ++i)
    if (ISM2RUNTIMEVERTEXSTREAM* vs = r->geometries->ptGeometry_[i].ptVertexStream_) vs->skinned = 0;
  handle->Unlock();
}

namespace {

int32_t updateWorker(void* argument) {
  CIsm2RuntimeDB* handle = static_cast<CIsm2RuntimeDB*>(argument);
  ism2RtUpdateAnimation(handle, handle->workerSlot);
  return 0;
}

}  // namespace

// Returns the number of non-null handles processed, whether on a thread or inline. All started
// threads are joined before it returns, so the handles need to stay alive only for the call.
uint32_t ism2RtRunUpdates(CIsm2RuntimeDB* const* handles, uint32_t count, int32_t slot) {
  if (handles == nullptr || slot < 0 || slot >= kIsm2PaletteSlots) return 0;
  // Workers are started and joined in batches, so the frame start needs no memory of its own and
  // leaves contexts of the user-level-thread runtime for its other users.
  constexpr uint32_t kBatch = 64;
  int32_t ids[kBatch];
  uint32_t ran = 0;
  for (uint32_t i = 0; i < count;) {
    uint32_t n = 0;
    // Null entries count towards the batch but take no id, so n cannot exceed kBatch. For 150
    // handles the batches cover 64, 64 and 22 entries.
    for (const uint32_t first = i; i < count && i - first < kBatch; ++i) {
      CIsm2RuntimeDB* h = handles[i];
      if (h == nullptr) continue;
      // Set before the thread is created, because updateWorker reads the slot from the handle.
      h->workerHandle = h;
      h->workerSlot = slot;
      ++ran;
      if (UtyUlthreadRuntime::CreateThread(&ids[n], "ism2spurs", updateWorker, h)) {
        ++n;
        continue;
      }
      // Without the runtime (tools, tests) or a free context the update runs here; a user-level
      // thread would have run it to the end on this thread all the same.
      updateWorker(h);
    }
    for (uint32_t k = 0; k < n; ++k) UtyUlthreadRuntime::JoinThread(ids[k], nullptr);
  }
  return ran;
}
