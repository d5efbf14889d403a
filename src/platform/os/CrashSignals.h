#pragma once
// The crash path: a fatal signal (bad memory access, bus error, arithmetic fault, illegal instruction,
// abort) on any thread ends the whole process after leaving a note and telling the player. The handler
// runs on a per-thread alternate stack, so a stack overflow is caught too, and it calls only what is
// safe inside a signal handler: the note writer it is given, write(2), fork and exec for the message
// window, waitpid and _exit.

#include <cstdint>

namespace platform::os {

constexpr int kCrashMaxLanguages = 4;

struct CrashHandlerConfig {
  // Gets a one-line description of the fault; must be async-signal-safe. May be null.
  bool (*writeNote)(const char* text) = nullptr;
  // Picks the message at crash time (an index below kCrashMaxLanguages; others take index 0). Must be
  // async-signal-safe. Null takes index 0.
  int (*language)() = nullptr;
  const char* text[kCrashMaxLanguages] = {};
  const char* caption[kCrashMaxLanguages] = {};
  // Put in front of the note's description ("Quorvale [REV: 187]").
  const char* noteTitle = "";
  // When a display is usable, the message is also shown in a window by running this program with
  // `windowOption` and the language index as its two arguments; null shows nothing (stderr only).
  const char* windowProgram = nullptr;
  const char* windowOption = nullptr;
  int exitStatus = 255;
};

// Installs the handler for the five signals and gives the calling thread its alternate stack. The
// texts are copied. False when the handler could not be installed.
bool installCrashHandler(const CrashHandlerConfig& config);
// Restores the default actions (tests). Alternate stacks stay until their threads end.
void uninstallCrashHandler();
bool crashHandlerInstalled();

// Gives the calling thread an alternate signal stack for as long as the object lives, when the crash
// handler is installed. Threads made by platform::os::Thread hold one.
class CrashThreadStack {
 public:
  CrashThreadStack();
  ~CrashThreadStack();
  CrashThreadStack(const CrashThreadStack&) = delete;
  CrashThreadStack& operator=(const CrashThreadStack&) = delete;

 private:
  void* stack_ = nullptr;
};

// A real invalid memory write, for the program's crash self-test.
void crashTestFault();

// The signal's short name ("SIGSEGV"), or "signal" for others.
const char* crashSignalName(int signalNumber);

}  // namespace platform::os
