#pragma once
// GPU interface layer: depth, stencil and cull state, the indexed draw with the mapping of the
// interface's viewport transform onto the render target, presentation of the finished frame into
// the window, and the interface's entry points that have nothing to do here.

#include <cstdint>

#include "graphics/gpu/LibWinTypes.h"

// Depth compare: never, less, equal, less-or-equal, greater, not-equal, greater-or-equal, always.
constexpr uint32_t kLibWinDepthNever = 0;
constexpr uint32_t kLibWinDepthLess = 0x400000;
constexpr uint32_t kLibWinDepthAlways = 0x1C00000;
constexpr uint32_t kLibWinDepthWriteEnabled = 0;
constexpr uint32_t kLibWinDepthWriteDisabled = 0x100000;
// Stencil compare: 0 never, 0x2000000 less ... 0xE000000 always, in steps of 0x2000000.
constexpr uint32_t kLibWinStencilAlways = 0xE000000;
// Stencil operations: 1 zero, 2 replace, 3 increment, 4 decrement, 5 invert, 6 and 7 wrapping; else keep.
constexpr uint32_t kLibWinStencilReplace = 2;
constexpr uint32_t kLibWinPrimTriangles = 0;
constexpr uint32_t kLibWinPrimLines = 0x4000000;
constexpr uint32_t kLibWinPrimPoints = 0x8000000;
constexpr uint32_t kLibWinPrimTriangleStrip = 0xC000000;
constexpr uint32_t kLibWinPrimTriangleFan = 0x10000000;
constexpr uint32_t kLibWinIndex16 = 0;
constexpr uint32_t kLibWinIndex32 = 0x1000000;

// States -----------------------------------------------------------------------------------------------
// 0 off, 1 back faces, 2 front faces; anything else is a caller error and changes nothing.
void libWinSetCullMode(LibWinContext* context, uint32_t code);
// Front and back act on the one GL depth mask; other codes change nothing.
void libWinSetFrontDepthWriteEnable(LibWinContext* context, uint32_t code);
void libWinSetBackDepthWriteEnable(LibWinContext* context, uint32_t code);
// Depth testing on with the compare; an unlisted code changes nothing. The back variant turns depth
// testing off for "always".
void libWinSetFrontDepthFunc(LibWinContext* context, uint32_t code);
void libWinSetBackDepthFunc(LibWinContext* context, uint32_t code);
// One reference byte serves every stencil call, as reference and as read mask; front and back share
// the one GL stencil state. The write mask is left alone.
void libWinSetFrontStencilRef(LibWinContext* context, uint32_t reference);
void libWinSetBackStencilRef(LibWinContext* context, uint32_t reference);
void libWinSetFrontStencilFunc(LibWinContext* context, uint32_t compare, uint32_t stencilFail,
                               uint32_t depthFail, uint32_t depthPass, uint8_t compareMask,
                               uint8_t writeMask);
void libWinSetBackStencilFunc(LibWinContext* context, uint32_t compare, uint32_t stencilFail,
                              uint32_t depthFail, uint32_t depthPass, uint8_t compareMask, uint8_t writeMask);
// Stored; applied at the next draw.
void libWinSetViewport(LibWinContext* context, float xOffset, float xScale, float yOffset, float yScale);
// Viewports in the bound target's pixels also on the screen, until turned off (LibWinContext::pixelViewports).
void libWinSetPixelViewports(LibWinContext* context, bool on);

// The rectangle a draw applies for a viewport transform: x = xOffset - xScale, y = yOffset + yScale,
// width = 2 xScale, height = -2 yScale. On a screen target (a back buffer, or the window when no
// target is bound) widths of exactly 960 or 1280 scale width and height by the render scale, and a
// width of render scale x 1280 then moves y down by render scale x 176. A target whose viewports are
// in its own pixels (a render surface) takes the rectangle as it is, whatever its width.
void libWinTargetViewportRect(float xOffset, float xScale, float yOffset, float yScale, float renderScale,
                              bool screenTarget, int32_t out[4]);
// The same for a screen target.
void libWinViewportRect(float xOffset, float xScale, float yOffset, float yScale, float renderScale,
                        int32_t out[4]);

// Drawing ----------------------------------------------------------------------------------------------
// Applies the pending fragment textures, then draws only when both a vertex and a fragment program
// are bound. Primitive and index codes outside the lists are caller errors (triangles, 16-bit).
// Fills the viewport's rectangle of the bound target as a draw of the bound programs covering the
// viewport would when nothing blends and every test passes: colour where the colour mask lets it,
// depth (a window depth, 0 near to 1 far) and stencil when asked, through the driver's clear, which a
// software driver does many times faster than shading the pixels. Leaves the viewport as a draw
// would; nothing is filled when no programs are bound, as nothing would be drawn. False, with nothing
// done, when the viewport has no size a draw could take.
bool libWinClearViewport(LibWinContext* context, const float color[4], bool depth, float windowDepth, bool stencil,
                         uint8_t stencilValue);
// The next libWinClearViewport on a render target leaves the target as it is and keeps what it would
// have filled, which is filled when that target and texture are next bound, or the texture sampled,
// whichever comes first. A clear-only pass is a whole pass of a software driver's rasterizer threads:
// a frame's opening clear waits this way for the frame's first draw into its target. Off again after
// that clear, or with false.
void libWinDeferNextClear(bool on);
// Fills a kept clear of the texture with this GL name now, keeping the bound target.
void libWinResolveDeferredClear(uint32_t glName);
int32_t libWinDraw(LibWinContext* context, uint32_t primitive, uint32_t indexFormat, const void* indices,
                   uint32_t indexCount);
