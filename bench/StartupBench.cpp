// Start-up of the graphics device up to its first presented frame, on the headless context, as the
// program does it (scene surfaces of 1920 x 1088, a 1280 x 720 window), beside what it stands on: the
// window with its GL context alone. A third figure is the alternate scene surface that the device
// now makes on first use instead of at start-up. Needs SDL_VIDEODRIVER=offscreen without a display.

#include <benchmark/benchmark.h>

#include <chrono>

#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "platform/display/Display.h"

namespace {

namespace pd = platform::display;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

void BM_DeviceStartToFirstFrame(benchmark::State& state) {
  pd::VideoOptions options;
  options.driver = "offscreen";
  if (!pd::videoInit(options)) {
    state.SkipWithError("no video");
    return;
  }
  double contextMs = 0, deviceMs = 0, altMs = 0;
  int64_t runs = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    pd::WindowDesc desc;
    desc.title = "bench";
    desc.width = 1280;
    desc.height = 720;
    desc.openGl = true;
    desc.vsync = false;
    pd::Window* window = pd::createWindow(desc);
    if (window == nullptr || !libWinCgInit()) {
      state.SkipWithError("no GL context");
      pd::destroyWindow(window);
      break;
    }
    pd::setSwapInterval(window, 0);
    const double context = msSince(t0);

    const auto t1 = Clock::now();
    grMemInit();
    const bool up = grInit(1920, 1088, 1280, 720, 0, 5) == 0 && grSetupRenderer(nullptr, 768, 768) == 0;
    if (up) {
      grSetCoordScaling(1);
      grSetViewport(0, 0, 1280, 720);
      grBeginScene(2);
      grClear(3);
      grEndScene();
      grFrameEnd();
      pd::swapBuffers(window);
      grMemFrameFlip();
    }
    const double device = msSince(t1);

    const auto t2 = Clock::now();
    CSurface* alt = up ? grGetAltSceneSurface() : nullptr;
    const double altSurface = msSince(t2);

    state.PauseTiming();
    grTerm();
    grMemFrameFlip();
    grMemFrameFlip();
    libWinCgRelease();
    pd::destroyWindow(window);
    state.ResumeTiming();
    if (!up || alt == nullptr) {
      state.SkipWithError("device start-up failed");
      break;
    }
    contextMs += context;
    deviceMs += device;
    altMs += altSurface;
    ++runs;
  }
  pd::videoShutdown();
  if (runs == 0) return;
  const auto n = static_cast<double>(runs);
  state.counters["context_ms"] = contextMs / n;
  state.counters["device_to_first_frame_ms"] = deviceMs / n;
  state.counters["alt_surface_on_first_use_ms"] = altMs / n;
}
BENCHMARK(BM_DeviceStartToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
