/*
 * Collects log entries by installing a static function as the log sink, with the object itself as
 * context, and puts the earlier sink back on destruction. Captures that overlap must therefore end
 * in reverse order of creation. The mutex guards the entries, so lines may arrive from another
 * thread while a test reads them.
 */
#include "LogCapture.h"

namespace qvtest {

LogCapture::LogCapture() { previous_ = qv::logSetSink(&LogCapture::sink, this, &previousContext_); }

LogCapture::~LogCapture() { qv::logSetSink(previous_, previousContext_); }

void LogCapture::sink(qv::LogLevel level, const char* text, void* self) {
  auto* capture = static_cast<LogCapture*>(self);
  std::lock_guard<std::mutex> lock(capture->mutex_);
  capture->entries_.emplace_back(level, text);
}

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : entries_) out.push_back(e.second);
  return out;
}

// An empty fragment matches any entry at or above the level.
bool LogCapture::contains(const std::string& fragment, qv::LogLevel level) const {
  std::lock_guard<std::mutex> lock(mutex_);
  for (const auto& e : entries_)
    if (e.first >= level && e.second.find(fragment) != std::string::npos) return true;
  return false;
}

size_t LogCapture::count(qv::LogLevel atLeast) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t n = 0;
  for (const auto& e : entries_)
    if (e.first >= atLeast) ++n;
  return n;
}

void LogCapture::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
}

}  // namespace qvtest
