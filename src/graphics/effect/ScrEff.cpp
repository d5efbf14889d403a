#include "graphics/effect/ScrEff.h"

#include <algorithm>
#include <new>

#include "base/Log.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/LibWinTexture.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/prim/Prim.h"
#include "graphics/texture/TextureObject.h"
#include "platform/gpu/GlFrameGate.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"
#include "runtime/window/LibWin.h"

namespace {

constexpr const char* kWorkName = "ScrEff_SystemWork";
constexpr float kFullLevel = 0.9999f;
constexpr int32_t kScreenDriverQuad = 3;

ScrEffSystemWork* gWork = nullptr;
// Set while the capture is behind the last finished frame, which the held scene surface and this
// composer give again.
ScrEffRecompose gBehind = nullptr;

GpuTexture* captureTexture() { return gWork->capture.GetTexture(0); }

void bindBackBuffer() { grBindBackBuffer(grGetScreenWidth(), grGetScreenHeight()); }

// A capture surface that could not be made is never bound: the passes that would go to it draw
// into the back buffer, and its (missing) texture draws nothing.
void bindCapture() {
  if (gWork->capture.GetRenderTarget() != nullptr) {
    gWork->capture.Bind(0, false, 0);
  } else {
    bindBackBuffer();
  }
}

// Scene surface before the first pass, the back buffer once the chain of active effects is through,
// the capture surface in between.
void bindByRule() {
  if (gWork->passCount == 0) {
    grBindSceneSurface();
  } else if (gWork->activeCount < gWork->activePassCount) {
    bindBackBuffer();
  } else {
    bindCapture();
  }
}

void begin2D() {
  grMatrixMode(kGrMatrixProjection);
  grMatrixPush();
  grMatrixLoadIdentity();
  grMatrixOrtho(0.0f, 960.0f, 544.0f, 0.0f, 0.0f, 1.0f);
  grMatrixMode(kGrMatrixModelView);
  grMatrixPush();
  grMatrixLoadIdentity();
  grSetCullMode(0);
  grSetDepthFunc(kLibWinDepthAlways);
  LibWinContext* context = grGetContext();
  libWinSetFrontStencilRef(context, 0);
  libWinSetFrontStencilFunc(context, kLibWinStencilAlways, 0, 0, 0, 0xFF, 0xFF);
  grSetDepthWrite(0);
  grSelectScreenDriver(kScreenDriverQuad);
}

void end2D() {
  grMatrixMode(kGrMatrixProjection);
  grMatrixPop();
  grMatrixMode(kGrMatrixModelView);
  grMatrixPop();
  grEndScreenDriver();
}

// The back buffer copied opaquely into the capture; the back buffer bound afterwards.
void copyBackBuffer() {
  bindCapture();
  begin2D();
  if (LibWinColorSurface* back = grGetBackBufferSurface()) ScrEff_DrawQuad(&back->texture, gWork->quad, true);
  bindBackBuffer();
  end2D();
}

void forgetHeldFrame() {
  if (gBehind == nullptr) return;
  gBehind = nullptr;
  grDropHeldSceneSurface();
}

// The last finished frame into the capture, as copying it on its own frame would have left it. The
// back buffer is drawn over: the caller has taken what it needs of it.
void catchUpCapture() {
  // A frame that is not drawn leaves the capture as it is, held frame included.
  if (gBehind == nullptr || platform::gpu::GlFrameGate::closed) return;
  const ScrEffRecompose recompose = gBehind;
  // Before the hold is dropped: the composer reads the held surface.
  const bool composed = recompose();
  forgetHeldFrame();
  // Held scene lost (something drew over it): the current frame is the nearest there is.
  if (!composed) QV_LOG_DEBUG("effects: the last frame was not held; an effect starts from this one");
  copyBackBuffer();
}

void releaseActive() {
  gWork->activeCount -= 1;
  if (gWork->activeCount < 0) {
    gWork->activeCount = 0;
    gWork->newActiveCount = std::max(gWork->newActiveCount - 1, 0);
  }
  gWork->activePassCount = std::max(gWork->activePassCount - 1, 0);
}

void dropFull(ScrEffTask& head) {
  head.flags &= ~kScrEffFull;
  if (gWork != nullptr) gWork->fullCount = std::max(gWork->fullCount - 1, 0);
}

void setFull(ScrEffTask& head) {
  head.flags |= kScrEffFull;
  if (gWork != nullptr) gWork->fullCount += 1;
}

ScrEffTask* headOf(const PruvTask* task) {
  const PruvTaskManager* manager = gtfGetManager();
  if (task == nullptr || manager == nullptr || !manager->Owns(task) || manager->IsDead(task)) return nullptr;
  return static_cast<ScrEffTask*>(manager->GetTaskWork(task));
}

}  // namespace

