/*
 * Supplies the default behaviour of the replaceable GPU call table and the registry that maps
 * textures to 32-bit handles. The draw and parameter code calls through the function pointers in
 * gGpu, which start out as the layer functions here; these forward to the shader set or to the
 * current GPU context. Texture calls carry a handle and look the pointer up at the moment of the
 * call, so a handle must still be registered when it is bound. The call table and the registry are
 * both process-wide.
 */
#include "model/render/Ism2DrawGpu.h"

#include "base/Log.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTexture.h"
#include "model/render/Ism2Shader.h"

namespace {

// Texture handles ------------------------------------------------------------------------------------

constexpr uint32_t kHandles = 4096;
// Entry i belongs to handle i + 1, which leaves 0 free to mean no texture. The pointers are
// borrowed: nothing here frees a texture, so release its handle before the texture goes away.
const GpuTexture* gTextures[kHandles] = {};
bool gFullLogged = false;

// The GPU layer -----------------------------------------------------------------------------------------

CIsm2ShaderSet* layerBindSet(CIsm2ShaderContainer* container, int32_t kind, int32_t group, int32_t maskMode,
                             int32_t blendMode) {
  // A failed bind yields null rather than whatever set the container still holds as current.
  if (container == nullptr || !container->BindSet(kind, group, maskMode, blendMode)) return nullptr;
  return container->GetCurrent();
}

void layerUnbindSet(CIsm2ShaderContainer* container) {
  if (container != nullptr) container->Unbind();
}

void layerVertexValue(CIsm2ShaderSet* set, int32_t slot, const char* name, uint32_t count, const float* values) {
  Ism2ShaderSetSetVertexValue(set, slot, name, count, count * 4, values);
}

void layerFragmentValue(CIsm2ShaderSet* set, int32_t slot, const char* name, uint32_t count,
                        const float* values) {
  Ism2ShaderSetSetFragmentValue(set, slot, name, count, count * 4, values);
}

void layerVertexMatrices(CIsm2ShaderSet* set, int32_t slot, const char* name, const float* matrices,
                         int32_t count) {
  Ism2ShaderSetSetVertexMatrixRange(set, slot, name, matrices, count);
}

void layerFragmentTexture(CIsm2ShaderSet* set, int32_t slot, const char* name, uint32_t texture) {
  // An unresolved handle leaves the sampler as it was, while the unit variant below passes the
  // null on.
  const GpuTexture* t = ism2TextureFromHandle(texture);
  if (t != nullptr) Ism2ShaderSetSetFragmentTexture(set, slot, name, t);
}

void layerFragmentTextureUnit(CIsm2ShaderSet* set, int32_t unit, uint32_t texture) {
  Ism2ShaderSetSetFragmentTextureUnit(set, unit, ism2TextureFromHandle(texture));
}

void layerTextureAddressing(uint32_t texture, int axis, uint32_t mode) {
  // The registry stores const pointers, but the addressing mode is part of the texture itself, so
  // the change lasts beyond this draw.
  GpuTexture* t = const_cast<GpuTexture*>(ism2TextureFromHandle(texture));
  if (t == nullptr) return;
  if (axis == 0) libWinTextureSetUAddrMode(t, mode);
  else libWinTextureSetVAddrMode(t, mode);
}

void layerCull(uint32_t code) { libWinSetCullMode(libWinGetContext(), code); }

void layerDepth(uint32_t compare, uint32_t write) {
  LibWinContext* context = libWinGetContext();
  libWinSetFrontDepthFunc(context, compare);
  libWinSetFrontDepthWriteEnable(context, write);
}

void layerStencil(uint32_t reference, uint32_t compare, uint32_t passOperation) {
  LibWinContext* context = libWinGetContext();
  libWinSetFrontStencilRef(context, reference & 0xFFu);
  // Both failing outcomes keep the stored stencil value; only the pass operation varies, with full
  // 8-bit masks.
  libWinSetFrontStencilFunc(context, compare, kIsm2StencilKeep, kIsm2StencilKeep, passOperation, 0xFF, 0xFF);
}

void layerVertexStream(uint32_t stream, const void* data, uint32_t buffer) {
  LibWinContext* context = libWinGetContext();
  if (buffer != 0) libWinSetVertexStreamBuffer(context, stream, data, buffer);
  else libWinSetVertexStream(context, stream, data);
}

void layerDrawIndices(uint32_t buffer, const void* indices, uint32_t count, uint32_t indexSize) {
  // A size other than 4 is taken as 16-bit indices.
  const uint32_t format = indexSize == 4 ? kLibWinIndex32 : kLibWinIndex16;
  if (buffer != 0) libWinDrawIndicesAt(libWinGetContext(), kLibWinPrimTriangles, format, buffer, 0, count);
  else libWinDraw(libWinGetContext(), kLibWinPrimTriangles, format, indices, count);
}

void layerDrawIndexBuffer32(uint32_t buffer, uint32_t first, const void* indices, uint32_t count) {
  // The buffer offset is in bytes, so first = 300 starts at byte 1200. The client path ignores
  // first: indices must already point at the first index to draw.
  if (buffer != 0)
    libWinDrawIndicesAt(libWinGetContext(), kLibWinPrimTriangles, kLibWinIndex32, buffer, first * 4u, count);
  else libWinDraw(libWinGetContext(), kLibWinPrimTriangles, kLibWinIndex32, indices, count);
}

Ism2DrawGpu layerGpu() {
  Ism2DrawGpu g;
  g.bindSet = layerBindSet;
  g.unbindSet = layerUnbindSet;
  g.vertexValue = layerVertexValue;
  g.fragmentValue = layerFragmentValue;
  g.vertexMatrices = layerVertexMatrices;
  g.fragmentTexture = layerFragmentTexture;
  g.fragmentTextureUnit = layerFragmentTextureUnit;
  g.textureAddressing = layerTextureAddressing;
  g.cull = layerCull;
  g.depth = layerDepth;
  g.stencil = layerStencil;
  g.vertexStream = layerVertexStream;
  g.drawIndices = layerDrawIndices;
  g.drawIndexBuffer32 = layerDrawIndexBuffer32;
  return g;
}

Ism2DrawGpu gGpu = layerGpu();

template <typename T>
void take(T& into, T given, T fallback) {
  into = given != nullptr ? given : fallback;
}

}  // namespace

