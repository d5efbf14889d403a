/*
 * Formats each message once and hands it, under one mutex, to the open file, then the watcher, and
 * last to either the installed sink or stderr. The threshold starts from the environment; watcher
 * and sink get messages of every level regardless of it. Both callbacks run with the mutex held,
 * so they must not log or call a function here that locks it.
 */
#include "base/Log.h"
#include "base/LogWatch.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace qv {
namespace {

std::mutex gLogMutex;
LogSink gSink = nullptr;
void* gSinkContext = nullptr;
LogSink gWatcher = nullptr;  // guarded by gLogMutex
void* gWatcherContext = nullptr;
std::FILE* gFile = nullptr;  // guarded by gLogMutex
int gFileLevel = 0;

LogLevel thresholdFromEnvironment() {
  const char* v = std::getenv("QV_LOG");
  if (v == nullptr) return LogLevel::Warn;
  if (std::strcmp(v, "debug") == 0) return LogLevel::Debug;
  if (std::strcmp(v, "info") == 0) return LogLevel::Info;
  if (std::strcmp(v, "error") == 0) return LogLevel::Error;
  // Matching is exact and case-sensitive; other text falls back to the default.
  return LogLevel::Warn;
}

// Atomic because the setter and getter use it without the mutex.
std::atomic<int> gThreshold{static_cast<int>(thresholdFromEnvironment())};

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warn: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

}  // namespace

bool logOpenFile(const char* path, LogLevel level) {
  if (path == nullptr || path[0] == '\0') return false;
  // Opened before locking, so other threads can log meanwhile. A failed open still closes the
  // earlier file and ends file logging.
  std::FILE* file = std::fopen(path, "we");
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (gFile != nullptr) std::fclose(gFile);
  gFile = file;
  gFileLevel = static_cast<int>(level);
  return file != nullptr;
}

void logCloseFile() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (gFile != nullptr) std::fclose(gFile);
  gFile = nullptr;
}

void logSetThreshold(LogLevel level) { gThreshold.store(static_cast<int>(level)); }
LogLevel logGetThreshold() { return static_cast<LogLevel>(gThreshold.load()); }

LogSink logSetSink(LogSink sink, void* context, void** previousContext) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  LogSink previous = gSink;
  // Read before the overwrite below, so the caller can restore sink and context together.
  if (previousContext != nullptr) *previousContext = gSinkContext;
  gSink = sink;
  gSinkContext = context;
  return previous;
}

void logSetWatcher(LogSink watcher, void* context) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  gWatcher = watcher;
  gWatcherContext = context;
}

void logWriteV(LogLevel level, const char* format, va_list args) {
  char text[1024];
  // Longer messages are cut to 1023 characters plus the NUL.
  std::vsnprintf(text, sizeof text, format, args);
  std::lock_guard<std::mutex> lock(gLogMutex);
  // The lower level wins: a file level of Error with a threshold of Warn still records warnings.
  if (gFile != nullptr && (static_cast<int>(level) >= gFileLevel || static_cast<int>(level) >= gThreshold.load())) {
    std::fprintf(gFile, "%s: %s\n", levelName(level), text);
    std::fflush(gFile);  // the last lines before a crash are the ones a report needs
  }
  if (gWatcher != nullptr) gWatcher(level, text, gWatcherContext);
  // A sink sees everything so tests can assert on reasons without lowering the threshold.
  if (gSink != nullptr) {
    gSink(level, text, gSinkContext);
    return;
  }
  if (static_cast<int>(level) < gThreshold.load()) return;
  std::fprintf(stderr, "quorvale %s: %s\n", levelName(level), text);
}

void logWrite(LogLevel level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  logWriteV(level, format, args);
  va_end(args);
}

}  // namespace qv