// System --------------------------------------------------------------------------------------------------

bool ScrEff_Init() {
  if (gWork != nullptr) return true;
  void* block = mlMemory::AllocInterface(sizeof(ScrEffSystemWork), kWorkName);
  if (block == nullptr) {
    QV_LOG_ERROR("ScrEff_Init: no memory for the screen-effect work");
    return false;
  }
  gWork = new (block) ScrEffSystemWork();
  gBehind = nullptr;
  gWork->timeStep = 1.0f;
  const float w = static_cast<float>(grGetScreenWidth()), h = static_cast<float>(grGetScreenHeight());
  const float corners[4][4] = {{0, 0, 0, 0}, {w, 0, 1, 0}, {w, h, 1, 1}, {0, h, 0, 1}};
  for (int i = 0; i < 4; ++i)
    gWork->quad[i] = {corners[i][0], corners[i][1], 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, corners[i][2], corners[i][3]};
  const float scale = libWinGetRenderScale();
  const auto width = static_cast<int32_t>(scale * 960.0f), height = static_cast<int32_t>(scale * 544.0f);
  if (!gWork->capture.Create(1, 1, 1, 0, width, height, 1)) {
    QV_LOG_ERROR("ScrEff_Init: no %d x %d capture surface; screen effects show nothing", width, height);
    return false;
  }
  grTextureSetFilter(captureTexture(), 1, 1);
  // The screen driver writes colour only, so the capture keeps the alpha it starts with: opaque, or
  // blending it over the scene would show nothing. Made so on its first use, not here: while frames
  // are held and no effect starts, the capture is never drawn into or read, and its screen-sized
  // storage is never made.
  libWinTextureStartOpaqueBlack(captureTexture());
  bindBackBuffer();
  return true;
}

void ScrEff_Term() {
  if (gWork == nullptr) return;
  forgetHeldFrame();
  gWork->capture.Release();
  gWork->~ScrEffSystemWork();
  mlMemory::FreeInterface(gWork);
  gWork = nullptr;
}

ScrEffSystemWork* ScrEff_GetSystemWork() { return gWork; }

void ScrEff_Update(ScrEffRecompose recompose) {
  if (gWork == nullptr) return;
  ScrEffSystemWork& w = *gWork;
  float h = w.peakValue;
  w.peakValue = 0.0f;
  if (w.activeCount == 0 && w.newActiveCount == 0) {
    // Nothing active: the capture follows the finished frame, held where it can be composed again.
    // Effect tasks' passes draw over the scene surface, so with any about it is copied.
    if (platform::gpu::GlFrameGate::closed) {
      // Not drawn: the capture keeps the last frame that was, copied or held.
      begin2D();
    } else if (recompose != nullptr && w.taskCount == 0 && w.newTaskCount == 0 &&
               w.capture.GetRenderTarget() != nullptr) {
      grHoldSceneSurface();
      gBehind = recompose;
      begin2D();
    } else {
      forgetHeldFrame();
      bindCapture();
      begin2D();
      if (LibWinColorSurface* back = grGetBackBufferSurface()) ScrEff_DrawQuad(&back->texture, w.quad, true);
    }
  } else {
    grDrawBackBufferCopy();
    catchUpCapture();
    begin2D();
    if (w.newActiveCount != 0) {
      // An effect starts from the last frame: it covers the picture at once.
      bindBackBuffer();
      ScrEff_DrawQuad(captureTexture(), w.quad, true);
      h = 1.0f;
      w.peakValue = 1.0f;
    }
    grBindSceneSurface();
    if (w.fullCount != 0) {
      ScrEff_DrawQuad(captureTexture(), w.quad, true);
    } else {
      ScrEff_QuadSetAlpha(w.quad, h);
      ScrEff_DrawQuad(captureTexture(), w.quad, false);
      ScrEff_QuadSetAlpha(w.quad, 1.0f);
    }
  }
  end2D();
  if (w.taskCount != 0) {
    w.passCount = 0;
    bindByRule();
  } else {
    bindBackBuffer();
  }
  w.passCount = w.newTaskCount;
  w.taskCount += w.newTaskCount;
  w.newTaskCount = 0;
  w.activePassCount = w.newActiveCount;
  w.activeCount += w.newActiveCount;
  w.newActiveCount = 0;
}

