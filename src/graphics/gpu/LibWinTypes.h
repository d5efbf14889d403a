#pragma once
// Records of the GPU interface layer: the console-style GPU command interface the renderer is
// written against, implemented over OpenGL. Texture, render-target and program entry points are in
// LibWinTexture.h and LibWinProgram.h, states and drawing in LibWinState.h. Everything belongs to
// the main thread, which owns the GL context.
//
// Caller errors (an unsupported code) are logged as errors and the layer goes on with the fallback
// each entry point names.

#include <cstdint>
#include <vector>

namespace platform::gpu {
struct Program;
struct ProgramParameter;
}  // namespace platform::gpu

// One GL texture.
struct LibWinTexture {
  uint32_t pixelBuffer = 0;  // GL pixel-buffer object, 0 until the first lock
  uint32_t glName = 0;
  int32_t wrapU = 0;  // GL wrap values last set
  int32_t wrapV = 0;
  // GL filters last set and the sampled internal format: with the wrap values and the size, what a
  // driver that builds code per sampler state keys that code on.
  int32_t minFilter = 0x2601;  // GL_LINEAR
  int32_t magFilter = 0x2601;
  uint32_t format = 0;
  uint32_t width = 0;  // texels of level 0
  uint32_t height = 0;
  bool renderTarget = false;  // attached as a colour buffer
  uint32_t mipCount = 0;      // as passed at creation
  void* mapped = nullptr;     // the pixel buffer's CPU view while locked
  // A texture made without pixels gets its zeroed level 0 on first use (drawn into, sampled, shown,
  // written or read), so that surfaces a run never touches cost the driver nothing: the GL internal
  // format of that level, 0 once it exists.
  mutable uint32_t pendingFormat = 0;
  // Level 0 came from a released render target of the same size and format: making it only clears it.
  mutable bool keptStorage = false;
  // Level 0 is made opaque black rather than zero.
  bool startsOpaqueBlack = false;
  uint32_t storageFormat = 0;  // the GL internal format of a pixel-less texture's level 0
  // The pixel buffer was given back after an upload: the next lock starts from the texture's pixels.
  bool lockBufferReleased = false;
};

// The caller's texture slot; texture entry points take a pointer to it.
struct GpuTexture {
  LibWinTexture* texture;
};

// Colour-surface description; libWinColorSurfaceInit zeroes it and may give it a texture.
struct LibWinColorSurface {
  GpuTexture texture;
  uint32_t colorFormat;
  uint32_t surfaceType;
  uint32_t scaleMode;
  uint32_t outputRegisterSize;
  uint32_t width;
  uint32_t height;
  uint32_t strideInPixels;
  void* data;
};

struct LibWinDepthStencilSurface {
  uint32_t format;
  uint32_t type;
  uint32_t strideInSamples;
  void* depthData;
  void* stencilData;
};

// The interface's 16-byte render-target description.
struct LibWinRenderTargetDesc {
  uint32_t flags;
  uint16_t width;
  uint16_t height;
  uint16_t scenesPerFrame;
  uint16_t multisampleMode;
  int32_t memBlock;
};
static_assert(sizeof(LibWinRenderTargetDesc) == 16);

struct LibWinDepthBuffer;  // LibWinRenderTarget.cpp

struct LibWinRenderTarget {
  // flags, width, height, scenes per frame, multisample mode, memory block (the last three unused).
  uint32_t desc[6];
  uint32_t depthStencil;  // renderbuffer, 0 for none
  // The renderbuffer's storage, pending clears and the targets drawing with it (several may share
  // it: the last one destroyed deletes it); null without one.
  LibWinDepthBuffer* depth = nullptr;
  uint32_t framebuffer;
  // Viewports drawn into this target are in its own pixels (render surfaces). Otherwise (the back
  // buffers) they are in logical-screen units that the draw scales by the render scale.
  bool pixelViewports;
};

// ---- Programs ---------------------------------------------------------------------------------------

constexpr int kLibWinMaxParameters = 64;
constexpr int kLibWinParameterNameSize = 64;
constexpr int kLibWinPathSize = 256;
constexpr int kLibWinTableSlots = 512;

struct LibWinParameter {
  const platform::gpu::ProgramParameter* handle;
  int32_t category;  // 1 numeric, 2 sampler, 0 anything else
  int32_t typeCode;  // 1 float .. 5 float4x4, 6 .. 10 samplers, 0 other
  bool uniform;
  int32_t semanticCategory;  // 0 DUMMY .. 7 TEXCOORD
  int32_t semanticIndex;
  int32_t index;  // position in the table
  char name[kLibWinParameterNameSize];
};

