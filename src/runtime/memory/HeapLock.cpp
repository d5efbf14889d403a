#include "runtime/memory/HeapLock.h"

#include <thread>

#include "platform/os/ProcessBarrier.h"

namespace {

std::atomic<uint64_t> gNextToken{1};

}  // namespace

uint64_t HeapLock::nextToken() { return gNextToken.fetch_add(1, std::memory_order_relaxed); }

HeapLock::HeapLock() {
  if (platform::os::processBarrierAvailable()) biasOwner_.store(threadToken(), std::memory_order_relaxed);
}

bool HeapLock::tryTake() {
  uint32_t expected = 0;
  return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

void HeapLock::lockSlow(uint64_t me) {
  if (!tryTake()) {
    bool got = false;
    for (int spin = 0; spin < 64 && !got; ++spin) {
      got = state_.load(std::memory_order_relaxed) == 0 && tryTake();
    }
    if (!got) {
      while (state_.exchange(2, std::memory_order_acquire) != 0) state_.wait(2, std::memory_order_relaxed);
    }
  }
  // Holding the plain lock: the first thread other than the bias owner ends the bias for good, and
  // waits until the owner has left the lock it may still hold through the bias.
  const uint64_t biasOwner = biasOwner_.load(std::memory_order_relaxed);
  if (biasOwner != kNoBias && biasOwner != me) {
    revoked_.store(1, std::memory_order_relaxed);
    platform::os::processBarrier();
    while (biasHeld_.load(std::memory_order_acquire) != 0) std::this_thread::yield();
    biasOwner_.store(kNoBias, std::memory_order_relaxed);
  }
  take(me);
}