void ScrEff_SetFrameRate(float framesPerSecond) {
  if (gWork == nullptr) return;
  if (framesPerSecond < 0.0f) {
    gWork->timeStep = 0.0f;
  } else if (framesPerSecond > 60.0f) {
    gWork->timeStep = 1.0f;
  } else {
    gWork->timeStep = 60.0f / std::max(framesPerSecond, 5.0f);
  }
}

float ScrEff_GetTimeStep() { return gWork != nullptr ? gWork->timeStep : 1.0f; }

bool ScrEff_IsCapturing() { return gWork != nullptr && gWork->fullCount != 0; }

int32_t ScrEff_GetTaskCount() { return gWork != nullptr ? gWork->taskCount : 0; }

int32_t ScrEff_GetActiveCount() { return gWork != nullptr ? gWork->activeCount : 0; }

void ScrEff_CaptureFrame() {
  if (gWork == nullptr) return;
  forgetHeldFrame();
  copyBackBuffer();
}

// Requests -----------------------------------------------------------------------------------------------

ScrEffTask* ScrEff_GetTask(const PruvTask* task) { return headOf(task); }

PruvTask* ScrEff_Kill(PruvTask* task) {
  PruvTaskManager* manager = gtfGetManager();
  if (task != nullptr && manager != nullptr) manager->KillTask(task);
  return nullptr;
}

void ScrEff_SetActive(PruvTask* task, bool on) {
  ScrEffTask* head = headOf(task);
  if (head == nullptr) return;
  if (on) {
    if ((head->flags & kScrEffActive) == 0 && gWork != nullptr) gWork->newActiveCount += 1;
    head->flags |= kScrEffActive;
  } else {
    if ((head->flags & kScrEffActive) != 0 && gWork != nullptr) releaseActive();
    head->flags &= ~kScrEffActive;
  }
}

void ScrEff_SetTween(PruvTask* task, int32_t curve, float target, float frames, float parameter) {
  ScrEffTask* head = headOf(task);
  if (head == nullptr) return;
  TweenCurve& t = head->tween;
  t.start = tweenGetValue(t);
  t.end = target;
  t.duration = frames;
  t.type = static_cast<uint32_t>(curve);
  t.amplitude = parameter;
  t.time = 0.0f;
  const bool active = (head->flags & kScrEffActive) != 0, full = (head->flags & kScrEffFull) != 0;
  if (active && full && target <= kFullLevel) {
    dropFull(*head);
  } else if (active && !full && frames <= 0.0f && target >= kFullLevel) {
    setFull(*head);
  } else if (!active && full) {
    dropFull(*head);
  }
}

void ScrEff_FadeOut(PruvTask* task, int32_t curve, float frames) {
  ScrEff_SetTween(task, curve, 0.0f, frames, 0.0f);
  if (ScrEffTask* head = headOf(task)) head->flags |= kScrEffFadingOut;
}

void ScrEff_SetEndWhenDone(PruvTask* task) {
  if (ScrEffTask* head = headOf(task)) head->flags |= kScrEffEndWhenDone;
}

void ScrEff_SetFixedStep(PruvTask* task, bool on) {
  ScrEffTask* head = headOf(task);
  if (head == nullptr) return;
  if (on) {
    head->flags |= kScrEffFixedStep;
  } else {
    head->flags &= ~kScrEffFixedStep;
  }
}

