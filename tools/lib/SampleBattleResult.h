#pragma once
// The sample's result screen: the victory banner and level-up animations with their sheets, and the
// heroes' victory and level-up lines as silent battle voices.

namespace qvtools {

class SampleArchive;

void addBattleResultSample(SampleArchive& archive);
void addBattleResultVoices(SampleArchive& archive);

}  // namespace qvtools
