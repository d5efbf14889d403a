#pragma once
// Collects what the engine logs while it exists, so a test can check that bad input was refused
// with a reason.

#include <mutex>
#include <string>
#include <vector>

#include "base/Log.h"

namespace qvtest {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  // True when any captured line at or above `level` contains `fragment`.
  bool contains(const std::string& fragment, qv::LogLevel level = qv::LogLevel::Debug) const;
  size_t count(qv::LogLevel atLeast) const;
  void clear();

 private:
  static void sink(qv::LogLevel level, const char* text, void* self);
  mutable std::mutex mutex_;
  std::vector<std::pair<qv::LogLevel, std::string>> entries_;
  qv::LogSink previous_;
  void* previousContext_ = nullptr;
};

}  // namespace qvtest
