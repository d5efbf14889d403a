/*
 * Sizes, lays out and runs the play state of one animated picture inside a single block that the
 * caller provides. mawSetup places the regions and fills in the starting values from the data
 * image, which is referenced, not copied, and so must outlive the work. mawPlay picks a motion and
 * a frame rate; mawUpdate then advances the global motion and breathing, computes the bone
 * matrices and takes the layers one at a time through morphing, skinning, parameters and
 * evaluation. Layers share one list of collected forces, refilled for each in turn. The getters
 * expose what the last update left.
 */
#include "anim2d/ma/MawPlay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "anim2d/ma/MawEval.h"
#include "base/Log.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr uint64_t kWorkLimit = 0x40000000;  // 1 GiB: the block size is a 32-bit word

// Rounds up by division, so the alignment need not be a power of two: 17 with 16 gives 32.
uint64_t alignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }

// Walks the block layout once for sizing (block null) and once more to place everything.
class Walk {
 public:
  explicit Walk(uint8_t* block) : block_(block) {}
  template <typename T>
  T* take(uint64_t bytes, uint64_t alignment) {
    // Aligns the offset, not the address. The block itself need only be 16-byte aligned, so the
    // 128-byte alignments below hold relative to its start.
    at_ = alignUp(at_, alignment);
    last_ = at_;
    T* p = block_ != nullptr ? reinterpret_cast<T*>(block_ + at_) : nullptr;
    at_ += bytes;
    return p;
  }
  uint64_t size() const { return alignUp(at_, 16); }
  // Start of the latest region taken; read it before the next take replaces it.
  uint32_t lastOffset() const { return static_cast<uint32_t>(last_); }

 private:
  uint8_t* block_;
  uint64_t at_ = 0;
  uint64_t last_ = 0;
};

// Visits layers in group order, then in order within the group. walkWork relies on this order
// being the same in each pass, because it matches layers to their records by a running index.
template <typename F>
void forEachLayer(const uint8_t* data, F&& f) {
  for (uint32_t g = 0; g < mawDataGroupCount(data); ++g) {
    const uint8_t* group = mawDataGetGroup(data, g);
    for (uint32_t l = 0; const uint8_t* layer = mawGroupGetLayer(data, group, l); ++l) f(group, layer);
  }
}

// Largest channel count among the layer's sequences. One state array serves whichever sequence is
// playing, so it has to fit the longest.
uint32_t longestSequence(const uint8_t* data, const uint8_t* layer) {
  uint32_t longest = 0;
  const uint32_t count = mawWord(layer, 380);
  const uint8_t* table = mawTable(data, mawWord(layer, 376), count);
  for (uint32_t s = 0; s < count; ++s) longest = std::max(longest, mawWord(table, s * kMawSequenceSize + 4));
  return longest;
}

// Sizes every region; with a block, also places the regions and the layers' run-time records.
uint64_t walkWork(const uint8_t* data, int32_t n, uint8_t* block, MawLayout* layout) {
  // Both passes must make the same takes in the same order, or the placed regions would no longer
  // match the size computed first. Hence the takes do not depend on the block; only the stores
  // through the pointers do.
  Walk w(block);
  MawPlayWork* work = w.take<MawPlayWork>(sizeof(MawPlayWork), 16);
  MawForcePoint* points = w.take<MawForcePoint>(sizeof(MawForcePoint) * static_cast<uint64_t>(n), 16);
  // One entry more than the shared points, for the layer's own force.
  MawForcePoint* collected = w.take<MawForcePoint>(sizeof(MawForcePoint) * (static_cast<uint64_t>(n) + 1), 16);
  const uint32_t bones = mawDataBoneCount(data);
  float* world = w.take<float>(64ull * bones, 16);
  float* skin = w.take<float>(64ull * bones, 16);
  MawBoneState* boneStates = w.take<MawBoneState>(sizeof(MawBoneState) * bones, 16);
  uint64_t layerCount = 0, vertexCount = 0, quadCount = 0;
  forEachLayer(data, [&](const uint8_t*, const uint8_t* layer) {
    ++layerCount;
    vertexCount += mawWord(layer, 304);
    quadCount += mawWord(layer, 316);
  });
  MawLayerState* layers = w.take<MawLayerState>(sizeof(MawLayerState) * layerCount, 16);
  int32_t index = 0;
  forEachLayer(data, [&](const uint8_t* group, const uint8_t* layer) {
    const uint32_t vertices = mawWord(layer, 304);
    float* rest = w.take<float>(12ull * vertices, 4);
    // Eight floats per vertex, one for each possible bone. Without bones the pointer stays null,
    // which mawSetup tests before copying weights.
    float* weights = bones > 0 ? w.take<float>(32ull * vertices, 4) : nullptr;
    if (block != nullptr) {
      MawLayerState& s = layers[index];
      s.group = group;
      s.layer = layer;
      s.rest = rest;
      s.skinWeights = weights;
    }
    ++index;
  });
  index = 0;
  forEachLayer(data, [&](const uint8_t*, const uint8_t* layer) {
    const MawEvalSizes sizes = mawEvalSizes(mawWord(layer, 40));
    float* fixed = w.take<float>(sizes.fixed, 16);
    float* perVertex = w.take<float>(static_cast<uint64_t>(sizes.perVertex) * mawWord(layer, 304), 16);
    // Three 32-bit integers per channel; stepSequences keeps the frame index in the first and the
    // ticks spent on it in the second.
    int32_t* sequence = w.take<int32_t>(12ull * longestSequence(data, layer), 4);
    if (block != nullptr) {
      layers[index].fixedState = fixed;
      layers[index].vertexState = perVertex;
      layers[index].sequenceState = sequence;
    }
    ++index;
  });
  MawLayout l{};
  MawVertex* out = w.take<MawVertex>(sizeof(MawVertex) * vertexCount, 128);
  l.vertexOffset = w.lastOffset();
  l.vertexCount = static_cast<uint32_t>(vertexCount);
  // Only the offset and count of this region reach the layout; no pointer to it is kept.
  w.take<uint32_t>(8 * vertexCount, 128);
  l.reservedOffset = w.lastOffset();
  l.reservedCount = static_cast<uint32_t>(vertexCount);
  int32_t* indices = w.take<int32_t>(24 * quadCount, 128);
  l.indexOffset = w.lastOffset();
  l.indexCount = static_cast<uint32_t>(6 * quadCount);
  MawNodeState* nodes = w.take<MawNodeState>(sizeof(MawNodeState) * layerCount, 128);
  l.nodeOffset = w.lastOffset();
  l.nodeCount = static_cast<uint32_t>(layerCount);
  // Clamped so that an oversized total cannot wrap to a small one. The limit check uses the 64-bit
  // return value instead.
  l.total = static_cast<uint32_t>(std::min<uint64_t>(w.size(), UINT32_MAX));
  if (layout != nullptr) *layout = l;
  if (block != nullptr) {
    work->forcePoints = points;
    work->collected = collected;
    work->forcePointCount = n;
    work->boneWorld = world;
    work->boneSkin = skin;
    work->bones = boneStates;
    work->boneCount = bones;
    work->layers = layers;
    work->layerCount = static_cast<int32_t>(layerCount);
    work->vertices = out;
    work->indices = indices;
    work->nodes = nodes;
    work->layout = l;
    // Layer records and nodes are parallel arrays: the record at index i owns the node at index i.
    for (int32_t i = 0; i < work->layerCount; ++i) layers[i].node = nodes + i;
  }
  return w.size();
}

