// Instructions per second of the script VM on an arithmetic loop and on a call-heavy script, beside
// the same computations in plain C++: the ratio of the two rates is the cost of interpretation.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Stcm2Assembler.h"
#include "script/vm/Stcm2Image.h"
#include "script/vm/Stcm2Vm.h"

namespace {

// Both scripts spell this count out as the literal 10000 in their loop instruction, so a change
// here must be made there too, or the reported rates no longer match the work done.
constexpr int32_t kIterations = 10000;

// Per iteration: 6 instructions (mul, addto, xor, shr, addto, loop).
const char* const kArithmetic = R"(
.export main main
.export acc acc
.data acc int = 0, 0
main:
    local 0, 2
    set L0, 0
    set L0[1], 0
again:
    mul acc[1], L0[1], 3
    addto acc, acc[1]
    xor acc, acc, 0x5a5a
    shr acc[1], acc, 3
    addto acc, acc[1]
    loop @again, L0[1], 10000
    poplocal
    yield
    jump @main
)";
// One run counts as 6 x 10000 = 60,000 instructions; the six outside the loop body (local, two
// set, poplocal, yield, jump) are left out as too few to matter.
constexpr int64_t kArithmeticPerIteration = 6;

// Per iteration: 4 instructions of the loop body and the call (loop, call, addto, return).
const char* const kCalls = R"(
.export main main
.export acc acc
.data acc int = 0, 0
main:
    set acc[1], 0
again:
    call bump acc, acc[1]
    loop @again, acc[1], 10000
    yield
    jump @main
bump:
    addto P0, P1
    return
)";
// One run counts as 4 x 10000 = 40,000 instructions, leaving out the set, yield and jump around
// the loop.
constexpr int64_t kCallsPerIteration = 4;

struct Runner {
  // Declared ahead of image, which is opened on these bytes, so that the buffer is destroyed after
  // it.
  std::vector<uint8_t> bytes;
  Stcm2Image image;
  std::unique_ptr<Stcm2Vm> vm = std::make_unique<Stcm2Vm>();
  std::unique_ptr<Stcm2Thread> thread = std::make_unique<Stcm2Thread>();
  bool ok = false;

  // Assembling fills bytes before the image is opened on them, and any failure leaves ok false,
  // which the caller must check before running the thread.
  explicit Runner(const char* text) {
    std::string error;
    if (!qvtools::stcm2Assemble(text, bytes, error) || image.open(bytes.data(), bytes.size()) != 0) return;
    stcm2VmInit(vm.get());
    // Clearing comes before the reset so that whatever the reset sets is kept.
    std::memset(static_cast<void*>(thread.get()), 0, sizeof(Stcm2Thread));
    stcm2ThreadReset(thread.get());
    ok = stcm2ThreadStartLabel(thread.get(), &image, "main") == 0;
  }
};

void runScript(benchmark::State& state, const char* text, int64_t perIteration) {
  Runner r(text);
  if (!r.ok) {
    state.SkipWithError("the benchmark script does not load");
    return;
  }
  for (auto _ : state) {
    // The script yields once per pass through main and then jumps back, so each call resumes it
    // for another full 10,000 loop passes. Any result but 1 is taken as the script having ended.
    // The first acc value is not reset between runs and carries on, as the native acc does.
    if (stcm2Run(r.vm.get(), r.thread.get(), 1) != 1) {
      state.SkipWithError("the script ended");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kIterations * perIteration);
  // kIsRate divides this total by the run's time; 50 runs of the arithmetic script, for example,
  // give 50 x 10000 x 6 = 3,000,000 instructions to divide.
  state.counters["instructions/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kIterations * perIteration, benchmark::Counter::kIsRate);
}

void BM_Stcm2ArithmeticLoop(benchmark::State& state) { runScript(state, kArithmetic, kArithmeticPerIteration); }
BENCHMARK(BM_Stcm2ArithmeticLoop);

void BM_Stcm2CallHeavy(benchmark::State& state) { runScript(state, kCalls, kCallsPerIteration); }
BENCHMARK(BM_Stcm2CallHeavy);

// The same computations natively; items are the script's instruction count, so the rates compare.
void BM_NativeArithmeticLoop(benchmark::State& state) {
  int32_t acc = 0, tmp = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < kIterations; ++i) {
      // Hides the value of i from the compiler, which could otherwise simplify the multiplication
      // across passes. From acc = 0, the pass with i = 0 gives 23130 after the xor, 2891 after the
      // shift and 26021 at the end.
      benchmark::DoNotOptimize(i);
      tmp = i * 3;
      acc += tmp;
      acc ^= 0x5a5a;
      tmp = acc >> 3;
      acc += tmp;
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kIterations * kArithmeticPerIteration);
  state.counters["instructions/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kIterations * kArithmeticPerIteration, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NativeArithmeticLoop);

// Kept out of line so that each native pass pays for a real call, as the script's call to its own
// bump does.
__attribute__((noinline)) void bump(int32_t* acc, const int32_t* by) { *acc += *by; }

void BM_NativeCallHeavy(benchmark::State& state) {
  int32_t acc = 0;
  for (auto _ : state) {
    for (int32_t i = 0; i < kIterations; ++i) {
      bump(&acc, &i);
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(acc);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kIterations * kCallsPerIteration);
  state.counters["instructions/s"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kIterations * kCallsPerIteration, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NativeCallHeavy);

}  // namespace
