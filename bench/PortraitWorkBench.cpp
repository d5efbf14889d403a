// Four portraits a frame as the event scenes show them, through the work wrapper on the headless GL
// context: each frame every portrait runs its motion and controllers (mpWorkUpdate) and is drawn into
// its layout rectangle (mpWorkDraw), one of them at alpha 0.5 through the opacity path on a stand-in
// portrait surface (two colour buffers, two extra full-screen sprite passes). Reported as a share of
// the 16.7 ms frame; every iteration ends with glFinish, so GPU time counts. Needs
// SDL_VIDEODRIVER=offscreen when no display is around.

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "BenchGl.h"
#include "PortraitFaceWriter.h"
#include "PortraitMotionWriter.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/prim/Prim.h"
#include "graphics/prim/PrimBatcher.h"
#include "graphics/texture/TexturePool.h"
#include "portrait/motion/MpMotion.h"
#include "portrait/work/MpWork.h"
#include "runtime/memory/MlMemory.h"

namespace {

uint64_t g_pwClockUs = 1'000'000;
uint64_t pwClock() { return g_pwClockUs; }

struct PortraitWorkStage {
  platform::display::Window* window = nullptr;
  TextureRecord* texture = nullptr;
  TextureRecord* canvas = nullptr;
  TextureRecord* surface = nullptr;
  MpMotion* motion = nullptr;
  MpWork work[4] = {};
  bool heaps = false;
  bool ok = false;

  PortraitWorkStage() {
    window = benchOpenGlWindow(640, 360);
    if (window == nullptr) return;
    if (!mlMemory::IsSetUp()) heaps = mlMemory::Setup(1u << 22, 256, 64u << 20, 256) == 0;
    grMemInit();
    if (grInit(1920, 1088, 1280, 720, 0, 5) != 0 || grSetupRenderer(nullptr, 768, 768) != 0) return;
    if (!primBatcherInit(1280, 720, nullptr)) return;
    const std::vector<uint8_t> tid = qvtools::portraitExampleTexture();
    texture = gptSetupTidFromMemory(nullptr, tid.data(), static_cast<uint32_t>(tid.size()));
    canvas = gptCreateRenderTarget("PortraitCanvas", 1, 1, 1, 0, 1920, 1088, 1);
    surface = gptCreateRenderTarget("AdvMpSurface", 1, 1, 1, 0, 1920, 1088, 2);
    if (texture == nullptr || canvas == nullptr || surface == nullptr) return;
    mpWorkSetClock(pwClock);
    if (!mpWorkSystemInit()) return;
    mpWorkSetPortraitSurface(surface);
    const std::vector<uint8_t> face = qvtools::writePortraitFace(qvtools::portraitFaceExample());
    const std::vector<uint8_t> m = qvtools::writePortraitMotion(qvtools::portraitMotionExample());
    motion = mpLoadMotion(m.data(), m.size());
    for (int i = 0; i < 4; ++i) {
      MpWork& w = work[i];
      mpWorkInit(&w);
      w.face = mpWorkCreateFace(face.data(), static_cast<uint32_t>(face.size()));
      w.texture = gptAddRef(texture, nullptr);
      if (w.face == nullptr || !mpWorkSetupFace(&w) || motion == nullptr) return;
      w.layoutW = 640;
      w.layoutH = 720;
      w.posX = static_cast<float>(i) * 213.0f;
      w.scale = 1.0f;
      w.alpha = i == 3 ? 0.5f : 1.0f;
      mpWorkPlayMotion(&w, motion, 200, 1);
    }
    gptPushRenderTarget(canvas, 0, true, 3);
    ok = true;
  }
  ~PortraitWorkStage() {
    for (MpWork& w : work) mpWorkRelease(&w);
    mpFreeMotion(motion);
    mpWorkSetPortraitSurface(nullptr);
    mpWorkSystemTerm();
    mpWorkSetClock(nullptr);
    if (primBatcherIsInitialised()) {
      if (ok) gptPopRenderTarget();
      primBatcherTerm();
    }
    grTerm();
    grMemFrameFlip();
    grMemFrameFlip();
    libWinCgRelease();
    if (heaps) mlMemory::Release();
    benchCloseGlWindow(window);
  }
};

void BM_PortraitWorkFourPortraits(benchmark::State& state) {
  PortraitWorkStage s;
  if (!s.ok) return state.SkipWithError("no GL context or the portraits cannot be set up");
  // Argument 0: all four straight to the target, the baseline the opacity path is measured against.
  if (state.range(0) == 0) s.work[3].alpha = 1.0f;
  for (auto _ : state) {
    g_pwClockUs += 16'667;
    for (MpWork& w : s.work) {
      mpWorkUpdate(&w);
      mpWorkDraw(&w, true);
    }
    primFlush();
    glFinish();
    primBatcherNextFrame();
  }
  state.counters["frame_budget_share"] = benchmark::Counter(
      1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PortraitWorkFourPortraits)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