// 4x4 row-major matrices for row vectors: p' = p M, translation in the last row.
struct Mat {
  float m[16];
};

Mat identity() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

// With row vectors the left factor acts first, so translate(...) * rotate(...) moves the point and
// then turns it.
Mat operator*(const Mat& a, const Mat& b) {
  Mat r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i * 4 + k] * b.m[k * 4 + j];
      r.m[i * 4 + j] = s;
    }
  return r;
}

Mat translate(float x, float y, float z) {
  Mat r = identity();
  r.m[12] = x;
  r.m[13] = y;
  r.m[14] = z;
  return r;
}

Mat scale(float x, float y, float z) {
  Mat r = identity();
  r.m[0] = x;
  r.m[5] = y;
  r.m[10] = z;
  return r;
}

// A positive angle turns +y towards +z.
Mat rotateX(float a) {
  Mat r = identity();
  const float c = std::cos(a), s = std::sin(a);
  r.m[5] = c, r.m[6] = s, r.m[9] = -s, r.m[10] = c;
  return r;
}

// A positive angle turns +z towards +x.
Mat rotateY(float a) {
  Mat r = identity();
  const float c = std::cos(a), s = std::sin(a);
  r.m[0] = c, r.m[2] = -s, r.m[8] = s, r.m[10] = c;
  return r;
}

// A positive angle turns +x towards +y: a quarter turn takes (1, 0) to (0, 1).
Mat rotateZ(float a) {
  Mat r = identity();
  const float c = std::cos(a), s = std::sin(a);
  r.m[0] = c, r.m[1] = s, r.m[4] = -s, r.m[5] = c;
  return r;
}

// How many 60 Hz steps one update stands for, rounded down but at least 1: rate 15 gives 4, 30
// gives 2, 45 gives 1. The swing repeats its smoothing this often so that it settles at a similar
// speed at lower rates.
int32_t subSteps(const MawPlayWork* work) { return std::max(1, static_cast<int32_t>(60.0f / work->frameRate)); }

