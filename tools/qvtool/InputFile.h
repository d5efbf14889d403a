#pragma once
// What every format command shares: loading its input bytes (one place, so other sources such as
// a pack archive can be added for all commands at once) and turning a refused file into one line on
// standard error that carries the reader's own reason.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Log.h"

namespace qvtool {

// Takes the input option "--pack BASE.cpk PATH" out of the arguments, leaving PATH where the command
// expects its input file: every later loadInput then reads PATH from that pack archive. Returns the
// new argument count, or -1 after printing why the option is incomplete.
int takeInputOptions(int argc, char** argv);

// Reads the whole input (from the disk, or from the pack named by --pack). On failure prints one line
// and returns false.
bool loadInput(const char* command, const std::string& path, std::vector<uint8_t>& out);

// The pack base path of an index named "BASE.cpk" (any letter case); false for other names.
bool packBaseOfIndex(const std::string& index, std::string& base);

// While it lives, the engine's log lines are kept instead of printed; the first warning or error
// is the reason a reader refused its input.
class ReasonCapture {
 public:
  ReasonCapture();
  ~ReasonCapture();
  ReasonCapture(const ReasonCapture&) = delete;
  ReasonCapture& operator=(const ReasonCapture&) = delete;
  const std::string& reason() const { return reason_; }
  // The reason, or else the first note below warning level (a reader may only note why it refused).
  const std::string& reasonOrNote() const { return reason_.empty() ? note_ : reason_; }

 private:
  static void sink(qv::LogLevel level, const char* text, void* self);
  std::string reason_;
  std::string note_;
  qv::LogSink previous_ = nullptr;
  void* previousContext_ = nullptr;
};

// Prints "qvtool COMMAND: PATH: REASON" and returns the failing exit status.
int failWith(const char* command, const std::string& path, const std::string& reason);
// The usage line of a command, exit status 2.
int usageError(const char* command, const char* usage);

}  // namespace qvtool
