// Animation cost per frame: 100 instances of a 150-joint rig, each cross-fading between two motions
// (both layers evaluated and blended), stepped, then posed by the frame start's user-level workers
// (one per instance, created and joined in order). Reported as joints per second and as the share of a 60 fps frame (16.7 ms) one frame takes.
// The spread of one frame over worker threads is not counted: this is the work itself.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Ism2Writer.h"
#include "model/anim/Ism2Anim.h"
#include "model/anim/Ism2Sampler.h"
#include "model/file/Ism2Prepare.h"
#include "model/runtime/Ism2RtGpu.h"
#include "model/runtime/Ism2RuntimeDB.h"
#include "model/runtime/Ism2Runtime.h"
#include "script/work/UtyUlthread.h"

namespace {

constexpr uint32_t kJoints = 150;
constexpr int kInstances = 100;
constexpr double kFrameBudgetSeconds = 1.0 / 60.0;

std::vector<uint8_t> prepared(const qvtools::Ism2Document& d) {
  std::vector<uint8_t> bytes = qvtools::writeIsm2(d);
  if (!ism2FilePrepare(bytes.data(), bytes.size())) bytes.clear();
  return bytes;
}

void BM_Ism2AnimateBlendedCrowd(benchmark::State& state) {
  ism2RtSetGpu(ism2RtMemoryOnlyGpu());
  std::vector<uint8_t> model = prepared(qvtools::ism2RigModel(qv::Endian::Little, kJoints));
  std::vector<uint8_t> walk = prepared(qvtools::ism2RigAnimation(qv::Endian::Little, kJoints, 0));
  std::vector<uint8_t> run = prepared(qvtools::ism2RigAnimation(qv::Endian::Little, kJoints, 1));
  if (model.empty() || walk.empty() || run.empty()) {
    state.SkipWithError("the rig does not prepare");
    return;
  }
  std::vector<std::unique_ptr<CIsm2RuntimeDB>> handles;
  for (int i = 0; i < kInstances; ++i) {
    auto h = std::make_unique<CIsm2RuntimeDB>();
    if (!h->Bind(Ism2Image{model.data(), model.size()}, 2, false) || !h->CreateAnimations(2, false) ||
        !h->SetAnimation(0, Ism2Image{walk.data(), walk.size()}) ||
        !h->SetAnimation(1, Ism2Image{run.data(), run.size()})) {
      state.SkipWithError("the rig instance cannot be built");
      return;
    }
    // The second motion fades in and is held part-way (the fade does not advance), so both layers
    // are evaluated and blended on every frame.
    h->PlayBank(0, 60, 0, kIsm2PlayLoop);
    for (int k = 0; k < i % 7; ++k) h->StepAnimations();
    h->PlayBank(1, 60, 10, kIsm2PlayLoop);
    ISM2RUNTIMEANIMATIONS* a = h->instance->ptAnimations_;
    a->fadeSpeed = 0.0f;
    a->nextWeight = 0.3f + 0.004f * static_cast<float>(i);
    a->currentWeight = 1.0f - a->nextWeight;
    handles.push_back(std::move(h));
  }
  std::vector<CIsm2RuntimeDB*> queue;
  for (auto& h : handles) queue.push_back(h.get());
  const bool runtime = UtyUlthreadRuntime::Initialize(160, 0x70000);
  int32_t slot = 0;
  for (auto _ : state) {
    slot = (slot + 1) % 3;
    for (auto& h : handles) h->StepAnimations();
    ism2RtRunUpdates(queue.data(), static_cast<uint32_t>(queue.size()), slot);
    benchmark::ClobberMemory();
  }
  if (runtime) UtyUlthreadRuntime::Finalize();
  const double joints = static_cast<double>(kJoints) * kInstances;
  state.counters["joints_per_second"] = benchmark::Counter(joints, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["frame_budget_share"] = benchmark::Counter(
      kFrameBudgetSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  for (auto& h : handles) h->Unbind();
  ism2RtSetGpu(Ism2RtGpu{});
}
BENCHMARK(BM_Ism2AnimateBlendedCrowd)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
