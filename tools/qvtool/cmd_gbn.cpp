// qvtool gbn: prints a table's records field by field, as its descriptors describe them.

#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "InputFile.h"
#include "middleware/gbn/Gbn.h"

namespace {

// Dumps a table in one pass: gbnSetup checks the loaded bytes and fills a GbnTable, a heading line
// gives the footer's values, and then each record becomes one line. Within a record the
// descriptors drive the output, each giving an offset and a type that selects how the field is
// read and written. The table is used only after gbnSetup has returned 0.
constexpr const char* kUsage = "dump FILE";

int run(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "dump") return qvtool::usageError(argv[0], kUsage);
  const std::string path = argv[2];
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput("gbn dump", path, bytes)) return qvtool::kExitFailed;
  qvtool::ReasonCapture reason;
  GbnTable table;
  if (gbnSetup(bytes.data(), bytes.size(), &table) != 0) return qvtool::failWith("gbn dump", path, reason.reason());
  const GbnFooter& f = table.footer();
  // The mark is shown as stored; every table is read little-endian whatever it says.
  const auto mark = static_cast<unsigned char>(f.byteOrder);
  char markText[8];
  // Visible ASCII is quoted, so 0x4C shows as 'L'; space, control and high bytes show as hex, such
  // as 0x00.
  if (mark >= 0x21 && mark < 0x7F)
    std::snprintf(markText, sizeof markText, "'%c'", mark);
  else
    std::snprintf(markText, sizeof markText, "0x%02X", mark);
  std::printf("%s: GBN marked %s, read little-endian, version %u, %u records of %u bytes, %zu fields%s\n",
              path.c_str(), markText, f.version, f.recordCount, f.recordSize, table.descriptorCount(),
              table.hasText() ? ", text fields" : "");
  for (uint32_t r = 0; r < table.recordCount(); ++r) {
    std::printf("[%u]", r);
    for (size_t k = 0; k < table.descriptorCount(); ++k) {
      const GbnDescriptor d = table.descriptor(k);
      const auto at = static_cast<uint32_t>(d.offset);
      uint32_t v = 0;
      uint16_t h = 0;
      switch (d.type) {
        case kGbnFieldText:
          // When no text comes back, control drops past this block and the stored number is
          // printed as +N, which keeps it distinct from a quoted string.
          if (const char* text = table.text(r, at)) {
            std::printf(" @%u=\"%s\"", at, text);
            break;
          }
          table.fieldU32(r, at, &v);
          std::printf(" @%u=+%u", at, v);
          break;
        case kGbnFieldInt:
          table.fieldU32(r, at, &v);
          // The same 32 bits shown as signed: 0xFFFFFFFF prints as -1.
          std::printf(" @%u=%d", at, static_cast<int32_t>(v));
          break;
        case kGbnFieldU16:
          table.fieldU16(r, at, &h);
          std::printf(" @%u=%u", at, h);
          break;
        default:
          // Types without a case of their own print as eight hex digits, 255 as 0x000000ff, or as
          // ? when the read fails.
          if (table.fieldU32(r, at, &v))
            std::printf(" @%u=0x%08x", at, v);
          else
            std::printf(" @%u=?", at);
          break;
      }
    }
    std::printf("\n");
  }
  return 0;
}

}  // namespace

QVTOOL_COMMAND(gbn, "gbn", kUsage, "prints a GBN table's records and fields", run);
