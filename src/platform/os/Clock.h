#pragma once
// Monotonic microsecond clock and wall-clock time. Tests replace the monotonic clock with a fake
// (tests/support/FakeClock.h) so frame steps and timers run on a scripted timeline.

#include <cstdint>

namespace platform::os {

// Microseconds since an arbitrary start; never goes backwards.
uint64_t monotonicMicros();

using MicroClockFn = uint64_t (*)(void* context);
// Replaces the monotonic clock for this process; nullptr restores the real one.
void setMicroClockOverride(MicroClockFn clock, void* context);

struct LocalTime {
  int year;    // e.g. 2026
  int month;   // 1..12
  int day;     // 1..31
  int hour;    // 0..23
  int minute;  // 0..59
  int second;  // 0..60
  int millisecond;
  int weekday;  // 0 = Sunday
};

// The local date and time now.
LocalTime localTimeNow();
// The local date and time of a moment given as microseconds since 1970-01-01 UTC.
LocalTime localTimeFromUnixMicros(int64_t unixMicros);
// Microseconds since 1970-01-01 UTC now.
int64_t unixMicrosNow();

using LocalTimeFn = LocalTime (*)(void* context);
// Replaces localTimeNow for this process; nullptr restores the real one.
void setLocalTimeOverride(LocalTimeFn clock, void* context);

// Sleeps the calling thread for at least the given time.
void sleepMicros(uint64_t micros);

}  // namespace platform::os
