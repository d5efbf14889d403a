/*
 * Draws the jitter blur, cross-fade and zoom blur as DrawScreen tasks, each through one callback
 * that serves creation, destruction and the per-frame run. The shared lifecycle allocates and
 * frees the work block; a run ticks the head, then brackets its drawing between ScrEff_BeginPass
 * and ScrEff_EndPass. The two blurs copy the quad kept in the system work and draw the scene
 * texture with it several times, shifted or zoomed, with alpha scaled by the tween's strength.
 * Setters look the work up through the task's name, so a new value shows at the next run.
 */
#include "graphics/effect/ScrEffTasks.h"

#include <new>

#include "base/Log.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/EffectHost.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

// Each name is used to create the task, to label its allocation and to recognise it in workOf, so
// the three uses must share one constant.
constexpr const char* kAntiAliasName = "AntiAlias_Task";
constexpr const char* kCrossFadeName = "CrossFade_Task";
constexpr const char* kScaleBlurName = "ScaleBlur_Task";

// Shared creation and destruction: the work block with its head, counted by the pipeline.
template <typename Work>
int lifecycle(PruvTaskManager* manager, int type, PruvTask* task, const char* name, void (*init)(Work&)) {
  if (type == kPruvTaskCreate) {
    void* block = mlMemory::AllocInterface(sizeof(Work), name);
    if (block == nullptr) {
      QV_LOG_ERROR("%s: no memory for the effect's work; it ends at once", name);
      return kPruvRunChildren;  // without work the first frame ends the task
    }
    auto* work = new (block) Work();
    ScrEff_InitTaskHead(&work->head);
    init(*work);
    manager->SetTaskWork(task, work);
    // Counted only once the work exists. A task whose allocation failed was never counted, and its
    // destruction returns early below, so the counts stay balanced.
    ScrEff_OnTaskCreated();
    return kPruvRunChildren;
  }
  auto* work = static_cast<Work*>(manager->GetTaskWork(task));
  manager->SetTaskWork(task, nullptr);
  if (work == nullptr) return kPruvRunChildren;
  ScrEff_OnTaskDestroyed(&work->head);
  work->~Work();
  mlMemory::FreeInterface(work);
  return kPruvRunChildren;
}

// The work of a live task of that effect; null for any other task.
template <typename Work>
Work* workOf(const PruvTask* task, const char* name) {
  // The cast holds only because the head is the first member of each work struct; the name check
  // keeps one effect's block from being read as another's.
  return effTaskIsLive(task, name) ? reinterpret_cast<Work*>(ScrEff_GetTask(task)) : nullptr;
}

// Jitter blur ------------------------------------------------------------------------------------------------

void initAntiAlias(AntiAliasWork& w) {
  w.strength = 0.5f;
  w.phase = 0.5f;
}

int antiAliasCallback(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type < kPruvTaskRun) return lifecycle<AntiAliasWork>(manager, type, task, kAntiAliasName, initAntiAlias);
  auto* w = static_cast<AntiAliasWork*>(manager->GetTaskWork(task));
  // The order matters: the tick runs only when both works exist, and a false tick ends the task.
  if (ScrEff_GetSystemWork() == nullptr || w == nullptr || !ScrEff_TaskTick(&w->head)) return kPruvKill;
  SSQuadVertex quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = ScrEff_GetSystemWork()->quad[i];
  const GpuTexture* scene = grGetSceneTexture();
  // Flipped before use, so the first frame runs with -0.5. Below full strength the earlier copies
  // weigh more: with t = 0.5 the first gets about 0.16 and the second 0.13, and the flip swaps
  // which side is favoured from frame to frame.
  w->phase = -w->phase;
  const float t = ScrEff_HeadValue(w->head);
  // With strength 2 the shift is one unit of the quad. The moves below add up on the same quad: x
  // goes to d, then -d, then back to 0 before y goes to d and -d.
  const float d = w->strength * w->phase;
  ScrEff_BeginPass(&w->head);
  if (ScrEff_IsDrawable(task)) {
    // Each copy blends over the ones before: with t = 1 the weights 1/2, 1/3, 1/4, 1/5 leave an equal
    // fifth of the base picture and of every shifted copy.
    ScrEff_QuadAddX(quad, d);
    ScrEff_QuadSetAlpha(quad, t * 0.5f);
    ScrEff_DrawQuad(scene, quad, false);
    ScrEff_QuadAddX(quad, -2.0f * d);
    ScrEff_QuadSetAlpha(quad, t * 0.33334f);
    ScrEff_DrawQuad(scene, quad, false);
    ScrEff_QuadAddX(quad, d);
    ScrEff_QuadAddY(quad, d);
    ScrEff_QuadSetAlpha(quad, t * 0.25f);
    ScrEff_DrawQuad(scene, quad, false);
    ScrEff_QuadAddY(quad, -2.0f * d);
    ScrEff_QuadSetAlpha(quad, t * 0.2f);
    ScrEff_DrawQuad(scene, quad, false);
  }
  // Outside the drawable test, so that each begun pass is also ended when nothing was drawn.
  ScrEff_EndPass(&w->head);
  return kPruvRunChildren;
}

