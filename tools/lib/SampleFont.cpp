#include "SampleFont.h"

#include <cstdio>
#include <set>

#include "FfuRender.h"
#include "FfuTrueType.h"
#include "FfuWriter.h"
#include "SampleData.h"
#include "base/Log.h"
#include "game/core/GameTitleText.h"

namespace qvtools {
namespace {

// Debian's fonts of the sample have no Japanese glyphs, so the characters of the program's own
// Japanese and Chinese texts get made-up ones: a frame around the character's 16-bit code drawn as a
// 4 x 4 grid of cells (highest bit top left), one picture per character.
FfuWriterGlyph codeGlyph(uint32_t code, uint8_t cell) {
  FfuWriterGlyph g;
  g.code = code;
  g.width = static_cast<uint8_t>(cell - 2);
  g.height = static_cast<uint8_t>(cell - 2);
  g.levels.assign(static_cast<size_t>(g.width) * g.height, 0);
  const int n = g.width;
  const auto set = [&](int x, int y) { g.levels[static_cast<size_t>(y) * n + x] = 15; };
  for (int i = 0; i < n; ++i) {
    set(i, 0);
    set(i, n - 1);
    set(0, i);
    set(n - 1, i);
  }
  const int block = (n - 4) / 4;
  for (int bit = 0; bit < 16; ++bit) {
    if (((code >> (15 - bit)) & 1u) == 0) continue;
    const int x0 = 2 + (bit % 4) * block, y0 = 2 + (bit / 4) * block;
    for (int y = 0; y < block - 1; ++y)
      for (int x = 0; x < block - 1; ++x) set(x0 + x, y0 + y);
  }
  return g;
}

void addProgramTextGlyphs(FfuDocument& doc) {
  std::set<uint32_t> have;
  for (const FfuWriterGlyph& g : doc.glyphs) have.insert(g.code);
  // Characters without a Shift-JIS code are skipped on purpose; the converter's note on each is not wanted.
  const qv::LogLevel threshold = qv::logGetThreshold();
  qv::logSetThreshold(qv::LogLevel::Error);
  for (const char* text : {kTitleQuestionJapan, kTitleQuestionChina, kTitleQuestionCancelJapan}) {
    std::string sjis;
    for (const char* p = text; *p != '\0';) {  // one character at a time: some have no Shift-JIS code
      const auto lead = static_cast<unsigned char>(*p);
      const int n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      std::string one;
      if (ffuTextFromUtf8(std::string(p, static_cast<size_t>(n)), true, one)) sjis += one;
      p += n;
    }
    for (size_t i = 0; i + 1 < sjis.size(); ++i) {
      const auto b0 = static_cast<unsigned char>(sjis[i]);
      if (!((b0 >= 0x81 && b0 <= 0x9F) || (b0 >= 0xE0 && b0 <= 0xFC))) continue;
      const uint32_t code = (static_cast<uint32_t>(b0) << 8) | static_cast<unsigned char>(sjis[i + 1]);
      if (have.insert(code).second) doc.glyphs.push_back(codeGlyph(code, doc.cellHeight));
      ++i;
    }
  }
  qv::logSetThreshold(threshold);
}

}  // namespace

bool sampleSystemFont(std::vector<uint8_t>& out, std::string& error) {
  FfuFromFontOptions options;
  options.pixelHeight = 22;
  options.textEncoding = 0;
  FfuDocument doc;
  if (!ffuFromTrueType(kFfuSampleFontPath, options, doc, error)) {
    error += " (the sample font comes from the package fonts-dejavu-core)";
    return false;
  }
  addProgramTextGlyphs(doc);
  out = writeFfu(doc, &error);
  return !out.empty();
}

void addSampleSystemFont(SampleArchive& archive) {
  std::vector<uint8_t> font;
  std::string error;
  if (!sampleSystemFont(font, error)) std::fprintf(stderr, "sample system font: %s\n", error.c_str());
  archive.add(kSampleSystemFontPath, font, "system font (ffu)");
}

void addSampleEventFont(SampleArchive& archive) {
  FfuFromFontOptions options;
  options.pixelHeight = 32;
  options.textEncoding = 0;
  FfuDocument doc;
  std::string error;
  std::vector<uint8_t> font;
  if (ffuFromTrueType(kFfuSampleFontPath, options, doc, error)) {
    doc.cellWidth = 27;
    font = writeFfu(doc, &error);
  }
  if (font.empty()) std::fprintf(stderr, "sample event font: %s\n", error.c_str());
  archive.add(kSampleEventFontPath, font, "event font (ffu)");
}

}  // namespace qvtools
