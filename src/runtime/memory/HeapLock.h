#pragma once
// The heaps' re-entrant lock. Most heaps are used by one thread, so the lock is biased to the thread
// that builds it: that thread enters and leaves with plain stores, and only the first other thread
// that ever takes the lock pays for ending the bias (a process-wide memory barrier), after which
// every thread uses an ordinary lock (one compare-exchange to enter, one exchange to leave, a sleep
// on the lock word under contention).

#include <atomic>
#include <cstdint>

class HeapLock {
 public:
  HeapLock();
  HeapLock(const HeapLock&) = delete;
  HeapLock& operator=(const HeapLock&) = delete;

  void lock() {
    const uint64_t me = threadToken();
    if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return;
    }
    if (biasOwner_.load(std::memory_order_relaxed) == me && enterBiased()) {
      take(me, true);
      return;
    }
    lockSlow(me);
  }

  void unlock() {
    if (--depth_ > 0) return;
    owner_.store(0, std::memory_order_relaxed);
    if (biased_) {
      biasHeld_.store(0, std::memory_order_release);
      return;
    }
    if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
  }

  bool heldByCaller() const { return owner_.load(std::memory_order_relaxed) == threadToken(); }
  // False once another thread has taken the lock (or when the system offers no process-wide barrier).
  bool biased() const { return biasOwner_.load(std::memory_order_relaxed) != 0; }

  // A number of the calling thread, never reused while the process runs.
  static uint64_t threadToken() {
    static thread_local const uint64_t token = nextToken();
    return token;
  }

 private:
  static uint64_t nextToken();

  bool enterBiased() {
    biasHeld_.store(1, std::memory_order_relaxed);
    // A compiler barrier only: the thread that ends the bias puts a process-wide barrier between its
    // store to revoked_ and its read of biasHeld_.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!revoked_.load(std::memory_order_relaxed)) return true;
    biasHeld_.store(0, std::memory_order_release);
    return false;
  }
  void take(uint64_t me, bool biased) {
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
    biased_ = biased;
  }
  bool tryTake();
  void lockSlow(uint64_t me);

  std::atomic<uint32_t> state_{0};  // 0 free, 1 held, 2 held with sleepers
  std::atomic<uint64_t> owner_{0};
  uint32_t depth_ = 0;
  bool biased_ = false;  // how the holder got in
  std::atomic<uint64_t> biasOwner_{0};
  std::atomic<uint32_t> biasHeld_{0};
  std::atomic<uint32_t> revoked_{0};
};
