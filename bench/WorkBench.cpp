// One work frame of works that evaluate 64 joints each, against the 16.7 ms of a 60 fps frame: the
// joint run of an execution row of 100, 1,000 and 4,000 works on the three worker threads and on the
// calling thread alone (run pinned to four otherwise idle cores, e.g. `taskset -c 4-7`, to compare the
// two), and the per-work update of 1,000 works that row-0 works get. Every work hangs under joint 7 of a chain of seven
// ancestor works, so its base transform walks 56 ancestor joints before its own 8; every joint has a
// rotation, a position and a scale, so no factor is skipped. "budget_%" is the share of the 16.7 ms
// that one frame takes (wall time, so the workers' share counts).

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "script/host/ScriptHost.h"
#include "script/work/JsJointRun.h"
#include "script/work/JsSchedule.h"
#include "script/work/JsSystem.h"
#include "script/work/JsWork.h"

namespace {

constexpr int32_t kWorks = 1000;
constexpr int32_t kAncestors = 7;
constexpr double kBudgetSeconds = 1.0 / 60.0;

void fillJoints(int32_t n, float seed) {
  for (int32_t j = 0; j < kJsJointCount; ++j) {
    JsJoint* joint = JS_JointGet(n, j);
    const float k = seed + static_cast<float>(j);
    JS_JointSetPosition(joint, 0.01f * k, 0.02f, -0.01f * k);
    JS_JointSetRotation(joint, 0.001f * k, 0.002f * k, 0.003f);
    JS_JointSetScale(joint, 1.0001f, 0.9999f, 1.0f + 0.00001f * k);
    JS_JointSetColour(joint, 0.99f, 1.0f, 0.98f);
  }
}

// Builds the scene once per benchmark; the works of the row are returned.
std::vector<int32_t> buildScene(int32_t count) {
  JsInitConfig config;
  config.workCount = count + kAncestors + 2;  // slot 0 is never handed out
  JS_Init(config);
  int32_t parent = -1;
  for (int32_t a = 0; a < kAncestors; ++a) {
    const int32_t n = JS_WorkCreate(1, nullptr);
    fillJoints(n, static_cast<float>(a));
    if (parent >= 0) JS_WorkSetParent(n, parent, kJsJointCount - 1);
    parent = n;
  }
  std::vector<int32_t> works;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t n = JS_WorkCreate(2, nullptr);
    fillJoints(n, static_cast<float>(i % 17));
    JS_WorkSetParent(n, parent, kJsJointCount - 1);
    works.push_back(n);
  }
  ScriptHost* host = stcm2HostGet();
  stcm2HostSchedule(host);  // clears the rows; these works run no script
  for (int32_t n : works) stcm2HostRowAppend(host, kJsRow3D, n, 0);
  return works;
}

void reportBudget(benchmark::State& state, std::chrono::steady_clock::duration spent, int32_t works) {
  const double perFrame = std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
  state.counters["budget_%"] = 100.0 * perFrame / kBudgetSeconds;
  state.counters["joints"] = works * 64;
}

void BM_JointRunRow(benchmark::State& state) {
  JS_SetJointRunThreads(state.range(0) != 0);
  const int32_t works = static_cast<int32_t>(state.range(1));
  buildScene(works);
  ScriptHost* host = stcm2HostGet();
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    JS_RunRow(host, kJsRow3D);
    spent += std::chrono::steady_clock::now() - start;
  }
  reportBudget(state, spent, works);
  JS_Term();
  JS_SetJointRunThreads(true);
}
BENCHMARK(BM_JointRunRow)
    ->ArgNames({"workers", "works"})
    ->ArgsProduct({{0, 1}, {100, 1000, 4000}})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_WorkUpdateRowZero(benchmark::State& state) {
  JS_SetJointRunThreads(false);
  const std::vector<int32_t> works = buildScene(kWorks);
  std::chrono::steady_clock::duration spent{};
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int32_t n : works) JS_WorkUpdate(n);
    spent += std::chrono::steady_clock::now() - start;
  }
  reportBudget(state, spent, kWorks);
  JS_Term();
  JS_SetJointRunThreads(true);
}
BENCHMARK(BM_WorkUpdateRowZero)->UseRealTime()->Unit(benchmark::kMillisecond);

// The scheduler pass that begins every work frame: it asks each of the 1,600 script slots whether its
// thread or work is alive, here with `live` works alive and every other slot's records used once
// before (as after a long session), so the question must not cost a read of each record.
void BM_SchedulePass(benchmark::State& state) {
  JS_SetJointRunThreads(false);
  JS_Init(JsInitConfig{});
  ScriptHost* host = stcm2HostGet();
  std::vector<int32_t> used;
  for (int32_t n = JS_WorkCreate(1, nullptr); n >= 0; n = JS_WorkCreate(1, nullptr)) used.push_back(n);
  for (size_t i = static_cast<size_t>(state.range(0)); i < used.size(); ++i) JS_WorkKillAndRelease(used[i]);
  for (auto _ : state) stcm2HostSchedule(host);
  state.counters["slots"] = static_cast<double>(stcm2HostThreadCount(host));
  JS_Term();
  JS_SetJointRunThreads(true);
}
BENCHMARK(BM_SchedulePass)->ArgName("live")->Arg(16)->Arg(256)->Unit(benchmark::kMicrosecond);

}  // namespace
