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
    if (biasOwner_.load(std::memory_order_relaxed) == me) {
      // Only the bias owner writes biasHeld_, its depth through the bias.
      const uint32_t held = biasHeld_.load(std::memory_order_relaxed);
      biasHeld_.store(held + 1, std::memory_order_relaxed);
      if (held != 0) return;
      // A compiler barrier only: the thread that ends the bias puts a process-wide barrier between its
      // store to revoked_ and its read of biasHeld_.
      std::atomic_signal_fence(std::memory_order_seq_cst);
      if (!revoked_.load(std::memory_order_relaxed)) return;
      biasHeld_.store(0, std::memory_order_release);
    } else if (owner_.load(std::memory_order_relaxed) == me) {
      ++depth_;
      return;
    }
    lockSlow(me);
  }

  void unlock() {
    // While the owner holds the lock through the bias, biasOwner_ stays its own (the thread ending the
    // bias waits for it to leave); a holder of the plain lock may see biasHeld_ set only for a moment,
    // by an owner on its way to the plain lock.
    const uint32_t held = biasHeld_.load(std::memory_order_relaxed);
    if (held != 0 && biasOwner_.load(std::memory_order_relaxed) == threadToken()) {
      biasHeld_.store(held - 1, std::memory_order_release);
      return;
    }
    if (--depth_ > 0) return;
    owner_.store(0, std::memory_order_relaxed);
    if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
  }

  // For short ways that hold the lock without nesting: enters only when the caller owns the bias and
  // holds no lock yet, else changes nothing and returns false. The owner made its token when it built
  // the lock, and a thread that has none yet reads 0, which is never the owner's, so no call is needed.
  bool tryEnterBiased() {
    if (biasOwner_.load(std::memory_order_relaxed) != knownToken() ||
        biasHeld_.load(std::memory_order_relaxed) != 0)
      return false;
    biasHeld_.store(1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!revoked_.load(std::memory_order_relaxed)) return true;
    biasHeld_.store(0, std::memory_order_release);
    return false;
  }
  // Leaves what tryEnterBiased entered.
  void leaveBiased() { biasHeld_.store(0, std::memory_order_release); }

  bool heldByCaller() const {
    const uint64_t me = threadToken();
    if (owner_.load(std::memory_order_relaxed) == me) return true;
    return biasOwner_.load(std::memory_order_relaxed) == me && biasHeld_.load(std::memory_order_relaxed) != 0;
  }
  // False once another thread has taken the lock (or when the system offers no process-wide barrier).
  bool biased() const { return biasOwner_.load(std::memory_order_relaxed) != kNoBias; }

  // A number of the calling thread, never reused while the process runs.
  static uint64_t threadToken() {
    if (__builtin_expect(token_ == 0, 0)) token_ = nextToken();
    return token_;
  }

 private:
  static uint64_t knownToken() { return token_; }
  // Constant-initialised, so reading it needs no guard; 0 until the thread first asks.
  static inline thread_local uint64_t token_ = 0;
  // The bias owner of an unbiased lock: no thread's token, not even the 0 of a thread without one.
  static constexpr uint64_t kNoBias = ~uint64_t(0);
  static uint64_t nextToken();

  void take(uint64_t me) {
    owner_.store(me, std::memory_order_relaxed);
    depth_ = 1;
  }
  bool tryTake();
  void lockSlow(uint64_t me);

  std::atomic<uint32_t> state_{0};  // 0 free, 1 held, 2 held with sleepers
  std::atomic<uint64_t> owner_{0};
  uint32_t depth_ = 0;  // of the plain lock
  std::atomic<uint64_t> biasOwner_{kNoBias};
  std::atomic<uint32_t> biasHeld_{0};
  std::atomic<uint32_t> revoked_{0};
};