// Builds two matrices per bone: world, which child bones inherit, and skin, which moves the
// vertices. A child reads its parent's world matrix from the same array, so parents have to
// precede children in the data; otherwise the child would use the parent's matrix from the
// previous update.
void updateBones(MawPlayWork* work) {
  const float g = work->breathAmplitude * 0.05f * work->breathGain;
  // With amplitude and gain 1, g is 0.05 and the factor swings between 0.975 and 1.075, centred on
  // 1.025 rather than 1.
  const float breath = 1.0f + g / 2.0f + g * std::sin(2.0f * kPi * work->breathPhase);
  for (uint32_t b = 0; b < work->boneCount; ++b) {
    const uint8_t* bone = mawDataGetBone(work->data, b);
    const uint8_t* set = mawBoneMotionSet(work->data, bone);
    MawBoneState& s = work->bones[b];
    mawMotionAdvance(set, &s.motion);
    const int32_t parent = mawInt(bone, 68);
    const uint8_t flags = bone[76];
    Mat* parentWorld = parent >= 0 ? reinterpret_cast<Mat*>(work->boneWorld + 16 * parent) : nullptr;
    if ((flags & kMawBoneSwing) == 0) {
      s.swing = 0;
    } else if (parentWorld != nullptr) {
      const float* p = parentWorld->m;
      const float ox = p[12], oy = p[13];
      const float ux = p[4] + p[12], uy = p[5] + p[13];
      // Half the angle between the parent's y axis and +y. An unrotated parent gives 0.
      float target = std::atan2(ux - ox, uy - oy) * 0.5f;
      for (int32_t step = 0; step < subSteps(work); ++step) {
        // The lagged point halves its distance to the parent's origin on each step, so it trails
        // behind only while the parent moves.
        s.laggedX += (ox - s.laggedX) * 0.5f;
        s.laggedY += (oy - s.laggedY) * 0.5f;
        const float d = std::hypot(ox - s.laggedX, oy - s.laggedY);
        const float k = d / 80.0f;
        // The trail adds to the target once it exceeds 0.8 units (0.01 * 80) and reaches its full
        // share at 80. At 40 units k is 0.5, so half the share is added.
        if (k > 0.01f) target += std::atan2(s.laggedX - ox, s.laggedY - oy) * -0.5f * std::min(k, 1.0f);
        // Closes a tenth of the gap per step, which makes the swing follow softly instead of
        // snapping to the target.
        s.swing += (target - s.swing) * 0.1f;
      }
    }
    mawMotionSample(set, &s.motion, 0, s.translation);
    mawMotionSample(set, &s.motion, 1, s.rotation);
    mawMotionSample(set, &s.motion, 2, s.scale);
    const float px = mawFloat(bone, 40), py = mawFloat(bone, 44), pz = mawFloat(bone, 48);
    const Mat rotation = rotateZ(s.rotation[2] + s.swing) * rotateX(s.rotation[0]) * rotateY(s.rotation[1]);
    const Mat tail = translate(s.translation[0], s.translation[1], s.translation[2]) * translate(px, py, pz);
    // Moves the pivot to the origin, rotates, then applies the animated translation and moves the
    // pivot back, so the bone turns about its own pivot.
    Mat world = translate(-px, -py, -pz) * rotation * tail;
    // Scale and breathing go into the skin matrix alone. The world matrix stays free of them, so
    // child bones do not inherit their parent's scaling.
    Mat skin = world;
    if ((flags & kMawBoneScaled) != 0)
      skin = translate(-px, -py, -pz) * scale(s.scale[0] * breath, s.scale[1] * breath, s.scale[2] * breath) *
             rotation * tail;
    if (parentWorld != nullptr) {
      world = world * *parentWorld;
      skin = skin * *parentWorld;
    }
    std::memcpy(work->boneWorld + 16 * b, world.m, sizeof(world.m));
    std::memcpy(work->boneSkin + 16 * b, skin.m, sizeof(skin.m));
  }
}

const uint8_t* vertexArray(const MawPlayWork* work, const MawLayerState& s) {
  return mawTable(work->data, mawWord(s.layer, 300), s.vertexCount);
}

// Rest positions from the vertices (or from morph points given per vertex as x, y, z triples).
void restFromPoints(MawLayerState& s, const uint8_t* points, uint32_t stride, const uint8_t* mix, float fraction) {
  // Applies the same scale and offset as mawSetup, so reloaded positions match the first ones.
  // Only x and y are written; z keeps its earlier value.
  const float sx = mawFloat(s.layer, 368), sy = mawFloat(s.layer, 372);
  const float ox = mawFloat(s.layer, 356), oy = mawFloat(s.layer, 360);
  for (uint32_t v = 0; v < s.vertexCount; ++v) {
    float x = mawFloat(points, v * stride), y = mawFloat(points, v * stride + 4);
    if (mix != nullptr) {
      x = x * (1.0f - fraction) + mawFloat(mix, v * stride) * fraction;
      y = y * (1.0f - fraction) + mawFloat(mix, v * stride + 4) * fraction;
    }
    s.rest[3 * v] = x * sx + ox;
    s.rest[3 * v + 1] = y * sy + oy;
  }
}

// Chooses where this update's rest positions come from. Keys on channel 4 supply whole point sets
// and win over the vertices in the data. Without such keys the vertices are reloaded only if
// kMawRestReset asks for it, so a layer that nothing has disturbed skips the work.
void morph(MawPlayWork* work, MawLayerState& s) {
  MawKeyHit hit;
  if (s.motionSet != nullptr && mawMotionFindKeys(s.motionSet, &s.motion, 4, &hit)) {
    const uint8_t* first = hit.keys + static_cast<uint32_t>(hit.first) * kMawKeySize;
    const uint8_t* points = mawTable(s.motionSet, mawWord(first, 28), s.vertexCount);
    const uint8_t* mix = nullptr;
    // A negative second index means there is no key to blend towards, and the first key's points
    // are used as they are.
    if (hit.second >= 0)
      mix = mawTable(s.motionSet, mawWord(hit.keys + static_cast<uint32_t>(hit.second) * kMawKeySize, 28), s.vertexCount);
    restFromPoints(s, points, 12, mix, hit.fraction);
    return;
  }
  if ((s.flags & kMawRestReset) == 0) return;
  restFromPoints(s, vertexArray(work, s), kMawVertexSize, nullptr, 0);
  s.flags &= ~kMawRestReset;
}

