// Drawing a portrait: its layout rectangle mapped onto the screen and the render resolution, straight
// into the current target or, below full opacity, through the portrait surface; the optional
// off-screen surface and draw task of a portrait.

#include <cstdio>

#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/LibWinHost.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/prim/Prim.h"
#include "graphics/sprite/SpriteParam.h"
#include "graphics/texture/TexturePool.h"
#include "portrait/render/MpRender.h"
#include "portrait/work/MpWork.h"
#include "runtime/task/PruvTask.h"

namespace mp_work_draw {

// The layout's screen: the window system's reference size, whatever the display.
constexpr float kScreenScaleX = static_cast<float>(kMpWorkLayoutW) / 1280.0f;
// Both factors come to 1 (1280 / 1280 and 720 / 720), so in mpWorkMapRect only the zoom changes
// the result.
constexpr float kScreenScaleY = static_cast<float>(kMpWorkLayoutH) / 720.0f;

// Sets the primitive layer and the device together, so the two viewports agree. mpWorkDrawRect
// needs it after the face, which is drawn in its own rectangle, before sprites are placed in
// screen coordinates.
void wholeScreen() {
  const int32_t w = primGetScreenWidth(), h = primGetScreenHeight();
  primSetViewport(0, 0, w, h);
  grSetViewport(0, 0, w, h);
  primSetScreenOrtho();
}

// A sprite of a colour buffer of the surface at (0, 0), pivot 0, 0.
void drawSurfaceBuffer(TextureRecord* surface, int32_t buffer, float w, float h, float alpha, int32_t blend) {
  // Selects the buffer the sprite samples and leaves it selected, so the caller has to put the
  // index back when it is done.
  surface->surfaceIndex = buffer;
  SpriteDrawParam s;
  sprDrawParamInit(&s, w, h);
  sprDrawParamSetTexture(&s, surface, 0, 0, 0, 0);
  s.pivotX = s.pivotY = 0.0f;
  s.r = s.g = s.b = 1.0f;
  s.a = alpha;
  s.blend = blend;
  primDrawSprite(&s, 0.0f, 0.0f, 0.0f);
  primFlush();
}

}  // namespace mp_work_draw

using namespace mp_work_draw;

// Offset, position and pose add up in layout units. With `scaled` the rectangle grows about its
// centre; without it `scale` is ignored. Example with offset and pose 0: a 400 x 300 layout at
// (100, 50), scale 2, becomes (-100, -100) and 800 x 600, which gives out = -75, -166, 600, 453.
void mpWorkMapRect(const MpWork* work, float x, float y, float scale, bool scaled, int32_t out[4]) {
  float gx = work->offsetX + x + work->poseX;
  float gy = work->offsetY + y + work->poseY;
  int32_t w = work->layoutW, h = work->layoutH;
  if (scaled) {
    // A scale of 0 counts as 1; otherwise the rectangle would shrink to nothing.
    if (scale == 0.0f) scale = 1.0f;
    gx = gx * kScreenScaleX - (scale - 1.0f) * (static_cast<float>(w) * kScreenScaleX) * 0.5f;
    gy = gy * kScreenScaleY - (scale - 1.0f) * (static_cast<float>(h) * kScreenScaleY) * 0.5f;
    w = static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(static_cast<float>(w) * kScreenScaleX)) * scale);
    h = static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(static_cast<float>(h) * kScreenScaleY)) * scale);
  }
  // The same truncated height serves the lower edge and the size, so the two agree: a rectangle
  // from 0 to 720 gives 544 and a lower edge of 0.
  const int32_t hs = h * kMpWorkScreenH / kMpWorkLayoutH;
  out[0] = static_cast<int32_t>(gx) * kMpWorkScreenW / kMpWorkLayoutW;
  out[1] = static_cast<int32_t>(gy) * kMpWorkScreenH / kMpWorkLayoutH + hs - kMpWorkScreenH;
  out[2] = w * kMpWorkScreenW / kMpWorkLayoutW;
  out[3] = hs;
}

