// Frames per second of the graphics device on the headless context: a clear of the back buffer, one
// draw of 2,000 quads and the present into the window. A baseline for later rendering work. Needs
// SDL_VIDEODRIVER=offscreen when no display is around.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchGl.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/device/PSGLGraphics.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinState.h"
#include "graphics/gpu/Surface.h"
#include "platform/display/Display.h"

namespace {

namespace pd = platform::display;

constexpr int kQuads = 2000;

// 2,000 small quads spread over clip space, as two triangles each.
struct QuadBatch {
  std::vector<float> positions;
  std::vector<uint16_t> indices;
  QuadBatch() {
    for (int q = 0; q < kQuads; ++q) {
      const float x = -1.0f + 0.04f * static_cast<float>(q % 50),
                  y = -1.0f + 0.05f * static_cast<float>(q / 50);
      const float corners[8] = {x, y, x + 0.03f, y, x, y + 0.04f, x + 0.03f, y + 0.04f};
      positions.insert(positions.end(), corners, corners + 8);
      // Indices run to 7,999: 16 bits are enough.
      const uint16_t base = static_cast<uint16_t>(q * 4);
      const uint16_t quad[6] = {base,
                                static_cast<uint16_t>(base + 1),
                                static_cast<uint16_t>(base + 2),
                                static_cast<uint16_t>(base + 1),
                                static_cast<uint16_t>(base + 3),
                                static_cast<uint16_t>(base + 2)};
      indices.insert(indices.end(), quad, quad + 6);
    }
  }
};

// The device at full size on an unpaced 1280 x 720 window; null (the benchmark skipped) when it cannot
// start. The window is kept for `deviceDown` whether the device started or not.
pd::Window* deviceUp(benchmark::State& state, bool& started) {
  started = false;
  pd::Window* window = benchOpenGlWindow(1280, 720);
  if (window == nullptr) {
    state.SkipWithError("no GL context");
    return nullptr;
  }
  pd::setSwapInterval(window, 0);
  grMemInit();
  started = grInit(1920, 1088, 1280, 720, 0, 5) == 0 && grSetupRenderer(nullptr, 768, 768) == 0;
  if (!started) state.SkipWithError("device start-up failed");
  return window;
}

void deviceDown(pd::Window* window) {
  grTerm();
  grMemFrameFlip();
  grMemFrameFlip();
  libWinCgRelease();
  benchCloseGlWindow(window);
}

void BM_DeviceFrame(benchmark::State& state) {
  bool started = false;
  pd::Window* window = deviceUp(state, started);
  if (window == nullptr) return;
  if (started) {
    const QuadBatch batch;
    const GrBuiltinProgramSet& programs = grGetDevice()->GetBuiltinPrograms();
    const float color[4] = {0.9f, 0.6f, 0.2f, 1.0f};
    const float depth = 0.5f;
    LibWinContext* context = grGetContext();
    for (auto _ : state) {
      grSetCoordScaling(1);
      grSetViewport(0, 0, 1280, 720);
      grBeginScene(2);
      grClear(3);
      libWinSetVertexProgram(context, programs.clearVertex);
      libWinSetFragmentProgram(context, programs.clearFragment[kGrClearAll]);
      libWinSetUniformData(nullptr, programs.clearDepth, 0, 1, &depth);
      libWinSetUniformData(nullptr, programs.clearColor, 0, 4, color);
      libWinSetVertexStream(context, 0, batch.positions.data());
      libWinDraw(context, kLibWinPrimTriangles, kLibWinIndex16, batch.indices.data(),
                 static_cast<uint32_t>(batch.indices.size()));
      grEndScene();
      grFrameEnd();
      pd::swapBuffers(window);
      grMemFrameFlip();
    }
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  }
  deviceDown(window);
}
BENCHMARK(BM_DeviceFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame without 3D as the game core composes it: the scene surface begun with a clear, made opaque by
// the full-screen alpha fill before the anti-aliased presentation (argument 1), by the opaque
// presentation itself (2), or not at all (0).
// The CPU time is the main thread's (what the frame-cost meter counts); the process variant adds the
// driver's rasterizer threads, which do the fill's pixel work.
void BM_ScenePresent(benchmark::State& state) {
  bool started = false;
  pd::Window* window = deviceUp(state, started);
  if (window == nullptr) return;
  if (started) {
    const int64_t mode = state.range(0);
    for (auto _ : state) {
      grSetCoordScaling(1);
      grSetViewport(0, 0, 1280, 720);
      grBeginSceneSurface(1);
      if (mode == 1) grDrawFullscreenFill(0);
      grBindBackBuffer(960, 544);
      grSetCoordScaling(0);
      grSetViewport(0, 0, 960, 544);
      if (mode == 2)
        grPresentSceneOpaque();
      else
        grPresentScene(0);
      grEndScene();
      grFrameEnd();
      pd::swapBuffers(window);
      grMemFrameFlip();
    }
  }
  deviceDown(window);
}
BENCHMARK(BM_ScenePresent)->ArgName("opaque")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScenePresent)->ArgName("opaque")->Arg(0)->Arg(1)->Arg(2)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

}  // namespace
