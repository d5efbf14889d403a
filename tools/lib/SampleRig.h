#pragma once
// The skeleton every sample unit body is skinned to, and the motions that move it. A hero's joints
// stand where its painted figure has its hips, waist, neck, shoulders, elbows and knees; a creature
// uses only the root, waist, chest and head, which squash and lean its body. In the rest pose every
// joint is only moved from its parent, so a body's bind matrices are the inverses of those places and
// a motion that turns no joint leaves the figure as it was painted.

#include <array>
#include <cstdint>
#include <functional>

#include "Ism2Writer.h"

namespace qvtools {

enum SampleJoint : uint32_t {
  kJointRoot,
  kJointWaist,
  kJointChest,
  kJointHead,
  kJointRightArm,
  kJointRightForearm,
  kJointLeftArm,
  kJointLeftForearm,
  kJointRightThigh,
  kJointRightShin,
  kJointLeftThigh,
  kJointLeftShin,
  kSampleJointCount
};

const char* sampleJointName(uint32_t joint);
int32_t sampleJointParent(uint32_t joint);
// Where the joint stands in the body at rest (the figure one unit tall, standing on its origin and
// facing +z, its right hand at -x).
std::array<float, 3> sampleJointRest(uint32_t joint, bool creature);

// The joints of the rig as nodes (each with its matrix slot, parents before children) and the skin
// of mesh key 1 with one bind matrix per joint, into a document whose node 0 carries the skinned mesh.
void addSampleRig(Ism2Document& d, bool creature);

// Up to four joints and their weights (summing to 1, the largest first) for a point of the painted
// figure at picture texel (x, y) of its 64 x 64 square, rows running down; a point of what the hero's
// hand holds (`held`) goes with the forearm alone wherever it reaches.
struct SampleSkinWeights {
  std::array<uint8_t, 4> joint{};
  std::array<float, 4> weight{};
};
SampleSkinWeights sampleSkinWeights(float x, float y, bool creature, bool held = false);

// A skin-weight stream for the body's vertices: the joints as bytes at 0, the weights as floats at 4.
Ism2WStream sampleSkinStream(const std::vector<SampleSkinWeights>& weights);

// One pose of the rig: each joint's turn about x, y and z in degrees, each joint's scale, and how far
// the root is moved from its place.
struct SamplePose {
  std::array<std::array<float, 3>, kSampleJointCount> turn{};
  std::array<std::array<float, 3>, kSampleJointCount> scale;
  std::array<float, 3> lift{};
  SamplePose() {
    for (auto& s : scale) s = {1.0f, 1.0f, 1.0f};
  }
};

// The sample's motions. Looping ones run 60 frames and end where they began; the others play once and
// hold their last pose.
enum class SampleMotion : uint8_t {
  Stand,
  Walk,
  Run,
  Rise,
  Fall,
  Landing,
  Swing,
  CrawlIn,
  Crawl,
  CrawlOut,
  Ready,
  Charge,
  Weak,
  Hit,
  HeavyHit,
  Down,
  GetUp,
  Guard,
  VictoryGood,
  VictoryHard,
  Idle,
};

// The frame a motion that plays once holds at; 0 for a looping motion.
int16_t sampleMotionEnd(SampleMotion motion);
// The motion's pose at `frame`, for a hero's body or a creature's.
SamplePose sampleMotionPose(SampleMotion motion, bool creature, float frame);
// The motion as an ISM2 animation: every joint's turns, scale and the root's place keyed along it.
Ism2Document sampleMotionDocument(SampleMotion motion, bool creature);

}  // namespace qvtools