void ScrEff_SetDuration(PruvTask* task, float frames) {
  ScrEffTask* head = headOf(task);
  if (head == nullptr) return;
  head->elapsed = 0.0f;
  head->duration = frames;
}

void ScrEff_SetColor(PruvTask* task, float red, float green, float blue) {
  ScrEffTask* head = headOf(task);
  if (head == nullptr) return;
  head->red = red;
  head->green = green;
  head->blue = blue;
}

void ScrEff_Pause(PruvTask* task) {
  if (ScrEffTask* head = headOf(task)) head->pauseCount += 1;
}

void ScrEff_Resume(PruvTask* task) {
  if (ScrEffTask* head = headOf(task)) head->pauseCount = std::max(head->pauseCount - 1, 0);
}

int32_t ScrEff_GetPauseCount(const PruvTask* task) {
  const ScrEffTask* head = headOf(task);
  return head != nullptr ? head->pauseCount : 0;
}

bool ScrEff_IsTweenDone(const PruvTask* task) {
  const ScrEffTask* head = headOf(task);
  return head == nullptr || head->tween.time >= head->tween.duration;
}

float ScrEff_GetTweenProgress(const PruvTask* task) {
  const ScrEffTask* head = headOf(task);
  return head != nullptr ? tweenGetRate(head->tween) : 1.0f;
}

float ScrEff_GetTweenValue(const PruvTask* task) { return ScrEff_GetTweenProgress(task); }

bool ScrEff_IsTimerDone(const PruvTask* task) {
  const ScrEffTask* head = headOf(task);
  if (head == nullptr) return true;
  return head->duration > 0.0f && head->elapsed >= head->duration;
}

bool ScrEff_IsDrawable(const PruvTask* task) {
  const ScrEffTask* head = headOf(task);
  if (head == nullptr) return false;
  const bool timerRuns = head->duration <= 0.0f || head->elapsed < head->duration;
  const bool inChain = head->pauseCount == 0 || (gWork != nullptr && gWork->activeCount == gWork->activePassCount);
  return timerRuns && inChain;
}

float ScrEff_GetStrength(const PruvTask* task) {
  const ScrEffTask* head = headOf(task);
  return head != nullptr ? tweenGetValue(head->tween) : 0.0f;
}

// Effect tasks --------------------------------------------------------------------------------------------

void ScrEff_AddTask() {
  if (gWork != nullptr) gWork->newTaskCount += 1;
}

void ScrEff_RemoveTask() {
  if (gWork == nullptr) return;
  gWork->taskCount -= 1;
  if (gWork->taskCount < 0) {
    gWork->taskCount = 0;
    gWork->newTaskCount = std::max(gWork->newTaskCount - 1, 0);
  }
}

