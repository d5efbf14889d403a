#pragma once
// Buffers kept mapped for their whole life and the fences that say when the GPU is done with a range
// of them: the CPU writes in place while draws read, and reuses a range once a fence placed after its
// draws has passed. Main thread only.

#include <GL/glew.h>

#include "platform/gpu/GlCallCounts.h"
#include "platform/gpu/GlDriverTime.h"

namespace platform::gpu {

// Bounded: without a context some drivers report an error on every call.
inline void drainGlErrors() {
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

// A coherent buffer of `bytes` bytes mapped for writing (and reading when asked); false, with no
// buffer left behind, when the driver cannot keep one mapped.
inline bool mapPersistentBuffer(GLsizeiptr bytes, bool readable, GLuint* outName, void** outMemory) {
  *outName = 0;
  *outMemory = nullptr;
  if (glBufferStorage == nullptr || glMapBufferRange == nullptr || bytes <= 0) return false;
  GLuint name = 0;
  glGenBuffers(1, &name);
  if (name == 0) return false;
  drainGlErrors();
  const GLbitfield access =
      GL_MAP_WRITE_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT | (readable ? GL_MAP_READ_BIT : 0);
  glBindBuffer(GL_COPY_WRITE_BUFFER, name);
  void* memory = nullptr;
  {
    GlDriverScope driverTime;
    ++glCalls().bufferStorage;
    glBufferStorage(GL_COPY_WRITE_BUFFER, bytes, nullptr, access);
    if (glGetError() == GL_NO_ERROR) memory = glMapBufferRange(GL_COPY_WRITE_BUFFER, 0, bytes, access);
  }
  glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
  if (memory == nullptr) {
    drainGlErrors();
    glDeleteBuffers(1, &name);
    return false;
  }
  *outName = name;
  *outMemory = memory;
  return true;
}

// Waits until the GPU has passed the fence, then deletes it; false when the wait failed.
inline bool finishFence(GLsync fence) {
  GLenum status = GL_ALREADY_SIGNALED;
  {
    GlDriverScope driverTime;
    // The flush bit: a fence still in the driver's queue would otherwise never be reached.
    status = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    while (status == GL_TIMEOUT_EXPIRED) status = glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u);
  }
  glDeleteSync(fence);
  return status != GL_WAIT_FAILED;
}

}  // namespace platform::gpu
