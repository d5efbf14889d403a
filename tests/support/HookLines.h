#pragma once
// The game-flow runs fail on a line saying that something the running program needs was never
// registered ("nothing is registered", "not available yet"): a hook table that unit tests fill with a
// recorder while the program leaves it empty. The exceptions are what the sample data or the program
// leaves out on purpose, as README.md says; they are listed here and nowhere else.

#include <string>
#include <vector>

namespace qvtest {

struct HookLineException {
  const char* text;  // a part of the logged line
  const char* why;   // where README.md says so
};

inline const std::vector<HookLineException>& hookLineExceptions() {
  static const std::vector<HookLineException> exceptions = {
      {"mission order: the records' order values are not available yet",
       "the mission records carry no order value: sorting by order lists the missions by number"},
  };
  return exceptions;
}

// The log's lines that name a missing registration and are no listed exception, one a line.
inline std::string unregisteredHookLines(const std::string& log) {
  std::string found;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    start = end + 1;
    // The input script's own lines quote what it waits for; only the program's count.
    if (line.find("input script") != std::string::npos) continue;
    if (line.find("nothing is registered") == std::string::npos && line.find("not available yet") == std::string::npos)
      continue;
    bool excepted = false;
    for (const HookLineException& e : hookLineExceptions()) excepted = excepted || line.find(e.text) != std::string::npos;
    if (!excepted) found += line + "\n";
  }
  return found;
}

}  // namespace qvtest
