// The host layer's programs, viewport and draws over the GPU program interface.

#include <cstring>

#include "base/Log.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/prim/Prim.h"
#include "portrait/host/MpHost.h"

namespace mp_host_draw {

// Ordinary alpha blending on all four channels: colour and alpha added with factors source alpha and
// one minus source alpha.
constexpr LibWinBlendInfo kAlphaBlend = {0x0F, 1, 0x54, 0x54};
constexpr uint32_t kOutputFormat = 1;
constexpr uint16_t kFloatFormat = 9;

// On failure the id stays null, which makeVertexInstance and makeFragmentInstance take as a sign
// to make nothing.
bool makeProgram(MpHostContext* c, const char* path, bool vertex, MpHostProgram* out) {
  out->program = vertex ? libWinCreateVertexProgramFromFile(path, "main") : libWinCreateFragmentProgramFromFile(path, "main");
  out->id = nullptr;
  if (out->program == nullptr || out->program->handle == nullptr) {
    QV_LOG_ERROR("portrait: the program %s cannot be made", path);
    return false;
  }
  libWinRegisterProgram(c->patcher, out->program, &out->id);
  return true;
}

// One stream of the layout; attributes the program lacks are left out.
LibWinVertexProgram* makeVertexInstance(MpHostContext* c, const MpHostProgram& p, bool color) {
  if (p.id == nullptr) return nullptr;
  struct Input {
    const char* name;
    uint16_t offset;
    uint8_t components;
  };
  // Offsets are bytes into a vertex: position 0 to 11, colour 12 to 27, texture coordinate 28 to
  // 35, or 12 to 19 without colour. They have to agree with where the mesh setters write,
  // including applyColors, which writes the colour at 12.
  const Input colorInputs[3] = {{"aPosition", 0, 3}, {"aColor", 12, 4}, {"aTexCoord", kMpColorTexcoordOffset, 2}};
  const Input plainInputs[2] = {{"aPosition", 0, 3}, {"aTexCoord", kMpPlainTexcoordOffset, 2}};
  const Input* inputs = color ? colorInputs : plainInputs;
  const int32_t inputCount = color ? 3 : 2;
  LibWinVertexAttribute attributes[3];
  int32_t count = 0;
  for (int32_t i = 0; i < inputCount; ++i) {
    const int32_t reg = mpHostFindAttribute(p.program, inputs[i].name);
    if (reg < 0) continue;
    // count moves only for attributes that were found, so the list has no gaps. Without aColor,
    // aTexCoord takes slot 1 but keeps offset 28, because the mesh data does not change with the
    // program.
    attributes[count++] = {0, inputs[i].offset, kFloatFormat, inputs[i].components, 0, static_cast<uint16_t>(reg)};
  }
  // The stride comes from the same function the mesh setters use, so the instance and the vertex
  // data cannot drift apart.
  const LibWinVertexStream stream = {static_cast<uint16_t>(mpHostLayoutStride(color ? 1 : 0)), 0};
  LibWinVertexProgram* instance = nullptr;
  libWinCreateVertexProgram(c->patcher, p.id, attributes, count, &stream, 1, &instance);
  return instance;
}

// Every fragment instance gets the same output format and alpha blending; the vertex program is
// optional and goes in as null when none is named.
LibWinFragmentProgram* makeFragmentInstance(MpHostContext* c, const MpHostProgram& p, const MpHostProgram* vertex) {
  if (p.id == nullptr) return nullptr;
  LibWinFragmentProgram* instance = nullptr;
  libWinCreateFragmentProgram(c->patcher, p.id, kOutputFormat, 0, &kAlphaBlend,
                              vertex != nullptr ? vertex->program : nullptr, &instance);
  return instance;
}

// Nulls the pointer after the release, so a repeated mpHostTerm finds nothing left to release.
void releaseFragment(MpHostContext* c, LibWinFragmentProgram*& instance) {
  if (instance != nullptr) libWinReleaseFragmentProgram(c->patcher, instance);
  instance = nullptr;
}

void releaseVertex(MpHostContext* c, LibWinVertexProgram*& instance) {
  if (instance != nullptr) libWinReleaseVertexProgram(c->patcher, instance);
  instance = nullptr;
}

// Clearing the whole record keeps a repeated mpHostTerm from unregistering the same id again.
void unregister(MpHostContext* c, MpHostProgram& p) {
  if (p.id != nullptr) libWinUnregisterProgram(c->patcher, p.id);
  p = MpHostProgram{};
}

void setViewportTransform(MpHostContext* c, int32_t x, int32_t y, int32_t width, int32_t height) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // Each axis is given as centre and half size: x 100 and width 200 give 200 and 100, so clip x -1
  // lands on 100 and 1 on 300. The y half size is negative because clip y points up while rows
  // count down: with y 0 and height 400, clip y 1 lands on 0 and -1 on 400.
  libWinSetViewport(c->gpu, static_cast<float>(x) + w * 0.5f, w * 0.5f, (h - static_cast<float>(y)) - h * 0.5f,
                    -h * 0.5f);
}

}  // namespace mp_host_draw

