#pragma once
// The GPU calls of the model draw and of the material parameters: shader-set binding, parameter
// writes, texture binding, the depth, stencil and cull states, vertex streams and indexed draws.
// They go to the shader container and the GPU layer unless a test or a benchmark installs its own
// (a recorder, or a layer that only counts).
//
// Textures are handed around as 32-bit handles, the width the model files keep for them: the
// table below turns a GPU texture into a handle and back.

#include <cstdint>

#include "graphics/gpu/LibWinTypes.h"

class CIsm2ShaderContainer;
struct CIsm2ShaderSet;

// ---- Texture handles ----------------------------------------------------------------------------------
// A stable non-zero handle for the texture slot (the same one while it stays registered); 0 for null or
// when the table is full (logged once).
uint32_t ism2TextureHandle(const GpuTexture* texture);
// The texture of a handle; null for 0, an unknown or a released handle.
const GpuTexture* ism2TextureFromHandle(uint32_t handle);
// Forgets the handle; its number may be handed out again.
void ism2TextureHandleRelease(uint32_t handle);

// ---- The GPU seam ---------------------------------------------------------------------------------------

struct Ism2DrawGpu {
  // Finds and binds the set of the four keys and makes it current; null when none is found or it
  // does not bind.
  CIsm2ShaderSet* (*bindSet)(CIsm2ShaderContainer* container, int32_t kind, int32_t group, int32_t maskMode,
                             int32_t blendMode) = nullptr;
  void (*unbindSet)(CIsm2ShaderContainer* container) = nullptr;
  // Uniform writes into the bound set (counts of 1 to 4 floats, or 16 for a matrix).
  void (*vertexValue)(CIsm2ShaderSet* set, int32_t slot, const char* name, uint32_t count,
                      const float* values) = nullptr;
  void (*fragmentValue)(CIsm2ShaderSet* set, int32_t slot, const char* name, uint32_t count,
                        const float* values) = nullptr;
  // `count` row-vector 4x4 matrices.
  void (*vertexMatrices)(CIsm2ShaderSet* set, int32_t slot, const char* name, const float* matrices,
                         int32_t count) = nullptr;
  // Binds a texture to the named sampler; handle 0 binds nothing to it.
  void (*fragmentTexture)(CIsm2ShaderSet* set, int32_t slot, const char* name, uint32_t texture) = nullptr;
  // Binds a texture to a unit directly; 0 clears the unit.
  void (*fragmentTextureUnit)(CIsm2ShaderSet* set, int32_t unit, uint32_t texture) = nullptr;
  // Addressing of a texture: axis 0 U, 1 V, in the GPU layer's codes.
  void (*textureAddressing)(uint32_t texture, int axis, uint32_t mode) = nullptr;
  // The GPU layer's cull code (0 off, 1 back faces).
  void (*cull)(uint32_t code) = nullptr;
  // Depth compare and depth-write codes of the GPU layer.
  void (*depth)(uint32_t compare, uint32_t write) = nullptr;
  // Stencil reference (low byte), compare code and pass operation.
  void (*stencil)(uint32_t reference, uint32_t compare, uint32_t passOperation) = nullptr;
  // A stream of the bound vertex program: client memory, or a buffer object when `buffer` is set.
  void (*vertexStream)(uint32_t stream, const void* data, uint32_t buffer) = nullptr;
  // Triangles from `count` indices of 2 or 4 bytes: the whole of the index buffer object `buffer`, or
  // the client copy `indices` while there is no buffer.
  void (*drawIndices)(uint32_t buffer, const void* indices, uint32_t count, uint32_t indexSize) = nullptr;
  // Triangles from `count` 32-bit indices: from index `first` of the index buffer, or from the client
  // copy `indices` while there is no buffer.
  void (*drawIndexBuffer32)(uint32_t buffer, uint32_t first, const void* indices, uint32_t count) = nullptr;
};

// Members left null take the GPU layer's own.
void ism2SetDrawGpu(const Ism2DrawGpu& gpu);
const Ism2DrawGpu& ism2GetDrawGpu();

// The stencil compare "equal" and the stencil operations the draw uses, in the GPU layer's codes.
constexpr uint32_t kIsm2StencilEqual = 0x4000000;
constexpr uint32_t kIsm2StencilKeep = 0;
