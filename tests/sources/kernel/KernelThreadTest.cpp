/*
 * Follows kernel threads through their table: creation takes a slot, start passes the arguments, a
 * wait reads the exit code, and delete or join frees the slot. Ended threads also lose their slots
 * when the next creation sweeps the table. The thread bodies report through globals, and blocked
 * ones wait on an event that lives on the running test's stack. Each test that uses it therefore
 * sets gRelease before starting such a thread and sees the thread end before it returns.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "platform/os/Event.h"
#include "sources/kernel/Kernel.h"

namespace {

using platform::os::Event;
using platform::os::EventReset;

// The argument block the tests pass: the text shows which copy the thread read, and the result
// becomes its exit code.
struct Args {
  char text[16];
  int32_t result;
};

std::atomic<int> gRuns{0};
std::atomic<uint32_t> gSeenSize{0};
std::atomic<const void*> gSeenPointer{nullptr};
// Not atomic, so it is read only after a wait has reported the end of the thread that wrote it.
Args gSeenArgs;
// Points to a local event of the current test. A thread in waitForRelease must end before that
// event goes out of scope.
Event* gRelease = nullptr;

// Copies sizeof gSeenArgs bytes whatever argSize says, so a block that is not null must be at
// least that large. A null block is recorded as null and gives the exit code -5.
int32_t recordArgs(uint32_t argSize, void* argBlock) {
  gSeenSize = argSize;
  gSeenPointer = argBlock;
  if (argBlock != nullptr) std::memcpy(&gSeenArgs, argBlock, sizeof gSeenArgs);
  ++gRuns;
  return argBlock != nullptr ? static_cast<Args*>(argBlock)->result : -5;
}

int32_t waitForRelease(uint32_t, void*) {
  gRelease->wait();
  return 11;
}

// kernelExitThread does not return, so 33 becomes the exit code and gRuns stays unchanged.
int32_t exitEarly(uint32_t, void*) {
  kernelExitThread(33);
  ++gRuns;  // never reached
  return 0;
}

int32_t returnAtOnce(uint32_t, void*) { return 0; }

// Waits without a time limit and drops the exit code. A failed ASSERT in here returns only from
// this helper; the calling test goes on.
void waitEnd(int32_t id) {
  int32_t status = 0;
  ASSERT_EQ(kernelWaitThreadEnd(id, &status, nullptr), 0);
}

TEST(KernelThread, RunsOnlyAfterStartWithItsOwnArgumentCopy) {
  gRuns = 0;
  const int32_t id = kernelCreateThread("ArgsThread", recordArgs, 160, 4096, 0, 0, nullptr);
  ASSERT_GE(id, 0);
  // Gives a thread that wrongly ran at creation the time to raise gRuns.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(gRuns.load(), 0);

  Args args{"hello", 77};
  ASSERT_EQ(kernelStartThread(id, sizeof args, &args), 0);
  std::strcpy(args.text, "changed");  // the thread reads its copy, not this
  args.result = 0;
  int32_t status = -1;
  ASSERT_EQ(kernelWaitThreadEnd(id, &status, nullptr), 0);
  EXPECT_EQ(status, 77);
  EXPECT_EQ(gRuns.load(), 1);
  EXPECT_EQ(gSeenSize.load(), sizeof args);
  EXPECT_NE(gSeenPointer.load(), &args);
  EXPECT_STREQ(gSeenArgs.text, "hello");
}

TEST(KernelThread, NullArgumentBlockPassesSizeAndNull) {
  const int32_t id = kernelCreateThread("NullArgs", recordArgs, 158, 0, 0, 0, nullptr);
  ASSERT_GE(id, 0);
  // The size 12 must arrive unchanged even though there is no block behind it.
  ASSERT_EQ(kernelStartThread(id, 12, nullptr), 0);
  int32_t status = 0;
  ASSERT_EQ(kernelWaitThreadEnd(id, &status, nullptr), 0);
  EXPECT_EQ(status, -5);
  EXPECT_EQ(gSeenSize.load(), 12u);
  EXPECT_EQ(gSeenPointer.load(), nullptr);
}

TEST(KernelThread, ExitThreadEndsWithItsCode) {
  gRuns = 0;
  const int32_t id = kernelCreateThread("Exiter", exitEarly, 184, 0, 0, 0, nullptr);
  ASSERT_GE(id, 0);
  ASSERT_EQ(kernelStartThread(id, 0, nullptr), 0);
  int32_t status = 0;
  ASSERT_EQ(kernelWaitThreadEnd(id, &status, nullptr), 0);
  EXPECT_EQ(status, 33);
  EXPECT_EQ(gRuns.load(), 0);
}

TEST(KernelThread, TimedWaitLeavesTheStatusOfARunningThread) {
  Event release(EventReset::Manual);
  gRelease = &release;
  const int32_t id = kernelCreateThread("Blocked", waitForRelease, 160, 0, 0, 0, nullptr);
  ASSERT_GE(id, 0);
  ASSERT_EQ(kernelStartThread(id, 0, nullptr), 0);
  int32_t status = -1;
  // A limit of one microsecond still waits at least a millisecond, as the check below shows. The
  // timed-out wait returns 0 just like a finished one, so only the untouched status tells the
  // caller that the thread still runs.
  const uint32_t oneMicro = 1;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(kernelWaitThreadEnd(id, &status, &oneMicro), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1));
  EXPECT_EQ(status, -1);
  release.set();
  EXPECT_EQ(kernelWaitThreadEnd(id, &status, nullptr), 0);
  EXPECT_EQ(status, 11);
}

TEST(KernelThread, RefusesFreeSlotsAndRepeatedStarts) {
  // The value 5 must survive the refused waits: they do not write a status.
  int32_t status = 5;
  for (const int32_t bad : {-1, kKernelMaxThreads, 123456}) {
    EXPECT_EQ(kernelStartThread(bad, 0, nullptr), -1) << bad;
    EXPECT_EQ(kernelWaitThreadEnd(bad, &status, nullptr), -1) << bad;
  }
  EXPECT_EQ(status, 5);
  EXPECT_LT(kernelCreateThread("NoEntry", nullptr, 160, 0, 0, 0, nullptr), 0);

  const int32_t id = kernelCreateThread("Twice", returnAtOnce, 160, 0, 0, 0, nullptr);
  ASSERT_GE(id, 0);
  ASSERT_EQ(kernelStartThread(id, 0, nullptr), 0);
  // The outcome does not depend on whether the thread has ended yet, because an ended thread keeps
  // its slot until the next creation.
  EXPECT_EQ(kernelStartThread(id, 0, nullptr), -1);
  waitEnd(id);
}

TEST(KernelThread, EndedThreadsFreeTheirSlotsLowestFirst) {
  const int32_t a = kernelCreateThread("First", returnAtOnce, 160, 0, 0, 0, nullptr);
  const int32_t b = kernelCreateThread("Second", returnAtOnce, 160, 0, 0, 0, nullptr);
  ASSERT_GE(a, 0);
  ASSERT_GT(kernelThreadSlotOf(b), kernelThreadSlotOf(a));
  // An ended thread keeps its slot (and its exit code) until the next creation sweeps it.
  ASSERT_EQ(kernelStartThread(b, 0, nullptr), 0);
  // The thread in the higher slot ends first. If the order of ending decided which slot is reused,
  // the third thread would land in this one instead of the lowest.
  waitEnd(b);
  ASSERT_EQ(kernelStartThread(a, 0, nullptr), 0);
  waitEnd(a);
  int32_t status = -1;
  EXPECT_EQ(kernelWaitThreadEnd(a, &status, nullptr), 0);
  EXPECT_EQ(status, 0);

  const int32_t c = kernelCreateThread("Third", returnAtOnce, 160, 0, 0, 0, nullptr);
  EXPECT_EQ(kernelThreadSlotOf(c), kernelThreadSlotOf(a));
  EXPECT_EQ(kernelWaitThreadEnd(b, &status, nullptr), -1);  // swept
  ASSERT_EQ(kernelStartThread(c, 0, nullptr), 0);
  waitEnd(c);
}

// A holder that kept the id of a swept thread must not reach the thread now in its slot: it could
// start it early, join it, or free it while it runs.
TEST(KernelThread, TheIdOfASweptThreadNamesNothingOnceItsSlotIsTakenAgain) {
  Event release(EventReset::Manual);
  gRelease = &release;
  const int32_t old = kernelCreateThread("Old", returnAtOnce, 160, 0, 0, 0, nullptr);
  ASSERT_GE(old, 0);
  ASSERT_EQ(kernelStartThread(old, 0, nullptr), 0);
  waitEnd(old);
  // Another test's thread ending meanwhile may free a lower slot first.
  std::vector<int32_t> others;
  int32_t idle = -1;
  // Creates threads until one lands in the old slot. The ones that miss are kept alive meanwhile,
  // since deleting them at once would offer the same wrong slot again. After eight misses the loop
  // gives up and the slot check below fails.
  while (others.size() < 8) {
    idle = kernelCreateThread("Idle", waitForRelease, 160, 0, 0, 0, nullptr);
    ASSERT_GE(idle, 0);
    if (kernelThreadSlotOf(idle) == kernelThreadSlotOf(old)) break;
    others.push_back(idle);
  }
  for (int32_t other : others) kernelDeleteThread(other);
  ASSERT_EQ(kernelThreadSlotOf(idle), kernelThreadSlotOf(old));
  // Same slot, different id: an id holds more than the slot number, which is how the kernel can
  // tell a stale one.
  EXPECT_NE(idle, old);

  int32_t status = 5;
  // Keeps the wait short, so that a stale id that wrongly reached the idle thread would fail the
  // check instead of hanging the test.
  const uint32_t shortWait = 1000;
  EXPECT_EQ(kernelStartThread(old, 0, nullptr), -1);
  EXPECT_EQ(kernelWaitThreadEnd(old, &status, &shortWait), -1);
  EXPECT_EQ(kernelDeleteThread(old), -1);
  EXPECT_EQ(kernelJoinThread(old, &status), -1);
  EXPECT_EQ(status, 5);
  // The new thread kept its slot through all that, not started.
  ASSERT_EQ(kernelStartThread(idle, 0, nullptr), 0);
  release.set();
  EXPECT_EQ(kernelJoinThread(idle, &status), 0);
  EXPECT_EQ(status, 11);
}

TEST(KernelThread, LongNamesAreCutTo31Characters) {
  qvtest::LogCapture log;
  const std::string name(40, 'n');
  const int32_t id = kernelCreateThread(name.c_str(), returnAtOnce, 160, 0, 0, 0, nullptr);
  ASSERT_GE(id, 0);
  EXPECT_TRUE(log.contains("cut to 31", qv::LogLevel::Warn));
  const std::string trace = "ThreadList[" + std::to_string(kernelThreadSlotOf(id)) + "]";
  bool seen = false;
  for (const std::string& line : log.lines()) {
    // Matches only lines that begin with this thread's slot. The full comparison then proves that
    // nothing follows the 31 characters: 40 were given, so 9 are dropped.
    if (line.rfind(trace, 0) == 0) {
      EXPECT_EQ(line, trace + std::string(31, 'n'));
      seen = true;
    }
  }
  EXPECT_TRUE(seen);
  ASSERT_EQ(kernelStartThread(id, 0, nullptr), 0);
  waitEnd(id);
}

TEST(KernelThread, FullTableGivesANegativeIdNotSlot1000) {
  Event release(EventReset::Manual);
  gRelease = &release;
  qvtest::LogCapture log;
  std::vector<int32_t> ids;
  int32_t id;
  // Each filler is started and then blocks, so no sweep can free a slot and the table really fills
  // up. The size check in the loop stops it if creation never fails.
  while ((id = kernelCreateThread("Filler", waitForRelease, 160, 0, 0, 0, nullptr)) >= 0) {
    ASSERT_LT(kernelThreadSlotOf(id), kKernelMaxThreads);
    ASSERT_EQ(kernelStartThread(id, 0, nullptr), 0);
    ids.push_back(id);
    ASSERT_LE(ids.size(), static_cast<size_t>(kKernelMaxThreads));
  }
  EXPECT_LT(id, 0);
  EXPECT_TRUE(log.contains("thread slots are in use", qv::LogLevel::Error));
  // The event is a manual one and stays set, so this one call lets all the fillers end.
  release.set();
  for (int32_t filler : ids) waitEnd(filler);

  // Once they ended, the next creation sweeps them and finds room again.
  const int32_t again = kernelCreateThread("Again", returnAtOnce, 160, 0, 0, 0, nullptr);
  ASSERT_GE(again, 0);
  ASSERT_EQ(kernelStartThread(again, 0, nullptr), 0);
  waitEnd(again);
}

TEST(KernelThread, NeverStartedThreadKeepsItsSlot) {
  const int32_t idle = kernelCreateThread("Idle", recordArgs, 160, 0, 0, 0, nullptr);
  ASSERT_GE(idle, 0);
  int32_t status = -1;
  const uint32_t shortWait = 1000;
  // A thread that was never started can be waited for: the wait runs out, returns 0 and leaves the
  // status alone.
  EXPECT_EQ(kernelWaitThreadEnd(idle, &status, &shortWait), 0);
  EXPECT_EQ(status, -1);
  // This creation sweeps the table, and the idle thread must not be taken for an ended one.
  const int32_t next = kernelCreateThread("Next", returnAtOnce, 160, 0, 0, 0, nullptr);
  ASSERT_GE(next, 0);
  EXPECT_NE(next, idle);
  ASSERT_EQ(kernelStartThread(next, 0, nullptr), 0);
  waitEnd(next);
  ASSERT_EQ(kernelStartThread(idle, 0, nullptr), 0);  // still there and still startable
  waitEnd(idle);
}

}  // namespace

TEST(KernelThread, DeleteFreesEndedAndNeverStartedThreadsButNotRunningOnes) {
  Event release(EventReset::Manual);
  gRelease = &release;
  const int32_t running = kernelCreateThread("Running", waitForRelease, 160, 0, 0, 0, nullptr);
  const int32_t idle = kernelCreateThread("Idle", recordArgs, 160, 0, 0, 0, nullptr);
  ASSERT_GE(running, 0);
  ASSERT_GE(idle, 0);
  ASSERT_EQ(kernelStartThread(running, 0, nullptr), 0);
  EXPECT_EQ(kernelDeleteThread(running), -1);  // keeps its slot while it runs
  // Compared with the count so far, not with zero, because earlier tests may have raised gRuns.
  const int runsBefore = gRuns.load();
  EXPECT_EQ(kernelDeleteThread(idle), 0);  // ends without running its body
  EXPECT_EQ(gRuns.load(), runsBefore);
  int32_t status = 0;
  EXPECT_EQ(kernelWaitThreadEnd(idle, &status, nullptr), -1);

  release.set();
  waitEnd(running);
  // An ended thread can be deleted at once, without waiting for a creation to sweep it. After that
  // its id is refused by both the wait and a second delete.
  EXPECT_EQ(kernelDeleteThread(running), 0);
  EXPECT_EQ(kernelWaitThreadEnd(running, &status, nullptr), -1);
  EXPECT_EQ(kernelDeleteThread(running), -1);
}

TEST(KernelThread, JoinWaitsForTheEndGivesTheCodeAndFreesTheSlot) {
  Event release(EventReset::Manual);
  gRelease = &release;
  const int32_t running = kernelCreateThread("Joined", waitForRelease, 160, 0, 0, 0, nullptr);
  const int32_t idle = kernelCreateThread("NeverStarted", recordArgs, 160, 0, 0, 0, nullptr);
  ASSERT_GE(running, 0);
  ASSERT_GE(idle, 0);
  ASSERT_EQ(kernelStartThread(running, 0, nullptr), 0);
  // The join below blocks this thread, so another one has to set the event. Either may come first,
  // because the event stays set.
  std::thread releaser([&] { release.set(); });
  int32_t status = 0;
  EXPECT_EQ(kernelJoinThread(running, &status), 0);
  releaser.join();
  EXPECT_EQ(status, 11);
  EXPECT_EQ(kernelWaitThreadEnd(running, &status, nullptr), -1);
  // A thread nobody started cannot end by itself: the join ends it without running its body.
  const int runsBefore = gRuns.load();
  // A null status pointer is accepted when the caller does not want the code. The join frees the
  // slot, so the second one fails.
  EXPECT_EQ(kernelJoinThread(idle, nullptr), 0);
  EXPECT_EQ(gRuns.load(), runsBefore);
  EXPECT_EQ(kernelJoinThread(idle, nullptr), -1);
}

// The kernel's end joins what ended but is still in the table, so no thread is left unjoined at exit,
// and names a thread that still runs: it would outlive the memory the kernel frees next.
TEST(KernelThread, TheKernelsEndJoinsEndedThreadsAndNamesTheOnesStillRunning) {
  Event release(EventReset::Manual);
  gRelease = &release;
  const int32_t ended = kernelCreateThread("EndedBefore", returnAtOnce, 160, 0, 0, 0, nullptr);
  const int32_t running = kernelCreateThread("RunsOnAtTheEnd", waitForRelease, 160, 0, 0, 0, nullptr);
  ASSERT_GE(ended, 0);
  ASSERT_GE(running, 0);
  ASSERT_EQ(kernelStartThread(ended, 0, nullptr), 0);
  ASSERT_EQ(kernelStartThread(running, 0, nullptr), 0);
  waitEnd(ended);
  {
    qvtest::LogCapture log;
    // One thread is still blocked on the event here, so it must be named in the log; the other has
    // ended and must be joined without a word.
    kernelTerm();
    EXPECT_TRUE(log.contains("\"RunsOnAtTheEnd\" still runs", qv::LogLevel::Warn));
    EXPECT_FALSE(log.contains("EndedBefore"));
  }
  int32_t status = 0;
  EXPECT_EQ(kernelWaitThreadEnd(ended, &status, nullptr), -1) << "the ended thread was joined and its slot freed";
  release.set();
  // The running thread kept its slot through kernelTerm and can still be joined. This has to
  // happen before the test returns, as the thread's body uses the local event.
  EXPECT_EQ(kernelJoinThread(running, &status), 0);
  EXPECT_EQ(status, 11);
}
