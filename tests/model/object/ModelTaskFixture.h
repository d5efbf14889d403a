#pragma once
// Model objects with their tasks: the heaps, the task framework and the model runtime for one test,
// a recording game camera behind the scripted camera, and writer-made camera rigs.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "../runtime/RuntimeSupport.h"

namespace objtest {

// What the scripted camera last wrote into the game camera and post effects.
struct CoreRecord {
  int32_t targetCalls = 0;
  float target[3] = {0, 0, 0};
  float pitch = 0, yaw = 0, roll = -99, distance = 0, fov = -99;
  int32_t dof = -1, bloomOn = -1, glareOn = -1;  // -1 never set
  float focus = -99, range = -99, bloom = -99, glare = -99;
  float bloomParams[4] = {0, 0, 0, 0};
};
extern CoreRecord gCore;

struct RigNode {
  const char* name;
  float x, y, z;
};
// A rig of joints at the given translations (their animated translation until a motion moves them).
qvtools::Ism2Document cameraRig(const std::vector<RigNode>& nodes);
// A motion holding every node at its translation, so that, once played and stepped, the animated
// translations (the tracks a rig carries) read those values.
qvtools::Ism2Document holdingMotion(const std::vector<RigNode>& nodes);

class ModelTaskTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // One pass over the task tree.
  static void frame();

  rttest::RecordingGpu gpu_;
  rttest::RecordingHeap heap_;
};

}  // namespace objtest
