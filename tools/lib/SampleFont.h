#pragma once
// The sample data's system font: Debian's DejaVu Sans at the windows' 22-pixel cell, Shift-JIS codes
// (ASCII and the two-byte characters the font has, and made-up glyphs for the characters of the
// program's own Japanese and Chinese texts), written into the SYSTEM archive where the game looks for
// it.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

constexpr const char* kSampleSystemFontPath = "window/font/sysfont.ffu";

// False with the reason when the TrueType font is missing or unusable.
bool sampleSystemFont(std::vector<uint8_t>& out, std::string& error);

class SampleArchive;
// Adds the font to the SYSTEM archive; a font that cannot be made is reported on stderr and fails the
// archive.
void addSampleSystemFont(SampleArchive& archive);

}  // namespace qvtools