void skinLayer(MawPlayWork* work, MawLayerState& s) {
  // Skinning overwrites the rest positions in place. The flag makes the next morph reload
  // unskinned ones; without it the bone transforms would pile up update after update.
  s.flags |= kMawRestReset;
  const uint8_t* vertices = vertexArray(work, s);
  const bool renormalise = (mawWord(s.layer, 336) & kMawLayerRenormalise) != 0;
  for (uint32_t v = 0; v < s.vertexCount; ++v) {
    const uint8_t* bones = vertices + v * kMawVertexSize + 56;
    // A vertex with no bones is left alone, z included, whereas skinned vertices end with z = 0.
    if (bones[0] == kMawBoneEnd) continue;
    const float* weights = s.skinWeights + 8 * v;
    float* rest = s.rest + 3 * v;
    const float x = rest[0], y = rest[1];
    float rx = 0, ry = 0, sum = 0;
    for (int b = 0; b < 8 && bones[b] != kMawBoneEnd; ++b) {
      const float* k = work->boneSkin + 16 * bones[b];
      rx += weights[b] * (x * k[0] + y * k[4] + k[12]);
      ry += weights[b] * (x * k[1] + y * k[5] + k[13]);
      sum += weights[b];
    }
    // The share of weight that no bone claims; mawSetup has scaled down larger sums, so it does
    // not fall below 0 beyond rounding. Take x = 10, one bone of weight 0.5 and a bone result of
    // 20: normally the rest of the weight holds the vertex back at 0.5 * 20 + 0.5 * 10 = 15, while
    // renormalising gives 10 / 0.5 = 20.
    const float r = 1.0f - sum;
    if (r > 0.001f) {
      if (!renormalise) {
        rx += r * x;
        ry += r * y;
      } else if (sum > 0.001f) {
        rx /= sum;
        ry /= sum;
      } else {
        // No weight to spread: the vertex keeps its unskinned place.
        rx = x;
        ry = y;
      }
    }
    rest[0] = rx;
    rest[1] = ry;
    rest[2] = 0;
  }
}

// Advances the channels of the playing sequence by one tick each and writes their values over the
// defaults in params. A channel without frames leaves its record alone. The channel's first word
// selects the record and must be 0 to 2.
void stepSequences(MawPlayWork* work, MawLayerState& s, float params[3][16]) {
  if (s.sequence < 0) return;
  const uint8_t* sequence = work->data + mawWord(s.layer, 376) + static_cast<uint32_t>(s.sequence) * kMawSequenceSize;
  const uint32_t channelCount = mawWord(sequence, 4);
  const uint8_t* channels = mawTable(work->data, mawWord(sequence, 0), channelCount);
  for (uint32_t c = 0; c < channelCount; ++c) {
    const uint8_t* channel = channels + c * kMawSequenceChannelSize;
    const int32_t frames = static_cast<int32_t>(mawWord(channel, 8));
    if (frames <= 0) continue;
    const uint8_t* frameArray = mawTable(work->data, mawWord(channel, 4), static_cast<uint32_t>(frames));
    int32_t* state = s.sequenceState + 3 * c;
    const auto frameAt = [&](int32_t f) { return frameArray + static_cast<uint32_t>(f) * kMawSequenceFrameSize; };
    const auto following = [&](int32_t f) {
      // A non-negative link jumps to that frame, which allows loops; otherwise play goes on to the
      // next frame and holds on the last.
      const int32_t next = mawInt(frameAt(f), 8);
      return next >= 0 ? next : std::min(f + 1, frames - 1);
    };
    // After a switch the tick count runs from 0 up to and including the duration: a duration of 3
    // shows ticks 0, 1, 2, 3 before the next frame starts.
    if (state[1] < mawInt(frameAt(state[0]), 4)) {
      ++state[1];
    } else {
      state[0] = following(state[0]);
      state[1] = 0;
    }
    const uint8_t* frame = frameAt(state[0]);
    const int32_t duration = mawInt(frame, 4);
    float value[4];
    for (int k = 0; k < 4; ++k) value[k] = mawFloat(frame, 12 + 4 * k);
    // Frames with this bit blend towards the frame that follows, so tick 1 of 4 mixes in a quarter
    // of it. The duration test prevents a division by zero.
    if ((mawWord(frame, 0) & 0x1) != 0 && duration != 0) {
      const uint8_t* target = frameAt(following(state[0]));
      const float t = static_cast<float>(state[1]) / static_cast<float>(duration);
      for (int k = 0; k < 4; ++k) value[k] = value[k] * (1.0f - t) + mawFloat(target, 12 + 4 * k) * t;
    }
    std::memcpy(params[mawWord(channel, 0)], value, sizeof(value));
  }
}

float forceLength(const MawForcePoint& f) {
  return std::sqrt(f.force[0] * f.force[0] + f.force[1] * f.force[1] + f.force[2] * f.force[2]);
}

// Copies a point into the shared list unless its force is too small to matter. The bound matches
// the room walkWork reserved.
void collect(MawPlayWork* work, const MawForcePoint& f) {
  if (forceLength(f) >= 0.01f && work->collectedCount < work->forcePointCount + 1)
    work->collected[work->collectedCount++] = f;
}

// Corrects by 2 once per call, so 2.25 becomes 0.25. Scroll steps of up to 2 per update therefore
// keep the value within -2 to 2.
float wrapScroll(float v) {
  if (v > 2.0f) return v - 2.0f;
  if (v < -2.0f) return v + 2.0f;
  return v;
}

