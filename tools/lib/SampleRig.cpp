#include "SampleRig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "model/file/Ism2Image.h"

namespace qvtools {
namespace {

constexpr float kTau = 6.28318531f;

// What a curve drives.
constexpr uint32_t kTargetPlace = 1, kTargetTurnX = 2, kTargetScale = 5;

struct JointDef {
  const char* name;
  int32_t parent;
  // The joint's place on the painted figure, in texels of its 64 x 64 square (rows running down).
  float heroX, heroY;
};

// Hips, waist and neck on the figure's middle line; the right arm reaches out to the weapon hand at
// the picture's left, the left arm hangs down its right side.
constexpr JointDef kJoints[kSampleJointCount] = {
    {"root", -1, 32.0f, 64.0f},         {"waist", 0, 34.0f, 45.0f},        {"chest", 1, 34.0f, 40.0f},
    {"head", 2, 34.0f, 26.0f},          {"R_armup", 2, 24.0f, 30.0f},      {"R_armdown", 4, 19.0f, 28.5f},
    {"L_armup", 2, 44.5f, 30.0f},       {"L_armdown", 6, 46.5f, 36.0f},    {"R_leg_01", 1, 28.5f, 47.0f},
    {"R_leg_02", 8, 28.5f, 55.0f},      {"L_leg_01", 1, 37.5f, 47.0f},     {"L_leg_02", 10, 37.5f, 55.0f},
};

// A creature's body is a drop: the waist at its foot squashes it, the chest and head lean its top.
constexpr float kCreatureY[4] = {64.0f, 62.0f, 50.0f, 38.0f};

std::array<float, 3> fromTexel(float x, float y) { return {x / 64.0f - 0.5f, 1.0f - y / 64.0f, 0.0f}; }

uint32_t floatBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}

// 0 at or below `lo`, 1 at or above `hi`, smooth between.
float ramp(float v, float lo, float hi) {
  const float t = std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// 0 at or below `lo`, 1 at or above `hi`, straight between: a thinned surface keeps a straight blend
// of skin weights with the fewest corners.
float slope(float v, float lo, float hi) { return std::clamp((v - lo) / (hi - lo), 0.0f, 1.0f); }

float wave(float frame, float period, float phase = 0.0f) { return std::sin(kTau * (frame / period + phase)); }

SamplePose mix(const SamplePose& a, const SamplePose& b, float t) {
  SamplePose out;
  for (uint32_t j = 0; j < kSampleJointCount; ++j)
    for (int k = 0; k < 3; ++k) {
      out.turn[j][k] = a.turn[j][k] + (b.turn[j][k] - a.turn[j][k]) * t;
      out.scale[j][k] = a.scale[j][k] + (b.scale[j][k] - a.scale[j][k]) * t;
    }
  for (int k = 0; k < 3; ++k) out.lift[k] = a.lift[k] + (b.lift[k] - a.lift[k]) * t;
  return out;
}

// Through key poses at their frames, easing in and out of each; past the last the last holds.
SamplePose through(const std::vector<std::pair<float, SamplePose>>& keys, float frame) {
  if (frame <= keys.front().first) return keys.front().second;
  for (size_t i = 1; i < keys.size(); ++i)
    if (frame < keys[i].first) return mix(keys[i - 1].second, keys[i].second, ramp(frame, keys[i - 1].first, keys[i].first));
  return keys.back().second;
}

void squash(SamplePose& p, float amount) { p.scale[kJointWaist] = {1.0f + 0.5f * amount, 1.0f - amount, 1.0f + 0.5f * amount}; }

// ---- Hero poses ------------------------------------------------------------------------------------------
// Turns about x tip a joint's downward limb backward (its upward one forward, toward +z); turns about z
// lower the right arm and swing a hanging limb out to the figure's left; turns about y bring the
// figure's right side forward.

SamplePose heroStride(float frame, float period, float legs, float knees, float arms, float lean, float bob) {
  SamplePose p;
  const float s = wave(frame, period), c = wave(frame, period, 0.25f);
  p.turn[kJointRightThigh][0] = -legs * s;
  p.turn[kJointLeftThigh][0] = legs * s;
  // A knee bends while its leg swings forward.
  p.turn[kJointRightShin][0] = 6.0f + knees * std::max(0.0f, c);
  p.turn[kJointLeftShin][0] = 6.0f + knees * std::max(0.0f, -c);
  p.turn[kJointLeftArm][0] = -arms * s;
  p.turn[kJointLeftForearm][0] = -0.6f * arms;
  p.turn[kJointRightArm][0] = 0.6f * arms * s;
  p.turn[kJointChest][0] = lean;
  p.turn[kJointChest][1] = 0.25f * arms * s;
  p.turn[kJointWaist][1] = -0.15f * arms * s;
  p.lift[1] = bob * wave(frame, 0.5f * period, 0.25f) - bob;
  return p;
}

SamplePose heroCrouch(float depth) {
  SamplePose p;
  p.turn[kJointRightThigh][0] = p.turn[kJointLeftThigh][0] = -40.0f * depth;
  p.turn[kJointRightShin][0] = p.turn[kJointLeftShin][0] = 75.0f * depth;
  p.turn[kJointChest][0] = 20.0f * depth;
  p.turn[kJointLeftArm][2] = 20.0f * depth;
  p.lift[1] = -0.07f * depth;
  return p;
}

// On hands and knees: the body pitched forward from the waist, the thighs straight down and the shins
// along the ground behind.
SamplePose heroCrawl(float frame) {
  SamplePose p;
  const float s = frame < 0.0f ? 0.0f : wave(frame, 30.0f);
  p.turn[kJointWaist][0] = 70.0f;
  p.turn[kJointHead][0] = -50.0f;
  p.turn[kJointRightThigh][0] = -70.0f + 12.0f * s;
  p.turn[kJointLeftThigh][0] = -70.0f - 12.0f * s;
  p.turn[kJointRightShin][0] = p.turn[kJointLeftShin][0] = 90.0f;
  p.turn[kJointLeftArm][0] = -70.0f - 15.0f * s;
  p.turn[kJointRightArm][0] = -55.0f + 15.0f * s;
  p.turn[kJointRightArm][2] = 20.0f;
  p.lift[1] = -0.12f;
  return p;
}

SamplePose heroReady(float frame) {
  SamplePose p;
  const float b = wave(frame, 60.0f);
  p.turn[kJointRightThigh][0] = p.turn[kJointLeftThigh][0] = -8.0f;
  p.turn[kJointRightShin][0] = p.turn[kJointLeftShin][0] = 14.0f;
  p.turn[kJointChest][0] = 6.0f + 1.5f * b;
  p.turn[kJointHead][0] = -4.0f;
  // The weapon stands upright in the hand, swaying only a little: the previews show it so.
  p.turn[kJointRightArm][2] = 0.8f * b;
  p.turn[kJointLeftArm][2] = -8.0f;
  p.turn[kJointLeftForearm][0] = -20.0f;
  p.lift[1] = -0.01f;
  return p;
}

// The sword drawn back over the right shoulder, and brought down in front.
SamplePose heroWindUp() {
  SamplePose p;
  p.turn[kJointRightArm][0] = -75.0f;
  p.turn[kJointRightArm][2] = -35.0f;
  p.turn[kJointRightForearm][0] = -25.0f;
  p.turn[kJointChest][1] = -20.0f;
  p.turn[kJointRightThigh][0] = 10.0f;
  p.turn[kJointLeftThigh][0] = -15.0f;
  return p;
}

SamplePose heroStrike() {
  SamplePose p;
  p.turn[kJointRightArm][0] = 85.0f;
  p.turn[kJointRightArm][2] = 15.0f;
  p.turn[kJointRightForearm][0] = 20.0f;
  p.turn[kJointChest][0] = 15.0f;
  p.turn[kJointChest][1] = 25.0f;
  p.turn[kJointRightThigh][0] = -25.0f;
  p.turn[kJointRightShin][0] = 20.0f;
  p.turn[kJointLeftThigh][0] = 15.0f;
  p.turn[kJointLeftArm][0] = 25.0f;
  p.lift[1] = -0.02f;
  return p;
}

SamplePose heroFlinch(float strength) {
  SamplePose p;
  p.turn[kJointChest][0] = -20.0f * strength;
  p.turn[kJointHead][0] = -15.0f * strength;
  p.turn[kJointRightArm][2] = -20.0f * strength;
  p.turn[kJointLeftArm][2] = 25.0f * strength;
  p.turn[kJointRightThigh][0] = 10.0f * strength;
  p.turn[kJointRightShin][0] = 15.0f * strength;
  p.lift[2] = -0.04f * strength;
  return p;
}

// Lying on the back, head away from the feet.
SamplePose heroLying() {
  SamplePose p;
  p.turn[kJointRoot][0] = -88.0f;
  p.turn[kJointHead][0] = 10.0f;
  p.turn[kJointLeftArm][2] = 30.0f;
  p.turn[kJointRightArm][2] = -15.0f;
  p.turn[kJointRightShin][0] = 20.0f;
  p.lift[1] = 0.04f;
  return p;
}

SamplePose heroGuard(float frame) {
  SamplePose p;
  const float b = wave(frame, 60.0f);
  p.turn[kJointRightArm][0] = 45.0f;
  p.turn[kJointRightForearm][0] = 40.0f;
  p.turn[kJointChest][1] = 15.0f;
  p.turn[kJointChest][0] = 8.0f + b;
  p.turn[kJointLeftArm][0] = -40.0f;
  p.turn[kJointLeftForearm][0] = -60.0f;
  p.turn[kJointRightThigh][0] = -12.0f;
  p.turn[kJointLeftThigh][0] = 10.0f;
  p.turn[kJointRightShin][0] = p.turn[kJointLeftShin][0] = 15.0f;
  p.lift[1] = -0.01f;
  return p;
}

SamplePose heroSwordHigh(float breath) {
  SamplePose p;
  p.turn[kJointRightArm][2] = -80.0f;
  p.turn[kJointRightArm][0] = -10.0f;
  p.turn[kJointLeftArm][2] = 35.0f;
  p.turn[kJointLeftForearm][2] = -70.0f;
  p.turn[kJointChest][0] = -8.0f + breath;
  p.turn[kJointHead][0] = -8.0f;
  return p;
}

SamplePose heroSpent(float breath) {
  SamplePose p = heroCrouch(0.25f);
  p.turn[kJointChest][0] = 18.0f + breath;
  p.turn[kJointHead][0] = 12.0f;
  p.turn[kJointRightArm][0] = 70.0f;
  p.turn[kJointRightForearm][0] = 10.0f;
  return p;
}

SamplePose heroPose(SampleMotion m, float f) {
  const SamplePose rest;
  switch (m) {
    case SampleMotion::Stand:
    case SampleMotion::Idle: {
      SamplePose p;
      const float b = wave(f, 60.0f);
      p.turn[kJointChest][0] = 1.5f * b;
      p.turn[kJointHead][0] = -b;
      p.turn[kJointRightArm][2] = 2.0f * b;
      p.turn[kJointLeftArm][2] = -2.0f * b;
      return p;
    }
    case SampleMotion::Walk: return heroStride(f, 30.0f, 28.0f, 40.0f, 22.0f, 4.0f, 0.012f);
    case SampleMotion::Run: return heroStride(f, 20.0f, 42.0f, 65.0f, 35.0f, 12.0f, 0.025f);
    case SampleMotion::Rise: {
      SamplePose p;
      p.turn[kJointRightThigh][0] = -35.0f;
      p.turn[kJointRightShin][0] = 55.0f;
      p.turn[kJointLeftThigh][0] = -5.0f;
      p.turn[kJointLeftShin][0] = 25.0f;
      p.turn[kJointLeftArm][2] = 35.0f + 3.0f * wave(f, 60.0f);
      p.turn[kJointRightArm][2] = -25.0f;
      return p;
    }
    case SampleMotion::Fall: {
      SamplePose p;
      p.turn[kJointRightThigh][0] = -15.0f;
      p.turn[kJointRightShin][0] = 20.0f;
      p.turn[kJointLeftThigh][0] = 10.0f;
      p.turn[kJointLeftShin][0] = 30.0f;
      p.turn[kJointLeftArm][2] = 50.0f + 3.0f * wave(f, 60.0f);
      p.turn[kJointRightArm][2] = -35.0f;
      p.turn[kJointChest][0] = 5.0f;
      return p;
    }
    case SampleMotion::Landing: return through({{0.0f, rest}, {3.0f, heroCrouch(1.0f)}, {10.0f, rest}}, f);
    // The field swing lands in its hit window (frames 14 to 22).
    case SampleMotion::Swing:
      return through({{0.0f, rest}, {9.0f, heroWindUp()}, {15.0f, heroStrike()}, {20.0f, heroStrike()}, {30.0f, rest}}, f);
    case SampleMotion::CrawlIn: return through({{0.0f, rest}, {16.0f, heroCrawl(-1.0f)}}, f);
    case SampleMotion::Crawl: return heroCrawl(f);
    case SampleMotion::CrawlOut: return through({{0.0f, heroCrawl(-1.0f)}, {16.0f, rest}}, f);
    case SampleMotion::Ready: return heroReady(f);
    case SampleMotion::Charge: {
      SamplePose p = heroCrouch(0.5f);
      const SamplePose w = heroWindUp();
      p.turn[kJointRightArm] = w.turn[kJointRightArm];
      p.turn[kJointRightForearm] = w.turn[kJointRightForearm];
      p.turn[kJointChest][1] = -15.0f + 2.0f * wave(f, 6.0f);
      return p;
    }
    case SampleMotion::Weak: {
      SamplePose p = heroCrouch(0.35f);
      p.turn[kJointChest][0] = 25.0f + 3.0f * wave(f, 30.0f);
      p.turn[kJointHead][0] = 20.0f;
      p.turn[kJointRightArm][2] = 30.0f;
      p.turn[kJointLeftArm][0] = -15.0f;
      return p;
    }
    case SampleMotion::Hit: return through({{0.0f, rest}, {4.0f, heroFlinch(1.0f)}, {16.0f, heroReady(16.0f)}}, f);
    case SampleMotion::HeavyHit: return through({{0.0f, rest}, {5.0f, heroFlinch(1.8f)}, {24.0f, heroReady(24.0f)}}, f);
    case SampleMotion::Down: return through({{0.0f, rest}, {8.0f, heroCrouch(0.6f)}, {24.0f, heroLying()}}, f);
    case SampleMotion::GetUp: return through({{0.0f, heroLying()}, {14.0f, heroCrouch(0.6f)}, {30.0f, heroReady(30.0f)}}, f);
    case SampleMotion::Guard: return heroGuard(f);
    // The pose after frame 50 loops back there: it breathes in ten frames and is the same at 50 and 60.
    case SampleMotion::VictoryGood: {
      const float b = f > 50.0f ? 2.0f * wave(f - 50.0f, 10.0f) : 0.0f;
      return through({{0.0f, rest}, {8.0f, heroWindUp()}, {15.0f, heroStrike()}, {30.0f, heroSwordHigh(0.0f)}, {50.0f, heroSwordHigh(b)}},
                     f > 50.0f ? 50.0f : f);
    }
    case SampleMotion::VictoryHard: {
      const float b = f > 50.0f ? 3.0f * wave(f - 50.0f, 10.0f) : 0.0f;
      if (f > 50.0f) return heroSpent(b);
      return through({{0.0f, rest}, {20.0f, heroSpent(0.0f)}, {50.0f, heroSpent(0.0f)}}, f);
    }
  }
  return rest;
}

// ---- Creature poses ---------------------------------------------------------------------------------------
// A drop squashes and stretches from its foot, hops along, and leans its top.

SamplePose creatureHop(float frame, float period, float height, float squashBy) {
  SamplePose p;
  const float s = wave(frame, period);
  p.lift[1] = height * std::max(0.0f, s);
  squash(p, s < 0.0f ? -squashBy * s : -0.5f * squashBy * s);
  p.turn[kJointChest][0] = 8.0f * s;
  return p;
}

SamplePose creatureLean(float squashBy, float lean, float forward) {
  SamplePose p;
  squash(p, squashBy);
  p.turn[kJointChest][0] = lean;
  p.turn[kJointHead][0] = 0.5f * lean;
  p.lift[2] = forward;
  return p;
}

SamplePose creaturePose(SampleMotion m, float f) {
  const SamplePose rest;
  switch (m) {
    case SampleMotion::Stand:
    case SampleMotion::Idle:
    case SampleMotion::Ready:
    case SampleMotion::Crawl:
    case SampleMotion::Guard: {
      SamplePose p;
      squash(p, (m == SampleMotion::Guard ? 0.1f : 0.0f) + 0.04f * wave(f, 60.0f));
      p.turn[kJointHead][0] = 3.0f * wave(f, 60.0f, 0.25f);
      return p;
    }
    case SampleMotion::Walk: return creatureHop(f, 30.0f, 0.06f, 0.12f);
    case SampleMotion::Run: return creatureHop(f, 20.0f, 0.1f, 0.16f);
    case SampleMotion::Rise: return creatureLean(-0.1f, 0.0f, 0.0f);
    case SampleMotion::Fall: return creatureLean(-0.05f, 0.0f, 0.0f);
    case SampleMotion::Landing: return through({{0.0f, rest}, {3.0f, creatureLean(0.2f, 0.0f, 0.0f)}, {10.0f, rest}}, f);
    case SampleMotion::Swing:
      return through({{0.0f, rest}, {9.0f, creatureLean(0.15f, -15.0f, -0.03f)}, {15.0f, creatureLean(-0.12f, 30.0f, 0.12f)},
                      {20.0f, creatureLean(-0.08f, 25.0f, 0.1f)}, {30.0f, rest}},
                     f);
    case SampleMotion::CrawlIn:
    case SampleMotion::CrawlOut: return rest;
    case SampleMotion::Charge: {
      SamplePose p = creatureLean(0.15f + 0.03f * wave(f, 6.0f), -10.0f, 0.0f);
      return p;
    }
    case SampleMotion::Weak: return creatureLean(0.12f + 0.02f * wave(f, 30.0f), 0.0f, 0.0f);
    case SampleMotion::Hit: return through({{0.0f, rest}, {4.0f, creatureLean(0.2f, -15.0f, -0.04f)}, {16.0f, rest}}, f);
    case SampleMotion::HeavyHit: return through({{0.0f, rest}, {5.0f, creatureLean(0.3f, -25.0f, -0.08f)}, {24.0f, rest}}, f);
    case SampleMotion::Down: return through({{0.0f, rest}, {20.0f, creatureLean(0.45f, 0.0f, 0.0f)}}, f);
    case SampleMotion::GetUp: return through({{0.0f, creatureLean(0.45f, 0.0f, 0.0f)}, {30.0f, rest}}, f);
    case SampleMotion::VictoryGood:
    case SampleMotion::VictoryHard: return f > 50.0f ? rest : creatureHop(f, 25.0f, 0.08f, 0.12f);
  }
  return rest;
}

// A curve of linear segments through `values` (components per key) keyed `step` frames apart; one key
// when the values never change.
Ism2WCurve linearCurve(uint32_t target, uint32_t components, const std::vector<float>& values, float step) {
  const size_t keys = values.size() / components;
  bool still = true;
  for (size_t k = 1; k < keys && still; ++k)
    for (uint32_t c = 0; c < components; ++c) still = still && values[k * components + c] == values[c];
  std::vector<float> rows;
  const size_t used = still ? 1 : keys;
  for (size_t k = 0; k < used; ++k) {
    rows.push_back(static_cast<float>(k) * step);
    const size_t next = std::min(k + 1, used - 1);
    for (uint32_t c = 0; c < components; ++c) {
      rows.push_back(values[k * components + c]);
      rows.push_back(values[next * components + c]);
    }
  }
  return Ism2WCurve{1, components, target, {ism2FloatArray(1 + 2 * components, rows)}};
}

}  // namespace

const char* sampleJointName(uint32_t joint) { return joint < kSampleJointCount ? kJoints[joint].name : ""; }

int32_t sampleJointParent(uint32_t joint) { return joint < kSampleJointCount ? kJoints[joint].parent : -1; }

std::array<float, 3> sampleJointRest(uint32_t joint, bool creature) {
  if (joint >= kSampleJointCount) return {0.0f, 0.0f, 0.0f};
  if (!creature) return fromTexel(kJoints[joint].heroX, kJoints[joint].heroY);
  // The limbs a creature lacks rest at its chest, weighted by nothing.
  return fromTexel(32.0f, kCreatureY[joint <= kJointHead ? joint : kJointChest]);
}

void addSampleRig(Ism2Document& d, bool creature) {
  d.nodes.clear();
  std::vector<float> bind;
  for (uint32_t j = 0; j < kSampleJointCount; ++j) {
    const std::array<float, 3> at = sampleJointRest(j, creature);
    const int32_t parent = kJoints[j].parent;
    const std::array<float, 3> from = parent >= 0 ? sampleJointRest(static_cast<uint32_t>(parent), creature) : std::array<float, 3>{};
    Ism2WNode n;
    n.name = kJoints[j].name;
    n.kind = 5;
    n.matrixSlot = static_cast<int32_t>(j);
    n.parent = parent;
    n.transformLists = {{ism2Translation(at[0] - from[0], at[1] - from[1], at[2] - from[2]), ism2Angle(93, 0), ism2Angle(94, 0),
                         ism2Angle(95, 0)}};
    if (j == 0) n.attachments = {{76, 1, {{1, "body", {}}}}};
    d.nodes.push_back(n);
    if (parent >= 0) d.nodes[static_cast<size_t>(parent)].children.push_back(static_cast<int32_t>(j));
    // Stored transposed: the inverse of the joint's place sits in the last column.
    const float m[16] = {1, 0, 0, -at[0], 0, 1, 0, -at[1], 0, 0, 1, -at[2], 0, 0, 0, 1};
    bind.insert(bind.end(), m, m + 16);
  }
  Ism2WSkinPart part;
  part.meshKey = 1;
  part.arrays = {ism2FloatArray(16, bind)};
  d.skins = {{1, {part}}};
}

SampleSkinWeights sampleSkinWeights(float x, float y, bool creature, bool held) {
  std::array<float, kSampleJointCount> w{};
  if (creature) {
    const float head = 1.0f - slope(y, 36.0f, 44.0f), foot = slope(y, 50.0f, 58.0f);
    w[kJointHead] = head;
    w[kJointWaist] = foot;
    w[kJointChest] = std::max(0.0f, 1.0f - head - foot);
  } else {
    // Below the tunic, between its corners, the legs: the right one left of the gap between them.
    const float leg = x > 23.5f && x < 42.5f ? slope(y, 45.0f, 49.0f) : 0.0f;
    const float shin = slope(y, 53.0f, 57.0f);
    const bool right = x < 33.0f;
    w[right ? kJointRightThigh : kJointLeftThigh] += leg * (1.0f - shin);
    w[right ? kJointRightShin : kJointLeftShin] += leg * shin;
    const float body = 1.0f - leg;
    // The right arm out to the hand, and all that the hand holds. The hand's column ends above the
    // tunic below the arm: the hem that flares into it there is the tunic's, or the swing would draw it
    // up to the hand.
    const bool hand = held || (x < 18.0f && y < 36.0f);
    const float armR =
        hand ? 1.0f : (1.0f - slope(x, 21.5f, 24.5f)) * slope(y, 21.0f, 24.0f) * (1.0f - slope(y, 33.0f, 36.0f));
    const float foreR = 1.0f - slope(x, 18.0f, 21.0f);
    // The left arm hangs along the tunic's right edge, the hand at its foot.
    const float edge = 46.0f + 3.0f * (y - 27.0f) / 22.0f;
    const float armL = (1.0f - armR) * slope(x - edge, -2.0f, 1.0f) * slope(y, 25.0f, 28.0f);
    const float foreL = slope(y, 33.5f, 37.5f);
    const float torso = std::max(0.0f, 1.0f - armR - armL);
    const float head = 1.0f - slope(y, 24.5f, 28.5f), waist = slope(y, 39.0f, 44.0f);
    w[kJointRightForearm] += body * armR * foreR;
    w[kJointRightArm] += body * armR * (1.0f - foreR);
    w[kJointLeftForearm] += body * armL * foreL;
    w[kJointLeftArm] += body * armL * (1.0f - foreL);
    w[kJointHead] += body * torso * head;
    w[kJointChest] += body * torso * (1.0f - head) * (1.0f - waist);
    w[kJointWaist] += body * torso * (1.0f - head) * waist;
  }
  std::array<uint32_t, kSampleJointCount> order{};
  for (uint32_t j = 0; j < kSampleJointCount; ++j) order[j] = j;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return w[a] > w[b]; });
  SampleSkinWeights out;
  float sum = 0.0f;
  for (size_t k = 0; k < 4; ++k) sum += w[order[k]];
  for (size_t k = 0; k < 4; ++k) {
    out.joint[k] = static_cast<uint8_t>(order[k]);
    out.weight[k] = sum > 0.0f ? w[order[k]] / sum : (k == 0 ? 1.0f : 0.0f);
  }
  if (sum <= 0.0f) out.joint[0] = kJointRoot;
  return out;
}

