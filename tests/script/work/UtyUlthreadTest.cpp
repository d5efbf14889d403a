// The general user-level-thread runtime: contexts taken and given back, ids that tell user-level
// threads from kernel threads, and kernel threads through the same wrappers.

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "script/work/UtyUlthread.h"

namespace {

// Runs jobs on user-level threads and on kernel threads and collects both through JoinThread. The
// sign of an id tells the kinds apart: negative for user-level, zero or above for kernel. A join
// succeeded when the low byte of its answer is 1, and the exit code then arrives through the
// pointer. SetUp and TearDown bracket each test, so it starts with a full set of contexts.
class UserThreads : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(UtyUlthreadRuntime::Initialize(160, 0x70000)); }
  void TearDown() override { UtyUlthreadRuntime::Finalize(); }
};

// The argument is read through the caller's pointer, so value must stay alive until the job has
// run.
int32_t twice(void* argument) { return *static_cast<int32_t*>(argument) * 2; }

TEST_F(UserThreads, ContextsAreHandedOutUntilNoneIsLeftAndComeBackOnJoin) {
  std::vector<int32_t> ids;
  int32_t value = 21;
  for (int32_t i = 0; i < UtyUlthreadRuntime::kContextCount; ++i) {
    int32_t id = 0;
    ASSERT_TRUE(UtyUlthreadRuntime::CreateThread(&id, "job", twice, &value));
    EXPECT_LT(id, 0);  // user-level ids carry bit 31
    ids.push_back(id);
  }
  EXPECT_EQ(UtyUlthreadRuntime::FreeContextCount(), 0);
  int32_t id = 0;
  EXPECT_FALSE(UtyUlthreadRuntime::CreateThread(&id, "one too many", twice, &value));
  int32_t exitCode = 0;
  EXPECT_EQ(UtyUlthreadRuntime::JoinThread(ids[5], &exitCode) & 0xff, 1);
  // The job doubles the shared value: 21 * 2 = 42.
  EXPECT_EQ(exitCode, 42);
  EXPECT_NE(UtyUlthreadRuntime::JoinThread(ids[5], &exitCode) & 0xff, 1);  // joined already
  ASSERT_TRUE(UtyUlthreadRuntime::CreateThread(&id, "reuse", twice, &value));
  // The join freed one context while the others are still taken, so the new thread must get that
  // same id. The release loop below therefore covers it through ids[5].
  EXPECT_EQ(id, ids[5]);
  // Releasing gives a context back without a join.
  for (int32_t i = 0; i < UtyUlthreadRuntime::kContextCount; ++i) utyThreadRelease(ids[i]);
  EXPECT_EQ(UtyUlthreadRuntime::FreeContextCount(), UtyUlthreadRuntime::kContextCount);
}

// Atomic because the kernel thread writes it and the test thread reads it.
std::atomic<int32_t> gRan{0};
int32_t kernelBody(uint32_t, void* block) {
  gRan = *static_cast<int32_t*>(block);
  return 7;
}

TEST_F(UserThreads, KernelThreadsGoThroughTheSameJoin) {
  int32_t id = -1;
  ASSERT_TRUE(utyThreadCreate(&id, "uty kernel", kernelBody, 999));
  ASSERT_GE(id, 0);
  const int32_t arg = 5;
  ASSERT_TRUE(utyThreadStart(id, sizeof arg, &arg));
  int32_t exitCode = 0;
  EXPECT_EQ(UtyUlthreadRuntime::JoinThread(id, &exitCode) & 0xff, 1);
  EXPECT_EQ(exitCode, 7);
  // Read after the join, when the body has finished storing the 5 from its argument block.
  EXPECT_EQ(gRan.load(), 5);

  int32_t lock = -1;
  ASSERT_TRUE(utyUltMutexCreate(&lock, "test lock"));
  EXPECT_TRUE(utyUltMutexLock(lock));
  EXPECT_TRUE(utyUltMutexUnlock(lock));
  EXPECT_TRUE(utyUltMutexDelete(lock));
}

}  // namespace
