/*
 * Turns the key and value lines of a program's options file into flags and splices them between
 * argv[0] and the caller's own arguments.
 */
#include "FuzzOptions.h"

#include <fstream>
#include <string>
#include <vector>

namespace {

std::string trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

int fuzzUseOptionsFile(int* argc, char*** argv) {
  if (argc == nullptr || argv == nullptr || *argc < 1) return 0;
  std::ifstream file(std::string((*argv)[0]) + ".options");
  if (!file) return 0;
  // Static, as the rebuilt argv points into these strings after the function returns.
  static std::vector<std::string> flags;
  std::string line;
  bool inSection = false;
  while (std::getline(file, line)) {
    line = trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line.front() == '[') {
      inSection = line == "[libfuzzer]";
      continue;
    }
    const size_t eq = line.find('=');
    if (!inSection || eq == std::string::npos) continue;
    // "max_len = 4096" becomes "-max_len=4096"; only the first '=' splits.
    flags.push_back("-" + trim(line.substr(0, eq)) + "=" + trim(line.substr(eq + 1)));
  }
  if (flags.empty()) return 0;
  static std::vector<char*> args;
  args.push_back((*argv)[0]);
  // Pointers are taken only after the last push_back to flags, since growth could move the
  // strings' characters.
  for (std::string& f : flags) args.push_back(f.data());
  for (int i = 1; i < *argc; ++i) args.push_back((*argv)[i]);
  // The closing null is left out of argc.
  args.push_back(nullptr);
  *argc = static_cast<int>(args.size()) - 1;
  *argv = args.data();
  return 0;
}

// Targets without an initialiser of their own take their options file here.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv) {
  return fuzzUseOptionsFile(argc, argv);
}
