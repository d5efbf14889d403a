#include <cstdio>
#include <cstring>
#include <vector>

#include "Command.h"
#include "InputFile.h"

namespace qvtool {
namespace {

std::vector<Command>& commands() {
  static std::vector<Command> list;
  return list;
}

void printHelp(std::FILE* out) {
  std::fprintf(out,
               "usage: qvtool COMMAND [ARGS...]\n"
               "Reads and writes the game's data formats.\n\n"
               "commands:\n");
  for (const Command& c : commands()) std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
  std::fprintf(out, "  --help\n      this text\n\n"
                    "A command's input FILE may be given as --pack BASE.cpk PATH: the file PATH inside a pack.\n");
}

}  // namespace

bool registerCommand(const Command& command) {
  commands().push_back(command);
  return true;
}

}  // namespace qvtool

int main(int argc, char** argv) {
  using namespace qvtool;
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    printHelp(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  argc = takeInputOptions(argc, argv);
  if (argc < 0) return 2;
  for (const Command& c : commands()) {
    if (std::strcmp(c.name, argv[1]) == 0) return c.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "qvtool: unknown command '%s' (see qvtool --help)\n", argv[1]);
  return 2;
}
