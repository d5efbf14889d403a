// Model draw cost. Software skinning: skinned vertices per second on the CPU. The model draw on the
// headless GL context (llvmpipe): models per 60 fps frame for a two-joint skinned strip drawn with
// the toon shader set, GPU work included (glFinish per frame of models). The CPU share of the draw
// pipeline (set choice, parameter writes, joint palette, draw decisions) is measured apart, against
// a GPU layer that does nothing.

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <vector>

#include "BenchGl.h"
#include "Ism2Writer.h"
#include "graphics/gpu/LibWinHost.h"
#include "model/file/Ism2Prepare.h"
#include "model/render/Ism2Draw.h"
#include "model/render/Ism2DrawGpu.h"
#include "model/render/Ism2Params.h"
#include "model/render/Ism2Shader.h"
#include "model/runtime/Ism2RtGeometry.h"
#include "model/runtime/Ism2RtGpu.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "model/runtime/Ism2Runtime.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kModels = 64;

std::vector<uint8_t> ism2DrawBenchPrepared(const qvtools::Ism2Document& d) {
  std::vector<uint8_t> bytes = qvtools::writeIsm2(d);
  if (!ism2FilePrepare(bytes.data(), bytes.size())) bytes.clear();
  return bytes;
}

Matrix44 identity() {
  Matrix44 m;
  std::memset(&m, 0, sizeof m);
  for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
  return m;
}

void BM_Ism2SoftwareSkinning(benchmark::State& state) {
  const uint32_t rows = static_cast<uint32_t>(state.range(0));
  ism2RtSetGpu(ism2RtMemoryOnlyGpu());
  libWinHostSetSoftwareFlag(true);
  std::vector<uint8_t> model = ism2DrawBenchPrepared(qvtools::ism2SkinnedStrip(qv::Endian::Little, rows, 2.0f, 1.0f));
  CIsm2RuntimeDB handle;
  const bool bound = !model.empty() && handle.Bind(Ism2Image{model.data(), model.size()}, 2, false);
  libWinHostSetSoftwareFlag(false);
  if (!bound) {
    state.SkipWithError("the strip does not build");
    ism2RtSetGpu(Ism2RtGpu{});
    return;
  }
  ISM2RUNTIMEGEOMETRY* geo = ism2RtGetGeometry(handle.instance, 0);
  ISM2RUNTIMEVERTEXSTREAM* vs = geo->ptVertexStream_;
  Matrix44 joints[2] = {identity(), identity()};
  joints[1].m[3][0] = 0.25f;
  const uint32_t vertices = 2 * (rows + 1);
  for (auto _ : state) {
    std::memcpy(vs->softwareCopy, vs->vertexCopy, vs->vertexBytes);
    Ism2SoftwareSkin(geo, joints, 2);
    benchmark::ClobberMemory();
  }
  state.counters["skinned_vertices_per_second"] =
      benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kIsIterationInvariantRate);
  handle.Unbind();
  ism2RtSetGpu(Ism2RtGpu{});
}
BENCHMARK(BM_Ism2SoftwareSkinning)->Arg(1024)->Arg(16384)->Unit(benchmark::kMicrosecond);

struct Scene {
  std::vector<uint8_t> model;
  std::vector<CIsm2RuntimeDB*> handles;
  Matrix44 mvp, mv, world;

  bool build(uint32_t rows = 16, uint32_t pass = 2) {
    model = ism2DrawBenchPrepared(qvtools::ism2SkinnedStrip(qv::Endian::Little, rows, 2.0f, 1.0f));
    if (model.empty()) return false;
    for (int i = 0; i < kModels; ++i) {
      CIsm2RuntimeDB* h = CIsm2Runtime::CreateRuntimeDB(Ism2Image{model.data(), model.size()}, 2, false);
      if (h == nullptr) return false;
      h->SetColor(255, 255, 255, 255);
      h->SetDrawPass(pass);
      h->SetPosition(0, 0, 5);
      handles.push_back(h);
    }
    mvp = identity();
    mvp.m[0][0] = mvp.m[1][1] = 0.4f;
    mvp.m[3][1] = -0.4f;
    mv = identity();
    world = identity();
    CIsm2Runtime::SetFieldOfView(45.0f);
    return true;
  }
  // One frame: every palette is fresh, as after the frame start.
  void draw() {
    const int32_t slot = Ism2GetFrameSlot();
    for (CIsm2RuntimeDB* h : handles) {
      h->instance->joints->paletteReady[slot] = 0;
      Ism2DrawModel(h, 0, &mvp, &mv, &world, nullptr);
    }
  }
  ~Scene() {
    for (CIsm2RuntimeDB*& h : handles) Ism2ReleaseRuntimeDB(&h);
  }
};

