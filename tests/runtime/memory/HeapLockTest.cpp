#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/os/ProcessBarrier.h"
#include "runtime/memory/HeapLock.h"

namespace {

TEST(HeapLockTest, ReentersAndKnowsItsHolder) {
  HeapLock lock;
  EXPECT_FALSE(lock.heldByCaller());
  lock.lock();
  lock.lock();
  EXPECT_TRUE(lock.heldByCaller());
  lock.unlock();
  EXPECT_TRUE(lock.heldByCaller());
  lock.unlock();
  EXPECT_FALSE(lock.heldByCaller());
  bool heldElsewhere = true;
  std::thread([&] { heldElsewhere = lock.heldByCaller(); }).join();
  EXPECT_FALSE(heldElsewhere);
}

// The thread that built the lock hammers it through the bias while a second thread arrives and ends
// the bias part-way; a plain counter guarded by the lock must come out exact.
TEST(HeapLockTest, EndingTheBiasUnderLoadLosesNoUpdate) {
  constexpr int kRounds = 200000;
  HeapLock lock;
  EXPECT_EQ(lock.biased(), platform::os::processBarrierAvailable());
  uint64_t counter = 0;
  std::atomic<bool> go{false};
  std::thread other([&] {
    while (!go.load()) std::this_thread::yield();
    for (int i = 0; i < kRounds; ++i) {
      lock.lock();
      lock.lock();  // re-entry on the plain path too
      ++counter;
      lock.unlock();
      lock.unlock();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    if (i == kRounds / 10) go.store(true);
    lock.lock();
    ++counter;
    lock.unlock();
  }
  other.join();
  EXPECT_EQ(counter, 2u * kRounds);
  EXPECT_FALSE(lock.biased());
}

// A thread arriving while the bias owner holds the lock waits for it, also on the way that ends
// the bias.
TEST(HeapLockTest, AnotherThreadWaitsForTheBiasOwnerToLeave) {
  HeapLock lock;
  std::atomic<bool> entered{false}, trying{false};
  lock.lock();
  std::thread other([&] {
    trying.store(true);
    lock.lock();
    entered.store(true);
    lock.unlock();
  });
  while (!trying.load()) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered.load());
  lock.unlock();
  other.join();
  EXPECT_TRUE(entered.load());
  // The owner comes back in over the plain path.
  lock.lock();
  EXPECT_TRUE(lock.heldByCaller());
  lock.unlock();
}

// Once the bias has ended, the short ways' entry refuses everyone: the former owner, and a thread
// that has never asked for its number yet.
TEST(HeapLockTest, NoThreadEntersThroughAnEndedBias) {
  HeapLock lock;
  std::thread([&] {
    lock.lock();
    lock.unlock();
  }).join();
  EXPECT_FALSE(lock.biased());
  EXPECT_FALSE(lock.tryEnterBiased());
  bool entered = true;
  std::thread([&] { entered = lock.tryEnterBiased(); }).join();
  EXPECT_FALSE(entered);
  // The ordinary way still serves them.
  lock.lock();
  EXPECT_TRUE(lock.heldByCaller());
  lock.unlock();
}

TEST(HeapLockTest, ThreadTokensAreNeverShared) {
  const uint64_t mine = HeapLock::threadToken();
  EXPECT_EQ(HeapLock::threadToken(), mine);
  uint64_t first = 0, second = 0;
  std::thread([&] { first = HeapLock::threadToken(); }).join();
  std::thread([&] { second = HeapLock::threadToken(); }).join();
  EXPECT_NE(first, mine);
  EXPECT_NE(second, mine);
  EXPECT_NE(first, second);  // a thread that ended does not hand its number on
}

}  // namespace
