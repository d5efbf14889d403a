#pragma once
// The device's built-in programs (clear, anti-aliasing, st anti-aliasing, copy) with
// their instances, parameters and geometry. Built once at initialisation; per-frame work only binds
// them. Program instances belong to the GPU layer until libWinCgRelease.

#include <cstdint>

#include "graphics/gpu/LibWinTypes.h"

// A program drawn as a full-screen textured quad: position (2 floats) and texture coordinate
// (2 floats) in a 16-byte vertex, all channels written, no blending.
struct GrQuadProgram {
  LibWinVertexProgram* vertex = nullptr;
  LibWinFragmentProgram* fragment = nullptr;
  const LibWinParameter* texcoordOffset = nullptr;  // vertex "TexcoordOffset", null when absent
  // Made by grUseQuadProgram at the first pass that draws with it.
  const char* vertexPath = nullptr;
  const char* fragmentPath = nullptr;
  bool made = false;
};

// Clear fragment instances.
enum GrClearInstance : int32_t {
  kGrClearAll = 0,
  kGrClearAllMultisample,
  kGrClearMask0,
  kGrClearMask0Multisample,
  kGrClearAlphaOnly,
  kGrClearInstanceCount
};

// Vertex and index data in one buffer-kind graphics-memory block.
struct GrBuiltinGeometry {
  float clearTriangle[6];   // (-1, -1), (3, -1), (-1, 3): covers the whole target
  float flippedQuad[16];    // (x, y, u, v), v = 0 at the bottom edge
  float unflippedQuad[16];  // v = 1 at the bottom edge
  uint16_t triangleIndices[3];
  uint16_t quadIndices[6];
};

struct GrBuiltinProgramSet {
  LibWinVertexProgram* clearVertex = nullptr;
  LibWinFragmentProgram* clearFragment[kGrClearInstanceCount] = {};
  const LibWinParameter* clearDepth = nullptr;  // vertex "Depth"
  const LibWinParameter* clearColor = nullptr;  // fragment "Color"
  GrQuadProgram antiAlias;
  GrQuadProgram antiAliasOpaque;  // the same average written with alpha 1
  GrQuadProgram stAntiAlias;
  GrQuadProgram copy;
  GrBuiltinGeometry* geometry = nullptr;
  int32_t geometryBlock = -1;
  // The geometry's bytes in a buffer object, which the draws read; 0 when the driver gave none (the
  // draws then read the block).
  uint32_t geometryBuffer = 0;
};

// Compiles and registers the programs with the patcher and makes their instances and geometry. A
// program that does not compile leaves its instances null (drawing with it does nothing). False,
// logged, when the geometry block cannot be had. The clear and anti-aliasing programs, which every
// frame uses, are made now; the others (each linked program keeps its compiler's state) at their
// first pass through grUseQuadProgram.
bool grBuildBuiltinPrograms(LibWinShaderPatcher* patcher, GrBuiltinProgramSet& set);
// The quad program, made now if it has not been.
const GrQuadProgram& grUseQuadProgram(LibWinShaderPatcher* patcher, GrQuadProgram& program);
// Queues the geometry block for release.
void grReleaseBuiltinPrograms(GrBuiltinProgramSet& set);

// Shared by the post effects: compiles a vertex and fragment program pair, registers them and makes a
// vertex instance reading position (and, with `textured`, the texture coordinate) from stream 0.
// Null outputs for a program that is not built in or does not compile.
LibWinProgram* grCompileProgram(LibWinShaderPatcher* patcher, const char* path, bool fragment,
                                LibWinProgramId** outId);
LibWinVertexProgram* grMakeQuadVertexInstance(LibWinShaderPatcher* patcher, LibWinProgramId* id,
                                              bool textured);
// All channels written; no blending (function add with factors one and zero).
LibWinFragmentProgram* grMakeOpaqueFragmentInstance(LibWinShaderPatcher* patcher, LibWinProgramId* id,
                                                    int32_t outputFormat, const LibWinProgram* vertexProgram);
// The state of every full-screen pass (presentation, post effects): culling off,
// depth writes off and depth compare always on both faces.
void grFullScreenPassState(LibWinContext* context);
