// The device's own draws: clears, the full-screen pass state, presentation of the scene and the
// back-buffer copy.

#include "graphics/device/PSGLGraphics.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTexture.h"

namespace {

// Stencil operation "keep".
constexpr uint32_t kStencilKeep = 0;
// Not a compare code: the stencil compare stays as the caller set it.
constexpr uint32_t kStencilCompareUnchanged = 1;

}  // namespace

// Both pointers must lie inside programs_.geometry, because with a buffer object they serve only
// to work out byte offsets. The flipped quad follows the 24-byte triangle and so sits at offset
// 24; the quad's indices follow 152 bytes of floats and 6 bytes of triangle indices, at 158.
void CPSGLGraphics::DrawGeometry(const void* vertices, const uint16_t* indices, uint32_t indexCount) {
  const GrBuiltinGeometry* g = programs_.geometry;
  const uint32_t buffer = programs_.geometryBuffer;
  if (buffer == 0) {
    libWinSetVertexStream(context_, 0, vertices);
    libWinDraw(context_, kLibWinPrimTriangles, kLibWinIndex16, indices, indexCount);
    return;
  }
  // The same bytes from the buffer object: the driver copies no client memory at the draw.
  const auto offset = [g](const void* p) {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - reinterpret_cast<const uint8_t*>(g));
  };
  libWinSetVertexStreamAt(context_, 0, buffer, offset(vertices));
  libWinDrawIndicesAt(context_, kLibWinPrimTriangles, kLibWinIndex16, buffer, offset(indices), indexCount);
}

// Depth and colour reach the shader as uniforms; depth, stencil and cull state are the caller's to
// set beforehand.
void CPSGLGraphics::DrawClearTriangle(LibWinFragmentProgram* instance, const float color[4]) {
  if (programs_.geometry == nullptr) return;
  libWinSetVertexProgram(context_, programs_.clearVertex);
  libWinSetFragmentProgram(context_, instance);
  libWinSetUniformData(nullptr, programs_.clearDepth, 0, 1, &clearDepth_);
  libWinSetUniformData(nullptr, programs_.clearColor, 0, 4, color);
  DrawGeometry(programs_.geometry->clearTriangle, programs_.geometry->triangleIndices, 3);
}

// Tries the driver's own clear and returns false when the caller has to draw the triangle instead.
// A clear depth of 0.5, for example, is refused when depth is to be cleared but does not matter
// for a colour-only clear.
bool CPSGLGraphics::ClearByDriver(LibWinFragmentProgram* instance, bool depth, bool stencil) {
  // The triangle's depth matches the driver's clear exactly only at the near and far planes; at any
  // other depth, and on multisampled targets, the triangle is drawn, so what lands in the target is the same.
  const bool depthExact = !depth || clearDepth_ == 1.0f || clearDepth_ == -1.0f;
  if (programs_.geometry == nullptr || targetKind_ == 2 || !depthExact) return false;
  libWinSetVertexProgram(context_, programs_.clearVertex);
  libWinSetFragmentProgram(context_, instance);
  libWinSetUniformData(nullptr, programs_.clearDepth, 0, 1, &clearDepth_);
  libWinSetUniformData(nullptr, programs_.clearColor, 0, 4, clearColor_);
  // Maps the clear depth from the range -1 to 1 onto 0 to 1: -1 becomes 0 and 1 stays 1.
  return libWinClearViewport(context_, clearColor_, depth, clearDepth_ * 0.5f + 0.5f, stencil,
                             static_cast<uint8_t>(stencilReference_));
}

// Leaves the front depth and stencil state as set here, so a caller who goes on drawing must set
// its own again.
void CPSGLGraphics::ClearBuffers(bool color, bool depthStencil) {
  libWinSetFrontDepthFunc(context_, kLibWinDepthAlways);
  if (depthStencil) {
    libWinSetFrontDepthWriteEnable(context_, kLibWinDepthWriteEnabled);
    libWinSetFrontStencilRef(context_, static_cast<uint32_t>(stencilReference_));
    libWinSetFrontStencilFunc(context_, kLibWinStencilAlways, kStencilKeep, kStencilKeep,
                              kLibWinStencilReplace, 0xFF, 0xFF);
  } else {
    // Nothing but colour may change, so depth writes are off and each stencil outcome keeps the
    // stored value.
    libWinSetFrontDepthWriteEnable(context_, kLibWinDepthWriteDisabled);
    libWinSetFrontStencilFunc(context_, kStencilCompareUnchanged, kStencilKeep, kStencilKeep, kStencilKeep,
                              0xFF, 0xFF);
  }
  const bool multisampled = targetKind_ == 2;
  // The instance must match the target's sample count, and its blend mask decides whether colour
  // is written. On a multisampled target with only depth and stencil asked for, the choice is
  // kGrClearMask0Multisample.
  const GrClearInstance slot = color ? (multisampled ? kGrClearAllMultisample : kGrClearAll)
                                     : (multisampled ? kGrClearMask0Multisample : kGrClearMask0);
  // With depth and stencil every test passes and the target is filled; a colour-only clear is held back
  // by whatever stencil compare stands, so it is drawn.
  if (depthStencil && ClearByDriver(programs_.clearFragment[slot], true, true)) return;
  DrawClearTriangle(programs_.clearFragment[slot], clearColor_);
}

// Clears colour regardless of what the stencil holds, unlike a colour-only ClearBuffers, and
// leaves depth and stencil values alone.
void CPSGLGraphics::ClearColorWhole() {
  libWinSetFrontDepthFunc(context_, kLibWinDepthAlways);
  libWinSetFrontDepthWriteEnable(context_, kLibWinDepthWriteDisabled);
  // Every stencil compare passes, so the triangle, where it must be drawn, fills what the driver's
  // clear fills.
  libWinSetFrontStencilFunc(context_, kLibWinStencilAlways, kStencilKeep, kStencilKeep, kStencilKeep, 0xFF, 0xFF);
  if (ClearByDriver(programs_.clearFragment[kGrClearAll], false, false)) return;
  DrawClearTriangle(programs_.clearFragment[kGrClearAll], clearColor_);
}