// Cross-fade -------------------------------------------------------------------------------------------------

void initCrossFade(CrossFadeWork&) {}

int crossFadeCallback(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type < kPruvTaskRun) return lifecycle<CrossFadeWork>(manager, type, task, kCrossFadeName, initCrossFade);
  auto* w = static_cast<CrossFadeWork*>(manager->GetTaskWork(task));
  if (ScrEff_GetSystemWork() == nullptr || w == nullptr || !ScrEff_TaskTick(&w->head)) return kPruvKill;
  // An empty pass is enough: the blend with the frozen picture happens in the pipeline, driven by
  // this head's strength.
  ScrEff_BeginPass(&w->head);
  ScrEff_EndPass(&w->head);
  return kPruvRunChildren;
}

// Zoom blur --------------------------------------------------------------------------------------------------

void initScaleBlur(ScaleBlurWork& w) {
  w.centerX = static_cast<float>(effScreenWidth()) * 0.5f;
  w.centerY = static_cast<float>(effScreenHeight()) * 0.5f;
  // With both zooms at 1 the steps du and dv are zero, so the copies lie exactly on the picture
  // until a setter changes one.
  w.scale = 1.0f;
  w.strength = 1.0f;
  w.samples = 10;
}

int scaleBlurCallback(PruvTaskManager* manager, int type, PruvTask* task) {
  if (type < kPruvTaskRun) return lifecycle<ScaleBlurWork>(manager, type, task, kScaleBlurName, initScaleBlur);
  auto* w = static_cast<ScaleBlurWork*>(manager->GetTaskWork(task));
  if (ScrEff_GetSystemWork() == nullptr || w == nullptr || !ScrEff_TaskTick(&w->head)) return kPruvKill;
  SSQuadVertex quad[4];
  for (int i = 0; i < 4; ++i) quad[i] = ScrEff_GetSystemWork()->quad[i];
  const GpuTexture* scene = grGetSceneTexture();
  const float t = ScrEff_HeadValue(w->head);
  ScrEff_BeginPass(&w->head);
  const float screenW = static_cast<float>(static_cast<uint32_t>(effScreenWidth()));
  const float screenH = static_cast<float>(static_cast<uint32_t>(effScreenHeight()));
  if (ScrEff_IsDrawable(task) && screenW > 0.0f && screenH > 0.0f) {
    const int32_t n = w->samples;
    // Change of the texture coordinates per copy. With scale 1.2, 10 samples and a central centre
    // du is 0.02, and the ninth and last copy shows u from 0.18 to 0.82.
    const float du = (w->scale - 1.0f) / static_cast<float>(n);
    const float dv = (w->strength - 1.0f) / static_cast<float>(n);
    // Both factors are 1 for a central centre. At three quarters of the width kx is 1.5: the left
    // edge moves in by 1.5 du and the right by du / 1.5, which pulls the zoom to the right. Both
    // also serve as divisors, so neither may be 0.
    const float kx = w->centerX / (screenW * 0.5f);
    const float ky = 2.0f - w->centerY / (screenH * 0.5f);
    float a = t;
    const float da = t / static_cast<float>(n);
    // Quad corners: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
    for (int32_t i = 1; i < n; ++i) {
      quad[0].u += kx * du;
      quad[3].u += kx * du;
      quad[1].u -= du / kx;
      quad[2].u -= du / kx;
      quad[0].v += dv / ky;
      quad[1].v += dv / ky;
      quad[2].v -= ky * dv;
      quad[3].v -= ky * dv;
      // The alpha starts at t and falls by t / n: with t = 1 and 10 samples the nine copies run
      // from 1.0 down to 0.2. A sample count of 1 draws nothing.
      ScrEff_QuadSetAlpha(quad, a);
      ScrEff_DrawQuad(scene, quad, false);
      a -= da;
    }
  }
  ScrEff_EndPass(&w->head);
  return kPruvRunChildren;
}

}  // namespace

