#include <GL/glew.h>

#include <cmath>
#include <cstdint>

#include "graphics/gpu/LibWinHost.h"
#include "graphics/gpu/LibWinInternal.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTexture.h"
#include "platform/display/GlFrame.h"
#include "platform/gpu/GlCallCounts.h"
#include "platform/gpu/GlDriverTime.h"
#include "platform/gpu/GlFramebuffer.h"
#include "platform/gpu/GlFrameGate.h"
#include "platform/gpu/ProgramRegistry.h"

namespace {

struct BackTextureCall {
  bool made = false;
  const LibWinTexture* texture = nullptr;
  float centerX = 0, centerY = 0, width = 0, height = 0, windowWidth = 0, windowHeight = 0;
};

BackTextureCall gLastBackTexture;

}  // namespace

LibWinPresentRect libWinPresentRectFor(int32_t fullScreenMode, int32_t desktopWidth, int32_t desktopHeight,
                                       float clientWidth, float clientHeight) {
  if (fullScreenMode == 1 || fullScreenMode == 2) {
    const float w = static_cast<float>(desktopWidth), h = static_cast<float>(desktopHeight);
    // The 16:9 picture fitted inside the desktop: bars above and below on taller screens, at the
    // sides on wider ones, never cropped.
    float pictureWidth = w, pictureHeight = w * 720.0f / 1280.0f;
    if (pictureHeight > h) {
      pictureHeight = h;
      pictureWidth = h * 1280.0f / 720.0f;
    }
    return {w / 2.0f, h / 2.0f, pictureWidth, pictureHeight, w, h};
  }
  return {clientWidth / 2.0f, clientHeight / 2.0f, clientWidth, clientHeight, clientWidth, clientHeight};
}

void libWinPresentColorSurface(const LibWinColorSurface* surface) {
  if (surface == nullptr) return;
  int32_t desktopWidth = 0, desktopHeight = 0;
  libWinHostDesktopSize(&desktopWidth, &desktopHeight);
  const LibWinPresentRect r = libWinPresentRectFor(libWinHostFullScreenMode(), desktopWidth, desktopHeight,
                                                   libWinHostClientWidth(), libWinHostClientHeight());
  libWinDrawBackTexture(surface->texture.texture, r.centerX, r.centerY, r.width, r.height, r.windowWidth,
                        r.windowHeight, false);
}

void libWinDrawBackTexture(const LibWinTexture* texture, float centerX, float centerY, float width,
                           float height, float windowWidth, float windowHeight, bool flip) {
  gLastBackTexture = {true, texture, centerX, centerY, width, height, windowWidth, windowHeight};
  if (texture != nullptr) libWinResolveDeferredClear(texture->glName);

  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  LibWinContext* context = libWinGetContext();
  libWinResetVertexState(context);
  libWinResetFragmentState(context);
  libWinClearReleasedUnits(context);
  platform::gpu::programsApply();  // the fixed pipeline draws the quad
  libWinApplyFragmentFixedState();
  platform::gpu::glFragmentStateChanged(platform::gpu::kGlFragmentOther);
  platform::gpu::glBindWindowFramebuffer();
  const bool drawn = texture != nullptr && texture->glName != 0;
  const GLint ww = static_cast<GLint>(windowWidth), wh = static_cast<GLint>(windowHeight);
  const float hw = std::trunc(width / 2.0f), hh = std::trunc(height / 2.0f);
  // The frame's window clear, folded into the present's pass into the window: after the picture and
  // around it where the picture's edges lie between pixels, so that the picture's draw, which samples
  // the back buffer, comes first in the pass (see clearPendingWindowAround). Edges through pixel
  // centres leave the pixels there to the rasterizer's rule: the clear then comes first.
  const float left = centerX - hw, bottom = windowHeight - (centerY + hh);
  const bool edgesBetweenPixels = static_cast<float>(ww) == windowWidth && static_cast<float>(wh) == windowHeight &&
                                  std::trunc(left) == left && std::trunc(bottom) == bottom;
  if (!drawn || !edgesBetweenPixels) platform::display::clearPendingWindow();
  if (!drawn) return;

  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0.0, windowWidth, windowHeight, 0.0, 0.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glViewport(0, 0, ww, wh);
  glScissor(0, 0, ww, wh);
  glDisable(GL_DEPTH_TEST);
  // The quad runs clockwise on screen; whatever culling and stencil the frame left must not hide it.
  glDisable(GL_CULL_FACE);
  glDisable(GL_STENCIL_TEST);
  glDisableClientState(GL_COLOR_ARRAY);
  glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
  libWinSelectUnit(0);
  glClientActiveTexture(GL_TEXTURE0);
  libWinSetTexturing2D(0, true);
  // A texture nothing was drawn into is all zero: a 1x1 zero texture shows the same picture without
  // making the whole texture (the first present at start-up shows such a back buffer).
  GLuint zero = 0;
  if (!libWinTextureHasStorage(texture)) {
    const uint8_t texel[4] = {0, 0, 0, 0};
    glGenTextures(1, &zero);
    libWinBindTexture2D(zero);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  }
  libWinBindTexture2D(zero != 0 ? zero : texture->glName);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glDisable(GL_LIGHTING);

  const float vertices[12] = {-hw + centerX, hh + centerY,  -hw + centerX, -hh + centerY,
                              hw + centerX,  hh + centerY,  hw + centerX,  hh + centerY,
                              hw + centerX,  -hh + centerY, -hw + centerX, -hh + centerY};
  const float a = flip ? 1.0f : 0.0f, b = flip ? 0.0f : 1.0f;
  const float texcoords[12] = {0, a, 0, b, 1, a, 1, a, 1, b, 0, b};
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, vertices);
  glTexCoordPointer(2, GL_FLOAT, 0, texcoords);
  if (!platform::gpu::GlFrameGate::closed) {
    platform::gpu::GlDriverScope driverTime;
    if (zero == 0 && texture->renderTarget) platform::gpu::glCountTargetSampled();
    platform::gpu::glCountDraw();
    glDrawArrays(GL_TRIANGLES, 0, 6);
  }
  if (edgesBetweenPixels) {
    const int picture[4] = {static_cast<int>(left), static_cast<int>(bottom), static_cast<int>(2.0f * hw),
                            static_cast<int>(2.0f * hh)};
    platform::display::clearPendingWindowAround(ww, wh, picture);
  }

  libWinBindTexture2D(0);
  if (zero != 0) {
    glDeleteTextures(1, &zero);
    libWinForgetTexture2D(zero);
  }
  libWinSetTexturing2D(0, false);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
}

void libWinRedrawBackTexture() {
  if (!gLastBackTexture.made) return;
  const BackTextureCall c = gLastBackTexture;
  libWinDrawBackTexture(c.texture, c.centerX, c.centerY, c.width, c.height, c.windowWidth, c.windowHeight,
                        false);
}

float libWinGetScreenWidth() {
  int32_t w = 0;
  libWinHostDesktopSize(&w, nullptr);
  return static_cast<float>(w);
}

float libWinGetScreenHeight() {
  int32_t h = 0;
  libWinHostDesktopSize(nullptr, &h);
  return static_cast<float>(h);
}