// Runs one layer's whole update and leaves the result in its node and output vertices. The order
// matters: morphing supplies fresh rest positions for skinning to move, and sequence, scroll and
// motion channels must all have added their part to params before mawEvaluate reads it. The
// texture fade comes last.
void updateLayer(MawPlayWork* work, MawLayerState& s) {
  MawNodeState& node = *s.node;
  const uint32_t groupTexture = mawWord(s.group, 36);
  node.slot[0].texture = node.slot[1].texture = static_cast<int32_t>(groupTexture);
  node.slotCount = 1;
  const bool plays = s.motionSet != nullptr && mawMotionAdvance(s.motionSet, &s.motion) >= 0;
  morph(work, s);
  if (work->boneCount > 0) skinLayer(work, s);

  float params[3][16] = {};
  // The default amplitude factor. Without a sequence the layer's own amplitude passes through
  // unchanged; a sequence on this record replaces the 1.
  params[1][0] = 1.0f;
  node.alpha = node.slot[0].alpha = 1.0f;
  stepSequences(work, s, params);
  const uint32_t flags = mawWord(s.layer, 336);
  float* offset = params[0];
  if ((flags & kMawLayerScroll) != 0) {
    s.scroll[0] = wrapScroll(s.scroll[0] + mawFloat(s.layer, 348));
    s.scroll[1] = wrapScroll(s.scroll[1] + mawFloat(s.layer, 352));
    offset[0] += s.scroll[0];
    offset[1] += s.scroll[1];
  }
  node.slot[0].offsetU = offset[0];
  node.slot[0].offsetV = offset[1];
  params[1][0] = mawFloat(s.layer, 36) * params[1][0];
  // Emptied per layer, so that one layer's own force does not reach the next. The own force goes
  // in first, ahead of the shared points.
  work->collectedCount = 0;
  std::memcpy(s.sequenceForce, params[2], sizeof(s.sequenceForce));
  if ((flags & kMawLayerForces) != 0) collect(work, s.ownForce);
  for (int32_t i = 0; i < work->forcePointCount; ++i) collect(work, work->forcePoints[i]);

  if (plays) {
    float value[4];
    mawMotionSample(s.motionSet, &s.motion, 0, value);
    node.alpha *= value[0];
    node.slot[0].alpha *= value[0];
    mawMotionSample(s.motionSet, &s.motion, 1, value);
    // The sequence scales the layer's amplitude, but the motion adds to the product: amplitude 2,
    // sequence 0.5 and channel value 0.3 give 1.3.
    params[1][0] += value[0];
    if (mawMotionSample(s.motionSet, &s.motion, 2, value) != nullptr) {
      std::memcpy(s.channelForce, value, sizeof(value));
    } else {
      std::memset(s.channelForce, 0, sizeof(s.channelForce));
    }
    mawMotionSample(s.motionSet, &s.motion, 3, value);
    offset[0] += value[0];
    offset[1] += value[1];
    const uint8_t* key = mawMotionSample(s.motionSet, &s.motion, 5, value);
    // The key names a pair of textures to cross-fade: a value of 0.25 shows the first at 0.75 and
    // the second at 0.25. This replaces the alpha that channel 0 gave slot 0; node.alpha still
    // carries it.
    if (key != nullptr && mawWord(key, 24) != 0) {
      const uint8_t* pair = s.motionSet + mawWord(key, 28);
      node.slot[0].texture = mawInt(pair, 0);
      node.slot[1].texture = mawInt(pair, 4);
      node.slot[0].alpha = 1.0f - value[0];
      node.slot[1].alpha = value[0];
      node.fade = value[0];
      node.slotCount = 2;
    }
  }

  node.slot[0].offsetU = offset[0];
  node.slot[0].offsetV = offset[1];
  const bool sameTexture = node.slot[0].texture == node.slot[1].texture;
  // On the first update after set-up previousOffset is still zero, so comparing against it would
  // start a fade from an offset that was never shown.
  if ((work->stateFlags & kMawStateFresh) == 0) {
    if (sameTexture && (flags & kMawLayerOffsetFade) != 0 &&
        (offset[0] != s.previousOffset[0] || offset[1] != s.previousOffset[1]))
      node.fade = 1.0f;
    if (!sameTexture) {
      node.slot[1].offsetU = node.slot[0].offsetU;
      node.slot[1].offsetV = node.slot[0].offsetV;
    }
  }
  s.previousOffset[0] = offset[0];
  s.previousOffset[1] = offset[1];
  mawEvaluate(work, &s, params);

  if (sameTexture) {
    node.slot[1].alpha = node.slot[0].alpha;
    // Settled: slot 1 is hidden but keeps following slot 0's offset. When the offset next jumps,
    // it therefore still holds the old one, and the fade can run from old to new.
    if (node.fade <= 0.001f) {
      node.slot[1].offsetU = node.slot[0].offsetU;
      node.slot[1].offsetV = node.slot[0].offsetV;
      node.slot[1].alpha = 0;
      node.fade = 0;
      node.slotCount = 1;
    } else {
      // The new offset starts at 0.3 of its alpha when fade is 1 and is full by about fade 0.5,
      // where the sine is 0.71 and the sum is capped at 1. The old one dims in proportion to fade.
      // At 0.03 per update the whole fade lasts 34 updates, unless another jump restarts it.
      node.slot[0].alpha =
          std::min(1.0f, node.slot[0].alpha * (std::sin((1.0f - node.fade) * kPi / 2.0f) + 0.3f));
      node.slot[1].alpha *= node.fade;
      node.fade -= 0.03f;
      node.slotCount = 2;
    }
  }
}

// Compares addresses, so the layer pointer must come from the same data image that the work was
// set up with.
MawLayerState* stateOfLayer(MawPlayWork* work, const uint8_t* layer) {
  for (int32_t i = 0; i < work->layerCount; ++i)
    if (work->layers[i].layer == layer) return &work->layers[i];
  return nullptr;
}

// Calls f(vertex) for every vertex index the named layer's triangles use.
template <typename F>
bool forLayerTriangles(const MawPlayWork* work, const char* name, F&& f) {
  if (work == nullptr) return false;
  const uint8_t* layer = mawDataFindLayer(work->data, name);
  const MawLayerState* s = layer != nullptr ? stateOfLayer(const_cast<MawPlayWork*>(work), layer) : nullptr;
  // Refusing a layer without triangles also spares mawGetLayerCenter a division by zero.
  if (s == nullptr || s->node->indexCount <= 0) return false;
  // The indices already include the layer's vertexStart, so they address the shared vertex array
  // directly.
  for (int32_t i = 0; i < s->node->indexCount; ++i) f(work->vertices[work->indices[s->node->indexStart + i]]);
  return true;
}

}  // namespace

