#pragma once
// The sample's battle-interface parts under "BATTLE/PARTS/VS": every animation the interface plays
// (order frame, glow, charge frame and marker, gauge frames, push pop-ups, fever, assist) as the
// project's example animation with its sheet, and the AP and fever dials' rings.

#include <cstdint>
#include <vector>

namespace qvtools {

class SampleArchive;

// The dial ring of battle part entry 28 (AP, green), 29 (the AP's second look, amber), 30 or 31 (fever,
// magenta) as the archive holds it; empty for any other entry.
std::vector<uint8_t> sampleDialRing(int32_t entry);

void addBattleHudPartsSample(SampleArchive& archive);

}  // namespace qvtools
