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

// The write masks and scissor a clear sets, put back afterwards: the GPU layer keeps its own idea of
// that state.
class KeptWriteState {
 public:
  KeptWriteState() {
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask_);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask_);
    glGetIntegerv(GL_SCISSOR_BOX, box_);
    scissor_ = glIsEnabled(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
  }
  ~KeptWriteState() {
    glColorMask(colourMask_[0], colourMask_[1], colourMask_[2], colourMask_[3]);
    glDepthMask(depthMask_);
    glScissor(box_[0], box_[1], box_[2], box_[3]);
    if (scissor_ == GL_TRUE) glEnable(GL_SCISSOR_TEST);
    else glDisable(GL_SCISSOR_TEST);
  }
  KeptWriteState(const KeptWriteState&) = delete;
  KeptWriteState& operator=(const KeptWriteState&) = delete;

 private:
  GLboolean colourMask_[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLboolean depthMask_ = GL_TRUE;
  GLint box_[4] = {};
  GLboolean scissor_ = GL_FALSE;
};

// The clear clearWindowLater asked for, taken: false when none waits or its window has closed since
// (nothing left to clear).
bool takePending(PendingClear& out) {
  if (gPending.window == nullptr) return false;
  out = gPending;
  gPending = PendingClear{};
  return isWindowOpen(out.window);
}

// Binds the window's framebuffer with the clear values set.
void prepareWindowClear(const float colour[4]) {
  platform::gpu::glBindWindowFramebuffer();
  glClearColor(colour[0], colour[1], colour[2], colour[3]);
  glClearDepth(1.0);
}

}  // namespace

bool clearWindow(Window* window, float red, float green, float blue, float alpha) {
  if (!hasGlContext(window) || !makeCurrent(window)) return false;
  // The whole window is cleared whatever the last draw left behind.
  const KeptWriteState kept;
  glDisable(GL_SCISSOR_TEST);
  const float colour[4] = {red, green, blue, alpha};
  prepareWindowClear(colour);
  if (!platform::gpu::GlFrameGate::closed) {
    platform::gpu::GlDriverScope driverTime;
    platform::gpu::glCountClear();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  return true;
}

void clearWindowLater(Window* window, float red, float green, float blue, float alpha) {
  gPending = PendingClear{window, {red, green, blue, alpha}};
}

bool clearPendingWindow() {
  PendingClear p;
  return takePending(p) && clearWindow(p.window, p.colour[0], p.colour[1], p.colour[2], p.colour[3]);
}

bool clearPendingWindowAround(int width, int height, const int picture[4]) {
  PendingClear p;
  if (!takePending(p) || !hasGlContext(p.window) || !makeCurrent(p.window)) return false;
  const int left = std::clamp(picture[0], 0, width), right = std::clamp(picture[0] + picture[2], left, width);
  const int bottom = std::clamp(picture[1], 0, height), top = std::clamp(picture[1] + picture[3], bottom, height);
  // The bars beside the picture at full height, those above and below it at its width.
  const int bars[4][4] = {{0, 0, left, height},
                          {right, 0, width - right, height},
                          {left, 0, right - left, bottom},
                          {left, top, right - left, height - top}};
  const KeptWriteState kept;
  prepareWindowClear(p.colour);
  if (!platform::gpu::GlFrameGate::closed) {
    platform::gpu::GlDriverScope driverTime;
    glEnable(GL_SCISSOR_TEST);
    for (const auto& bar : bars) {
      if (bar[2] <= 0 || bar[3] <= 0) continue;
      glScissor(bar[0], bar[1], bar[2], bar[3]);
      platform::gpu::glCountClear();
      glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    platform::gpu::glCountClear();
    glClear(GL_DEPTH_BUFFER_BIT);
  }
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
