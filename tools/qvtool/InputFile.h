#pragma once
// What every format command shares: loading its input bytes (one place, so other sources such as
// a pack archive can be added for all commands at once) and turning a refused file into one line on
// standard error that carries the reader's own reason.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Log.h"

namespace qvtool {

// Reads the whole input. On failure prints one line and returns false.
bool loadInput(const char* command, const std::string& path, std::vector<uint8_t>& out);

// While it lives, the engine's log lines are kept instead of printed; the first warning or error
// is the reason a reader refused its input.
class ReasonCapture {
 public:
  ReasonCapture();
  ~ReasonCapture();
  ReasonCapture(const ReasonCapture&) = delete;
  ReasonCapture& operator=(const ReasonCapture&) = delete;
  const std::string& reason() const { return reason_; }

 private:
  static void sink(qv::LogLevel level, const char* text, void* self);
  std::string reason_;
  qv::LogSink previous_ = nullptr;
  void* previousContext_ = nullptr;
};

// Prints "qvtool COMMAND: PATH: REASON" and returns the failing exit status.
int failWith(const char* command, const std::string& path, const std::string& reason);
// The usage line of a command, exit status 2.
int usageError(const char* command, const char* usage);

}  // namespace qvtool
