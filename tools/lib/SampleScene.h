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
// The same scene without the script, as an event effect container plays it, its model a sparkle of
// the square's size.
std::vector<uint8_t> sampleEffectContainer();

}  // namespace qvtools
