// qvtool systext: writes the program's built-in system text table, as a GST file or as the C++ source
// the build compiles into the program.

#include <cstdio>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Command.h"
#include "InputFile.h"
#include "SystemTextDocument.h"

namespace {

// Builds the text table as a GST image in memory and writes it to the named file, either as it is
// or as C++ source defining the same bytes as an array. Both kinds start from one image, so they
// carry the same content. An empty image counts as failure and leaves the output file untouched.
constexpr const char* kSystextUsage = "gst|cpp FILE";

std::vector<uint8_t> cppSource(const std::vector<uint8_t>& image) {
  // The extern declarations are needed because a const at namespace scope is otherwise local to
  // its source file, and other files could not link to it.
  std::string text =
      "// Made by qvtool systext at build time: the built-in system text table (GST image).\n"
      "#include <cstddef>\n#include <cstdint>\n\n"
      "extern const uint8_t kQvSystemTextImage[];\nextern const size_t kQvSystemTextImageSize;\n\n"
      "alignas(16) const uint8_t kQvSystemTextImage[] = {";
  for (size_t i = 0; i < image.size(); ++i) {
    char number[16];
    // Every sixteenth value opens a new indented line. The comma after the last value is allowed
    // in an initializer.
    std::snprintf(number, sizeof number, "%s%u,", i % 16 == 0 ? "\n    " : " ", image[i]);
    text += number;
  }
  text += "\n};\nconst size_t kQvSystemTextImageSize = sizeof kQvSystemTextImage;\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}

int systextRun(int argc, char** argv) {
  if (argc != 3) return qvtool::usageError(argv[0], kSystextUsage);
  const std::string kind = argv[1];
  if (kind != "gst" && kind != "cpp") return qvtool::usageError(argv[0], kSystextUsage);
  const std::vector<uint8_t> image = qvtools::writeGst(qvtools::systemTextDocument());
  if (image.empty()) return qvtool::failWith("systext", argv[2], "the table could not be built");
  return qvtools::writeFile(argv[2], kind == "gst" ? image : cppSource(image)) ? 0 : 1;
}

}  // namespace

QVTOOL_COMMAND(systext, "systext", kSystextUsage,
               "writes the built-in system text table as a GST file or as C++ source for the build", systextRun);
