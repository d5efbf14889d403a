#pragma once
// Draws a line or lines of text with a ".ffu" font the way the window system reads it (the engine's
// glyph cache over CPU atlases), for `qvtool font render` and tests: each glyph advances the pen by
// its width, "\n" starts a new line one line height lower.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

struct FfuRenderResult {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top first; white glyphs over an opaque dark background
  int drawn = 0;              // glyphs drawn
  int missing = 0;            // characters without a glyph (or undecodable)
};

// `text` is in the font's own encoding (Shift-JIS or UTF-8 bytes). False with the reason when the
// font file is refused.
bool ffuRenderText(const std::vector<uint8_t>& font, const std::string& text, FfuRenderResult& out,
                   std::string& error);

// Command-line text is UTF-8; a Shift-JIS font wants code page 932. False when the text has no such form.
bool ffuTextFromUtf8(const std::string& utf8, bool sjis, std::string& out);

}  // namespace qvtools
