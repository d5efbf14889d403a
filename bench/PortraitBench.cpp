// Portrait runtime costs, CPU only: reading and checking the example face file (with its buffers), and
// one frame of controller updates for four prepared faces (the most an event scene shows), as a share of
// the 16.7 ms frame.

#include <benchmark/benchmark.h>

#include <vector>

#include "PortraitFaceWriter.h"
#include "portrait/control/MpControl.h"
#include "portrait/core/MpCore.h"
#include "portrait/face/MpFace.h"

namespace {

struct PortraitRuntime {
  PortraitRuntime() {
    const MpOpenConfig config{20, 20, 0};
    open = mpOpen(nullptr, &config) == 1;
    bytes = qvtools::writePortraitFace(qvtools::portraitFaceExample());
  }
  ~PortraitRuntime() { mpClose(); }
  bool open = false;
  std::vector<uint8_t> bytes;
};

void BM_PortraitCreateFace(benchmark::State& state) {
  PortraitRuntime runtime;
  if (!runtime.open) return state.SkipWithError("the runtime does not open");
  for (auto _ : state) {
    MpFace* face = mpCreateFace(runtime.bytes.data(), static_cast<uint32_t>(runtime.bytes.size()));
    if (face == nullptr) return state.SkipWithError("the example face is refused");
    benchmark::DoNotOptimize(face->baseCurrent);
    mpFreeFaceData(face);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(runtime.bytes.size()));
}
BENCHMARK(BM_PortraitCreateFace)->Unit(benchmark::kMicrosecond);

void BM_PortraitUpdateFourFaces(benchmark::State& state) {
  PortraitRuntime runtime;
  if (!runtime.open) return state.SkipWithError("the runtime does not open");
  MpFace* faces[4] = {};
  std::vector<uint8_t> samples(900);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 37);
  MpClip clip{1.0f, 30, 0.0f, static_cast<int32_t>(samples.size()), samples.data()};
  for (MpFace*& face : faces) {
    face = mpCreateFace(runtime.bytes.data(), static_cast<uint32_t>(runtime.bytes.size()));
    if (face == nullptr || mpPrepareFace(face) != 1) return state.SkipWithError("the example face cannot be set up");
    mpSetPartsValue(face, 1000);
  }
  mpStartClip(faces[0], &clip, 100, 100);  // one of them speaks
  uint32_t t = 1000;
  for (auto _ : state) {
    t += 16;
    for (MpFace* face : faces) benchmark::DoNotOptimize(mpUpdateFace(face, t));
  }
  for (MpFace* face : faces) mpDestroyFace(face);
  // Time per frame over the 60 fps frame.
  state.counters["frame_budget_share"] = benchmark::Counter(
      1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PortraitUpdateFourFaces)->Unit(benchmark::kMicrosecond);

}  // namespace
