#pragma once
// FFmpeg's own messages go to the project's log at debug level (a damaged frame is reported once by
// the movie code, not by every codec line). Called before any codec is used; idempotent.

namespace platform::movie {
void routeFfmpegLog();
}
