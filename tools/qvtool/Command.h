#pragma once
// Subcommands of qvtool. Each lives in its own file and registers itself with QVTOOL_COMMAND, so a
// new format adds a file and nothing else.

namespace qvtool {

struct Command {
  const char* name;
  const char* usage;    // one line: arguments after the name
  const char* summary;  // one line: what it does
  int (*run)(int argc, char** argv);  // argv[0] is the subcommand's name
};

bool registerCommand(const Command& command);

}  // namespace qvtool

#define QVTOOL_COMMAND(ident, ...) \
  static const bool ident##_registered = ::qvtool::registerCommand(::qvtool::Command{__VA_ARGS__})
