// The interface's entry points that have nothing to do over OpenGL.

#include <cstdlib>

#include "graphics/gpu/LibWinInternal.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"

namespace {

// Values kept for the caller by libWinSetSlot, zero until set; nothing here interprets them.
uintptr_t gSlots[32] = {};

}  // namespace

int32_t libWinInitialize(const void* params) {
  (void)params;
  return 0;
}

// The host memory is released with free, so it must have come from malloc; clearing the pointer
// keeps a second call with the same params from freeing it again. The context handed out is the
// one libWinCgInit made, or null before that call.
int32_t libWinCreateContext(LibWinContextParams* params, LibWinContext** out) {
  if (params != nullptr) {
    std::free(params->hostMemory);
    params->hostMemory = nullptr;
  }
  if (out != nullptr) *out = libWinGetContext();
  return 0;
}

// The answer is 1 whatever the description holds, so a caller that allocates this many bytes never
// asks for an empty block.
int32_t libWinGetRenderTargetMemSize(const LibWinRenderTargetDesc* desc, uint32_t* outSize) {
  (void)desc;
  if (outSize != nullptr) *outSize = 1;
  return 0;
}

// Success comes with a null object, so a caller must not take null as a failure.
int32_t libWinCreateSyncObject(void** out) {
  if (out != nullptr) *out = nullptr;
  return 0;
}

int32_t libWinCreateShaderPatcher(const void* params, LibWinShaderPatcher** out) {
  (void)params;
  if (out != nullptr) *out = libWinNewShaderPatcher();
  return 0;
}

int32_t libWinDepthStencilSurfaceInit(LibWinDepthStencilSurface* surface, uint32_t format, uint32_t type,
                                      uint32_t strideInSamples, void* depthData, void* stencilData) {
  (void)surface;
  (void)format;
  (void)type;
  (void)strideInSamples;
  (void)depthData;
  // Separate stencil memory is only logged; the call still returns 0.
  if (stencilData != nullptr) libWinCallerError("a depth/stencil surface with separate stencil memory");
  return 0;
}

void libWinInitNoOp1(LibWinContext* context, float value) {
  (void)context;
  (void)value;
}

void libWinInitNoOp2(LibWinContext* context, uint32_t value) {
  (void)context;
  (void)value;
}

void libWinInitNoOp3(LibWinContext* context, uint32_t value) {
  (void)context;
  (void)value;
}

void libWinSurfaceNoOp1() {}

void libWinSurfaceNoOp2(LibWinColorSurface* surface, uint32_t mode) {
  (void)surface;
  (void)mode;
}

// The offset is left unwritten, so a caller that reads it must have set it beforehand.
int32_t libWinMapVertexProgramMemory(void* memory, uint32_t size, uint32_t* outOffset) {
  (void)memory;
  (void)size;
  (void)outOffset;
  return 0;
}

int32_t libWinMapFragmentProgramMemory(void* memory, uint32_t size, uint32_t* outOffset) {
  (void)memory;
  (void)size;
  (void)outOffset;
  return 0;
}

// Unlike the mapping call this logs an error, yet it also returns 0.
int32_t libWinUnmapVertexProgramMemory(void* memory) {
  (void)memory;
  libWinCallerError("unmapping vertex program memory");
  return 0;
}

int32_t libWinUnmapFragmentProgramMemory(void* memory) {
  (void)memory;
  libWinCallerError("unmapping fragment program memory");
  return 0;
}

int32_t libWinDisplayQueueAdd(const void* a, const void* b, const void* c) {
  (void)a;
  (void)b;
  (void)c;
  return 0;
}

// The context stays alive here; libWinCgRelease deletes it.
int32_t libWinDestroyContext(LibWinContext* context) {
  (void)context;
  return 0;
}

// Only the kept target textures go. Programs, their instances and the context last until
// libWinCgRelease.
int32_t libWinTerminate() {
  libWinReleaseKeptTargets();
  return 0;
}

void libWinStateNoOp(LibWinContext* context, uint32_t code) {
  (void)context;
  (void)code;
}

void libWinSetViewportEnable(LibWinContext* context, uint32_t enable) {
  (void)context;
  (void)enable;
}

void libWinSetRegionClip(LibWinContext* context, uint32_t mode, uint32_t x, uint32_t y, uint32_t width,
                         uint32_t height) {
  (void)context;
  (void)mode;
  (void)x;
  (void)y;
  (void)width;
  (void)height;
}

int32_t libWinSetVertexUniformBuffer(LibWinContext* context, uint32_t index, const void* buffer) {
  (void)context;
  (void)index;
  (void)buffer;
  return 0;
}

int32_t libWinSetFragmentUniformBuffer(LibWinContext* context, uint32_t index, const void* buffer) {
  (void)context;
  (void)index;
  (void)buffer;
  return 0;
}

uint32_t libWinTextureGetFormat(const GpuTexture* slot) {
  (void)slot;
  return 0;
}

void libWinTextureSetMipFilter(GpuTexture* slot, uint32_t mode) {
  (void)slot;
  (void)mode;
}

void libWinStencilNoOp() {}

// Logs and returns normally, so the caller carries on.
void libWinUnsupported() { libWinCallerError("an entry point with no equivalent here"); }

void libWinUnsupported2() { libWinCallerError("an entry point with no equivalent here"); }

// Slots 0 to 31 are stored; a value for slot -1 or 32 is dropped without a message.
void libWinSetSlot(uintptr_t value, int32_t slot) {
  if (slot >= 0 && slot < 32) gSlots[slot] = value;
}

// A slot out of range reads as 0, the same as one that was never set.
uintptr_t libWinGetSlot(int32_t slot) { return slot >= 0 && slot < 32 ? gSlots[slot] : 0; }

void libWinDebugPrint(const char* message) { (void)message; }

int32_t libWinLogStub() { return 0; }
