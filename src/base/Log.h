#pragma once
// Process-wide diagnostic log. Readers of outside data report why they refused input here; tests
// install a sink to see those reasons.

#include <cstdarg>

namespace qv {

enum class LogLevel { Debug = 0, Info = 1, Warn = 2, Error = 3 };

using LogSink = void (*)(LogLevel level, const char* text, void* context);

// Messages below the threshold are dropped (default Warn; QV_LOG=debug|info|warn|error overrides).
void logSetThreshold(LogLevel level);
LogLevel logGetThreshold();

// Also writes every message at or above `level` (and at or above the threshold's own level when that
// is lower) into a file, created or emptied; so a player has the log of the last run to send with a bug
// report. False when the file cannot be opened. A second call replaces the first file.
bool logOpenFile(const char* path, LogLevel level);
void logCloseFile();

// Replaces the stderr writer; pass nullptr to restore it. Returns the previous sink.
LogSink logSetSink(LogSink sink, void* context, void** previousContext = nullptr);

void logWrite(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
void logWriteV(LogLevel level, const char* format, va_list args);

}  // namespace qv

#define QV_LOG_DEBUG(...) ::qv::logWrite(::qv::LogLevel::Debug, __VA_ARGS__)
#define QV_LOG_INFO(...) ::qv::logWrite(::qv::LogLevel::Info, __VA_ARGS__)
#define QV_LOG_WARN(...) ::qv::logWrite(::qv::LogLevel::Warn, __VA_ARGS__)
#define QV_LOG_ERROR(...) ::qv::logWrite(::qv::LogLevel::Error, __VA_ARGS__)
