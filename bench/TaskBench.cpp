#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/task/PruvTaskManager.h"

namespace {

int countRun(PruvTaskManager* m, int type, PruvTask* t) {
  if (type >= kPruvTaskRun) ++*static_cast<int64_t*>(m->GetTaskWork(t));
  return kPruvRunChildren;
}

// One frame pass over a full pool of 512 live tasks: 15 managers under two roots, each with 33
// objects of mixed priorities, the shape the game's task tree has.
void BM_TaskFramePass(benchmark::State& state) {
  constexpr uint32_t kTasks = 512;
  std::vector<unsigned char> buffer(PruvTaskManager::GetBufferSize(kTasks));
  PruvTaskManager m;
  m.Init(buffer.data(), buffer.size());
  int64_t calls = 0;
  PruvTask* roots[2] = {m.CreateRootTask(0, "work", 0, 1, countRun, &calls),
                        m.CreateRootTask(0, "render", 0, -1, countRun, &calls)};
  for (int i = 0; i < 15; ++i) {
    PruvTask* manager = m.CreateTask(roots[i % 2], 0, "manager", 0, i, countRun, &calls);
    for (int j = 0; j < 33; ++j) m.CreateTask(manager, 0, "object", 0, (j * 7) % 5, countRun, &calls);
  }
  for (int i = 0; i < 3; ++i) m.Run(nullptr, kPruvTaskRun);  // let every new task enter the tree
  calls = 0;
  m.Run(nullptr, kPruvTaskRun);
  if (calls != kTasks) state.SkipWithError("not every task ran in the pass");

  for (auto _ : state) {
    m.Run(nullptr, kPruvTaskRun);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kTasks);
}
BENCHMARK(BM_TaskFramePass);

}  // namespace
