#pragma once
// Running totals of the GL calls that cost a driver work per call: draws, clears, program stage
// binds, texture binds, uniform writes, buffer storage (re)allocations and fixed-function state sets
// (blend, depth, stencil, cull, masks, alpha test). Plain counters on the GL thread, always on: an
// increment costs less than the call it counts. The frame-cost meter logs them per frame.
//
// Two more follow what a draw costs a software driver beyond its calls: render-target binds (each
// hands the finished pass to the rasterizer threads) and fragment-state changes, the draws that find
// the fragment program, a fragment uniform, a texture binding or the target changed since the draw
// before (the driver then compares and stores its whole fragment-state record).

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
  uint64_t targetBinds = 0;
  uint64_t fragmentChanges = 0;
  bool fragmentDirty = true;  // since the last draw
};

inline GlCallCounts& glCalls() {
  static GlCallCounts counts;
  return counts;
}

// The fragment state changed: the next draw counts as a fragment-state change.
inline void glFragmentStateChanged() { glCalls().fragmentDirty = true; }

// At each draw.
inline void glCountDraw() {
  GlCallCounts& c = glCalls();
  ++c.draws;
  if (c.fragmentDirty) ++c.fragmentChanges;
  c.fragmentDirty = false;
}

}  // namespace platform::gpu