int32_t libWinDrawIndexedEx(LibWinContext* context, uint32_t primitive, uint32_t indexFormat,
                            const void* indices, uint32_t indexCount);
// As libWinDraw with the indices read from a buffer object, starting `byteOffset` bytes into it, whatever
// the vendor flag (the streamed buffers of LibWinStreamBuffer.h). Nothing for buffer 0.
int32_t libWinDrawIndicesAt(LibWinContext* context, uint32_t primitive, uint32_t indexFormat, uint32_t buffer,
                            uint32_t byteOffset, uint32_t indexCount);
// GL primitive and index type; `start` and `end` are not used. Sets viewport and scissor every time.
void libWinDrawElements(LibWinContext* context, uint32_t glMode, uint32_t start, uint32_t end, int32_t count,
                        uint32_t glType, const void* indices);
// Sets viewport and scissor only when the rectangle changed.
void libWinDrawElementsEx(LibWinContext* context, uint32_t glMode, uint32_t start, uint32_t end,
                          int32_t count, uint32_t glType, const void* indices);

// Presentation -----------------------------------------------------------------------------------------
// Draws the surface's texture into the window. In the full-screen modes the 16:9 picture is fitted
// inside the desktop on both axes and centred (bars on the short sides); windowed, it fills the
// client area.
void libWinPresentColorSurface(const LibWinColorSurface* surface);
// Where libWinPresentColorSurface puts the picture: centre, size and the window size it draws in.
struct LibWinPresentRect {
  float centerX, centerY, width, height, windowWidth, windowHeight;
};
LibWinPresentRect libWinPresentRectFor(int32_t fullScreenMode, int32_t desktopWidth, int32_t desktopHeight,
                                       float clientWidth, float clientHeight);
// The texture as a quad of width by height centred at (centerX, centerY) in a y-down window of
// windowWidth by windowHeight (the window's framebuffer, fixed pipeline); `flip` turns it upside down.
void libWinDrawBackTexture(const LibWinTexture* texture, float centerX, float centerY, float width,
                           float height, float windowWidth, float windowHeight, bool flip);
// The last libWinDrawBackTexture again without flip; nothing before the first.
void libWinRedrawBackTexture();
// The desktop size.
float libWinGetScreenWidth();
float libWinGetScreenHeight();

// Entry points with nothing to do ----------------------------------------------------------------------
struct LibWinContextParams {
  void* hostMemory;  // from std::malloc; freed by libWinCreateContext
  uint32_t hostMemorySize;
};

int32_t libWinInitialize(const void* params);
// Frees the params' host memory and hands out the layer's context (null before libWinCgInit).
int32_t libWinCreateContext(LibWinContextParams* params, LibWinContext** out);
int32_t libWinGetRenderTargetMemSize(const LibWinRenderTargetDesc* desc, uint32_t* outSize);
int32_t libWinCreateSyncObject(void** out);
// A patcher record holding 0, owned by the layer until libWinCgRelease.
int32_t libWinCreateShaderPatcher(const void* params, LibWinShaderPatcher** out);
// Nothing; a second memory block is a caller error.
int32_t libWinDepthStencilSurfaceInit(LibWinDepthStencilSurface* surface, uint32_t format, uint32_t type,
                                      uint32_t strideInSamples, void* depthData, void* stencilData);
void libWinInitNoOp1(LibWinContext* context, float value);
void libWinInitNoOp2(LibWinContext* context, uint32_t value);
void libWinInitNoOp3(LibWinContext* context, uint32_t value);
void libWinSurfaceNoOp1();
void libWinSurfaceNoOp2(LibWinColorSurface* surface, uint32_t mode);
int32_t libWinMapVertexProgramMemory(void* memory, uint32_t size, uint32_t* outOffset);
int32_t libWinMapFragmentProgramMemory(void* memory, uint32_t size, uint32_t* outOffset);
// Caller errors.
int32_t libWinUnmapVertexProgramMemory(void* memory);
int32_t libWinUnmapFragmentProgramMemory(void* memory);
int32_t libWinDisplayQueueAdd(const void* a, const void* b, const void* c);
int32_t libWinDestroyContext(LibWinContext* context);
int32_t libWinTerminate();
void libWinStateNoOp(LibWinContext* context, uint32_t code);
void libWinSetViewportEnable(LibWinContext* context, uint32_t enable);
void libWinSetRegionClip(LibWinContext* context, uint32_t mode, uint32_t x, uint32_t y, uint32_t width,
                         uint32_t height);
int32_t libWinSetVertexUniformBuffer(LibWinContext* context, uint32_t index, const void* buffer);
int32_t libWinSetFragmentUniformBuffer(LibWinContext* context, uint32_t index, const void* buffer);
// No format is ever reported.
uint32_t libWinTextureGetFormat(const GpuTexture* slot);
void libWinTextureSetMipFilter(GpuTexture* slot, uint32_t mode);
void libWinStencilNoOp();
// Caller errors.
void libWinUnsupported();
void libWinUnsupported2();
// One word of a 32-slot table that the layer itself never reads; slots outside 0..31 are ignored.
void libWinSetSlot(uintptr_t value, int32_t slot);
uintptr_t libWinGetSlot(int32_t slot);
void libWinDebugPrint(const char* message);
int32_t libWinLogStub();

// For code that switches texture units or binds textures itself, past the layer: the layer forgets
// what the units hold and sets them again at its next use.
void libWinForgetTextureUnits();
