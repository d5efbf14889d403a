/*
 * Checks the kernel's mutexes and its event with real threads. The mutex tests cover ownership,
 * nested holds and id reuse; the event tests cover a wait before creation and the release of one
 * waiter per signal. Short sleeps give a thread time to do what it must not do, so a wrong wake-up
 * or lock shows in an atomic counter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Eventually.h"
#include "sources/kernel/Kernel.h"

namespace {

using qvtest::eventually;

TEST(KernelMutex, ReentrantForTheOwnerRefusedToOthers) {
  const int32_t id = kernelCreateMutex("Reentrant", 0, 0, nullptr);
  ASSERT_GE(id, 0);
  ASSERT_EQ(kernelLockMutex(id, 1, nullptr), 0);
  // Locks a second time, so the owner now has two holds. The first unlock below takes the count
  // from 2 to 1 and the other thread stays blocked; the second takes it to 0 and lets that thread
  // in.
  ASSERT_EQ(kernelWaitMutex(id, 1, nullptr), 0);

  std::atomic<int> acquired{0};
  std::thread other([&] {
    EXPECT_EQ(kernelUnlockMutex(id, 1), -1);  // not the owner
    EXPECT_EQ(kernelLockMutex(id, 1, nullptr), 0);
    ++acquired;
    EXPECT_EQ(kernelUnlockMutex(id, 1), 0);
  });
  EXPECT_EQ(kernelUnlockMutex(id, 1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(acquired.load(), 0);  // still held once
  EXPECT_EQ(kernelUnlockMutex(id, 1), 0);
  other.join();
  EXPECT_EQ(acquired.load(), 1);
  EXPECT_EQ(kernelUnlockMutex(id, 1), -1);  // nothing left to release
  EXPECT_EQ(kernelDeleteMutex(id), 0);
}

TEST(KernelMutex, IdsAreReusedAndUnknownIdsFail) {
  const int32_t a = kernelCreateMutex("A", 0, 0, nullptr);
  const int32_t b =
      kernelCreateMutex(std::string(40, 'x').c_str(), 0, 0, nullptr);  // name dropped, mutex kept
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(kernelDeleteMutex(a), 0);
  EXPECT_EQ(kernelDeleteMutex(a), 0);  // already deleted: ignored
  EXPECT_EQ(kernelDeleteMutex(-3), 0);
  EXPECT_EQ(kernelLockMutex(a, 1, nullptr), -1);
  EXPECT_EQ(kernelUnlockMutex(a, 1), -1);
  EXPECT_EQ(kernelLockMutex(1 << 20, 1, nullptr), -1);
  // The deleted id is handed out again, while b, alive all along, still locks and unlocks.
  EXPECT_EQ(kernelCreateMutex("C", 0, 0, nullptr), a);
  EXPECT_EQ(kernelLockMutex(b, 1, nullptr), 0);
  EXPECT_EQ(kernelUnlockMutex(b, 1), 0);
  kernelDeleteMutex(a);
  kernelDeleteMutex(b);
}

// The event is process-wide and lives from its first creation on, so waiting before any creation is
// checked in a fresh copy of this program.
TEST(KernelEventDeathTest, WaitBeforeAnyCreationReturnsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child's exit code carries the result: 0 when the wait returned 0, otherwise 1. A wait that
  // blocked would never reach std::exit.
  EXPECT_EXIT(
      {
        kernelSignalEvent(0, 1);  // nothing to set yet
        std::exit(kernelWaitEvent(0, 1, 0, nullptr, nullptr) == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(KernelEvent, OneWaiterPerSignal) {
  ASSERT_EQ(kernelCreateEvent("Trophy", 0, 0, nullptr), 0);
  ASSERT_EQ(kernelCreateEvent("Again", 0, 0, nullptr), 0);  // the same event
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      kernelWaitEvent(0, 1, 0, nullptr, nullptr);
      ++woken;
    });
  }
  // This signal may come before either thread waits, so the test relies on the event staying set
  // until one waiter takes it.
  kernelSignalEvent(0, 1);
  EXPECT_TRUE(eventually(woken, 1));
  // Gives the second waiter time to wake wrongly before the count is read again.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(woken.load(), 1);
  kernelSignalEvent(0, 1);
  EXPECT_TRUE(eventually(woken, 2));
  for (auto& t : waiters) t.join();
}

}  // namespace