// Returns the bytes mawSetup needs, or 0 when it refuses. Validation comes before walkWork, which
// takes its counts straight from the data.
uint32_t mawGetWorkSize(const uint8_t* data, uint32_t size, MawLayout* layout, uint32_t setupFlags, int32_t n) {
  if ((setupFlags & kMawSetupExternalBuffers) != 0) {
    QV_LOG_WARN("MA play work: external buffers are not offered");
    return 0;
  }
  if (n < 0 || n > 1024 || !mawDataValidate(data, size)) return 0;
  MawLayout l;
  const uint64_t total = walkWork(data, n, nullptr, &l);
  if (total > kWorkLimit) {
    QV_LOG_WARN("MA play work of %llu bytes refused", static_cast<unsigned long long>(total));
    return 0;
  }
  if (layout != nullptr) *layout = l;
  return static_cast<uint32_t>(total);
}

MawPlayWork* mawSetup(const uint8_t* data, uint32_t size, void* block, uint32_t blockSize, uint32_t setupFlags,
                      int32_t n) {
  const uint32_t total = mawGetWorkSize(data, size, nullptr, setupFlags, n);
  // The 16-byte check backs the offsets in walkWork, which are aligned only relative to the block.
  if (total == 0 || block == nullptr || blockSize < total || reinterpret_cast<uintptr_t>(block) % 16 != 0)
    return nullptr;
  auto* bytes = static_cast<uint8_t*>(block);
  // Clear first: walkWork stores pointers into the block, and clearing afterwards would wipe them.
  // The fields not set below rely on starting at zero.
  std::memset(bytes, 0, total);
  walkWork(data, n, bytes, nullptr);
  // The work record is the first region taken, at offset 0, so the block's address is also the
  // work's address.
  auto* work = reinterpret_cast<MawPlayWork*>(bytes);
  work->stateFlags = kMawStateFresh;
  work->data = data;
  work->dataSize = size;
  work->breathAmplitude = 1.0f;
  work->breathSpeed = 1.0f;
  work->breathPhase = 0;
  work->breathGain = 1.0f;
  work->frameRate = 60.0f;
  work->setupFlags = setupFlags;
  mawMotionInit(mawDataGlobalMotionSet(data), &work->global);
  for (uint32_t b = 0; b < work->boneCount; ++b)
    mawMotionInit(mawBoneMotionSet(data, mawDataGetBone(data, b)), &work->bones[b].motion);

  const uint32_t textures = mawWord(data, 20);
  int32_t vertexStart = 0, indexStart = 0;
  for (int32_t i = 0; i < work->layerCount; ++i) {
    MawLayerState& s = work->layers[i];
    const uint8_t* layer = s.layer;
    s.vertexCount = mawWord(layer, 304);
    s.quadCount = mawWord(layer, 316);
    s.edgeCount = mawWord(layer, 328);
    s.kind = mawWord(layer, 40);
    s.flags = kMawRestReset;
    s.vertexStart = vertexStart;
    // -1 means that no sequence plays until mawPlay chooses one.
    s.sequence = -1;
    s.motionSet = mawLayerMotionSet(data, layer);
    const uint32_t texture = mawWord(s.group, 36);
    s.textureEntry = texture < textures ? data + mawWord(data, 16) + texture * kMawTextureEntrySize : nullptr;
    s.ownForce.hit = -1;
    mawMotionInit(s.motionSet, &s.motion);

    MawNodeState& node = *s.node;
    const uint32_t flags = mawWord(layer, 336);
    node.flags = flags;
    node.indexStart = indexStart;
    node.indexCount = static_cast<int32_t>(6 * s.quadCount);
    node.vertexStart = vertexStart;
    node.slot[0] = {1.0f, 0, 0, static_cast<int32_t>(texture)};
    node.slot[1] = {0, 0, 0, static_cast<int32_t>(texture)};
    node.slotCount = 1;
    node.layer = layer;
    node.blendKind = mawWord(layer, 396);

    const uint8_t* quads = mawTable(data, mawWord(layer, 312), s.quadCount);
    for (uint32_t q = 0; q < s.quadCount; ++q) {
      int32_t c[4];
      // Quad corners count from the layer's first vertex; adding vertexStart makes them indices
      // into the vertex array shared by all layers.
      for (uint32_t k = 0; k < 4; ++k) c[k] = static_cast<int32_t>(mawWord(quads, q * kMawQuadSize + 4 * k)) + vertexStart;
      // Splits the quad along the diagonal between corners 1 and 3.
      const int32_t triangles[6] = {c[0], c[1], c[3], c[1], c[2], c[3]};
      std::memcpy(work->indices + indexStart + 6 * q, triangles, sizeof(triangles));
    }

    const uint8_t* vertices = mawTable(data, mawWord(layer, 300), s.vertexCount);
    const float sx = mawFloat(layer, 368), sy = mawFloat(layer, 372);
    const float ox = mawFloat(layer, 356), oy = mawFloat(layer, 360), oz = mawFloat(layer, 364);
    const float depth = mawFloat(layer, 32);
    for (uint32_t v = 0; v < s.vertexCount; ++v) {
      const uint8_t* vertex = vertices + v * kMawVertexSize;
      if (s.skinWeights != nullptr) {
        // Weights adding up to more than 1 are scaled down here, in the work, not in the image.
        float* weights = s.skinWeights + 8 * v;
        float sum = 0;
        int b = 0;
        for (; b < 8 && vertex[56 + b] != kMawBoneEnd; ++b) sum += weights[b] = mawFloat(vertex, 24 + 4 * b);
        // Weights of 0.75 and 0.5 become 0.6 and 0.4. Without this the unclaimed share in
        // skinLayer would turn negative.
        if (sum > 1.0f)
          for (int k = 0; k < b; ++k) weights[k] /= sum;
      }
      const float x = mawFloat(vertex, 0), y = mawFloat(vertex, 4);
      const float z = (flags & kMawLayerUseZ) != 0 ? mawFloat(vertex, 16) : 0.0f;
      float* rest = s.rest + 3 * v;
      rest[0] = x * sx + ox;
      rest[1] = y * sy + oy;
      // Without kMawLayerUseZ the vertex part is 0, and the whole layer lies at its z offset.
      rest[2] = z * depth * 30.0f + oz;
      MawVertex& out = work->vertices[vertexStart + static_cast<int32_t>(v)];
      out = {rest[0], rest[1], rest[2], x, y};
    }
    mawEvalSetup(work, &s);
    vertexStart += static_cast<int32_t>(s.vertexCount);
    indexStart += node.indexCount;
  }
  return work;
}

