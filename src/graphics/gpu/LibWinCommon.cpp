#include <GL/glew.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "base/Log.h"
#include "graphics/gpu/LibWinInternal.h"

namespace {

constexpr size_t kSharedScratchBytes = size_t{16} << 20;

struct ScratchBuffers {
  std::unique_ptr<uint8_t[]> shared;
  std::unique_ptr<uint8_t[]> temporary;
};

ScratchBuffers& scratch() {
  static ScratchBuffers s;
  return s;
}

}  // namespace

void libWinCallerError(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  QV_LOG_ERROR("gpu caller error: %s", text);
}

void libWinDrainGlErrors() {
  // Bounded: without a context some drivers report an error on every call.
  for (int i = 0; i < 32 && glGetError() != GL_NO_ERROR; ++i) {
  }
}

uint32_t libWinCheckGl(const char* what) {
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) QV_LOG_ERROR("gpu: %s failed (GL error 0x%04X)", what, error);
  return error;
}

uint8_t* libWinScratch(size_t bytes) {
  ScratchBuffers& s = scratch();
  if (bytes <= kSharedScratchBytes) {
    if (s.shared == nullptr) s.shared.reset(new (std::nothrow) uint8_t[kSharedScratchBytes]);
    return s.shared.get();
  }
  QV_LOG_DEBUG("! DXT_FIX_MEM_SIZE Range Over");
  s.temporary.reset(new (std::nothrow) uint8_t[bytes]);
  return s.temporary.get();
}

void libWinScratchDone() { scratch().temporary.reset(); }

LibWinTextureBindingGuard::LibWinTextureBindingGuard() {
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  previous_ = name;
}

LibWinTextureBindingGuard::~LibWinTextureBindingGuard() {
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_));
}

void libWinSelectUnit(int32_t unit) { glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit)); }

void libWinSetTexturing2D(int32_t unit, bool on) {
  static GLint fixedUnits = 0;
  if (fixedUnits == 0) {
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &fixedUnits);
    if (fixedUnits <= 0) fixedUnits = 1;
  }
  if (unit >= fixedUnits) return;
  if (on) {
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
}
