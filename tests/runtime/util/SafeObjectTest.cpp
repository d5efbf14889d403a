/*
 * Exercises a mutex wrapper between the kernelInit and kernelTerm calls that the fixture makes
 * around each case. The cases follow the wrapper through Init, nested locking by one thread,
 * contention between two threads and Term, then check that calls made out of that order return
 * false.
 */
#include <gtest/gtest.h>

#include <thread>

#include "LogCapture.h"
#include "runtime/util/SafeObject.h"
#include "sources/kernel/Kernel.h"

namespace {

class SafeObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { kernelInit(); }
  void TearDown() override { kernelTerm(); }
};

TEST_F(SafeObjectTest, LocksAreReentrantAndExclusive) {
  mtSafeObject lock;
  ASSERT_TRUE(lock.Init());
  EXPECT_GE(lock.mutexId(), 0);
  EXPECT_TRUE(lock.Lock());
  EXPECT_TRUE(lock.Lock());  // the holder may lock again
  EXPECT_TRUE(lock.Unlock());
  EXPECT_TRUE(lock.Unlock());

  long counter = 0;
  auto work = [&] {
    for (int i = 0; i < 20000; ++i) {
      mtSafeObjectGuard guard(lock);
      // The read and the write are split by a yield, so a lock that let both threads in would lose
      // increments and leave the total below 2 * 20000 = 40000.
      const long seen = counter;
      std::this_thread::yield();
      counter = seen + 1;
    }
  };
  std::thread other(work);
  work();
  other.join();
  EXPECT_EQ(counter, 40000);
  EXPECT_TRUE(lock.Term());
  EXPECT_FALSE(lock.Term());
}

TEST_F(SafeObjectTest, FailuresAreReportedNotHidden) {
  mtSafeObject never;
  EXPECT_FALSE(never.Lock());
  EXPECT_LT(never.lastResult(), 0);
  EXPECT_FALSE(never.Unlock());

  mtSafeObject lock;
  ASSERT_TRUE(lock.Init());
  EXPECT_FALSE(lock.Unlock()) << "unlocking a mutex this thread does not hold";
  lock.Term();
}

TEST_F(SafeObjectTest, TracingVariantsNameTheMutexAndCaller) {
  qvtest::LogCapture log;
  mtSafeObject lock;
  ASSERT_TRUE(lock.Init());
  // The log is searched for the id as eight upper-case hex digits, so an id of 26 would have to
  // appear as 0000001A.
  char id[16];
  std::snprintf(id, sizeof id, "%08X", static_cast<unsigned>(lock.mutexId()));
  EXPECT_TRUE(lock.TraceLock("loader"));
  EXPECT_TRUE(lock.TraceUnlock());
  EXPECT_TRUE(log.contains(std::string("lock  (") + id + ") : loader"));
  EXPECT_TRUE(log.contains(std::string("unlock(") + id + ")"));
  lock.Term();
}

}  // namespace
