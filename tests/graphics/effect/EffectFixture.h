#pragma once
// The graphics device and the primitive batcher (PrimFixture.h) with what the effects live in: the
// matrix stacks, the two heaps, the task framework with the stand-in draw phases, and a frame rate the
// test sets. A frame draws the test picture into the back buffer and runs the task tree as the
// program does; the presented picture is what the back buffer holds at the frame's end.

#include <cstdint>
#include <string>
#include <vector>

#include "../gpu/GpuTestWindow.h"
#include "../prim/PrimFixture.h"
#include "graphics/math/VectorMath.h"

namespace efftest {

using gputest::Rgba;

// An RGBA picture, rows top first.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  Rgba at(int x, int y) const;
};

class EffectTest : public primtest::PrimTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  static void setFrameRate(float rate);

  // Which picture the frame starts from: the test picture (colour blocks and a gradient), or one
  // colour over the whole screen.
  void useTestPicture() { plain_ = false; }
  void usePlainPicture(float r, float g, float b) {
    plain_ = true;
    plainColor_[0] = r, plainColor_[1] = g, plainColor_[2] = b;
  }
  // One frame: the picture into the back buffer, one pass over the task tree, the batcher flushed.
  // The back buffer is left as the frame drew it until presentFrame.
  void runFrame();
  // The two halves of runFrame.
  void drawPicture();
  static void runTaskPass();
  // runFrame, the picture read back, then the buffers flipped as the frame loop does.
  Picture runFrameAndRead();
  void runFrames(int n);
  // The back buffer as presented, 1920 by 1088 down to `scale` (8: 240 by 136 box averages).
  static Picture readBackBuffer(int scale = 8);
  static void presentFrame();

  Matrix44 projection_[8];
  Matrix44 modelView_[16];
  bool plain_ = false;
  float plainColor_[3] = {1, 1, 1};
};

// The test picture's colour at design-space point (x, y) of the 1280 by 720 screen.
Rgba testPictureAt(float x, float y);

// Compares a picture with tests/graphics/effect/golden/<name>.png: every pixel within `tolerance` per
// channel, except at most `outliers` of them (a fraction of all). QV_UPDATE_GOLDEN=1 writes the picture
// as the new golden file instead. A missing golden file fails with the picture written to the test
// folder for inspection.
::testing::AssertionResult matchesGolden(const Picture& picture, const std::string& name, int tolerance = 6,
                                         double outliers = 0.002);

}  // namespace efftest
