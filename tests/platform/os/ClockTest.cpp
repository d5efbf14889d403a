/*
 * Checks the splitting of a moment into calendar fields and the two clocks, monotonic and game. A
 * fake clock stands in for the monotonic one while it lives, so the tests can name exact
 * microseconds. The game clock follows it until switched to frame-driven, then moves only when a
 * frame is reported. Time zone and clock mode are shared by the whole process, so each test puts
 * back what it changed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "FakeClock.h"
#include "platform/os/Clock.h"

namespace {

namespace os = platform::os;

// Runs the conversions in UTC so the expected fields do not depend on the machine's zone.
class UtcZone {
 public:
  UtcZone() {
    // The value is copied into a string before setenv(), which may invalidate the pointer getenv()
    // returned.
    const char* saved = std::getenv("TZ");
    hadZone_ = saved != nullptr;
    if (hadZone_) saved_ = saved;
    setenv("TZ", "UTC", 1);
    tzset();
  }
  ~UtcZone() {
    // An unset TZ means the system's zone while an empty one does not, so the two are restored
    // differently.
    if (hadZone_)
      setenv("TZ", saved_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  bool hadZone_ = false;
  std::string saved_;
};

std::string text(const os::LocalTime& t) {
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d weekday %d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond, t.weekday);
  return buffer;
}

TEST(Clock, LocalTimeOfAMomentSplitsIntoFields) {
  UtcZone utc;
  struct Case {
    int64_t unixMicros;
    os::LocalTime expected;
  };
  // Fractions round down, also below zero: -1.5 s is second -2 plus 500 ms, hence 23:59:58.500.
  const Case cases[] = {
      {0, {1970, 1, 1, 0, 0, 0, 0, 4}},
      {1709251199250999, {2024, 2, 29, 23, 59, 59, 250, 4}},
      // Before 1970 the microseconds still count forwards within their second.
      {-1, {1969, 12, 31, 23, 59, 59, 999, 3}},
      {-1500000, {1969, 12, 31, 23, 59, 58, 500, 3}},
  };
  for (const Case& c : cases) {
    const os::LocalTime t = os::localTimeFromUnixMicros(c.unixMicros);
    EXPECT_EQ(text(t), text(c.expected)) << c.unixMicros;
  }
}

TEST(Clock, FakeClockReplacesTheMonotonicClockUntilItGoes) {
  const uint64_t before = os::monotonicMicros();
  {
    qvtest::FakeClock fake(42);
    EXPECT_EQ(os::monotonicMicros(), 42u);
    fake.advanceMicros(7);
    EXPECT_EQ(os::monotonicMicros(), 49u);
  }
  EXPECT_GE(os::monotonicMicros(), before);
}

TEST(Clock, TheGameClockIsRealTimeUnlessFrameDrivenThenMovesOnlyByFrames) {
  qvtest::FakeClock fake(5000000);
  EXPECT_FALSE(os::frameDrivenClock());
  EXPECT_EQ(os::gameMicros(), 5000000u);
  fake.advanceMicros(123);
  EXPECT_EQ(os::gameMicros(), 5000123u);
  os::advanceFrameDrivenClock(60.0f);  // real time: nothing to move
  EXPECT_EQ(os::gameMicros(), 5000123u);

  os::setFrameDrivenClock(true);
  EXPECT_TRUE(os::frameDrivenClock());
  EXPECT_EQ(os::gameMicros(), 5000123u) << "it starts where real time stood";
  fake.advanceMicros(250000);
  EXPECT_EQ(os::gameMicros(), 5000123u) << "real time does not move it";
  os::advanceFrameDrivenClock(60.0f);
  EXPECT_EQ(os::gameMicros(), 5000123u + 16666u);
  for (int i = 1; i < 60; ++i) os::advanceFrameDrivenClock(60.0f);
  // Sixty steps of 16666 would give only 999960, so the fraction of each frame has to be carried
  // over.
  EXPECT_EQ(os::gameMicros(), 5000123u + 1000000u) << "60 frames of 60 fps are one second, with no drift";
  os::advanceFrameDrivenClock(30.0f);
  EXPECT_EQ(os::gameMicros(), 5000123u + 1033333u);
  os::advanceFrameDrivenClock(0.0f);  // no rate: a 60th
  // The carried third completes this step: 1033333 + 16667.
  EXPECT_EQ(os::gameMicros(), 5000123u + 1050000u);

  os::setFrameDrivenClock(false);
  // Real time went on meanwhile: 5000000 + 123 + 250000.
  EXPECT_EQ(os::gameMicros(), 5250123u) << "back on the monotonic clock";
}

}  // namespace
