// Sprite-animation costs per player and frame: one frame evaluation with parent composition (done only
// when the integer frame changes) and one draw-object build (done on every update), on an animation of
// 64 parts in four chains of parents, CPU only.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "SsaWriter.h"
#include "anim2d/ssa/SsaData.h"
#include "anim2d/ssa/SsaDraw.h"
#include "anim2d/ssa/SsaEval.h"
#include "anim2d/ssa/SsaSystem.h"
#include "anim2d/ssa/SsaWork.h"

namespace {

// Part i hangs on part i - 1 except where i is a multiple of 16, so parts 0, 16, 32 and 48 start
// chains 16 deep, and composing part 15 depends on all of 0 to 14.
std::vector<uint8_t> animation() {
  qvtools::SsaWriterDocument d;
  d.frameCount = 120;
  d.parts.push_back(qvtools::ssaWriterRoot());
  for (int32_t i = 0; i < 64; ++i) {
    qvtools::SsaWriterPart p = qvtools::ssaWriterPart("p" + std::to_string(i), i, i % 16 == 0 ? -1 : i - 1,
                                                      {0, 0, 32, 32}, 16, 16);
    // Each animated value has keys at frames 0 and 120 only, so every frame between them must be
    // interpolated; the four cover linear, Hermite and Bezier curves.
    p.values[kSsaPosX] = {1, 10000, {{0, 0, kSsaLinear, {}}, {120, 20000, kSsaHold, {}}}};
    p.values[kSsaAngl] = {1, 10000, {{0, 0, kSsaHermite, {0, 0, 0, 300}}, {120, 300, kSsaHold, {}}}};
    p.values[kSsaScaX] = {1, 10000, {{0, 1000, kSsaBezier, {10000, 200, -10000, 0}}, {120, 1100, kSsaHold, {}}}};
    p.values[kSsaTran] = {1, 10000, {{0, 1000, kSsaLinear, {}}, {120, 800, kSsaHold, {}}}};
    // Gives 0, 7000, 1000, 8000 and so on: priorities are out of part order, and with 13 values
    // for 64 parts many are equal.
    p.values[kSsaPrio] = qvtools::ssaWriterConstant((i * 7 % 13) * 1000);
    // Alternates between 0 and 1, the two entries of the texture array that the draw benchmark
    // passes.
    p.texture = i % 2;
    d.parts.push_back(p);
  }
  return qvtools::writeSsa(d);
}

struct Runtime {
  Runtime() {
    SsaSystemConfig config;
    ssaSystemConfigInit(&config);
    // The work block is written into the configuration only if it was obtained, and this must
    // happen before ssaSystemInit reads the configuration.
    if (ssaWorkBlockInit(kSsaWorkBlockSize, false)) ssaWorkBlockConfigure(&config);
    ssaSystemInit(&config);
    const std::vector<uint8_t> bytes = animation();
    int32_t status = 0;
    data = ssaDataCreate(bytes.data(), static_cast<uint32_t>(bytes.size()), &status);
  }
  // Takes things down in reverse: the data first, then the system, and last the work block the
  // system was configured with.
  ~Runtime() {
    ssaDataRelease(data);
    ssaSystemTerm();
    ssaWorkBlockTerm();
  }
  SsaAnimData* data = nullptr;
};

void BM_SsaEvalFrame(benchmark::State& state) {
  Runtime runtime;
  if (runtime.data == nullptr) return state.SkipWithError("the animation does not parse");
  int32_t frame = 0;
  for (auto _ : state) {
    SsaAnimData* f = ssaDataEvalFrame(runtime.data, frame);
    benchmark::DoNotOptimize(f);
    ssaDataRelease(f);
    // Runs from 0 to 120 inclusive, so the closing keys are evaluated too, then 121 % 121 starts
    // again at 0.
    frame = (frame + 1) % 121;
  }
}
BENCHMARK(BM_SsaEvalFrame)->Unit(benchmark::kMicrosecond);

void BM_SsaDrawBuild(benchmark::State& state) {
  Runtime runtime;
  // Evaluated once outside the loop, halfway between the keys, so that only the draw build is
  // timed.
  SsaAnimData* f = ssaDataEvalFrame(runtime.data, 60);
  if (f == nullptr) return state.SkipWithError("the frame does not evaluate");
  const SsaTexture textures[2] = {{nullptr, 64, 64}, {nullptr, 128, 64}};
  for (auto _ : state) {
    // Stepped before each build, as for a new frame, so its cost is part of the figure.
    ssaWorkBlockNextFrame();
    SsaDrawObject* o = ssaDrawBuild(f, 0.0f, textures, 2);
    benchmark::DoNotOptimize(o);
    ssaDrawRelease(o);
  }
  ssaDataRelease(f);
}
BENCHMARK(BM_SsaDrawBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
