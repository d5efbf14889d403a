// The gr functions that forward to one device operation. Without a device they do nothing.

#include "graphics/device/GrFunctions.h"

#include "graphics/device/PSGLGraphics.h"
#include "graphics/gpu/LibWinState.h"
#include "platform/gpu/GlFrameGate.h"

namespace {

// Fetched afresh at each use, so no function here keeps a device pointer between calls. Null means
// there is no device, and the functions below test for it before forwarding.
CPSGLGraphics* device() { return grPeekDevice(); }

// mtxIdentity fills m and returns a pointer to it; the matrix is copied out, so nothing points at
// the local.
Matrix44 identity() {
  Matrix44 m;
  return *mtxIdentity(&m);
}

}  // namespace

// Frame --------------------------------------------------------------------------------------------------

void grFrameEnd() {
  if (device() != nullptr) device()->EndFrame();
}

void grSetFrameRate(float rate) {
  if (device() != nullptr) device()->SetFrameRate(rate);
}

// 0 stands for no device, so a caller who divides by the rate has to check it first.
float grGetFrameRate() { return device() != nullptr ? device()->GetFrameRate() : 0.0f; }

void grSetSwapInterval(int32_t interval) {
  if (device() != nullptr) device()->SetSwapInterval(interval);
}

int32_t grGetSwapInterval() { return device() != nullptr ? device()->GetSwapInterval() : 0; }

void grSetFrameFlag(uint8_t flag) {
  if (device() != nullptr) device()->SetFrameFlag(flag);
}

uint8_t grGetFrameFlag() { return device() != nullptr ? device()->GetFrameFlag() : 0; }

void grSetResolutionScale(float x, float y) {
  if (device() != nullptr) device()->SetResolutionScale(x, y);
}

// Targets, scenes and state
// ----------------------------------------------------------------------------------

LibWinContext* grGetContext() { return device() != nullptr ? device()->GetContext() : nullptr; }

LibWinShaderPatcher* grGetShaderPatcher() {
  return device() != nullptr ? device()->GetShaderPatcher() : nullptr;
}

void grSelectDefaultTarget() {
  if (device() != nullptr) device()->SelectDefaultTarget();
}

void grSetRenderTarget(LibWinRenderTarget* target, LibWinColorSurface* color,
                       LibWinDepthStencilSurface* depthStencil, int32_t kind) {
  if (device() != nullptr) device()->SetRenderTarget(target, color, depthStencil, kind);
}

LibWinRenderTarget* grGetCurrentRenderTarget() {
  return device() != nullptr ? device()->GetCurrentRenderTarget() : nullptr;
}

// Gives the render target, the same one as grGetCurrentRenderTarget; the colour surface comes from
// grGetCurrentColorSurface.
LibWinRenderTarget* grGetColorSurface() { return grGetCurrentRenderTarget(); }

LibWinColorSurface* grGetCurrentColorSurface() {
  return device() != nullptr ? device()->GetCurrentColorSurface() : nullptr;
}

LibWinDepthStencilSurface* grGetDepthStencil() {
  return device() != nullptr ? device()->GetDepthStencil() : nullptr;
}

void* grGetDisplaySync() { return device() != nullptr ? device()->GetDisplaySync() : nullptr; }

void* grGetDisplayBuffer() { return device() != nullptr ? device()->GetDisplayBuffer() : nullptr; }

LibWinColorSurface* grGetBackBufferSurface() {
  // A device may exist before it is initialized; until then the result is null, as it is without a
  // device.
  return device() != nullptr && device()->IsInitialized() ? device()->GetBackBufferSurface() : nullptr;
}

int32_t grGetTargetKind() { return device() != nullptr ? device()->GetTargetKind() : 0; }

void grBeginScene(uint32_t flags) {
  if (device() != nullptr) device()->OpenScene(flags);
}

void grEndScene() {
  if (device() != nullptr) device()->CloseScene();
}

bool grDrawsInto(const LibWinRenderTarget* target, const LibWinColorSurface* color) {
  return device() != nullptr && device()->DrawsInto(target, color);
}

void grSetCoordScaling(uint8_t on) {
  if (device() != nullptr) device()->SetCoordScaling(on != 0);
}

// Turns the flag into exactly 0 or 1, whatever non-zero value was given to the setter.
uint8_t grGetCoordScaling() { return device() != nullptr && device()->GetCoordScaling() ? 1 : 0; }

void grSetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (device() != nullptr) device()->SetViewport(x, y, width, height);
}

void grSetRegionClip(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (device() != nullptr) device()->SetRegionClip(x, y, width, height);
}