using namespace mp_host_draw;

void mpHostInit(MpHostContext* c) {
  if (c == nullptr) return;
  c->gpu = grGetContext();
  // The graphics device's context comes first; the library's own stands in when the device gives
  // none.
  if (c->gpu == nullptr) c->gpu = libWinGetContext();
  c->patcher = grGetShaderPatcher();
  mpHostMatrixIdentity(c->projection);
  mpHostMatrixIdentity(c->model);
  c->drawMode = 0;
  // Makes the first draw build the programs. The program and instance pointers themselves are not
  // touched here.
  c->programsMade = 0;
}

void mpHostMakePrograms(MpHostContext* c) {
  if (c == nullptr || c->programsMade != 0 || c->patcher == nullptr) return;
  // Set before the work, so a program that fails to load is tried and logged once and not on every
  // draw. Its instance stays null, and mpHostDrawMeshNow skips the draws that need it.
  c->programsMade = 1;
  makeProgram(c, kMpProgramTextureV, true, &c->textureV);
  makeProgram(c, kMpProgramTextureF, false, &c->textureF);
  makeProgram(c, kMpProgramTextureSfF, false, &c->textureSfF);
  makeProgram(c, kMpProgramTextureUniV, true, &c->textureUniV);
  makeProgram(c, kMpProgramTextureUniF, false, &c->textureUniF);
  makeProgram(c, kMpProgramTextureUniSfF, false, &c->textureUniSfF);
  makeProgram(c, kMpProgramTexturePreSfF, false, &c->texturePreSfF);
  makeProgram(c, kMpProgramHairUpEyeF, false, &c->hairUpEyeF);
  makeProgram(c, kMpProgramStencilMaskF, false, &c->stencilMaskF);
  // The order matters from here on: uniforms are looked up in the programs made above, and the
  // instances need the registered ids, most fragment ones a vertex program as well.
  c->textureVWvp = mpHostFindUniform(c->textureV.program, "wvp");
  c->textureUniVWvp = mpHostFindUniform(c->textureUniV.program, "wvp");
  c->textureUniFColor = mpHostFindUniform(c->textureUniF.program, "uniColor");
  c->textureUniSfFColor = mpHostFindUniform(c->textureUniSfF.program, "uniColor");
  c->textureVInstance = makeVertexInstance(c, c->textureV, true);
  c->textureUniVInstance = makeVertexInstance(c, c->textureUniV, false);
  c->textureFInstance = makeFragmentInstance(c, c->textureF, &c->textureV);
  c->textureSfFInstance = makeFragmentInstance(c, c->textureSfF, &c->textureV);
  c->textureUniFInstance = makeFragmentInstance(c, c->textureUniF, &c->textureUniV);
  c->textureUniSfFInstance = makeFragmentInstance(c, c->textureUniSfF, &c->textureUniV);
  c->texturePreSfFInstance = makeFragmentInstance(c, c->texturePreSfF, &c->textureUniV);
  c->hairUpEyeFInstance = makeFragmentInstance(c, c->hairUpEyeF, nullptr);
  c->stencilMaskFInstanceA = makeFragmentInstance(c, c->stencilMaskF, nullptr);
  c->stencilMaskFInstanceB = makeFragmentInstance(c, c->stencilMaskF, nullptr);
}

