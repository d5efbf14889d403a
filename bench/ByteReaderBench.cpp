/*
 * Measures how fast ByteReader decodes big-endian 32-bit values, in bytes per second over a 1 MiB
 * buffer.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "base/ByteReader.h"

static void BM_ByteReaderU32(benchmark::State& state) {
  std::vector<uint8_t> data(1 << 20, 0x5A);
  for (auto _ : state) {
    // Built anew each iteration, since the loop below reads until readU32 fails.
    qv::ByteReader r(data.data(), data.size(), qv::Endian::Big);
    uint32_t v, sum = 0;
    while (r.readU32(v)) sum += v;
    // Keeps the compiler from discarding the reads.
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_ByteReaderU32);
