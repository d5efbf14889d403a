/*
 * Fades a coloured veil over the screen, with colour and alpha interpolated separately at six
 * corners so that a fade can sweep across the picture. ScreenFade_Start and its variants only
 * record targets, curves and length in one shared work; the fade task advances it each frame, and
 * a second task under DrawScreen draws the current values. The fade task owns both the work and
 * the overlay and takes them along when it is destroyed. Without the work, requests do nothing and
 * queries return defaults.
 */
#include "graphics/effect/ScreenFade.h"

#include <cmath>
#include <cstdint>
#include <new>

#include "base/Log.h"
#include "graphics/effect/EffectHost.h"
#include "graphics/prim/Prim.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/speed/FrameRateSource.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr const char* kTaskName = "ScreenFade";
constexpr const char* kDrawTaskName = "ScreenFade_Draw";
constexpr const char* kScreenFadeWorkName = "memScreenFade";
constexpr float kHalfPi = 1.5707964f;

ScreenFadeWork* gScreenFadeWork = nullptr;
PruvTask* gOwner = nullptr;  // the fade task the work belongs to
// Counts successful draws only and is not reset when a fade task ends.
int64_t gDrawCount = 0;

// The index order red, green, blue, alpha must match the value array in ScreenFade_Set; the index
// is not checked and must be 0 to 3.
ScreenFadeChannel* channels(ScreenFadeWork& w, int i) {
  ScreenFadeChannel* all[4] = {&w.red, &w.green, &w.blue, &w.alpha};
  return all[i];
}

float mean(const ScreenFadeChannel& c) {
  float sum = 0.0f;
  for (float v : c.current) sum += v;
  return sum / static_cast<float>(kScreenFadeCorners);
}

// time <= duration - 0.001, the difference taken in double precision and rounded to float.
bool fading(const ScreenFadeWork& w) {
  // An idle fade has time and duration 0, and 0 <= -0.001 is false. A fade of 30 units counts as
  // running up to about 29.999.
  return w.time <= static_cast<float>(static_cast<double>(w.duration) - 0.001);
}

// Curve 2 runs ahead and curve 1 lags, so the corners given 2 lead the sweep: pattern 1 leads from
// the left, 2 from the right, 3 from the top, 4 from the bottom, 5 from the middle and 6 from both
// sides. The curve argument counts only for other patterns, where all corners share it.
void setCurves(ScreenFadeWork& w, int32_t pattern, int32_t curve) {
  // Even corners are the top row, odd ones the bottom row; 0 and 1 left, 2 and 3 middle, 4 and 5 right.
  int32_t c[kScreenFadeCorners];
  switch (pattern) {
    case 1:
      c[0] = c[1] = 2, c[2] = c[3] = 0, c[4] = c[5] = 1;
      break;
    case 2:
      c[0] = c[1] = 1, c[2] = c[3] = 0, c[4] = c[5] = 2;
      break;
    case 3:
      c[0] = c[2] = c[4] = 2, c[1] = c[3] = c[5] = 1;
      break;
    case 4:
      c[0] = c[2] = c[4] = 1, c[1] = c[3] = c[5] = 2;
      break;
    case 5:
      c[0] = c[1] = 1, c[2] = c[3] = 2, c[4] = c[5] = 1;
      break;
    case 6:
      c[0] = c[1] = 2, c[2] = c[3] = 1, c[4] = c[5] = 2;
      break;
    default:
      for (int32_t& v : c) v = curve;
      break;
  }
  for (int i = 0; i < kScreenFadeCorners; ++i) w.curves[i] = c[i];
}

// Starting from the values on screen lets a new fade interrupt a running one without a jump.
void holdStarts(ScreenFadeWork& w) {
  for (int ch = 0; ch < 4; ++ch) {
    ScreenFadeChannel& c = *channels(w, ch);
    for (int i = 0; i < kScreenFadeCorners; ++i) c.start[i] = c.current[i];
  }
}

// Maps 0..1 onto 0..1, so every curve arrives at the same moment. At r = 0.5 curve 1 gives about
// 0.29, curve 2 about 0.71 and any other value 0.5.
float shaped(int32_t curve, float r) {
  if (curve == 1) return 1.0f - std::sin((r + 1.0f) * kHalfPi);
  if (curve == 2) return std::sin(r * kHalfPi);
  return r;
}

