#pragma once
// The sample's assist cut-in under "BATTLE/PARTS/VS/assist": its fifteen animations (an entry half
// whose picture rises into a dark band with glows, edge lines, sparks and the word, and an exit half
// that plays once and ends), their sheet, and each hero's assist picture in both forms.

#include <cstdint>
#include <vector>

namespace qvtools {

class SampleArchive;

// Animation `part` 0..14 of the cut-in (the order of the battle's part entries 59 to 73).
std::vector<uint8_t> sampleAssistCutin(uint32_t part);
// Hero `chara`'s assist picture, variant 0 (its own form) or 1 (transformed).
std::vector<uint8_t> sampleAssistPicture(int32_t chara, int32_t variant);

void addBattleAssistSample(SampleArchive& archive);

}  // namespace qvtools
