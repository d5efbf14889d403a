/*
 * Builds the shader programs, fixed vertex data and pass state that the device uses to clear, copy
 * and smooth whole targets. grBuildBuiltinPrograms empties the set, fills one memory block with
 * geometry, mirrors it into a buffer object, then compiles the clear programs and the first quad
 * program. The other quad programs only get their paths there and are compiled when
 * grUseQuadProgram first meets them. Compiling yields the program itself, for looking up
 * parameters, and a patcher id, from which instances are made. A failed compile is logged and the
 * build goes on, while lack of memory for the geometry ends it.
 */
#include "graphics/device/BuiltinPrograms.h"

#include <cstring>
#include <new>

#include "base/Log.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinStreamBuffer.h"

namespace {

constexpr int32_t kSemanticPosition = 11;
constexpr int32_t kSemanticTexcoord = 14;
constexpr uint16_t kFormatFloat = 9;

// Blend descriptions: colour mask bits 0 alpha, 1 red, 2 green, 3 blue.
constexpr LibWinBlendInfo kAllChannels{0x0F, 0, 0, 0};
// Lets a clear write depth and stencil while the colour target keeps its contents.
constexpr LibWinBlendInfo kNoChannels{0x00, 0, 0, 0};
constexpr LibWinBlendInfo kAlphaChannel{0x01, 0, 0, 0};
constexpr LibWinBlendInfo kOpaqueAdd{0x0F, 1, 0x01, 0x01};

void buildQuad(LibWinShaderPatcher* patcher, GrQuadProgram& out) {
  // Set before anything can fail, so a pair that does not compile is tried and logged once and not
  // again at each pass.
  out.made = true;
  LibWinProgramId* vid = nullptr;
  LibWinProgramId* fid = nullptr;
  LibWinProgram* vp = grCompileProgram(patcher, out.vertexPath, false, &vid);
  grCompileProgram(patcher, out.fragmentPath, true, &fid);
  out.vertex = grMakeQuadVertexInstance(patcher, vid, true);
  out.fragment = grMakeOpaqueFragmentInstance(patcher, fid, 0, vp);
  out.texcoordOffset = libWinProgramFindParameter(vp, "TexcoordOffset");
  if (out.vertex == nullptr || out.fragment == nullptr) {
    QV_LOG_ERROR("device: the programs %s and %s are not usable; what they draw stays undrawn", out.vertexPath,
                 out.fragmentPath);
  }
}

void quadPaths(GrQuadProgram& out, const char* vertexPath, const char* fragmentPath) {
  out.vertexPath = vertexPath;
  out.fragmentPath = fragmentPath;
}

void fillGeometry(GrBuiltinGeometry& g) {
  // The long edge runs along x + y = 2 and so passes through the corner (1, 1): one triangle
  // reaches all four corners of the target with no inner seam.
  const float triangle[6] = {-1, -1, 3, -1, -1, 3};
  const float flipped[16] = {-1, -1, 0, 0, 1, -1, 1, 0, -1, 1, 0, 1, 1, 1, 1, 1};
  const float unflipped[16] = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};
  const uint16_t triangleIndices[3] = {0, 1, 2};
  // Corners 0, 1, 2 and then 1, 3, 2 share the edge 1-2 and wind the same way, so culling would
  // treat both halves alike.
  const uint16_t quadIndices[6] = {0, 1, 2, 1, 3, 2};
  std::memcpy(g.clearTriangle, triangle, sizeof triangle);
  std::memcpy(g.flippedQuad, flipped, sizeof flipped);
  std::memcpy(g.unflippedQuad, unflipped, sizeof unflipped);
  std::memcpy(g.triangleIndices, triangleIndices, sizeof triangleIndices);
  std::memcpy(g.quadIndices, quadIndices, sizeof quadIndices);
}

}  // namespace

// Returns the program for parameter lookups and hands out the id for making instances. The id is
// set to null first, so a failed load leaves no stale one with the caller.
LibWinProgram* grCompileProgram(LibWinShaderPatcher* patcher, const char* path, bool fragment,
                                LibWinProgramId** outId) {
  *outId = nullptr;
  LibWinProgram* program = fragment ? libWinCreateFragmentProgramFromFile(path, "main")
                                    : libWinCreateVertexProgramFromFile(path, "main");
  if (program == nullptr) {
    QV_LOG_ERROR("device: no built-in program %s", path);
    return nullptr;
  }
  libWinRegisterProgram(patcher, program, outId);
  return program;
}

LibWinVertexProgram* grMakeQuadVertexInstance(LibWinShaderPatcher* patcher, LibWinProgramId* id,
                                              bool textured) {
  LibWinProgram* program = sceGxmShaderPatcherGetProgramFromId(id);
  const LibWinParameter* position = libWinProgramFindParameterBySemantic(program, kSemanticPosition, 0);
  const LibWinParameter* texcoord = libWinProgramFindParameterBySemantic(program, kSemanticTexcoord, 0);
  if (position == nullptr || (textured && texcoord == nullptr)) return nullptr;
  // Two floats take 8 bytes, so the texture coordinate starts at offset 8. Untextured, the second
  // entry is still filled in, but the count of 1 passed below leaves it out.
  LibWinVertexAttribute attributes[2] = {
      {0, 0, kFormatFloat, 2, 0, static_cast<uint16_t>(position->index)},
      {0, 8, kFormatFloat, 2, 0, static_cast<uint16_t>(textured ? texcoord->index : 0)},
  };
  const LibWinVertexStream stream{static_cast<uint16_t>(textured ? 16 : 8), 0};
  LibWinVertexProgram* instance = nullptr;
  libWinCreateVertexProgram(patcher, id, attributes, textured ? 2 : 1, &stream, 1, &instance);
  return instance;
}

