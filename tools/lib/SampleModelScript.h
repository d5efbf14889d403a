#pragma once
// The sample data's script model: a CL3 container whose script creates one model object from model
// data it holds (a skinned strip, kSampleModelHeight high and kSampleModelWidth wide, standing on
// the origin), colours it warm white and shows it, then idles. With the stand-in camera the strip
// stands in the middle of the screen.

#include <cstdint>
#include <vector>

namespace qvtools {

constexpr float kSampleModelHeight = 2.0f;
constexpr float kSampleModelWidth = 1.0f;

std::vector<uint8_t> sampleModelContainer();

}  // namespace qvtools
