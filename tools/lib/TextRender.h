#pragma once
// Draws marked-up window text with a ".ffu" font through the game's own text engine (layout, tags,
// letters) into a picture in memory, for `qvtool font render`: what a modder sees is what a window
// shows, without a GL context. Icons are not registered here, so "#Icon" tags draw nothing.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

struct TextRenderResult {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top first, over an opaque dark background
  int drawn = 0;              // letters with a glyph (spaces included)
  int missing = 0;            // characters without a glyph
};

// `text` is markup in the font's own encoding. False with the reason when the font is refused or
// the window system cannot be set up.
bool renderMarkup(const std::vector<uint8_t>& font, const std::string& text, TextRenderResult& out,
                  std::string& error);

}  // namespace qvtools