Ism2WStream sampleSkinStream(const std::vector<SampleSkinWeights>& weights) {
  Ism2WStream s;
  s.kind = kIsm2StreamSecond;
  s.vertexCount = static_cast<uint32_t>(weights.size());
  s.stride = 32;
  Ism2WAttribute joints;
  joints.semantic = 7;
  joints.components = 4;
  joints.type = kIsm2TypeU8;
  joints.offset = 0;
  Ism2WAttribute amounts;
  amounts.semantic = 1;
  amounts.components = 4;
  amounts.type = kIsm2TypeF32;
  amounts.offset = 4;
  for (const SampleSkinWeights& w : weights)
    for (size_t k = 0; k < 4; ++k) {
      joints.values.push_back(w.joint[k]);
      amounts.values.push_back(floatBits(w.weight[k]));
    }
  s.attributes = {joints, amounts};
  return s;
}

int16_t sampleMotionEnd(SampleMotion motion) {
  switch (motion) {
    case SampleMotion::Landing: return 10;
    case SampleMotion::Swing: return 30;
    case SampleMotion::CrawlIn:
    case SampleMotion::CrawlOut: return 20;
    case SampleMotion::Hit: return 16;
    case SampleMotion::HeavyHit: return 24;
    case SampleMotion::Down: return 30;
    case SampleMotion::GetUp: return 30;
    default: return 0;
  }
}

