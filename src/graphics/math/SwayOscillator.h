#pragma once
// The camera and view sway: three sine oscillators whose phases and amplitudes the work system's
// sway record advances; this reads the offset for one of its uses. Kept with the math so the work
// system, which lies below the model system, can call it.

#include <cstdint>

#include "graphics/math/VectorMath.h"

constexpr int32_t kSwayActive = 1;         // flags bit 0
constexpr int32_t kSwayRandomAxes = 0x10;  // flags bit 4: the per-axis random factors scale the amplitude

// `index` picks the amplitude: 0 the 3D camera offset, 1 the 2D view offset, 2 a single strength
// (out.x, clamped to 0..1). Out is (0, 0, 0) and the result false while the sway is off, when every
// amplitude is below 0.001, or for an index outside 0..2.
bool swayOscillatorEval(int32_t flags, const float amplitudes[3], const float phases[3], const float randomFactors[3],
                        int32_t index, Vector3* out);
