// ISM2 preparation throughput on a large model (one mesh of 256K vertices of 32 bytes and its
// triangles, about 11 MB) in either byte order, against a plain copy of the same bytes; and the
// checks alone, which is what preparing an already prepared image costs. Each preparation runs on a
// fresh copy; the copy is not timed.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Ism2Writer.h"
#include "model/file/Ism2Access.h"
#include "model/file/Ism2Prepare.h"

namespace {

constexpr uint32_t kVertices = 1u << 18;

const std::vector<uint8_t>& model(bool big) {
  static const std::vector<uint8_t> little = qvtools::writeIsm2(qvtools::ism2LargeModel(qv::Endian::Little, kVertices));
  static const std::vector<uint8_t> bigEndian = qvtools::writeIsm2(qvtools::ism2LargeModel(qv::Endian::Big, kVertices));
  return big ? bigEndian : little;
}

void BM_Ism2Prepare(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = model(state.range(0) != 0);
  std::vector<uint8_t> work(bytes.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), bytes.data(), bytes.size());
    state.ResumeTiming();
    if (!ism2FilePrepare(work.data(), work.size())) state.SkipWithError("preparation refused the model");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  state.SetLabel(state.range(0) ? "big-endian" : "little-endian");
}
BENCHMARK(BM_Ism2Prepare)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Ism2PrepareAgain(benchmark::State& state) {
  std::vector<uint8_t> work = model(true);
  if (!ism2FilePrepare(work.data(), work.size())) state.SkipWithError("preparation refused the model");
  for (auto _ : state) benchmark::DoNotOptimize(ism2FilePrepare(work.data(), work.size()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * work.size()));
}
BENCHMARK(BM_Ism2PrepareAgain)->Unit(benchmark::kMillisecond);

// A model of 16 KB whose material, set, group and parameter lists name one block each a thousand
// times: a walk down every offset would take 10^12 steps; the work budget refuses it instead.
void BM_Ism2RefuseSharedBlocks(benchmark::State& state) {
  const std::vector<uint8_t> bytes = qvtools::ism2SharedMaterialImage(1000);
  std::vector<uint8_t> work(bytes.size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), bytes.data(), bytes.size());
    state.ResumeTiming();
    if (ism2FilePrepare(work.data(), work.size())) state.SkipWithError("preparation accepted the shared blocks");
  }
}
BENCHMARK(BM_Ism2RefuseSharedBlocks)->Unit(benchmark::kMillisecond);

void BM_Ism2PlainCopy(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = model(false);
  std::vector<uint8_t> work(bytes.size());
  for (auto _ : state) {
    std::memcpy(work.data(), bytes.data(), bytes.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_Ism2PlainCopy)->Unit(benchmark::kMillisecond);

// The name searches a model draw makes every frame: nodes by name ("root", attachment nodes) and the
// ramp texture by name, which most models lack, over a rig of 64 joints.
void BM_Ism2FindNames(benchmark::State& state) {
  static std::vector<uint8_t> rig = qvtools::writeIsm2(qvtools::ism2RigModel(qv::Endian::Little, 64));
  static const bool ready = ism2FilePrepare(rig.data(), rig.size());
  if (!ready) {
    state.SkipWithError("the rig did not prepare");
    return;
  }
  const Ism2Image image{rig.data(), rig.size()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(ism2FileFindString(image, "root"));
    benchmark::DoNotOptimize(ism2FileFindString(image, "R_weapon"));
    benchmark::DoNotOptimize(ism2FileFindTextureByName(image, "toon_shadow"));
  }
}
BENCHMARK(BM_Ism2FindNames);

}  // namespace
