/*
 * Installs one process-wide FFmpeg callback, once however many decoders are made, which formats
 * each message into a line of at most 511 characters.
 */
#include "platform/movie/FfmpegLog.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <mutex>

#include "base/Log.h"

namespace platform::movie {
namespace {

void toLog(void* avcl, int level, const char* format, va_list args) {
  // FFmpeg's levels rise as gravity falls, so this drops what is milder than a warning.
  if (level > AV_LOG_WARNING || qv::logGetThreshold() > qv::LogLevel::Debug) return;
  char line[512];
  int prefix = 1;
  av_log_format_line2(avcl, level, format, args, line, sizeof line, &prefix);
  QV_LOG_DEBUG("ffmpeg: %s", line);
}

}  // namespace

void routeFfmpegLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(toLog); });
}

}  // namespace platform::movie
