#pragma once
// The sample data's units and dungeon part: heroes 1..4 and monsters 101..103 on the sample rig, each
// with its body textures, face animation and motion containers (the standing motion with its weapon
// switch, the victory poses with a trail along the blade), the heroes' weapon with its attachment
// motions, hero 1's head piece, and dungeon 1's ground collision model with its field-enemy marker.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qvtools {

class SampleArchive;

// Into the model archive (GAME2).
void addSampleUnitAssets(SampleArchive& archive);
// The same files handed to `add` (path as the archive names it, bytes, what it is).
using SampleUnitFileSink = std::function<void(const std::string&, const std::vector<uint8_t>&, const std::string&)>;
void writeSampleUnitAssets(const SampleUnitFileSink& add);

// The vertex colour of hero 2's transformed form (model 12): magenta over its orange body texture
// leaves a red without green that no other body or part of the arena takes, so pictures tell the
// form apart.
inline constexpr uint8_t kSampleFormBody[3] = {0xFF, 0x00, 0xFF};

// Hero 1's special form: model 101 in texture set 2, whose body texture is this gold.
inline constexpr uint8_t kSampleSpecialFormBody[3] = {0xF0, 0xC0, 0x20};

// The units' toon ramp: surfaces lit by less than this share of the light take this shade of their
// colour.
inline constexpr float kSampleToonStep = 0.38f;
inline constexpr float kSampleToonShade = 0.7f;

// A looping motion container (animation and scope) of the sample rig for a hero's body, as the units
// load them: the standing motion (variant 0) or the walk (1).
std::vector<uint8_t> sampleMotionContainer(uint32_t variant);

}  // namespace qvtools