// Starts a motion on the global set, the layers and the bones, and fixes the frame rate that later
// updates assume. It moves nothing itself; the change shows with the next mawUpdate.
void mawPlay(MawPlayWork* work, int32_t motion, int32_t frameRate) {
  if (work == nullptr) return;
  const uint32_t asked = static_cast<uint32_t>(frameRate);
  // The rate is held to 15 to 60. Because the comparison is unsigned, a negative rate counts as
  // very large and gives 60, while 0 gives 15.
  const uint32_t rate = asked < 15 ? 15 : (asked > 60 ? 60 : asked);
  const float f = static_cast<float>(rate);
  work->stateFlags |= kMawStatePlayed;
  work->motion = motion;
  work->frameRate = f;
  mawMotionSelect(mawDataGlobalMotionSet(work->data), &work->global, motion);
  for (int32_t i = 0; i < work->layerCount; ++i) {
    MawLayerState& s = work->layers[i];
    if (s.motionSet != nullptr) {
      mawMotionSelect(s.motionSet, &s.motion, motion);
      // Motions are timed in 60ths of a second, so at 30 updates per second each one advances by
      // 2.
      mawMotionSetRate(&s.motion, 60.0f / f);
      if (s.motion.motion == motion) s.motion.fadeStep = 1.0f / f;
    }
    const uint32_t sequences = mawWord(s.layer, 380);
    if (sequences == 0) continue;
    // The motion number doubles as the sequence number. It counts only if that sequence exists and
    // has at least one channel.
    const bool valid = motion >= 0 && static_cast<uint32_t>(motion) < sequences &&
                       mawWord(mawTable(work->data, mawWord(s.layer, 376), sequences),
                               static_cast<uint32_t>(motion) * kMawSequenceSize + 4) > 0;
    if (valid) {
      s.sequence = motion;
      // Sets the channels back to frame 0, tick 0, so asking for the sequence already playing
      // restarts it.
      std::memset(s.sequenceState, 0, 12 * longestSequence(work->data, s.layer));
    } else if ((mawWord(s.layer, 336) & kMawLayerKeepSequence) == 0) {
      // Layers flagged kMawLayerKeepSequence go on with their old sequence when the new motion has
      // none for them.
      s.sequence = -1;
    }
  }
  for (uint32_t b = 0; b < work->boneCount; ++b) {
    MawMotionState& m = work->bones[b].motion;
    mawMotionSelect(mawBoneMotionSet(work->data, mawDataGetBone(work->data, b)), &m, motion);
    mawMotionSetRate(&m, 60.0f / f);
    if (m.motion == motion) m.fadeStep = 1.0f / f;
  }
}

// Advances everything by one frame. The global motion runs first because it sets the breathing
// speed and gain that updateBones uses, and the bones come before the layers because skinning
// reads their matrices.
void mawUpdate(MawPlayWork* work) {
  if (work == nullptr) return;
  ++work->counter;
  // Reset on each update, so the gain returns to 1 when the global motion stops supplying it.
  work->breathGain = 1.0f;
  float timeFactor = 1.0f;
  const uint8_t* global = mawDataGlobalMotionSet(work->data);
  if (global != nullptr) {
    mawMotionAdvance(global, &work->global);
    float value[4];
    if (mawMotionSample(global, &work->global, 0, value) != nullptr) timeFactor = value[0];
    if (mawMotionSample(global, &work->global, 1, value) != nullptr) work->breathGain = value[0];
  }
  // The constant is 1/280: at speed 1 and 60 updates per second a breath takes 280 updates, about
  // 4.7 seconds. At 30 the step doubles, so the time stays the same.
  work->breathPhase += (60.0f / work->frameRate) * work->breathSpeed * timeFactor * 0.0035714286f;
  if (work->breathPhase > 1.0f) work->breathPhase -= 1.0f;
  updateBones(work);
  for (int32_t i = 0; i < work->layerCount; ++i) updateLayer(work, work->layers[i]);
  // Cleared last, since updateLayer still tests the fresh flag above.
  work->stateFlags &= ~(kMawStatePlayed | kMawStateFresh);
}

// Nothing to free: the work lies wholly in the caller's block, which the caller disposes of.
void mawRelease(MawPlayWork* /*work*/) {}

// Gives direct access to a shared point in the work. Its force is collected again on later
// updates, so a caller that wants a single push has to zero it afterwards.
MawForcePoint* mawGetForcePoint(MawPlayWork* work, int32_t i) {
  if (work == nullptr || i < 0 || i >= work->forcePointCount) return nullptr;
  return &work->forcePoints[i];
}