void stepFade(ScreenFadeWork& w) {
  if (!(w.duration > w.time)) return;
  // Time counts in sixtieths of a second: at 30 frames per second each step adds 2, so a
  // half-second fade of 30 units takes 15 steps.
  w.time += 60.0f / frameRateGet();
  if (w.time > w.duration) w.time = w.duration;
  for (int i = 0; i < kScreenFadeCorners; ++i) {
    for (int ch = 0; ch < 4; ++ch) {
      ScreenFadeChannel& c = *channels(w, ch);
      if (w.time < w.duration) {
        const float r = shaped(w.curves[i], w.time / w.duration);
        c.current[i] = (1.0f - r) * c.start[i] + c.target * r;
      } else {
        // The last step takes the target itself, so no rounding error stays behind.
        c.current[i] = c.target;
      }
    }
  }
  // Clearing both makes the fade idle: later steps return at once and the fading test is false.
  if (w.time >= w.duration) {
    w.time = 0.0f;
    w.duration = 0.0f;
  }
}

// Only while the record still is the overlay this work made (it dies with its phase).
PruvTask* liveDrawTask(const ScreenFadeWork& w) {
  return effTaskIsLive(w.drawTask, kDrawTaskName) ? w.drawTask : nullptr;
}

int drawCallback(PruvTaskManager*, int type, PruvTask*) {
  // The work goes with the fade task; an overlay left behind draws nothing.
  if (type < kPruvTaskRun || gScreenFadeWork == nullptr) return kPruvRunChildren;
  const ScreenFadeWork& w = *gScreenFadeWork;
  primSetBlendMode(kPrimBlendAlpha);
  primSetCullMode(0);
  primSetDepthTest(8, false);
  const float width = static_cast<float>(static_cast<uint32_t>(effScreenWidth()));
  const float height = static_cast<float>(static_cast<uint32_t>(effScreenHeight()));
  // Top and bottom alternate from left to right, the corner order setCurves relies on. The middle
  // column lets the centre differ from both sides.
  const float xs[kScreenFadeCorners] = {0.0f, 0.0f, width / 2.0f, width / 2.0f, width, width};
  const float ys[kScreenFadeCorners] = {0.0f, height, 0.0f, height, 0.0f, height};
  PrimVertex v[kScreenFadeCorners];
  for (int i = 0; i < kScreenFadeCorners; ++i) {
    v[i] = {xs[i], ys[i], 0.0f, 1.0f, w.red.current[i], w.green.current[i], w.blue.current[i],
            w.alpha.current[i], 0.0f, 0.0f};
  }
  // Colour only: the veil must leave the presented picture opaque.
  primSetOutputMask(1);
  // Six strip vertices form four triangles, two for each half of the screen.
  if (primDraw(kPrimTriangleStrip, v, 4, nullptr)) ++gDrawCount;
  primSetOutputMask(0);
  // Fixed values, not a saved state put back: whatever draws next finds these settings.
  primSetBlendMode(kPrimBlendAlpha);
  primSetCullMode(0);
  primSetDepthTest(4, true);
  return kPruvRunChildren;
}

int taskCallback(PruvTaskManager* manager, int type, PruvTask* task) {
  switch (type) {
    case kPruvTaskCreate: {
      if (gScreenFadeWork != nullptr) return kPruvKill;  // one fade task only
      void* block = mlMemory::AllocInterface(sizeof(ScreenFadeWork), kScreenFadeWorkName);
      if (block == nullptr) {
        QV_LOG_ERROR("ScreenFade: no memory for the fade work; the screen does not fade");
        // The task stays without work and is killed at its first run.
        return kPruvRunChildren;
      }
      gScreenFadeWork = new (block) ScreenFadeWork{};
      gOwner = task;
      // The lowest priority puts the veil after the other DrawScreen children, so it covers what
      // they draw.
      gScreenFadeWork->drawTask = effAddDrawScreenTask(kDrawTaskName, INT32_MIN, drawCallback, nullptr);
      return kPruvRunChildren;
    }
    case kPruvTaskDestroy: {
      // A second fade task, killed by its own creation, leaves the first one's work alone.
      if (gScreenFadeWork == nullptr || task != gOwner) return kPruvRunChildren;
      // The overlay draws from this work: it goes with it.
      if (PruvTask* draw = liveDrawTask(*gScreenFadeWork)) manager->KillTask(draw);
      mlMemory::FreeInterface(gScreenFadeWork);
      gScreenFadeWork = nullptr;
      gOwner = nullptr;
      return kPruvRunChildren;
    }
    default: {
      if (gScreenFadeWork == nullptr) return kPruvKill;
      PruvTask* draw = liveDrawTask(*gScreenFadeWork);
      // Tested before the step, so a fade that reaches alpha 0 in this run leaves the overlay
      // enabled until the next run disables it.
      if (ScreenFade_IsVisible()) {
        if (draw != nullptr && manager->GetTaskState(draw) == 2) manager->EnableTask(draw);
        stepFade(*gScreenFadeWork);
      } else if (draw != nullptr) {
        manager->DisableTask(draw);
      }
      return kPruvRunChildren;
    }
  }
}

}  // namespace

