/*
 * Drives a stopwatch from a fake clock that the tests advance in microseconds, so the expected
 * readings are exact and nothing waits in real time. A reading is compared as six parts, from
 * hours down to nanoseconds. The cases cover run, pause and stop, the limit that a reading stays
 * below, setting the time in each state of the watch, and the arithmetic on seconds and
 * nanoseconds.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "FakeClock.h"
#include "platform/os/Clock.h"
#include "runtime/util/TimeStopWatch.h"

namespace {

using Reading = std::array<uint32_t, 6>;  // h, min, s, ms, us, ns

// The parts are filled with 0xFFFFFFFF first, so one that GetTime failed to write would show up in
// the comparison. GetTime must return true for a stopped watch too.
Reading read(const CTimeStopWatch& w) {
  Reading r;
  r.fill(0xFFFFFFFFu);
  EXPECT_TRUE(w.GetTime(&r[0], &r[1], &r[2], &r[3], &r[4], &r[5]));
  return r;
}

constexpr uint64_t kSecond = 1000000;

TEST(TimeStopWatchTest, CountsFromRunAndReadsZeroWhenStopped) {
  qvtest::FakeClock clock(5 * kSecond + 123);
  CTimeStopWatch w;
  EXPECT_FALSE(w.IsRunning());
  // The watch has not been started, so these 77 seconds must appear neither in the next reading
  // nor in the one after Run.
  clock.advanceMicros(77 * kSecond);
  EXPECT_EQ(read(w), (Reading{0, 0, 0, 0, 0, 0}));

  EXPECT_TRUE(w.Run());
  clock.advanceMicros((3600 + 2 * 60 + 3) * kSecond + 4005);
  EXPECT_EQ(read(w), (Reading{1, 2, 3, 4, 5, 0}));
  EXPECT_TRUE(w.Run());  // running: nothing changes
  EXPECT_EQ(read(w), (Reading{1, 2, 3, 4, 5, 0}));
  EXPECT_TRUE(w.GetTime(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));

  EXPECT_TRUE(w.Stop());
  EXPECT_FALSE(w.IsRunning());
  EXPECT_EQ(read(w), (Reading{0, 0, 0, 0, 0, 0}));
  EXPECT_TRUE(w.Run());  // starts again from zero
  clock.advanceMicros(kSecond);
  EXPECT_EQ(read(w), (Reading{0, 0, 1, 0, 0, 0}));
}

TEST(TimeStopWatchTest, PausedIntervalIsNotCounted) {
  qvtest::FakeClock clock;
  CTimeStopWatch w;
  w.Run();
  clock.advanceMicros(10 * kSecond + 600000);
  EXPECT_TRUE(w.Pause());
  EXPECT_TRUE(w.IsPaused());
  clock.advanceMicros(500 * kSecond + 700000);
  EXPECT_EQ(read(w), (Reading{0, 0, 10, 600, 0, 0}));
  EXPECT_TRUE(w.Pause());  // a second pause keeps the first instant
  w.Run();
  EXPECT_FALSE(w.IsPaused());
  clock.advanceMicros(5 * kSecond + 500000);
  // 10.6 s before the pause and 5.5 s after it make 16.1 s, which also tests the carry from
  // milliseconds into seconds; the 500.7 s in between are left out.
  EXPECT_EQ(read(w), (Reading{0, 0, 16, 100, 0, 0}));
}

// Play time is game time: on a frame-driven clock it counts the frames' time, not the wall clock's.
TEST(TimeStopWatchTest, OnAFrameDrivenClockItCountsFrames) {
  qvtest::FakeClock clock;
  platform::os::setFrameDrivenClock(true);
  CTimeStopWatch w;
  w.Run();
  for (int frame = 0; frame < 150; ++frame) {
    // Each call stands for one frame at 60 per second, so 150 frames give 2.5 s while the fake
    // clock moves on by 150 s.
    platform::os::advanceFrameDrivenClock(60.0f);
    clock.advanceMicros(kSecond);  // a slow machine: each frame takes a second
  }
  const Reading r = read(w);
  // The mode is set through a free function and not on the watch, so it is switched off here to
  // keep it from reaching later tests.
  platform::os::setFrameDrivenClock(false);
  EXPECT_EQ(r, (Reading{0, 0, 2, 500, 0, 0}));
}

TEST(TimeStopWatchTest, ReadingStopsJustUnderTheLimit) {
  qvtest::FakeClock clock;
  // At or past the limit a reading stays one nanosecond below it, so a limit of one hour gives 59
  // min 59 s and 999 in each smaller part. Below the limit it is unchanged, as with 3599 s, and a
  // limit of zero reads as zero.
  const struct {
    const char* what;
    void (*setLimit)(CTimeStopWatch&);
    uint64_t elapsedSeconds;
    Reading expected;
  } cases[] = {
      {"default 10,000 h", [](CTimeStopWatch&) {}, 36000000, {9999, 59, 59, 999, 999, 999}},
      {"one hour, exactly", [](CTimeStopWatch& w) { w.SetLimit(1, 0, 0); }, 3600, {0, 59, 59, 999, 999, 999}},
      {"one hour, far past",
       [](CTimeStopWatch& w) { w.SetLimitHours(1); },
       99999,
       {0, 59, 59, 999, 999, 999}},
      {"one hour, not reached", [](CTimeStopWatch& w) { w.SetLimitHours(1); }, 3599, {0, 59, 59, 0, 0, 0}},
      {"ten seconds", [](CTimeStopWatch& w) { w.SetLimitSeconds(10); }, 10, {0, 0, 9, 999, 999, 999}},
      {"zero limit", [](CTimeStopWatch& w) { w.SetLimitMinutes(0); }, 5, {0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    CTimeStopWatch w;
    c.setLimit(w);
    w.Run();
    clock.advanceMicros(c.elapsedSeconds * kSecond);
    EXPECT_EQ(read(w), c.expected) << c.what;
  }
}

TEST(TimeStopWatchTest, LimitSettersClamp) {
  // Hours are capped at 10,000,000, which is 36,000,000,000 s, and minutes at 60; seconds are held
  // between 1 and 60. SetLimit caps its minutes and seconds at 59 instead, so 1, 60, 60 becomes 1
  // h 59 min 59 s.
  const struct {
    const char* what;
    void (*apply)(CTimeStopWatch&);
    uint64_t seconds;
  } cases[] = {
      {"hours", [](CTimeStopWatch& w) { w.SetLimitHours(100000); }, 360000000},
      {"hours capped", [](CTimeStopWatch& w) { w.SetLimitHours(20000000); }, 36000000000ull},
      {"minutes capped", [](CTimeStopWatch& w) { w.SetLimitMinutes(61); }, 3600},
      {"seconds 0", [](CTimeStopWatch& w) { w.SetLimitSeconds(0); }, 1},
      {"seconds 61", [](CTimeStopWatch& w) { w.SetLimitSeconds(61); }, 60},
      {"h m s capped", [](CTimeStopWatch& w) { w.SetLimit(1, 60, 60); }, 3600 + 59 * 60 + 59},
  };
  for (const auto& c : cases) {
    CTimeStopWatch w;
    EXPECT_EQ(w.GetLimitSeconds(), CTimeStopWatch::kDefaultLimitSeconds);
    c.apply(w);
    EXPECT_EQ(w.GetLimitSeconds(), c.seconds) << c.what;
  }
}

TEST(TimeStopWatchTest, SetTimeClampsEachPartAndKeepsTheWatchState) {
  qvtest::FakeClock clock;
  {
    CTimeStopWatch stopped;  // comes back paused at the time set
    // 61 minutes and 70 seconds are each cut to 59, with no carry into the next larger part.
    EXPECT_TRUE(stopped.SetTime(1, 61, 70, 0, 0, 0));
    EXPECT_TRUE(stopped.IsRunning());
    EXPECT_TRUE(stopped.IsPaused());
    clock.advanceMicros(30 * kSecond);
    EXPECT_EQ(read(stopped), (Reading{1, 59, 59, 0, 0, 0}));
    stopped.Run();
    clock.advanceMicros(2 * kSecond);
    EXPECT_EQ(read(stopped), (Reading{2, 0, 1, 0, 0, 0}));
  }
  {
    CTimeStopWatch running;
    running.Run();
    clock.advanceMicros(50 * kSecond);
    running.SetTime(20000000, 0, 0, 1500, 2000, 3000);
    clock.advanceMicros(kSecond);
    EXPECT_EQ(read(running), (Reading{9999, 59, 59, 999, 999, 999})) << "past the default limit";
    // The limit holds back the reading and not the stored time, so raising it brings out the time
    // set above: hours cut to 9999999, the three smallest parts cut to 999, plus the one second
    // that has passed.
    running.SetLimitHours(10000000);
    EXPECT_EQ(read(running), (Reading{9999999, 0, 1, 999, 999, 999}));
  }
  {
    CTimeStopWatch paused;
    paused.Run();
    clock.advanceMicros(50 * kSecond);
    paused.Pause();
    clock.advanceMicros(50 * kSecond);
    // Setting the time on a paused watch replaces the 50 s already counted and leaves it paused,
    // so the next 50 s do not count either.
    paused.SetTime(0, 5, 0, 0, 0, 0);
    clock.advanceMicros(50 * kSecond);
    EXPECT_TRUE(paused.IsPaused());
    EXPECT_EQ(read(paused), (Reading{0, 5, 0, 0, 0, 0}));
    paused.Run();
    clock.advanceMicros(kSecond);
    EXPECT_EQ(read(paused), (Reading{0, 5, 1, 0, 0, 0}));
  }
}

TEST(TimeStopWatchTest, InstantArithmetic) {
  const TimeInstant a{10, 200}, b{3, 999999999};
  // The nanoseconds borrow a second: 1000000200 - 999999999 = 201, and 9 - 3 = 6 s. With the
  // operands swapped the result would be negative, and zero is returned instead.
  const TimeInstant d = CTimeStopWatch::Difference(a, b);
  EXPECT_EQ(d.seconds, 6u);
  EXPECT_EQ(d.nanoseconds, 201u);
  const TimeInstant none = CTimeStopWatch::Difference(b, a);
  EXPECT_EQ(none.seconds, 0u);
  EXPECT_EQ(none.nanoseconds, 0u);
  // 999999999 + 2 nanoseconds carry one second and leave 1, giving 3 + 1 + 1 = 5 s.
  const TimeInstant s = CTimeStopWatch::Sum(b, TimeInstant{1, 2});
  EXPECT_EQ(s.seconds, 5u);
  EXPECT_EQ(s.nanoseconds, 1u);

  uint64_t h;
  uint32_t m, sec, ms, us, ns;
  // 90061 = 25 * 3600 + 60 + 1; the hours run past 24 and do not wrap into days.
  CTimeStopWatch::SplitSeconds(90061, &h, &m, &sec);
  EXPECT_EQ(h, 25u);
  EXPECT_EQ(m, 1u);
  EXPECT_EQ(sec, 1u);
  CTimeStopWatch::SplitNanoseconds(987654321, &ms, &us, &ns);
  EXPECT_EQ(ms, 987u);
  EXPECT_EQ(us, 654u);
  EXPECT_EQ(ns, 321u);
}

}  // namespace
