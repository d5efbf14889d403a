#pragma once
// The main thread's CPU time inside the GL calls that do their work in the driver at once (draws,
// uploads, clears, reads, program builds, the swap), so that the frame-cost meter can tell the
// engine's own time from the driver's. A software driver runs its vertex stage, its shader builds and
// its format conversions inside these calls on the calling thread; the many state calls around them
// only record state and are left out, since timing each would cost more than they do.

#include <cstdint>

#include "platform/os/System.h"

namespace platform::gpu {

struct GlDriverTime {
  // Off unless the frame-cost meter runs: the clock read costs a system call.
  static inline bool metering = false;
  static inline int64_t micros = 0;
};

// Adds its own life to GlDriverTime::micros while metering. Put around one driver call; never nest.
class GlDriverScope {
 public:
  GlDriverScope() : start_(GlDriverTime::metering ? os::threadCpuMicros() : -1) {}
  ~GlDriverScope() {
    if (start_ >= 0) GlDriverTime::micros += os::threadCpuMicros() - start_;
  }
  GlDriverScope(const GlDriverScope&) = delete;
  GlDriverScope& operator=(const GlDriverScope&) = delete;

 private:
  int64_t start_;
};

}  // namespace platform::gpu
