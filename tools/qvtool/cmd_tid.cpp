// qvtool tid: prints a texture's header and image records, or writes its first image as a PNG.

#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "InputFile.h"
#include "PrintableText.h"
#include "graphics/texture/Tid.h"
#include "graphics/texture/TidDecode.h"
#include "platform/display/Picture.h"

namespace {

constexpr const char* kUsage = "info FILE | png FILE OUT.png";

// Takes the lowest byte first, so 0x31545844 gives "DXT1". The result is always four characters
// long: zero gives "....".
std::string fourCCText(uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(v >> (8 * i));
    // Bytes from 0x80 up become dots whether char is signed (they are negative, so below 32) or
    // unsigned (they are above 126).
    s += c >= 32 && c < 127 ? c : '.';
  }
  return s;
}

// Works from the opened image's records alone and decodes no pixels. The format is printed both as
// a number and as a name, and the extended fields appear only when the header is extended.
int info(const std::string& path, const TidImage& tid) {
  std::printf("%s: TID flags 0x%02x (%s-endian, %s, %s, %s filter, %s header)\n", path.c_str(), tid.flags,
              tidIsBigEndian(tid) ? "big" : "little", tidHasArgbOrder(tid) ? "ARGB" : "RGBA",
              tidIsSwizzled(tid) ? "swizzled" : "linear", tidIsLinearFiltered(tid) ? "linear" : "nearest",
              tidIsExtended(tid) ? "extended" : "base");
  std::printf("images %u, data offset %u", tidGetImageCount(tid), tidGetDataOffset(tid));
  if (tidIsExtended(tid))
    std::printf(", pixel-format switch %d, records at %u", tid.pixelFormatSwitch, tid.recordOffset);
  std::printf("\n");
  for (uint32_t i = 0; i < tidGetImageCount(tid); ++i) {
    char format[8];
    tidFormatName(tidGetFormat(tid, i), format, sizeof format);
    const std::string_view name = tidGetName(tid, i);
    std::printf("image %u \"%s\": %u x %u, %u bits, %u levels, size %u, data at %u, format %d %s", i,
                qvtool::printable(name).c_str(), tidGetWidth(tid, i), tidGetHeight(tid, i),
                tidGetBitDepth(tid, i), tidGetMipCount(tid, i), tidGetImageSize(tid, i), tidGetDataOffset(tid, i),
                tidGetFormat(tid, i), format);
    // The string from fourCCText() is a temporary that lives until the whole printf statement
    // ends, so its c_str() stays valid during the call.
    if (tidIsExtended(tid))
      std::printf(", pixel format 0x%x, fourcc %s, wrap %u/%u", tidGetPixelFormatFlags(tid, i),
                  fourCCText(tidGetFourCC(tid, i)).c_str(), tidGetWrapU(tid, i), tidGetWrapV(tid, i));
    if (tidGetPaletteCount(tid, i) != 0) std::printf(", palette of %u", tidGetPaletteCount(tid, i));
    std::printf("\n");
    // The level calls take the level first and the image second. Both are plain integers, so
    // swapping them would still compile and print the wrong records.
    for (uint32_t l = 0; l < tidGetMipCount(tid, i); ++l)
      std::printf("  level %u: %u x %u, %llu bytes\n", l, tidGetLevelWidth(tid, l, i), tidGetLevelHeight(tid, l, i),
                  static_cast<unsigned long long>(tidGetLevelSize(tid, l, i)));
  }
  return 0;
}

// argv[0] is the command name here, because main() passes its arguments on shifted by one: "tid
// png a.tid b.png" arrives with argc 4, the action in argv[1] and the output in argv[3].
int run(int argc, char** argv) {
  if (argc < 3) return qvtool::usageError(argv[0], kUsage);
  const std::string action = argv[1], path = argv[2];
  // The counts are exact, so a surplus argument after info or a missing output path for png is a
  // usage error, reported before any file is read.
  const bool isInfo = action == "info" && argc == 3;
  const bool isPng = action == "png" && argc == 4;
  if (!isInfo && !isPng) return qvtool::usageError(argv[0], kUsage);
  const std::string command = "tid " + action;
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput(command.c_str(), path, bytes)) return qvtool::kExitFailed;
  // Created before tidOpen() and still in scope at the decode, so it serves the failure messages
  // of both.
  qvtool::ReasonCapture reason;
  TidImage tid;
  if (!tidOpen(tid, bytes.data(), bytes.size())) return qvtool::failWith(command.c_str(), path, reason.reason());
  if (isInfo) return info(path, tid);
  platform::display::Picture picture;
  // The decode and the two size getters below all leave out the image index. Choosing another
  // image means changing all three together, or the pixels and dimensions would disagree.
  if (!tidDecodeRgba(tid, picture.rgba)) return qvtool::failWith(command.c_str(), path, reason.reason());
  picture.width = static_cast<int>(tidGetWidth(tid));
  picture.height = static_cast<int>(tidGetHeight(tid));
  qvtool::ReasonCapture writeReason;  // its own: a warning of the decode must not stand for this failure
  if (!platform::display::writePng(argv[3], picture))
    return qvtool::failWith(command.c_str(), argv[3], writeReason.reason());
  return 0;
}

}  // namespace

QVTOOL_COMMAND(tid, "tid", kUsage, "prints a TID texture's header and images, or writes the first image as PNG", run);