uint32_t ism2TextureHandle(const GpuTexture* texture) {
  if (texture == nullptr) return 0;
  // The search runs through the whole table before a free slot is used, because a released slot
  // may lie in front of the texture's own entry. With slot 0 free and the texture in slot 5 the
  // answer is handle 6, not a second handle 1.
  uint32_t freeSlot = kHandles;
  for (uint32_t i = 0; i < kHandles; ++i) {
    if (gTextures[i] == texture) return i + 1;
    if (gTextures[i] == nullptr && freeSlot == kHandles) freeSlot = i;
  }
  if (freeSlot == kHandles) {
    if (!gFullLogged) QV_LOG_WARN("model: all %u texture handles are taken; a texture is not drawn", kHandles);
    gFullLogged = true;
    return 0;
  }
  gTextures[freeSlot] = texture;
  return freeSlot + 1;
}

const GpuTexture* ism2TextureFromHandle(uint32_t handle) {
  return handle >= 1 && handle <= kHandles ? gTextures[handle - 1] : nullptr;
}

void ism2TextureHandleRelease(uint32_t handle) {
  if (handle >= 1 && handle <= kHandles) gTextures[handle - 1] = nullptr;
}

void ism2SetDrawGpu(const Ism2DrawGpu& gpu) {
  // Null members go back to the layer's functions, not to those installed before, so passing a
  // default-constructed table undoes an earlier override.
  const Ism2DrawGpu d = layerGpu();
  take(gGpu.bindSet, gpu.bindSet, d.bindSet);
  take(gGpu.unbindSet, gpu.unbindSet, d.unbindSet);
  take(gGpu.vertexValue, gpu.vertexValue, d.vertexValue);
  take(gGpu.fragmentValue, gpu.fragmentValue, d.fragmentValue);
  take(gGpu.vertexMatrices, gpu.vertexMatrices, d.vertexMatrices);
  take(gGpu.fragmentTexture, gpu.fragmentTexture, d.fragmentTexture);
  take(gGpu.fragmentTextureUnit, gpu.fragmentTextureUnit, d.fragmentTextureUnit);
  take(gGpu.textureAddressing, gpu.textureAddressing, d.textureAddressing);
  take(gGpu.cull, gpu.cull, d.cull);
  take(gGpu.depth, gpu.depth, d.depth);
  take(gGpu.stencil, gpu.stencil, d.stencil);
  take(gGpu.vertexStream, gpu.vertexStream, d.vertexStream);
  take(gGpu.drawIndices, gpu.drawIndices, d.drawIndices);
  take(gGpu.drawIndexBuffer32, gpu.drawIndexBuffer32, d.drawIndexBuffer32);
}

const Ism2DrawGpu& ism2GetDrawGpu() { return gGpu; }
