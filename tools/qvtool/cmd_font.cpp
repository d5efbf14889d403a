// qvtool font: prints what a ".ffu" font holds, draws text with it into a PNG, or makes one from a
// TrueType font.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Command.h"
#include "FfuRender.h"
#include "FfuTrueType.h"
#include "FfuWriter.h"
#include "InputFile.h"
#include "platform/display/Picture.h"
#include "ui/font/FfuFile.h"
#include "ui/font/FuzFont.h"

namespace {

// Dispatches three actions from run. For info and render, run loads the font file once and passes
// the bytes on; make gets the shifted arguments and handles its own paths, since its input is a
// TrueType font. info opens the bytes as a CFuzFont and walks the range table twice, first to
// print it and then to look up the codes. render converts the text to the font's encoding before
// drawing it and writing the PNG. Failures are reported through failWith, mostly with a reason
// captured or returned by the step that failed.
constexpr const char* kUsage =
    "info FILE | render FILE TEXT OUT.png | make FONT.ttf OUT.ffu [--size N] [--utf8] [--single-byte]";
// Caps the printed range lines, not the ranges checked: a font with 70 ranges prints 64 lines and
// then "... 6 more ranges".
constexpr uint32_t kRangesShown = 64;
// 131072 lookups, shared by all ranges together rather than granted to each, so a table claiming
// huge ranges cannot keep info running for long.
constexpr uint32_t kCodesChecked = 1u << 17;

std::string codeText(uint32_t code) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "0x%X", code);
  return buffer;
}

int info(const std::string& path, const std::vector<uint8_t>& bytes) {
  qvtool::ReasonCapture reason;
  CFuzFont font;
  if (font.Open(bytes.data(), bytes.size()) != 0) return qvtool::failWith("font info", path, reason.reason());
  const FfuFont& f = font.File();
  const bool pixels4 = f.pixelEncoding == kFfuPixel4;
  std::printf("%s: ffu font, %zu bytes\n", path.c_str(), bytes.size());
  std::printf("text encoding %u (%s), pixel encoding %u (%s)%s\n", f.textEncoding,
              f.textEncoding == kFfuTextSjis   ? "Shift-JIS"
              : f.textEncoding == kFfuTextUtf8 ? "UTF-8"
                                               : "unknown: no character decodes",
              f.pixelEncoding, pixels4 ? "4 bits a pixel" : "not drawable in glyph atlases",
              (f.flags & kFfuFlagPalette) != 0 ? ", with palettes" : "");
  std::printf("cell %u x %u, line height %d, trim %u..%u%s\n", f.cellWidth, f.cellHeight, font.LineHeight(),
              f.topTrim, f.bottomTrim, ffuHasTrim(f) ? "" : " (not used)");
  font.MeasureHalf(512, 32);
  std::printf("glyphs %u in %u ranges; single-byte glyphs %d", ffuNamedGlyphCount(f), f.rangeCount,
              font.HalfCount());
  if (font.HalfCount() > 0) std::printf(" (widest %d, tallest %d)", font.HalfMaxWidth(), font.HalfTallest());
  std::printf("\n");
  for (uint32_t i = 0; i < f.rangeCount && i < kRangesShown; ++i) {
    const FfuRange r = ffuRange(f, i);
    // The end is exclusive, so a range whose end equals or precedes its first code is empty. It
    // must be skipped here, because the unsigned subtraction below would wrap to a huge count.
    if (r.end <= r.first) {
      std::printf("  range %u: no codes (first %s, end %s)\n", i, codeText(r.first).c_str(), codeText(r.end).c_str());
      continue;
    }
    // With first 0x20 and end 0x7F this gives 95 codes, printed as 0x20..0x7E.
    const uint32_t codes = r.end - r.first;
    std::printf("  range %u: %s..%s (%u %s) from glyph %u\n", i, codeText(r.first).c_str(), codeText(r.end - 1).c_str(),
                codes, codes == 1 ? "code" : "codes", r.glyph);
  }
  if (f.rangeCount > kRangesShown) std::printf("  ... %u more ranges\n", f.rangeCount - kRangesShown);
  // Glyphs are checked as the walk reaches them: look every code up (within a budget) to count the
  // damaged ones the program would draw as missing.
  uint32_t looked = 0;
  bool all = true;
  for (uint32_t i = 0; i < f.rangeCount && all; ++i) {
    const FfuRange r = ffuRange(f, i);
    for (uint32_t code = r.first; code < r.end; ++code) {
      // Tested before each lookup, so exactly 131072 codes still count as a full check; only one
      // code more clears the flag, which also ends the outer loop.
      if (looked == kCodesChecked) {
        all = false;
        break;
      }
      ++looked;
      // The width is dropped on purpose: the lookup is made for its effect on DamagedGlyphs, which
      // is therefore read only after the walk.
      font.GlyphWidth(code);
    }
  }
  // Also printed with zero damage when the budget ran out, so that a partial check does not pass
  // for a full one.
  if (font.DamagedGlyphs() > 0 || !all)
    std::printf("damaged glyphs %d (drawn as missing)%s\n", font.DamagedGlyphs(),
                all ? "" : ", counted over the first codes only");
  return 0;
}

