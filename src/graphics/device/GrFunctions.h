#pragma once
// The graphics function interface: how the game, the engine's subsystems and the frame loop reach
// the graphics device. Every function works on the one device (PSGLGraphics.h) and the screen record;
// before grInit (and after grTerm) they do nothing and read as zero or null. Render-surface functions
// (grBindBackBuffer, grGetCurrentSurface ...) are in graphics/gpu/Surface.h, graphics memory in
// graphics/gpu/GrMemory.h, the matrix stacks in graphics/matrix/MatrixStack.h. Main thread only.

#include <cstdint>

#include "graphics/gpu/LibWinTypes.h"
#include "graphics/gpu/ShaderDriver.h"
#include "graphics/math/VectorMath.h"
#include "graphics/matrix/CameraView.h"

class CSurface;

// The display size and the default camera.
struct ScreenRecord {
  int32_t width;
  int32_t height;
  float aspect;
  float fov;  // degrees
  float nearZ;
  float farZ;
  CameraView camera;
  // State of a 2D-section pair the game does not use.
  uint8_t sectionNesting;
  int32_t sectionCount;
  float virtualHeight;
  float insets[4];
  float scale[2];
};

// Start-up, frame and shutdown -----------------------------------------------------------------------------
// Creates the device when none exists and initialises it: back buffers of backWidth by backHeight, the
// display size for viewports; the first back buffer starts cleared. The last two values have no
// effect. 0, or -1 when the device cannot be initialised.
int32_t grInit(int32_t backWidth, int32_t backHeight, int32_t displayWidth, int32_t displayHeight,
               uint32_t flags, int32_t count);
// Built-in screen driver, offscreen surfaces and renderer defaults; 0, or -1 when the built-in
// programs cannot be loaded. The values have no effect.
int32_t grSetupRenderer(const void* programs, int32_t a, int32_t b);
// Frees the screen record and takes the device down; the next grInit makes a new one.
int32_t grTerm();
void grFrameEnd();
// Stored; 60 when below 0.00001.
void grSetFrameRate(float rate);
float grGetFrameRate();
// For the next flip only (below 1 becomes 1).
void grSetSwapInterval(int32_t interval);
int32_t grGetSwapInterval();
void grSetFrameFlag(uint8_t flag);
uint8_t grGetFrameFlag();
int32_t grGetScreenWidth();
int32_t grGetScreenHeight();
ScreenRecord* grGetScreenRecord();
// Each clamped to 0.5..2.
void grSetResolutionScale(float x, float y);

// Targets, scenes and state
// ----------------------------------------------------------------------------------
LibWinContext* grGetContext();
LibWinShaderPatcher* grGetShaderPatcher();
void grSelectDefaultTarget();
void grSetRenderTarget(LibWinRenderTarget* target, LibWinColorSurface* color,
                       LibWinDepthStencilSurface* depthStencil, int32_t kind);
LibWinRenderTarget* grGetCurrentRenderTarget();
// The same, under the name other subsystems use.
LibWinRenderTarget* grGetColorSurface();
LibWinColorSurface* grGetCurrentColorSurface();
LibWinDepthStencilSurface* grGetDepthStencil();
void* grGetDisplaySync();
// Null: the back buffers' pixels live in GL textures.
void* grGetDisplayBuffer();
LibWinColorSurface* grGetBackBufferSurface();
int32_t grGetTargetKind();
void grBeginScene(uint32_t flags);
void grEndScene();
// The open scene draws into this target and colour surface (CPSGLGraphics::DrawsInto).
bool grDrawsInto(const LibWinRenderTarget* target, const LibWinColorSurface* color);
void grSetCoordScaling(uint8_t on);
uint8_t grGetCoordScaling();
void grSetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void grSetRegionClip(int32_t x, int32_t y, int32_t width, int32_t height);
// 0 never .. 0x1C00000 always in steps of 0x400000; front and back.
void grSetDepthFunc(uint32_t compare);
void grSetDepthWrite(uint8_t on);
// 0 none, 1 back faces, 2 front faces.
void grSetCullMode(uint32_t mode);
// Bit 0 colour, bit 1 depth and stencil.
void grClear(uint32_t flags);
void grClearEx(uint8_t color, uint8_t depthStencil);
void grClearStencil(uint8_t reference);
void grSetClearColor(float r, float g, float b, float a);
void grSetClearColorEx(float r, float g, float b, float a);
void grGetClearColor(float* out);
// Cull back faces; viewport and region clip over the display size.
void grSetDefaultState();
void grSetRenderFlags(uint32_t flags);
uint32_t grGetRenderFlags();
uint32_t grGetFlagBit1();

// Scene surfaces and presentation
// ----------------------------------------------------------------------------
void grBeginSceneSurface(uint8_t clear);
void grBindSceneSurface();
CSurface* grGetSceneSurface();
GpuTexture* grGetSceneTexture();
CSurface* grGetAltSceneSurface();
void grSetUseAltSceneSurface(uint8_t on);
bool grGetSceneSurfaceFlag();
void grPresentScene(uint8_t plainCopy);
// The anti-aliased presentation with alpha 1, in place of a full-screen alpha fill before
// grPresentScene; a hold taken after it is presented again the same way.
void grPresentSceneOpaque();
// Keeps the scene surface's picture for a later grPresentHeldScene (CPSGLGraphics::HoldScene).
void grHoldSceneSurface();
void grDropHeldSceneSurface();
// The held scene into the bound target as grPresentScene draws the scene; false without one.
bool grPresentHeldScene(uint8_t plainCopy);
void grDrawFullscreenFill(int32_t unused);
void grDrawTextureAA(const GpuTexture* texture, int32_t width, int32_t height);
void grDrawBackBufferCopy();

// Shadows and light camera
// -------------------------------------------------------------------------------------- Always false.
bool grBeginShadowPass();
void grEndShadowPass();
GpuTexture* grGetShadowTexture();
float grGetShadowMapWidth();
float grGetShadowMapHeight();
void grSetLightOrtho(float left, float right, float bottom, float top, float nearZ, float farZ);
// Radians.
void grSetLightPerspective(float fovY, float aspect, float nearZ, float farZ);
void grSetLightLookAt(const float* eye, const float* direction);
// Identity without a device.
const Matrix44* grGetLightViewProjection();
const Matrix44* grGetLightView();

// Post-effect values
// --------------------------------------------------------------------------------------------
void grResetPostEffects();
void grSetPostParam(int32_t n, float value);
void grSetPostExtra1(float value);
void grSetPostExtra2(float value);
void grSetDofParam1(float value);
void grSetDofParam2(float value);
void grSetDofFocus(float distance);
void grSetDepthRange(float nearZ, float farZ);

// Screen-space drivers: 1 plain, 2 textured, 3 simple textured quad.
void grSelectScreenDriver(int32_t kind);
void grSetScreenDriverTexture(const GpuTexture* texture);
void grDrawScreenQuad(const SSQuadVertex* vertices, bool alternate);
void grEndScreenDriver();
