/*
 * Rasterises text with FreeType into RGBA buffers in memory. Drawing and measuring each open the
 * font for themselves, decode the text to code points and move a pen by whole-pixel advances, so a
 * measured width agrees with what is drawn. wordSheet() combines the two: it prepares a clear
 * picture, measures the words when they are to be centred, draws them and packs the result as a
 * TID.
 */
#include "TextPicture.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "FfuTrueType.h"
#include "TidWriter.h"

namespace qvtools {
namespace {

// Owns the FreeType library and one face for the length of a call. The destructor also cleans up
// after an open() that stopped halfway.
struct TpFace {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~TpFace() {
    // The face goes first, because closing the library also destroys the faces that belong to it.
    if (face != nullptr) FT_Done_Face(face);
    if (lib != nullptr) FT_Done_FreeType(lib);
  }
  bool open(int pixelHeight, std::string& error) {
    if (FT_Init_FreeType(&lib) != 0) {
      error = "FreeType cannot start";
      return false;
    }
    if (FT_New_Face(lib, kFfuSampleFontPath, 0, &face) != 0) {
      error = std::string("the font ") + kFfuSampleFontPath + " cannot be opened";
      return false;
    }
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(pixelHeight, 1))) != 0) {
      error = "the font cannot be sized";
      return false;
    }
    return true;
  }
};

// The code points of UTF-8 text; a byte that starts no valid sequence stands for itself.
std::vector<uint32_t> codePoints(const std::string& text) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Number of continuation bytes the lead byte announces. A stray continuation byte, 0x80 to
    // 0xBF, gets 0 and so stands for itself.
    const size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Keeps the payload bits of the lead byte. For E3 81 82 that is 3, then 3 << 6 | 1 = 0xC1,
    // then 0xC1 << 6 | 2 = 0x3042.
    uint32_t cp = extra == 0 ? c : c & (0x3Fu >> extra);
    bool ok = true;
    for (size_t k = 1; ok && k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) ok = false;
      else cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    out.push_back(ok ? cp : c);
    // After a broken sequence only the lead byte is consumed, so C3 41 yields 0xC3 and then 0x41,
    // and the letter is not lost.
    i += ok ? extra + 1 : 1;
  }
  return out;
}

}  // namespace

bool drawPictureText(std::vector<uint8_t>& rgba, int w, int h, int x, int baseline, int pixelHeight,
                     const std::string& text, TextPictureColor color, std::string& error) {
  TpFace f;
  if (!f.open(pixelHeight, error)) return false;
  // Together with the row and column clipping below, this keeps every pixel index inside the
  // buffer.
  if (w <= 0 || h <= 0 || rgba.size() < static_cast<size_t>(w) * static_cast<size_t>(h) * 4) {
    error = "the picture is smaller than its size";
    return false;
  }
  int penX = x;
  for (const uint32_t ch : codePoints(text)) {
    if (FT_Load_Char(f.face, ch, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot g = f.face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    const int left = penX + g->bitmap_left;
    // bitmap_top counts upwards from the baseline while rows count downwards: baseline 20 and
    // bitmap_top 12 start the glyph at row 8.
    const int top = baseline - g->bitmap_top;
    for (int row = 0; row < static_cast<int>(bm.rows); ++row) {
      const int py = top + row;
      if (py < 0 || py >= h) continue;
      for (int col = 0; col < static_cast<int>(bm.width); ++col) {
        const int px = left + col;
        if (px < 0 || px >= w) continue;
        const unsigned cov = bm.buffer[row * bm.pitch + col];
        if (cov == 0) continue;
        uint8_t* p = &rgba[(static_cast<size_t>(py) * static_cast<size_t>(w) + static_cast<size_t>(px)) * 4];
        // Linear blend by coverage 0 to 255: black at coverage 128 over 255 gives 255 * 127 / 255
        // = 127.
        p[0] = static_cast<uint8_t>((p[0] * (255 - cov) + color.r * cov) / 255);
        p[1] = static_cast<uint8_t>((p[1] * (255 - cov) + color.g * cov) / 255);
        p[2] = static_cast<uint8_t>((p[2] * (255 - cov) + color.b * cov) / 255);
        // The maximum rather than a sum, so overlapping glyph edges cannot overflow the byte or
        // lower an alpha already there.
        p[3] = std::max<uint8_t>(p[3], static_cast<uint8_t>(cov));
      }
    }
    // FreeType advances are in 1/64 pixel; the shift drops the fraction, so 650 becomes 10.
    // pictureTextWidth() must round the same way or centred words would drift.
    penX += static_cast<int>(g->advance.x >> 6);
  }
  return true;
}

int pictureTextWidth(const std::string& text, int pixelHeight) {
  TpFace f;
  std::string error;
  if (!f.open(pixelHeight, error)) return 0;
  int width = 0;
  for (const uint32_t ch : codePoints(text)) {
    if (FT_Load_Char(f.face, ch, FT_LOAD_DEFAULT) != 0) continue;
    width += static_cast<int>(f.face->glyph->advance.x >> 6);
  }
  return width;
}

std::vector<uint8_t> wordSheet(const char* name, int32_t w, int32_t h, int size, const std::string& words,
                               TextPictureColor color, bool centred) {
  TidDocument doc;
  TidWriterImage image;
  image.name = name;
  image.width = static_cast<uint32_t>(w);
  image.height = static_cast<uint32_t>(h);
  // White under a clear alpha, so the edges of the anti-aliased glyphs blend towards their own colour.
  image.data.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0xFF);
  for (size_t i = 3; i < image.data.size(); i += 4) image.data[i] = 0;
  std::string error;
  // Words wider than the sheet give a negative start when centred, and both ends are then clipped.
  const int x = centred ? (w - pictureTextWidth(words, size)) / 2 : size;
  // Puts the baseline so that letters 7/10 of the size tall sit in the middle: h = 64 and size =
  // 20 give (64 + 14) / 2 = 39, covering rows 25 to 39 around 32.
  drawPictureText(image.data, w, h, x, (h + size * 7 / 10) / 2, size, words, color, error);
  doc.images.push_back(std::move(image));
  return writeTid(doc);
}

}  // namespace qvtools
