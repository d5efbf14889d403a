/*
 * Exercises an event in its two reset modes. An automatic event lets one waiter through per set
 * and clears itself, while a manual one stays set until reset is called. Waiter threads count
 * their wakeups in an atomic, and a wait of 0 polls the state without blocking.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Eventually.h"
#include "platform/os/Event.h"

namespace {

using qvtest::eventually;
using platform::os::Event;
using platform::os::EventReset;

TEST(Event, AutoResetReleasesOneWaiterPerSet) {
  Event event(EventReset::Auto);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      event.wait();
      ++woken;
    });
  }
  event.set();
  EXPECT_TRUE(eventually(woken, 1));
  // Gives the second waiter time to wake wrongly; without the pause the count of 1 would prove
  // little.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(woken.load(), 1);
  event.set();
  EXPECT_TRUE(eventually(woken, 2));
  for (auto& t : waiters) t.join();
}

TEST(Event, AutoResetSignalWaitsForItsWaiter) {
  Event event(EventReset::Auto);
  event.set();
  // The set came before the wait and is remembered; this wait uses it up, so the next one fails.
  EXPECT_TRUE(event.wait(0));
  EXPECT_FALSE(event.wait(0));
  Event initially(EventReset::Auto, true);
  EXPECT_TRUE(initially.wait(0));
}

TEST(Event, ManualResetStaysSetUntilReset) {
  Event event(EventReset::Manual);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      event.wait();
      ++woken;
    });
  }
  event.set();
  // These joins return only if the single set released all three waiters.
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_TRUE(event.wait(0));
  event.reset();
  EXPECT_FALSE(event.wait(0));
}

TEST(Event, TimedWaitOnAnUnsetEventTimesOut) {
  Event event(EventReset::Auto);
  const auto before = std::chrono::steady_clock::now();
  // The timeout is in microseconds, so 5000 is 5 ms.
  EXPECT_FALSE(event.wait(5000));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::microseconds(5000));
}

}  // namespace
