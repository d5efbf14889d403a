#pragma once
// Runs programs built beside the tests (qvtool for suites that define QV_QVTOOL_PATH, the game for the
// end-to-end suite) and collects their exit status and output.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"

namespace qvtest {

struct ToolResult {
  int status = -1;  // the exit status (0 when the program succeeded), or -signal when a signal ended it
  std::string out;
  std::string err;
};

inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string quoted(const std::string& path) { return "\"" + path + "\""; }

// Runs a shell command line with no input; its output and errors are kept in OUTPUTS.out and
// OUTPUTS.err, and read back.
inline ToolResult runCommandTo(const std::string& commandLine, const std::string& outputs) {
  const std::string out = outputs + ".out", err = outputs + ".err";
  const std::string command = commandLine + " >" + quoted(out) + " 2>" + quoted(err) + " </dev/null";
  const int raw = std::system(command.c_str());
  ToolResult r;
  // std::system gives the shell's wait status: the exit status in bits 8 to 15 when the low seven
  // bits are clear, the ending signal in those bits otherwise.
  r.status = raw == -1 ? -1 : (raw & 0x7f) == 0 ? (raw >> 8) & 0xff : -(raw & 0x7f);
  r.out = readWholeFile(out);
  r.err = readWholeFile(err);
  return r;
}

// The same with its outputs kept in <name>.out and <name>.err inside dir.
inline ToolResult runCommand(const std::string& commandLine, const TempDir& dir, const std::string& name) {
  return runCommandTo(commandLine, dir.file(name));
}

#ifdef QV_QVTOOL_PATH
// `args` is put after the program name as it stands; quote paths with quoted().
inline ToolResult runQvtool(const std::string& args, const TempDir& dir) {
  return runCommand(quoted(QV_QVTOOL_PATH) + " " + args, dir, "qvtool");
}

// Writes a save image to FOLDER/TITLE.img and puts it into the store's slot by `qvtool save put`
// (its outputs in FOLDER/put<slot>.out and .err).
inline ToolResult putSaveImage(const std::vector<uint8_t>& image, const std::string& store, int slot,
                               const std::string& title, const std::string& folder) {
  const std::string path = folder + "/" + title + ".img";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  return runCommandTo(quoted(QV_QVTOOL_PATH) + " save put " + quoted(store) + " " + std::to_string(slot) + " " +
                          quoted(path) + " " + quoted(title),
                      folder + "/put" + std::to_string(slot));
}
#endif

}  // namespace qvtest
