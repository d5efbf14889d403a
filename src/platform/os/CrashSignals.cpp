#include "platform/os/CrashSignals.h"

#include <execinfo.h>
#include <link.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/Log.h"
#include "platform/os/MessageBox.h"

extern char** environ;

namespace platform::os {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kSignalCount = static_cast<int>(sizeof kSignals / sizeof kSignals[0]);
constexpr size_t kTextMax = 512;
constexpr size_t kPathMax = 4096;
// Comfortably more than the handler needs, also for MINSIGSTKSZ on wide-vector machines.
constexpr size_t kStackBytes = 64 * 1024;

// Filled before the handler is installed and not changed while it is; the handler only reads it.
struct Settings {
  bool (*writeNote)(const char* text) = nullptr;
  int (*language)() = nullptr;
  char text[kCrashMaxLanguages][kTextMax] = {};
  char caption[kCrashMaxLanguages][kTextMax] = {};
  char noteTitle[kTextMax] = {};
  char program[kPathMax] = {};
  char option[64] = {};
  bool useWindow = false;
  int exitStatus = 255;
  uintptr_t programBase = 0;
};

Settings g_settings;
std::atomic<bool> g_installed{false};
std::atomic<int> g_crashing{0};
struct sigaction g_previous[kSignalCount];
char g_mainStack[kStackBytes];

void copyText(char* out, size_t size, const char* text) {
  if (text == nullptr) text = "";
  std::strncpy(out, text, size - 1);
  out[size - 1] = '\0';
}

// Async-signal-safe text building: a fixed buffer and plain loops.
struct Line {
  char data[kTextMax * 2 + 64];
  size_t length = 0;

  void add(const char* text) {
    for (; text != nullptr && *text != '\0' && length + 1 < sizeof data; ++text) data[length++] = *text;
    data[length] = '\0';
  }
  void addNumber(long value) {
    char digits[24];
    int n = 0;
    unsigned long v = value < 0 ? static_cast<unsigned long>(-value) : static_cast<unsigned long>(value);
    do {
      digits[n++] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0 && n < 22);
    if (value < 0) digits[n++] = '-';
    char reversed[24];
    for (int i = 0; i < n; ++i) reversed[i] = digits[n - 1 - i];
    reversed[n] = '\0';
    add(reversed);
  }
  void addHex(uintptr_t value) {
    char digits[2 + 2 * sizeof value + 1] = {'0', 'x'};
    int n = 2;
    for (int shift = static_cast<int>(8 * sizeof value) - 4; shift >= 0; shift -= 4) {
      const unsigned nibble = static_cast<unsigned>(value >> shift) & 0xf;
      if (nibble == 0 && n == 2 && shift != 0) continue;
      digits[n++] = static_cast<char>(nibble < 10 ? '0' + nibble : 'a' + nibble - 10);
    }
    digits[n] = '\0';
    add(digits);
  }
};

int firstObjectBase(dl_phdr_info* info, size_t, void* out) {
  *static_cast<uintptr_t*>(out) = static_cast<uintptr_t>(info->dlpi_addr);
  return 1;  // the first object is the program itself
}

void writeAll(int fd, const char* data, size_t length) {
  while (length > 0) {
    const ssize_t n = ::write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data += n;
    length -= static_cast<size_t>(n);
  }
}

// The message window is a fresh copy of the program: nothing of the crashed process (its locks, its
// heap) is needed to show it. A raw fork skips the library's fork handlers, which may take locks.
void showWindow(int language) {
  const pid_t child = static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0));
  if (child == 0) {
    char index[2] = {static_cast<char>('0' + language), '\0'};
    char* argv[] = {g_settings.program, g_settings.option, index, nullptr};
    ::execve(g_settings.program, argv, environ);
    ::_exit(127);
  }
  if (child < 0) return;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

