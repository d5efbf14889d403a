#pragma once
// Running totals of the GL calls that cost a driver work per call: draws, clears, program stage
// binds, texture binds, uniform writes, buffer storage (re)allocations and fixed-function state sets
// (blend, depth, stencil, cull, masks, alpha test). Plain counters on the GL thread, always on: an
// increment costs less than the call it counts. The frame-cost meter logs them per frame.

#include <cstdint>

namespace platform::gpu {

struct GlCallCounts {
  uint64_t draws = 0;
  uint64_t clears = 0;
  uint64_t programBinds = 0;
  uint64_t textureBinds = 0;
  uint64_t uniformWrites = 0;
  uint64_t bufferStorage = 0;
  uint64_t stateSets = 0;
};

inline GlCallCounts& glCalls() {
  static GlCallCounts counts;
  return counts;
}

}  // namespace platform::gpu