void ScrEff_InitTaskHead(ScrEffTask* head) {
  if (head == nullptr) return;
  head->flags = 0;
  head->pauseCount = 0;
  head->elapsed = 0.0f;
  head->duration = -1.0f;
  head->tween = TweenCurve{kTweenLinear, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  head->red = head->green = head->blue = 1.0f;
  head->extension = head;
}

void ScrEff_OnTaskCreated() {
  ScrEff_AddTask();
  grDrawBackBufferCopy();
}

void ScrEff_OnTaskDestroyed(ScrEffTask* head) {
  if (head != nullptr) {
    if ((head->flags & kScrEffActive) != 0) {
      head->flags &= ~kScrEffActive;
      if (gWork != nullptr) releaseActive();
    }
    if ((head->flags & kScrEffFull) != 0) dropFull(*head);
  }
  ScrEff_RemoveTask();
}

float ScrEff_HeadValue(const ScrEffTask& head) { return tweenGetValue(head.tween); }

bool ScrEff_TaskTick(ScrEffTask* head) {
  if (gWork == nullptr || head == nullptr) return false;
  ScrEffSystemWork& w = *gWork;
  float step = ScrEff_GetTimeStep();
  if ((head->flags & kScrEffFixedStep) != 0) step = 1.0f;
  if (head->pauseCount != 0) step = 0.0f;
  head->elapsed = std::min(head->elapsed + step, head->duration);
  if (head->tween.time >= -10000.0f && head->tween.time <= 10000.0f) head->tween.time += step;

  w.passCount += 1;
  if (w.activeCount == w.activePassCount) w.activePassCount += 1;
  const bool active = (head->flags & kScrEffActive) != 0;
  if (active) {
    w.activePassCount += 1;
    w.peakValue = std::max(w.peakValue, ScrEff_HeadValue(*head));
  }

  const bool full = (head->flags & kScrEffFull) != 0;
  if (active && !full && head->tween.time >= head->tween.duration && head->tween.end >= kFullLevel) {
    setFull(*head);
  } else if (active && full && head->tween.end <= kFullLevel) {
    dropFull(*head);
  } else if (!active && full) {
    dropFull(*head);
  }

  const uint32_t ending = kScrEffFadingOut | kScrEffEndWhenDone;
  if ((head->flags & ending) == ending && head->tween.time >= head->tween.duration) {
    // The last frame shows the live scene, wherever this pass's result would have gone.
    ScrEff_BeginPass(head);
    if (GpuTexture* scene = grGetSceneTexture()) ScrEff_DrawQuad(scene, w.quad, true);
    ScrEff_EndPass(head);
    return false;
  }
  return true;
}

void ScrEff_BeginPass(ScrEffTask* head) {
  if (gWork == nullptr || head == nullptr) return;
  primFlush();
  bindByRule();
  begin2D();
  if ((head->flags & kScrEffActive) != 0) {
    if (GpuTexture* scene = grGetSceneTexture()) ScrEff_DrawQuad(scene, gWork->quad, true);
  }
}

void ScrEff_EndPass(ScrEffTask* head) {
  if (gWork == nullptr || head == nullptr) return;
  ScrEffSystemWork& w = *gWork;
  const float t = ScrEff_HeadValue(*head);
  const float channels[3] = {head->red, head->green, head->blue};
  float tint[3];
  for (int i = 0; i < 3; ++i) {
    // The tint eases in over the task's timer and scales with the effect's strength.
    const float eased = tweenValueOf(kTweenEaseOut, 1.0f, channels[i], head->elapsed, head->duration, 0.0f);
    tint[i] = tweenValueOf(kTweenLinear, 1.0f, eased, t, 1.0f, 0.0f);
  }
  ScrEff_QuadSetColor(w.quad, tint[0], tint[1], tint[2]);
  if (w.activeCount < w.activePassCount) {
    bindBackBuffer();
  } else {
    if (w.activeCount == w.activePassCount || w.taskCount <= w.passCount) {
      bindBackBuffer();
    } else {
      grBindSceneSurface();
    }
    ScrEff_DrawQuad(captureTexture(), w.quad, true);
  }
  ScrEff_QuadSetColor(w.quad, 1.0f, 1.0f, 1.0f);
  end2D();
}

void ScrEff_DrawQuad(const GpuTexture* texture, const SSQuadVertex* quad, bool opaque) {
  if (texture == nullptr || texture->texture == nullptr || quad == nullptr) return;
  grSetScreenDriverTexture(texture);
  GpuTexture slot = *texture;
  grTextureSetFilter(&slot, 1, 1);
  grDrawScreenQuad(quad, opaque);
}

void ScrEff_QuadAddX(SSQuadVertex* quad, float dx) {
  for (int i = 0; i < 4; ++i) quad[i].x += dx;
}

void ScrEff_QuadAddY(SSQuadVertex* quad, float dy) {
  for (int i = 0; i < 4; ++i) quad[i].y += dy;
}

void ScrEff_QuadSetAlpha(SSQuadVertex* quad, float alpha) {
  for (int i = 0; i < 4; ++i) quad[i].a = alpha;
}

void ScrEff_QuadSetColor(SSQuadVertex* quad, float red, float green, float blue) {
  for (int i = 0; i < 4; ++i) {
    quad[i].r = red;
    quad[i].g = green;
    quad[i].b = blue;
  }
}
