/*
 * Lists the characters of the chosen encoding, asks FreeType for each one and turns its grey
 * bitmap into a 4-bit glyph positioned inside the cell. Each candidate carries two codes: the one
 * stored in the file and the Unicode value used to find the glyph. The em size and the baseline
 * are settled once before the loop, so all glyphs share them. Characters the font lacks are passed
 * over, and only a result without any glyph is an error.
 */
#include "FfuTrueType.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

#include "base/Log.h"
#include "platform/os/CodePage.h"

namespace qvtools {
namespace {

// Releases FreeType on every return path. The face goes first because it belongs to the library.
struct Library {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~Library() {
    if (face != nullptr) FT_Done_Face(face);
    if (lib != nullptr) FT_Done_FreeType(lib);
  }
};

// Unicode scalar of a code page 932 character (one or two bytes); 0 when it has none.
uint32_t unicodeOfCp932(uint32_t code) {
  char src[3] = {};
  size_t n = 0;
  // Codes above 0xFF are two bytes, lead byte first. For example 0x82A0 becomes 82 A0, converts to
  // E3 81 82 and yields 0x3042.
  if (code > 0xFF) src[n++] = static_cast<char>(code >> 8);
  src[n++] = static_cast<char>(code & 0xFF);
  char utf8[8] = {};
  size_t written = 0;
  if (platform::os::cp932ToUtf8(src, n, utf8, sizeof utf8, &written) != platform::os::ConvertStatus::Ok ||
      written == 0)
    return 0;
  const auto* u = reinterpret_cast<const unsigned char*>(utf8);
  // The sequence length must match the first byte, so a result of several characters or of four
  // bytes gives 0.
  if (u[0] < 0x80) return written == 1 ? u[0] : 0;
  if ((u[0] & 0xE0) == 0xC0 && written == 2) return ((u[0] & 0x1Fu) << 6) | (u[1] & 0x3Fu);
  if ((u[0] & 0xF0) == 0xE0 && written == 3) return ((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu);
  return 0;
}

// The UTF-8 bytes of a scalar packed big-endian.
uint32_t packedUtf8(uint32_t cp) {
  // The inverse of the decoding above, but packed into one word: 0x3042 gives 0xE38182.
  if (cp < 0x80) return cp;
  if (cp < 0x800) return (0xC0u | (cp >> 6)) << 8 | (0x80u | (cp & 0x3F));
  if (cp < 0x10000)
    return (0xE0u | (cp >> 12)) << 16 | (0x80u | ((cp >> 6) & 0x3F)) << 8 | (0x80u | (cp & 0x3F));
  return (0xF0u | (cp >> 18)) << 24 | (0x80u | ((cp >> 12) & 0x3F)) << 16 | (0x80u | ((cp >> 6) & 0x3F)) << 8 |
         (0x80u | (cp & 0x3F));
}

struct Candidate {
  uint32_t code;     // in the file's encoding
  uint32_t unicode;  // to render
};

std::vector<Candidate> candidates(const FfuFromFontOptions& o) {
  std::vector<Candidate> out;
  if (o.textEncoding == 1) {
    for (uint32_t cp = 0x20; cp < 0x7F; ++cp) out.push_back({cp, cp});
    if (o.multiByte) {
      // Each pair is a first code and an end that is not included. The blocks must not overlap
      // each other or the ASCII range, since writeFfu refuses repeated codes.
      const uint32_t blocks[][2] = {{0xA0, 0x250}, {0x370, 0x530}, {0x2000, 0x2070}, {0x2190, 0x2200},
                                    {0x2460, 0x2500}, {0x25A0, 0x2700}, {0x3000, 0x3100}, {0x4E00, 0xA000},
                                    {0xFF00, 0xFFF0}};
      for (const auto& b : blocks)
        for (uint32_t cp = b[0]; cp < b[1]; ++cp) out.push_back({packedUtf8(cp), cp});
    }
    return out;
  }
  // Most pairs of the code page's grid are unassigned; the converter's note on each is not wanted.
  const qv::LogLevel threshold = qv::logGetThreshold();
  // The log threshold is global state, so it has to be put back before this function returns.
  qv::logSetThreshold(qv::LogLevel::Error);
  for (uint32_t b = 0x20; b < 0x7F; ++b) out.push_back({b, b});
  // Codes without a Unicode value may enter the list here as 0; ffuFromTrueType skips them.
  for (uint32_t b = 0xA1; b <= 0xDF; ++b) out.push_back({b, unicodeOfCp932(b)});
  if (o.multiByte) {
    for (uint32_t lead = 0x81; lead <= 0xEF; ++lead) {
      // 0xA0 to 0xDF are not lead bytes in Shift-JIS; 0xA1 to 0xDF were added above as single
      // bytes.
      if (lead > 0x9F && lead < 0xE0) continue;
      for (uint32_t trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        const uint32_t code = lead << 8 | trail;
        const uint32_t cp = unicodeOfCp932(code);
        if (cp != 0) out.push_back({code, cp});
      }
    }
  }
  qv::logSetThreshold(threshold);
  return out;
}

}  // namespace

bool ffuFromTrueType(const std::string& fontPath, const FfuFromFontOptions& options, FfuDocument& out,
                     std::string& error) {
  out = FfuDocument();
  // The upper limit also keeps the cell size within the one byte it is stored in.
  if (options.pixelHeight < 4 || options.pixelHeight > 200) {
    error = "pixel height must lie between 4 and 200";
    return false;
  }
  if (options.textEncoding > 1) {
    error = "text encoding must be 0 (Shift-JIS) or 1 (UTF-8)";
    return false;
  }
  Library ft;
  if (FT_Init_FreeType(&ft.lib) != 0) {
    error = "FreeType cannot start";
    return false;
  }
  if (FT_New_Face(ft.lib, fontPath.c_str(), 0, &ft.face) != 0) {
    error = "cannot open the font " + fontPath;
    return false;
  }
  // Ascent and descent of the em together fill the cell.
  const double emLines = static_cast<double>(ft.face->ascender - ft.face->descender) / ft.face->units_per_EM;
  // FreeType's descender is negative below the baseline, so the difference is the full line
  // height. With ascender 1900, descender -600 and 2000 units per em that is 1.25 ems, and a
  // 22-pixel cell gets an em of floor(17.6) = 17.
  const int em = std::max(1, static_cast<int>(std::floor(options.pixelHeight / (emLines > 0.0 ? emLines : 1.0))));
  if (FT_Set_Pixel_Sizes(ft.face, 0, static_cast<FT_UInt>(em)) != 0) {
    error = "the font cannot be sized to " + std::to_string(options.pixelHeight) + " pixels";
    return false;
  }
  const int cell = options.pixelHeight;
  // The baseline's distance from the cell top; the same numbers give 1900 * 17 / 2000 = 16.15, so
  // 16.
  const int ascent = static_cast<int>(std::lround(static_cast<double>(ft.face->ascender) * em / ft.face->units_per_EM));
  out.cellWidth = static_cast<uint8_t>(cell);
  out.cellHeight = static_cast<uint8_t>(cell);
  out.textEncoding = options.textEncoding;
  for (const Candidate& c : candidates(options)) {
    if (c.unicode == 0) continue;
    const FT_UInt index = FT_Get_Char_Index(ft.face, c.unicode);
    // Index 0 is FreeType's missing-glyph box, which must not be stored as if the font had the
    // character.
    if (index == 0 || FT_Load_Glyph(ft.face, index, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot slot = ft.face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    // Only 8-bit grey bitmaps can be read below. A glyph without rows, such as a space, passes and
    // keeps its advance.
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY && bm.rows != 0) continue;
    // Ink that would start left of the pen is moved to column 0, because the stored glyph has no
    // negative offset.
    const int left = std::max(0, static_cast<int>(slot->bitmap_left));
    // FreeType measures bitmap_top upwards from the baseline. With the baseline at 16 and a
    // bitmap_top of 12, the first ink row is cell row 4.
    const int top = ascent - slot->bitmap_top;
    // The advance is in 1/64 pixels; adding 32 rounds it, so 500 becomes 8.
    const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
    // Ink that reaches past the advance widens the glyph instead of being cut off.
    const int width = std::clamp(std::max(advance, left + static_cast<int>(bm.width)), 0, 255);
    // Rows are counted from the cell top down to the last ink row, so blank rows below the ink are
    // not stored.
    const int height = std::clamp(top + static_cast<int>(bm.rows), 0, cell);
    FfuWriterGlyph g;
    g.code = c.code;
    g.width = static_cast<uint8_t>(width);
    g.height = static_cast<uint8_t>(bm.rows != 0 ? height : 0);
    g.levels.assign(static_cast<size_t>(g.width) * g.height, 0);
    for (unsigned r = 0; r < bm.rows; ++r) {
      const int y = top + static_cast<int>(r);
      if (y < 0 || y >= g.height) continue;
      for (unsigned col = 0; col < bm.width; ++col) {
        const int x = left + static_cast<int>(col);
        if (x >= g.width) continue;
        // Rows are stepped by the pitch, which can differ from the bitmap width.
        const uint8_t gray = bm.buffer[static_cast<int>(r) * bm.pitch + static_cast<int>(col)];
        // Scales 0..255 to 0..15 with rounding: 128 gives (1920 + 127) / 255 = 8.
        g.levels[static_cast<size_t>(y) * g.width + x] = static_cast<uint8_t>((gray * 15 + 127) / 255);
      }
    }
    out.glyphs.push_back(std::move(g));
  }
  if (out.glyphs.empty()) {
    error = "the font has no glyph for this text encoding";
    return false;
  }
  return true;
}

}  // namespace qvtools
