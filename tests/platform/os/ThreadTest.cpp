/*
 * Checks the life of a thread object: suspended creation, start, timed and untimed waits, exit
 * codes, early exit, names, and destruction before or during the run. Thread bodies receive a
 * shared probe through their context pointer and record in it what they reached, and the tests
 * read it back. The probe is a local of the test, so it must outlive the body that uses it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "Eventually.h"
#include "platform/os/Event.h"
#include "platform/os/Thread.h"

namespace {

using qvtest::eventually;
using platform::os::Event;
using platform::os::EventReset;
using platform::os::Thread;

// Written by the thread body and read by the test, hence the atomics. The release event is manual,
// so a set made before the body starts waiting is not lost.
struct Probe {
  std::atomic<int> runs{0};
  std::atomic<uint32_t> osId{0};
  std::atomic<bool> unwound{false};
  std::atomic<bool> pastExit{false};
  Event release{EventReset::Manual};
};

int32_t countRun(void* context) {
  auto* probe = static_cast<Probe*>(context);
  probe->osId = platform::os::currentThreadId();
  ++probe->runs;
  // The returned value becomes the thread's exit code.
  return 7;
}

int32_t waitForRelease(void* context) {
  auto* probe = static_cast<Probe*>(context);
  probe->release.wait();
  ++probe->runs;
  return 3;
}

// Its destructor leaves a trace, which shows whether the stack was unwound.
struct UnwindMark {
  Probe* probe;
  ~UnwindMark() { probe->unwound = true; }
};

// The exit is called one frame below the body with a live local, so ending the thread without
// unwinding would leave the mark unset.
void leaveFromDeepInside(Probe* probe) {
  UnwindMark mark{probe};
  platform::os::exitCurrentThread(42);
}

int32_t exitEarly(void* context) {
  auto* probe = static_cast<Probe*>(context);
  leaveFromDeepInside(probe);
  // Reached only if the exit call returned; the exit code would then be 0 instead of 42.
  probe->pastExit = true;
  return 0;
}

TEST(Thread, SuspendedThreadRunsOnlyAfterStart) {
  Probe probe;
  auto thread = Thread::create(countRun, &probe, true);
  ASSERT_NE(thread, nullptr);
  // Gives a thread that wrongly ignored the suspended flag time to run.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(probe.runs.load(), 0);
  EXPECT_FALSE(thread->hasStarted());
  EXPECT_FALSE(thread->hasEnded());

  EXPECT_TRUE(thread->start());
  // A thread starts once; the second call is refused, and the run count of 1 below confirms it.
  EXPECT_FALSE(thread->start());
  EXPECT_TRUE(thread->wait());
  EXPECT_TRUE(thread->hasEnded());
  EXPECT_EQ(thread->exitCode(), 7);
  EXPECT_EQ(probe.runs.load(), 1);
  EXPECT_EQ(thread->osThreadId(), probe.osId.load());
  EXPECT_NE(thread->osThreadId(), platform::os::currentThreadId());
}

TEST(Thread, DestroyedBeforeStartNeverRunsItsBody) {
  Probe probe;
  auto thread = Thread::create(countRun, &probe, true);
  ASSERT_NE(thread, nullptr);
  thread.reset();  // joins the cancelled thread, so the count below is final
  EXPECT_EQ(probe.runs.load(), 0);
}

TEST(Thread, ExitCurrentThreadEndsWithItsCodeAndUnwinds) {
  Probe probe;
  auto thread = Thread::create(exitEarly, &probe, false);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(thread->wait());
  EXPECT_EQ(thread->exitCode(), 42);
  EXPECT_TRUE(probe.unwound.load());
  EXPECT_FALSE(probe.pastExit.load());
}

TEST(Thread, TimedWaitReportsARunningThread) {
  Probe probe;
  auto thread = Thread::create(waitForRelease, &probe, false);
  ASSERT_NE(thread, nullptr);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(thread->wait(2000));
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::microseconds(2000));
  // The exit code reads 0 until the body has returned.
  EXPECT_EQ(thread->exitCode(), 0);
  probe.release.set();
  EXPECT_TRUE(thread->wait());
  EXPECT_EQ(thread->exitCode(), 3);
}

TEST(Thread, RunningThreadOutlivesItsHandle) {
  Probe probe;
  auto thread = Thread::create(waitForRelease, &probe, false);
  ASSERT_NE(thread, nullptr);
  thread->setPriority(platform::os::ThreadPriority::BelowNormal);
  EXPECT_EQ(thread->priority(), platform::os::ThreadPriority::BelowNormal);
  thread.reset();  // must not wait for the body
  probe.release.set();
  // The handle is gone, so the thread cannot be joined. The count is the body's last use of the
  // probe, and waiting for it keeps the probe alive until then.
  EXPECT_TRUE(eventually(probe.runs, 1));
}

TEST(Thread, NamesShowInTheOsThreadListCutToWhatItKeeps) {
  std::string seen[2];
  const char* names[2] = {"lkFsLoader", "fsoLoadEndCallbackCallThr"};
  for (int i = 0; i < 2; ++i) {
    Probe probe;
    auto thread = Thread::create(waitForRelease, &probe, true);
    ASSERT_NE(thread, nullptr);
    // The name is given while the thread is still suspended, so it has to be in place once the
    // thread runs.
    thread->setName(names[i]);
    thread->start();
    // The body is blocked on the release event, so the thread's /proc entry still exists while it
    // is read.
    std::ifstream(std::string("/proc/self/task/") + std::to_string(thread->osThreadId()) + "/comm") >> seen[i];
    probe.release.set();
    EXPECT_TRUE(thread->wait());
  }
  EXPECT_EQ(seen[0], "lkFsLoader");
  // Linux keeps 15 characters of a thread name plus a terminator, so the 24-character name is cut
  // after "Callb".
  EXPECT_EQ(seen[1], "fsoLoadEndCallb");
}

}  // namespace
