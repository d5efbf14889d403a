/*
 * Manages GL buffers that the CPU refills while the GPU may still be reading them, along with the
 * fences that tell when it has finished. A streamed buffer is created once, then orphaned and
 * written in turn, with each step going through the copy-write target and leaving that target
 * unbound. A mapped buffer has no orphaning step, so its creation depends on fences being
 * available. Storage requests are counted both in a local total and, for streamed buffers, in the
 * shared GL call counters.
 */
#include "graphics/gpu/LibWinStreamBuffer.h"

#include <GL/glew.h>

#include <cstring>

#include "base/Log.h"
#include "graphics/gpu/LibWinInternal.h"
#include "platform/gpu/GlCallCounts.h"
#include "platform/gpu/GlDriverTime.h"
#include "platform/gpu/GlSync.h"

namespace {

// Counts requests rather than successes: it rises before the outcome of a creation is looked at.
uint64_t gStorageCount = 0;

}  // namespace

bool libWinStreamBufferCreate(uint32_t bytes, uint32_t* outName) {
  if (outName == nullptr) return false;
  *outName = 0;
  GLuint name = 0;
  glGenBuffers(1, &name);
  if (name == 0) {
    QV_LOG_ERROR("gpu: no streamed buffer object");
    return false;
  }
  // Errors left by earlier GL calls are cleared so that the check below judges this allocation
  // alone.
  libWinDrainGlErrors();
  // The copy target leaves the array and element bindings that drawing relies on alone.
  glBindBuffer(GL_COPY_WRITE_BUFFER, name);
  {
    platform::gpu::GlDriverScope driverTime;
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
  }
  ++gStorageCount;
  ++platform::gpu::glCalls().bufferStorage;
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  // On failure the name is given back and the caller's output stays 0, which the other functions
  // here treat as no buffer.
  if (libWinCheckGl("streamed buffer storage") != 0) {
    glDeleteBuffers(1, &name);
    return false;
  }
  *outName = name;
  return true;
}

void libWinStreamBufferDelete(uint32_t name) {
  if (name == 0) return;
  const GLuint n = name;
  glDeleteBuffers(1, &n);
}

// The name survives, so a caller need not hand out a new one; only the storage behind it is
// replaced, and its size may differ from the one before.
bool libWinStreamBufferOrphan(uint32_t name, uint32_t bytes) {
  if (name == 0) return false;
  glBindBuffer(GL_COPY_WRITE_BUFFER, name);
  {
    platform::gpu::GlDriverScope driverTime;
    glBufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(bytes), nullptr, GL_STREAM_DRAW);
  }
  ++gStorageCount;
  ++platform::gpu::glCalls().bufferStorage;
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  return true;
}

bool libWinStreamBufferWrite(uint32_t name, uint32_t offset, const void* data, uint32_t bytes) {
  if (name == 0 || data == nullptr) return false;
  // GL rejects a mapping of length zero, so an empty write succeeds before anything is bound.
  if (bytes == 0) return true;
  glBindBuffer(GL_COPY_WRITE_BUFFER, name);
  {
    platform::gpu::GlDriverScope driverTime;
    // Unsynchronized: the range is not read by any draw issued before (see the header), so the driver
    // need not finish those draws first, which a plain sub-data write into a buffer the frame has
    // drawn from makes a software driver do.
    void* to = glMapBufferRange(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes),
                                GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_RANGE_BIT | GL_MAP_UNSYNCHRONIZED_BIT);
    if (to != nullptr) {
      std::memcpy(to, data, bytes);
      if (glUnmapBuffer(GL_COPY_WRITE_BUFFER) != GL_TRUE) {
        // The store was lost while mapped (a display mode change): write it again the plain way.
        glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
      }
    } else {
      // The failed mapping left a GL error behind; it is dropped here so that a later check
      // elsewhere does not report it as its own.
      libWinDrainGlErrors();
      glBufferSubData(GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(bytes), data);
    }
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  return true;
}

bool libWinMappedBufferCreate(uint32_t bytes, uint32_t* outName, void** outMemory) {
  if (outName == nullptr || outMemory == nullptr) return false;
  *outName = 0;
  *outMemory = nullptr;
  if (!libWinFencesAvailable() || bytes == 0) return false;
  GLuint name = 0;
  const bool mapped = platform::gpu::mapPersistentBuffer(static_cast<GLsizeiptr>(bytes), true, &name, outMemory);
  // Counted even when the mapping failed, as the driver was asked either way.
  ++gStorageCount;
  if (!mapped) return false;
  *outName = name;
  return true;
}

uint64_t libWinStreamBufferStorageCount() { return gStorageCount; }

// GLEW leaves an entry point null when the driver lacks it, so all three pointers are tested
// before a fence is used.
bool libWinFencesAvailable() { return glFenceSync != nullptr && glClientWaitSync != nullptr && glDeleteSync != nullptr; }

LibWinFence* libWinFenceInsert() {
  if (!libWinFencesAvailable()) return nullptr;
  GLsync sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
  // LibWinFence is just the GLsync pointer under an opaque type, which keeps GL types out of the
  // header; the functions below cast it back.
  return reinterpret_cast<LibWinFence*>(sync);
}

void libWinFenceFinish(LibWinFence* fence) {
  if (fence == nullptr) return;
  // A failed wait is only logged, so the caller goes on as if the fence had been passed.
  if (!platform::gpu::finishFence(reinterpret_cast<GLsync>(fence))) QV_LOG_WARN("gpu: waiting for a fence failed");
}

void libWinFenceDelete(LibWinFence* fence) {
  if (fence != nullptr) glDeleteSync(reinterpret_cast<GLsync>(fence));
}