// Sets both faces alike. The device's clears set only the front compare, to always, so call this
// again after a clear if later draws need another compare.
void grSetDepthFunc(uint32_t compare) {
  if (device() == nullptr) return;
  libWinSetFrontDepthFunc(device()->GetContext(), compare);
  libWinSetBackDepthFunc(device()->GetContext(), compare);
}

void grSetDepthWrite(uint8_t on) {
  if (device() == nullptr) return;
  const uint32_t code = on != 0 ? kLibWinDepthWriteEnabled : kLibWinDepthWriteDisabled;
  libWinSetFrontDepthWriteEnable(device()->GetContext(), code);
  libWinSetBackDepthWriteEnable(device()->GetContext(), code);
}

void grSetCullMode(uint32_t mode) {
  if (device() != nullptr) libWinSetCullMode(device()->GetContext(), mode);
}

void grClear(uint32_t flags) {
  // Bit 0 asks for colour and bit 1 for depth with stencil: 1 clears colour, 2 clears depth and
  // stencil, 3 clears all three. Higher bits are ignored.
  if (device() != nullptr) device()->ClearBuffers((flags & 1u) != 0, (flags & 2u) != 0);
}

void grClearEx(uint8_t color, uint8_t depthStencil) {
  if (device() != nullptr) device()->ClearBuffers(color != 0, depthStencil != 0);
}

void grClearStencil(uint8_t reference) {
  // The reference outlives this call: later depth and stencil clears write it too.
  if (device() != nullptr) device()->ClearStencil(reference);
}

void grSetClearColor(float r, float g, float b, float a) {
  if (device() != nullptr) device()->SetClearColor(r, g, b, a);
}

void grSetClearColorEx(float r, float g, float b, float a) { grSetClearColor(r, g, b, a); }

void grGetClearColor(float* out) {
  // out is left untouched when there is no device, so the caller should fill it beforehand.
  if (device() != nullptr) device()->GetClearColor(out);
}

// Resets the cull mode and sets viewport and clip to the whole screen; depth and stencil settings
// are not part of it.
void grSetDefaultState() {
  if (device() == nullptr) return;
  libWinSetCullMode(device()->GetContext(), 1);
  grSetViewport(0, 0, grGetScreenWidth(), grGetScreenHeight());
  grSetRegionClip(0, 0, grGetScreenWidth(), grGetScreenHeight());
}

void grSetRenderFlags(uint32_t flags) {
  if (device() != nullptr) device()->SetFlags(flags);
}

uint32_t grGetRenderFlags() { return device() != nullptr ? device()->GetFlags() : 0; }

// Flags of 6 shift to 3 and give 1; flags of 4 shift to 2 and give 0. Without a device the flags
// read as 0, and so does the bit.
uint32_t grGetFlagBit1() { return (grGetRenderFlags() >> 1) & 1u; }

// Scene surfaces and presentation
// ------------------------------------------------------------------------------

void grBeginSceneSurface(uint8_t clear) {
  if (device() != nullptr) device()->BeginScene(clear != 0);
}

void grBindSceneSurface() {
  // Null when there is no device, so a non-null scene is what allows the unguarded device() calls
  // below.
  CSurface* scene = grGetSceneSurface();
  // Whoever binds it draws over it, in a frame that is drawn.
  if (scene != nullptr && device()->GetHeldScene() == scene && !platform::gpu::GlFrameGate::closed)
    device()->DropHeldScene();
  // Bound after a held scene has been dropped, and also when the frame gate is closed, in which
  // case the held scene is kept.
  if (scene != nullptr) scene->Bind(0, false, 0);
}

CSurface* grGetSceneSurface() { return device() != nullptr ? device()->GetSceneSurface() : nullptr; }

// Null covers three cases: no device, no scene surface, and a surface without a texture.
GpuTexture* grGetSceneTexture() {
  CSurface* scene = grGetSceneSurface();
  return scene != nullptr ? scene->GetTexture(0) : nullptr;
}

CSurface* grGetAltSceneSurface() { return device() != nullptr ? device()->GetAltSceneSurface() : nullptr; }

void grSetUseAltSceneSurface(uint8_t on) {
  if (device() != nullptr) device()->SetUseAltSceneSurface(on != 0);
}

bool grGetSceneSurfaceFlag() { return device() != nullptr && device()->GetSceneIsAlt(); }

void grPresentScene(uint8_t plainCopy) {
  if (device() != nullptr) device()->PresentScene(plainCopy != 0);
}

void grPresentSceneOpaque() {
  // The first argument has to be false, because PresentScene drops the opaque request for a plain
  // copy.
  if (device() != nullptr) device()->PresentScene(false, true);
}

