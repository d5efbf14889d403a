#pragma once
// The work program table: each of the five vertex programs with its uniforms and the fragment
// program's four blend variants (0 alpha, 1 reverse-subtract, 2 additive, 3 reverse-subtract of the
// source). JS_WorkShaderInit (WorkEffects.h) readies the table with the work system; each program is
// made the first time it is asked for.

#include <cstdint>

#include "graphics/gpu/LibWinTypes.h"

constexpr int32_t kWorkShaderPrograms = 5;
constexpr int32_t kWorkShaderVariants = 4;

struct WorkShaderProgram {
  LibWinProgramId* vertexId = nullptr;
  LibWinVertexProgram* vertex = nullptr;
  LibWinFragmentProgram* fragments[kWorkShaderVariants] = {};
  const LibWinParameter* world = nullptr;
  const LibWinParameter* viewProjection = nullptr;
  const LibWinParameter* worldViewProjection = nullptr;
  const LibWinParameter* colour = nullptr;
  const LibWinParameter* texOffset = nullptr;
  const LibWinParameter* texReverse = nullptr;
  const LibWinParameter* perspective = nullptr;
};

// Null before JS_WorkShaderInit or for n outside 0..4. Makes the program at the first call; its vertex
// instance stays null when it does not build (logged once).
const WorkShaderProgram* JS_WorkShaderProgram(int32_t n);
