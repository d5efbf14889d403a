#pragma once
// The sample's battle field parts under "BATTLE/PARTS": the ground display script (its thread ends
// when the battle asks) and the cursor and arena-wall work files, each a small square effect on a 3D
// node.

namespace qvtools {

class SampleArchive;

void addBattlePartsSample(SampleArchive& archive);
// The source of the transformation scene ("STrans") or the aura scene ("STransMaker"); empty for
// any other folder.
const char* sampleBattleSceneScriptSource(const char* folder);
// Skill-effect scripts "SKILL/%05u/main.CL3" of the sample's battle skills (GAME2).
void addSampleSkillEffects(SampleArchive& archive);

}  // namespace qvtools