LibWinFragmentProgram* grMakeOpaqueFragmentInstance(LibWinShaderPatcher* patcher, LibWinProgramId* id,
                                                    int32_t outputFormat,
                                                    const LibWinProgram* vertexProgram) {
  if (sceGxmShaderPatcherGetProgramFromId(id) == nullptr) return nullptr;
  LibWinFragmentProgram* instance = nullptr;
  libWinCreateFragmentProgram(patcher, id, outputFormat, 0, &kOpaqueAdd, vertexProgram, &instance);
  return instance;
}

void grFullScreenPassState(LibWinContext* context) {
  libWinSetCullMode(context, 0);
  libWinSetFrontDepthWriteEnable(context, kLibWinDepthWriteDisabled);
  libWinSetBackDepthWriteEnable(context, kLibWinDepthWriteDisabled);
  libWinSetFrontDepthFunc(context, kLibWinDepthAlways);
  libWinSetBackDepthFunc(context, kLibWinDepthAlways);
}

bool grBuildBuiltinPrograms(LibWinShaderPatcher* patcher, GrBuiltinProgramSet& set) {
  // Drops the old handles without releasing them, so a set that has been built must go through
  // grReleaseBuiltinPrograms before it is built again.
  set = GrBuiltinProgramSet{};
  void* block = grMemAllocBuffer(sizeof(GrBuiltinGeometry), 1, &set.geometryBlock);
  if (block == nullptr) {
    set.geometryBlock = -1;
    QV_LOG_ERROR("device: no graphics memory for the built-in geometry");
    return false;
  }
  set.geometry = new (block) GrBuiltinGeometry();
  // The geometry must be in place before the write below, which takes its bytes from this block.
  fillGeometry(*set.geometry);
  if (libWinStreamBufferCreate(sizeof(GrBuiltinGeometry), &set.geometryBuffer) &&
      !libWinStreamBufferWrite(set.geometryBuffer, 0, set.geometry, sizeof(GrBuiltinGeometry))) {
    libWinStreamBufferDelete(set.geometryBuffer);
    // 0 sends DrawGeometry back to reading the block itself, so a failed write costs no drawing.
    set.geometryBuffer = 0;
  }

  LibWinProgramId* vid = nullptr;
  LibWinProgramId* fid = nullptr;
  LibWinProgram* vp = grCompileProgram(patcher, "custom_shader/libs/clear_v.cg", false, &vid);
  LibWinProgram* fp = grCompileProgram(patcher, "custom_shader/libs/clear_f.cg", true, &fid);
  // The clear triangle holds positions only, two floats a vertex, hence the untextured form with
  // its stride of 8.
  set.clearVertex = grMakeQuadVertexInstance(patcher, vid, false);
  set.clearDepth = libWinProgramFindParameter(vp, "Depth");
  set.clearColor = libWinProgramFindParameter(fp, "Color");
  if (fp != nullptr) {
    const struct {
      GrClearInstance slot;
      int32_t multisample;
      const LibWinBlendInfo* blend;
    } instances[] = {{kGrClearAll, 0, &kAllChannels},
                     {kGrClearAllMultisample, 2, &kAllChannels},
                     {kGrClearMask0, 0, &kNoChannels},
                     {kGrClearMask0Multisample, 2, &kNoChannels},
                     {kGrClearAlphaOnly, 0, &kAlphaChannel}};
    for (const auto& i : instances) {
      libWinCreateFragmentProgram(patcher, fid, 0, i.multisample, i.blend, vp, &set.clearFragment[i.slot]);
    }
  }
  if (set.clearVertex == nullptr || set.clearFragment[kGrClearAll] == nullptr) {
    QV_LOG_ERROR("device: the clear programs are not usable; clears draw nothing");
  }

  quadPaths(set.antiAlias, "custom_shader/libs/anti_aliasing_v.cg", "custom_shader/libs/anti_aliasing_f.cg");
  quadPaths(set.antiAliasOpaque, "custom_shader/libs/anti_aliasing_v.cg",
            "custom_shader/libs/anti_aliasing_opaque_f.cg");
  quadPaths(set.stAntiAlias, "custom_shader/libs/st_anti_aliasing_v.cg", "custom_shader/libs/st_anti_aliasing_f.cg");
  quadPaths(set.copy, "custom_shader/libs/copy_v.cg", "custom_shader/libs/copy_f.cg");
  // PresentFrom uses antiAlias directly, without grUseQuadProgram, so it has to be made here.
  buildQuad(patcher, set.antiAlias);
  return true;
}

const GrQuadProgram& grUseQuadProgram(LibWinShaderPatcher* patcher, GrQuadProgram& program) {
  // A set that was never built, or was released, has null paths, and its programs come back
  // unmade.
  if (!program.made && program.vertexPath != nullptr) buildQuad(patcher, program);
  return program;
}

void grReleaseBuiltinPrograms(GrBuiltinProgramSet& set) {
  libWinStreamBufferDelete(set.geometryBuffer);
  if (set.geometryBlock >= 0) grMemFreeDeferred(set.geometryBlock);
  // Clears the paths and made flags as well, so a second release finds no block and the quad
  // programs stay empty until the next build.
  set = GrBuiltinProgramSet{};
}
