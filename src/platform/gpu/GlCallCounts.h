#pragma once
// Running totals of the GL calls that cost a driver work per call: draws, clears, program stage
// binds, texture binds, uniform writes, buffer storage (re)allocations and fixed-function state sets
// (blend, depth, stencil, cull, masks, alpha test). Plain counters on the GL thread, always on: an
// increment costs less than the call it counts. The frame-cost meter logs them per frame.
//
// Fragment state changes: draws whose fragment program, texture bindings or fragment uniforms were
// changed since the draw before. A driver revalidates (compares and copies) its fragment state at
// each such draw, so a run of draws of one state is what keeps that cost down.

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
  uint64_t fragmentChanges = 0;
  bool fragmentTouched = true;  // since the last draw
};

inline GlCallCounts& glCalls() {
  static GlCallCounts counts;
  return counts;
}

inline void countFragmentChange() { glCalls().fragmentTouched = true; }

inline void countDraw() {
  GlCallCounts& c = glCalls();
  ++c.draws;
  if (c.fragmentTouched) ++c.fragmentChanges;
  c.fragmentTouched = false;
}

}  // namespace platform::gpu
