#pragma once
// Runs the qvtool program built beside the tests (suites that define QV_QVTOOL_PATH) and collects its
// exit status and output.

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "TempDir.h"

namespace qvtest {

struct ToolResult {
  int status = -1;  // 0 when the tool succeeded
  std::string out;
  std::string err;
};

inline std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef QV_QVTOOL_PATH
// `args` is put after the program name as it stands; quote paths with quoted().
inline ToolResult runQvtool(const std::string& args, const TempDir& dir) {
  const std::string out = dir.file("qvtool.out"), err = dir.file("qvtool.err");
  const std::string command =
      std::string("\"") + QV_QVTOOL_PATH + "\" " + args + " >\"" + out + "\" 2>\"" + err + "\" </dev/null";
  ToolResult r;
  r.status = std::system(command.c_str());
  r.out = readWholeFile(out);
  r.err = readWholeFile(err);
  return r;
}
#endif

inline std::string quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace qvtest
