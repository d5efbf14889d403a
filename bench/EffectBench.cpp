// Cost of each full-screen effect per frame on the headless context, as the program runs them: a
// 1280 by 720 window and display, the 1920 by 1088 render buffers, the effect's tasks under the
// DrawScreen phase. Each iteration is one frame's task pass with the GPU work finished (glFinish);
// "frame_ms" is the time of that frame and "share_of_16_7ms" its share of a 60 fps frame. "Idle" is
// the pipeline alone (the capture of the finished frame), the floor every effect adds to. Arguments:
// effect 0 idle, 1 a held fade veil, 2 cross-fade, 3 jitter blur, 4 zoom blur (10 samples), 5 time
// leap. Needs SDL_VIDEODRIVER=offscreen when no display is around.

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "BenchGl.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/effect/EffectPhases.h"
#include "graphics/effect/ScrEff.h"
#include "graphics/effect/ScrEffTasks.h"
#include "graphics/effect/ScreenFade.h"
#include "graphics/effect/TimeLeap.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/matrix/MatrixStack.h"
#include "graphics/prim/Prim.h"
#include "graphics/prim/PrimBatcher.h"
#include "platform/display/Display.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

namespace pd = platform::display;

enum class Effect { Idle, Fade, CrossFade, JitterBlur, ZoomBlur, TimeLeap };

class EffectEnvironment {
 public:
  bool Start() {
    window_ = benchOpenGlWindow(1280, 720);
    if (window_ == nullptr) return false;
    pd::setSwapInterval(window_, 0);
    grMemInit();
    if (grInit(1920, 1088, 1280, 720, 0, 5) != 0 || grSetupRenderer(nullptr, 768, 768) != 0) return false;
    if (!primBatcherInit(grGetScreenWidth(), grGetScreenHeight(), nullptr)) return false;
    primSetScreenSize(1280, 720, -1.0f, 1.0f);
    grMatrixInit();
    grMatrixSetupStack(kGrMatrixProjection, projection_, 8);
    grMatrixSetupStack(kGrMatrixModelView, modelView_, 16);
    if (mlMemory::Setup(4 << 20, 256, 1 << 20, 2048) != 0 || gtfInit() != 0) return false;
    started_ = true;
    if (!effectPhasesCreate() || !ScrEff_Init() || !ScreenFade_Create() || !effTimeLeapInit()) return false;
    Frames(3);
    return true;
  }

  void Stop() {
    if (started_) {
      effTimeLeapTerm();
      ScrEff_Term();
      gtfTerm();
      mlMemory::Release();
      primBatcherTerm();
      grMatrixInit();
    }
    grTerm();
    grMemFrameFlip();
    grMemFrameFlip();
    libWinCgRelease();
    benchCloseGlWindow(window_);
  }

  static void Frame() {
    grBindBackBuffer(grGetScreenWidth(), grGetScreenHeight());
    grClear(3);
    gtfGetManager()->Run(nullptr, kPruvTaskRun);
    primFlush();
    grEndScene();
    glFinish();
  }

  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Frame();
      Present();
    }
  }

  void Present() {
    grFrameEnd();
    pd::swapBuffers(window_);
    primBatcherNextFrame();
    grMemFrameFlip();
  }

 private:
  pd::Window* window_ = nullptr;
  Matrix44 projection_[8];
  Matrix44 modelView_[16];
  bool started_ = false;
};

void startEffect(Effect effect) {
  PruvTask* task = nullptr;
  switch (effect) {
    case Effect::Idle:
      return;
    case Effect::Fade:
      ScreenFade_Set(0.0f, 0.0f, 0.0f, 0.5f);
      return;
    case Effect::CrossFade:
      task = CrossFade_Create(INT32_MAX);
      break;
    case Effect::JitterBlur:
      task = AntiAlias_Create(INT32_MAX);
      AntiAlias_SetStrength(task, 2.0f);
      break;
    case Effect::ZoomBlur:
      task = ScaleBlur_Create(INT32_MAX);
      ScaleBlur_SetScale(task, 1.025f);
      ScaleBlur_SetStrength(task, 1.025f);
      break;
    case Effect::TimeLeap: {
      TimeLeapParams params;
      effTimeLeapDefaultParams(&params);
      effTimeLeapStart(&params);
      return;
    }
  }
  // Held at a strength below full, so the effect's passes run every frame.
  ScrEff_SetActive(task, true);
  ScrEff_SetTween(task, 1, 0.5f, 0.0f, 0.0f);
}

void BM_ScreenEffectFrame(benchmark::State& state) {
  const auto effect = static_cast<Effect>(state.range(0));
  EffectEnvironment env;
  if (!env.Start()) {
    state.SkipWithError("no GL context or the effects could not start");
    env.Stop();
    return;
  }
  startEffect(effect);
  env.Frames(3);
  double total = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    EffectEnvironment::Frame();
    total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.PauseTiming();
    env.Present();
    state.ResumeTiming();
  }
  env.Stop();
  const double frameMs = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0.0;
  state.counters["frame_ms"] = frameMs;
  state.counters["share_of_16_7ms"] = frameMs / (1000.0 / 60.0);
}
BENCHMARK(BM_ScreenEffectFrame)
    ->ArgName("effect")
    ->DenseRange(0, 5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
