#pragma once
// A frame whose picture nobody will see need not be drawn. A scripted run that only needs the
// pictures of its shot lines (QV_DRAW_SHOTS_ONLY=1) closes the gate for the other frames: the game
// runs them in full (logic, uploads, state), but their draws and clears stop short of the driver,
// which is where a software renderer spends most of a run.

namespace platform::gpu {

struct GlFrameGate {
  static inline bool closed = false;
};

}  // namespace platform::gpu
