#pragma once
// The sample's result screen: the victory banner and level-up animations with their sheets (the
// heroes' victory and level-up lines are cues of the sound project's battle voice banks).

namespace qvtools {

class SampleArchive;

void addBattleResultSample(SampleArchive& archive);

}  // namespace qvtools
