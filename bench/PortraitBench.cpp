// Portrait runtime costs, CPU only: reading and checking the example face file (with its buffers), one
// frame of controller updates for four prepared faces (the most an event scene shows), and one frame of
// motion playback and of drawing for four faces (headless: the host layer without a GPU context, so
// the deformation, eye geometry and vertex writes are measured without the draw calls), each as a
// share of the 16.7 ms frame.

#include <benchmark/benchmark.h>

#include <vector>

#include "PortraitFaceWriter.h"
#include "PortraitMotionWriter.h"
#include "portrait/control/MpControl.h"
#include "portrait/core/MpCore.h"
#include "portrait/face/MpFace.h"
#include "portrait/host/MpHost.h"
#include "portrait/motion/MpMotion.h"
#include "portrait/render/MpRender.h"
#include "runtime/memory/MlMemory.h"

namespace {

struct PortraitRuntime {
  PortraitRuntime() {
    // Prepared faces build their host meshes in the resource heap.
    if (!mlMemory::IsSetUp()) heaps = mlMemory::Setup(1u << 20, 256, 32u << 20, 256) == 0;
    const MpOpenConfig config{20, 20, 0};
    open = mpOpen(nullptr, &config) == 1;
    bytes = qvtools::writePortraitFace(qvtools::portraitFaceExample());
  }
  ~PortraitRuntime() {
    mpClose();
    if (heaps) mlMemory::Release();
  }
  bool open = false;
  bool heaps = false;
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

// Four prepared faces with the face texture set, playing the example motion from t = 1000.
struct FourFaces {
  explicit FourFaces(const PortraitRuntime& runtime) {
    const std::vector<uint8_t> m = qvtools::writePortraitMotion(qvtools::portraitMotionExample());
    motion = mpLoadMotion(m.data(), m.size());
    for (MpFace*& face : faces) {
      face = mpCreateFace(runtime.bytes.data(), static_cast<uint32_t>(runtime.bytes.size()));
      if (face == nullptr) return;
      mpSetFaceTexture(face, &texture);
      if (mpPrepareFace(face) != 1 || motion == nullptr) return;
      mpUpdateFace(face, 1000);
      mpStartMotion(face, motion, 1000, 200, 1);
    }
    ready = true;
  }
  ~FourFaces() {
    for (MpFace* face : faces) mpDestroyFace(face);
    mpFreeMotion(motion);
  }
  MpTextureBinding texture{};
  MpFace* faces[4] = {};
  MpMotion* motion = nullptr;
  bool ready = false;
};

void frameShare(benchmark::State& state) {
  state.counters["frame_budget_share"] = benchmark::Counter(
      1.0 / 60.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PortraitMotionFourFaces(benchmark::State& state) {
  PortraitRuntime runtime;
  FourFaces four(runtime);
  if (!runtime.open || !four.ready) return state.SkipWithError("the example faces cannot be set up");
  uint32_t t = 1000;
  float pose[5];
  for (auto _ : state) {
    t += 16;
    for (MpFace* face : four.faces)
      if (mpUpdateFaceMotion(face, t, &pose[0], &pose[1], &pose[2], &pose[3], &pose[4]) != 1)
        return state.SkipWithError("the motion stopped");
  }
  frameShare(state);
}
BENCHMARK(BM_PortraitMotionFourFaces)->Unit(benchmark::kMicrosecond);

void BM_PortraitDrawFourFaces(benchmark::State& state) {
  PortraitRuntime runtime;
  FourFaces four(runtime);
  if (!runtime.open || !four.ready) return state.SkipWithError("the example faces cannot be set up");
  float pose[5];
  for (MpFace* face : four.faces) mpUpdateFaceMotion(face, 1300, &pose[0], &pose[1], &pose[2], &pose[3], &pose[4]);
  for (auto _ : state)
    for (MpFace* face : four.faces)
      if (mpDrawFace(face, 208, 0, 544, 544) != 1) return state.SkipWithError("the face is not drawn");
  frameShare(state);
}
BENCHMARK(BM_PortraitDrawFourFaces)->Unit(benchmark::kMicrosecond);

}  // namespace
