/*
 * Advances a shared 32-bit seed without a lock and answers bits 16 to 30 of each new value, unless
 * a source function is set to supply the numbers.
 */
#include "runtime/util/CrtRandom.h"

#include <atomic>

namespace {

std::atomic<uint32_t> gSeed{1};
std::atomic<CrtRandSourceFn> gSource{nullptr};
std::atomic<void*> gSourceContext{nullptr};

// Wraps modulo 2^32. Seed 1 becomes 2745024, and shifting that right by 16 gives 41 as the first
// number.
uint32_t step(uint32_t seed) { return seed * 214013u + 2531011u; }

}  // namespace

void crtSrand(uint32_t seed) { gSeed.store(seed, std::memory_order_relaxed); }

void crtSetSource(CrtRandSourceFn source, void* context) {
  // Stored first, so a thread that sees the new source finds its context in place.
  gSourceContext.store(context);
  gSource.store(source);
}

int32_t crtRand() {
  if (CrtRandSourceFn source = gSource.load(); source != nullptr) return source(gSourceContext.load()) & 0x7FFF;
  uint32_t seed = gSeed.load(std::memory_order_relaxed);
  uint32_t next = step(seed);
  // Each call takes exactly one step of the sequence, even when threads race.
  while (!gSeed.compare_exchange_weak(seed, next, std::memory_order_relaxed)) next = step(seed);
  return static_cast<int32_t>((next >> 16) & 0x7FFFu);
}