void mpHostTerm(MpHostContext* c) {
  if (c != nullptr) {
    // Instances were made from the registered programs, so they are released before any program is
    // unregistered.
    releaseFragment(c, c->textureFInstance);
    releaseFragment(c, c->textureSfFInstance);
    releaseFragment(c, c->textureUniFInstance);
    releaseFragment(c, c->textureUniSfFInstance);
    releaseFragment(c, c->texturePreSfFInstance);
    releaseFragment(c, c->hairUpEyeFInstance);
    releaseFragment(c, c->stencilMaskFInstanceA);
    releaseFragment(c, c->stencilMaskFInstanceB);
    releaseVertex(c, c->textureVInstance);
    releaseVertex(c, c->textureUniVInstance);
    unregister(c, c->textureV);
    unregister(c, c->textureF);
    unregister(c, c->textureSfF);
    unregister(c, c->textureUniV);
    unregister(c, c->textureUniF);
    unregister(c, c->textureUniSfF);
    unregister(c, c->texturePreSfF);
    unregister(c, c->hairUpEyeF);
    unregister(c, c->stencilMaskF);
    // The uniform handles were found in the programs just dropped, so they go too. With
    // programsMade back at 0, mpHostMakePrograms can build everything again.
    c->textureVWvp = c->textureUniVWvp = c->textureUniFColor = c->textureUniSfFColor = nullptr;
    c->programsMade = 0;
  }
  // The colour belongs to the process and not to the context, so it returns to white even when the
  // context is null.
  mpHostSetPortraitColor(1, 1, 1, 1);
}

void mpHostSetViewport(MpHostContext* c, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (c == nullptr) return;
  // mpHostMatrixOrtho multiplies onto what is already there, so the projection restarts from
  // identity; otherwise each call would halve the x and y scale once more.
  mpHostMatrixIdentity(c->projection);
  mpHostMatrixOrtho(c->projection, -2.0f, 2.0f, -2.0f, 2.0f, 0.1f, 100.0f);
  libWinSetFrontDepthFunc(c->gpu, kLibWinDepthAlways);
  setViewportTransform(c, x, y, width, height);
}

void mpHostSetScissor(MpHostContext* c, int32_t mode, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (c == nullptr || mode == 0 || mode == 1) return;
  // The projection and the depth test stay as mpHostSetViewport left them.
  setViewportTransform(c, x, y, width, height);
}

void mpHostDrawMeshDepth(MpHostContext* c, MpMeshRecord* mesh) {
  if (c == nullptr || mpHostGetTexture() == nullptr) return;
  // The state is not put back after the draw, so mpHostDrawMeshNow called by itself runs with
  // whatever was set last.
  libWinSetBackDepthWriteEnable(c->gpu, kLibWinDepthWriteDisabled);
  mpHostDrawMeshNow(c, mesh);
}

void mpHostDrawMesh(MpHostContext* c, MpMeshRecord* mesh) {
  if (c == nullptr || mpHostGetTexture() == nullptr) return;
  libWinSetBackDepthWriteEnable(c->gpu, kLibWinDepthWriteEnabled);
  mpHostDrawMeshNow(c, mesh);
}

