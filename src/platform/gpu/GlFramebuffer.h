#pragma once
// The draw framebuffer GL has bound, as the program last bound it. Binding a target is deferred to
// the first draw or clear into it (a software driver hands its finished pass to the rasterizer
// threads whenever the framebuffer changes between draws), so every framebuffer bind of the program
// goes through this record: one that would bind what is bound already is skipped.

#include <GL/glew.h>

#include <cstdint>

#include "platform/display/Display.h"
#include "platform/gpu/GlCallCounts.h"

namespace platform::gpu {

struct GlFramebufferBinding {
  uint64_t epoch = ~uint64_t{0};  // the GL context the record is of
  bool known = false;        // false: GL's binding is not what the record says (next bind is made)
  uint32_t framebuffer = 0;  // 0: the window
  uint32_t color = 0;        // GL name of the colour texture attached to it, 0 for the window
};

inline GlFramebufferBinding& glFramebufferBinding() {
  static GlFramebufferBinding binding;
  const uint64_t epoch = platform::display::glContextEpoch();
  if (binding.epoch != epoch) binding = GlFramebufferBinding{epoch};
  return binding;
}

// Binds framebuffer `name` (0 the window) unless the record has it bound with that colour texture;
// true when it bound (the caller then attaches what it needs).
inline bool glBindDrawFramebuffer(uint32_t name, uint32_t color) {
  GlFramebufferBinding& b = glFramebufferBinding();
  if (b.known && b.framebuffer == name && b.color == color) return false;
  ++glCalls().targetBinds;
  glPassStarted();
  glFragmentStateChanged(kGlFragmentTarget);
  glBindFramebuffer(GL_FRAMEBUFFER, name);
  b.known = true;
  b.framebuffer = name;
  b.color = color;
  return true;
}

// The window's framebuffer, for code that draws or clears there itself.
inline void glBindWindowFramebuffer() { glBindDrawFramebuffer(0, 0); }

// GL's binding may differ from the record (a framebuffer or an attached texture deleted).
inline void glForgetFramebufferBinding() { glFramebufferBinding().known = false; }

}  // namespace platform::gpu
