#pragma once
// The layer evaluators: each turns a layer's rest positions into its output vertices, adding physics
// by kind: 0 a plain copy, 1 one sway spring for the whole layer, 2 a cloth of springs along the
// edges, 3 a wave, 4 a spring per vertex pushed by force points, 5 the same pushed through hit groups.
// All their state lies in the play work; nothing allocates.

#include <cstdint>

struct MawPlayWork;
struct MawLayerState;

// Byte sizes of a kind's state blocks (all zero for kinds without an evaluator).
struct MawEvalSizes {
  uint32_t fixed;
  uint32_t perVertex;
};
MawEvalSizes mawEvalSizes(uint32_t kind);

// The kind's set-up, once the rest positions hold their first values.
void mawEvalSetup(MawPlayWork* work, MawLayerState* layer);
// One update. `params` holds three records of 16 floats: texture offset, amplitude, force offset.
void mawEvaluate(MawPlayWork* work, MawLayerState* layer, const float params[3][16]);