void CPSGLGraphics::ClearStencil(uint8_t reference) {
  // Kept in the device, so a later ClearBuffers with depthStencil writes this same value.
  stencilReference_ = reference;
  libWinSetFrontStencilRef(context_, reference);
  libWinSetFrontStencilFunc(context_, kLibWinStencilAlways, kStencilKeep, kStencilKeep, kLibWinStencilReplace,
                            0xFF, 0xFF);
  libWinSetFrontDepthFunc(context_, kLibWinDepthAlways);
  libWinSetFrontDepthWriteEnable(context_, kLibWinDepthWriteDisabled);
  if (ClearByDriver(programs_.clearFragment[kGrClearMask0], false, true)) return;
  // The no-channel instance keeps the colour passed here out of the target; only the stencil value
  // lands.
  DrawClearTriangle(programs_.clearFragment[kGrClearMask0], clearColor_);
}

void CPSGLGraphics::FillAlpha() {
  libWinSetFrontDepthFunc(context_, kLibWinDepthAlways);
  libWinSetFrontDepthWriteEnable(context_, kLibWinDepthWriteDisabled);
  // The instance masks out red, green and blue, so the zeros are not written and just alpha
  // becomes 1.
  const float opaque[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  DrawClearTriangle(programs_.clearFragment[kGrClearAlphaOnly], opaque);
}

void CPSGLGraphics::DrawQuad(const GrQuadProgram& program, const float* quad, const GpuTexture* texture,
                             int32_t units) {
  if (programs_.geometry == nullptr) return;
  libWinSetVertexProgram(context_, program.vertex);
  libWinSetFragmentProgram(context_, program.fragment);
  for (int32_t unit = 0; unit < units; ++unit)
    libWinSetFragmentTexture(context_, static_cast<uint32_t>(unit), texture);
  DrawGeometry(quad, programs_.geometry->quadIndices, 6);
}

void CPSGLGraphics::PresentScene(bool plainCopy, bool opaque) {
  // A plain copy has no opaque variant, so the flag is dropped for it and the field records what
  // is really asked of PresentFrom.
  presentedOpaque_ = opaque && !plainCopy;
  PresentFrom(sceneIsAlt_ ? &altSceneSurface_ : currentScene_, plainCopy, presentedOpaque_);
}

// False when no scene is held, so the caller can present something else. The opaque choice comes
// from heldOpaque_, not from the latest PresentScene.
bool CPSGLGraphics::PresentHeldScene(bool plainCopy) {
  if (heldScene_ == nullptr) return false;
  PresentFrom(heldScene_, plainCopy, heldOpaque_ && !plainCopy);
  return true;
}

// Draws source into the target that is bound at the time; it binds none itself.
void CPSGLGraphics::PresentFrom(CSurface* source, bool plainCopy, bool opaque) {
  if (source == nullptr || source->GetTexture(0) == nullptr || programs_.geometry == nullptr) return;
  GpuTexture* texture = source->GetTexture(0);
  grFullScreenPassState(context_);
  if (plainCopy) {
    DrawQuad(grUseQuadProgram(patcher_, programs_.copy), programs_.geometry->flippedQuad, texture, 1);
    return;
  }
  // The size of one source texel in texture coordinates: a 1280 by 720 source gives 1/1280 and
  // 1/720.
  const float offset[2] = {1.0f / static_cast<float>(source->GetWidth()),
                           1.0f / static_cast<float>(source->GetHeight())};
  // antiAlias was made when the set was built; the opaque variant may still need compiling at its
  // first use.
  const GrQuadProgram& program = opaque ? grUseQuadProgram(patcher_, programs_.antiAliasOpaque) : programs_.antiAlias;
  libWinSetUniformData(nullptr, program.texcoordOffset, 0, 2, offset);
  // These change the texture object handed out by the source, not a local copy.
  libWinTextureSetMinFilter(texture, 1);
  libWinTextureSetMagFilter(texture, 1);
  DrawQuad(program, programs_.geometry->flippedQuad, texture, 1);
}

void CPSGLGraphics::DrawTextureAA(const GpuTexture* texture, int32_t width, int32_t height) {
  // The size test also keeps zero out of the divisions below.
  if (texture == nullptr || width <= 0 || height <= 0 || programs_.geometry == nullptr) return;
  grFullScreenPassState(context_);
  const float offset[2] = {1.0f / static_cast<float>(width), 1.0f / static_cast<float>(height)};
  const GrQuadProgram& program = grUseQuadProgram(patcher_, programs_.stAntiAlias);
  libWinSetUniformData(nullptr, program.texcoordOffset, 0, 2, offset);
  GpuTexture filtered = *texture;
  libWinTextureSetMinFilter(&filtered, 1);
  libWinTextureSetMagFilter(&filtered, 1);
  DrawQuad(program, programs_.geometry->unflippedQuad, texture, 1);
}

void CPSGLGraphics::DrawBackBufferCopy() {
  if (currentScene_ == nullptr || programs_.geometry == nullptr) return;
  // Comes before the bind, and currentScene_ is read again after it, so the scene that is current
  // once this returns is the one drawn into.
  LeaveHeldScene();
  currentScene_->Bind(0, false, 0);
  grFullScreenPassState(context_);
  DrawQuad(grUseQuadProgram(patcher_, programs_.copy), programs_.geometry->flippedQuad,
           &backBuffers_[backIndex_].color.texture, 1);
}
