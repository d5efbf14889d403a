#pragma once
// The shared window art of the sample data set that the boot loads besides the frame sheet: the icon
// sheet "/window/icon01.tid". The icons the screens show are drawn as what they stand for (the pad's
// buttons, parameter badges and words, elements, statuses, category, item and skill marks, badges);
// the rest, which no screen shows, are dim slate tiles with a faint rim (the trademark and registered
// signs white on dark).

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

// Stored at twice the layout size, as every window sheet is: 1024 x 576 layout pixels.
constexpr uint32_t kSampleIconSheetWidth = 2048;
constexpr uint32_t kSampleIconSheetHeight = 1152;
constexpr const char* kSampleIconSheetPath = "window/icon01.tid";

std::vector<uint8_t> sampleIconSheet();
// What button icon n (1 to 27) shows, as the key guide names it; null for the other icons.
const char* sampleButtonIconName(int32_t n);
// What icon n shows ("decide button", "link badge", "status: poison", "colour tile" ...), the map
// `qvtool ui icons` prints; empty for an icon without a place. An icon that showed nothing but its own
// number would be a "numbered tile".
std::string sampleIconArt(int32_t n);
// The palette index painted inside icon n (0 for an icon without a place).
uint8_t sampleIconColour(int32_t n);

}  // namespace qvtools
