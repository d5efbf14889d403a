#pragma once
// The dungeon as the movement controller sees it: an open dungeon with a pad in control, ground whose
// height is a step function of x, a contact record the test sets, and a face list. While one exists
// it is the movement's collision and control.

#include <cstdint>
#include <utility>
#include <vector>

#include "game/rpg/RpgMove.h"

namespace qvtest {

class FakeMoveWorld {
 public:
  FakeMoveWorld();
  ~FakeMoveWorld();
  FakeMoveWorld(const FakeMoveWorld&) = delete;
  FakeMoveWorld& operator=(const FakeMoveWorld&) = delete;

  bool open = true;
  bool busy = false;
  bool interaction = false;
  float baseGround = 0.0f;
  // (x from, height): the ground is at `height` from x on; the last step whose x is passed counts.
  std::vector<std::pair<float, float>> steps;
  RpgMoveContact contact{};  // copied into the actor every frame
  std::vector<RpgMoveFace> faces;

  float groundAt(float x) const;
  static FakeMoveWorld* self();
};

}  // namespace qvtest
