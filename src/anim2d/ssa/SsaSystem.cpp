/*
 * Holds the single runtime context and routes the sprite code's memory and GPU requests through
 * the hooks its owner configured. ssaSystemConfigInit fills in defaults, ssaSystemInit copies the
 * configuration into a context and runs program setup, and ssaSystemTerm undoes both. The helpers
 * read gSystem on each call and return null, zero, false or an error code while there is none.
 */
#include "anim2d/ssa/SsaSystem.h"

#include <cstdlib>
#include <cstring>

#include "base/Log.h"

namespace {

SsaSystem* gSystem = nullptr;

// Asks for at least one byte, so a null result means out of memory even for size 0.
void* defaultAlloc(size_t size) { return std::calloc(1, size == 0 ? 1 : size); }

int32_t defaultFree(void* block) {
  std::free(block);
  return 0;
}

}  // namespace

int32_t ssaSystemConfigInit(SsaSystemConfig* config) {
  if (config == nullptr) return kSsaBadArgument;
  *config = SsaSystemConfig{};
  config->alloc = defaultAlloc;
  config->free = defaultFree;
  return kSsaDone;
}

int32_t ssaSystemInit(const SsaSystemConfig* config) {
  if (config == nullptr || config->alloc == nullptr || config->free == nullptr) return kSsaBadArgument;
  // One context at a time: a second init fails with "already present" and leaves the first
  // untouched.
  if (gSystem != nullptr) return kSsaMissing;
  auto* system = static_cast<SsaSystem*>(config->alloc(sizeof(SsaSystem)));
  if (system == nullptr) {
    QV_LOG_ERROR("ssa: no memory for the runtime context");
    return kSsaNoMemory;
  }
  // A configured allocator need not return zeroed memory, and ssaSystemReleaseShaders relies on
  // null for handles that were never made.
  std::memset(static_cast<void*>(system), 0, sizeof(SsaSystem));
  system->keyAlloc = config->keyAlloc != nullptr ? config->keyAlloc : config->alloc;
  system->alloc = config->alloc;
  system->free = config->free;
  system->workAlloc = config->workAlloc;
  system->workFree = config->workFree;
  system->workGpu = config->workGpu;
  system->configGpuContext = config->gpuContext;
  system->shaderPatcher = config->shaderPatcher;
  system->releasePrograms = config->releasePrograms;
  // Published before program setup, because ssaSystemTerm finds the context through gSystem when
  // setup fails.
  gSystem = system;
  if (config->setupPrograms != nullptr && !config->setupPrograms(system)) {
    ssaSystemTerm();
    return kSsaNoMemory;
  }
  return kSsaDone;
}

int32_t ssaSystemTerm() {
  if (gSystem == nullptr) return kSsaMissing;
  SsaSystem* system = gSystem;
  // Runs while the context is still published, so the hook can use the helpers below.
  if (system->releasePrograms != nullptr) system->releasePrograms(system);
  gSystem = nullptr;
  return system->free(system) != 0 ? kSsaNoMemory : kSsaDone;
}

SsaSystem* ssaGetSystem() { return gSystem; }

void* ssaAllocKeys(size_t size) { return gSystem != nullptr ? gSystem->keyAlloc(size) : nullptr; }

void* ssaAllocMem(size_t size) { return gSystem != nullptr ? gSystem->alloc(size) : nullptr; }

// Needs the runtime: after ssaSystemTerm a block is not freed and the call returns 5, so release
// blocks first.
int32_t ssaFreeMem(void* block) {
  if (gSystem == nullptr) return kSsaMissing;
  return block != nullptr ? gSystem->free(block) : 0;
}

int32_t ssaFreeAndClear(void** block) {
  if (block == nullptr || *block == nullptr) return 0;
  const int32_t result = ssaFreeMem(*block);
  *block = nullptr;
  return result;
}

void* ssaWorkAlloc(size_t size) {
  return gSystem != nullptr && gSystem->workAlloc != nullptr ? gSystem->workAlloc(size) : nullptr;
}

// Unlike ssaFreeMem, a missing runtime or hook counts as success.
int32_t ssaWorkFree(void* block) {
  if (gSystem == nullptr || gSystem->workFree == nullptr || block == nullptr) return 0;
  return gSystem->workFree(block);
}

uint32_t ssaWorkSegment() {
  return gSystem != nullptr && gSystem->workGpu.segment != nullptr ? gSystem->workGpu.segment() : 0;
}

// Without a hook it returns false and leaves buffer and offset unwritten.
bool ssaWorkResolve(uint32_t segment, const void* data, uint32_t bytes, uint32_t* buffer, uint32_t* offset) {
  return gSystem != nullptr && gSystem->workGpu.resolve != nullptr &&
         gSystem->workGpu.resolve(segment, data, bytes, buffer, offset);
}

// Reads the configured context, which is set even when no program setup ran.
LibWinContext* ssaGetGpuContext() { return gSystem != nullptr ? gSystem->configGpuContext : nullptr; }

LibWinShaderPatcher* ssaGetShaderPatcher() { return gSystem != nullptr ? gSystem->shaderPatcher : nullptr; }
