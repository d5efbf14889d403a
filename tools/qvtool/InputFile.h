#pragma once
// What every format command shares: loading its input bytes (one place, so other sources such as
// a pack archive can be added for all commands at once) and turning a refused file into one line on
// standard error that carries the reader's own reason.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Log.h"

class PackFileSystem;

namespace qvtool {

// One exit status scheme for every command (qvtool --help lists it).
constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;  // the work failed: a file missing, unreadable, damaged or not writable
constexpr int kExitUsage = 2;   // the command line is wrong: unknown command or option, missing argument

// Every format qvtool reads keeps its offsets and sizes in 32 bits, so no valid input is larger.
constexpr uint64_t kMaxInputBytes = 0xFFFFFFFFull;

// Takes the input option "--pack BASE.cpk PATH" out of the arguments, leaving PATH where the command
// expects its input file: every later loadInput then reads PATH from that pack archive. Returns the
// new argument count, or -1 after printing why the option is incomplete.
int takeInputOptions(int argc, char** argv);

// The index named by --pack, empty without one (for commands that hand their input on to a helper).
const std::string& inputPackIndex();

// Reads the whole input (from the disk, or from the pack named by --pack). Only a regular file of at
// most kMaxInputBytes is read. On failure prints one line and returns false.
bool loadInput(const char* command, const std::string& path, std::vector<uint8_t>& out);

// The pack base path of an index named "BASE.cpk" (any letter case); false for other names.
bool packBaseOfIndex(const std::string& index, std::string& base);

// Mounts the pack whose index "BASE.cpk" is named on the command line, after checking that the index
// and its data files are regular files. False with the reason in `why`.
bool mountPack(const std::string& index, PackFileSystem& fs, std::string& why);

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

// Prints "qvtool COMMAND: PATH: REASON" and returns kExitFailed.
int failWith(const char* command, const std::string& path, const std::string& reason);
// The usage line of a command; returns kExitUsage.
int usageError(const char* command, const char* usage);

}  // namespace qvtool
