/*
 * Runs the command whose name matches the first argument, or prints a help text built from the
 * same list. Commands enter that list through registerCommand(), which has to happen before main()
 * searches it. Input options are handled before the search, and the command then receives the
 * remaining arguments with its own name as argv[0]. Its return value becomes the exit status.
 */
#include <cstdio>
#include <cstring>
#include <vector>

#include "Command.h"
#include "InputFile.h"

namespace qvtool {
namespace {

// The local static is built on first call, so a registration made during another source file's
// static initialisation finds a constructed list, whatever the order.
std::vector<Command>& commands() {
  static std::vector<Command> list;
  return list;
}

void printHelp(std::FILE* out) {
  std::fprintf(out,
               "usage: qvtool COMMAND [ARGS...]\n"
               "Reads and writes the game's data formats.\n\n"
               "commands:\n");
  for (const Command& c : commands()) {
    std::fprintf(out, "  %s %s\n", c.name, c.usage);
    // A summary may run over several lines; each is indented the same.
    for (const char* line = c.summary; *line != '\0';) {
      const char* end = std::strchr(line, '\n');
      const int length = static_cast<int>(end != nullptr ? end - line : std::strlen(line));
      std::fprintf(out, "      %.*s\n", length, line);
      // Steps over the newline too: for "ab\ncd" the pointer advances 3, then 2, and lands on the
      // terminator that ends the loop.
      line += length + (end != nullptr ? 1 : 0);
    }
  }
  std::fprintf(out, "  --help\n      this text\n\n"
                    "A command's input FILE may be given as --pack BASE.cpk PATH: the file PATH inside a pack.\n"
                    "Input files must be regular files of at most 4 GiB - 1 bytes.\n\n"
                    "exit status (every command):\n"
                    "  %d  done\n"
                    "  %d  failed on the data: a file missing, unreadable, damaged or not writable\n"
                    "  %d  bad command line: unknown command or option, missing or extra argument\n",
               kExitDone, kExitFailed, kExitUsage);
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
    return argc < 2 ? kExitUsage : kExitDone;
  }
  argc = takeInputOptions(argc, argv);
  if (argc < 0) return kExitUsage;
  for (const Command& c : commands()) {
    if (std::strcmp(c.name, argv[1]) == 0) return c.run(argc - 1, argv + 1);
  }
  std::fprintf(stderr, "qvtool: unknown command '%s' (see qvtool --help)\n", argv[1]);
  return kExitUsage;
}
