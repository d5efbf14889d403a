// Main-thread cost of making a large palette texture (2000 x 1392, 8 bits, the size of the biggest
// interface sheet) on the headless context: built at once, band by band straight into the texture,
// against the main thread's share of the deferred build (mapping the pixel buffer, then the upload
// and the buffer's release; the expansion itself runs on a set-up thread and is not timed). Needs
// SDL_VIDEODRIVER=offscreen when no display is around.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchGl.h"
#include "TidWriter.h"
#include "graphics/device/GrFunctions.h"
#include "graphics/gpu/GrMemory.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/texture/TextureObject.h"
#include "graphics/texture/TidDecode.h"
#include "platform/display/Display.h"
#include "platform/os/System.h"
#include "runtime/system/AppStart.h"

namespace {

namespace pd = platform::display;

constexpr uint32_t kTextureBenchWidth = 2000;
constexpr uint32_t kTextureBenchHeight = 1392;

std::vector<uint8_t> sheet() {
  qvtools::TidDocument doc;
  qvtools::TidWriterImage image;
  image.width = kTextureBenchWidth;
  image.height = kTextureBenchHeight;
  image.bitDepth = 8;
  image.data.resize(static_cast<size_t>(kTextureBenchWidth) * kTextureBenchHeight);
  for (size_t i = 0; i < image.data.size(); ++i) image.data[i] = static_cast<uint8_t>(i * 31 + i / kTextureBenchWidth);
  doc.images.push_back(image);
  for (int i = 0; i < 256; ++i)
    doc.palette.insert(doc.palette.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 40, 255});
  return qvtools::writeTid(doc);
}

// The device up for one benchmark run.
struct Device {
  pd::Window* window = nullptr;
  bool ok = false;
  Device() {
    // The program's heap settings: a texture's storage and pixel buffer are fresh memory every time,
    // as in a run, not heap memory a previous iteration left warm.
    platform::os::setHeapSettings(kAppHeapSettings);
    window = benchOpenGlWindow(640, 360);
    if (window == nullptr) return;
    grMemInit();
    ok = grInit(1920, 1088, 1280, 720, 0, 5) == 0;
  }
  ~Device() {
    grTerm();
    grMemFrameFlip();
    grMemFrameFlip();
    libWinCgRelease();
    benchCloseGlWindow(window);
  }
};

// False (the run skipped with the reason) when the device or the sheet cannot be had.
bool ready(benchmark::State& state, const Device& device, const std::vector<uint8_t>& bytes, TidImage& tid) {
  if (!device.ok) {
    state.SkipWithError("no GL device");
    return false;
  }
  if (!tidOpen(tid, bytes.data(), bytes.size())) {
    state.SkipWithError("no TID image");
    return false;
  }
  return true;
}

void BM_PaletteTextureBuiltAtOnce(benchmark::State& state) {
  Device device;
  const std::vector<uint8_t> bytes = sheet();
  TidImage tid;
  if (!ready(state, device, bytes, tid)) return;
  for (auto _ : state) {
    TextureObject object;
    if (grTextureFromTid(&object, tid, false) != 0) state.SkipWithError("no texture");
    grTextureFinishUpload(&object);
    grTextureDestroy(&object);
    grMemFrameFlip();
  }
}
BENCHMARK(BM_PaletteTextureBuiltAtOnce)->Unit(benchmark::kMillisecond);

void BM_PaletteTextureDeferredMainThreadShare(benchmark::State& state) {
  Device device;
  const std::vector<uint8_t> bytes = sheet();
  TidImage tid;
  if (!ready(state, device, bytes, tid)) return;
  for (auto _ : state) {
    TextureObject object;
    if (grTextureFromTidAsync(&object, tid) != 0) state.SkipWithError("no texture");
    state.PauseTiming();
    grTextureExpandTid(&object);  // the set-up thread's share
    state.ResumeTiming();
    grTextureIsReady(&object);
    grTextureFinishUpload(&object);
    grTextureDestroy(&object);
    grMemFrameFlip();
  }
}
BENCHMARK(BM_PaletteTextureDeferredMainThreadShare)->Unit(benchmark::kMillisecond);

}  // namespace