SamplePose sampleMotionPose(SampleMotion motion, bool creature, float frame) {
  return creature ? creaturePose(motion, frame) : heroPose(motion, frame);
}

Ism2Document sampleMotionDocument(SampleMotion motion, bool creature) {
  Ism2Document d;
  d.name = "rig_motion";
  Ism2WAnimation a;
  a.start = 0;
  a.end = 60;
  // Models play their motions at 120 of the rate's frames a second: this rate steps one motion frame
  // a game frame, so the poses keep time with the scope's frames (its ends and loops).
  a.rate = 4;
  const int16_t end = sampleMotionEnd(motion);
  const float step = 2.0f;
  const auto keys = static_cast<uint32_t>((end > 0 ? end : 60) / 2) + 1;
  std::vector<SamplePose> poses;
  for (uint32_t k = 0; k < keys; ++k) poses.push_back(sampleMotionPose(motion, creature, static_cast<float>(k) * step));
  for (uint32_t j = 0; j < kSampleJointCount; ++j) {
    Ism2WChannel channel;
    channel.target = kJoints[j].name;
    for (uint32_t axis = 0; axis < 3; ++axis) {
      std::vector<float> turn;
      for (const SamplePose& p : poses) turn.push_back(p.turn[j][axis]);
      channel.curves.push_back(linearCurve(kTargetTurnX + axis, 1, turn, step));
    }
    std::vector<float> scale;
    for (const SamplePose& p : poses) scale.insert(scale.end(), p.scale[j].begin(), p.scale[j].end());
    channel.curves.push_back(linearCurve(kTargetScale, 3, scale, step));
    // Every motion keys the root's place, so none leaves it where another moved it.
    if (j == kJointRoot) {
      std::vector<float> place;
      for (const SamplePose& p : poses) place.insert(place.end(), p.lift.begin(), p.lift.end());
      channel.curves.push_back(linearCurve(kTargetPlace, 3, place, step));
    }
    a.channels.push_back(channel);
  }
  d.animation = a;
  return d;
}

}  // namespace qvtools
