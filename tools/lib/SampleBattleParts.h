#pragma once
// The sample's battle field parts under "BATTLE/PARTS": the ground display script (a glowing ring
// per display until the battle ends it) and the cursor and arena-wall work files, each a small square effect on a 3D
// node.

#include <cstdint>
#include <vector>

namespace qvtools {

class SampleArchive;

// The ground displays' rings, added onto the ground: the move range's rim, the skills' rim (reach and
// area) and their faint fill, kept faint enough that the three displays of a command, one over
// another, still leave the floor its stone.
inline constexpr float kSampleGroundRim[3] = {0.7f, 0.35f, 0.9f};
inline constexpr float kSampleSkillRim[3] = {0.8f, 0.45f, 0.05f};
inline constexpr float kSampleGroundFill[3] = {0.05f, 0.025f, 0.065f};

// How far above the ground the rings float, in world units.
inline constexpr float kSampleGroundRingLift = 0.03f;
// The MGP2 of a ground display's ring of radius 1 with that rim and fill.
std::vector<uint8_t> sampleGroundRing(const float (&rim)[3], const float (&fill)[3]);

// The MGP2 of the arena-edge marker ("CAreaMax"): an upright curtain of light on the ground.
std::vector<uint8_t> sampleArenaEdgeMarker();

void addBattlePartsSample(SampleArchive& archive);
// The source of the transformation scene ("STrans") or the aura scene ("STransMaker"); empty for
// any other folder.
const char* sampleBattleSceneScriptSource(const char* folder);
// Skill-effect scripts "SKILL/%05u/main.CL3" of the sample's battle skills (GAME2).
void addSampleSkillEffects(SampleArchive& archive);

}  // namespace qvtools
