#include "platform/display/GlFrame.h"

#include <GL/glew.h>

#include <algorithm>

#include "base/Log.h"
#include "platform/gpu/GlDriverTime.h"
#include "platform/gpu/GlFramebuffer.h"
#include "platform/gpu/GlFrameGate.h"

namespace platform::display {

namespace {

struct PendingClear {
  Window* window = nullptr;
  float colour[4] = {};
};

PendingClear gPending;

}  // namespace

bool clearWindow(Window* window, float red, float green, float blue, float alpha) {
  if (!hasGlContext(window) || !makeCurrent(window)) return false;
  // The whole window is cleared whatever the last draw left behind; its masks and scissor come back
  // afterwards, since the GPU layer keeps its own idea of that state.
  GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLboolean depthMask = GL_TRUE;
  glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glDisable(GL_SCISSOR_TEST);
  platform::gpu::glBindWindowFramebuffer();
  glClearColor(red, green, blue, alpha);
  glClearDepth(1.0);
  if (!platform::gpu::GlFrameGate::closed) {
    platform::gpu::GlDriverScope driverTime;
    platform::gpu::glCountClear();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
  glDepthMask(depthMask);
  if (scissor == GL_TRUE) glEnable(GL_SCISSOR_TEST);
  return true;
}

void clearWindowLater(Window* window, float red, float green, float blue, float alpha) {
  gPending = PendingClear{window, {red, green, blue, alpha}};
}

bool clearPendingWindow() {
  if (gPending.window == nullptr) return false;
  const PendingClear p = gPending;
  gPending = PendingClear{};
  // A window closed since the request has nothing left to clear.
  return isWindowOpen(p.window) && clearWindow(p.window, p.colour[0], p.colour[1], p.colour[2], p.colour[3]);
}

bool clearPendingWindowAround(int width, int height, const int picture[4]) {
  if (gPending.window == nullptr) return false;
  const PendingClear p = gPending;
  gPending = PendingClear{};
  if (!isWindowOpen(p.window) || !hasGlContext(p.window) || !makeCurrent(p.window)) return false;
  const int left = std::clamp(picture[0], 0, width), right = std::clamp(picture[0] + picture[2], left, width);
  const int bottom = std::clamp(picture[1], 0, height), top = std::clamp(picture[1] + picture[3], bottom, height);
  // The bars beside the picture at full height, those above and below it at its width.
  const int bars[4][4] = {{0, 0, left, height},
                          {right, 0, width - right, height},
                          {left, 0, right - left, bottom},
                          {left, top, right - left, height - top}};
  GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLboolean depthMask = GL_TRUE;
  GLint box[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
  glGetIntegerv(GL_SCISSOR_BOX, box);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  platform::gpu::glBindWindowFramebuffer();
  glClearColor(p.colour[0], p.colour[1], p.colour[2], p.colour[3]);
  glClearDepth(1.0);
  if (!platform::gpu::GlFrameGate::closed) {
    platform::gpu::GlDriverScope driverTime;
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_SCISSOR_TEST);
    for (const auto& bar : bars) {
      if (bar[2] <= 0 || bar[3] <= 0) continue;
      glScissor(bar[0], bar[1], bar[2], bar[3]);
      platform::gpu::glCountClear();
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    platform::gpu::glCountClear();
    glClear(GL_DEPTH_BUFFER_BIT);
  }
  glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
  glDepthMask(depthMask);
  glScissor(box[0], box[1], box[2], box[3]);
  if (scissor == GL_TRUE) glEnable(GL_SCISSOR_TEST);
  else glDisable(GL_SCISSOR_TEST);
  return true;
}

bool setWindowViewport(Window* window, int x, int y, int width, int height) {
  if (width < 0 || height < 0) {
    QV_LOG_WARN("display: viewport %dx%d out of range", width, height);
    return false;
  }
  if (!hasGlContext(window) || !makeCurrent(window)) return false;
  glViewport(x, y, width, height);
  glScissor(x, y, width, height);
  return true;
}

}  // namespace platform::display
