#pragma once
// The sample's battle-interface parts under "BATTLE/PARTS/VS": every animation the interface plays
// (order frame, glow, charge frame and marker, gauge frames, push pop-ups, fever, assist) as the
// project's example animation with its sheet, and the AP and fever dials' rings.

namespace qvtools {

class SampleArchive;

void addBattleHudPartsSample(SampleArchive& archive);

}  // namespace qvtools
