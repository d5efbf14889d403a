// Movie decode and upload throughput at 1280 x 720: the movie graph (our demultiplexer, libavcodec's
// WMV decoder, the renderer's conversion to top-down RGBA) runs a writer-made movie as fast as it
// can, and every frame is then copied into a GL texture the way the movie manager does (lock, copy,
// unlock uploads). Reported: frames per second of decode plus upload, and that against the movie's
// own 30 fps ("ratio", which must stay above 1). The two parts are timed one after the other, so the
// figure is conservative: in the game they overlap on two threads. Needs SDL_VIDEODRIVER=offscreen
// when no display is around.

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BenchGl.h"
#include "MovieWriter.h"
#include "graphics/gpu/LibWinProgram.h"
#include "graphics/gpu/LibWinTexture.h"
#include "platform/display/Display.h"
#include "platform/movie/MoviePlayer.h"
#include "platform/os/Clock.h"

namespace {

namespace pd = platform::display;
namespace pm = platform::movie;

constexpr int32_t kWidth = 1280;
constexpr int32_t kHeight = 720;
constexpr int32_t kFrames = 60;
constexpr double kMovieFps = 30.0;

class BytesStream : public pm::AsyncStream {
 public:
  explicit BytesStream(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  pm::MovieResult setPointer(int64_t position) override {
    if (position < 0 || position > static_cast<int64_t>(bytes_.size())) return pm::kMovieFalse;
    position_ = static_cast<size_t>(position);
    return pm::kMovieOk;
  }
  pm::MovieResult read(uint8_t* buffer, uint32_t count, bool, uint32_t* got) override {
    const size_t n = std::min<size_t>(count, bytes_.size() - position_);
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    *got = static_cast<uint32_t>(n);
    return pm::kMovieOk;
  }
  int64_t size(int64_t* available) override {
    if (available != nullptr) *available = static_cast<int64_t>(bytes_.size());
    return static_cast<int64_t>(bytes_.size());
  }
  uint32_t alignment() override { return 1; }
  void lock() override { lock_.lock(); }
  void unlock() override { lock_.unlock(); }

 private:
  const std::vector<uint8_t>& bytes_;
  size_t position_ = 0;
  std::recursive_mutex lock_;
};

const std::vector<uint8_t>& movie() {
  static const std::vector<uint8_t> bytes = [] {
    qvtools::MovieDocument doc;
    doc.width = kWidth;
    doc.height = kHeight;
    doc.frames = kFrames;
    doc.fps = static_cast<int32_t>(kMovieFps);
    doc.keyInterval = 30;
    doc.quality = 4;
    doc.audio = false;
    return qvtools::writeMovie(doc);
  }();
  return bytes;
}

// Seconds to decode and convert every frame of the movie with the graph's clock out of the way.
double decodeSeconds(int32_t& frames) {
  pm::MoviePlayer player;
  if (player.buildGraph(std::make_unique<BytesStream>(movie()), "bench") != pm::kMovieOk) return -1;
  // Sample times shrink by the rate, so the renderer never waits for the clock.
  player.filterGraph()->setRate(1000.0);
  const uint64_t start = platform::os::monotonicMicros();
  player.play(false);
  while (player.renderedFrames() < kFrames && platform::os::monotonicMicros() - start < 60000000) {
    player.handleGraphEvents();
    platform::os::sleepMicros(200);
  }
  const double seconds = static_cast<double>(platform::os::monotonicMicros() - start) / 1e6;
  frames = player.renderedFrames();
  player.tearDownGraph();
  return seconds;
}

void BM_MovieDecodeAndUpload720p(benchmark::State& state) {
  if (movie().empty()) {
    state.SkipWithError("the movie could not be written");
    return;
  }
  pd::Window* window = benchOpenGlWindow(320, 180);
  if (window == nullptr) {
    state.SkipWithError("no GL context");
    return;
  }
  GpuTexture texture{nullptr};
  libWinTextureInit(&texture, nullptr, kLibWinKindRgbaB, kWidth, kHeight, 1);
  std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 4, 0x7F);
  double decodeTotal = 0, uploadTotal = 0;
  int64_t framesTotal = 0;
  for (auto _ : state) {
    int32_t frames = 0;
    const double decode = decodeSeconds(frames);
    if (decode < 0 || frames < kFrames) {
      state.SkipWithError("the movie did not play through");
      break;
    }
    const uint64_t start = platform::os::monotonicMicros();
    for (int32_t i = 0; i < frames; ++i) {
      auto* pixels = static_cast<uint8_t*>(libWinTextureLock(&texture));
      if (pixels == nullptr) break;
      for (int32_t y = 0; y < kHeight; ++y)
        std::memcpy(pixels + static_cast<size_t>(y) * kWidth * 4, frame.data() + static_cast<size_t>(y) * kWidth * 4,
                    static_cast<size_t>(kWidth) * 4);
      libWinTextureUnlock(&texture);
    }
    glFinish();
    uploadTotal += static_cast<double>(platform::os::monotonicMicros() - start) / 1e6;
    decodeTotal += decode;
    framesTotal += frames;
  }
  if (framesTotal > 0) {
    const double fps = static_cast<double>(framesTotal) / (decodeTotal + uploadTotal);
    state.counters["decode_fps"] = static_cast<double>(framesTotal) / decodeTotal;
    state.counters["upload_fps"] = static_cast<double>(framesTotal) / uploadTotal;
    state.counters["fps"] = fps;
    state.counters["ratio"] = fps / kMovieFps;
  }
  libWinReleaseTextureEntry(&texture);
  benchCloseGlWindow(window);
}
BENCHMARK(BM_MovieDecodeAndUpload720p)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
