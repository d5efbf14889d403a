#pragma once
// The sample data's script model: a CL3 container whose script creates one model object from model
// data it holds (a skinned strip, kSampleModelHeight high and kSampleModelWidth wide, standing on
// the origin), colours it warm white and shows it, then idles. With the stand-in camera the strip
// stands in the middle of the screen.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

struct Ism2Document;

constexpr float kSampleModelHeight = 2.0f;
constexpr float kSampleModelWidth = 1.0f;

std::vector<uint8_t> sampleModelContainer();

// An assembler data object named `name` holding a file's bytes as little-endian words (padded to
// whole words), for model and motion files a script carries.
std::string sampleScriptDataObject(const char* name, std::vector<uint8_t> bytes);

// A script camera's data objects: "RIG", a model named `rigName` whose "EYE" and "LOOK" nodes stand at
// `eye` and `look`, and "HOLD", a motion named `holdName` that keeps them there.
std::string sampleCameraRigData(const char* rigName, const char* holdName, const float eye[3], const float look[3]);
// The "HOLD" motion alone: keys at frames 0 and 10 that keep "EYE" at `eye` and "LOOK" at `look`.
Ism2Document sampleCameraHold(const char* holdName, const float eye[3], const float look[3]);

}  // namespace qvtools