// This force takes part only if the layer carries kMawLayerForces; updateLayer ignores it
// otherwise.
MawForcePoint* mawFindLayerForce(MawPlayWork* work, const char* name) {
  MawLayerState* s = mawFindLayerState(work, name);
  return s != nullptr ? &s->ownForce : nullptr;
}

MawLayerState* mawFindLayerState(MawPlayWork* work, const char* name) {
  if (work == nullptr) return nullptr;
  const uint8_t* layer = mawDataFindLayer(work->data, name);
  return layer != nullptr ? stateOfLayer(work, layer) : nullptr;
}

void mawSetBreathAmplitude(MawPlayWork* work, float value) {
  if (work != nullptr) work->breathAmplitude = value;
}

void mawSetBreathSpeed(MawPlayWork* work, float value) {
  if (work != nullptr) work->breathSpeed = value;
}

// Averages over triangle corners, not distinct vertices, so shared ones weigh more: in a single
// quad, corners 1 and 3 count twice. Returns -1 and leaves x and y unwritten if the layer is not
// found or has no triangles.
int32_t mawGetLayerCenter(const MawPlayWork* work, const char* name, float* x, float* y) {
  double sx = 0, sy = 0;
  int64_t count = 0;
  const bool found = forLayerTriangles(work, name, [&](const MawVertex& v) {
    sx += v.x;
    sy += v.y;
    ++count;
  });
  if (!found) return -1;
  *x = static_cast<float>(sx / static_cast<double>(count));
  *y = static_cast<float>(sy / static_cast<double>(count));
  return 1;
}

int32_t mawGetShapeRect(const MawPlayWork* work, const char* name, float* minX, float* minY, float* maxX,
                        float* maxY) {
  // Starting bounds that the first vertex replaces, provided coordinates stay within -9999 to
  // 9999.
  float r[4] = {9999.0f, 9999.0f, -9999.0f, -9999.0f};
  const bool found = forLayerTriangles(work, name, [&](const MawVertex& v) {
    r[0] = std::min(r[0], v.x);
    r[1] = std::min(r[1], v.y);
    r[2] = std::max(r[2], v.x);
    r[3] = std::max(r[3], v.y);
  });
  if (!found) return -1;
  *minX = r[0], *minY = r[1], *maxX = r[2], *maxY = r[3];
  return 1;
}

// Marks each collected point with the id of the first hit entry it touches, searching layers in
// order, or -1 if there is none. The result goes into the copies in collected, not the caller's
// force points, and the list holds the forces of the layer updated last.
int32_t mawHitTest(MawPlayWork* work) {
  if (work == nullptr) return 1;
  for (int32_t f = 0; f < work->collectedCount; ++f) {
    MawForcePoint& point = work->collected[f];
    point.hit = -1;
    for (int32_t i = 0; i < work->layerCount && point.hit < 0; ++i) {
      const MawLayerState& s = work->layers[i];
      const uint8_t* table = mawLayerHitTable(work->data, s.layer);
      for (uint32_t e = 0; const uint8_t* entry = mawHitEntry(work->data, table, e); ++e) {
        const uint8_t* list = mawTable(work->data, mawWord(entry, 4), mawWord(entry, 8));
        bool hit = false;
        // At most 50 vertices of an entry are tested, and the search ends at the first one within
        // the radius.
        for (uint32_t k = 0; k < mawWord(entry, 8) && k < 50 && !hit; ++k) {
          const float* rest = s.rest + 3 * mawWord(list, 4 * k);
          // Measures to the rest positions, so displacement that the evaluators add to the output
          // vertices does not count.
          hit = std::hypot(rest[0] - point.position[0], rest[1] - point.position[1]) < point.radius;
        }
        if (hit) {
          point.hit = mawInt(entry, 0);
          break;
        }
      }
    }
  }
  return 1;
}

// This and the next getters return pointers into the block, so they are valid only as long as it
// is.
const MawLayout* mawGetLayout(const MawPlayWork* work) { return work != nullptr ? &work->layout : nullptr; }
MawNodeState* mawGetNodes(MawPlayWork* work) { return work != nullptr ? work->nodes : nullptr; }
int32_t mawGetNodeCount(const MawPlayWork* work) { return work != nullptr ? work->layerCount : 0; }
const int32_t* mawGetIndices(const MawPlayWork* work) { return work != nullptr ? work->indices : nullptr; }
const MawVertex* mawGetVertices(const MawPlayWork* work) { return work != nullptr ? work->vertices : nullptr; }
void mawResetCounter(MawPlayWork* work) {
  if (work != nullptr) work->counter = 0;
}

// Turns successive pointer positions into a force point. The first call only records the position
// and leaves out untouched, as there is no movement to measure yet. In modes other than 1 the
// position is passed on with zero force.
void mawSmoothPoint(MawSmoothPoint* tracker, MawForcePoint* out, float x, float y, float factor, int32_t mode) {
  if (!tracker->started) {
    tracker->started = true;
    tracker->x = x;
    tracker->y = y;
    return;
  }
  if (out != nullptr) {
    out->position[0] = x;
    out->position[1] = y;
    out->force[0] = mode == 1 ? (x - tracker->x) * factor : 0.0f;
    out->force[1] = mode == 1 ? (y - tracker->y) * factor : 0.0f;
  }
  // Moves the tracker only after the force is taken from the old gap. From 0 to 10 with factor 0.5
  // the force is 5 and the tracker goes to 9; holding still at 10 then gives 0.5 and 0.05, so the
  // push dies away quickly.
  tracker->x += (x - tracker->x) * 0.9f;
  tracker->y += (y - tracker->y) * 0.9f;
}
