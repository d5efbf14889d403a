#pragma once
// The sample's battle-interface parts under "BATTLE/PARTS/VS": every animation the interface plays
// (order frame, glow, charge frame and marker, gauge frames, push pop-ups, fever, assist) as the
// project's example animation with its sheet, and the AP and fever dials' rings; the fever frame's
// outer player draws a border of its own colour round the screen.

#include <cstdint>
#include <vector>

namespace qvtools {

class SampleArchive;

// The fever frame's border, 0xSSBBGGRR: orange (255, 120, 0), a hue nothing else in a battle takes.
constexpr uint32_t kSampleFeverFrameColour = 0xFF0078FFu;

// Where the AP and fever dials have their middle: on the screen's right edge, 128 below and right of
// the gauge window's corner at (832, 145).
constexpr int32_t kDialMiddleX = 960;
constexpr int32_t kDialMiddleY = 273;

// The dial ring of battle part entry 28 (AP, green), 29 (the AP's second look, amber), 30 or 31 (fever,
// magenta) as the archive holds it; empty for any other entry.
std::vector<uint8_t> sampleDialRing(int32_t entry);

void addBattleHudPartsSample(SampleArchive& archive);

}  // namespace qvtools
