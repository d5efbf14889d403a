// The work shader programs: five vertex programs over one 64-byte vertex stream and one fragment
// program with four blend variants each, for the effect models drawn from graphics memory. Each is
// made at its first use.

#include <cstdint>

#include "base/Log.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/LibWinProgram.h"
#include "script/cwd/WorkEffects.h"
#include "script/cwd/WorkShaders.h"

namespace {

constexpr const char* kVertexPaths[kWorkShaderPrograms] = {
    "custom_shader/Mgp_lib/mgp_3d_default_vp.cg",
    "custom_shader/Mgp_lib/mgp_2d_default_vp.cg",
    "custom_shader/Mgp_lib/mgp_2d_optical_distortion_vp.cg",
    "custom_shader/Mgp_lib/mgp_2d_Perspective_default_vp.cg",
    "custom_shader/Mgp_lib/mgp_2d_Perspective_optical_distortion_vp.cg",
};
constexpr const char* kFragmentPath = "custom_shader/Mgp_lib/mgp_default_fp.cg";

// Colour mask, function, colour factors, alpha factors: alpha blending, reverse-subtract, additive,
// reverse-subtract of the source alone.
constexpr LibWinBlendInfo kBlends[kWorkShaderVariants] = {
    {15, 1, 0x54, 0x84},
    {15, 3, 0x84, 0x84},
    {15, 1, 0x14, 0x84},
    {15, 3, 0x14, 0x84},
};

// Semantic codes of the four inputs and where each sits in the vertex.
struct Input {
  int32_t semantic;
  uint16_t offset;
  uint8_t components;
};
constexpr Input kInputs[4] = {{11, 0, 4}, {9, 16, 3}, {6, 32, 4}, {14, 48, 4}};
constexpr uint16_t kFloatFormat = 9;

WorkShaderProgram gPrograms[kWorkShaderPrograms];
bool gTried[kWorkShaderPrograms] = {};
LibWinProgram* gFragment = nullptr;
LibWinProgramId* gFragmentId = nullptr;
bool gFragmentTried = false;
bool gReady = false;

bool makeFragment(LibWinShaderPatcher* patcher) {
  if (gFragmentTried) return gFragmentId != nullptr;
  gFragmentTried = true;
  gFragment = libWinCreateFragmentProgramFromFile(kFragmentPath, "main");
  if (gFragment == nullptr || gFragment->handle == nullptr) {
    QV_LOG_ERROR("work: the shader %s cannot be made", kFragmentPath);
    return false;
  }
  libWinRegisterProgram(patcher, gFragment, &gFragmentId);
  return true;
}

bool makeProgram(WorkShaderProgram* p, const char* path, LibWinShaderPatcher* patcher) {
  LibWinProgram* vertex = libWinCreateVertexProgramFromFile(path, "main");
  if (vertex == nullptr || vertex->handle == nullptr) {
    QV_LOG_ERROR("work: the shader %s cannot be made", path);
    return false;
  }
  libWinRegisterProgram(patcher, vertex, &p->vertexId);
  LibWinVertexAttribute attributes[4];
  int32_t count = 0;
  for (const Input& in : kInputs) {
    const LibWinParameter* parameter = libWinProgramFindParameterBySemantic(vertex, in.semantic, 0);
    if (parameter == nullptr) continue;
    attributes[count++] = {0, in.offset, kFloatFormat, in.components, 0,
                           static_cast<uint16_t>(libWinParameterGetResourceIndex(parameter))};
  }
  const LibWinVertexStream stream = {64, 0};
  libWinCreateVertexProgram(patcher, p->vertexId, attributes, count, &stream, 1, &p->vertex);
  p->world = libWinProgramFindParameter(vertex, "u_MtxWorld");
  p->viewProjection = libWinProgramFindParameter(vertex, "u_MtxViewProjection");
  p->worldViewProjection = libWinProgramFindParameter(vertex, "u_MtxWorldViewProjection");
  p->colour = libWinProgramFindParameter(vertex, "u_Color");
  p->texOffset = libWinProgramFindParameter(vertex, "u_TexcoordOffset");
  p->texReverse = libWinProgramFindParameter(vertex, "u_TexcoordReverse");
  p->perspective = libWinProgramFindParameter(vertex, "u_Perspective");
  for (int32_t v = 0; v < kWorkShaderVariants; ++v)
    libWinCreateFragmentProgram(patcher, gFragmentId, 1, 0, &kBlends[v], vertex, &p->fragments[v]);
  return p->vertex != nullptr;
}

}  // namespace

// Each linked program keeps its compiler's state, and few scenes draw effect models from graphics
// memory: a program is made the first time a draw asks for it.
bool JS_WorkShaderInit() {
  if (gReady) return true;
  if (grGetShaderPatcher() == nullptr) {
    // Nothing to draw with: nothing is missing either.
    QV_LOG_INFO("work: no graphics device; the work shaders are not made");
    return true;
  }
  gReady = true;
  return true;
}

void JS_WorkShaderTerm() {
  if (!gReady) return;
  LibWinShaderPatcher* patcher = grGetShaderPatcher();
  for (WorkShaderProgram& p : gPrograms) {
    for (LibWinFragmentProgram*& f : p.fragments) {
      if (f != nullptr && patcher != nullptr) libWinReleaseFragmentProgram(patcher, f);
      f = nullptr;
    }
    if (p.vertex != nullptr && patcher != nullptr) libWinReleaseVertexProgram(patcher, p.vertex);
    if (p.vertexId != nullptr && patcher != nullptr) libWinUnregisterProgram(patcher, p.vertexId);
    p = WorkShaderProgram{};
  }
  if (gFragmentId != nullptr && patcher != nullptr) libWinUnregisterProgram(patcher, gFragmentId);
  gFragmentId = nullptr;
  gFragment = nullptr;
  gFragmentTried = false;
  for (bool& t : gTried) t = false;
  gReady = false;
}

const WorkShaderProgram* JS_WorkShaderProgram(int32_t n) {
  if (!gReady || n < 0 || n >= kWorkShaderPrograms) return nullptr;
  if (!gTried[n]) {
    gTried[n] = true;
    LibWinShaderPatcher* patcher = grGetShaderPatcher();
    if (patcher != nullptr && makeFragment(patcher) && makeProgram(&gPrograms[n], kVertexPaths[n], patcher))
      QV_LOG_INFO("work: work shader program %d made at its first draw", n);
  }
  return &gPrograms[n];
}