bool ScreenFade_Create() {
  PruvTaskManager* manager = gtfGetManager();
  if (manager == nullptr || gtfWork() == nullptr) {
    QV_LOG_ERROR("ScreenFade_Create: no task framework");
    return true;
  }
  // A further call while a fade exists makes a task that ends in its own creation;
  // ScreenFade_Exists tells whether a fade can be used.
  manager->CreateTask(gtfWork(), 0, kTaskName, 0, 0, taskCallback, nullptr);
  return true;
}

bool ScreenFade_Start(float red, float green, float blue, float alpha, float seconds, int32_t pattern,
                      int32_t curve) {
  if (gScreenFadeWork == nullptr) return false;
  ScreenFadeWork& w = *gScreenFadeWork;
  if (seconds <= 0.0f) {
    // Must come before holdStarts: start, current and target then agree, and the zero duration
    // leaves nothing to step.
    ScreenFade_Set(red, green, blue, alpha);
    seconds = 0.0f;
  }
  w.red.target = red;
  w.green.target = green;
  w.blue.target = blue;
  w.alpha.target = alpha;
  w.duration = seconds * 60.0f;
  setCurves(w, pattern, curve);
  holdStarts(w);
  w.time = 0.0f;
  return true;
}

bool ScreenFade_StartAlpha(float alpha, float seconds, int32_t pattern, int32_t curve) {
  if (gScreenFadeWork == nullptr) return false;
  ScreenFadeWork& w = *gScreenFadeWork;
  if (seconds <= 0.0f) {
    ScreenFade_Set(mean(w.red), mean(w.green), mean(w.blue), alpha);
    seconds = 0.0f;
  }
  w.alpha.target = alpha;
  w.duration = seconds * 60.0f;
  setCurves(w, pattern, curve);
  // The colour should hold while alpha moves, so its target is the present colour of corner 0. If
  // an interrupted fade left the corners uneven, they even out to that corner over the new fade.
  w.red.target = w.red.current[0];
  w.green.target = w.green.current[0];
  w.blue.target = w.blue.current[0];
  holdStarts(w);
  w.time = 0.0f;
  return true;
}

// Leaves start, time and duration alone, so a fade in progress carries on from its old start
// towards the new target.
void ScreenFade_Set(float red, float green, float blue, float alpha) {
  if (gScreenFadeWork == nullptr) return;
  const float values[4] = {red, green, blue, alpha};
  for (int ch = 0; ch < 4; ++ch) {
    ScreenFadeChannel& c = *channels(*gScreenFadeWork, ch);
    for (float& v : c.current) v = values[ch];
    c.target = values[ch];
  }
}

// Averages the six corners, which differ during a sweep: halfway through pattern 1 from 0 to 1
// they hold about 0.71, 0.5 and 0.29 in pairs, and the result is 0.5.
float ScreenFade_GetRed() { return gScreenFadeWork != nullptr ? mean(gScreenFadeWork->red) : 0.0f; }
float ScreenFade_GetGreen() { return gScreenFadeWork != nullptr ? mean(gScreenFadeWork->green) : 0.0f; }
float ScreenFade_GetBlue() { return gScreenFadeWork != nullptr ? mean(gScreenFadeWork->blue) : 0.0f; }
float ScreenFade_GetAlpha() { return gScreenFadeWork != nullptr ? mean(gScreenFadeWork->alpha) : 0.0f; }
float ScreenFade_GetTargetRed() { return gScreenFadeWork != nullptr ? gScreenFadeWork->red.target : 0.0f; }
float ScreenFade_GetTargetGreen() { return gScreenFadeWork != nullptr ? gScreenFadeWork->green.target : 0.0f; }
float ScreenFade_GetTargetBlue() { return gScreenFadeWork != nullptr ? gScreenFadeWork->blue.target : 0.0f; }
float ScreenFade_GetTargetAlpha() { return gScreenFadeWork != nullptr ? gScreenFadeWork->alpha.target : 0.0f; }

bool ScreenFade_Exists() { return gScreenFadeWork != nullptr; }

bool ScreenFade_IsFading() { return gScreenFadeWork != nullptr && fading(*gScreenFadeWork); }

// A finished fade and ScreenFade_Set leave alpha equal in all corners, so corner 0 stands for
// them. The fading test covers a fade that starts from alpha 0.
bool ScreenFade_IsVisible() { return gScreenFadeWork != nullptr && (gScreenFadeWork->alpha.current[0] != 0.0f || fading(*gScreenFadeWork)); }

// True without work, so a caller waiting for the end is not held up when there is no fade.
bool ScreenFade_IsDone() { return gScreenFadeWork == nullptr || !fading(*gScreenFadeWork); }

// The pointer is valid only until the fade task is destroyed.
ScreenFadeWork* ScreenFade_GetWork() { return gScreenFadeWork; }

int64_t ScreenFade_GetDrawCount() { return gDrawCount; }
