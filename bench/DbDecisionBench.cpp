// Decision walks per second over a rule table of realistic size: 3,000 records, mostly one-record
// rules with a few runs of two, spread over the trigger kinds and keys the game asks for, each with
// game-variable, flag and event-flag conditions read from a live save image. A walk asks for every
// result of one context, continuing after each returned rule until none is left.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "DbTableWriter.h"
#include "base/Log.h"
#include "database/core/DbCore.h"
#include "database/state/DbDecision.h"
#include "database/state/DbSaveImage.h"
#include "database/tables/DbTableDefs.h"
#include "runtime/memory/MlMemory.h"

namespace {

constexpr int32_t kRecords = 3000;
constexpr int32_t kContexts = 200;  // (kind, key) pairs

struct RuleTable {
  std::vector<qvtools::DbRecordDraft> drafts;
  std::vector<const stDecision*> pointers;
};

RuleTable makeRules() {
  RuleTable t;
  std::mt19937 rng(24);
  for (int32_t i = 0; i < kRecords;) {
    const int32_t context = static_cast<int32_t>(rng() % kContexts);
    const int32_t records = rng() % 8 == 0 ? 2 : 1;
    for (int32_t r = 0; r < records && i < kRecords; ++r, ++i) {
      qvtools::DbRecordDraft d = qvtools::dbDraft(kDbDecision);
      d.set("trigger", context % 10).set("key", context / 10).set("key2", 0);
      for (uint32_t c = 0; c < 3; ++c) {
        const int32_t kind = 1 + static_cast<int32_t>(rng() % 4);  // variable, flag, object flag, event flag
        d.set("condKind", kind, c).set("condA", static_cast<int32_t>(rng() % 256), c);
        d.set("condB", kind == 1 ? static_cast<int32_t>(rng() % 3) : 0, c).set("condC", kind == 1 ? -1 : 0, c);
      }
      // The last record of a run carries the result: half go on without changing anything, half return.
      if (r == records - 1) d.set("resultKind", rng() % 2 == 0 ? 20 : 2).set("result", i, 0);
      t.drafts.push_back(std::move(d));
    }
  }
  for (const auto& d : t.drafts) t.pointers.push_back(reinterpret_cast<const stDecision*>(d.bytes().data()));
  return t;
}

void BM_DecisionWalk(benchmark::State& state) {
  qv::LogLevel previous = qv::logGetThreshold();
  qv::logSetThreshold(qv::LogLevel::Error);
  if (mlMemory::Setup(16u << 20, 256, 8u << 20, 256) != 0 || !dbCoreCreate()) {
    state.SkipWithError("no database core");
    return;
  }
  const RuleTable rules = makeRules();
  const DbRule begin = rules.pointers.data(), end = begin + rules.pointers.size();
  for (int32_t v = 0; v < 256; v += 2) dbSetGameVar(v, 1);
  int32_t context = 0;
  int64_t results = 0;
  for (auto _ : state) {
    const int32_t kind = context % 10, key = context / 10;
    for (DbRule r = dbRunDecisionIn(begin, end, kind, key, 0, nullptr); r != nullptr;
         r = dbRunDecisionIn(begin, end, kind, key, 0, r))
      ++results;
    context = (context + 7) % kContexts;
  }
  benchmark::DoNotOptimize(results);
  state.SetItemsProcessed(state.iterations());
  state.counters["results_per_walk"] =
      benchmark::Counter(static_cast<double>(results) / static_cast<double>(state.iterations()));
  dbCoreDestroy();
  mlMemory::Release();
  qv::logSetThreshold(previous);
}
BENCHMARK(BM_DecisionWalk);

}  // namespace
