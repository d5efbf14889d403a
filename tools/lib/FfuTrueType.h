#pragma once
// Makes ".ffu" glyphs from a TrueType (or other FreeType-readable) font: every character of the
// chosen text encoding that the font can draw, rendered at one pixel height into 4-bit levels. Used
// for the sample data's system font, `qvtool font make` and test fixtures. Tools only.

#include <cstdint>
#include <string>

#include "FfuWriter.h"

namespace qvtools {

struct FfuFromFontOptions {
  int pixelHeight = 22;      // the cell height; the em is scaled to fit ascent and descent into it
  uint8_t textEncoding = 0;  // 0: single bytes and Shift-JIS (code page 932) pairs; 1: UTF-8
  bool multiByte = true;     // also the two-byte (or longer) characters the font has
};

// The font the sample data uses, from Debian's fonts-dejavu-core.
constexpr const char* kFfuSampleFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// False with the reason for a font FreeType cannot open or size, or one without a single glyph.
bool ffuFromTrueType(const std::string& fontPath, const FfuFromFontOptions& options, FfuDocument& out,
                     std::string& error);

}  // namespace qvtools
