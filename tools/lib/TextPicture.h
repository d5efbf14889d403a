#pragma once
// Words drawn into the sample's RGBA pictures with the sample's system font (FreeType, anti-aliased),
// so that menu labels, titles and cards read as what they are. Tools only.

#include <cstdint>
#include <string>
#include <vector>

namespace qvtools {

struct TextPictureColor {
  uint8_t r, g, b;
};

// Draws `text` (ASCII) at pixel height `pixelHeight` with its left edge at `x` and its baseline at
// `baseline` into `rgba` (w x h, rows top first). Coverage blends the colour over what is there and
// raises the alpha, so words on a clear picture stand on their own. Glyphs are clipped to the picture.
// False with the reason when the font cannot be opened or sized.
bool drawPictureText(std::vector<uint8_t>& rgba, int w, int h, int x, int baseline, int pixelHeight,
                     const std::string& text, TextPictureColor color, std::string& error);

// The advance width of `text` at `pixelHeight`, in pixels; 0 when the font cannot be opened.
int pictureTextWidth(const std::string& text, int pixelHeight);

// A TID of words on a clear w x h sheet (cards, captions, banners), centred or from a margin of one
// text height, on the middle line.
std::vector<uint8_t> wordSheet(const char* name, int32_t w, int32_t h, int size, const std::string& words,
                               TextPictureColor color, bool centred);

}  // namespace qvtools
