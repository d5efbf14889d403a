#pragma once
// Running totals of the GL calls that cost a driver work per call: draws, clears, program stage
// binds, texture binds, uniform writes, buffer storage (re)allocations and fixed-function state sets
// (blend, depth, stencil, cull, masks, alpha test). Plain counters on the GL thread, always on: an
// increment costs less than the call it counts. The frame-cost meter logs them per frame.
//
// Two more follow what a draw costs a software driver beyond its calls: render-target binds (each
// hands the finished pass to the rasterizer threads) and fragment-state changes, the draws that find
// the fragment program, a fragment uniform, a texture binding or the target changed since the draw
// before, the depth, stencil, alpha-test, blend or colour-mask state its fragment code is built for,
// or the viewport (the driver then compares and stores its whole fragment-state record). Each such draw also
// passes what changed to an out-of-line probe point, so a recording can name causes and callers.
//
// And pass splits: a draw that samples a render target after a clear or a draw into the target bound
// since. A software driver that sees a texture of an earlier pass sampled finishes the pass in hand
// first, so the work before such a draw becomes a pass of its own (one more wake of every rasterizer
// thread, and the target's tiles stored and loaded again).

#include <cstdint>

namespace platform::gpu {

// What changed the fragment state since the last draw, as bits.
enum GlFragmentCause : uint32_t {
  kGlFragmentProgram = 1,  // the fragment program, or the pipeline's binding
  kGlFragmentUniform = 2,  // a fragment uniform
  kGlFragmentTexture = 4,  // a texture binding
  kGlFragmentTarget = 8,   // the render target
  kGlFragmentOther = 16,   // a reset the GPU layer cannot follow (start, present)
  kGlFragmentState = 32,   // depth, stencil (its reference too), alpha test, blend, colour mask, viewport
};

struct GlCallCounts {
  uint64_t draws = 0;
  uint64_t clears = 0;
  uint64_t programBinds = 0;
  uint64_t textureBinds = 0;
  uint64_t unitSelects = 0;
  uint64_t uniformWrites = 0;
  uint64_t bufferStorage = 0;
  uint64_t stateSets = 0;
  uint64_t targetBinds = 0;
  uint64_t fragmentChanges = 0;
  uint64_t passSplits = 0;
  bool passWorked = false;   // a clear or a draw into the target bound last
  bool passSampled = false;  // a render target sampled since that target was bound
  bool fragmentDirty = true;  // since the last draw
  uint32_t fragmentCauses = kGlFragmentOther;  // GlFragmentCause bits since the last draw
};

inline GlCallCounts& glCalls() {
  static GlCallCounts counts;
  return counts;
}

// The fragment state changed: the next draw counts as a fragment-state change.
inline void glFragmentStateChanged(GlFragmentCause cause) {
  GlCallCounts& c = glCalls();
  c.fragmentDirty = true;
  c.fragmentCauses |= cause;
}

// A draw that stores the fragment state, with its GlFragmentCause bits: a uprobe point for the benches
// (bench/scene_frag_callers.sh). Kept out of line and opaque to the optimiser, and called only at the
// changes, a few dozen a frame.
[[gnu::noinline]] inline void glFragmentChangeDrawn(uint32_t causes) { asm volatile("" : : "r"(causes)); }

// A render target was bound: its pass starts.
inline void glPassStarted() {
  GlCallCounts& c = glCalls();
  c.passWorked = false;
  c.passSampled = false;
}

// At each clear.
inline void glCountClear() {
  GlCallCounts& c = glCalls();
  ++c.clears;
  c.passWorked = true;
}

// Before a draw that samples a render target.
inline void glCountTargetSampled() {
  GlCallCounts& c = glCalls();
  if (c.passWorked && !c.passSampled) ++c.passSplits;
  c.passSampled = true;
}

// At each draw.
inline void glCountDraw() {
  GlCallCounts& c = glCalls();
  ++c.draws;
  c.passWorked = true;
  if (c.fragmentDirty) {
    ++c.fragmentChanges;
    glFragmentChangeDrawn(c.fragmentCauses);
  }
  c.fragmentDirty = false;
  c.fragmentCauses = 0;
}

}  // namespace platform::gpu