struct LibWinProgram {
  platform::gpu::Program* handle;  // null when the source did not compile
  LibWinParameter parameters[kLibWinMaxParameters];
  int32_t parameterCount;
  char path[kLibWinPathSize];
  int32_t refCount;  // instances using it
  int32_t slot;      // -1 when the table was full
  bool fragment;
};

// Program id: one word holding the program.
struct LibWinProgramId {
  LibWinProgram* program;
};

// Remembers the program registered last.
struct LibWinShaderPatcher {
  LibWinProgram* last;
};

// The interface's 10-byte vertex attribute descriptor. `format` is replaced in place by the GL type
// when an instance is created.
struct LibWinVertexAttribute {
  uint16_t streamIndex;
  uint16_t offset;
  uint16_t format;  // 0 u8, 1 s8, 2 u16, 3 s16, 8 half, 9 float
  uint8_t componentCount;
  uint8_t unused;
  uint16_t regIndex;  // parameter index in the program's table
};
static_assert(sizeof(LibWinVertexAttribute) == 10);

struct LibWinVertexStream {
  uint16_t stride;
  uint16_t indexSource;
};
static_assert(sizeof(LibWinVertexStream) == 4);

// The interface's 4-byte blend description: byte 0 colour mask (bit 0 alpha, 1 red, 2 green, 3 blue);
// byte 1 low nibble the function (0 off, 1 add, 2 subtract, 3 reverse subtract); byte 2 colour source
// factor (low nibble) and destination factor (high nibble); byte 3 the same for alpha.
struct LibWinBlendInfo {
  uint8_t colorMask;
  uint8_t function;
  uint8_t colorFactors;
  uint8_t alphaFactors;
};
static_assert(sizeof(LibWinBlendInfo) == 4);

struct LibWinBlendState {
  uint32_t colorMask;  // bit 0 alpha, 1 red, 2 green, 3 blue
  uint32_t equation;   // GL value; 0 = blending off
  uint32_t srcColor;
  uint32_t dstColor;
  uint32_t srcAlpha;  // kept, not applied: both pairs blend with the colour factors
  uint32_t dstAlpha;
  int32_t alphaTestMode;  // 1 pass alpha >= 0 (every fragment), 0 pass alpha > 0
};

struct LibWinVertexProgram {
  LibWinProgram* program;
  std::vector<LibWinVertexAttribute> attributes;
  std::vector<LibWinVertexStream> streams;
  int32_t slot;
};

struct LibWinFragmentProgram {
  LibWinProgram* program;
  LibWinBlendState blend;
  int32_t slot;
};

// ---- Context ----------------------------------------------------------------------------------------

constexpr int kLibWinContextSlots = 32;

struct LibWinTextureBinding {
  const platform::gpu::ProgramParameter* sampler;
  int32_t unit;
  uint32_t glName;
  bool applied;
};

struct LibWinContext {
  bool latestVertexProfile;  // the context offers the GLSL version of the built-in programs
  bool latestFragmentProfile;

  int32_t attributes[kLibWinContextSlots];  // locations of the enabled vertex inputs
  int32_t attributeCount;

  LibWinTextureBinding textures[kLibWinContextSlots];
  int32_t textureCount;
  // Units (bit per unit) whose textures a fragment reset let go: the next draw unbinds those it does
  // not bind again, so a texture kept from one draw to the next is not unbound and bound in between.
  uint32_t unitsToClear;

  LibWinVertexProgram* vertexProgram;
  bool vertexBound;
  LibWinFragmentProgram* fragmentProgram;
  bool fragmentBound;

  bool vertexBufferMode;  // streams point into a buffer object
  uint32_t indexBuffer;

  // As stored by libWinSetViewport.
  float viewportXOffset;
  float viewportYOffset;
  float viewportXScale;
  float viewportYScale;
  // The viewports given are back-buffer pixels even on the screen (a 960-wide one is not the whole
  // screen); set around draws that place themselves, such as portraits.
  bool pixelViewports;
  // x, y, width, height last applied by libWinDrawElementsEx.
  float lastViewport[4];

  LibWinRenderTarget* renderTarget;
  LibWinTexture* renderTexture;
};
