// qvtool gst: prints a string table, one record a line.

#include <cstdio>
#include <string>
#include <vector>

#include "Command.h"
#include "InputFile.h"
#include "middleware/gst/Gst.h"

namespace {

// Attaches a handle to the loaded string table and prints each record as its id, a tab and its
// text. Texts pass through oneLine first, so that one record stays on one output line.
constexpr const char* kGstUsage = "dump FILE";

// Line breaks inside a text would split its line, so they are written as escapes.
std::string oneLine(const char* text) {
  std::string out;
  // A null text gives an empty string, so its record still prints its id and tab.
  for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
    if (*p == '\n') {
      out += "\\n";
    } else if (*p == '\r') {
      out += "\\r";
    } else if (*p == '\\') {
      // Doubling the backslash keeps the output reversible: a stored backslash followed by n
      // prints as \\n, while a real line break prints as \n.
      out += "\\\\";
    } else {
      out += *p;
    }
  }
  return out;
}

int gstRun(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "dump") return qvtool::usageError(argv[0], kGstUsage);
  const std::string path = argv[2];
  std::vector<uint8_t> bytes;
  if (!qvtool::loadInput("gst dump", path, bytes)) return qvtool::kExitFailed;
  qvtool::ReasonCapture reason;
  GstHandle handle;
  int error = 0;
  // The captured reason is preferred; the numeric error is the fallback when none was recorded.
  if (gstrAttach(bytes.data(), bytes.size(), &handle, &error) == nullptr)
    return qvtool::failWith("gst dump", path,
                            !reason.reason().empty() ? reason.reason() : "not a GST table (error " + std::to_string(error) + ")");
  for (uint32_t i = 0; i < gstrGetCount(&handle); ++i) {
    const auto index = static_cast<int32_t>(i);
    // Tabs in a text are not escaped, so a reader should split at the first tab only.
    std::printf("%d\t%s\n", gstrGetId(&handle, index), oneLine(gstrGetString(&handle, index)).c_str());
  }
  return 0;
}

}  // namespace

QVTOOL_COMMAND(gst, "gst", kGstUsage, "prints a GST string table: id and text, one record a line", gstRun);