int render(const std::string& path, const std::vector<uint8_t>& bytes, const std::string& text,
           const std::string& png) {
  qvtool::ReasonCapture reason;
  FfuFont file;
  // Opened here to learn the text encoding; ffuRenderText is given the raw bytes again, not this
  // object.
  if (!ffuOpen(file, bytes.data(), bytes.size())) return qvtool::failWith("font render", path, reason.reason());
  std::string encoded;
  if (!qvtools::ffuTextFromUtf8(text, file.textEncoding == kFfuTextSjis, encoded))
    return qvtool::failWith("font render", path, "the text has characters code page 932 cannot hold");
  qvtools::FfuRenderResult result;
  std::string error;
  if (!qvtools::ffuRenderText(bytes, encoded, result, error)) return qvtool::failWith("font render", path, error);
  platform::display::Picture picture;
  picture.width = result.width;
  picture.height = result.height;
  // Only the pixels are moved out; the drawn and missing counts in result are still read for the
  // last message.
  picture.rgba = std::move(result.rgba);
  qvtool::ReasonCapture writeReason;
  if (!platform::display::writePng(png, picture)) return qvtool::failWith("font render", png, writeReason.reason());
  std::printf("%s: %d x %d, %d %s drawn, %d %s without a glyph\n", png.c_str(), picture.width, picture.height,
              result.drawn, result.drawn == 1 ? "glyph" : "glyphs", result.missing,
              result.missing == 1 ? "character" : "characters");
  return 0;
}

// Expects the arguments shifted by one: argv[1] is the TrueType font, argv[2] the output and
// options start at 3. The caller's check for at least four arguments guarantees that both paths
// exist.
int make(int argc, char** argv) {
  qvtools::FfuFromFontOptions options;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    // A trailing --size without a value fails this test and ends in the usage error. The increment
    // below consumes the value, so it is not taken for an option.
    if (arg == "--size" && i + 1 < argc) {
      options.pixelHeight = std::atoi(argv[++i]);
    } else if (arg == "--utf8") {
      options.textEncoding = 1;
    } else if (arg == "--single-byte") {
      options.multiByte = false;
    } else {
      return qvtool::usageError(argv[0], kUsage);
    }
  }
  qvtools::FfuDocument doc;
  std::string error;
  if (!qvtools::ffuFromTrueType(argv[1], options, doc, error)) return qvtool::failWith("font make", argv[1], error);
  const std::vector<uint8_t> bytes = qvtools::writeFfu(doc, &error);
  // An empty result is the writer's failure signal, with the reason in error.
  if (bytes.empty()) return qvtool::failWith("font make", argv[2], error);
  if (!qvtools::writeFile(argv[2], bytes)) return 1;
  std::printf("%s: %zu glyphs, cell %u x %u, %zu bytes\n", argv[2], doc.glyphs.size(), doc.cellWidth, doc.cellHeight,
              bytes.size());
  return 0;
}

int run(int argc, char** argv) {
  if (argc < 3) return qvtool::usageError(argv[0], kUsage);
  const std::string action = argv[1];
  if (action == "make" && argc >= 4) return make(argc - 1, argv + 1);
  const bool isInfo = action == "info" && argc == 3;
  const bool isRender = action == "render" && argc == 5;
  if (!isInfo && !isRender) return qvtool::usageError(argv[0], kUsage);
  const std::string command = "font " + action;
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput(command.c_str(), argv[2], bytes)) return 1;
  if (isInfo) return info(argv[2], bytes);
  return render(argv[2], bytes, argv[3], argv[4]);
}

}  // namespace

QVTOOL_COMMAND(font, "font", kUsage, "prints a .ffu font's ranges and metrics, draws text with it, or makes one", run);