void grHoldSceneSurface() {
  if (device() != nullptr) device()->HoldScene();
}

void grDropHeldSceneSurface() {
  if (device() != nullptr) device()->DropHeldScene();
}

bool grPresentHeldScene(uint8_t plainCopy) {
  // False both without a device and when no scene is held, so one test tells the caller that
  // nothing was presented.
  return device() != nullptr && device()->PresentHeldScene(plainCopy != 0);
}

// Writes alpha 1 wherever the standing stencil test lets it and leaves red, green and blue as they
// were; the argument has no effect.
void grDrawFullscreenFill(int32_t unused) {
  (void)unused;
  if (device() != nullptr) device()->FillAlpha();
}

void grDrawTextureAA(const GpuTexture* texture, int32_t width, int32_t height) {
  if (device() != nullptr) device()->DrawTextureAA(texture, width, height);
}

void grDrawBackBufferCopy() {
  // Draws the back buffer into the current scene surface, not the other way round.
  if (device() != nullptr) device()->DrawBackBufferCopy();
}

// Shadows and light camera
// ------------------------------------------------------------------------------------

bool grBeginShadowPass() {
  if (device() != nullptr) device()->BeginShadowPass();
  return false;
}

void grEndShadowPass() {
  if (device() != nullptr) device()->EndShadowPass();
}

GpuTexture* grGetShadowTexture() { return device() != nullptr ? device()->GetShadowTexture() : nullptr; }

// 0 without a device; check before dividing by it to get a texel size.
float grGetShadowMapWidth() { return device() != nullptr ? device()->GetShadowMapSize() : 0.0f; }

// The map is square, with one size for both sides.
float grGetShadowMapHeight() { return grGetShadowMapWidth(); }

void grSetLightOrtho(float left, float right, float bottom, float top, float nearZ, float farZ) {
  if (device() != nullptr) device()->SetLightOrtho(left, right, bottom, top, nearZ, farZ);
}

void grSetLightPerspective(float fovY, float aspect, float nearZ, float farZ) {
  if (device() != nullptr) device()->SetLightPerspective(fovY, aspect, nearZ, farZ);
}

void grSetLightLookAt(const float* eye, const float* direction) {
  if (device() != nullptr) device()->SetLightLookAt(eye, direction);
}

const Matrix44* grGetLightViewProjection() {
  // Built at the first call and kept until the program ends, so the pointer given out without a
  // device stays valid.
  static const Matrix44 kIdentity = identity();
  // With a device this points at the matrix the device refers to and not at a copy made here, so
  // copy it if the value must be kept.
  return device() != nullptr ? &device()->GetLightViewProjection() : &kIdentity;
}

const Matrix44* grGetLightView() {
  static const Matrix44 kIdentity = identity();
  return device() != nullptr ? &device()->GetLightView() : &kIdentity;
}

// Post-effect values
// -------------------------------------------------------------------------------------------

void grResetPostEffects() {
  if (device() != nullptr) device()->ResetPostValues();
}

void grSetPostParam(int32_t n, float value) {
  // n goes through unchanged, whereas the numbered setters below count from 1 and the device from
  // 0.
  if (device() != nullptr) device()->SetPostParam(n, value);
}

void grSetPostExtra1(float value) {
  if (device() != nullptr) device()->SetPostExtra(0, value);
}

void grSetPostExtra2(float value) {
  if (device() != nullptr) device()->SetPostExtra(1, value);
}

void grSetDofParam1(float value) {
  // Parameter 1 is the device's index 0, and parameter 2 its index 1.
  if (device() != nullptr) device()->SetDofParam(0, value);
}

void grSetDofParam2(float value) {
  if (device() != nullptr) device()->SetDofParam(1, value);
}

void grSetDofFocus(float distance) {
  if (device() != nullptr) device()->SetDofFocus(distance);
}

void grSetDepthRange(float nearZ, float farZ) {
  if (device() != nullptr) device()->SetDepthRange(nearZ, farZ);
}

// Screen-space drivers
// -----------------------------------------------------------------------------------------

void grSelectScreenDriver(int32_t kind) {
  if (device() != nullptr) device()->SelectScreenDriver(kind);
}

void grSetScreenDriverTexture(const GpuTexture* texture) {
  if (device() != nullptr) device()->SetScreenDriverTexture(texture);
}

void grDrawScreenQuad(const SSQuadVertex* vertices, bool alternate) {
  // No vertex count is passed, so the array must hold as many vertices as the device reads for one
  // quad.
  if (device() != nullptr) device()->DrawScreenQuad(vertices, alternate);
}

void grEndScreenDriver() {
  if (device() != nullptr) device()->EndScreenDriver();
}