void onFatalSignal(int signalNumber, siginfo_t*, void*) {
  if (g_crashing.exchange(1) != 0) {
    // Another thread is already reporting; it ends the process.
    for (;;) ::pause();
  }
  int language = g_settings.language != nullptr ? g_settings.language() : 0;
  if (language < 0 || language >= kCrashMaxLanguages || g_settings.text[language][0] == '\0') language = 0;

  Line note;
  note.add(g_settings.noteTitle);
  note.add(" crashed: ");
  note.add(crashSignalName(signalNumber));
  note.add(" (signal ");
  note.addNumber(signalNumber);
  note.add(") in thread ");
  note.addNumber(static_cast<long>(::syscall(SYS_gettid)));
  note.add("\n");
  // The faulting thread's return addresses, for addr2line on the program (address - base). The
  // unwinder was loaded at install, so this allocates nothing.
  void* frames[24];
  const int count = ::backtrace(frames, 24);
  note.add("program at ");
  note.addHex(g_settings.programBase);
  note.add(", frames:");
  for (int i = 0; i < count; ++i) {
    note.add(" ");
    note.addHex(reinterpret_cast<uintptr_t>(frames[i]));
  }
  note.add("\n");
  if (g_settings.writeNote != nullptr) g_settings.writeNote(note.data);
  writeAll(STDERR_FILENO, note.data, note.length);  // where a run's caller (a test, a terminal) looks

  // Same shape as a message box that has no window to go to.
  Line message;
  message.add("[");
  message.add(g_settings.caption[language]);
  message.add("] ");
  message.add(g_settings.text[language]);
  message.add("\n");
  writeAll(STDERR_FILENO, message.data, message.length);

  if (g_settings.useWindow) showWindow(language);
  ::_exit(g_settings.exitStatus);
}

}  // namespace

const char* crashSignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

bool installCrashHandler(const CrashHandlerConfig& config) {
  if (g_installed.load()) uninstallCrashHandler();
  Settings& s = g_settings;
  s = Settings{};
  s.writeNote = config.writeNote;
  s.language = config.language;
  for (int i = 0; i < kCrashMaxLanguages; ++i) {
    copyText(s.text[i], kTextMax, config.text[i]);
    copyText(s.caption[i], kTextMax, config.caption[i]);
  }
  copyText(s.noteTitle, kTextMax, config.noteTitle);
  s.exitStatus = config.exitStatus;
  ::dl_iterate_phdr(firstObjectBase, &s.programBase);
  void* warm[1];
  ::backtrace(warm, 1);  // loads the unwinder now: the handler must not load libraries
  if (config.windowProgram != nullptr && config.windowOption != nullptr && messageBoxWindowAvailable()) {
    copyText(s.program, kPathMax, config.windowProgram);
    copyText(s.option, sizeof s.option, config.windowOption);
    s.useWindow = s.program[0] != '\0' && s.option[0] != '\0';
  }

  stack_t stack{};
  stack.ss_sp = g_mainStack;
  stack.ss_size = sizeof g_mainStack;
  if (::sigaltstack(&stack, nullptr) != 0) {
    QV_LOG_WARN("crash: no alternate signal stack (%s)", std::strerror(errno));
  }

  struct sigaction action {};
  action.sa_sigaction = onFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < kSignalCount; ++i) {
    if (::sigaction(kSignals[i], &action, &g_previous[i]) != 0) {
      QV_LOG_ERROR("crash: cannot handle %s (%s)", crashSignalName(kSignals[i]), std::strerror(errno));
      for (int j = 0; j < i; ++j) ::sigaction(kSignals[j], &g_previous[j], nullptr);
      return false;
    }
  }
  g_crashing.store(0);
  g_installed.store(true);
  return true;
}

void uninstallCrashHandler() {
  if (!g_installed.exchange(false)) return;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
}

bool crashHandlerInstalled() { return g_installed.load(); }

CrashThreadStack::CrashThreadStack() {
  if (!g_installed.load()) return;
  stack_ = std::malloc(kStackBytes);
  if (stack_ == nullptr) return;
  stack_t stack{};
  stack.ss_sp = stack_;
  stack.ss_size = kStackBytes;
  if (::sigaltstack(&stack, nullptr) != 0) {
    std::free(stack_);
    stack_ = nullptr;
  }
}

CrashThreadStack::~CrashThreadStack() {
  if (stack_ == nullptr) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  ::sigaltstack(&off, nullptr);
  std::free(stack_);
}

void crashTestFault() {
  // An address in the never-mapped first page, hidden from the optimiser.
  volatile uintptr_t address = 16;
  *reinterpret_cast<volatile int*>(address) = 1;
}

}  // namespace platform::os
