#pragma once
// The event scenes' test bed: the heaps and the task tree, the scene flow's hooks recorded, and the
// event services on fakes. frame() runs one frame of the task tree.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FakeEventServices.h"
#include "game/core/GameSceneFlow.h"

namespace eventtest {

class EventTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // One frame: the fakes' clock, then the task tree.
  void frame();
  // Frames until the part is gone (at most `limit`); the states seen at the end of each frame.
  std::vector<int> runToEnd(int limit = 100);

  std::unique_ptr<qvtest::FakeEventServices> fake_;
  bool ownsMemory_ = false;
};

// What the scene flow's hooks were asked, in order ("world", "area 3", "dungeon 4 1 2 2097152", ...).
std::vector<std::string>& flowCalls();
// What advIsEventRunning said when the flow was asked to start a scene.
std::vector<bool>& runningAtFlowCalls();

}  // namespace eventtest
