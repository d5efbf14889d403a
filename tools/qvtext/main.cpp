// qvtext: draws marked-up window text with a ".ffu" font through the game's text engine into a PNG,
// so a modder sees a string as a window shows it (tags, colours, line breaks, numbers). It is apart
// from qvtool because the engine's window system links the display libraries qvtool keeps out.
//
//   qvtext [--pack BASE.cpk] FONT.ffu MARKUP OUT.png

#include <cstdio>
#include <string>
#include <vector>

#include "FfuRender.h"
#include "InputFile.h"
#include "TextRender.h"
#include "platform/display/Picture.h"
#include "ui/font/FfuFile.h"

namespace {

constexpr const char* kUsage = "[--pack BASE.cpk] FONT.ffu MARKUP OUT.png";

}  // namespace

int main(int argc, char** argv) {
  argc = qvtool::takeInputOptions(argc, argv);
  if (argc != 4) {
    std::fprintf(stderr, "usage: qvtext %s\n", kUsage);
    return qvtool::kExitUsage;
  }
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput("qvtext", argv[1], bytes)) return qvtool::kExitFailed;
  qvtool::ReasonCapture reason;
  FfuFont file;
  if (!ffuOpen(file, bytes.data(), bytes.size())) return qvtool::failWith("qvtext", argv[1], reason.reason());
  std::string markup;
  if (!qvtools::ffuTextFromUtf8(argv[2], file.textEncoding == kFfuTextSjis, markup))
    return qvtool::failWith("qvtext", argv[1], "the text has characters code page 932 cannot hold");
  qvtools::TextRenderResult result;
  std::string error;
  if (!qvtools::renderMarkup(bytes, markup, result, error)) return qvtool::failWith("qvtext", argv[1], error);
  platform::display::Picture picture;
  picture.width = result.width;
  picture.height = result.height;
  picture.rgba = std::move(result.rgba);
  if (!platform::display::writePng(argv[3], picture)) return qvtool::failWith("qvtext", argv[3], reason.reason());
  std::printf("%s: %d x %d, %d letters with a glyph, %d characters without a glyph\n", argv[3], picture.width,
              picture.height, result.drawn, result.missing);
  return qvtool::kExitDone;
}
