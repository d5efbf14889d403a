#include "platform/display/Screenshot.h"

#include <GL/glew.h>

#include <cstring>

#include "platform/gpu/GlDriverTime.h"

namespace platform::display {

bool readBackBuffer(Window* window, Picture& out) {
  int width = 0, height = 0;
  if (!hasGlContext(window) || !makeCurrent(window) || !clientSize(window, width, height) || width <= 0 ||
      height <= 0) {
    return false;
  }
  out.width = width;
  out.height = height;
  out.rgba.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  GLint previousBuffer = GL_BACK, previousPack = 4, previousFramebuffer = 0;
  glGetIntegerv(GL_READ_BUFFER, &previousBuffer);
  glGetIntegerv(GL_PACK_ALIGNMENT, &previousPack);
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousFramebuffer);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  {
    platform::gpu::GlDriverScope driverTime;
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.rgba.data());
  }
  glPixelStorei(GL_PACK_ALIGNMENT, previousPack);
  glReadBuffer(static_cast<GLenum>(previousBuffer));
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousFramebuffer));
  // The window shows no alpha: a scene that leaves the back buffer's alpha at 0 (its shadow pass clears
  // with it) must not come out transparent, which viewers show as a blank white picture.
  for (size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
  // GL's rows run bottom up.
  const size_t pitch = static_cast<size_t>(width) * 4;
  std::vector<uint8_t> row(pitch);
  for (int y = 0; y < height / 2; ++y) {
    uint8_t* top = out.rgba.data() + static_cast<size_t>(y) * pitch;
    uint8_t* bottom = out.rgba.data() + static_cast<size_t>(height - 1 - y) * pitch;
    std::memcpy(row.data(), top, pitch);
    std::memcpy(top, bottom, pitch);
    std::memcpy(bottom, row.data(), pitch);
  }
  return true;
}

}  // namespace platform::display
