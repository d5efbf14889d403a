// The per-frame unit step of a full pool: 68 units with loaded bodies (the sample rig) and field
// motions, each frame polled for completion, given its motion to play (which advances the model's
// animation), turned and placed. Reported as the share of a 60 fps frame (16.7 ms) one frame takes.
// Files come from memory and the GPU side is the model runtime's memory-only one: this is the unit
// layer's own work, not drawing.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Cl3Writer.h"
#include "Ism2Writer.h"
#include "SampleUnits.h"
#include "base/Log.h"
#include "database/paths/DbLookups.h"
#include "game/rpg/RpgCore.h"
#include "game/rpg/RpgServices.h"
#include "middleware/fileload/FileLoadManager.h"
#include "model/object/IsmObjectSystem.h"
#include "model/runtime/Ism2RtGpu.h"
#include "runtime/memory/MlMemory.h"
#include "runtime/task/GameTaskFramework.h"

namespace {

constexpr double kUnitFrameBudget = 1.0 / 60.0;

struct BenchRead {
  FileLoadParams params;
  std::string path;
  void* buffer;
  uint64_t size;
};

std::map<std::string, std::vector<uint8_t>> g_benchFiles;
std::deque<BenchRead> g_benchReads;

BenchRead* benchRead(const FileLoadRequest* r) { return reinterpret_cast<BenchRead*>(const_cast<FileLoadRequest*>(r)); }

RpgServices benchServices() {
  RpgServices s;
  s.fileSize = [](int32_t, const char* path) -> uint64_t {
    auto it = g_benchFiles.find(path);
    return it != g_benchFiles.end() ? it->second.size() : 0;
  };
  s.load = [](FileLoadRequest** slot, int32_t, const char* path, void* buffer, const FileLoadParams* p, int32_t) {
    g_benchReads.push_back(BenchRead{*p, path, buffer, p->capacity});
    *slot = reinterpret_cast<FileLoadRequest*>(&g_benchReads.back());
    return true;
  };
  s.cancel = [](FileLoadRequest*) {};
  s.param = [](const FileLoadRequest* r, int32_t i) { return benchRead(r)->params.params[i]; };
  s.user = [](const FileLoadRequest* r, int32_t i) { return benchRead(r)->params.user[i]; };
  s.loadedSize = [](const FileLoadRequest* r) { return benchRead(r)->size; };
  s.loadTexture = [](int32_t, const char*, int32_t) -> TextureRecord* { return nullptr; };
  s.faceCreate = [](const void*, size_t) -> void* { return nullptr; };
  return s;
}

void benchPump() {
  while (!g_benchReads.empty()) {
    BenchRead r = g_benchReads.front();
    g_benchReads.pop_front();
    const std::vector<uint8_t>& bytes = g_benchFiles[r.path];
    std::memcpy(r.buffer, bytes.data(), bytes.size());
    r.params.callback(r.buffer, reinterpret_cast<FileLoadRequest*>(&r));
  }
}

void benchQuiet(qv::LogLevel, const char*, void*) {}

void BM_RpgUnitFrameStep(benchmark::State& state) {
  // Without the game core's phases the models are not drawn, and say so for each: not measured here.
  void* previousContext = nullptr;
  const qv::LogSink previous = qv::logSetSink(benchQuiet, nullptr, &previousContext);
  mlMemory::Setup(8u << 20, 256, 256u << 20, 2048);
  ism2RtSetGpu(ism2RtMemoryOnlyGpu());
  ism2ObjSystemInit();
  gtfInit();
  // The sample's body and field motions, as monster 101 has them.
  qvtools::writeSampleUnitAssets([](const std::string& path, const std::vector<uint8_t>& bytes, const std::string&) {
    g_benchFiles["/" + path] = bytes;
  });
  rpgSetServices(benchServices());
  rpgCoreCreate();
  RpgWorld* w = rpgCoreGetWorld();
  std::vector<RpgUnit*> units;
  for (int32_t i = 0; i < kRpgUnitPoolSize; ++i) {
    RpgUnit* u = rpgWorldTakeUnit(w, &w->extraList, nullptr, 0, nullptr, 3);
    rpgUnitLoadModel(u, 0, 101, 0, kRpgLoadFieldMotions, 3);
    units.push_back(u);
  }
  benchPump();
  int32_t ready = 0;
  for (RpgUnit* u : units) ready += rpgUnitAttachEquipment(u) && rpgUnitIsMotionReady(u, 1, 0) ? 1 : 0;
  if (ready != kRpgUnitPoolSize) state.SkipWithError("the units did not load");
  int64_t frame = 0;
  for (auto _ : state) {
    ++frame;
    for (RpgUnit* u : units) {
      rpgUnitAttachEquipment(u);
      rpgUnitPlayMotion(u, 1 + static_cast<int32_t>(frame / 60 % 8), 0, 1.0f, 0.2f);
      const float a = 0.01f * static_cast<float>(frame + u->poolIndex);
      rpgUnitSetRotation(u, 0.0f, a, 0.0f, 0.275f);
      rpgUnitSetPosition(u, std::cos(a) * 5.0f, 0.0f, std::sin(a) * 5.0f);
      benchmark::DoNotOptimize(rpgUnitIsLoading(u));
    }
    benchmark::ClobberMemory();
  }
  state.counters["frame_budget_share"] = benchmark::Counter(
      kUnitFrameBudget, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  rpgCoreDestroy();
  rpgResetServices();
  gtfTerm();
  ism2RtSetGpu(Ism2RtGpu{});
  mlMemory::Release();
  g_benchFiles.clear();
  qv::logSetSink(previous, previousContext);
}
BENCHMARK(BM_RpgUnitFrameStep)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
