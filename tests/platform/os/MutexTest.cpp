/*
 * Checks two mutexes that their owner may lock repeatedly. Both need one unlock per lock before
 * another thread can enter; the owned one also reports who holds it and refuses an unlock from
 * anyone else.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os/Mutex.h"

namespace {

using platform::os::OwnedMutex;
using platform::os::RecursiveMutex;

// Ownership is per thread, so a second thread has to do the probing. It is joined before
// returning, which keeps the locals captured by reference alive.
template <typename Fn>
void onOtherThread(Fn fn) {
  std::thread other(fn);
  other.join();
}

TEST(RecursiveMutex, OwnerReentersOthersWait) {
  RecursiveMutex mutex;
  mutex.lock();
  ASSERT_TRUE(mutex.tryLock());
  mutex.unlock();
  onOtherThread([&] { EXPECT_FALSE(mutex.tryLock()); });
  mutex.unlock();
  onOtherThread([&] {
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
  });
}

TEST(OwnedMutex, UnlockByANonOwnerIsRefusedAndChangesNothing) {
  OwnedMutex mutex;
  EXPECT_FALSE(mutex.unlock());  // not locked at all
  ASSERT_TRUE(mutex.lock());
  // The second lock raises the depth to 2, so the first unlock below still leaves the mutex held.
  ASSERT_TRUE(mutex.lock());
  EXPECT_TRUE(mutex.ownedByCaller());
  onOtherThread([&] {
    EXPECT_FALSE(mutex.ownedByCaller());
    EXPECT_FALSE(mutex.unlock());
    EXPECT_FALSE(mutex.tryLock());
    EXPECT_FALSE(mutex.lock(1000));  // timed out
  });
  EXPECT_TRUE(mutex.unlock());
  onOtherThread([&] { EXPECT_FALSE(mutex.tryLock()); });  // still held once
  EXPECT_TRUE(mutex.unlock());
  EXPECT_FALSE(mutex.unlock());
  onOtherThread([&] {
    EXPECT_TRUE(mutex.tryLock());
    EXPECT_TRUE(mutex.unlock());
  });
}

TEST(OwnedMutex, WaiterGetsTheMutexWhenReleased) {
  OwnedMutex mutex;
  ASSERT_TRUE(mutex.lock());
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    mutex.lock();
    acquired = true;
    mutex.unlock();
  });
  // Gives the waiter time to reach the lock and wrongly pass it.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(acquired.load());
  mutex.unlock();
  waiter.join();
  EXPECT_TRUE(acquired.load());
}

}  // namespace