// Picks the programs from drawMode, the two flags and the mesh layout, copies the mesh into the
// ring, then binds and draws. Anything missing on the way drops the draw without an error.
void mpHostDrawMeshNow(MpHostContext* c, MpMeshRecord* mesh) {
  MpTexture texture = mpHostGetTexture();
  if (c == nullptr || mesh == nullptr || texture == nullptr || mesh->vertices == nullptr || mesh->indices == nullptr)
    return;
  // A mesh with zero counts is valid and has buffers, but there is nothing to draw.
  if (mesh->vertexCount <= 0 || mesh->indexCount <= 0) return;
  mpHostMakePrograms(c);
  float wvp[16];
  // With row vectors the model matrix applies first and the projection second. The product is
  // formed for each draw, so either may change between two draws.
  mpHostMatrixMultiply(c->model, c->projection, wvp);

  LibWinVertexProgram* vertex = nullptr;
  LibWinFragmentProgram* fragment = nullptr;
  const LibWinParameter* wvpParameter = nullptr;
  const LibWinParameter* colorParameter = nullptr;
  const bool surface = mpHostGetSurfaceFlag() != 0;
  const bool premul = mpHostGetPremulFlag() != 0;
  // Modes 1 and 2 read the 20-byte plain layout and mode 3 the 36-byte colour layout without
  // asking mesh->hasColor. The data is copied with the mesh's own stride, so the caller must pair
  // the mode with a fitting mesh.
  switch (c->drawMode) {
    case 1:
      vertex = c->textureUniVInstance;
      wvpParameter = c->textureUniVWvp;
      fragment = c->stencilMaskFInstanceA;
      break;
    case 2:
      vertex = c->textureUniVInstance;
      wvpParameter = c->textureUniVWvp;
      fragment = c->hairUpEyeFInstance;
      break;
    case 3:
      vertex = c->textureVInstance;
      wvpParameter = c->textureVWvp;
      fragment = c->stencilMaskFInstanceB;
      break;
    default:
      if (mesh->hasColor != 0) {
        vertex = c->textureVInstance;
        wvpParameter = c->textureVWvp;
        fragment = premul ? c->texturePreSfFInstance : surface ? c->textureSfFInstance : c->textureFInstance;
      } else {
        vertex = c->textureUniVInstance;
        wvpParameter = c->textureUniVWvp;
        // Tested before surface, so it wins when both flags are set.
        if (premul) {
          fragment = c->texturePreSfFInstance;
        } else if (surface) {
          fragment = c->textureUniSfFInstance;
          // A plain mesh has no colours in its vertices, so its colorScale reaches the fragment
          // program as a uniform. A coloured mesh already has the scale multiplied into its
          // vertices by applyColors.
          colorParameter = c->textureUniSfFColor;
        } else {
          fragment = c->textureUniFInstance;
          colorParameter = c->textureUniFColor;
        }
      }
      break;
  }
  // A program that could not be made ends the draw here, before any ring space is taken.
  if (vertex == nullptr || fragment == nullptr) return;

  // The mesh is copied into the batcher's ring, so its own buffers may be rewritten for the next draw.
  // A vertex stride of this layout keeps the ring's 16-byte alignment sufficient for floats.
  const uint32_t vertexBytes =
      static_cast<uint32_t>(mesh->vertexCount) * static_cast<uint32_t>(mpHostLayoutStride(mesh->hasColor));
  void* ringVertices = nullptr;
  uint16_t* ringIndices = nullptr;
  // When the reservation fails the mesh is left out of the frame, before any program or texture is
  // bound. A plain quad of 4 vertices and 6 indices asks for 80 bytes of vertices and copies 12
  // bytes of indices.
  if (!primReserveRaw(vertexBytes, mesh->indexCount, &ringVertices, &ringIndices)) return;
  std::memcpy(ringVertices, mesh->vertices, vertexBytes);
  std::memcpy(ringIndices, mesh->indices, static_cast<size_t>(mesh->indexCount) * 2);

  libWinSetVertexProgram(c->gpu, vertex);
  libWinSetFragmentProgram(c->gpu, fragment);
  void* uniforms = nullptr;
  // A uniform the program lacks has a null handle and is skipped; the colour below works the same
  // way.
  if (wvpParameter != nullptr) {
    libWinGetVertexUniformBuffer(c->gpu, &uniforms);
    libWinSetUniformData(uniforms, wvpParameter, 0, 16, wvp);
  }
  if (colorParameter != nullptr) {
    libWinGetFragmentUniformBuffer(c->gpu, &uniforms);
    libWinSetUniformData(uniforms, colorParameter, 0, 4, mesh->colorScale);
  }
  // Only the face texture is bound: the target being drawn into is never sampled by its own draw.
  libWinSetFragmentTexture(c->gpu, 0, &texture->gpu);
  uint32_t vertexBuffer = 0, vertexOffset = 0, indexBuffer = 0, indexOffset = 0;
  const uint32_t indexBytes = static_cast<uint32_t>(mesh->indexCount) * 2u;
  // The ring data can be named by buffer and offset or by pointer. Both lookups must succeed for
  // the first form; if either fails, control falls through to the pointer calls at the end. The
  // return keeps the mesh from being drawn twice.
  if (primRingBufferAt(ringVertices, vertexBytes, false, &vertexBuffer, &vertexOffset) &&
      primRingBufferAt(ringIndices, indexBytes, true, &indexBuffer, &indexOffset)) {
    libWinSetVertexStreamAt(c->gpu, 0, vertexBuffer, vertexOffset);
    libWinDrawIndicesAt(c->gpu, kLibWinPrimTriangles, kLibWinIndex16, indexBuffer, indexOffset,
                        static_cast<uint32_t>(mesh->indexCount));
    return;
  }
  libWinSetVertexStream(c->gpu, 0, ringVertices);
  libWinDraw(c->gpu, kLibWinPrimTriangles, kLibWinIndex16, ringIndices, static_cast<uint32_t>(mesh->indexCount));
}

int32_t mpHostFindAttribute(const LibWinProgram* program, const char* name) {
  const LibWinParameter* p = libWinProgramFindParameter(program, name);
  // makeVertexInstance reads -1 as a sign to leave the attribute out.
  return p != nullptr ? libWinParameterGetResourceIndex(p) : -1;
}

const LibWinParameter* mpHostFindUniform(const LibWinProgram* program, const char* name) {
  const LibWinParameter* p = libWinProgramFindParameter(program, name);
  // A parameter of the right name but another category counts as missing.
  return p != nullptr && libWinParameterGetCategory(p) == 1 ? p : nullptr;
}
