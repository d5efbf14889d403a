#pragma once
// The sprite-animation runtime's one context: the allocators every animation object, draw object and
// player block comes from, the work allocator of the per-frame vertex and index buffers, and the two
// GPU programs with their four blend instances. Made once (the game does it in ssaGameInit) and used
// from the main thread only.

#include <cstddef>
#include <cstdint>

#include "anim2d/ssa/SsaResult.h"

struct LibWinContext;
struct LibWinShaderPatcher;
struct LibWinProgramId;
struct LibWinVertexProgram;
struct LibWinFragmentProgram;
struct LibWinParameter;


constexpr int32_t kSsaBlendTypes = 4;

constexpr const char* kSsaVertexProgramPath = "custom_shader/ssa/ssa_mv.cg";
constexpr const char* kSsaFragmentProgramPath = "custom_shader/ssa/ssa_mf.cg";

// Allocations must come back zero-filled (the parser relies on fields without chunk staying 0); the
// work allocator need not zero.
using SsaAllocFn = void* (*)(size_t size);
using SsaFreeFn = int32_t (*)(void* block);

// Where the work allocator's memory reaches the GPU. `segment` says which fill of the work memory a
// block belongs to (taken right after its allocation); `resolve` makes the bytes of such a block
// readable by the GPU for the draw about to be made and says which buffer object and byte offset hold
// them. A runtime without these draws from client memory.
struct SsaWorkGpu {
  uint32_t (*segment)() = nullptr;
  bool (*resolve)(uint32_t segment, const void* data, uint32_t bytes, uint32_t* buffer, uint32_t* offset) = nullptr;
};

struct SsaSystem;

struct SsaSystemConfig {
  SsaAllocFn keyAlloc = nullptr;  // key arrays of parsed tracks; null: the general allocator
  SsaAllocFn alloc = nullptr;     // everything else
  SsaFreeFn free = nullptr;
  SsaAllocFn workAlloc = nullptr;  // per-frame vertex and index buffers
  SsaFreeFn workFree = nullptr;
  SsaWorkGpu workGpu;
  LibWinContext* gpuContext = nullptr;
  LibWinShaderPatcher* shaderPatcher = nullptr;
  // Make and release the GPU programs (ssaSystemUseGpu in SsaPrograms.h fills these in with the two
  // handles). Left null, the runtime makes none: animations parse, evaluate and build draw objects and
  // drawing does nothing, and a program that uses only that links no GPU library.
  bool (*setupPrograms)(SsaSystem* system) = nullptr;
  void (*releasePrograms)(SsaSystem* system) = nullptr;
};

struct SsaSystem {
  LibWinContext* gpuContext;
  LibWinProgramId* vertexProgramId;
  LibWinProgramId* fragmentProgramId;
  LibWinVertexProgram* vertexProgram;
  const LibWinParameter* modelViewProj;
  const LibWinParameter* modelColor;
  LibWinFragmentProgram* fragmentPrograms[kSsaBlendTypes];
  SsaAllocFn keyAlloc;
  SsaAllocFn alloc;
  SsaFreeFn free;
  SsaAllocFn workAlloc;
  SsaFreeFn workFree;
  SsaWorkGpu workGpu;
  LibWinContext* configGpuContext;
  LibWinShaderPatcher* shaderPatcher;
  void (*releasePrograms)(SsaSystem* system);
};

// Defaults: the C library's zero-filling allocator and free, no key or work allocator, no GPU.
// 1 for null, else 0.
int32_t ssaSystemConfigInit(SsaSystemConfig* config);
// 1 for a null config or one without general allocator or free; 5 while a context exists; 4 when the
// context cannot be allocated or the programs cannot be made; else 0.
int32_t ssaSystemInit(const SsaSystemConfig* config);
// 5 without context; 4 when the free callback refuses the context, else 0.
int32_t ssaSystemTerm();
SsaSystem* ssaGetSystem();

// The context's allocators (null, or 1, without a context).
void* ssaAllocKeys(size_t size);
void* ssaAllocMem(size_t size);
int32_t ssaFreeMem(void* block);
// Frees *block when set and clears it; the free's result, 0 when there was nothing to free.
int32_t ssaFreeAndClear(void** block);
void* ssaWorkAlloc(size_t size);
int32_t ssaWorkFree(void* block);
// The work memory's segment right now (0 without GPU hooks).
uint32_t ssaWorkSegment();
// See SsaWorkGpu::resolve; false without hooks.
bool ssaWorkResolve(uint32_t segment, const void* data, uint32_t bytes, uint32_t* buffer, uint32_t* offset);
LibWinContext* ssaGetGpuContext();
LibWinShaderPatcher* ssaGetShaderPatcher();