// Opens the bench window and the model runtime, builds the scene and times its draws; false when a
// step was skipped. The first draw compiles the driver's program variants: start-up, not frame cost.
bool timeSceneDraws(benchmark::State& state, const std::function<bool(Scene&)>& build) {
  platform::display::Window* window = benchOpenGlWindow(640, 360);
  if (window == nullptr) {
    state.SkipWithError("no GL context");
    return false;
  }
  ism2RtSetGpu(Ism2RtGpu{});
  if (!CIsm2Runtime::Initialize(kModels)) {
    state.SkipWithError("the model shader programs did not build");
    benchCloseGlWindow(window);
    return false;
  }
  bool built = false;
  {
    Scene scene;
    built = build(scene);
    if (!built) {
      state.SkipWithError("the scene does not build");
    } else {
      scene.draw();
      glFinish();
      for (auto _ : state) {
        scene.draw();
        glFinish();
      }
    }
  }
  CIsm2Runtime::Finalize();
  benchCloseGlWindow(window);
  return built;
}

void BM_Ism2DrawModelsHeadless(benchmark::State& state) {
  if (timeSceneDraws(state, [](Scene& scene) { return scene.build(); }))
    state.counters["models_per_60fps_frame"] =
        benchmark::Counter(kModels * kFrameSeconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Ism2DrawModelsHeadless)->Unit(benchmark::kMillisecond)->UseRealTime();

// The calling thread's CPU time for one pass over the models, as the frame pays it: a software driver
// transforms and sets up every triangle there (the rasterising runs on its own threads). Passes:
// 1 shadow, 2 toon, 3 outline.
void BM_Ism2DrawPassMainThread(benchmark::State& state) {
  const auto pass = static_cast<uint32_t>(state.range(0));
  timeSceneDraws(state, [pass](Scene& scene) { return scene.build(256, pass); });
}
BENCHMARK(BM_Ism2DrawPassMainThread)->ArgName("pass")->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The same frame against a GPU layer that does nothing: the pipeline's own CPU time.
CIsm2ShaderSet gSet;
CIsm2ShaderSet* nullBind(CIsm2ShaderContainer*, int32_t, int32_t, int32_t, int32_t) { return &gSet; }
void nullUnbind(CIsm2ShaderContainer*) {}
void nullValue(CIsm2ShaderSet*, int32_t, const char*, uint32_t, const float* v) { benchmark::DoNotOptimize(v); }
void nullMatrices(CIsm2ShaderSet*, int32_t, const char*, const float* m, int32_t) { benchmark::DoNotOptimize(m); }
void nullTexture(CIsm2ShaderSet*, int32_t, const char*, uint32_t) {}
void nullUnit(CIsm2ShaderSet*, int32_t, uint32_t) {}
void nullAddressing(uint32_t, int, uint32_t) {}
void nullCode(uint32_t) {}
void nullDepth(uint32_t, uint32_t) {}
void nullStencil(uint32_t, uint32_t, uint32_t) {}
void nullStream(uint32_t, const void*, uint32_t) {}
void nullDraw(uint32_t, const void*, uint32_t, uint32_t) {}
void nullCells(uint32_t, uint32_t, const void*, uint32_t) {}

void BM_Ism2DrawPipelineCpu(benchmark::State& state) {
  ism2RtSetGpu(ism2RtMemoryOnlyGpu());
  Ism2DrawGpu g{nullBind,    nullUnbind,     nullValue, nullValue,   nullMatrices, nullTexture, nullUnit,
                nullAddressing, nullCode, nullDepth, nullStencil, nullStream,   nullDraw,    nullCells};
  ism2SetDrawGpu(g);
  gSet.valid = true;
  CIsm2Runtime::InitializeWithoutShaders(kModels);
  {
    Scene scene;
    if (!scene.build()) {
      state.SkipWithError("the scene does not build");
    } else {
      for (auto _ : state) scene.draw();
      state.counters["models_per_60fps_frame"] = benchmark::Counter(
          kModels * kFrameSeconds, benchmark::Counter::kIsIterationInvariantRate);
    }
  }
  CIsm2Runtime::Finalize();
  ism2SetDrawGpu(Ism2DrawGpu{});
  ism2RtSetGpu(Ism2RtGpu{});
}
BENCHMARK(BM_Ism2DrawPipelineCpu)->Unit(benchmark::kMicrosecond);

}  // namespace