// Each value is truncated toward zero on its own; at render scale 2, -75, -166, 600, 453 becomes
// -150, -332, 1200, 906.
void mpWorkRenderRect(const int32_t screen[4], float renderScale, int32_t out[4]) {
  for (int32_t i = 0; i < 4; ++i) out[i] = static_cast<int32_t>(static_cast<float>(screen[i]) * renderScale);
}

void mpWorkDrawAt(MpWork* work, float x, float y, float scale, bool scaled) {
  if (work == nullptr) return;
  int32_t r[4];
  mpWorkMapRect(work, x, y, scale, scaled, r);
  mpWorkDrawRect(work, r[0], r[1], r[2], r[3]);
}

void mpWorkDraw(MpWork* work, bool scaled) {
  // The null check comes first because the position is read here, before mpWorkDrawAt makes its
  // own check.
  if (work != nullptr) mpWorkDrawAt(work, work->posX, work->posY, work->scale, scaled);
}

void mpWorkDrawScaled(MpWork* work) { mpWorkDraw(work, true); }

void mpWorkDrawAtPos(MpWork* work, float x, float y, float scale, bool scaled) { mpWorkDrawAt(work, x, y, scale, scaled); }

void mpWorkDrawRect(MpWork* work, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (work == nullptr || work->face == nullptr) return;
  primSetBlendMode(0);
  // The face is always coloured at full alpha; work->alpha enters only with the last sprite of the
  // surface path. Fading the finished picture keeps overlapping parts from showing through each
  // other.
  mpHostSetPortraitColor(work->colorR, work->colorG, work->colorB, 1.0f);
  primFlush();
  TextureRecord* surface = mpWorkGetPortraitSurface();
  const bool throughSurface = work->alpha < 1.0f && surface != nullptr;
  float clear[4] = {};
  if (throughSurface) {
    // The caller's clear colour is kept for the end of the surface path. The surface itself is
    // cleared to zero alpha so that the area around the face stays transparent.
    grGetClearColor(clear);
    grSetClearColor(0, 0, 0, 0);
    gptPushRenderTarget(surface, 0, true, 3);
    mpHostSetSurfaceFlag(1);
    mpHostSetPremulFlag(0);
    grClear(3);
  }
  const int32_t screen[4] = {x, y, w, h};
  int32_t r[4];
  mpWorkRenderRect(screen, libWinHostRenderScale(), r);
  // A portrait may be exactly 960 render pixels wide, which the screen would otherwise take as all of it.
  LibWinContext* gpu = mpHost() != nullptr ? mpHost()->gpu : nullptr;
  libWinSetPixelViewports(gpu, true);
  mpDrawFace(work->face, r[0], r[1], r[2], r[3]);
  // Switched off straight after the face, with the same context pointer, so the full-screen
  // viewports set below are not taken as pixel sizes.
  libWinSetPixelViewports(gpu, false);
  mpHostSetSurfaceFlag(0);
  mpHostSetPremulFlag(0);
  const float sw = static_cast<float>(primGetScreenWidth()), sh = static_cast<float>(primGetScreenHeight());
  if (throughSurface) {
    // The face is drawn with straight alpha; buffer 1 gets it pre-multiplied, so the last sprite can
    // fade the whole portrait evenly.
    primBatcherSetAlphaRender(true);
    wholeScreen();
    gptPopRenderTarget();
    grSetClearColor(0, 0, 0, 0);
    // Buffer 1 is the target while buffer 0 is sampled, so no buffer is read and written at once.
    gptPushRenderTarget(surface, 1, true, 3);
    drawSurfaceBuffer(surface, 0, static_cast<float>(kMpWorkScreenW), static_cast<float>(kMpWorkScreenH), 1.0f, 5);
    primBatcherSetAlphaRender(false);
    wholeScreen();
    gptPopRenderTarget();
    grSetClearColor(clear[0], clear[1], clear[2], clear[3]);
    drawSurfaceBuffer(surface, 1, sw, sh, work->alpha, 1);
    // Undoes the selection left by drawSurfaceBuffer, so the next user of the surface starts at
    // buffer 0.
    surface->surfaceIndex = 0;
  }
  // Both paths end here, leaving the full viewport, blend mode 0 and an open colour mask for
  // whatever is drawn next.
  wholeScreen();
  primSetBlendMode(0);
  primSetColorMaskBytes(1, 1, 1, 1);
}

