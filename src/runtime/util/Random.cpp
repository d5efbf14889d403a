/*
 * Produces random numbers from two separate streams: a lock-protected Mersenne Twister behind the
 * randGet and randChance functions, and a lock-free sequence behind the randLook functions.
 * Drawing from one does not move the other, though randSeed sets both. randInit must run before
 * the main stream gives real numbers, while the look stream works without it. A source set by
 * randSetSource replaces both streams and leaves their states where they stood.
 */
#include "runtime/util/Random.h"

#include <atomic>
#include <new>

#include "base/Log.h"
#include "runtime/util/SafeObject.h"

namespace {

constexpr int kStateWords = 624;
constexpr int kShift = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

struct RandState {
  uint32_t words[kStateWords];
  // Next word to hand out; 624 or more means the block is used up and must be twisted first.
  uint32_t index;
  mtSafeObject* lock;
};

RandState* gRand = nullptr;
std::atomic<RandSourceFn> gRandomSource{nullptr};
std::atomic<void*> gSourceContext{nullptr};
std::atomic<bool> gWarnedUninitialised{false};
std::atomic<bool> gSeedFixed{false};

// Regenerates all 624 words in place, so the order matters. Words 0 to 226 mix in old words 397
// places ahead; from 227 on, the partner lies 227 places back and is already new. The last word
// wraps round to the new word 0.
void twist(uint32_t* mt) {
  int k = 0;
  for (; k < kStateWords - kShift; ++k) {
    uint32_t y = (mt[k] & kUpperMask) | (mt[k + 1] & kLowerMask);
    mt[k] = mt[k + kShift] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  }
  for (; k < kStateWords - 1; ++k) {
    uint32_t y = (mt[k] & kUpperMask) | (mt[k + 1] & kLowerMask);
    mt[k] = mt[k + (kShift - kStateWords)] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
  }
  uint32_t y = (mt[kStateWords - 1] & kUpperMask) | (mt[0] & kLowerMask);
  mt[kStateWords - 1] = mt[kShift - 1] ^ (y >> 1) ^ ((y & 1u) ? kMatrixA : 0u);
}

// Scrambles only the number handed out; the stored word stays as it was, since the next twist
// builds on it.
uint32_t temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

// The generator's own next number, never the override: seeding discards through here.
uint32_t generatorNext() {
  if (gRand == nullptr) {
    // The exchange lets one caller log the warning; the others just get 0.
    if (!gWarnedUninitialised.exchange(true)) QV_LOG_WARN("randGet: generator not initialised");
    return 0;
  }
  uint32_t y;
  {
    mtSafeObjectGuard guard(*gRand->lock);
    if (gRand->index >= kStateWords) {
      twist(gRand->words);
      gRand->index = 0;
    }
    y = gRand->words[gRand->index++];
  }
  return temper(y);
}

uint32_t nextNumber() {
  RandSourceFn source = gRandomSource.load(std::memory_order_acquire);
  if (source != nullptr) return source(gSourceContext.load(std::memory_order_acquire));
  return generatorNext();
}

// The look stream: a split-mix sequence advanced without a lock.
std::atomic<uint64_t> gLookState{0x9E3779B97F4A7C15ull};

uint32_t nextLook() {
  RandSourceFn source = gRandomSource.load(std::memory_order_acquire);
  if (source != nullptr) return source(gSourceContext.load(std::memory_order_acquire));
  constexpr uint64_t kGamma = 0x9E3779B97F4A7C15ull;
  // fetch_add returns the old value, so the increment is added again to get this call's own
  // position. Racing threads each get a different one.
  uint64_t z = gLookState.fetch_add(kGamma, std::memory_order_relaxed) + kGamma;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

}  // namespace

bool randInit(uint32_t seed) {
  // A repeated call succeeds but ignores its seed; use randSeed to start over.
  if (gRand != nullptr) return true;
  auto* state = new (std::nothrow) RandState();
  if (state == nullptr) {
    QV_LOG_ERROR("randInit: out of memory");
    return false;
  }
  state->index = kStateWords + 1;
  state->lock = new (std::nothrow) mtSafeObject();
  if (state->lock == nullptr || !state->lock->Init()) {
    QV_LOG_ERROR("randInit: cannot create the generator lock");
    delete state->lock;
    delete state;
    return false;
  }
  // Has to be set before randSeed, which without a generator seeds only the look stream.
  gRand = state;
  randSeed(seed);
  return true;
}

void randTerm() {
  if (gRand == nullptr) return;
  gRand->lock->Term();
  delete gRand->lock;
  delete gRand;
  gRand = nullptr;
}

void randSeed(uint32_t seed) {
  gLookState.store(0x9E3779B97F4A7C15ull ^ (static_cast<uint64_t>(seed) << 16), std::memory_order_relaxed);
  if (gRand == nullptr) return;
  {
    mtSafeObjectGuard guard(*gRand->lock);
    uint32_t* mt = gRand->words;
    mt[0] = seed;
    for (uint32_t i = 1; i < kStateWords; ++i) mt[i] = 1812433253u * (mt[i - 1] ^ (mt[i - 1] >> 30)) + i;

    // Array mixing with a fixed four-word key, cut short to one pass over the key.
    static constexpr uint32_t kKey[4] = {0x123, 0x234, 0x345, 0x456};
    uint32_t i = 1;
    for (uint32_t j = 0; j < 4; ++j, ++i) {
      mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1664525u)) + kKey[j] + j;
    }
    // Starts at word 5 after the four key words. 623 steps run to word 623, copy it to word 0, and
    // finish with words 1 to 4.
    for (int k = 0; k < kStateWords - 1; ++k) {
      mt[i] = (mt[i] ^ ((mt[i - 1] ^ (mt[i - 1] >> 30)) * 1566083941u)) - i;
      if (++i >= kStateWords) {
        mt[0] = mt[kStateWords - 1];
        i = 1;
      }
    }
    // A set top bit guarantees that the state is not all zero, from which the twister would
    // produce only zeros.
    mt[0] = 0x80000000u;
    // Start from a fresh twist so a given seed always yields the same sequence, wherever the
    // previous one stood.
    gRand->index = kStateWords;
  }
  // Discards one whole block after the guard above is released, as generatorNext takes the lock
  // itself. The first real draw then twists again.
  for (int k = 0; k < kStateWords; ++k) generatorNext();
}

