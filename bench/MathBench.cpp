#include <benchmark/benchmark.h>

#include <vector>

#include "graphics/math/VectorMath.h"

namespace {

// A chain of products as the matrix stack and model hierarchy build them.
void BM_Matrix44Multiply(benchmark::State& state) {
  Matrix44 a, b, out;
  mtxComposeTRS(&a, 1, 2, 3, 0.1f, 0.2f, 0.3f, 1, 1, 1);
  mtxComposeTRS(&b, -4, 5, 0.5f, 1.1f, -0.4f, 2.0f, 2, 2, 2);
  for (auto _ : state) {
    b.Multiply(&out, a);
    benchmark::DoNotOptimize(out);
    a.Multiply(&b, out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_Matrix44Multiply);

// One transform applied to a vertex array, as software skinning and the batcher do.
void BM_Matrix44TransformVertices(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  std::vector<Vector4> in(count), out(count);
  for (size_t i = 0; i < count; ++i) in[i] = Vector4{float(i), float(i % 7), -float(i % 13), 1.0f};
  Matrix44 m;
  mtxComposeTRS(&m, 1, 2, 3, 0.1f, 0.2f, 0.3f, 2, 2, 2);
  for (auto _ : state) {
    for (size_t i = 0; i < count; ++i) m.Transform(&out[i], in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_Matrix44TransformVertices)->Arg(1024)->Arg(65536);

}  // namespace