bool mpWorkCreateSurface(MpWork* work, int32_t width, int32_t height) {
  if (work == nullptr) return false;
  // An existing surface is kept whatever size is asked for; only the sprite is set up again. When
  // creation fails the sprite is left untouched.
  if (work->surface == nullptr) {
    char name[32];
    std::snprintf(name, sizeof name, "MpWorkSurface_%d", 0);
    work->surface = gptCreateRenderTarget(name, 1, 1, 2, 0, width, height, 1);
    if (work->surface == nullptr) return false;
  }
  SpriteDrawParam& s = work->surfaceSprite;
  sprDrawParamInit(&s, static_cast<float>(width), static_cast<float>(height));
  s.pivotX = s.pivotY = 0.0f;
  // A null texture tells mpWorkDrawTaskProc to build the sprite again from the real surface, so no
  // pointer to an earlier, released one survives.
  s.texture = nullptr;
  s.blend = 1;
  return true;
}

void mpWorkFreeSurface(MpWork* work) {
  if (work == nullptr || work->surface == nullptr) return;
  gptRelease(work->surface);
  work->surface = nullptr;
}


// Returns kPruvRunChildren on every path, so child tasks run even when nothing is drawn. Without a
// surface the portrait goes straight to the current target; with one it is drawn there first and
// then shown as a sprite.
int mpWorkDrawTaskProc(PruvTaskManager*, int type, PruvTask* task) {
  if (type != kPruvTaskRun || task == nullptr) return kPruvRunChildren;
  auto* work = static_cast<MpWork*>(task->work);
  if (work == nullptr) return kPruvRunChildren;
  if (work->surface == nullptr) {
    primSetColorMaskBytes(1, 1, 1, 1);
    mpWorkDrawAt(work, work->posX, work->posY, work->scale, true);
    return kPruvRunChildren;
  }
  SpriteDrawParam& s = work->surfaceSprite;
  float clear[4] = {};
  grGetClearColor(clear);
  primFlush();
  grSetClearColor(0, 0, 0, 0);
  gptPushRenderTarget(work->surface, 0, true, 3);
  primSetColorMaskBytes(1, 1, 1, 1);
  // Half the sprite size takes the place of posX and posY here, and `scaled` false means the scale
  // does not affect the rectangle.
  mpWorkDrawAt(work, s.width * 0.5f, s.height * 0.5f, work->scale, false);
  primFlush();
  gptPopRenderTarget();
  grSetClearColor(clear[0], clear[1], clear[2], clear[3]);
  // Done on the first run after mpWorkCreateSurface; later runs reuse the sprite. The size is read
  // from the surface, which may differ from the size last asked for.
  if (s.texture == nullptr) {
    sprDrawParamInit(&s, static_cast<float>(gptGetWidth(work->surface)), static_cast<float>(gptGetHeight(work->surface)));
    sprDrawParamSetTexture(&s, work->surface, 0, 0, 0, 0);
    // Render targets are stored upside down.
    s.texcoordMode = 1;
    s.texcoord[0] = 0.0f;
    s.texcoord[1] = 1.0f;
    s.texcoord[2] = 1.0f;
    s.texcoord[3] = 0.0f;
    // The pivot in the middle matches the draw at half the screen size below, which centres the
    // surface on the screen.
    s.pivotX = s.width * 0.5f;
    s.pivotY = s.height * 0.5f;
    if (s.texture == nullptr) return kPruvRunChildren;
  }
  primDrawSprite(&s, static_cast<float>(primGetScreenWidth()) * 0.5f, static_cast<float>(primGetScreenHeight()) * 0.5f,
                 0.0f);
  return kPruvRunChildren;
}
