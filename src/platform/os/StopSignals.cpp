/*
 * Turns stop signals into a flag that the program polls, backed by a deadline. The handler records
 * the first signal and writes one byte to a pipe, which wakes a detached watcher thread. The
 * watcher logs the request, waits out the grace period and then ends the process if it is still
 * running. A second signal ends it from the handler itself, without the watcher.
 */
#include "platform/os/StopSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "base/Log.h"
#include "platform/os/Thread.h"

namespace platform::os {
namespace {

constexpr int kStopSignalsSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::atomic<int> g_signal{0};
std::atomic<uint32_t> g_graceMillis{10000};
int g_pipe[2] = {-1, -1};
std::atomic<bool> g_stopSignalsInstalled{false};

void writeText(const char* text) {
  const ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

// Runs both in the signal handler and on the watcher thread, so it and stopSignalName may use only
// async-signal-safe calls. _exit skips exit handlers and stream flushing.
[[noreturn]] void endNow(int signalNumber, const char* why) {
  writeText("quorvale: ");
  writeText(stopSignalName(signalNumber));
  writeText(why);
  ::_exit(128 + signalNumber);
}

// Only what is safe in a signal handler: an atomic store and write(2).
void onStopSignal(int signalNumber) {
  // The handler can interrupt code that is about to read errno, so the write below must not change
  // it.
  const int saved = errno;
  int expected = 0;
  // On failure the exchange loads the first signal into `expected`, so SIGINT followed by SIGTERM
  // ends with 128 + 2 = 130.
  if (!g_signal.compare_exchange_strong(expected, signalNumber)) {
    endNow(expected, ": a second stop request; ending at once\n");
  }
  const unsigned char byte = static_cast<unsigned char>(signalNumber);
  const ssize_t ignored = ::write(g_pipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

// Waits for the first request, then for the grace period to run out.
void watch() {
  setCurrentThreadName("stopSignals");
  unsigned char byte = 0;
  for (;;) {
    const ssize_t n = ::read(g_pipe[0], &byte, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
  const int signalNumber = g_signal.load();
  QV_LOG_WARN("stop: %s received; shutting down", stopSignalName(signalNumber));
  pollfd p{g_pipe[0], POLLIN, 0};
  for (;;) {
    // Nothing writes to the pipe after the first byte, so this poll serves as a timed sleep. The
    // grace period is read when the sleep begins; a later change does not shorten it.
    const int ready = ::poll(&p, 1, static_cast<int>(g_graceMillis.load()));
    if (ready < 0 && errno == EINTR) continue;
    break;
  }
  endNow(signalNumber, ": the program did not end in time; ending at once\n");
}

}  // namespace

bool installStopSignals(uint32_t graceMillis) {
  g_graceMillis.store(graceMillis);
  if (g_stopSignalsInstalled.exchange(true)) return true;
  // The pipe and its reader must exist before the first handler is installed, since the handler
  // writes to the pipe at once.
  if (::pipe2(g_pipe, O_CLOEXEC) != 0) {
    QV_LOG_ERROR("stop: no pipe for the stop signals: %s", std::strerror(errno));
    g_stopSignalsInstalled.store(false);
    return false;
  }
  std::thread(watch).detach();
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  // Restarts many interrupted system calls, so that code elsewhere sees fewer EINTR failures.
  action.sa_flags = SA_RESTART;
  bool ok = true;
  for (const int s : kStopSignalsSignals) {
    // A signal the starter chose to ignore (nohup, a background job) stays ignored.
    struct sigaction current {};
    if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    // The call stands before `&& ok` so that one failure does not keep the remaining signals from
    // being installed.
    ok = ::sigaction(s, &action, nullptr) == 0 && ok;
  }
  if (!ok) QV_LOG_ERROR("stop: the stop signals could not all be caught: %s", std::strerror(errno));
  return ok;
}

bool stopRequested() { return g_signal.load(std::memory_order_relaxed) != 0; }

int stopSignal() { return g_signal.load(); }

const char* stopSignalName(int signalNumber) {
  switch (signalNumber) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "signal";
  }
}

}  // namespace platform::os
