/*
 * Makes the GPU program instances the sprite runtime draws with, and takes them down again.
 * ssaSystemUseGpu puts the two hooks into a configuration; ssaSystemInit later calls the setup
 * hook on the fresh context, and ssaSystemTerm calls the release hook. Setup goes from compiled
 * programs to patcher ids to instances, storing each result in the SsaSystem as it goes. A setup
 * that stops halfway leaves its partial results there, and release copes with them by testing each
 * handle for null.
 */
#include "anim2d/ssa/SsaPrograms.h"

#include "anim2d/ssa/SsaSystem.h"
#include "base/Log.h"
#include "graphics/gpu/LibWinProgram.h"

namespace {

constexpr uint8_t kBlendAdd = 1;
// Destination minus source, so types 1 and 3 darken what is already on the target.
constexpr uint8_t kBlendReverseSubtract = 3;
// Factor codes: source colour factor in the low nibble, destination in the high one.
constexpr uint8_t kFactorsAlphaInvAlpha = 0x54;  // source alpha, one minus source alpha
// Low nibble 4 is source alpha and high nibble 8 is destination alpha; 0x54 and 0x14 share the 4
// and differ only in the destination factor.
constexpr uint8_t kFactorsAlphaDstAlpha = 0x84;  // source alpha, destination alpha
constexpr uint8_t kFactorsAlphaOne = 0x14;       // source alpha, one

// Indexed by blend type: row n becomes fragmentPrograms[n], so the order of the rows must stay in
// step with the type numbers.
constexpr LibWinBlendInfo kBlends[kSsaBlendTypes] = {
    {0x0F, kBlendAdd, kFactorsAlphaInvAlpha, kFactorsAlphaDstAlpha},
    {0x0F, kBlendReverseSubtract, kFactorsAlphaDstAlpha, kFactorsAlphaDstAlpha},
    {0x0F, kBlendAdd, kFactorsAlphaOne, kFactorsAlphaDstAlpha},
    {0x0F, kBlendReverseSubtract, kFactorsAlphaOne, kFactorsAlphaDstAlpha},
};

}  // namespace

// Call it after ssaSystemConfigInit, which overwrites the whole configuration, and before
// ssaSystemInit, which copies it. With a null patcher both hooks are null, so the runtime starts
// without programs.
void ssaSystemUseGpu(SsaSystemConfig* config, LibWinContext* context, LibWinShaderPatcher* patcher) {
  if (config == nullptr) return;
  config->gpuContext = context;
  config->shaderPatcher = patcher;
  config->setupPrograms = patcher != nullptr ? ssaSystemSetupShaders : nullptr;
  config->releasePrograms = patcher != nullptr ? ssaSystemReleaseShaders : nullptr;
}

bool ssaSystemSetupShaders(SsaSystem* system) {
  if (system == nullptr) return false;
  system->gpuContext = system->configGpuContext;
  LibWinShaderPatcher* patcher = system->shaderPatcher;
  LibWinProgram* vertex = libWinCreateVertexProgramFromFile(kSsaVertexProgramPath, "main");
  LibWinProgram* fragment = libWinCreateFragmentProgramFromFile(kSsaFragmentProgramPath, "main");
  if (vertex == nullptr || vertex->handle == nullptr || fragment == nullptr || fragment->handle == nullptr) {
    // Programs that never got an instance stay in the GPU layer's table until it goes down.
    QV_LOG_ERROR("ssa: the programs %s and %s cannot be made", kSsaVertexProgramPath, kSsaFragmentProgramPath);
    return false;
  }
  // The ids, not the program pointers, are what the instances below are created from, so
  // registration has to come first.
  libWinRegisterProgram(patcher, vertex, &system->vertexProgramId);
  libWinRegisterProgram(patcher, fragment, &system->fragmentProgramId);

  const LibWinParameter* position = libWinProgramFindParameter(vertex, "in_position");
  const LibWinParameter* color = libWinProgramFindParameter(vertex, "in_color");
  const LibWinParameter* texcoord = libWinProgramFindParameter(vertex, "in_texcoord");
  system->modelViewProj = libWinProgramFindParameter(vertex, "model_view_proj");
  system->modelColor = libWinProgramFindParameter(vertex, "model_color");
  if (position == nullptr || color == nullptr || texcoord == nullptr || system->modelViewProj == nullptr ||
      system->modelColor == nullptr) {
    QV_LOG_ERROR("ssa: %s lacks one of its inputs or uniforms", kSsaVertexProgramPath);
    return false;
  }
  // One stream of 36-byte vertices: position (3 floats), colour (4), texture coordinate (2).
  constexpr uint16_t kFloat = 9;
  // Offsets follow from 4-byte floats: colour starts at 3 x 4 = 12, texture coordinates at 12 + 4
  // x 4 = 28, and 28 + 2 x 4 = 36 is the stride. The register of each attribute is asked of the
  // compiled program, so the order of inputs in the shader may change, but the names may not.
  LibWinVertexAttribute attributes[3] = {
      {0, 0, kFloat, 3, 0, static_cast<uint16_t>(libWinParameterGetResourceIndex(position))},
      {0, 12, kFloat, 4, 0, static_cast<uint16_t>(libWinParameterGetResourceIndex(color))},
      {0, 28, kFloat, 2, 0, static_cast<uint16_t>(libWinParameterGetResourceIndex(texcoord))},
  };
  const LibWinVertexStream stream = {36, 0};
  libWinCreateVertexProgram(patcher, system->vertexProgramId, attributes, 3, &stream, 1, &system->vertexProgram);
  if (system->vertexProgram == nullptr) {
    QV_LOG_ERROR("ssa: no vertex program instance");
    return false;
  }
  for (int32_t type = 0; type < kSsaBlendTypes; ++type) {
    // The vertex program is passed along so that the fragment instance is made to match its
    // outputs.
    libWinCreateFragmentProgram(patcher, system->fragmentProgramId, 1, 0, &kBlends[type], vertex,
                                &system->fragmentPrograms[type]);
    if (system->fragmentPrograms[type] == nullptr) {
      QV_LOG_ERROR("ssa: no fragment program instance for blend type %d", type);
      return false;
    }
  }
  return true;
}

// Works on a complete or a partial setup, and a second call finds only nulls. The instances go
// before the ids they were made from.
void ssaSystemReleaseShaders(SsaSystem* system) {
  if (system == nullptr) return;
  LibWinShaderPatcher* patcher = system->shaderPatcher;
  for (int32_t type = kSsaBlendTypes - 1; type >= 0; --type) {
    if (system->fragmentPrograms[type] != nullptr) libWinReleaseFragmentProgram(patcher, system->fragmentPrograms[type]);
    system->fragmentPrograms[type] = nullptr;
  }
  if (system->vertexProgram != nullptr) libWinReleaseVertexProgram(patcher, system->vertexProgram);
  system->vertexProgram = nullptr;
  if (system->fragmentProgramId != nullptr) libWinUnregisterProgram(patcher, system->fragmentProgramId);
  if (system->vertexProgramId != nullptr) libWinUnregisterProgram(patcher, system->vertexProgramId);
  system->fragmentProgramId = nullptr;
  system->vertexProgramId = nullptr;
  // Both parameters were looked up in the vertex program, so they are dropped along with its id.
  system->modelViewProj = nullptr;
  system->modelColor = nullptr;
}