PruvTask* AntiAlias_Create(int32_t priority) {
  return effAddDrawScreenTaskFull(kAntiAliasName, priority, antiAliasCallback, nullptr);
}

void AntiAlias_SetStrength(PruvTask* task, float strength) {
  if (auto* w = workOf<AntiAliasWork>(task, kAntiAliasName)) w->strength = strength < 0.0f ? 0.0f : strength;
}

// The fallback of 1 differs from the 0.5 a new effect starts with.
float AntiAlias_GetStrength(const PruvTask* task) {
  const auto* w = workOf<AntiAliasWork>(task, kAntiAliasName);
  return w != nullptr ? w->strength : 1.0f;
}

PruvTask* CrossFade_Create(int32_t priority) {
  return effAddDrawScreenTaskFull(kCrossFadeName, priority, crossFadeCallback, nullptr);
}

PruvTask* CrossFade_Start(int32_t curve, float frames, int32_t priority) {
  PruvTask* task = CrossFade_Create(priority);
  if (task == nullptr) return nullptr;
  ScrEff_SetActive(task, true);
  // A new head has strength 0 and a fade-out starts from the current value, so the strength must
  // first jump to 1 in zero frames. If the work could not be allocated these requests do nothing
  // and the task ends at its first run.
  ScrEff_SetTween(task, kTweenEaseOut, 1.0f, 0.0f, 0.0f);
  ScrEff_FadeOut(task, curve, frames);
  ScrEff_SetEndWhenDone(task);
  return task;
}

PruvTask* ScaleBlur_Create(int32_t priority) {
  return effAddDrawScreenTaskFull(kScaleBlurName, priority, scaleBlurCallback, nullptr);
}

void ScaleBlur_SetScale(PruvTask* task, float scale) {
  if (auto* w = workOf<ScaleBlurWork>(task, kScaleBlurName)) w->scale = scale < 0.0f ? 0.0f : scale;
}

void ScaleBlur_SetStrength(PruvTask* task, float strength) {
  if (auto* w = workOf<ScaleBlurWork>(task, kScaleBlurName)) w->strength = strength < 0.0f ? 0.0f : strength;
}

// The lower limit keeps the divisions by the sample count valid.
void ScaleBlur_SetSamples(PruvTask* task, int32_t count) {
  if (auto* w = workOf<ScaleBlurWork>(task, kScaleBlurName)) w->samples = count < 1 ? 1 : count;
}

void ScaleBlur_SetCenter(PruvTask* task, float x, float y) {
  auto* w = workOf<ScaleBlurWork>(task, kScaleBlurName);
  if (w == nullptr) return;
  // The limits keep the zoom factors positive: x = 0 would make kx zero, and y equal to the screen
  // height would make ky zero.
  const float maxX = static_cast<float>(effScreenWidth()) - 1.0f;
  const float maxY = static_cast<float>(effScreenHeight()) - 1.0f;
  w->centerX = x < 1.0f ? 1.0f : x > maxX ? maxX : x;
  w->centerY = y < 1.0f ? 1.0f : y > maxY ? maxY : y;
}

float ScaleBlur_GetScale(const PruvTask* task) {
  const auto* w = workOf<ScaleBlurWork>(task, kScaleBlurName);
  return w != nullptr ? w->scale : 1.0f;
}

float ScaleBlur_GetStrength(const PruvTask* task) {
  const auto* w = workOf<ScaleBlurWork>(task, kScaleBlurName);
  return w != nullptr ? w->strength : 1.0f;
}

const ScaleBlurWork* ScaleBlur_GetWork(const PruvTask* task) { return workOf<ScaleBlurWork>(task, kScaleBlurName); }