// The flag is only a note for callers: randSeed does not look at it and will still reseed.
void randFixSeed(uint32_t seed) {
  randSeed(seed);
  gSeedFixed.store(true, std::memory_order_relaxed);
}

bool randSeedIsFixed() { return gSeedFixed.load(std::memory_order_relaxed); }

uint32_t randGet() { return nextNumber(); }

// Both ends are included and may come in either order. For 5 and 1 the span is 5, so a draw of 12
// leaves 2 and gives 3.
int32_t randGetRange(int32_t a, int32_t b) {
  const int64_t lo = a < b ? a : b;
  const int64_t hi = a < b ? b : a;
  // 64-bit span: the full int range is 2^32 values, which does not fit a 32-bit divisor.
  const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
  return static_cast<int32_t>(lo + static_cast<int64_t>(nextNumber() % span));
}

// A draw of 0 gives exactly b. The weight of a stops at 65534/65535, so the result comes close to
// a without the full weight.
float randGetRangeF(float a, float b) {
  const float f = static_cast<float>(nextNumber() % 65535u) / 65535.0f;
  return (1.0f - f) * b + f * a;
}

double randGetRangeD(double a, double b) {
  const double f = static_cast<double>(nextNumber() % 65535u) / 65535.0;
  return (1.0 - f) * b + f * a;
}

// 30 succeeds for remainders 0 to 29; 0 or less never succeeds and 100 or more always does.
bool randChancePercent(int32_t percent) { return static_cast<int64_t>(nextNumber() % 100u) < percent; }

bool randChanceF(float percent) {
  // Needs its own test, because a draw of 0 puts the threshold at 100, which 100 does not exceed.
  // The lowest threshold is about 0.0015, so 0 percent never succeeds.
  if (percent >= 100.0f) return true;
  const float f = static_cast<float>(nextNumber() % 65535u) / 65535.0f;
  return percent > 100.0f * (1.0f - f);
}

bool randChanceD(double percent) {
  constexpr double kFull = 99.999999;
  if (percent >= kFull) return true;
  const double f = static_cast<double>(nextNumber() % 65535u) / 65535.0;
  return percent > kFull * (1.0 - f);
}

bool randChanceOf(uint32_t n, uint32_t d) {
  if (d == 0) return false;
  return nextNumber() % d < n;
}

// The chance is b in a: for 4 and 1, only remainder 0 succeeds. The comparison is signed and 64
// bits wide, so a negative b with a positive a always fails.
bool randChanceOutOf(int32_t a, int32_t b) {
  if (a == 0) return false;
  if (b >= a) return true;
  if (a < 0) return false;
  return static_cast<int64_t>(nextNumber() % static_cast<uint32_t>(a)) < b;
}

uint32_t randLook() { return nextLook(); }

int32_t randLookRange(int32_t a, int32_t b) {
  const int64_t lo = a < b ? a : b;
  const int64_t hi = a < b ? b : a;
  const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
  return static_cast<int32_t>(lo + static_cast<int64_t>(nextLook() % span));
}

float randLookRangeF(float a, float b) {
  const float f = static_cast<float>(nextLook() % 65535u) / 65535.0f;
  return (1.0f - f) * b + f * a;
}

void randSetSource(RandSourceFn source, void* context) {
  if (source != nullptr) {
    // The context goes in before the function, so a reader that sees the new function also sees
    // its context. Clearing runs the other way round, taking the function away first.
    gSourceContext.store(context, std::memory_order_release);
    gRandomSource.store(source, std::memory_order_release);
  } else {
    gRandomSource.store(nullptr, std::memory_order_release);
    gSourceContext.store(nullptr, std::memory_order_release);
  }
}
