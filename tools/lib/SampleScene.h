#pragma once
// The sample data's CWD scene: a CL3 container with a script whose label "main" spawns the scene,
// the scene (one 2D node that attaches an effect model at frame 0 and moves it across the screen
// from x = -500 to 500 over 1200 frames), and the effect model (an 80 by 80 square in warm yellow).

#include <cstdint>
#include <vector>

namespace qvtools {

constexpr int32_t kSampleSceneFrames = 1200;
constexpr float kSampleSceneStartX = -500.0f;
constexpr float kSampleSceneEndX = 500.0f;
constexpr float kSampleSceneHalfSize = 40.0f;

std::vector<uint8_t> sampleSceneContainer();
// The event effect container: a scene of its own (no script) whose 2D node carries a sparkle of the
// square's size round the head of the speaker it is linked to, over the effect's two seconds.
std::vector<uint8_t> sampleEffectContainer();

}  // namespace qvtools
